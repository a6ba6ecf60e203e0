/*
 * Opens the modal price viewer on prepared database rows and checks which price rows it shows, in
 * what order, and what it leaves untouched. A handler registered for the form copies its grid and
 * labels into fixture members while it is open, then closes it, so the tests assert on those
 * copies after the modal call has returned. Prices are prepared first, then a document is opened,
 * then the viewer is run. Column numbers used as bare indexes in the tests are pinned by the last
 * test, which calls the formatting functions directly without a form or database.
 */
#include "StockTestEnv.h"

#include "stock/PriceView.h"
#include "stock/screens/WQM007T.h"

#include <QLabel>
#include <QLocale>
#include <QTableWidget>

using namespace till;
using namespace till::test;

namespace {

// Googletest builds a new fixture object for each test, so the handler registration and the
// captured values start afresh each time. Within one test, view() can be called repeatedly, and
// the members then describe the latest viewer that opened.
class PriceView : public StockTest {
protected:
    // Opens the viewer for the codes; `drive` reads it while it is open (not called when
    // the viewer closes by itself).
    void view(const QString& stockCode, const QString& linkCode = QString(),
              std::function<void(TfrmWQM007T&)> drive = {})
    {
        // Cleared before the form runs, so a viewer that closes by itself leaves false and an
        // empty list instead of the previous call's result. The label and description are not
        // cleared, so check `opened` before relying on them.
        opened = false;
        rows.clear();
        m_drive = std::move(drive);
        // Registered once per fixture. The lambda captures `this` and reads m_drive when it runs,
        // so a later view() call changes the callback without registering again.
        if (!m_handled) {
            m_handled = true;
            screens.on<TfrmWQM007T>([this](TfrmWQM007T& f) {
                opened = true;
                for (int r = 0; r < f.grdPricing->rowCount(); ++r) {
                    QStringList cells;
                    // Copies the cells as displayed text, so expectations compare formatted
                    // strings such as "21.73". Each cell must hold an item, because the pointer is
                    // used without a check.
                    for (int c = 0; c < f.grdPricing->columnCount(); ++c)
                        cells << f.grdPricing->item(r, c)->text();
                    rows << cells;
                }
                label = f.lblCprCnt->text();
                description1 = f.edDescription1->text();
                if (m_drive)
                    m_drive(f);
                // Comes last because the grid, the labels and `drive` all need the form still
                // open.
                f.btnClose->click();
            });
        }
        TfrmWQM007T form;
        // Both codes are filled in before the modal run, so they are already there when the form
        // opens.
        form.edStockCode->setText(stockCode);
        form.edLinkCode->setText(linkCode);
        ui::execModal(form);
    }
    // Code and priority of each row shown.
    QStringList codesShown() const
    {
        QStringList out;
        // Column 27 is the price's code and column 0 its priority, giving texts such as "DDEAL 1".
        // Row order is kept, so an index in this list is also an index into `rows`.
        for (const QStringList& r : rows)
            out << r[27] + QLatin1Char(' ') + r[0];
        return out;
    }
    // Set only by the handler; false after view() means the handler did not run for that call.
    bool opened = false;
    QList<QStringList> rows;
    QString label;
    QString description1;

private:
    std::function<void(TfrmWQM007T&)> m_drive;
    bool m_handled = false;
};

TEST_F(PriceView, CustomerWithoutPricingRulesSeesTheDefaultPrice)
{
    openDocument();
    view(QStringLiteral("SUGAR1"));
    ASSERT_TRUE(opened);
    ASSERT_EQ(rows.size(), 1);
    const QStringList& r = rows.first();
    EXPECT_EQ(r[0], QStringLiteral("9"));
    EXPECT_EQ(r[27], QStringLiteral("DEFLT"));
    EXPECT_EQ(r[2], QStringLiteral("21.73"));
    EXPECT_EQ(r[3], QStringLiteral("24.99"));
    EXPECT_EQ(r[4], QStringLiteral("0.01"));
    EXPECT_EQ(r[5], QStringLiteral("999,999.00"));
    EXPECT_EQ(r[6], QStringLiteral("1.00"));
    // The effective price equals the exclusive price in column 2, not the inclusive 24.99 in
    // column 3.
    EXPECT_EQ(r[31], QStringLiteral("21.73"));
    EXPECT_EQ(description1, QStringLiteral("White Sugar 1kg"));
    // The company's everyone-contract is loaded for the cash customer: its one detail row.
    EXPECT_EQ(label, QStringLiteral("Lines on Promotion : 1"));
}

TEST_F(PriceView, WithoutContractsTheLabelKeepsItsText)
{
    // Deleted before the document is opened, since the contracts under test are those held by the
    // open document; the assertion below confirms that none were loaded.
    exec(QStringLiteral("DELETE FROM STKCPRHdr"));
    openDocument();
    ASSERT_TRUE(CurrentDocument().PriceContracts.isEmpty());
    view(QStringLiteral("MILK2L"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(rows.size(), 1);
    // No number is appended when there are no contracts, not even a zero.
    EXPECT_EQ(label, QStringLiteral("Lines on Promotion :"));
}

TEST_F(PriceView, CheapestFirstAndEqualPricesByPriority)
{
    // The deal costs what the default costs; the deal was added after the default, but its
    // priority (1) comes before the default's (9).
    setParam(QStringLiteral("CO"), 67, QStringLiteral("N"));
    exec(QStringLiteral("UPDATE DEBDeals SET PriceExcl = ?, PriceIncl = ? WHERE DealNo = ?"),
         {92.0, 105.8, QStringLiteral("DL0001")});
    openDocument(QStringLiteral("BUILD01"), QStringLiteral("POSASL"));
    view(QStringLiteral("CEMENT"));
    // With equal prices the priority decides, 1 before 9. Sorting by price alone could leave the
    // rows in the order they were added and fail here.
    EXPECT_EQ(codesShown(), (QStringList{"DDEAL 1", "DEFLT 9"}));

    // A cheaper default comes first whatever its priority.
    exec(QStringLiteral("UPDATE DEBDeals SET PriceExcl = ?, PriceIncl = ? WHERE DealNo = ?"),
         {95.0, 109.25, QStringLiteral("DL0001")});
    exec(QStringLiteral("UPDATE STKPrice SET Excl = ?, Incl = ? WHERE StockCode = ? AND PriceCode = ?"),
         {90.0, 103.5, QStringLiteral("CEMENT"), QStringLiteral("P2")});
    // Opened again so that the second view works from a document opened after both prices changed.
    // The default is now 90.00 against the deal's 95.00, so price outranks priority and the order
    // flips.
    openDocument(QStringLiteral("BUILD01"), QStringLiteral("POSASL"));
    view(QStringLiteral("CEMENT"));
    EXPECT_EQ(codesShown(), (QStringList{"DEFLT 9", "DDEAL 1"}));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][31], QStringLiteral("90.00"));
    EXPECT_EQ(rows[1][31], QStringLiteral("95.00"));
    // For a deal row, the promotion number column carries the deal number, and column 7 marks the
    // row as a debtor deal.
    EXPECT_EQ(rows[1][21], QStringLiteral("DL0001"));
    EXPECT_EQ(rows[1][7], QStringLiteral("Y"));
}

// As text "100.00" would sort before "9.50", because '1' precedes '9'. The two prices have
// different digit counts so that a text sort gives the wrong order.
TEST_F(PriceView, PricesAreSortedAsNumbers)
{
    // 100.00 after 9.50, as amounts and not as texts.
    addItem(QStringLiteral("CHEAP"), QString());
    insert("STKPrice", {{"CO", "01"},
                        {"Branch", "001"},
                        {"StockCode", "CHEAP"},
                        {"LinkCode", ""},
                        {"PriceCode", "01"},
                        {"FromDate", "2024/01/01"},
                        {"Excl", 100.0},
                        {"Incl", 115.0}});
    // The deal belongs to account BUILD01, so the document below has to be opened for that account
    // for the deal to appear beside the default price.
    insert("DEBDeals", {{"CO", "01"},
                        {"Branch", "001"},
                        {"Account", "BUILD01"},
                        {"StockCode", "CHEAP"},
                        {"LinkCode", ""},
                        {"DealNo", "DL0002"},
                        {"PriceExcl", 9.5},
                        {"PriceIncl", 10.93},
                        {"FromDate", "2024/01/01"},
                        {"ToDate", "2099/12/31"},
                        {"MinimumBuy", 1.0}});
    openDocument(QStringLiteral("BUILD01"), QStringLiteral("POSASL"));
    view(QStringLiteral("CHEAP"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][31], QStringLiteral("9.50"));
    EXPECT_EQ(rows[1][31], QStringLiteral("100.00"));
}

// One refused item and the error code expected for it. `name` becomes part of the test's name, so
// it must be unique among the cases and hold only characters googletest accepts there.
struct RefusedCase {
    const char* name;
    const char* stockCode;
    const char* linkCode;
    const char* code;
};

// Adds the parameter to the existing fixture through WithParamInterface, so view() and the
// captured members stay available to the parameterised test.
class RefusedItem : public PriceView, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedItem, ClosesTheViewerAfterItsDialog)
{
    // Added for each case, although only the "Archived" case looks it up; the other two use their
    // own codes.
    addItem(QStringLiteral("OLD"), QString(), {{"Status", "X"}});
    openDocument();
    const RefusedCase& c = GetParam();
    view(QString::fromLatin1(c.stockCode), QString::fromLatin1(c.linkCode));
    EXPECT_FALSE(opened);
    EXPECT_EQ(lastErrorCode(), QString::fromLatin1(c.code));
}

