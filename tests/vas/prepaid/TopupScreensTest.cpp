// The direct top-up and Chat 4 Change screens driven on the offscreen platform against the
// fake switch, tendered through the tender unit, checked in the till database.
#include "core/TillStatus.h"
#include "print/SysSlip.h"
#include "support/RefusedWrites.h"
#include "support/SerialPair.h"
#include "vas/prepaid/SaleFlowTestEnv.h"
#include "vas/prepaid/screens/WQM073T.h"
#include "vas/prepaid/screens/WQM074T.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QFileInfo>
#include <QPushButton>
#include <QSerialPort>
#include <QTableWidget>

using namespace till;
using namespace till::test;

namespace {

// Builds one catalogue entry as XML text. The amount is taken as a string, not a number, so a case
// can pass "x" and make the screen's own conversion fail. The values go in unescaped, so a
// description must not contain & or <.
QByteArray product(const char* type, const char* description, const char* amount, const char* code)
{
    return QByteArray("<Product><Description>") + description + "</Description><Amount>" + amount +
           "</Amount><ProductCode>" + code + "</ProductCode><Top5Seller>N</Top5Seller></Product>";
}

const QByteArray kSold =
    "<TransRef>9001</TransRef><Ref>REF-1</Ref><Reference>SWREF-8</Reference><PhoneNumber>0821234567"
    "</PhoneNumber><Amount>29</Amount><ErrorCode>0</ErrorCode>";

// Shared base of the top-up cases. A case queues the switch's answers in fake.byEvent by event
// name, opens a screen, fills its fields and clicks Proceed. It then reads the outcome from the
// requests the fake received, the dialog log, the database, the ledger and the print jobs. Answers
// have to be queued before the step that asks for them, because the click runs the sale through
// before it returns.
class TopupScreensTest : public VasSaleTest {
protected:
    void SetUp() override
    {
        VasSaleTest::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so without this
        // check the rest would run on a half-built environment.
        if (HasFatalFailure())
            return;
        // These must stand before a screen talks to the switch. The port comes from the running
        // fake, so no fixed port is needed. The value 4321 is the one the log file case searches
        // for, so the two have to change together.
        setParam(QStringLiteral("BRANCH"), 102, QStringLiteral("127.0.0.1"));
        setParam(QStringLiteral("BRANCH"), 103, fake.portText());
        setParam(QStringLiteral("BRANCH"), 104, QStringLiteral("4321"));
        setParam(QStringLiteral("BRANCH"), 105, QStringLiteral("DEV7"));
        setParam(QStringLiteral("BRANCH"), 106, QStringLiteral("SER9"));
        // Both clients are reached through accessors and outlive a single test, so a session or
        // log file name from the previous case has to be wiped here. A screen then starts from an
        // empty session and sets its own log file name.
        sadt_Client().SessionId.clear();
        sacc_Client().SessionId.clear();
        sadt_Client().LogFile.clear();
        sacc_Client().LogFile.clear();
    }
    void TearDown() override
    {
        // The connections are dropped first, while the environment that the base fixture takes
        // down still stands.
        sadt_Client().Disconnect();
        sacc_Client().Disconnect();
        VasSaleTest::TearDown();
    }
    void answerAuthentication(int times = 1)
    {
        // Queues the same answer several times. Cases that only fetch a list or only sell airtime
        // queue one. Those that fetch a catalogue or supplier list and then sell queue two, one
        // for each of the two exchanges.
        for (int i = 0; i < times; ++i)
            fake.byEvent["Authentication"] << FakeVasAnswer::line(FakeVasReply::ok("Authentication", "S-AUTH-1"));
    }
    template <class Screen>
    void scriptTender(Screen& s)
    {
        // Replaces the payment step with the fixture's tender(), so no tender screen has to be
        // operated. The lambda holds this, so the screen must not outlive the test. It is a
        // template so that both screen classes can take the same hook.
        s.RunTender = [this] { return tender(); };
    }

