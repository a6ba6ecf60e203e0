#pragma once
#include "core/CashGuardLink.h"
#include "core/SqlBatch.h"

#include <QString>
#include <functional>

namespace till {

// The cash-handling unit as the cash-office screens drive it: connecting its events to the
// screen, initialisation, log-in and log-out, exit, the cash the unit holds, paying cash out
// or taking it in, cancelling, the result line, the error event, the reconnect and the log
// row. One object per screen; it detaches the unit's events when the screen closes.

// What tells the cash-office screens apart at the unit.
struct TCashUnitScreen {
    QString unit; // "WQM030T" ...
    QString errorEventCode; // shown with the unit's error events
    QString initFaultCode; // a failure of the control itself at initialisation
    QString exitFaultCode, loginFaultCode, logoutFaultCode; // the cash-up screen's
    bool opening = false; // one of the three screens that open the till
    bool statusEvents = true; // the screen takes the status event too
};

// The screens' rows of the unit's table.
const TCashUnitScreen& cgs_OpenTill(); // TfrmWQM030T
const TCashUnitScreen& cgs_ContinueTrading(); // TfrmWQM021T
const TCashUnitScreen& cgs_AutoRestart(); // TfrmWQM020T
const TCashUnitScreen& cgs_CashupClose(); // TfrmWQM010T
const TCashUnitScreen& cgs_TillPickups(); // TfrmWQM100T
const TCashUnitScreen& cgs_ManagementPickup(); // TfrmWQM111T
const TCashUnitScreen& cgs_TillPayouts(); // TfrmWQM121T
const TCashUnitScreen& cgs_TillReceipts(); // TfrmWQM131T

// The outcome of a cash movement.
struct TCashUnitMove {
    bool moved = false; // the whole amount moved
    qint32 askedCents = 0;
    qint32 movedCents = 0; // what did move, also when not all of it did
    bool repeated = false; // a retry of a movement already made: the unit was not asked again
    QString message; // why it did not move (for the screen's status bar)
};

class TCashOfficeCashUnit final : public CashGuardEventSink {
public:
    explicit TCashOfficeCashUnit(const TCashUnitScreen& screen, CashGuardLink& link = CashGuardLink::instance());
    ~TCashOfficeCashUnit() override;
    TCashOfficeCashUnit(const TCashOfficeCashUnit&) = delete;
    TCashOfficeCashUnit& operator=(const TCashOfficeCashUnit&) = delete;

    // The screen's status-bar line: kind ("Msg", "Error") and text.
    std::function<void(const QString& kind, const QString& text)> resultLine;
    // An error event with code 0 (lost connection): the screen shows its cash-device button.
    std::function<void()> connectionLost;
    // A status event's counted cash, in currency units (the receipt screen's field).
    std::function<void(double amount)> countedCash;

    int sCGEventCounter = 0;
    QString sCGErrorText;
    qint64 sCGCurrentAmount = 0; // cents the unit reported holding

    // Points the unit's events at this screen; the opening screens also start from "logged
    // out" and "ready".
    void CGConnectEvents();
    // No event reaches the screen any more.
    void CGDetachEvents();
    // False when the control itself failed (reported with the screen's code).
    bool CGInitializeAPI();
    bool CGLogin();
    bool CGLogout();
    bool CGExitAPI();
    // The cash the unit holds, from its content report, in currency units rounded to 2
    // decimals. False (value untouched) when the unit did not report it.
    bool CGDeviceValue(double& value);
    // Pays `amount` out (or takes it in with `deposit`) for the operation known by `moveKey`.
    // A movement the unit already made for that key is not asked for again until
    // CGMoveRecorded says it was stored.
    TCashUnitMove CGPayout(double amount, bool deposit, const QString& transactId, const QString& moveKey);
    // The screen's rows (with the log row) committed: the next movement is a new one.
    void CGMoveRecorded();
    bool CGRegretAll();
    // The POSCashGuardLog row of a movement, added to the screen's unit of work.
    void CGWriteLog(SqlBatch& batch, const QString& tranType, const QString& txTp, const QString& docNo, double amount);
    // The line on the screen's status bar: operation [code - message].
    void CGDisplayResult(const QString& operation, qint16 result, const QString& message);
    // The opening screens' whole cycle: connect, initialise, log in, the value, log out and
    // exit. True with `value` when the unit reported its cash.
    bool runOpeningCycle(double& value);
    // The cash-device button after a lost connection (its supervisor check is the screen's):
    // initialise when the unit is not ready, then log in.
    void reconnect();

    // The unit's events, through the link.
    void OnCGStatusEvent(int amount, qint16 status, qint16 mode) override;
    void OnCGErrorEvent(int errorCode, const QString& errorText, const QString& extInfo) override;
    void OnCGLevelWarningEvent(int, int, int, const QString&, const QString&, const QString&, const QString&) override
    {}
    void OnCGCashLevelEvent(int, int, const QString&) override {}
    void OnCGCashSessionEvent(int, int, const QString&) override {}

    // The error event's text: the code, a carriage return and the unit's text for it.
    static QString CGErrorText(int code);

private:
    void faultReported(const QString& code, const QString& beginning, const QString& routine, const CashGuardAnswer& a);
    const TCashUnitScreen& m_screen;
    CashGuardLink& m_link;
    bool m_connected = false;
    QString m_pendingKey; // a movement made and not yet stored
    TCashUnitMove m_pending;
};

// The movement's text for the screen: what moved of what was asked.
QString cgs_MoveText(const TCashUnitMove& move, bool deposit);

} // namespace till
