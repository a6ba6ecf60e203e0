/*
 * Carries a captured sale from the finish key through checks, promotions, tender and the storing
 * commit to the printed slip, and then opens the next sale. ButtonFinishSale shuts the keys and
 * runs CompleteSale, whose stages work in a fixed order on the shared current document and its
 * working lines. SQL that has to be stored with the document is collected in batches and handed to
 * one completion call, and the slip is printed only once the sale is known to be stored. A commit
 * whose result stayed unknown is settled before another completion is tried. Parking leads into
 * the same start of the next sale, and the tender and fabric screens are reached through hooks
 * that may be unset.
 */
#include "sales/SaleFinish.h"

#include "core/ChangeCounts.h"
#include "core/DataUTIL.h"
#include "core/DebtorReads.h"
#include "core/DocNumbers.h"
#include "core/Lookups.h"
#include "core/NotInBuild.h"
#include "core/PoleDisplay.h"
#include "core/SvrTrig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/TillStatus.h"
#include "core/UnsyncedCommits.h"
#include "core/schema/Schema.h"
#include "documents/CurrentDocument.h"
#include "documents/CustomerReads.h"
#include "documents/DocTotals.h"
#include "documents/DocVoids.h"
#include "documents/FreshWorkingNumber.h"
#include "documents/SaleCompletion.h"
#include "documents/SysTempFiles.h"
#include "documents/WorkingLines.h"
#include "documents/vtPOSVouchers.h"
#include "print/SysKickDraw.h"
#include "print/SysPrintControl.h"
#include "print/SysPrtParkSale.h"
#include "print/SysPrtVoucher.h"
#include "sales/ImportParkSale.h"
#include "sales/ParkImportHooks.h"
#include "sales/UnsettledSale.h"
#include "stock/SysComboPromos.h"
#include "stock/SysVariantPromo.h"
#include "tender/Tender.h"
#include "tender/TenderDispatch.h"

#include <QLocale>
#include <QScopeGuard>
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <optional>
#include <utility>

