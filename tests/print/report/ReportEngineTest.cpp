// The engine from layout to PDF, read back with poppler and zbarimg.
#include "PdfProbe.h"
#include "print/report/ReportEngine.h"
#include "support/TillTestEnv.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

using namespace till;
using namespace till::test;

namespace {

// Builds a named result set in memory in place of a query. Values belong to columns by position,
// so each row must follow the order of `columns`.
ReportPipeline pipe(const QString& name, const QStringList& columns, const QVector<QVector<QVariant>>& rows)
{
    ReportPipeline p;
    p.name = name;
    p.columns = columns;
    p.rows = rows;
    return p;
}

// Fixture that takes a test from JSON to text: read() parses the layout, the test adds its
// pipelines to an engine, and render() prepares it, writes the PDF and returns the text of all its
// pages.
class ReportEngineTest : public TillTest {
protected:
    // EXPECT is used because ASSERT cannot be used in a function that returns a value. After a
    // failed read the test goes on with whatever the layout holds.
    ReportLayout read(const QByteArray& json)
    {
        ReportLayout layout;
        QString error;
        EXPECT_TRUE(rep_ReadLayout(json, layout, error)) << error.toStdString();
        return layout;
    }
    // A fixed name, so a test can open the file again after render() to count pages, read a single
    // page or decode symbols.
    QString pdfPath() const { return programFolder() + QStringLiteral("out.pdf"); }
    QString render(ReportEngine& engine)
    {
        QString error;
        // prepare() comes first because it lays out the pages that writePdf() then writes, so the
        // pipelines must be set before render() is called.
        EXPECT_TRUE(engine.prepare(error)) << error.toStdString();
        EXPECT_TRUE(engine.writePdf(pdfPath(), error)) << error.toStdString();
        return pdfText(pdfPath());
    }
};

// An invoice with SQL01 as master and SQL02 as its lines, linked on DocNo. The first detailFooter
// element names FormatTotal, which does not exist, so this text as it stands is refused; tests
// that need a working invoice take it from invoiceLayout().
const QByteArray kInvoice = R"J({
  "format": "BrevantReportLayout", "version": 1, "name": "Invoice",
  "page": {"paper": "A4", "orientation": "portrait"},
  "bands": [
    {"type": "pageHeader", "height": 12, "elements": [
      {"type": "text", "x": 0, "y": 0, "width": 80, "height": 8, "text": "TAX INVOICE", "font": {"size": 14, "bold": true}},
      {"type": "field", "x": 120, "y": 0, "width": 70, "height": 6, "field": "SQL01.DocNo", "align": "right"}]},
    {"type": "detail", "pipeline": "SQL01", "height": 10, "elements": [
      {"type": "expression", "x": 0, "y": 0, "width": 120, "height": 6, "expression": "'Customer: ' & SQL01.Name"}]},
    {"type": "detailHeader", "pipeline": "SQL02", "height": 6, "elements": [
      {"type": "text", "x": 0, "width": 40, "text": "Code"}, {"type": "text", "x": 150, "width": 40, "text": "Total", "align": "right"}]},
    {"type": "detail", "pipeline": "SQL02", "master": "SQL01", "linkMaster": ["DocNo"], "linkDetail": ["DocNo"], "height": 5, "elements": [
      {"type": "field", "x": 0, "width": 40, "field": "SQL02.StockCode"},
      {"type": "field", "x": 150, "width": 40, "field": "SQL02.LineTotal", "format": "0.00", "align": "right"}]},
    {"type": "detailFooter", "pipeline": "SQL02", "height": 8, "elements": [
      {"type": "expression", "x": 100, "width": 90, "expression": "'Lines total ' & FormatTotal", "visible": "false"},
      {"type": "expression", "x": 100, "width": 90, "height": 6, "expression": "Sum(SQL02.LineTotal)", "format": "Total R 0.00", "align": "right"}]},
    {"type": "pageFooter", "height": 6, "elements": [
      {"type": "expression", "x": 0, "width": 190, "expression": "'Page ' & PageNo & ' of ' & PageCount", "align": "center"}]}
  ]})J";

