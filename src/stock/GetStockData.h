#pragma once
#include <QString>

class QSqlRecord;

namespace till {

// What a caller asks the stock loader to load into the line being captured.
struct TStockRequest {
    int RecID = 0; // STKMaster.RecID; 0 looks the item up by its codes
    QString StockCode;
    QString LinkCode;
    QString ScaleKind; // "P" price label, "W" weight label, blank for any other entry
    QString ItemType; // a quick-scan button's item type
    QString MenuCode; // a quick-scan button's sub-menu
    double ScaleValue = 0; // price or weight decoded from a scale label
    // Prices that replace the chosen one on a sale taken over from a sales order; 0 when the
    // order line has none, and the chosen price then stays.
    double OrderPriceExcl = 0;
    double OrderPriceIncl = 0;
    double Quantity = 0; // a quick-scan button's quantity
};
TStockRequest& StockRequest();

// Blanks the request (MenuCode stays) and puts the price grid's pricing quantity back to 0.
void sgsd_Clear_Request();

// Reads the requested item, checks that it may be sold here, fills the line of
// CurrentDocument and prices it for the customer. False after a refusal's dialog, without
// a dialog when the request names no item, and after a failed read (shown, with the reason
// in LastErrorText); the caller then writes no line.
bool sgsd_GetStockData();

// Copies an STKMaster row into the line as the loader does, without checks or pricing.
void sgsd_Load_StockFields(const QSqlRecord& row);

} // namespace till