namespace till {

namespace {

const QString kY = QStringLiteral("Y");
const QString kRoutine = QStringLiteral("CompleteSale");
// Names both the draw added to the riders and the column looked for in the records the completion
// returns, so the two uses must keep the same text.
const QString kNextWorkingNo = QStringLiteral("NextWorkingNo");

TSaleFinishHooks& hooks()
{
    // Built on first use, so hooks can be set or read whatever the order in which other static
    // objects are initialised.
    static TSaleFinishHooks h;
    return h;
}

bool isOneOf(const QString& value, std::initializer_list<const char*> list)
{
    // The comparison is exact and case-sensitive: a code with a trailing blank or in lower case
    // does not match.
    for (const char* item : list)
        if (value == QLatin1String(item))
            return true;
    return false;
}

// The C locale gives a decimal point on each machine, whatever its regional settings: 12.5 with 2
// decimals becomes 12.50.
QString fixed(double value, int decimals) { return QLocale::c().toString(value, 'f', decimals); }
QString shortest(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }
// The format must hold exactly one conversion for a double, since nothing checks it against the
// argument. With %8.2f, 12.5 becomes three blanks and 12.50.
QString pole(const QString& format, double value) { return QString::asprintf(format.toLatin1().constData(), value); }
// Pads on the right but does not cut: a text longer than the width keeps its length. The total
// line fills its 20 places exactly, with a 12-character caption and an 8-character amount.
QString padded(const QString& text, int width) { return text.leftJustified(width, QLatin1Char(' ')); }

// Built from the header as it stands at the call, so the document number and the tender figures
// have to be set before a monitor row is written with it.
TMonitorDocument monitorDocument()
{
    const TDocHeaderGroup& h = CurrentDocument().Header;
    return TMonitorDocument{h.TxTp, h.TempDocNo, h.Tendered, h.TenderChange};
}

// Whether the working lines hold a line the prepaid-voucher print would look at (the test of
// sp_MayHaveRAVouchers): the completion copies them as they are. Unknown where combo parts
// take their title lines' place or the lines cannot be read.
std::optional<bool> raVoucherLines()
{
    TWorkingLines& kept = st_WorkingLines();
    QString error;
    const int sapDocNo = TWorkingLines::column(QStringLiteral("SAPDocNo"));
    const int notes = TWorkingLines::column(QStringLiteral("LineNotes"));
    // The order matters: a missing column, or combo parts that may be waiting, gives the unknown
    // answer before the lines are loaded at all.
    if (sapDocNo < 0 || notes < 0 || !st_KnownToHoldNone(QStringLiteral("TempComboDetails")) ||
        !kept.load(st_WorkingKey(), error))
        return std::nullopt;
    for (const TWorkingLine& line : kept.lines()) {
        const QVariant& lineNotes = line.value(notes);
        // Looks at the tenth character of the code, as mid counts from 0: 123456789R01 gives R and
        // counts when the line has notes too. A code of nine characters or fewer gives an empty
        // text and never matches.
        if (line.value(sapDocNo).toString().mid(9, 1).compare(QLatin1String("R"), Qt::CaseInsensitive) == 0 &&
            !lineNotes.isNull() && !lineNotes.toString().isEmpty())
            return true;
    }
    return false;
}

// Whole currency units, a tie going to the even unit.
double halfEvenWhole(double value)
{
    // Rounding to six decimals first removes the noise of binary arithmetic, so a product that
    // comes out as 12.4999999999 is treated as the tie 12.5 it stands for.
    const double cleaned = sfg_RoundValue(6, value);
    const int mode = std::fegetround();
    // nearbyint follows the current rounding mode, and to-nearest sends ties to the even unit:
    // 12.5 becomes 12 and 13.5 becomes 14. The mode belongs to the whole thread, so the previous
    // one is put back for the arithmetic that follows.
    std::fesetround(FE_TONEAREST);
    const double whole = std::nearbyint(cleaned);
    std::fesetround(mode);
    return whole;
}

} // namespace

// Replaces the whole set at once, so a hook left empty in h is empty afterwards. Each use in this
// class tests its hook first and tells the cashier when the function is not available.
void ssl_SetSaleFinishHooks(TSaleFinishHooks h) { hooks() = std::move(h); }
const TSaleFinishHooks& ssl_SaleFinishHooks() { return hooks(); }

// Both settings have to be Y. Several places test parameter 93 alone, which is the wider
// condition: they also act on a till where this returns false because LoyaltyUse is off.
bool TSaleFinish::loyaltyOn() const
{
    return sfg_GetTillParam(QStringLiteral("CO"), 93) == kY && Glob().LoyaltyUse.trimmed() == kY;
}

void TSaleFinish::progress(int value)
{
    // Stored before the callback runs, so a listener that reads Progress sees the new value.
    Progress = value;
    if (progressed)
        progressed();
}

// Returns false in each case, so that a check can show its message and leave with a single return
// statement. A blank routine name is reported as CompleteSale.
bool TSaleFinish::refuse(const QString& code, const QString& message, const QString& routine)
{
    sfg_ShowSystemError(code, message, kSalesUnit, routine.isEmpty() ? kRoutine : routine);
    return false;
}

TSaleFinish::TSaleFinish(TSalesEntry& entry) : m_entry(entry)
{
    // The callback picks the key that is visible and prefers the printing one when both are. With
    // neither visible nothing happens, so the shortcut cannot finish a sale whose keys are shut.
    m_entry.clickFinish = [this] {
        const TSalesView& v = m_entry.view();
        if (v.fn(SaleFn::FinishPrint).visible)
            btnCompleteSaleClick();
        else if (v.fn(SaleFn::FinishNoSlip).visible)
            btnCompleteNoSlipClick();
    };
    m_entry.captureLoyaltyCard = [this] { btnInfinityCaptureClick(); };
}

TSaleFinish::~TSaleFinish()
{
    // Both callbacks hold a plain pointer to this object, so they are emptied before it goes. The
    // entry is kept by reference and therefore has to outlive this object.
    m_entry.clickFinish = nullptr;
    m_entry.captureLoyaltyCard = nullptr;
}

// ---- the finish keys ----

void TSaleFinish::btnCompleteSaleClick()
{
    // A key pressed during a running finish must not change sCompleteButton, which PrintSaleSlip
    // reads only at the end of that run.
    if (m_running)
        return;
    sCompleteButton = QStringLiteral("1");
    ButtonFinishSale();
}

void TSaleFinish::btnCompleteNoSlipClick()
{
    if (m_running)
        return;
    // Under slip rule R the value 2 makes a cash sale skip its main slip. Card, wallet and
    // prepaid-voucher slips and the drawer are still looked after.
    sCompleteButton = QStringLiteral("2");
    ButtonFinishSale();
}

// Returns true on each path, a refused sale included, so the result does not tell whether a
// document was stored. The outcome shows in the view and in the current document.
bool TSaleFinish::ButtonFinishSale()
{
    if (m_running)
        return true;
    m_running = true;
    // The guard clears the flag on each return. It is still set while startNextSale runs, so a
    // second finish cannot begin until the next sale is in place.
    const auto done = qScopeGuard([this] { m_running = false; });
    // FINISH's reads are not held together: a stretch of three to share after the number's
    // lone read spends a BEGIN and an END for no time the sale shows.
    TSalesView& v = m_entry.view();
    for (SaleFn f : {SaleFn::ChangeLine, SaleFn::DeleteLine, SaleFn::ResetScans, SaleFn::FinishPrint,
                     SaleFn::FinishNoSlip, SaleFn::Abort, SaleFn::Supervisor})
        v.fn(f) = {false, false};
    v.CapturePanel = false;
    if (progressed)
        progressed();

    // False covers more than a refusal: a park-only till also arrives here after a successful
    // park, when the header already belongs to the next sale.
    if (!CompleteSale()) {
        if (v.fn(SaleFn::CloseFunctions).visible) {
            v.FunctionsPanel = false;
            v.CentrePanel = true;
        }
        v.CapturePanel = true;
        // closingBlock has opened the keys without regard to rights by now, so the capture reset
        // has to follow it.
        m_entry.CaptureReset();
        return true;
    }

    m_entry.sIsVASSale = false;
    // This has to be a copy, because startNextSale clears the header before it compares the type.
    const QString completedTxTp = CurrentDocument().Header.TxTp;
    // Other document types were captured in a view opened for that one document, so it is closed
    // with OK and no new sale is prepared.
    if (!isOneOf(completedTxTp, {"POSCSH", "POSCSR", "POSASL", "POSART"})) {
        v.CloseRequested = true;
        v.CloseResult = QStringLiteral("OK");
        return true;
    }
    startNextSale(completedTxTp);
    return true;
}

// Empties the document, sets it up as a cash sale and, only when the finished type was POSCSH,
// gives it a working number and starts capture. The other types get the cleared header and a
// closing view. With parked set, the kept number is not used and errors carry the codes of the
// park routine.
bool TSaleFinish::startNextSale(const QString& completedTxTp, bool parked)
{
    SysGlobals& g = Glob();
    TSalesView& v = m_entry.view();
    const bool poleOn = g.PoleDisplayMode.trimmed() != QLatin1String("N");
    if (poleOn)
        PoleTimer1Running = true;
    // The start's kept loads each ask their change counter: one read answers them all.
    std::optional<TChangeCountsHeld> counts(std::in_place);

    // Everything of the finished sale goes first, since the fields set below would otherwise be
    // mixed with its figures. What must outlive this, such as the change for the pole display, is
    // kept on the entry.
    st_Clear_Header();
    st_Clear_Detail();
    st_Clear_Payment();
    st_Clear_BluPayment();
    st_Clear_Loyalty();
    st_Clear_TempTables(kY, kY, kY);

    TDocHeaderGroup& h = CurrentDocument().Header;
    h.TxTp = QStringLiteral("POSCSH");
    h.DrCr = QStringLiteral("D");
    h.TillNo = g.SessionTillNo;
    h.TranDate = sfg_DateString();
    h.PaymentDate = h.TranDate;
    h.SuperMode = QStringLiteral("N");
    QString description;
    if (sld_GetTxTpDesc(h.TxTp, description)) {
        h.TxTpDesc = description;
        h.Details = description;
    }
    bool found = false;
    // A failed read and an account that does not exist are told apart by found. Neither stops the
    // start: after the message the sale goes on, only without the call to su_ReadDebMstFields.
    if (!su_ReadDebMst(g.DefaultCashAccount, found))
        sfg_ShowSystemError(parked ? QStringLiteral("002T-052") : QStringLiteral("002T-027"),
                            kDefaultAccountRead + g.LastErrorText, kSalesUnit, QStringLiteral("ButtonFinishSale"));
    else if (!found)
        sfg_ShowWarning(QStringLiteral("The Default CASH Account \"%1\" WAS NOT FOUND.").arg(g.DefaultCashAccount));
    else
        su_ReadDebMstFields();

    v.TxTpLabel = h.TxTpDesc;
    // Comes after the account read, because the label and the entry's own copies take the account
    // and name as the header now holds them.
    v.Customer = QStringLiteral("[") + h.Account + QStringLiteral("] - ") + h.Name;
    m_entry.sAccount = h.Account;
    m_entry.sName = h.Name;

    // Left before a working number is drawn, so closing the view uses none up.
    if (completedTxTp != QLatin1String("POSCSH")) {
        m_entry.CaptureReset();
        v.CloseRequested = true;
        v.CloseResult = QStringLiteral("OK");
        return true;
    }

    // The number drawn with the completion: nothing is written until the first line, whose
    // commit writes the monitor row showing it.
    QString number = std::exchange(m_nextWorkingNo, QString());
    // Three ways to a number, cheapest first: the one drawn with the completion, one drawn
    // together with its monitor row, and one drawn alone with the monitor row written afterwards.
    // Taking the kept number has already emptied the member, so it cannot serve two sales.
    if (!parked && !number.isEmpty()) {
        h.TempDocNo = number;
        g.OpenDocumentTxTp = h.TxTp;
    } else if (su_Write_Monitor2WithNewNumber(QStringLiteral("SALE"), QStringLiteral("N"), monitorDocument(),
                                              QStringLiteral("POS"), QStringLiteral("POSTIL"), number)) {
        st_NoteFreshWorkingNumber(number);
        h.TempDocNo = number;
        g.OpenDocumentTxTp = h.TxTp;
    } else {
        // If this last draw fails as well, the cashier sees the error and the start still runs to
        // its end, with TempDocNo as the clearing left it.
        if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), number))
            sfg_ShowSystemError(parked ? QStringLiteral("002T-053") : QStringLiteral("002T-028"),
                                kTempDocNoFailed + g.LastErrorText, kSalesUnit,
                                parked ? QStringLiteral("btnParkSaleClick") : QStringLiteral("ButtonFinishSale"));
        else
            h.TempDocNo = number;
        g.OpenDocumentTxTp = h.TxTp;
        // Written after the number is set, because monitorDocument reads TempDocNo from the
        // header.
        su_Write_Monitor2(QStringLiteral("SALE"), QStringLiteral("N"), monitorDocument());
    }
    // Set only for a sale that goes on at this till, as the closing types have returned above. The
    // first pole timer was set for both.
    if (poleOn)
        PoleTimer2Running = true;
    m_entry.lCanExit = true;
    m_entry.lStockCodeEntered = false;
    m_entry.lEmptiesMode = false;
    // The change stays in the total until the next line is captured.
    m_entry.InitialiseSale();
    // The sale keeps the period and the tender types this start read.
    sfg_KeepCountsForSale(h.TempDocNo, [] { return CurrentDocument().Header.TempDocNo; },
                          {QString::fromLatin1(kPeriodsCounter), QString::fromLatin1(kTendersCounter)});
    // Ends the shared counter read here, so it covers the start alone and is not held while the
    // loyalty screen is open. On the earlier return the optional releases it by itself.
    counts.reset();

    if (loyaltyOn()) {
        st_Clear_Loyalty();
        btnInfinityCaptureClick();
    }
    return true;
}

