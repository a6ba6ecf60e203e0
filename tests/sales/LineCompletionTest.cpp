/*
 * Drives whole sales through the capture entry and checks what completing a line leaves behind in
 * TempDetails and TempHeader, in the header held in memory and in the view. A test usually sets
 * its parameters, starts the sale, scans items and then compares these places with each other,
 * since they have to agree after each line. The cases cover numbering, merging, offer limits, the
 * finish buttons, empties and the grid. Others make a write, a commit or a disk sync fail and then
 * scan again, to show that the sale goes on from what is stored.
 */
#include "SalesTestEnv.h"

#include "support/FailingDiskVfs.h"
#include "support/RefusedWrites.h"
#include "support/SerialPair.h"

#include <QSerialPort>
#include <algorithm>

using namespace till;
using namespace till::test;

namespace {

class LineCompletion : public SalesTest {
protected:
    // Listed by RecID, the order of writing, and not by LineNo, so a wrong number shows up beside
    // its item instead of moving the row.
    QStringList lineNumbers()
    {
        return column(
            QStringLiteral("SELECT StockCode || ' ' || CAST(LineNo AS VARCHAR(10)) FROM TempDetails ORDER BY RecID"));
    }
    // One entry for quantities 1 to 999 at 8.05, against MILK's regular 11.50, so the price on a
    // stored line tells whether the offer was applied. Only the limit per customer varies between
    // tests.
    static TPriceGridItem offer(double maxPerCust)
    {
        TPriceGridItem c;
        c.Code = QStringLiteral("CONT9");
        c.FromQty = 1;
        c.ToQty = 999;
        c.PriceIncl = 8.05;
        c.PriceExcl = 7.00;
        c.EffectivePrice = 7.00;
        c.PromoNo = QStringLiteral("OFFER9");
        c.MaxPerCust = maxPerCust;
        c.Priority = 5;
        return c;
    }
    // A line of `quantity` MILK with the offer in its price grid.
    void milkOnOffer(double quantity, double maxPerCust)
    {
        // The scan must stop at the quantity, because the line is completed by typeQuantity and
        // the offer has to be in the grid before that. A failed ASSERT returns from this helper
        // only; the calling test carries on.
        scan(QStringLiteral("MILK"));
        ASSERT_EQ(view().Focus, CaptureFocus::Quantity);
        Glob().PriceGridList = {offer(maxPerCust)};
        typeQuantity(quantity);
    }
};

TEST_F(LineCompletion, TheFirstLineWritesTheHeaderAndTheSecondRenumbers)
{
    setParam(QStringLiteral("CO"), 23, QStringLiteral("N"));
    startSale();
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
    scan(QStringLiteral("MILK"));
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 1);
    // The single line stands at 20 here. The second scan moves MILK to 10 and gives BREAD the 20,
    // so a sale's latest line gets its final number only when another one follows.
    EXPECT_EQ(lineNumbers(), QStringList{QStringLiteral("MILK 20")})
        << "stored after the header's line 10 until renumbered";
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM TempHeader")), QStringList{QStringLiteral("1001")});
    scan(QStringLiteral("BREAD"));
    EXPECT_EQ(lineNumbers(), (QStringList{QStringLiteral("MILK 10"), QStringLiteral("BREAD 20")}));
    // 11.50 for MILK and 23.00 for BREAD make 34.50, checked in the stored header and in the one
    // in memory.
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT TotalIncl FROM TempHeader")), 34.50);
    EXPECT_DOUBLE_EQ(header().TotalIncl, 34.50);
    EXPECT_EQ(view().LinesText, QStringLiteral("Lines : 2"));
    EXPECT_EQ(view().ItemsText, QStringLiteral("Items : 2"));
    EXPECT_EQ(view().Rows.size(), 2);
    EXPECT_EQ(view().Rows.at(1).totalText, QStringLiteral("23.00"));
}

