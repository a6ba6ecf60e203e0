/*
 * Takes a value-added-service sale from the cashier's confirm to a stored document with its slips.
 * The steps share CurrentDocument(), whose header and line are filled, written to the working
 * tables under TempDocNo and read back by later steps, so their order matters. m_stage says how
 * far the sale got: before the tender a failure just ends the attempt, after it the sale is
 * abandoned with the tender on record, and once everything is sold only the storing is repeated.
 * Requests to the switch go through the ledger, and its rows are removed in the commit that stores
 * the sale. The policy picks between the four versions' rules and the hooks supply the screen's
 * part; timers for the pole display run on after the sale.
 */
#include "vas/prepaid/flow/VasSaleFlow.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/DebtorReads.h"
#include "core/DocNumbers.h"
#include "core/InFlight.h"
#include "core/Lookups.h"
#include "core/PoleDisplay.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/UnsettledCommit.h"
#include "documents/CurrentDocument.h"
#include "documents/CustomerReads.h"
#include "documents/DocTotals.h"
#include "documents/DocVoids.h"
#include "documents/SaleCompletion.h"
#include "documents/SysTempFiles.h"
#include "documents/vtDocBluPayments.h"
#include "stock/GetStockData.h"
#include "stock/SysVariantPromo.h"
#include "tender/card/CashWithdrawal.h"
#include "vas/prepaid/flow/VasTaxInvoice.h"
#include "vas/prepaid/switch/VasSwitchClient.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace till {

namespace {
const QString kY = QStringLiteral("Y");
const QString kPOSCSH = QStringLiteral("POSCSH");

// Amounts are rounded here before they are compared with zero, so a residue such as 0.004 counts
// as nothing.
double round2(double v) { return sfg_RoundValue(2, v); }
// Right-aligned in at least 8 characters: 12.5 gives three spaces and "12.50". Up to 99999.99 the
// width is exactly 8, which the pole lines rely on.
QString f82(double v) { return QString::asprintf("%8.2f", v); }
// The last argument also cuts longer text, so the result has exactly the given width.
QString padded(const QString& text, int width) { return text.leftJustified(width, QLatin1Char(' '), true); }
bool poleOn() { return Glob().PoleDisplayMode.trimmed() != QLatin1String("N"); }
QString param(const char* code, int no) { return sfg_GetTillParam(QString::fromLatin1(code), no); }

// A NULL value and a column the row does not have both give an empty string, so callers cannot
// tell them apart.
QString rowText(const QSqlRecord& r, const char* column)
{
    const QVariant v = r.value(QLatin1String(column));
    return v.isNull() ? QString() : v.toString();
}
// NULL, a column the row does not have and text that is no number all come out as 0.
double rowNumber(const QSqlRecord& r, const char* column)
{
    const QVariant v = r.value(QLatin1String(column));
    return v.isNull() ? 0.0 : v.toDouble();
}

const QString kMissingDebtorA = QStringLiteral("The default cash sales account \"%1\" has not been configured");
const QString kMissingDebtor = QStringLiteral("Default Account : %1 NOT FOUND on File");
const QString kStockMissing = QStringLiteral("The Default Stock Item was NOT FOUND\rStock Code: ");
const QString kStockRead = QStringLiteral("Error Reading STKMaster\r");
const QString kTempDocNo = QStringLiteral("Error generating temporary document number\r");
const QString kWriteHeader = QStringLiteral("Error Writing TempHeader\r");
const QString kWriteDetails = QStringLiteral("Error Writing TempDetails\r");
const QString kWriteBlu = QStringLiteral("Error Writing TempBluPayments\r");
const QString kAccountRead = QStringLiteral("SQL Error on Table: DEBMASTER :-\r");
const QString kLinesRead = QStringLiteral("SQL Error on Table: TempDetails :-\r");
const QString kDocNoFailed = QStringLiteral("Error Generating Document NO.\r\n");
const QString kDocNoFailedBD =
    QStringLiteral("Error Generating Document NO.\rThe data was not written to the Local Database\r\n");
const QString kDocNoBlank = QStringLiteral("Document No. Blank - Press ENTER and Retry");
const QString kBluRead = QStringLiteral("Error Reading TempBluPayments\r");
const QString kLineUpdateFailed =
    QStringLiteral("The switch sold the item, but its line could not be updated:\r%1\r\rIt stays on record with the "
                   "switch's references.");
const QString kSoldNotStored = QStringLiteral(
    "The switch sold this sale, but it was NOT stored.\rIt stays listed with what was tendered (%1) for a supervisor "
    "to settle.");
const QString kNoTender = QStringLiteral("The tender is not available in this build.");

// Appended to the reads of DOCHeader, DOCDetails and DOCPayments. The key list in
// Read_Local_Document binds by position, so the two must keep the same order.
const QString kDetailsOfDocument =
    QStringLiteral(" WHERE CO = ? AND SourceBranch = ? AND TillNo = ? AND TxTp = ? AND DocNo = ?");
} // namespace

// ---- helpers ----

QString svf_DecorateDocNo(const QString& number)
{
    // The year comes from the clock at the moment of the call, so the same number decorated after
    // New Year comes out with another year. Complete_SALE calls this only under DecorateDocNo and
    // stores the result as the document number.
    return TCashWithdrawal::FormatDocNo(number, Glob().SessionTillNo, param("BRANCH", 62), param("BRANCH", 70),
                                        Clock::today().year());
}

namespace {
// The change a cash device (the cash-handling unit or the recycler) paid out at the tender's
// acceptance; without one the change comes from the drawer, which opens only with the slip
// of a stored sale.
double changeGivenAtTender(const TDocHeaderGroup& h)
{
    const SysGlobals& g = Glob();
    const bool device = g.CashDeviceActive == QLatin1String("Y") || g.CashCollectActive == QLatin1String("Y");
    return device ? round2(h.TenderChange) : 0.0;
}
} // namespace

// Rebuilds from the current header what the customer put down, so it must run before the header is
// cleared. For a sale of 80.00 paid with a 100.00 note, Cash is 80 and TenderChange 20, which
// gives 100.00 in cash; with 5.00 of the change saved to a card, 80 + 15 + 5 gives the same.
TVasHandedOver svf_HandedOver()
{
    const TCurrentDocument& doc = CurrentDocument();
    const TDocHeaderGroup& h = doc.Header;
    TVasHandedOver t;
    // The header's cash is net of the whole change (the part saved to a loyalty card included):
    // the note the customer handed over is the cash with that change added back.
    const double saved = doc.Loyalty.LoyaltyAmount5; // SaveYourChangeAmount()
    // Amounts that round to zero or less are left out, and the total adds up the rounded parts, so
    // it agrees with what text() lists.
    const auto add = [&](const QString& name, double amount) {
        if (round2(amount) > 0) {
            t.Parts << TVasHandedOver::Part{name, round2(amount)};
            t.Total = round2(t.Total + round2(amount));
        }
    };
    add(QStringLiteral("Cash"), h.Cash + h.TenderChange + saved);
    add(QStringLiteral("Cheques"), h.Cheques);
    add(QStringLiteral("Credit Cards"), h.CreditCards);
    add(QStringLiteral("Vouchers"), h.Vouchers);
    add(QStringLiteral("Transfers"), h.Transfers);
    add(QStringLiteral("Wallets"), h.Wallets);
    const double user[4] = {h.TenderAmount1, h.TenderAmount2, h.TenderAmount3, h.TenderAmount4};
    // The user tenders count from 1 for their label, the array from 0. One without a configured
    // label still appears, as "Tender3" for the third, so no money goes missing from the text.
    for (int n = 0; n < 4; ++n)
        if (round2(user[n]) > 0) {
            QString label;
            if (!svf_UserTenderLabel(n + 1, label))
                label = QStringLiteral("Tender%1").arg(n + 1);
            add(label, user[n]);
        }
    t.ChangeGiven = changeGivenAtTender(h);
    return t;
}

