/*
 * Runs the cash recycler for the tender screen: it opens the device, takes in cash, pays out
 * change and closes the session. setUp arms the inventory timer, whose tick opens the device and
 * fills the levels; acceptCash then starts the intake, and statusTick copies the inserted money
 * into the cash field until the total is covered and the tender is accepted. GCIProccessChange
 * pays from the device, while endIntake, cancelCash and closeSession stop what is running. The
 * timer members are only flags, and sCashInStarted and sChangeStarted record what the device has
 * already done. Device replies and errors pass through the shared state returned by gci().
 */
#include "tender/TenderRecycler.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "recycler/CashRecycler.h"
#include "tender/Tender.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace till {

namespace {
const QString kUnit = QStringLiteral("WQM003T");

// Rounds instead of truncating, because 0.29 * 100 is slightly below 29 in floating point and a
// plain cast would give 28.
qint64 cents(double amount) { return std::llround(amount * 100); }

// The position of a face value in the denomination table, which is also its position in the
// levels; -1 when the table does not hold it.
int levelIndex(int faceCents)
{
    for (size_t i = 0; i < kRecyclerDenominations.size(); ++i)
        if (kRecyclerDenominations[i] == faceCents)
            return int(i);
    return -1;
}

// Blank or non-numeric text gives 0, the same as a real "0". Where the difference matters the
// caller has to test the text itself, as statusTick does for the status.
int intText(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}
} // namespace

// Overwrites only the denominations the reply names; the others keep their earlier level. If a
// face value occurs more than once, the last occurrence stands.
void tender_FillRecyclerLevels(const QDomElement& response, TRecyclerLevels& levels)
{
    for (QDomElement cash = response.firstChildElement(); !cash.isNull(); cash = cash.nextSiblingElement()) {
        if (cash.localName() != QLatin1String("Cash") ||
            cash.attribute(QStringLiteral("type")).trimmed() == QLatin1String("3"))
            continue;
        for (QDomElement d = cash.firstChildElement(); !d.isNull(); d = d.nextSiblingElement()) {
            if (d.localName() != QLatin1String("Denomination"))
                continue;
            const int fv = intText(d.attribute(QStringLiteral("fv")));
            // A face value of 0 also stands for an attribute that is missing or unreadable, and is
            // skipped without a look at the table.
            const int i = fv == 0 ? -1 : levelIndex(fv);
            if (i < 0)
                continue;
            levels[size_t(i)].text = gci_Child(d, QStringLiteral("Piece")).text().trimmed();
            bool ok = false;
            const int status = gci_Child(d, QStringLiteral("Status")).text().trimmed().toInt(&ok);
            // A status that is not a number from 0 to 4 is stored as -1, so an unreadable one
            // cannot pass for 0.
            levels[size_t(i)].status = ok && status >= 0 && status <= 4 ? status : -1;
        }
    }
}

// Works in whole cents, taking denominations in table order and as many pieces of each as are held
// and fit. If 10000 comes before 2000, with one and five pieces held, 130.00 takes one 10000 and
// one 2000, and 10.00 is returned as unpayable. A result of 0 means the amount can be paid out.
double tender_RecyclerShortfall(double amount, const TRecyclerLevels& levels)
{
    qint64 remaining = cents(amount);
    for (size_t i = 0; i < kRecyclerDenominations.size(); ++i) {
        const qint64 d = kRecyclerDenominations[i];
        const qint64 n = intText(levels[i].text);
        if (n <= 0 || d > remaining)
            continue;
        const qint64 pieces = std::max<qint64>(1, remaining / d);
        // When the pieces held are worth more than what remains, only those that fit are used;
        // otherwise the whole stock of this denomination goes.
        const qint64 used = remaining < n * d ? pieces * d : n * d;
        remaining -= used;
    }
    return double(remaining) / 100.0;
}

QString tender_ChangeShortageText(double change, double shortfall)
{
    return kRecyclerChangeShortage + QStringLiteral("\nThe device cannot pay R%1 of the change of R%2")
                                         .arg(QString::number(shortfall, 'f', 2), QString::number(change, 'f', 2));
}

TTenderRecycler::TTenderRecycler(TTender& tender) : t(tender) {}

void TTenderRecycler::redraw()
{
    if (t.changed)
        t.changed();
}

void TTenderRecycler::info(const QString& text)
{
    if (t.status)
        t.status(QStringLiteral("Info"), text);
}

void TTenderRecycler::error(const QString& text)
{
    if (t.status)
        t.status(QStringLiteral("Error"), text);
}