    QStringList stored(const QString& columns)
    {
        // The columns text is pasted into the statement as it is, so a caller can pass an
        // expression joined with '|' and compare a whole line as one string. A NULL in any joined
        // column makes the whole expression NULL. Ordering by RecID keeps the result stable when
        // there are several lines.
        return column(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM DOCDetails ORDER BY RecID"));
    }
    QList<QByteArray> requestsOf(const QByteArray& event) const
    {
        // Matches the whole EventType element, so "Voucher" would not pick up "GetVoucher". The
        // matches keep the order they have in fake.requests.
        QList<QByteArray> r;
        for (const QByteArray& l : fake.requests)
            if (l.contains("<EventType>" + event + "</EventType>"))
                r << l;
        return r;
    }
    static QString lastDialog()
    {
        // Gives the newest dialog as "code message routine", for example "302A-1 ...
        // btnProceedClick". Line breaks and double spaces in the message are collapsed, so
        // expectations can be written on one line. An empty log gives an empty string, which makes
        // a comparison fail instead of crashing on last().
        const QList<ShownDialog>& log = sfg_DialogLog();
        if (log.isEmpty())
            return QString();
        // The routine, when the dialog names one, after the message.
        const QString routine = log.last().routine.isEmpty() ? QString() : QLatin1Char(' ') + log.last().routine;
        return (log.last().code + QLatin1Char(' ') + log.last().message).simplified() + routine;
    }
};

// ---- the direct top-up screen ----

TEST_F(TopupScreensTest, NetworkTableGivesTransTypeAndMode)
{
    const QList<TVasNetwork>& n = svas_TopupNetworks();
    ASSERT_EQ(n.size(), 10);
    // The table is folded into one string so that order, TransType and mode are compared together.
    // Order matters beyond this case: the others pick networks by index, such as 0 for Vodacom, 1
    // for Cell C, 5 for Vodacom Bundles and 8 for Telkom Mobile Bundles.
    QStringList shown;
    for (const TVasNetwork& x : n)
        shown << x.Entry + QLatin1Char('=') + x.TransType + (x.Bundles ? QStringLiteral("/B") : QStringLiteral("/A"));
    EXPECT_EQ(shown.join(QLatin1Char(' ')),
              QStringLiteral("Vodacom=Vodacom/A Cell C=CellC/A MTN=MTN/A Neotel=Neotel/A Telkom Mobile=TelkomMobile/A "
                             "Vodacom Bundles=VodacomBundles/B Cell C Bundles=CellCBundles/B MTN Bundles=MTNBundles/B "
                             "Telkom Mobile Bundles=TelkomMobileBundles/B Virgin Mobile=VirginMobile/A"));

    TfrmWQM073T s;
    ASSERT_TRUE(s.FormShow()) << dialogText();
    EXPECT_FALSE(s.grdProducts->isEnabled());
    // The choice alone already writes the TransType into the shared client, before any sale
    // starts. An airtime network gets product code 0 and leaves the amount open for typing.
    s.cmbNetwork->setCurrentIndex(1);
    EXPECT_EQ(sadt_Client().TransType, QStringLiteral("CellC"));
    EXPECT_EQ(s.lblDescription->text(), QStringLiteral("Cell C"));
    EXPECT_EQ(s.lblProductCode->text(), QStringLiteral("0"));
    EXPECT_FALSE(s.edAmount->isReadOnly());
    EXPECT_TRUE(fake.requests.isEmpty()) << "an airtime network asks the switch nothing";
}

TEST_F(TopupScreensTest, AirtimeSaleEndToEnd)
{
    answerAuthentication();
    // This answer carries session S-TOP-2 while the login gave S-AUTH-1. The two differ so the
    // checks below can tell them apart: the request must carry the login's session, and the stored
    // line must carry the one from the sale's answer.
    fake.byEvent["GetVoucher"] << FakeVasAnswer::line(FakeVasReply::make(
        "GetVoucher", "0", "S-TOP-2", {{"TransRef", "9001"}, {"Ref", "REF-1"}, {"Reference", "SWREF-8"}}));
    TfrmWQM073T s;
    scriptTender(s);
    ASSERT_TRUE(s.FormShow()) << dialogText();
    s.cmbNetwork->setCurrentIndex(1); // Cell C
    // The dashes are deliberate: the number must reach both the request and UField3 exactly as
    // typed. The amount typed as 29.00, by contrast, is sent as 29.
    s.edPhoneNumber->setText(QStringLiteral("082-123-4567"));
    s.edAmount->setText(QStringLiteral("29.00"));
    // The Yes has to be queued before the click, because the confirmation is asked inside it.
    dialogs.answerNext(true);
    s.btnProceed->click();

    ASSERT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader")), 1) << dialogText();
    const QList<QByteArray> voucher = requestsOf("GetVoucher");
    ASSERT_EQ(voucher.size(), 1);
    // Cuts out the reference the till sent: "<Reference>" is 11 characters long, and the value
    // runs to the next '<'. It differs from run to run, so it is read from the request and then
    // expected in Text3, while the switch's own SWREF-8 belongs in Text4.
    const QByteArray ref = voucher.first().mid(voucher.first().indexOf("<Reference>") + 11).split('<').first();
    EXPECT_TRUE(ref.startsWith('-')) << ref.constData();
    EXPECT_EQ(stored(QStringLiteral("Text1 || '|' || Text2 || '|' || Text3 || '|' || Text4 || '|' || AuthoriseCode")),
              QStringList{QStringLiteral("S-TOP-2|REF-1|%1|SWREF-8|9001").arg(QString::fromLatin1(ref))});
    // SUBSTR counts from 1, so this is the tenth character of the number. A Chat 4 Change line is
    // expected to have the same letter there.
    EXPECT_EQ(stored(QStringLiteral("SUBSTR(SapDocNo, 10, 1)")), QStringList{QStringLiteral("B")});
    EXPECT_EQ(
        column(QStringLiteral("SELECT Reference || '|' || UField1 || '|' || UField3 || '|' || UField4 FROM DOCHeader")),
        QStringList{QStringLiteral("SWREF-8|BluLabel Direct Top-up|082-123-4567|Pinless")});
    const QList<QByteArray> sent = requestsOf("GetVoucher");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().contains("<TransType>CellC</TransType>"));
    // The single space between the two elements is part of the match, so a change in the request's
    // layout fails here even when both values are right.
    EXPECT_TRUE(sent.first().contains("<PhoneNumber>082-123-4567</PhoneNumber> <Amount>29</Amount>"));
    EXPECT_TRUE(sent.first().contains("<SessionId>S-AUTH-1</SessionId>"));
    EXPECT_EQ(printer.settledJobs().size(), 1) << "one tax invoice, nothing else";
    EXPECT_TRUE(printedText().contains(QStringLiteral("TAX INVOICE")));
    EXPECT_TRUE(s.result() == QDialog::Accepted);
    // A completed sale clears up after itself: no working rows, no bill payment row in the
    // document tables and no ledger row. A refused or unanswered sale, by contrast, leaves a
    // ledger row, as later cases check.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM TempDetails")), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM TempBluPayments")), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DocBluPayments")), 0);
    EXPECT_TRUE(ledger().isEmpty());
}

TEST_F(TopupScreensTest, BundleNetworkFetchesTheCatalogueAndSellsTheChosenBundle)
{
    answerAuthentication(2);
    fake.byEvent["GetProductList"] << FakeVasAnswer::line(FakeVasReply::make(
        "GetProductList", "0", "S-AUTH-1",
        {{"Products", "<Category type=\"Daily\">" + product("Daily", "100MB", "12", "D1") +
                          product("Daily", "250MB", "29", "D2") + "</Category><Category type=\"Monthly\">" +
                          product("Monthly", "1GB", "99", "M1") + "</Category>"}}));
    fake.byEvent["DoBundleTopup"] << FakeVasAnswer::line(FakeVasReply::make(
        "DoBundleTopup", "0", "S-TOP-3", {{"TransRef", "77"}, {"Ref", "R7"}, {"Reference", "SW-B"}}));
    TfrmWQM073T s;
    scriptTender(s);
    ASSERT_TRUE(s.FormShow()) << dialogText();
    s.cmbNetwork->setCurrentIndex(8); // Telkom Mobile Bundles
    ASSERT_EQ(requestsOf("GetProductList").size(), 1) << dialogText();
    EXPECT_TRUE(requestsOf("Authentication").first().contains("TelkomMobileBundles"));
    // Catalogue and supplier list requests carry the fixed reference 99888, unlike an airtime
    // GetVoucher, whose reference begins with '-'.
    EXPECT_TRUE(requestsOf("GetProductList").first().contains("<Reference>99888</Reference>"));
    // Two Daily products and one Monthly product give three rows in the order of the answer.
    // Column 0 holds the category taken from the type attribute, column 1 the description and
    // column 3 the product code.
    ASSERT_EQ(s.grdProducts->rowCount(), 3);
    EXPECT_EQ(s.grdProducts->item(0, 1)->text(), QStringLiteral("100MB"));
    EXPECT_EQ(s.grdProducts->item(2, 0)->text(), QStringLiteral("Monthly"));
    EXPECT_TRUE(s.grdProducts->isEnabled());

    // Rows count from zero, so row 1 is the 250MB bundle at 29 with code D2. Select copies its
    // price and code to the fields and locks the amount, so a bundle cannot be sold at a price
    // other than its own.
    s.grdProducts->setCurrentCell(1, 0);
    s.btnSelect->click();
    EXPECT_EQ(s.edAmount->text(), QStringLiteral("29.00"));
    EXPECT_TRUE(s.edAmount->isReadOnly());
    EXPECT_EQ(s.lblProductCode->text(), QStringLiteral("D2"));
    s.edPhoneNumber->setText(QStringLiteral("0821234567"));
    dialogs.answerNext(true);
    s.btnProceed->click();

    ASSERT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader")), 1) << dialogText();
    const QList<QByteArray> sent = requestsOf("DoBundleTopup");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().contains("<ProductCode>D2</ProductCode>"));
    // A bundle request has no Amount element. Its price travels only as an attribute beside the
    // product id, which the next check looks for.
    EXPECT_FALSE(sent.first().contains("<Amount>"));
    EXPECT_TRUE(sent.first().contains("productId='D2' amount='29'"));
    EXPECT_EQ(stored(QStringLiteral("Description1 || '|' || AuthoriseCode || '|' || Text4")),
              QStringList{QStringLiteral("250MB|77|SW-B")});
}

