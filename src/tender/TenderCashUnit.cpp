/*
 * Drives a CashGuard cash unit for the tender through a CashGuardLink and keeps the texts, looks
 * and flags the screen draws. Setting up hooks the object to the link, brings the unit into
 * service when its mode is 0, and reads how much cash it holds. From then on the link's events
 * report cash, status, warnings and errors, which go to the tender through callbacks. Payout keeps
 * running totals in cents of what was paid and deposited, so a repeated attempt asks for the
 * remainder. Link calls that fault raise a system error; other answers go through showResult.
 */
#include "tender/TenderCashUnit.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace till {

namespace {
// Handlers can run inside this call, so fields such as sCGMode may differ once it returns.
void letPendingMessagesRun() { QCoreApplication::processEvents(); }
QString money(double v) { return QString::number(sfg_RoundValue(2, v), 'f', 2); }
} // namespace

TTenderCashUnit::TTenderCashUnit(CashGuardLink& link) : m_link(link) {}

// Unhooking here keeps the link from holding a pointer to a destroyed object.
TTenderCashUnit::~TTenderCashUnit() { unhook(); }

void TTenderCashUnit::notify()
{
    if (changed)
        changed();
}

void TTenderCashUnit::clearResponse()
{
    responseValue.clear();
    responseText.clear();
    responseLook = CashUnitLook::Default;
}

// A result of 0 counts as success and any other value as an error. The status line joins
// operation, result and message, as in "Cancel All Cash [0 - ...]".
void TTenderCashUnit::showResult(const CashGuardAnswer& a, const QString& operation)
{
    responseValue = QString::number(a.result);
    responseText = a.message;
    const bool failed = a.result != 0;
    responseLook = failed ? CashUnitLook::Error : CashUnitLook::Ok;
    if (statusMessage)
        statusMessage(failed ? QStringLiteral("Error") : QStringLiteral("Msg"),
                      operation + QStringLiteral(" [") + QString::number(a.result) + QStringLiteral(" - ") + a.message +
                          QStringLiteral("]"));
    notify();
}

void TTenderCashUnit::setUp()
{
    sCGEventCounter = 0;
    // Hooked before the first call to the unit, so that events raised while it initialises already
    // reach this object.
    m_link.hookScreen(this);
    m_hooked = true;
    if (sCGMode == 0) {
        if (!initialise())
            return;
        login();
        m_link.CashGuardReady = true;
    }
    // The mode is tested again because a status event handled during initialise or login can have
    // moved it away from 0. While it is still 0 the content is not asked for.
    if (m_link.CashGuardReady && sCGMode != 0)
        learnAvailableCash();
    levelPanelWarning = false;
    notify();
}

// False means the call itself faulted. An answer with a non-zero result is shown as an error but
// still returns true, so the caller goes on to log in.
bool TTenderCashUnit::initialise()
{
    clearResponse();
    const CashGuardAnswer a = m_link.initialise();
    if (a.fault) {
        sfg_ShowSystemError(QStringLiteral("003T-018"),
                            QStringLiteral("Failed to initialize CashGuard API: ") + a.faultText, kTenderScreenUnit,
                            QStringLiteral("CGInitializeAPI"));
        return false;
    }
    showResult(a, QStringLiteral("Initialize - CashGuard API"));
    apiLabel = kApiReinitialised;
    letPendingMessagesRun();
    return true;
}

void TTenderCashUnit::login()
{
    clearResponse();
    levelWarning.clear();
    const CashGuardAnswer a = m_link.login();
    if (a.fault) {
        sfg_ShowSystemError(QStringLiteral("003T-019"), QStringLiteral("Failed to log in to CashGuard: ") + a.faultText,
                            kTenderScreenUnit, QStringLiteral("CGLogin"));
        return;
    }
    showResult(a, QStringLiteral("Login CashGuard Device"));
    letPendingMessagesRun();
}

void TTenderCashUnit::learnAvailableCash()
{
    qint64 cents = 0;
    const CashGuardAnswer a = m_link.content(cents);
    if (a.fault) {
        sfg_ShowSystemError(QStringLiteral("003T-020"),
                            QStringLiteral("Failed to retrieve CashGuard device information: ") + a.faultText,
                            kTenderScreenUnit, QStringLiteral("CGInfoCG"));
        return;
    }
    showResult(a, QStringLiteral("CashGuard Content"));
    // After a fault or a non-zero result the earlier amounts stay as they were. On success 12345
    // cents becomes 123.45 in sCGAvailable, the limit payout applies to cash returns.
    if (a.result != 0)
        return;
    sCGCurrentAmount = cents;
    sCGAvailable = sfg_RoundValue(2, double(cents) / 100.0);
}

