#pragma once
#include "print/PrintDocument.h"
#include "vas/prepaid/switch/VasClients.h"

namespace till {

// The bill-payment slips: a customer copy and an internal copy (which kicks the drawer) in
// one job on the slip printer, printed from the stored document (the completion's one read)
// and the bill client's fields of the payment, then, with BRANCH 41 "Y" and a card or
// wallet total, the card slip: after the bill slip's job for Syntell and Pay@, before it for
// SAPO and BluBill. The session that authorised the payment prints on the internal copy
// only.
//
// False with the reason in LastErrorText when a slip did not print (a warning: nothing
// stored is undone).
bool PrintSynTrafficPayment(const PrintDocument& document, const TSysAeonBills& bills = sbill_Client());
bool PrintSyntelAccPayment(const PrintDocument& document, const TSysAeonBills& bills = sbill_Client());
// The body comes from the stored header: UField1 the product, Reference the account,
// UField2 the switch's reference, UField3 the session, TotalExcl the amount.
bool PrintSAPOBillPayment(const PrintDocument& document);
bool PrintPayATPayment(const PrintDocument& document, const TSysAeonBills& bills = sbill_Client());
bool PrintBluBillPayment(const PrintDocument& document, const TSysAeonBills& bills = sbill_Client());

// "%-10.2f": two decimals, left-aligned in ten characters.
QString sbp_AmountText(double amount);

inline const QString kBillSessionMasked = QStringLiteral("****");

} // namespace till
