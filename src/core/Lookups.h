#pragma once
#include "core/SqlBatch.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace till {

// Pick lists and one-row look-ups. Company is SessionCO, branch SessionBranch; every value
// is bound. Readers answer false when the read failed, the reason in LastErrorText.

// ---- the catalogue of named lists ----

// The SELECT of a named list (name compared without regard to case): code column, then text
// column. An unknown name gives an empty statement. The order override (" ORDER BY Col"),
// honoured by "SYSCODEMASTER" and "SVMTECHBILLCODES", must name plain columns; anything else
// keeps the list's own order. A "SYSTXTP" filter 2 other than "0" to "3" filters nothing.
SqlStatement sld_LookupSQL(const QString& listName, const QString& filter1, const QString& filter2,
                           const QString& orderOverride = QString());

// The items a combo of the list shows, the first entry first: "N" none, "*BLANK*" an empty
// item, any other text T "*ALL* - " + T. Items read "code - text" ("SYSTAX": "code - desc
// (rate)"; "GLGCBTXTP": "type - desc (DrCr)"). `known` is false for a name the catalogue does
// not hold (no items, nothing read). Clears the shared buffers first.
bool sld_LookupItems(const QString& listName, const QString& firstEntry, const QString& filter1, const QString& filter2,
                     const QString& orderOverride, QStringList& items, bool& known);

// The cash-ups of a till for a combo: the open one ("no - date [Open]") first, then at most
// 20 closed ones ("no - date [Closed]"), newest first.
bool sld_CashupItems(const QString& tillNo, QStringList& items);

// Whether the select yields a row; `objectName` names the table in the error text.
bool sld_CheckDuplicates(const SqlStatement& select, const QString& objectName, bool& found);

// ---- one-row readers ----

// Name of the till of the branch; a till without a row is an error.
bool sld_Get_POSTillMaster(const QString& branch, const QString& tillNo, QString& name);
// Name of the till of the session branch; `name` is left as it was when there is no row.
bool su_GetCashierName(const QString& tillNo, QString& name);
// The accounting period holding the date ("yyyy/mm/dd"), 0 when none. DocBufStr[0..3] =
// FromDate, ToDate, APActive, APOpen.
bool sld_GetPeriod(const QString& date, int& ap);
// Description of the type; DocBufStr[0..4] = DrCr, ApplyTax, AllowDiscount, AllowGL, TxTpType.
bool sld_GetTxTpDesc(const QString& txTp, QString& description);
// Description of the tender type; a blank type reads nothing and leaves `description`.
bool sld_GetTenderDesc(const QString& tenderType, QString& description);
// Name of the sales rep of the branch.
bool sld_GetSalesrep(const QString& branch, const QString& repCode, QString& name);
// Name of the sales rep of the session branch.
bool su_GetSalesRepName(const QString& repCode, QString& name);
// The payout reason (SYSCodeMaster "POSCPC"): DocBufStr[0..2] = Description, GLAccNo,
// AllowVAT. A code without a row is an error.
bool sld_GetDisbAccount(const QString& code);
// The newest rate of the currency (0 when none); DocBufStr[0..2] = CCYCode, CCYName,
// CCYRateDate.
bool sld_GetCCYRate(const QString& ccyCode, double& rate);
// Name of the currency; DocBufStr[0] = "code - name", DocBufStr[1] = symbol, DocBufInt[0] =
// numeric code.
bool sld_GetCCYName(const QString& ccyCode, QString& name);
// Name of the debtor (debtor branch).
bool sld_GetAccountName(const QString& account, QString& name);
// The item's balance of its first warehouse: DocBufDbl[0] = Onhand, DocBufStr[0] =
// "as at " + date + " " + time of the fetched balance.
bool sld_Get_STKBalance(const QString& stockCode);

// Images; an empty `image` means there is none (no row, or the row holds no data).
bool sld_LoadImage(const QString& imageCode, QByteArray& image);
bool sld_LoadSmallImage(const QString& imageCode, QByteArray& image);
bool sld_Read_ItemImage(const QString& stockCode, QByteArray& image);
bool sld_Load_DOCSignatures(const QString& co, const QString& branch, const QString& txTp, const QString& docNo,
                            QByteArray& image);

} // namespace till
