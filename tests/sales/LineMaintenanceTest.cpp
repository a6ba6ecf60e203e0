/*
 * Builds up a cash sale, then deletes, changes, renumbers or titles its lines and compares the
 * working tables, the void records, the view and the dialogs. Lines come from addLine() or
 * contractLine(), standOn() selects one by its RecID, and a call on entry() does the work. Answers
 * to questions are queued before the call that asks them, because the call runs to its end before
 * it returns. Rights are set through access() in Glob().UserAccessList. The parameterised fixtures
 * derive from LineMaintenance and share its helpers.
 */
#include "SalesTestEnv.h"

#include "core/MainMenu.h"
#include "core/StatementTap.h"

#include "support/CapturePrinter.h"
#include "support/RefusedWrites.h"

using namespace till;
using namespace till::test;

namespace {

// Lines changed, deleted and grouped under titles on an open cash sale, through the sales
// screen's logic on the real database.
class LineMaintenance : public SalesTest {
protected:
    // The base class sets up first, because the parameters, rights and items below are added to
    // the environment it prepares.
    void SetUp() override
    {
        SalesTest::SetUp();
        userParam(7, QStringLiteral("Y")); // the quantity field is open
        // TIL 55 is the right to change a line. It is granted to every test here, so a test of its
        // refusal has to take it away again.
        access(55, "Y");
        item("MAINA", "", "Main Item A", 30.00, 20.00);
        item("MAINB", "", "Main Item B", 40.00, 25.00);
        item("GIFT", "", "Gift Item", 5.00, 2.00);
    }
    // Sets a right of module TIL in the list held in memory. An existing rule is overwritten and a
    // new one is appended only when none matches, so a number set twice still has a single rule.
    static void access(int no, const char* value)
    {
        auto& list = Glob().UserAccessList;
        for (TAccessRule& r : list)
            if (r.ModCode == QLatin1String("TIL") && r.AccessNo == no) {
                r.AccessValue = QString::fromLatin1(value);
                return;
            }
        list.append(TAccessRule{QStringLiteral("TIL"), no, QString::fromLatin1(value), QString()});
    }
    // Two steps are needed because the quantity field is open: the scan alone writes nothing.
    void addLine(const QString& code, double quantity)
    {
        scan(code);
        typeQuantity(quantity);
    }
    // A line priced by a contract of `code` that gives `freeQty` GIFT per `freePer` bought.
    void contractLine(const QString& item, double quantity, const QString& code, const QString& promoNo,
                      double freeQty = 1, double freePer = 3)
    {
        // The scan comes first and the grid is replaced after it, so the line is priced by this
        // one contract. The quantity then writes the line together with any free goods it earns.
        scan(item);
        TPriceGridItem c;
        c.Code = code;
        // One wide window from 1 to 999 keeps the quantity on one line, so the free goods are not
        // mixed up with a contract split.
        c.FromQty = 1;
        c.ToQty = 999;
        c.PriceIncl = 23.00;
        // 23.00 / 1.15 = 20.00, so both prices agree at 15% VAT.
        c.PriceExcl = 20.00;
        c.EffectivePrice = 20.00;
        c.PromoNo = promoNo;
        c.Priority = 5;
        c.FreeStockCode = QStringLiteral("GIFT");
        c.FreeQty = freeQty;
        c.FreePer = freePer;
        Glob().PriceGridList = {c};
        typeQuantity(quantity);
    }
    // Gives the RecID of the nth line of an item, counted from 0 in RecID order. When there is no
    // such line, value() returns an empty string and the result is 0.
    int recIdOf(const QString& code, int nth = 0)
    {
        const QStringList ids = column(
            QStringLiteral("SELECT CAST(RecID AS VARCHAR(20)) FROM TempDetails WHERE StockCode = ? ORDER BY RecID"),
            {code});
        return ids.value(nth).toInt();
    }
    void standOn(int recId)
    {
        // The grid is refreshed before the selection is set, so the chosen row is among the rows
        // loaded and the refresh cannot move the selection afterwards.
        entry().RefreshGrid();
        view().CurrentRecId = recId;
    }
    // The free lines as "marker qty".
    QStringList freeLines()
    {
        // FreeLineInd is Y on a free line and X on a main line that earned one; only the Y rows
        // are listed here. Text2 of a free line holds the marker() of its main line.
        QStringList out;
        TillQuery q(QStringLiteral("SELECT Text2, Quantity FROM TempDetails WHERE FreeLineInd = 'Y' ORDER BY RecID"),
                    {});
        EXPECT_TRUE(q.open());
        while (q.next())
            out << q.str(QStringLiteral("Text2")).trimmed() + QLatin1Char(' ') +
                       number(q.toDbl(QStringLiteral("Quantity")));
        return out;
    }
    // Builds the text that ties a free line to its main line, such as "MAINA [12]". The RecID is
    // part of it, so two lines of the same item keep their free goods apart.
    QString marker(const QString& code, int recId)
    {
        return code + QStringLiteral(" [") + QString::number(recId) + QLatin1Char(']');
    }
    // Counts the voided detail rows only; the void's header in POSVoidsHdr is checked separately
    // where it matters.
    int voids() { return count(QStringLiteral("POSVoidsDet")); }
    // Titles and their block totals are both rows of StockType H, so both appear here in line
    // order.
    QStringList titles()
    {
        return column(QStringLiteral("SELECT Description1 FROM TempDetails WHERE StockType = 'H' ORDER BY LineNo"));
    }
    QStringList order() { return column(QStringLiteral("SELECT StockCode FROM TempDetails ORDER BY LineNo")); }
};

// ---- deletion ----

TEST_F(LineMaintenance, DeleteWithTheRightAsksAndRecordsTheVoid)
{
    startSale();
    addLine(QStringLiteral("MILK"), 2);
    addLine(QStringLiteral("BREAD"), 1);
    // TIL 56 is the right to delete a line. With it the clerk is asked a yes/no question; without
    // it a supervisor has to sign on.
    access(56, "Y");
    standOn(recIdOf(QStringLiteral("MILK")));
    dialogs.answerNext(true);
    entry().DeleteLine();
    EXPECT_EQ(lines(), QStringList{QStringLiteral("BREAD 1 23")});
    EXPECT_EQ(voids(), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT StockCode FROM POSVoidsDet")), QStringList{QStringLiteral("MILK")});
    // The void takes the value of the whole line, 2 x 11.50 = 23.00.
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT TotalIncl FROM POSVoidsHdr")), 23.00);
    EXPECT_TRUE(entry().lVoidsAvailable);
    EXPECT_EQ(view().Rows.size(), 1);
    EXPECT_TRUE(view().BannerTotal.isEmpty());
    // The question must still be the last dialog shown, so this also fails if a successful
    // deletion ends in a further message.
    const ShownDialog* asked = ScriptedDialogs::last();
    ASSERT_NE(asked, nullptr);
    EXPECT_TRUE(asked->message.contains(QStringLiteral("Delete Line: \rFresh Milk 1L")))
        << asked->message.toStdString();
}

TEST_F(LineMaintenance, DeleteAnsweredNoKeepsTheLine)
{
    startSale();
    addLine(QStringLiteral("MILK"), 2);
    access(56, "Y");
    standOn(recIdOf(QStringLiteral("MILK")));
    // Having the right is not enough: answered with no, the deletion must leave both the line and
    // the void tables as they were.
    dialogs.answerNext(false);
    entry().DeleteLine();
    EXPECT_EQ(lineCount(), 1);
    EXPECT_EQ(voids(), 0);
}

TEST_F(LineMaintenance, DeleteWithoutTheRightGoesThroughASupervisor)
{
    startSale();
    addLine(QStringLiteral("MILK"), 2);
    access(56, "N");
    // Rows for right 56 are cleared for the group and for single users, so the one group row
    // inserted below is what allows the supervisor to approve.
    exec(QStringLiteral("DELETE FROM SYSGrpAccess WHERE UserGroup = 'SUPERVISOR' AND AccessNo = 56"));
    exec(QStringLiteral("DELETE FROM SYSUserAccess WHERE AccessNo = 56"));
    insert("SYSGrpAccess",
           {{"CO", "01"}, {"UserGroup", "SUPERVISOR"}, {"ModCode", "TIL"}, {"AccessNo", 56}, {"Options", "Y"}});
    standOn(recIdOf(QStringLiteral("MILK")));
    // Only the supervisor's sign-on is queued, with no yes/no answer beside it.
    supervisorAnswers();
    entry().DeleteLine();
    EXPECT_EQ(lineCount(), 0);
    EXPECT_EQ(voids(), 1);
}

TEST_F(LineMaintenance, ARefusedDeleteLeavesTheLineAndWritesNoVoid)
{
    startSale();
    addLine(QStringLiteral("MILK"), 2);
    access(56, "Y");
    standOn(recIdOf(QStringLiteral("MILK")));
    // Refuses every delete from TempDetails. The void and the deletion belong together: if the
    // line stays, neither the header nor the detail of a void may remain, and the sale must not
    // report that it has voids.
    RefusedWrites refuse(db(), QStringLiteral("TempDetails"), RefusedWrites::Delete);
    ASSERT_TRUE(refuse.isActive()) << refuse.error().toStdString();
    dialogs.answerNext(true);
    entry().DeleteLine();
    EXPECT_EQ(lineCount(), 1);
    EXPECT_EQ(voids(), 0);
    EXPECT_EQ(count(QStringLiteral("POSVoidsHdr")), 0);
    EXPECT_FALSE(entry().lVoidsAvailable);
}

TEST_F(LineMaintenance, DeleteTakesTheSerialAndComboRowsOfTheLine)
{
    startSale();
    addLine(QStringLiteral("MILK"), 1);
    addLine(QStringLiteral("BREAD"), 1);
    const TWorkingKey key = st_WorkingKey();
    // Turns the MILK line into a serial-tracked combo line. Its Text1 and SplitUnits are what the
    // combo rows below are matched with.
    exec(QStringLiteral("UPDATE TempDetails SET SerialTrack = 'Y', StockType = 'G', Text1 = 'CB1', SplitUnits = 2 "
                        "WHERE StockCode = 'MILK'"));
    for (const char* code : {"MILK", "BREAD"})
        exec(QStringLiteral("INSERT INTO TempSerials (CO, Branch, TillNo, TxTp, DocNo, StockCode, LinkCode) VALUES (?, "
                            "?, ?, ?, ?, ?, '')"),
             {key.CO, key.Branch, key.TillNo, key.TxTp, key.DocNo, QString::fromLatin1(code)});
    // Both combo rows share the document and SplitUnits 2 and differ only in Text1. CB2 must
    // therefore survive, which shows that the deletion is not made by document alone.
    for (const char* text1 : {"CB1", "CB2"})
        exec(QStringLiteral("INSERT INTO TempComboDetails (CO, Branch, TillNo, TxTp, DocNo, StockCode, LinkCode, "
                            "Text1, SplitUnits) "
                            "VALUES (?, ?, ?, ?, ?, 'PART', '', ?, 2)"),
             {key.CO, key.Branch, key.TillNo, key.TxTp, key.DocNo, QString::fromLatin1(text1)});
    access(56, "Y");
    standOn(recIdOf(QStringLiteral("MILK")));
    dialogs.answerNext(true);
    entry().DeleteLine();
    EXPECT_EQ(order(), QStringList{QStringLiteral("BREAD")});
    EXPECT_EQ(column(QStringLiteral("SELECT StockCode FROM TempSerials")), QStringList{QStringLiteral("BREAD")});
    EXPECT_EQ(column(QStringLiteral("SELECT Text1 FROM TempComboDetails")), QStringList{QStringLiteral("CB2")});
}

TEST_F(LineMaintenance, AValueAddedServiceLinePrintsItsVoucherAndTakesItsAuditRow)
{
    CapturePrinter capture;
    ASSERT_TRUE(capture.isListening());
    // The session prints to the capturing printer, so the voucher can be read back. It is set
    // before the deletion that prints.
    Glob().SessionPrinter = capture.destination();
    startSale();
    addLine(QStringLiteral("MILK"), 1);
    // The voucher's text travels in base64 inside the PrintString of the line's JSON notes. The
    // job captured at the end must hold the plain text, so the deletion has to decode it.
    const QString text = QString::fromLatin1(QByteArray("VOUCHER 123-456").toBase64());
    // The SAPDocNo flags make this a value added service line. CreditNoteReason carries RA-9,
    // which is also the text of the audit row that goes with it.
    exec(QStringLiteral(
             "UPDATE TempDetails SET SAPDocNo = 'NN022NNNNRNNNNNNNNNN', CreditNoteReason = 'RA-9', LineNotes = ?"),
         {QStringLiteral("{\"PrintString\":\"%1\"}").arg(text)});
    exec(QStringLiteral(
             "INSERT INTO SysAudit (CO, Branch, ModCode, FormCode, NewText) VALUES (?, ?, 'TIL', 'POSCSH', 'RA-9')"),
         {Glob().SessionCO, Glob().SessionBranch});
    // A second audit row with the same company, branch and form but another reference. It must
    // stay, so the reference has to be part of the match.
    exec(QStringLiteral(
             "INSERT INTO SysAudit (CO, Branch, ModCode, FormCode, NewText) VALUES (?, ?, 'TIL', 'POSCSH', 'RA-8')"),
         {Glob().SessionCO, Glob().SessionBranch});
    access(56, "Y");
    standOn(recIdOf(QStringLiteral("MILK")));
    dialogs.answerNext(true);
    entry().DeleteLine();
    EXPECT_EQ(lineCount(), 0);
    EXPECT_EQ(voids(), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT NewText FROM SysAudit")), QStringList{QStringLiteral("RA-8")});
    // The job arrives over a connection, so the test waits for it before reading the first entry
    // of the list.
    ASSERT_TRUE(capture.waitForJobs(1));
    EXPECT_TRUE(capture.jobs().first().contains("VOUCHER 123-456"));
}

TEST_F(LineMaintenance, AValueAddedServiceLineWithoutNotesIsDeletedWithoutPrinting)
{
    CapturePrinter capture;
    ASSERT_TRUE(capture.isListening());
    Glob().SessionPrinter = capture.destination();
    startSale();
    addLine(QStringLiteral("MILK"), 1);
    // The notes are no JSON, so there is no voucher to print. The deletion must still go through
    // and record its void.
    exec(QStringLiteral(
        "UPDATE TempDetails SET SAPDocNo = 'NN022NNNNRNNNNNNNNNN', CreditNoteReason = 'RA-9', LineNotes = 'not json'"));
    access(56, "Y");
    standOn(recIdOf(QStringLiteral("MILK")));
    dialogs.answerNext(true);
    entry().DeleteLine();
    EXPECT_EQ(lineCount(), 0);
    EXPECT_EQ(voids(), 1);
    // Counts connections, not jobs, so even an empty job sent to the printer would fail here.
    EXPECT_EQ(capture.connectionCount(), 0);
}

// ---- contract free lines ----

class ContractFreeLines : public LineMaintenance, public ::testing::WithParamInterface<const char*> {};

// Two main lines earn the same gift, so deleting by the gift's code or by the document would take
// too much. Only the marker with the main line's RecID separates the two free lines.
TEST_P(ContractFreeLines, DeletingAMainLineTakesOnlyItsOwnFreeLine)
{
    const QString code = QString::fromLatin1(GetParam());
    startSale();
    // Loyalty contracts price only a member's sale.
    if (code == QLatin1String("INFIN"))
        CurrentDocument().Loyalty.LoyaltyField1 = QStringLiteral("6001000123");
    contractLine(QStringLiteral("MAINA"), 3, code, QStringLiteral("P1"));
    contractLine(QStringLiteral("MAINB"), 6, code, QStringLiteral("P2"));
    const int a = recIdOf(QStringLiteral("MAINA"));
    const int b = recIdOf(QStringLiteral("MAINB"));
    // One gift for every 3 bought: 3 of MAINA earn 1 and 6 of MAINB earn 2.
    ASSERT_EQ(freeLines(), (QStringList{marker(QStringLiteral("MAINA"), a) + QStringLiteral(" 1"),
                                        marker(QStringLiteral("MAINB"), b) + QStringLiteral(" 2")}));
    // The main lines are marked as well: X in FreeLineInd and the gift's code in Text2. That mark
    // is what later keeps them from being edited.
    EXPECT_EQ(column(QStringLiteral("SELECT Text2 FROM TempDetails WHERE FreeLineInd = 'X' ORDER BY RecID")),
              (QStringList{QStringLiteral("*FREE* GIFT"), QStringLiteral("*FREE* GIFT")}));
    // Each free line stands directly below the main line it belongs to, not at the end of the
    // sale.
    EXPECT_EQ(order(), (QStringList{QStringLiteral("MAINA"), QStringLiteral("GIFT"), QStringLiteral("MAINB"),
                                    QStringLiteral("GIFT")}));
    EXPECT_EQ(
        column(QStringLiteral("SELECT Description1 FROM TempDetails WHERE FreeLineInd = 'Y' ORDER BY RecID")).value(0),
        QStringLiteral("*FREE* Gift Item"));

    access(56, "Y");
    standOn(a);
    dialogs.answerNext(true);
    entry().DeleteLine();
    EXPECT_EQ(freeLines(), QStringList{marker(QStringLiteral("MAINB"), b) + QStringLiteral(" 2")});
    EXPECT_EQ(voids(), 1) << "the free line is part of its main line's void";
}

// The three contract codes give free goods by the same rule. INFIN differs only in needing the
// loyalty number the test sets before the lines.
INSTANTIATE_TEST_SUITE_P(Codes, ContractFreeLines, ::testing::Values("CONTR", "CONTV", "INFIN"));

TEST_F(LineMaintenance, AFreeLineIsNotDeletedOnItsOwn)
{
    startSale();
    contractLine(QStringLiteral("MAINA"), 3, QStringLiteral("CONTR"), QStringLiteral("P1"));
    access(56, "Y");
    standOn(recIdOf(QStringLiteral("GIFT")));
    // A yes is queued on purpose: the free line must stay even if the clerk would confirm, because
    // it can go only with its main line.
    dialogs.answerNext(true);
    entry().DeleteLine();
    EXPECT_EQ(lineCount(), 2);
    EXPECT_EQ(voids(), 0);
    EXPECT_FALSE(entry().lVoidsAvailable);
}

// The expected quantity is the number of whole steps times the free quantity: 7 bought at 1 per 3
// gives 2 steps, so 2 free.
struct FreeCase {
    double bought, freePer, freeQty;
    double expected; // 0: no free line
};

class FreeQuantities : public LineMaintenance, public ::testing::WithParamInterface<FreeCase> {};

TEST_P(FreeQuantities, FreeGoodsGoByWholeSteps)
{
    const FreeCase c = GetParam();
    startSale();
    contractLine(QStringLiteral("MAINA"), c.bought, QStringLiteral("CONTR"), QStringLiteral("P1"), c.freeQty,
                 c.freePer);
    const QStringList free = freeLines();
    // Without free goods the main line must not be marked either, otherwise it would be refused
    // for editing with nothing free attached to it.
    if (c.expected == 0) {
        EXPECT_TRUE(free.isEmpty());
        EXPECT_EQ(
            column(QStringLiteral("SELECT FreeLineInd FROM TempDetails WHERE StockCode = 'MAINA'")).value(0).trimmed(),
            QString());
    } else {
        ASSERT_EQ(free.size(), 1);
        // The marker contains a blank itself, as in "MAINA [12] 2", so the quantity is taken from
        // after the last one.
        EXPECT_EQ(free.first().section(QLatin1Char(' '), -1), number(c.expected));
        EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT LineTotalIncl FROM TempDetails WHERE FreeLineInd = 'Y'")), 0);
        // A free line brings in nothing but still costs its goods, so its profit is the cost with
        // a minus sign.
        EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT Profit FROM TempDetails WHERE FreeLineInd = 'Y'")),
                         -dbl(QStringLiteral("SELECT TotalCostIncl FROM TempDetails WHERE FreeLineInd = 'Y'")));
    }
}

// 2 is below the first step and 3 is exactly on it; 6 at 2 per 3 makes two steps of 2, so 4. A
// step of 0 must give nothing instead of dividing by zero, and a free quantity of 0 must not leave
// an empty free line.
INSTANTIATE_TEST_SUITE_P(Steps, FreeQuantities,
                         ::testing::Values(FreeCase{7, 3, 1, 2}, FreeCase{2, 3, 1, 0}, FreeCase{3, 3, 1, 1},
                                           FreeCase{6, 3, 2, 4}, FreeCase{5, 0, 1, 0}, FreeCase{9, 3, 0, 0}));

TEST_F(LineMaintenance, ANewQuantityOfTheMainItemReplacesItsFreeLine)
{
    setParam(QStringLiteral("CO"), 23, QStringLiteral("Y")); // a second capture of an item joins the first
    startSale();
    contractLine(QStringLiteral("MAINA"), 3, QStringLiteral("CONTR"), QStringLiteral("P1"));
    ASSERT_EQ(freeLines().size(), 1);
    contractLine(QStringLiteral("MAINA"), 4, QStringLiteral("CONTR"), QStringLiteral("P1"));
    const int main = recIdOf(QStringLiteral("MAINA"));
    // The second capture joins the first, so 3 + 4 = 7 is counted afresh and earns 2. The earlier
    // free line of 1 is replaced; the new goods are not added to it.
    EXPECT_EQ(numbers("Quantity"), (QStringList{QStringLiteral("7"), QStringLiteral("2")}));
    EXPECT_EQ(freeLines(), QStringList{marker(QStringLiteral("MAINA"), main) + QStringLiteral(" 2")});
}

TEST_F(LineMaintenance, AMainLineBelowTheStepLosesItsFreeLine)
{
    startSale();
    contractLine(QStringLiteral("MAINA"), 3, QStringLiteral("CONTR"), QStringLiteral("P1"));
    ASSERT_EQ(freeLines().size(), 1);
    // The main line written again with 2: the free line the 3 earned goes.
    const int main = recIdOf(QStringLiteral("MAINA"));
    // The smaller quantity is written straight to the table, so that CheckContractFreeCodes() can
    // be run alone, without the rest of a line change.
    exec(QStringLiteral("UPDATE TempDetails SET Quantity = 2 WHERE RecID = ?"), {main});
    // The check works on the document's current line and on sUpdRecID, so both have to describe
    // the MAINA row just updated. With 2 bought at 1 per 3 there is no whole step left, and the
    // old free line has to go.
    TDocLineGroup& line = CurrentDocument().Line;
    line.StockCode = QStringLiteral("MAINA");
    line.PromoNo = QStringLiteral("P1");
    line.Quantity = 2;
    entry().sFunction = kChangeLine;
    entry().sUpdRecID = main;
    entry().CheckContractFreeCodes();
    EXPECT_TRUE(freeLines().isEmpty());
    EXPECT_EQ(order(), QStringList{QStringLiteral("MAINA")});
}

TEST_F(LineMaintenance, TheDemoBuildersGetFreeFirelightersWithTheirCharcoalSpeedButton)
{
    userParam(138, QStringLiteral("Y"));
    startSale();
    header().Account = QStringLiteral("BUILD01");
    // The account is changed on an open sale, so the sale is initialised again to load the
    // contracts and speed buttons that belong to it.
    entry().InitialiseSale();
    ASSERT_TRUE(CurrentDocument().PriceContracts.contains(QStringLiteral("CPR003")));
    ASSERT_EQ(view().SpeedButtons[0].caption, QStringLiteral("CHARCOAL x3"));
    // Buttons are numbered from 1 while the view's array starts at 0, so this presses the one
    // checked as SpeedButtons[0]. Its 3 charcoal make one step, which earns one firelighter.
    entry().SpeedButton(1);
    EXPECT_EQ(order(), (QStringList{QStringLiteral("CHARCL"), QStringLiteral("FIRELT")}));
    EXPECT_EQ(freeLines(),
              QStringList{marker(QStringLiteral("CHARCL"), recIdOf(QStringLiteral("CHARCL"))) + QStringLiteral(" 1")});
    EXPECT_EQ(view().Rows.size(), 2);
    EXPECT_EQ(view().Rows.at(1).record.value(QStringLiteral("PromotionCode")).toString(), QStringLiteral("FREEC"));
}

// ---- line changes ----

TEST_F(LineMaintenance, AChangedLineTakesItsNewQuantity)
{
    startSale();
    addLine(QStringLiteral("MILK"), 2);
    addLine(QStringLiteral("BREAD"), 1);
    standOn(recIdOf(QStringLiteral("MILK")));
    entry().ChangeLine();
    EXPECT_EQ(entry().sFunction, kChangeLine);
    EXPECT_EQ(view().Focus, CaptureFocus::Quantity);
    EXPECT_DOUBLE_EQ(view().Quantity.value, 2);
    // The code is closed and deletion is hidden while a line is being changed, so the item stays
    // the same and the row cannot disappear under the change.
    EXPECT_FALSE(view().Code.enabled);
    EXPECT_FALSE(view().fn(SaleFn::DeleteLine).visible);
    EXPECT_EQ(view().BannerTotal, QStringLiteral("23.00"));
    typeQuantity(5);
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("MILK 5 11.5"), QStringLiteral("BREAD 1 23")}));
    // 5 x 11.50 = 57.50 and the bread's 23.00 give 80.50: the header must follow the change.
    // Afterwards the capture is back to adding new lines.
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT TotalIncl FROM TempHeader")), 80.50);
    EXPECT_EQ(entry().sFunction, kNewLine);
}