// Two parts and a device's change read "Cash 100.00, Vouchers 20.00 (change of 15.00 already
// given)". Without parts it says "nothing". This text goes into the ledger and the cashier's
// warnings, so it is all a supervisor has to go by later.
QString TVasHandedOver::text() const
{
    QStringList parts;
    for (const Part& p : Parts)
        parts << p.Name + QLatin1Char(' ') + QString::number(p.Amount, 'f', 2);
    QString out = parts.isEmpty() ? QStringLiteral("nothing") : parts.join(QStringLiteral(", "));
    if (ChangeGiven > 0)
        out += QStringLiteral(" (change of %1 already given)").arg(QString::number(ChangeGiven, 'f', 2));
    return out;
}

QString svf_TenderText() { return svf_HandedOver().text(); }

TVasSaleFlow::TVasSaleFlow(TVasSalePolicy policy, TVasSaleHooks hooks)
    : m_policy(std::move(policy)), m_hooks(std::move(hooks))
{
    // The default item: Init_Sale loads it for the sale, and writeLine falls back on it for a
    // version A row without a stock code of its own.
    StockCode = param("BRANCH", 107).trimmed();
}

// Tendered and Sold are the two stages where money was taken and no document is known to be
// stored. Working has no payment yet, and Abandoned and Completed have already been dealt with.
// The tender is read from the current document, which must therefore still hold this sale.
TVasSaleFlow::~TVasSaleFlow()
{
    // A screen that went without saying so still leaves its tender on record.
    if (m_stage == TVasSaleStage::Tendered || m_stage == TVasSaleStage::Sold)
        svl_Abandon(TempDocNo, kPOSCSH, svf_HandedOver().Total, svf_TenderText());
}

// A code set for the step wins, then the policy's number generator, then the fixed "999-99". The
// generator is called only when the step has no code of its own.
QString TVasSaleFlow::code(TVasStep step)
{
    const QString c = m_policy.Codes.value(step);
    if (!c.isEmpty())
        return c;
    if (m_policy.NextNumber)
        return m_policy.NextNumber();
    return QStringLiteral("999-99");
}

void TVasSaleFlow::report(TVasStep step, const QString& message, const QString& routine)
{
    const QString number = code(step);
    if (m_hooks.Report)
        m_hooks.Report(number, message, routine);
    else
        sfg_ShowSystemError(number, message, m_policy.UnitName, routine);
}

// Needs both the policy's flag and the hook; otherwise the text is dropped.
void TVasSaleFlow::log(const QString& text, int level)
{
    if (m_policy.Logs && m_hooks.Log)
        m_hooks.Log(text, level);
}

// Gives the screen its process button back in versions B and D and does nothing in A and C. It
// neither stops the sale nor changes the stage: callers still have to return false themselves.
void TVasSaleFlow::failed()
{
    if ((m_policy.Version == TVasVersion::B || m_policy.Version == TVasVersion::D) && m_hooks.ReEnableProcess)
        m_hooks.ReEnableProcess();
}

// ---- the confirm ----

bool TVasSaleFlow::Confirm()
{
    // Everything was sold and paid in an earlier confirm and only the storing failed. Running the
    // sale again would clear the working document and send the requests a second time.
    if (m_stage == TVasSaleStage::Sold)
        return Complete_SALE();
    bool holds = false;
    // m_attempts holds the working numbers this object has drawn, so a request left unanswered in
    // an earlier attempt blocks a new one: the switch may have sold it. A ledger that cannot be
    // read blocks as well, and then LastErrorText is the message.
    if (!svl_HoldsUnknown(m_attempts, holds) || holds) {
        report(TVasStep::UnknownHeld, holds ? kVasUnknownHeld : Glob().LastErrorText, QStringLiteral("Confirm"));
        return false;
    }
    // Without the SaleTotal hook the total is 0 and the confirm ends here. The policy may leave
    // the message empty, and then it ends silently.
    const double total = m_hooks.SaleTotal ? round2(m_hooks.SaleTotal()) : 0.0;
    if (total == 0) {
        if (!m_policy.ZeroTotalMessage.isEmpty())
            report(TVasStep::ZeroTotal, m_policy.ZeroTotalMessage, QStringLiteral("Confirm"));
        return false;
    }
    if (!m_policy.AskTitle.isEmpty() && !sfg_AskYesNo(m_policy.AskTitle, m_policy.AskText))
        return false;
    return RunSale();
}

// The order of the steps carries data: Init_Sale loads the item whose VAT rate Calc_HeaderTotals
// splits by, and the totals must stand before Create_TempDocument writes the header and, in
// version B, the line. Up to the tender form a failure returns without abandon(), since no payment
// was taken.
bool TVasSaleFlow::RunSale()
{
    if (!Init_Sale() || !Calc_HeaderTotals() || !Create_TempDocument() || !Show_TenderForm())
        return false;
    // The payment is taken: from here on a failure abandons the sale with its tender on record.
    // The tender is on record before the first request, so a till ended in between still
    // shows what the customer paid.
    if (!noteTender() || !VerifyPayments() || !st_UpdateHeaderTotals() || !Process_Lines()) {
        abandon();
        return false;
    }
    // A failure here does not abandon the sale: the stage is still Sold, so the next Confirm comes
    // straight back to Complete_SALE. The tender is put on record as abandoned only when the
    // screen closes or this object goes.
    return Complete_SALE();
}

// ---- Init_Sale ----

bool TVasSaleFlow::Init_Sale()
{
    SysGlobals& g = Glob();
    TCurrentDocument& doc = CurrentDocument();
    // Taken out before the header is cleared below and put back only under KeepSupervisor.
    const QString supervisor = doc.Header.Supervisor;
    st_Clear_TempTables(kY, kY, kY);
    st_Clear_Header();
    st_Clear_Detail();
    st_Clear_Payment();
    st_Clear_BluPayment();
    m_stage = TVasSaleStage::None;
    FinalDocNo.clear();
    Document = PrintDocument();
    TDocHeaderGroup& h = doc.Header;
    if (m_policy.KeepSupervisor)
        h.Supervisor = supervisor;
    h.TxTp = kPOSCSH; // the item's checks and the VAT date read it
    h.TranDate = sfg_DateString();

    // GetStockData has already reported its own error, so only the button is given back here.
    if (!GetStockData(StockCode)) {
        failed();
        return false;
    }
    h.DrCr = m_policy.DrCr;
    h.TillNo = g.SessionTillNo;
    h.PaymentDate = h.TranDate;
    h.SalesRep = g.SessionSalesRepCode;
    if (m_policy.AccountFromUser)
        h.Account = g.DefaultCashAccount;
    if (m_policy.CashupAtInit)
        h.CashUpnumber = g.SessionCashupNo;
    h.WH = param("BRANCH", 1);

    QString description;
    if (!sld_GetTxTpDesc(h.TxTp, description)) {
        report(TVasStep::InitTxTp, g.LastErrorText, QStringLiteral("Init_Sale"));
        failed();
        return false;
    }
    h.TxTpDesc = description;
    h.Details = description;

    bool found = false;
    const QString routine =
        m_policy.Version == TVasVersion::C ? QStringLiteral("Init_Sale.su_ReadDebMst") : QStringLiteral("Init_Sale");
    // A failed read and an absent account are separate outcomes: the first returns false with
    // LastErrorText, the second returns true with found left false and names the account in its
    // message.
    if (!su_ReadDebMst(g.DefaultCashAccount, found)) {
        report(TVasStep::InitDebtor, g.LastErrorText, routine);
        failed();
        return false;
    }
    if (!found) {
        const QString text = m_policy.Version == TVasVersion::A ? kMissingDebtorA : kMissingDebtor;
        report(TVasStep::InitDebtor, text.arg(g.DefaultCashAccount), routine);
        failed();
        return false;
    }
    su_ReadDebMstFields();
    // The item's line as GetStockData left it, for the lines versions B to D write.
    m_itemLine = doc.Line;
    // GetStockData ran before the debtor was read and took its price codes from the header as it
    // was then. Both are set again here, now that su_ReadDebMstFields has run.
    m_itemLine.PriceCode = param("BRANCH", 6);
    m_itemLine.BasePriceCode = h.PriceCat;
    return true;
}

