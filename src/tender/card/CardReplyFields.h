#pragma once
#include "tender/card/SysESocketPOSAPI.h"
#include "tender/card/SysFNBSwitchAPI.h"
#include "tender/card/SysNedSecureAPI.h"
#include "tender/card/SysTJunctionPOSAPI.h"

#include <QHash>
#include <QString>

namespace till {

// One issuer's approved reply as the properties tender_AssignCardPayment reads, shared by the
// card payment and the cash withdrawal. The amounts come formatted by the caller, which knows
// which of its figures they are; a field only one caller gives is inserted by that caller.
QHash<QString, QString> tender_TJReplyFields(const TSysTJunctionPOSAPI& api, const QString& amount,
                                             const QString& cashback, const QString& store);
QHash<QString, QString> tender_NedbankReplyFields(const TSysNedSecureAPI& api, const QString& amount,
                                                  const QString& cashAmount);
// `verifiedByPin` is the PIN flag as the caller writes it.
QHash<QString, QString> tender_FNBReplyFields(const TFNBSwitchAPI& api, const QString& amount, const QString& cashback,
                                              const QString& verifiedByPin);
QHash<QString, QString> tender_ESocketReplyFields(const TSysESocketPOSAPI& api, const QString& amount,
                                                  const QString& cashback);

} // namespace till
