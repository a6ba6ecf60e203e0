/*
 * Keeps the open document's working rows in the Temp tables: it turns the current document's
 * header, line, payment and bill payment into inserts and updates, and empties those tables again.
 * Each write follows one path: the working key is taken from the session and the current header, a
 * record is filled and asked for its SQL, and the statement is run at once or appended to the
 * caller's batch. Line numbers come from a counter in the header that moves in tens and is put
 * back when a write fails here. Emptying shares a process-wide note of tables known to hold no
 * rows. An emptying fills its pending list, and the caller confirms it after the commit so that
 * later emptyings can leave those tables out.
 */
#include "documents/SysTempFiles.h"

#include "core/CardMasking.h"
#include "core/DataUTIL.h"
#include "core/DebtorReads.h"
#include "core/DocNumbers.h"
#include "core/InFlight.h"
#include "core/Lookups.h"
#include "core/StoreOutcome.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/WriteCounts.h"
#include "core/schema/DocumentColumns.h"
#include "documents/CurrentDocument.h"
#include "documents/HeaderTotals.h"
#include "documents/vtDocBluPayments.h"
#include "documents/vtDocDetails.h"
#include "documents/vtDocHeader.h"
#include "documents/vtDocPayments.h"

namespace till {

namespace {
using H = DocHeaderCol;
using L = DocLineCol;
using P = DocPaymentCol;
using B = DocBillPaymentCol;

// Table prefix that sends a record's insert to the working tables. The inserts for stored rows
// further down use the same fill functions without it.
const QString kTmp = QStringLiteral("TMP");

// Money amounts pass through here on their way into a record, so the working rows hold two
// decimals whatever the calculation left behind, for example 12.3456 becomes 12.35.
double round2(double value) { return sfg_RoundValue(2, value); }

// The text as its column holds it: cut to the characters the column keeps, never refused.
QString fitted(const DocColumnSet& columns, const QString& column, const QString& text)
{
    // A column the set does not know gets its text uncut, and so does one marked kKeepWhole.
    // Otherwise, with 10 characters kept, a 12-character text loses its last two and a
    // 10-character text stays as it is.
    const int index = columns.indexOf(column);
    if (index < 0)
        return text;
    const int kept = columns[index].kept;
    return kept == kKeepWhole || text.size() <= kept ? text : text.left(kept);
}

// Executes one operation's own unit of work.
bool execute(const SqlStatement& statement, bool showErrors)
{
    // A batch of one statement, so that single writes go through the same executor as larger units
    // of work. With `showErrors` false the caller must report the failure itself.
    SqlBatch batch;
    batch.add(statement);
    return tData().til_ExecSQL(batch, showErrors);
}

// The key columns every line carries.
void setLineKey(TDocDetails& rec, const TWorkingKey& key, const TDocHeaderGroup& h)
{
    rec.set(L::CO, key.CO);
    rec.set(L::Branch, key.Branch);
    rec.set(L::TxTp, key.TxTp);
    rec.set(L::TillNo, key.TillNo);
    rec.set(L::DocNo, key.DocNo);
    rec.set(L::SourceBranch, key.SourceBranch);
    rec.set(L::Account, h.Account);
    rec.set(L::TranDate, h.TranDate);
    rec.set(L::AP, h.AP);
}

// Fills a header record from the key, the session and the current header. The document number
// comes from `key` and not from the header group, which lets st_Stored_Header_SQL reuse this for a
// stored number by changing the key alone. Nothing is derived here: period, payment date and
// cash-up number must already stand in `h`, as st_Write_Header sees to.
void fillHeader(TDocHeader& rec, const TWorkingKey& key, const TDocHeaderGroup& h)
{
    const SysGlobals& g = Glob();
    rec.set(H::CO, key.CO);
    rec.set(H::Branch, key.Branch);
    rec.set(H::TxTp, key.TxTp);
    rec.set(H::Tillno, key.TillNo);
    rec.set(H::DocNo, key.DocNo);
    rec.set(H::SourceBranch, key.SourceBranch);
    rec.set(H::CashierID, g.TillSettings.CashierID);
    rec.set(H::DocOrigin, g.SystemCode);
    // Follows the key's number like DocNo above, so an insert built under another number carries
    // that number in both columns.
    rec.set(H::DocOriginRef, key.DocNo);
    rec.set(H::Version, g.ProgramVersion);
    rec.set(H::InUse, QStringLiteral("N"));
    rec.set(H::DTODate, sfg_DateString());
    rec.set(H::DTOTime, sfg_TimeString());
    rec.set(H::DTOUser, g.SessionUserCode);
    rec.set(H::DTOMacID, g.MachineName);

    rec.set(H::TotalDiscount, h.DocDiscount);
    rec.set(H::FinalTotal, round2(h.TotalIncl));
    header_totals::bindStored(rec, h, [](double v) { return round2(v); });
    rec.set(H::Cash, round2(h.Cash));
    rec.set(H::Cheques, round2(h.Cheques));
    rec.set(H::CreditCards, round2(h.CreditCards));
    rec.set(H::Vouchers, round2(h.Vouchers));
    rec.set(H::Transfers, round2(h.Transfers));
    rec.set(H::TenderAmount1, round2(h.TenderAmount1));
    rec.set(H::TenderAmount2, round2(h.TenderAmount2));
    rec.set(H::TenderAmount3, round2(h.TenderAmount3));
    rec.set(H::TenderAmount4, round2(h.TenderAmount4));
    rec.set(H::Tendered, round2(h.Tendered));
    rec.set(H::TenderChange, round2(h.TenderChange));
    rec.set(H::RoundingDown, round2(h.RoundingDown));
    rec.set(H::RoundingUp, round2(h.RoundingUp));
    rec.set(H::Deposit, round2(h.Deposit));
    rec.set(H::Paid, round2(h.Paid));
    rec.set(H::Balance, round2(h.Balance));

    // From here on values are bound as the header holds them, without rounding to two decimals. A
    // new money field that must be rounded belongs in the group above.
    rec.set(H::DocDiscount, h.DocDiscount);
    rec.set(H::DocDiscVAT, h.DocDiscVAT);
    rec.set(H::Wallets, h.Wallets);
    rec.set(H::DropSafe, h.DropSafe);
    rec.set(H::DCurr, h.DCurr);
    rec.set(H::D030, h.D030);
    rec.set(H::D060, h.D060);
    rec.set(H::D090, h.D090);
    rec.set(H::D120, h.D120);
    rec.set(H::D150, h.D150);
    rec.set(H::D180, h.D180);
    rec.set(H::DOver, h.DOver);
    rec.set(H::Cases, h.Cases);
    rec.set(H::Pallets, h.Pallets);
    rec.set(H::Dimensions, h.Dimensions);
    rec.set(H::AP, h.AP);
    rec.set(H::CashUpNumber, h.CashUpnumber);
    rec.set(H::TermDays, h.TermDays);
    rec.set(H::PrintCount, h.PrintCount);

    rec.set(H::Account, h.Account);
    rec.set(H::TranDate, h.TranDate);
    rec.set(H::TranTime, h.TranTime);
    rec.set(H::Name, h.Name);
    rec.set(H::Address1, h.Address1);
    rec.set(H::Address2, h.Address2);
    rec.set(H::Address3, h.Address3);
    rec.set(H::Address4, h.Address4);
    rec.set(H::Contact, h.Contact);
    rec.set(H::Telephone, h.Telephone);
    rec.set(H::Fax, h.Fax);
    rec.set(H::EMail, h.EMail);
    rec.set(H::VATNumber, h.VATNumber);
    rec.set(H::Salesrep, h.SalesRep);
    rec.set(H::Reference, h.Reference);
    // Every type keeps the base references the document holds, account documents included.
    rec.set(H::BaseType, h.BaseType);
    rec.set(H::BaseRef, h.BaseRef);
    rec.set(H::VATIndicator, h.VATIndicator);
    rec.set(H::WH, h.WH);
    rec.set(H::PaymentDate, h.PaymentDate);
    rec.set(H::Details, h.Details);
    rec.set(H::Notes, h.Notes);
    rec.set(H::DeliveryMethod, h.DeliveryMethod);
    rec.set(H::DeliveryDate, h.DeliveryDate);
    rec.set(H::Dispatch, h.Dispatch);
    rec.set(H::CashUpDate, h.CashUpDate);
    rec.set(H::CashUpTime, h.CashUpTime);
    rec.set(H::UField1, h.UField1);
    rec.set(H::UField2, h.UField2);
    rec.set(H::UField3, h.UField3);
    rec.set(H::UField4, h.UField4);
    rec.set(H::UnAllocated, h.UnAllocated);
    rec.set(H::ReturnInvoice, h.ReturnInvoice);
    rec.set(H::RefInv, h.RefInv);
    rec.set(H::OrderBy, h.OrderBy);
    rec.set(H::PurchaseOrder, h.PurchaseOrder);
    rec.set(H::Status, h.Status);
    rec.set(H::SBO_TimeStamp, h.SBO_TimeStamp);
    rec.set(H::DeliveryAddress1, h.DeliveryAddress1);
    rec.set(H::DeliveryAddress2, h.DeliveryAddress2);
    rec.set(H::DeliveryAddress3, h.DeliveryAddress3);
    rec.set(H::DeliveryAddress4, h.DeliveryAddress4);
    rec.set(H::EODDate, h.EODDate);
    rec.set(H::Supervisor, h.Supervisor);
    rec.set(H::SAPDocNo, h.SAPDocNo);
    rec.set(H::DrCr, h.DrCr);
    rec.set(H::CellPhone, h.CellPhone);
    rec.set(H::DispatchBranch, h.DispatchBranch);
    rec.set(H::OnlineAccount, h.OnlineAccount);
    rec.set(H::LicenseNo, h.LicenseNo);
    rec.set(H::LicenseExpDate, h.LicenseExpDate);
    rec.set(H::ExportDoc, h.ExportDoc);
}

// Fills a complete line record from three sources: the key columns, a few values the line inherits
// from the header, and the line group itself. LineId is not among the columns set, which is why an
// insert can be built before the line's identifier has been drawn.
void fillLine(TDocDetails& rec, const TWorkingKey& key, const TDocHeaderGroup& h, const TDocLineGroup& l)
{
    setLineKey(rec, key, h);
    rec.set(L::VATIndicator, h.VATIndicator);
    rec.set(L::DrCr, h.DrCr);
    // The warehouse comes from the header here, not from the line, while st_Write_TitleLine takes
    // it from the line group.
    rec.set(L::Wh, h.WH);
    // The number is the header's running counter, so callers must advance h.LineNo before they
    // build the insert and put it back if the line is not written.
    rec.set(L::LineNo, h.LineNo);
    // This column receives the line's Singles, so code that reads BaseLine from a working row gets
    // that value and not a line number.
    rec.set(L::BaseLine, l.Singles);
    // These two repeat LineDiscount and LineTotalIncl, which are set again below. Both copies go
    // through the same rounding, so the pairs agree in the stored row.
    rec.set(L::TotalDiscount, round2(l.LineDiscount));
    rec.set(L::FinalTotal, round2(l.LineTotalIncl));

    // Amounts are rounded on the way into the record only. The line group is constant here and
    // keeps its longer decimals, unlike in st_Update_DetailLine, which rounds the group itself.
    rec.set(L::Price, round2(l.Price));
    rec.set(L::PriceExcl, round2(l.PriceExcl));
    rec.set(L::PriceIncl, round2(l.PriceIncl));
    rec.set(L::DiscountValue, round2(l.DiscountValue));
    rec.set(L::LineDiscount, round2(l.LineDiscount));
    rec.set(L::LineVAT, round2(l.LineVAT));
    rec.set(L::LineTotal, round2(l.LineTotal));
    rec.set(L::LineTotalExcl, round2(l.LineTotalExcl));
    rec.set(L::LineTotalIncl, round2(l.LineTotalIncl));
    rec.set(L::Profit, round2(l.Profit));
    rec.set(L::OldPrice, round2(l.OldPrice));
    rec.set(L::BasePrice, round2(l.BasePrice));
    rec.set(L::ManProfit, round2(l.ManProfit));
    rec.set(L::ManDiscount, round2(l.ManDiscount));
    rec.set(L::ManVAT, round2(l.ManVAT));
    rec.set(L::ManTotal, round2(l.ManTotal));

    // Quantities, rates, costs and the split prices keep their full decimals. Rounding them to two
    // would change what is later multiplied by them: a unit cost of 0.1234 over 1000 units is
    // 123.40, but 120.00 once cut to 0.12.
    rec.set(L::Quantity, l.Quantity);
    rec.set(L::LinkQty, l.LinkQty);
    rec.set(L::VATRate, l.VATRate);
    rec.set(L::CostExcl, l.CostExcl);
    rec.set(L::CostIncl, l.CostIncl);
    rec.set(L::TotalCostExcl, l.TotalCostExcl);
    rec.set(L::TotalCostIncl, l.TotalCostIncl);
    rec.set(L::Weight, l.Weight);
    rec.set(L::SqmBox, l.SqmBox);
    rec.set(L::Cases, l.Cases);
    rec.set(L::Palettes, l.Palettes);
    rec.set(L::DispatchQty, l.DispatchQty);
    rec.set(L::DispatchReturns, l.DispatchReturns);
    rec.set(L::DispatchBalance, l.DispatchBalance);
    rec.set(L::RebAmnt, l.RebAmnt);
    rec.set(L::RebAvgAmnt, l.RebAvgAmnt);
    rec.set(L::QtyInvoice, l.QtyInvoice);
    rec.set(L::QtyReturned, l.QtyReturned);
    rec.set(L::QtyBalance, l.QtyBalance);
    rec.set(L::PickQty, l.PickQty);
    rec.set(L::BaseDocAmnt, l.BaseDocAmnt);
    rec.set(L::BaseDocBal, l.BaseDocBal);
    rec.set(L::BasePayamnt, l.BasePayamnt);
    rec.set(L::BasePayDisc, l.BasePayDisc);
    rec.set(L::Dimensions, l.Dimensions);
    rec.set(L::Onhand, l.Onhand);
    rec.set(L::AvgCostExcl, l.AvgCostExcl);
    rec.set(L::AvgCostIncl, l.AvgCostIncl);
    rec.set(L::ManQty, l.ManQty);
    rec.set(L::ManPrice, l.ManPrice);
    rec.set(L::SplitPriceExcl, l.SplitPriceExcl);
    rec.set(L::SplitPriceIncl, l.SplitPriceIncl);
    rec.set(L::Units, l.Units);
    rec.set(L::SerialCount, l.SerialCount);
    rec.set(L::NoOfBox, l.NoOfBox);
    rec.set(L::DispatchBox, l.DispatchBox);
    rec.set(L::SplitCode, l.SplitCode);
    rec.set(L::SplitQty, l.SplitQty);
    rec.set(L::SplitUnits, l.SplitUnits);
    rec.set(L::LoyaltyPnts, l.LoyaltyPnts);
    rec.set(L::PickBox, l.PickBox);
    rec.set(L::ImportRecID, l.ImportRecID);

    rec.set(L::StockCode, l.StockCode);
    rec.set(L::LinkCode, l.LinkCode);
    rec.set(L::Description1, l.Description1);
    rec.set(L::Description2, l.Description2);
    rec.set(L::DiscountType, l.DiscountType);
    rec.set(L::VATCode, l.VATCode);
    rec.set(L::SalesRep, l.SalesRep);
    rec.set(L::Dept, l.Dept);
    rec.set(L::SubDept, l.SubDept);
    rec.set(L::StockType, l.StockType);
    rec.set(L::Text1, l.Text1);
    rec.set(L::Text2, l.Text2);
    rec.set(L::Text3, l.Text3);
    rec.set(L::Text4, l.Text4);
    rec.set(L::PriceCode, l.PriceCode);
    rec.set(L::Promotion, l.Promotion);
    rec.set(L::PromotionType, l.PromotionType);
    rec.set(L::PromotionCode, l.PromotionCode);
    rec.set(L::AuthoriseCode, l.AuthoriseCode);
    rec.set(L::PackSize, l.PackSize);
    rec.set(L::SerialTrack, l.SerialTrack);
    rec.set(L::TileSize, l.TileSize);
    rec.set(L::TileGrade, l.TileGrade);
    rec.set(L::Status, l.Status);
    rec.set(L::BaseType, l.BaseType);
    rec.set(L::BaseRef, l.BaseRef);
    rec.set(L::FreeLineInd, l.FreeLineInd);
    rec.set(L::CreditNoteReason, l.CreditNoteReason);
    rec.set(L::BarCode, l.Barcode);
    rec.set(L::Supervisor, l.Supervisor);
    rec.set(L::SapDocNo, l.SapDocNo);
    rec.set(L::BasePriceCode, l.BasePriceCode);
    rec.set(L::PriceChange, l.PriceChange);
    rec.set(L::Supervisor2, l.Supervisor2);
    rec.set(L::Variant, l.Variant);
    rec.set(L::SaleGroup, l.SaleGroup);
    rec.set(L::DispatchBranch, l.DispatchBranch);
    rec.set(L::SizeItem, l.SizeItem);
    rec.set(L::SizeCode, l.SizeCode);
    rec.set(L::FabricItem, l.FabricItem);
    rec.set(L::DelMthd, l.DelMthd);
    rec.set(L::ImportTxTp, l.ImportTxTp);
    rec.set(L::ImportDocNo, l.ImportDocNo);
    rec.set(L::LineNotes, l.LineNotes);
}

// Fills a payment record. Account and transaction date come from the header, while the line number
// is the payment's own, so the header's line counter plays no part and the caller has to number
// the payments.
void fillPayment(TDocPayments& rec, const TWorkingKey& key, const TDocHeaderGroup& h, const TDocPaymentGroup& p)
{
    rec.set(P::CO, key.CO);
    rec.set(P::Branch, key.Branch);
    rec.set(P::TxTp, key.TxTp);
    rec.set(P::TillNo, key.TillNo);
    rec.set(P::DocNo, key.DocNo);
    rec.set(P::SourceBranch, key.SourceBranch);
    rec.set(P::Account, h.Account);
    rec.set(P::TranDate, h.TranDate);
    // The cash-up number is the running session's and the date below is today's, not the header's
    // values. A payment taken today on a document dated last week therefore carries today's
    // cash-up date beside last week's transaction date. The time is the header's TranTime, which
    // st_Write_Header sets.
    rec.set(P::CashUpNumber, QString::number(Glob().SessionCashupNo));
    rec.set(P::CashUpDate, sfg_DateString());
    rec.set(P::CashUpTime, h.TranTime);

    rec.set(P::PayCode, p.PayCode);
    rec.set(P::LineNo, p.LineNo);
    rec.set(P::CheqNo, p.CheqNo);
    rec.set(P::CheqDate, p.CheqDate);
    rec.set(P::CheqAccNo, p.CheqAccNo);
    rec.set(P::CheqName, p.CheqName);
    rec.set(P::CheqBank, p.CheqBank);
    // Whatever a caller hands in, no full card number is ever kept.
    rec.set(P::CardNo, scc_MaskCardNumber(p.CardNo));
    rec.set(P::CardType, p.CardType);
    rec.set(P::CardExpDate, p.CardExpDate);
    rec.set(P::CardName, p.CardName);
    rec.set(P::CardBudget, p.CardBudget);
    rec.set(P::Phone, p.Phone);
    rec.set(P::IDNo, p.IDNo);
    rec.set(P::Amount, p.Amount);
    rec.set(P::AuthCode, p.AuthCode);
    rec.set(P::BatchNo, p.BatchNo);
    rec.set(P::Supervisor, p.Supervisor);
    rec.set(P::Status, p.Status);
    rec.set(P::VoucherType, p.VoucherType);
    rec.set(P::VoucherNo, p.VoucherNo);
    rec.set(P::VoucherBranch, p.VoucherBranch);
    rec.set(P::VoucherExpDate, p.VoucherExpDate);
    rec.set(P::VouchDate, p.VouchDate);
    rec.set(P::VouchName, p.VouchName);
    rec.set(P::VouchAmount, p.VouchAmount);
    rec.set(P::CCTerminalID, p.CCTerminalID);
    rec.set(P::CCSessionID, p.CCSessionID);
    rec.set(P::CCAcceptorID, p.CCAcceptorID);
    rec.set(P::CCAuthID, p.CCAuthID);
    rec.set(P::CCRRN, p.CCRRN);
    rec.set(P::CCTxanID, p.CCTxanID);
    rec.set(P::CCMerchantID, p.CCMerchantID);
    rec.set(P::CCMerchantRef, p.CCMerchantRef);
    rec.set(P::CCUUID, p.CCUUID);
    rec.set(P::CCPOSEntry, p.CCPOSEntry);
    rec.set(P::CCPinStatement, p.CCPinStatement);
    rec.set(P::CCEMVAppLabel, p.CCEMVAppLabel);
    rec.set(P::CCEMVAID, p.CCEMVAID);
    rec.set(P::CCEMVTVR, p.CCEMVTVR);
    rec.set(P::CCEMVTSI, p.CCEMVTSI);
    rec.set(P::CCEMVTC, p.CCEMVTC);
    rec.set(P::CCYCode, p.CCYCode);
    rec.set(P::CCYRate, p.CCYRate);
    rec.set(P::CCYRateDate, p.CCYRateDate);
    rec.set(P::CCYAmount, p.CCYAmount);
    rec.set(P::CCYChange, p.CCYChange);
    rec.set(P::Signature, p.Signature);
    rec.set(P::Response, p.Response);
    rec.set(P::BPNumber, p.BPNumber);
}

// A bill payment needs nothing from the header group: it is tied to its document by the key
// columns alone, and the key's SourceBranch is not among them.
void fillBillPayment(TDocBluPayments& rec, const TWorkingKey& key, const TDocBluPaymentGroup& b)
{
    rec.set(B::CO, key.CO);
    rec.set(B::Branch, key.Branch);
    rec.set(B::TxTp, key.TxTp);
    rec.set(B::TillNo, key.TillNo);
    rec.set(B::DocNo, key.DocNo);
    rec.set(B::ProviderID, b.ProviderID);
    rec.set(B::ProductID, b.ProductID);
    rec.set(B::AccountNo, b.AccountNo);
    rec.set(B::CustomerName, b.CustomerName);
    rec.set(B::CustomerSurname, b.CustomerSurname);
    rec.set(B::SessionID, b.SessionID);
    rec.set(B::RefNo, b.RefNo);
    rec.set(B::Message, b.Message);
    rec.set(B::CallCentre, b.CallCentre);
    rec.set(B::LocalAuthority, b.LocalAuthority);
    rec.set(B::Noticenumber, b.NoticeNumber);
    rec.set(B::OffenceDatetime, b.OffenceDateTime);
    rec.set(B::OffenceDesc, b.OffenceDesc);
    rec.set(B::VehicleRegNo, b.VehicleRegNo);
    rec.set(B::OwnerIDNo, b.OwnerIDNo);
    rec.set(B::OffenceLocation, b.OffenceLocation);
    rec.set(B::AmountDue, b.AmountDue);
}

} // namespace

// ---- the working-row key ----

QString TWorkingKey::condition(const QString& alias) const
{
    // With alias "d" the text begins "d.CO = ? AND d.Branch = ?", and with none the column names
    // stand bare. SourceBranch is carried in the key but does not take part in finding rows.
    const QString p = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    return QStringLiteral("%1CO = ? AND %1Branch = ? AND %1TillNo = ? AND %1TxTp = ? AND %1DocNo = ?").arg(p);
}

// The order must match the placeholders in condition() and the binding in bindTo(). A column added
// to one of the three has to be added at the same place in the others.
QVariantList TWorkingKey::values() const { return {CO, Branch, TillNo, TxTp, DocNo}; }

// Appends the five values after whatever is bound already, so it must be called when the binding
// has reached the place where condition() stands in the text. st_FindFreeStockLine shows both
// cases: its read binds the key first, its update binds quantity and RecID before it.
void TWorkingKey::bindTo(SqlStatement& statement) const
{
    // Most statements bind a value or two after the key.
    statement.reserve(int(statement.params().size()) + 7);
    statement.bind(CO).bind(Branch).bind(TillNo).bind(TxTp).bind(DocNo);
}

// Built afresh from the session and the header at each call, with TempDocNo as the document
// number. Changing TxTp or TempDocNo therefore changes which rows later statements reach, while
// rows already written stay under the old key.
TWorkingKey st_WorkingKey()
{
    const SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    return {g.SessionCO, g.DebtorBranch, g.SessionTillNo, g.SessionBranch, h.TxTp, h.TempDocNo};
}

// ---- emptying ----

namespace {
// This till's rows of a working table. Another till's working rows share the tables, so
// nothing is emptied table-wide; the till keeps one open document, so all of its own rows
// go, whatever document they were written for. The two tables without the till column are
// emptied for the open document and every document this till has a working header for.
const QString kTillRows = QStringLiteral("CO = ? AND Branch = ? AND TillNo = ?");
// Takes six values: CO, Branch and DocNo, then CO, Branch and TillNo for the inner select. The
// text is put together from kTillRows, which must stay defined above it, because constants of one
// source file are initialised in the order they are written.
const QString kTillDocumentRows =
    QStringLiteral("CO = ? AND Branch = ? AND (DocNo = ? OR DocNo IN (SELECT DocNo FROM TempHeader WHERE ") +
    kTillRows + QStringLiteral("))");

// A working table and whether it has the TillNo column, which decides between the two conditions
// above and how a mark on it is judged.
struct WorkingTable {
    QString name;
    bool withTill;
};

// Binds the values of kTillRows (CO, Branch, TillNo) or of kTillDocumentRows (CO, Branch, DocNo,
// CO, Branch, TillNo). The last TillNo is shared by both, so the `if` only slips in the three
// values between. Any change to either text has to be followed here.
void bindTillRows(SqlStatement& s, const TWorkingKey& key, bool withTill)
{
    s.bind(key.CO).bind(key.Branch);
    if (!withTill)
        s.bind(key.DocNo).bind(key.CO).bind(key.Branch);
    s.bind(key.TillNo);
}

// The working tables this till is known to hold no rows in: found so by a look, or emptied by a
// unit of work whose commit its caller confirmed. A table stays known while nothing this
// connection committed wrote it since (no other connection writes this till's working rows);
// a table without the till column also needs the same open document and no write to
// TempHeader, which names the other documents its rows are emptied for.
struct EmptyMark {
    // The table's count of committed writes when it was marked. The mark holds while the count is
    // unchanged, so a mark made at 5 lapses by itself once the count is 6.
    quint64 writes = 0;
    // This and docNo are recorded for each table but consulted only for those without the till
    // column.
    quint64 headerWrites = 0;
    QString docNo;
};
// The marks belong to one connection and one till, named by the first members. isKnownEmpty
// ignores them for any other, and markEmpty discards them when it is called for another.
struct KnownEmpty {
    quint64 connection = 0;
    QString co, branch, tillNo;
    QHash<QString, EmptyMark> tables;
    // The last emptying built: its tables, the writes each had then and whether it left them
    // out (found empty), until its caller confirms the commit.
    struct Pending {
        QString table;
        quint64 writes;
        bool foundEmpty;
    };
    // One entry for each table the last emptying was asked for, those left out included. A new
    // emptying replaces the list and a confirmation clears it, so a result can be confirmed once
    // at most.
    QList<Pending> pending;
    // The key the emptying was built for. The confirmations mark under this key, because the open
    // document may have changed between building the batch and its commit.
    TWorkingKey pendingKey;
};

// One instance for the whole process, created at the first call. There is no lock around it, so
// its callers must share one thread.
KnownEmpty& knownEmpty()
{
    static KnownEmpty known;
    return known;
}

// The confirmations compare this with the pending table names to treat the header differently, so
// it must match the name in st_Clear_TempTables.
const QString kHeaderTable = QStringLiteral("TempHeader");

// `writes` and `headerWrites`: the table's and TempHeader's committed writes now.
bool isKnownEmpty(const WorkingTable& t, const TWorkingKey& key, quint64 writes, quint64 headerWrites)
{
    const KnownEmpty& k = knownEmpty();
    if (k.connection != sfg_ConnectionId(tData()) || k.co != key.CO || k.branch != key.Branch || k.tillNo != key.TillNo)
        return false;
    // A missing mark and an outdated one give the same answer. False means "not known", never
    // "holds rows", and the caller then looks at the table itself.
    const auto mark = k.tables.constFind(t.name);
    if (mark == k.tables.constEnd() || mark->writes != writes)
        return false;
    // The till column alone settles whose rows a table holds. Without it the rows counted as this
    // till's depend on the open document's number and on the numbers in TempHeader, so a change to
    // either ends the mark.
    return t.withTill || (mark->docNo == key.DocNo && mark->headerWrites == headerWrites);
}

void markEmpty(const QString& table, const TWorkingKey& key, quint64 writes, quint64 headerWrites)
{
    KnownEmpty& k = knownEmpty();
    const quint64 connection = sfg_ConnectionId(tData());
    // Marks made for another connection or till say nothing about this one. They are dropped
    // before the new one goes in, otherwise they would seem to belong to the till now named.
    if (k.connection != connection || k.co != key.CO || k.branch != key.Branch || k.tillNo != key.TillNo) {
        k.tables.clear();
        k.connection = connection;
        k.co = key.CO;
        k.branch = key.Branch;
        k.tillNo = key.TillNo;
    }
    k.tables.insert(table, {writes, headerWrites, key.DocNo});
}

// The look at which of `tables` hold rows of this till; its text has no values and is made
// once for each set of tables.
SqlStatement emptinessLook(const QList<WorkingTable>& tables, const TWorkingKey& key)
{
    // Cached by the joined table names, so the same tables in another order make a second text.
    // The order matters, because the result has one column for each table in the order given: 1
    // when it holds rows of this till, 0 when not.
    static QHash<QString, QString> made;
    QStringList names;
    for (const WorkingTable& t : tables)
        names << t.name;
    QString& text = made[names.join(QLatin1Char(','))];
    if (text.isEmpty()) {
        QStringList looks;
        for (const WorkingTable& t : tables)
            looks << QStringLiteral("CASE WHEN EXISTS (SELECT 1 FROM %1 WHERE %2) THEN 1 ELSE 0 END")
                         .arg(t.name, t.withTill ? kTillRows : kTillDocumentRows);
        text = QStringLiteral("SELECT ") + looks.join(QStringLiteral(", "));
    }
    SqlStatement look(text);
    // Values are bound table by table in the order of the columns, three or six for each, to match
    // the placeholders of the joined text.
    for (const WorkingTable& t : tables)
        bindTillRows(look, key, t.withTill);
    return look;
}
} // namespace

// For a caller that has not read the tables: each one is either known to be empty already or
// looked at.
void st_Clear_TempTables(SqlBatch& batch, const QString& clearHeader, const QString& clearDetails,
                         const QString& clearPayments)
{
    st_Clear_TempTables(batch, clearHeader, clearDetails, clearPayments, QStringList());
}

// Appends the deletes for the groups flagged "Y" and notes in `pending` what was decided for each
// table. Nothing is executed here except the look. The caller commits the batch and then calls one
// of the two confirmations; without one, the emptied tables are simply looked at again next time.
void st_Clear_TempTables(SqlBatch& batch, const QString& clearHeader, const QString& clearDetails,
                         const QString& clearPayments, const QStringList& holdingRows)
{
    // The tables without the till column go before TempHeader, which names their documents.
    static const QList<WorkingTable> kHeaderTables{{QStringLiteral("TempDOCSignatures"), false},
                                                   {QStringLiteral("TempHeader"), true}};
    static const QList<WorkingTable> kDetailTables{
        {QStringLiteral("TempDetLineDisp"), false},  {QStringLiteral("TempDetails"), true},
        {QStringLiteral("TempComboDetails"), true},  {QStringLiteral("TempBluPayments"), true},
        {QStringLiteral("TempDetailsParked"), true}, {QStringLiteral("TempSerials"), true}};
    static const QList<WorkingTable> kPaymentTables{{QStringLiteral("TempPayments"), true}};
    const QLatin1String yes("Y");
    // The header group is added last. The deletes run in this order, and those for the tables
    // without the till column, TempDetLineDisp among them, still have to find this till's
    // documents in TempHeader.
    QList<WorkingTable> tables;
    if (clearDetails == yes)
        tables << kDetailTables;
    if (clearPayments == yes)
        tables << kPaymentTables;
    if (clearHeader == yes)
        tables << kHeaderTables;
    KnownEmpty& known = knownEmpty();
    // Cleared even when no group is asked for, so that a later confirmation cannot mark tables
    // from an earlier emptying.
    known.pending.clear();
    if (tables.isEmpty())
        return;
    const TWorkingKey key = st_WorkingKey();
    known.pendingKey = key;
    // Emptying an empty table still writes it (and costs a commit to the disk): only the
    // tables with rows of this till are emptied, and only those not known to have none are
    // looked at. When they cannot be looked at, all of them are emptied.
    const quint64 headerWrites = sfg_WritesTo(tData(), kHeaderTable);
    // Each table's state in the emptying's order: known empty, holding rows (the caller read
    // them), or to look at.
    enum class State { Empty, Holding, Unknown };
    QList<State> states;
    QList<quint64> writes;
    QList<WorkingTable> unknown;
    for (const WorkingTable& t : std::as_const(tables)) {
        // Taken before the batch runs. The confirmations compare it with the count after the
        // commit to tell whether something other than the emptying wrote the table.
        writes << sfg_WritesTo(tData(), t.name);
        // The caller's word that a table holds rows goes before any mark: it is emptied without a
        // look.
        if (holdingRows.contains(t.name))
            states << State::Holding;
        else if (isKnownEmpty(t, key, writes.last(), headerWrites))
            states << State::Empty;
        else {
            states << State::Unknown;
            unknown << t;
        }
    }
    bool looked = true;
    QList<bool> foundEmpty;
    if (!unknown.isEmpty()) {
        // One query answers for all unknown tables in a single row. If it cannot be opened or
        // gives no row, `looked` is false, every entry becomes "not empty" and the deletes are all
        // added, which costs time but leaves no rows behind.
        TillQuery q(emptinessLook(unknown, key));
        looked = q.open() && q.next();
        for (int i = 0; i < unknown.size(); ++i)
            foundEmpty << (looked && q.value(i).toInt() == 0);
    }
    qsizetype nextUnknown = 0;
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const WorkingTable& t = tables[i];
        // `foundEmpty` has entries for the unknown tables alone, so its index may move on only for
        // those, and the order of the && sees to that. With states Empty, Unknown, Holding,
        // Unknown and found values true, false, the first two tables are left out and the last two
        // get a delete.
        const bool empty = states[i] == State::Empty || (states[i] == State::Unknown && foundEmpty[nextUnknown++]);
        known.pending.push_back({t.name, writes[i], empty});
        if (empty) {
            // A table known beforehand keeps its mark, so only a fresh finding is recorded. For a
            // table without the till column this mark lapses when the batch writes TempHeader, and
            // a confirmation then renews it.
            if (states[i] == State::Unknown)
                markEmpty(t.name, key, writes[i], headerWrites);
            continue;
        }
        SqlStatement statement(
            QStringLiteral("DELETE FROM %1 WHERE %2").arg(t.name, t.withTill ? kTillRows : kTillDocumentRows));
        bindTillRows(statement, key, t.withTill);
        batch.add(statement);
    }
}

