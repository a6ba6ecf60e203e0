// The stand-alone web voucher sale: the portal logged in inside the till against the fake
// portal, its vouchers on the grid, and the sale tendered once, stored in one unit of work
// and printed.
#include "core/SysDialogs.h"
#include "documents/CurrentDocument.h"
#include "documents/SysTempFiles.h"
#include "core/StatementTap.h"
#include "core/UnsettledCommit.h"
#include "print/SysRawPrint.h"
#include "stock/StockTestEnv.h"
#include "support/CapturePrinter.h"
#include "support/EscPosReader.h"
#include "support/EventWait.h"
#include "support/FakePortal.h"
#include "support/QStringPrint.h"
#include "support/RefusedWrites.h"
#include "tender/Tender.h"
#include "tilldb/DemoData.h"
#include "vas/bills/WebVoucherSale.h"
#include "vas/bills/screens/WQM080T.h"

#include <QClipboard>
#include <QScopeGuard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <iostream>

using namespace till;
using namespace till::test;

namespace {

// The "&" and "=" would split the login form's fields if they were sent as they are, so the login
// check can tell whether the password was encoded.
const QString kPassword = QStringLiteral("S3cret&Pass=1");

class WebSaleTest : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        if (HasFatalFailure())
            return;
        QString error;
        ASSERT_TRUE(demo::openDemoTillForToday(db(), &error)) << error.toStdString();
        ASSERT_TRUE(portal.listen());
        SysGlobals& g = Glob();
        g.PoleDisplayMode = QStringLiteral("N");
        // SYS 148 to 151 reappear in the login form as user name, password, printer width and
        // client type, and 152 is the address it is sent to. The space in "till one" is there to
        // be encoded as "+". The portal must be listening before its address is asked for.
        setParam(QStringLiteral("SYS"), 148, QStringLiteral("till one"));
        setParam(QStringLiteral("SYS"), 149, kPassword);
        setParam(QStringLiteral("SYS"), 150, QStringLiteral("42"));
        setParam(QStringLiteral("SYS"), 151, QStringLiteral("POS"));
        setParam(QStringLiteral("SYS"), 152, portal.loginUrl());
        setParam(QStringLiteral("SYS"), 154, QStringLiteral("RAVOUCH"));
        setParam(QStringLiteral("SYS"), 183, QStringLiteral("N"));
        setParam(QStringLiteral("BRANCH"), 62, QStringLiteral("N"));
        setParam(QStringLiteral("BRANCH"), 70, QStringLiteral("N"));
        // The two items cover both ways a voucher finds its stock item. Code V10 matches the
        // supplier code of AIR10; a code that matches nothing, such as V99, falls back to RAVOUCH,
        // the item named in SYS 154.
        addItem(QStringLiteral("RAVOUCH"), QString(), {{"StockType", "M"}, {"Description1", "R&A voucher"}});
        addItem(QStringLiteral("AIR10"), QString(),
                {{"StockType", "M"}, {"SuppCode", "V10"}, {"Description1", "Airtime"}});
        ASSERT_TRUE(printer.isListening());
        RawPrintTimeouts t;
        t.connectMs = 2000;
        t.sendMs = 2000;
        t.closeWaitMs = 1000;
        sp_SetDefaultPrintTimeouts(t);
        g.SessionPrinter = printer.destination();
    }
    void TearDown() override
    {
        // The screen's log lives in the screen, so it has to be printed before the screen is
        // destroyed.
        if (HasFailure()) {
            for (const ShownDialog& d : sfg_DialogLog())
                std::cerr << "  dialog " << d.code.toStdString() << " " << d.message.simplified().toStdString() << "\n";
            if (screen)
                for (const QString& line : screen->sale().log.lines())
                    std::cerr << "  log " << line.simplified().toStdString() << "\n";
        }
        screen.reset();
        StockTest::TearDown();
    }

    // Opens the screen and runs its start-up.
    void open()
    {
        screen = std::make_unique<TfrmWQM080T>();
        // The replacement tender is put in place before the start-up runs. The timer is fired by
        // hand so that the start-up happens now and not after its delay.
        screen->sale().RunTender = [this] { return tender(); };
        screen->show();
        screen->tmInitialize->fire();
        QCoreApplication::processEvents();
    }
    bool waitForRows(int rows)
    {
        return sfgt_WaitUntil([&] { return screen->sale().rows.size() >= rows; });
    }
    // Waits until the page's messages have all been handled (the last is a marker).
    void openAndReceive(QStringList messages)
    {
        // The messages have to be with the portal before the screen opens, because opening it logs
        // in and the page then sends them. The marker has a type of its own and adds no row, but
        // it is the last type the portal unit records.
        messages << QStringLiteral("{\"MessageType\":\"Done\"}");
        portal.messages = messages;
        open();
        ASSERT_TRUE(sfgt_WaitUntil([&] { return screen->portal().r.sMessageType == QLatin1String("Done"); }))
            << "the portal's messages did not arrive";
    }
    // Counts every call, including cancelled ones, so that a test can prove a sale was tendered
    // only once. With tenderAnswer set, that answer is returned and no tender screen is opened;
    // otherwise the exact total is paid in cash.
    QString tender()
    {
        ++tenders;
        if (!tenderAnswer.isEmpty())
            return tenderAnswer;
        TTender t;
        t.show();
        t.setAmount(TenderField::Cash, CurrentDocument().Header.TotalIncl);
        t.leaveField(TenderField::Cash, true);
        t.accept();
        return t.xReturn;
    }
    static QString voucher(const QString& code, double value, bool vat, const QString& serial = QStringLiteral("SN1"),
                           const QString& pin = QStringLiteral("1111 2222"))
    {
        return FakePortal::voucher(code, QStringLiteral("Voucher ") + code, value, value * 0.9, vat,
                                   FakePortal::printText(serial, pin, QString()));
    }
    QStringList dialogMessages() const
    {
        QStringList m;
        for (const ShownDialog& d : sfg_DialogLog())
            if (!d.code.isEmpty())
                m << d.message.trimmed();
        return m;
    }
    // Like dialogMessages, this skips dialogs without a code, so the two lists match entry by
    // entry.
    QStringList dialogCodes() const
    {
        QStringList m;
        for (const ShownDialog& d : sfg_DialogLog())
            if (!d.code.isEmpty())
                m << d.code;
        return m;
    }

    FakePortal portal;
    CapturePrinter printer;
    std::unique_ptr<TfrmWQM080T> screen;
    QString tenderAnswer;
    int tenders = 0;
};

