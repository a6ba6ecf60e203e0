#pragma once
// Masking of card data: every layer that keeps, logs or prints what a card switch or a
// cashier handed in reaches the same rules.
#include <QByteArray>
#include <QString>

namespace till {

// Every digit but the last four replaced by "*" ("4111111111111111" -> "************1111").
QString scc_MaskCardNumber(const QString& card);
// Any run of 13 to 19 digits in free text masked as a card number, also when single spaces
// or dashes split it ("4111 1111 1111 1111"); shorter runs stay.
QString scc_MaskDigitRuns(const QString& text);
// A switch reply as it may be kept: a JSON object loses its track, PIN and card-verification
// members and its card numbers are masked. A reply that is not JSON (XML, a cut body, text)
// has the values of such members blanked wherever they appear by name, to its end when the
// value is cut. Any text then has its digit runs masked.
QString scc_RedactReply(const QByteArray& body);

} // namespace till
