/*
 * Drives parking and recalling a sale on a demo till database, together with the picker and the
 * two park viewers. A test usually scans items into the working tables, parks them under a new
 * number, opens another sale, then recalls the park by type and number and compares the rows. The
 * units share state through Glob(), CurrentDocument() and ParkImport(), so error texts and
 * document fields are read from there after a call. Screens run modally: the handler that works a
 * dialog has to be registered with screens.on before execModal or the menu opens it. ParkCard adds
 * a loyalty double that has to be detached again before the fixture goes.
 */
#include "sales/SalesTestEnv.h"

#include "core/MainMenu.h"
#include "core/SvrTrig.h"
#include "documents/CurrentDocument.h"
#include "documents/DocTotals.h"
#include "sales/ImportParkSale.h"
#include "sales/ParkSale.h"
#include "sales/screens/WQM011T.h"
#include "sales/screens/WQM830.h"
#include "support/FakeTillServer.h"
#include "support/RefusedWrites.h"
#include "platform/ui/TillStatusBar.h"
#include "tender/TenderDoubles.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// A cash sale on the demo till, parked and recalled through the units and the picker.
class ParkRecall : public SalesTest {
protected:
    void TearDown() override
    {
        // ParkCard hands the tender unit the address of one of its own members. Clearing it here,
        // before the base teardown, keeps that pointer from outliving the fixture object.
        tender_SetLoyaltyScreens(nullptr);
        SalesTest::TearDown();
    }
    // A sale of the codes, its totals current, as the sales screen parks it.
    void saleOf(const QStringList& codes, TSaleStart kind = TSaleStart::CashSale)
    {
        startSale(kind);
        for (const QString& c : codes)
            scan(c);
        // A failed ASSERT leaves just this helper, and the calling test runs on. The macro returns
        // without a value, which is why the helper is void.
        ASSERT_TRUE(st_UpdateHeaderTotals()) << Glob().LastErrorText.toStdString();
    }
    // Uses EXPECT because ASSERT cannot return from a function with a result. After a failed park
    // the caller still gets whatever ParkNumber() holds, with the failure already recorded.
    QString park()
    {
        EXPECT_TRUE(sps_ParkSale()) << Glob().LastErrorText.toStdString();
        return ParkNumber();
    }
    // ParkImport() carries the request in and the outcome back: type and number are set here, and
    // after a refusal callers read ReasonText from the same record.
    bool recall(const QString& txTp, const QString& docNo)
    {
        ParkImport().TxTp = txTp;
        ParkImport().DocNo = docNo;
        return sips_Import_ParkSale();
    }
    // The column is pasted into the SQL while the number is bound, so a caller may pass an
    // expression such as ClaimTill || '/' || ClaimDocNo. The lookup is by DocNo alone; if two
    // tills hold the number, the first row returned is used.
    QString parkValue(const QString& column, const QString& parkNo)
    {
        return column1(QStringLiteral("SELECT %1 FROM POSParkHeader WHERE DocNo = ?").arg(column), {parkNo});
    }
    QString column1(const QString& sql, std::initializer_list<QVariant> values)
    {
        const QStringList v = column(sql, values);
        return v.isEmpty() ? QStringLiteral("<none>") : v.first();
    }
    // The working lines as "code line ImportTxTp ImportDocNo".
    QStringList recalledLines()
    {
        return column(QStringLiteral(
            "SELECT StockCode || ' ' || CAST(LineNo AS VARCHAR(10)) || ' ' || ImportTxTp || ' ' || ImportDocNo "
            "FROM TempDetails ORDER BY LineNo"));
    }
    // Counts the trigger rows of one type whatever their status, so a trigger that was already
    // answered still counts.
    int triggers(const QString& txTp)
    {
        return column(QStringLiteral("SELECT RecID FROM SVRTrig WHERE TxTp = ?"), {txTp}).size();
    }
};

// ---- parking ----

TEST_F(ParkRecall, AParkMovesTheSaleIntoTheParkTablesAndEmptiesTheWorkingTables)
{
    saleOf({"MILK", "BREAD", "MILK"});
    // Read before parking, since the park empties TempDetails; it is compared below with the
    // stored lines.
    const QStringList working =
        column(QStringLiteral("SELECT StockCode || ' ' || CAST(LineNo AS VARCHAR(10)) || ' ' || CAST(Price AS "
                              "VARCHAR(20)) FROM TempDetails ORDER BY LineNo"));
    // The header's Details is the open document's, whatever the working row holds.
    exec(QStringLiteral("UPDATE TempHeader SET Details = ?"), {QStringLiteral("stale text")});
    CurrentDocument().Header.Details = QStringLiteral("For Mrs Dlamini");
    // Kept to prove later that no stored line still carries the working number instead of the park
    // number.
    const QString tempNo = CurrentDocument().Header.TempDocNo;

    const QString parkNo = park();
    EXPECT_TRUE(parkNo.startsWith(Glob().SessionTillNo.trimmed()));
    EXPECT_EQ(parkValue(QStringLiteral("Status"), parkNo), QStringLiteral("A"));
    EXPECT_EQ(parkValue(QStringLiteral("Details"), parkNo), QStringLiteral("For Mrs Dlamini"));
    EXPECT_EQ(parkValue(QStringLiteral("DocOrigin"), parkNo), QStringLiteral("BREVANT"));
    // The park is its own origin: the reference is the number it was just given, not the working
    // document's.
    EXPECT_EQ(parkValue(QStringLiteral("DocOriginRef"), parkNo), parkNo);
    EXPECT_EQ(parkValue(QStringLiteral("TxTp"), parkNo), QStringLiteral("POSCSH"));
    EXPECT_EQ(parkValue(QStringLiteral("Branch"), parkNo), Glob().SessionBranch);
    EXPECT_DOUBLE_EQ(parkValue(QStringLiteral("TotalIncl"), parkNo).toDouble(), CurrentDocument().Header.TotalIncl);
    // Lines as they stood, only number, date, period and status changed.
    EXPECT_EQ(column(QStringLiteral(
                         "SELECT StockCode || ' ' || CAST(LineNo AS VARCHAR(10)) || ' ' || CAST(Price AS VARCHAR(20)) "
                         "FROM POSParkDetails WHERE DocNo = ? ORDER BY LineNo"),
                     {parkNo}),
              working);
    // Lines have a status of their own, "0", while the header has "A". The query has no DocNo
    // filter because this is the one park in the table.
    EXPECT_EQ(column(QStringLiteral("SELECT DISTINCT Status FROM POSParkDetails")), QStringList{"0"});
    EXPECT_EQ(column(QStringLiteral("SELECT RecID FROM POSParkDetails WHERE DocNo = ?"), {tempNo}).size(), 0);
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 0);
    // A park left at status A files no trigger; ParkToServer covers the setting that does.
    EXPECT_EQ(triggers(QStringLiteral("POSPRK")), 0);
}