TEST_F(ReportEngineTest, UnknownNameInAnInvisibleElementStillStopsTheLayout)
{
    ReportLayout layout;
    QString error;
    EXPECT_FALSE(rep_ReadLayout(kInvoice, layout, error));
    // The message locates the element by positions counted from 0: the detailFooter is the fifth
    // band, and the expression is its first element. The error comes from reading the layout,
    // before there is an engine or any data.
    EXPECT_TRUE(error.contains(QLatin1String("bands[4] (detailFooter).elements[0] (expression)")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("unknown name \"FormatTotal\""))) << error.toStdString();
}

QByteArray invoiceLayout()
{
    QByteArray json = kInvoice;
    // Cuts out the element with the unknown name, along with its trailing comma so that the JSON
    // stays valid. The text must match kInvoice byte for byte: if only one of them is edited,
    // nothing is replaced and reading the layout fails.
    json.replace(
        R"J({"type": "expression", "x": 100, "width": 90, "expression": "'Lines total ' & FormatTotal", "visible": "false"},)J",
        "");
    return json;
}

TEST_F(ReportEngineTest, InvoiceLinesFollowTheirHeaderAndTheFooterSumsThem)
{
    ReportEngine engine(read(invoiceLayout()));
    engine.setPipeline(pipe(QStringLiteral("SQL01"), {QStringLiteral("DocNo"), QStringLiteral("Name")},
                            {{QStringLiteral("INV-1"), QStringLiteral("O'Brien Traders")},
                             {QStringLiteral("INV-2"), QStringLiteral("Second Shop")}}));
    // The INV-2 line stands between the two INV-1 lines on purpose. The expected order can only
    // come from picking lines by DocNo for each invoice, not from printing the rows as they
    // arrive.
    engine.setPipeline(pipe(QStringLiteral("SQL02"),
                            {QStringLiteral("DocNo"), QStringLiteral("StockCode"), QStringLiteral("LineTotal")},
                            {{QStringLiteral("INV-1"), QStringLiteral("ITEM-A"), 10.005},
                             {QStringLiteral("INV-2"), QStringLiteral("ITEM-X"), 7.0},
                             {QStringLiteral("INV-1"), QStringLiteral("ITEM-B"), 2.5}}));
    const QString text = render(engine);
    // Ties round to the even digit: 10.005 prints as 10.00, and the sum 10.005 + 2.5 = 12.505
    // prints as 12.50. The second invoice's total is 7.00, so the sum starts again for each master
    // row. "Total R " is literal text in the format.
    EXPECT_TRUE(inOrder(text, {QStringLiteral("TAX INVOICE"), QStringLiteral("INV-1"),
                               QStringLiteral("Customer: O'Brien Traders"), QStringLiteral("Code"),
                               QStringLiteral("ITEM-A"), QStringLiteral("10.00"), QStringLiteral("ITEM-B"),
                               QStringLiteral("2.50"), QStringLiteral("Total R 12.50"),
                               QStringLiteral("Customer: Second Shop"), QStringLiteral("ITEM-X"),
                               QStringLiteral("7.00"), QStringLiteral("Total R 7.00"), QStringLiteral("Page 1 of 1")}))
        << text.toStdString();
}

