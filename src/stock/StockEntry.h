#pragma once

namespace till {

// The smaller ways into the stock loader: labels printed by a weighing scale, the
// quick-scan buttons, and the surcharge and delivery-charge lines.

// Decodes the scanned text in the line's StockCode as a price label (STK 150 to 155, 164)
// or a weight label (STK 156 to 161, 165) of a scale item; on success the stock request
// names the item with ScaleKind "P" or "W" and the price or weight. A label whose digits are
// not digits is not decoded; a zero divisor is shown and decodes nothing.
bool sgsd_Decode_PriceBarcode();
bool sgsd_Decode_WeightBarcode();

// Quantity and price of a scale item from its label: the cheapest candidate (by PriceIncl)
// whose quantity window holds the quantity. Always true.
bool sgsd_Process_ScaleItems();

// One quick-scan button, or one sub-menu button, into the stock request.
bool sgsd_Get_QuickScanItem(int recId);
bool sgsd_Get_QuickScanSubItem(int recId);
// Every sub-menu button into Glob().QuickSubMenuList; false when there is none.
bool sgsd_Load_QuickButtonGrid();

// A surcharge line (BRANCH 138, its rate the item's CustomsRate, on the document's total
// excl) and a delivery-charge line (BRANCH 139, at the amount incl or the item's own price),
// written through the line writer. False with LastErrorText set, or after a failed load.
bool sgsd_Add_SurchargeLine();
bool sgsd_Add_DeliveryLine(double amountIncl);

} // namespace till
