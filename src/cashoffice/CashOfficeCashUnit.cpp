/*
 * Drives the cash-handling unit for the cash-office screens through a shared link, with a constant
 * row per screen that supplies its unit name, fault codes and opening behaviour. Each unit call
 * gives an answer that takes one of two paths: a fault of the control goes to the system error
 * dialog and ends the call, while a result, good or bad, goes to the screen's result line. Events
 * come back through the link once the object is hooked, and they update the counter, the error
 * text and the screen's callbacks. A completed payout is remembered under its key until the screen
 * reports it recorded, so that a retry does not move the cash twice.
 */
#include "cashoffice/CashOfficeCashUnit.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "print/SlipText.h"

#include <QCoreApplication>

#include <algorithm>

namespace till {

namespace {
// Processing events here lets the result line repaint between unit calls, but it can also run
// other handlers, so the object's state must be consistent before each call.
void letPendingMessagesRun() { QCoreApplication::processEvents(); }

// Fills the fields common to the screens; the exit, log-in and log-out codes stay empty unless the
// caller sets them, and faultReported then shows 999-99.
TCashUnitScreen screen(const char* unit, const char* errorEvent, const char* initFault, bool opening, bool statusEvents)
{
    TCashUnitScreen s;
    s.unit = QString::fromLatin1(unit);
    s.errorEventCode = QString::fromLatin1(errorEvent);
    s.initFaultCode = QString::fromLatin1(initFault);
    s.opening = opening;
    s.statusEvents = statusEvents;
    return s;
}
} // namespace

const TCashUnitScreen& cgs_OpenTill()
{
    // Built once at the first call and kept for the rest of the program, which matters because
    // TCashOfficeCashUnit holds only a reference to its row.
    static const TCashUnitScreen s = screen("WQM030T", "030T-008", "030T-009", true, true);
    return s;
}
const TCashUnitScreen& cgs_ContinueTrading()
{
    static const TCashUnitScreen s = screen("WQM021T", "021T-004", "021T-005", true, true);
    return s;
}
const TCashUnitScreen& cgs_AutoRestart()
{
    static const TCashUnitScreen s = screen("WQM020T", "020T-007", "020T-008", true, true);
    return s;
}
const TCashUnitScreen& cgs_CashupClose()
{
    // The lambda adds the three further codes before the row becomes const.
    static const TCashUnitScreen s = [] {
        TCashUnitScreen c = screen("WQM010T", "010T-009", "010T-010", false, true);
        c.exitFaultCode = QStringLiteral("010T-011");
        c.loginFaultCode = QStringLiteral("010T-012");
        c.logoutFaultCode = QStringLiteral("010T-013");
        return c;
    }();
    return s;
}
const TCashUnitScreen& cgs_TillPickups()
{
    // With statusEvents false, a status event is still counted but countedCash is not called.
    static const TCashUnitScreen s = screen("WQM100T", "100T-08", "", false, false);
    return s;
}
const TCashUnitScreen& cgs_ManagementPickup()
{
    static const TCashUnitScreen s = screen("WQM111T", "111T-002", "", false, false);
    return s;
}
const TCashUnitScreen& cgs_TillPayouts()
{
    static const TCashUnitScreen s = screen("WQM121T", "121T-004", "", false, false);
    return s;
}
const TCashUnitScreen& cgs_TillReceipts()
{
    static const TCashUnitScreen s = screen("WQM131T", "131T-004", "", false, true);
    return s;
}

// Both references are kept, not copied, so the row and the link must outlive this object. No event
// arrives until CGConnectEvents hooks it.
TCashOfficeCashUnit::TCashOfficeCashUnit(const TCashUnitScreen& screen, CashGuardLink& link)
    : m_screen(screen), m_link(link)
{}

// The link was given a pointer to this object, so it must be unhooked before the object goes.
TCashOfficeCashUnit::~TCashOfficeCashUnit() { CGDetachEvents(); }

void TCashOfficeCashUnit::CGConnectEvents()
{
    // The flags belong to the link, not to this object, so this start state is seen by whatever
    // else uses the same link.
    if (m_screen.opening) {
        m_link.CashGuardLoggedOut = true;
        m_link.CashGuardReady = true;
    }
    sCGEventCounter = 0;
    m_link.hookScreen(this);
    m_connected = true;
}

void TCashOfficeCashUnit::CGDetachEvents()
{
    // Makes a second call harmless, as when a screen detaches itself and the destructor follows.
    if (!m_connected)
        return;
    m_link.unhookScreen(this);
    m_connected = false;
}

void TCashOfficeCashUnit::CGDisplayResult(const QString& operation, qint16 result, const QString& message)
{
    // The callback is optional. Result 0 gives the kind "Msg" and any other "Error"; operation X
    // with result 3 and message M reads "X [3 - M]".
    if (resultLine)
        resultLine(result == 0 ? QStringLiteral("Msg") : QStringLiteral("Error"),
                   operation + QStringLiteral(" [") + QString::number(result) + QStringLiteral(" - ") + message +
                       QLatin1Char(']'));
}

void TCashOfficeCashUnit::faultReported(const QString& code, const QString& beginning, const QString& routine,
                                        const CashGuardAnswer& a)
{
    sfg_ShowSystemError(code.isEmpty() ? QStringLiteral("999-99") : code, beginning + a.faultText, m_screen.unit,
                        routine);
}

bool TCashOfficeCashUnit::CGInitializeAPI()
{
    // Must be read before the call, since the fault branch puts this value back.
    const bool wasReady = m_link.CashGuardReady;
    const CashGuardAnswer a = m_link.initialise();
    if (a.fault) {
        // A unit that could not be initialised is as ready as it was before.
        m_link.CashGuardReady = wasReady;
        faultReported(m_screen.initFaultCode,
                      m_screen.opening ? QStringLiteral("Failed to initialize CashGuard Device: ")
                                       : QStringLiteral("Failed to initialize CashGuard API: "),
                      QStringLiteral("CGInitializeAPI"), a);
        return false;
    }
    // A non-zero result without a fault still returns true: the caller learns only that the
    // control answered, and the line shows the refusal as "Error".
    CGDisplayResult(m_screen.opening ? QStringLiteral("Initialize - CashGuard Device")
                                     : QStringLiteral("Initialize - CashGuard API"),
                    a.result, a.message);
    letPendingMessagesRun();
    return true;
}

// As with initialisation, true means that the control answered, not that the unit accepted the
// log-in.
bool TCashOfficeCashUnit::CGLogin()
{
    const CashGuardAnswer a = m_link.login();
    if (a.fault) {
        faultReported(m_screen.loginFaultCode, QStringLiteral("Failed to log in to CashGuard: "),
                      QStringLiteral("CGLogin"), a);
        return false;
    }
    CGDisplayResult(QStringLiteral("Login CashGuard Device"), a.result, a.message);
    letPendingMessagesRun();
    return true;
}

bool TCashOfficeCashUnit::CGLogout()
{
    const CashGuardAnswer a = m_link.logout();
    if (a.fault) {
        faultReported(m_screen.logoutFaultCode, QStringLiteral("Failed to log out of CashGuard: "),
                      QStringLiteral("CGLogout"), a);
        return false;
    }
    CGDisplayResult(QStringLiteral("Logout CashGuard Device"), a.result, a.message);
    letPendingMessagesRun();
    return true;
}

bool TCashOfficeCashUnit::CGExitAPI()
{
    const CashGuardAnswer a = m_link.exitApi();
    if (a.fault) {
        faultReported(m_screen.exitFaultCode, QStringLiteral("Failed to exit CashGuard API: "),
                      QStringLiteral("CGExitAPI"), a);
        return false;
    }
    CGDisplayResult(QStringLiteral("Exit - CashGuard API"), a.result, a.message);
    letPendingMessagesRun();
    return true;
}

bool TCashOfficeCashUnit::CGDeviceValue(double& value)
{
    // The unit reports what it holds; it is never asked to pay out everything to find out.
    qint64 cents = 0;
    const CashGuardAnswer a = m_link.content(cents);
    if (a.fault) {
        faultReported(QString(), QStringLiteral("Failed to read the CashGuard content: "),
                      QStringLiteral("CGDeviceValue"), a);
        return false;
    }
    CGDisplayResult(QStringLiteral("CashGuard Content"), a.result, a.message);
    letPendingMessagesRun();
    // A refused or negative report leaves both value and sCGCurrentAmount as they were.
    if (a.result != 0 || cents < 0)
        return false;
    sCGCurrentAmount = cents;
    // Cents become currency units: 12345 gives 123.45.
    value = sfg_RoundValue(2, double(cents) / 100.0);
    return true;
}

TCashUnitMove TCashOfficeCashUnit::CGPayout(double amount, bool deposit, const QString& transactId,
                                            const QString& moveKey)
{
    TCashUnitMove move;
    move.askedCents = cg_PayoutCents(amount, 0);
    // Key and amount must both match. The same key with another amount is a new movement and goes
    // to the unit.
    if (!m_pendingKey.isEmpty() && m_pendingKey == moveKey && m_pending.askedCents == move.askedCents &&
        m_pending.moved) {
        // The cash moved at the first attempt; only its record is still owed.
        TCashUnitMove again = m_pending;
        again.repeated = true;
        return again;
    }
    qint32 rest = 0;
    // The amount goes in the first argument for a payout and in the second for a deposit, with the
    // other 0; rest receives what was left unmoved.
    const CashGuardAnswer a =
        m_link.payout(deposit ? 0 : move.askedCents, deposit ? move.askedCents : 0, rest, transactId);
    if (a.fault) {
        faultReported(QString(), QStringLiteral("Failed to process payout: "), QStringLiteral("CGPayout"), a);
        // Nothing moved because the control failed: the line says why, as the dialog did.
        move.message = QStringLiteral("Failed to process payout: ") + a.faultText;
        return move;
    }
    CGDisplayResult(QStringLiteral("CashGuard Payout"), a.result, a.message);
    letPendingMessagesRun();
    // Keeps the rest between 0 and the amount asked, so movedCents cannot fall below 0 or exceed
    // askedCents.
    const qint32 notMoved = std::clamp<qint32>(rest, 0, move.askedCents);
    // Asked 5000 with a rest of 2000 gives 3000 moved and moved false; a rest of 5000 gives 0.
    move.movedCents = a.result == 0 || notMoved < move.askedCents ? move.askedCents - notMoved : 0;
    // A refused call, or one that left part of the amount, is not the movement asked for.
    move.moved = a.result == 0 && notMoved == 0;
    if (!move.moved)
        move.message = cgs_MoveText(move, deposit);
    // Only a complete movement is remembered; after a partial or refused one, a retry asks the
    // unit again.
    if (move.moved) {
        m_pendingKey = moveKey;
        m_pending = move;
    }
    return move;
}

// Call this only once the screen's rows are committed. If it came earlier and the commit then
// failed, a retry would move the cash a second time.
void TCashOfficeCashUnit::CGMoveRecorded()
{
    m_pendingKey.clear();
    m_pending = TCashUnitMove{};
}

bool TCashOfficeCashUnit::CGRegretAll()
{
    const CashGuardAnswer a = m_link.regret(1);
    if (a.fault) {
        faultReported(QString(), QStringLiteral("Failed to cancel all cash: "), QStringLiteral("CGRegretAll"), a);
        return false;
    }
    CGDisplayResult(QStringLiteral("Cancel All Cash"), a.result, a.message);
    letPendingMessagesRun();
    return true;
}

void TCashOfficeCashUnit::CGWriteLog(SqlBatch& batch, const QString& tranType, const QString& txTp,
                                     const QString& docNo, double amount)
{
    cg_WriteLog(batch, tranType, txTp, docNo, amount);
}

bool TCashOfficeCashUnit::runOpeningCycle(double& value)
{
    CGConnectEvents();
    if (!CGInitializeAPI())
        return false;
    CGLogin();
    // The outcome is held while log-out and exit run, so the session is closed even when no value
    // was reported. The results of log-in, log-out and exit do not change the return value.
    const bool valued = CGDeviceValue(value);
    CGLogout();
    CGExitAPI();
    return valued;
}

void TCashOfficeCashUnit::reconnect()
{
    // An error event with code 0 clears the ready flag, so after a lost connection this
    // initialises first; a unit still ready goes straight to log-in.
    if (!m_link.CashGuardReady && !CGInitializeAPI())
        return;
    CGLogin();
}

QString TCashOfficeCashUnit::CGErrorText(int code)
{
    QString text = cg_ErrorText(code);
    // Line feeds become carriage returns to match the separator after the code: 5 with "A\nB"
    // gives "5\rA\rB".
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return QString::number(code) + QLatin1Char('\r') + text;
}

void TCashOfficeCashUnit::OnCGStatusEvent(int amount, qint16 status, qint16 mode)
{
    ++sCGEventCounter;
    // The event's amount is in cents, so 2550 reaches the screen as 25.5.
    if (m_screen.statusEvents && countedCash)
        countedCash(double(amount) / 100.0);
    letPendingMessagesRun();
}

void TCashOfficeCashUnit::OnCGErrorEvent(int errorCode, const QString&, const QString&)
{
    ++sCGEventCounter;
    // The text is looked up from the code; the texts delivered with the event are not used.
    sCGErrorText = CGErrorText(errorCode);
    // The auto-restart screen clears the flag before it speaks; every other screen after.
    if (errorCode == 0 && m_screen.unit == QLatin1String("WQM020T"))
        m_link.CashGuardReady = false;
    sfg_ShowSystemError(m_screen.errorEventCode, sCGErrorText, m_screen.unit,
                        QStringLiteral("CGActiveXApiCGErrorEvent"));
    if (errorCode == 0) {
        // Cleared before the callback, so a reconnect started from connectionLost finds the unit
        // not ready and initialises it.
        m_link.CashGuardReady = false;
        if (connectionLost)
            connectionLost();
    }
    letPendingMessagesRun();
}

QString cgs_MoveText(const TCashUnitMove& move, bool deposit)
{
    // Moved 3000 of 5000 cents on a payout reads "CashGuard paid out 30.00 of 50.00: nothing was
    // recorded."
    const QString moved = sp_FormatFloat(QStringLiteral("%0.2f"), double(move.movedCents) / 100.0);
    const QString asked = sp_FormatFloat(QStringLiteral("%0.2f"), double(move.askedCents) / 100.0);
    return deposit ? QStringLiteral("CashGuard took in %1 of %2: nothing was recorded.").arg(moved, asked)
                   : QStringLiteral("CashGuard paid out %1 of %2: nothing was recorded.").arg(moved, asked);
}

} // namespace till
