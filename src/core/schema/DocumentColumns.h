/*
 * Keeps each document table's columns as one macro list and derives from it whatever has to agree
 * on column order. The same list expands into an enum of places and a compile-time count here, and
 * into a constant array of entries that a DocColumnSet wraps. A copy between tables asks one set
 * for its map to another and moves values by place; an entry mapped to -1 has no target. The
 * accessor functions hand out one shared set per list, and these are held by reference because the
 * cached maps are keyed by a set's address.
 */
#pragma once
#include "core/schema/Schema.h"

#include <QHash>
#include <QString>
#include <initializer_list>
#include <span>
#include <vector>

namespace till {

// The column lists of the document tables, written once: the schema creates the tables from
// them, the record classes hold and write one value per entry, and every copy between
// document tables walks them. Each entry: the column as the record writes it, its kind
// (Text, Num = double, Int = 32-bit integer), how many leading characters of a text the
// record writes, and its value after Prepare ("" = empty text or 0).

inline constexpr int kKeepWhole = -1; // the whole text is written
// Num and Int entries also carry 0 in this place, so the value means "written empty" for Text
// entries only; test the kind first. It differs from kKeepWhole when a record is written, but not
// in the schema: schemaColumns passes a width only for a Text entry with a value above 0. CardCVC
// with 0 and CellPhone with -1 therefore both become schema columns with 0, while CO with 10
// passes 10. The schema column alone can't tell the two cases apart.
inline constexpr int kKeepNothing = 0; // the column is always written empty

// Header rows.
#define TILL_DOC_HEADER_COLUMNS(X)                                                                                     \
    X(CO, Text, 10, "")                                                                                                \
    X(Branch, Text, 10, "")                                                                                            \
    X(TxTp, Text, 6, "")                                                                                               \
    X(Tillno, Text, 5, "")                                                                                             \
    X(CashierID, Text, 20, "")                                                                                         \
    X(DocNo, Text, 15, "")                                                                                             \
    X(Account, Text, 20, "")                                                                                           \
    X(TranDate, Text, 10, "")                                                                                          \
    X(TranTime, Text, 8, "")                                                                                           \
    X(Name, Text, 50, "")                                                                                              \
    X(Address1, Text, 40, "")                                                                                          \
    X(Address2, Text, 40, "")                                                                                          \
    X(Address3, Text, 40, "")                                                                                          \
    X(Address4, Text, 40, "")                                                                                          \
    X(Contact, Text, 20, "")                                                                                           \
    X(Telephone, Text, 40, "")                                                                                         \
    X(Fax, Text, 20, "")                                                                                               \
    X(EMail, Text, 100, "")                                                                                            \
    X(VATNumber, Text, 20, "")                                                                                         \
    X(Salesrep, Text, 10, "")                                                                                          \
    X(Reference, Text, 20, "")                                                                                         \
    X(BaseType, Text, 6, "")                                                                                           \
    X(BaseRef, Text, 20, "")                                                                                           \
    X(VATIndicator, Text, 1, "")                                                                                       \
    X(DocDiscount, Num, 0, "")                                                                                         \
    X(TotalVAT, Num, 0, "")                                                                                            \
    X(TotalExcl, Num, 0, "")                                                                                           \
    X(TotalIncl, Num, 0, "")                                                                                           \
    X(TotalTaxable, Num, 0, "")                                                                                        \
    X(TotalExempt, Num, 0, "")                                                                                         \
    X(TotalCostExcl, Num, 0, "")                                                                                       \
    X(TotalCostIncl, Num, 0, "")                                                                                       \
    X(Profit, Num, 0, "")                                                                                              \
    X(AP, Int, 0, "")                                                                                                  \
    X(WH, Text, 5, "")                                                                                                 \
    X(PaymentDate, Text, 10, "")                                                                                       \
    X(Details, Text, 250, "")                                                                                          \
    X(Notes, Text, 250, "")                                                                                            \
    X(DeliveryMethod, Text, 10, "")                                                                                    \
    X(DeliveryDate, Text, 10, "")                                                                                      \
    X(Dispatch, Text, 1, "")                                                                                           \
    X(Cash, Num, 0, "")                                                                                                \
    X(Cheques, Num, 0, "")                                                                                             \
    X(CreditCards, Num, 0, "")                                                                                         \
    X(Vouchers, Num, 0, "")                                                                                            \
    X(Transfers, Num, 0, "")                                                                                           \
    X(TenderAmount1, Num, 0, "")                                                                                       \
    X(TenderAmount2, Num, 0, "")                                                                                       \
    X(TenderAmount3, Num, 0, "")                                                                                       \
    X(TenderAmount4, Num, 0, "")                                                                                       \
    X(Wallets, Num, 0, "")                                                                                             \
    X(Tendered, Num, 0, "")                                                                                            \
    X(TenderChange, Num, 0, "")                                                                                        \
    X(RoundingDown, Num, 0, "")                                                                                        \
    X(RoundingUp, Num, 0, "")                                                                                          \
    X(DTODate, Text, 10, "")                                                                                           \
    X(DTOTime, Text, 8, "")                                                                                            \
    X(DTOUser, Text, 10, "")                                                                                           \
    X(DTOMacID, Text, 20, "")                                                                                          \
    X(CashUpNumber, Int, 0, "")                                                                                        \
    X(CashUpDate, Text, 10, "")                                                                                        \
    X(CashUpTime, Text, 8, "")                                                                                         \
    X(UField1, Text, 50, "")                                                                                           \
    X(UField2, Text, 50, "")                                                                                           \
    X(UField3, Text, 255, "")                                                                                          \
    X(UField4, Text, 50, "")                                                                                           \
    X(UnAllocated, Text, 1, "")                                                                                        \
    X(ReturnInvoice, Text, 15, "")                                                                                     \
    X(Deposit, Num, 0, "")                                                                                             \
    X(Paid, Num, 0, "")                                                                                                \
    X(Balance, Num, 0, "")                                                                                             \
    X(RefInv, Text, 15, "")                                                                                            \
    X(OrderBy, Text, 20, "")                                                                                           \
    X(PurchaseOrder, Text, 15, "")                                                                                     \
    X(TermDays, Int, 0, "")                                                                                            \
    X(Status, Text, 1, "0")                                                                                            \
    X(PrintCount, Int, 0, "")                                                                                          \
    X(SBO_TimeStamp, Text, 30, "")                                                                                     \
    X(DeliveryAddress1, Text, 40, "")                                                                                  \
    X(DeliveryAddress2, Text, 40, "")                                                                                  \
    X(DeliveryAddress3, Text, 40, "")                                                                                  \
    X(DeliveryAddress4, Text, 40, "")                                                                                  \
    X(EODDate, Text, 10, "")                                                                                           \
    X(SAPDocNo, Text, 20, "")                                                                                          \
    X(Supervisor, Text, 10, "")                                                                                        \
    X(ServerStatus, Text, 1, "")                                                                                       \
    X(ServerDate, Text, 10, "")                                                                                        \
    X(ServerTime, Text, 8, "")                                                                                         \
    X(DCurr, Num, 0, "")                                                                                               \
    X(D030, Num, 0, "")                                                                                                \
    X(D060, Num, 0, "")                                                                                                \
    X(D090, Num, 0, "")                                                                                                \
    X(D120, Num, 0, "")                                                                                                \
    X(D150, Num, 0, "")                                                                                                \
    X(D180, Num, 0, "")                                                                                                \
    X(DOver, Num, 0, "")                                                                                               \
    X(TotalLineDisc, Num, 0, "")                                                                                       \
    X(TotalRebAmnt, Num, 0, "")                                                                                        \
    X(Weight, Num, 0, "")                                                                                              \
    X(Cases, Num, 0, "")                                                                                               \
    X(Pallets, Num, 0, "")                                                                                             \
    X(Dimensions, Num, 0, "")                                                                                          \
    X(DrCr, Text, 1, "")                                                                                               \
    X(DetailLines, Int, 0, "")                                                                                         \
    X(TotalDiscount, Num, 0, "")                                                                                       \
    X(FinalTotal, Num, 0, "")                                                                                          \
    X(ManProfit, Num, 0, "")                                                                                           \
    X(ManDiscount, Num, 0, "")                                                                                         \
    X(ManVAT, Num, 0, "")                                                                                              \
    X(ManTotal, Num, 0, "")                                                                                            \
    X(Version, Text, 20, "0.0.0.0")                                                                                    \
    X(ScanUser, Text, 20, "")                                                                                          \
    X(ScanDate, Text, 10, "")                                                                                          \
    X(ScanTime, Text, 8, "")                                                                                           \
    X(SourceBranch, Text, 10, "")                                                                                      \
    X(InUse, Text, 1, "N")                                                                                             \
    X(CellPhone, Text, kKeepWhole, "")                                                                                 \
    X(DocDiscVAT, Num, 0, "")                                                                                          \
    X(DropSafe, Num, 0, "")                                                                                            \
    X(OnlineAccount, Text, 10, "N")                                                                                    \
    X(LoyaltyPnts, Int, 0, "")                                                                                         \
    X(LicenseNo, Text, 20, "")                                                                                         \
    X(LicenseExpDate, Text, 20, "")                                                                                    \
    X(ExportDoc, Text, 1, "")                                                                                          \
    X(DispatchBranch, Text, 10, "")                                                                                    \
    X(CCYSale, Text, 1, "N")                                                                                           \
    X(Transport, Num, 0, "")                                                                                           \
    X(RegNo, Text, 20, "")                                                                                             \
    X(TovikDiscExcl, Num, 0, "")                                                                                       \
    X(TovikDiscIncl, Num, 0, "")                                                                                       \
    X(TovikDiscVAT, Num, 0, "")                                                                                        \
    X(InUsePick, Text, kKeepWhole, "")                                                                                 \
    X(DocOrigin, Text, 10, "")                                                                                         \
    X(DocOriginRef, Text, kKeepWhole, "")

// Document lines.
#define TILL_DOC_LINE_COLUMNS(X)                                                                                       \
    X(CO, Text, 10, "")                                                                                                \
    X(Branch, Text, 10, "")                                                                                            \
    X(TxTp, Text, 6, "")                                                                                               \
    X(TillNo, Text, 5, "")                                                                                             \
    X(DocNo, Text, 15, "")                                                                                             \
    X(Account, Text, 20, "")                                                                                           \
    X(TranDate, Text, 10, "")                                                                                          \
    X(LineNo, Int, 0, "")                                                                                              \
    X(StockCode, Text, 25, "")                                                                                         \
    X(LinkCode, Text, 25, "")                                                                                          \
    X(Description1, Text, 50, "")                                                                                      \
    X(Description2, Text, 50, "")                                                                                      \
    X(Quantity, Num, 0, "")                                                                                            \
    X(Price, Num, 0, "")                                                                                               \
    X(PriceExcl, Num, 0, "")                                                                                           \
    X(PriceIncl, Num, 0, "")                                                                                           \
    X(DiscountType, Text, 1, "")                                                                                       \
    X(DiscountValue, Num, 0, "")                                                                                       \
    X(LineDiscount, Num, 0, "")                                                                                        \
    X(LineVAT, Num, 0, "")                                                                                             \
    X(LineTotal, Num, 0, "")                                                                                           \
    X(LineTotalExcl, Num, 0, "")                                                                                       \
    X(LineTotalIncl, Num, 0, "")                                                                                       \
    X(LinkQty, Num, 0, "")                                                                                             \
    X(VATCode, Text, 2, "")                                                                                            \
    X(VATRate, Num, 0, "")                                                                                             \
    X(VATIndicator, Text, 1, "")                                                                                       \
    X(CostExcl, Num, 0, "")                                                                                            \
    X(CostIncl, Num, 0, "")                                                                                            \
    X(TotalCostExcl, Num, 0, "")                                                                                       \
    X(TotalCostIncl, Num, 0, "")                                                                                       \
    X(Profit, Num, 0, "")                                                                                              \
    X(Wh, Text, 5, "")                                                                                                 \
    X(SalesRep, Text, 10, "")                                                                                          \
    X(Dept, Text, 10, "")                                                                                              \
    X(SubDept, Text, 10, "")                                                                                           \
    X(Units, Int, 0, "")                                                                                               \
    X(Weight, Num, 0, "")                                                                                              \
    X(StockType, Text, 1, "")                                                                                          \
    X(AP, Int, 0, "")                                                                                                  \
    X(Text1, Text, 40, "")                                                                                             \
    X(Text2, Text, 40, "")                                                                                             \
    X(PriceCode, Text, 5, "")                                                                                          \
    X(Promotion, Text, 1, "")                                                                                          \
    X(PromotionType, Text, 1, "")                                                                                      \
    X(PromotionCode, Text, 5, "")                                                                                      \
    X(AuthoriseCode, Text, 10, "")                                                                                     \
    X(PackSize, Text, 10, "")                                                                                          \
    X(SerialTrack, Text, 1, "")                                                                                        \
    X(SerialCount, Int, 0, "")                                                                                         \
    X(OldPrice, Num, 0, "")                                                                                            \
    X(SqmBox, Num, 0, "")                                                                                              \
    X(TileSize, Text, 20, "")                                                                                          \
    X(TileGrade, Text, 20, "")                                                                                         \
    X(NoOfBox, Int, 0, "")                                                                                             \
    X(Cases, Num, 0, "")                                                                                               \
    X(Palettes, Num, 0, "")                                                                                            \
    X(DispatchQty, Num, 0, "")                                                                                         \
    X(DispatchReturns, Num, 0, "")                                                                                     \
    X(DispatchBalance, Num, 0, "")                                                                                     \
    X(Status, Text, 1, "")                                                                                             \
    X(BaseType, Text, 6, "")                                                                                           \
    X(BaseRef, Text, 20, "")                                                                                           \
    X(BaseLine, Int, 0, "")                                                                                            \
    X(RebAmnt, Num, 0, "")                                                                                             \
    X(FreeLineInd, Text, 1, "")                                                                                        \
    X(CreditNoteReason, Text, 50, "")                                                                                  \
    X(BarCode, Text, 25, "")                                                                                           \
    X(EODDate, Text, 10, "")                                                                                           \
    X(Supervisor, Text, 10, "")                                                                                        \
    X(SapDocNo, Text, 20, "")                                                                                          \
    X(QtyInvoice, Num, 0, "")                                                                                          \
    X(QtyReturned, Num, 0, "")                                                                                         \
    X(QtyBalance, Num, 0, "")                                                                                          \
    X(BaseDocAmnt, Num, 0, "")                                                                                         \
    X(BaseDocBal, Num, 0, "")                                                                                          \
    X(BasePayamnt, Num, 0, "")                                                                                         \
    X(BasePayDisc, Num, 0, "")                                                                                         \
    X(Dimensions, Num, 0, "")                                                                                          \
    X(DrCr, Text, 1, "")                                                                                               \
    X(TotalDiscount, Num, 0, "")                                                                                       \
    X(FinalTotal, Num, 0, "")                                                                                          \
    X(ManProfit, Num, 0, "")                                                                                           \
    X(ManDiscount, Num, 0, "")                                                                                         \
    X(ManVAT, Num, 0, "")                                                                                              \
    X(ManTotal, Num, 0, "")                                                                                            \
    X(Onhand, Num, 0, "")                                                                                              \
    X(AvgWeekSale, Num, 0, "")                                                                                         \
    X(AvgCostExcl, Num, 0, "")                                                                                         \
    X(AvgCostIncl, Num, 0, "")                                                                                         \
    X(Supervisor2, Text, 10, "")                                                                                       \
    X(RebAvgAmnt, Num, 0, "")                                                                                          \
    X(Variant, Text, 10, "")                                                                                           \
    X(SourceBranch, Text, 10, "")                                                                                      \
    X(BasePrice, Num, 0, "")                                                                                           \
    X(BasePriceCode, Text, 5, "")                                                                                      \
    X(PriceChange, Text, 1, "")                                                                                        \
    X(SaleGroup, Text, 1, "")                                                                                          \
    X(ManQty, Num, 0, "")                                                                                              \
    X(ManPrice, Num, 0, "")                                                                                            \
    X(DispatchBranch, Text, 10, "")                                                                                    \
    X(DispatchBox, Int, 0, "")                                                                                         \
    X(SplitCode, Int, 0, "")                                                                                           \
    X(SplitQty, Int, 0, "")                                                                                            \
    X(SplitUnits, Int, 0, "")                                                                                          \
    X(SplitPriceExcl, Num, 0, "")                                                                                      \
    X(SplitPriceIncl, Num, 0, "")                                                                                      \
    X(LoyaltyPnts, Int, 0, "")                                                                                         \
    X(PickQty, Num, 0, "")                                                                                             \
    X(PickBox, Int, 0, "")                                                                                             \
    X(SizeItem, Text, 1, "")                                                                                           \
    X(SizeCode, Text, 20, "")                                                                                          \
    X(FabricItem, Text, 1, "")                                                                                         \
    X(DelMthd, Text, 10, "")                                                                                           \
    X(CCYCode, Text, 5, "")                                                                                            \
    X(CCYRateDate, Text, 10, "")                                                                                       \
    X(CCYRate, Num, 0, "")                                                                                             \
    X(CCYPriceExcl, Num, 0, "")                                                                                        \
    X(CCYPriceIncl, Num, 0, "")                                                                                        \
    X(CCYTotalExcl, Num, 0, "")                                                                                        \
    X(CCYTotalIncl, Num, 0, "")                                                                                        \
    X(CCYTax, Num, 0, "")                                                                                              \
    X(Text3, Text, 100, "")                                                                                            \
    X(Text4, Text, 100, "")                                                                                            \
    X(ImportTxTp, Text, 6, "")                                                                                         \
    X(ImportDocNo, Text, 20, "")                                                                                       \
    X(ImportRecID, Int, 0, "")                                                                                         \
    X(DispatchID, Int, 0, "")                                                                                          \
    X(TovikDiscExcl, Num, 0, "")                                                                                       \
    X(TovikDiscIncl, Num, 0, "")                                                                                       \
    X(LineNotes, Text, kKeepWhole, "")                                                                                 \
    X(DispatchItem, Text, 1, "")                                                                                       \
    X(PORequest, Text, 1, "")                                                                                          \
    X(POReqNo, Int, 0, "")                                                                                             \
    X(POReqQty, Num, 0, "")

// Tenders. CardNo holds only the masked number the card clients report; no card verification
// code is ever held, so CardCVC is always written empty. TempPayments alone adds NoOfBox.
#define TILL_DOC_PAYMENT_COLUMNS(X)                                                                                    \
    X(CO, Text, 10, "")                                                                                                \
    X(Branch, Text, 10, "")                                                                                            \
    X(TxTp, Text, 6, "")                                                                                               \
    X(TillNo, Text, 5, "")                                                                                             \
    X(DocNo, Text, 15, "")                                                                                             \
    X(PayCode, Text, 2, "")                                                                                            \
    X(LineNo, Int, 0, "")                                                                                              \
    X(CheqNo, Text, 20, "")                                                                                            \
    X(CheqDate, Text, 10, "")                                                                                          \
    X(CheqAccNo, Text, 20, "")                                                                                         \
    X(CheqName, Text, 30, "")                                                                                          \
    X(CheqBank, Text, 20, "")                                                                                          \
    X(CardNo, Text, 50, "")                                                                                            \
    X(CardType, Text, 20, "")                                                                                          \
    X(CardExpDate, Text, 10, "")                                                                                       \
    X(CardCVC, Text, kKeepNothing, "")                                                                                 \
    X(CardName, Text, 50, "")                                                                                          \
    X(CardBudget, Int, 0, "")                                                                                          \
    X(Phone, Text, 20, "")                                                                                             \
    X(IDNo, Text, 20, "")                                                                                              \
    X(Amount, Num, 0, "")                                                                                              \
    X(AuthCode, Text, 50, "")                                                                                          \
    X(BatchNo, Text, 10, "")                                                                                           \
    X(Supervisor, Text, 10, "")                                                                                        \
    X(Status, Text, 1, "")                                                                                             \
    X(VoucherType, Text, 1, "")                                                                                        \
    X(VoucherNo, Text, 20, "")                                                                                         \
    X(VoucherBranch, Text, 10, "")                                                                                     \
    X(VoucherExpDate, Text, 10, "")                                                                                    \
    X(VouchDate, Text, 10, "")                                                                                         \
    X(VouchName, Text, 50, "")                                                                                         \
    X(VouchAmount, Num, 0, "")                                                                                         \
    X(CashUpNumber, Text, 20, "")                                                                                      \
    X(CashUpDate, Text, 10, "")                                                                                        \
    X(CashUpTime, Text, 8, "")                                                                                         \
    X(TranDate, Text, 10, "")                                                                                          \
    X(Account, Text, 10, "")                                                                                           \
    X(SourceBranch, Text, 10, "")                                                                                      \
    X(CCTerminalID, Text, 50, "")                                                                                      \
    X(CCSessionID, Text, 50, "")                                                                                       \
    X(CCAcceptorID, Text, 20, "")                                                                                      \
    X(CCAuthID, Text, 50, "")                                                                                          \
    X(CCRRN, Text, 50, "")                                                                                             \
    X(CCTxanID, Int, 0, "")                                                                                            \
    X(CCMerchantID, Text, 50, "")                                                                                      \
    X(CCMerchantRef, Text, 50, "")                                                                                     \
    X(CCUUID, Text, 50, "")                                                                                            \
    X(CCPOSEntry, Text, 50, "")                                                                                        \
    X(CCPinStatement, Text, 30, "")                                                                                    \
    X(CCEMVAppLabel, Text, 50, "")                                                                                     \
    X(CCEMVAID, Text, 50, "")                                                                                          \
    X(CCEMVTVR, Text, 50, "")                                                                                          \
    X(CCEMVTSI, Text, 50, "")                                                                                          \
    X(CCEMVTC, Text, 50, "")                                                                                           \
    X(ReconNo, Text, kKeepWhole, "")                                                                                   \
    X(CCYCode, Text, kKeepWhole, "")                                                                                   \
    X(CCYRate, Num, 0, "")                                                                                             \
    X(CCYRateDate, Text, kKeepWhole, "")                                                                               \
    X(CCYAmount, Num, 0, "")                                                                                           \
    X(CCYChange, Num, 0, "")                                                                                           \
    X(Signature, Text, kKeepWhole, "")                                                                                 \
    X(Response, Text, kKeepWhole, "")                                                                                  \
    X(BPNumber, Text, kKeepWhole, "")

// Bill and traffic-fine payments (every text whole).
#define TILL_DOC_BILLPAYMENT_COLUMNS(X)                                                                                \
    X(CO, Text, kKeepWhole, "")                                                                                        \
    X(Branch, Text, kKeepWhole, "")                                                                                    \
    X(TxTp, Text, kKeepWhole, "")                                                                                      \
    X(TillNo, Text, kKeepWhole, "")                                                                                    \
    X(DocNo, Text, kKeepWhole, "")                                                                                     \
    X(ProviderID, Text, kKeepWhole, "")                                                                                \
    X(ProductID, Text, kKeepWhole, "")                                                                                 \
    X(AccountNo, Text, kKeepWhole, "")                                                                                 \
    X(CustomerName, Text, kKeepWhole, "")                                                                              \
    X(CustomerSurname, Text, kKeepWhole, "")                                                                           \
    X(AmountDue, Num, 0, "")                                                                                           \
    X(SessionID, Text, kKeepWhole, "")                                                                                 \
    X(RefNo, Text, kKeepWhole, "")                                                                                     \
    X(Message, Text, kKeepWhole, "")                                                                                   \
    X(CallCentre, Text, kKeepWhole, "")                                                                                \
    X(LocalAuthority, Text, kKeepWhole, "")                                                                            \
    X(Noticenumber, Text, kKeepWhole, "")                                                                              \
    X(OffenceDatetime, Text, kKeepWhole, "")                                                                           \
    X(OffenceDesc, Text, kKeepWhole, "")                                                                               \
    X(VehicleRegNo, Text, kKeepWhole, "")                                                                              \
    X(OwnerIDNo, Text, kKeepWhole, "")                                                                                 \
    X(OffenceLocation, Text, kKeepWhole, "")

// Till vouchers (every text whole).
#define TILL_DOC_VOUCHER_COLUMNS(X)                                                                                    \
    X(CO, Text, kKeepWhole, "")                                                                                        \
    X(VoucherBranch, Text, kKeepWhole, "")                                                                             \
    X(VoucherNo, Text, kKeepWhole, "")                                                                                 \
    X(VoucherType, Text, kKeepWhole, "")                                                                               \
    X(DateCreated, Text, kKeepWhole, "")                                                                               \
    X(VoucherExpDate, Text, kKeepWhole, "")                                                                            \
    X(Amount, Num, 0, "")                                                                                              \
    X(VAT, Num, 0, "")                                                                                                 \
    X(VoucherTxTp, Text, kKeepWhole, "")                                                                               \
    X(Status, Text, kKeepWhole, "")                                                                                    \
    X(DocTxTp, Text, kKeepWhole, "")                                                                                   \
    X(DocNo, Text, kKeepWhole, "")                                                                                     \
    X(TillNo, Text, kKeepWhole, "")                                                                                    \
    X(Account, Text, kKeepWhole, "")                                                                                   \
    X(Name, Text, kKeepWhole, "")                                                                                      \
    X(Address1, Text, kKeepWhole, "")                                                                                  \
    X(Address2, Text, kKeepWhole, "")                                                                                  \
    X(Address3, Text, kKeepWhole, "")                                                                                  \
    X(Address4, Text, kKeepWhole, "")                                                                                  \
    X(Phone, Text, kKeepWhole, "")                                                                                     \
    X(IDNo, Text, kKeepWhole, "")                                                                                      \
    X(Description, Text, kKeepWhole, "")                                                                               \
    X(PaidDate, Text, kKeepWhole, "")                                                                                  \
    X(PaidTillNo, Text, kKeepWhole, "")                                                                                \
    X(PaidTxTp, Text, kKeepWhole, "")                                                                                  \
    X(PaidDocNo, Text, kKeepWhole, "")                                                                                 \
    X(Cashed, Text, kKeepWhole, "")                                                                                    \
    X(BaseBranch, Text, kKeepWhole, "")                                                                                \
    X(BaseVoucherNo, Text, kKeepWhole, "")                                                                             \
    X(BaseVoucherAmnt, Num, 0, "")                                                                                     \
    X(TargetBranch, Text, kKeepWhole, "")                                                                              \
    X(TargetVoucherNo, Text, kKeepWhole, "")                                                                           \
    X(TargetVoucherAmnt, Num, 0, "")                                                                                   \
    X(DTODate, Text, kKeepWhole, "")                                                                                   \
    X(DTOTime, Text, kKeepWhole, "")                                                                                   \
    X(DTOUser, Text, kKeepWhole, "")                                                                                   \
    X(DTOMacID, Text, kKeepWhole, "")                                                                                  \
    X(VoucherKey, Text, kKeepWhole, "")                                                                                \
    X(PensionNo, Text, kKeepWhole, "")                                                                                 \
    X(ExternalNo, Text, kKeepWhole, "")                                                                                \
    X(HandlingFee, Num, 0, "")                                                                                         \
    X(RetnCounterNo, Text, kKeepWhole, "")                                                                             \
    X(OrigInvoiceNo, Text, kKeepWhole, "")                                                                             \
    X(PickUpdate, Text, kKeepWhole, "")                                                                                \
    X(PickUpTime, Text, kKeepWhole, "")                                                                                \
    X(CashupNo, Int, 0, "")                                                                                            \
    X(PickupTill, Text, kKeepWhole, "")                                                                                \
    X(EmptiesVerified, Text, kKeepWhole, "")                                                                           \
    X(ReferenceNo, Text, kKeepWhole, "")

// Keeps the name of an entry and drops the other three arguments; the comma left after the last
// name is legal in an enum. No enumerator gets an explicit value, so they count up from 0 in list
// order, which is the order of the DocColumn array made from the same list. That is what lets an
// enumerator, cast to int, serve as an index into the set. The name is not turned into a string
// here, so a macro with the same name as a column, if defined before this header is included,
// would replace the enumerator.
#define TILL_DOC_COLUMN_ENUM(name, kind, kept, preset) name,
// Turns each entry into +1, so a list of three entries after the leading 0 reads 0 +1 +1 +1 and
// gives 3. The leading 0 also keeps the expression valid for an empty list. All four parameters
// must be accepted although none is used, because the lists pass four to whatever macro they are
// given; a fifth property in the lists means changing this macro, the enum macro and the entry
// macro of the source file together.
#define TILL_DOC_COLUMN_COUNT(name, kind, kept, preset) +1

// Column references that the compiler checks: a misspelt column does not build.
enum class DocHeaderCol : int { TILL_DOC_HEADER_COLUMNS(TILL_DOC_COLUMN_ENUM) };
// Places differ between the sets even for columns of the same name: DocNo is 4 here but 5 in
// DocHeaderCol, where CashierID comes before it. As a scoped enum it doesn't convert to the header
// enum or to int by itself, so a cast is where the two could be mixed up. Spelling counts as well:
// this list has TillNo, Wh and SapDocNo where the header has Tillno, WH and SAPDocNo. The compiler
// tells these apart, while DocColumnSet::indexOf accepts either spelling.
enum class DocLineCol : int { TILL_DOC_LINE_COLUMNS(TILL_DOC_COLUMN_ENUM) };
// The first five places, CO to DocNo, match those of DocLineCol, but the next ones don't: LineNo
// is 6 here and 7 there, since PayCode stands at 5. CardCVC keeps its enumerator and its place
// although nothing is stored in it, and taking it out would move every later column down by one.
// NoOfBox has no enumerator here, so the table that has this extra column needs its value supplied
// apart from the set.
enum class DocPaymentCol : int { TILL_DOC_PAYMENT_COLUMNS(TILL_DOC_COLUMN_ENUM) };
// CO to DocNo take places 0 to 4, as in the line and payment enums, and the columns of this set's
// own start with ProviderID at 5. AmountDue, at 10, is the single entry that is not Text. There is
// no LineNo in this list, so a map from the line or payment set gives -1 for theirs.
enum class DocBillPaymentCol : int { TILL_DOC_BILLPAYMENT_COLUMNS(TILL_DOC_COLUMN_ENUM) };
// This list has no Branch and no TxTp; it starts with CO, VoucherBranch and VoucherNo at 0, 1 and
// 2. Code that takes the leading key columns of the other sets by number would hit the wrong
// columns here. For example, place 3 is TillNo in a line or a payment but VoucherType in a
// voucher, whose TillNo is at 12. Use the enumerators, or a map by name.
enum class VoucherCol : int { TILL_DOC_VOUCHER_COLUMNS(TILL_DOC_COLUMN_ENUM) };

// Equals docHeaderColumns().size(), because both come from the same list, but it is a constant
// expression and can size an array or stand in a static_assert. Valid places run from 0 to this
// value minus 1. Being inline, the constant is one object across all the sources that include this
// header. Adding a list entry changes it at the next build, so don't copy the number elsewhere by
// hand.
inline constexpr int kDocHeaderColumnCount = 0 TILL_DOC_HEADER_COLUMNS(TILL_DOC_COLUMN_COUNT);
// Belongs with DocLineCol and docLineColumns() only. A buffer that is filled through
// docHeaderColumns().mapTo(docLineColumns()) is sized by this count, as the places in the map are
// places in the target; the map itself has as many elements as the source has columns, which is
// the header count.
inline constexpr int kDocLineColumnCount = 0 TILL_DOC_LINE_COLUMNS(TILL_DOC_COLUMN_COUNT);
// Counts CardCVC as well, since a column that is written empty still takes a place. It comes to 63
// with the present list, so the last valid place is 62, BPNumber. NoOfBox is not included, and a
// statement that writes it has one value more than this count.
inline constexpr int kDocPaymentColumnCount = 0 TILL_DOC_PAYMENT_COLUMNS(TILL_DOC_COLUMN_COUNT);
// Gives 22 with the present list: CO is at 0 and OffenceLocation at 21. Inserting a column in the
// middle of the list moves the places of those after it, which is harmless for code that goes
// through the enum or indexOf but not for places written as plain numbers or kept outside the
// program.
inline constexpr int kDocBillPaymentColumnCount = 0 TILL_DOC_BILLPAYMENT_COLUMNS(TILL_DOC_COLUMN_COUNT);
// Gives 49 with the present list, from CO at 0 to ReferenceNo at 48. A loop over this count and a
// loop over posVoucherColumns().size() visit the same places in the same order, so values gathered
// by one can be bound by the other.
inline constexpr int kVoucherColumnCount = 0 TILL_DOC_VOUCHER_COLUMNS(TILL_DOC_COLUMN_COUNT);

#undef TILL_DOC_COLUMN_ENUM
#undef TILL_DOC_COLUMN_COUNT

// A plain aggregate of constants, which lets the arrays behind the sets be constexpr and exist
// before any code runs. The entry macro of the source file fills it by position as name, kind,
// kept and preset, so the order of the fields here is part of the contract: swapping the two
// pointers would still compile and would exchange names with presets. It owns nothing; both
// pointers refer to string literals that live as long as the program.
struct DocColumn {
    // Made by the preprocessor from the name in the list, so it has the same spelling and case as
    // the enumerator. The set turns it into a QString with fromLatin1 for its look-ups, so column
    // names have to stay within Latin-1. The pointer goes unchanged into the schema column as
    // well, which makes this spelling the one the schema is given.
    const char* name;
    // The list's word is placed after ColKind::, so a kind that the enum lacks doesn't compile.
    // One column name may have different kinds in different sets: CashUpNumber is Int in a header
    // but Text in a payment. DocColumnSet::mapTo pairs entries by name without looking at the
    // kind, so code that copies through a map has to compare the kinds at both ends and convert
    // where they differ.
    ColKind kind;
    // Serves two purposes, because schemaColumns also passes a positive value on with the schema
    // column. The limit belongs to the set, not to the name: Account keeps 20 characters in a
    // header and 10 in a payment. A header account "ABCDEFGHIJKL", copied into a payment, is
    // therefore written as "ABCDEFGHIJ". A map doesn't reveal such a difference, so compare both
    // entries when a longer value must survive the copy.
    int kept; // Text only: leading characters written, kKeepWhole or kKeepNothing
    const char* preset; // value after Prepare; "" = empty text or 0
};

// One column set: its entries in statement order and a look-up by name that ignores case,
// as the database does.
class DocColumnSet {
public:
    // `secrets`: the columns that hold a secret in some document, bound as secret wherever
    // a record writes them.
    DocColumnSet(const char* name, std::span<const DocColumn> columns, std::initializer_list<const char*> secrets = {});
    // A set is known by its address: other sets keep their maps to it under that pointer. A copy
    // would be a second identity with the same columns, for which each map would be built again,
    // and a copy that went out of scope would leave its address behind as a key. Declaring this
    // also takes away the implicit move. Callers therefore write const auto& set =
    // docHeaderColumns(); the same line with plain auto doesn't compile.
    DocColumnSet(const DocColumnSet&) = delete;
    // Assigning would change the columns behind an address that other sets may already have
    // mapped. With the header's map to the payment set built, DocNo goes from 5 to 4; if the
    // payment set then took over another list, that 4 would name some other column while the
    // stored map stayed in use. The deleted operator keeps a set's list fixed from construction
    // on, which the cached maps depend on.
    DocColumnSet& operator=(const DocColumnSet&) = delete;

