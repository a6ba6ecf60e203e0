#pragma once
#include <QString>
#include <QStringList>

namespace till {

// The open document as the screens capture it: one program-wide record, filled by the
// screens and readers and copied into the working tables by the store's writers. Texts start
// empty and numbers at 0; a field carrying a column's value bears the column's name. A name
// can stand in more than one group (LineNo, Status, Supervisor, Weight ...), so every use
// names its group: CurrentDocument().Header.WH, CurrentDocument().Line.Weight.

// The document header: identity, customer, references and delivery, amounts.
struct TDocHeaderGroup {
    // ---- identity and type ----
    QString TxTp; // transaction type; key column of every working row
    QString TxTpDesc; // the type's description, the default Details
    QString DrCr; // "D" or "C", written to the header and every line
    QString ModCode; // module of the final number's counter
    QString TillNo;
    QString DocNo; // the working number while open, the final number at completion
    QString TempDocNo; // the working number: the key of the open document's working rows
    QString TranDate; // "yyyy/mm/dd"
    QString TranTime; // "hh:mm:ss", set when the header is written
    int AP = 0; // accounting period of TranDate, set when the header is written
    QString SuperMode; // "Y" under a supervisor's blanket authorisation

    // ---- customer ----
    QString Account;
    QString MainAccount;
    QString Name;
    QString AccountType;
    QString AccountType2; // the document's second account-type field, read with the first
    QString GroupCode;
    QString CellPhone, Telephone, Fax, Contact, VATNumber;
    QString EMail;
    QString Address1, Address2, Address3, Address4; // the debtor's postal address
    QString DeliveryAddress1, DeliveryAddress2, DeliveryAddress3, DeliveryAddress4; // its business address
    QString IDNo;
    QString SalesRep;
    QString VATIndicator; // "I" prices include VAT, "E" exclude it, "N" no VAT
    QString PriceCat;
    QString DebtorStatus;
    QString SaleType;
    QString LimitChk; // credit-limit check rule; "I" ignores the limit
    double CreditLimit = 0;
    double OpenToBuy = 0;
    double Balance = 0;
    double DCurr = 0, D030 = 0, D060 = 0, D090 = 0, D120 = 0, D150 = 0, D180 = 0, DOver = 0;
    QString AllowPromo;
    QString DeptPrice, ItemPrice;
    QString CostPlusCode;
    double CostPlus = 0;
    double SellPlus = 0, SellMinus = 0;
    double BankCheqLimit = 0;
    QString LicenseNo, LicenseExpDate;
    QString VIPMember;
    int VIPNo = 0;
    // The rest of the debtor's master data as the debtor reader copies it.
    QString TradeName, LegalName, Telephone2, BPNumber;
    double CostPlusF = 0;
    QString PostCode, BusPostCode;
    QString SellPlusPromo, SellMinusPromo;
    QString InHouse, Consolidate, InterComp, DebDeal, BlockReturns;
    QString BankName, BankAccName, BankAccNo;
    QString PreAuthInd, BEESInd, BEESAccountID, Notepad;

    // ---- references and delivery ----
    QString Reference, OrderBy, PurchaseOrder, SAPDocNo;
    QString RefInv, ReturnInvoice;
    QString BaseType, BaseRef; // the document this one was made from
    QString WH;
    QString PaymentDate; // due date; from the debtor's terms when blank at the header write
    int TermDays = 0;
    QString Details, Notes;
    QString DeliveryMethod, DeliveryDate, Dispatch, DispatchBranch, OnlineAccount;
    QString Supervisor;
    QString Status;
    QString UnAllocated;
    QString ExportDoc;
    QString UField1, UField2, UField3, UField4;
    QString EODDate, SBO_TimeStamp;
    QString CashUpDate, CashUpTime;
    int CashUpnumber = 0; // the session's cash-up when 0 at the header write
    int PrintCount = 0;
    QString VoidType;
    int LineNo = 0; // number of the last line written; the line writer adds 10
    int DetailLines = 0;
    int ItemCount = 0;