// ---- parking ----

bool TSaleFinish::btnParkSaleClick()
{
    SysGlobals& g = Glob();
    TSalesView& v = m_entry.view();
    const TParkImportHooks& park = ssl_ParkImportHooks();
    m_entry.lCanExit = false;
    // Tested before anything else is done to the sale, because the hook is called further down
    // without another test.
    if (!park.parkSale) {
        sfg_ShowNotAvailable(kParkCaption);
        return false;
    }
    // Written as a negated comparison so that a zero or negative total is refused, and a total
    // that is not a number as well.
    if (!(CurrentDocument().Header.TotalIncl > 0)) {
        sfg_ShowInformation(kNothingToPark);
        return false;
    }
    // A park-only till is not asked, since FINISH itself leads here and parking is all it can do.
    const bool parkOnly = g.TillSettings.ParkSalesOnly.trimmed() == kY;
    if (!parkOnly && !sfg_AskYesNo(QStringLiteral("Park Sales"), QStringLiteral("Park this Sale ?")))
        return false;
    m_entry.RefreshGrid();
    st_UpdateHeaderTotals(HeaderWrite::UnlessHeld);
    if (m_entry.sIsVASSale) {
        sfg_ShowSystemError(QStringLiteral("002T-050"),
                            QStringLiteral("Cannot Park a Sale containing airtime vouchers"), kSalesUnit,
                            QStringLiteral("btnParkSaleClick"));
        return false;
    }
    QString parkNo;
    // Emptied first, so that an error text left by an earlier call is not shown as the reason for
    // this park.
    g.LastErrorText.clear();
    if (!park.parkSale(parkNo)) {
        sfg_ShowSystemError(QStringLiteral("002T-051"), g.LastErrorText, kSalesUnit,
                            QStringLiteral("btnParkSaleClick"));
        return false;
    }
    const QString mode = sfg_GetTillParam(QStringLiteral("USER"), 47).trimmed();
    // Mode M, in either case, prints nothing here. A slip that fails gives only a warning, because
    // the sale is parked by then and has to move on to the next one.
    if (mode.compare(QLatin1String("M"), Qt::CaseInsensitive) != 0 && !spss_PrintParkSale(mode, parkNo))
        sfg_ShowWarning(g.LastErrorText);
    m_entry.CloseFunctionMenu();
    m_entry.sIsVASSale = false;
    // Copied for the same reason as after a completion: the start of the next sale clears the
    // header.
    const QString parkedTxTp = CurrentDocument().Header.TxTp;
    if (!isOneOf(parkedTxTp, {"POSCSH", "POSCSR", "POSASL", "POSART"})) {
        v.CloseRequested = true;
        v.CloseResult = QStringLiteral("OK");
        return true;
    }
    startNextSale(parkedTxTp, true);
    return true;
}

// ---- completion ----

void TSaleFinish::closingBlock()
{
    // Runs from a scope guard on each return of CompleteSale, so it has to suit a stored sale, a
    // refused one and a parked one. After a park the header it reads is already the next sale's.
    TSalesView& v = m_entry.view();
    if (CurrentDocument().Header.TenderChange == 0)
        su_Write_Monitor2(QStringLiteral("COMPLETE"), QStringLiteral("N"), monitorDocument());
    // Every key the finish shut comes back, Delete Line and RESET SCANS too: a sale whose
    // tender was refused goes on. The rights are applied again by the capture reset.
    for (SaleFn f : {SaleFn::ChangeLine, SaleFn::DeleteLine, SaleFn::ResetScans, SaleFn::FinishPrint,
                     SaleFn::Supervisor, SaleFn::Abort})
        v.fn(f) = {true, true};
    v.CapturePanel = true;
    // CompleteSale takes a number found here as the final document number, so it must not stay
    // behind for the next completion.
    if (sfg_GetTillParam(QStringLiteral("CO"), 93) == kY)
        CurrentDocument().Loyalty.LoyaltyDocNo().clear();
    ProgressVisible = false;
    if (progressed)
        progressed();
}