TEST_F(TopupScreensTest, ABadBundleAmountStopsTheFillWithANumberedError)
{
    answerAuthentication();
    // The first product is good and the second has the amount "x", so the case shows how far the
    // fill gets. The wrapping element is named P here and Products in the case above, and the rows
    // are found under either name.
    fake.byEvent["GetProductList"] << FakeVasAnswer::line(
        FakeVasReply::make("GetProductList", "0", "S-AUTH-1",
                           {{"P", "<Category type=\"Daily\">" + product("Daily", "100MB", "12", "D1") +
                                      product("Daily", "bad", "x", "D2") + "</Category>"}}));
    TfrmWQM073T s;
    ASSERT_TRUE(s.FormShow());
    // Entry 5 is Vodacom Bundles, the first in the table that fetches a catalogue.
    s.cmbNetwork->setCurrentIndex(5);
    // The fill goes product by product: D1 was already in its row when "x" failed to convert, and
    // it stays there. The row of the bad product does not remain.
    EXPECT_EQ(s.grdProducts->rowCount(), 1);
    EXPECT_EQ(s.grdProducts->item(0, 3)->text(), QStringLiteral("D1"));
    EXPECT_EQ(lastDialog(), QStringLiteral("302A-1 'x' is not a valid floating point value FillProductGrid"));
}

// One typed number and whether the screen should take it. Accepted means that the sale gets as far
// as the confirmation question, not that anything is sold.
struct PhoneCase {
    const char* phone;
    bool accepted;
};

class TopupPhoneCheck : public TopupScreensTest, public ::testing::WithParamInterface<PhoneCase> {};

