#pragma once
#include "sales/SaleDialogs.h"

namespace till {

// The sales screen's three small dialogs, each created for one modal run (ui::execModal)
// and freed. Key pictures in keyboard layout; numeric keypads in both layouts.

// "Document Discount" (TfrmWQM002TA) with the document's totals; reads USER 65/64 itself.
TDocDiscountResult ssd_ShowDocDiscount(const TDocDiscountInput& input);

// "Item Price Check" (TfrmWQM002TB) for the price code (the document's PriceCat). Writes the
// "STKBAL" request for each item shown and re-reads its balance once 2000 ms later.
TPriceCheckResult ssd_ShowPriceCheck(const QString& priceCode);

// "Delivery Charge" (TfrmWQM002TC): the standard price of the BRANCH 139 item at price
// code CO 33, changeable before it is applied.
TDeliveryChargeResult ssd_ShowDeliveryCharge();

} // namespace till
