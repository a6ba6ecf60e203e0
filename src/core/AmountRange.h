#pragma once
#include <QString>

namespace till {

// How an amount from the cashier or a peer stands against what the till can send and keep.
enum class AmountFault {
    None,
    NotANumber, // NaN or infinite
    Negative, // below zero where only zero and up are allowed
    TooLarge, // beyond what the amount columns keep to the cent (either sign)
};

enum class AmountSign { NotNegative, AnySign };

// The first fault of `value` as an amount, or None.
AmountFault sfg_AmountFault(double value, AmountSign sign = AmountSign::NotNegative);

inline const QString kAmountNotANumber = QStringLiteral(" is not a valid amount.");
inline const QString kAmountNegative = QStringLiteral(" cannot be negative.");
inline const QString kAmountTooLarge = QStringLiteral(" exceeds the largest amount the till can keep, ");

// The cashier's text for the fault of the amount called `what` ("Withdrawal amount" ...);
// empty for None.
QString sfg_AmountFaultText(AmountFault fault, const QString& what);

// The text of the first fault of `value`, or empty when it may stand.
QString sfg_CheckAmount(double value, const QString& what, AmountSign sign = AmountSign::NotNegative);

} // namespace till