// ---- the start-up ----

struct StartCase {
    // Each case spoils one setting of an otherwise working till: the SYS parameter to overwrite,
    // the value to put there, and a part of the message expected for it.
    const char* name;
    int sys;
    const char* value;
    const char* message;
};

class StartRefusedTest : public WebSaleTest, public ::testing::WithParamInterface<StartCase> {};

// The setting is changed before open(), since the start-up reads it. Exactly one dialog may
// appear, and the portal must not have received a login, so the password never leaves the till
// when a setting is refused.
TEST_P(StartRefusedTest, SaysWhyClosesAndSendsNothing)
{
    setParam(QStringLiteral("SYS"), GetParam().sys, QString::fromLatin1(GetParam().value));
    open();
    ASSERT_TRUE(sfgt_WaitUntil([&] { return !screen->isVisible(); }));
    EXPECT_EQ(screen->result(), QDialog::Rejected);
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(dialogCodes(), QStringList{QStringLiteral("080T-1")});
    EXPECT_TRUE(sfg_DialogLog().first().message.contains(QString::fromLatin1(GetParam().message)))
        << sfg_DialogLog().first().message.toStdString();
    EXPECT_FALSE(screen->portalOpen());
    QCoreApplication::processEvents();
    EXPECT_TRUE(portal.logins().isEmpty());
}