// Answers from the marks without looking at the table. It treats the table as having the till
// column, so it must not be asked about TempDOCSignatures or TempDetLineDisp, whose marks also
// depend on the document and on TempHeader. False means only that nothing is known.
bool st_KnownToHoldNone(const QString& table)
{
    return isKnownEmpty({table, true}, st_WorkingKey(), sfg_WritesTo(tData(), table),
                        sfg_WritesTo(tData(), kHeaderTable));
}

// The confirmation for a unit of work that wrote more than the emptying. It renews the marks of
// tables that were left out because they were empty. Tables that got a delete stay unmarked, since
// rows may have been inserted after it.
void st_ConfirmTempTablesFoundEmpty()
{
    KnownEmpty& known = knownEmpty();
    // The look covered the working document by its number: its own header written after the
    // emptying names no other document, so a table found empty and left unwritten stays so.
    const quint64 headerWrites = sfg_WritesTo(tData(), kHeaderTable);
    // If the open document has another number by now, the look did not cover that number and
    // nothing is marked. TempHeader itself is passed over, because the document's own header may
    // just have been written to it.
    if (known.pendingKey.DocNo == st_WorkingKey().DocNo)
        for (const KnownEmpty::Pending& p : std::as_const(known.pending))
            if (p.foundEmpty && p.table != kHeaderTable && sfg_WritesTo(tData(), p.table) == p.writes)
                markEmpty(p.table, known.pendingKey, p.writes, headerWrites);
    known.pending.clear();
}

