#pragma once

namespace till {

// The largest amount a Num column (a double) keeps to the cent: the records store 15
// significant digits, so 13 before the point and 2 after it.
inline constexpr double kLargestStoredAmount = 9999999999999.99;

} // namespace till