TEST_F(ParkRecall, TwoParksInARowTakeConsecutiveCounterValues)
{
    saleOf({"MILK"});
    const QString first = park();
    saleOf({"BREAD"});
    const QString second = park();
    const QString till = Glob().SessionTillNo.trimmed();
    // A park number is the till number followed by a counter, so the prefix is cut before
    // comparing. For till 01, 01999 and 011000 give 999 and 1000, which differ by one, while the
    // whole numbers would not.
    EXPECT_EQ(second.mid(till.size()).toLongLong(), first.mid(till.size()).toLongLong() + 1);
}

// The pair holds the value of branch setting 205 and the header status expected after parking.
class ParkToServer : public ParkRecall, public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(ParkToServer, OnlyBranch205ExactlyYSendsTheParkWithItsTrigger)
{
    // Has to be in place before park(), which decides there between keeping the park on the till
    // and sending it.
    setParam(QStringLiteral("BRANCH"), 205, QString::fromLatin1(GetParam().first));
    saleOf({"MILK", "BREAD"});
    const QString parkNo = park();
    const QString status = QString::fromLatin1(GetParam().second);
    EXPECT_EQ(parkValue(QStringLiteral("Status"), parkNo), status);
    // Status C comes with one POSPRK trigger. Its StockCode column carries the sale's type and
    // LinkCode the till, so the joined text reads type/till/account/number.
    if (status == QLatin1String("C")) {
        EXPECT_EQ(
            column(QStringLiteral("SELECT StockCode || '/' || LinkCode || '/' || Account || '/' || DocNo FROM SVRTrig "
                                  "WHERE TxTp = 'POSPRK'")),
            QStringList{
                QStringLiteral("POSCSH/%1/%2/%3").arg(Glob().SessionTillNo, CurrentDocument().Header.Account, parkNo)});
    } else {
        EXPECT_EQ(triggers(QStringLiteral("POSPRK")), 0);
    }
}

// The lower-case "y" shows that the comparison is case-sensitive, and the empty value that a blank
// setting counts as off.
INSTANTIATE_TEST_SUITE_P(Branch205, ParkToServer,
                         ::testing::Values(std::pair{"Y", "C"}, std::pair{"", "A"}, std::pair{"N", "A"},
                                           std::pair{"y", "A"}));

TEST_F(ParkRecall, ASaleWithoutLinesIsNotParked)
{
    startSale();
    // Writes the header row so that just the lines are missing; the refusal below is then about
    // the details and not about an absent header.
    ASSERT_TRUE(st_Write_Header()) << Glob().LastErrorText.toStdString();
    EXPECT_FALSE(sps_ParkSale());
    EXPECT_EQ(Glob().LastErrorText,
              QStringLiteral("Document Details NOT Found on Local File : ") + CurrentDocument().Header.TempDocNo);
    EXPECT_EQ(count(QStringLiteral("POSParkHeader")), 0);
    // A refusal leaves the working header where it was, so the sale can go on.
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 1);
}

TEST_F(ParkRecall, AFailedParkStoresNothingAndKeepsTheSale)
{
    saleOf({"MILK", "BREAD"});
    // With "Y" the park must also insert a trigger, which gives the refused write below something
    // to hit.
    setParam(QStringLiteral("BRANCH"), 205, QStringLiteral("Y"));
    // Makes inserts into SVRTrig fail. The park's header and lines go to other tables, so finding
    // those empty afterwards proves that the park is stored as a whole or not at all.
    RefusedWrites refused(db(), QStringLiteral("SVRTrig"), RefusedWrites::Insert);
    // Queued beforehand because the dialog opens inside the park call.
    dialogs.answerNext(true); // the executor's dialog
    EXPECT_FALSE(sps_ParkSale());
    EXPECT_EQ(count(QStringLiteral("POSParkHeader")), 0);
    EXPECT_EQ(count(QStringLiteral("POSParkDetails")), 0);
    // The working lines must survive too; deleting them without a stored park would lose the sale.
    EXPECT_EQ(lineCount(), 2);
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 1);
    EXPECT_FALSE(Glob().LastErrorText.isEmpty());
}

TEST_F(ParkRecall, ANumberAnotherTillsParkCarriesIsRefusedNamingBothTills)
{
    // Till "0" parking as counter 1100 gives "01100": the same number as this till's next.
    saleOf({"MILK"});
    // The first park reveals where the counter stands, and the next number is worked out from it.
    // If it gave counter 1099, the row of till 7 below is filed under counter 1100.
    const QString first = park();
    const QString till = Glob().SessionTillNo.trimmed();
    const QString next = till + QString::number(first.mid(till.size()).toLongLong() + 1);
    insert("POSParkHeader", {{"CO", "01"},
                             {"Branch", Glob().SessionBranch},
                             {"TxTp", "POSCSH"},
                             {"Tillno", "7"},
                             {"DocNo", next},
                             {"Account", "CASH"},
                             {"Status", "A"}});
    saleOf({"BREAD"});
    EXPECT_FALSE(sps_ParkSale());
    // The text must name the till that already holds the number, and this till in brackets, so
    // that the cashier can see whose numbers collide.
    EXPECT_TRUE(Glob().LastErrorText.contains(QStringLiteral("till 7"))) << Glob().LastErrorText.toStdString();
    EXPECT_TRUE(Glob().LastErrorText.contains(QStringLiteral("(%1)").arg(till))) << Glob().LastErrorText.toStdString();
    // BREAD is still in the working tables, so the refused sale is not lost.
    EXPECT_EQ(lineCount(), 1);
}