TEST_F(LineMaintenance, AScaleItemKeepsItsQuantityOnAChange)
{
    startSale();
    addLine(QStringLiteral("MILK"), 2);
    userParam(8, QStringLiteral("Y")); // the price field is open
    // Sold by weight from now on: the weighed quantity of the line stays.
    exec(QStringLiteral("UPDATE STKMaster SET ScaleItem = 'Y' WHERE StockCode = 'MILK'"));
    // The item becomes a scale item only after its line exists, so the line could still be added
    // through the open quantity field. ChangeLine() must go by the stock master as it is now.
    standOn(recIdOf(QStringLiteral("MILK")));
    entry().ChangeLine();
    EXPECT_EQ(entry().sFunction, kChangeLine);
    EXPECT_TRUE(view().Quantity.readOnly);
    EXPECT_FALSE(view().Quantity.tabStop);
    EXPECT_EQ(view().Quantity.colour, QStringLiteral("#ECF4EC"));
    // With the quantity closed, the focus goes on to the price field, which user parameter 8 has
    // opened.
    EXPECT_EQ(view().Focus, CaptureFocus::Price);
}

// One reason a line may not be changed. It comes from the row itself through update or from its
// surroundings through setup. An empty warning stands for the access dialog under setup 1 and for
// a silent refusal in the other cases.
struct Refusal {
    const char* name;
    const char* update; // SQL over the MILK line; empty for none
    const char* warning; // empty: no warning
    int setup; // 1 TIL 55 refused, 2 empties mode, 3 a sales order with its base document
};

