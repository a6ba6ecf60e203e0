/*
 * Wraps three modal dialogs as plain functions: inputs are copied into the dialog's x fields, it
 * runs modally, and its x fields are copied into a result struct before the dialog is destroyed.
 */
#include "sales/screens/SaleDialogScreens.h"

#include "platform/ui/ModalHost.h"
#include "sales/screens/WQM002TA.h"
#include "sales/screens/WQM002TB.h"
#include "sales/screens/WQM002TC.h"

namespace till {

TDocDiscountResult ssd_ShowDocDiscount(const TDocDiscountInput& input)
{
    TfrmWQM002TA dialog;
    dialog.xAccount = input.Account;
    dialog.xTxTp = input.TxTp;
    dialog.xHSubTotal = input.SubTotal;
    dialog.xHVATTotal = input.VATTotal;
    dialog.xHTotal = input.Total;
    dialog.xHProfit = input.Profit;
    ui::execModal(dialog);
    TDocDiscountResult r;
    // Anything but "OK", an empty answer included, becomes "CANCEL". The figures below are copied
    // in both cases, so a caller has to test xReturn before using them.
    r.xReturn = dialog.xReturn == QLatin1String("OK") ? dialog.xReturn : QStringLiteral("CANCEL");
    r.NSubTotal = dialog.xNSubTotal;
    r.NDocDisc = dialog.xNDocDisc;
    r.NDocDiscVAT = dialog.xNDocDiscVAT;
    r.NVATTotal = dialog.xNVATTotal;
    r.NHTotal = dialog.xNHTotal;
    return r;
}

TPriceCheckResult ssd_ShowPriceCheck(const QString& priceCode)
{
    TfrmWQM002TB dialog;
    dialog.xPRCode = priceCode;
    ui::execModal(dialog);
    return TPriceCheckResult{dialog.xSellItem, dialog.xStockCode, dialog.xLinkCode};
}

TDeliveryChargeResult ssd_ShowDeliveryCharge()
{
    TfrmWQM002TC dialog;
    dialog.run();
    return TDeliveryChargeResult{dialog.xReturn, dialog.xDeliveryCharge};
}

} // namespace till
