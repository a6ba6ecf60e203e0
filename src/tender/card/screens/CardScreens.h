#pragma once
#include "core/screens/CMN910.h"

#include <QString>
#include <QVariant>
#include <functional>

class QWidget;

namespace till {

// Installs the card payment driver and the offline capture behind the tender's card
// dispatch (the program calls it once at start-up).
void tender_InstallCardScreens();

// The touch number pad of the wallets part of the till (value in and out, caption, the
// calling field's edit kind, decimals); true when the cashier confirmed. A text kind keeps
// what was typed (park and document numbers). Until one is installed the typed-value entry
// is used.
using TCardNumberPad =
    std::function<bool(QVariant& value, const QString& caption, TEditType editType, int precision, QWidget* parent)>;
void tender_SetCardNumberPad(TCardNumberPad pad);
bool tender_GetCardNumber(QVariant& value, const QString& caption, TEditType editType, int precision, QWidget* parent);

// "0.00" text of a cash-back field; 0 for anything that is not a number.
double tender_CashbackValue(const QString& text);

} // namespace till