// Returns true only when the sale is stored, whether by this run or by an earlier commit now
// confirmed. The steps build on each other: promotions change lines, lines give the totals, the
// totals feed the credit check, deposit and tender, and the number is drawn only after the tender,
// so a sale refused before that uses none.
bool TSaleFinish::CompleteSale()
{
    SysGlobals& g = Glob();
    TDocHeaderGroup& h = CurrentDocument().Header;
    TDocLoyaltyGroup& loyalty = CurrentDocument().Loyalty;
    TSalesView& v = m_entry.view();
    // Guards run in reverse order of declaration. Declared here, this one runs after
    // acceptanceLeft, so a header left over from the cash acceptance is written before the closing
    // block starts.
    const auto closing = qScopeGuard([this] { closingBlock(); });
    // A copy, because a park further down replaces the header with the next sale's.
    const QString txTp = h.TxTp;
    const bool parkOnly = g.TillSettings.ParkSalesOnly.trimmed() == kY;

    // Emptied before the settling below, which may print a slip: that slip then asks
    // sp_MayHaveRAVouchers and does not use an answer found for other lines.
    m_raVoucherLines.reset();
    // A sale whose storing was not confirmed is looked up first: it may be this one.
    if (const std::optional<bool> settled = SettleUnsettledSale(false))
        return *settled;

    // Cash-type documents need the till's cash-up.
    if (!parkOnly && isOneOf(txTp, {"POSCSH", "POSCSR", "POSLBS"}) && g.SessionCashupNo == 0)
        return refuse(QStringLiteral("002T-035"), kCashupMissing, QStringLiteral("btnF1Click"));

    // Account documents are not tendered.
    if (isOneOf(txTp, {"POSASL", "POSART"}))
        h.Cash = h.Cheques = h.CreditCards = h.Vouchers = h.Transfers = h.Wallets = 0;

    // Promotions over the whole document.
    if (!g.ComboHdrList.isEmpty())
        scp_Apply_ComboPromos(); // false only when nothing was left to try
    // Follows the combo promotions and comes before the totals, which must include what either has
    // changed on the lines.
    if (!isOneOf(txTp, {"POSCSR", "POSART"}) && !g.VariantPromoList.isEmpty() && g.VarMultiTierCount > 0)
        svp_Process_Multi_PromoLines();

    // Lines and total. The lines' own writes left the totals in the header already
    // unless a promotion above changed a line.
    st_UpdateHeaderTotals(HeaderWrite::UnlessHeld);
    // The refresh fills the rows tested next, so the test for an empty sale sees the lines as the
    // promotions left them.
    m_entry.RefreshGrid();
    if (v.Rows.isEmpty())
        return refuse(QStringLiteral("002T-036"), kNoDetailLines);
    // A total of exactly zero passes; only a negative one is refused.
    if (h.TotalIncl < 0)
        return refuse(QStringLiteral("002T-037"), kNegativeTotal);

    // Credit limits.
    if (txTp == QLatin1String("POSASL") && h.LimitChk != QLatin1String("I") && h.TotalIncl > h.OpenToBuy) {
        if (h.LimitChk == QLatin1String("S")) {
            sfg_ShowSystemError(QStringLiteral("002T-038"),
                                QStringLiteral("CREDIT LIMIT / OPEN TO BUY LIMIT EXCEEDED\rOpen To Buy Limit: ") +
                                    fixed(h.OpenToBuy, 2) + QStringLiteral("\r") +
                                    QStringLiteral("This Document Total: ") + fixed(h.TotalIncl, 2),
                                kSalesUnit, kRoutine);
            // The figure is refreshed at the refusal, so the next attempt is compared with the
            // current open to buy and not with the one that refused this sale.
            if (!su_Refresh_OpenToBuy())
                sfg_ShowSystemError(QStringLiteral("002T-039"), g.LastErrorText, kSalesUnit, kRoutine);
            return false;
        }
        if (h.LimitChk == QLatin1String("W"))
            sfg_ShowWarning(
                QStringLiteral("Credit Limit Exceeded\rThe Customers Credit limit has been exceeded\rOpen To Buy: ") +
                shortest(h.OpenToBuy));
    }
    // Only a warning, and given whatever LimitChk says, so a sales order is never stopped by the
    // limit here.
    if (txTp == QLatin1String("DEBSOR") && h.TotalIncl > h.OpenToBuy)
        sfg_ShowWarning(
            QStringLiteral("Credit Limit Exceeded\r\rThe Customers Credit limit has been exceeded\rOpen To Buy : ") +
            shortest(h.OpenToBuy));

    // Fabric weights.
    if (!isOneOf(txTp, {"DEBSOR", "DEBQOD", "DEBQOT", "POSPRK"})) {
        // The flag carries the answer, while the return value says whether the lines could be
        // read. A failed read stops the finish and is not taken as a sale without fabric.
        bool fabric = false;
        if (!GetFabricItem(fabric))
            return false;
        if (fabric && !VerifyFabricWeight())
            return false;
    }

    // A park-only till parks instead; a park that does not happen keeps the sale.
    // The park starts the next sale itself, so completion has nothing more to do.
    if (parkOnly) {
        btnParkSaleClick();
        return false;
    }

    // The lay-bye deposit, which the tender reads.
    if (txTp == QLatin1String("POSLBS")) {
        // P takes a percentage of the total, rounded to whole units: 10 percent of 125.00 is 12.50
        // and gives 12, while 10 percent of 135.00 is 13.50 and gives 14. V takes the parameter as
        // the amount without rounding. Another kind leaves the deposit as it stood.
        const QString kind = sfg_GetTillParam(QStringLiteral("CO"), 43).trimmed();
        const double value = sfg_SafeStrToFloat(sfg_GetTillParam(QStringLiteral("CO"), 11).trimmed());
        if (kind == QLatin1String("P"))
            h.Deposit = halfEvenWhole(value / 100.0 * h.TotalIncl);
        else if (kind == QLatin1String("V"))
            h.Deposit = value;
    }

    // What a cash acceptance left to the completion; a finish that stores nothing writes it
    // as the acceptance would have (one that may have stored the sale drops it).
    TAcceptanceForCompletion& acceptance = tender_AcceptanceForCompletion();
    // The old content is dropped first, so nothing left from an earlier finish is taken for this
    // sale. The flag then tells the tender that a completion is waiting.
    acceptance = TAcceptanceForCompletion();
    acceptance.awaited = true;
    const auto acceptanceLeft = qScopeGuard([&acceptance] {
        // The exchange resets the shared state on each return, the awaited flag included, before
        // it is known whether anything has to be written.
        TAcceptanceForCompletion left = std::exchange(acceptance, TAcceptanceForCompletion());
        if (!left.pending)
            return;
        TUnsyncedCommits unsynced;
        su_Write_Monitor2Alone(left.monitor);
        st_UpdateHeaderTotals(HeaderWrite::UnlessHeld);
    });

    // The tender.
    if (isOneOf(txTp, {"POSCSH", "POSCSR", "POSLBS"})) {
        if (!CaptureTender())
            return false;
        // Runs after the acceptance and before a number is drawn, so payment records that do not
        // agree with the header stop the sale without using a number.
        if (!CheckPaymentLines())
            return false;
    }

    // Change, header totals.
    v.TotalCaption = QStringLiteral("Change:");
    v.TotalValue = fixed(h.TenderChange, 2);
    ProgressVisible = true;
    progress(0);
    // The tender's acceptance wrote the header with its payment rows; what differs is written.
    // Where it left the header to the completion, the completion stores it from the document.
    if (!st_UpdateHeaderTotals(acceptance.pending ? HeaderWrite::Deferred : HeaderWrite::UnlessHeld))
        return false;
    progress(5);
    if (txTp == QLatin1String("DEBQOT") || txTp == QLatin1String("DEBSOR")) {
        v.TotalCaption = txTp == QLatin1String("DEBQOT") ? QStringLiteral("Quote") : QStringLiteral("S/Order");
        v.TotalValue = fixed(h.TotalIncl, 2);
        h.Dispatch = QStringLiteral("N");
    }
    progress(10);
    progress(20);

    // The final number. With none of the sale's additions built from it, it is
    // taken in the completion's own unit of work: a completion that
    // fails leaves it undrawn. Otherwise (and when another till takes it first) it is drawn in
    // a commit of its own: a completion that fails later leaves it unused, never used twice;
    // the completion's durable commit follows and carries that draw to the disk.
    QString docNo;
    SqlBatch claim;
    const bool platform = sfg_GetTillParam(QStringLiteral("CO"), 93) == kY;
    const bool loyaltyVouchers =
        loyaltyOn() && (loyalty.LoyaltyRedeemedAmount() > 0 || loyalty.SaveYourChangeAmount() > 0);
    // Captures docNo by reference, because it also serves the second attempt after another till
    // has taken the claimed number.
    auto drawOnItsOwn = [&] {
        std::optional<TUnsyncedCommits> unsynced(std::in_place);
        const bool drawn = su_Generate_DocNo(txTp);
        // Ended before a refusal is shown, so the mode is not held for as long as the message
        // stands on the screen.
        unsynced.reset();
        if (!drawn)
            return refuse(platform ? QStringLiteral("002T-040") : QStringLiteral("002T-041"),
                          kDocNoFailed + g.LastErrorText);
        docNo = g.DocBufStr[0].trimmed();
        return true;
    };
    if (platform && !loyalty.LoyaltyDocNo().trimmed().isEmpty()) {
        docNo = loyalty.LoyaltyDocNo().trimmed();
    } else if (!loyaltyVouchers && g.ImportedDocList.isEmpty() && su_ClaimDocNo(txTp, claim)) {
        docNo = g.DocBufStr[0].trimmed();
    } else {
        // A claim attempt that failed may have left statements behind. withClaim is later set from
        // whether this batch is empty, so it has to be emptied.
        claim.clear();
        if (!drawOnItsOwn())
            return false;
    }
    // Each of the three sources ends in a trimmed text, so a number of blanks only is caught here,
    // before anything is built on it.
    if (docNo.isEmpty())
        return refuse(QStringLiteral("002T-042"), kDocNoBlank);
    progress(30);

    // One unit of work: the stored document with everything that goes with it.
    SqlBatch additions;
    // The working header does not carry it: the stored one is written with it.
    TStoredHeader stored;
    stored.dispatch = h.Dispatch == QLatin1String("N") ? h.Dispatch : QString();
    stored.figuresFromDocument = acceptance.pending;
    if (loyaltyVouchers)
        Create_InfinityVouchers(docNo, additions); // a voucher left out is shown; the sale goes on
    // Up to here the additions are only collected, so returning drops them unexecuted. A number
    // already drawn on its own stays used.
    if (!g.ImportedDocList.isEmpty() && !UpdateImportedDocuments(docNo, additions)) {
        sfg_ShowSystemError(QStringLiteral("002T-043"), kNothingSaved + TriggerRequest().ErrorMessage, kSalesUnit,
                            QStringLiteral("UpdateImportedDocuments"));
        return false;
    }
    // A recalled park is taken by the document that stores its lines, in the same commit.
    sips_AddParksTaken(additions);
    progress(40);
    const QString tempDocNo = h.TempDocNo;
    // Read before the completion, as a stored sale takes its working rows with it and the slip
    // code could not look at them afterwards.
    m_raVoucherLines = raVoucherLines();
    // What rides with the completion without being part of the sale: the next cash sale's
    // working number and, when no change is due, the monitor row saying the sale is
    // complete. Should they keep the completion from committing, it runs without them.
    SqlBatch riders = acceptance.monitor;
    // Emptied first, so a completion that fails or draws no number cannot leave an older one for
    // startNextSale.
    m_nextWorkingNo.clear();
    if (txTp == QLatin1String("POSCSH"))
        sld_AddNumberDrawWithinRange(QStringLiteral("POS"), QStringLiteral("POSTIL"), kNextWorkingNo, riders);
    if (h.TenderChange == 0)
        su_Write_Monitor2(riders, QStringLiteral("COMPLETE"), QStringLiteral("N"), monitorDocument());
    // These two flags decide what complete() puts together. The batches themselves stay unchanged,
    // so each new attempt is built from the same parts.
    bool withClaim = !claim.isEmpty(), withRiders = !riders.isEmpty();
    QList<QSqlRecord> returned;
    TCompletion outcome = TCompletion::Completed;
    auto complete = [&] {
        SqlBatch all = withClaim ? claim : SqlBatch();
        all.append(additions);
        if (withRiders)
            all.append(riders);
        // Records from a refused attempt must not be read as results, because its number draw was
        // not stored.
        returned.clear();
        outcome = scd_CompleteDocumentAs(docNo, all, false, &returned, stored);
        return outcome == TCompletion::Completed;
    };
    // There are at most three runs: as built, without the claim when another till took the number,
    // and without the riders when the completion is still refused. An outcome that is not known
    // never leads to another run, since the sale might then be stored twice.
    bool completed = complete();
    // Refused at its commit, and sure not to be stored: run again without what kept it back.
    auto mayRunAgain = [&] { return outcome == TCompletion::Refused && tData().isConnected(); };
    if (mayRunAgain() && withClaim && tData().rowGuardFailure() == su_DocNoClaimLost()) {
        // Another till drew from the counter in between: the number is drawn on its own.
        withClaim = false;
        // complete() sees the new number through its reference to docNo. The additions can be used
        // again, because a claim is made only when no voucher and no imported document was built
        // with the old number.
        if (!drawOnItsOwn())
            return false;
        completed = complete();
    }
    if (mayRunAgain() && withRiders) {
        withRiders = false;
        completed = complete();
    }
    // Emptying the shared state here also keeps acceptanceLeft from writing the working header
    // again after the sale has been stored.
    if (completed && acceptance.pending) {
        // Its monitor row went with the riders, or is written now.
        TAcceptanceForCompletion taken = std::exchange(acceptance, TAcceptanceForCompletion());
        if (!withRiders)
            su_Write_Monitor2Alone(taken.monitor);
    }
    // Read only when the riders were part of the run that succeeded. Without them no number was
    // drawn, and startNextSale draws one itself.
    if (completed && withRiders)
        for (const QSqlRecord& row : std::as_const(returned))
            if (row.contains(kNextWorkingNo)) {
                // Going through a whole number gives plain digits, whatever numeric type the
                // driver returns for the column.
                m_nextWorkingNo = QString::number(row.value(kNextWorkingNo).toLongLong());
                sld_NoteCounterExists(QStringLiteral("POS"), QStringLiteral("POSTIL"));
                st_NoteFreshWorkingNumber(m_nextWorkingNo);
            }
    if (!completed) {
        if (outcome == TCompletion::NotKnown) {
            // Stored or not, the working header is not written again under the sale.
            acceptance = TAcceptanceForCompletion();
            sfg_ShowSystemError(QStringLiteral("002T-059"),
                                kSaleOutcomeUnknown +
                                    QStringLiteral("Document: %1\r\rError: %2").arg(docNo, g.LastErrorText),
                                kSalesUnit, kRoutine);
            // The link may be made again at once; otherwise the next FINISH or start looks.
            return SettleUnsettledSale(true).value_or(false);
        }
        // FaultShown means that the cashier has already seen the reason, so a second message is
        // left out.
        if (outcome != TCompletion::FaultShown)
            sfg_ShowSystemError(
                QStringLiteral("002T-043"),
                kNothingSaved +
                    QStringLiteral("Temporary: %1 -> New: %2\r\rError: %3").arg(tempDocNo, docNo, g.LastErrorText),
                kSalesUnit, kRoutine);
        return false;
    }
    progress(50);
    progress(60);
    progress(70);
    progress(100);

    // The slip, after the commit: it never undoes or repeats the sale.
    g.LastDocTxTp = txTp;
    // Set before the slip is printed, because PrintSaleSlip and Read_InfinityVouchers both take
    // the document number from here.
    g.LastDocNo = docNo;
    PrintSaleSlip();
    ProgressVisible = false;
    return true;
}