// Fills the current line from the stock master. Init_Sale calls it for the default item and
// writeLine once more for each version A row. It reports its own errors, and prices stay 0 because
// writeLine sets them from the sale.
bool TVasSaleFlow::GetStockData(const QString& stockCode)
{
    SysGlobals& g = Glob();
    TCurrentDocument& doc = CurrentDocument();
    QString sql = QStringLiteral("SELECT * FROM STKMaster WHERE CO = ? AND Branch = ? AND StockCode = ?");
    // The optional conditions add their placeholders in this order, and the binds below must
    // follow it: stock types first, then the link code. If several rows match, the one with the
    // lowest RecID is used.
    if (m_policy.StockTypeMOrX)
        sql += QStringLiteral(" AND StockType IN (?, ?)");
    if (m_policy.LinkCodeMatches)
        sql += QStringLiteral(" AND LinkCode = ?");
    sql += QStringLiteral(" ORDER BY RecID LIMIT 1");
    SqlStatement statement(sql);
    statement.bind(g.SessionCO).bind(g.StockBranch).bind(stockCode);
    if (m_policy.StockTypeMOrX)
        statement.bind(QStringLiteral("M")).bind(QStringLiteral("X"));
    if (m_policy.LinkCodeMatches)
        statement.bind(LinkCode);
    QList<QSqlRecord> rows;
    TillQuery q(statement);
    if (!q.readRecords(rows)) {
        g.LastErrorText = q.error();
        report(TVasStep::StockRead, kStockRead + q.error(), QStringLiteral("GetStockData"));
        return false;
    }
    if (rows.isEmpty()) {
        report(TVasStep::StockMissing, kStockMissing + stockCode, QStringLiteral("GetStockData"));
        return false;
    }
    const QSqlRecord& row = rows.first();
    if (m_policy.ClearLineFirst)
        st_Clear_Detail();
    TDocLineGroup& l = doc.Line;
    // The flags belong to the line and not to the stock row, so they are kept aside while the
    // stock fields load. Under ClearLineFirst they are read after the clear. An empty value is
    // replaced by the cleared pattern, so the line has its places to set.
    const QString flags = l.SapDocNo;
    sgsd_Load_StockFields(row);
    l.SapDocNo = flags.isEmpty() ? kClearedSapDocNo : flags;

    // With RebatesToFive a last rebate of 1.234567 becomes 1.23457; otherwise the item's own cost
    // decimals apply. An average rebate that rounds to 0 takes over the last one.
    const int rebateDecimals = m_policy.RebatesToFive ? 5 : l.CostDecimal;
    l.RebAmnt = sfg_RoundValue(rebateDecimals, rowNumber(row, "RebateLastExcl"));
    l.RebAvgAmnt = sfg_RoundValue(rebateDecimals, rowNumber(row, "RebateAvgExcl"));
    if (l.RebAvgAmnt == 0)
        l.RebAvgAmnt = l.RebAmnt;
    l.Status = QStringLiteral("0");

    // With CostRuleAnyCase "l" and "L" both mean last cost and any other value, an empty one too,
    // means average. Without it only an exact "L" or "A" picks a cost; anything else leaves both
    // costs at 0.
    const QString rule = param("CO", 3).trimmed();
    enum class Cost { Last, Average, None } cost = Cost::None;
    if (m_policy.CostRuleAnyCase)
        cost = rule.compare(QLatin1String("L"), Qt::CaseInsensitive) == 0 ? Cost::Last : Cost::Average;
    else if (rule == QLatin1String("L"))
        cost = Cost::Last;
    else if (rule == QLatin1String("A"))
        cost = Cost::Average;
    l.CostExcl = l.CostIncl = 0;
    if (cost == Cost::Last) {
        l.CostExcl = sfg_RoundValue(l.CostDecimal, l.LastCostExcl);
        l.CostIncl = sfg_RoundValue(l.CostDecimal, l.LastCostIncl);
    } else if (cost == Cost::Average) {
        l.CostExcl = sfg_RoundValue(l.CostDecimal, l.AvgCostExcl);
        l.CostIncl = sfg_RoundValue(l.CostDecimal, l.AvgCostIncl);
    }
    l.PriceCode = doc.Header.PriceCat;
    l.BasePriceCode = doc.Header.PriceCat;
    // The rate is looked up for the document's date, which Init_Sale sets before it calls here;
    // today's date stands in while the header has none.
    l.VATRate = sfg_GetVatRate(l.VATCode, doc.Header.TranDate.isEmpty() ? sfg_DateString() : doc.Header.TranDate);
    l.Price = 0;
    l.OldPrice = 0;
    return true;
}

// ---- Calc_HeaderTotals ----

bool TVasSaleFlow::Calc_HeaderTotals()
{
    // Takes the total from the screen again, not from the lines. With SplitVat the rate is that of
    // the default item: 100.00 at 15% gives 86.96 excluding and 13.04 VAT. The VAT is the
    // difference and not a second rounded product, so the two parts add up to the total exactly.
    TCurrentDocument& doc = CurrentDocument();
    TDocHeaderGroup& h = doc.Header;
    const double total = m_hooks.SaleTotal ? round2(m_hooks.SaleTotal()) : 0.0;
    if (m_policy.SplitVat) {
        const double rate = m_itemLine.VATRate;
        h.TotalIncl = total;
        h.TotalExcl = round2(total / (1 + rate / 100));
        h.TotalVAT = round2(h.TotalIncl - h.TotalExcl);
        h.Profit = 0;
        // The costs equal the selling totals, which agrees with the profit of 0 above.
        h.TotalCostExcl = h.TotalExcl;
        h.TotalCostIncl = h.TotalIncl;
        h.DetailLines = m_policy.Version == TVasVersion::A && m_hooks.Lines ? int(m_hooks.Lines().size()) : 1;
    } else {
        h.TotalIncl = h.TotalExcl = total;
        h.TotalVAT = 0;
        h.Profit = h.TotalCostExcl = h.TotalCostIncl = 0;
        h.DetailLines = 1;
    }
    log(QStringLiteral("Header totals calculated: TotalIncl=%1, VAT=%2")
            .arg(QString::number(h.TotalIncl, 'f', 2), QString::number(h.TotalVAT, 'f', 2)));
    return true;
}