TEST_P(TopupPhoneCheck, AcceptedAndRefusedForms)
{
    const PhoneCase c = GetParam();
    TfrmWQM073T s;
    ASSERT_TRUE(s.FormShow());
    s.cmbNetwork->setCurrentIndex(0);
    s.edPhoneNumber->setText(QString::fromUtf8(c.phone));
    s.edAmount->setText(QStringLiteral("10.00"));
    s.btnProceed->click(); // unscripted: the question answers No
    // The outcome is read from which dialog came last. An accepted number leads to the
    // confirmation, which repeats the number as typed with the amount as R 10.00. A refused one
    // leads to the numbered error, and since each case opens a new screen that error is number 1.
    if (c.accepted) {
        EXPECT_EQ(ScriptedDialogs::last()->message.simplified(),
                  QStringLiteral("Confirm processing sale for %1 with amount R 10.00?").arg(QString::fromUtf8(c.phone)))
            << dialogText();
    } else {
        EXPECT_EQ(
            lastDialog(),
            QStringLiteral("302A-1 Invalid cellphone number. Please enter a valid phone number. btnProceedClick"));
    }
    // Answering No and being refused end alike: the button works again, the switch has heard
    // nothing and no working header was written.
    EXPECT_TRUE(s.btnProceed->isEnabled());
    EXPECT_TRUE(fake.requests.isEmpty());
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM TempHeader")), 0);
}

// Dashes, dots and brackets are allowed between the digits, but spaces are not. The international
// +27 form and a number beginning with 010 are refused.
INSTANTIATE_TEST_SUITE_P(Cases, TopupPhoneCheck,
                         ::testing::Values(PhoneCase{"0821234567", true}, PhoneCase{"082-123-4567", true},
                                           PhoneCase{"082.123.4567", true}, PhoneCase{"(0)82-123-4567", true},
                                           PhoneCase{"082 123 4567", false}, PhoneCase{"010-123-4567", false},
                                           PhoneCase{"+27821234567", false}));

TEST_F(TopupScreensTest, ErrorNumbersCountPerOpening)
{
    {
        // The inner block destroys this screen before the second one is opened. The part after the
        // dash counts the errors of one opening: the four below run from 302A-1 to 302A-4, and the
        // new screen starts at 1 again.
        TfrmWQM073T s;
        ASSERT_TRUE(s.FormShow());
        // The checks run in a fixed order: product, then phone number, then amount. Each step
        // below fills in just the field that was missing, so the next click gets one check
        // further.
        s.btnProceed->click();
        EXPECT_EQ(lastDialog(),
                  QStringLiteral("302A-1 A Product Description is required. Please select a valid product. "
                                 "btnProceedClick"));
        s.cmbNetwork->setCurrentIndex(0);
        s.btnProceed->click();
        EXPECT_EQ(lastDialog(),
                  QStringLiteral("302A-2 Cellphone number is required. Please enter the customer's cellphone "
                                 "number. btnProceedClick"));
        s.edPhoneNumber->setText(QStringLiteral("0821234567"));
        s.edAmount->setText(QStringLiteral("0.00"));
        // A zero amount is refused with its reason, by the button as by F10; nothing is asked.
        s.btnProceed->click();
        EXPECT_EQ(lastDialog(), QStringLiteral("302A-3 ") + kTopupAmountRequired + QStringLiteral(" btnProceedClick"));
        // F10 runs the same routine as the button, so the dialog names btnProceedClick again and
        // only its number moves on.
        QTest::keyClick(&s, Qt::Key_F10);
        EXPECT_EQ(lastDialog(), QStringLiteral("302A-4 ") + kTopupAmountRequired + QStringLiteral(" btnProceedClick"));
        EXPECT_FALSE(ScriptedDialogs::forms().contains(QStringLiteral("TfrmCMN004")));
        EXPECT_TRUE(s.btnProceed->isEnabled());
    }
    TfrmWQM073T again;
    ASSERT_TRUE(again.FormShow());
    again.btnProceed->click();
    EXPECT_TRUE(lastDialog().startsWith(QStringLiteral("302A-1 ")));
}

TEST_F(TopupScreensTest, ARefusedTopupDeletesTheLineAndClosesTheScreen)
{
    answerAuthentication();
    // The answer carries event code 5, a message and a further code 12. The dialog has to show the
    // message and the 12, so the operator sees what the switch said.
    fake.byEvent["GetVoucher"] << FakeVasAnswer::line(FakeVasReply::error("GetVoucher", "5", "Invalid number", "12"));
    TfrmWQM073T s;
    scriptTender(s);
    ASSERT_TRUE(s.FormShow());
    s.cmbNetwork->setCurrentIndex(0);
    s.edPhoneNumber->setText(QStringLiteral("0821234567"));
    s.edAmount->setText(QStringLiteral("15"));
    dialogs.answerNext(true);
    s.btnProceed->click();
    // There is no space before the quoted 12 here, whereas the Chat 4 Change text has one before
    // its code. The two screens word this separately, so one expected string cannot serve both.
    EXPECT_TRUE(dialogText().simplified().contains(
        QStringLiteral("Unable to process airtime top-up for item \"Vodacom\": Airtime top-up "
                       "failed: Invalid number\"12\"")))
        << dialogText();
    EXPECT_EQ(s.result(), QDialog::Rejected);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader")), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM TempDetails")), 0);
    EXPECT_TRUE(printer.settledJobs().isEmpty());
    // The line and the document are gone, but the attempt is still on record: one ledger row,
    // marked refused, naming the event that was turned down.
    const QList<TVasLedgerRow> r = ledger();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r.first().Status, kVasLedgerRefused);
    EXPECT_EQ(r.first().Event, QStringLiteral("GetVoucher"));
}

// ---- the Chat 4 Change screen ----