TEST_F(LineCompletion, ANewLineTakesAwayTheDocumentDiscount)
{
    startSale();
    scan(QStringLiteral("MILK"));
    // The discount is put only into the header in memory, after a first line exists. The next line
    // has to clear it there and also leave 0 in the stored header.
    header().DocDiscount = 1.50;
    header().DocDiscVAT = 0.20;
    scan(QStringLiteral("BREAD"));
    EXPECT_DOUBLE_EQ(header().DocDiscount, 0);
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT DocDiscount FROM TempHeader")), 0);
}

TEST_F(LineCompletion, ThePoleShowsTheLine)
{
    SerialPair pair;
    ASSERT_TRUE(pair.isReady()) << "socat is needed for the serial tests";
    QSerialPort pole;
    pole.setPortName(pair.deviceEnd());
    ASSERT_TRUE(pole.open(QIODevice::ReadOnly));
    Glob().PoleSettings.Port = pair.tillEnd();
    Glob().PoleSettings.BaudRate = QStringLiteral("9600");
    Glob().PoleSettings.DataBits = QStringLiteral("8");
    Glob().PoleSettings.Parity = QStringLiteral("None");
    Glob().PoleSettings.StopBits = QStringLiteral("ONESTOPBIT");
    Glob().PoleDisplayMode = QStringLiteral("7");
    startSale();
    // Reading here empties the line of what the start of the sale sent, so that the bytes compared
    // below come from the scan alone.
    pair.receivedSoFar(pole); // the sale's description
    // Set ahead of the scan, so the line is captured as 2 x 11.50 = 23.00 without typing into the
    // quantity field.
    view().Quantity.value = 2;
    scan(QStringLiteral("MILK"));
    const QByteArray got = pair.receivedSoFar(pole);
    // Line 1 " Fresh Milk 1L", centred; line 2 " ", "2x11.50" to 10 and "23.00" to 9, a full 20.
    EXPECT_EQ(got, QByteArray("\x1b@    Fresh Milk 1L\r\n 2x11.50       23.00"));
    // Put back while the serial pair still exists; the pair and its reader go away when the test
    // returns.
    Glob().PoleDisplayMode = QStringLiteral("N");
}

TEST_F(LineCompletion, TheSameItemIsMergedIntoItsEarlierLine)
{
    startSale();
    scan(QStringLiteral("MILK"));
    scan(QStringLiteral("BREAD"));
    scan(QStringLiteral("MILK"));
    // The merged line takes the last place: MILK was captured first, but its second scan leaves
    // BREAD in front and MILK behind it with 1 + 1 = 2. The item count adds up units, so two lines
    // give 3.
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("BREAD 1 23"), QStringLiteral("MILK 2 11.5")}));
    EXPECT_EQ(view().ItemsText, QStringLiteral("Items : 3"));
}

// The update has no WHERE, as it runs while the sale holds a single line.
struct KeptCase {
    const char* name;
    const char* update;
};
// GoogleTest finds this overload through the argument's type and prints the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }
class LinesNotMerged : public LineCompletion, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(LinesNotMerged, AHandPricedFreeOrLimitedLineKeepsItsOwn)
{
    startSale();
    scan(QStringLiteral("MILK"));
    // Changing one column of the stored row is the whole difference from a plain repeat scan,
    // which would end as one line of quantity 2. The second scan has to notice the mark and add a
    // line of its own.
    exec(QString::fromLatin1(GetParam().update));
    scan(QStringLiteral("MILK"));
    EXPECT_EQ(lineCount(), 2);
}
INSTANTIATE_TEST_SUITE_P(Kept, LinesNotMerged,
                         ::testing::Values(KeptCase{"HandPriced", "UPDATE TempDetails SET PriceChange = 'Y'"},
                                           KeptCase{"FreeLine", "UPDATE TempDetails SET FreeLineInd = 'Y'"},
                                           KeptCase{"LimitedOffer", "UPDATE TempDetails SET Status = 'X'"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineCompletion, ARefusedMergedLineLeavesTheEarlierLine)
{
    startSale();
    scan(QStringLiteral("MILK"));
    // Refusing only inserts lets the merge get as far as writing the summed line. Whatever it did
    // to the earlier row before that must then be undone, or the sale would lose a MILK already
    // captured.
    RefusedWrites refused(db(), QStringLiteral("TempDetails"), RefusedWrites::Insert);
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    scan(QStringLiteral("MILK"));
    EXPECT_EQ(errorCodes().last(), QStringLiteral("002T-011"));
    EXPECT_TRUE(lastMessage(QStringLiteral("TfrmCMN001")).contains(QStringLiteral("Failed to complete line capture")));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("MILK 1 11.5")}) << "the earlier line and its quantity stay";
    // With writes allowed again the third scan gives 2, not 3: the refused scan has left nothing
    // behind, in the table or in memory, that still counts.
    refused.remove();
    scan(QStringLiteral("MILK"));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("MILK 2 11.5")});
}