void TTenderCashUnit::acceptCash()
{
    // Disabled until the login and its pause are over, because the nested event loop below keeps
    // handling input and a second press could otherwise start another login.
    acceptCashEnabled = false;
    notify();
    bool ok = true;
    if (!m_link.CashGuardReady)
        ok = initialise();
    if (ok) {
        login();
        if (loginPauseMs > 0) {
            QEventLoop wait;
            QTimer::singleShot(loginPauseMs, &wait, &QEventLoop::quit);
            wait.exec();
        }
    }
    acceptCashEnabled = true;
    notify();
}

// Returns true once nothing remains to be paid. May be called again after a failure: m_paidCents
// and m_depositedCents carry over. If 5000 cents are due and the unit answers 0 with a rest of
// 2000, 3000 is recorded as paid, the call returns false, and the next one asks for 2000.
bool TTenderCashUnit::payout(double changeField, double cashField, const QString& docNo, int roundingUnitCents)
{
    clearResponse();
    const bool cashReturn = txTp == QLatin1String("POSCSR");
    qint64 requiredDispense = 0;
    qint64 requiredDeposit = 0;
    if (cashReturn) {
        if (sfg_RoundValue(2, cashField) <= 0)
            return false;
        // The limit is checked until something has been paid. After a part payment the full amount
        // no longer tells what the unit still has to give.
        if (m_paidCents == 0 && sfg_RoundValue(2, cashField) > sCGAvailable) {
            if (statusMessage)
                statusMessage(QStringLiteral("Error"), kReturnsExceedCash);
            return false;
        }
        requiredDispense = cg_PayoutCents(cashField, roundingUnitCents);
    } else {
        // Outside a cash return the unit gives out the change, and the cash taken is passed along
        // as the deposit.
        requiredDispense = cg_PayoutCents(changeField, roundingUnitCents);
        requiredDeposit = cashField > 0 ? cg_PayoutCents(cashField, 0) : 0;
    }
    const qint32 dispense = qint32(std::max<qint64>(0, requiredDispense - m_paidCents));
    const qint32 deposit = qint32(std::max<qint64>(0, requiredDeposit - m_depositedCents));
    // The first call reaches the unit even when both amounts are 0. Later calls with nothing
    // outstanding succeed without contacting it, so a repeated acceptance does not pay twice.
    if (m_payoutCalls > 0 && dispense == 0 && deposit == 0) {
        m_unpaidCents = 0;
        return true;
    }

    qint32 rest = 0;
    ++m_payoutCalls;
    const CashGuardAnswer a = m_link.payout(dispense, deposit, rest, docNo);
    if (a.fault) {
        sfg_ShowSystemError(cashReturn ? QStringLiteral("003T-023") : QStringLiteral("003T-024"),
                            QStringLiteral("Failed to process payout: ") + a.faultText, kTenderScreenUnit,
                            QStringLiteral("CGPayout"));
        m_unpaidCents = dispense;
        return false;
    }
    showResult(a, QStringLiteral("CashGuard Payout"));
    sCGRestAmount = rest;
    levelWarning.clear();
    // The deposit is counted on a result of 0 alone, so after a failed answer the next attempt
    // sends it again.
    if (a.result == 0) {
        m_depositedCents += deposit;
        m_paidCents += std::max<qint64>(0, qint64(dispense) - rest);
    } else if (rest > 0 && rest < dispense) {
        // The unit paid part of it before it failed.
        m_paidCents += dispense - rest;
    }
    // Worked out from the whole requirement, so payments from earlier attempts are included.
    m_unpaidCents = qint32(std::max<qint64>(0, requiredDispense - m_paidCents));
    notify();
    if (a.result != 0 || m_unpaidCents > 0) {
        if (statusMessage)
            statusMessage(QStringLiteral("Error"), kChangeNotPaid.arg(money(double(m_unpaidCents) / 100.0)));
        return false;
    }
    return true;
}

void TTenderCashUnit::cancelAllCash()
{
    clearResponse();
    const CashGuardAnswer a = m_link.regret(1);
    if (a.fault) {
        sfg_ShowSystemError(QStringLiteral("003T-022"), QStringLiteral("Failed to cancel all cash: ") + a.faultText,
                            kTenderScreenUnit, QStringLiteral("CGRegretAll"));
        return;
    }
    showResult(a, QStringLiteral("Cancel All Cash"));
}