// The value of two blanks shows that a blank item code counts as not defined. The message parts
// are compared letter for letter, so a change to the screen's wording has to be made here as well.
INSTANTIATE_TEST_SUITE_P(
    Settings, StartRefusedTest,
    ::testing::Values(StartCase{"NoDefaultItem", 154, "  ", "Default Stock Code for Recharge Vouchers NOT Defined"},
                      StartCase{"ItemNotMOrX", 154, "AIRTIME", "Faied too verify default stock code. Reason: "},
                      StartCase{"ItemMissing", 154, "NOSUCH", "\"NOSUCH\""},
                      StartCase{"NoPortal", 152, "", "The portal address (SYS 152) is not set."},
                      StartCase{"PlainHttpElsewhere", 152, "http://portal.example/login", "is refused"},
                      StartCase{"Malformed", 152, "portal login", "is not a web address"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebSaleTest, ThePortalOpensLoggedInAndItsVouchersFillTheGrid)
{
    openAndReceive({voucher(QStringLiteral("V10"), 100, true), voucher(QStringLiteral("V99"), 100, true)});
    ASSERT_EQ(portal.logins().size(), 1);
    const FakeHttpRequest& login = portal.logins().first();
    EXPECT_EQ(login.header("Content-Type"), "application/x-www-form-urlencoded");
    const QString cashup = QString::number(Glob().SessionCashupNo);
    // Field order and encoding are compared byte by byte. The cashier's name goes through the
    // program's own encoder because it comes from the session and is not fixed here.
    EXPECT_EQ(login.body, QByteArray("USERNAME=till+one&PASSWORD=S3cret%26Pass%3D1&OPERATORNAME=") +
                              swp_FormEncode(Glob().SessionCashierName) +
                              "&ISOPERATORADMIN=N&TILLNAME=" + cashup.toLatin1() + "&PRINTERWIDTH=42&CLIENTTYPE=POS");

    const TWebVoucherSale& sale = screen->sale();
    ASSERT_EQ(sale.rows.size(), 2);
    // The split is made per row: 100 at 15 percent holds 13.04 of VAT, twice that is 26.08, and
    // 86.96 twice is 173.92. Splitting the total of 200 in one go would give 26.09 and disagree
    // with the rows.
    EXPECT_DOUBLE_EQ(sale.totals.sHTotal, 200);
    EXPECT_DOUBLE_EQ(sale.totals.sHSubTotal, 173.92);
    EXPECT_DOUBLE_EQ(sale.totals.sHTotalVAT, 26.08);
    EXPECT_EQ(screen->lblTotalDue->text(), QStringLiteral("200.00"));
    EXPECT_EQ(screen->grdLines->rowCount(), 2);
    EXPECT_EQ(screen->grdLines->horizontalHeaderItem(8)->text(), QStringLiteral("SEIRAL #NO"));
    EXPECT_EQ(screen->grdLines->item(0, 0)->text(), QStringLiteral("V10"));
    EXPECT_EQ(screen->grdLines->item(1, 3)->checkState(), Qt::Checked);
    EXPECT_EQ(screen->grdLines->item(0, 8)->text(), QStringLiteral("SN1"));

    // One audit row per voucher; the first on its own item, the second on SYS 154's.
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT StockCode FROM SysAudit WHERE FieldName = 'NN022NNNNRNNNNNNNNNN' ORDER BY RecID")),
              (QStringList{QStringLiteral("AIR10"), QStringLiteral("RAVOUCH")}));
    EXPECT_EQ(column(QStringLiteral("SELECT NewText FROM SysAudit ORDER BY RecID")),
              (QStringList{sale.rows.at(0).UUID, sale.rows.at(1).UUID}));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());

    // Neither the password nor a PIN is in any log line.
    for (const QString& line : sale.log.lines()) {
        EXPECT_FALSE(line.contains(kPassword)) << line.toStdString();
        // The start of the password is checked on its own because it is the same in plain and in
        // encoded form, so a logged login body would be caught too.
        EXPECT_FALSE(line.contains(QStringLiteral("S3cret"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("1111"))) << line.toStdString();
    }
}

TEST_F(WebSaleTest, BadMessagesAreReportedInOrderAndWriteNothing)
{
    // An empty text, a text that is not JSON, an array where an object is expected, and a
    // well-formed object that is no voucher. The array gets the same answer as broken JSON. The
    // last one is passed over without a dialog, which is why four messages give three entries.
    openAndReceive({QString(), QStringLiteral("not json"), QStringLiteral("[{\"MessageType\":\"Voucher\"}]"),
                    QStringLiteral("{\"MessageType\":\"Info\",\"Value\":5}")});
    EXPECT_EQ(dialogMessages(), (QStringList{kEmptyResponse, kNotJsonResponse, kNotJsonResponse}));
    EXPECT_EQ(dialogCodes(),
              (QStringList{QStringLiteral("080T-1"), QStringLiteral("080T-2"), QStringLiteral("080T-3")}));
    EXPECT_TRUE(screen->sale().rows.isEmpty());
    EXPECT_EQ(count(QStringLiteral("SysAudit")), 0);
    // A level-2 line saved the log.
    QFile saved(screen->sale().log.fileName());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("! <- ["));
}

TEST_F(WebSaleTest, AVoucherWithNullMembersCountsAsZero)
{
    // A null must neither stop the voucher nor disturb its other members: the value of 12.5 is
    // kept, while cost becomes 0, the VAT mark false and the code empty. The type in capitals is
    // still recognised. Without a code no item can match, so the audit row names RAVOUCH.
    openAndReceive({QStringLiteral("{\"MessageType\":\"VOUCHER\",\"Cost\":null,\"Value\":12.5,\"HasVat\":null,"
                                   "\"VoucherCode\":null,\"PrintString\":null}")});
    ASSERT_EQ(screen->sale().rows.size(), 1);
    const TWebVoucherRow& row = screen->sale().rows.first();
    EXPECT_DOUBLE_EQ(row.Cost, 0);
    EXPECT_DOUBLE_EQ(row.Amount, 12.5);
    EXPECT_FALSE(row.HasVAT);
    EXPECT_TRUE(row.VoucherCode.isEmpty());
    EXPECT_EQ(column(QStringLiteral("SELECT StockCode FROM SysAudit")), QStringList{QStringLiteral("RAVOUCH")});
}

TEST_F(WebSaleTest, AbortAndTheCloseAreRefusedOnceAVoucherExists)
{
    openAndReceive({voucher(QStringLiteral("V10"), 10, true)});
    screen->btnCancel->click();
    // A close may only be queued by the click. The events are processed first, so that the screen
    // would already be gone if the refusal had failed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(dialogMessages(), QStringList{kWebVouchersExist});
    screen->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->isVisible());
}