// A line whose COMMIT reports a failure is written again only when its own row says it did not
// land; either way the sale holds it once and goes on from what is stored.
struct LineFaultCase {
    const char* name;
    TtData::CommitFault fault;
    // The item scanned while the fault is waiting: BREAD adds a line, MILK merges into the one
    // already there.
    const char* second;
    QStringList lines;
    double total;
    // What the sale holds after one more BREAD, which shows whether the state kept in memory still
    // matches the rows.
    QStringList afterNext;
    double totalAfterNext;
};
void PrintTo(const LineFaultCase& c, std::ostream* os) { *os << c.name; }
class LineCommitFaults : public LineCompletion, public ::testing::WithParamInterface<LineFaultCase> {};

TEST_P(LineCommitFaults, TheLineIsInTheSaleOnce)
{
    const LineFaultCase& c = GetParam();
    startSale();
    scan(QStringLiteral("MILK"));
    // Injected after the first line is stored, so that the commit of the second scan meets the
    // fault.
    tData().injectCommitFault(c.fault);
    scan(QLatin1String(c.second));
    EXPECT_EQ(lines(), c.lines);
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT TotalIncl FROM TempHeader")), c.total);
    EXPECT_DOUBLE_EQ(header().TotalIncl, c.total);
    // Here the outcome can be found out, so the failure is dealt with without an error reaching
    // the cashier.
    EXPECT_TRUE(errorCodes().isEmpty()) << errorCodes().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(view().Rows.size(), c.lines.size());
    // The next line merges into, or follows, what is stored.
    scan(QStringLiteral("BREAD"));
    EXPECT_EQ(lines(), c.afterNext);
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT TotalIncl FROM TempHeader")), c.totalAfterNext);
    EXPECT_EQ(view().Rows.size(), c.afterNext.size());
}

// Each pair of landed and rolled back cases expects the same result, as the cashier should see no
// difference. With BREAD second the total is 11.50 + 23.00 = 34.50, and another BREAD merges to
// 11.50 + 46.00 = 57.50. With MILK second it is 2 x 11.50 = 23.00, then 46.00 with BREAD. A line
// written twice would show as a higher quantity or an extra row.
INSTANTIATE_TEST_SUITE_P(Faults, LineCommitFaults,
                         ::testing::Values(LineFaultCase{"LandedAndReportedFailed",
                                                         TtData::CommitFault::AfterCommit,
                                                         "BREAD",
                                                         {QStringLiteral("MILK 1 11.5"), QStringLiteral("BREAD 1 23")},
                                                         34.50,
                                                         {QStringLiteral("MILK 1 11.5"), QStringLiteral("BREAD 2 23")},
                                                         57.50},
                                           LineFaultCase{"RolledBackAndReportedFailed",
                                                         TtData::CommitFault::AfterRollback,
                                                         "BREAD",
                                                         {QStringLiteral("MILK 1 11.5"), QStringLiteral("BREAD 1 23")},
                                                         34.50,
                                                         {QStringLiteral("MILK 1 11.5"), QStringLiteral("BREAD 2 23")},
                                                         57.50},
                                           LineFaultCase{"AMergedLineLandedAndReportedFailed",
                                                         TtData::CommitFault::AfterCommit,
                                                         "MILK",
                                                         {QStringLiteral("MILK 2 11.5")},
                                                         23.00,
                                                         {QStringLiteral("MILK 2 11.5"), QStringLiteral("BREAD 1 23")},
                                                         46.00},
                                           LineFaultCase{"AMergedLineRolledBackAndReportedFailed",
                                                         TtData::CommitFault::AfterRollback,
                                                         "MILK",
                                                         {QStringLiteral("MILK 2 11.5")},
                                                         23.00,
                                                         {QStringLiteral("MILK 2 11.5"), QStringLiteral("BREAD 1 23")},
                                                         46.00}),
                         [](const auto& info) { return std::string(info.param.name); });