void TTenderCashUnit::infoCG()
{
    clearResponse();
    int level = 0, commands = 0, info = 0, master = 0;
    const CashGuardAnswer a = m_link.information(level, commands, info, master);
    if (a.fault) {
        sfg_ShowSystemError(QStringLiteral("003T-020"),
                            QStringLiteral("Failed to retrieve CashGuard device information: ") + a.faultText,
                            kTenderScreenUnit, QStringLiteral("CGInfoCG"));
        return;
    }
    // The link fills level, commands, info and master in that order, whereas the text puts master
    // second.
    infoText =
        QStringLiteral("Level: %1, Master %2, Commands: %3, Info: %4").arg(level).arg(master).arg(commands).arg(info);
    showResult(a, QStringLiteral("CashGuard Device Information"));
}

void TTenderCashUnit::isOpenCG()
{
    clearResponse();
    qint16 open = 0;
    const CashGuardAnswer a = m_link.isOpen(open);
    if (a.fault) {
        sfg_ShowSystemError(QStringLiteral("003T-021"),
                            QStringLiteral("Failed to check CashGuard open status: ") + a.faultText, kTenderScreenUnit,
                            QStringLiteral("CGIsOpen"));
        return;
    }
    // Just the value 1 ticks the box; after a fault the previous tick remains.
    isOpenTicked = open == 1;
    showResult(a, QStringLiteral("Check Open Status"));
}

// May be called repeatedly, since m_hooked lets the link be released once per hooking.
void TTenderCashUnit::unhook()
{
    if (!m_hooked)
        return;
    m_link.unhookScreen(this);
    m_hooked = false;
}

// The amount arrives in cents: 12550 is passed on as 125.50. For a DEBPMT the total due is set
// before the cash amount, so the tender sees the new total when the cash arrives.
void TTenderCashUnit::OnCGStatusEvent(int amount, qint16 status, qint16 mode)
{
    ++sCGEventCounter;
    sCGMode = mode;
    sCGStatus = status;
    // The session's copy, which the main form reads after the tender.
    m_link.sCGMode = mode;
    m_link.sCGStatus = status;
    const double value = sfg_RoundValue(2, double(amount) / 100.0);
    if (xTxTp == QLatin1String("DEBPMT") && totalDue)
        totalDue(value);
    if (cashAmount)
        cashAmount(value);
    eventText = QStringLiteral("Amount: %1, Status: %2, Mode: %3").arg(amount).arg(status).arg(mode);
    const CashGuardStatusText s = cg_StatusText(status, m_link.CashGuardLoggedOut);
    unitStatusKind = s.kind;
    unitStatusText = s.text;
    notify();
    letPendingMessagesRun();
}

void TTenderCashUnit::OnCGErrorEvent(int errorCode, const QString& errorText, const QString&)
{
    ++sCGEventCounter;
    sCGErrorText = errorText;
    eventText = QString::number(errorCode) + QStringLiteral(": ") + errorText;
    const QString text = cg_ErrorText(errorCode);
    sfg_ShowSystemError(QStringLiteral("003T-017"),
                        text.isEmpty() ? QString::number(errorCode)
                                       : QString::number(errorCode) + QLatin1Char('\n') + text,
                        kTenderScreenUnit, QStringLiteral("CGActiveXApiCGErrorEvent"));
    // Code 0 is handled as a lost connection. Clearing CashGuardReady makes the next acceptCash
    // initialise the unit again before logging in, and the button is shown and enabled for that.
    if (errorCode == 0) {
        lostConnectionText = kLostConnection;
        acceptCashShown = true;
        acceptCashEnabled = true;
        m_link.CashGuardReady = false;
    }
    notify();
    letPendingMessagesRun();
}

void TTenderCashUnit::OnCGLevelWarningEvent(int, int, int, const QString&, const QString&,
                                            const QString& warningMessage, const QString&)
{
    ++sCGEventCounter;
    levelWarning.clear();
    if (!warningMessage.trimmed().isEmpty())
        levelWarning = kLevelWarningPrefix + warningMessage.toUpper();
    // Set even when the message is blank and the text stays empty; setUp resets it.
    levelPanelWarning = true;
    notify();
    letPendingMessagesRun();
}

// Updates the event text and counter for display; no amount of the tender changes here.
void TTenderCashUnit::OnCGCashLevelEvent(int denomination, int numberOf, const QString& extInfo)
{
    ++sCGEventCounter;
    eventText =
        QStringLiteral("xDenomination: %1, xNumberOf: %2, xExtInfo: %3").arg(denomination).arg(numberOf).arg(extInfo);
    notify();
}

void TTenderCashUnit::OnCGCashSessionEvent(int infoType, int amount, const QString& extInfo)
{
    ++sCGEventCounter;
    eventText = QStringLiteral("Type: %1, Amount: %2, xExtInfo: %3").arg(infoType).arg(amount).arg(extInfo);
    notify();
}

} // namespace till