// ---- recalling ----

TEST_F(ParkRecall, ARecalledParkComesIntoTheSaleOnceAndLeavesTheList)
{
    saleOf({"MILK", "BREAD"});
    // Noted before parking, as startSale() below opens a new document; the recalled header must
    // show the same total.
    const double total = CurrentDocument().Header.TotalIncl;
    const QString parkNo = park();
    startSale();
    ASSERT_TRUE(recall(QStringLiteral("POSCSH"), parkNo)) << ParkImport().ReasonText.toStdString();
    // Lines are numbered in steps of 10. Their import type is POSPRK, the mark for a park, and not
    // the POSCSH under which the sale was stored.
    EXPECT_EQ(recalledLines(), (QStringList{"MILK 10 POSPRK " + parkNo, "BREAD 20 POSPRK " + parkNo}));
    // An empty sale gets its header from the park: base type, base reference and origin reference
    // all lead back to the park number.
    EXPECT_EQ(column(QStringLiteral("SELECT BaseType || '/' || BaseRef || '/' || DocOriginRef FROM TempHeader")),
              QStringList{"POSPRK/" + parkNo + "/" + parkNo});
    EXPECT_DOUBLE_EQ(column(QStringLiteral("SELECT TotalIncl FROM TempHeader")).value(0).toDouble(), total);
    // Claimed for this sale's working document; taken only by its completion.
    EXPECT_EQ(parkValue(QStringLiteral("Status"), parkNo), QStringLiteral("A"));
    // The claim holds the till and the working document number. It is what blocks a second recall
    // while the status still says A.
    EXPECT_EQ(parkValue(QStringLiteral("ClaimTill") + QStringLiteral(" || '/' || ClaimDocNo"), parkNo),
              Glob().SessionTillNo + QLatin1Char('/') + CurrentDocument().Header.TempDocNo);
    EXPECT_EQ(Glob().ImportedDocNo, parkNo);
    EXPECT_EQ(Glob().ImportedDocTxTp, QStringLiteral("POSCSH"));

    // Neither the list nor a second recall brings it again.
    EXPECT_FALSE(recall(QStringLiteral("POSCSH"), parkNo));
    EXPECT_TRUE(ParkImport().ReasonText.contains(QStringLiteral("already recalled")))
        << ParkImport().ReasonText.toStdString();
    // The refused second recall must not have added the lines again.
    EXPECT_EQ(lineCount(), 2);
    // Starts at -1, so a handler that did not run cannot pass for an empty list.
    int listed = -1;
    screens.on<TfrmWQM011T>([&](TfrmWQM011T& f) { listed = f.grdParks->rowCount(); });
    TfrmWQM011T picker;
    ui::execModal(picker);
    // The park still has status A, so it is the claim that keeps it off the list.
    EXPECT_EQ(listed, 0);
}

// The header a recall makes for an empty sale is the one its totals write back, and the slip
// prints the stored time.
TEST_F(ParkRecall, ARecallIntoAnEmptySaleKeepsTheTimeOfTheHeaderItMakes)
{
    saleOf({"MILK", "BREAD"});
    const QString parkNo = park();
    startSale();
    ASSERT_TRUE(recall(QStringLiteral("POSCSH"), parkNo)) << ParkImport().ReasonText.toStdString();
    // The time the recall stored in the new header. The checks that follow hold the open document
    // and the later totals update to this same value.
    const QString made = column1(QStringLiteral("SELECT TranTime FROM TempHeader"), {});
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(made).hasMatch())
        << made.toStdString();
    EXPECT_EQ(CurrentDocument().Header.TranTime, made);
    // Another item forces the totals to be written again; that update must not replace the stored
    // time with an empty or newer one.
    scan(QStringLiteral("CRATE"));
    ASSERT_TRUE(st_UpdateHeaderTotals()) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(column1(QStringLiteral("SELECT TranTime FROM TempHeader"), {}), made);
    EXPECT_EQ(column1(QStringLiteral("SELECT TranDate FROM TempHeader"), {}), CurrentDocument().Header.TranDate);
}

TEST_F(ParkRecall, RecalledLinesFollowTheOpenSalesOwnAndItsHeaderStaysWithTheirTotals)
{
    saleOf({"MILK", "BREAD"});
    const QString parkNo = park();
    // This sale already has a line and a header of its own, so the recall has to append and not
    // start afresh.
    saleOf({"CRATE"});
    // Remembered because a recall into an empty sale sets BaseType to POSPRK; here it must stay as
    // it was.
    const QString header = column1(QStringLiteral("SELECT BaseType FROM TempHeader"), {});
    ASSERT_TRUE(recall(QStringLiteral("POSCSH"), parkNo)) << ParkImport().ReasonText.toStdString();
    const int own = column1(QStringLiteral("SELECT LineNo FROM TempDetails WHERE StockCode = 'CRATE'"), {}).toInt();
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT StockCode || ' ' || CAST(LineNo AS VARCHAR(10)) FROM TempDetails ORDER BY LineNo")),
              (QStringList{QStringLiteral("CRATE %1").arg(own), QStringLiteral("MILK %1").arg(own + 10),
                           QStringLiteral("BREAD %1").arg(own + 20)}));
    EXPECT_EQ(column1(QStringLiteral("SELECT BaseType FROM TempHeader"), {}), header);
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 1);
    // The header's totals are its lines', the recalled ones with the sale's own.
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT TotalIncl FROM TempHeader")),
                     dbl(QStringLiteral("SELECT SUM(LineTotalIncl) FROM TempDetails")));
    // One line of its own and two recalled make 3.
    EXPECT_EQ(column1(QStringLiteral("SELECT DetailLines FROM TempHeader"), {}).toInt(), 3);
}