// The lambda names each case after its `name`, so a failure reads as
// Cases/RefusedItem.ClosesTheViewerAfterItsDialog/Archived instead of ending in an index.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedItem,
                         ::testing::Values(RefusedCase{"Archived", "OLD", "", "GSD-005"},
                                           RefusedCase{"Parent", "TSHIRT", "", "GSD-003"},
                                           RefusedCase{"Unknown", "NOSUCH", "", "GSD-001"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PriceView, TheLineBeingCapturedSurvives)
{
    openDocument();
    ASSERT_TRUE(load(QStringLiteral("MILK2L")));
    // Set after the load and before the snapshots, so the later check for 3 covers a value entered
    // on the line as well as those the load filled in.
    line().Quantity = 3;
    line().Supervisor = QString();
    // Taken by value: a reference to the live line would follow any change made by the viewer and
    // the comparisons would always agree.
    const TDocLineGroup before = line();
    const TDocHeaderGroup headerBefore = header();
    const QStringList gridBefore = candidates();
    const TStockRequest requestBefore = StockRequest();
    const double pricingQty = spg_State().PricingQty;

    // A different item from the one on the line. The description check below shows that the viewer
    // really loaded it, so the unchanged line is not just the result of nothing having happened.
    view(QStringLiteral("CEMENT"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(description1, QStringLiteral("Cement 50kg"));

    const TDocLineGroup& after = line();
    EXPECT_EQ(after.StockCode, QStringLiteral("MILK2L"));
    EXPECT_EQ(after.Description1, before.Description1);
    EXPECT_DOUBLE_EQ(after.Quantity, 3);
    EXPECT_DOUBLE_EQ(after.PriceExcl, before.PriceExcl);
    EXPECT_DOUBLE_EQ(after.PriceIncl, before.PriceIncl);
    EXPECT_DOUBLE_EQ(after.CostExcl, before.CostExcl);
    EXPECT_EQ(after.Barcode, before.Barcode);
    EXPECT_EQ(after.PromotionCode, before.PromotionCode);
    EXPECT_EQ(header().Account, headerBefore.Account);
    EXPECT_EQ(header().Supervisor, headerBefore.Supervisor);
    EXPECT_EQ(candidates(), gridBefore);
    EXPECT_EQ(StockRequest().StockCode, requestBefore.StockCode);
    EXPECT_EQ(spg_State().PricingQty, pricingQty);

    // A refused item puts everything back too.
    addItem(QStringLiteral("OLD"), QString(), {{"Status", "X"}});
    // Runs on the same document and is compared with the same first snapshot, so it covers the
    // path where the viewer closes before showing anything.
    view(QStringLiteral("OLD"));
    EXPECT_FALSE(opened);
    EXPECT_EQ(line().StockCode, QStringLiteral("MILK2L"));
    EXPECT_DOUBLE_EQ(line().Quantity, 3);
    EXPECT_EQ(candidates(), gridBefore);
}

TEST_F(PriceView, ASplitPackOnTheLineDoesNotColourTheItemsPrices)
{
    openDocument();
    line().SplitCode = 800006;
    line().SplitUnits = 6;
    view(QStringLiteral("COLA330"), QStringLiteral("1"));
    ASSERT_TRUE(opened);
    // A split pack's line would get no grid at all.
    const qsizetype deflt = codesShown().indexOf(QStringLiteral("DEFLT 9"));
    // indexOf gives -1 when the default row is absent; stopping here keeps `deflt` from being used
    // as an invalid row index, and the message lists the codes that were shown.
    ASSERT_GE(deflt, 0) << codesShown().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(rows[deflt][2], QStringLiteral("9.52"));
    EXPECT_EQ(line().SplitCode, 800006);
}

TEST(PriceViewColumns, EveryFieldInItsColumnWhateverTheLocale)
{
    // The default locale is process-wide, so it is saved here and put back right after the texts
    // are built, before any expectation. German formatting would give a decimal comma, which the
    // expected texts must not show.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TPriceGridItem c;
    c.Priority = 3;
    c.Description = QStringLiteral("Contract");
    c.PriceExcl = 1234.5;
    // The nearest double lies just below 1419.675, so two decimals give "1419.67" and not
    // "1419.68".
    c.PriceIncl = 1419.675;
    c.FromQty = 2;
    // Large enough to show grouping: quantities get thousands separators ("1,000,000.00"), while
    // prices do not ("1234.50").
    c.ToQty = 1000000;
    c.MinBuy = 4;
    c.DebDeal = QStringLiteral("N");
    c.PromoCode = QStringLiteral("PC");
    c.PriceCode = QStringLiteral("01");
    c.ValidFrom = QStringLiteral("2026/01/01");
    c.ValidTo = QStringLiteral("2026/12/31");
    c.DiscP = 5;
    c.DiscV = 6;
    c.MaxDiscP = 7;
    c.MaxDiscV = 8;
    c.FreeStockCode = QStringLiteral("FREE");
    c.FreeLinkCode = QStringLiteral("FL");
    c.FreeDescr = QStringLiteral("Free one");
    c.FreeQty = 1;
    c.FreePer = 10;
    c.PromoNo = QStringLiteral("CPR9");
    c.BranchPrice = QStringLiteral("BP");
    c.MaxPerCust = 12;
    c.SaleQty = 13;
    c.FromTime = QStringLiteral("08:00:00");
    c.ToTime = QStringLiteral("17:00:00");
    c.Code = QStringLiteral("CONTR");
    c.DealDate = QStringLiteral("2026/05/01");
    c.DealTime = QStringLiteral("10:00:00");
    c.DealUser = QStringLiteral("ADMIN");
    c.EffectivePrice = 1234.5;
    c.ScaleContract = QStringLiteral("Y");
    QStringList cells, headers;
    // Runs over the full column count, so adding, removing or moving a column breaks the expected
    // lists of 33 entries and signals that the bare indexes in the other tests need checking too.
    for (int i = 0; i < kPriceViewColumns; ++i) {
        cells << spv_CellText(c, i);
        headers << spv_ColumnHeader(i);
    }
    QLocale::setDefault(before);
    EXPECT_EQ(cells,
              (QStringList{"3",          "Contract", "1234.50", "1419.67",    "2.00",       "1,000,000.00", "4.00",
                           "N",          "PC",       "01",      "2026/01/01", "2026/12/31", "5.00",         "6.00",
                           "7.00",       "8.00",     "FREE",    "FL",         "Free one",   "1.00",         "10.00",
                           "CPR9",       "BP",       "12.00",   "13.00",      "08:00:00",   "17:00:00",     "CONTR",
                           "2026/05/01", "10:00:00", "ADMIN",   "1234.50",    "Y"}));
    EXPECT_EQ(headers, (QStringList{"Prty",       "Description",     "Price Excl",   "Price Incl",    "From Qty",
                                    "To Qty",     "Min.Buy",         "Deb.Deal",     "Promo.Code",    "Pr.Code",
                                    "Valid From", "Valid To",        "Disc.P",       "Disc.V",        "Max.DiscP",
                                    "Max.DiscV",  "Free St.Code",    "Free L.Code",  "Free Descr.#1", "Free Qty",
                                    "Free Per",   "Promo No",        "Branch Price", "Max/Cust",      "Sale.Qty",
                                    "From Time",  "To Time",         "Code",         "DealDate",      "DealTime",
                                    "DealUser",   "Effective Price", "ScaleContract"}));
    // The mask drops any vertical alignment flags, so only the horizontal part is compared:
    // priority centred, amounts such as the effective price right, and the description left.
    EXPECT_EQ(spv_ColumnAlignment(0) & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(spv_ColumnAlignment(31) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(spv_ColumnAlignment(1) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

} // namespace