TEST_F(ReportEngineTest, PageFooterCountsEveryPage)
{
    ReportEngine engine(read(invoiceLayout()));
    engine.setPipeline(pipe(QStringLiteral("SQL01"), {QStringLiteral("DocNo"), QStringLiteral("Name")},
                            {{QStringLiteral("INV-9"), QStringLiteral("Big")}}));
    QVector<QVector<QVariant>> lines;
    // 120 lines of height 5 need 600 mm, more than two A4 pages of 297 mm even without the header
    // and footer, so at least three pages are certain. The padded codes L000 to L119 are all of
    // one length, so none is part of another.
    for (int i = 0; i < 120; ++i)
        lines.push_back({QStringLiteral("INV-9"), QStringLiteral("L%1").arg(i, 3, 10, QLatin1Char('0')), 1.0});
    engine.setPipeline(pipe(QStringLiteral("SQL02"),
                            {QStringLiteral("DocNo"), QStringLiteral("StockCode"), QStringLiteral("LineTotal")},
                            lines));
    render(engine);
    const int pages = pdfPageCount(pdfPath());
    ASSERT_GE(pages, 3);
    // Compares the engine's own count with the one pdfinfo reads from the file.
    EXPECT_EQ(pages, engine.pageCount());
    // Each page must show its own number and the final total. Page 1 can only print the right
    // total if the count is known before its footer is drawn.
    for (int p = 1; p <= pages; ++p) {
        const QString text = pdfText(pdfPath(), p);
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %2").arg(p).arg(pages))) << p;
        EXPECT_TRUE(text.contains(QLatin1String("TAX INVOICE"))) << p;
    }
    // The footer with the sum follows the last line, so it is looked for on the last page: 120
    // lines of 1.0 give 120.00.
    EXPECT_TRUE(pdfText(pdfPath(), pages).contains(QLatin1String("Total R 120.00")));
    EXPECT_TRUE(inOrder(pdfText(pdfPath()), {QStringLiteral("L000"), QStringLiteral("L050"), QStringLiteral("L119")}));
}

TEST_F(ReportEngineTest, GroupHeadersAndFootersPerGroup)
{
    // Count() and Sum() cover the rows of the band they stand in. In the group footer that is one
    // category, so A gives 2 items and 2+3 = 5 units and B gives 1 and 4; in the report footer it
    // is all rows, 2+3+4 = 9.
    const QByteArray json = R"J({"format": "BrevantReportLayout", "version": 1, "bands": [
      {"type": "groupHeader", "group": "SQL01.Category", "height": 7, "elements": [
        {"type": "expression", "width": 100, "expression": "'Category ' & SQL01.Category"}]},
      {"type": "detail", "pipeline": "SQL01", "height": 5, "elements": [{"type": "field", "width": 60, "field": "SQL01.Item"}]},
      {"type": "groupFooter", "group": "SQL01.Category", "height": 7, "elements": [
        {"type": "expression", "width": 100, "expression": "Count() & ' items, ' & Sum(SQL01.Qty) & ' units'"}]},
      {"type": "reportFooter", "height": 7, "elements": [
        {"type": "expression", "width": 100, "expression": "'All: ' & Sum(SQL01.Qty)"}]}]})J";
    ReportEngine engine(read(json));
    engine.setPipeline(pipe(QStringLiteral("SQL01"),
                            {QStringLiteral("Category"), QStringLiteral("Item"), QStringLiteral("Qty")},
                            {{QStringLiteral("A"), QStringLiteral("Apple"), 2},
                             {QStringLiteral("A"), QStringLiteral("Apricot"), 3},
                             {QStringLiteral("B"), QStringLiteral("Banana"), 4}}));
    const QString text = render(engine);
    EXPECT_TRUE(inOrder(text, {QStringLiteral("Category A"), QStringLiteral("Apple"), QStringLiteral("Apricot"),
                               QStringLiteral("2 items, 5 units"), QStringLiteral("Category B"),
                               QStringLiteral("Banana"), QStringLiteral("1 items, 4 units"), QStringLiteral("All: 9")}))
        << text.toStdString();
    // Two headers for three rows: the second row of category A must not print the header again.
    // The footers don't contain the word, so they don't add to the count.
    EXPECT_EQ(text.count(QLatin1String("Category ")), 2);
}

