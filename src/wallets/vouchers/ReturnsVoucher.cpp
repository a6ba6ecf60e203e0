/*
 * Turns a list of returned items into a stored return document and, for a cash return, a voucher
 * for its total. Process_AccountNo settles the debtor and leaves the details in the shared
 * CurrentDocument().Header, and LineFromLoaded builds a line from the item in the shared Line
 * group. Process_Return then checks the lines, draws the numbers and gathers the document's
 * statements in one SqlBatch, stored at the very end. The debtor must be read before
 * Process_Return, which copies address, phone and ID number from that header.
 */
#include "wallets/vouchers/ReturnsVoucher.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/StoreOutcome.h"
#include "core/DebtorReads.h"
#include "core/DocNumbers.h"
#include "core/Lookups.h"
#include "core/SvrTrig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/CustomerReads.h"
#include "documents/vtDocDetails.h"
#include "documents/vtDocHeader.h"
#include "documents/vtDocPayments.h"
#include "documents/vtPOSVouchers.h"
#include "stock/GetStockData.h"

#include <cmath>

namespace till {

namespace {
using H = DocHeaderCol;
using L = DocLineCol;
using P = DocPaymentCol;
using V = VoucherCol;

// The subtraction is done by the database on the current value, not on one read earlier: with
// Vouchers at 100.00, a return of 34.50 leaves 65.50. The ten placeholders are bound by position
// in Process_Return, so a column added here needs its value at the same place there.
const QString kTillUpdate = QStringLiteral(
    "UPDATE POSTillMaster SET LastTxTp = ?, LastDocNo = ?, Vouchers = Vouchers - ?, DTODate = ?, DTOTime = ?, "
    "DTOUser = ?, DTOMacID = ? WHERE CO = ? AND Branch = ? AND TillNo = ?");

// Ignores case and surrounding blanks; b must be Latin-1 text.
bool same(const QString& a, const char* b) { return a.trimmed().compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// The till number followed by the counter value, padded to 7 digits (a longer one stays whole).
QString numbered(const QString& number)
{
    // Till "03" with counter "482" gives "030000482".
    return Glob().SessionTillNo.trimmed() + number.trimmed().rightJustified(7, QLatin1Char('0'));
}

// The user's own warehouse wins; only a blank one falls back to the branch parameter.
QString defaultWarehouse()
{
    const SysGlobals& g = Glob();
    return g.UserProfile.DefWH.trimmed().isEmpty() ? sfg_GetTillParam(QStringLiteral("BRANCH"), 1)
                                                   : g.UserProfile.DefWH;
}

// Looks the item up by its codes alone. The shared request is cleared first so that nothing from
// an earlier look-up narrows this one, and the result is read from CurrentDocument().Line.
bool reloadItem(const TReturnLine& line)
{
    sgsd_Clear_Request();
    TStockRequest& r = StockRequest();
    r.RecID = 0;
    r.StockCode = line.StockCode;
    r.LinkCode = line.LinkCode;
    return sgsd_GetStockData();
}

// Adds the server request for one document to the caller's batch, so it is stored together with
// the rows it announces. The request is shared state and is cleared before it is filled.
bool buildTrigger(const QString& txTp, const QString& docNo, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    svt_Clear();
    TTriggerRequest& t = TriggerRequest();
    t.CO = g.SessionCO;
    t.Branch = g.SessionBranch;
    t.TxTp = txTp;
    t.DocNo = docNo;
    // In this request the two item fields carry other data: StockCode takes today's date and
    // LinkCode the cash-up number.
    t.StockCode = sfg_DateString();
    t.LinkCode = QString::number(g.SessionCashupNo);
    return svt_Build(batch);
}

// Running sums over the stored lines. lines counts only rows with a stock code, and so also serves
// as the index of the next drawn line id.
struct ReturnTotals {
    double vat = 0, excl = 0, incl = 0, costExcl = 0, costIncl = 0, profit = 0;
    int lines = 0;
};
} // namespace

void TReturnsVoucher::say(const QString& kind, const QString& text) const
{
    if (status)
        status(kind, text);
}

// Returns false in every case, so that a caller can show the error and leave in a single return
// statement.
bool TReturnsVoucher::fail051(const QString& code, const QString& message, const QString& unit,
                              const QString& routine) const
{
    sfg_ShowSystemError(code, message, unit, routine);
    return false;
}

// Account and name change only when a debtor was chosen; a cancelled search leaves both as they
// were.
bool TReturnsVoucher::DebtorSearch()
{
    const TDebtorChoice choice = pickDebtor ? pickDebtor() : TDebtorChoice();
    if (!choice.chosen())
        return false;
    account = choice.xAccount;
    name = choice.xName;
    return true;
}

// Accepts a typed account, or "?" to open the search. An account not on file gets one search as a
// second chance; if the picked one is not found either, the method ends with a plain false and no
// further search.
bool TReturnsVoucher::Process_AccountNo()
{
    const QString routine = QStringLiteral("Process_AccountNo");
    if (clearStatus)
        clearStatus();
    if (account.trimmed() == QLatin1String("?")) {
        // Cleared before the search, so a cancelled one leaves an empty account and not the "?".
        account.clear();
        if (!DebtorSearch())
            return false;
    }
    if (account.trimmed().isEmpty())
        return fail051(QStringLiteral("051-002"), kSelectDebtor, kReturnsVoucherUnit, routine);
    bool found = false;
    if (!su_ReadDebMst(account, found))
        return fail051(QStringLiteral("051-004"), Glob().LastErrorText, kReturnsVoucherUnit, routine);
    if (!found) {
        if (!DebtorSearch())
            return fail051(QStringLiteral("051-003"), kDebtorNotFound, kReturnsVoucherUnit, routine);
        if (!su_ReadDebMst(account, found))
            return fail051(QStringLiteral("051-004"), Glob().LastErrorText, kReturnsVoucherUnit, routine);
        if (!found)
            return false;
    }
    // CheckDebtorStatus judges the status and sale type held in the shared header, so the fields
    // of the record just read must be in place before it runs.
    su_ReadDebMstFields();
    if (!CheckDebtorStatus())
        return false;
    // The name on the debtor's record replaces the one the search returned, and is what the
    // document and voucher will carry.
    name = CurrentDocument().Header.Name;
    return true;
}

// Decides whether this debtor may have this type of return. "O" skips the status rules, "C" is
// refused, "I" only warns, and "H" and "T" can be let through by a supervisor; another letter
// passes. The sale type is tested afterwards for every status, so a supervisor's approval does not
// lift it.
bool TReturnsVoucher::CheckDebtorStatus()
{
    TDocHeaderGroup& h = CurrentDocument().Header;
    const QString debtorStatus = h.DebtorStatus.trimmed().toUpper();
    const auto supervisor = [&](const QString& text) {
        say(QStringLiteral("Error"), text);
        if (sfg_AskSupervisor(QStringLiteral("TIL"), 40, QStringLiteral("N"), text))
            return true;
        // A refusal empties the field, so the header does not name a supervisor for an approval
        // that was not given.
        h.Supervisor.clear();
        return false;
    };
    if (debtorStatus != QLatin1String("O")) {
        if (debtorStatus == QLatin1String("C")) {
            say(QStringLiteral("Error"), kDebtorClosed);
            return false;
        }
        if (debtorStatus == QLatin1String("I"))
            sfg_ShowWarning(kDebtorInactive);
        if (debtorStatus == QLatin1String("H") && !supervisor(kDebtorOnHold))
            return false;
        // Unlike "H", which asks for every transaction type, "T" asks only for the two types named
        // here.
        if (debtorStatus == QLatin1String("T") && (txTp == QLatin1String("POSASL") || txTp == kCashReturnTxTp) &&
            !supervisor(kDebtorStopped))
            return false;
    }
    // The two sale types mirror each other: "A" excludes a cash return, "C" an account return.
    // Other values allow both.
    if (same(h.SaleType, "A") && txTp == kCashReturnTxTp) {
        say(QStringLiteral("Error"), kDebtorAccountOnly);
        return false;
    }
    if (same(h.SaleType, "C") && txTp == kAccountReturnTxTp) {
        say(QStringLiteral("Error"), kDebtorCashOnly);
        return false;
    }
    return true;
}

// Returns the refusal text, or an empty string when the quantity is accepted. Both limits are
// themselves allowed: exactly 1 and exactly kLargestReturnQuantity pass.
QString TReturnsVoucher::CheckQuantity(double quantity)
{
    // A line below one would lower the voucher the customer is paid; no number is one either.
    if (!(quantity >= 1))
        return kQuantityTooSmall;
    if (quantity > kLargestReturnQuantity)
        return kQuantityTooLarge;
    return QString();
}

// Works on the item last loaded into CurrentDocument().Line, so the stock look-up must come first.
// Totals stay unrounded here: 3 at 11.50 inclusive and 10.00 exclusive give 34.50, 30.00 and a VAT
// of 4.50.
TReturnLine TReturnsVoucher::LineFromLoaded(double quantity)
{
    const TDocLineGroup& l = CurrentDocument().Line;
    TReturnLine r;
    r.StockCode = l.StockCode;
    r.LinkCode = l.LinkCode;
    r.Description1 = l.Description1;
    r.Quantity = quantity;
    r.Price = l.Price;
    r.TotalIncl = quantity * l.PriceIncl;
    r.TotalExcl = quantity * l.PriceExcl;
    r.TotalVAT = r.TotalIncl - r.TotalExcl;
    r.PriceExcl = l.PriceExcl;
    r.PriceIncl = l.PriceIncl;
    r.CostExcl = l.CostExcl;
    r.CostIncl = l.CostIncl;
    r.Units = l.Units;
    r.VATRate = l.VATRate;
    r.StockType = l.StockType;
    return r;
}

// Adds the unrounded line totals and rounds once at the end, whereas Process_Return rounds each
// line first. Two lines of 1.004 give 2.01 here but 2.00 in the stored document.
double TReturnsVoucher::TotalIncl() const
{
    double t = 0;
    for (const TReturnLine& l : lines)
        t += l.TotalIncl;
    return sfg_RoundValue(2, t);
}

double TReturnsVoucher::TotalExcl() const
{
    double t = 0;
    for (const TReturnLine& l : lines)
        t += l.TotalExcl;
    return sfg_RoundValue(2, t);
}

double TReturnsVoucher::TotalVAT() const
{
    double t = 0;
    for (const TReturnLine& l : lines)
        t += l.TotalVAT;
    return sfg_RoundValue(2, t);
}

// Judges the list by its displayed total. A zero total is answered like an empty list, a negative
// one with its own text, and an empty string means accepted.
QString TReturnsVoucher::CheckTotals() const
{
    bool any = false;
    for (const TReturnLine& l : lines)
        any = any || !l.StockCode.trimmed().isEmpty();
    if (!any || TotalIncl() == 0)
        return kNoLinesEntered;
    if (TotalIncl() < 0)
        return kTotalNotAboveZero;
    return QString();
}

// Takes the voucher's life in days from the till parameter. It is counted in hours from the
// present moment, and only the resulting date is kept.
QString TReturnsVoucher::ExpiryDate()
{
    const QString days = sfg_GetTillParam(QStringLiteral("POS"), 8).trimmed();
    // A blank parameter means 720 hours, which is 30 days; "14" gives 336 hours. The cast comes
    // before the multiplication so that it is done in 64 bits.
    const qint64 hours = days.isEmpty() ? 720 : qint64(days.toInt()) * 24;
    return Clock::now().addSecs(hours * 3600).date().toString(kTillDateFormat);
}

// Draws all numbers before any row is built: the document's, the voucher's for a cash return, and
// one id per filled line. lineIds must arrive empty, because ids are appended and later read by
// position. The draws are not part of the batch that stores the return.
bool TReturnsVoucher::drawNumbers(QList<int>& lineIds)
{
    const QString routine = QStringLiteral("Process_Return");
    SysGlobals& g = Glob();
    QString number;
    // Cash and account returns share one series and one shape with every other return: the
    // till's number and the series' next free one.
    if (!su_Generate_DocNo(txTp))
        return fail051(QStringLiteral("051-005"), g.LastErrorText, kReturnsVoucherUnit, routine);
    // su_Generate_DocNo hands its number back through the shared buffer, so it is copied at once,
    // before another call can reuse it.
    sDocNo = g.DocBufStr[0].trimmed();
    if (cashReturn()) {
        if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSVNO"), number))
            return fail051(QStringLiteral("051-006"), g.LastErrorText, kReturnsVoucherUnit, routine);
        sVoucherNo = numbered(number);
    }
    CurrentDocument().Header.DocNo = sDocNo;
    int ap = 0;
    // A date without a usable period stops the return here; the rows themselves take the session's
    // period.
    if (!sld_GetPeriod(sfg_DateString(), ap))
        return fail051(QStringLiteral("051-007"), g.LastErrorText, kReturnsVoucherUnit, routine);
    // Blank rows are skipped exactly as in Process_Return. If the two loops differed, lines would
    // be stored with each other's ids.
    for (const TReturnLine& l : std::as_const(lines)) {
        if (l.StockCode.trimmed().isEmpty())
            continue;
        if (!sld_GenerateNumber(QStringLiteral("DEB"), QStringLiteral("DEBDID"), number))
            return false;
        lineIds << number.toInt();
    }
    return true;
}

// Applies the same limits as the entry checks to the whole list, but sums the lines after rounding
// each. Three lines of 0.004 add up to 0.01 in TotalIncl, yet would be stored as 0.00 and are
// refused here.
QString TReturnsVoucher::CheckLines() const
{
    bool any = false;
    double stored = 0;
    for (const TReturnLine& l : lines) {
        if (l.StockCode.trimmed().isEmpty())
            continue;
        any = true;
        if (const QString refused = CheckQuantity(l.Quantity); !refused.isEmpty())
            return refused;
        // An infinite total would pass the above-zero test at the end, so it is stopped at its own
        // line.
        if (!std::isfinite(l.TotalIncl))
            return kTotalNotAboveZero;
        stored += sfg_RoundValue(2, l.TotalIncl);
    }
    if (!any)
        return kNoLinesEntered;
    // What the voucher and the till's vouchers total would take, as the writes sum it.
    if (!(sfg_RoundValue(2, stored) > 0))
        return kTotalNotAboveZero;
    return QString();
}

// Stores the whole return, or reports why not. True means it is stored. After false, sDocNo and
// sVoucherNo may still hold drawn numbers, so callers must go by the result and not by those
// fields.
bool TReturnsVoucher::Process_Return()
{
    SysGlobals& g = Glob();
    // Cleared first, so that a refusal does not leave the numbers of the previous return behind.
    sDocNo.clear();
    sVoucherNo.clear();
    // Whoever calls, a return never issues a voucher for nothing or less: refused before any
    // number is drawn.
    if (const QString refused = CheckLines(); !refused.isEmpty()) {
        g.LastErrorText = refused;
        say(QStringLiteral("Error"), refused);
        return false;
    }
    QList<int> lineIds;
    if (!drawNumbers(lineIds))
        return false;

    // Statements are only collected from here on. Any early return below drops the batch before
    // anything in it has run.
    SqlBatch batch;
    ReturnTotals t;
    // "A" values the return at average cost; any other setting uses the last cost.
    const bool averageCost = sfg_GetTillParam(QStringLiteral("BRANCH"), 3).trimmed() == QLatin1String("A");
    const QString priceCode = sfg_GetTillParam(QStringLiteral("BRANCH"), 6);
    const QString today = sfg_DateString();
    const QString now = sfg_TimeString();
    const QString warehouse = defaultWarehouse();
    int rowNo = 0;
    for (const TReturnLine& row : std::as_const(lines)) {
        // Blank rows count too, so a stored line keeps its position in the list. With rows A,
        // blank, B the line numbers are 1 and 3, while the ids used are the first and second
        // drawn.
        ++rowNo;
        if (row.StockCode.trimmed().isEmpty())
            continue;
        // The item is read again at this point: costs, VAT rate and price columns come from the
        // fresh read, quantity and total from the row as entered.
        if (!reloadItem(row)) {
            say(QStringLiteral("Error"), QStringLiteral("Item Code \"%1\" NOT FOUND")
                                             .arg(row.LinkCode.trimmed().isEmpty() ? row.StockCode : row.LinkCode));
            return false;
        }
        // This refers to the shared Line group, which the next reloadItem fills anew, so it
        // describes the current row only within this pass.
        const TDocLineGroup& item = CurrentDocument().Line;
        const int lineId = lineIds.at(t.lines);
        const double q = row.Quantity;
        const double T = sfg_RoundValue(2, row.TotalIncl);
        // The quotient's binary noise goes first (0.60 / 1.6 is 0.37499999...), so a tie
        // rounds to even as the decimal it stands for.
        const double E = sfg_RoundValue(2, sfg_RoundValue(9, T / (1 + item.VATRate / 100)));
        // VAT is what remains after the exclusive amount, so the two always add up to the line
        // total. 115.00 at 15 percent gives 100.00 and 15.00.
        const double Vt = sfg_RoundValue(2, T - E);
        const double ce = averageCost ? item.AvgCostExcl : item.LastCostExcl;
        const double ci = averageCost ? item.AvgCostIncl : item.LastCostIncl;
        t.vat += Vt;
        t.excl += E;
        t.incl += T;
        t.costExcl += q * ce;
        t.costIncl += q * ci;
        t.profit += E - q * ce;

        TDocDetails d;
        d.Prepare();
        d.zDocTable = QStringLiteral("DOC");
        d.set(L::CO, g.SessionCO);
        d.set(L::Branch, g.DebtorBranch);
        d.set(L::TxTp, txTp);
        d.set(L::TillNo, g.SessionTillNo);
        d.set(L::DocNo, sDocNo);
        d.set(L::Account, account);
        d.set(L::TranDate, today);
        d.set(L::LineNo, rowNo);
        d.set(L::StockCode, row.StockCode);
        d.set(L::LinkCode, row.LinkCode);
        d.set(L::Description1, item.Description1);
        d.set(L::Description2, item.Description2);
        for (L c : {L::Quantity, L::DispatchQty, L::QtyInvoice, L::QtyBalance})
            d.set(c, q);
        d.set(L::Price, item.Price);
        d.set(L::PriceExcl, item.PriceExcl);
        d.set(L::PriceIncl, item.PriceIncl);
        d.set(L::BasePrice, item.PriceIncl);
        // OldPrice keeps the price from when the line was entered, beside the freshly read prices
        // above.
        d.set(L::OldPrice, row.Price);
        d.set(L::LineVAT, Vt);
        d.set(L::ManVAT, Vt);
        for (L c : {L::LineTotal, L::LineTotalIncl, L::FinalTotal, L::ManTotal})
            d.set(c, T);
        d.set(L::LineTotalExcl, E);
        // The quantity is converted by the item's units: 2 of an item with 6 units are stored as
        // 12.
        d.set(L::LinkQty, q * item.Units);
        d.set(L::VATCode, item.VATCode);
        d.set(L::VATRate, item.VATRate);
        d.set(L::VATIndicator, QStringLiteral("I"));
        d.set(L::CostExcl, ce);
        d.set(L::CostIncl, ci);
        d.set(L::TotalCostExcl, q * ce);
        d.set(L::TotalCostIncl, q * ci);
        d.set(L::Profit, E - q * ce);
        d.set(L::ManProfit, E - q * ce);
        d.set(L::ManDiscount, 0);
        d.set(L::AvgCostExcl, item.AvgCostExcl);
        d.set(L::AvgCostIncl, item.AvgCostIncl);
        d.set(L::Wh, warehouse);
        d.set(L::SalesRep, g.SessionSalesRepCode);
        d.set(L::Dept, item.Dept);
        d.set(L::SubDept, item.SubDept);
        d.set(L::Units, item.Units);
        d.set(L::StockType, item.StockType);
        d.set(L::PackSize, item.PackSize);
        d.set(L::SerialTrack, item.SerialTrack);
        d.set(L::TileSize, item.TileSize);
        d.set(L::TileGrade, item.TileGrade);
        d.set(L::BarCode, item.Barcode);
        d.set(L::Variant, item.Variant);
        d.set(L::SaleGroup, item.SaleGroup);
        d.set(L::SqmBox, item.SqmBox);
        d.set(L::RebAmnt, item.RebAmnt);
        d.set(L::Weight, item.ItemWeight * q);
        d.set(L::AP, g.SessionPeriod);
        d.set(L::PriceCode, priceCode);
        d.set(L::BasePriceCode, priceCode);
        d.set(L::SerialCount, 0);
        d.set(L::NoOfBox, 1);
        d.set(L::Cases, 1);
        d.set(L::Palettes, 0);
        d.set(L::Status, QStringLiteral("A"));
        d.set(L::EODDate, today);
        d.set(L::DrCr, QStringLiteral("C"));
        d.set(L::SourceBranch, g.SessionBranch);
        d.set(L::DispatchID, lineId);
        // "0" is success and any other answer is the error text. The finished statement is then in
        // zReturnSQL, which is why it is added only after this test. The header, payment and
        // voucher records work the same way.
        const QString answer = d.GenerateSQL();
        if (answer != QLatin1String("0"))
            return fail051(QStringLiteral("051-009"), QStringLiteral("Error Generating DOCDetails\r") + answer,
                           QStringLiteral("RTB002"), QStringLiteral("Create_DOCDetails"));
        batch.add(d.zReturnSQL);
        // Raised only after lineId was taken, so that the first filled row uses index 0.
        ++t.lines;
    }

    const TDocHeaderGroup& debtor = CurrentDocument().Header;
    // Filled without the record's reset: no duplicate look-up; the table's unique key still
    // refuses a number stored twice.
    TDocHeader h;
    h.zDocTable = QStringLiteral("DOC");
    h.set(H::CO, g.SessionCO);
    h.set(H::Branch, g.DebtorBranch);
    h.set(H::SourceBranch, g.SessionBranch);
    h.set(H::TxTp, txTp);
    h.set(H::Tillno, g.SessionTillNo);
    h.set(H::CashierID, g.TillSettings.CashierID);
    h.set(H::DocNo, sDocNo);
    h.set(H::DocOriginRef, sDocNo);
    h.set(H::DocOrigin, g.SystemCode);
    h.set(H::Account, account);
    h.set(H::Name, name);
    h.set(H::Address1, debtor.Address1);
    h.set(H::Address2, debtor.Address2);
    h.set(H::Address3, debtor.Address3);
    h.set(H::Address4, debtor.Address4);
    h.set(H::Contact, debtor.Contact);
    h.set(H::Telephone, debtor.Telephone);
    h.set(H::Fax, debtor.Fax);
    h.set(H::VATNumber, debtor.VATNumber);
    h.set(H::TranDate, today);
    h.set(H::PaymentDate, today);
    h.set(H::DTODate, today);
    h.set(H::TranTime, now);
    h.set(H::DTOTime, now);
    h.set(H::Salesrep, g.SessionSalesRepCode);
    h.set(H::WH, warehouse);
    h.set(H::Reference, kEmptiesReference);
    h.set(H::Details, kEmptiesDetails);
    h.set(H::VATIndicator, QStringLiteral("I"));
    // The lines are already in cents; rounding the sum again removes binary residue from the
    // additions. This one figure also goes to the payment, the voucher and the till, so all four
    // agree.
    const double incl = sfg_RoundValue(2, t.incl);
    h.set(H::TotalVAT, sfg_RoundValue(2, t.vat));
    h.set(H::ManVAT, sfg_RoundValue(2, t.vat));
    h.set(H::TotalExcl, sfg_RoundValue(2, t.excl));
    for (H c : {H::TotalIncl, H::TotalTaxable, H::ManTotal, H::Paid})
        h.set(c, incl);
    // An account return stores zero here because it issues no voucher.
    h.set(H::Vouchers, cashReturn() ? incl : 0.0);
    h.set(H::Balance, 0);
    h.set(H::TotalCostExcl, t.costExcl);
    h.set(H::TotalCostIncl, t.costIncl);
    h.set(H::Profit, t.profit);
    h.set(H::ManProfit, t.profit);
    h.set(H::AP, g.SessionPeriod);
    h.set(H::Dispatch, QStringLiteral("N"));
    h.set(H::DTOUser, g.SessionUserCode);
    h.set(H::DTOMacID, g.VolumeSerial);
    h.set(H::CashUpNumber, g.SessionCashupNo);
    h.set(H::UnAllocated, QStringLiteral("Y"));
    h.set(H::Status, QStringLiteral("A"));
    h.set(H::ServerStatus, QStringLiteral("N"));
    h.set(H::DrCr, QStringLiteral("C"));
    h.set(H::DetailLines, t.lines);
    h.set(H::Version, g.ProgramVersion);
    if (const QString answer = h.GenerateSQL(); answer != QLatin1String("0"))
        return fail051(QStringLiteral("051-008"), QStringLiteral("Error Writing DocHeader : \r") + answer,
                       QStringLiteral("SysServer"), QStringLiteral("ss_WriteDocHeader"));
    batch.add(h.zReturnSQL);
    if (!buildTrigger(txTp, sDocNo, batch))
        return false;

    // Only a cash return has a payment, a voucher and a change to the till. An account return
    // consists of its lines, the header and one server request.
    if (cashReturn()) {
        // Worked out once, so the payment and the voucher carry the same expiry date even if
        // midnight passes in between.
        const QString expiry = ExpiryDate();
        TDocPayments p;
        p.Prepare();
        p.set(P::CO, g.SessionCO);
        p.set(P::Branch, g.DebtorBranch);
        p.set(P::SourceBranch, g.SessionBranch);
        p.set(P::VoucherBranch, g.SessionBranch);
        p.set(P::TxTp, kCashReturnTxTp);
        p.set(P::TillNo, g.SessionTillNo);
        p.set(P::DocNo, sDocNo);
        p.set(P::PayCode, QStringLiteral("VC"));
        p.set(P::LineNo, 1);
        p.set(P::Account, account);
        p.set(P::Phone, debtor.Telephone);
        p.set(P::IDNo, debtor.IDNo);
        p.set(P::Amount, incl);
        p.set(P::VouchAmount, incl);
        p.set(P::Status, QStringLiteral("U"));
        p.set(P::VoucherType, QStringLiteral("E"));
        p.set(P::VoucherNo, sVoucherNo);
        p.set(P::VoucherExpDate, expiry);
        p.set(P::VouchDate, today);
        p.set(P::CashUpDate, today);
        p.set(P::TranDate, today);
        p.set(P::VouchName, name);
        p.set(P::CashUpNumber, QString::number(g.SessionCashupNo));
        p.set(P::CashUpTime, now);
        if (const QString answer = p.GenerateSQL(); answer != QLatin1String("0"))
            return fail051(QStringLiteral("051-010"), QStringLiteral("Error Generating DOCPayments\r") + answer,
                           QStringLiteral("RTB002"), QStringLiteral("Create_DOCPayments"));
        batch.add(p.zReturnSQL);

        TPOSVouchers v;
        v.Prepare();
        v.set(V::CO, g.SessionCO);
        v.set(V::VoucherBranch, g.SessionBranch);
        v.set(V::VoucherNo, sVoucherNo);
        v.set(V::VoucherKey, sVoucherNo);
        v.set(V::VoucherType, QStringLiteral("R"));
        v.set(V::DateCreated, today);
        v.set(V::DTODate, today);
        v.set(V::VoucherExpDate, expiry);
        v.set(V::Amount, incl);
        v.set(V::VAT, sfg_RoundValue(2, t.vat));
        v.set(V::VoucherTxTp, kCashReturnTxTp);
        v.set(V::DocTxTp, kCashReturnTxTp);
        // "U" marks the voucher as unpaid, as on the payment row above, and Cashed starts at "N".
        v.set(V::Status, QStringLiteral("U"));
        v.set(V::DocNo, sDocNo);
        v.set(V::TillNo, g.SessionTillNo);
        v.set(V::Account, account);
        v.set(V::Name, name);
        v.set(V::Address1, debtor.Address1);
        v.set(V::Address2, debtor.Address2);
        v.set(V::Address3, debtor.Address3);
        v.set(V::Address4, debtor.Address4);
        v.set(V::Phone, debtor.Telephone);
        v.set(V::IDNo, debtor.IDNo);
        v.set(V::Description, kEmptiesVoucherDescription);
        v.set(V::Cashed, QStringLiteral("N"));
        v.set(V::DTOTime, now);
        v.set(V::DTOUser, g.SessionUserCode);
        v.set(V::DTOMacID, g.VolumeSerial);
        if (const QString answer = v.GenerateSQL(); answer != QLatin1String("0"))
            return fail051(QStringLiteral("051-011"), QStringLiteral("Error Generating POSVouchers\r") + answer,
                           QStringLiteral("RTB002"), QStringLiteral("Create_POSVouchers"));
        batch.add(v.zReturnSQL);

        // The amount is bound as a number.
        SqlStatement till(kTillUpdate, {kCashReturnTxTp, sDocNo, incl, today, now, g.SessionUserCode, g.MachineName,
                                        g.SessionCO, g.SessionBranch, g.SessionTillNo});
        // An UPDATE that matches no row is not an SQL error, so the one row has to be demanded;
        // otherwise a voucher could be issued with no till total changed.
        till.requireRows(1, QStringLiteral("The till's row is not on this till database"));
        batch.add(till);
        // The voucher gets a server request of its own, under its own type and number, besides the
        // one for the return document.
        if (!buildTrigger(kVoucherIssueTxTp, sVoucherNo, batch))
            return false;
    }
    // The stored return is the mark of a commit that reported a failure: a landed one is
    // printed and its voucher or cash handed over; an unknown one is neither.
    switch (sfg_StoreMarked(batch, sfg_DocumentMark(txTp, sDocNo), true)) {
    case TStoreOutcome::Stored:
        return true;
    case TStoreOutcome::NotStored:
        return false;
    case TStoreOutcome::NotKnown:
        break;
    }
    // The document number goes in front and the underlying error is kept behind it, so that the
    // warning shows both.
    g.LastErrorText = kReturnOutcomeUnknown.arg(sDocNo) + g.LastErrorText;
    sfg_ShowWarning(g.LastErrorText);
    return false;
}

} // namespace till