// A `pause` function, when set, replaces the real delay. Otherwise a local event loop runs, so the
// screen keeps working and other events are handled meanwhile; state read before a wait may have
// changed after it.
void TTenderRecycler::wait(int msecs)
{
    if (pause) {
        pause(msecs);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
}

// Brings the flags back to the start of a tender. Clearing sChangeStarted matters most: left set,
// it would make GCIProccessChange report success without paying.
void TTenderRecycler::setUp(bool moneyOut)
{
    m_moneyOut = moneyOut;
    sCashInStarted = false;
    sChangeStarted = false;
    statusTimerOn = false;
    denominationsVisible = true;
    inventoryTimerOn = true;
    if (moneyOut)
        acceptCashCaption = kRecyclerActivateCaption;
}

// Runs once per setUp, as the flag is cleared first. The accept button is hidden before the device
// is opened and only a complete opening sequence shows it again, so the sequence's answer needs no
// test here.
void TTenderRecycler::inventoryTick()
{
    inventoryTimerOn = false;
    t.layout.acceptCashVisible = false;
    t.acceptCashEnabled = false;
    gci().gci_SeqCounter = 0;
    info(kRecyclerOpening);
    redraw();
    openingSequence({QStringLiteral("003T-030"), QStringLiteral("003T-031"), QStringLiteral("003T-032")});
    redraw();
}

// Open, status and inventory, stopping at the first failure. The caller passes the error codes, so
// the same failure can be told apart at screen start and when the accept button is pressed.
bool TTenderRecycler::openingSequence(const Codes& codes)
{
    TRecyclerState& g = gci();
    if (!g.gci_DeviceOpen) {
        if (!GetBrueBoxPortType() || !gci_OpenAsync()) {
            sfg_ShowSystemError(codes.open, g.gci_LastError, kUnit, QStringLiteral("FormShow.gci_OpenAsync"));
            return false;
        }
    }
    // Set as soon as the open succeeded, before status and inventory. If one of those fails the
    // device still counts as open, so closeSession will close it.
    g.gci_DeviceOpen = true;
    info(kRecyclerGettingStatus);
    redraw();
    if (!gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("Y"), 0)) {
        sfg_ShowSystemError(codes.status, g.gci_LastError, kUnit, QStringLiteral("FormShow.gci_GetStatusAsync"));
        return false;
    }
    info(kRecyclerInventory);
    redraw();
    if (!inventoryResult()) {
        sfg_ShowSystemError(codes.inventory, g.gci_LastError, kUnit,
                            QStringLiteral("FormShow.InventoryOperationCompletedEvent"));
        return false;
    }
    t.layout.acceptCashVisible = true;
    t.acceptCashEnabled = true;
    return true;
}

// Evaluates the inventory response held in the shared state; it sends no inventory request itself.
// The levels are touched only after both tests, so a missing or refused reply leaves them as they
// were.
bool TTenderRecycler::inventoryResult()
{
    TRecyclerState& g = gci();
    if (g.gci_DeviceOpen) {
        deviceLabel = kRecyclerReady;
        gci_IncSeqNo();
    }
    const auto reply = g.gci_InventoryResponse;
    if (!reply) {
        g.gci_LastError = kRecyclerInventoryFailed;
        sfg_ShowSystemError(QStringLiteral("003T-034"), kRecyclerInventoryFailed, kUnit,
                            QStringLiteral("InventoryOperationCompletedEvent"));
        return false;
    }
    if (reply->result != 0) {
        g.gci_LastError = gci_ResultText(reply->result);
        sfg_ShowSystemError(QStringLiteral("003T-035"), g.gci_LastError, kUnit,
                            QStringLiteral("InventoryOperationCompletedEvent"));
        return false;
    }
    tender_FillRecyclerLevels(gci_InventoryElement(reply->document), levels);
    return true;
}

