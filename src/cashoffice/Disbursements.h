#pragma once
#include "core/SqlBatch.h"

#include <QList>
#include <QString>

namespace till {

// Till payouts ("POSDBP") and till receipts ("POSDSR") without widgets: the VAT of an amount,
// the cash a payout may take, the one unit of work that stores one (its POSPayOuts row, the
// till row's Cash and Payouts, the trigger and the caller's rows such as the cash unit's log
// row), the re-sent trigger of a stored one, and the slip.

inline const QString kPayoutTxTp = QStringLiteral("POSDBP");
inline const QString kReceiptTxTp = QStringLiteral("POSDSR");
inline const QString kDisbursementUnit = QStringLiteral("SysPrtDisbursement");

// VAT contained in a VAT-inclusive amount: amount x rate / (rate + 100), 2 decimals half to even.
double sdb_VatOf(double amount, double rate);

// The cash in the till a payout may take: OpenFloat + Cash of the till row, less the cash
// picked up in its open cash-up. False with the reason when a read failed.
bool sdb_AvailableCash(double& available, qint64& tillRecId, QString& error);

struct TDisbursement {
    QString txTp = kPayoutTxTp;
    QString docNo;
    QString payoutCode;
    QString glAcNo;
    QString payee, reference, details;
    double amount = 0;
    double vatAmount = 0;
    qint64 tillRecId = 0;
    // Set by the store: the moment written.
    QString payDate, payTime;
    // In and out: the last store of this number left its outcome unknown. The next store
    // looks it up first and writes only when it is surely not stored.
    bool outcomeUnknown = false;
};

inline const QString kDisbursementVatName = QStringLiteral("The VAT amount");
inline const QString kDisbursementOutcomeUnknown = QStringLiteral(
    "Whether document %1 was stored is not known: the till's database did not confirm it. Hand over or take in no "
    "cash for it yet, and do not enter it again: press Process once the database answers and the till looks it up "
    "first.");
inline const QString kVatAboveAmount = QStringLiteral("The VAT amount may not be more than the amount");

// Stores the payout or receipt; the texts are cut to their columns. An amount that is not
// above 0 and at most kMaxCashOfficeAmount, or a VAT amount out of range or above it, stores
// nothing. False with `code`
// ("121T-003"/"131T-003" for the trigger, empty for the write) and `reason`: nothing stored,
// or with `outcomeUnknown` set, perhaps stored: no cash is handed over or taken in again.
bool sdb_StoreDisbursement(TDisbursement& d, const SqlBatch& withRows, QString& code, QString& reason);

// A stored row, as the lists and the slip read it.
struct TDisbursementRow {
    QString txTp, docNo, tillNo, payDate, payTime, payee, details, reference, payoutCode;
    double amount = 0;
    int cashupNo = 0;
};

// Reads the row of (TxTp, DocNo) of the session company and branch. False with the raised
// message in `error` ("[SysPrtDisbursement.sdb_ReadDisbursement] ...").
bool sdb_ReadDisbursement(const QString& txTp, const QString& docNo, TDisbursementRow& row, QString& error);

// Prints the slip of the row; a row that cannot be read prints nothing and is not an error.
// False with the message when the printing failed.
bool sdb_PrintDisbursement(const QString& txTp, const QString& docNo, QString& error);

// Queues the trigger of a stored row again, alone in its unit of work. The receipt's trigger
// carries the receipt's own texts. False with `code` ("120T-002"/"130T-002") or the
// executor's reason.
bool sdb_ResendTrigger(const TDisbursementRow& row, QString& code, QString& reason);

// The day's rows of the session till for one kind, by time.
bool sdb_ReadDay(const QString& txTp, const QString& payDate, QList<TDisbursementRow>& rows, QString& error);

} // namespace till
