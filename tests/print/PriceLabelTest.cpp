// The price label utility: extraction, the label table, the template run and raw tags.
#include "SlipFixture.h"

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "platform/ui/ModalHost.h"
#include "print/SysPrintLabels.h"
#include "print/SysReport.h"
#include "print/screens/WQM660T.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// Drives the label form and its helper functions against a small seeded database, so that grid
// cells, label table rows and print bytes can be compared with known values. SetUp gives each test
// the same label types, price codes, two stock items, prices and price change records. A test
// typically fills the grid by extraction or scanning, queues a dialog answer and then prints.
// Printed output is observed through a substituted report runner or through the captured printer
// bytes.
class PriceLabels : public SlipDbTest {
protected:
    void SetUp() override
    {
        SlipDbTest::SetUp();
        // The branch price code R prices scanned items until an extraction picks another: COLA6
        // then shows 10.00, not the 9.00 of W.
        param("BRANCH", 6, QStringLiteral("R"));
        param("BRANCH", 207, QStringLiteral("C"));
        // UserFld2 carries the template name. A has one, while C and X leave it empty, which
        // separates the template run, the raw tags and the type that prints nothing. The tests
        // pick types by combo index and rely on the order A, C, X.
        exec(QStringLiteral("INSERT INTO SYSCodeMaster (CO, CodeType, Code, Description, UserFld2) VALUES "
                            "('01', 'STKLBL', 'A', 'Shelf labels', 'STKLABEL'), ('01', 'STKLBL', 'C', 'Raw tags', ''), "
                            "('01', 'STKLBL', 'X', 'Nothing', ''), ('01', 'SYSPRC', 'R', 'Retail', ''), "
                            "('01', 'SYSPRC', 'W', 'Wholesale', '')"));
        // COLA has a link code, a barcode, six units and a bin location longer than 20 characters;
        // BREAD has neither link code nor barcode, and one unit. Between them they reach both
        // sides of the print code and unit price rules.
        exec(QStringLiteral(
            "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Description1, Units, Barcode, BinLocation) VALUES "
            "('01', '001', 'COLA', 'COLA6', 'Cola six pack', 6, '6001234567890', 'AISLE 12 SHELF 4 LEFT SIDE'), "
            "('01', '001', 'BREAD', '', 'White bread', 1, '', 'B1')"));
        exec(QStringLiteral(
            "INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, FromDate, ToDate, Excl, Incl) VALUES "
            "('01', '001', 'COLA', 'COLA6', 'R', '2026/01/01', '2026/12/31', 10, 11.5), "
            "('01', '001', 'COLA', 'COLA6', 'W', '2026/01/01', '2026/12/31', 9, 10.35), "
            "('01', '001', 'BREAD', '', 'R', '2026/01/01', '2026/12/31', 0.25, 0.29)"));
        // The two COLA records differ in form code and date, and both fall in the 1 to 9 March
        // range used below. The BREAD record lies in January, so extracting it would show up as an
        // extra row.
        exec(QStringLiteral(
            "INSERT INTO SysAudit (CO, Branch, ModCode, FormCode, StockCode, LinkCode, Description1, DTODate) VALUES "
            "('01', '001', 'STK', 'STKSPU', 'COLA', 'COLA6', 'Price up', '2026/03/05'), "
            "('01', '001', 'STK', 'STKPRC', 'COLA', 'COLA6', 'Price up again', '2026/03/07'), "
            "('01', '001', 'STK', 'STKSPU', 'BREAD', '', 'Old', '2026/01/05')"));
    }
    void TearDown() override
    {
        // The runners installed by tests capture locals by reference, so the runner must not
        // outlive the test body.
        sr_SetReportRunner(nullptr);
        SlipDbTest::TearDown();
    }
    // Only a successful open matters. The count query succeeds on an empty table too, so false
    // means that the table could not be queried, not that it has no rows.
    bool labelTableExists()
    {
        TillQuery q(QStringLiteral("SELECT COUNT(*) FROM STK910R"), {});
        return q.open();
    }
};