// ---- Create_TempDocument ----

bool TVasSaleFlow::writeLine(const TVasSaleLine& row)
{
    // Fills the current line only; st_Write_Detail then adds it to the caller's batch. Version A
    // loads the stock item for each row, the others start from the copy Init_Sale kept, so fields
    // left by the previous row do not carry over.
    TCurrentDocument& doc = CurrentDocument();
    TDocHeaderGroup& h = doc.Header;
    if (m_policy.Version == TVasVersion::A) {
        if (!GetStockData(row.StockCode.isEmpty() ? StockCode : row.StockCode))
            return false;
    } else {
        // The kept copy holds the LineId from Init_Sale; the current one is put back over it.
        const int lineId = doc.Line.LineId;
        doc.Line = m_itemLine;
        doc.Line.LineId = lineId;
    }
    TDocLineGroup& l = doc.Line;
    l.Description1 = row.Description;
    l.SalesRep = h.SalesRep;
    l.Promotion = QStringLiteral("N");
    l.PromotionCode = QStringLiteral("DEFLT");
    l.PriceCode = param("BRANCH", 6);
    l.BasePriceCode = h.PriceCat;
    if (!row.VATCode.isEmpty())
        l.VATCode = row.VATCode;
    // A negative rate means the row gives none and the item's rate stays. 0 is a real rate and
    // replaces it.
    if (row.VATRate >= 0)
        l.VATRate = row.VATRate;
    const double amount = round2(row.Amount);
    switch (m_policy.Version) {
    case TVasVersion::A:
    case TVasVersion::C: {
        // The row brings its own VAT, cost and commission, and nothing is worked out from the
        // rate: an amount of 100.00 with VAT of 13.04 gives 86.96 excluding. The profit is the
        // commission, not price less cost.
        const double vat = round2(row.VAT);
        l.Quantity = l.LinkQty = 1;
        l.Price = l.PriceIncl = amount;
        l.PriceExcl = round2(amount - vat);
        l.LineVAT = vat;
        l.LineTotalExcl = round2(amount - vat);
        l.LineTotalIncl = l.LineTotal = amount;
        l.CostExcl = l.TotalCostExcl = round2(row.CostExcl);
        l.CostIncl = l.TotalCostIncl = round2(row.CostIncl);
        l.Profit = round2(row.Commission);
        l.OldPrice = l.BasePrice = amount;
        l.TileSize = row.ProductCode;
        l.Barcode = row.ProductCode;
        l.TileGrade = row.Manufacturer;
        // Place 10 marks a voucher or top-up line for the voucher re-prints.
        QString flags = l.SapDocNo.isEmpty() ? kClearedSapDocNo : l.SapDocNo;
        // Padding to 20 places with N makes sure that index 9, the tenth place, exists; longer
        // text is not cut.
        flags = flags.leftJustified(20, QLatin1Char('N'));
        flags[9] = QLatin1Char('B');
        l.SapDocNo = flags;
        break;
    }
    // The line stands for the whole payment: quantity and price are 0 and the line total is the
    // header's, so Calc_HeaderTotals must have run. The row's own amount is not used. Each row
    // would carry the full total, so the hook must give just one, which is also what DetailLines
    // says.
    case TVasVersion::B:
        l.StockCode = StockCode;
        l.Quantity = l.LinkQty = 0;
        l.Price = l.PriceIncl = l.PriceExcl = l.LineVAT = 0;
        l.LineTotalExcl = l.LineTotalIncl = l.LineTotal = h.TotalIncl;
        l.CostExcl = l.CostIncl = l.TotalCostExcl = l.TotalCostIncl = 0;
        l.Profit = 0;
        l.BaseDocAmnt = l.BasePayamnt = h.TotalIncl;
        l.OldPrice = l.BasePrice = 0;
        break;
    // The VAT is split out of the amount by the line's rate, including one the row brought: 115.00
    // at 15% gives 100.00 and 15.00. The row's own VAT, cost and commission are not read, and cost
    // equals price, so the profit is 0.
    case TVasVersion::D: {
        const double excl = round2(amount / (1 + l.VATRate / 100));
        l.Quantity = l.LinkQty = 1;
        l.Price = l.PriceIncl = amount;
        l.PriceExcl = excl;
        l.LineVAT = round2(amount - excl);
        l.LineTotalExcl = excl;
        l.LineTotalIncl = l.LineTotal = amount;
        l.CostExcl = l.TotalCostExcl = excl;
        l.CostIncl = l.TotalCostIncl = amount;
        l.Profit = 0;
        l.OldPrice = l.BasePrice = amount;
        l.TileSize.clear();
        l.TileGrade.clear();
        break;
    }
    }
    return true;
}

// Draws a working number, collects header, lines and bill row in one batch and commits them
// together. Until then nothing of the document is in the working tables, so a failure on the way
// needs no clean-up there.
bool TVasSaleFlow::Create_TempDocument()
{
    SysGlobals& g = Glob();
    TCurrentDocument& doc = CurrentDocument();
    TDocHeaderGroup& h = doc.Header;
    QString number;
    if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), number)) {
        report(TVasStep::TempDocNo, kTempDocNo + g.LastErrorText, QStringLiteral("Create_TempDocument"));
        failed();
        return false;
    }
    h.TempDocNo = number;
    h.DocNo = number;
    TempDocNo = number;
    // Remembered before anything is written, so that a later Confirm can ask the ledger about this
    // attempt however it ends.
    m_attempts << number;

    if (m_policy.GuidReference) {
        h.Reference = sfg_NewGuidText();
        h.VATIndicator = QStringLiteral("I");
    }
    if (m_hooks.FillHeader)
        m_hooks.FillHeader();
    if (m_policy.ReadsAccountName) {
        if (h.Account.isEmpty())
            h.Account = g.DefaultCashAccount;
        h.Name = GetAccountName();
    }

    // The header, its lines and its bill row go in together: a refused write leaves no part
    // of the document behind.
    SqlBatch batch;
    if (!st_Write_Header(batch)) {
        report(TVasStep::WriteHeader, kWriteHeader + g.LastErrorText, QStringLiteral("Create_TempDocument"));
        failed();
        return false;
    }
    const QList<TVasSaleLine> rows = m_hooks.Lines ? m_hooks.Lines() : QList<TVasSaleLine>();
    // The lines are only queued in the batch while they are built. Each failure puts the counter
    // back, because none of the queued lines was stored.
    const int counterBefore = h.LineNo;
    for (int i = 0; i < rows.size(); ++i) {
        if (!writeLine(rows.at(i))) {
            h.LineNo = counterBefore;
            failed();
            return false;
        }
        if (!st_Write_Detail(batch)) {
            h.LineNo = counterBefore;
            report(TVasStep::WriteDetail, kWriteDetails + g.LastErrorText, QStringLiteral("Create_TempDocument"));
            failed();
            return false;
        }
    }
    if (m_policy.WritesBillRow && !st_Write_BluPayment(batch)) {
        h.LineNo = counterBefore;
        report(TVasStep::WriteBluPayment, kWriteBlu + g.LastErrorText, QStringLiteral("Create_TempBluPayments"));
        failed();
        return false;
    }
    if (!tData().til_ExecSQL(batch, false)) {
        h.LineNo = counterBefore;
        // One unit of work: the message names the table the database refused.
        const QString reason = g.LastErrorText;
        // A reason that names neither the bill table nor the header table is reported as a failure
        // of the lines.
        if (reason.contains(QLatin1String("TempBluPayments"), Qt::CaseInsensitive))
            report(TVasStep::WriteBluPayment, kWriteBlu + reason, QStringLiteral("Create_TempBluPayments"));
        else if (reason.contains(QLatin1String("TempHeader"), Qt::CaseInsensitive))
            report(TVasStep::WriteHeader, kWriteHeader + reason, QStringLiteral("Create_TempDocument"));
        else
            report(TVasStep::WriteDetail, kWriteDetails + reason, QStringLiteral("Create_TempDocument"));
        failed();
        return false;
    }
    g.OpenDocumentTxTp = h.TxTp;
    // Working means written but not paid: abandon() and the destructor leave such a sale alone.
    m_stage = TVasSaleStage::Working;
    return true;
}

