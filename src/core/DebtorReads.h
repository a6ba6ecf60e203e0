#pragma once
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

namespace till {

// The open document's customer fields, ageing, credit and contract lists that the debtor
// and contract readers fill, named after the DEBMaster columns they come from. It stands in
// for the customer group of the document store's current document until that exists.
struct TCustomerDocument {
    // what the readers look at
    QString TxTp;
    QString VIPMember; // "Y" for a loyalty-group member
    int VIPNo = 0;

    // copied from DEBMaster
    QString Name, TradeName, LegalName, Account, MainAccount;
    QString Telephone, Telephone2, CellPhone, Fax, Contact, VATNumber, BPNumber, VATIndicator;
    QString Salesrep, PriceCat;
    QString AccountType;
    QString AccountType2; // the document's second account-type field takes the same value
    QString IDNo, AllowPromo;
    double CostPlus = 0;
    double CostPlusF = 0;
    QString CostPlusCode;
    QString PostAddress1, PostAddress2, PostAddress3, PostAddress4, PostCode;
    QString BusAddress1, BusAddress2, BusAddress3, BusAddress4, BusPostCode;
    QString LicenseNo, LicenseExpDate;
    QString SellPlusPromo, SellMinusPromo;
    double SellPlus = 0;  // 0 unless SellPlusPromo is "Y"
    double SellMinus = 0; // 0 unless SellMinusPromo is "Y"
    QString InHouse, GroupCode, Status, SaleType, Consolidate, DeptPrice, ItemPrice, InterComp, DebDeal, BlockReturns;
    QString BankName, BankAccName, BankAccNo;
    double BankCheqLimit = 0;
    QString LimitChk;
    double CreditLimit = 0; // with a temporary limit that has not expired
    QString PreAuthInd, BEESInd, BEESAccountID, Notepad;

    // the document's own values set by the readers
    QString WH;
    int AP = 0;
    double Balance = 0;
    double DCurr = 0, D030 = 0, D060 = 0, D090 = 0, D120 = 0, D150 = 0, D180 = 0, DOver = 0;
    double OpenToBuy = 0;

    // numbers of the contracts that apply to this sale
    QStringList PriceContracts;
    QStringList CostContracts;
};

// Readers answer false when a read failed, the reason in LastErrorText (the shape
// "[SysTillUtils.routine] SQL Error reading object "Table". Reason: ...").
// Customer rows are read under DebtorBranch; stock, price and contract rows under StockBranch.

// Finds the debtor; `found` tells whether the row is now held for su_ReadDebMstFields.
bool su_ReadDebMst(const QString& account, bool& found);
// Copies the held debtor row into the document and lets it go; nothing happens without one.
void su_ReadDebMstFields(TCustomerDocument& doc);
// Balance and ageing of the account for the period (0: the session's).
bool su_ReadDebBal(TCustomerDocument& doc, const QString& account, int period = 0);
// Credit limit and open-to-buy, on the balance of the main account when there is one.
bool su_Refresh_OpenToBuy(TCustomerDocument& doc);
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

// Fills the document's contract lists with the contracts in force today that apply to it,
// and their rows into tSTKCPRDet (price contracts) and tSTKCPRSupplier (cost contracts).
// Failures are shown with the system error dialog; the lists keep what was loaded.
void su_LoadContracts(TCustomerDocument& doc);
const QList<QSqlRecord>& tSTKCPRDet();
const QList<QSqlRecord>& tSTKCPRSupplier();
bool su_CheckCPRDebtor(const QString& cprNo, const QString& account, bool& found);
bool su_CheckVIPMemberCats(const QString& cprNo, int vipNo, bool& passes);
bool su_CheckVIPCats(int vipNo, const QString& catCode, bool& found);

} // namespace till