TEST_F(PriceLabels, PriceChangesAppendOneLinePerItemAndDate)
{
    TfrmWQM660T form;
    ASSERT_TRUE(form.loadCombos());
    EXPECT_EQ(form.labelTypes()->currentData().toStringList().value(0), QStringLiteral("C")); // BRANCH 207
    form.fromDate()->setText(QStringLiteral("2026/03/01"));
    form.toDate()->setText(QStringLiteral("2026/03/09"));
    form.btnExtractChangesClick();
    ASSERT_EQ(form.grid()->rowCount(), 2); // two dates
    // The later change, of 7 March, comes first in the grid.
    EXPECT_EQ(form.grid()->item(0, labelcol::PromoDesc)->text(), QStringLiteral("Price up again"));
    EXPECT_EQ(form.grid()->item(0, labelcol::SellIncl)->text(), QStringLiteral("11.50"));
    // A second extraction adds to the grid without clearing it or removing duplicates: 2 + 2 = 4.
    form.btnExtractChangesClick();
    EXPECT_EQ(form.grid()->rowCount(), 4);
    EXPECT_EQ(Glob().StatusPanelTexts[0].Text, QStringLiteral("Number of Labels Extracted : 4"));
    // The to date is still 2026/03/09, so this range runs backwards and is refused with a message
    // in the status panel.
    form.fromDate()->setText(QStringLiteral("2026/03/10"));
    form.btnExtractChangesClick();
    EXPECT_EQ(Glob().StatusPanelTexts[0].Text, QStringLiteral("From Date CANNOT be AFTER to Date"));
}