TEST_F(ParkRecall, AnItemNowOnHoldIsLeftOutAndTheOthersNumberOn)
{
    saleOf({"MILK", "BREAD", "CRATE"});
    const QString parkNo = park();
    // Set after parking, so the item was sellable when it was scanned and is refused by the
    // recall.
    exec(QStringLiteral("UPDATE STKMaster SET Status = 'H' WHERE StockCode = 'BREAD'"));
    startSale();
    ASSERT_TRUE(recall(QStringLiteral("POSCSH"), parkNo)) << ParkImport().ReasonText.toStdString();
    // The held item raises its message, yet the recall as a whole succeeds.
    EXPECT_EQ(errorCodes(), QStringList{"GSD-004"});
    // Numbers are given to the lines that come in, not copied from the park: CRATE was third but
    // becomes 20, leaving no gap for BREAD.
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT StockCode || ' ' || CAST(LineNo AS VARCHAR(10)) FROM TempDetails ORDER BY LineNo")),
              (QStringList{"MILK 10", "CRATE 20"}));
    // The new header's totals are the lines that came in, not the park's.
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT TotalIncl FROM TempHeader")),
                     dbl(QStringLiteral("SELECT SUM(LineTotalIncl) FROM TempDetails")));
    EXPECT_EQ(column1(QStringLiteral("SELECT DetailLines FROM TempHeader"), {}).toInt(), 2);
}

TEST_F(ParkRecall, AReturnParkKeepsTheInvoiceItRefersTo)
{
    saleOf({"MILK"}, TSaleStart::CashReturn);
    // Written straight into the working row, from which the park takes the base fields. The
    // invoice reference is what a recalled return must not lose.
    exec(QStringLiteral("UPDATE TempHeader SET BaseType = 'POSCSH', BaseRef = 'INV77'"));
    const QString parkNo = park();
    startSale(TSaleStart::CashReturn);
    ASSERT_TRUE(recall(QStringLiteral("POSCSR"), parkNo)) << ParkImport().ReasonText.toStdString();
    // An ordinary recall into an empty sale puts POSPRK and the park number here. For a return the
    // original invoice stays instead.
    EXPECT_EQ(column1(QStringLiteral("SELECT BaseType || '/' || BaseRef FROM TempHeader"), {}),
              QStringLiteral("POSCSH/INV77"));
    // The open document must agree with the row, in both ReturnInvoice and BaseRef.
    EXPECT_EQ(CurrentDocument().Header.ReturnInvoice, QStringLiteral("INV77"));
    EXPECT_EQ(CurrentDocument().Header.BaseRef, QStringLiteral("INV77"));
}

TEST_F(ParkRecall, ACashParkRecalledIntoAnAccountSaleTakesTheSalesTypeAndAccount)
{
    saleOf({"MILK"});
    const QString parkNo = park();
    startSale();
    TDocHeaderGroup& h = CurrentDocument().Header;
    // Turns the open document into an account sale before the recall, while the park is still
    // asked for under its own type, POSCSH.
    h.TxTp = QStringLiteral("POSASL");
    h.Account = QStringLiteral("ACC001");
    ASSERT_TRUE(recall(QStringLiteral("POSCSH"), parkNo)) << ParkImport().ReasonText.toStdString();
    EXPECT_EQ(column1(QStringLiteral("SELECT TxTp || '/' || Account FROM TempHeader"), {}),
              QStringLiteral("POSASL/ACC001"));
    // The lines follow the sale as well as the header does; otherwise the two would disagree on
    // type and account.
    EXPECT_EQ(column1(QStringLiteral("SELECT TxTp || '/' || Account FROM TempDetails"), {}),
              QStringLiteral("POSASL/ACC001"));
}

TEST_F(ParkRecall, AParksNumberHeldByTwoTillsIsRefusedNamingThem)
{
    saleOf({"MILK"});
    const QString parkNo = park();
    // Files the same number for till 7, so type and number no longer identify a single park.
    insert("POSParkHeader", {{"CO", "01"},
                             {"Branch", Glob().SessionBranch},
                             {"TxTp", "POSCSH"},
                             {"Tillno", "7"},
                             {"DocNo", parkNo},
                             {"Account", "CASH"},
                             {"Status", "A"}});
    startSale();
    EXPECT_FALSE(recall(QStringLiteral("POSCSH"), parkNo));
    // The reason lists both holders, this till first and then 7, because the recall cannot choose
    // between them.
    EXPECT_TRUE(ParkImport().ReasonText.contains(QStringLiteral("%1, 7").arg(Glob().SessionTillNo.trimmed())))
        << ParkImport().ReasonText.toStdString();
    EXPECT_EQ(lineCount(), 0);
    EXPECT_EQ(parkValue(QStringLiteral("Status"), parkNo), QStringLiteral("A"));
}

// ---- the loyalty card of a recalled park ----

class ParkCard : public ParkRecall {
protected:
    // Leaves every card test with one parked sale that carries a card and a new empty sale ready
    // for the recall. The double and the two settings are in place before the sale is parked.
    void SetUp() override
    {
        ParkRecall::SetUp();
        tender_SetLoyaltyScreens(&loyalty);
        setParam(QStringLiteral("CO"), 93, QStringLiteral("Y"));
        setParam(QStringLiteral("SYS"), 211, QStringLiteral("https://rewards.example/api"));
        saleOf({"MILK"});
        // The field holds the card number with spaces, then a hyphen and a text. It is set in the
        // working row after the totals are written, and the park stores it from there.
        exec(QStringLiteral("UPDATE TempHeader SET UField4 = ?"),
             {QStringLiteral("6001 0000 1234-Zuridude Rewards Member")});
        parkNo = park();
        startSale();
    }
    // Records the card requests and hands out the answers queued in cardAnswers. With none queued
    // it stands for a platform that does not reply.
    RecordingLoyaltyScreens loyalty;
    // The park made in SetUp, which the tests recall.
    QString parkNo;
};