// The confirmation for a unit of work that held the emptying and no other write to these tables.
// It must be called after the commit, since it judges by the committed write counts.
void st_ConfirmTempTablesEmptied()
{
    KnownEmpty& known = knownEmpty();
    // An emptied table's one write is its emptying; a table left out that the unit of work
    // wrote is not known to be empty.
    const quint64 headerWrites = sfg_WritesTo(tData(), kHeaderTable);
    for (const KnownEmpty::Pending& p : std::as_const(known.pending)) {
        const quint64 writes = p.table == kHeaderTable ? headerWrites : sfg_WritesTo(tData(), p.table);
        // With 7 writes before, a table that got its delete must now stand at 8 and a table left
        // out must still stand at 7. Any other count means that something else wrote it, and it is
        // looked at next time. The TempHeader count stored with the mark is the one after its own
        // delete, so marks on tables without the till column hold from here on.
        if (writes == p.writes + (p.foundEmpty ? 0 : 1))
            markEmpty(p.table, known.pendingKey, writes, headerWrites);
    }
    known.pending.clear();
}

void st_Clear_TempTables(const QString& clearHeader, const QString& clearDetails, const QString& clearPayments)
{
    st_Clear_TempTables(clearHeader, clearDetails, clearPayments, SqlBatch());
}