    // A label for the kind of row, such as "bill payment", and not a table name: one set serves
    // several tables, so it can't be put into a statement. No look-up or map uses it, and nothing
    // checks that it is unique. The pointer is the one given to the constructor, so the caller
    // doesn't free it.
    const char* name() const { return m_name; }
    // Converts to int because places are int throughout the class, where -1 has to be able to mean
    // "absent"; comparing an int place with an unsigned size would turn -1 into a very large
    // number. The constructor already uses it in its first loop, which works because m_columns is
    // set in the initialiser list before the body runs.
    int size() const { return int(m_columns.size()); }
    // Does no range check, so a result of indexOf or an element of a map must be tested for -1
    // first: the cast to size_t would make it a huge index and the read would be outside the
    // array. An enumerator of the matching enum is within range without a test, for example
    // docHeaderColumns()[int(DocHeaderCol::DocNo)], which is entry 5. The reference points into
    // the constant array behind the set, not into a temporary.
    const DocColumn& operator[](int index) const { return m_columns[size_t(index)]; }
    // Together with end() this allows a range-based for over the entries, in list order. The loop
    // yields the DocColumn but not its place, so use a counting loop where isSecret, a map or a
    // record value is needed as well, since those go by place. The entries come out const and
    // can't be altered through the iterator.
    auto begin() const { return m_columns.begin(); }
    // Points one past the last entry and must not be dereferenced. It comes from the same span as
    // begin(), so the two can be compared, and for an empty set they are equal and the loop body
    // doesn't run.
    auto end() const { return m_columns.end(); }
    // The entry's place, or -1 when the set has no such column.
    int indexOf(const QString& column) const;
    // The flag belongs to the column and not to a particular document: a header's DeliveryAddress1
    // answers true even when it holds an ordinary address, because the set can't know what a given
    // row contains. The place is not checked, so -1 must be ruled out first, as with operator[].
    // Ask the set that is being written to, since the flag doesn't travel with a copied value:
    // Text2 is flagged in the line set, and a column of another set is flagged only if that set
    // names it.
    bool isSecret(int index) const { return m_secret[size_t(index)]; }
    // For each entry of this set, its place in `other` (-1 when absent); built once per pair.
    const std::vector<int>& mapTo(const DocColumnSet& other) const;