// A failed read is reported and gives an empty name, as does an unknown account. The caller does
// not stop for either, so the sale goes on without a name.
QString TVasSaleFlow::GetAccountName()
{
    const SysGlobals& g = Glob();
    TillQuery q(QStringLiteral("SELECT Name FROM DEBMaster WHERE CO = ? AND Branch = ? AND Account = ?"),
                {g.SessionCO, g.DebtorBranch, CurrentDocument().Header.Account});
    if (!q.open()) {
        report(TVasStep::AccountName, kAccountRead + q.error(), QStringLiteral("GetAccountName"));
        return QString();
    }
    return q.next() ? q.str(QStringLiteral("Name")) : QString();
}

// ---- Show_TenderForm ----

void TVasSaleFlow::showPoleTotal()
{
    // PoleAtTender must be set; PoleAlwaysCalled then skips the check of the display mode, which
    // otherwise stops the output when it is "N".
    if (!m_policy.PoleAtTender || (!m_policy.PoleAlwaysCalled && !poleOn()))
        return;
    sld_PoleDisplay(padded(m_policy.PoleTotalLabel + f82(CurrentDocument().Header.TotalIncl), 20),
                    m_policy.PoleSecondLine);
}

void TVasSaleFlow::showPoleTender()
{
    if (!m_policy.PoleAtTender || (!m_policy.PoleAlwaysCalled && !poleOn()))
        return;
    const TDocHeaderGroup& h = CurrentDocument().Header;
    // The label has 12 characters and the amount 8, which fills the 20 columns exactly.
    sld_PoleDisplay(padded(QStringLiteral(" Tendered : ") + f82(h.Tendered), 20),
                    padded(m_policy.PoleChangeLabel + f82(h.TenderChange), 20));
}

bool TVasSaleFlow::Show_TenderForm()
{
    SysGlobals& g = Glob();
    TDocHeaderGroup& h = CurrentDocument().Header;
    showPoleTotal();
    QString answer;
    if (m_hooks.RunTender)
        answer = m_hooks.RunTender();
    else
        sfg_ShowWarning(kNoTender);
    // Any answer but "OK" cancels, including the empty one when there is no tender hook. The stage
    // stays Working, so no tender is recorded. Promotion prices applied for the tender are taken
    // back and the totals worked out again.
    if (answer != QLatin1String("OK")) {
        failed();
        if (h.AllowPromo == kY && !g.VariantPromoList.isEmpty()) {
            svp_Restore_ALL_VariantLines();
            st_UpdateHeaderTotals();
        }
        log(QStringLiteral("Tender cancelled by user"), 1);
        return false;
    }
    // Set before noteTender runs, so that a tender the ledger could not record is still handled by
    // abandon().
    m_stage = TVasSaleStage::Tendered;
    showPoleTender();
    log(QStringLiteral("Tender accepted: Tendered=%1, Change=%2")
            .arg(QString::number(h.Tendered, 'f', 2), QString::number(h.TenderChange, 'f', 2)));
    return true;
}

bool TVasSaleFlow::VerifyPayments()
{
    if (!m_policy.VerifyPayments)
        return true;
    const TDocHeaderGroup& h = CurrentDocument().Header;
    // Cheques, cards and wallets are checked against their payment records, and the first mismatch
    // ends the sale. A kind with nothing tendered is skipped; the other tenders are not checked
    // here.
    const struct {
        const char* kind;
        double amount;
    } kinds[] = {{"CHEQUES", h.Cheques}, {"CARDS", h.CreditCards}, {"WALLETS", h.Wallets}};
    for (const auto& k : kinds) {
        if (round2(k.amount) <= 0)
            continue;
        if (!st_CheckPaymentRecords(QString::fromLatin1(k.kind), k.amount)) {
            failed();
            log(QStringLiteral("Payment verification failed: ") + QString::fromLatin1(k.kind), 2);
            return false;
        }
    }
    return true;
}

// ---- Process_Lines ----

bool TVasSaleFlow::Process_Lines()
{
    // Sends the requests of the stored lines one after the other. The lines are read into memory
    // first, because handling a refusal deletes from the same table while the loop runs. The first
    // line whose hook returns false ends the loop: later lines are not sent, while earlier
    // confirmed ones stay in the ledger for abandon() to list.
    const TWorkingKey key = st_WorkingKey();
    SqlStatement read(QStringLiteral("SELECT * FROM TempDetails WHERE ") + key.condition() +
                      QStringLiteral(" ORDER BY LineNo, RecID"));
    key.bindTo(read);
    QList<QSqlRecord> lines;
    TillQuery q(read);
    if (!q.readRecords(lines)) {
        report(TVasStep::ProcessRead, kLinesRead + q.error(), QStringLiteral("Process_Lines"));
        failed();
        return false;
    }
    if (lines.isEmpty()) {
        log(QStringLiteral("No transaction lines found in temporary details table."), 2);
        failed();
        return false;
    }
    if (m_hooks.RequestsStarting)
        m_hooks.RequestsStarting();
    for (const QSqlRecord& line : std::as_const(lines)) {
        log(QStringLiteral("Processing line with RecID: ") + rowText(line, "RecID"));
        // A missing hook counts as a failure; otherwise the sale would pass as sold without a
        // request. RequestsEnded runs on this way out and on the normal one.
        if (!m_hooks.Call_Requests || !m_hooks.Call_Requests(*this, line)) {
            if (m_hooks.RequestsEnded)
                m_hooks.RequestsEnded();
            return false;
        }
    }
    if (m_hooks.RequestsEnded)
        m_hooks.RequestsEnded();
    // A hook may drop a line through Delete_TempLine and carry on, and that works the totals out
    // again. If nothing is left to pay for, there is no sale to store.
    if (round2(CurrentDocument().Header.TotalIncl) == 0) {
        log(QStringLiteral("Invalid total amount: Zero total inclusive amount"), 2);
        failed();
        return false;
    }
    // From here a further Confirm only stores the sale and sends nothing.
    m_stage = TVasSaleStage::Sold;
    return true;
}

// False stops RunSale before Process_Lines, so no request leaves for a tender that is not on
// record.
bool TVasSaleFlow::noteTender()
{
    const TDocHeaderGroup& h = CurrentDocument().Header;
    const TVasHandedOver tender = svf_HandedOver();
    if (svl_NoteTender(TempDocNo, h.TxTp.isEmpty() ? kPOSCSH : h.TxTp, tender.Total, tender.text()))
        return true;
    report(TVasStep::Request, kVasTenderNotRecorded + Glob().LastErrorText, QStringLiteral("Show_TenderForm"));
    return false;
}

