#pragma once
#include <QList>
#include <QSqlRecord>
#include <QString>

namespace till {

// The readers that bring the customer into the open document (CurrentDocument's header and
// contract lists). Readers answer false when a read failed, the reason in LastErrorText (the
// shape "[SysTillUtils.routine] SQL Error reading object "Table". Reason: ..."). Customer rows
// are read under DebtorBranch, contract rows under StockBranch.

// Copies the debtor row su_ReadDebMst holds into the header and lets it go; nothing happens
// without one.
void su_ReadDebMstFields();
// Balance and ageing of the account for the period (0: the session's) into the header.
bool su_ReadDebBal(const QString& account, int period = 0);
// Credit limit and open-to-buy, on the balance of the main account when there is one.
bool su_Refresh_OpenToBuy();

// Fills the contract lists with the contracts in force today that apply to the document,
// and their rows into tSTKCPRDet (price contracts) and tSTKCPRSupplier (cost contracts).
// Failures are shown with the system error dialog; the lists keep what was loaded.
void su_LoadContracts();
const QList<QSqlRecord>& tSTKCPRDet();
const QList<QSqlRecord>& tSTKCPRSupplier();
// The contract rows of one item (stock and link code compared exactly), and the supplier
// rows of one supplier account, in the order they were loaded; found without walking the
// whole list, since the price grid asks for every item scanned.
QList<QSqlRecord> tSTKCPRDetRowsOf(const QString& stockCode, const QString& linkCode);
QList<QSqlRecord> tSTKCPRSupplierRowsOf(const QString& account);

} // namespace till