void st_Clear_TempTables(const QString& clearHeader, const QString& clearDetails, const QString& clearPayments,
                         const SqlBatch& additions)
{
    // Approved card payments of the document emptied here are settled first: the card must not
    // stay charged for a sale that is never stored.
    if (clearPayments == QLatin1String("Y"))
        sfg_SettleInFlight();
    // The emptying comes before the additions, so rows the additions insert into the working
    // tables survive. Both commit together, and if the commit fails the old rows are still there
    // and the open document type below is left alone.
    SqlBatch batch;
    st_Clear_TempTables(batch, clearHeader, clearDetails, clearPayments);
    batch.append(additions);
    if (!tData().til_ExecSQL(batch, true))
        return;
    // The additions come after the emptying: only without them is every emptied table's one
    // write its emptying.
    if (additions.isEmpty())
        st_ConfirmTempTablesEmptied();
    if (clearHeader == QLatin1String("Y"))
        Glob().OpenDocumentTxTp.clear();
}

// ---- the header ----

bool st_Write_Header()
{
    SqlBatch batch;
    if (!st_Write_Header(batch))
        return false;
    // The header is inserted under its working key: found there, a commit that reported a
    // failure wrote it, and writing it again would be refused as a duplicate.
    const TWorkingKey key = st_WorkingKey();
    SqlStatement written(QStringLiteral("SELECT 1 FROM TempHeader WHERE ") + key.condition());
    key.bindTo(written);
    if (sfg_StoreMarked(batch, TStoreMark::found(written), false) != TStoreOutcome::Stored)
        return false;
    // Set only once the header is known to be stored. Emptying the header clears it again.
    Glob().OpenDocumentTxTp = st_WorkingKey().TxTp;
    return true;
}

