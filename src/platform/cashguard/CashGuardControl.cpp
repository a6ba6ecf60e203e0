#include "platform/cashguard/CashGuardControl.h"

namespace till {

namespace {
std::unique_ptr<CashGuardControl> simulated(QString&) { return std::make_unique<SimulatedCashGuard>(); }

CashGuardFactory& factory()
{
    static CashGuardFactory f = &simulated;
    return f;
}
} // namespace

qint16 SimulatedCashGuard::initCG(const QString& portSettings, const QString& initSettings, QString& message)
{
    calls << QStringLiteral("initCG(%1|%2)").arg(portSettings, initSettings);
    message = initResult == 0 ? QStringLiteral("OK") : QStringLiteral("Simulated initialise failure");
    return initResult;
}

qint16 SimulatedCashGuard::loginStrCG(const QString& cashRegId, const QString& cashierId, QString& message)
{
    calls << QStringLiteral("loginStrCG(%1,%2)").arg(cashRegId, cashierId);
    message = loginResult == 0 ? QStringLiteral("OK") : QStringLiteral("Simulated log-in failure");
    return loginResult;
}

qint16 SimulatedCashGuard::logoutCG(QString& message)
{
    calls << QStringLiteral("logoutCG");
    message = logoutResult == 0 ? QStringLiteral("OK") : QStringLiteral("Simulated log-out failure");
    return logoutResult;
}

qint16 SimulatedCashGuard::exitCG(QString& message)
{
    calls << QStringLiteral("exitCG");
    message = exitResult == 0 ? QStringLiteral("OK") : QStringLiteral("Simulated exit failure");
    return exitResult;
}

std::unique_ptr<CashGuardControl> sfg_CreateCashGuardControl(QString& reason) { return factory()(reason); }
void sfg_SetCashGuardFactory(CashGuardFactory f) { factory() = f ? f : &simulated; }

} // namespace till
