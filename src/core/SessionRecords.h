#pragma once
#include <QList>
#include <QString>

namespace till {

// Small record classes the till keeps for the whole session. Plain field holders: a new
// record has every text empty and every number 0. The session lists hold them by value,
// so a list owns its records and clearing it frees them.

struct TParameter {
    QString ParamCode; // "USER", "CO", "BRANCH", "POS", "DEB", "STK", "VIP", "SYS", "GLG", "SUPER"
    int ParamNo = 0;
    QString ParamName; // empty for "USER" and "SUPER" rows
    QString ParamValue;
};

struct TAccessRule {
    QString ModCode; // "TIL" for this program
    int AccessNo = 0;
    QString AccessValue; // "Y" allowed, "S" one supervisor, "D" two supervisors, else denied
    QString AccessName; // no loader fills it
};

struct TVatRate {
    QString VATCode;
    QString Description;
    double VATRate = 0; // percent
    QString FromDate; // "yyyy/mm/dd"
    QString ToDate;
};

// Denomination count of a cash-up or pickup.
struct TCoinage {
    QString CoinCode;
    QString Description;
    double Denomination = 0;
    double Quantity = 0;
    double Value = 0;
};

struct TImportedDocument {
    QString TxTp;
    QString DocNo;
    QString Account;
    QString TillNo;
};

struct TQuickSubMenuItem {
    QString MenuCode;
    QString StockCode;
    QString LinkCode;
    QString Description;
    QString ShortName;
    double Quantity = 0;
    int RecID = 0;
};

struct TReportCriterion {
    QString Criterion;
    QString Value;
};

struct TPriceGridItem {
    int Priority = 0;
    QString Description;
    double PriceExcl = 0;
    double PriceIncl = 0;
    double FromQty = 0;
    double ToQty = 0;
    double MinBuy = 0;
    QString DebDeal;
    QString PromoCode;
    QString PriceCode;
    QString ValidFrom;
    QString ValidTo;
    double DiscP = 0;
    double DiscV = 0;
    double MaxDiscP = 0;
    double MaxDiscV = 0;
    QString FreeStockCode;
    QString FreeLinkCode;
    QString FreeDescr;
    double FreeQty = 0;
    double FreePer = 0;
    QString PromoNo;
    QString BranchPrice;
    double MaxPerCust = 0;
    double SaleQty = 0;
    QString FromTime;
    QString ToTime;
    QString Code;
    QString DealDate;
    QString DealTime;
    QString DealUser;
    double EffectivePrice = 0;
    QString ScaleContract;
};

struct TVariantPromoItem {
    QString Status;
    int PromoNo = 0;
    QString VariantCode;
    double FromQty = 0;
    double ToQty = 0;
    double Multiple = 0;
    double OldExcl = 0;
    double OldIncl = 0;
    double PromoExcl = 0;
    double PromoIncl = 0;
    double TotalBuyQty = 0;
};

struct TComboHdrItem {
    int ComboNo = 0;
    QString Description;
    int MaxCust = 0;
    double QtySold = 0;
    double SellExcl = 0;
    double SellIncl = 0;
    double CostExcl = 0;
    double CostIncl = 0;
    QString Status;
    QString CostOverride;
};

struct TComboDetlItem {
    int ComboNo = 0;
    QString StockCode;
    QString LinkCode;
    QString VariantCode;
    QString Description;
    double ComboQty = 0;
    double SoldQty = 0;
    double SellExcl = 0;
    double SellIncl = 0;
    double TotalExcl = 0;
    double TotalIncl = 0;
    double PercOfTotal = 0;
    double DefSellExcl = 0;
    double DefSellIncl = 0;
    QString CostOverride;
    double OverCostExcl = 0;
    double OverCostIncl = 0;
    double CostExcl = 0;
    double CostIncl = 0;
};

struct TComboAllocItem {
    int RecID = 0;
    QString StockCode;
    QString LinkCode;
    QString VariantCode;
    QString Description;
    double Quantity = 0;
    double SoldQty = 0;
    double AllocNow = 0;
};

// A free item earned by a promotion, and a promotion's quantity limit per customer; no
// routine fills them yet.
struct TPromoFreeItem {
    QString PromoNo;
    QString StockCode;
    QString LinkCode;
    QString Description;
    double BuyQty = 0;
    double FreeQty = 0;
    double FreePer = 0;
};

struct TMaxCustItem {
    QString PromoNo;
    QString StockCode;
    QString LinkCode;
    double MaxPerCust = 0;
    double QtyBought = 0;
};

// A screen open at the moment (for the lock sequence); no routine fills it yet.
struct TOpenForm {
    QString FormName;
    QString Caption;
};

// The session lists. Members of SysGlobals (Glob().TillParamList ...), so sfg_ResetGlobals
// starts them empty.
using TParameterList = QList<TParameter>;
using TAccessRuleList = QList<TAccessRule>;
using TVatRateList = QList<TVatRate>;
using TReportCriterionList = QList<TReportCriterion>;
using TImportedDocumentList = QList<TImportedDocument>;
using TQuickSubMenuList = QList<TQuickSubMenuItem>;
using TVariantPromoList = QList<TVariantPromoItem>;
using TComboHdrList = QList<TComboHdrItem>;
using TComboDetlList = QList<TComboDetlItem>;
using TComboAllocList = QList<TComboAllocItem>;
using TPriceGridList = QList<TPriceGridItem>;

// Session values the session build fills from the till database.

// One field per SysUser column of the same name.
struct TUserProfile {
    QString UserName;
    QString DefWH;
    QString DefBranch;
    QString Supervisor;
    QString SuperCardNo;
    QString AllowCash;
    QString AllowCheques;
    QString AllowCreditCards;
    QString AllowVouchers;
    QString AllowTransfers;
    QString AllowWallets;
    QString AllowTenderType1;
    QString AllowTenderType2;
    QString AllowTenderType3;
    QString AllowTenderType4;
    QString TenderType1;
    QString TenderType2;
    QString TenderType3;
    QString TenderType4;
    QString TenderForm1;
    QString TenderForm2;
    QString TenderForm3;
    QString TenderForm4;
    double LimitCash = 0;
    double LimitCheques = 0;
    double LimitTransfers = 0;
    double LimitWallets = 0;
    double LimitTenderType1 = 0;
    double LimitTenderType2 = 0;
    double LimitTenderType3 = 0;
    double LimitTenderType4 = 0;
    QString AllowViewCost;

