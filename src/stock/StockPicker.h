#pragma once
#include <QList>
#include <QString>

namespace till {

// The reads behind "Select a Stock Item". Both list the sellable items of the session
// company and stock branch (never parents, never archived items); typed text is matched
// literally, without regard to case. False with the reason in `error` when the read failed.

// ---- keyboard picker ----

// The keyboard picker's search, by the caption of its search panel.
enum class TPickerSearch { None, StockCode, Description, Barcode };

struct TPickerRow {
    int RecID = 0;
    QString StockCode;
    QString LinkCode;
    QString Description1;
    QString Barcode;
    double Excl = 0;
    double Incl = 0;
};

// At most 1000 items by description, with their CO 33 selling price (0.00 without one; once
// per price row). `start` limits to descriptions holding it; the search adds its own filter:
// stock or link code, description or barcode holding `text`.
bool ssp_ReadKeyboardPicker(const QString& start, bool emptiesTill, TPickerSearch search, const QString& text,
                            QList<TPickerRow>& rows, QString& error);

// ---- touch picker ----

// The parameters of stkproc_STK_GetStockData. A null text (QString()) is a NULL parameter;
// texts are cut to their parameter sizes.
struct TStockDataParams {
    QString CO; // 10
    QString Branch; // 10
    QString PriceCode; // 10
    QString CostMethod; // 1: "L" last cost, anything else the average cost
    QString Start; // 100: description holds it; "?" asks for no filter
    QString StockCode; // 50: stock or link code starts with it
    QString PropCode; // 50: items whose Property10 is this code
    bool EmptiesTill = false; // only returnable containers (stock types "E" and "K")
    bool ReturnsVoucher = false; // lists what empties mode lists
    int RetnRows = 1000;
    QString SearchField; // 50: "StockCode", "Description1", "Barcode" or "SuppCode"
    QString SearchText; // 100: the search field holds it
};

struct TStockDataRow {
    int RecID = 0;
    QString StockCode;
    QString LinkCode;
    QString StockType;
    QString Description1;
    double CostExcl = 0;
    double CostIncl = 0;
    double Excl = 0;
    double Incl = 0;
    QString Barcode;
    int CostDecimal = 0; // 0 when the item has none
    int SellDecimal = 0;
};

// The touch picker's list: each item once, ordered by description, at most RetnRows rows,
// with the cost of the cost method and the selling price of PriceCode in force today (0.00
// without one). An unknown search field reads nothing and answers false.
bool stkproc_STK_GetStockData(const TStockDataParams& params, QList<TStockDataRow>& rows, QString& error);

// What a picker whose list came back empty tells the cashier, naming the text it looked for.
QString ssp_NothingFoundText(const QString& lookedFor);

} // namespace till