// An empty answer means that nothing stands in the way and the finish may go on; true means that
// this sale proved to be stored; false means stop. afterFailure is set when a completion has just
// ended unknown, and then an empty answer is turned into false by the caller.
std::optional<bool> TSaleFinish::SettleUnsettledSale(bool afterFailure)
{
    SysGlobals& g = Glob();
    TDocHeaderGroup& h = CurrentDocument().Header;
    TUnsettledCommit kept;
    const CommitSettlement answer = sfg_SettleUnsettledCommit(&kept);
    if (answer == CommitSettlement::NothingKept)
        return std::nullopt;
    // All three have to agree. The working number alone is not enough, as the kept commit may be
    // of another kind or belong to another document type.
    const bool thisSale = kept.Kind == kUnsettledSale && kept.TxTp == h.TxTp && kept.WorkingDocNo == h.TempDocNo;
    // Stops the finish even when the kept commit is not this sale's, so no new completion starts
    // while an older one is still open.
    if (answer == CommitSettlement::Unknown) {
        sfg_ShowSystemError(QStringLiteral("002T-060"), kSaleStillUnknown.arg(kept.DocNo), kSalesUnit, kRoutine);
        return false;
    }
    if (!thisSale) {
        // Another unit of work's: said as at the start, and this sale goes on.
        sfg_ReportUnsettledCommit(kept, answer);
        // Before a completion the way is free for this sale. After a failed one there is nothing
        // to go on with, so the caller has to return to capture.
        return afterFailure ? std::optional<bool>(false) : std::nullopt;
    }
    if (answer == CommitSettlement::NotStored) {
        // The cashier completes it again, with a new number.
        sfg_ShowMessage(kSaleNotStored.arg(kept.DocNo));
        return false;
    }
    // Stored: the sale is complete under its drawn number and its working rows went with it.
    sfg_ShowMessage(kSaleWasStored.arg(kept.DocNo));
    // The header is still in memory, so the slip can be printed from its figures as after a normal
    // completion. No next working number is known on this path, and startNextSale draws one.
    h.DocNo = kept.DocNo;
    g.OpenDocumentTxTp.clear();
    g.LastDocTxTp = h.TxTp;
    g.LastDocNo = kept.DocNo;
    PrintSaleSlip();
    return true;
}

