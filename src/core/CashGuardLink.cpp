#include "core/CashGuardLink.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"

#include <QCoreApplication>

namespace till {

namespace {
const QString kUnit = QStringLiteral("WQM000");

void letPendingMessagesRun() { QCoreApplication::processEvents(); }
} // namespace

CashGuardLink& CashGuardLink::instance()
{
    static CashGuardLink link;
    return link;
}

bool CashGuardLink::createControl(QString& reason)
{
    if (m_control)
        return true;
    m_control = sfg_CreateCashGuardControl(reason);
    return bool(m_control);
}

void CashGuardLink::freeControl()
{
    m_control.reset();
    sCGEventCounter = 0;
    sCGStatus = 0;
    sCGMode = 0;
    loggedInThisRun = false;
    CashGuardLoggedOut = true;
    CashGuardReady = false;
}

QString CashGuardLink::portSettings()
{
    const CashDeviceConfig& c = Glob().CashDeviceSettings;
    if (c.UseComPort == QLatin1String("Y"))
        return QStringLiteral("Type:RS232;Name:") + c.ComPort;
    if (c.UseNetwork == QLatin1String("Y"))
        return QStringLiteral("Type:RS232;Name:") + c.NetworkAddress + QLatin1Char(':') + c.NetworkPort;
    return {};
}

void CashGuardLink::HookCashGuardEvents()
{
    sCGEventCounter = 0;
    CashGuardLoggedOut = true;
    CashGuardReady = true;
    if (!m_control)
        return;
    QObject::disconnect(m_control.get(), nullptr, nullptr, nullptr);
    QObject::connect(m_control.get(), &CashGuardControl::statusEvent, m_control.get(), [this](int, qint16 status, qint16 mode) {
        ++sCGEventCounter;
        sCGStatus = status;
        sCGMode = mode;
        letPendingMessagesRun();
    });
    QObject::connect(m_control.get(), &CashGuardControl::errorEvent, m_control.get(),
                     [this](int code, const QString& text, const QString& extra) { CGActiveXApiCGErrorEvent(code, text, extra); });
}

void CashGuardLink::CGDisplayResult(qint16 result, const QString& operation, const QString& message)
{
    if (result != 0)
        sfg_ShowSystemError(QStringLiteral("999-99"),
                            operation + QStringLiteral(" [") + QString::number(result) + QStringLiteral("] - ") + message, kUnit,
                            QStringLiteral("CGDisplayResult"));
}

qint16 CashGuardLink::CGInitializeAPI()
{
    if (!m_control) {
        sfg_ShowSystemError(QStringLiteral("Error"), QStringLiteral("Failed to initialize CashGuard device: no control"), kUnit,
                            QStringLiteral("CGInitializeAPI"));
        return -1;
    }
    QString message = QStringLiteral("No communication port entered");
    const qint16 r = m_control->initCG(portSettings(), Glob().CashDeviceSettings.InitSettings, message);
    CGDisplayResult(r, QStringLiteral("Initialize - CashGuard API"), message);
    letPendingMessagesRun();
    return r;
}

qint16 CashGuardLink::CGLogin()
{
    if (!m_control) {
        sfg_ShowSystemError(QStringLiteral("Error"), QStringLiteral("Failed to log into CashGuard: no control"), kUnit,
                            QStringLiteral("CGLogin"));
        return -1;
    }
    QString message;
    const qint16 r = m_control->loginStrCG(Glob().SessionTillNo, QString::number(Glob().SessionCashupNo), message);
    CGDisplayResult(r, QStringLiteral("Login CashGuard Device"), message);
    if (r == 0) {
        CashGuardLoggedOut = false;
        loggedInThisRun = true;
    }
    letPendingMessagesRun();
    return r;
}

qint16 CashGuardLink::CGLogout()
{
    if (!m_control)
        return -1;
    QString message;
    const qint16 r = m_control->logoutCG(message);
    CGDisplayResult(r, QStringLiteral("Logout CashGuard Device"), message);
    if (r == 0)
        CashGuardLoggedOut = true;
    letPendingMessagesRun();
    return r;
}

qint16 CashGuardLink::CGExitAPI()
{
    if (!m_control)
        return -1;
    QString message;
    const qint16 r = m_control->exitCG(message);
    CGDisplayResult(r, QStringLiteral("Exit - CashGuard API"), message);
    letPendingMessagesRun();
    return r;
}

void CashGuardLink::CGActiveXApiCGErrorEvent(int errorCode, const QString&, const QString&)
{
    ++sCGEventCounter;
    sfg_ShowSystemError(QStringLiteral("030T-005"), CashGuardErrorText(errorCode), kUnit, QStringLiteral("CGActiveXApiCGErrorEvent"));
    if (errorCode == 0) {
        CashGuardReady = false;
        if (onConnectionLost)
            onConnectionLost();
    }
    letPendingMessagesRun();
}

QString CashGuardLink::CashGuardErrorText(int code)
{
    const char* text = "Unknown error code.";
    switch (code) {
    case 0: text = "Lost connection to the cash changer.\nCheck that the cash changer has power, and that the cables are connected."; break;
    case 1: text = "Incorrect EPROM memory in the CPU.\nContact your service partner."; break;
    case 2: text = "Motor blocked in note cassette.\nOpen the cassette and check the drive belt for damage."; break;
    case 4: text = "Fault in counter for notes and/or coins accept.\nRestart the CashGuard system."; break;
    case 5: text = "Note sensor covered after note rejection.\nContact your service partner."; break;
    case 6: text = "Faulty note sensor.\nCheck if a note is stuck. If so, feed it out manually."; break;
    case 8: text = "Fault in length measurement.\nCheck to see if a note has become stuck. If so, feed it out manually."; break;
    case 9: text = "Note cassette in wrong position.\nCheck that the cassette is empty. Move the note cassette to the correct position."; break;
    case 10: text = "CashGuard shut when the cash register requests payment in or generates a payment order.\nOpen CashGuard by logging in to the cash register."; break;
    case 18: text = "Stoppage when emptying (\u201dClear\u201d)."; break;
    case 19: text = "Stoppage when emptying (\u201dPull out\u201d)."; break;
    case 50: text = "Coin carousel stuck.\nOpen the coin unit and remove any coins that have become stuck and put them in appropriate hoppers."; break;
    case 51: text = "Shield protection not activated for CashGuard Blue.\nContact your service partner."; break;
    case 52: text = "The dyeing unit is activated.\nContact your service partner."; break;
    case 53: text = "Error in coin feeder.\nOpen the coin unit and remove any coins that have become stuck."; break;
    case 54: text = "Error in validator.\nOpen the coin unit and remove any coins that have become stuck in the coin carousel or coin validator."; break;
    case 55: text = "Validator sensor blocked.\nOpen the coin unit and remove any coins that have become stuck in the coin carousel or coin validator."; break;
    case 56: text = "Communication error coin feeder.\nReset, or possibly even restart the coin unit. If the error remains, contact your service partner."; break;
    case 57: text = "Communication error validator.\nReset, or possibly even restart the coin unit. If the error remains, contact your service partner."; break;
    case 58: text = "Communication error cc Talk.\nReset, or possibly even restart the coin unit. If the error remains, contact your service partner."; break;
    case 60: text = "Change error, unable to pay out change.\nCheck which denomination needs filling up."; break;
    case 61: text = "Communication breakdown between CashGuard and BackOffice during emptying.\nRestart the CashGuard system."; break;
    case 62: text = "Maximum payout limit exceeded.\nContact your head cashier to check settings for maximum payout limit in BackOffice."; break;
    case 63: text = "The coin unit has received an order to pay out more of a denomination than it contains.\nDo a coin inventory."; break;
    case 64: text = "No communication with the emptying box.\nCheck that the emptying box is properly attached."; break;
    case 65: text = "Faulty active shutter.\nGo into BackOffice under Settings \u2192 BackOffice settings \u2192 Functionality options and check that Active emptying is marked. Then update the CashGuard system."; break;
    case 66: text = "Electronic active shutter locking is not working.\nGo into BackOffice under Settings \u2192 BackOffice settings \u2192 Functionality options and check that Active emptying is marked. Then update the CashGuard system."; break;
    case 67: text = "Emptying box unable to accept notes due to shutter error.\nPull the power lead out, wait five seconds and then plug it back in. The emptying box is then released."; break;
    case 68:
    case 69: text = "Emptying box changed during emptying process.\nEmptying process interrupted. Start over."; break;
    default:
        if (code >= 11 && code <= 17)
            text = "Stoppage in note dispensing when emptying CashGuard.\nCheck the emptying box and anything else that could prevent notes being dispensed.";
        else if (code >= 21 && code <= 29)
            text = "No communication with note cassettes or active shutter.\nMake sure the note cassettes are placed correctly.";
        else if (code >= 41 && code <= 49)
            text = "Note dispensing fault.\nContact your service partner.";
        else if (code >= 81 && code <= 95)
            text = "A note denomination has exceeded the blocking level.\nDo a note or a coin inventory.";
    }
    return QString::number(code) + QLatin1Char('\n') + QString::fromUtf8(text);
}

} // namespace till
