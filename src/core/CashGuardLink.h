#pragma once
#include "platform/cashguard/CashGuardControl.h"

#include <QString>
#include <functional>
#include <memory>

namespace till {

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
    static QString CashGuardErrorText(int code);

    // "Type:RS232;Name:" with the COM port or the network address, or empty.
    static QString portSettings();

    bool CashGuardLoggedOut = true;
    bool CashGuardReady = false;
    // True once the till logged in this run: shutdown then logs out and exits the unit.
    bool loggedInThisRun = false;
    int sCGEventCounter = 0;
    qint16 sCGStatus = 0;
    qint16 sCGMode = 0;

    // The main menu shows "ACCEPT CASH" when the unit loses its connection.
    std::function<void()> onConnectionLost;

private:
    std::unique_ptr<CashGuardControl> m_control;
};

} // namespace till