bool TSaleFinish::CaptureTender()
{
    SysGlobals& g = Glob();
    TDocHeaderGroup& h = CurrentDocument().Header;
    TSalesView& v = m_entry.view();
    const bool poleOn = g.PoleDisplayMode.trimmed() != QLatin1String("N");
    if (poleOn)
        sld_PoleDisplay(padded(QStringLiteral(" Total DUE: ") + pole(QStringLiteral("%8.2f"), h.TotalIncl), 20),
                        QStringLiteral(" "));

    // Held off while the tender screen is open, then put back to what it was, so a timer that was
    // not running is not started by accident.
    const bool serverTimer = v.ServerTimerRunning;
    v.ServerTimerRunning = false;
    TTenderOutcome outcome;
    // The header is the lines' totals here: the acceptance may commit it with its payments.
    const TTenderHeaderFromLines headerFromLines;
    if (hooks().runTender)
        outcome = hooks().runTender();
    else
        sfg_ShowNotAvailable(QStringLiteral("Capture Tendered Values"));
    v.ServerTimerRunning = serverTimer;

    const bool accepted = outcome.xReturn == QLatin1String("OK");
    const bool platform = sfg_GetTillParam(QStringLiteral("CO"), 93) == kY;
    // A park asked for by the tender screen counts only when parameter 93 is on; otherwise it is
    // ignored.
    const bool parked = platform && outcome.xParkSale;
    v.fn(SaleFn::FinishPrint) = {false, false};
    v.fn(SaleFn::FinishNoSlip) = {false, false};
    // N gives the key without a slip, E the printing key and R both; with another value both stay
    // shut here. This is done before the outcome is looked at, so a refused tender gets its keys
    // back too.
    const QString slipRule = sfg_GetTillParam(QStringLiteral("USER"), 20).trimmed();
    if (slipRule == QLatin1String("N")) {
        v.fn(SaleFn::FinishNoSlip) = {true, true};
    } else if (slipRule == QLatin1String("R")) {
        v.fn(SaleFn::FinishPrint) = {true, true};
        v.fn(SaleFn::FinishNoSlip) = {true, true};
    } else if (slipRule == QLatin1String("E")) {
        v.fn(SaleFn::FinishPrint) = {true, true};
    }

    if (loyaltyOn() && parked) {
        if (!m_entry.sIsVASSale) {
            v.CloseRequested = true;
            v.CloseResult = QStringLiteral("OK");
        }
        return accepted;
    }

    if (!accepted) {
        // Once the variant promotions have been put back the lines differ from the screen and the
        // header, so the grid and then the totals are brought up to date for the sale that goes
        // on.
        if (h.AllowPromo == kY && !g.VariantPromoList.isEmpty()) {
            svp_Restore_ALL_VariantLines();
            m_entry.RefreshGrid();
            st_UpdateHeaderTotals(HeaderWrite::UnlessHeld);
        }
        if (h.Surcharge != 0 || h.DeliveryCharge != 0)
            m_entry.ResetScanning();
        return false;
    }

    // Kept on the entry because startNextSale clears the header before the pole timer shows the
    // change.
    m_entry.sPoleDisplayChange = h.TenderChange;
    v.TotalCaption = QStringLiteral("Change");
    v.TotalValue = fixed(h.TenderChange, 2);
    if (poleOn)
        sld_PoleDisplay(padded(QStringLiteral(" Tendered : ") + pole(QStringLiteral("%8.2f"), h.Tendered), 20),
                        padded(QStringLiteral(" Change  : ") + pole(QStringLiteral("%8.2f"), h.TenderChange), 20));
    return true;
}

// Only amounts above zero are checked, and the first one that fails ends the check. Cash, vouchers
// and transfers are not compared here.
bool TSaleFinish::CheckPaymentLines()
{
    const TDocHeaderGroup& h = CurrentDocument().Header;
    if (h.Cheques > 0 && !st_CheckPaymentRecords(QStringLiteral("CHEQUES"), h.Cheques))
        return false;
    if (h.CreditCards > 0 && !st_CheckPaymentRecords(QStringLiteral("CARDS"), h.CreditCards))
        return false;
    if (h.Wallets > 0 && !st_CheckPaymentRecords(QStringLiteral("WALLETS"), h.Wallets))
        return false;
    return true;
}

bool TSaleFinish::GetFabricItem(bool& found)
{
    // The lines the sales grid keeps (read only where they changed); "Y" in any case, as the
    // database compares.
    found = false;
    TWorkingLines& kept = st_WorkingLines();
    QString error;
    if (!kept.load(st_WorkingKey(), error)) {
        sfg_ShowSystemError(QStringLiteral("002T-058"), kFabricReadError + error, kSalesUnit,
                            QStringLiteral("GetFabricItem"));
        return false;
    }
    // The column position is looked up once and kept. Being static, it can be used in the lambda
    // without a capture.
    static const int fabricAt = TWorkingLines::column(QStringLiteral("FabricItem"));
    found = std::any_of(kept.lines().begin(), kept.lines().end(), [](const TWorkingLine& line) {
        return line.value(fabricAt).toString().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
    });
    return true;
}

bool TSaleFinish::VerifyFabricWeight()
{
    TSalesView& v = m_entry.view();
    const bool serverTimer = v.ServerTimerRunning;
    v.ServerTimerRunning = false;
    // Stays false when no hook is set, so a sale with fabric lines cannot be finished where the
    // weights cannot be verified.
    bool verified = false;
    if (hooks().verifyFabricWeight)
        verified = hooks().verifyFabricWeight();
    else
        sfg_ShowNotAvailable(kFabricCaption);
    v.ServerTimerRunning = serverTimer;
    return verified;
}

bool TSaleFinish::UpdateImportedDocuments(const QString& docNo, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    // Requests are gathered apart and appended only when each one could be built, so a failure
    // halfway leaves the caller's batch as it was.
    SqlBatch requests;
    for (const TImportedDocument& doc : g.ImportedDocList) {
        // The request is one shared object, so it is cleared for each document; otherwise fields
        // of the previous one would go along.
        svt_Clear();
        TTriggerRequest& r = TriggerRequest();
        r.CO = g.SessionCO;
        r.Branch = g.SessionBranch;
        r.TxTp = QStringLiteral("IMPUPD");
        // The field names do not describe their use here: StockCode carries the type of the new
        // document and LinkCode its number, while Account and DocNo carry the type and number of
        // the imported one.
        r.StockCode = h.TxTp;
        r.LinkCode = docNo;
        r.Account = doc.TxTp;
        r.DocNo = doc.DocNo;
        if (!svt_Build(requests))
            return false;
    }
    batch.append(requests);
    return true;
}