// Completes the current header before it builds the insert: time, period, payment date and cash-up
// number are written back into the header group, so later payments and stored inserts see the same
// values. The record copies what it is given, so these steps must come before fillHeader. On
// failure `batch` is unchanged, though the header may already hold some of the new values.
bool st_Write_Header(SqlBatch& batch)
{
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.TranTime = sfg_TimeString().left(8);
    int ap = 0;
    if (!sld_GetPeriod(h.TranDate, ap))
        return false;
    h.AP = ap;
    // A payment date already in the header is kept. Only a blank one is worked out from the
    // account and the transaction date, so a date that should follow a changed account must be
    // blanked first.
    if (h.PaymentDate.trimmed().isEmpty()) {
        QString due;
        if (!su_GetPayDueDate(h.Account, h.TranDate, due))
            return false;
        h.PaymentDate = due;
    }
    // Zero stands for "not set yet"; a header that brings a cash-up number keeps it.
    if (h.CashUpnumber == 0)
        h.CashUpnumber = Glob().SessionCashupNo;

    const TWorkingKey key = st_WorkingKey();
    TDocHeader rec(tData());
    rec.Prepare();
    rec.zDocTable = kTmp;
    fillHeader(rec, key, h);
    const QString result = rec.GenerateSQL();
    // GenerateSQL answers the text "0" for success and otherwise the reason, which goes to
    // LastErrorText. zReturnSQL is used only after "0". The other writers here follow the same
    // rule.
    if (result != QLatin1String("0")) {
        Glob().LastErrorText = result;
        return false;
    }
    batch.add(rec.zReturnSQL);
    return true;
}