QByteArray suppliers()
{
    // The grid lists the suppliers in this order, and the cases choose by row: row 0 is C1 Chat Co
    // and row 1 is C2 Talk More.
    return "<Suppliers><Supplier><Code>C1</Code><Name>Chat Co</Name></Supplier><Supplier><Code>C2</Code><Name>Talk More"
           "</Name></Supplier><Supplier><Code>C3</Code><Name>Third</Name></Supplier></Suppliers>";
}

TEST_F(TopupScreensTest, Chat4ChangeSaleEndToEnd)
{
    answerAuthentication(2);
    fake.byEvent["listSuppliers"] << FakeVasAnswer::line(
        FakeVasReply::make("listSuppliers", "0", "S-AUTH-1", {{"S", suppliers()}}));
    fake.byEvent["GetVoucher"] << FakeVasAnswer::line(FakeVasReply::make(
        "GetVoucher", "0", "S-AUTH-1",
        {{"Reference", "SW-C4C"},
         {"TransRef", "555"},
         {"PIN", "1234567890123456"},
         {"Serial", "SN-1"},
         {"Amount", "20"},
         {"Ref", "R-C"},
         {"Date", "2026-12-16"},
         {"BarCode", "6001234567890"},
         {"ExpiryDate", "2027-12-16"},
         {"Text", "<Header>Chat 4 Change</Header><Body>Dial *1#</Body><Help>Help</Help><Footer>Thanks</Footer>"}}));
    // Set before the screen opens and expected in the stored header at the end, so neither opening
    // the screen nor running the sale may wipe it.
    CurrentDocument().Header.Supervisor = QStringLiteral("SUPER1");
    TfrmWQM074T s;
    scriptTender(s);
    ASSERT_TRUE(s.FormShow()) << dialogText();
    EXPECT_TRUE(requestsOf("Authentication").first().contains("C4C_Voucher"));
    EXPECT_TRUE(requestsOf("listSuppliers").first().contains("<Reference>99888</Reference>"));
    ASSERT_EQ(s.grdSupplier->rowCount(), 3);
    EXPECT_EQ(s.grdSupplier->item(0, 0)->text(), QStringLiteral("C1"));
    // Row 1 is Talk More with code C2. The request carries the code, while the document carries
    // the name joined to the amount, which gives "Talk More-20" for an amount of 20.
    s.grdSupplier->setCurrentCell(1, 0);
    // Without an amount F10 says one is required; nothing is asked or sent.
    s.edAmount->clear();
    QTest::keyClick(&s, Qt::Key_F10);
    EXPECT_TRUE(lastDialog().contains(kTopupAmountRequired)) << lastDialog().toStdString();
    EXPECT_TRUE(requestsOf("GetVoucher").isEmpty());
    s.edAmount->setText(QStringLiteral("20"));
    dialogs.answerNext(true);
    s.btnProceed->click();

    ASSERT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader")), 1) << dialogText();
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT Reference || '|' || UField1 || '|' || UField2 || '|' || UField4 || '|' || Supervisor "
                  "FROM DOCHeader")),
              QStringList{QStringLiteral("SW-C4C|BluLabel Chat4Change|Talk More-20|Pinned|SUPER1")});
    EXPECT_EQ(stored(QStringLiteral(
                  "Description1 || '|' || TileSize || '|' || BarCode || '|' || TileGrade || '|' || Text2 || '|' "
                  "|| Text4 || '|' || AuthoriseCode || '|' || SUBSTR(SapDocNo, 10, 1)")),
              QStringList{QStringLiteral("Talk More-20|0|0|Talk More-20|R-C|SW-C4C|555|B")});
    // The earlier F10 without an amount must not have sent anything, so exactly one request is
    // expected for the whole case.
    const QList<QByteArray> sent = requestsOf("GetVoucher");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().contains("<SupplierCode>C2</SupplierCode> <Amount>20</Amount>"));
    EXPECT_TRUE(sent.first().contains("productId='0'"));
    const QList<QByteArray> jobs = printer.settledJobs();
    ASSERT_EQ(jobs.size(), 2) << "the voucher slip, then the tax invoice";
    // The barcode is looked for in the raw bytes, between the printer's start and end commands,
    // since those commands are what make it a barcode and not plain digits.
    EXPECT_TRUE(jobs[0].contains(esc::kEan13 + QByteArray("6001234567890") + esc::kBarcodeEnd));
    // The PIN 1234567890123456 is printed in groups of four. The job is first read back as text
    // lines, so printer control codes do not get in the way of the match.
    EXPECT_TRUE(
        sfgt_ReadEscPos(jobs[0]).lines().join(QLatin1Char('\n')).contains(QStringLiteral("1234 5678 9012 3456")));
    EXPECT_TRUE(sfgt_ReadEscPos(jobs[1]).lines().join(QLatin1Char('\n')).contains(QStringLiteral("TAX INVOICE")));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DocBluPayments")), 0);
    EXPECT_EQ(s.result(), QDialog::Accepted);
}

TEST_F(TopupScreensTest, AFailedSupplierListClosesTheScreenWithOneError)
{
    answerAuthentication();
    // The answer is well formed but its event code is 12 instead of 0, so it is the code alone
    // that makes the list fail.
    fake.byEvent["listSuppliers"] << FakeVasAnswer::line(FakeVasReply::make("listSuppliers", "12", "S-AUTH-1"));
    TfrmWQM074T s;
    // FormShow reports the failure by returning false and also sets the result to Rejected, so the
    // caller learns that there is no screen to run.
    EXPECT_FALSE(s.FormShow());
    EXPECT_EQ(lastDialog(),
              QStringLiteral("302B-1 Supplier list request failed with event code: 12 FormShow.sacc_ListSuppliers"));
    EXPECT_EQ(s.result(), QDialog::Rejected);
}