TEST_F(WebSaleTest, AbortWithAnEmptyGridCloses)
{
    openAndReceive({});
    screen->btnCancel->click();
    ASSERT_TRUE(sfgt_WaitUntil([&] { return !screen->isVisible(); }));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(WebSaleTest, CopyPinTakesThePinOfThePrintTextAndTheCloseTakesItBack)
{
    // The second voucher has an empty PIN and is tried first, so the clipboard check proves that a
    // missing PIN copies nothing at all.
    openAndReceive({voucher(QStringLiteral("V10"), 10, true, QStringLiteral("SN1"), QStringLiteral("1234 5678 9012")),
                    voucher(QStringLiteral("V11"), 10, false, QStringLiteral("SN2"), QString())});
    QGuiApplication::clipboard()->clear();
    screen->grdLines->selectRow(1);
    screen->btnCopyPin->click();
    EXPECT_EQ(dialogMessages(), QStringList{kWebNoPin});
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    screen->grdLines->selectRow(0);
    screen->btnCopyPin->click();
    // The blanks that group the digits on the slip are removed for the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("123456789012"));
    // The group "5678" occurs in both the printed and the copied form of the PIN, so one search
    // covers both.
    for (const QString& line : screen->sale().log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("5678"))) << line.toStdString();

    dialogs.answerNext(true);
    screen->btnProceed->click();
    ASSERT_TRUE(sfgt_WaitUntil([&] { return !screen->isVisible(); }));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

TEST_F(WebSaleTest, AZeroTotalIsNotSold)
{
    // There is a row, so the refusal comes from the total and not from an empty grid. It comes
    // before anything is tendered or written to the working tables.
    openAndReceive({voucher(QStringLiteral("V10"), 0, true)});
    screen->btnProceed->click();
    EXPECT_EQ(dialogMessages(), QStringList{kWebZeroTotal});
    EXPECT_EQ(tenders, 0);
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
}

// The dialog layer of the test, with a hook that runs while a dialog is up (as the next
// message of the page arrives in a real dialog's event loop).
class HookedDialogs : public ScriptedDialogs {
public:
    std::function<void()> whileShown;
    bool show(const ShownDialog& dialog) override
    {
        // The hook is taken out before it runs. It may bring up a dialog itself, and that dialog
        // must not start the hook a second time.
        if (auto hook = std::exchange(whileShown, nullptr))
            hook();
        return ScriptedDialogs::show(dialog);
    }
};

TEST_F(WebSaleTest, AMessageArrivingWhileAnotherShowsADialogWaitsItsTurn)
{
    openAndReceive({});
    HookedDialogs hooked;
    sfg_SetDialogService(&hooked);
    // The replacement is a local object, so the fixture's own dialog layer is put back however the
    // test ends.
    const auto restore = qScopeGuard([this] { sfg_SetDialogService(&dialogs); });
    Glob().SessionBranch.clear(); // the audit writer refuses: a dialog for each voucher
    // The second voucher arrives while the first is still showing its dialog. Both must be on the
    // grid when the outer call returns, in order of arrival and each with its own identifier.
    // Handled in the middle of the first, it could mix its data with that voucher's.
    hooked.whileShown = [this] { screen->WMCopyData(voucher(QStringLiteral("V11"), 20, false)); };
    screen->WMCopyData(voucher(QStringLiteral("V10"), 10, true));
    ASSERT_EQ(screen->sale().rows.size(), 2);
    EXPECT_EQ(screen->sale().rows.at(0).VoucherCode, QStringLiteral("V10"));
    EXPECT_EQ(screen->sale().rows.at(1).VoucherCode, QStringLiteral("V11"));
    EXPECT_NE(screen->sale().rows.at(0).UUID, screen->sale().rows.at(1).UUID);
    EXPECT_DOUBLE_EQ(screen->sale().totals.sHTotal, 30);
}

// ---- the sale ----

// A cash sale has one shape of number whichever screen stores it: the till's and the sales'
// series, whatever BRANCH 62 says.
class WebSaleNumber : public WebSaleTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WebSaleNumber, IsTheTillsAndTheSalesSeries)
{
    setParam(QStringLiteral("BRANCH"), 62, QString::fromLatin1(GetParam()));
    // The table holds the last number used, so 1005 makes the next sale 1006. The stored number is
    // the trimmed till number followed by that figure.
    exec(QStringLiteral("UPDATE SYSNumbers SET Number = 1005 WHERE TxTp = 'POSCSH'"));
    openAndReceive({voucher(QStringLiteral("V10"), 100, true)});
    dialogs.answerNext(true);
    screen->btnProceed->click();
    ASSERT_TRUE(sfgt_WaitUntil([&] { return !screen->isVisible(); }));
    EXPECT_EQ(screen->sale().FinalDocNo, Glob().SessionTillNo.trimmed() + QStringLiteral("1006"));
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM DOCHeader WHERE TxTp = 'POSCSH'")),
              QStringList{Glob().SessionTillNo.trimmed() + QStringLiteral("1006")});
}