// Builds the ledger entry from the stored line and sends the request through svl_Exchange. The
// outcome is not acted on here: the hook goes on to LineSold, LineRefused or LineUnanswered, which
// need the entry with the key it got on the way.
TVasLedgerOutcome TVasSaleFlow::Sell(TVasSwitchClient& client, const QSqlRecord& line, const QString& event,
                                     const QString& lineReference, double amount, const TVasRequest& request,
                                     TVasExchange& step, TVasLedgerEntry* entryOut)
{
    TVasLedgerEntry entry;
    entry.Client = client.Prefix();
    entry.Event = event;
    entry.LineReference = lineReference;
    entry.LineRecID = rowText(line, "RecID").toLongLong();
    entry.Amount = amount;
    entry.TxTp = CurrentDocument().Header.TxTp.isEmpty() ? kPOSCSH : CurrentDocument().Header.TxTp;
    entry.TempDocNo = TempDocNo;
    const QString product = rowText(line, "Description1").trimmed();
    const QString provider = rowText(line, "TileGrade").trimmed();
    // The provider is added only when the product's text does not already contain it in any case:
    // "Bundle 1GB" from "NetA" reads "Bundle 1GB (NetA)", while "neta bundle 1GB" stays as it is.
    // SoldTo follows after a comma, or alone when the product is empty.
    QString sold = provider.isEmpty() || product.contains(provider, Qt::CaseInsensitive)
                       ? product
                       : product + QStringLiteral(" (") + provider + QLatin1Char(')');
    if (!SoldTo.trimmed().isEmpty())
        sold += (sold.isEmpty() ? QString() : QStringLiteral(", ")) + SoldTo.trimmed();
    entry.Sold = sold;
    const TVasLedgerOutcome outcome = svl_Exchange(client, entry, request, step);
    // Copied after the exchange, because the key is given while the row is recorded.
    if (entryOut)
        *entryOut = entry;
    return outcome;
}

// False means the switch sold the item but the line does not hold its answer. The hook then ends
// the sale, and abandon() counts the item as confirmed if its mark was committed.
bool TVasSaleFlow::LineSold(const TVasLedgerEntry& entry, const SqlStatement& lineUpdate, const QString& references)
{
    SqlBatch batch;
    batch.add(lineUpdate);
    if (svl_Confirm(entry, batch, references))
        return true;
    report(TVasStep::Request, kLineUpdateFailed.arg(Glob().LastErrorText), QStringLiteral("Call_Requests"));
    return false;
}

// The delete commits before the header is totalled again. False can come from either step, so the
// caller must not assume that the line is still there.
bool TVasSaleFlow::Delete_TempLine(qint64 recId)
{
    SqlBatch batch;
    batch.add(QStringLiteral("DELETE FROM TempDetails WHERE RecID = ?"), {recId});
    if (!tData().til_ExecSQL(batch, false)) {
        log(QStringLiteral("Failed to delete temporary details line \"%1\": %2").arg(recId).arg(Glob().LastErrorText),
            2);
        return false;
    }
    if (!st_ReTotal_Header(TempDocNo)) {
        log(QStringLiteral("Failed to recalculate temporary details lines: ") + Glob().LastErrorText, 2);
        return false;
    }
    return true;
}

// Tells the cashier, removes the line and totals the header again. It returns false in every case,
// so a hook can return its result directly to end the sale; failures of the clean-up are only
// logged.
bool TVasSaleFlow::LineRefused(const QSqlRecord& line, TVasStep step, const QString& statusText,
                               const TVasLedgerEntry* refused, const QString& extraText)
{
    report(step,
           kVasCannotSell + QLatin1Char('\r') + rowText(line, "Description1") + QLatin1Char('\r') + statusText +
               extraText,
           QStringLiteral("Call_Requests"));
    const qint64 recId = rowText(line, "RecID").toLongLong();
    SqlBatch remove;
    remove.add(QStringLiteral("DELETE FROM TempDetails WHERE RecID = ?"), {recId});
    // With a recorded entry the delete and the refusal's mark commit together, so the ledger
    // cannot say refused while the line is still there. Without an entry or key there is no row to
    // mark, and the line is simply deleted.
    const bool removed = refused && !refused->Key.isEmpty() ? svl_Refuse(*refused, remove, statusText)
                                                            : tData().til_ExecSQL(remove, false);
    if (!removed)
        log(QStringLiteral("Failed to delete temporary details line \"%1\": %2").arg(recId).arg(Glob().LastErrorText),
            2);
    else if (!st_ReTotal_Header(TempDocNo))
        log(QStringLiteral("Failed to recalculate temporary details lines: ") + Glob().LastErrorText, 2);
    return false;
}

// The row is marked first, and LineRefused is then called without the entry, so that it does not
// overwrite the mark with a refusal nobody gave. If marking fails the row stays as sent, which
// still blocks a new attempt and is counted as unknown by abandon().
bool TVasSaleFlow::LineUnanswered(const QSqlRecord& line, TVasStep step, const QString& statusText,
                                  const TVasLedgerEntry& entry)
{
    if (!svl_MarkUnknown(entry, statusText))
        log(QStringLiteral("Failed to mark the request without an answer: ") + Glob().LastErrorText, 2);
    return LineRefused(line, step, statusText);
}

// ---- Complete_SALE ----

bool TVasSaleFlow::Create_BluDocs(const QString& docNo, SqlBatch& batch)
{
    // Copies the sale's working bill row into the statement for the document tables, under the
    // final number. It only adds to the batch, so the row is stored together with the document or
    // not at all. A missing row is an error: the sale would otherwise be stored without its bill.
    const TWorkingKey key = st_WorkingKey();
    SqlStatement read(
        QStringLiteral("SELECT * FROM TempBluPayments WHERE CO = ? AND Branch = ? AND TxTp = ? AND TillNo = ? "
                       "AND DocNo = ? ORDER BY RecID LIMIT 1"),
        {key.CO, key.Branch, key.TxTp, key.TillNo, key.DocNo});
    QList<QSqlRecord> rows;
    TillQuery q(read);
    if (!q.readRecords(rows)) {
        report(TVasStep::BluDocs, kBluRead + q.error(), QStringLiteral("Create_BluDocs"));
        return false;
    }
    if (rows.isEmpty()) {
        report(TVasStep::BluDocs, kBluRead + QStringLiteral("The bill-payment row of the sale is missing."),
               QStringLiteral("Create_BluDocs"));
        return false;
    }
    TDocBluPayments rec;
    rec.Prepare();
    rec.zDocTable = QStringLiteral("DOC");
    rec.copyFrom(rows.first());
    rec.set(DocBillPaymentCol::TxTp, key.TxTp);
    rec.set(DocBillPaymentCol::TillNo, key.TillNo);
    rec.set(DocBillPaymentCol::DocNo, docNo);
    // "0" is success; any other result is the error text itself.
    const QString result = rec.GenerateSQL();
    if (result != QLatin1String("0")) {
        Glob().LastErrorText = result;
        report(TVasStep::BluDocs, result, QStringLiteral("Create_BluDocs"));
        return false;
    }
    batch.add(rec.zReturnSQL);
    return true;
}