// Writes the customer, delivery and reference fields of the current header into its working row
// and leaves the other columns as stored. Texts are cut to the lengths given here, so a field
// added to this list needs its own limit.
bool st_Update_HeaderCustomer()
{
    const TDocHeaderGroup& h = CurrentDocument().Header;
    const TWorkingKey key = st_WorkingKey();
    SqlUpdate update(QStringLiteral("TempHeader"));
    update.set(QStringLiteral("TranDate"), h.TranDate.left(10))
        .set(QStringLiteral("Name"), h.Name.left(50))
        .set(QStringLiteral("Address1"), h.Address1.left(40))
        .set(QStringLiteral("Address2"), h.Address2.left(40))
        .set(QStringLiteral("Address3"), h.Address3.left(40))
        .set(QStringLiteral("Address4"), h.Address4.left(40))
        .set(QStringLiteral("DeliveryAddress1"), h.DeliveryAddress1.left(40))
        .set(QStringLiteral("DeliveryAddress2"), h.DeliveryAddress2.left(40))
        .set(QStringLiteral("DeliveryAddress3"), h.DeliveryAddress3.left(40))
        .set(QStringLiteral("DeliveryAddress4"), h.DeliveryAddress4.left(40))
        .set(QStringLiteral("Telephone"), h.Telephone.left(40))
        .set(QStringLiteral("CellPhone"), h.CellPhone.left(40))
        .set(QStringLiteral("Contact"), h.Contact.left(20))
        .set(QStringLiteral("VATNumber"), h.VATNumber.left(20))
        .set(QStringLiteral("Reference"), h.Reference.left(20))
        .set(QStringLiteral("SAPDocNo"), h.SAPDocNo.left(20))
        .set(QStringLiteral("WH"), h.WH.left(5))
        .set(QStringLiteral("Dispatch"), h.Dispatch.left(1))
        .set(QStringLiteral("Salesrep"), h.SalesRep.left(10))
        .set(QStringLiteral("DispatchBranch"), h.DispatchBranch.left(10))
        .set(QStringLiteral("SourceBranch"), key.SourceBranch)
        .set(QStringLiteral("Balance"), h.Balance)
        .set(QStringLiteral("DeliveryMethod"), h.DeliveryMethod.left(10))
        .set(QStringLiteral("DeliveryDate"), h.DeliveryDate.left(10))
        .set(QStringLiteral("OrderBy"), h.OrderBy.left(20))
        .set(QStringLiteral("PurchaseOrder"), h.PurchaseOrder.left(15))
        .where(key.condition());
    SqlStatement statement = update.statement();
    // The condition stands last in the statement, so the five key values must be bound after all
    // the values set above.
    key.bindTo(statement);
    return execute(statement, true);
}

// ---- lines ----

bool st_FindFreeStockLine(bool& found)
{
    // Two answers come back: the return value says whether the database work succeeded, and
    // `found` whether a line was there and has been updated. True with `found` false tells
    // st_Write_Detail to insert a new line.
    found = false;
    const TDocHeaderGroup& h = CurrentDocument().Header;
    const TDocLineGroup& line = CurrentDocument().Line;
    const TWorkingKey key = st_WorkingKey();
    // A line matches on item, link code, account and the free-stock promotion within this
    // document. If several match, the one with the lowest RecID is taken, so repeated captures
    // reach the same row.
    SqlStatement read(QStringLiteral("SELECT RecID FROM TempDetails WHERE ") + key.condition() +
                      QStringLiteral(" AND StockCode = ? AND LinkCode = ? AND Account = ? AND PromotionCode = ? "
                                     "ORDER BY RecID LIMIT 1"));
    key.bindTo(read);
    read.bind(line.StockCode).bind(line.LinkCode).bind(h.Account).bind(kFreeStockPromotion);
    TillQuery q(read);
    if (!q.open()) {
        Glob().LastErrorText =
            QStringLiteral("%1.st_FindFreeStockLine - SQL Error Reading TempDetails %2").arg(kTempFilesUnit, q.error());
        return false;
    }
    if (!q.next())
        return true;
    // The captured quantity is the line's new free quantity, not an increment.
    SqlStatement update(QStringLiteral("UPDATE TempDetails SET Quantity = ? WHERE RecID = ? AND ") + key.condition());
    // The values follow the placeholders: quantity, RecID, then the key. The key is repeated
    // beside RecID so that the update cannot reach a row outside the open document.
    update.bind(line.Quantity).bind(q.toInt(QStringLiteral("RecID")));
    key.bindTo(update);
    if (!execute(update, true)) {
        Glob().LastErrorText = QStringLiteral("%1.st_FindFreeStockLine - %2").arg(kTempFilesUnit, Glob().LastErrorText);
        return false;
    }
    found = true;
    return true;
}

namespace {
// Names the counter that line identifiers come from. The separate draw and the draw inside a batch
// must use the same pair, or the two ways of writing a line would number from different counters.
const QString kLineIdModule = QStringLiteral("DEB");
const QString kLineIdKey = QStringLiteral("DEBDID");

// The line's identifier into LineId; false with the reason in LastErrorText.
bool drawLineId(TDocLineGroup& line)
{
    // The counter delivers text. " 1042 " becomes 1042, while "10A" or a number too large for an
    // int is refused with the text quoted in the error. On any failure the line keeps the LineId
    // it had.
    QString number;
    if (!sld_GenerateNumber(kLineIdModule, kLineIdKey, number))
        return false;
    bool isInteger = false;
    const int lineId = number.trimmed().toInt(&isInteger);
    if (!isInteger) {
        Glob().LastErrorText = QStringLiteral("'%1' is not a valid integer value").arg(number);
        return false;
    }
    line.LineId = lineId;
    return true;
}

// The insert of the current line as line number h.LineNo; false with the record's result in
// LastErrorText.
bool buildLineInsert(const TDocHeaderGroup& h, const TDocLineGroup& line, SqlStatement& insert)
{
    TDocDetails rec;
    rec.Prepare();
    rec.zDocTable = kTmp;
    fillLine(rec, st_WorkingKey(), h, line);
    const QString result = rec.GenerateSQL();
    if (result != QLatin1String("0")) {
        Glob().LastErrorText = result;
        return false;
    }
    insert = rec.zReturnSQL;
    return true;
}

// The line and the draw of its identifier in one commit.
enum class JointWrite {
    Written,
    NotWritten, // nothing of it stored: the caller takes the separate steps, which name the reason
    LinkLost, // the link dropped under it: it may have committed, so it is not written again
};

// Tries the quick way: one batch with the draw first and the insert after it. Errors are not
// shown, because on NotWritten the caller repeats the work in separate steps and gets the reason
// there.
JointWrite writeLineWithItsId(TDocHeaderGroup& h, TDocLineGroup& line)
{
    // Advanced before the build, since fillLine reads the number from the header. Both ways out
    // that do not write the line take the 10 off again.
    h.LineNo += 10;
    SqlBatch batch;
    sld_AddIntegerNumberDraw(kLineIdModule, kLineIdKey, batch);
    SqlStatement insert;
    QList<QSqlRecord> drawn;
    // Kept so that a failed attempt leaves no message of its own behind. It is put back for
    // NotWritten only; after a lost link the error of this attempt stays for the caller to show.
    const QString lastError = Glob().LastErrorText;
    if (buildLineInsert(h, line, insert)) {
        batch.add(std::move(insert));
        if (tData().til_ExecSQL(batch, false, &drawn)) {
            // The draw requires its one row: a commit holds the number.
            line.LineId = drawn.isEmpty() ? 0 : drawn.first().value(0).toInt();
            return JointWrite::Written;
        }
        // With the link gone, nobody can tell whether the commit went through. Repeating the
        // insert could store the line twice, so this case is kept apart from an ordinary failure.
        if (!tData().isConnected()) {
            h.LineNo -= 10;
            return JointWrite::LinkLost;
        }
    }
    h.LineNo -= 10;
    Glob().LastErrorText = lastError;
    return JointWrite::NotWritten;
}
} // namespace

