#pragma once
#include "print/PrintDocument.h"

#include <QDomNode>
#include <QString>

namespace till {

// Customer and merchant copies of every card payment ("CR") of the document, on the card
// terminal's printer (or the slip printer), in the layout of the offline PIN-entry device
// (CardSlipOffline = 1 with USER 132 "Y") or of the terminal's issuer: "FNB", "NEDBANK", "TJ",
// "EFTCORP". USER 140 / 141 "N" leave out the customer / merchant copy. Card numbers print
// masked. CardSlipOffline is 0 afterwards. False only when the printer failed (LastErrorText).
bool ss_Slip_CreditCard_Print(const PrintDocument& document);
// The same for the document the dispatcher read.
bool ss_Slip_CreditCard_Print();

// The text of a response code ("ResponseCode") or entry mode ("PanEntryMode").
QString ss_GetReasonCodeText(const QString& category, int code);
// The same with the withdrawal slips' own wording of four response codes.
QString scw_GetReasonCodeText(const QString& category, int code);
// The trimmed text of the node's first child element of that name (in that namespace unless
// it is null); empty when there is none.
QString ss_GetXMLChildText(const QDomNode& node, const QString& name, const QString& ns);

} // namespace till
