#pragma once

namespace till {

// The sales screen's two calls of the weight verification.

// Line entry of a weighed item: shows "Item Weight Confirmation" for the current line; true
// when the scale confirmed it (or a supervisor accepted the difference).
bool ConfirmItemWeight();

// Completion of a document with fabric lines: shows "Fabric Items : Verify by Weight"; true
// when the cashier accepted the weighed goods.
bool VerifyFabricWeight();

// The open document has a fabric line. A failed read shows "002T-058" and answers false with
// `failed` set.
bool GetFabricItem(bool& failed);

} // namespace till