TEST_F(TopupScreensTest, ARefusedChat4ChangeVoucherPrintsNothingAndCloses)
{
    answerAuthentication(2);
    fake.byEvent["listSuppliers"] << FakeVasAnswer::line(
        FakeVasReply::make("listSuppliers", "0", "S-AUTH-1", {{"S", suppliers()}}));
    fake.byEvent["GetVoucher"] << FakeVasAnswer::line(FakeVasReply::error("GetVoucher", "5", "Out of stock", "20"));
    TfrmWQM074T s;
    scriptTender(s);
    ASSERT_TRUE(s.FormShow());
    // Clicking with no supplier chosen uses up error number 1. That is why the refused voucher
    // further down is expected as 302B-2.
    s.btnProceed->click();
    EXPECT_EQ(lastDialog(),
              QStringLiteral("302B-1 Supplier code is required. Please select a valid product. btnProceedClick"));
    // Row 0 is Chat Co, so with an amount of 30 the dialog names the item "Chat Co-30".
    s.grdSupplier->setCurrentCell(0, 0);
    s.edAmount->setText(QStringLiteral("30"));
    dialogs.answerNext(true);
    s.btnProceed->click();
    EXPECT_TRUE(dialogText().simplified().contains(
        QStringLiteral("302B-2 Unable to process Chat 4 Change Voucher top-up for item \"Chat "
                       "Co-30\": Airtime top-up failed: Out of stock \"20\"")))
        << dialogText();
    EXPECT_TRUE(printer.settledJobs().isEmpty());
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader")), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM TempDetails")), 0);
    EXPECT_EQ(s.result(), QDialog::Rejected);
}


// ---- after the tender ----

class TopupAfterTender : public TopupScreensTest {
protected:
    // An airtime sale of 15.00 on Vodacom, confirmed.
    void sellAirtime(TfrmWQM073T& s)
    {
        // Runs the sale to its end or to the point where it stops, so callers must queue answers
        // and set tenderAnswer first. A failed ASSERT here returns only from this helper, and the
        // caller then goes on to its own checks.
        scriptTender(s);
        ASSERT_TRUE(s.FormShow()) << dialogText();
        s.cmbNetwork->setCurrentIndex(0);
        s.edPhoneNumber->setText(QStringLiteral("0821234567"));
        s.edAmount->setText(QStringLiteral("15"));
        dialogs.answerNext(true);
        s.btnProceed->click();
    }
    void answerSoldAirtime()
    {
        // The same references as in the end-to-end airtime case. Callers look for SWREF-8 and 9001
        // afterwards in the document or on the ledger.
        fake.byEvent["GetVoucher"] << FakeVasAnswer::line(FakeVasReply::make(
            "GetVoucher", "0", "S-TOP-2", {{"TransRef", "9001"}, {"Ref", "REF-1"}, {"Reference", "SWREF-8"}}));
    }
};

TEST_F(TopupAfterTender, ACancelledTenderClosesTheScreenAndEmptiesTheWorkingTables)
{
    // No switch answer is queued, because payment comes before the first request. A cancelled
    // tender must therefore leave fake.requests empty, with no login either.
    tenderAnswer = QStringLiteral("CANCEL");
    TfrmWQM073T s;
    sellAirtime(s);
    EXPECT_EQ(tenders, 1);
    EXPECT_EQ(s.result(), QDialog::Rejected);
    EXPECT_TRUE(fake.requests.isEmpty());
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM TempHeader")), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM TempDetails")), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader")), 0);
}

TEST_F(TopupAfterTender, ACompletionThatFailsWaitsToBeCompletedAgain)
{
    answerAuthentication();
    answerSoldAirtime();
    TfrmWQM073T s;
    {
        // Inserts into DOCHeader fail for as long as this object lives. The block ends before the
        // second click, so that attempt can write the document.
        RefusedWrites refused(db(), QStringLiteral("DOCHeader"), RefusedWrites::Insert);
        ASSERT_TRUE(refused.isActive()) << refused.error();
        sellAirtime(s);
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader")), 0);
        ASSERT_NE(s.flow(), nullptr) << "the screen stays open";
        // The switch has already sold the top-up, and only the document is missing. The sale must
        // therefore wait at Sold instead of being dropped, with the button enabled for another try
        // and no invoice printed yet.
        EXPECT_EQ(s.flow()->stage(), TVasSaleStage::Sold);
        EXPECT_TRUE(s.btnProceed->isEnabled());
        EXPECT_TRUE(printer.jobs().isEmpty());
    }
    // The same button now only finishes the waiting sale. Sending GetVoucher again would top the
    // phone up twice, and running the tender again would charge the customer twice, so both counts
    // must stay at 1.
    s.btnProceed->click();
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader")), 1) << dialogText();
    EXPECT_EQ(requestsOf("GetVoucher").size(), 1) << "completed again, nothing sent again";
    EXPECT_EQ(tenders, 1);
    EXPECT_EQ(column(QStringLiteral("SELECT Reference FROM DOCHeader")), QStringList{QStringLiteral("SWREF-8")});
    EXPECT_EQ(printer.settledJobs().size(), 1);
    EXPECT_EQ(s.result(), QDialog::Accepted);
    EXPECT_TRUE(ledger().isEmpty());
}