class ChangeRefusals : public LineMaintenance, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ChangeRefusals, TheLineIsNotOpenedForChange)
{
    const Refusal c = GetParam();
    startSale();
    addLine(QStringLiteral("MILK"), 2);
    // An empty string means no statement, so its first character is tested before it is run.
    if (*c.update)
        exec(QString::fromLatin1(c.update));
    if (c.setup == 1)
        access(55, "N");
    standOn(recIdOf(QStringLiteral("MILK")));
    // Empties mode is entered after the line is added, since the mode would not have taken milk at
    // all. The line's quantity of 2 is positive, which is what the mode refuses to change.
    if (c.setup == 2)
        entry().EmptiesMode();
    // The document is turned into a sales order made from a quotation, with right 111 granted, so
    // that the base document is what is being tested.
    if (c.setup == 3) {
        access(111, "Y");
        header().TxTp = QStringLiteral("DEBSOR");
        header().BaseType = QStringLiteral("DEBQOT");
        header().BaseRef = QStringLiteral("Q100");
    }
    // The log is emptied after the preparation, so the dialogs checked below come from
    // ChangeLine().
    sfg_ClearDialogLog();
    // The main menu's check that opened the sale passed and left its own right's text behind.
    if (c.setup == 1) {
        // A passing check of another right runs just before the refused one. The dialog must name
        // TIL 55; a text left over from 502 would show up in the log message.
        ASSERT_TRUE(sst_CheckAccess(502));
    }
    entry().ChangeLine();
    EXPECT_NE(entry().sFunction, kChangeLine);
    if (*c.warning) {
        const ShownDialog* shown = ScriptedDialogs::last();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->message.trimmed(), QString::fromLatin1(c.warning));
    } else if (c.setup == 1) {
        const ShownDialog* shown = ScriptedDialogs::last();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->code, QStringLiteral("TIL-55"));
        EXPECT_EQ(shown->program, QStringLiteral("WQM002T"));
        EXPECT_EQ(shown->logMessage, QStringLiteral("User Access: [TIL] 55"));
    } else {
        // Refusals without a warning must stay silent, so any dialog at all fails the case.
        EXPECT_TRUE(sfg_DialogLog().isEmpty());
    }
}