// A failed sync the database cannot tell the outcome of yet: the cashier is told, nothing is
// written again, and the next scan goes on from what the file holds.
class LineOnAFailingDisk : public LineCompletion {
protected:
    void SetUp() override
    {
        LineCompletion::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so it has to be asked
        // for here before going on with a half-made fixture.
        if (HasFatalFailure())
            return;
        if (testOnPostgres())
            GTEST_SKIP() << "the failing disk is an SQLite VFS";
        ASSERT_TRUE(disk.registered());
    }
    // Made before the fixture connects, so the test's connection opens through it.
    FailingDiskVfs disk;
};

TEST_F(LineOnAFailingDisk, AnOutcomeNotKnownIsSaidAndTheLineNeverWrittenTwice)
{
    startSale();
    scan(QStringLiteral("MILK"));
    // Two faults are needed together. The failed sync leaves it open whether BREAD landed, and the
    // refused opens keep the file from being opened afresh to find out.
    disk.failNext(FailingDiskVfs::Fault::WalSync);
    disk.refuseOpens(true);
    scan(QStringLiteral("BREAD"));
    ASSERT_FALSE(errorCodes().isEmpty());
    EXPECT_TRUE(
        lastMessage(QStringLiteral("TfrmCMN001")).contains(QStringLiteral("Whether the line was stored is not known")))
        << lastMessage(QStringLiteral("TfrmCMN001")).toStdString();
    // Opens are allowed again before the lines are read, so the check and the next scan work on a
    // file that can be reached.
    disk.refuseOpens(false);
    const QStringList after = lines();
    // Both outcomes are right, since the disk decides whether the row survived. What may not
    // appear is a BREAD of quantity 2 or a second BREAD row, which would mean the line had been
    // written again.
    ASSERT_TRUE(after == (QStringList{QStringLiteral("MILK 1 11.5"), QStringLiteral("BREAD 1 23")}) ||
                after == QStringList{QStringLiteral("MILK 1 11.5")})
        << after.join(QLatin1Char('|')).toStdString();
    scan(QStringLiteral("BREAD"));
    EXPECT_EQ(lines().size(), 2);
    // If BREAD had landed, this scan merges into it: 11.50 + 2 x 23.00 = 57.50. If not, it is the
    // first BREAD: 11.50 + 23.00 = 34.50. The sale has two lines either way.
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT TotalIncl FROM TempHeader")), after.size() == 2 ? 57.50 : 34.50);
}

TEST_F(LineCompletion, LinesThatCancelOutLeaveNoLine)
{
    userParam(82, QStringLiteral("Y"));
    startSale();
    scan(QStringLiteral("CRATE"));
    // In empties mode the same item counts as -1, so the merge comes to 1 - 1 = 0 and the earlier
    // row goes too, rather than staying with quantity 0.
    entry().EmptiesMode();
    scan(QStringLiteral("CRATE"));
    EXPECT_EQ(lineCount(), 0);
}