// Stores the sold sale: draws the final number, collects the bill row and the ledger removal, and
// commits them with the document. Both RunSale and a repeated Confirm come here, so it first
// settles what became of an earlier try.
bool TVasSaleFlow::Complete_SALE()
{
    SysGlobals& g = Glob();
    TDocHeaderGroup& h = CurrentDocument().Header;

    // A completion whose commit could not be confirmed may have stored the sale after all.
    if (!m_drawnDocNo.isEmpty()) {
        const std::optional<bool> stored = drawnStored();
        if (!stored) {
            // Storing it again now could store it twice.
            report(TVasStep::Complete, kVasCompleteUnknown.arg(m_drawnDocNo, g.LastErrorText),
                   QStringLiteral("CompleteSale"));
            return false;
        }
        if (*stored) {
            h.DocNo = m_drawnDocNo;
            return completed(m_drawnDocNo);
        }
        // The earlier try was surely not stored, so its number is dropped and a new one is drawn
        // below.
        m_drawnDocNo.clear();
    }

    h.ModCode = QStringLiteral("TIL");
    if (!su_Generate_DocNo(h.TxTp)) {
        const bool bd = m_policy.Version == TVasVersion::B || m_policy.Version == TVasVersion::D;
        report(TVasStep::DocNo, (bd ? kDocNoFailedBD : kDocNoFailed) + g.LastErrorText, QStringLiteral("CompleteSale"));
        failed();
        return false;
    }
    QString docNo = g.DocBufStr[0].trimmed();
    if (m_policy.DecorateDocNo && !docNo.isEmpty())
        docNo = svf_DecorateDocNo(docNo);
    if (docNo.isEmpty()) {
        report(TVasStep::DocNoBlank, kDocNoBlank, QStringLiteral("CompleteSale"));
        failed();
        return false;
    }

    SqlBatch additions;
    // Version D writes the bill row only for electricity; the other versions go by the policy
    // alone.
    const bool billRow =
        m_policy.WritesBillRow && (m_policy.Version != TVasVersion::D || h.UField4 == QLatin1String("Electricity"));
    if (billRow && !Create_BluDocs(docNo, additions)) {
        failed();
        return false;
    }
    // The ledger rows go in the same commit as the document. If that fails they remain, and the
    // sale stays listed as sold but not stored.
    svl_AddCompletionRemoval(additions, TempDocNo);
    // Set before the commit, because a commit without a clear result can be looked up only by the
    // number it used. It stays set after any failure, so the next try asks the database first.
    m_drawnDocNo = docNo;
    if (m_hooks.Completing)
        m_hooks.Completing();
    if (!scd_CompleteDocument(docNo, additions, false)) {
        const QString reason = g.LastErrorText;
        m_stage = TVasSaleStage::Sold;
        report(TVasStep::Complete,
               (tData().commitOutcomeUnknown() ? kVasCompleteUnknown.arg(docNo) : kVasCompleteAgain).arg(reason),
               QStringLiteral("CompleteSale"));
        failed();
        return false;
    }
    return completed(docNo);
}

// Three answers: stored, not stored, or empty when the database could not tell. Callers must keep
// the last apart from "not stored", since storing again could double the sale.
std::optional<bool> TVasSaleFlow::drawnStored()
{
    const SysGlobals& g = Glob();
    bool answered = false;
    const TUnsettledCommit drawn{
        kUnsettledSale, g.SessionCO, g.DebtorBranch, g.SessionTillNo, CurrentDocument().Header.TxTp,
        m_drawnDocNo,   TempDocNo};
    // On SQLite the read opens the file again first: the connection that met the failed
    // COMMIT does not see a transaction its sync left behind.
    const bool stored = scd_IsSaleStored(drawn, answered);
    if (!answered)
        return std::nullopt;
    TUnsettledCommit kept;
    // Once the question is answered the note of the unsettled commit has done its work. It is
    // forgotten only if it names this document, so a note about another sale stays.
    if (sfg_ReadUnsettledCommit(kept) && kept.Kind == kUnsettledSale && kept.DocNo == m_drawnDocNo)
        sfg_ForgetUnsettledCommit();
    return stored;
}

// The number comes by value on purpose: callers pass m_drawnDocNo, which is cleared below, and a
// reference would go empty before it is used. The result is true even when slips could not be read
// or printed, as the sale is stored by then.
bool TVasSaleFlow::completed(QString docNo)
{
    SysGlobals& g = Glob();
    TCurrentDocument& doc = CurrentDocument();
    m_stage = TVasSaleStage::Completed;
    m_drawnDocNo.clear();
    FinalDocNo = docNo;
    doc.Header.DocNo = docNo;
    g.OpenDocumentTxTp.clear();
    g.LastDocTxTp = doc.Header.TxTp;
    g.LastDocNo = docNo;
    // Kept before the header is cleared, because the pole shows the change only later.
    PoleChange = doc.Header.TenderChange;

    // Slips print after the commit: a failed one is a warning and never undoes the sale.
    if (Read_Local_Document()) {
        if (m_hooks.PrintSlips)
            m_hooks.PrintSlips(Document);
        if (m_policy.PrintsTaxInvoice && !PrintVASTaxInvoice(Document))
            sfg_ShowWarning(kVasTaxInvoiceNotPrinted + g.LastErrorText);
    }
    if (!m_policy.SuccessMessage.isEmpty())
        sfg_ShowMessage(m_policy.SuccessMessage);
    if (m_policy.PoleTimers && poleOn())
        TVasPoleTimers::start(PoleChange);
    st_Clear_Header();
    st_Clear_Detail();
    st_Clear_Payment();
    st_Clear_BluPayment();
    return true;
}

// Reads the stored document back for the slips, by the type and number in the header. The header
// and hasHeader are set last, after all three reads succeeded, so a partly read document is not
// marked as having one.
bool TVasSaleFlow::Read_Local_Document()
{
    const SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    const std::initializer_list<QVariant> key = {g.SessionCO, g.SessionBranch, g.SessionTillNo, h.TxTp, h.DocNo};
    Document = PrintDocument();
    QString error;
    PrintRows headers;
    if (!sp_ReadPrintRows(SqlStatement(QStringLiteral("SELECT * FROM DOCHeader") + kDetailsOfDocument, key), headers,
                          error)) {
        report(TVasStep::ReadHeader, QStringLiteral("SQL Error on Table: DOCHeader :-\r") + error,
               QStringLiteral("Read_Local_Document"));
        return false;
    }
    if (headers.isEmpty()) {
        report(TVasStep::DocumentMissing, QStringLiteral("Document NOT FOUND [%1] - %2").arg(h.TxTp, h.DocNo),
               QStringLiteral("Read_Local_Document"));
        return false;
    }
    if (!sp_ReadPrintRows(SqlStatement(QStringLiteral("SELECT * FROM DOCDetails") + kDetailsOfDocument +
                                           QStringLiteral(" ORDER BY LineNo, RecID"),
                                       key),
                          Document.lines, error)) {
        report(TVasStep::ReadDetails, QStringLiteral("SQL Error on Table: DOCDetails :-\r") + error,
               QStringLiteral("Read_Local_Document"));
        return false;
    }
    if (!sp_ReadPrintRows(SqlStatement(QStringLiteral("SELECT * FROM DOCPayments") + kDetailsOfDocument +
                                           QStringLiteral(" ORDER BY RecID"),
                                       key),
                          Document.payments, error)) {
        report(TVasStep::ReadPayments, QStringLiteral("SQL Error on Table: DOCPayments :-\r") + error,
               QStringLiteral("Read_Local_Document"));
        return false;
    }
    Document.header = headers.first();
    Document.hasHeader = true;
    return true;
}