    // ---- amounts ----
    double DocDiscount = 0, DocDiscVAT = 0;
    double TotalVAT = 0, TotalExcl = 0, TotalIncl = 0, TotalTaxable = 0, TotalExempt = 0;
    double TotalCostExcl = 0, TotalCostIncl = 0, Profit = 0;
    double TotalLineDisc = 0, TotalRebAmnt = 0, Weight = 0;
    double Cases = 0, Pallets = 0, Dimensions = 0;
    double ManProfit = 0, ManDiscount = 0, ManVAT = 0, ManTotal = 0;
    int LoyaltyPnts = 0;
    double TovikDiscExcl = 0, TovikDiscIncl = 0, TovikDiscVAT = 0;
    double Transport = 0;
    double DeliveryCharge = 0, Surcharge = 0;
    double Cash = 0, Cheques = 0, CreditCards = 0, Wallets = 0, Vouchers = 0, Transfers = 0;
    double TenderAmount1 = 0, TenderAmount2 = 0, TenderAmount3 = 0, TenderAmount4 = 0;
    double TenderChange = 0, Tendered = 0;
    double RoundingDown = 0, RoundingUp = 0, DropSafe = 0;
    double Deposit = 0;
    // Set by the tender: the account's cheque limit and the totals the payment rows captured.
    double ChequeLimit = 0;
    double ChequesCaptured = 0, CardsCaptured = 0, WalletsCaptured = 0;
    double Paid = 0;
    double UnpaidAmount = 0;
};

// The line being captured. The stock loader and the price selection add their working fields
// at the end of this group.
struct TDocLineGroup {
    QString StockCode, LinkCode, Description1, Description2, Barcode;
    QString StockType; // "H" marks a heading line (title or total)
    QString Status;
    QString Dept, SubDept, SaleGroup, VATCode, Variant, PackSize, TileSize, TileGrade, SerialTrack;
    double VATRate = 0;
    int Units = 0;
    int Singles = 0; // written into the line's BaseLine column
    int QtyDecimal = 0, CostDecimal = 0, SellDecimal = 0;
    double Quantity = 0, LinkQty = 0, Weight = 0, SqmBox = 0, Cases = 0, Palettes = 0;
    int NoOfBox = 0, PickBox = 0, DispatchBox = 0, SerialCount = 0;
    double Price = 0, PriceExcl = 0, PriceIncl = 0;
    double OldPrice = 0; // the price before a promotion
    double BasePrice = 0; // the price-grid price
    QString PriceCode, BasePriceCode;
    QString PriceChange; // "Y" when priced by hand: the line loses its promotion on update
    QString DiscountType;
    double DiscountValue = 0, LineDiscount = 0;
    double LineVAT = 0, LineTotal = 0, LineTotalExcl = 0, LineTotalIncl = 0, Profit = 0;
    double ManProfit = 0, ManDiscount = 0, ManVAT = 0, ManTotal = 0, ManQty = 0, ManPrice = 0;
    double SplitPriceExcl = 0, SplitPriceIncl = 0;
    int SplitCode = 0, SplitQty = 0, SplitUnits = 0, LoyaltyPnts = 0;
    double CostExcl = 0, CostIncl = 0, TotalCostExcl = 0, TotalCostIncl = 0;
    double LastCostExcl = 0, LastCostIncl = 0, AvgCostExcl = 0, AvgCostIncl = 0;
    double BuyCostExcl = 0, BuyCostIncl = 0, ListCostExcl = 0, ListCostIncl = 0, MiscGP = 0;
    double RebAmnt = 0, RebAvgAmnt = 0;
    QString Promotion, PromotionType, PromotionCode; // "FREEC" marks a free-stock line
    QString FreeLineInd;
    double DispatchQty = 0, DispatchBalance = 0, DispatchReturns = 0;
    double QtyInvoice = 0, QtyReturned = 0, QtyBalance = 0, PickQty = 0, Onhand = 0;
    QString DispatchBranch, DelMthd;
    QString BaseType, BaseRef;
    double BaseDocAmnt = 0, BaseDocBal = 0, BasePayamnt = 0, BasePayDisc = 0;
    int BaseLine = 0; // loaded back with a written line; no writer stores it
    QString Text1, Text2, Text3, Text4, LineNotes, CreditNoteReason;
    QString Supervisor, Supervisor2, AuthoriseCode;
    QString SizeItem, SizeCode, FabricItem;
    QString SapDocNo; // twenty one-character flags of the line
    QString ImportTxTp, ImportDocNo;
    int ImportRecID = 0;
    double Dimensions = 0;
    int LineId = 0; // the identifier drawn for the last written line
    QString Wh; // warehouse of a line loaded back for change
    QString SuppCode;
    QString SalesRep;