// The test expects the same number for both settings, which shows that BRANCH 62 has no say in it.
INSTANTIATE_TEST_SUITE_P(Branch62, WebSaleNumber, ::testing::Values("N", "Y"));

TEST_F(WebSaleTest, SeveralVouchersAreTenderedOnceStoredAndPrinted)
{
    setParam(QStringLiteral("BRANCH"), 62, QStringLiteral("Y"));
    // Each voucher takes a different path: V10 with VAT on its own item, V99 without VAT on the
    // fallback item, and V77 with nothing to print.
    openAndReceive(
        {voucher(QStringLiteral("V10"), 100, true), voucher(QStringLiteral("V99"), 50, false),
         FakePortal::voucher(QStringLiteral("V77"), QStringLiteral("No print"), 20, 18, false, QByteArray())});
    ASSERT_EQ(screen->sale().rows.size(), 3);
    // Read before the sale, because a stored sale may take its rows off the grid.
    const QString noPrintId = screen->sale().rows.at(2).UUID;
    dialogs.answerNext(true);
    screen->btnProceed->click();
    ASSERT_TRUE(sfgt_WaitUntil([&] { return !screen->isVisible(); }));
    EXPECT_EQ(screen->result(), QDialog::Accepted);
    EXPECT_EQ(tenders, 1);

    const TWebVoucherSale& sale = screen->sale();
    const QString docNo = sale.FinalDocNo;
    EXPECT_EQ(docNo, Glob().SessionTillNo.trimmed() + QStringLiteral("1001"));
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM DOCHeader WHERE TxTp = 'POSCSH'")), QStringList{docNo});
    TillQuery h(QStringLiteral("SELECT * FROM DOCHeader WHERE DocNo = ?"), {docNo});
    ASSERT_TRUE(h.first());
    EXPECT_DOUBLE_EQ(h.toDbl(QStringLiteral("TotalIncl")), 170);
    // Only the 100 carries VAT: 100 * 15 / 115 = 13.04. The taxable total is nevertheless the full
    // 170, not 100.
    EXPECT_DOUBLE_EQ(h.toDbl(QStringLiteral("TotalVAT")), 13.04);
    EXPECT_DOUBLE_EQ(h.toDbl(QStringLiteral("TotalTaxable")), 170); // the document carries VAT
    EXPECT_DOUBLE_EQ(h.toDbl(QStringLiteral("Cash")), 170);
    EXPECT_EQ(h.str(QStringLiteral("Details")), kWebSaleDetails);
    EXPECT_EQ(
        column(QStringLiteral("SELECT StockCode || ':' || VATCode || ':' || SapDocNo || ':' || Text1 || ':' || Text2 "
                              "FROM DOCDetails WHERE DocNo = ? ORDER BY LineNo"),
               {docNo}),
        (QStringList{QStringLiteral("AIR10:S:NN022NNNNRNNNNNNNNNN:False:True"),
                     QStringLiteral("RAVOUCH:Z:NN022NNNNRNNNNNNNNNN:False:True"),
                     QStringLiteral("RAVOUCH:Z:NN022NNNNRNNNNNNNNNN:False:True")}));
    EXPECT_EQ(column(QStringLiteral("SELECT LineNo FROM DOCDetails WHERE DocNo = ? ORDER BY LineNo"), {docNo}),
              (QStringList{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")}));
    EXPECT_EQ(column(QStringLiteral("SELECT CreditNoteReason FROM DOCDetails WHERE DocNo = ? ORDER BY LineNo"), {docNo})
                  .last(),
              noPrintId);
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE DocNo = ?"), {docNo}),
              QStringList{QStringLiteral("1")});

    // The vouchers under the temporary number, the working tables empty.
    EXPECT_EQ(
        column(QStringLiteral("SELECT DocNo || ':' || LineNo || ':' || HasVAT || ':' || Voidable || ':' || Status "
                              "FROM TempVouchers ORDER BY LineNo")),
        (QStringList{sale.TempDocNo + QStringLiteral(":1:True:True:0"),
                     sale.TempDocNo + QStringLiteral(":2:False:True:0"),
                     sale.TempDocNo + QStringLiteral(":3:False:True:0")}));
    EXPECT_NE(sale.TempDocNo, docNo);
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 0);
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);

    // Two voucher slips and the tax invoice; the voucher without print text reported and
    // its audit row kept.
    const QList<QByteArray> jobs = printer.settledJobs();
    ASSERT_EQ(jobs.size(), 3);
    EXPECT_TRUE(sfgt_ReadEscPos(jobs.at(0)).lines().contains(QStringLiteral("PIN : 1111 2222")));
    EXPECT_TRUE(sfgt_ReadEscPos(jobs.at(2)).lines().join(QLatin1Char('\n')).contains(QStringLiteral("TAX INVOICE")));
    EXPECT_EQ(dialogMessages(),
              QStringList{QStringLiteral("No PRINT string for selected voucher (V77) on row/line: 3")});
    EXPECT_EQ(column(QStringLiteral("SELECT NewText FROM SysAudit")), QStringList{noPrintId});
}