// ---- abandonment ----

namespace {
// The card approvals of a document emptied without being stored are reversed at the terminal
// when its working tables are emptied (the card payments' own settlement): the cashier must
// not refund those by hand as well.
bool cardReversedWhenCleared(const QString& tempDocNo)
{
    // If the list cannot be read the answer is no, and the cashier is told to refund the card by
    // hand. Only approved card requests under this working number count.
    QList<TInFlightRequest> rows;
    if (!sfg_ReadInFlight(QStringLiteral("CARD"), rows))
        return false;
    for (const TInFlightRequest& r : std::as_const(rows))
        if (r.Status == kInFlightApproved && r.TempDocNo == tempDocNo)
            return true;
    return false;
}
} // namespace

// Ends a paid sale that will not be stored: records the tender once more and tells the cashier
// what to give back and what the ledger keeps. Setting the stage to Abandoned makes a second call
// do nothing, so RunSale and the closing screen can both call it.
void TVasSaleFlow::abandon()
{
    if (m_stage != TVasSaleStage::Tendered && m_stage != TVasSaleStage::Sold)
        return;
    TDocHeaderGroup& h = CurrentDocument().Header;
    const TVasHandedOver handedOver = svf_HandedOver();
    const QString tender = handedOver.text();
    const bool sold = m_stage == TVasSaleStage::Sold;
    // A completion whose commit was not confirmed is looked up before the sale is given up:
    // it may be stored, and then it is complete with its slips.
    if (sold && !m_drawnDocNo.isEmpty()) {
        const std::optional<bool> stored = drawnStored();
        if (!stored) {
            sfg_ShowWarning(kVasCompleteUnknownOnClose.arg(m_drawnDocNo, Glob().LastErrorText));
            // The stage stays Sold, so the destructor still records the tender if the screen goes
            // without another try.
            return;
        }
        if (*stored) {
            h.DocNo = m_drawnDocNo;
            completed(m_drawnDocNo);
            return;
        }
        m_drawnDocNo.clear();
    }
    m_stage = TVasSaleStage::Abandoned;
    // If the ledger refuses the record, this warning is where the amount tendered is still shown.
    if (!svl_Abandon(TempDocNo, h.TxTp.isEmpty() ? kPOSCSH : h.TxTp, handedOver.Total, tender))
        sfg_ShowWarning(QStringLiteral("The sale's tender could not be recorded:\r") + Glob().LastErrorText +
                        QStringLiteral("\rWhat was tendered: ") + tender);
    // Every remaining line was sold, so there is nothing to count, and the cashier is not told to
    // refund: a supervisor settles the sale.
    if (sold) {
        sfg_ShowWarning(kSoldNotStored.arg(tender));
        return;
    }
    QList<TVasLedgerRow> rows;
    svl_ReadRows(TempDocNo, rows);
    int confirmed = 0, unknown = 0;
    double confirmedAmount = 0;
    // Rows still marked as sent count as unknown, since they may have left without an answer.
    // Refused rows and a bare tender row are not counted. Two confirmed rows of 50.00 and 30.00
    // read "2 items (80.00)".
    for (const TVasLedgerRow& r : std::as_const(rows)) {
        if (r.Status == kVasLedgerConfirmed) {
            ++confirmed;
            confirmedAmount += r.Amount;
        } else if (r.Status == kVasLedgerUnknown || r.Status == kVasLedgerSent) {
            ++unknown;
        }
    }
    QString text = kVasNotCompleted.arg(tender);
    if (round2(h.CreditCards) > 0)
        text += QStringLiteral("\r") +
                (cardReversedWhenCleared(TempDocNo) ? kVasCardReversedOnClear : kVasManualCardRefund);
    if (confirmed > 0)
        text += kVasConfirmedKept.arg(
            confirmed == 1
                ? QStringLiteral("1 item (%1)").arg(QString::number(confirmedAmount, 'f', 2))
                : QStringLiteral("%1 items (%2)").arg(confirmed).arg(QString::number(confirmedAmount, 'f', 2)));
    if (unknown > 0)
        text += kVasUnknownKept.arg(unknown == 1 ? QStringLiteral("1 request")
                                                 : QStringLiteral("%1 requests").arg(unknown));
    sfg_ShowWarning(text);
}

// Does nothing unless a tender was taken and the sale is neither stored nor already abandoned.
void TVasSaleFlow::ScreenClosing() { abandon(); }

// ---- the pole after a sale ----

namespace {
// One state for the whole application, because the messages outlast the sale and its screen. The
// pending flags, not the timers, decide whether a message is still due.
struct PoleState {
    bool byHand = false;
    bool changePending = false;
    bool nextPending = false;
    double change = 0;
    // Owned by the application, so they go with it.
    QPointer<QTimer> changeTimer, nextTimer;
};
PoleState& pole()
{
    static PoleState s;
    return s;
}
// Creates the timer on first use and connects it once; later calls change only the interval, so a
// different function passed then would have no effect. The QPointer turns null if the application
// deletes the timer.
QTimer& timer(QPointer<QTimer>& t, int ms, void (*fire)())
{
    if (!t) {
        t = new QTimer(QCoreApplication::instance());
        t->setSingleShot(true);
        QObject::connect(t.data(), &QTimer::timeout, fire);
    }
    t->setInterval(ms);
    return *t;
}
} // namespace

// Takes effect at the next start(): timers already running are not stopped. Driven by hand,
// start() only sets the flags and the caller fires the messages.
void TVasPoleTimers::setDrivenByHand(bool byHand) { pole().byHand = byHand; }

// A new sale replaces the pending change, and starting a running timer begins its wait again, so
// the previous sale's messages do not cut into this one.
void TVasPoleTimers::start(double change)
{
    PoleState& s = pole();
    s.change = change;
    s.changePending = s.nextPending = true;
    if (s.byHand)
        return;
    timer(s.changeTimer, kChangeMs, &TVasPoleTimers::fireChange).start();
    timer(s.nextTimer, kNextCustomerMs, &TVasPoleTimers::fireNextCustomer).start();
}

bool TVasPoleTimers::changePending() { return pole().changePending; }
bool TVasPoleTimers::nextCustomerPending() { return pole().nextPending; }

void TVasPoleTimers::fireChange()
{
    PoleState& s = pole();
    // Each message shows once per start(), whether the timer or a caller fires it first.
    if (!s.changePending)
        return;
    s.changePending = false;
    // The label has 11 characters and the amount 8, exactly the 19 columns used here.
    sld_PoleDisplay(padded(QStringLiteral(" Change  : ") + f82(s.change), 19),
                    sfg_CentreText(QStringLiteral(" THANK YOU"), 19));
}

void TVasPoleTimers::fireNextCustomer()
{
    PoleState& s = pole();
    if (!s.nextPending)
        return;
    s.nextPending = false;
    // The single space gives the second line nothing to show in place of the thanks.
    sld_PoleDisplay(sfg_CentreText(QStringLiteral(" NEXT CUSTOMER PLEASE "), 19), QStringLiteral(" "));
}

// Clears the flags as well as the timers, so a message fired by hand afterwards shows nothing
// either. The timers are null when start() has not created them yet.
void TVasPoleTimers::stop()
{
    PoleState& s = pole();
    s.changePending = s.nextPending = false;
    if (s.changeTimer)
        s.changeTimer->stop();
    if (s.nextTimer)
        s.nextTimer->stop();
}

} // namespace till