// Free goods are recognised in three ways: the flag Y, a description starting with *FREE*, and the
// flag X on a main line that has them. The updates need no WHERE because the sale holds a single
// line.
INSTANTIATE_TEST_SUITE_P(Cases, ChangeRefusals,
                         ::testing::Values(Refusal{"Vas", "UPDATE TempDetails SET SAPDocNo = 'NN022NNNNBNNNNNNNNNN'",
                                                   "This is a Value Added Services item and cannot be edited.", 0},
                                           Refusal{"FreeLine", "UPDATE TempDetails SET FreeLineInd = 'Y'",
                                                   "This is a free promotional item and cannot be edited.", 0},
                                           Refusal{"FreeText", "UPDATE TempDetails SET Description1 = '*FREE* Milk'",
                                                   "This is a free promotional item and cannot be edited.", 0},
                                           Refusal{"HasFree", "UPDATE TempDetails SET FreeLineInd = 'X'",
                                                   "This item contains free promotional items and cannot be edited.",
                                                   0},
                                           Refusal{"ComboPrice", "UPDATE TempDetails SET StockType = 'G'", "", 0},
                                           Refusal{"Til55", "", "", 1}, Refusal{"EmptiesPositive", "", "", 2},
                                           Refusal{"SalesOrderWithBase", "", "", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineMaintenance, TheFirstChangeOfAnOrderLineGivesItsQuantityBackInTheOrderUnits)
{
    userParam(58, QStringLiteral("N"));
    userParam(51, QStringLiteral("N"));
    userParam(52, QStringLiteral("Y"));
    startSale();
    addLine(QStringLiteral("MILK"), 6);
    // The sale is tied to the order only after the line is added, so adding the line does not
    // change the order's picked quantity set up below.
    Glob().ImportedDocTxTp = QStringLiteral("DEBSOR");
    Glob().ImportedDocNo = QStringLiteral("SO77");
    // Ordered 4 packs of 6, 2 packs picked into this sale.
    insert("ORDDetails", {{"CO", Glob().SessionCO},
                          {"Branch", Glob().DebtorBranch},
                          {"TxTp", "DEBSOR"},
                          {"DocNo", "SO77"},
                          {"LineNo", 10},
                          {"StockCode", "MILK"},
                          {"LinkCode", ""},
                          {"Units", 6},
                          {"Quantity", 4},
                          {"PickQty", 2},
                          {"QtyInvoice", 0}});
    standOn(recIdOf(QStringLiteral("MILK")));
    // The line holds 6 singles and the order counts packs of 6, so opening it for change gives 6 /
    // 6 = 1 pack back and PickQty falls from 2 to 1.
    entry().ChangeLine();
    EXPECT_EQ(entry().sFunction, kChangeLine) << errorCodes().join(QLatin1Char(',')).toStdString();
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT PickQty FROM ORDDetails")), 1) << "6 singles are one pack of 6";
    EXPECT_DOUBLE_EQ(entry().sOrdItemUnits, 6);
    // 4 packs of 6 are 24 singles ordered. One pack is still picked, so 24 - 6 = 18 may be taken
    // by the changed line.
    EXPECT_DOUBLE_EQ(entry().sOrdQtyAvail, 24 - 6);
}

TEST_F(LineMaintenance, AChangeOfALineNotOnTheOrderIsRefusedWithNothingGivenBack)
{
    userParam(58, QStringLiteral("N"));
    userParam(51, QStringLiteral("N"));
    startSale();
    addLine(QStringLiteral("MILK"), 6);
    Glob().ImportedDocTxTp = QStringLiteral("DEBSOR");
    Glob().ImportedDocNo = QStringLiteral("SO77");
    // The order holds BREAD only, so the MILK line has no order row to give its quantity back to.
    insert("ORDDetails", {{"CO", Glob().SessionCO},
                          {"Branch", Glob().DebtorBranch},
                          {"TxTp", "DEBSOR"},
                          {"DocNo", "SO77"},
                          {"LineNo", 10},
                          {"StockCode", "BREAD"},
                          {"LinkCode", ""},
                          {"Units", 1},
                          {"Quantity", 4},
                          {"PickQty", 2},
                          {"QtyInvoice", 0}});
    standOn(recIdOf(QStringLiteral("MILK")));
    entry().ChangeLine();
    EXPECT_NE(entry().sFunction, kChangeLine);
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("002T-005")});
    // The refusal must not touch the order's other rows: the 2 picked for BREAD stay.
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT PickQty FROM ORDDetails")), 2);
}

