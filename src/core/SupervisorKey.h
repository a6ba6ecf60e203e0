#pragma once
#include <QDate>
#include <QString>

namespace till {

// A supervisor key is 12 decimal digits: the user's 4-digit UserID, the last two digits of
// the year (2000 to 2099), the day of that year (001 is 1 January) and three check digits,
// scattered over the key in a fixed order. The check digits are an HMAC-SHA256 of the other
// nine under the site's secret ([Till] SupervisorKeySecret), so a key cannot be made from a
// user id and a date without it. A key is valid on its own day only.

inline const QString kKeyNotCurrent = QStringLiteral("This KEY is INVALID (NOT CURRENT)");
inline const QString kKeyInvalid = QStringLiteral("The Supervisor Card Number Scanned is INVALID");
inline const QString kKeyNoSecret =
    QStringLiteral("Supervisor keys cannot be checked: no supervisor key secret is set up on this till.");

// Turns a scanned key into its user: true with the user's UserCode in the first shared text
// buffer and the key's UserID in the second. False with the reason in LastErrorText (empty
// for a blank key). Empties the shared document buffers first.
bool st_Decode_SupervisorKey(const QString& key);

// The key of the user on the date; empty (reason in LastErrorText) when the UserID is not
// 4 digits, the date is outside 2000 to 2099 or no secret is set up.
QString st_Generate_SupervisorKey(const QString& userId, const QDate& date);

} // namespace till
