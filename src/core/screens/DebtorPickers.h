#pragma once
#include <QString>

namespace till {

// What a debtor picker hands back. xReturn is "CANCEL" when the cashier left without a
// choice (the other fields then empty); after a choice xAccount + " - " + xName.
struct TDebtorChoice {
    QString xReturn = QStringLiteral("CANCEL");
    QString xAccount;
    QString xName;
    QString xIDNo;
    QString xTelephone;
    bool chosen() const { return xReturn != QLatin1String("CANCEL"); }
};

enum class TDebtorPickerLayout { Session, Keyboard, Touch };

// Runs "Select a Debtor Account" modally and answers the choice: Session picks by LayoutMode
// ("T" the touch picker TfrmWQM800T, anything else the keyboard picker TfrmWQM800K).
TDebtorChoice sdp_PickDebtor(TDebtorPickerLayout layout = TDebtorPickerLayout::Session);

} // namespace till