    // Tender right and code N (1 to 4) of the user-defined tenders.
    const QString& allowTenderType(int n) const;
    const QString& tenderType(int n) const;
};

struct TCompanyDetails {
    QString COName;
    QString COBusAddress1;
    QString COBusAddress2;
    QString COBusAddress3;
    QString COBusAddress4;
    QString COPhone;
    QString COFax;
    QString COEMail;
    QString CORegNo;
    QString COVATNo;
    QString COWebSite;
    // The company's bank: nothing loads them, so they stay empty for the session.
    QString COBankName;
    QString COBankBranchCode;
    QString COBankAccNo;
};

struct TBranchDetails {
    QString BRName;
    QString BRBusAddress1;
    QString BRBusAddress2;
    QString BRBusAddress3;
    QString BRBusAddress4;
    QString BRTel;
    QString BRFax;
    QString BREMail;
    QString BRWebSite;
    QString BRRegNo;
    QString BRVATNo;
    QString ShortName;
};

struct TTillSettings {
    QString CashierID;
    QString UnLockKey;
    QString ParkSalesOnly;
    QString AdminTill;
};

struct TCardTerminal {
    QString DeviceID;
    QString SerialNo;
    QString Issuer;
    QString UniqueID;
    QString HostAddress;
    QString Status;
    QString DefaultPrinter;
};

} // namespace till