TEST_F(LineCompletion, TheOfferLimitIsKeptAtItsEdge)
{
    userParam(7, QStringLiteral("Y"));
    setParam(QStringLiteral("CO"), 23, QStringLiteral("N"));
    startSale();
    // Exactly at the limit, 3 of 3, the offer still applies to the full quantity and no warning
    // dialog is shown.
    milkOnOffer(3, 3);
    EXPECT_EQ(lines(), QStringList{QStringLiteral("MILK 3 8.05")});
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN005")), nullptr);

    // Past the limit: the regular price, with the warning.
    milkOnOffer(2, 3);
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("MILK 3 8.05"), QStringLiteral("MILK 2 11.5")}));
    EXPECT_TRUE(lastMessage(QStringLiteral("TfrmCMN005"))
                    .contains(QStringLiteral(
                        "The maximum allowed quantity for this special offer has been reached.\r\nAny additional "
                        "items will be charged at the regular price of 11.50.")));
}

// Here a single line crosses the limit: of 5 units, 3 keep the offer price and the other 2 become
// a second line at the regular price. The header total is 3 x 8.05 + 2 x 11.50 = 24.15 + 23.00.
TEST_F(LineCompletion, ALinePastTheOfferLimitIsSplitAtTheLimit)
{
    userParam(7, QStringLiteral("Y"));
    startSale();
    milkOnOffer(5, 3);
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("MILK 3 8.05"), QStringLiteral("MILK 2 11.5")}));
    // The stored promotion code is the grid entry's Code, CONT9, and not its PromoNo. The
    // regular-price part must have none, and COALESCE makes a null and an empty code compare
    // alike.
    EXPECT_EQ(column(QStringLiteral("SELECT COALESCE(PromotionCode, '') FROM TempDetails ORDER BY LineNo")),
              (QStringList{QStringLiteral("CONT9"), QString()}));
    EXPECT_NE(ScriptedDialogs::last(QStringLiteral("TfrmCMN005")), nullptr);
    EXPECT_DOUBLE_EQ(header().TotalIncl, 24.15 + 23.00);
}

struct ButtonsCase {
    const char* name;
    const char* user20;
    bool print;
    bool noSlip;
};
void PrintTo(const ButtonsCase& c, std::ostream* os) { *os << c.name; }
class CompletionButtons : public LineCompletion, public ::testing::WithParamInterface<ButtonsCase> {};