// ---- title lines ----

TEST_F(LineMaintenance, ATitleLandsBeforeItsLineAndTheLinesAreRenumbered)
{
    startSale();
    addLine(QStringLiteral("MILK"), 1);
    addLine(QStringLiteral("BREAD"), 1);
    addLine(QStringLiteral("MAINA"), 1);
    standOn(recIdOf(QStringLiteral("MAINA")));
    entry().AddTitleLine();
    ASSERT_TRUE(view().TitlePanel.visible);
    EXPECT_EQ(view().TitlePanel.numberCaption, QStringLiteral("Add before Line"));
    // Lines are numbered in tens, so the third line has number 30, and the panel offers it as the
    // place to insert before.
    EXPECT_EQ(view().TitlePanel.lineNo, 30);
    EXPECT_EQ(view().Focus, CaptureFocus::TitleLine1);
    view().TitlePanel.line1 = QStringLiteral("Dairy");
    view().TitlePanel.line2 = QStringLiteral("Fresh");
    entry().TitleLine2Enter();
    EXPECT_FALSE(view().TitlePanel.visible);
    EXPECT_EQ(order(), (QStringList{QStringLiteral("MILK"), QStringLiteral("BREAD"), QStringLiteral("TITLE29"),
                                    QStringLiteral("MAINA")}));
    EXPECT_EQ(numbers("LineNo"),
              (QStringList{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30"), QStringLiteral("40")}));
    EXPECT_EQ(view().Focus, CaptureFocus::Grid);
    EXPECT_EQ(voids(), 0);
}

TEST_F(LineMaintenance, ChangingATitleChangesItsBlockTotalAndATotalIsNotChanged)
{
    startSale();
    addLine(QStringLiteral("MILK"), 1);
    addLine(QStringLiteral("BREAD"), 1);
    standOn(recIdOf(QStringLiteral("MILK")));
    entry().AddTitleLine();
    view().TitlePanel.line1 = QStringLiteral("Breakfast");
    entry().TitleLine2Enter();
    standOn(recIdOf(QStringLiteral("BREAD")));
    entry().EndTitleBlock();
    ASSERT_EQ(titles(), (QStringList{QStringLiteral("Breakfast"), QStringLiteral("--TOTAL-- Breakfast")}));
    EXPECT_EQ(order().last(), QStringLiteral("TITLE34"));

    // A block total itself cannot be changed.
    const QString totalId =
        column(
            QStringLiteral("SELECT CAST(RecID AS VARCHAR(20)) FROM TempDetails WHERE Description1 LIKE '--TOTAL--%'"))
            .value(0);
    standOn(totalId.toInt());
    entry().ChangeLine();
    // A total takes its text from its title, so ChangeLine() must not open the panel on it. The
    // title itself is opened below.
    EXPECT_FALSE(view().TitlePanel.visible);

    const QString titleId =
        column(QStringLiteral("SELECT CAST(RecID AS VARCHAR(20)) FROM TempDetails WHERE Description1 = 'Breakfast'"))
            .value(0);
    standOn(titleId.toInt());
    entry().ChangeLine();
    ASSERT_TRUE(view().TitlePanel.visible);
    EXPECT_EQ(view().TitlePanel.numberCaption, QStringLiteral("Line Number"));
    EXPECT_EQ(view().TitlePanel.line1, QStringLiteral("Breakfast"));
    // A separate function from kChangeLine, so that confirming the panel rewrites this title
    // instead of adding another.
    EXPECT_EQ(entry().sFunction, kChangeTitle);
    view().TitlePanel.line1 = QStringLiteral("Morning");
    view().TitlePanel.line2 = QStringLiteral("Early");
    entry().TitleLine2Enter();
    // The block's total is found through its title and renamed in the same step; otherwise the two
    // would no longer belong together.
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Morning"), QStringLiteral("--TOTAL-- Morning")}));
    EXPECT_EQ(column(QStringLiteral("SELECT Description2 FROM TempDetails WHERE Description1 = 'Morning'")),
              QStringList{QStringLiteral("Early")});

    // A title added right after the change is a new title.
    standOn(recIdOf(QStringLiteral("BREAD")));
    // The change of title must be over by now. If its function were still set, Bakery would
    // overwrite Morning instead of becoming a title of its own.
    entry().AddTitleLine();
    view().TitlePanel.line1 = QStringLiteral("Bakery");
    entry().TitleLine2Enter();
    EXPECT_EQ(titles(),
              (QStringList{QStringLiteral("Morning"), QStringLiteral("Bakery"), QStringLiteral("--TOTAL-- Morning")}));
}

TEST_F(LineMaintenance, EndTitleBlockWithoutATitleAboveDoesNothing)
{
    startSale();
    addLine(QStringLiteral("MILK"), 1);
    addLine(QStringLiteral("BREAD"), 1);
    standOn(recIdOf(QStringLiteral("BREAD")));
    entry().AddTitleLine();
    view().TitlePanel.line1 = QStringLiteral("Below");
    entry().TitleLine2Enter();
    // The only title stands before BREAD, so it is below MILK. A block is closed by the nearest
    // title above the line, and here there is none.
    standOn(recIdOf(QStringLiteral("MILK")));
    entry().EndTitleBlock();
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Below")});
}

TEST_F(LineMaintenance, ALineTakesANewNumber)
{
    startSale();
    addLine(QStringLiteral("MILK"), 1);
    addLine(QStringLiteral("BREAD"), 1);
    addLine(QStringLiteral("MAINA"), 1);
    standOn(recIdOf(QStringLiteral("MAINA")));
    entry().ChangeLineNumber();
    ASSERT_TRUE(view().TitlePanel.visible);
    EXPECT_EQ(view().TitlePanel.numberCaption, QStringLiteral("New Line No."));
    // 5 is below the first line's 10, so MAINA moves to the top. This panel is confirmed from its
    // number field, not from the second title line.
    view().TitlePanel.lineNo = 5;
    entry().TitleLineNoEnter();
    EXPECT_FALSE(view().TitlePanel.visible);
    EXPECT_EQ(order(), (QStringList{QStringLiteral("MAINA"), QStringLiteral("MILK"), QStringLiteral("BREAD")}));
    // The selection is held by RecID, so it stays on the moved line although its position and
    // number have changed.
    EXPECT_EQ(view().CurrentRecId, recIdOf(QStringLiteral("MAINA")));
}

// ---- the working header's totals ----

// Each committed line change leaves the working header's totals as its lines give them, in
// the change's own commit: a till that dies right after it leaves a header that agrees.
struct HeaderCase {
    const char* name;
    // Takes the base fixture because the derived one is declared below and needs this struct as
    // its parameter type. The lambdas capture nothing and so convert to this plain function
    // pointer.
    void (*change)(LineMaintenance&);
};

// The actions are public so that the lambdas in the case list, which are not members, can call
// them.
class TheWorkingHeaderFollows : public LineMaintenance, public ::testing::WithParamInterface<HeaderCase> {
public:
    void deleteLine(const char* code)
    {
        access(56, "Y");
        standOn(recIdOf(QString::fromLatin1(code)));
        dialogs.answerNext(true);
        entry().DeleteLine();
    }
    void add() { addLine(QStringLiteral("CRATE"), 2); }
    void changeQuantity()
    {
        standOn(recIdOf(QStringLiteral("MILK")));
        entry().ChangeLine();
        typeQuantity(5);
    }
    // The header as "lines/total" and the same from the lines.
    QString header()
    {
        // Within this class header() is this text and hides the document header that the other
        // tests reach by the same name.
        return column(QStringLiteral("SELECT CAST(DetailLines AS VARCHAR(10)) || '/' || CAST(TotalIncl AS VARCHAR(20)) "
                                     "FROM TempHeader"))
            .value(0);
    }
    QString fromLines()
    {
        // Title rows, StockType H, carry no goods and are left out of the count. The result has
        // the same "lines/total" form as header().
        TillQuery q(
            QStringLiteral("SELECT COUNT(*), COALESCE(SUM(LineTotalIncl), 0) FROM TempDetails WHERE StockType <> 'H'"),
            {});
        EXPECT_TRUE(q.open()) << q.error().toStdString();
        EXPECT_TRUE(q.next());
        return QStringLiteral("%1/%2").arg(q.value(0).toInt()).arg(number(q.value(1).toDouble()));
    }
};

TEST_P(TheWorkingHeaderFollows, EveryCommittedLineChangeInItsOwnCommit)
{
    startSale();
    addLine(QStringLiteral("MILK"), 2);
    addLine(QStringLiteral("BREAD"), 1);
    // The contract line earns a free line, so deleting MAINA removes two rows and the header has
    // to lose both in one step.
    contractLine(QStringLiteral("MAINA"), 3, QStringLiteral("CONTR"), QStringLiteral("P1"));
    ASSERT_EQ(freeLines().size(), 1);
    const QStringList before = lines();
    int commits = 0;
    // Counts the statements that are exactly COMMIT. The tap refers to a local counter and is
    // taken off right after the change, so the reads that follow are not counted.
    sfg_SetStatementTap(tData(),
                        [&commits](const SqlStatement& s) { commits += s.sql() == QLatin1String("COMMIT") ? 1 : 0; });
    GetParam().change(*this);
    sfg_SetStatementTap(tData(), {});
    // A change that did nothing would leave the header in agreement too, so the lines must differ
    // before the totals mean anything.
    ASSERT_NE(lines(), before) << "the change was made";
    const QString held = header();
    // The database may write the total with trailing zeros, so that part goes through number()
    // before the comparison; the line count is used as it is.
    EXPECT_EQ(held.section(QLatin1Char('/'), 0, 0) + QLatin1Char('/') +
                  number(held.section(QLatin1Char('/'), 1).toDouble()),
              fromLines());
    if (!testOnPostgres()) {
        // A single commit means the lines and the header's totals were saved together. With two,
        // there would be a moment when the header disagrees with its lines.
        EXPECT_EQ(commits, 1);
    }
}

// The casts hold because the test passes itself as the argument, and it is an instance of
// TheWorkingHeaderFollows.
INSTANTIATE_TEST_SUITE_P(
    Changes, TheWorkingHeaderFollows,
    ::testing::Values(
        HeaderCase{"Add", [](LineMaintenance& t) { static_cast<TheWorkingHeaderFollows&>(t).add(); }},
        HeaderCase{"Delete", [](LineMaintenance& t) { static_cast<TheWorkingHeaderFollows&>(t).deleteLine("BREAD"); }},
        HeaderCase{"DeleteAMainLineWithItsFreeLine",
                   [](LineMaintenance& t) { static_cast<TheWorkingHeaderFollows&>(t).deleteLine("MAINA"); }},
        HeaderCase{"Quantity", [](LineMaintenance& t) { static_cast<TheWorkingHeaderFollows&>(t).changeQuantity(); }}),
    [](const ::testing::TestParamInfo<HeaderCase>& i) { return std::string(i.param.name); });

} // namespace
