/*
 * Drives the cash-handling unit through one control object and keeps the till's view of it: logged
 * in or out, ready, last status. Calls run through call(), which turns a missing control or a
 * thrown std::exception into a CashGuardAnswer, so createControl() has to succeed before they can
 * reach the unit. The methods prefixed CG show a non-zero result in a dialog and return a bare
 * code; the lower-case ones hand the whole answer to a screen. Events go to the hooked screen, or
 * to the handlers here when none is hooked. The free functions at the end supply texts, payout
 * rounding and log rows.
 */
#include "core/CashGuardLink.h"

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"

#include <QCoreApplication>

namespace till {

namespace {
const QString kUnit = QStringLiteral("WQM000");
const QString kNoControl = QStringLiteral("The cash-handling unit's control is not available.");

// Queued events are delivered inside this call, so other handlers can run, and change the link's
// state, before the calling method returns.
void letPendingMessagesRun() { QCoreApplication::processEvents(); }
} // namespace

CashGuardLink& CashGuardLink::instance()
{
    static CashGuardLink link;
    return link;
}

bool CashGuardLink::createControl(QString& reason)
{
    // An existing control is kept with its connections, and reason is left untouched.
    if (m_control)
        return true;
    // The factory fills reason when it returns no control; the events are connected here, so a new
    // control reports from the start.
    m_control = sfg_CreateCashGuardControl(sfg_CashGuardDriver(), reason);
    if (m_control)
        connectControl();
    return bool(m_control);
}

// Puts the link back to its starting state, so a later createControl() begins clean. Destroying
// the control also ends its event connections. A screen that is still hooked is dropped, and its
// later unhookScreen() call then changes nothing. onConnectionLost stays installed.
void CashGuardLink::freeControl()
{
    m_control.reset();
    m_sink = nullptr;
    sCGEventCounter = 0;
    sCGStatus = 0;
    sCGMode = 0;
    loggedInThisRun = false;
    CashGuardLoggedOut = true;
    CashGuardReady = false;
}

QString CashGuardLink::portSettings()
{
    // The COM port wins when both switches are "Y", and the comparison is case-sensitive. The
    // network form keeps the same "Type:RS232" prefix and puts address, colon and port in the
    // place of the port name, e.g. "Type:RS232;Name:COM3" for a COM port.
    const CashDeviceConfig& c = Glob().CashDeviceSettings;
    if (c.UseComPort == QLatin1String("Y"))
        return QStringLiteral("Type:RS232;Name:") + c.ComPort;
    if (c.UseNetwork == QLatin1String("Y"))
        return QStringLiteral("Type:RS232;Name:") + c.NetworkAddress + QLatin1Char(':') + c.NetworkPort;
    return {};
}

void CashGuardLink::HookCashGuardEvents()
{
    // The flags are reset even when there is no control; only the reconnection below needs one.
    sCGEventCounter = 0;
    CashGuardLoggedOut = true;
    CashGuardReady = true;
    if (!m_control)
        return;
    // connectControl() adds connections without looking for earlier ones, so without this an event
    // would be handled twice after a second hook. It drops everything connected to the control's
    // signals, whoever connected it.
    QObject::disconnect(m_control.get(), nullptr, nullptr, nullptr);
    connectControl();
}

void CashGuardLink::CGDisplayResult(qint16 result, const QString& operation, const QString& message)
{
    // Zero is success and stays silent. Any other result is shown as operation, code in brackets
    // and message, e.g. "Login CashGuard Device [5] - ..." for result 5.
    if (result != 0)
        sfg_ShowSystemError(QStringLiteral("999-99"),
                            operation + QStringLiteral(" [") + QString::number(result) + QStringLiteral("] - ") +
                                message,
                            kUnit, QStringLiteral("CGDisplayResult"));
}

// Initialises the unit for callers that want dialogs. Unlike initialise() it leaves CashGuardReady
// alone; HookCashGuardEvents() is what sets the flag on this path.
qint16 CashGuardLink::CGInitializeAPI()
{
    const CashGuardAnswer a = call([](CashGuardControl& c, QString& message) {
        // Preset so that a refusal still has a text to show if the control leaves the message as
        // it was.
        message = QStringLiteral("No communication port entered");
        return c.initCG(portSettings(), Glob().CashDeviceSettings.InitSettings, message);
    });
    // The fault has to be tested before the result: call() leaves result at 0 on a fault, which
    // would otherwise pass for success. The same holds for the other CG methods.
    if (a.fault) {
        sfg_ShowSystemError(QStringLiteral("Error"),
                            QStringLiteral("Failed to initialize CashGuard device: ") + a.faultText, kUnit,
                            QStringLiteral("CGInitializeAPI"));
        return -1;
    }
    CGDisplayResult(a.result, QStringLiteral("Initialize - CashGuard API"), a.message);
    letPendingMessagesRun();
    return a.result;
}

// Logs in with the session's till number and cash-up number, the latter sent as text. A fault or a
// refusal leaves both log-in flags as they were.
qint16 CashGuardLink::CGLogin()
{
    const SysGlobals& g = Glob();
    const CashGuardAnswer a = call([&g](CashGuardControl& c, QString& message) {
        return c.loginStrCG(g.SessionTillNo, QString::number(g.SessionCashupNo), message);
    });
    if (a.fault) {
        sfg_ShowSystemError(QStringLiteral("Error"), QStringLiteral("Failed to log into CashGuard: ") + a.faultText,
                            kUnit, QStringLiteral("CGLogin"));
        return -1;
    }
    CGDisplayResult(a.result, QStringLiteral("Login CashGuard Device"), a.message);
    // The flags are set before the pending messages run, so handlers called from there already see
    // the till as logged in.
    if (a.result == 0) {
        CashGuardLoggedOut = false;
        loggedInThisRun = true;
    }
    letPendingMessagesRun();
    return a.result;
}

// A control fault returns -1 without a dialog, unlike in CGLogin(), and the till still counts as
// logged in. loggedInThisRun stays true after a successful logout, as it records that a login took
// place and not the present state.
qint16 CashGuardLink::CGLogout()
{
    const CashGuardAnswer a = call([](CashGuardControl& c, QString& message) { return c.logoutCG(message); });
    if (a.fault)
        return -1;
    CGDisplayResult(a.result, QStringLiteral("Logout CashGuard Device"), a.message);
    if (a.result == 0)
        CashGuardLoggedOut = true;
    letPendingMessagesRun();
    return a.result;
}

// Releases the unit's interface without touching the link's flags; a fault gives -1 silently, as
// in CGLogout().
qint16 CashGuardLink::CGExitAPI()
{
    const CashGuardAnswer a = call([](CashGuardControl& c, QString& message) { return c.exitCG(message); });
    if (a.fault)
        return -1;
    CGDisplayResult(a.result, QStringLiteral("Exit - CashGuard API"), a.message);
    letPendingMessagesRun();
    return a.result;
}

// Default error handler, used while no screen is hooked. The event's own texts are ignored: the
// dialog shows the table's text for the code.
void CashGuardLink::CGActiveXApiCGErrorEvent(int errorCode, const QString&, const QString&)
{
    ++sCGEventCounter;
    sfg_ShowSystemError(QStringLiteral("030T-005"), CashGuardErrorText(errorCode), kUnit,
                        QStringLiteral("CGActiveXApiCGErrorEvent"));
    // Code 0 is the lost connection, not success as in a call's result. The ready flag is cleared
    // first, so the callback already finds the unit not ready.
    if (errorCode == 0) {
        CashGuardReady = false;
        if (onConnectionLost)
            onConnectionLost();
    }
    letPendingMessagesRun();
}

// Code 62 gives "62", a line break and the payout limit text; code 3, which the table lacks, gives
// "3" and "Unknown error code."
QString CashGuardLink::CashGuardErrorText(int code)
{
    QString text = cg_ErrorText(code);
    if (text.isEmpty())
        text = QStringLiteral("Unknown error code.");
    return QString::number(code) + QLatin1Char('\n') + text;
}

QString CashGuardLink::deviceId()
{
    // Tests the switches in the same order as portSettings(), so the log rows name the port that
    // initialisation uses. With neither switch on, the result is a null string, which
    // cg_WriteLog() turns into an empty one.
    const CashDeviceConfig& c = Glob().CashDeviceSettings;
    if (c.UseComPort == QLatin1String("Y"))
        return c.ComPort;
    if (c.UseNetwork == QLatin1String("Y"))
        return c.NetworkAddress + QLatin1Char(':') + c.NetworkPort;
    return {};
}

// Routes the control's signals. Each handler looks at m_sink when its event arrives, so hooking or
// unhooking a screen needs no reconnection. The control is also the context object, so the
// connections end with it.
void CashGuardLink::connectControl()
{
    CashGuardControl* c = m_control.get();
    QObject::connect(c, &CashGuardControl::statusEvent, c, [this](int amount, qint16 status, qint16 mode) {
        // A hooked screen takes the event completely: the counter and the stored status and mode
        // do not move while it is up.
        if (m_sink) {
            m_sink->OnCGStatusEvent(amount, status, mode);
            return;
        }
        ++sCGEventCounter;
        sCGStatus = status;
        sCGMode = mode;
        letPendingMessagesRun();
    });
    QObject::connect(c, &CashGuardControl::errorEvent, c, [this](int code, const QString& text, const QString& extra) {
        if (m_sink)
            m_sink->OnCGErrorEvent(code, text, extra);
        else
            CGActiveXApiCGErrorEvent(code, text, extra);
    });
    // This event and the two below have no default handler, so they are dropped while no screen is
    // hooked.
    QObject::connect(c, &CashGuardControl::levelWarningEvent, c,
                     [this](int type, int denomination, int numberOf, const QString& typeString,
                            const QString& denominationString, const QString& message, const QString& extra) {
                         if (m_sink)
                             m_sink->OnCGLevelWarningEvent(type, denomination, numberOf, typeString, denominationString,
                                                           message, extra);
                     });
    QObject::connect(c, &CashGuardControl::cashLevelEvent, c,
                     [this](int denomination, int numberOf, const QString& extra) {
                         if (m_sink)
                             m_sink->OnCGCashLevelEvent(denomination, numberOf, extra);
                     });
    QObject::connect(c, &CashGuardControl::cashSessionEvent, c, [this](int infoType, int amount, const QString& extra) {
        if (m_sink)
            m_sink->OnCGCashSessionEvent(infoType, amount, extra);
    });
}

void CashGuardLink::unhookScreen(CashGuardEventSink* sink)
{
    // Only the screen that is hooked now can unhook itself. If screen B has hooked over screen A,
    // A closing later must not cut off B's events.
    if (m_sink == sink)
        m_sink = nullptr;
}

// Common path of the unit calls. The operation gets the control and the answer's message to fill,
// and its return value becomes the result. On a fault the result remains 0, so callers must test
// fault or ok(), never result alone. Exceptions not derived from std::exception pass through to
// the caller.
CashGuardAnswer CashGuardLink::call(const std::function<qint16(CashGuardControl&, QString&)>& operation)
{
    CashGuardAnswer a;
    // Without a control the operation is not run, so any output variables it would fill keep the
    // values the caller gave them.
    if (!m_control) {
        a.fault = true;
        a.faultText = kNoControl;
        return a;
    }
    try {
        a.result = operation(*m_control, a.message);
    } catch (const std::exception& e) {
        a.fault = true;
        a.faultText = QString::fromUtf8(e.what());
    }
    return a;
}

CashGuardAnswer CashGuardLink::initialise()
{
    CashGuardAnswer a = call([](CashGuardControl& c, QString& message) {
        message = QStringLiteral("No communication port entered");
        return c.initCG(portSettings(), Glob().CashDeviceSettings.InitSettings, message);
    });
    // Any answer without a fault sets the flag, a non-zero result included; a caller that needs a
    // successful initialisation checks ok() on the answer.
    if (!a.fault)
        CashGuardReady = true;
    return a;
}

// The login for screens: same request and flags as CGLogin(), but no dialog and no message
// processing, so the screen shows the answer itself.
CashGuardAnswer CashGuardLink::login()
{
    const SysGlobals& g = Glob();
    CashGuardAnswer a = call([&g](CashGuardControl& c, QString& message) {
        return c.loginStrCG(g.SessionTillNo, QString::number(g.SessionCashupNo), message);
    });
    if (a.ok()) {
        CashGuardLoggedOut = false;
        loggedInThisRun = true;
    }
    return a;
}

CashGuardAnswer CashGuardLink::logout()
{
    CashGuardAnswer a = call([](CashGuardControl& c, QString& message) { return c.logoutCG(message); });
    // A refused or failed logout leaves the till marked as logged in.
    if (a.ok())
        CashGuardLoggedOut = true;
    return a;
}

CashGuardAnswer CashGuardLink::exitApi()
{
    return call([](CashGuardControl& c, QString& message) { return c.exitCG(message); });
}

// The four values are written by the control through the references; they mean something only when
// the answer is ok().
CashGuardAnswer CashGuardLink::information(int& level, int& commands, int& info, int& master)
{
    return call(
        [&](CashGuardControl& c, QString& message) { return c.infoCG(level, commands, info, master, message); });
}

CashGuardAnswer CashGuardLink::isOpen(qint16& cgOpen)
{
    return call([&](CashGuardControl& c, QString& message) { return c.isOpenCG(cgOpen, message); });
}

CashGuardAnswer CashGuardLink::regret(qint16 regretType)
{
    return call([&](CashGuardControl& c, QString& message) { return c.regretCG(regretType, message); });
}

CashGuardAnswer CashGuardLink::payout(qint32 amountDispense, qint32 amountDeposit, qint32& amountRest,
                                      const QString& transactId)
{
    // Cleared first so that a fault cannot leave an earlier payout's rest in the caller's
    // variable. A rest of 0 therefore does not prove that the money went out: check ok() as well.
    amountRest = 0;
    return call([&](CashGuardControl& c, QString& message) {
        return c.payout2CG(amountDispense, amountDeposit, amountRest, transactId, message);
    });
}

CashGuardAnswer CashGuardLink::content(qint64& cents)
{
    // Cleared for the same reason as the payout's rest: 0 after a fault means unknown, not empty.
    cents = 0;
    return call([&](CashGuardControl& c, QString& message) { return c.contentCG(cents, message); });
}

// ---- texts, rounding and the log ----

namespace {
// One text for the codes from `from` to `to`, both ends included; a single code has the two equal.
struct ErrorTextRange {
    int from;
    int to;
    const char* text;
};

// The unit's error table. "\n" stands where the unit's text breaks the line.
const ErrorTextRange kErrorTexts[] = {
    {0, 0,
     "Lost connection to the cash changer.\nCheck that the cash changer has power, and that the cables are connected."},
    {1, 1, "Incorrect EPROM memory in the CPU.\nContact your service partner."},
    {2, 2, "Motor blocked in note cassette.\nOpen the cassette and check the drive belt for damage."},
    {4, 4, "Fault in counter for notes and/or coins accept.\nRestart the CashGuard system."},
    {5, 5, "Note sensor covered after note rejection.\nContact your service partner."},
    {6, 6, "Faulty note sensor.\nCheck if a note is stuck. If so, feed it out manually."},
    {8, 8, "Fault in length measurement.\nCheck to see if a note has become stuck. If so, feed it out manually."},
    {9, 9,
     "Note cassette in wrong position.\nCheck that the cassette is empty. Move the note cassette to the correct "
     "position."},
    {10, 10,
     "CashGuard shut when the cash register requests payment in or generates a payment order.\nOpen CashGuard by "
     "logging in to the cash register."},
    {11, 17,
     "Stoppage in note dispensing when emptying CashGuard.\nCheck the emptying box and anything else that could "
     "prevent notes being dispensed."},
    {18, 18, "Stoppage when emptying (\u201dClear\u201d)."},
    {19, 19, "Stoppage when emptying (\u201dPull out\u201d)."},
    {21, 29,
     "No communication with note cassettes or active shutter.\nMake sure the note cassettes are placed correctly."},
    {41, 49, "Note dispensing fault.\nContact your service partner."},
    {50, 50,
     "Coin carousel stuck.\nOpen the coin unit and remove any coins that have become stuck and put them in appropriate "
     "hoppers."},
    {51, 51, "Shield protection not activated for CashGuard Blue.\nContact your service partner."},
    {52, 52, "The dyeing unit is activated.\nContact your service partner."},
    {53, 53, "Error in coin feeder.\nOpen the coin unit and remove any coins that have become stuck."},
    {54, 54,
     "Error in validator.\nOpen the coin unit and remove any coins that have become stuck in the coin carousel or coin "
     "validator."},
    {55, 55,
     "Validator sensor blocked.\nOpen the coin unit and remove any coins that have become stuck in the coin carousel "
     "or coin validator."},
    {56, 56,
     "Communication error coin feeder.\nReset, or possibly even restart the coin unit. If the error remains, contact "
     "your service partner."},
    {57, 57,
     "Communication error validator.\nReset, or possibly even restart the coin unit. If the error remains, contact "
     "your service partner."},
    {58, 58,
     "Communication error cc Talk.\nReset, or possibly even restart the coin unit. If the error remains, contact your "
     "service partner."},
    {60, 60, "Change error, unable to pay out change.\nCheck which denomination needs filling up."},
    {61, 61,
     "Communication breakdown between CashGuard and BackOffice during emptying.\nRestart the CashGuard system."},
    {62, 62,
     "Maximum payout limit exceeded.\nContact your head cashier to check settings for maximum payout limit in "
     "BackOffice."},
    {63, 63,
     "The coin unit has received an order to pay out more of a denomination than it contains.\nDo a coin inventory."},
    {64, 64, "No communication with the emptying box.\nCheck that the emptying box is properly attached."},
    {65, 65,
     "Faulty active shutter.\nGo into BackOffice under Settings \u2192 BackOffice settings \u2192 Functionality "
     "options and check that Active emptying is marked. Then update the CashGuard system."},
    {66, 66,
     "Electronic active shutter locking is not working.\nGo into BackOffice under Settings \u2192 BackOffice settings "
     "\u2192 Functionality options and check that Active emptying is marked. Then update the CashGuard system."},
    {67, 67,
     "Emptying box unable to accept notes due to shutter error.\nPull the power lead out, wait five seconds and then "
     "plug it back in. The emptying box is then released."},
    {68, 69, "Emptying box changed during emptying process.\nEmptying process interrupted. Start over."},
    {81, 95, "A note denomination has exceeded the blocking level.\nDo a note or a coin inventory."},
};
} // namespace

QString cg_ErrorText(int code)
{
    // The ranges do not overlap, so their order does not affect the answer; a new entry has to
    // keep it that way. Code 13 falls in 11 to 17, while 7 and 20 match nothing and give a null
    // string.
    for (const ErrorTextRange& r : kErrorTexts)
        if (code >= r.from && code <= r.to)
            return QString::fromUtf8(r.text);
    return {};
}

CashGuardStatusText cg_StatusText(qint16 status, bool loggedOut)
{
    if (loggedOut)
        return {QStringLiteral("Info"), QStringLiteral("Logged Out")};
    // In C++ the remainder of a negative number is negative or zero, so 4 is added and the
    // remainder taken again to land in 0 to 3. Status 5 gives 1, busy; status -1 gives -1, then 3,
    // payin disabled.
    switch (((status % 4) + 4) % 4) {
    case 0:
        return {QStringLiteral("Msg"), QStringLiteral("CashGuard: Payin Enabled")};
    case 1:
        return {QStringLiteral("Warn"), QStringLiteral("CashGuard: Busy")};
    case 2:
        return {QStringLiteral("Error"), QStringLiteral("CashGuard: Error")};
    default:
        return {QStringLiteral("Info"), QStringLiteral("CashGuard: Payin Disabled")};
    }
}

qint32 cg_PayoutCents(double amount, int roundingUnitCents)
{
    // Rounding to whole cents comes first, so binary fractions left by the multiplication do not
    // reach the step below or get cut off by the conversion.
    const double cents = sfg_RoundValue(0, amount * 100.0);
    if (roundingUnitCents <= 0)
        return qint32(cents);
    // The division is done in double and keeps its fraction for the rounding. For 12.34 and a unit
    // of 5: 1234 cents, 246.8 units, rounded to 247, which gives 1235.
    const double units = sfg_RoundValue(0, cents / roundingUnitCents);
    return qint32(units) * roundingUnitCents;
}

// Only adds the insert to the batch; nothing reaches the database until the caller executes it.
// Null device and document strings become empty ones, which Qt keeps distinct from null, while
// tranType and txTp go in as given. The amount is in currency units, rounded to two decimals, not
// in cents.
void cg_WriteLog(SqlBatch& batch, const QString& tranType, const QString& txTp, const QString& docNo, double amount,
                 const QString& deviceId)
{
    const SysGlobals& g = Glob();
    batch.add(SqlInsert(QStringLiteral("POSCashGuardLog"))
                  .set(QStringLiteral("CO"), g.SessionCO)
                  .set(QStringLiteral("Branch"), g.SessionBranch)
                  .set(QStringLiteral("DeviceID"), deviceId.isNull() ? QStringLiteral("") : deviceId)
                  .set(QStringLiteral("TranDate"), sfg_DateString())
                  .set(QStringLiteral("TranType"), tranType)
                  .set(QStringLiteral("TxTp"), txTp)
                  .set(QStringLiteral("DocNo"), docNo.isNull() ? QStringLiteral("") : docNo)
                  .set(QStringLiteral("Amount"), sfg_RoundValue(2, amount)));
}

// Builds the row through the batch overload, so both ways of logging write the same columns. The
// result is the executor's: false means the row was not confirmed as written.
bool cg_WriteLog(const QString& tranType, const QString& txTp, const QString& docNo, double amount,
                 const QString& deviceId)
{
    SqlBatch batch;
    cg_WriteLog(batch, tranType, txTp, docNo, amount, deviceId);
    return tData().til_ExecSQL(batch, true);
}

} // namespace till
