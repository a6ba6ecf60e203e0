#include "platform/cashguard/CashGuardControl.h"

#include <algorithm>

namespace till {

namespace {
std::unique_ptr<CashGuardControl> simulated(QString&) { return std::make_unique<SimulatedCashGuard>(); }

CashGuardFactory& factory()
{
    static CashGuardFactory f = &simulated;
    return f;
}

QString answer(qint16 result, const char* failure)
{
    return result == 0 ? QStringLiteral("OK") : QString::fromLatin1(failure);
}
} // namespace

void SimulatedCashGuard::faultCheck(const char* operation) const
{
    if (faults.contains(QString::fromLatin1(operation)))
        throw CashGuardFault(std::string("Simulated control fault in ") + operation);
}

qint16 SimulatedCashGuard::initCG(const QString& portSettings, const QString& initSettings, QString& message)
{
    calls << QStringLiteral("initCG(%1|%2)").arg(portSettings, initSettings);
    faultCheck("initCG");
    message = answer(initResult, "Simulated initialise failure");
    return initResult;
}

qint16 SimulatedCashGuard::loginStrCG(const QString& cashRegId, const QString& cashierId, QString& message)
{
    calls << QStringLiteral("loginStrCG(%1,%2)").arg(cashRegId, cashierId);
    faultCheck("loginStrCG");
    message = answer(loginResult, "Simulated log-in failure");
    if (loginResult == 0 && modeAfterLogin != 0)
        Q_EMIT statusEvent(int(fedCents), 0, modeAfterLogin);
    return loginResult;
}

qint16 SimulatedCashGuard::logoutCG(QString& message)
{
    calls << QStringLiteral("logoutCG");
    faultCheck("logoutCG");
    message = answer(logoutResult, "Simulated log-out failure");
    return logoutResult;
}

qint16 SimulatedCashGuard::exitCG(QString& message)
{
    calls << QStringLiteral("exitCG");
    faultCheck("exitCG");
    message = answer(exitResult, "Simulated exit failure");
    return exitResult;
}

qint16 SimulatedCashGuard::infoCG(int& lvl, int& cmds, int& inf, int& mst, QString& message)
{
    calls << QStringLiteral("infoCG");
    faultCheck("infoCG");
    lvl = level;
    cmds = commands;
    inf = info;
    mst = master;
    message = answer(infoResult, "Simulated information failure");
    return infoResult;
}

qint16 SimulatedCashGuard::isOpenCG(qint16& cgOpen, QString& message)
{
    calls << QStringLiteral("isOpenCG");
    faultCheck("isOpenCG");
    cgOpen = open;
    message = answer(isOpenResult, "Simulated open-status failure");
    return isOpenResult;
}

qint16 SimulatedCashGuard::regretCG(qint16 regretType, QString& message)
{
    calls << QStringLiteral("regretCG(%1)").arg(regretType);
    faultCheck("regretCG");
    message = answer(regretResult, "Simulated regret failure");
    if (regretResult != 0)
        return regretResult;
    // The fed cash goes back to the customer.
    contentCents -= fedCents;
    fedCents = 0;
    Q_EMIT statusEvent(0, 0, 1);
    return 0;
}

qint16 SimulatedCashGuard::payout2CG(qint32 amountDispense, qint32 amountDeposit, qint32& amountRest,
                                     const QString& transactId, QString& message)
{
    calls << QStringLiteral("payout2CG(%1,%2,%3)").arg(amountDispense).arg(amountDeposit).arg(transactId);
    faultCheck("payout2CG");
    dispensed << amountDispense;
    if (payoutResult != 0) {
        // Nothing leaves the unit on a refused payout.
        amountRest = amountDispense;
        message = QStringLiteral("Simulated payout failure");
        return payoutResult;
    }
    const qint64 wanted = std::max<qint64>(0, qint64(amountDispense) - shortPayCents);
    const qint64 paid = std::min(wanted, contentCents);
    contentCents -= paid;
    amountRest = qint32(amountDispense - paid);
    fedCents = 0;
    message = QStringLiteral("OK");
    return 0;
}

qint16 SimulatedCashGuard::contentCG(qint64& amount, QString& message)
{
    calls << QStringLiteral("contentCG");
    faultCheck("contentCG");
    amount = contentCents;
    message = answer(contentResult, "Simulated content failure");
    return contentResult;
}

void SimulatedCashGuard::feed(qint64 cents, qint16 status, qint16 mode)
{
    fedCents += cents;
    contentCents += cents;
    Q_EMIT statusEvent(int(fedCents), status, mode);
}

std::unique_ptr<CashGuardControl> sfg_CreateCashGuardControl(QString& reason) { return factory()(reason); }
void sfg_SetCashGuardFactory(CashGuardFactory f) { factory() = f ? f : &simulated; }

} // namespace till