    // ---- the stock loader's and the price selection's working fields ----
    QString ItemStatus; // the item's Status: "H" on hold, "X" archived
    double ItemWeight = 0;
    QString Supplier, Descriptions, SellBelowCost, CustomsGroup, KitFunction, ScaleType, ScaleItem, ScalePrice,
        ChangeSelling, Food, WeightedItem, DispatchItem, DispatchWH, Property09, Property10, BinLocation;
    double CustomVATRate = 0, CustomsRate = 0;
    int PackCase = 0, CasePall = 0, WTCaseStart = 0, WTCaseLength = 0, WTCaseFactor = 0;
    QString NoProfitMisc; // "Y" for an item sold without profit (MiscGP 0.01 or 100)
    QString PriceLocked; // "Y": a quantity change does not choose the price again
    double DiscP = 0, DiscV = 0, MaxDiscP = 0, MaxDiscV = 0; // discounts the chosen price allows
    QString PromoNo; // deal or contract number of the chosen price
    QString DebDeal; // "Y" when a customer deal was chosen
    QString DealUser, DealDate;
    double MinPriceQty = 0;
    double DealPriceExcl = 0, DealPriceIncl = 0;
    double OldPriceExcl = 0, OldPriceIncl = 0;
    double MaxPerCust = 0; // per-customer limit of the chosen contract
    QString LoyaltyContract;
};

// The payment being captured. CardNo holds only the masked number the card clients report;
// CardCVC is never set.
struct TDocPaymentGroup {
    QString PayCode;
    int LineNo = 0;
    QString CheqNo, CheqDate, CheqAccNo, CheqName, CheqBank;
    QString CardNo, CardType, CardExpDate, CardName;
    QString CardCVC;
    int CardBudget = 0;
    QString Phone, IDNo;
    double Amount = 0;
    QString AuthCode, BatchNo, Supervisor, Status;
    QString VoucherType, VoucherNo, VoucherBranch, VoucherExpDate, VouchDate, VouchName;
    double VouchAmount = 0;
    QString CCTerminalID, CCSessionID, CCAcceptorID, CCAuthID, CCRRN, CCMerchantID, CCMerchantRef, CCUUID, CCPOSEntry,
        CCPinStatement, CCEMVAppLabel, CCEMVAID, CCEMVTVR, CCEMVTSI, CCEMVTC;
    int CCTxanID = 0;
    QString CCYCode, CCYRateDate;
    double CCYRate = 0, CCYAmount = 0, CCYChange = 0;
    QString Signature, Response, BPNumber;
};

// The bill or fine being paid.
struct TDocBluPaymentGroup {
    QString ProviderID, ProductID, AccountNo, CustomerName, CustomerSurname, SessionID, RefNo, Message, CallCentre,
        LocalAuthority, NoticeNumber, OffenceDateTime, OffenceDesc, VehicleRegNo, OwnerIDNo, OffenceLocation;
    double AmountDue = 0;
};

// The loyalty card-holder of the sale. LoyaltySys213 is the platform's password: it stays in
// memory for the loyalty client and is never logged, stored or shown.
struct TDocLoyaltyGroup {
    QString LoyaltySys211, LoyaltySys212, LoyaltySys213, LoyaltySys214;
    QString LoyaltyPartnerNo;
    QString LoyaltyField1, LoyaltyField2, LoyaltyField3, LoyaltyField4, LoyaltyField5, LoyaltyField6, LoyaltyField7,
        LoyaltyField8, LoyaltyField9, LoyaltyField10;
    QString LoyaltyRedeemDocNo; // the final number a confirmed redemption drew
    double LoyaltyAmount1 = 0, LoyaltyAmount2 = 0, LoyaltyAmount3 = 0, LoyaltyAmount4 = 0, LoyaltyAmount5 = 0;