void TTenderRecycler::acceptCash()
{
    TRecyclerState& g = gci();
    t.acceptCashEnabled = false;
    devicePanelVisible = true;
    info(kRecyclerPleaseWait);
    redraw();
    // The steps sit in a lambda so that each early return still reaches the lines below it that
    // enable the button again.
    [&] {
        if (!g.gci_DeviceOpen &&
            !openingSequence({QStringLiteral("003T-012"), QStringLiteral("003T-013"), QStringLiteral("003T-014")}))
            return;
        // The device asks the customer for what is still due: other tenders already paid
        // their part.
        t.CalculateTendered();
        // Cash already in the field is not deducted, only the other tenders. With 200.00 due,
        // 50.00 on a card and 30.00 in cash, tendered is 80.00 and the device is told 200.00 -
        // (80.00 - 30.00) = 150.00. Overpayment by other tenders gives 0, not a negative total.
        const double cashDue =
            std::max(0.0, sfg_RoundValue(2, t.sTotalDue - (t.sTendered - t.amounts[TenderField::Cash])));
        if (!gci_RefreshSalesTotalAsync(cashDue)) {
            sfg_ShowSystemError(QStringLiteral("003T-015"), g.gci_LastError, kUnit,
                                QStringLiteral("FormShow.gci_RefreshSalesTotalAsync"));
            return;
        }
        if (m_moneyOut) {
            // The amount still to refund goes into the cash field and the device pays it out.
            t.CalculateTendered();
            // Adds to the field instead of replacing it: 20.00 already there and a balance of
            // 60.00 give 80.00. The totals are calculated before this line for a current balance
            // and after it so that accept works with the new amount.
            t.amounts[TenderField::Cash] = sfg_RoundValue(2, t.amounts[TenderField::Cash] + t.sBalance);
            t.CalculateTendered();
            redraw();
            t.accept();
            wait(2000);
            return;
        }
        // A further press during an intake only sends the new total to the device; a second
        // cash-in is not started.
        if (sCashInStarted) {
            wait(2000);
            return;
        }
        if (!gci_StartCashinAsync()) {
            sfg_ShowSystemError(QStringLiteral("003T-016"), g.gci_LastError, kUnit,
                                QStringLiteral("tmInventoryOperationTimer.gci_StartCashinAsync"));
            return;
        }
        // Set only once the device has confirmed the start, since the other methods end or cancel
        // a cash-in on the strength of this flag.
        sCashInStarted = true;
        statusTimerOn = true;
        redraw();
        wait(2000);
    }();
    t.acceptCashEnabled = true;
    redraw();
}

// Each tick switches itself off first and is armed again at the end, so no second tick begins
// while a device call is still running.
void TTenderRecycler::statusTick()
{
    statusTimerOn = false;
    t.CalculateTendered();
    // Judges the amount the previous tick put in the field. The last money inserted is therefore
    // shown first, and the tender is accepted on the tick after it.
    if (t.sTotalDue <= t.sTendered) {
        t.accept();
        return;
    }
    TRecyclerState& g = gci();
    if (!gci_GetStatusAsync(3, QStringLiteral("Y"), QStringLiteral("N"), 0)) {
        redraw();
        sfg_ShowSystemError(QStringLiteral("003T-033"), g.gci_LastError, kUnit,
                            QStringLiteral("tmStatusEventTimer.gci_GetStatusAsync"));
        return;
    }
    deviceLabel = g.gci_DeviceState.toUpper();
    qint64 inserted = 0;
    if (const auto reply = g.gci_StatusResponse) {
        const QDomElement cash = gci_Child(gci_StatusElement(reply->document), QStringLiteral("Cash"));
        for (QDomElement d = cash.firstChildElement(); !d.isNull(); d = d.nextSiblingElement()) {
            // Only denominations with an explicit status of 0 are counted. The test for blank text
            // is needed because intText would turn a missing status into 0 as well.
            if (d.localName() != QLatin1String("Denomination") ||
                intText(gci_Child(d, QStringLiteral("Status")).text()) != 0 ||
                gci_Child(d, QStringLiteral("Status")).text().trimmed().isEmpty())
                continue;
            // Face value in cents times pieces: two of 5000 and three of 200 make 10600, which is
            // 106.00. The product is formed in 64 bits so that it cannot overflow an int.
            inserted += qint64(intText(d.attribute(QStringLiteral("fv")))) *
                        intText(gci_Child(d, QStringLiteral("Piece")).text());
        }
    }
    double cash = double(inserted) / 100.0;
    // The field is replaced below, so cash kept from an earlier intake has to be added here or it
    // would vanish: 100.00 remembered and 50.00 counted now give 150.00.
    if (t.sCashMemory > 0)
        cash += t.sCashMemory;
    t.amounts[TenderField::Cash] = sfg_RoundValue(2, cash);
    t.CalculateTendered();
    // Polling goes on only while a cash-in is running; one that was ended or cancelled in the
    // meantime is not polled again.
    statusTimerOn = sCashInStarted;
    redraw();
}

// Stops polling before ending the cash-in. If the device refuses, sCashInStarted stays set so that
// a later call tries again, and the cash is not remembered.
bool TTenderRecycler::endIntake(bool rememberCash)
{
    if (statusTimerOn) {
        statusTimerOn = false;
        deviceLabel.clear();
    }
    if (sCashInStarted) {
        if (!gci_EndCashinAsync()) {
            error(kRecyclerEndCashin + gci().gci_LastError);
            redraw();
            return false;
        }
        sCashInStarted = false;
    }
    if (rememberCash)
        t.sCashMemory = t.amounts[TenderField::Cash];
    redraw();
    return true;
}

