#pragma once
#include <QString>

namespace till {

// The unlock of a locked till with the session's key.

struct TTillUnlockValues {
    QString Key; // in: the key to look up (the first 12 characters of the entry)
    qint64 RecID = 0; // out: the till row found
    QString TillNo;
    QString Name;
    QString Status;
    QString ReliefTill;
    QString ReturnTill;
    QString AdminTill;
    QString ExpressTill;
    int CashupNo = 0;
    QString ErrorText;
};
TTillUnlockValues& stu();

inline const QString kUnlockUnit = QStringLiteral("SysTILL_TillUnlock");
inline const QString kKeyNotValid = QStringLiteral("KEY SCANNED IS NOT VALID");
inline const QString kUnlockReadError = QStringLiteral("SQL Error on Table: POSTILLMASTER\r");

// The key an entry stands for: the first 12 characters of the trimmed entry (a scanned
// EAN-13 carries its check digit as a 13th).
QString stu_KeyOfEntry(const QString& entry);

// Finds this till's row holding stu().Key; only the till's own key unlocks it. False with
// ErrorText "KEY SCANNED IS NOT VALID" or the read failure.
bool LookupTillUnlockKey();

// Sets the till open again and writes the "Open Till" audit row with the key, in one unit of
// work that requires the key still to be the till's. The executor's dialog shows a failure;
// on success SessionTillStatus is "O".
bool stu_UnlockTill(const QString& key);

} // namespace till