TEST_F(TopupAfterTender, ASoldTopupWhoseLineCannotBeUpdatedStaysOnTheLedger)
{
    answerAuthentication();
    answerSoldAirtime();
    // Updates stay refused for the whole case. The line is written before the switch is asked, so
    // the sale goes through and then fails when the answer has to be written to that line.
    RefusedWrites refused(db(), QStringLiteral("TempDetails"), RefusedWrites::Update);
    ASSERT_TRUE(refused.isActive()) << refused.error();
    TfrmWQM073T s;
    sellAirtime(s);
    EXPECT_EQ(s.result(), QDialog::Rejected);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader")), 0);
    // The top-up is sold but no document exists, so the ledger row is what remains of it. It must
    // say confirmed, not refused, and hold both the switch's reference and its transaction number
    // so the sale can be traced.
    const QList<TVasLedgerRow> r = ledger();
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(r.first().Status, kVasLedgerConfirmed);
    EXPECT_TRUE(r.first().References.contains(QStringLiteral("SWREF-8"))) << r.first().References;
    EXPECT_TRUE(r.first().References.contains(QStringLiteral("9001")));
    EXPECT_TRUE(sadt_Client().LogLines.isEmpty()) << "closing released the log list";
}

// An answer that leaves the outcome open. The name becomes part of the test's name, so it has to
// be unique and made of letters, digits or underscores.
struct UnreadCase {
    const char* name;
    FakeVasAnswer answer;
};

class TopupUnanswered : public TopupAfterTender, public ::testing::WithParamInterface<UnreadCase> {};

TEST_P(TopupUnanswered, StaysOnRecordAsUnansweredNeverAsRefused)
{
    answerAuthentication();
    fake.byEvent["GetVoucher"] << GetParam().answer;
    TfrmWQM073T s;
    sadt_Client().Settings.readMs = 1500;
    sellAirtime(s);
    EXPECT_EQ(s.result(), QDialog::Rejected);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader")), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM TempDetails")), 0);
    // The till cannot tell whether the phone was topped up, so the row must say unknown. Marking
    // it refused would claim that no sale took place, which nothing in the answer supports.
    const QList<TVasLedgerRow> r = ledger();
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(r.first().Status, kVasLedgerUnknown);
    EXPECT_EQ(r.first().Event, QStringLiteral("GetVoucher"));
}

// In the first case the connection ends without an answer. In the second the event code is 0,
// which reads as sold, but the Recon element carries nothing except trxId. Both must end up as
// unknown.
INSTANTIATE_TEST_SUITE_P(
    Cases, TopupUnanswered,
    ::testing::Values(
        UnreadCase{"HangUp", FakeVasAnswer::hangUp()},
        UnreadCase{"SoldWithAnUnreadableRecon",
                   FakeVasAnswer::line("<response><SessionId>S</SessionId><EventType>GetVoucher</EventType><event>"
                                       "<EventCode>0</EventCode></event><data><TransRef>5</TransRef><Recon "
                                       "trxId=\"1\"/></data></response>")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TopupAfterTender, TheChangeOnThePoleAndTheTotalDueOfChat4Change)
{
    // Two joined serial ends: the till writes to one and the test reads the other as if it were
    // the pole display. The reading end is opened before the sale, so it is already listening when
    // the first text is sent.
    SerialPair pair;
    ASSERT_TRUE(pair.isReady());
    QSerialPort pole(pair.deviceEnd());
    ASSERT_TRUE(pole.open(QIODevice::ReadOnly));
    SysGlobals& g = Glob();
    g.PoleDisplayMode = QStringLiteral("Y");
    g.PoleSettings.Port = pair.tillEnd();
    g.PoleSettings.BaudRate = QStringLiteral("9600");
    g.PoleSettings.DataBits = QStringLiteral("8");
    g.PoleSettings.Parity = QStringLiteral("None");
    g.PoleSettings.StopBits = QStringLiteral("ONESTOPBIT");
    answerAuthentication(2);
    fake.byEvent["listSuppliers"] << FakeVasAnswer::line(
        FakeVasReply::make("listSuppliers", "0", "S-AUTH-1", {{"S", suppliers()}}));
    fake.byEvent["GetVoucher"] << FakeVasAnswer::line(FakeVasReply::make(
        "GetVoucher", "0", "S-AUTH-1", {{"Reference", "SW-C4C"}, {"TransRef", "5"}, {"PIN", "1234"}}));
    // The customer hands over 30 for a voucher of 20, so the pole must show 20.00 as the total due
    // and 10.00 as change.
    cash = 30;
    TfrmWQM074T s;
    scriptTender(s);
    ASSERT_TRUE(s.FormShow()) << dialogText();
    s.grdSupplier->setCurrentCell(0, 0);
    s.edAmount->setText(QStringLiteral("20"));
    dialogs.answerNext(true);
    s.btnProceed->click();
    ASSERT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader")), 1) << dialogText();
    // All the text received during the sale is read in one go, since the total, the change and the
    // thanks are sent at different moments. The spaces inside the expected strings are part of the
    // display layout.
    const QString shown = QString::fromLatin1(pair.receivedSoFar(pole));
    EXPECT_TRUE(shown.contains(QStringLiteral(" Total Due:    20.00"))) << shown;
    EXPECT_TRUE(shown.contains(QStringLiteral(" Change  :    10.00"))) << shown;
    EXPECT_TRUE(shown.contains(QStringLiteral("THANK YOU"))) << shown;
}

TEST_F(TopupScreensTest, TheLogListIsSavedToItsFileWithoutSecrets)
{
    TfrmWQM073T s;
    ASSERT_TRUE(s.FormShow());
    // SetUp cleared this name, so whatever stands here was set by FormShow.
    const QString file = sadt_Client().LogFile;
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral("sadt-"))) << file;
    EXPECT_TRUE(file.endsWith(QStringLiteral(".log")));
    s.cmbNetwork->setCurrentIndex(0);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
    const QString text = QString::fromUtf8(f.readAll());
    // 4321 is the value SetUp gave BRANCH parameter 104. It must not appear in the saved log in
    // plain text.
    EXPECT_FALSE(text.contains(QStringLiteral("4321")));
}

