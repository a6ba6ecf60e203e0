#pragma once
#include "core/SqlBatch.h"
#include "platform/cashguard/CashGuardControl.h"

#include <QString>
#include <functional>
#include <memory>

namespace till {

// What a screen hooks to the unit's events while it is up (the tender, the cash office ...).
// While one is hooked the main form's handlers are out of the way.
class CashGuardEventSink {
public:
    virtual ~CashGuardEventSink() = default;
    virtual void OnCGStatusEvent(int amount, qint16 status, qint16 mode) = 0;
    virtual void OnCGErrorEvent(int errorCode, const QString& errorText, const QString& extInfo) = 0;
    virtual void OnCGLevelWarningEvent(int warningType, int denomination, int numberOf, const QString& typeString,
                                       const QString& denominationString, const QString& warningMessage,
                                       const QString& extInfo) = 0;
    virtual void OnCGCashLevelEvent(int denomination, int numberOf, const QString& extInfo) = 0;
    virtual void OnCGCashSessionEvent(int infoType, int amount, const QString& extInfo) = 0;
};

// One control call as the caller sees it: the unit's result and message, or the control's
// own failure (no control, or the control threw).
struct CashGuardAnswer {
    qint16 result = 0;
    QString message;
    bool fault = false;
    QString faultText;
    bool ok() const { return !fault && result == 0; }
};

// Status panel text of a status event and its kind.
struct CashGuardStatusText {
    QString kind;
    QString text;
};

// The till's side of the cash-handling unit: one control per run, its log-in state and the
// handling of its results and events.
class CashGuardLink {
public:
    static CashGuardLink& instance();

    // Creates the control when it does not exist yet; false with the reason.
    bool createControl(QString& reason);
    void freeControl();
    CashGuardControl* control() const { return m_control.get(); }

    void HookCashGuardEvents();
    qint16 CGInitializeAPI();
    qint16 CGLogin();
    qint16 CGLogout();
    qint16 CGExitAPI();
    void CGDisplayResult(qint16 result, const QString& operation, const QString& message);
    void CGActiveXApiCGErrorEvent(int errorCode, const QString& errorText, const QString& extraInfo);
    // The code, a line break and the unit's text for it ("Unknown error code." when it has none).
    static QString CashGuardErrorText(int code);

    // "Type:RS232;Name:" with the COM port or the network address, or empty.
    static QString portSettings();
    // The unit's identifier in the log rows: its port name or network address and port.
    static QString deviceId();

    // ---- calls for the screens; each reports a control failure instead of throwing ----
    CashGuardAnswer initialise();
    CashGuardAnswer login();
    CashGuardAnswer logout();
    CashGuardAnswer exitApi();
    CashGuardAnswer information(int& level, int& commands, int& info, int& master);
    CashGuardAnswer isOpen(qint16& cgOpen);
    CashGuardAnswer regret(qint16 regretType);
    CashGuardAnswer payout(qint32 amountDispense, qint32 amountDeposit, qint32& amountRest, const QString& transactId);
    // The cash the unit holds, from its content report; never a dispense request.
    CashGuardAnswer content(qint64& cents);

    // A screen's handlers take the events until it unhooks (the main form's come back then).
    void hookScreen(CashGuardEventSink* sink) { m_sink = sink; }
    void unhookScreen(CashGuardEventSink* sink);
    CashGuardEventSink* hookedScreen() const { return m_sink; }

    bool CashGuardLoggedOut = true;
    // The interface-initialised flag: set by an initialisation, cleared by a lost connection.
    bool CashGuardReady = false;
    // True once the till logged in this run: shutdown then logs out and exits the unit.
    bool loggedInThisRun = false;
    int sCGEventCounter = 0;
    qint16 sCGStatus = 0;
    qint16 sCGMode = 0;

    // The main menu shows "ACCEPT CASH" when the unit loses its connection.
    std::function<void()> onConnectionLost;

private:
    void connectControl();
    CashGuardAnswer call(const std::function<qint16(CashGuardControl&, QString&)>& operation);
    std::unique_ptr<CashGuardControl> m_control;
    CashGuardEventSink* m_sink = nullptr;
};

// The unit's own text for an error code; empty for a code it has no text for.
QString cg_ErrorText(int code);

// The status panel text of a status event: "Logged Out" while logged out, else by the
// remainder of the status divided by 4.
CashGuardStatusText cg_StatusText(qint16 status, bool loggedOut);

// An amount in currency units as unit cents for a payout: whole cents, then the nearest
// multiple of the rounding unit (ties to the even multiple); a unit of 0 or less keeps whole
// cents.
qint32 cg_PayoutCents(double amount, int roundingUnitCents);

// One POSCashGuardLog row ("I" cash in, "O" cash out) as its own unit of work, executed at
// once with the executor's dialog on failure.
bool cg_WriteLog(const QString& tranType, const QString& txTp, const QString& docNo, double amount,
                 const QString& deviceId = CashGuardLink::deviceId());
// The same row added to a caller's unit of work, so it commits with the movement's own rows.
void cg_WriteLog(SqlBatch& batch, const QString& tranType, const QString& txTp, const QString& docNo, double amount,
                 const QString& deviceId = CashGuardLink::deviceId());

} // namespace till
