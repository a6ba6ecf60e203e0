#pragma once
#include <QString>

namespace till {

// What the sales screen hands the document-discount, price-check and delivery-charge
// dialogs and reads back. The dialogs themselves are screens (sales/screens/SaleDialogScreens.h);
// the sales logic reaches them through its hooks.

// ---- "Document Discount" (TfrmWQM002TA) ----

struct TDocDiscountInput {
    QString Account; // xAccount
    QString TxTp; // xTxTp (not used for the calculation)
    double SubTotal = 0; // xHSubTotal: the document's total excluding VAT
    double VATTotal = 0; // xHVATTotal
    double Total = 0; // xHTotal: including VAT
    double Profit = 0; // xHProfit
};

struct TDocDiscountResult {
    QString xReturn = QStringLiteral("CANCEL"); // "OK" (applied or cleared) or "CANCEL"
    double NSubTotal = 0; // xNSubTotal
    double NDocDisc = 0; // xNDocDisc: the discount including VAT (0 when cleared)
    double NDocDiscVAT = 0; // xNDocDiscVAT: its VAT part
    double NVATTotal = 0; // xNVATTotal
    double NHTotal = 0; // xNHTotal
};

// The user's discount limit: USER 65 ("N" none, "P" of the profit, "D" of the total; blank
// "N", other codes no limit) and USER 64 (the percentage; blank or not a number 0).
struct TDocDiscountLimit {
    QString Rule = QStringLiteral("N");
    double Percent = 0;
    QString PercentText = QStringLiteral("0");
};
TDocDiscountLimit sdd_ReadDiscountLimit();

// CalculateDocDiscount on the values typed. `error` is the status-bar text of a refusal
// ("Discount Exceeds Document Total", "Document Discount Exceed Maximum Allowed", or an
// amount or percentage that is not a number or beyond the amount columns' range), empty when
// nothing was to be applied (a discount of 0 or less).
inline const QString kDocDiscountName = QStringLiteral("The document discount");
inline const QString kDocDiscountPercentName = QStringLiteral("The discount percentage");
struct TDocDiscountCalc {
    bool ok = false;
    QString error;
    double Discount = 0; // "Document Discount"
    double VATRate = 0; // VAT share, percent (5 decimals)
    double NVATTotal = 0; // "VAT Amount" after the discount
    double DiscVAT = 0; // VAT part of the discount
    double NSubTotal = 0; // "Sub-Total" (unchanged)
    double NTotal = 0; // "TOTAL" after the discount
    bool shown = false; // the result group was filled
};
TDocDiscountCalc sdd_CalculateDocDiscount(const TDocDiscountInput& in, double amount, double percent,
                                          const TDocDiscountLimit& limit);

// ---- "Item Price Check" (TfrmWQM002TB) ----

struct TPriceCheckResult {
    bool xSellItem = false; // "Sell Item": code entry takes xLinkCode, or xStockCode when blank
    QString xStockCode;
    QString xLinkCode;
};

// ---- "Delivery Charge" (TfrmWQM002TC) ----

struct TDeliveryChargeResult {
    // "OK" with the charge to add; "CANCEL" aborted; "START" when the delivery item or its
    // price could not be read (the dialog closed at once after its error): not applied.
    QString xReturn = QStringLiteral("START");
    double xDeliveryCharge = 0;
};

} // namespace till