    // The names the tender, loyalty and completion screens use for these fields. The texts
    // follow the card-holder reply's order; LoyaltyAmount5 is the change saved, which the
    // voucher check knows by that number.
    QString& CardholderNumber() { return LoyaltyField1; }
    QString& CardholderName() { return LoyaltyField2; }
    QString& CellNumberPrompt() { return LoyaltyField3; }
    QString& EReceiptOptedIn() { return LoyaltyField4; }
    QString& Registered() { return LoyaltyField5; }
    QString& AllowLoadFunds() { return LoyaltyField6; } // "Yes" or "No"
    QString& CardholderDisplay() { return LoyaltyField7; }
    QString& OperatorDisplay() { return LoyaltyField8; }
    QString& POSSlipMessage() { return LoyaltyField9; }
    QString& RequestOverride() { return LoyaltyField10; }
    double& SaveYourChangeThreshold() { return LoyaltyAmount1; }
    double& TotalAvailableBalance() { return LoyaltyAmount2; }
    double& LoyaltyRedeemedAmount() { return LoyaltyAmount3; }
    double& SaveYourChangeAmount() { return LoyaltyAmount5; }
    QString& LoyaltyDocNo() { return LoyaltyRedeemDocNo; }
    QString& PartnerNumber() { return LoyaltyPartnerNo; }
};

struct TCurrentDocument {
    TDocHeaderGroup Header;
    TDocLineGroup Line;
    TDocPaymentGroup Payment;
    TDocBluPaymentGroup BluPayment;
    TDocLoyaltyGroup Loyalty;
    // Numbers of the contracts that apply to the customer, in the order they were found. A
    // customer holds about a hundred at most; the lists take more rather than drop one,
    // since a dropped contract would silently lose its prices.
    QStringList PriceContracts;
    QStringList CostContracts;
};

// The one open document of the program.
TCurrentDocument& CurrentDocument();

// ---- clearing: none of them can fail ----

inline const QString kClearedSapDocNo = QStringLiteral("NN022NNNNNNNNNNNNNNN");
inline const QString kClearedDelMthd = QStringLiteral("0000");

// Every header text empty and number 0, except Dispatch, UnAllocated, ExportDoc and VIPMember
// "N", Status "0", LimitChk "I"; the line counter 0 and both contract lists empty. Keeps
// TempDocNo, SuperMode, CellPhone, EMail, SAPDocNo, DispatchBranch, OnlineAccount,
// AllowPromo, DeptPrice, ItemPrice, SellPlus, SellMinus, LoyaltyPnts, DropSafe, Transport,
// the Tovik discounts and ItemCount.
void st_Clear_Header();
// Every line text empty and number 0, except Units 1, Promotion, PriceChange, FabricItem and
// NoProfitMisc "N", SapDocNo kClearedSapDocNo and DelMthd "0000". Keeps LineId, QtyDecimal, CostDecimal,
// SellDecimal, Singles, DispatchBox and BasePrice.
void st_Clear_Detail();
void st_Clear_Payment();
void st_Clear_BluPayment();
// Loads SYS parameters 211 to 214 and the partner number (SYS 215), empties the card-holder
// texts and the redemption number and zeroes the amounts. An absent parameter reads empty.
void st_Clear_Loyalty();

// Makes an authorising supervisor's code land on the header's and the current line's
// Supervisor. The program installs it at start-up; tests install it too.
void st_InstallSupervisorRecorder();

} // namespace till
