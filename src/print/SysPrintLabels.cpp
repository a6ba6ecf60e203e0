/*
 * Prints price labels from a list of label lines in two ways. For the label templates a temporary
 * table is created, filled with a row per label and given its pictures, and later dropped; one
 * column list drives both the creation and the insert text, so their order agrees. Price tags need
 * no table and go straight to the slip printer as one job. Both ways read the cells by column
 * number.
 */
#include "print/SysPrintLabels.h"

#include "core/DataUTIL.h"
#include "core/Lookups.h"
#include "core/SqlBatch.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysTempTables.h"
#include "print/SlipText.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"

namespace till {

namespace {

struct Column {
    const char* name;
    char kind; // 'C' text, 'F' float, 'I' whole number, 'P' picture
    // Width of a text column, 0 for the other kinds. The left() cuts in spl_FillLabelTable repeat
    // these widths, so change both together.
    int size;
};
// The label templates read these columns by name.
const Column kColumns[] = {
    {"StockCode", 'C', 25},    {"LinkCode", 'C', 25},  {"PrintCode", 'C', 25}, {"Description1", 'C', 50},
    {"Description3", 'C', 50}, {"Excl01", 'F', 0},     {"Incl01", 'F', 0},     {"Excl02", 'F', 0},
    {"Incl02", 'F', 0},        {"FromDate", 'C', 10},  {"ToDate", 'C', 10},    {"Units", 'I', 0},
    {"PackSize", 'C', 20},     {"LabelCnt", 'I', 0},   {"Barcode", 'C', 25},   {"BinLocation", 'C', 20},
    {"SuppCode", 'C', 25},     {"CostCode", 'C', 25},  {"MinBuy", 'I', 0},     {"PromoCode", 'C', 5},
    {"PromoDesc", 'C', 50},    {"PrintDate", 'C', 10}, {"Status", 'C', 1},     {"DCItem", 'C', 1},
    {"UnitPrice", 'F', 0},     {"Express", 'C', 1},    {"TileItem", 'C', 1},   {"SQMBox", 'F', 0},
    {"ShowDate", 'C', 1},      {"ImageSmall", 'P', 0}, {"ImageLarge", 'P', 0}};

// Picture columns are left out, which leaves 29 names. The values in spl_FillLabelTable are bound
// by position, so a new column needs its value at the same place there.
QString insertSql()
{
    QStringList names, marks;
    for (const Column& c : kColumns) {
        if (c.kind == 'P')
            continue;
        names << QLatin1String(c.name);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO STK910R (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
           marks.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// A line shorter than the column number reads as blank, which the number conversions turn into 0.
QString cell(const TLabelLine& l, int c) { return c < l.size() ? l.at(c) : QString(); }

} // namespace

// An excl price of 100 with 3 units gives 33.33. One unit or fewer gives 0, which also keeps a
// zero out of the division.
double spl_UnitPrice(double excl, int units) { return units > 1 ? sfg_RoundValue(2, excl / units) : 0; }

bool spl_CreateLabelTable()
{
    stt_BeginTempTable(QLatin1String(kLabelTable));
    for (const Column& c : kColumns)
        stt_AddColumn(QLatin1String(c.name), QString(QLatin1Char(c.kind)), c.size);
    return stt_CreateTempTable();
}

bool spl_DropLabelTable() { return stt_DropTempTable(QLatin1String(kLabelTable)); }

bool spl_FillLabelTable(const QList<TLabelLine>& lines)
{
    using namespace labelcol;
    static const QString kInsert = insertSql();
    SqlBatch batch;
    for (const TLabelLine& l : lines) {
        if (cell(l, StockCode).trimmed().isEmpty())
            continue;
        // Text that is not a whole number becomes 0, and the line then gets no rows.
        const int n = cell(l, PrtCount).toInt();
        const int units = cell(l, Units).toInt();
        // The link code goes first, then the stock code; the line's own PrintCode cell is not used
        // here, unlike on the price tags.
        const QString printCode = cell(l, LinkCode).trimmed().isEmpty() ? cell(l, StockCode) : cell(l, LinkCode);
        const QVariant values[] = {cell(l, StockCode).left(25),
                                   cell(l, LinkCode).left(25),
                                   printCode.left(25),
                                   cell(l, Description).left(50),
                                   cell(l, Description3).left(50),
                                   cell(l, SellExcl).toDouble(),
                                   cell(l, SellIncl).toDouble(),
                                   cell(l, Excl02).toDouble(),
                                   cell(l, Incl02).toDouble(),
                                   cell(l, ValidFrom).left(10),
                                   cell(l, ValidTo).left(10),
                                   units,
                                   cell(l, PackSize).left(20),
                                   n,
                                   cell(l, Barcode).left(25),
                                   cell(l, BinLocation).left(20),
                                   cell(l, SuppCode).left(25),
                                   cell(l, CostCode).left(25),
                                   cell(l, MinBuy).toInt(),
                                   cell(l, PromoCode).left(5),
                                   cell(l, PromoDesc).left(50),
                                   cell(l, PrintDate).left(10),
                                   cell(l, Status).left(1),
                                   cell(l, DCItem).left(1),
                                   spl_UnitPrice(cell(l, SellExcl).toDouble(), units),
                                   cell(l, Express).left(1),
                                   cell(l, TileItem).left(1),
                                   cell(l, SQMBox).toDouble(),
                                   QStringLiteral("N")};
        // A count of 3 adds three identical rows, each with 3 in LabelCnt.
        for (int i = 0; i < n; ++i) {
            SqlStatement s(kInsert);
            for (const QVariant& v : values)
                s.bind(v);
            batch.add(s);
        }
    }
    // The rows must be stored before the pictures, because those are set by an UPDATE on existing
    // rows.
    if (!tData().til_ExecSQL(batch, true))
        return false;
    SqlBatch images;
    for (const char* code : {"IMAGESMALL", "IMAGELARGE"}) {
        QByteArray image;
        sld_LoadImage(QLatin1String(code), image);
        // The code serves both as the picture's lookup key and as the column name. There is no
        // WHERE, so all rows get the picture, or null when none was loaded.
        SqlStatement s(QStringLiteral("UPDATE STK910R SET ") + QLatin1String(code) + QStringLiteral(" = :imgBlob"));
        s.bind(QStringLiteral("imgBlob"), image.isEmpty() ? QVariant() : QVariant(image));
        images.add(s);
    }
    return tData().til_ExecSQL(images, true);
}

bool spl_PrintPriceTags(const QList<TLabelLine>& lines)
{
    using namespace labelcol;
    const SysGlobals& g = Glob();
    const QString hyphens(40, QLatin1Char('-'));
    TRawPrint p;
    p.zDeviceName = ss_SlipPrinterName();
    if (!p.OpenDevice()) {
        Glob().LastErrorText = ss_SlipNotPrinted(p.lastError());
        return false;
    }
    // One tag per line: the label count is not read here.
    for (const TLabelLine& l : lines) {
        const QString code = cell(l, PrintCode).trimmed().isEmpty() ? cell(l, StockCode) : cell(l, PrintCode);
        p.WriteString(esc::kInitialise);
        p.WriteString(hyphens, false);
        p.WriteString(g.PrtBoldOn);
        p.WriteString(cell(l, Description).left(39), true);
        p.WriteString(g.PrtReverseBoldOff);
        p.WriteString(QString(), false);
        p.WriteString(esc::kLargePrint);
        // 12.5 becomes "12.50" after the trim, and "R 12.50" is then filled with 18 blanks on the
        // left to 25 characters, which lines the prices up on the right.
        p.WriteString(sfg_PadLeft(QStringLiteral("R ") +
                                      sp_FormatFloat(QStringLiteral("%9.2f"), cell(l, SellIncl).toDouble()).trimmed(),
                                  QLatin1Char(' '), 25),
                      false);
        p.WriteString(esc::kAfterTitleMode);
        p.WriteString(esc::kInitialise);
        p.WriteString(QStringLiteral("Stock Code: "), true);
        p.WriteString(g.PrtBoldOn);
        p.WriteString(code + QString(10, QLatin1Char(' ')) + cell(l, Units), true);
        p.WriteString(g.PrtReverseBoldOff);
        p.WriteString(QString(), false);
        const QString barcode = cell(l, Barcode).trimmed();
        // Without a bar code the whole command is left out, so the printer gets no empty bar code.
        // Otherwise the code is also printed as readable text.
        if (!barcode.isEmpty()) {
            p.WriteString(esc::kPriceTagBarcode + barcode.toLatin1() + esc::kBarcodeEnd);
            p.WriteString(barcode, true);
        }
        p.WriteString(QStringLiteral(" "), false);
    }
    p.WriteString(hyphens, false);
    // The feed and the single cut come after the last tag, so the tags leave the printer as one
    // strip.
    for (int i = 0; i < 4; ++i)
        p.WriteString(QStringLiteral(" "), false);
    p.WriteString(esc::kCut);
    if (!p.CloseDevice()) {
        Glob().LastErrorText = ss_SlipNotPrinted(p.lastError());
        return false;
    }
    return true;
}

} // namespace till
