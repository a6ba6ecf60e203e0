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

// The lines a card screen shows under its amount.
struct TCardScreenLines {
    QString& colour;
    QString& message;
    QString& description;
};

// A decline as the screen shows it: `reason` left in the last error text (set after any in-flight
// write, which starts it afresh), the lines in red.
void tender_ShowDecline(TCardScreenLines lines, const QString& reason, const QString& message,
                        const QString& description);

// Voids the Nedbank sale `api` holds; a confirmed void takes it off the record, an unconfirmed
// one leaves it there as a reversal still open. True when voided.
bool tender_NedbankVoid(TSysNedSecureAPI& api, const QString& reference);

// A declined Nedbank sale, the same for a payment and a withdrawal: one the service asks to be
// reversed is voided, another is taken off the record when `onRecord`.
void tender_NedbankDeclined(TSysNedSecureAPI& api, const QString& reference, bool onRecord, TCardScreenLines lines);

// A failed FNB switch request, the same for a payment and a withdrawal. The switch has no
// reversal: one it never answered stays on record as sent and is not sent again (`unknownNote`
// tells the cashier what to check); one it answered is taken off the record when `onRecord`.
// Leaves the reason in the last error text and the decline on `lines`.
void tender_FNBDeclined(const TFNBSwitchAPI& api, const QString& reference, bool onRecord, const QString& unknownNote,
                        TCardScreenLines lines);

} // namespace till