TEST_F(ReportEngineTest, BarcodeAndQRCodeDecodeFromThePageImage)
{
    // Both values are joined from literals and fields with &. DocNo is passed as text, so its
    // leading zeros survive into the symbols, and the unformatted 99.5 appears as it is.
    const QByteArray json = R"J({"format": "BrevantReportLayout", "version": 1, "bands": [
      {"type": "detail", "pipeline": "SQL01", "height": 60, "elements": [
        {"type": "barcode", "x": 10, "y": 5, "width": 80, "height": 20, "expression": "'61' & SQL01.DocNo", "symbology": "code128"},
        {"type": "qr", "x": 110, "y": 5, "width": 40, "height": 40, "expression": "'INV:' & SQL01.DocNo & ';' & SQL01.Total"}]}]})J";
    ReportEngine engine(read(json));
    engine.setPipeline(pipe(QStringLiteral("SQL01"), {QStringLiteral("DocNo"), QStringLiteral("Total")},
                            {{QStringLiteral("0000012345"), 99.5}}));
    render(engine);
    // The symbols are read from an image of the finished page by a separate decoder, so this
    // checks that the bars and modules as drawn can be read, not just that something was drawn.
    const QStringList symbols = pdfSymbols(pdfPath(), 1);
    EXPECT_TRUE(symbols.contains(QLatin1String("CODE-128:610000012345")))
        << symbols.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(symbols.contains(QLatin1String("QR-Code:INV:0000012345;99.5")))
        << symbols.join(QLatin1Char('|')).toStdString();
}

TEST_F(ReportEngineTest, RefusedBarcodeAndUnreadableImageStayEmptyWithALogLine)
{
    // EAN-13 takes digits only, so "NOT-DIGITS" cannot be encoded, and the picture's bytes are not
    // an image. The text element in the same band shows whether the rest of the band survives the
    // two failures.
    const QByteArray json = R"J({"format": "BrevantReportLayout", "version": 1, "bands": [
      {"type": "detail", "pipeline": "SQL01", "height": 40, "elements": [
        {"type": "barcode", "x": 10, "width": 60, "height": 20, "expression": "SQL01.Code", "symbology": "ean13"},
        {"type": "image", "x": 80, "width": 30, "height": 30, "field": "SQL01.Picture"},
        {"type": "text", "x": 120, "width": 40, "text": "still printed"}]}]})J";
    ReportEngine engine(read(json));
    engine.setPipeline(pipe(QStringLiteral("SQL01"), {QStringLiteral("Code"), QStringLiteral("Picture")},
                            {{QStringLiteral("NOT-DIGITS"), QByteArray("not an image")}}));
    // render() also expects prepare() and writePdf() to succeed, so neither bad value may turn
    // into an error for the whole report.
    const QString text = render(engine);
    EXPECT_TRUE(text.contains(QLatin1String("still printed")));
    EXPECT_TRUE(pdfSymbols(pdfPath(), 1).isEmpty());
    // The empty places leave no trace in the PDF, so the reasons are looked for in the application
    // log.
    const QString log = Glob().AppLogLines.join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QLatin1String("barcode \"NOT-DIGITS\" left empty"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String("unreadable or missing"))) << log.toStdString();
}

TEST_F(ReportEngineTest, ImageFromABlobFieldIsDrawn)
{
    // The picture is made in memory and encoded as PNG, so the test needs no image file and the
    // field holds bytes as a blob column would.
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    // Zero left and top margins put the image in the very corner of the page, which keeps the
    // pixel positions checked below easy to work out.
    const QByteArray json =
        R"J({"format": "BrevantReportLayout", "version": 1, "page": {"marginLeft": 0, "marginTop": 0}, "bands": [
      {"type": "detail", "pipeline": "SQL01", "height": 30, "elements": [{"type": "image", "x": 0, "y": 0, "width": 20, "height": 20, "field": "SQL01.Picture"}]}]})J";
    ReportEngine engine(read(json));
    engine.setPipeline(pipe(QStringLiteral("SQL01"), {QStringLiteral("Picture")}, {{png}}));
    QString error;
    ASSERT_TRUE(engine.prepare(error)) << error.toStdString();
    // Draws the first page, index 0, at 72 dots per inch without writing a PDF. The 20 mm square
    // is then about 57 pixels wide (20 / 25.4 * 72), so pixel 20,20 lies inside it and 100,100 on
    // blank paper.
    const QImage page = engine.pageImage(0, 72);
    EXPECT_EQ(page.pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(page.pixelColor(100, 100), QColor(Qt::white));
}

