/*
 * Carries out the sales screen's function keys for discounts, charges, price checks, imports,
 * debtors, viewers, re-prints and value-added services. A typical handler checks that the action
 * is possible, opens a screen through a hook with the server check paused, then writes the answer
 * into CurrentDocument() and m_view. Hooks may be unset, so each is tested first and the cashier
 * is told when its screen is not available. Handlers that change the sale finish with RefreshGrid
 * and mostly CaptureReset, so that grid and capture fields match the document again. The two
 * charges go one step further, through chargeAdded, and start the finishing of the sale.
 */
#include "sales/SalesEntry.h"

#include "core/DebtorReads.h"
#include "core/NotInBuild.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/CustomerReads.h"
#include "documents/DocRenumber.h"
#include "documents/DocTotals.h"
#include "print/SysPrintControl.h"
#include "sales/ParkImportHooks.h"
#include "stock/StockEntry.h"
#include "stock/SysVariantPromo.h"
#include "sales/ValueAddedServices.h"

namespace till {

namespace {
const QString kTIL = QStringLiteral("TIL");
const QString kY = QStringLiteral("Y");
const QString kOK = QStringLiteral("OK");

// Only an exact "Y" switches the platform on; a blank or any other value leaves the loyalty steps
// out.
bool loyaltyPlatformOn() { return sfg_GetTillParam(QStringLiteral("CO"), 93) == kY; }

// Stops the server check while another screen is up and starts it again however it ends.
struct ServerTimerPause {
    // The destructor sets the flag to true without remembering what it was before. A pause nested
    // inside another would therefore restart the check while the outer screen is still open, so
    // keep one per call path.
    explicit ServerTimerPause(TSalesView& view) : v(view) { v.ServerTimerRunning = false; }
    ~ServerTimerPause() { v.ServerTimerRunning = true; }
    TSalesView& v;
};
} // namespace

// Builds, for example, "[A100] - Smith". With the loyalty platform on and a card number on the
// document, kRewardsMember and the cardholder's name follow; a card number of blanks only counts
// as no card.
void TSalesEntry::setCustomerBanner(const QString& account, const QString& name)
{
    m_view.Customer = QStringLiteral("[") + account + QStringLiteral("] - ") + name;
    TDocLoyaltyGroup& loyalty = CurrentDocument().Loyalty;
    if (loyaltyPlatformOn() && !loyalty.CardholderNumber().trimmed().isEmpty())
        m_view.Customer += kRewardsMember + loyalty.CardholderName();
}

// ---- document discount, surcharge and delivery charge ----

void TSalesEntry::btnDocDiscountClick()
{
    // A reference, not a copy: the values set below go straight into the open document, and
    // RefreshGrid and the request work on the same header.
    TDocHeaderGroup& h = CurrentDocument().Header;
    lCanExit = false;
    if (!ssl_SalesScreenHooks().documentDiscount) {
        sfg_ShowNotAvailable(QStringLiteral("Document Discount"));
        return;
    }
    // The earlier discount is taken off and the grid refreshed before the request is filled, so
    // the new discount is not worked out on top of the old one. This comes after the hook test, so
    // a missing screen leaves the existing discount alone.
    h.DocDiscount = 0;
    h.DocDiscVAT = 0;
    RefreshGrid();
    TDocDiscountInput request;
    request.Account = h.Account;
    request.TxTp = h.TxTp;
    request.SubTotal = h.TotalExcl;
    request.VATTotal = h.TotalVAT;
    request.Total = h.TotalIncl;
    request.Profit = h.Profit;
    TDocDiscountResult answer;
    {
        ServerTimerPause pause(m_view);
        answer = ssl_SalesScreenHooks().documentDiscount(request);
    }
    // Any answer but "OK" leaves the document with no discount at all: the one it had before the
    // key was pressed is not put back. Capture is stopped only while a discount stands.
    if (answer.xReturn == kOK) {
        h.DocDiscount = answer.NDocDisc;
        h.DocDiscVAT = answer.NDocDiscVAT;
        sStopCapture = true;
    } else {
        h.DocDiscount = 0;
        h.DocDiscVAT = 0;
        sStopCapture = false;
    }
    RefreshGrid();
    CaptureReset();
}

// The common ending of both charges, called only once the charge line has been added. Hiding the
// button keeps the same charge from being chosen twice, and clickFinish comes last so that
// finishing starts with the grid refreshed and capture reset.
void TSalesEntry::chargeAdded(SaleFn charge)
{
    sStopCapture = true;
    m_view.fn(charge).visible = false;
    RefreshGrid();
    CaptureReset();
    if (clickFinish)
        clickFinish();
}

void TSalesEntry::btnSurchargeClick()
{
    TDocHeaderGroup& h = CurrentDocument().Header;
    // Only a total of exactly zero is turned away here; a negative total goes on.
    if (h.TotalIncl == 0) {
        sfg_ShowInformation(kNothingToCharge.arg(QStringLiteral("surcharge")));
        return;
    }
    lCanExit = false;
    if (sSurchargeCode.trimmed().isEmpty()) {
        Glob().ErrorExtraText = QStringLiteral("Branch Parameter [138]");
        sfg_ShowSystemError(QStringLiteral("002T-033"), QStringLiteral("Surcharge Stock Item NOT DEFINED"), kSalesUnit,
                            QStringLiteral("btnSurcharge"));
        return;
    }
    // The test for an existing surcharge comes first, so a sale that already has one ends here
    // without a question.
    if (h.Surcharge != 0 || !sfg_AskYesNo(QStringLiteral("Apply Surcharge"), QStringLiteral("Apply a Surcharge")))
        return;
    // Emptied first because the text decides below whether a warning is shown; an old error left
    // in it would be reported as the reason for this failure.
    Glob().LastErrorText.clear();
    if (!sgsd_Add_SurchargeLine()) {
        // The line writer has shown a failed write; a refused charge item says why here.
        if (!Glob().LastErrorText.isEmpty())
            sfg_ShowWarning(Glob().LastErrorText);
        // Back to zero so that a failed attempt does not count as an existing surcharge and the
        // cashier can press the key again.
        h.Surcharge = 0;
        RefreshGrid();
        CaptureReset();
        return;
    }
    chargeAdded(SaleFn::Surcharge);
}

void TSalesEntry::btnDeliveryChargeClick()
{
    TDocHeaderGroup& h = CurrentDocument().Header;
    if (h.TotalIncl == 0) {
        sfg_ShowInformation(kNothingToCharge.arg(QStringLiteral("delivery charge")));
        return;
    }
    lCanExit = false;
    if (sDeliveryCode.trimmed().isEmpty()) {
        Glob().ErrorExtraText = QStringLiteral("Branch Parameter [139]");
        sfg_ShowSystemError(QStringLiteral("002T-034"), QStringLiteral("Delivery Charge Stock Item NOT DEFINED"),
                            kSalesUnit, QStringLiteral("btnDeliveryCharge"));
        return;
    }
    // One delivery charge per sale: a header amount other than zero ends the key silently, before
    // the amount screen opens.
    if (h.DeliveryCharge != 0)
        return;
    if (!ssl_SalesScreenHooks().deliveryCharge) {
        sfg_ShowNotAvailable(QStringLiteral("Delivery Charge"));
        return;
    }
    TDeliveryChargeResult answer;
    {
        ServerTimerPause pause(m_view);
        answer = ssl_SalesScreenHooks().deliveryCharge();
    }
    if (answer.xReturn != kOK)
        return;
    // As with the surcharge, cleared so that only a reason given by this attempt can be shown.
    Glob().LastErrorText.clear();
    if (!sgsd_Add_DeliveryLine(answer.xDeliveryCharge)) {
        if (!Glob().LastErrorText.isEmpty())
            sfg_ShowWarning(Glob().LastErrorText);
        RefreshGrid();
        CaptureReset();
        return;
    }
    // Kept until reset scanning takes the line away again, so no second charge is offered.
    h.DeliveryCharge = CurrentDocument().Line.PriceIncl;
    chargeAdded(SaleFn::DeliveryCharge);
}

// ---- price check ----

void TSalesEntry::btnPriceCheckClick()
{
    lCanExit = false;
    if (!ssl_SalesScreenHooks().priceCheck) {
        sfg_ShowNotAvailable(QStringLiteral("PRICE CHECK"));
        return;
    }
    TPriceCheckResult answer;
    {
        ServerTimerPause pause(m_view);
        answer = ssl_SalesScreenHooks().priceCheck(CurrentDocument().Header.PriceCat);
    }
    if (!answer.xSellItem)
        return;
    // The link code wins over the stock code when it is not blank. The choice is placed in the
    // capture field and CodeEnter run, so the item takes the same path as a code entered there.
    m_view.Code.text = answer.xLinkCode.trimmed().isEmpty() ? answer.xStockCode : answer.xLinkCode;
    CodeEnter();
}

// ---- import, recall ----

void TSalesEntry::btnImportDocumentClick()
{
    const TParkImportHooks& park = ssl_ParkImportHooks();
    lCanExit = false;
    if (!park.importDocuments) {
        sfg_ShowNotAvailable(QStringLiteral("Import Documents"));
        return;
    }
    TDocHeaderGroup& h = CurrentDocument().Header;
    {
        // The inner block ends the pause as soon as the import screens close, so the server check
        // is running again during the refresh below. No result comes back from the hook, so the
        // steps that follow run whatever was done there.
        ServerTimerPause pause(m_view);
        park.importDocuments(h.TxTp);
    }
    // The Esc that may close the import screens stays theirs: the screen's next Esc answers.
    lCanExit = true;
    if (loyaltyPlatformOn())
        setCustomerBanner(h.Account, h.Name);
    // The total shown is now the imported document's, not a change given before.
    sPoleDisplayChange = 0;
    RefreshGrid();
    st_UpdateHeaderTotals();
    st_Clear_Detail();
    m_view.setFn(SaleFn::FinishPrint, true);
    if (sExpressMode && sfg_GetTillParam(QStringLiteral("USER"), 7) != QLatin1String("H"))
        m_view.fn(SaleFn::ChangeQuantity).visible = true;
    // Tested before the flag is cleared further down; clearing it first would reset capture after
    // a quick scan as well.
    if (!sQuickScanSelected)
        CaptureReset();
    m_view.AbortCaption = QStringLiteral("ABORT");
    m_view.fn(SaleFn::SelectDebtor) = {false, false, 0, kDebtorAfterLines};
    sQuickScanSelected = false;
    m_view.OnPromotion = false;
}

void TSalesEntry::btnImportParkSaleClick()
{
    const TParkImportHooks& park = ssl_ParkImportHooks();
    lCanExit = false;
    // Both hooks are needed before the picker opens, since a sale that was picked but could not be
    // recalled would be of no use.
    if (!park.pickParkedSale || !park.recallParkedSale) {
        sfg_ShowNotAvailable(QStringLiteral("Import a Parked Sale"));
        return;
    }
    // Not in an inner block, so the server check stays paused through the picker, the recall, an
    // error message and the refresh, until the method returns.
    ServerTimerPause pause(m_view);
    QString txTp, docNo;
    // The Esc that may close the picker stays the picker's: the screen's next Esc answers.
    const bool picked = park.pickParkedSale(txTp, docNo);
    lCanExit = true;
    if (!picked)
        return;
    QString reason;
    if (!park.recallParkedSale(txTp, docNo, reason)) {
        sfg_ShowSystemError(QStringLiteral("002T-054"), reason, kSalesUnit, QStringLiteral("btnImportParkSaleClick"));
        return;
    }
    // The banner takes the account and name from the globals for the imported document, not from
    // the open header as btnImportDocumentClick does.
    if (loyaltyPlatformOn())
        setCustomerBanner(Glob().ImportedDocAccount, Glob().ImportedDocName);
    // The total shown is now the recalled sale's, not a change given before.
    sPoleDisplayChange = 0;
    RefreshGrid();
    m_view.FunctionMenu = false;
    m_view.CentrePanel = true;
    st_Clear_Detail();
    m_view.setFn(SaleFn::FinishPrint, true);
    CaptureReset();
}

// ---- debtor ----

void TSalesEntry::btnSelectDebtorClick()
{
    SysGlobals& g = Glob();
    // Emptied before the access check, so a refused or cancelled selection leaves no earlier
    // debtor in these fields.
    sAccount.clear();
    sName.clear();
    lCanExit = false;
    g.AccessCheckText = QStringLiteral("UserGroup/User Access : [TIL] 529");
    if (!sfgen_CheckUserAccess(kTIL, 529, kY))
        return;
    if (!SelectDebtor())
        return;
    if (sAccount.trimmed().isEmpty())
        return;
    // Two different outcomes: a false return is a failed read and is shown, while a good read with
    // found still false means no such account and ends quietly. Either way the open document has
    // not been touched here.
    bool found = false;
    if (!su_ReadDebMst(sAccount, found)) {
        sfg_ShowSystemError(QStringLiteral("002T-044"), g.LastErrorText, kSalesUnit,
                            QStringLiteral("btnSelectDebtorClick"));
        return;
    }
    if (!found)
        return;
    su_ReadDebMstFields();
    su_LoadContracts();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    // The promotion account must be set from the header, after the debtor's fields are read, and
    // before the promotion grid is cleared and loaded again; otherwise the load would start with
    // the previous account.
    g.VarPromoAccount = h.Account;
    svp_Clear_VarPromoGrid();
    svp_LoadVarPromoGrid();
    m_view.Customer = QStringLiteral("[") + h.Account + QStringLiteral("] - ") + h.Name;
    // A card already on the document is kept. Without one, the loyalty details are cleared and the
    // card is asked for, if a capture handler is set.
    if (loyaltyPlatformOn() && CurrentDocument().Loyalty.CardholderNumber().trimmed().isEmpty()) {
        st_Clear_Loyalty();
        if (captureLoyaltyCard)
            captureLoyaltyCard();
    }
    CloseFunctionMenu();
}

// Fills sAccount and sName and returns true for every answer except "CANCEL". True therefore does
// not promise an account, which is why btnSelectDebtorClick still tests for a blank one.
bool TSalesEntry::SelectDebtor()
{
    if (!ssl_SalesScreenHooks().pickDebtor) {
        sfg_ShowNotAvailable(QStringLiteral("Select Debtor"));
        return false;
    }
    TDebtorPick pick;
    {
        ServerTimerPause pause(m_view);
        pick = ssl_SalesScreenHooks().pickDebtor();
    }
    if (pick.xReturn == QLatin1String("CANCEL"))
        return false;
    sAccount = pick.xAccount;
    sName = pick.xName;
    return true;
}

// ---- viewers ----

void TSalesEntry::acPriceGridExecute()
{
    // Works on the item now in capture, not on a grid row; the two descriptions are passed empty.
    // For a line already on the sale, acViewPriceGridExecute is used.
    const TDocLineGroup& line = CurrentDocument().Line;
    if (line.StockCode.trimmed().isEmpty()) {
        sfg_ShowInformation(kNoItemInCapture);
        return;
    }
    lCanExit = false;
    if (!ssl_SalesScreenHooks().viewPriceGrid) {
        sfg_ShowNotAvailable(QStringLiteral("Selling Price Grid"));
        return;
    }
    ServerTimerPause pause(m_view);
    ssl_SalesScreenHooks().viewPriceGrid(TPriceGridItemView{line.StockCode, line.LinkCode, QString(), QString()});
}

void TSalesEntry::acViewPriceGridExecute()
{
    if (m_view.Rows.isEmpty()) {
        sfg_ShowInformation(kNoLineForPriceGrid);
        return;
    }
    // Starts at the first row and moves to the one whose recId equals CurrentRecId, so a current
    // id that matches no row still shows the first. The empty test above is what makes constFirst
    // allowed.
    const TGridRow* row = &m_view.Rows.constFirst();
    for (const TGridRow& r : m_view.Rows)
        if (r.recId == m_view.CurrentRecId)
            row = &r;
    lCanExit = false;
    if (!ssl_SalesScreenHooks().viewPriceGrid) {
        sfg_ShowNotAvailable(QStringLiteral("Selling Price Grid"));
        return;
    }
    const QSqlRecord& rec = row->record;
    ServerTimerPause pause(m_view);
    ssl_SalesScreenHooks().viewPriceGrid(TPriceGridItemView{
        rec.value(QStringLiteral("StockCode")).toString(), rec.value(QStringLiteral("LinkCode")).toString(),
        rec.value(QStringLiteral("Description1")).toString(), rec.value(QStringLiteral("Description2")).toString()});
}

void TSalesEntry::ViewParameterGrid()
{
    lCanExit = false;
    if (!ssl_SalesScreenHooks().viewParameters) {
        sfg_ShowNotAvailable(QStringLiteral("View Paramater Grid"));
        return;
    }
    // Unlike the price grid viewers, this one is opened without pausing the server check.
    ssl_SalesScreenHooks().viewParameters();
}

// ---- re-print, grid ----

void TSalesEntry::btnLastPrintClick()
{
    const SysGlobals& g = Glob();
    // Blank means there is no last document to print again, so the key does nothing.
    const QString txTp = g.LastDocTxTp.trimmed();
    if (txTp.isEmpty())
        return;
    lCanExit = false;
    QString question;
    // The wording follows the document type: POSCSH with number 1234 asks "Print CASH SALE : 1234
    // ?".
    if (txTp == QLatin1String("POSCSH"))
        question = QStringLiteral("Print CASH SALE : ");
    else if (txTp == QLatin1String("POSCSR"))
        question = QStringLiteral("Print CASH RETURN : ");
    else if (txTp == QLatin1String("POSASL"))
        question = QStringLiteral("Print ACCOUNT SALE : ");
    else if (txTp == QLatin1String("POSART"))
        question = QStringLiteral("Print ACCOUNT RETURN : ");
    if (!question.isEmpty())
        question += g.LastDocNo + QStringLiteral(" ?");
    if (!sfg_AskYesNo(QStringLiteral("RE-Print Slip"), question))
        return;
    // A copy of a stored sale: printed as a re-print whatever the last print left, and the
    // next sale's own slip is not one.
    sp_ReprintDocument(g.LastDocTxTp, g.LastDocNo);
    PrintCtl().PrintIsReprint = false;
}

void TSalesEntry::ChangeGridFontSize()
{
    lCanExit = false;
    bool answered = false;
    const QString text = sfg_AskText(QStringLiteral("Change Grid Font Size"), QStringLiteral("Font Size"),
                                     QString::number(m_view.GridFontSize), answered);
    if (!answered)
        return;
    // Only whole numbers above zero are taken: " 14 " gives 14, while "12.5", "0", "-3" and an
    // empty text are refused and the present size stays.
    bool whole = false;
    const int size = text.trimmed().toInt(&whole);
    if (!whole || size <= 0) {
        sfg_ShowWarning(QStringLiteral("'%1' is not a valid integer value").arg(text));
        return;
    }
    m_view.GridFontSize = size;
}

void TSalesEntry::acRenumLinesExecute()
{
    lCanExit = false;
    // Set before the renumbering, so the line column stays visible even when that fails;
    // sTitleLines and the move of the focus to the grid follow only on success.
    m_view.LineColumnShown = true;
    if (!st_ReNum_DetailLines()) {
        sfg_ShowSystemError(QStringLiteral("002T-045"),
                            QStringLiteral("Failed to re-number detail lines.\r") + Glob().LastErrorText, kSalesUnit,
                            QStringLiteral("acRenumLinesExecute"));
        return;
    }
    sTitleLines = true;
    RefreshGrid();
    m_view.Focus = CaptureFocus::Grid;
}

// ---- value-added services ----

bool TSalesEntry::OpenValueAddedServices()
{
    CaptureReset();
    lCanExit = false;
    std::unique_ptr<TValueAddedServicesScreen> screen = svas_CreateValueAddedServices();
    // A starting value other than "OK", so a screen closed without setting an answer is not taken
    // for a completed one.
    screen->xReturn = QStringLiteral("START");
    {
        ServerTimerPause pause(m_view);
        screen->ShowModal();
    }
    if (screen->xReturn == kOK) {
        sIsVASSale = true;
        lCanExit = false;
        m_view.setFn(SaleFn::FinishPrint, true);
    }
    // Refreshed whatever the answer was. The method returns true in either case, so a caller
    // learns from sIsVASSale, not from the result, whether a service was taken.
    RefreshGrid();
    return true;
}

} // namespace till
