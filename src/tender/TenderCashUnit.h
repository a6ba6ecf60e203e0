#pragma once
#include "core/CashGuardLink.h"

#include <QString>
#include <functional>

namespace till {

inline const QString kTenderScreenUnit = QStringLiteral("WQM003T");
inline const QString kReturnsExceedCash = QStringLiteral("Returns Total Amount Exceeds Available CASH In Till");
inline const QString kLostConnection = QStringLiteral("Lost connection to the cash changer.");
inline const QString kApiReinitialised = QStringLiteral("CashGuard API Re-Initialized");
inline const QString kLevelWarningPrefix = QStringLiteral("CashGuard | Level warning: ");
// The change the unit did not pay; a retry asks for this much only.
inline const QString kChangeNotPaid =
    QStringLiteral("CashGuard did NOT pay out %1 of the change. Press ACCEPT to pay the rest.");

// How a response field of the diagnostics looks.
enum class CashUnitLook { Default, Ok, Error, Warning };

// The cash-handling unit as the tender screen drives it: set-up at show, Accept Cash, the
// payout at acceptance, Cancel All Cash, the diagnostics and the unit's events while the
// screen is up. The screen's own state lives here; the control and its log-in state are the
// session's (CashGuardLink).
class TTenderCashUnit : public CashGuardEventSink {
public:
    explicit TTenderCashUnit(CashGuardLink& link = CashGuardLink::instance());
    ~TTenderCashUnit() override;

    // What the unit tells the tender screen.
    std::function<void(const QString& kind, const QString& text)> statusMessage; // the screen's status bar
    std::function<void(double amount)> cashAmount; // a status event's cash in the unit
    std::function<void(double amount)> totalDue; // "DEBPMT": the total due follows the unit
    std::function<void()> changed; // redraw

    // ---- the screen's state of the unit ----
    QString xTxTp; // the caller's type ("DEBPMT" lets the unit drive the total due)
    QString txTp; // the document's type
    int sCGEventCounter = 0;
    qint16 sCGMode = 0;
    qint16 sCGStatus = 0;
    QString sCGErrorText;
    qint32 sCGRestAmount = 0;
    qint64 sCGCurrentAmount = 0;
    double sCGAvailable = 0;
    // Response fields of the last call.
    QString responseValue, responseText;
    CashUnitLook responseLook = CashUnitLook::Default;
    QString apiLabel; // "CashGuard API Re-Initialized" after an initialisation
    QString lostConnectionText; // shown once the unit lost its connection
    QString levelWarning; // empty: hidden
    bool levelPanelWarning = false;
    // The unit's own status bar (kept hidden on the tender screen).
    QString unitStatusKind, unitStatusText;
    // Diagnostics of the last event and call.
    QString eventText, infoText;
    bool isOpenTicked = false;
    // Accept Cash after a lost connection.
    bool acceptCashShown = false;
    bool acceptCashEnabled = true;
    // Pause after the log-in of Accept Cash (ms).
    int loginPauseMs = 2000;

    // Hooks the events, initialises and logs in, learns the cash the unit holds.
    void setUp();
    // Accept Cash (button and F2).
    void acceptCash();
    // The payout of the change, or of a cash return, at acceptance; false stops the
    // acceptance with the reason in the status bar. A retry pays only what is still owed.
    bool payout(double changeField, double cashField, const QString& docNo, int roundingUnitCents);
    // True once a payout was asked for in this tender: later attempts pay the rest only.
    bool payoutStarted() const { return m_payoutCalls > 0; }
    // The cash the unit still owes the customer (cents).
    qint32 unpaidCents() const { return m_unpaidCents; }
    // Cancel All Cash.
    void cancelAllCash();
    // Diagnostics: "Info CG" and "Is Open?".
    void infoCG();
    void isOpenCG();
    // At close: the events no longer reach the screen.
    void unhook();

    // Events, from the control through the link.
    void OnCGStatusEvent(int amount, qint16 status, qint16 mode) override;
    void OnCGErrorEvent(int errorCode, const QString& errorText, const QString& extInfo) override;
    void OnCGLevelWarningEvent(int warningType, int denomination, int numberOf, const QString& typeString,
                               const QString& denominationString, const QString& warningMessage,
                               const QString& extInfo) override;
    void OnCGCashLevelEvent(int denomination, int numberOf, const QString& extInfo) override;
    void OnCGCashSessionEvent(int infoType, int amount, const QString& extInfo) override;

private:
    bool initialise();
    void login();
    void learnAvailableCash();
    void clearResponse();
    void showResult(const CashGuardAnswer& answer, const QString& operation);
    void notify();
    CashGuardLink& m_link;
    bool m_hooked = false;
    int m_payoutCalls = 0;
    qint64 m_paidCents = 0; // change paid out in this tender
    qint64 m_depositedCents = 0; // cash the unit took as paid in
    qint32 m_unpaidCents = 0;
};

} // namespace till
