#pragma once

namespace till {

// The quotation ("SLIPQUOTE") and sales-order ("SLIPORDER") slips of the document the
// dispatcher read. False with the reason in Glob().LastErrorText; the job printed so far is
// still closed.
bool ss_Quote_Print();
bool ss_Order_Print();

} // namespace till