TEST_F(PriceLabels, ScannedItemsUseTheBranchPriceUntilAnExtractionChoosesOne)
{
    TfrmWQM660T form;
    ASSERT_TRUE(form.loadCombos());
    form.scanField()->setText(QStringLiteral("6001234567890"));
    QTest::keyClick(form.scanField(), Qt::Key_Return);
    ASSERT_EQ(form.grid()->rowCount(), 1);
    EXPECT_EQ(form.grid()->item(0, labelcol::SellExcl)->text(), QStringLiteral("10.00"));
    EXPECT_TRUE(form.scanField()->text().isEmpty());
    form.priceCodes()->setCurrentIndex(1); // "W - Wholesale"
    // No price change falls in 2030, so this extraction adds no lines but still puts the chosen
    // price code in use. The next scan therefore makes row 2, at the W price.
    form.fromDate()->setText(QStringLiteral("2030/01/01"));
    form.toDate()->setText(QStringLiteral("2030/01/01"));
    form.btnExtractChangesClick();
    EXPECT_EQ(form.priceCodeInUse(), QStringLiteral("W"));
    form.scanField()->setText(QStringLiteral("COLA6"));
    form.btnGoClick();
    ASSERT_EQ(form.grid()->rowCount(), 2);
    EXPECT_EQ(form.grid()->item(1, labelcol::SellExcl)->text(), QStringLiteral("9.00"));
    // An unknown code adds no row and raises no dialog.
    form.scanField()->setText(QStringLiteral("NOTHING"));
    form.btnGoClick();
    EXPECT_EQ(form.grid()->rowCount(), 2);
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(PriceLabels, TheTemplateIsPreviewedOverTheFilledTableWhichIsThenDropped)
{
    QString report, module;
    // Stays at -1 if the runner is not called or cannot open the table, which keeps that apart
    // from an empty table.
    int rows = -1;
    QStringList seen;
    // The table is dropped once printing is over, so its rows have to be read here, while the
    // report would be running.
    sr_SetReportRunner([&](const ReportRun& run) {
        report = run.repName;
        module = run.modCode;
        TillQuery q(
            QStringLiteral("SELECT LabelCnt, UnitPrice, BinLocation, PrintCode, ShowDate FROM STK910R ORDER BY RecID"),
            {});
        if (q.open()) {
            rows = 0;
            while (q.next()) {
                ++rows;
                seen << q.str(QStringLiteral("LabelCnt")) + QLatin1Char('|') +
                            QString::number(q.toDbl(QStringLiteral("UnitPrice"))) + QLatin1Char('|') +
                            q.str(QStringLiteral("BinLocation")) + QLatin1Char('|') +
                            q.str(QStringLiteral("PrintCode")) + QLatin1Char('|') + q.str(QStringLiteral("ShowDate"));
            }
        }
        return QString();
    });
    TfrmWQM660T form;
    ASSERT_TRUE(form.loadCombos());
    form.labelTypes()->setCurrentIndex(0); // "A", template STKLABEL
    form.scanField()->setText(QStringLiteral("COLA6"));
    form.btnGoClick();
    form.scanField()->setText(QStringLiteral("BREAD"));
    form.btnGoClick();
    form.scanField()->setText(QStringLiteral("BREAD"));
    form.btnGoClick();
    ASSERT_EQ(form.grid()->rowCount(), 3);
    // Setting the cell text is enough to trigger the count check, as the reset to 1 two lines down
    // shows.
    form.grid()->item(0, labelcol::PrtCount)->setText(QStringLiteral("3"));
    form.grid()->item(2, labelcol::PrtCount)->setText(QStringLiteral("0")); // not a count: back to 1
    EXPECT_EQ(form.grid()->item(2, labelcol::PrtCount)->text(), QStringLiteral("1"));
    dialogs.answerNext(true);
    form.btnPrintClick();
    EXPECT_EQ(report, QStringLiteral("STKLABEL"));
    EXPECT_EQ(module, QStringLiteral("STK"));
    // Each grid line is written as many times as its count: 3 + 1 + 1 = 5.
    EXPECT_EQ(rows, 5);
    // 10 / 6 rounds to 1.67, the bin location is cut to 20 characters, and the link code serves as
    // print code.
    EXPECT_EQ(seen.value(0), QStringLiteral("3|1.67|AISLE 12 SHELF 4 LEF|COLA6|N"));
    // Index 3 is the first row after the three COLA6 copies. One unit gives a unit price of 0, and
    // without a link code the stock code is printed.
    EXPECT_EQ(seen.value(3), QStringLiteral("1|0|B1|BREAD|N"));
    EXPECT_FALSE(labelTableExists());
}

TEST_F(PriceLabels, ACountOfZeroWritesNoRowsAndUnitPricesRoundHalfToEven)
{
    ASSERT_TRUE(spl_CreateLabelTable());
    // A line is indexed by the same column constants as the grid, so it needs labelcol::Count
    // entries before any is assigned.
    TLabelLine a(labelcol::Count), b(labelcol::Count);
    a[labelcol::PrtCount] = QStringLiteral("0");
    a[labelcol::StockCode] = QStringLiteral("X");
    b[labelcol::PrtCount] = QStringLiteral("2");
    b[labelcol::StockCode] = QStringLiteral("Y");
    b[labelcol::Units] = QStringLiteral("2");
    b[labelcol::SellExcl] = QStringLiteral("0.25");
    ASSERT_TRUE(spl_FillLabelTable({a, b}));
    // X is absent because its count is 0. Both copies of Y carry the full count of 2, not a
    // running number.
    EXPECT_EQ(column(QStringLiteral("SELECT StockCode || ':' || LabelCnt FROM STK910R ORDER BY RecID")),
              (QStringList{QStringLiteral("Y:2"), QStringLiteral("Y:2")}));
    TillQuery q(QStringLiteral("SELECT UnitPrice FROM STK910R"), {});
    ASSERT_TRUE(q.first());
    // 0.25 / 2 is 0.125, which binary floating point holds exactly, so this is a true tie and goes
    // to the even cent, 0.12.
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("UnitPrice")), 0.12);
    EXPECT_DOUBLE_EQ(spl_UnitPrice(10, 6), 1.67);
    EXPECT_DOUBLE_EQ(spl_UnitPrice(10, 1), 0);
    EXPECT_DOUBLE_EQ(spl_UnitPrice(0.375, 1 + 2), 0.12); // 0.125 exactly: the even cent
    ASSERT_TRUE(spl_DropLabelTable());
    EXPECT_FALSE(labelTableExists());
}