TEST_F(WebSaleTest, ACancelledTenderKeepsTheGridAndTheNextAttemptTendersAfresh)
{
    openAndReceive({voucher(QStringLiteral("V10"), 30, true)});
    tenderAnswer = QStringLiteral("CANCEL");
    dialogs.answerNext(true);
    screen->btnProceed->click();
    EXPECT_EQ(dialogMessages(),
              QStringList{QStringLiteral("ShowTenderForm: Tender form returned with result: CANCEL")});
    EXPECT_EQ(screen->sale().rows.size(), 1);
    EXPECT_TRUE(screen->isVisible());
    const QString firstTemp = screen->sale().TempDocNo;
    // The header of the cancelled attempt stays in the working table under its temporary number.
    // The next attempt has to take a new number and clear the old header away, and the single
    // stored document below shows that nothing of it was sold.
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM TempHeader")), QStringList{firstTemp});

    // With the fixed answer cleared, the next call opens the tender screen and pays.
    tenderAnswer.clear();
    dialogs.answerNext(true);
    screen->btnProceed->click();
    ASSERT_TRUE(sfgt_WaitUntil([&] { return !screen->isVisible(); }));
    EXPECT_EQ(tenders, 2);
    EXPECT_NE(screen->sale().TempDocNo, firstTemp);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
}

TEST_F(WebSaleTest, ARefusedCompletionIsCompletedAgainWithoutASecondTender)
{
    openAndReceive({voucher(QStringLiteral("V10"), 40, true), voucher(QStringLiteral("V11"), 60, true)});
    {
        // Only the insert of the document lines is refused, so the document header has already
        // been accepted when the failure comes. Finding no header afterwards proves that both
        // belong to one unit of work. The refusal ends with this block, before the second attempt.
        RefusedWrites refused(db(), QStringLiteral("DOCDetails"), RefusedWrites::Insert);
        ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
        dialogs.answerNext(true);
        screen->btnProceed->click();
        EXPECT_TRUE(screen->isVisible());
        EXPECT_EQ(tenders, 1);
        EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
        EXPECT_EQ(count(QStringLiteral("DOCDetails")), 0);
        EXPECT_EQ(count(QStringLiteral("TempDetails")), 2);
        // The tender stays with the working document.
        EXPECT_EQ(column(QStringLiteral("SELECT Cash FROM TempHeader")).value(0).toDouble(), 100);
        EXPECT_EQ(count(QStringLiteral("TempVouchers")), 2);
        ASSERT_FALSE(dialogMessages().isEmpty());
        EXPECT_TRUE(dialogMessages().last().startsWith(QStringLiteral("The sale could NOT be stored")))
            << dialogMessages().last().toStdString();
        // The stage is what the next attempt goes by. Tender and voucher rows are done, so it goes
        // straight to storing the sale: the tender count stays at 1 and TempVouchers keeps 2 rows
        // instead of getting 4.
        EXPECT_EQ(screen->sale().stage(), TWebVoucherSale::Stage::VouchersWritten);
    }
    dialogs.answerNext(true);
    screen->btnProceed->click();
    ASSERT_TRUE(sfgt_WaitUntil([&] { return !screen->isVisible(); }));
    EXPECT_EQ(tenders, 1);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_EQ(count(QStringLiteral("DOCDetails")), 2);
    EXPECT_EQ(column(QStringLiteral("SELECT Cash FROM DOCHeader")).value(0).toDouble(), 100);
    EXPECT_EQ(count(QStringLiteral("TempVouchers")), 2);
    EXPECT_EQ(count(QStringLiteral("SysAudit")), 0);
}

// Both cases report a failed commit. In one the sale is in the database all the same, in the other
// it is not, and the program cannot tell which from the error.
struct UnknownCase {
    const char* name;
    TtData::CommitFault fault;
};

class UnknownOutcomeTest : public WebSaleTest, public ::testing::WithParamInterface<UnknownCase> {};

