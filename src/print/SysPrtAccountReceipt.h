#pragma once

namespace till {

// The account-payment receipts of the document the dispatcher read ("DEBPMT", "DEBPMR"):
// REC01, the short receipt, and REC02, with the balance, the allocations and the ageing. The
// drawer opens on the first copy of a print that is not a re-print; with BRANCH 41 "Y" the
// receipt prints the document's card slips after itself (first print only), and the
// dispatcher does not. False when the slip failed (LastErrorText).
bool sr_Rec01Print();
bool sr_Rec02Print();

} // namespace till
