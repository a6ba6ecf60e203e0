#pragma once
#include "tender/TenderFields.h"

#include <QString>

namespace till {

// Refusals of the acceptance, spelt as the till shows them.
inline const QString kWalletTopUpExceeds = QStringLiteral("Tendered Amount cannot exceed total due on wallet top-up!");
inline const QString kTenderedLess = QStringLiteral("Tendered Amount is LESS than the Total Due");
inline const QString kTenderedOverMax = QStringLiteral("Tendered Amount is Exceeds MAXUMUM Allowed");
inline const QString kLaybyeBelowDeposit = QStringLiteral("Tendered Amount is LESS than the Minimum Laybye Deposit");
inline const QString kLaybyeAtValue = QStringLiteral("Tendered Amount Cannot be Equal or More than the Laybye Value");
inline const QString kChequesOverDue = QStringLiteral("Cheques Tendered Cannot Exceed Total Due");
inline const QString kCardsOverDue = QStringLiteral("Credit Cards Tendered Cannot Exceed Total Due");
inline const QString kTransfersOverDue = QStringLiteral("Transfer Amount Cannot Exceed Total Due");
inline const QString kWalletsOverDue = QStringLiteral("Wallets Amount Cannot Exceed Total Due");
inline const QString kNoChequeLimit = QStringLiteral("This account has no cheque limit");
inline const QString kChequeLimitOver = QStringLiteral("The Cheque Limit has been exceeded");
inline const QString kChequeLimitIs = QStringLiteral("The Cheque Limit = ");

inline const QString kTotalDueName = QStringLiteral("The total due");
inline const QString kTenderedName = QStringLiteral("The tendered amount");

// The first amount the till could not keep (not a number, beyond the amount columns' range,
// a field below zero), named by its field's caption; empty when every amount may stand.
// Checked before the totals are compared, which a NaN would pass.
QString tender_CheckTenderAmounts(const TTenderAmounts& amounts, double totalDue);

// The first refusal of the tendered amounts against the total due, or
// empty. `walletTopUpCheck` is the loyalty wallet top-up ("POSWLD" with the platform on).
QString tender_CheckTenderedTotal(const TTenderTotals& totals, const QString& txTp, double minimumDeposit,
                                  bool walletTopUpCheck);

// No tender kind may pay more than is due; card amounts may when `cardsMayExceed` (user access
// TIL 87 other than "N"). Empty when they pass, else the refusal.
QString CheckTenderCaps(const TTenderAmounts& amounts, double totalDue, bool cardsMayExceed);

// What the amount due is rounded up and down by, in currency units.
struct TCentsRounding {
    double down = 0;
    double up = 0;
};

// The change's cents rounded to the unit P (cents): with m the change in cents modulo P, no
// rounding when m is 0, else up m and down P - m. Nothing without cash or without change.
TCentsRounding ApplyCentsRounding(int unitCents, double cash, double totalDue, double tendered);

// The change after rounding: round down (change less `up`) unless CO 2 is "N", which rounds
// it up (change plus `down`). Never below 0.
double tender_ChangeAfterRounding(double tendered, double totalDue, const TCentsRounding& rounding, bool roundChangeUp);

} // namespace till