    // The set as schema columns, in the same order.
    std::vector<ColumnDef> schemaColumns() const;

private:
    // Not copied, so the text has to outlive the set. The accessor functions pass string literals,
    // which do; the c_str() of a local string would leave this pointer dangling.
    const char* m_name;
    // A view and not a copy: the entries stay in the array that the constructor was given. The
    // sets are built over constexpr arrays at namespace scope, which exist for the whole run, so
    // the view and the references that operator[] returns stay valid. A set built over a local
    // vector would be left with a view of freed memory. The elements are const, so the names that
    // the two look-up tables were filled from can't change underneath them.
    std::span<const DocColumn> m_columns;
    // One flag per entry, at the same place as in m_columns, all false until the constructor marks
    // the given names. It finds those names through indexOf, so the marking has to come after the
    // loop that fills both look-up tables; before it, each name would come back as -1. For the
    // same reason each name in the list of secrets must exist in the columns, because the place is
    // used as an index without a test. Case may differ, since indexOf ignores it.
    std::vector<bool> m_secret;
    // The second step of indexOf, asked only when the exact name isn't found, and the one that
    // supplies -1 for an unknown column. Looking up "TillNo" in the header set misses in
    // m_byExact, where the name is "Tillno", and then finds "tillno" here at place 3. mapTo relies
    // on this to pair header WH with line Wh. Names within one list must differ by more than case:
    // an insert replaces an equal key, so of two such columns only the later would be found here.
    QHash<QString, int> m_byName; // lower-case name
    // Filled in the same loop as m_byName, so both know the same columns and differ only in the
    // key. It is asked first, and a hit ends the search: "TillNo" in the line set is found here at
    // place 3 without a second look-up. As long as no two names in a list differ only by case, it
    // affects the speed of a look-up and not its result.
    QHash<QString, int> m_byExact; // name as declared: most look-ups, without a lower-case copy
    // Mutable because mapTo is const yet stores what it builds. The map for a target is kept by
    // this source set, so header to line and line to header are separate entries in two different
    // sets. Header to line gives 3 for Tillno, -1 for CashierID and 4 for DocNo. The key is the
    // target's address, so a target has to live as long as this set. mapTo returns a reference
    // into this hash; finish with it before asking the same set for a new target, as an insert may
    // move the stored vectors.
    mutable QHash<const DocColumnSet*, std::vector<int>> m_maps;
};

// The set is a static inside the function: it is built by the first call, and later calls return
// the same object, which keeps its address fit as a key for the maps. Its array is a compile-time
// constant, so a call while other globals are still being initialised also works. All four
// DeliveryAddress columns are flagged as secret. Where header rows are logged or shown, the place
// to ask is isSecret rather than a list of names kept elsewhere.
const DocColumnSet& docHeaderColumns(); // header tables (TempHeader, DOCHeader, ...)
// Of the four columns Text1 to Text4 only Text2 is flagged as secret, so a secret moved to another
// of them needs its name added to the set's list as well. The limits differ too: Text1 and Text2
// keep 40 characters, Text3 and Text4 keep 100. LineNotes is the one text here that is written
// whole.
const DocColumnSet& docLineColumns(); // line tables (TempDetails, DOCDetails, ...)
// indexOf("NoOfBox") gives -1 here, and the map from the line set, which does have that column,
// gives -1 for it too, so a generic copy leaves it out and the table that has it needs a step of
// its own. VoucherNo is flagged as secret and keeps 20 characters, whereas the voucher set writes
// its VoucherNo whole.
const DocColumnSet& docPaymentColumns(); // tenders (TempPayments, DOCPayments)
// Built without a list of secrets, so isSecret is false for each of its columns. As its texts are
// all kept whole, schemaColumns gives 0 for every entry, and values arrive without the limits of
// the source: a DocNo taken from a header has at most the 15 characters the header wrote, but
// nothing shortens a longer one set here directly.
const DocColumnSet& docBillPaymentColumns(); // bill and fine payments (TempBluPayments, DocBluPayments)
// Maps from the payment set pair columns by name only: VoucherNo goes from 26 to 2 and Amount from
// 20 to 6, while a payment's Branch gets -1, because the voucher's own column is called
// VoucherBranch. A value meant to cross between differently named columns has to be copied by
// hand. The flagged columns VoucherNo, TargetVoucherNo and VoucherKey stand at 2, 31 and 37, and
// the set finds them by name, so reordering the list doesn't lose the flags.
const DocColumnSet& posVoucherColumns(); // POSVouchers

} // namespace till
