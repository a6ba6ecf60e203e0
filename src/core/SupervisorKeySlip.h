#pragma once
#include <QString>

namespace till {

// Prints a supervisor's key as a barcode slip on the session's slip printer. The key's
// digits are printed only as the barcode. False with the reason in LastErrorText:
// "[SysPrtTillSupervisorKey.ssk_PrintSupervisorKey] Error printing supervisor key. Reason: ..."
// A key that is not 12 digits prints nothing.
bool ssk_PrintSupervisorKey(const QString& userCode, const QString& userName, const QString& key);

inline const QString kSupervisorKeySlipUnit = QStringLiteral("SysPrtTillSupervisorKey");

} // namespace till
