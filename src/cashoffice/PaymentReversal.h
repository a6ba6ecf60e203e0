#pragma once
#include "cashoffice/DeviceFloat.h"

#include <QList>
#include <QString>
#include <array>

namespace till {

inline const QString kReversalOutcomeUnknown = QStringLiteral(
    "The reversal was sent to the till's database as document %1, but whether it was stored is not known. Hand no "
    "money back and do not reverse the payment again until the payment's list shows whether it is reversed.\r");

// The reversal of a debtor payment: a "DEBPMR" document copied from the payment, the payment
// marked reversed, its tenders taken off this till's totals and the till server told, in one
// unit of work. The caller fills the request first.
struct TReversalRequest {
    QString ReversalTxTp; // the payment's type, "DEBPMT"
    QString ReversalDocNo; // its number
    QString ReversalAccount;
    QString ReversalNumber; // the reversal's number, set by spr_ReversePayment
    qint64 ReversalPaymentRecID = 0;
};
TReversalRequest& ReversalRequest();

inline const QString kReversalDetails = QStringLiteral("ACCOUNT PAYMENT REVERSAL");
inline const QString kPaymentNotFound = QStringLiteral("SYSTEM Error : CANNOT Find Local Payment Document");
inline const QString kReversalNoFailed = QStringLiteral("SYSTEM ERROR : Generating REVERSAL Document No Error");
inline const QString kAlreadyReversed = QStringLiteral("This payment has already been reversed");

// True: the reversal is stored and ReversalNumber holds its number. False: nothing is stored
// and LastErrorText says why (empty when the request to the till server did not build). The
// reversal is this till's document: its till, cash-up and totals are the session's, whichever
// till took the payment. A payment already reversed is refused, also when another screen or
// process reversed it since it was read (a number drawn for it then stays unused).
bool spr_ReversePayment();

// The dispensable pieces of the nine denominations R50, R20, R10, R5, R2, R1, 50c, 20c, 10c.
inline constexpr std::array<int, 9> kDispensableCents{5000, 2000, 1000, 500, 200, 100, 50, 20, 10};
using TDispensableCounts = std::array<int, 9>;

// What of `amount` the pieces cannot pay out, in whole cents: 0 when some choice of the
// pieces makes the amount exactly; otherwise the least amount left over by any choice.
qint64 spr_CalcShortage(double amount, const TDispensableCounts& pieces);
// The shortage as the refusal writes it: "0.1", "12.5", "3".
QString spr_ShortageText(qint64 cents);

// The indicators of an inventory reply: every denomination of every Cash element whose type
// is not 3, a later element of the same value replacing an earlier one; the pieces by
// denomination in `counts`.
void spr_ReadIndicators(const TInventoryResponse& reply, QList<TDispensableIndicator>& indicators,
                        TDispensableCounts& counts);

} // namespace till
