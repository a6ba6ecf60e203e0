#pragma once
#include <QList>
#include <QSqlRecord>
#include <QString>

namespace till {

// A column of the sales grid: the TempDetails column it shows, its caption and its number
// format ("" as it stands; "2", "3", "5" fixed decimals with grouping; "Q", "P", "T" the line's
// quantity, price and total texts).
struct TGridColumn {
    const char* field;
    const char* caption;
    const char* format;
};
// The grid's columns in their designed order; the rows are read with exactly these.
const QList<TGridColumn>& ssl_GridColumns();

// How a row of the sales grid is drawn, decided from its own columns.
struct TGridLook {
    QString background; // "#RRGGBB"; empty: the grid's own colours
    QString text;
};

// The colour of a line by its promotion code and stock type, the later rules of the table
// winning over the earlier ones; empties lines only with USER 82 "Y".
TGridLook ssl_GridRowLook(const QString& promotionCode, const QString& stockType, const QString& description1,
                          bool emptiesColoured);

// The texts a line shows: quantity with the decimals at position 3 of its flag text, price
// with those at position 5 (2 without a digit there), total with 2.
QString ssl_GridQuantityText(double quantity, const QString& sapDocNo);
QString ssl_GridPriceText(double price, const QString& sapDocNo);
QString ssl_GridTotalText(double total);

} // namespace till
