#pragma once
#include <QString>

namespace till {

// The number in upper-case English words, each word followed by one blank; an empty text
// for a negative number or one past the largest scale word (TRILLION).
QString sntw_IntToWords(qint64 number);

// The amount as rands and cents in upper-case words, rounded to cents (half to even) first.
QString sntw_AmountToWords(double amount);

} // namespace till