TEST_F(ParkCard, TheCardIsAuthenticatedWithoutSpacesAndTheCardholderTaken)
{
    TLoyaltyCardAnswer a;
    a.authenticated = true;
    a.replied = true;
    a.Values.cardholderNumber = QStringLiteral("600100001234");
    a.Values.cardholderName = QStringLiteral("Thandi M");
    a.Values.posSlipMessage = QStringLiteral("Welcome back");
    // Queued before the recall, which asks for the card while it runs.
    loyalty.cardAnswers << a;
    ASSERT_TRUE(recall(QStringLiteral("POSCSH"), parkNo)) << ParkImport().ReasonText.toStdString();
    // An ASSERT, because the next lines index the first request and must not run on an empty list.
    ASSERT_EQ(loyalty.cardRequests.size(), 1);
    EXPECT_EQ(loyalty.cardRequests[0].CardNo, QStringLiteral("600100001234"));
    EXPECT_EQ(loyalty.cardRequests[0].BaseURL, QStringLiteral("https://rewards.example/api"));
    EXPECT_EQ(CurrentDocument().Loyalty.CardholderName(), QStringLiteral("Thandi M"));
    EXPECT_EQ(CurrentDocument().Header.UField3, QStringLiteral("Welcome back"));
    // The part before the hyphen is rewritten without its spaces, and the text after it is kept.
    EXPECT_EQ(CurrentDocument().Header.UField4, QStringLiteral("600100001234-Zuridude Rewards Member"));
}

TEST_F(ParkCard, ARefusedCardWarnsAndBringsTheLinesWithoutIt)
{
    TLoyaltyCardAnswer refused;
    // Just the message is filled in, which makes this a refusal. An empty queue, by contrast, is
    // treated as no reply and leads to the offline values.
    refused.ErrorMessage = QStringLiteral("Card blocked");
    loyalty.cardAnswers << refused;
    ASSERT_TRUE(recall(QStringLiteral("POSCSH"), parkNo)) << ParkImport().ReasonText.toStdString();
    EXPECT_EQ(errorCodes(), QStringList{"SIP-01"});
    EXPECT_TRUE(
        lastMessage(QStringLiteral("TfrmCMN005")).contains(QStringLiteral("Unable To Authenticate Zuridude Card No!")));
    // Refusing the card does not refuse the park: its line comes in while the cardholder stays
    // empty.
    EXPECT_EQ(lineCount(), 1);
    EXPECT_TRUE(CurrentDocument().Loyalty.CardholderNumber().isEmpty());
}

TEST_F(ParkCard, NoReplyFromThePlatformTakesTheOfflineValues)
{
    ASSERT_TRUE(recall(QStringLiteral("POSCSH"), parkNo)) << ParkImport().ReasonText.toStdString();
    // The offline values take the number from the park itself, stripped of spaces, and treat the
    // card as registered.
    EXPECT_EQ(CurrentDocument().Loyalty.CardholderNumber(), QStringLiteral("600100001234"));
    EXPECT_EQ(CurrentDocument().Loyalty.Registered(), QStringLiteral("Yes"));
    EXPECT_EQ(CurrentDocument().Header.UField3, QStringLiteral("No Content"));
    EXPECT_EQ(lineCount(), 1);
}

TEST_F(ParkCard, WithoutCompany93NoCardStepRuns)
{
    // SetUp switched this on. The address and the card on the park are still there, so this
    // setting alone stops the request.
    setParam(QStringLiteral("CO"), 93, QStringLiteral("N"));
    ASSERT_TRUE(recall(QStringLiteral("POSCSH"), parkNo)) << ParkImport().ReasonText.toStdString();
    EXPECT_TRUE(loyalty.cardRequests.isEmpty());
}

// ---- the picker ----

TEST_F(ParkRecall, ThePickerListsOpenParksNewestFirstAndHandsTheChosenOne)
{
    saleOf({"MILK"});
    const QString older = park();
    saleOf({"BREAD"});
    const QString newer = park();
    // Status C, so it must not show in the list, although its type and branch match.
    insert("POSParkHeader", {{"CO", "01"},
                             {"Branch", Glob().SessionBranch},
                             {"TxTp", "POSCSH"},
                             {"Tillno", "7"},
                             {"DocNo", "7001"},
                             {"Account", "CASH"},
                             {"Status", "C"}});
    QStringList listed;
    screens.on<TfrmWQM011T>([&](TfrmWQM011T& f) {
        for (int r = 0; r < f.grdParks->rowCount(); ++r)
            listed << f.grdParks->item(r, 1)->text();
        // Picks the second row, the older park. Had the picker handed over its first row whatever
        // was selected, xDocNo below would be the newer one.
        f.grdParks->setCurrentCell(1, 0);
        f.btnImport->click();
    });
    TfrmWQM011T picker;
    ui::execModal(picker);
    EXPECT_EQ(listed, (QStringList{newer, older}));
    EXPECT_EQ(picker.xReturn, QStringLiteral("OK"));
    EXPECT_EQ(picker.xDocNo, older);
    EXPECT_EQ(picker.xTxTp, QStringLiteral("POSCSH"));
}

// One ordering case: the numbers as filed and the order in which the three screens must show them.
struct ParkOrderCase {
    // Also becomes the suffix of the test's name, so it has to be unique and limited to characters
    // GoogleTest accepts there.
    const char* name;
    QStringList filed; // in the order the parks were filed
    QStringList listed; // highest number first
};
// GoogleTest finds this by argument-dependent lookup and prints the case by name instead of as raw
// bytes.
void PrintTo(const ParkOrderCase& c, std::ostream* os) { *os << c.name; }