// Writes the current line under the next line number, in one commit where possible and otherwise
// by drawing the identifier first and inserting afterwards. No dialog is shown for a failed
// insert; the caller gets false.
bool st_Write_Detail()
{
    TCurrentDocument& doc = CurrentDocument();
    TDocHeaderGroup& h = doc.Header;
    TDocLineGroup& line = doc.Line;
    // A free-stock line skips the joint write, because it may turn out to be an update of a line
    // already there.
    if (line.PromotionCode.trimmed() != kFreeStockPromotion) {
        const JointWrite joint = writeLineWithItsId(h, line);
        if (joint != JointWrite::NotWritten)
            return joint == JointWrite::Written;
    }
    if (!drawLineId(line))
        return false;

    // The counter holds the number of the last line written: a line that is not written
    // gives its number back.
    const int previousLineNo = h.LineNo;
    h.LineNo += 10;
    if (line.PromotionCode.trimmed() == kFreeStockPromotion) {
        bool updated = false;
        if (!st_FindFreeStockLine(updated)) {
            h.LineNo = previousLineNo;
            return false;
        }
        if (updated)
            return true;
    }

    // Example: the counter stands at 30, the line is tried as 40, and when the insert fails it
    // returns to 30, so the next line is 40 again and no gap appears.
    SqlStatement insert;
    if (!buildLineInsert(h, line, insert) || !execute(insert, false)) {
        h.LineNo = previousLineNo;
        return false;
    }
    return true;
}


// Appends the line's insert to the caller's unit of work, with the identifier drawn beforehand.
// There is no look for an existing free-stock line here. The line counter is put back only when
// the insert cannot be built; if the batch fails later, the caller has to restore h.LineNo.
bool st_Write_Detail(SqlBatch& batch)
{
    TCurrentDocument& doc = CurrentDocument();
    TDocHeaderGroup& h = doc.Header;
    if (!drawLineId(doc.Line))
        return false;
    const int previousLineNo = h.LineNo;
    h.LineNo += 10;
    SqlStatement insert;
    if (!buildLineInsert(h, doc.Line, insert)) {
        h.LineNo = previousLineNo;
        return false;
    }
    batch.add(std::move(insert));
    return true;
}

// Like the function above, but the draw becomes part of the batch and LineId is not known until it
// has run. The insert is built first, so a refused line leaves `batch` and `draws` as they were.
bool st_Write_DetailWithItsId(SqlBatch& batch, TLineIdDraws& draws)
{
    TCurrentDocument& doc = CurrentDocument();
    TDocHeaderGroup& h = doc.Header;
    const int previousLineNo = h.LineNo;
    h.LineNo += 10;
    SqlStatement insert;
    if (!buildLineInsert(h, doc.Line, insert)) {
        h.LineNo = previousLineNo;
        return false;
    }
    // The range is half open and counts positions in the batch. With 3 statements present and a
    // draw of one statement, the range is 3 to 4 and the insert stands at 4. Statements may be
    // added behind it, but moving earlier ones would make the range point at the wrong places.
    const int first = batch.size();
    sld_AddIntegerNumberDraw(kLineIdModule, kLineIdKey, batch);
    draws.ranges.push_back({first, batch.size()});
    batch.add(std::move(insert));
    return true;
}

// For a caller that ran the batch itself: takes the drawn number from the first column of the
// first row returned. Where a batch held several draws, the line gets the first one.
void st_TakeDrawnLineId(const QList<QSqlRecord>& returned)
{
    // The draws are the only statements of a line's batch that return rows.
    if (!returned.isEmpty()) {
        CurrentDocument().Line.LineId = returned.first().value(0).toInt();
        sld_NoteCounterExists(kLineIdModule, kLineIdKey);
    }
}

// Copies the statements outside the recorded ranges and keeps their order. With the range 3 to 4,
// statements 0 to 2 and those from 4 on are kept. `draws` must have been collected for this same
// batch.
SqlBatch st_WithoutLineIdDraws(const SqlBatch& batch, const TLineIdDraws& draws)
{
    SqlBatch out;
    const QVector<SqlStatement>& statements = batch.statements();
    for (int i = 0; i < statements.size(); ++i) {
        bool draw = false;
        for (const auto& [first, end] : draws.ranges)
            draw = draw || (i >= first && i < end);
        if (!draw)
            out.add(statements.at(i));
    }
    return out;
}

bool st_DrawLineId() { return drawLineId(CurrentDocument().Line); }

// Runs a batch built by st_Write_DetailWithItsId and, if it fails with the link still up, does the
// same work in two steps: the numbers first, then the rest of the batch without its draws. Errors
// are not shown, so the caller reports them.
bool st_ExecWithLineIds(const SqlBatch& batch, const TLineIdDraws& draws, TDocLineGroup& line)
{
    // The executor takes the statements it runs: the batch stays for the separate steps.
    SqlBatch joint = batch;
    QList<QSqlRecord> drawn;
    if (tData().til_ExecSQL(joint, false, &drawn)) {
        // The draws are the only statements of such a batch that return rows.
        if (!drawn.isEmpty()) {
            line.LineId = drawn.first().value(0).toInt();
            sld_NoteCounterExists(kLineIdModule, kLineIdKey);
        }
        return true;
    }
    // A batch sent over a link that then dropped may have been committed. Running its statements a
    // second time could store the lines twice.
    if (!tData().isConnected())
        return false;
    // One number is drawn for each range, as the batch would have done, and the line keeps the
    // first. With two ranges that give 501 and 502, LineId ends as 501, the same as on the joint
    // path above.
    int firstId = 0;
    for (qsizetype i = 0; i < draws.ranges.size(); ++i) {
        if (!drawLineId(line))
            return false;
        if (i == 0)
            firstId = line.LineId;
    }
    line.LineId = firstId;
    SqlBatch separate = st_WithoutLineIdDraws(batch, draws);
    return tData().til_ExecSQL(separate, false);
}

bool st_Write_TitleLine(int lineNo, const QString& stockType, const QString& description1, const QString& description2)
{
    const TCurrentDocument& doc = CurrentDocument();
    const int titleLineNo = lineNo - 1;
    TDocDetails rec;
    rec.Prepare();
    rec.zDocTable = kTmp;
    setLineKey(rec, st_WorkingKey(), doc.Header);
    rec.set(L::LineNo, titleLineNo);
    // The title's own number is added to the code, so two titles in one document have different
    // stock codes.
    rec.set(L::StockCode, kTitleStockCode + QString::number(titleLineNo));
    rec.set(L::Description1, description1);
    rec.set(L::Description2, description2);
    rec.set(L::Wh, doc.Line.Wh);
    rec.set(L::SalesRep, doc.Line.SalesRep.left(10));
    rec.set(L::StockType, stockType);
    rec.set(L::SapDocNo, kClearedSapDocNo);
    rec.set(L::BaseType, kTitleBaseType);
    const QString result = rec.GenerateSQL();
    if (result != QLatin1String("0")) {
        Glob().LastErrorText = QStringLiteral("[%1.st_Write_TitleLine] Error building title INSERT. Reason: %2")
                                   .arg(kTempFilesUnit, result);
        return false;
    }
    return execute(rec.zReturnSQL, false);
}

