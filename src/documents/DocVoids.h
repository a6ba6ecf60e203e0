#pragma once
#include "core/SqlBatch.h"

#include <QString>

namespace till {

// Voided lines, the payment check and the order balance of the open document.

inline const QString kVoidRequestCode = QStringLiteral("POSVDS");

// Records a voided line (`recId` above 0) or every line of the open document (`recId` 0 or
// less, the abort of a whole sale) in POSVoidsDet and adds them to the document's one
// POSVoidsHdr row; with `queueRequest` "Y" the "POSVDS" request goes with them. One unit of
// work. Only sales and returns ("POSCSH", "POSCSR", "POSASL", "POSART") record voids: any
// other type, or no line to record, answers false with nothing written. A line read failure
// shows "999999" and writes nothing.
bool st_Create_POSVoids(int recId, const QString& queueRequest);
// The void rows of the lines into the caller's unit of work, their amounts added to the three
// totals. False when no line was read (a read failure after its "999999" dialog).
bool st_Create_POSVoidsDet(int recId, double& vat, double& excl, double& incl, SqlBatch& batch);
// The document's void header, created or increased by the amounts.
void st_Create_POSVoidsHdr(double vat, double excl, double incl, SqlBatch& batch);
// The till server's request `requestCode` for the open document's voids. False when the
// request does not build (its reason in TriggerRequest().ErrorMessage).
bool st_Write_SvrTrig(const QString& requestCode, SqlBatch& batch);

// Whether the open document's payment rows of one tender kind ("CHEQUES", "CARDS",
// "VOUCHERS", "WALLETS"; anything else: all rows) add up to what the tender recorded, to the
// cent. Voucher rows of type "J" are left out while the loyalty amount (LoyaltyAmount5) is
// set. A mismatch shows "STF-005", a read failure "STF-004"; both answer false.
bool st_CheckPaymentRecords(const QString& kind, double tendered);

// Moves the quantity of a changed line between the invoiced and picked quantities of the
// sales-order line it came from (the order the sale was imported from), in the caller's unit
// of work, so the move commits with the change it belongs to. Order units of 0 are refused
// with the reason in LastErrorText and nothing added.
bool st_Update_OrderBalance(const QString& stockCode, const QString& linkCode, int orderUnits, double quantity,
                            int lineUnits, SqlBatch& batch);

} // namespace till
