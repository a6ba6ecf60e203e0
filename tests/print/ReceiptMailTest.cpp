// The e-mailed till receipt, sent over STARTTLS to a loopback SMTP server.
#include "core/SqlBatch.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "print/SysPrintControl.h"
#include "print/SysPrtSlip01.h"
#include "print/SysRawPrint.h"
#include "support/CapturePrinter.h"
#include "support/FakeSmtpServer.h"
#include "support/TillTestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Readable texts in failure messages.
#include "support/QStringPrint.h"

using namespace till;
using namespace till::test;

namespace {

// One constant feeds the mail settings and the checks, so a test can compare what the server
// received with it and search an error text for it.
const QString kPassword = QStringLiteral("s3cret-smtp-pass");

// Each test gets a new server and a database with two documents that share the number 0100042 and
// differ in TxTp. read() loads one of them into PrintCtl(), the ss_Slip1_ functions build or send
// from there and from Glob(), and sent() parses what the server received. A test that wants other
// settings changes Glob() after SetUp and before it sends.
class ReceiptMail : public TillDbTest {
protected:
    // Makes the certificate once for a whole suite, since googletest calls this without a fixture
    // object; hence the static members. BadAddress inherits it but counts as a suite of its own,
    // so it runs again there and refills the same members.
    static void SetUpTestSuite()
    {
        certFolder = new QTemporaryDir;
        haveCert = sfgt_MakeLoopbackCertificate(certFolder->path(), serverTls, caFile);
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the folder from disk, so caFile must not be used
        // after this.
        delete certFolder;
        certFolder = nullptr;
    }
    void SetUp() override
    {
        TillDbTest::SetUp();
        // GTEST_SKIP leaves SetUp at once and the test body does not run, but TearDown still does.
        // The base SetUp therefore has to come first, and TearDown has to cope with a server that
        // was never made.
        if (!haveCert)
            GTEST_SKIP() << "openssl is needed to make the test certificate";
        // A new server per test means that the message, the command list and the connection count
        // start empty. Its port is known only now and goes into the mail settings below.
        server = std::make_unique<FakeSmtpServer>(FakeSmtpServer::StartTls, serverTls);
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.DebtorBranch = QStringLiteral("001");
        g.StockBranch = QStringLiteral("001");
        // The expected texts depend on this width: "TAX INVOICE" has 11 characters and is centred
        // in 39 columns with 14 spaces on either side.
        g.SlipLineWidth = 39;
        g.SlipItemWidth = 28;
        // The lengths are given because PrtReverseBoldOff contains zero bytes: built from a plain
        // C string it would end after two bytes instead of six. With real control codes set here,
        // the test that looks for control bytes in the attachment has something to find.
        g.PrtReverseBoldOn = QByteArray("\x1d\x42\x01\x1b\x45\x01", 6);
        g.PrtBoldOn = QByteArray("\x1b\x45\x01", 3);
        g.PrtReverseBoldOff = QByteArray("\x1d\x42\x00\x1b\x45\x00", 6);
        g.CompanyDetails.COName = QStringLiteral("Brevant Demo Stores");
        g.CompanyDetails.COVATNo = QStringLiteral("4123456789");
        g.BranchDetails.BRBusAddress1 = QStringLiteral("12 Main Road");
        g.BranchDetails.BRTel = QStringLiteral("011 555 0101");
        MailSettingsT& m = g.MailSettings;
        m.Host = QStringLiteral("127.0.0.1");
        m.Port = server->port();
        // Explicit TLS starts in clear text and is upgraded by the STARTTLS command, which is the
        // mode the fixture's server was made with.
        m.ExplicitTLS = true;
        m.ImplicitTLS = false;
        m.User = QStringLiteral("till");
        m.Password = kPassword;
        m.SenderAddress = QStringLiteral("till@shop.test");
        m.CAFile = caFile;
        // PrintCtl() outlives a single test, so it is put back to its defaults; otherwise a
        // document read by an earlier test could still be loaded.
        PrintCtl() = TPrintControl{};
        exec(QStringLiteral("INSERT INTO POSTillMaster (CO, Branch, TillNo, Name) VALUES ('01', '001', '03', 'Mary')"));
        // The blanks after "Cash Sale", like those around "Rita Rep" below, are there on purpose:
        // the slip is expected to show both names trimmed.
        exec(QStringLiteral(
            "INSERT INTO SysTxTp (TxTp, TxTpDesc) VALUES ('POSCSH', 'Cash Sale  '), ('POSCSR', 'Cash Return')"));
        exec(QStringLiteral(
            "INSERT INTO SysSalesReps (CO, Branch, RepCode, RepName) VALUES ('01', '001', 'R1', ' Rita Rep ')"));
        exec(QStringLiteral("INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Description1, QtyDecimal) VALUES "
                            "('01', '001', 'ITEM1', '', 'Widget', 0)"));
        // Both documents have the same number, so a reader that ignored TxTp could load the wrong
        // one.
        for (const char* t : {"POSCSH", "POSCSR"}) {
            // The amounts agree with each other: 40 plus 15% VAT of 6 is 46, which is also 2 items
            // at 23, and 50 tendered leaves 4 change. The name carries <, > and & for the escaping
            // test, and ScanUser starts as ANN so that a test can see whether it was changed.
            exec(QStringLiteral(
                     "INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo, Account, Name, TranDate, TranTime, TillNo, "
                     "SalesRep, "
                     "EMail, TotalExcl, TotalVAT, TotalIncl, Tendered, Cash, TenderChange, Vouchers, ScanUser) VALUES "
                     "('01', '001', ?, '0100042', 'CASH', 'Smith <b> & Co', '2026/03/09', '10:11:12', '03', 'R1', "
                     "'ann@shop.test', 40, 6, 46, 50, 46, 4, 0, 'ANN')"),
                 {QLatin1String(t)});
            exec(QStringLiteral("INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, LineNo, StockCode, LinkCode, "
                                "Description1, StockType, "
                                "Quantity, PriceIncl, LineTotalIncl, VATRate) VALUES "
                                "('01', '001', ?, '0100042', 1, 'ITEM1', '', 'Widget <XL>', 'S', 2, 23, 46, 15)"),
                 {QLatin1String(t)});
        }
    }
    void TearDown() override
    {
        // After a skipped SetUp the pointer is still null, and reset() then does nothing.
        server.reset();
        TillDbTest::TearDown();
    }
    // Runs one statement and binds the values to its question marks in list order. It returns void
    // because ASSERT_TRUE needs that. A failed assertion leaves only this function and the caller
    // goes on, but after a fatal failure in SetUp googletest does not start the test body.
    void exec(const QString& sql, const QVariantList& values = {})
    {
        SqlStatement st(sql);
        for (const QVariant& v : values)
            st.bind(v);
        SqlBatch b;
        b.add(st);
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    // Sets the two keys first, because sp_Read_Document takes no arguments and finds the document
    // through PrintCtl(). It has to succeed before a mail can be built or sent.
    bool read(const QString& txTp)
    {
        PrintCtl().PrintTxTp = txTp;
        PrintCtl().PrintDocNo = QStringLiteral("0100042");
        return sp_Read_Document();
    }
    // Where the attachment lies while a mail is being sent. TempPath must end in a slash, since
    // the name is simply appended. Tests use it to see that the file is gone afterwards, whether
    // the send worked or not.
    QString attachmentPath() const { return Glob().TempPath + QStringLiteral("Slip_0100042.txt"); }
    // Undoes SMTP's dot stuffing before parsing: a client doubles a dot at the start of a line, so
    // a line ".5" arrives as "..5" and is turned back here. Without this, a body with such a line
    // would not equal the text it was made from.
    MimePart sent() const
    {
        QByteArray raw = server->message();
        raw.replace("\r\n..", "\r\n.");
        return sfgt_ParseMime(raw);
    }
    // Searches depth first and returns the first part of the given type, or a default MimePart
    // whose empty type means "not found". The mail itself is not compared, only what lies below
    // it. As the attachment is the second top-level part, a text body inside the first is found
    // before it.
    static MimePart part(const MimePart& mail, const QByteArray& type)
    {
        for (const MimePart& p : mail.parts) {
            if (p.type() == type)
                return p;
            const MimePart inner = part(p, type);
            if (!inner.type().isEmpty())
                return inner;
        }
        return {};
    }

    static inline QTemporaryDir* certFolder = nullptr;
    static inline bool haveCert = false;
    static inline QSslConfiguration serverTls;
    static inline QString caFile;
    std::unique_ptr<FakeSmtpServer> server;
};

TEST_F(ReceiptMail, ASaleIsSentOverStartTlsWithBothRenderingsAndItsText)
{
    ASSERT_TRUE(read(QStringLiteral("POSCSH")));
    ASSERT_TRUE(ss_Slip1_Print(QStringLiteral("e"))) << Glob().LastErrorText.toStdString();

    // TLS came first; the log-in and the message went over it.
    const QStringList commands = server->commands();
    // indexOf gives -1 when the command never came, hence the check for 0 or more. That it came
    // before the mail is checked by the server's own flags below.
    const int tls = int(commands.indexOf(QStringLiteral("STARTTLS")));
    ASSERT_GE(tls, 0) << commands.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(server->encryptedBeforeMail());
    EXPECT_TRUE(server->loginWasEncrypted());
    EXPECT_EQ(server->loginPassword(), kPassword);
    EXPECT_TRUE(commands.contains(QStringLiteral("RCPT TO:<ann@shop.test>")));

    const MimePart mail = sent();
    EXPECT_EQ(mail.headers.value("subject"), QByteArray("Tax Invoice: 0100042"));
    QStringList text;
    // Builds the text again from the document that is still loaded, so this test checks only that
    // the mail carries it unchanged. Its wording is checked in ThePlainTextReadsAsLaidOut.
    ASSERT_TRUE(ss_Slip1_BuildEmailText(text));
    EXPECT_EQ(QString::fromUtf8(part(mail, "text/plain").decoded()), text.join(QStringLiteral("\r\n")));
    const QString html = QString::fromUtf8(part(mail, "text/html").decoded());
    EXPECT_TRUE(html.startsWith(
        QLatin1String("<html><head><style>body { font-family: Arial, sans-serif; margin: 0; padding: 0; }")));
    EXPECT_TRUE(html.contains(QLatin1String("<h1>TAX INVOICE</h1>")));
    // The change is 50 less 46, right-aligned to 12 characters: eight spaces and "4.00".
    EXPECT_TRUE(html.contains(QLatin1String(
        "<tr><td><strong>Change Given:</strong></td><td class=\"right\"><strong>        4.00</strong></td></tr>")));
    EXPECT_TRUE(html.endsWith(QLatin1String("<p>Thank you for your support!</p></div></div></body></html>")));

    // An ASSERT, because at(1) below needs a second part to exist.
    ASSERT_EQ(mail.parts.size(), 2);
    const MimePart file = mail.parts.at(1);
    EXPECT_EQ(file.param("content-disposition", "filename"), QByteArray("Slip_0100042.txt"));
    const QByteArray attached = file.decoded();
    // The attachment ends its last line with CR LF, while the text body has line ends only between
    // the lines.
    EXPECT_EQ(QString::fromUtf8(attached), text.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be -61 there and be
    // taken for a control byte.
    for (const char c : attached)
        EXPECT_TRUE(uchar(c) >= 0x20 || c == '\r' || c == '\n') << "control byte " << int(uchar(c));
    EXPECT_FALSE(QFile::exists(attachmentPath()));
    // Mailing alone leaves ScanUser as it was; compare ModeBPrintsAndThenSends, where it changes.
    EXPECT_EQ(column(QStringLiteral("SELECT ScanUser FROM DOCHeader WHERE TxTp = 'POSCSH'")),
              QStringList{QStringLiteral("ANN")});
}

TEST_F(ReceiptMail, ThePlainTextReadsAsLaidOut)
{
    ASSERT_TRUE(read(QStringLiteral("POSCSH")));
    QStringList t;
    ASSERT_TRUE(ss_Slip1_BuildEmailText(t));
    const QString equals(39, QLatin1Char('=')), dashes(39, QLatin1Char('-'));
    // Compares the whole list, so an extra, missing or moved line fails too. The cash line shows
    // 50.00, the amount tendered and not the 46 of the sale, and 2026/03/09 was set as the date
    // because its weekday, Monday, is printed as well.
    EXPECT_EQ(t, (QStringList{QStringLiteral("              TAX INVOICE              "),
                              QStringLiteral("Brevant Demo Stores"),
                              QStringLiteral("12 Main Road"),
                              QStringLiteral("Tel  : 011 555 0101"),
                              QStringLiteral("VAT No.: 4123456789"),
                              equals,
                              QStringLiteral("Account : CASH"),
                              QStringLiteral("Smith <b> & Co"),
                              QStringLiteral("Date     : 2026/03/09 10:11:12 [Monday]"),
                              QStringLiteral("Till No. : 03/Mary"),
                              QStringLiteral("SalesRep : R1/Rita Rep"),
                              QStringLiteral("Cash Sale Document No: 0100042"),
                              equals,
                              QStringLiteral("Widget <XL>"),
                              QStringLiteral("   2    x 23.00     [15.00%]        46.00"),
                              dashes,
                              QStringLiteral("        SubTotal..........:      40.00"),
                              QStringLiteral("        V.A.T.............:       6.00"),
                              QStringLiteral("        T O T A L.........:      46.00"),
                              QStringLiteral(" "),
                              QStringLiteral("Tendered Values :"),
                              QStringLiteral("Cash...............:        50.00"),
                              QStringLiteral(" "),
                              QStringLiteral("Total Items   :    *2*   "),
                              dashes}))
        << t.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ReceiptMail, APrinterKindOfFortyNineColumnsRulesTheTextWider)
{
    // Replaces the 39 from SetUp. contains() compares whole lines, so each rule must be exactly 49
    // characters long.
    Glob().SlipLineWidth = 49;
    ASSERT_TRUE(read(QStringLiteral("POSCSH")));
    QStringList t;
    ASSERT_TRUE(ss_Slip1_BuildEmailText(t));
    EXPECT_TRUE(t.contains(QString(49, QLatin1Char('='))));
    EXPECT_TRUE(t.contains(QString(49, QLatin1Char('-'))));
}

TEST_F(ReceiptMail, ACreditNoteKeepsTheInvoiceSubjectAndTakesItsOwnTitle)
{
    ASSERT_TRUE(read(QStringLiteral("POSCSR")));
    ASSERT_TRUE(ss_Slip1_DoEmail()) << Glob().LastErrorText.toStdString();
    const MimePart mail = sent();
    EXPECT_EQ(mail.headers.value("subject"), QByteArray("Tax Invoice: 0100042"));
    EXPECT_TRUE(
        QString::fromUtf8(part(mail, "text/html").decoded()).contains(QLatin1String("<h1>TAX CREDIT NOTE</h1>")));
    // "TAX CREDIT NOTE" has 15 characters, so centring it in 39 columns leaves the 12 spaces
    // expected here.
    EXPECT_TRUE(
        QString::fromUtf8(part(mail, "text/plain").decoded()).startsWith(QLatin1String("            TAX CREDIT NOTE")));
}

TEST_F(ReceiptMail, ValuesAreEscapedInTheHtml)
{
    ASSERT_TRUE(read(QStringLiteral("POSCSH")));
    QString html;
    ASSERT_TRUE(ss_Slip1_BuildEmailHtml(html));
    EXPECT_TRUE(html.contains(QLatin1String("<p><strong>Account:</strong> CASH - Smith &lt;b&gt; &amp; Co</p>")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QLatin1String("<tr><td>Widget &lt;XL&gt;</td><td class=\"right\">2</td>")));
    // This also binds the template: bold text there has to use <strong>, since a <b> of its own
    // would fail this check just like an unescaped name.
    EXPECT_FALSE(html.contains(QLatin1String("<b>")));
    EXPECT_FALSE(html.contains(QLatin1String("<XL>")));
}

class BadAddress : public ReceiptMail, public ::testing::WithParamInterface<const char*> {};

TEST_P(BadAddress, SendsNothingAndSaysSo)
{
    // Without a WHERE clause this changes both documents, of which only the sale is read.
    exec(QStringLiteral("UPDATE DOCHeader SET EMail = ?"), {QLatin1String(GetParam())});
    ASSERT_TRUE(read(QStringLiteral("POSCSH")));
    EXPECT_FALSE(ss_Slip1_DoEmail());
    // An ASSERT, because last() must not be called on an empty list.
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    EXPECT_EQ(sfg_DialogLog().last().code, QStringLiteral("EMAIL-12"));
    EXPECT_EQ(sfg_DialogLog().last().message.trimmed(),
              QStringLiteral("Invalid/Blank Email Address. \"") + QLatin1String(GetParam()) + QStringLiteral("\""));
    // The address is refused before the server is contacted, not by the server.
    EXPECT_EQ(server->connections(), 0);
    EXPECT_FALSE(QFile::exists(attachmentPath()));
}

// A blank address, one whose domain has no dot, and one with no @ at all.
INSTANTIATE_TEST_SUITE_P(Mail, BadAddress, ::testing::Values("", "ann@shop", "not an address"));

TEST_F(ReceiptMail, WithoutADocumentTheTextCannotBeBuilt)
{
    // read() is left out on purpose, so the mail has no document to work from and has to stop
    // before it connects.
    PrintCtl().Document = PrintDocument{};
    EXPECT_FALSE(ss_Slip1_DoEmail());
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    EXPECT_EQ(sfg_DialogLog().last().code, QStringLiteral("EMAIL-10"));
    EXPECT_EQ(sfg_DialogLog().last().message.trimmed(),
              QStringLiteral("Failed to generate raw text for email attachment."));
    EXPECT_EQ(server->connections(), 0);
}

TEST_F(ReceiptMail, ARefusedMessageLeavesTheSaleAndDeletesTheAttachment)
{
    // A reply in the 500 range is a permanent refusal in SMTP, so the send has to report failure.
    server->setDataReply("554 5.7.1 rejected\r\n");
    ASSERT_TRUE(read(QStringLiteral("POSCSH")));
    EXPECT_FALSE(ss_Slip1_DoEmail());
    EXPECT_TRUE(Glob().LastErrorText.startsWith(QLatin1String("Indy SMTP Error: ")))
        << Glob().LastErrorText.toStdString();
    // The error text may be shown or logged, so it must not carry the password.
    EXPECT_FALSE(Glob().LastErrorText.contains(kPassword));
    EXPECT_TRUE(sfg_DialogLog().isEmpty()); // a failed send is silent
    EXPECT_FALSE(QFile::exists(attachmentPath()));
    // Both documents from SetUp are still there: a mail that fails must not touch the sale.
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 2);
    EXPECT_EQ(column(QStringLiteral("SELECT ScanUser FROM DOCHeader WHERE TxTp = 'POSCSH'")),
              QStringList{QStringLiteral("ANN")});
}

TEST_F(ReceiptMail, AServerWithoutTlsGetsNeitherTheLogInNorTheMessage)
{
    // The settings still ask for explicit TLS, but this server does not offer it. The sender has
    // to give up and not fall back to clear text, which would expose the password and the receipt.
    FakeSmtpServer plain(FakeSmtpServer::Plain);
    Glob().MailSettings.Port = plain.port();
    ASSERT_TRUE(read(QStringLiteral("POSCSH")));
    EXPECT_FALSE(ss_Slip1_DoEmail());
    EXPECT_TRUE(Glob().LastErrorText.startsWith(QLatin1String("Indy SMTP Error: ")))
        << Glob().LastErrorText.toStdString();
    EXPECT_TRUE(plain.message().isEmpty());
    EXPECT_TRUE(plain.loginPassword().isEmpty());
    EXPECT_FALSE(QFile::exists(attachmentPath()));
}

TEST_F(ReceiptMail, AnUntrustedCertificateIsRefused)
{
    Glob().MailSettings.CAFile.clear(); // the system's trust store does not know the test's certificate
    ASSERT_TRUE(read(QStringLiteral("POSCSH")));
    EXPECT_FALSE(ss_Slip1_DoEmail());
    // The handshake comes before the log-in, so a refused certificate means that neither the
    // password nor the message is sent.
    EXPECT_TRUE(server->loginPassword().isEmpty());
    EXPECT_TRUE(server->message().isEmpty());
}

TEST_F(ReceiptMail, ModeBPrintsAndThenSends)
{
    CapturePrinter capture;
    ASSERT_TRUE(capture.isListening());
    Glob().SessionPrinter = capture.destination();
    RawPrintTimeouts t;
    t.connectMs = 2000;
    t.sendMs = 2000;
    t.closeWaitMs = 1000;
    // These defaults apply beyond this test, so they are put back below. The print in between is
    // checked with EXPECT and not ASSERT, so that a failed print still reaches that line.
    sp_SetDefaultPrintTimeouts(t);
    ASSERT_TRUE(read(QStringLiteral("POSCSH")));
    EXPECT_TRUE(ss_Slip1_Print(QStringLiteral("B"))) << Glob().LastErrorText.toStdString();
    sp_SetDefaultPrintTimeouts(RawPrintTimeouts());
    EXPECT_TRUE(capture.waitForJobs(1));
    EXPECT_FALSE(server->message().isEmpty());
    // Printing is what turns ScanUser from ANN into PRESCAN; mode "e" leaves it alone.
    EXPECT_EQ(column(QStringLiteral("SELECT ScanUser FROM DOCHeader WHERE TxTp = 'POSCSH'")),
              QStringList{QStringLiteral("PRESCAN")});
}

} // namespace

namespace {

TEST_F(ReceiptMail, ADocumentNumberCannotLeadTheAttachmentOutOfTemp)
{
    // Header and details are changed together, because the lines belong to the document through
    // DocNo.
    exec(QStringLiteral("UPDATE DOCHeader SET DocNo = '../x/y' WHERE TxTp = 'POSCSH'"));
    exec(QStringLiteral("UPDATE DOCDetails SET DocNo = '../x/y' WHERE TxTp = 'POSCSH'"));
    // The keys are set by hand, since read() is tied to the number 0100042.
    PrintCtl().PrintTxTp = QStringLiteral("POSCSH");
    PrintCtl().PrintDocNo = QStringLiteral("../x/y");
    ASSERT_TRUE(sp_Read_Document());
    ASSERT_TRUE(ss_Slip1_DoEmail()) << Glob().LastErrorText.toStdString();
    const MimePart mail = sent();
    EXPECT_EQ(mail.headers.value("subject"), QByteArray("Tax Invoice: ../x/y"));
    ASSERT_EQ(mail.parts.size(), 2);
    // Dots and slashes in the number become underscores: "../x/y" turns into "___x_y", which after
    // "Slip_" gives four underscores in a row. The subject above keeps the number as it is.
    EXPECT_EQ(mail.parts.at(1).param("content-disposition", "filename"), QByteArray("Slip____x_y.txt"));
    EXPECT_TRUE(QDir(Glob().TempPath).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFile::exists(Glob().TempPath + QStringLiteral("../x")));
}

} // namespace
