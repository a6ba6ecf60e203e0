#pragma once
#include <QSqlRecord>
#include <QString>
#include <optional>

namespace till {

// Readers answer false when a read failed, the reason in LastErrorText (the shape
// "[SysTillUtils.routine] SQL Error reading object "Table". Reason: ...").
// Customer rows are read under DebtorBranch; stock, price and contract rows under StockBranch.

// The readers that fill the open document (su_ReadDebMstFields, su_ReadDebBal,
// su_Refresh_OpenToBuy, su_LoadContracts) belong to the document store
// (documents/CustomerReads.h).

// Finds the debtor; `found` tells whether the row is now held for su_ReadDebMstFields.
bool su_ReadDebMst(const QString& account, bool& found);
// The account's debtor row must be on file before a cash-office move: false with the read's
// error or "Default Account : <account> NOT FOUND on File" in `reason`.
bool su_CheckDefaultAccount(const QString& account, QString& reason);
// Hands over the debtor row su_ReadDebMst holds and lets it go; empty when none is held.
// `read`, when given, gets which read of the database the row came from: a row kept between
// calls keeps its number, a row read afresh takes a new one.
std::optional<QSqlRecord> su_TakeHeldDebtor(quint64* read = nullptr);
bool su_GetChequeLimit(const QString& account, double& limit);
// The payment due date of a document dated `fromDate` (term type "S": from the month end).
bool su_GetPayDueDate(const QString& account, const QString& fromDate, QString& dueDate);

// The selling price su_GetSellingPrice leaves behind.
struct TSellingPrice {
    QString Description, FromDate, ToDate;
    double Excl = 0, Incl = 0, MUP = 0, GP = 0, DiscP = 0, DiscV = 0, MaxDiscP = 0, MaxDiscV = 0;
};
TSellingPrice& SellingPrice();
// The current price of the item for the price code (branch blank: the stock branch). The
// amounts are cleared first and stay 0 without a current row; of several current rows the
// one starting latest wins.
bool su_GetSellingPrice(const QString& stockCode, const QString& linkCode, const QString& priceCode,
                        const QString& branch = QString());
// DocBufDbl[0] = PriceExcl, DocBufDbl[1] = PriceIncl of the split code.
bool su_GetSplitSellPrice(int splitCode);
// For a scale item: `recId` its RecID, DocBufStr[0] its ScaleType and `lineQtyDecimal` its
// QtyDecimal; otherwise `recId` 0.
bool su_ValidateStockItem(const QString& stockCode, int& recId, int& lineQtyDecimal);
// Reads the item and holds its row (tSTKMstQuery). True when found; a read failure shows
// the system error dialog and answers false.
bool su_GetStockMaster(const QString& stockCode, const QString& linkCode);
const QSqlRecord& tSTKMstQuery();

// Loyalty points of the member: debits less credits.
bool su_SumMemberPoints(int vipNo, int& points);
// "PFX-MemberNo-<no>-CardNo-<card>": DocBufStr[0] "Y", [1] the member number, [2]
// "CardNo-<card>". A tag without "-MemberNo-" leaves the buffers empty.
void su_ParseMemberTag(const QString& tag);

// The checks the contract loader makes per contract.
bool su_CheckCPRDebtor(const QString& cprNo, const QString& account, bool& found);
bool su_CheckVIPMemberCats(const QString& cprNo, int vipNo, bool& passes);
bool su_CheckVIPCats(int vipNo, const QString& catCode, bool& found);

} // namespace till