// Runs when the sale is already stored, so it returns nothing and collects failures for one
// warning at the end. It reads the current header, so it has to come before startNextSale clears
// it.
void TSaleFinish::PrintSaleSlip()
{
    const SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    const TDocLoyaltyGroup& loyalty = CurrentDocument().Loyalty;
    const QString txTp = h.TxTp;
    const QString docNo = g.LastDocNo;
    QStringList failures; // the slips that did not print
    QString drawerFailure; // the drawer kick that did not reach the printer

    const double notCard = h.Cash + h.Cheques + h.Vouchers + h.Transfers + h.TenderAmount1 + h.TenderAmount2 +
                           h.TenderAmount3 + h.TenderAmount4;
    // Rounding to cents keeps tiny remainders from counting as money: 0.004 in cash with 50.00 on
    // a card is still card only. A sale with nothing tendered at all is not card only, so the
    // drawer opens for it.
    const bool cardOnly = sfg_RoundValue(2, notCard) == 0 && sfg_RoundValue(2, h.CreditCards + h.Wallets) != 0;
    const bool openDrawer = !(cardOnly && sfg_GetTillParam(QStringLiteral("USER"), 72).trimmed() == QLatin1String("N"));
    auto kick = [&] {
        if (openDrawer && !ss_KickDraw())
            drawerFailure = g.LastErrorText;
    };

    const QString slipRule = sfg_GetTillParam(QStringLiteral("USER"), 20).trimmed();
    const bool cashType = txTp == QLatin1String("POSCSH") || txTp == QLatin1String("POSCSR");
    TPrintControl& c = PrintCtl();
    // Only cash types come here. Another type under rule N matches neither branch, so it prints
    // nothing and does not open the drawer.
    if ((cashType && slipRule == QLatin1String("N")) ||
        (cashType && slipRule == QLatin1String("R") && sCompleteButton == QLatin1String("2"))) {
        sp_Clear_PrintGlobals();
        c.PrintTxTp = txTp;
        c.PrintDocNo = docNo;
        c.PrintIsReprint = false;
        // The stored document's card and wallet totals are the header's just written: a sale
        // without either, and without prepaid vouchers among its lines, has no slip to read it for.
        const bool raVouchers = sfg_GetTillParam(QStringLiteral("SYS"), 153) == kY && txTp == QLatin1String("POSCSH");
        // The answer found before the completion is used when there is one. sp_MayHaveRAVouchers
        // is asked only when it is unknown and no card or wallet amount already calls for slips.
        const bool slipsToPrint = h.CreditCards > 0 || h.Wallets > 0 ||
                                  (raVouchers && (m_raVoucherLines ? *m_raVoucherLines : sp_MayHaveRAVouchers()));
        // With no document read, the one from an earlier print must not stay in the shared print
        // control.
        if (!slipsToPrint)
            c.Document = PrintDocument{};
        if (slipsToPrint && sp_Read_Document()) {
            if (!sp_Print_PaymentSlips(c.PrintCardTotal, c.PrintWalletTotal))
                failures << g.LastErrorText;
            if (raVouchers && !sp_Print_RAVouchers())
                failures << g.LastErrorText;
        }
        kick();
    } else if (slipRule != QLatin1String("N")) {
        // Here the drawer opens before the slip, so the cashier can give change while it prints.
        // In the branch above it opens after the payment slips.
        if (cashType)
            kick();
        c.PrintIsReprint = false;
        c.PrintLineOrder.clear();
        c.PrintTxTp = txTp;
        c.PrintDocNo = docNo;
        c.PrintDocType = txTp == QLatin1String("DEBSOR")   ? QStringLiteral("Sales Order")
                         : txTp == QLatin1String("DEBQOT") ? QStringLiteral("Quotation")
                                                           : QString();
        if (!sp_PrintControl())
            failures << g.LastErrorText;
        if (loyaltyOn()) {
            const struct {
                double amount;
                const char* voucherTxTp;
                const char* type;
            } slips[] = {{loyalty.LoyaltyAmount3, "POSIRR", "I"}, {loyalty.LoyaltyAmount5, "POSBYC", "J"}};
            for (const auto& s : slips) {
                if (!(s.amount > 0))
                    continue;
                bool ok = true;
                const QString voucherNo = Read_InfinityVouchers(QLatin1String(s.voucherTxTp), ok);
                // The read has already shown its own error, so it is not repeated in the closing
                // warning.
                if (!ok)
                    continue;
                TVoucherSlipRequest& r = VoucherSlipRequest();
                r.DocNo = docNo;
                r.DocTxTp = txTp;
                r.TillNo = g.SessionTillNo;
                r.CardNo = loyalty.LoyaltyField1;
                r.PartnerNo = loyalty.LoyaltyPartnerNo;
                if (!spv_PrintInfinityVoucher(QLatin1String(s.type), voucherNo, QStringLiteral("N")))
                    failures << g.LastErrorText;
            }
        }
    }
    // The warning names what failed: a slip, the drawer, or both.
    QStringList warning;
    if (!failures.isEmpty())
        warning << kSaleSlipNotPrinted + failures.join(QLatin1Char('\r'));
    if (!drawerFailure.isEmpty())
        warning << kSaleDrawerNotOpened + drawerFailure;
    if (!warning.isEmpty())
        sfg_ShowWarning(warning.join(QStringLiteral("\r\r")));
}

void TSaleFinish::poleTimer1Timer()
{
    // The flag is cleared first, which makes the timer fire once for each start.
    PoleTimer1Running = false;
    // The caption has 11 characters and the amount 8, which fills the 19 places exactly. The
    // change comes from the entry, since the header already belongs to the next sale.
    sld_PoleDisplay(
        padded(QStringLiteral(" Change  : ") + pole(QStringLiteral("%8.2f"), m_entry.sPoleDisplayChange), 19),
        sfg_CentreText(QStringLiteral(" THANK YOU"), 19));
    m_entry.RefreshGrid();
}

void TSaleFinish::poleTimer2Timer()
{
    PoleTimer2Running = false;
    sld_PoleDisplay(sfg_CentreText(QStringLiteral(" NEXT CUSTOMER PLEASE "), 19), QStringLiteral(" "));
    m_entry.RefreshGrid();
}

// ---- loyalty on the sale ----

void TSaleFinish::btnInfinityCaptureClick()
{
    TDocLoyaltyGroup& loyalty = CurrentDocument().Loyalty;
    TDocHeaderGroup& h = CurrentDocument().Header;
    // Remains of an earlier member are cleared only when no card is held. A card already captured
    // stays in place when the screen opens again.
    if (loyalty.CardholderNumber().trimmed().isEmpty())
        st_Clear_Loyalty();
    tender_LoyaltyScreens().AuthenticateMember();
    TSalesView& v = m_entry.view();
    // The label is built anew each time, so a repeated capture does not add the member text twice.
    v.Customer = QStringLiteral("[") + h.Account + QStringLiteral("] - ") + h.Name;
    if (!loyalty.CardholderNumber().trimmed().isEmpty()) {
        v.Customer += kRewardsMember + loyalty.CardholderName();
        h.UField3 = loyalty.POSSlipMessage();
        h.UField4 = loyalty.CardholderNumber() + QStringLiteral("-Zuridude Rewards Member");
    }
}