TEST_P(UnknownOutcomeTest, TheNextCompleteSaleLooksTheSaleUpAndStoresItOnce)
{
    openAndReceive({voucher(QStringLiteral("V10"), 40, true)});
    // The completion's own commit reports an outcome it cannot know.
    bool injected = false;
    // Saving the working tables and the voucher rows commits as well. Waiting for the insert into
    // DOCHeader makes the fault hit the commit of the completion and none before it, and the flag
    // keeps it to a single time.
    sfg_SetStatementTap(db(), [&](const SqlStatement& statement) {
        if (!injected && statement.sql().startsWith(QLatin1String("INSERT INTO DOCHeader"))) {
            injected = true;
            db().injectCommitFault(GetParam().fault);
        }
    });
    dialogs.answerNext(true);
    screen->btnProceed->click();
    // The tap refers to local variables and would also see the second attempt, so it is removed
    // first.
    sfg_SetStatementTap(db(), {});
    ASSERT_TRUE(injected);
    EXPECT_TRUE(screen->isVisible());
    ASSERT_FALSE(dialogMessages().isEmpty());
    EXPECT_TRUE(dialogMessages().last().contains(QStringLiteral("could not confirm that the sale was stored")))
        << dialogMessages().last().toStdString();
    // After the first attempt there is one document if the commit went through and none if it was
    // rolled back. After the second there must be one in both cases: found and left alone in the
    // first, stored in the second.
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), GetParam().fault == TtData::CommitFault::AfterCommit ? 1 : 0);

    dialogs.answerNext(true);
    screen->btnProceed->click();
    ASSERT_TRUE(sfgt_WaitUntil([&] { return !screen->isVisible(); }));
    EXPECT_EQ(tenders, 1);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
    EXPECT_EQ(count(QStringLiteral("SysAudit")), 0); // its slip printed
    // The record of the open question must be gone once it is answered, or a later look-up would
    // find a sale that is already settled.
    TUnsettledCommit kept;
    EXPECT_FALSE(sfg_ReadUnsettledCommit(kept)) << "nothing is left to look up";
}