class ParkOrder : public ParkRecall, public ::testing::WithParamInterface<ParkOrderCase> {};

// Park numbers are digits of different lengths: the picker and both viewers list them by
// their value, highest first, whatever order they were filed in.
TEST_P(ParkOrder, TheParkListsShowTheHighestNumberFirst)
{
    for (const QString& number : GetParam().filed)
        insert("POSParkHeader", {{"CO", "01"},
                                 {"Branch", Glob().SessionBranch},
                                 {"TxTp", "POSCSH"},
                                 {"Tillno", "1"},
                                 {"DocNo", number},
                                 {"Account", "CASH"},
                                 {"Status", kParkStatusOpen}});
    QStringList picked, touch, keyboard;
    // The number is in column 1 of the picker but in column 2 of both viewers.
    screens.on<TfrmWQM011T>([&](TfrmWQM011T& f) {
        for (int r = 0; r < f.grdParks->rowCount(); ++r)
            picked << f.grdParks->item(r, 1)->text();
        f.btnCancel->click();
    });
    screens.on<TfrmWQM830T>([&](TfrmWQM830T& f) {
        for (int r = 0; r < f.grdSales->rowCount(); ++r)
            touch << f.grdSales->item(r, 2)->text();
        f.btnCancel->click();
    });
    screens.on<TfrmWQM830K>([&](TfrmWQM830K& f) {
        for (int r = 0; r < f.grdParks->rowCount(); ++r)
            keyboard << f.grdParks->item(r, 2)->text();
        f.btnExit->click();
    });
    {
        // The block destroys this dialog before the next one opens.
        TfrmWQM011T picker;
        ui::execModal(picker);
    }
    {
        TfrmWQM830T viewer;
        ui::execModal(viewer);
    }
    TfrmWQM830K viewer;
    ui::execModal(viewer);
    EXPECT_EQ(picked, GetParam().listed);
    EXPECT_EQ(touch, GetParam().listed);
    EXPECT_EQ(keyboard, GetParam().listed);
}

