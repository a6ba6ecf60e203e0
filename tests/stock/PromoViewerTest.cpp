/*
 * Opens the combo and variant promotion grid dialogs and checks their captions, cell texts, layout
 * picture and ways of closing. The rows come from lists in the Glob() globals, which the tests
 * fill before they construct a form. A test then gives run() a look step and a close step; run()
 * installs a modal handler that shows the dialog, calls both and reports how it ended. The handler
 * is global, so the fixture removes it after the test.
 */
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "stock/PromoTestEnv.h"
#include "stock/screens/WQM008T.h"
#include "stock/screens/WQM009T.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <functional>

namespace till::test {
namespace {

// A cell that never got an item reads as an empty string, because item() returns null for it. Rows
// with unset cells can so be compared as plain lists.
QStringList rowTexts(const QTableWidget* grid, int row)
{
    QStringList texts;
    for (int c = 0; c < grid->columnCount(); ++c)
        texts << (grid->item(row, c) ? grid->item(row, c)->text() : QString());
    return texts;
}

// Only empty texts count as blank: a cell holding a single space makes this false, while cells
// without an item pass.
bool blankRow(const QTableWidget* grid, int row)
{
    for (const QString& t : rowTexts(grid, row))
        if (!t.isEmpty())
            return false;
    return true;
}

// The header items are read without a null test, so a grid passed here needs a caption set on each
// of its columns.
QStringList captions(const QTableWidget* grid)
{
    QStringList texts;
    for (int c = 0; c < grid->columnCount(); ++c)
        texts << grid->horizontalHeaderItem(c)->text();
    return texts;
}

class PromoViewerTest : public TillTest {
protected:
    void TearDown() override
    {
        // The handler holds references to locals of run(), which are gone once run() returns. It
        // is dropped before the base class tears down, so that no later modal form can call it.
        ui::setModalHandler(nullptr);
        TillTest::TearDown();
    }
    // Runs the form modally; `look` sees it shown, then `close` ends it as the cashier would.
    template <class Form>
    int run(Form& form, const std::function<void(Form&)>& look, const std::function<void(Form&)>& close)
    {
        bool looked = false;
        ui::setModalHandler([&](QDialog& d) {
            d.show();
            // Delivers the pending show events, so that `look` meets a form that has been laid out
            // and `close` can send it mouse and key input.
            QCoreApplication::processEvents();
            look(form);
            looked = true;
            close(form);
            QCoreApplication::processEvents();
            // A close step that works has hidden the dialog by now. One that is still visible is
            // rejected here to end it, and reported as -1, a value that differs from both
            // QDialog::Rejected (0) and QDialog::Accepted (1).
            const bool stillOpen = d.isVisible();
            if (stillOpen)
                d.reject();
            return stillOpen ? -1 : d.result();
        });
        const int result = ui::execModal(form);
        // The expectations sit inside `look`, so a handler that was never called would otherwise
        // let the test pass without checking anything.
        EXPECT_TRUE(looked);
        return result;
    }
    static void clickClose(QDialog& form, QPushButton* button)
    {
        Q_UNUSED(form);
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

// With empty combo lists the three grids still keep one row, unlike the variant grid, which then
// has none.
TEST_F(PromoViewerTest, ComboGridsBeforeAnyRunShowOneBlankRowEach)
{
    TfrmWQM008T form;
    EXPECT_EQ(form.windowTitle(), "Combo Promotion Grids");
    EXPECT_EQ(form.statusBar()->panelText(0), "WQM008T");
    const int result = run<TfrmWQM008T>(
        form,
        [](TfrmWQM008T& f) {
            // The row count is asserted before blankRow() is asked, since item() gives null for a
            // missing row too and blankRow() would accept it.
            for (QTableWidget* g : {f.grdHeader, f.grdDetl, f.grdAlloc}) {
                ASSERT_EQ(g->rowCount(), 1) << g->objectName().toStdString();
                EXPECT_TRUE(blankRow(g, 0));
            }
            EXPECT_EQ(captions(f.grdHeader), (QStringList{"ComboNo", "Description", "MaxCust", "QtySold", "SellExcl",
                                                          "SellIncl", "CostExcl", "CostIncl", "Status"}));
            EXPECT_EQ(captions(f.grdDetl),
                      (QStringList{"ComboNo", "StockCode", "LinkCode", "Var.Code", "Description", "ComboQty", "SoldQty",
                                   "CostExcl", "CostIncl", "TotCostEx", "TotCostIn", "PercOfTotal"}));
            EXPECT_EQ(captions(f.grdAlloc), (QStringList{"RecID", "StockCode", "LinkCode", "Var.Code", "Description",
                                                         "Quantity", "SoldQty", "AllocNow"}));
        },
        [](TfrmWQM008T& f) { QTest::mouseClick(f.btnClose, Qt::LeftButton); });
    EXPECT_EQ(result, QDialog::Accepted);
}

TEST_F(PromoViewerTest, ComboGridsShowTheListsWithTheirFormats)
{
    SysGlobals& g = Glob();
    // The values follow the order of the item's fields: MaxCust 2 is shown as "2" but QtySold 2 as
    // "2.00", and 1234.5 becomes "1,234.50". The grid ends with the status "9"; the last field,
    // "N", has no column.
    g.ComboHdrList.append({7, QStringLiteral("Shirt and tie"), 2, 2, 1234.5, 1419.68, 600, 690, QStringLiteral("9"),
                           QStringLiteral("N")});
    g.ComboHdrList.append(
        {8, QStringLiteral("Socks"), 999, 0, 10, 11.5, 1, 1.15, QStringLiteral("0"), QStringLiteral("N")});
    // The variant code is left unset, which gives the empty fourth cell in the expected detail
    // row.
    TComboDetlItem d;
    d.ComboNo = 7;
    d.StockCode = QStringLiteral("SHIRT");
    d.LinkCode = QStringLiteral("SHIRT-L");
    d.Description = QStringLiteral("Shirt");
    d.ComboQty = 1;
    d.SoldQty = 1;
    // These two values are the ones expected under the captions CostExcl and CostIncl, as
    // "1,000.00" and "1,150.00".
    d.SellExcl = 1000;
    d.SellIncl = 1150;
    d.TotalExcl = 2000;
    d.TotalIncl = 2300;
    d.PercOfTotal = 62.5;
    g.ComboDetlList.append(d);
    g.ComboAllocList.append({41, QStringLiteral("SHIRT"), QStringLiteral("SHIRT-L"), QStringLiteral("V1"),
                             QStringLiteral("Shirt"), 2.5, 0, 1});

    TfrmWQM008T form;
    run<TfrmWQM008T>(
        form,
        [](TfrmWQM008T& f) {
            ASSERT_EQ(f.grdHeader->rowCount(), 2);
            EXPECT_EQ(rowTexts(f.grdHeader, 0), (QStringList{"7", "Shirt and tie", "2", "2.00", "1,234.50", "1,419.68",
                                                             "600.00", "690.00", "9"}));
            EXPECT_EQ(rowTexts(f.grdHeader, 1).at(2), "999");
            // textAlignment() returns an int, hence the casts of the flags. Amounts are set to the
            // right and the status is centred.
            EXPECT_EQ(f.grdHeader->item(0, 4)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
            EXPECT_EQ(f.grdHeader->item(0, 8)->textAlignment(), int(Qt::AlignCenter));
            ASSERT_EQ(f.grdDetl->rowCount(), 1);
            EXPECT_EQ(rowTexts(f.grdDetl, 0), (QStringList{"7", "SHIRT", "SHIRT-L", "", "Shirt", "1.00", "1.00",
                                                           "1,000.00", "1,150.00", "2,000.00", "2,300.00", "62.50"}));
            ASSERT_EQ(f.grdAlloc->rowCount(), 1);
            EXPECT_EQ(rowTexts(f.grdAlloc, 0),
                      (QStringList{"41", "SHIRT", "SHIRT-L", "V1", "Shirt", "2.50", "0.00", "1.00"}));
        },
        [](TfrmWQM008T& f) { QTest::keyClick(&f, Qt::Key_C, Qt::ShiftModifier); });
}

TEST_F(PromoViewerTest, ComboGridsCloseOnEscapeAndShowTheKeyPictureInKeyboardLayout)
{
    // The layout mode is set before the form is constructed, and a second form is built for the
    // other mode instead of reusing the first.
    Glob().LayoutMode = QStringLiteral("K");
    TfrmWQM008T form;
    const int result = run<TfrmWQM008T>(
        form, [](TfrmWQM008T& f) { EXPECT_EQ(f.btnClose->property("keyPicture").toString(), "ESC"); },
        [](TfrmWQM008T& f) { QTest::keyClick(&f, Qt::Key_Escape); });
    // Escape has to end the form, with whichever result; -1 would mean that it stayed open.
    EXPECT_NE(result, -1);

    Glob().LayoutMode = QStringLiteral("T");
    TfrmWQM008T touch;
    run<TfrmWQM008T>(
        touch, [](TfrmWQM008T& f) { EXPECT_TRUE(f.btnClose->property("keyPicture").toString().isEmpty()); },
        [](TfrmWQM008T& f) { QTest::mouseClick(f.btnClose, Qt::LeftButton); });
}

TEST_F(PromoViewerTest, VariantGridShowsEveryTierInListOrder)
{
    TVariantPromoItem fresh;
    // A single space is a status of its own here and must reach the grid as " ", not as an empty
    // text.
    fresh.Status = QStringLiteral(" ");
    fresh.PromoNo = 3;
    fresh.VariantCode = QStringLiteral("TEE");
    fresh.FromQty = 1;
    fresh.ToQty = 5;
    fresh.Multiple = 1;
    fresh.PromoExcl = 8.7;
    fresh.PromoIncl = 10;
    // Copying first leaves promotion 3 and its prices 8.70 and 10.00 on both tiers, so the rows
    // differ just in the fields set below.
    TVariantPromoItem applied = fresh;
    applied.Status = QStringLiteral("X");
    applied.VariantCode = QStringLiteral("SOCK");
    applied.FromQty = applied.ToQty = applied.Multiple = 3;
    applied.OldExcl = 1043.48;
    applied.OldIncl = 1200;
    applied.TotalBuyQty = 7;
    Glob().VariantPromoList = {fresh, applied};

    TfrmWQM009T form;
    EXPECT_EQ(form.windowTitle(), "View Variant Promotion Grid");
    run<TfrmWQM009T>(
        form,
        [](TfrmWQM009T& f) {
            ASSERT_EQ(f.grdVP->rowCount(), 2);
            EXPECT_EQ(captions(f.grdVP),
                      (QStringList{"Status", "PromoNo", "VariantCode", "FromQty", "ToQty", "Multiple", "OldExcl",
                                   "OldIncl", "PromoExcl", "PromoIncl", "TotalBuyQty"}));
            // Never processed: a blank status and zero working values.
            EXPECT_EQ(rowTexts(f.grdVP, 0),
                      (QStringList{" ", "3", "TEE", "1.00", "5.00", "1.00", "0.00", "0.00", "8.70", "10.00", "0.00"}));
            // Prices in this grid have two decimals but no thousands separator: 1043.48 stays
            // "1043.48", where the combo grids would show "1,043.48".
            EXPECT_EQ(rowTexts(f.grdVP, 1), (QStringList{"X", "3", "SOCK", "3.00", "3.00", "3.00", "1043.48", "1200.00",
                                                         "8.70", "10.00", "7.00"}));
        },
        [](TfrmWQM009T& f) { QTest::keyClick(&f, Qt::Key_F10); });
}

// An empty tier list gives no rows at all, and Shift+V still closes the form as accepted.
TEST_F(PromoViewerTest, VariantGridWithoutTiersShowsNoRows)
{
    Glob().LayoutMode = QStringLiteral("K");
    TfrmWQM009T form;
    const int result = run<TfrmWQM009T>(
        form,
        [](TfrmWQM009T& f) {
            EXPECT_EQ(f.grdVP->rowCount(), 0);
            EXPECT_EQ(f.btnClose->property("keyPicture").toString(), "ESC");
        },
        [](TfrmWQM009T& f) { QTest::keyClick(&f, Qt::Key_V, Qt::ShiftModifier); });
    EXPECT_EQ(result, QDialog::Accepted);
}

} // namespace
} // namespace till::test