// Visible and enabled are checked against the same flag, so a button that is hidden but could
// still be triggered fails as well.
TEST_P(CompletionButtons, User20ChoosesTheFinishButtons)
{
    userParam(20, QString::fromLatin1(GetParam().user20));
    startSale();
    scan(QStringLiteral("MILK"));
    EXPECT_EQ(view().fn(SaleFn::FinishPrint).visible, GetParam().print);
    EXPECT_EQ(view().fn(SaleFn::FinishPrint).enabled, GetParam().print);
    EXPECT_EQ(view().fn(SaleFn::FinishNoSlip).visible, GetParam().noSlip);
    EXPECT_EQ(view().fn(SaleFn::FinishNoSlip).enabled, GetParam().noSlip);
    EXPECT_FALSE(view().fn(SaleFn::SelectDebtor).visible) << "the customer stays once a line exists";
}
INSTANTIATE_TEST_SUITE_P(Buttons, CompletionButtons,
                         ::testing::Values(ButtonsCase{"NoSlipOnly", "N", false, true},
                                           ButtonsCase{"Both", "R", true, true},
                                           ButtonsCase{"SlipOnly", "E", true, false},
                                           ButtonsCase{"Neither", "X", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineCompletion, ItemsCountWholeUnits)
{
    // Three quantity decimals let 2.5 be typed and make the row show 2.500. The item count takes
    // only the whole units, so it stays at 2 and does not round up to 3.
    item("CHEESE", "", "Cheddar by weight", 100, 60, {{"QtyDecimal", 3}});
    userParam(7, QStringLiteral("Y"));
    startSale();
    scan(QStringLiteral("CHEESE"));
    typeQuantity(2.5);
    EXPECT_EQ(view().ItemsText, QStringLiteral("Items : 2"));
    ASSERT_EQ(view().Rows.size(), 1);
    EXPECT_EQ(view().Rows.first().quantityText, QStringLiteral("2.500"));
}

TEST_F(LineCompletion, ANegativeLineClickedTurnsEmptiesModeOn)
{
    userParam(82, QStringLiteral("Y"));
    setParam(QStringLiteral("CO"), 23, QStringLiteral("N"));
    startSale();
    scan(QStringLiteral("MILK"));
    entry().EmptiesMode();
    scan(QStringLiteral("CRATE"));
    ASSERT_EQ(view().Rows.size(), 2);
    // EmptiesMode works as a switch. It is turned off again after the crate is captured, so that
    // the mode found on below can only come from the click on the negative row.
    entry().EmptiesMode();
    ASSERT_FALSE(entry().lEmptiesMode);
    entry().GridCellClick(view().Rows.at(1).recId);
    EXPECT_TRUE(entry().lEmptiesMode);
    EXPECT_TRUE(view().ReturnItemsPage);
    EXPECT_EQ(view().BannerQuantity, QStringLiteral("-1"));
    EXPECT_EQ(view().Focus, CaptureFocus::Grid);
    EXPECT_EQ(view().Rows.at(1).background, QStringLiteral("#D8E996")) << "empties are coloured with USER 82";
    // The click works in both directions: a row with a positive quantity leaves empties mode
    // again.
    entry().GridCellClick(view().Rows.at(0).recId);
    EXPECT_FALSE(entry().lEmptiesMode);
    EXPECT_EQ(view().Description, QStringLiteral("Fresh Milk 1L"));
}

// A long sale goes on from what it worked out for its earlier lines; whatever changes one of
// them, the next line still finds every number, total and grid row as the database holds them.
struct LongSaleCase {
    const char* name;
    // A plain function pointer, so the lambdas below can capture nothing and reach the sale
    // through global accessors such as CurrentDocument() and tData().
    void (*change)(); // between the filling and the last scan; empty for none
    const char* scanFirst; // scanned before the last line; empty for none
};
void PrintTo(const LongSaleCase& c, std::ostream* os) { *os << c.name; }

class LongSale : public LineCompletion, public ::testing::WithParamInterface<LongSaleCase> {
protected:
    // The items run from L01 to L31, one more than the lines filled in, because the last one is
    // scanned only after the change.
    static constexpr int kLines = 30;
    static QString code(int n) { return QStringLiteral("L%1").arg(n, 2, 10, QLatin1Char('0')); }
    void SetUp() override
    {
        LineCompletion::SetUp();
        for (int n = 1; n <= kLines + 1; ++n)
            item(code(n), QString(), QStringLiteral("Long sale item ") + code(n), 1 + n, 0.5 + n);
    }
};

TEST_P(LongSale, EveryNumberTotalAndRowFollowsAChangeOfAnEarlyLine)
{
    const LongSaleCase& c = GetParam();
    startSale();
    for (int n = 1; n <= kLines; ++n)
        scan(code(n));
    ASSERT_EQ(lineCount(), kLines);
    // The change comes after the filling and before the last scans, so the work kept for the 30
    // earlier lines is already there when one of them stops matching it.
    if (c.change)
        c.change();
    if (*c.scanFirst)
        scan(QString::fromLatin1(c.scanFirst));
    scan(code(kLines + 1));

    struct Stored {
        int recId, lineNo;
        QString salesRep;
        double totalIncl;
    };
    // The rows are read back from the table and serve as the reference; the header and the grid
    // are then compared with them, not with figures worked out in the test.
    QList<Stored> stored;
    TillQuery q(QStringLiteral("SELECT RecID, LineNo, SalesRep, LineTotalIncl FROM TempDetails ORDER BY LineNo, RecID"),
                {});
    ASSERT_TRUE(q.open()) << q.error().toStdString();
    while (q.next())
        stored << Stored{q.toInt(QStringLiteral("RecID")), q.toInt(QStringLiteral("LineNo")),
                         q.str(QStringLiteral("SalesRep")), q.toDbl(QStringLiteral("LineTotalIncl"))};
    ASSERT_FALSE(stored.isEmpty());
    double sum = 0;
    for (int i = 0; i < stored.size(); ++i) {
        // Numbers must run 10, 20, 30 and so on without a gap or a repeat, also after a merge has
        // taken a line out of the middle.
        EXPECT_EQ(stored.at(i).lineNo, (i + 1) * 10) << "line " << i;
        // The new line takes the header's rep at the next renumbering.
        if (i + 1 < stored.size()) {
            EXPECT_EQ(stored.at(i).salesRep, header().SalesRep) << "line " << i;
        }
        sum += stored.at(i).totalIncl;
    }
    // Adding doubles leaves small remainders, so the sum is rounded to cents before it is
    // compared.
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT TotalIncl FROM TempHeader")), sfg_RoundValue(2, sum));
    EXPECT_DOUBLE_EQ(header().TotalIncl, sfg_RoundValue(2, sum));
    // The grid shows the lines in the order they were written.
    std::sort(stored.begin(), stored.end(), [](const Stored& a, const Stored& b) { return a.recId < b.recId; });
    ASSERT_EQ(view().Rows.size(), stored.size());
    for (int i = 0; i < stored.size(); ++i)
        EXPECT_EQ(view().Rows.at(i).recId, stored.at(i).recId) << "row " << i;
    EXPECT_EQ(view().Rows.constLast().totalText, QString::number(stored.constLast().totalIncl, 'f', 2));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LongSale,
    ::testing::Values(
        LongSaleCase{"NothingChanged", nullptr, ""},
        // The third line goes into the summed line at the end.
        LongSaleCase{"AnEarlyItemScannedAgain", nullptr, "L03"},
        LongSaleCase{"AnotherRep", [] { CurrentDocument().Header.SalesRep = QStringLiteral("REP7"); }, ""},
        // A write the kept lines were not told of.
        LongSaleCase{"AnEarlyLineWrittenElsewhere",
                     [] {
                         // 55 lies between the fifth and sixth line at 50 and 60, and 99.99 is not
                         // the item's own total. The next scan has to bring the numbers back to
                         // steps of ten and count the 99.99 as stored. The ASSERT leaves only the
                         // lambda when it fails, not the test.
                         SqlBatch batch;
                         batch.add(
                             QStringLiteral("UPDATE TempDetails SET LineNo = ?, LineTotalIncl = ? WHERE StockCode = ?"),
                             {55, 99.99, QStringLiteral("L02")});
                         ASSERT_TRUE(tData().til_ExecSQL(batch, false));
                     },
                     ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineCompletion, AGridReadErrorIsShownAndLeavesTheGridEmpty)
{
    startSale();
    scan(QStringLiteral("MILK"));
    // Renaming the table away makes the grid's query fail while the rows themselves stay intact.
    exec(QStringLiteral("ALTER TABLE TempDetails RENAME TO TempDetailsAway"));
    // An EXPECT and not an ASSERT, so that a failure here still lets the next statement give the
    // table its name back.
    EXPECT_FALSE(entry().RefreshGrid());
    exec(QStringLiteral("ALTER TABLE TempDetailsAway RENAME TO TempDetails"));
    EXPECT_TRUE(errorCodes().contains(QStringLiteral("002T-016")));
    // The MILK row shown before the failed read must be gone as well, so the cashier is not left
    // looking at rows that were not read.
    EXPECT_TRUE(view().Rows.isEmpty());
}

} // namespace
