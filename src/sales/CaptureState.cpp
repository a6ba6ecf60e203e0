/*
 * Keeps the state of the sales entry screen as values in m_view: which panels show, which
 * functions are open and what a shut one answers. FormShow prepares the screen and hands over to
 * InitialiseSale, which loads the promotions, starts the server timer and ends in CaptureReset.
 * CaptureReset is the common way back to an empty line: it drops supervisor rights, works out the
 * user's own through ApplyRights and picks the page from sStopCapture and lEmptiesMode. Code that
 * calls it must therefore set those two flags and CentrePanel beforehand.
 */
#include "sales/SalesEntry.h"

#include "core/DataUTIL.h"
#include "core/NotInBuild.h"
#include "core/SupervisorAuth.h"
#include "core/MainMenu.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/TillStatus.h"
#include "documents/CurrentDocument.h"
#include "documents/CustomerReads.h"
#include "print/SysKickDraw.h"
#include "stock/GetStockData.h"
#include "stock/StockEntry.h"
#include "stock/SysComboPromos.h"
#include "stock/SysVariantPromo.h"

namespace till {

namespace {
const QString kTIL = QStringLiteral("TIL");
const QString kY = QStringLiteral("Y");
const QString kLockedColour = QStringLiteral("#ECF4EC");
const QString kCodeColour = QStringLiteral("#FFFFF0");
const QString kCodeFocusColour = QStringLiteral("#FFECA8");

bool isReturn(const QString& txTp) { return txTp == QLatin1String("POSCSR") || txTp == QLatin1String("POSART"); }
bool smallScreen()
{
    const QString& mode = Glob().ScreenMode;
    return mode == QLatin1String("2") || mode == QLatin1String("3");
}

// One set of hooks for the whole program, made on first use; until ssl_SetSalesScreenHooks fills
// it the viewers are empty and runViewer says they are not available.
TSalesScreenHooks& hooks()
{
    static TSalesScreenHooks h;
    return h;
}
} // namespace

void ssl_SetSalesScreenHooks(TSalesScreenHooks h) { hooks() = std::move(h); }
const TSalesScreenHooks& ssl_SalesScreenHooks() { return hooks(); }

TSalesEntry::TSalesEntry()
{
    m_view.Code.colour = kCodeColour;
    m_view.Code.focusColour = kCodeFocusColour;
    m_view.LinkCode.visible = false;
    m_view.LinkCode.readOnly = true;
    m_view.Quantity.value = 1;
    m_view.Quantity.colour = kLockedColour;
    m_view.Price.colour = kLockedColour;
}

// No flag of its own is kept: either list holding something means a supervisor's rights are in
// force, and CaptureReset ends that by emptying both.
bool TSalesEntry::supervisorMode() const
{
    return !Glob().SuperParamList.isEmpty() || !Glob().SuperAccessList.isEmpty();
}

// The user's own parameter or the supervisor's is enough, and only an exact "Y" grants.
bool TSalesEntry::userParamGranted(int number) const
{
    return sfg_GetTillParam(QStringLiteral("USER"), number) == kY ||
           sfg_GetSuperParam(QStringLiteral("SUPER"), number) == kY;
}

bool TSalesEntry::accessGranted(int number) const
{
    return sfg_GetUserAccess(kTIL, number) == kY || sfg_GetSuperAccess(kTIL, number) == kY;
}

void TSalesEntry::focusCode()
{
    m_view.Code.enabled = true;
    m_view.Focus = CaptureFocus::Code;
}

void TSalesEntry::clearBanner()
{
    m_view.Description.clear();
    m_view.BannerQuantity.clear();
    m_view.BannerPrice.clear();
    m_view.BannerTotal.clear();
    m_view.OnPromotion = false;
    m_view.PromoDiscountVisible = false;
    m_view.OnHandVisible = false;
}

// A type other than the four tested leaves colours and captions as they were. In a Qt caption "&&"
// shows as a single ampersand.
void TSalesEntry::captureTypeColours()
{
    const QString& txTp = CurrentDocument().Header.TxTp;
    if (txTp == QLatin1String("POSCSH") || txTp == QLatin1String("POSASL")) {
        m_view.TotalColour = QStringLiteral("#00FF00");
        m_view.TypeLabelBackground = QStringLiteral("#D5FFFF");
        m_view.TypeLabelText = QStringLiteral("#000000");
        m_view.FooterColour = QStringLiteral("#3A5EA4");
        m_view.FinishCaption = QStringLiteral("Finish  &&   Print Slip");
        m_view.FinishNoSlipCaption = QStringLiteral("Finish    No Slip");
    } else if (isReturn(txTp)) {
        m_view.TotalColour = QStringLiteral("#FF0000");
        m_view.TypeLabelBackground = QStringLiteral("#FF0000");
        m_view.TypeLabelText = QStringLiteral("#FFFFFF");
        m_view.FooterColour = QStringLiteral("#FF0000");
        m_view.FinishCaption = QStringLiteral("Complete Return");
        m_view.FinishNoSlipCaption = QStringLiteral("Complete No/Slip");
    }
}

void TSalesEntry::FormShow()
{
    SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    // The timer stays off while the screen is prepared; InitialiseSale starts it again near its
    // end.
    stopServerTimer();
    m_view.CloseRequested = false;
    m_view.CloseResult.clear();

    lCanExit = true;
    lStockCodeEntered = false;
    lEmptiesMode = false;
    sIsVASSale = false;
    // A change shown when the screen last closed belongs to that sale.
    sPoleDisplayChange = 0;

    m_view.TxTpLabel = h.TxTpDesc;
    m_view.Customer = QStringLiteral("[") + h.Account + QStringLiteral("] - ") + h.Name;
    // The member card of the sale: its number and the card-holder's name.
    TDocLoyaltyGroup& loyalty = CurrentDocument().Loyalty;
    if (!loyalty.CardholderNumber().trimmed().isEmpty())
        m_view.Customer += kRewardsMember + loyalty.CardholderName();
    sAccount = h.Account;
    sName = h.Name;

    // Kept for the whole sale, because ResetScanning finds the surcharge and delivery lines by
    // these stock codes.
    sSurchargeCode = sfg_GetTillParam(QStringLiteral("BRANCH"), 138);
    sDeliveryCode = sfg_GetTillParam(QStringLiteral("BRANCH"), 139);
    m_view.SalesrepLine =
        QStringLiteral("Salesrep  :  [") + g.SessionSalesRepCode + QStringLiteral("] - ") + g.SessionSalesRepName;

    // A limit that is not a number reads as 0, which means no limit of its own; none goes past
    // the largest quantity a line takes.
    sMaxAllowedQty = sfg_SafeStrToFloat(sfg_GetTillParam(QStringLiteral("USER"), 59).trimmed());
    // Written as a negated test so that a NaN falls back as well, along with 0 and negative
    // limits.
    if (!(sMaxAllowedQty > 0) || sMaxAllowedQty > kLargestLineQuantity)
        sMaxAllowedQty = kLargestLineQuantity;

    captureTypeColours();

    m_view.setFn(SaleFn::QuickScans, false);
    m_view.fn(SaleFn::QuickScans).refusedText = kQuickScansShown;
    m_view.setFn(SaleFn::InfinityCard, false);
    m_view.setFn(SaleFn::CloseFunctions, false);
    m_view.LogoVisible = true;
    m_view.FunctionsPanel = true;
    // A small screen has no room for the functions panel beside the capture, so it hides the panel
    // and logo and opens the two functions that stand in for them.
    if (smallScreen()) {
        m_view.setFn(SaleFn::QuickScans, true);
        m_view.setFn(SaleFn::CloseFunctions, true);
        m_view.LogoVisible = false;
        m_view.FunctionsPanel = false;
    }
    // Both the company parameter and the loyalty setting must be "Y"; either one alone leaves the
    // card function shut with its reason.
    if (sfg_GetTillParam(QStringLiteral("CO"), 93) == kY && g.LoyaltyUse.trimmed() == kY)
        m_view.setFn(SaleFn::InfinityCard, true);
    else
        m_view.fn(SaleFn::InfinityCard).refusedText = kLoyaltyNotEnabled;

    // A failed read of the quick-scan buttons stops the show after its dialog.
    m_view.setFn(SaleFn::QuickScanKeys, true);
    try {
        BuildQuickScanButtons();
    } catch (const TLineError&) {
        // Returning here skips InitialiseSale, so no promotions are loaded and the server timer
        // stays stopped.
        return;
    }
    BuildSpeedButtons();

    InitialiseSale();
    RefreshGrid();
    m_view.TotalCaption = QStringLiteral("Total Due");
    m_view.TotalValue = QStringLiteral("0.00");
}

void TSalesEntry::InitialiseSale()
{
    SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;

    // The brace assignment replaces the whole entry, including any refusal text, so the texts have
    // to be set after it.
    m_view.fn(SaleFn::FinishPrint) = {false, false};
    m_view.fn(SaleFn::FinishNoSlip) = {false, false};
    m_view.fn(SaleFn::FinishPrint).refusedText = kNoLinesToFinish;
    m_view.fn(SaleFn::FinishNoSlip).refusedText = kNoLinesToFinish;
    m_view.fn(SaleFn::DocumentDiscount).enabled = false;

    m_view.setFn(SaleFn::ReprintLastSale, false);
    // Two different refusals: with no last document the key answers with a text, and with one but
    // without right 530 it names the right.
    if (!g.LastDocTxTp.trimmed().isEmpty()) {
        if (sfg_GetUserAccess(kTIL, 530) == kY)
            m_view.setFn(SaleFn::ReprintLastSale, true);
        else
            m_view.fn(SaleFn::ReprintLastSale).refusedAccess = 530;
    } else {
        m_view.fn(SaleFn::ReprintLastSale).refusedText = kReprintNoDocument;
    }

    m_view.setFn(SaleFn::Surcharge, true);

    m_view.setFn(SaleFn::SelectDebtor, false);
    m_view.fn(SaleFn::SelectDebtor).refusedText = kDebtorOfTheSale;
    // Another debtor can be chosen only while a cash sale or cash return still stands on the
    // default cash account; any other document keeps the debtor it was started with.
    if ((h.TxTp == QLatin1String("POSCSH") || h.TxTp == QLatin1String("POSCSR")) && h.Account == g.DefaultCashAccount)
        m_view.setFn(SaleFn::SelectDebtor, true);

    m_view.setFn(SaleFn::ReturnsEmpties, sfg_GetTillParam(QStringLiteral("USER"), 82) == kY);
    if (!m_view.fn(SaleFn::ReturnsEmpties).enabled)
        m_view.fn(SaleFn::ReturnsEmpties).refusedText = kEmptiesNotEnabled;

    g.ImportedDocList.clear();
    sgsd_Load_QuickButtonGrid();
    clearBanner();

    su_LoadContracts();
    // The loaders show their own failures; the sale goes on without those promotions.
    if (!scp_Load_ComboPromos())
        lCanExit = false;
    svp_Clear_VarPromoGrid();
    // The load below takes no argument, so the account is handed over through the globals and must
    // be set first.
    g.VarPromoAccount = h.Account;
    if (!svp_LoadVarPromoGrid())
        lCanExit = false;

    // Seconds to milliseconds: a check every 30 seconds gives 30000.
    m_view.ServerTimerMs = su_ServerCheckSeconds() * 1000;
    startServerTimer();

    RefreshGrid();

    // Set before CaptureReset, which reads them: ApplyRights takes the quantity decimals by
    // sFunction, and the reset chooses its page by sStopCapture and the speed panel by
    // sShowSpeedButtons.
    sFunction = kNewLine;
    sStopCapture = false;
    lVoidsAvailable = false;
    sShowSpeedButtons = true;
    CaptureReset();
}

// Shuts the line functions and both number fields first and then opens what the rights allow, so a
// right that has gone takes its function with it. CaptureReset calls this with the supervisor
// lists just emptied, and Supervisor calls it after a sign-on, which is how the same code serves
// both levels.
void TSalesEntry::ApplyRights()
{
    const TDocLineGroup& line = CurrentDocument().Line;
    sLastField = 0;
    sExpressMode = false;
    sExpressQtyEntered = true;
    sExpressQtyPressed = false;
    sQuickScanSelected = false;

    m_view.fn(SaleFn::DocumentDiscount).enabled = false;
    m_view.fn(SaleFn::Surcharge).enabled = false;
    m_view.fn(SaleFn::DeliveryCharge).enabled = false;
    m_view.fn(SaleFn::ItemSearch) = {false, false};
    m_view.fn(SaleFn::ChangeLine) = {false, false};
    m_view.TotalsPage = false;
    m_view.ReturnItemsPage = false;

    // A new line has no item yet, so the company parameter gives its decimals; text that is not a
    // number gives 0. A line being changed keeps its own.
    m_view.Quantity.decimals = sFunction == kNewLine
                                   ? int(sfg_SafeStrToFloat(sfg_GetTillParam(QStringLiteral("CO"), 39).trimmed()))
                                   : line.QtyDecimal;
    for (TNumberField* f : {&m_view.Quantity, &m_view.Price}) {
        f->readOnly = true;
        f->tabStop = false;
        f->colour = kLockedColour;
    }

    const bool quantityOpen = userParamGranted(7);
    const bool priceOpen = userParamGranted(8);
    const bool changeLine = accessGranted(55);
    const bool itemSearch = userParamGranted(40);
    const bool docDiscount = accessGranted(64);
    const bool surcharge = accessGranted(81);
    const bool delivery = accessGranted(82);
    // Only an explicit "N" shuts this one; any other value leaves the state InitialiseSale chose.
    if (sfg_GetUserAccess(kTIL, 529) == QLatin1String("N")) {
        m_view.fn(SaleFn::SelectDebtor).enabled = false;
        m_view.fn(SaleFn::SelectDebtor).refusedAccess = 529;
    }

    // Without the quantity right the field stays locked, the screen runs in express mode and the
    // change-quantity function is offered instead. With it, the field itself opens and that
    // function is shut.
    if (!quantityOpen) {
        m_view.setFn(SaleFn::ChangeQuantity, true);
        sExpressMode = true;
    } else {
        m_view.Quantity.readOnly = false;
        m_view.Quantity.tabStop = true;
        m_view.Quantity.colour.clear();
        m_view.setFn(SaleFn::ChangeQuantity, false);
        sLastField = 1;
    }
    if (priceOpen) {
        m_view.Price.readOnly = false;
        m_view.Price.tabStop = true;
        m_view.Price.colour.clear();
        // Holds the last field open to entry: 0 for neither, 1 for quantity, 2 for price. Price
        // open alone also gives 2, with express mode on.
        sLastField = 2;
    }
    if (changeLine)
        m_view.setFn(SaleFn::ChangeLine, true);
    m_view.setFn(SaleFn::DeleteLine, true);
    if (itemSearch)
        m_view.setFn(SaleFn::ItemSearch, true);
    else
        m_view.fn(SaleFn::ItemSearch).refusedText = kItemSearchNotEnabled;
    const TDocHeaderGroup& h = CurrentDocument().Header;
    if (docDiscount)
        m_view.fn(SaleFn::DocumentDiscount).enabled = true;
    // A document carries one surcharge at a time; a header amount other than 0 keeps the function
    // shut here, and delivery follows the same rule.
    if (surcharge && h.Surcharge == 0)
        m_view.fn(SaleFn::Surcharge).enabled = true;
    if (delivery && h.DeliveryCharge == 0)
        m_view.setFn(SaleFn::DeliveryCharge, true);
    if (isReturn(h.TxTp)) {
        m_view.fn(SaleFn::Surcharge).visible = false;
        m_view.fn(SaleFn::DeliveryCharge).visible = false;
    }
    // A function shut for want of its right says which right when its key is pressed.
    const auto refusedFor = [this](SaleFn f, bool granted, int number) {
        m_view.fn(f).refusedAccess = granted ? 0 : number;
    };
    // A granted right records 0. A function that is shut for another reason, such as a surcharge
    // already on the document, is then not blamed on a missing right, and SayRefused falls back to
    // its text.
    refusedFor(SaleFn::ChangeLine, changeLine, 55);
    refusedFor(SaleFn::DocumentDiscount, docDiscount, 64);
    refusedFor(SaleFn::Surcharge, surcharge, 81);
    refusedFor(SaleFn::DeliveryCharge, delivery, 82);
}

// Gives up the line in entry and returns the screen to a new one. Lines already captured are not
// deleted here; only the working line, the request, the entry fields and the supervisor's rights
// go.
void TSalesEntry::CaptureReset()
{
    SysGlobals& g = Glob();
    TDocLineGroup& line = CurrentDocument().Line;
    st_Clear_Detail();
    // Emptied before ApplyRights runs, or the supervisor's rights would be counted once more for
    // the next line.
    g.SuperParamList.clear();
    g.SuperAccessList.clear();
    sgsd_Clear_Request();

    ApplyRights();
    m_view.SupervisorCaption = kSupervisorOn;
    m_view.SupervisorColour = QStringLiteral("#FFFFFF");
    m_view.SupervisorMirror = QStringLiteral("#C0C0C0");
    m_view.SupervisorText = QStringLiteral("#083772");

    m_view.QuickScanItemsEnabled = true;
    m_view.Code.enabled = true;
    m_view.Code.tabStop = true;
    m_view.Code.readOnly = false;
    m_view.Code.colour = kCodeColour;
    m_view.Code.focusColour = kCodeFocusColour;
    m_view.Code.text.clear();
    m_view.OnHandVisible = false;
    m_view.LinkCode.text.clear();
    m_view.LinkCode.visible = false;
    setQuantityField(1);
    m_view.Price.value = 0;
    // Forgets which row was being changed or merged, so the next code entered starts a new line.
    sUpdRecID = 0;
    sFunction = kNewLine;
    m_mergeRecId = 0;
    m_offerExcess = 0;

    line.Promotion = QStringLiteral("N");
    line.PromotionCode.clear();
    line.PromotionType.clear();
    line.MaxPerCust = 0;
    line.PromoNo.clear();

    // A line change that ended gives the park back.
    offerPark();
    if (sfg_GetUserAccess(kTIL, 81) == kY)
        m_view.setFn(SaleFn::Surcharge, true);
    if (sfg_GetUserAccess(kTIL, 82) == kY)
        m_view.setFn(SaleFn::DeliveryCharge, true);
    if (sfg_GetTillParam(QStringLiteral("USER"), 138) == kY && sShowSpeedButtons)
        m_view.SpeedPanel = true;

    // Three outcomes, in order of precedence: stopped capture shows the totals, empties mode shows
    // the return items, and otherwise normal capture is laid out. A stopped sale therefore shows
    // its totals even when empties mode is on.
    if (sStopCapture) {
        if (!m_view.CentrePanel) {
            m_view.CentrePanel = true;
            m_view.FunctionsPanel = false;
        }
        m_view.TotalsPage = true;
    } else if (lEmptiesMode) {
        m_view.ReturnItemsPage = true;
        m_view.Look = CaptureLook::Empties;
    } else {
        m_view.FunctionsPager = true;
        m_view.CapturePanel = true;
        m_view.TotalsPage = false;
        m_view.Look = CaptureLook::White;
        m_view.fn(SaleFn::ResetScans).visible = true;
    }

    // The code field takes focus and a waiting scan only when the capture is really in view;
    // otherwise the scan stays in its panel's field for a later reset.
    if (m_view.CentrePanel && m_view.CapturePanel && !m_view.TotalsPage) {
        focusCode();
        takePanelScans();
    }
}

// Moves a scan made in one of the side panels into the code field and enters it as if typed there.
// One scan is taken per call, in the order sub menu, quick scan, return items, and blank fields
// are passed over.
void TSalesEntry::takePanelScans()
{
    for (QString* field : {&m_view.SubMenuField, &m_view.QuickScanField, &m_view.ReturnItemsField}) {
        const QString text = field->trimmed();
        if (text.isEmpty())
            continue;
        m_view.Code.text = text;
        // Cleared before CodeEnter, so that if entering the code leads back to CaptureReset the
        // same scan is not taken twice.
        field->clear();
        CodeEnter();
        return;
    }
}

// Switches supervisor rights on and off, with the button's caption as the state: it shows
// kSupervisorOff while they are on. Switching off is a plain CaptureReset, so the line in entry is
// given up too.
void TSalesEntry::Supervisor()
{
    if (m_view.SupervisorCaption == kSupervisorOff) {
        CaptureReset();
        return;
    }
    // A declined sign-on leaves the caption, the colours and the user's own rights as they were.
    if (!ssv_Authorise(kTIL, 0, QStringLiteral("N"), QString())) {
        lCanExit = false;
        return;
    }
    lCanExit = false;
    m_view.SupervisorCaption = kSupervisorOff;
    m_view.SupervisorColour = QStringLiteral("#FF0000");
    m_view.SupervisorMirror = QStringLiteral("#FF0000");
    m_view.SupervisorText = QStringLiteral("#FFFFFF");
    ApplyRights();
    // ApplyRights has just hidden the totals page; a sale whose capture is stopped has to be put
    // back on it.
    if (sStopCapture) {
        m_view.FunctionsPager = false;
        m_view.TotalsPage = true;
    }
}

// Brings the capture back into view and then resets. While capture is stopped this goes through
// ResetScanning, which asks first because it deletes lines; otherwise only the line in entry is
// lost.
void TSalesEntry::ResetScans()
{
    if (!m_view.CentrePanel) {
        m_view.FunctionsPanel = false;
        m_view.CentrePanel = true;
        setEmptiesMode(false);
    }
    m_view.SubMenu = false;
    sShowSpeedButtons = true;
    if (sStopCapture)
        ResetScanning();
    else
        CaptureReset();
}

// Reopens a stopped sale for scanning by taking off its surcharge, delivery charge and document
// discount. Answering no also returns true, since nothing went wrong; false means that the delete
// failed.
bool TSalesEntry::ResetScanning()
{
    const bool yes = sfg_AskYesNo(kResumeSaleTitle, kResetScanningQuestion);
    lCanExit = false;
    if (!yes)
        return true;
    const SysGlobals& g = Glob();
    TDocHeaderGroup& h = CurrentDocument().Header;
    SqlBatch batch;
    const QString sql =
        QStringLiteral("DELETE FROM TempDetails WHERE CO = ? AND SourceBranch = ? AND TillNo = ? AND TxTp = ?"
                       " AND DocNo = ? AND StockCode = ?");
    // The same statement is added twice with a different stock code, limited to this till's
    // working document. One batch holds both, so they are sent together.
    batch.add(sql, {g.SessionCO, g.SessionBranch, g.SessionTillNo, h.TxTp, h.TempDocNo, sSurchargeCode});
    batch.add(sql, {g.SessionCO, g.SessionBranch, g.SessionTillNo, h.TxTp, h.TempDocNo, sDeliveryCode});
    if (!tData().til_ExecSQL(batch, true))
        return false;
    // The header amounts are zeroed only after the rows are deleted, so a failed delete leaves
    // header and lines agreeing.
    h.DocDiscount = 0;
    h.DocDiscVAT = 0;
    h.Surcharge = 0;
    // The delivery line has gone with the surcharge line: a new one may be added again.
    h.DeliveryCharge = 0;
    // Must be cleared before CaptureReset, which would otherwise return to the totals page.
    sStopCapture = false;
    RefreshGrid();
    CaptureReset();
    return true;
}

void TSalesEntry::ServerCheckTimer()
{
    // Stopped for the length of the check, so a slow check cannot be overtaken by the next tick.
    // Only a completed check starts it again, whether the server was alive or not; after a failed
    // one it stays off and the dialog is not repeated at every interval.
    stopServerTimer();
    bool alive = false;
    if (!su_Check_Server(alive)) {
        sfg_ShowSystemError(QStringLiteral("999-99"), Glob().LastErrorText, kSalesUnit,
                            QStringLiteral("timerCheckServerTimer"));
        return;
    }
    m_view.ServerAlive = alive;
    startServerTimer();
}

// Keeps the flag, the return items page and the look in step. Setting lEmptiesMode alone is enough
// only where CaptureReset follows and lays out the page.
void TSalesEntry::setEmptiesMode(bool on)
{
    lEmptiesMode = on;
    m_view.ReturnItemsPage = on;
    m_view.Look = on ? CaptureLook::Empties : CaptureLook::White;
}

// Works as a toggle: with the capture in view it swaps to the functions panel and puts the focus
// in the quick-scan field, so a scan made there still has somewhere to go. With the capture
// already hidden it goes back through CloseFunctions.
void TSalesEntry::FunctionsPanel()
{
    if (m_view.CentrePanel) {
        if (lEmptiesMode)
            setEmptiesMode(false);
        m_view.CentrePanel = false;
        m_view.FunctionsPanel = true;
        m_view.Focus = CaptureFocus::QuickScanField;
        return;
    }
    CloseFunctions();
}

void TSalesEntry::CloseFunctions()
{
    setEmptiesMode(false);
    m_view.FunctionsPanel = false;
    // Shown before the reset, which gives focus to the code field only when this panel is up.
    m_view.CentrePanel = true;
    CaptureReset();
}

void TSalesEntry::offerPark()
{
    m_view.setFn(SaleFn::ParkSales, sfg_GetUserAccess(kTIL, 531) == kY);
    if (!m_view.fn(SaleFn::ParkSales).enabled)
        m_view.fn(SaleFn::ParkSales).refusedAccess = 531;
}

// Does not reset the capture, so a line in entry survives the switch.
void TSalesEntry::EmptiesMode() { setEmptiesMode(!lEmptiesMode); }

void TSalesEntry::CloseReturnItems()
{
    setEmptiesMode(false);
    m_view.GridEnabled = true;
}

// Ends a scan made in a side panel. The text is left in its field on purpose: once the centre
// panel is up, CaptureReset calls takePanelScans, which carries it to the code field. A scan of
// "600123" in the quick-scan field thus travels through the reset into CodeEnter; a blank field
// changes nothing.
void TSalesEntry::PanelScanEnter(CaptureFocus field)
{
    const QString* text = field == CaptureFocus::SubMenuField       ? &m_view.SubMenuField
                          : field == CaptureFocus::ReturnItemsField ? &m_view.ReturnItemsField
                                                                    : &m_view.QuickScanField;
    if (text->trimmed().isEmpty())
        return;
    if (field == CaptureFocus::SubMenuField)
        m_view.SubMenu = false;
    setEmptiesMode(false);
    m_view.FunctionsPanel = !smallScreen();
    m_view.CentrePanel = true;
    CaptureReset();
}

void TSalesEntry::FunctionMenu()
{
    m_view.SubMenu = false;
    m_view.SalesrepPicker = false;
    m_view.FunctionMenuWidth = 230;
    m_view.FunctionMenu = true;
}

void TSalesEntry::CloseFunctionMenu()
{
    m_view.fn(SaleFn::SelectDebtor).enabled = true;
    m_view.fn(SaleFn::SelectSalesrep).enabled = true;
    m_view.FunctionMenu = false;
    m_view.CentrePanel = true;
    // Cleared ahead of the reset, so that it lays out normal capture and not the return items.
    lEmptiesMode = false;
    CaptureReset();
}

// Answers the key of a shut function. A missing right comes before the plain text, so with access
// number 530 the security dialog names "TIL [530]" even if a text is also set. With neither, the
// key stays silent.
void TSalesEntry::SayRefused(SaleFn f)
{
    const int accessNo = m_view.fn(f).refusedAccess;
    if (accessNo <= 0) {
        if (!m_view.fn(f).refusedText.isEmpty())
            sfg_ShowInformation(m_view.fn(f).refusedText);
        return;
    }
    Glob().AccessCheckText = QStringLiteral("UserGroup/User Access : [TIL] ") + QString::number(accessNo);
    sfg_ShowSecurityAccess(QStringLiteral("TIL [%1]").arg(accessNo), kSalesUnit, QStringLiteral("SayRefused"), 0);
}

// Opens the drawer from the function menu. The menu closes and the capture resets only after the
// drawer has been kicked; a refused right or a failed kick leaves the menu open.
void TSalesEntry::OpenTillDraw()
{
    Glob().AccessCheckText = QStringLiteral("UserGroup/User Access : [TIL] 532");
    if (!sfgen_CheckUserAccess(kTIL, 532, QStringLiteral("Y"))) {
        lCanExit = false;
        return;
    }
    if (!ss_KickDraw()) {
        lCanExit = false;
        sfg_ShowSystemError(QStringLiteral("999-99"), Glob().LastErrorText, kSalesUnit,
                            QStringLiteral("btnOpenDrawClick"));
        return;
    }
    m_view.fn(SaleFn::SelectDebtor).enabled = true;
    m_view.fn(SaleFn::SelectSalesrep).enabled = true;
    m_view.FunctionMenu = false;
    m_view.CentrePanel = true;
    setEmptiesMode(false);
    CaptureReset();
}

namespace {
void runViewer(const std::function<void()>& viewer, const QString& caption)
{
    // An empty std::function tests as false; calling one would throw.
    if (viewer)
        viewer();
    else
        sfg_ShowNotAvailable(caption);
}
} // namespace

void TSalesEntry::ViewComboGrids()
{
    // Held off while the viewer runs, so a server check and its error dialog do not come up in the
    // middle of it.
    stopServerTimer();
    lCanExit = false;
    runViewer(hooks().viewComboGrids, QStringLiteral("Combo Promotion Grids"));
    startServerTimer();
}

void TSalesEntry::ViewVariantGrid()
{
    stopServerTimer();
    lCanExit = false;
    runViewer(hooks().viewVariantGrid, QStringLiteral("View Variant Promotion Grid"));
    startServerTimer();
}

// Differs from OpenTillDraw in what follows a successful kick: the panels are left alone and the
// capture is not reset, so a line in entry stays as it was.
void TSalesEntry::KickDraw()
{
    // The key of "Open Till Draw" answers as the button does: a supervisor for "S", and a
    // refusal that names the right.
    Glob().AccessCheckText = QStringLiteral("UserGroup/User Access : [TIL] 532");
    if (!sfgen_CheckUserAccess(kTIL, 532, QStringLiteral("Y"))) {
        lCanExit = false;
        return;
    }
    if (!ss_KickDraw()) {
        lCanExit = false;
        sfg_ShowSystemError(QStringLiteral("999-99"), Glob().LastErrorText, kSalesUnit,
                            QStringLiteral("acKickDrawExecute"));
    }
}

} // namespace till