bool TSaleFinish::VoucherTrigger(const QString& voucherNo, SqlBatch& batch)
{
    svt_Clear();
    TTriggerRequest& r = TriggerRequest();
    r.CO = Glob().SessionCO;
    r.Branch = Glob().SessionBranch;
    r.TxTp = QStringLiteral("POSVCA");
    r.DocNo = voucherNo;
    // DocNo holds the voucher number here, so it is named as secret, in line with the secret
    // binding in the payment update.
    r.SecretFields << QStringLiteral("DocNo");
    return svt_Build(batch);
}

// Adds the vouchers of this sale to the batch. False means that at least one is missing or that
// the rows could not be read; vouchers appended before that stay in the batch and are stored with
// the sale.
bool TSaleFinish::Create_InfinityVouchers(const QString& docNo, SqlBatch& batch)
{
    SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    TDocLoyaltyGroup& loyalty = CurrentDocument().Loyalty;
    const QString routine = QStringLiteral("Create_InfinityVouchers");

    const TWorkingKey key = st_WorkingKey();
    SqlStatement read(
        QStringLiteral("SELECT PayCode, VoucherType, IDNo, Amount, TxTp, TillNo FROM TempPayments WHERE ") +
        key.condition() + QStringLiteral(" ORDER BY RecID"));
    key.bindTo(read);
    TillQuery q(read);
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("999999"),
                            QStringLiteral("SQL Error on Table: TempPayments :-\r") + q.error(), kSalesUnit, routine);
        return false;
    }
    bool all = true;
    while (q.next()) {
        const QString type = q.str(QStringLiteral("VoucherType")).trimmed();
        if (q.str(QStringLiteral("PayCode")).trimmed() != QLatin1String("VC"))
            continue;
        const bool redeem = type == QLatin1String("I") && loyalty.LoyaltyRedeemedAmount() > 0;
        const bool saved = type == QLatin1String("J") && loyalty.SaveYourChangeAmount() > 0;
        if (!redeem && !saved)
            continue;

        QString voucherNo;
        if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSVNO"), voucherNo)) {
            sfg_ShowSystemError(QStringLiteral("002T-055"), kVoucherNoFailed + g.LastErrorText, kSalesUnit, routine);
            return false;
        }
        const QString idNo = q.str(QStringLiteral("IDNo"));
        const QString rowTxTp = q.str(QStringLiteral("TxTp"));
        const QString tillNo = q.str(QStringLiteral("TillNo"));
        // Read once for each voucher, so its created, expiry, paid and DTO dates agree even when
        // midnight passes in between.
        const QString today = sfg_DateString();
        TPOSVouchers v;
        v.Prepare();
        v.set(VoucherCol::CO, g.SessionCO);
        v.set(VoucherCol::VoucherBranch, g.SessionBranch);
        v.set(VoucherCol::VoucherNo, voucherNo);
        v.set(VoucherCol::VoucherKey, voucherNo);
        v.set(VoucherCol::VoucherType, type);
        v.set(VoucherCol::VoucherTxTp, redeem ? QStringLiteral("POSIRR") : QStringLiteral("POSBYC"));
        v.set(VoucherCol::Description, redeem ? QStringLiteral("Zuridude Redeem") : QStringLiteral("Zuridude SYC"));
        v.set(VoucherCol::DateCreated, today);
        v.set(VoucherCol::VoucherExpDate, today);
        v.set(VoucherCol::PaidDate, today);
        v.set(VoucherCol::Amount, q.toDbl(QStringLiteral("Amount")));
        v.set(VoucherCol::VAT, 0.0);
        v.set(VoucherCol::Status, QStringLiteral("P"));
        v.set(VoucherCol::DocTxTp, rowTxTp);
        // The voucher is issued and paid by the same document, so DocNo and PaidDocNo get the same
        // number, as do the two type fields and the two till fields.
        v.set(VoucherCol::DocNo, docNo);
        v.set(VoucherCol::TillNo, tillNo);
        v.set(VoucherCol::PaidTxTp, rowTxTp);
        v.set(VoucherCol::PaidDocNo, docNo);
        v.set(VoucherCol::PaidTillNo, tillNo);
        v.set(VoucherCol::Account, h.Account);
        v.set(VoucherCol::Name, h.Name);
        v.set(VoucherCol::Address1, h.Address1);
        v.set(VoucherCol::Address2, h.Address2);
        v.set(VoucherCol::Address3, h.Address3);
        v.set(VoucherCol::Address4, h.Address4);
        v.set(VoucherCol::Phone, h.Telephone);
        v.set(VoucherCol::IDNo, idNo);
        v.set(VoucherCol::Cashed, QStringLiteral("N"));
        v.set(VoucherCol::ReferenceNo, loyalty.CardholderNumber());
        v.set(VoucherCol::DTODate, today);
        v.set(VoucherCol::DTOTime, sfg_TimeString());
        v.set(VoucherCol::DTOUser, g.SessionUserCode);
        v.set(VoucherCol::DTOMacID, g.MachineName);
        const QString result = v.GenerateSQL();
        // The text 0 means success; another result is the error and is shown as such.
        if (result != QLatin1String("0")) {
            sfg_ShowSystemError(QStringLiteral("002T-056"), kVoucherBuildFailed + result, kSalesUnit, routine);
            return false;
        }
        // Each voucher has a batch of its own for its insert, trigger and payment update, so a
        // voucher that is left out leaves no part of itself among the additions.
        SqlBatch voucher;
        voucher.add(v.zReturnSQL);
        if (!VoucherTrigger(voucherNo, voucher)) {
            all = false; // the voucher is left out; the next row goes on
            continue;
        }
        static const QString update = QStringLiteral(
            "UPDATE DOCPayments SET VoucherNo = ? WHERE CO = ? AND SourceBranch = ? AND TxTp = ? AND DocNo = ? "
            "AND PayCode = 'VC' AND VoucherType = ? AND IDNo = ?");
        SqlStatement number(update);
        number.bindSecret(voucherNo);
        // The values have to follow the order of the placeholders after VoucherNo: CO,
        // SourceBranch, TxTp, DocNo, VoucherType, IDNo. Inside this loop v is the value to bind
        // and hides the voucher record of the same name.
        for (const QVariant& v : {QVariant(g.SessionCO), QVariant(g.SessionBranch), QVariant(h.TxTp), QVariant(docNo),
                                  QVariant(type), QVariant(idNo)})
            number.bind(v);
        voucher.add(std::move(number));
        batch.append(voucher);
    }
    return all;
}

QString TSaleFinish::Read_InfinityVouchers(const QString& voucherTxTp, bool& ok)
{
    const SysGlobals& g = Glob();
    static const QString sql = QStringLiteral("SELECT VoucherNo FROM POSVouchers WHERE CO = ? AND VoucherBranch = ? "
                                              "AND VoucherTxTp = ? AND DocNo = ? ORDER BY RecID LIMIT 1");
    // Looks under g.LastDocNo, so it finds the vouchers only after the completed document's number
    // has been put there. When several match, the one with the lowest RecID is taken.
    TillQuery q(sql, {g.SessionCO, g.SessionBranch, voucherTxTp, g.LastDocNo});
    ok = q.open();
    if (!ok) {
        sfg_ShowSystemError(QStringLiteral("002T-057"), kVoucherReadError + q.error(), kSalesUnit,
                            QStringLiteral("Read_InfinityVouchers"));
        return QString();
    }
    // No matching row gives a blank number with ok still true, which sets it apart from a failed
    // read.
    return q.next() ? q.str(QStringLiteral("VoucherNo")) : QString();
}

} // namespace till