TEST_F(PriceLabels, RawTagsTakeTheirColumnsAsDecided)
{
    TfrmWQM660T form;
    ASSERT_TRUE(form.loadCombos());
    form.labelTypes()->setCurrentIndex(1); // "C"
    form.scanField()->setText(QStringLiteral("COLA6"));
    form.btnGoClick();
    dialogs.answerNext(true);
    form.btnPrintClick();
    const QByteArray bytes = jobs(1).value(0);
    const EscPosSlip slip = sfgt_ReadEscPos(bytes);
    const QStringList lines = slip.lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Cola six pack"))) << joined(lines).toStdString();
    // Whole lines are compared, so the leading spaces are part of the expected layout.
    EXPECT_TRUE(lines.contains(QStringLiteral("                  R 11.50")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Stock Code: COLA6          6")));
    ASSERT_EQ(slip.commands(QStringLiteral("barcode")).size(), 1);
    // The item was entered by link code, yet the tag carries the barcode from its stock record.
    EXPECT_EQ(slip.commands(QStringLiteral("barcode")).first().data, QByteArray("6001234567890"));
    EXPECT_FALSE(labelTableExists());
}

TEST_F(PriceLabels, ATypeWithoutTemplateOtherThanCPrintsNothing)
{
    bool ran = false;
    sr_SetReportRunner([&](const ReportRun&) {
        ran = true;
        return QString();
    });
    TfrmWQM660T form;
    ASSERT_TRUE(form.loadCombos());
    form.labelTypes()->setCurrentIndex(2); // "X"
    form.scanField()->setText(QStringLiteral("BREAD"));
    form.btnGoClick();
    dialogs.answerNext(true);
    form.btnPrintClick();
    // Both output paths are checked: no report run and no bytes sent to the printer.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(allBytes().isEmpty());
}

TEST_F(PriceLabels, CloseAfterASearchOnlyReArms)
{
    // Rejecting each dialog lets the search click return at once with nothing chosen.
    ui::setModalHandler([](QDialog& d) {
        d.reject();
        return 0;
    });
    TfrmWQM660T form;
    form.show();
    QCoreApplication::processEvents();
    form.btnSearchClick();
    // The first close after a search leaves the form open; the Escape that follows does close it.
    form.btnCloseClick();
    EXPECT_TRUE(form.isVisible());
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    ui::setModalHandler(nullptr);
}

TEST_F(PriceLabels, APromotionAddsItsLines)
{
    exec(QStringLiteral(
        "INSERT INTO STKCPRHdr (CO, Branch, CPRNo, Description, FromDate, ToDate) VALUES "
        "('01', '001', 'P1', 'March deals', '2026/03/01', '2026/03/31'), ('01', '001', 'P0', 'Over', '2026/01/01', "
        "'2026/01/31')"));
    // MinBuy of 2.7 is shown as 2 further down, so the fraction is cut off, not rounded. The
    // detail description differs from the header's to reveal which one reaches the grid.
    exec(QStringLiteral(
        "INSERT INTO STKCprDet (CO, Branch, CPRNo, StockCode, LinkCode, Description1, PriceExcl, PriceIncl, Units, "
        "MinBuy) VALUES ('01', '001', 'P1', 'COLA', 'COLA6', 'Cola deal', 8, 9.2, 6, 2.7)"));
    // Stands in for the user while the picker is open. It must build the grid before selecting,
    // since the selection comes from the rows loaded there.
    ui::setModalHandler([](QDialog& d) {
        auto* picker = qobject_cast<TfrmWQM820T*>(&d);
        if (!picker)
            return 0;
        EXPECT_TRUE(picker->BuildGrid());
        EXPECT_EQ(picker->grid()->rowCount(), 1); // the one still in force
        picker->btnSelectClick();
        return 0;
    });
    TfrmWQM660T form;
    form.btnExtractPromoClick();
    ASSERT_EQ(form.grid()->rowCount(), 1);
    EXPECT_EQ(form.grid()->item(0, labelcol::PromoCode)->text(), QStringLiteral("P1"));
    EXPECT_EQ(form.grid()->item(0, labelcol::MinBuy)->text(), QStringLiteral("2"));
    // The end date and the promotion text come from the header record, not from the item's detail.
    EXPECT_EQ(form.grid()->item(0, labelcol::ValidTo)->text(), QStringLiteral("2026/03/31"));
    EXPECT_EQ(form.grid()->item(0, labelcol::PromoDesc)->text(), QStringLiteral("March deals"));
    ui::setModalHandler(nullptr);
}

} // namespace