TEST_F(ReportEngineTest, LabelSheetPlacesRowsInColumns)
{
    // Without side margins the three columns share the full 210 mm of an A4 page, 70 mm each, so a
    // field 60 wide fits in its column.
    const QByteArray json =
        R"J({"format": "BrevantReportLayout", "version": 1, "page": {"marginLeft": 0, "marginRight": 0}, "bands": [
      {"type": "detail", "pipeline": "SQL01", "height": 30, "columns": 3, "elements": [{"type": "field", "width": 60, "field": "SQL01.Item"}]}]})J";
    ReportEngine engine(read(json));
    engine.setPipeline(
        pipe(QStringLiteral("SQL01"), {QStringLiteral("Item")},
             {{QStringLiteral("LBL1")}, {QStringLiteral("LBL2")}, {QStringLiteral("LBL3")}, {QStringLiteral("LBL4")}}));
    const QString text = render(engine);
    // Three across on the first line, the fourth below the first.
    const QStringList lines = text.split(QLatin1Char('\n'));
    // pdftotext runs with -layout, which keeps text at the same height on one line. Finding three
    // labels in a single line therefore means they were printed side by side.
    bool acrossFound = false;
    for (const QString& line : lines)
        if (line.contains(QLatin1String("LBL1")) && line.contains(QLatin1String("LBL2")) &&
            line.contains(QLatin1String("LBL3")))
            acrossFound = true;
    EXPECT_TRUE(acrossFound) << text.toStdString();
    EXPECT_TRUE(inOrder(text, {QStringLiteral("LBL3"), QStringLiteral("LBL4")}));
}

TEST_F(ReportEngineTest, EmptyResultPrintsABlankReport)
{
    ReportEngine engine(rep_BuiltInLayout({QStringLiteral("DocNo")}));
    // The pipeline has its column but no rows. The report must still come out as one page with its
    // footer, not as zero pages or an error.
    engine.setPipeline(pipe(QStringLiteral("SQL01"), {QStringLiteral("DocNo")}, {}));
    const QString text = render(engine);
    EXPECT_EQ(engine.pageCount(), 1);
    EXPECT_TRUE(text.contains(QLatin1String("Page 1 of 1")));
}

TEST_F(ReportEngineTest, UnwritablePdfPathIsAClearFailure)
{
    ReportEngine engine(rep_BuiltInLayout({QStringLiteral("DocNo")}));
    engine.setPipeline(pipe(QStringLiteral("SQL01"), {QStringLiteral("DocNo")}, {{QStringLiteral("1")}}));
    QString error;
    // Preparing succeeds because it does not touch the path; the missing folder matters only when
    // the file is written, and that must return false with a message.
    ASSERT_TRUE(engine.prepare(error));
    EXPECT_FALSE(engine.writePdf(programFolder() + QStringLiteral("no/such/folder/x.pdf"), error));
    EXPECT_TRUE(error.startsWith(QLatin1String("cannot write"))) << error.toStdString();
}

// The value is a QVariant because the formatter takes both numbers and text.
struct FormatCase {
    QVariant value;
    const char* format;
    const char* expected;
};
class FormatTest : public ::testing::TestWithParam<FormatCase> {};
TEST_P(FormatTest, FormatsNumbers)
{
    EXPECT_EQ(rep_FormatValue(GetParam().value, QLatin1String(GetParam().format)).toStdString(), GetParam().expected);
}
// Ties go to the even digit: 0.125 gives 0.12 and 0.135 gives 0.14. A negative that rounds to zero
// loses its sign, so -0.001 prints as 0.00. Text that reads as a number is formatted like one,
// other text comes back unchanged, and an empty format leaves the value as it is.
INSTANTIATE_TEST_SUITE_P(Formats, FormatTest,
                         ::testing::Values(FormatCase{1234.5, "0.00", "1234.50"},
                                           FormatCase{1234.5, "#,##0.00", "1,234.50"},
                                           FormatCase{0.125, "0.00", "0.12"}, FormatCase{0.135, "0.00", "0.14"},
                                           FormatCase{-0.001, "0.00", "0.00"},
                                           FormatCase{QStringLiteral("12.3"), "R 0.00", "R 12.30"},
                                           FormatCase{QStringLiteral("abc"), "0.00", "abc"}, FormatCase{7, "", "7"}));

} // namespace
