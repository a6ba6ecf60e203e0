#pragma once
#include "print/PrintDocument.h"

#include <QJsonObject>
#include <QString>

namespace till {

// Two copies for every wallet payment ("WL", case counts) of the document, in the layout of the
// service its CardType names (any case): Shop2Shop, Celbux or EezyPay. False when the header's
// date is no date (nothing printed) or the printer failed; the reason in LastErrorText.
bool ss_Slip_Wallet_Print(const PrintDocument& document);
bool ss_Slip_Wallet_Print();

// "DD MMM YYYY HH:NN" in upper case, in UTC when the text carries an offset; "Invalid
// Timestamp" when the text is no ISO 8601 date and time.
QString ss_Slip_Wallet_FormatTimestamp(const QString& text);

// The JSON reader of the wallet slips: the default when the object is missing, the key absent
// or null, or the value not of (or convertible to) the asked kind. A number in quotes converts;
// a fraction where a whole number is asked does not.
long long sw_JsonWhole(const QJsonObject& o, const QString& key, long long def = 0);
double sw_JsonDecimal(const QJsonObject& o, const QString& key, double def = 0);
QString sw_JsonText(const QJsonObject& o, const QString& key, const QString& def = QString());

} // namespace till
