#pragma once
#include <QList>
#include <QStringList>

namespace till {

// The columns of a price-label line, as the label screen's grid holds them.
namespace labelcol {
enum : int {
    PrtCount = 0,
    StockCode,
    LinkCode,
    Description,
    SellExcl,
    SellIncl,
    ValidFrom,
    ValidTo,
    Units,
    PackSize,
    Barcode,
    SuppCode,
    MinBuy,
    PromoCode,
    PromoDesc,
    Status,
    DCItem,
    PrintDate,
    BinLocation,
    CostCode,
    Express,
    TileItem,
    SQMBox,
    Excl02,
    Incl02,
    Description3,
    PrintCode,
    Count
};
}
using TLabelLine = QStringList; // labelcol::Count cells

// "Sell Excl." per unit, rounded to cents half to even, when there is more than one unit; else 0.
double spl_UnitPrice(double excl, int units);

// Creates STK910R and writes each line's print count of identical rows (values cut to their
// columns' widths), then the report pictures IMAGESMALL and IMAGELARGE into every row. False
// when the table could not be made or filled (the reason was shown); the caller drops it.
bool spl_CreateLabelTable();
bool spl_FillLabelTable(const QList<TLabelLine>& lines);
bool spl_DropLabelTable();

// Raw price tags on the slip printer: the print code, the description as the title, the price
// including VAT, the units and the barcode of each line. False with the reason in LastErrorText.
bool spl_PrintPriceTags(const QList<TLabelLine>& lines);

inline const char* const kLabelTable = "STK910R";

} // namespace till