// Plain text order would fail: "1099" sorts above "10100" as text but below it as a number.
// Sorting by length first would fail on the zeros: 0100, 099 and 0098 count as 100, 99 and 98,
// although 099 is the shortest.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ParkOrder,
    ::testing::Values(ParkOrderCase{"ALongerNumberIsHigher", {"1098", "10100", "1099"}, {"10100", "1099", "1098"}},
                      ParkOrderCase{"OneToThreeDigits", {"9", "100", "10"}, {"100", "10", "9"}},
                      ParkOrderCase{"FiledHighestFirst", {"20001", "3000", "400"}, {"20001", "3000", "400"}},
                      ParkOrderCase{"EqualLengths", {"7001", "7010", "7002"}, {"7010", "7002", "7001"}},
                      ParkOrderCase{"LeadingZerosCountForNothing", {"0098", "0100", "099"}, {"0100", "099", "0098"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParkRecall, AnEmptyPickerImportsNothingAndEscCancels)
{
    QString afterImport;
    screens.on<TfrmWQM011T>([&](TfrmWQM011T& f) {
        // With no row to take, neither the button nor Return may close the picker. xReturn must
        // still be START with the form visible before Escape is sent.
        f.btnImport->click();
        QTest::keyClick(f.grdParks, Qt::Key_Return);
        afterImport = f.xReturn + (f.isVisible() ? "/open" : "/closed");
        QTest::keyClick(&f, Qt::Key_Escape);
    });
    TfrmWQM011T picker;
    ui::execModal(picker);
    EXPECT_EQ(afterImport, QStringLiteral("START/open"));
    EXPECT_EQ(picker.xReturn, QStringLiteral("CANCEL"));
}

TEST_F(ParkRecall, AScannedParkIsFetchedByNumberAndRecalled)
{
    // Another till's park, which the till-server program hands over on the request.
    const QString parkNo = QStringLiteral("77123");
    // These rows exist just in the fake server's batch. They reach the till's tables when the
    // request is served, not before.
    SqlBatch rows;
    rows.add(SqlInsert(QStringLiteral("POSParkHeader"))
                 .set(QStringLiteral("CO"), Glob().SessionCO)
                 .set(QStringLiteral("Branch"), Glob().SessionBranch)
                 .set(QStringLiteral("TxTp"), QStringLiteral("POSCSH"))
                 .set(QStringLiteral("Tillno"), QStringLiteral("77"))
                 .set(QStringLiteral("DocNo"), parkNo)
                 .set(QStringLiteral("Account"), QStringLiteral("CASH"))
                 .set(QStringLiteral("Name"), QStringLiteral("Walk-in"))
                 .set(QStringLiteral("TotalIncl"), 11.5)
                 .set(QStringLiteral("Status"), QStringLiteral("C")));
    rows.add(SqlInsert(QStringLiteral("POSParkDetails"))
                 .set(QStringLiteral("CO"), Glob().SessionCO)
                 .set(QStringLiteral("Branch"), Glob().SessionBranch)
                 .set(QStringLiteral("TxTp"), QStringLiteral("POSCSH"))
                 .set(QStringLiteral("TillNo"), QStringLiteral("77"))
                 .set(QStringLiteral("DocNo"), parkNo)
                 .set(QStringLiteral("Account"), QStringLiteral("CASH"))
                 .set(QStringLiteral("LineNo"), 10)
                 .set(QStringLiteral("StockCode"), QStringLiteral("MILK"))
                 .set(QStringLiteral("Quantity"), 1)
                 .set(QStringLiteral("Price"), 11.5));
    FakeTillServer server;
    ASSERT_TRUE(server.isConnected());
    // Staged under the request type and the park number, which is what the picker's trigger will
    // ask for.
    server.stage(QStringLiteral("POSIPS"), parkNo, rows);

    int pollsBefore = -1;
    screens.on<TfrmWQM011T>([&](TfrmWQM011T& f) {
        f.edScan->setText(parkNo);
        // Return on the scan field files the request and shows the download panel; nothing has
        // been fetched at this point.
        QTest::keyClick(f.edScan, Qt::Key_Return);
        EXPECT_TRUE(f.pnlDownload->isVisible());
        EXPECT_EQ(f.lblDownload->text(), QStringLiteral("Downloading Document : ") + parkNo);
        f.Timer_Download->fire(); // not there yet
        // Taken after a poll that found nothing, so one of the kPolls must be gone while the
        // picker goes on waiting.
        pollsBefore = f.pollsLeft();
        // Serves the request between two timer fires, so the second fire finds the park and closes
        // the picker with OK.
        server.serveOnce();
        f.Timer_Download->fire();
    });
    startSale();
    TfrmWQM011T picker;
    ui::execModal(picker);
    EXPECT_EQ(pollsBefore, TfrmWQM011T::kPolls - 1);
    ASSERT_EQ(picker.xReturn, QStringLiteral("OK"));
    EXPECT_EQ(picker.xDocNo, parkNo);
    // Status 9 marks the request as answered.
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SVRTrig WHERE TxTp = 'POSIPS' AND DocNo = ?"), {parkNo}),
              QStringList{"9"});

    ASSERT_TRUE(recall(picker.xTxTp, picker.xDocNo)) << ParkImport().ReasonText.toStdString();
    EXPECT_EQ(recalledLines(), QStringList{"MILK 10 POSPRK " + parkNo});
    // The recall claims the park but leaves its status at C, just as an open park stays at A.
    EXPECT_EQ(parkValue(QStringLiteral("Status"), parkNo), QStringLiteral("C"));
    EXPECT_EQ(parkValue(QStringLiteral("ClaimDocNo"), parkNo), CurrentDocument().Header.TempDocNo);
}

TEST_F(ParkRecall, AParkThatNeverArrivesEndsAfterTenPolls)
{
    QString waitText;
    screens.on<TfrmWQM011T>([&](TfrmWQM011T& f) {
        f.edScan->setText(QStringLiteral("99999"));
        QTest::keyClick(f.edScan, Qt::Key_Return);
        // Fires the timer by hand instead of waiting, and stops early if the picker has closed by
        // itself.
        for (int i = 0; i < TfrmWQM011T::kPolls && f.isVisible(); ++i)
            f.Timer_Download->fire();
        waitText = f.lblWait->text();
    });
    TfrmWQM011T picker;
    ui::execModal(picker);
    EXPECT_EQ(waitText, QStringLiteral("FAILED TO DOWNLOAD"));
    EXPECT_EQ(picker.xReturn, QStringLiteral("CANCEL"));
    EXPECT_EQ(picker.pollsLeft(), 0);
    // The polls just look for the park: however many run, a single request is filed.
    EXPECT_EQ(triggers(QStringLiteral("POSIPS")), 1);
}

TEST_F(ParkRecall, TheTillServerStandInAnswersTheFetchOfAParkThisTillSent)
{
    const QString program = qEnvironmentVariable("BRVWQS_PROGRAM");
    // Without the variable the test fails and is not skipped, so a setup lacking the program is
    // noticed.
    ASSERT_FALSE(program.isEmpty()) << "BRVWQS_PROGRAM names the stand-in";
    const TillDbSettings& db = Glob().TillDb;
    // The program runs as a separate process, so it gets an ini file pointing at the database this
    // test uses. The server keys are added just when the engine has a server.
    QString ini = QStringLiteral("[Database]\nEngine=%1\nDatabase=%2\n").arg(db.Engine, db.Database);
    if (!db.Server.isEmpty())
        ini += QStringLiteral("Server=%1\nPort=%2\nUserName=%3\nSchema=%4\n")
                   .arg(db.Server, db.Port, db.UserName, db.Schema);
    ini += QStringLiteral("\n[Till]\nCompany=01\nBranch=001\nTillNo=01\nLayoutMode=K\nPoleDisplay=N\nMonitorProgram="
                          "N\n\n[Fingerprint]\nActive=N\n");
    QFile file(programFolder() + QStringLiteral("TillConfig.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
    file.write(ini.toUtf8());
    // Closed before the program starts, so that the whole text is on disk when it is read.
    file.close();

    // Sent to the till-server program, the park is no longer listed: it is fetched by number.
    setParam(QStringLiteral("BRANCH"), 205, QStringLiteral("Y"));
    saleOf({"MILK", "BREAD"});
    const QString parkNo = park();
    startSale();
    int listed = -1;
    int exitCode = -1;
    screens.on<TfrmWQM011T>([&](TfrmWQM011T& f) {
        listed = f.grdParks->rowCount();
        f.edScan->setText(parkNo);
        // Files the request in the shared database; it has to be there before the program starts,
        // as that makes a single pass.
        QTest::keyClick(f.edScan, Qt::Key_Return);
        QProcess standIn;
        // Starts from the test's own environment, so the program keeps its search paths, and adds
        // the folder that holds the ini file.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BRV_TILL_HOME"), programFolder());
        standIn.setProcessEnvironment(env);
        standIn.setProcessChannelMode(QProcess::ForwardedChannels);
        standIn.start(program, {QStringLiteral("--once")});
        // Waits up to 20 seconds. After a timeout exitCode stays -1 and the check below fails.
        if (standIn.waitForFinished(20000))
            exitCode = standIn.exitCode();
        // One poll is enough, because the program has finished by now.
        f.Timer_Download->fire();
    });
    TfrmWQM011T picker;
    ui::execModal(picker);
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SVRTrig WHERE TxTp = 'POSIPS' AND DocNo = ?"), {parkNo}),
              QStringList{"9"});
    ASSERT_EQ(picker.xReturn, QStringLiteral("OK"));
    ASSERT_TRUE(recall(picker.xTxTp, picker.xDocNo)) << ParkImport().ReasonText.toStdString();
    EXPECT_EQ(lineCount(), 2);
    EXPECT_EQ(parkValue(QStringLiteral("Status"), parkNo), QStringLiteral("C"));
    EXPECT_EQ(parkValue(QStringLiteral("ClaimDocNo"), parkNo), CurrentDocument().Header.TempDocNo);
}

// ---- the viewers ----

struct StatusCase {
    // The first two fields are the codes as stored; the other two are the texts the viewers show
    // for them.
    const char* status;
    const char* txTp;
    const char* statusText;
    const char* typeText;
};

// Needs no till database, since both functions just turn a code into a text.
class ParkViewerTexts : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ParkViewerTexts, StatusAndTypeTexts)
{
    EXPECT_EQ(spv_ParkStatusText(QString::fromLatin1(GetParam().status)), QString::fromLatin1(GetParam().statusText));
    EXPECT_EQ(spv_ParkTypeText(QString::fromLatin1(GetParam().txTp)), QString::fromLatin1(GetParam().typeText));
}

// A status without a text of its own is shown as it is, such as C or X, while an unknown type
// gives an empty text.
INSTANTIATE_TEST_SUITE_P(Cases, ParkViewerTexts,
                         ::testing::Values(StatusCase{"A", "POSCSH", "OPEN", "C/Sale"},
                                           StatusCase{"I", "POSCSR", "Imported", "C/Retn"},
                                           StatusCase{"C", "POSASL", "C", "A/Sale"},
                                           StatusCase{"X", "POSART", "X", "A/Retn"},
                                           StatusCase{"A", "DEBSOR", "OPEN", ""}));

TEST_F(ParkRecall, TheMainMenusViewParkSalesOpensTheViewerOfTheLayout)
{
    saleOf({"MILK"});
    const QString parkNo = park();
    // Its type has no text, so this row shows what a viewer does with one, and its amount is large
    // enough to need a thousands separator.
    insert("POSParkHeader", {{"CO", "01"},
                             {"Branch", Glob().SessionBranch},
                             {"TxTp", "DEBSOR"},
                             {"Tillno", "7"},
                             {"DocNo", "7001"},
                             {"Account", "ACC001"},
                             {"Status", "C"},
                             {"TotalIncl", 1234.5}});
    QStringList touchRows, keyRows;
    screens.on<TfrmWQM830T>([&](TfrmWQM830T& f) {
        for (int r = 0; r < f.grdSales->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 8; ++c)
                cells << f.grdSales->item(r, c)->text();
            touchRows << cells.join(QLatin1Char('|'));
        }
        f.btnBottom->click();
        // Row 1 is the last of two, so the scroll below has nowhere to go and must leave the
        // selection where it is.
        EXPECT_EQ(f.grdSales->currentRow(), 1);
        f.btnScrollDown->click();
        EXPECT_EQ(f.grdSales->currentRow(), 1);
        f.btnCancel->click();
    });
    screens.on<TfrmWQM830K>([&](TfrmWQM830K& f) {
        for (int r = 0; r < f.grdParks->rowCount(); ++r)
            keyRows << f.grdParks->item(r, 0)->text() + QLatin1Char('|') + f.grdParks->item(r, 2)->text() +
                           QLatin1Char('|') + f.grdParks->item(r, 6)->text();
        f.btnExit->click();
    });
    // The menu item is the same both times; the layout picks the viewer, T for touch and K for
    // keyboard. Both handlers are registered above, before either opens.
    Glob().LayoutMode = QStringLiteral("T");
    EXPECT_TRUE(sst_RunAdminScreen(TAdminScreen::ParkedSales));
    Glob().LayoutMode = QStringLiteral("K");
    EXPECT_TRUE(sst_RunAdminScreen(TAdminScreen::ParkedSales));
    ASSERT_EQ(touchRows.size(), 2);
    // The type text is empty, but the raw type still closes the row. The touch viewer shows the
    // amount plain.
    EXPECT_EQ(touchRows[0], QStringLiteral("C||7001||ACC001||1234.50|DEBSOR"));
    EXPECT_TRUE(touchRows[1].startsWith(QStringLiteral("OPEN|C/Sale|") + parkNo + QLatin1Char('|')))
        << touchRows[1].toStdString();
    ASSERT_EQ(keyRows.size(), 2);
    // The same amount as in the touch viewer, here with a thousands separator.
    EXPECT_EQ(keyRows[0], QStringLiteral("C|7001|1,234.50"));
    EXPECT_TRUE(keyRows[1].startsWith(QStringLiteral("OPEN|") + parkNo + QLatin1Char('|'))) << keyRows[1].toStdString();
}