TEST_F(TopupScreensTest, TheServerLightFollowsTheServerCheck)
{
    TfrmWQM073T s;
    ASSERT_TRUE(s.FormShow());
    EXPECT_TRUE(s.timerCheckServer->isActive());
    // The timer's handler is called directly, so the case does not have to wait for the interval
    // to pass.
    s.timerCheckServerTimer();
    bool alive = false;
    // The case makes the same check itself and compares the lights with that answer, so it holds
    // whether or not a server can be reached where it runs.
    ASSERT_TRUE(su_Check_Server(alive));
    // The screen is never shown here, so isVisible() would be false for both lights. isHidden()
    // gives each light's own setting, whatever the state of its window.
    EXPECT_EQ(!s.imgServerGreen->isHidden(), alive);
    EXPECT_EQ(!s.imgServerRed->isHidden(), !alive);
    EXPECT_TRUE(s.timerCheckServer->isActive());
}


TEST_F(TopupScreensTest, AFailedCatalogueIsOneNumberedErrorAndAnEmptyGrid)
{
    answerAuthentication();
    fake.byEvent["GetProductList"] << FakeVasAnswer::line(FakeVasReply::make("GetProductList", "5", "S-AUTH-1"));
    TfrmWQM073T s;
    ASSERT_TRUE(s.FormShow());
    s.cmbNetwork->setCurrentIndex(6); // Cell C Bundles
    EXPECT_EQ(lastDialog(), QStringLiteral("302A-1 Product list request failed with event code: 5 "
                                           "cmbNetworkChange.sadt_GetProductList"));
    // An empty grid still has one blank row, not zero rows. Its cell may have no item at all, so a
    // null item is read as empty text.
    EXPECT_EQ(s.grdProducts->rowCount(), 1);
    EXPECT_EQ(s.grdProducts->item(0, 0) ? s.grdProducts->item(0, 0)->text() : QString(), QString());
    EXPECT_TRUE(requestsOf("Authentication").first().contains("<TransType>CellCBundles</TransType>"));
}


TEST_F(TopupScreensTest, BothScreensFitTheTillScreenAndThePadTypesIntoTheFocusedField)
{
    TfrmWQM073T top;
    ASSERT_TRUE(top.FormShow());
    // A layout cannot be squeezed below its minimum size hint, so a hint above 1024 by 768 would
    // not fit on the till's screen.
    EXPECT_LE(top.minimumSizeHint().width(), 1024);
    EXPECT_LE(top.minimumSizeHint().height(), 768);
    // The pad sends its keys to the field that has the focus, and Qt gives a focus widget only in
    // an active window. The screen therefore has to be shown and activated before the first press.
    top.show();
    top.activateWindow();
    top.edAmount->setFocus();
    QApplication::setActiveWindow(&top);
    top.edAmount->clear();
    // The presses build up 45.50 and BACK takes off the last character, which leaves 45.5.
    for (const char* key : {"4", "5", ".", "5", "0", "BACK"})
        top.TKNumPad->press(QString::fromLatin1(key));
    EXPECT_EQ(top.edAmount->text(), QStringLiteral("45.5"));
    top.close();

    // Only now is an answer needed: the top-up screen opened without asking the switch, while Chat
    // 4 Change fetches its suppliers as it opens.
    answerAuthentication();
    fake.byEvent["listSuppliers"] << FakeVasAnswer::line(
        FakeVasReply::make("listSuppliers", "0", "S-AUTH-1", {{"S", suppliers()}}));
    TfrmWQM074T chat;
    ASSERT_TRUE(chat.FormShow());
    EXPECT_LE(chat.minimumSizeHint().width(), 1024);
    EXPECT_LE(chat.minimumSizeHint().height(), 768);
}


TEST_F(TopupAfterTender, TheSoldLineWritesTheEmptyBillRowOfTheDocument)
{
    answerAuthentication();
    answerSoldAirtime();
    TfrmWQM073T s;
    // Refusing the document header stops the sale after the switch has answered but before the
    // working tables are emptied. Once a sale has completed, the rows checked below are gone.
    RefusedWrites refused(db(), QStringLiteral("DOCHeader"), RefusedWrites::Insert);
    ASSERT_TRUE(refused.isActive()) << refused.error();
    sellAirtime(s);
    // The completion failed: the working rows stand as the sale left them.
    ASSERT_NE(s.flow(), nullptr);
    // The account number may be NULL, which would turn the whole joined string into NULL. COALESCE
    // makes it empty instead, so the expected text simply ends after the last bar.
    EXPECT_EQ(
        column(QStringLiteral("SELECT DocNo || '|' || TxTp || '|' || COALESCE(AccountNo, '') FROM TempBluPayments")),
        QStringList{s.flow()->TempDocNo + QStringLiteral("|POSCSH|")});
    // The switch's reference is already on the working header before the document is written, so
    // completing the sale later does not need the switch again.
    EXPECT_EQ(column(QStringLiteral("SELECT Reference FROM TempHeader")), QStringList{QStringLiteral("SWREF-8")});
}

} // namespace