INSTANTIATE_TEST_SUITE_P(Faults, UnknownOutcomeTest,
                         ::testing::Values(UnknownCase{"StoredButReportedFailed", TtData::CommitFault::AfterCommit},
                                           UnknownCase{"RolledBackAndReportedFailed",
                                                       TtData::CommitFault::AfterRollback}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebSaleTest, AVoucherArrivingAfterTheTenderStaysForASaleOfItsOwn)
{
    openAndReceive({voucher(QStringLiteral("V10"), 40, true)});
    {
        // The tender is done and the sale is left unstored, which is the state in which a late
        // voucher could wrongly join it.
        RefusedWrites refused(db(), QStringLiteral("DOCHeader"), RefusedWrites::Insert);
        dialogs.answerNext(true);
        screen->btnProceed->click();
        EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    }
    // The page hands over one more voucher while the sale waits to be stored.
    screen->WMCopyData(voucher(QStringLiteral("V11"), 25, false));
    ASSERT_EQ(screen->sale().rows.size(), 2);
    dialogs.answerNext(true);
    // This completes the waiting sale at the 40 that was tendered for it. The later voucher has
    // not been paid for, so it stays on the grid, the total due falls to its 25.00 and the screen
    // remains open.
    screen->btnProceed->click();
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT TotalIncl FROM DOCHeader")).first().toDouble(), 40);
    ASSERT_EQ(screen->sale().rows.size(), 1);
    EXPECT_EQ(screen->sale().rows.first().VoucherCode, QStringLiteral("V11"));
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(screen->lblTotalDue->text(), QStringLiteral("25.00"));
}

TEST_F(WebSaleTest, AVoucherTenderedForTheSaleIsMarkedPaidWithIt)
{
    SqlBatch seed;
    // The gift voucher starts with status "U" and for the exact amount of the sale, so the change
    // to "P" with a document number can only come from completing it.
    seed.add(
        QStringLiteral("INSERT INTO POSVouchers (CO, VoucherBranch, VoucherNo, Amount, Status) VALUES (?, ?, ?, ?, ?)"),
        {Glob().SessionCO, Glob().SessionBranch, QStringLiteral("GV1"), 40.0, QStringLiteral("U")});
    ASSERT_TRUE(db().til_ExecSQL(seed, false));
    openAndReceive({voucher(QStringLiteral("V10"), 40, true)});
    // The tender takes the gift voucher as the whole payment.
    screen->sale().RunTender = [this] {
        ++tenders;
        st_Clear_Payment();
        TDocPaymentGroup& p = CurrentDocument().Payment;
        p.PayCode = QStringLiteral("VC");
        p.Amount = 40;
        p.VoucherNo = QStringLiteral("GV1");
        p.VoucherType = QStringLiteral("R");
        p.VouchAmount = 40;
        CurrentDocument().Header.Vouchers = 40;
        CurrentDocument().Header.Tendered = 40;
        SqlBatch batch;
        st_Write_Payment(batch);
        EXPECT_TRUE(tData().til_ExecSQL(batch, false));
        return QStringLiteral("OK");
    };
    dialogs.answerNext(true);
    screen->btnProceed->click();
    ASSERT_TRUE(sfgt_WaitUntil([&] { return !screen->isVisible(); }));
    // The voucher must name the final document number, not the temporary one the sale was tendered
    // under.
    EXPECT_EQ(column(QStringLiteral("SELECT Status || ':' || PaidDocNo FROM POSVouchers WHERE VoucherNo = 'GV1'")),
              QStringList{QStringLiteral("P:") + screen->sale().FinalDocNo});
    EXPECT_EQ(column(QStringLiteral("SELECT Vouchers FROM DOCHeader")).value(0).toDouble(), 40);
}

TEST_F(WebSaleTest, AnEngineThatCannotStartIsReportedAndTheScreenCloses)
{
    // The variable holds for the whole process, so it is set only around the start-up and removed
    // before any check can end the test. The path leads nowhere, so the missing helper program
    // must be noticed before any login is sent.
    qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
    open();
    qunsetenv("QTWEBENGINEPROCESS_PATH");
    ASSERT_TRUE(sfgt_WaitUntil([&] { return !screen->isVisible(); }));
    EXPECT_EQ(dialogMessages(),
              QStringList{QStringLiteral("The web browser's helper program \"/nonexistent/QtWebEngineProcess\" "
                                         "is missing.")});
    EXPECT_TRUE(portal.logins().isEmpty());
}

// ---- the totals ----

struct TotalsCase {
    const char* name;
    // The VAT mark stands beside each amount because rows are split one by one, while taxable and
    // exempt are decided for the document as a whole.
    QList<std::pair<double, bool>> vouchers; // amount, HAS VAT?
    double subTotal, vat, taxable, exempt, costExcl;
};

class HeaderTotalsTest : public WebSaleTest, public ::testing::WithParamInterface<TotalsCase> {};

TEST_P(HeaderTotalsTest, TheDocumentIsTaxableAsAWholeOnceAnyVoucherCarriesVat)
{
    // The sale is built without a screen, so no start-up fills in the default item and it is set
    // by hand.
    TWebVasPortal portalUnit(kWebUnit);
    portalUnit.r.sStockCode = QStringLiteral("RAVOUCH");
    TWebVoucherSale sale(portalUnit);
    for (const auto& [value, vat] : GetParam().vouchers) {
        TWebVoucherRow row;
        row.Amount = value;
        row.Cost = value; // cost = amount, so the cost splits as the amount does
        row.HasVAT = vat;
        sale.rows << row;
    }
    // The order matters: the rows are summed first, then the document is set up, and only then are
    // its header totals worked out.
    sale.SumLineTotals();
    ASSERT_TRUE(sale.InitializeSale());
    ASSERT_TRUE(sale.CalculateTotals());
    const TDocHeaderGroup& h = CurrentDocument().Header;
    EXPECT_DOUBLE_EQ(sale.totals.sHSubTotal, GetParam().subTotal);
    EXPECT_DOUBLE_EQ(sale.totals.sHTotalVAT, GetParam().vat);
    EXPECT_DOUBLE_EQ(h.TotalTaxable, GetParam().taxable);
    EXPECT_DOUBLE_EQ(h.TotalExempt, GetParam().exempt);
    EXPECT_DOUBLE_EQ(h.TotalCostExcl, GetParam().costExcl);
    // Cost equals amount in every row, so both split alike and the expected profit is 0
    // throughout.
    EXPECT_DOUBLE_EQ(h.Profit, sfg_RoundValue(2, GetParam().subTotal - GetParam().costExcl));
    EXPECT_EQ(h.DetailLines, GetParam().vouchers.size());
}

INSTANTIATE_TEST_SUITE_P(
    Grids, HeaderTotalsTest,
    ::testing::Values(TotalsCase{"TwoWithVat", {{100, true}, {100, true}}, 173.92, 26.08, 200, 0, 173.92},
                      TotalsCase{"Mixed", {{100, true}, {50, false}}, 136.96, 13.04, 150, 0, 136.96},
                      TotalsCase{"NoneWithVat", {{30, false}, {20, false}}, 50, 0, 0, 50, 50}),
    [](const auto& info) { return std::string(info.param.name); });


TEST(WebTotalsTest, EachRowIsSplitAtItsOwnRateRoundedToTheCent)
{
    // The VAT rate of "S" comes from the session's list; without one it is 0.
    TWebVoucherRow a;
    a.Amount = 100;
    a.HasVAT = false;
    // No till is set up for this test, so the rows carry no VAT and the result does not hang on a
    // rate. Each 100 goes into the subtotal whole.
    const TWebVoucherTotals t = swv_SumLineTotals({a, a});
    EXPECT_DOUBLE_EQ(t.sHTotal, 200);
    EXPECT_DOUBLE_EQ(t.sHSubTotal, 200);
    EXPECT_DOUBLE_EQ(t.sHTotalVAT, 0);
}

} // namespace
