#pragma once
#include "core/UnsettledCommit.h"

#include <QString>

namespace till {

// Texts of a sale whose storing could not be confirmed.
inline const QString kSaleOutcomeUnknown = QStringLiteral(
    "It is NOT KNOWN whether the sale was saved: the database failed while it was being stored.\r"
    "Do NOT ring the sale again and keep what was tendered: the till opens its database again and looks the "
    "sale up, then says whether it was stored.\r\r");
inline const QString kSaleWasStored = QStringLiteral("Sale %1 WAS STORED: it is complete.");
inline const QString kSaleNotStored =
    QStringLiteral("Sale %1 was NOT STORED.\rThe sale is still open: complete it again.");
inline const QString kSaleNotStoredAtStart = QStringLiteral("Sale %1 was NOT STORED.\rRing the sale up again.");
inline const QString kSaleStillUnknown = QStringLiteral(
    "The database does not answer: it is still NOT KNOWN whether sale %1 was saved.\r"
    "Do NOT ring the sale again and keep what was tendered. Press FINISH again to look it up once more; if the "
    "database still does not answer, close the till and start it again: it looks the sale up when it starts.");
inline const QString kSaleStillUnknownAtStart = QStringLiteral(
    "The database does not answer: it is still NOT KNOWN whether sale %1 was saved.\r"
    "Do NOT ring the sale again: the till looks it up again when it is started once the database answers.");
inline const QString kSaleSlipNotPrintedAfterLookUp =
    QStringLiteral("The sale was saved, but its slip did not print:\r");

// The look-up of an unsettled sale and what the start of the till says about it: stored, the
// message and its slip through the print dispatcher; not stored, the message (its working rows
// are left as they are); still unknown, the message. The program installs it.
void ssf_InstallUnsettledSale();

} // namespace till
