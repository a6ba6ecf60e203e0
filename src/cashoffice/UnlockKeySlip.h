#pragma once
#include <QString>

namespace till {

class RawPrinter;

// The unlock-key slip: the session's key as an EAN-13 barcode with the till, cashier and
// float, printed at the open and re-printed on request (audited).

struct TUnlockKeySlip {
    QString TillNo;
    QString Reprint; // "Y" or "N"
    QString Date;
    QString Time;
    QString Name;
    double OpenFloat = 0;
    int CashupNo = 0;
    QString UnlockKey;
};

inline const QString kUnlockKeySlipUnit = QStringLiteral("SysPrtTillUnlockKey");

// Each answers false with the message in `error`.
// Name, OpenFloat, CashupNo and UnlockKey of the till.
bool suk_GetTillMst(const QString& tillNo, TUnlockKeySlip& slip, QString& error);
// The "Re-Print Unlock Key" audit row and the "POSTLU" trigger, one unit of work.
bool suk_WriteReprintAudit(const TUnlockKeySlip& slip, QString& error);
// The key as an EAN-13 barcode (the printer adds the check digit).
void suk_PrintKeyBarcode(RawPrinter& printer, const QString& key);
// Prints the slip of the till; with re-print "Y" the audit and trigger are stored first and
// the drawer stays shut (only the open's slip, "N", kicks it for the float).
bool suk_PrintUnLockKey(const QString& tillNo, const QString& reprint, QString& error);

} // namespace till