TEST_F(ParkRecall, AnEmptyTouchViewerShowsOneEmptyRowAndAFailedReadClosesIt)
{
    int rows = -1;
    // Starts as "x", so the empty text below can come just from the handler having read the cell.
    QString firstCell = QStringLiteral("x");
    screens.on<TfrmWQM830T>([&](TfrmWQM830T& f) {
        rows = f.grdSales->rowCount();
        // QTableWidget gives a null item for a cell that was not filled, which counts as empty
        // here.
        firstCell = f.grdSales->item(0, 0) ? f.grdSales->item(0, 0)->text() : QString();
    });
    {
        TfrmWQM830T viewer;
        ui::execModal(viewer);
    }
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(firstCell.isEmpty());

    // With the table gone the read fails, which is a different matter from the empty result above.
    exec(QStringLiteral("DROP TABLE POSParkHeader"));
    int keyboardShown = 0;
    screens.on<TfrmWQM830K>([&](TfrmWQM830K&) { ++keyboardShown; });
    {
        TfrmWQM830T broken;
        ui::execModal(broken);
    }
    TfrmWQM830K brokenToo;
    ui::execModal(brokenToo);
    // One message from each viewer, in the order they were opened.
    EXPECT_EQ(errorCodes(), (QStringList{"830T-001", "830K-001"}));
    // Null means that no override cursor is set, so a failed read must not leave a wait cursor
    // behind.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
