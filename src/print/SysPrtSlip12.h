#pragma once

namespace till {

// The second till receipt ("SLIP12"): the same tax invoice or credit note as "SLIP1" with
// other labels, a plainer line layout and a shorter count block. False with the reason in
// Glob().LastErrorText.
bool ss_Slip12_Print();

} // namespace till
