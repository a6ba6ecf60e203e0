/*
 * Runs one tender from opening to close over the current document's header. show() resets the
 * state, lays out the fields and sets up a cash device; the field, note, card, wallet and voucher
 * handlers then change the shared amounts, recompute the totals and may start an acceptance.
 * accept() checks the amounts, settles rounding and change, fills the header and has
 * CheckCapturedPayments() store the payment rows. A refused step offers ACCEPT again, so an
 * acceptance can run more than once for one sale, and several members remember what an earlier
 * attempt already did. closing() ends the device session and reverses a redemption that was not
 * accepted.
 */
#include "tender/Tender.h"

#include "core/Connectivity.h"
#include "core/DataUTIL.h"
#include "core/DebtorReads.h"
#include "core/NotInBuild.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/StoreOutcome.h"
#include "core/TillStatus.h"
#include "core/UnsyncedCommits.h"
#include "documents/CurrentDocument.h"
#include "documents/DocTotals.h"
#include "documents/DocVoids.h"
#include "documents/SysTempFiles.h"
#include "tender/TenderDispatch.h"

#include <QScopeGuard>
#include <optional>

namespace till {

namespace {
// Amounts are compared after this rounding, so tiny binary fractions do not make two equal sums
// differ.
double round2(double v) { return sfg_RoundValue(2, v); }
QString param(const char* code, int no) { return sfg_GetTillParam(QString::fromLatin1(code), no).trimmed(); }
bool yes(const QString& v) { return v.trimmed() == QLatin1String("Y"); }
TDocHeaderGroup& header() { return CurrentDocument().Header; }
TDocLoyaltyGroup& loyalty() { return CurrentDocument().Loyalty; }

// Why the acceptance does not go on; ACCEPT is offered again on the way out.
struct AcceptGuard {
    // Refers to the caller's flag. The destructor clears it on every way out of the scope, so an
    // early return cannot leave the tender locked as running.
    bool& running;
    explicit AcceptGuard(bool& r) : running(r) { running = true; }
    ~AcceptGuard() { running = false; }
};

// Return-side document types, on which wallets may be refused.
bool returnSide(const QString& txTp)
{
    static const QStringList kReturns{QStringLiteral("POSCSR"), QStringLiteral("POSART"), QStringLiteral("DEBPMR"),
                                      QStringLiteral("POSLPR"), QStringLiteral("POSLBR"), QStringLiteral("POSLER")};
    for (const QString& t : kReturns)
        if (txTp.compare(t, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

// One object for the whole process. CheckCapturedPayments() leaves its monitor row here when the
// completion is waiting for it.
TAcceptanceForCompletion& tender_AcceptanceForCompletion()
{
    static TAcceptanceForCompletion left;
    return left;
}

TTender::TTender() = default;
// When show() held the monitor row back and no acceptance wrote or took it over, it is written
// here, so a tender that was left still gets its row.
TTender::~TTender()
{
    if (m_tenderMonitorHeld)
        writeMonitor(QStringLiteral("TENDER"), QStringLiteral("N"));
}

void TTender::notify()
{
    if (changed)
        changed();
}

// Needs both the company parameter and the session's loyalty setting; some steps below test the
// parameter alone.
bool TTender::loyaltyOn() const { return param("CO", 93) == QLatin1String("Y") && yes(Glob().LoyaltyUse); }

QString TTender::fieldCode(TenderField f) const { return layout[f].code; }

// An empty code never matches, so a field without a code is not taken for one.
bool TTender::tenderCodeIs(TenderField f, const QString& code) const { return !code.isEmpty() && fieldCode(f) == code; }

// The held flag is cleared before the write, so the destructor does not write the opening row a
// second time.
void TTender::writeMonitor(const QString& process, const QString& cardFlag)
{
    m_tenderMonitorHeld = false;
    const TDocHeaderGroup& h = header();
    su_Write_Monitor2(process, cardFlag, {h.TxTp, h.TempDocNo, h.Tendered, h.TenderChange});
}

// acceptBody() runs this through a scope guard on its way out. A commit that included the monitor
// row has emptied the batch by then.
void TTender::writePendingMonitor() { su_Write_Monitor2Alone(m_pendingMonitor); }

// Prepares the screen in a fixed order: parameters and totals, tender types, a cleared state, the
// layout, then the devices. The devices come after the layout because their callbacks change it
// and the amounts.
void TTender::show()
{
    SysGlobals& g = Glob();
    TDocHeaderGroup& h = header();
    xReturn = QStringLiteral("START");
    closeTimerStarted = false;
    if (clearStatus)
        clearStatus();
    sMaxTender = kMaxOverTender;
    if (param("CO", 93) == QLatin1String("Y")) {
        sDocNo.clear();
        xDocNo.clear();
        sSection.clear();
        rejectSaveYourChange = false;
        // Forgets the answer of an earlier redemption, so closing() does not take it for one made
        // in this tender.
        sRedeemStatusCode = QStringLiteral("0");
    }
    // On the sales screen's finish without a device, the row saying the tender is open
    // commits with the acceptance, which says more.
    if (TTenderHeaderFromLines::held() && !cashUnit && !recycler)
        m_tenderMonitorHeld = true;
    else
        writeMonitor(QStringLiteral("TENDER"), QStringLiteral("N"));
    bool isNumber = false;
    const int unit = param("CO", 63).toInt(&isNumber);
    // Text that is not a number, zero and negative values all become 0, which switches cash
    // rounding off. A value of 5 is kept as 5.
    sCentRoundParam = isNumber && unit > 0 ? unit : 0;
    roundingCaption = sCentRoundParam > 0 ? kRoundingCaptionUnit.arg(sCentRoundParam) : kRoundingCaption;
    layBye = h.TxTp == QLatin1String("POSLBS");
    transactionLabel = layBye ? kLaybyeLabel : h.TxTpDesc;
    minimumDeposit = layBye ? h.Deposit : 0;
    sTotalDue = round2(h.TotalIncl);
    QList<TTenderType> types;
    // Without tender types the method stops before any field or device is set up, and accept()
    // does nothing while fieldsShown is false.
    fieldsShown = GetTenderTypes(types);
    if (!fieldsShown) {
        CalculateTendered();
        notify();
        return;
    }
    amounts = {};
    sTendered = sBalance = sChange = 0;
    changeShown = 0;
    sLastField.clear();
    h.CardsCaptured = 0;
    h.WalletsCaptured = 0;
    roundingVisible = false;
    // These members carry facts from one acceptance attempt to the next within a sale: dispatched
    // rows, saved change and moved redemption. They must start empty, or the last sale's figures
    // would count in this one.
    m_dispatched.clear();
    m_savedChange = 0;
    m_redeemInVouchers = 0;
    m_rowsHeld = false;
    TTenderLayoutInput in;
    in.types = types;
    in.profile = g.UserProfile;
    in.txTp = h.TxTp;
    in.cardTerminalUsed = param("BRANCH", 41) == QLatin1String("Y");
    in.cardTerminalConfigured =
        !g.CardTerminal.DeviceID.trimmed().isEmpty() && g.CardTerminal.Status.trimmed() == QLatin1String("Y");
    in.creditVoucherReturns = param("USER", 25) == QLatin1String("Y");
    in.cashDeviceActive = g.CashDeviceActive == QLatin1String("Y");
    in.cashCollectActive = g.CashCollectActive == QLatin1String("Y");
    in.loyaltyOn = loyaltyOn();
    in.loyaltyBalance = loyalty().TotalAvailableBalance();
    in.totalDue = sTotalDue;
    layout = SetupTenderFields(in);
    fieldOrder = layout.fieldOrder;
    sLastField = layout.lastField;
    // When a return can go back through one field only, that field starts with the whole total: a
    // return of 150.00 opens with 150.00 in it.
    if (layout.singleReturnField)
        amounts[layout.returnField] = sTotalDue;
    acceptCashEnabled = layout.acceptCashVisible;
    acceptCardsEnabled = layout.acceptCardsVisible;
    acceptWalletsEnabled = layout.acceptWalletsVisible;
    redeemVouchersEnabled = layout.redeemVouchersVisible;
    acceptEnabled = true;
    if (in.cashDeviceActive) {
        cashUnit = std::make_unique<TTenderCashUnit>();
        cashUnit->xTxTp = xTxTp;
        cashUnit->txTp = h.TxTp;
        cashUnit->statusMessage = [this](const QString& kind, const QString& text) {
            if (status)
                status(kind, text);
        };
        // CalculateTendered() may change sTotalDue, so it runs once with the device's figure
        // first. A POSCSR then takes the resulting total as its cash amount, and the second run
        // brings the tendered sum and the balance in line with that.
        cashUnit->cashAmount = [this](double value) {
            amounts[TenderField::Cash] = value;
            CalculateTendered();
            if (header().TxTp == QLatin1String("POSCSR"))
                amounts[TenderField::Cash] = sTotalDue;
            CalculateTendered();
            notify();
        };
        // The device may replace the total due; the new figure counts from the next calculation.
        cashUnit->totalDue = [this](double value) { sTotalDue = value; };
        cashUnit->changed = [this] {
            // A lost connection offers Accept Cash, so that the next press initialises again.
            if (cashUnit->acceptCashShown) {
                layout.acceptCashVisible = true;
                acceptCashEnabled = cashUnit->acceptCashEnabled;
            }
            notify();
        };
        cashUnit->setUp();
    }
    if (in.cashCollectActive) {
        recycler = std::make_unique<TTenderRecycler>(*this);
        // Both the document's type and the caller's xTxTp are looked at, since either can mark the
        // payment as a DEBPMR.
        const bool moneyOut =
            h.TxTp == QLatin1String("POSCSR") || h.TxTp == QLatin1String("DEBPMR") || xTxTp == QLatin1String("DEBPMR");
        recycler->setUp(moneyOut);
    }
    CalculateTendered();
    notify();
    if (layout.hasFocusField && focus)
        focus(layout.focusField);
}

// Only stores the rounded amount. The totals stay as they were until CalculateTendered() runs.
void TTender::setAmount(TenderField f, double value) { amounts[f] = round2(value); }

// The member hides the free function of the same name, hence the qualified call. The total due is
// written back as well as read, while sChange is left for acceptBody() to work out.
void TTender::CalculateTendered()
{
    const TTenderTotals t = ::till::CalculateTendered(amounts, sTotalDue, layBye, minimumDeposit);
    sTotalDue = t.totalDue;
    sTendered = t.tendered;
    sBalance = t.balance;
}

// Returns false when the amount breaks a limit, and the focus goes back to the field. True means
// only that the field may be left: an acceptance started here may still have been refused.
bool TTender::leaveField(TenderField f, bool enterKey)
{
    if (clearStatus)
        clearStatus();
    const bool cardCutBack = sfg_GetUserAccess(QStringLiteral("TIL"), 69) == QLatin1String("Y");
    const TFieldLimit limit = CheckFieldLimit(f, amounts[f], sTotalDue, Glob().UserProfile, cardCutBack);
    // The corrected value is stored before the error is looked at, so a refused field can already
    // show the amount the limit allows.
    if (limit.setValue)
        amounts[f] = limit.value;
    if (!limit.error.isEmpty()) {
        CalculateTendered();
        notify();
        if (status)
            status(QStringLiteral("Error"), limit.error);
        if (focus)
            focus(f);
        return false;
    }
    CalculateTendered();
    notify();
    // Leaving the last field starts the acceptance whatever the balance. Cash does so only when
    // left without Enter and with nothing more to pay.
    const bool last = !sLastField.isEmpty() && fieldCode(f) == sLastField;
    if (last || (f == TenderField::Cash && !enterKey && sBalance <= 0))
        accept();
    return true;
}

// Moving to one of these fields ends the recycler's intake, so cash does not keep coming in while
// another tender is entered. Cash and the voucher fields leave it running, and so does a running
// acceptance.
void TTender::enterField(TenderField f)
{
    switch (f) {
    case TenderField::Cheques:
    case TenderField::CreditCards:
    case TenderField::Transfers:
    case TenderField::Wallets:
    case TenderField::Tender1:
    case TenderField::Tender2:
    case TenderField::Tender3:
    case TenderField::Tender4:
        if (recycler && !m_accepting)
            recycler->endIntake(true);
        break;
    default:
        break;
    }
}

// Without a recycler there is nothing to end, which counts as success. Callers stop when this
// returns false.
bool TTender::endRecyclerIntake() { return !recycler || recycler->endIntake(true); }

// Adds the note to the cash already entered: with 50 in the field, the 100 button makes 150. The
// acceptance starts by itself once the balance is zero or less.
void TTender::noteButton(int rands)
{
    if (!layout.notesEnabled)
        return;
    CalculateTendered();
    amounts[TenderField::Cash] = round2(amounts[TenderField::Cash] + rands);
    CalculateTendered();
    notify();
    if (sBalance <= 0)
        accept();
}

void TTender::payBalance(TenderField focused)
{
    // Only these five fields can take the balance, and a hidden or read-only one is left alone.
    // The user tenders and the voucher fields are not served by this button.
    const TTenderFieldLayout& l = layout[focused];
    const bool allowed = focused == TenderField::Cash || focused == TenderField::Cheques ||
                         focused == TenderField::Transfers ||
                         ((focused == TenderField::CreditCards || focused == TenderField::Wallets) && !l.readOnly);
    if (!allowed || !l.visible || l.readOnly)
        return;
    // What was typed so far counts; the fields are not left to press the button.
    CalculateTendered();
    // The balance is added to what the field holds: 30.00 entered with 70.00 still open becomes
    // 100.00. A negative balance lowers the field in the same way.
    amounts[focused] = round2(amounts[focused] + sBalance);
    // Pending events may change the amounts, so the totals are calculated again afterwards and not
    // taken from before.
    if (processEvents)
        processEvents();
    CalculateTendered();
    notify();
    if (sBalance <= 0)
        accept();
}

// For refusals found before anything is written or paid. Showing the text and offering ACCEPT
// again belong together, because acceptBody() disables the button at its start.
void TTender::refuse(const QString& text)
{
    if (status)
        status(QStringLiteral("Error"), text);
    acceptEnabled = true;
    notify();
}

// A limit of 0 means no cheques at all, not unlimited cheques. With a limit of 500.00, a cheque of
// 500.00 passes and one of 500.01 is refused. Each failure shows its own message, so the caller
// adds none.
bool TTender::Verify_Cheque_Limit()
{
    TDocHeaderGroup& h = header();
    double limit = 0;
    if (!su_GetChequeLimit(h.Account, limit)) {
        sfg_ShowSystemError(QStringLiteral("999-99"), Glob().LastErrorText, kTenderScreenUnit,
                            QStringLiteral("Verify_Cheque_Limit"));
        return false;
    }
    h.ChequeLimit = limit;
    if (limit == 0) {
        sfg_ShowSystemError(QStringLiteral("003T-009"), kNoChequeLimit, kTenderScreenUnit,
                            QStringLiteral("Verify_Cheque_Limit"));
        return false;
    }
    if (round2(amounts[TenderField::Cheques]) > round2(limit)) {
        sfg_ShowSystemError(QStringLiteral("003T-010"),
                            kChequeLimitOver + QLatin1Char('\n') + kChequeLimitIs + QString::asprintf("%10.2f", limit),
                            kTenderScreenUnit, QStringLiteral("Verify_Cheque_Limit"));
        return false;
    }
    return true;
}

void TTender::accept()
{
    // A key or a device event while an acceptance runs changes nothing.
    if (m_accepting || !acceptEnabled || !fieldsShown)
        return;
    {
        // The inner block ends the guard before the screen is closed below, so closing does not
        // run with the acceptance still marked as running.
        AcceptGuard guard(m_accepting);
        acceptBody();
        m_rowsHeld = false;
    }
    // A CANCEL inside the acceptance (a change the device cannot pay) closes once it is done.
    if (m_closeAfterAccept) {
        // Cleared before the hook is called, so that one cancel asks for one close.
        m_closeAfterAccept = false;
        if (closeScreen)
            closeScreen();
    }
}

// The plain checks come first, then rounding and change, the device payout, and the payment rows
// last. Each failure sets acceptEnabled again; after success it stays false, so the same tender
// cannot be accepted twice.
void TTender::acceptBody()
{
    TDocHeaderGroup& h = header();
    TDocLoyaltyGroup& loy = loyalty();
    if (clearStatus)
        clearStatus();
    acceptEnabled = false;
    // An earlier attempt may have left rounding in the header, so it is cleared before the checks
    // can return.
    h.RoundingDown = 0;
    h.RoundingUp = 0;
    sChange = 0;
    notify();
    const bool loyal = loyaltyOn();
    CalculateTendered();
    // This check and the ones down to the cheque limit come before any payout, saved change or
    // stored row, so a refusal here leaves nothing to undo.
    if (const QString fault = tender_CheckTenderAmounts(amounts, sTotalDue); !fault.isEmpty())
        return refuse(fault);
    const QString totalRefusal = tender_CheckTenderedTotal({sTotalDue, sTendered, sBalance}, h.TxTp, minimumDeposit,
                                                           loyal && h.TxTp == QLatin1String("POSWLD"));
    if (!totalRefusal.isEmpty())
        return refuse(totalRefusal);
    const QString cap =
        CheckTenderCaps(amounts, sTotalDue, sfg_GetUserAccess(QStringLiteral("TIL"), 87) != QLatin1String("N"));
    if (!cap.isEmpty())
        return refuse(cap);
    // Verify_Cheque_Limit() has already told the cashier why, so this path skips refuse() and its
    // text.
    if (amounts[TenderField::Cheques] > 0 && param("CO", 25) == QLatin1String("Y") && !Verify_Cheque_Limit()) {
        acceptEnabled = true;
        return notify();
    }
    TCentsRounding rounding;
    // Only cash is rounded to the cent unit. A sale paid wholly by other tenders keeps a rounding
    // of zero.
    if (sCentRoundParam > 0 && amounts[TenderField::Cash] > 0)
        rounding = ApplyCentsRounding(sCentRoundParam, amounts[TenderField::Cash], sTotalDue, sTendered);
    const bool roundChangeUp = param("CO", 2) == QLatin1String("N");
    // The upward part is dropped from the header here, and the flag passed below lets the change
    // calculation take the setting into account.
    if (roundChangeUp)
        rounding.up = 0;
    h.RoundingDown = rounding.down;
    h.RoundingUp = rounding.up;
    roundingDownShown = rounding.down;
    roundingUpShown = rounding.up;
    roundingVisible = rounding.down != 0 || rounding.up != 0;
    if (!layBye)
        sChange = tender_ChangeAfterRounding(sTendered, sTotalDue, rounding, roundChangeUp);
    // Keeps the change before any of it is saved, because the header's cash must leave out all of
    // it and not just the part handed out.
    m_wholeChange = sChange;
    loy.SaveYourChangeAmount() = 0;
    m_rowsHeld = false;
    const bool loadsChange =
        !layBye && loyal && loy.AllowLoadFunds().compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
    // Change the platform already took for this sale (an earlier attempt, an earlier tender)
    // is neither offered nor loaded again: it stays saved, and the change must cover it.
    double savedBefore = m_savedChange;
    if (loadsChange) {
        if (!tender_ReadPayments(m_heldRows)) {
            sfg_ShowSystemError(QStringLiteral("003T-036"), Glob().LastErrorText, kTenderScreenUnit,
                                QStringLiteral("btnAcceptClick"));
            acceptEnabled = true;
            return notify();
        }
        m_rowsHeld = true;
        // The saved amount may be known from this tender or from the stored rows, so the larger
        // figure is used.
        savedBefore = std::max(savedBefore, tender_SavedChange(m_heldRows));
    }
    // With 15.00 already saved, an attempt that now gives only 12.00 in change is refused, since
    // the saved amount could not come out of it.
    if (savedBefore > 0 && round2(sChange) < round2(savedBefore)) {
        m_rowsHeld = false;
        return refuse(kChangeAlreadySaved.arg(QString::number(savedBefore, 'f', 2)));
    }
    if (savedBefore > 0 || (loadsChange && sChange > 0)) {
        if (savedBefore > 0) {
            loy.SaveYourChangeAmount() = round2(savedBefore);
        } else {
            // The cashier reads the change due while the customer decides.
            changeShown = round2(sChange);
            notify();
            if (askingSaveChange)
                askingSaveChange(true);
            // The guard takes the prompt down however the block is left.
            const auto asked = qScopeGuard([this] {
                if (askingSaveChange)
                    askingSaveChange(false);
            });
            const TSaveChangeAnswer saved =
                tender_LoyaltyScreens().SaveYourChange(sChange, loy.SaveYourChangeThreshold());
            rejectSaveYourChange = saved.xRejectSYC;
            // No more than the change can be saved: an answer of 60.00 on change of 50.00 counts
            // as 50.00.
            loy.SaveYourChangeAmount() = round2(std::min(saved.SaveYourChangeAmount, sChange));
            // Remembered at once, because a later step may still fail; the next attempt then
            // reuses this amount without asking again.
            if (loy.SaveYourChangeAmount() > 0)
                m_savedChange = loy.SaveYourChangeAmount();
        }
        if (loy.SaveYourChangeAmount() > 0) {
            // What is saved is not handed out; the change is what is left.
            sChange = std::max(0.0, round2(sChange - loy.SaveYourChangeAmount()));
            // The rounding worked out for the full change is dropped once part of it is saved.
            // TenderChange is set again below from the reduced sChange.
            h.TenderChange = 0;
            h.RoundingDown = 0;
            h.RoundingUp = 0;
            roundingDownShown = roundingUpShown = 0;
        }
    }
    // A lay-by gives no change, so everything tendered becomes the deposit.
    if (layBye)
        h.Deposit = sTendered;
    h.TenderChange = round2(sChange);
    h.Tendered = sTendered;
    // Without a device to wait for, the payment rows follow at once: the monitor row commits
    // with them; otherwise it is written now, before the device pays out.
    m_pendingMonitor = SqlBatch();
    // Covers each return from here on: a monitor row that no commit has taken is still written
    // alone, even when the acceptance fails. The batch must be reset before this point, or a row
    // from an earlier attempt could go out.
    const auto monitorAlone = qScopeGuard([this] { writePendingMonitor(); });
    if (cashUnit || recycler) {
        writeMonitor(QStringLiteral("CHANGE"), QStringLiteral("N"));
    } else {
        m_tenderMonitorHeld = false;
        // This form collects the row in the batch instead of writing it, so that
        // CheckCapturedPayments() can commit it together with the payments.
        su_Write_Monitor2(m_pendingMonitor, QStringLiteral("CHANGE"), QStringLiteral("N"),
                          {h.TxTp, h.TempDocNo, h.Tendered, h.TenderChange});
    }
    changeShown = h.TenderChange;
    // With no rounding, 200.00 cash on a sale of 150.00 gives 50.00 change. If 20.00 of that is
    // saved, the customer gets 30.00, yet the header's cash is 150.00, because the whole change is
    // taken off.
    h.Cash = round2(amounts[TenderField::Cash] - m_wholeChange);
    h.Cheques = amounts[TenderField::Cheques];
    h.CreditCards = amounts[TenderField::CreditCards];
    h.Vouchers = amounts[TenderField::Vouchers];
    h.Transfers = amounts[TenderField::Transfers];
    h.Wallets = amounts[TenderField::Wallets];
    h.TenderAmount1 = amounts[TenderField::Tender1];
    h.TenderAmount2 = amounts[TenderField::Tender2];
    h.TenderAmount3 = amounts[TenderField::Tender3];
    h.TenderAmount4 = amounts[TenderField::Tender4];
    h.Tendered = sTendered;
    notify();
    if (cashUnit) {
        if (cashUnit->sCGMode != 0 || cashUnit->payoutStarted()) {
            // A failed payout ends the attempt before any payment row is written. Change saved
            // earlier stays remembered for the next one.
            if (!cashUnit->payout(h.TenderChange, amounts[TenderField::Cash], h.DocNo, sCentRoundParam)) {
                acceptEnabled = true;
                return notify();
            }
        }
        // The log records what the unit took in or paid out: without a payout call it did neither.
        if (loy.SaveYourChangeAmount() == 0 && !m_logWritten && cashUnit->payoutStarted()) {
            // A POSCSR is logged as O, a POSCSH or DEBPMT as I. Other document types leave this
            // empty and write no log.
            QString tranType;
            if (h.TxTp == QLatin1String("POSCSR"))
                tranType = QStringLiteral("O");
            else if (h.TxTp == QLatin1String("POSCSH") || h.TxTp == QLatin1String("DEBPMT"))
                tranType = QStringLiteral("I");
            // Keeps the result of the write: a logged payout is not logged again on a later
            // attempt, while a failed write can be tried again.
            if (!tranType.isEmpty())
                m_logWritten = cg_WriteLog(tranType, h.TxTp, h.DocNo, amounts[TenderField::Cash]);
        }
    }
    // The recycler must finish with the change before the payment rows are stored; if it does not,
    // the attempt ends here.
    if (recycler && !recycler->GCIProccessChange()) {
        acceptEnabled = true;
        return notify();
    }
    if (loyal || param("CO", 93) == QLatin1String("Y")) {
        if (loy.LoyaltyRedeemedAmount() > 0) {
            // A redeemed amount counts only with status 200. Otherwise it is set to zero, so
            // nothing later stores it as paid.
            if (sRedeemStatusCode != QLatin1String("200")) {
                loy.LoyaltyRedeemedAmount() = 0;
            } else {
                // The redeemed points move into the voucher field once.
                m_redeemInVouchers = round2(m_redeemInVouchers + amounts[TenderField::InfAmount]);
                amounts[TenderField::Vouchers] =
                    round2(amounts[TenderField::Vouchers] + amounts[TenderField::InfAmount]);
                amounts[TenderField::InfAmount] = 0;
                h.Vouchers = amounts[TenderField::Vouchers];
            }
        }
        // A number of 0 is not passed on, so xDocNo keeps what it had.
        if (sDocNo != QLatin1String("0"))
            xDocNo = sDocNo;
    }
    if (!CheckCapturedPayments()) {
        acceptEnabled = true;
        return notify();
    }
    xReturn = QStringLiteral("OK");
    // closing() reads this mark: with it set, a redemption belongs to an accepted sale and is not
    // reversed.
    sSection = QStringLiteral("btnAccept");
    closeTimerStarted = true;
    notify();
}

// Plans the payment writes from the header, compares them with the rows already stored, and
// commits the difference. It first tries one commit with the monitor row and header totals, then
// the payment rows alone. False means the acceptance must not complete, though rows may already be
// stored.
bool TTender::CheckCapturedPayments()
{
    TDocHeaderGroup& h = header();
    TDocLoyaltyGroup& loy = loyalty();
    const TUserProfile& profile = Glob().UserProfile;
    const double syc = loy.SaveYourChangeAmount();

    TTenderPaymentPlan plan;
    // These are taken before the redemption is moved to a user tender below. With vouchers of
    // 50.00 that include 30.00 redeemed, EmptyVouchers is 50.00, while plan.Vouchers later becomes
    // 20.00 and the mapped tender 30.00.
    plan.EmptyCheques = h.Cheques;
    plan.EmptyCreditCards = h.CreditCards;
    // The voucher field holds store vouchers (and a redemption moved into it); the rows of
    // cashback the platform took are never emptied with it.
    plan.EmptyVouchers = h.Vouchers;
    plan.EmptyWallets = h.Wallets;
    plan.EmptyTenderAmount = {h.TenderAmount1, h.TenderAmount2, h.TenderAmount3, h.TenderAmount4};
    for (int n = 1; n <= 4; ++n) {
        plan.TenderCode[size_t(n - 1)] = profile.tenderType(n);
        const QString forms[] = {profile.TenderForm1, profile.TenderForm2, profile.TenderForm3, profile.TenderForm4};
        plan.TenderForm[size_t(n - 1)] = forms[n - 1];
    }

    // The redemption is reported under the user tender the branch maps to the loyalty code.
    const QString loyaltyCode = param("CO", 95);
    if (param("CO", 93) == QLatin1String("Y") && yes(Glob().LoyaltyUse) && loy.LoyaltyRedeemedAmount() > 0 &&
        sRedeemStatusCode == QLatin1String("200") && !loyaltyCode.isEmpty()) {
        // The four header columns pair with branch parameters 10 to 13, and the first one whose
        // code matches takes the redemption. Without a match the amount stays in the vouchers.
        double* columns[] = {&h.TenderAmount1, &h.TenderAmount2, &h.TenderAmount3, &h.TenderAmount4};
        for (int n = 0; n < 4; ++n)
            if (loyaltyCode.compare(param("BRANCH", 10 + n), Qt::CaseInsensitive) == 0) {
                *columns[n] = loy.LoyaltyRedeemedAmount();
                // Taken off the vouchers as it enters the user tender, so the total over all
                // tenders stays the same.
                h.Vouchers = round2(h.Vouchers - loy.LoyaltyRedeemedAmount());
                break;
            }
    }

    plan.Cheques = h.Cheques;
    plan.CreditCards = h.CreditCards;
    plan.Vouchers = h.Vouchers;
    plan.Wallets = h.Wallets;
    plan.TenderAmount = {h.TenderAmount1, h.TenderAmount2, h.TenderAmount3, h.TenderAmount4};
    plan.SaveYourChangeAmount = syc;
    plan.CardholderNumber = loy.CardholderNumber();
    plan.CardholderName = loy.CardholderName();
    plan.DispatchedRows = m_dispatched;

    // Every write of the acceptance commits together or not at all.
    QList<TTenderPaymentRow> rows;
    if (m_rowsHeld) {
        // Nothing between the acceptance's read and here writes payment rows.
        rows = m_heldRows;
        m_rowsHeld = false;
    } else if (!tender_ReadPayments(rows)) {
        sfg_ShowSystemError(QStringLiteral("003T-036"), Glob().LastErrorText, kTenderScreenUnit,
                            QStringLiteral("CheckCapturedPayments"));
        return false;
    }
    // The document's payment group is copied before the build and put back after it, on failure
    // too, so planning the rows does not alter the document.
    const TDocPaymentGroup payment = CurrentDocument().Payment;
    SqlBatch batch;
    const bool built = tender_BuildPaymentWrites(plan, rows, batch);
    CurrentDocument().Payment = payment;
    if (!built) {
        if (status)
            status(QStringLiteral("Error"), Glob().LastErrorText);
        return false;
    }
    // A cash tender on the sales screen's finish writes working and status rows only, and the
    // completion's durable commit follows at once. Anything a peer approved, or a device
    // paid, is written durably.
    const bool completionFollows = TTenderHeaderFromLines::held() && !cashUnit && !recycler && rows.isEmpty() &&
                                   m_dispatched.isEmpty() && round2(plan.Cheques) == 0 &&
                                   round2(plan.CreditCards) == 0 && round2(plan.Vouchers) == 0 &&
                                   round2(plan.Wallets) == 0 && syc == 0 && round2(loy.LoyaltyRedeemedAmount()) == 0;
    // With no payment rows to write either, the completion takes the monitor row and stores the
    // header's tender figures from the document: this acceptance writes nothing.
    TAcceptanceForCompletion& forCompletion = tender_AcceptanceForCompletion();
    // The handover needs a completion that is waiting and has not been given a monitor row yet.
    // The exchange empties the pending batch, so the scope guard in acceptBody() does not write
    // the row as well. The checks further down are not needed, because cheques, cards, vouchers
    // and wallets are all zero here.
    if (completionFollows && batch.isEmpty() && forCompletion.awaited && !forCompletion.pending) {
        forCompletion.pending = true;
        forCompletion.monitor = std::exchange(m_pendingMonitor, SqlBatch());
        return true;
    }
    // The monitor row, and for a caller whose working header is its lines' totals the header
    // with its tender amounts, commit with the payment rows. Should that not commit, the rows
    // are written on their own as before and the monitor row after them.
    SqlBatch joint = m_pendingMonitor;
    // The payment statements follow the monitor row, and the header's totals are added last if the
    // caller's header allows it.
    joint.append(batch);
    // When it cannot, the caller's own header write follows.
    const bool headerAdded = TTenderHeaderFromLines::held() && st_AddHeaderTotals(joint);
    // The completion that follows carries this commit to the disk.
    std::optional<TUnsyncedCommits> unsynced;
    if (completionFollows)
        unsynced.emplace();
    // The payment rows say whether they landed: a COMMIT reported failed may have stored them,
    // and writing them again would double them.
    const TStoreMark mark = tender_PaymentWritesMark(rows, batch);
    // Used when it is unclear whether the rows were stored. It writes nothing more and returns
    // false; a later attempt reads the payment rows again and plans from what is really there.
    const auto notKnown = [this] {
        const QString told = kPaymentRowsNotKnown + Glob().LastErrorText;
        sfg_ShowWarning(told);
        if (status)
            status(QStringLiteral("Error"), told);
        return false;
    };
    bool written = false;
    // Joint is larger only when a monitor row or header totals were added. If not, the payment
    // rows go straight to the write below.
    if (joint.statements().size() > batch.statements().size()) {
        const TStoreOutcome jointly =
            batch.isEmpty() ? (tData().til_ExecSQL(joint, false) ? TStoreOutcome::Stored : TStoreOutcome::NotStored)
                            : sfg_StoreMarked(joint, mark, false);
        if (jointly == TStoreOutcome::Stored) {
            written = true;
            // Emptied because the row is now stored; otherwise the scope guard would write it a
            // second time.
            m_pendingMonitor = SqlBatch();
            if (headerAdded)
                st_HeaderTotalsCommitted();
        } else if (jointly == TStoreOutcome::NotKnown) {
            // The unsynced scope ends before the warning is shown, so it is not held open while
            // the cashier reads it.
            unsynced.reset();
            return notKnown();
        }
    }
    // The fallback below must not run in the unsynced scope, so that ends here, whatever became of
    // the joint commit.
    unsynced.reset();
    if (!written) {
        // Reached when there was no joint commit or it certainly stored nothing. With no payment
        // rows to write this counts as stored, and a monitor row still pending is left to the
        // scope guard.
        const TStoreOutcome alone = batch.isEmpty() ? TStoreOutcome::Stored : sfg_StoreMarked(batch, mark, true);
        if (alone == TStoreOutcome::NotKnown)
            return notKnown();
        if (alone != TStoreOutcome::Stored) {
            if (status)
                status(QStringLiteral("Error"), kPaymentRowsNotWritten);
            return false;
        }
    }
    // The captured figures are set only once the rows are stored. A tender of zero leaves its
    // figure untouched.
    if (h.Cheques > 0)
        h.ChequesCaptured = h.Cheques;
    if (h.CreditCards > 0)
        h.CardsCaptured = h.CreditCards;
    if (h.Wallets > 0)
        h.WalletsCaptured = h.Wallets;

    if (h.Cheques > 0 && round2(h.ChequesCaptured) != round2(h.Cheques)) {
        sfg_ShowWarning(kChequesNotCaptured);
        return false;
    }
    if (h.CreditCards > 0 && round2(h.CardsCaptured) != round2(h.CreditCards)) {
        sfg_ShowWarning(kCardsNotCaptured);
        return false;
    }
    if (h.Wallets > 0 && round2(h.WalletsCaptured) != round2(h.Wallets)) {
        sfg_ShowWarning(kWalletsNotCaptured);
        return false;
    }
    // Each tender kind's rows must add up to its header amount.
    if (h.Cheques > 0 && !st_CheckPaymentRecords(QStringLiteral("CHEQUES"), h.Cheques))
        return false;
    // These checks run after the commit, so a mismatch stops the acceptance without taking the
    // rows back; the next attempt plans from them.
    if (h.CreditCards > 0 && !st_CheckPaymentRecords(QStringLiteral("CARDS"), h.CreditCards))
        return false;
    // The voucher amount no longer includes a redemption that was moved to a user tender above, so
    // only what is left must match.
    if (h.Vouchers > 0 && !st_CheckPaymentRecords(QStringLiteral("VOUCHERS"), h.Vouchers))
        return false;
    if (h.Wallets > 0 && !st_CheckPaymentRecords(QStringLiteral("WALLETS"), h.Wallets))
        return false;
    return true;
}

void TTender::cancel()
{
    TDocHeaderGroup& h = header();
    // Cash taken in by the unit is cancelled for everything except a POSCSR.
    if (cashUnit && h.TxTp != QLatin1String("POSCSR") && amounts[TenderField::Cash] > 0 && cashUnit->sCGMode != 0)
        cashUnit->cancelAllCash();
    // If the recycler cannot cancel its cash, the tender stays open and xReturn keeps its value.
    if (recycler && !recycler->cancelCash())
        return;
    xReturn = QStringLiteral("ABORT");
    // Closing now would pull the screen away under acceptBody(). accept() sees the flag once its
    // guard has ended and closes then.
    if (m_accepting) {
        m_closeAfterAccept = true;
        return;
    }
    if (closeScreen)
        closeScreen();
}

// Returning false keeps the tender open: the recycler would not end its session, or the payment
// rows could not be read.
bool TTender::closing()
{
    TDocHeaderGroup& h = header();
    TDocLoyaltyGroup& loy = loyalty();
    // The device's session ends first: a refused close must not reverse a redemption twice.
    if (recycler && !recycler->closeSession())
        return false;
    // A redemption is reversed only when it succeeded with status 200 and the tender is closing
    // without an acceptance. If its rows cannot be read, the close is refused, so the redemption
    // is not silently left standing.
    if (param("CO", 93) == QLatin1String("Y") && yes(Glob().LoyaltyUse) && sSection != QLatin1String("btnAccept") &&
        sRedeemStatusCode == QLatin1String("200")) {
        QList<TTenderPaymentRow> rows;
        bool found = false;
        if (!Read_TempPayments(rows, found))
            return false;
        if (found) {
            TRedeemReversalRequest request;
            request.BaseURL = loy.LoyaltySys211;
            request.XUsername = loy.LoyaltySys212;
            request.XPassword = loy.LoyaltySys213;
            request.XPlatformType = loy.LoyaltySys214;
            request.CO = Glob().SessionCO;
            request.Branch = Glob().SessionBranch;
            request.DocNo = loy.LoyaltyDocNo();
            request.TxTp = h.TxTp;
            request.Amount = sTotalDue;
            request.DeviceId = h.TillNo;
            request.OperatorName = Glob().SessionCashierName;
            Process_RedeemReversals(rows, request);
        }
    }
    if (cashUnit)
        cashUnit->unhook();
    sSection.clear();
    return true;
}

// Gives the reason a function key has nothing to offer. The cards key tests in order: not among
// the user's tenders, no terminal used at the branch, and otherwise a terminal that is not set up.
// An unlisted key gives an empty text.
QString TTender::whyNotOffered(int functionKey) const
{
    const bool isReturn = header().TxTp == QLatin1String("POSCSR");
    switch (functionKey) {
    case 2:
        return kNoCashDevice;
    case 3:
        if (!layout[TenderField::CreditCards].visible && !layout.singleReturnField)
            return kNotATenderOfTheUser.arg(QStringLiteral("Cards"));
        if (param("BRANCH", 41) != QLatin1String("Y"))
            return kNoCardTerminalUsed;
        return kNoCardTerminalSetUp;
    case 4:
        return kNotATenderOfTheUser.arg(QStringLiteral("Wallets"));
    case 5:
        if (isReturn && layout.singleReturnField)
            return kNoVoucherRefunds;
        return kNotATenderOfTheUser.arg(QStringLiteral("Vouchers"));
    default:
        return {};
    }
}

void TTender::acceptCash()
{
    if (!acceptCashEnabled)
        return;
    // A recycler takes precedence over the cash unit and does not touch the button's state here.
    if (recycler) {
        recycler->acceptCash();
        return;
    }
    if (!cashUnit)
        return;
    // Switched off while the unit works, so a second press during the call returns at the top.
    acceptCashEnabled = false;
    notify();
    cashUnit->acceptCash();
    acceptCashEnabled = true;
    notify();
}

// Links the charge to the payment row the dialog stored, for the plan's DispatchedRows. If the
// last row was 41 and only 42 is new, 42 gets the charge; with 42 and 43 both new, neither does. A
// failed read records nothing.
void TTender::trackNewRows(const QString& payCode, int lastBefore, double charged)
{
    QList<TTenderPaymentRow> rows;
    if (!tender_ReadPayments(rows))
        return;
    QList<int> fresh;
    for (const TTenderPaymentRow& r : rows)
        if (r.PayCode == payCode && r.RecID > lastBefore)
            fresh << r.RecID;
    // One new row is this payment's own; anything else stays a row of unknown charge.
    if (fresh.size() == 1)
        m_dispatched.insert(fresh.first(), round2(charged));
}

// Needs its own access right and an OK from the dialog; otherwise no amount changes. No stored row
// is linked to the charge on this path.
bool TTender::ProcessOfflinePED()
{
    if (!sfgen_CheckUserAccess(QStringLiteral("TIL"), 90, QStringLiteral("N")))
        return false;
    const TCardPaymentAnswer a = tender_CardScreens().ProcessOfflinePED(sBalance, 0);
    if (a.xReturn != QLatin1String("OK"))
        return false;
    amounts[TenderField::CreditCards] = round2(a.xAmount + a.xCashback);
    CalculateTendered();
    notify();
    // Cashback is money to hand out, so with a recycler its cash step starts right after the card.
    if (a.xCashback != 0 && recycler)
        acceptCash();
    return true;
}

bool TTender::ProcessCardPayment()
{
    const SysGlobals& g = Glob();
    // For two issuers the host is tried first. If it cannot be reached, the payment goes to the
    // offline dialog before a CARD monitor row is written.
    const QString issuer = g.CardTerminal.Issuer.trimmed();
    if (issuer == QLatin1String("TJ") && !sfg_CheckUrlReachable(g.CardTerminal.HostAddress.trimmed()))
        return ProcessOfflinePED();
    if (issuer == QLatin1String("NEDBANK") && !sfg_CheckUrlReachable(param("BRANCH", 108)))
        return ProcessOfflinePED();
    writeMonitor(QStringLiteral("CARD"), QStringLiteral("Y"));
    int lastBefore = 0;
    // Must be read before the dialog opens, because trackNewRows() knows the new row by its higher
    // number.
    tender_LastPaymentRecID(QStringLiteral("CR"), lastBefore);
    Glob().LastErrorText.clear();
    const TCardPaymentAnswer a = tender_CardScreens().ProcessCardPayment(header().TxTp, sBalance, 0);
    if (a.xReturn == QLatin1String("OK")) {
        // Cashback is part of what the card was charged: 80.00 with 20.00 cashback adds 100.00 to
        // the card field.
        const double charged = round2(a.xAmount + a.xCashback);
        amounts[TenderField::CreditCards] = round2(amounts[TenderField::CreditCards] + charged);
        trackNewRows(QStringLiteral("CR"), lastBefore, charged);
        CalculateTendered();
        notify();
        if (a.xCashback != 0 && recycler)
            acceptCash();
        return true;
    }
    // Only FAILED leads to the offline dialog, and the failed attempt's error text is cleared
    // first. For other answers the text is kept, and acceptCards() shows it.
    if (a.xReturn.compare(QLatin1String("FAILED"), Qt::CaseInsensitive) == 0) {
        Glob().LastErrorText.clear();
        return ProcessOfflinePED();
    }
    return false;
}

void TTender::acceptCards()
{
    if (!acceptCardsEnabled || m_accepting)
        return;
    acceptCardsEnabled = false;
    notify();
    // The cash intake must end before the balance is read, or more cash could change the amount
    // the card is asked for.
    if (!endRecyclerIntake()) {
        acceptCardsEnabled = true;
        return notify();
    }
    CalculateTendered();
    // A negative balance leaves nothing for a card to pay. A balance of zero still goes on.
    if (sBalance < 0) {
        acceptCardsEnabled = true;
        return notify();
    }
    if (param("BRANCH", 41) != QLatin1String("Y"))
        return;
    Glob().LastErrorText.clear();
    if (ProcessCardPayment()) {
        // accept() returns nothing, so xReturn tells below whether the acceptance went through.
        accept();
        // A card that paid part of the sale leaves the rest to another card.
        if (xReturn != QLatin1String("OK")) {
            acceptCardsEnabled = true;
            notify();
        }
        return;
    }
    // The dialog is shown only when a reason was left behind; an attempt that ended without an
    // error text stays silent.
    const QString reason = Glob().LastErrorText.trimmed();
    if (!reason.isEmpty())
        sfg_ShowInformation(QStringLiteral("003T-013\n") + kCardProcessingError + QStringLiteral("\n\n") + reason);
    // Nothing was paid: the cashier may try again.
    acceptCardsEnabled = true;
    notify();
}

// Adds to the wallets already taken, so several wallets can share one sale. On any answer but OK
// the amounts stay as they were.
bool TTender::OpenWalletPayment()
{
    int lastBefore = 0;
    tender_LastPaymentRecID(QStringLiteral("WL"), lastBefore);
    const TWalletAnswer a = tender_LoyaltyScreens().OpenWalletPayment(header().TxTp, xWalletType, sBalance);
    if (a.xReturn != QLatin1String("OK"))
        return false;
    amounts[TenderField::Wallets] = round2(amounts[TenderField::Wallets] + a.xAmount);
    trackNewRows(QStringLiteral("WL"), lastBefore, a.xAmount);
    CalculateTendered();
    notify();
    return true;
}

void TTender::acceptWallets()
{
    if (!acceptWalletsEnabled || m_accepting)
        return;
    if (!endRecyclerIntake())
        return;
    CalculateTendered();
    if (clearStatus)
        clearStatus();
    // Only an explicit N refuses wallets on returns; a blank parameter allows them.
    if (returnSide(header().TxTp) && param("BRANCH", 180) == QLatin1String("N")) {
        if (status)
            status(QStringLiteral("Error"), kNotAllowedWalletReturns);
        return;
    }
    // The wallet dialog opens only if the sale is not overpaid, and the acceptance starts only if
    // the wallet paid.
    if (sBalance >= 0 && OpenWalletPayment())
        accept();
}

void TTender::redeemVouchers()
{
    if (!redeemVouchersEnabled || m_accepting)
        return;
    if (!endRecyclerIntake())
        return;
    CalculateTendered();
    const TRedeemAnswer a = tender_LoyaltyScreens().RedeemVouchers(sTotalDue, sBalance, sTendered);
    // A visit that redeemed or reversed hands back what the sale's redeem rows now hold, 0 included.
    if (a.xInfAmount > 0 || a.xRedeemStatusCode == QLatin1String("200")) {
        // Set and not added, because the answer is the sale's whole redemption so far. A reversal
        // that leaves 0 therefore clears the earlier amount.
        amounts[TenderField::InfAmount] = round2(a.xInfAmount);
        loyalty().LoyaltyRedeemedAmount() = round2(a.xInfAmount);
        sRedeemStatusCode = a.xRedeemStatusCode;
        // If 30.00 was moved into the vouchers earlier and the visit reports 30.00, it now stands
        // in InfAmount, and keeping it here would count it twice. Without such a report, store
        // vouchers of 20.00 and the moved 30.00 make 50.00 below.
        m_redeemInVouchers = 0;
    }
    // The dialog hands back the store vouchers only; a redemption an earlier acceptance moved
    // into the field stays in it.
    amounts[TenderField::Vouchers] = round2(a.xVouchers + m_redeemInVouchers);
    CalculateTendered();
    notify();
    if (a.xParkSale) {
        // Parking closes the screen without an acceptance, and xParkSale tells the caller why.
        xParkSale = true;
        if (closeScreen)
            closeScreen();
    }
}

} // namespace till
