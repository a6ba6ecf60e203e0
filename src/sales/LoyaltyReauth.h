#pragma once
#include "documents/CurrentDocument.h"
#include "tender/TenderDispatch.h"

#include <QString>

namespace till {

// A loyalty card carried by a recalled park or an imported document, authenticated again
// through the wallets and loyalty interface and put into the open sale.

inline const QString kRewardsTag = QStringLiteral("-Zuridude Rewards Member");

// The card number of a UField4 tag "<card>-<label>": the text before the first "-", every
// space removed; empty when the tag does not mention "Zuridude" (any case).
QString ssl_LoyaltyCardOfTag(const QString& tag);

// The platform request for `cardNo` with the settings loaded into the sale's loyalty group.
TLoyaltyCardRequest ssl_CardRequest(const QString& cardNo);

enum class TCardCheck {
    Accepted, // the platform's cardholder is in the sale
    Offline, // the platform could not authenticate or be reached: warned, offline values set
    Refused, // the platform refused: nothing set, `errorMessage` says why
};

// Authenticates `cardNo` with the platform settings loaded into the sale and sets the sale's
// cardholder fields, UField3 and UField4. No dialog except the offline warning.
TCardCheck ssl_ReauthenticateCard(const QString& cardNo, QString& errorMessage);

// What a failed recall or import puts back: the sale's loyalty group and UField3/UField4.
class TLoyaltySnapshot {
public:
    TLoyaltySnapshot();
    void restore() const;

private:
    TDocLoyaltyGroup m_loyalty;
    QString m_uField3, m_uField4;
};

} // namespace till