// Appends the update of one working line from the current line group. The group itself is changed
// on the way, by the cleared promotion and the rounded amounts, so that the line on screen and the
// row agree. It returns true on every path; success is decided when the batch is run.
bool st_Update_DetailLine(int recId, SqlBatch& batch, QList<std::pair<QString, QVariant>>* written)
{
    TDocLineGroup& line = CurrentDocument().Line;
    // A line whose price was changed by hand no longer counts as a promotion line. The three
    // fields are cleared before the values are collected, so the row loses them too.
    if (line.PriceChange == QLatin1String("Y")) {
        line.PromotionCode.clear();
        line.Promotion.clear();
        line.PromotionType.clear();
    }
    for (double* amount : {&line.Price, &line.PriceExcl, &line.PriceIncl, &line.DiscountValue, &line.LineDiscount,
                           &line.LineVAT, &line.LineTotal, &line.LineTotalExcl, &line.LineTotalIncl, &line.Profit})
        *amount = round2(*amount);

    const DocColumnSet& columns = docLineColumns();
    auto text = [&](const char* column, const QString& value) { return fitted(columns, QLatin1String(column), value); };
    const TWorkingKey key = st_WorkingKey();
    SqlUpdate update(QStringLiteral("TempDetails"));
    QList<std::pair<QString, QVariant>> values;
    // Every column goes through here, so `values` lists exactly what the update sets. A column set
    // on `update` directly would be missing from what `written` hands back.
    auto put = [&update, &values](const QString& column, const QVariant& value) -> SqlUpdate& {
        values.append({column, value});
        return update.set(column, value);
    };
    put(QStringLiteral("Quantity"), line.Quantity);
    put(QStringLiteral("LinkQty"), line.LinkQty);
    put(QStringLiteral("Price"), line.Price);
    put(QStringLiteral("PriceExcl"), line.PriceExcl);
    put(QStringLiteral("PriceIncl"), line.PriceIncl);
    put(QStringLiteral("DiscountType"), text("DiscountType", line.DiscountType));
    put(QStringLiteral("DiscountValue"), line.DiscountValue);
    put(QStringLiteral("LineDiscount"), line.LineDiscount);
    put(QStringLiteral("LineTotal"), line.LineTotal);
    put(QStringLiteral("LineTotalExcl"), line.LineTotalExcl);
    put(QStringLiteral("LineTotalIncl"), line.LineTotalIncl);
    put(QStringLiteral("LineVAT"), line.LineVAT);
    put(QStringLiteral("TotalCostExcl"), line.TotalCostExcl);
    put(QStringLiteral("TotalCostIncl"), line.TotalCostIncl);
    put(QStringLiteral("NoOfBox"), line.NoOfBox);
    put(QStringLiteral("DispatchQty"), line.DispatchQty);
    put(QStringLiteral("DispatchBalance"), line.DispatchBalance);
    put(QStringLiteral("QtyInvoice"), line.QtyInvoice);
    put(QStringLiteral("QtyReturned"), line.QtyReturned);
    put(QStringLiteral("QtyBalance"), line.QtyBalance);
    put(QStringLiteral("PickQty"), line.PickQty);
    put(QStringLiteral("Profit"), line.Profit);
    put(QStringLiteral("Weight"), line.Weight);
    put(QStringLiteral("PromotionCode"), text("PromotionCode", line.PromotionCode));
    put(QStringLiteral("Promotion"), text("Promotion", line.Promotion));
    put(QStringLiteral("PromotionType"), text("PromotionType", line.PromotionType));
    put(QStringLiteral("Text1"), text("Text1", line.Text1));
    put(QStringLiteral("Text2"), text("Text2", line.Text2));
    put(QStringLiteral("Text3"), text("Text3", line.Text3));
    put(QStringLiteral("Text4"), text("Text4", line.Text4));
    put(QStringLiteral("PriceChange"), text("PriceChange", line.PriceChange));
    // RecID is bound with the condition and the key after it, in the order of the text. The key
    // confines the update to the open document even if `recId` belongs to another row.
    update.where(QStringLiteral("RecID = ? AND ") + key.condition(), {recId});
    SqlStatement statement = update.statement();
    key.bindTo(statement);
    batch.add(statement);
    // Hands back the values as written, texts already cut and amounts rounded, so a caller can
    // bring its own copy of the row up to date without reading it again.
    if (written)
        *written = std::move(values);
    return true;
}

bool st_Update_DetailLine(int recId)
{
    SqlBatch batch;
    st_Update_DetailLine(recId, batch);
    return tData().til_ExecSQL(batch, true);
}

// ---- payments ----

bool st_Write_Payment(SqlBatch& batch)
{
    const TCurrentDocument& doc = CurrentDocument();
    TDocPayments rec;
    rec.Prepare();
    rec.zDocTable = kTmp;
    fillPayment(rec, st_WorkingKey(), doc.Header, doc.Payment);
    const QString result = rec.GenerateSQL();
    if (result != QLatin1String("0")) {
        Glob().LastErrorText = result;
        return false;
    }
    batch.add(rec.zReturnSQL);
    return true;
}

// The insert for the stored payment row rather than the working one: the number is replaced in a
// copy of the key, and the table prefix stays as Prepare sets it. `insert` is assigned only on
// success.
bool st_Stored_Payment_SQL(const QString& docNo, SqlStatement& insert)
{
    const TCurrentDocument& doc = CurrentDocument();
    TWorkingKey key = st_WorkingKey();
    key.DocNo = docNo;
    TDocPayments rec;
    rec.Prepare();
    fillPayment(rec, key, doc.Header, doc.Payment);
    const QString result = rec.GenerateSQL();
    if (result != QLatin1String("0")) {
        Glob().LastErrorText = result;
        return false;
    }
    insert = rec.zReturnSQL;
    return true;
}

// The insert of the current header under its stored number. Unlike st_Write_Header it completes
// nothing, so time, period, payment date and cash-up number must already be in the header group.
bool st_Stored_Header_SQL(const QString& docNo, SqlStatement& insert)
{
    TWorkingKey key = st_WorkingKey();
    key.DocNo = docNo;
    TDocHeader rec(tData());
    rec.Prepare();
    rec.zDocTable = QStringLiteral("DOC");
    fillHeader(rec, key, CurrentDocument().Header);
    const QString result = rec.GenerateSQL();
    if (result != QLatin1String("0")) {
        Glob().LastErrorText = result;
        return false;
    }
    insert = rec.zReturnSQL;
    return true;
}

bool st_Write_Payment()
{
    SqlBatch batch;
    if (!st_Write_Payment(batch))
        return false;
    return tData().til_ExecSQL(batch, true);
}

bool st_Write_BluPayment()
{
    SqlBatch batch;
    if (!st_Write_BluPayment(batch))
        return false;
    // The batch holds exactly the one insert that the function below appended, so taking its first
    // statement loses nothing.
    return execute(batch.statements().first(), true);
}

// Needs no header values beyond the key, so a bill payment can be added to the same unit of work
// as its line. When the record refuses it, the batch is unchanged and the reason is in
// LastErrorText.
bool st_Write_BluPayment(SqlBatch& batch)
{
    TDocBluPayments rec;
    rec.Prepare();
    rec.zDocTable = kTmp;
    fillBillPayment(rec, st_WorkingKey(), CurrentDocument().BluPayment);
    const QString result = rec.GenerateSQL();
    if (result != QLatin1String("0")) {
        Glob().LastErrorText = result;
        return false;
    }
    batch.add(rec.zReturnSQL);
    return true;
}

} // namespace till