// Answers true when the sale may go on, which includes the cases where the device has nothing to
// pay. The payout comes last, after the levels, the device total, the intake and the status have
// been dealt with.
bool TTenderRecycler::GCIProccessChange()
{
    const TDocHeaderGroup& h = CurrentDocument().Header;
    TRecyclerState& g = gci();
    if (sfg_GetTillParam(QStringLiteral("CO"), 93).trimmed() == QLatin1String("Y") &&
        CurrentDocument().Loyalty.SaveYourChangeAmount() > 0)
        return true;
    // A retry after the change was paid (the payment rows failed) pays nothing again.
    if (sChangeStarted)
        return true;
    wait(1000);
    // The amount to pay out is normally the change in the document header. For "POSCSR" it is the
    // cash field and for "DEBPMR" the total due; the latter type is looked for in the document and
    // in the tender.
    double amount = h.TenderChange;
    if (h.TxTp == QLatin1String("POSCSR"))
        amount = t.amounts[TenderField::Cash];
    else if (h.TxTp == QLatin1String("DEBPMR") || t.xTxTp == QLatin1String("DEBPMR"))
        amount = t.sTotalDue;
    // Tested before the device is given any order, so a shortage cancels the tender with no part
    // of the change paid.
    if (const double shortfall = tender_RecyclerShortfall(amount, levels); shortfall > 0) {
        sfg_ShowSystemError(QStringLiteral("003T-025"), tender_ChangeShortageText(amount, shortfall), kUnit,
                            QStringLiteral("GCIProccessChange"));
        t.cancel();
        return false;
    }
    statusTimerOn = false;
    // Needed only when other tenders paid a part. With 200.00 tendered, 50.00 of it by card, the
    // device is set to the 150.00 that concerns it.
    if (sfg_RoundValue(2, t.sTendered - t.amounts[TenderField::Cash]) > 0 &&
        !gci_RefreshSalesTotalAsync(t.amounts[TenderField::Cash])) {
        sfg_ShowSystemError(QStringLiteral("003T-026"), g.gci_LastError, kUnit,
                            QStringLiteral("FormShow.gci_RefreshSalesTotalAsync"));
        return false;
    }
    if (sCashInStarted) {
        if (!gci_EndCashinAsync()) {
            error(kRecyclerEndCashin + g.gci_LastError);
            return false;
        }
        sCashInStarted = false;
    }
    if (!gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("N"), 0)) {
        sfg_ShowSystemError(QStringLiteral("003T-027"), g.gci_LastError, kUnit,
                            QStringLiteral("GCIProccessChange.gci_GetStatusAsync"));
        return false;
    }
    deviceLabel = g.SharedDeviceMessage.toUpper();
    redraw();
    // The sign tells the device to pay out: change of 80.00 is sent as -80.00.
    if (!gci_ChangeAsync(-amount)) {
        sfg_ShowSystemError(QStringLiteral("003T-028"), g.gci_LastError, kUnit,
                            QStringLiteral("GCIProccessChange.gci_ChangeAsync"));
        return false;
    }
    // Set only after a successful payout, so a failed one can be repeated while a completed one is
    // not paid twice.
    sChangeStarted = true;
    deviceLabel = g.SharedDeviceMessage.toUpper();
    redraw();
    return true;
}

// Without a running cash-in there is nothing to give up, and the answer is true. After a refusal
// sCashInStarted stays set, so the cancel can be repeated, but polling has already stopped.
bool TTenderRecycler::cancelCash()
{
    deviceLabel = kRecyclerCancelling;
    redraw();
    if (!sCashInStarted)
        return true;
    statusTimerOn = false;
    if (!gci_CashinCancelAsync()) {
        sfg_ShowSystemError(QStringLiteral("003T-002"), gci().gci_LastError, kUnit,
                            QStringLiteral("btnCancelClick.gci_CashinCancelAsync"));
        redraw();
        return false;
    }
    sCashInStarted = false;
    redraw();
    return true;
}

// Both timer flags go first so that no tick is due on a closing device. If closing fails, the
// device still counts as open and keeps its ports, and a later call can try again.
bool TTenderRecycler::closeSession()
{
    TRecyclerState& g = gci();
    inventoryTimerOn = false;
    statusTimerOn = false;
    if (!g.gci_DeviceOpen)
        return true;
    if (!gci_CloseAsync()) {
        sfg_ShowSystemError(QStringLiteral("003T-001"), g.gci_LastError, kUnit,
                            QStringLiteral("FormClose.gci_CloseAsync"));
        return false;
    }
    g.gci_DeviceOpen = false;
    gci_ReleasePorts();
    return true;
}

} // namespace till
