/*
 * Creates the control the till uses for its cash unit and implements the simulated one. A request
 * passes through a replaceable factory function, whose default picks the simulation or a control
 * that throws. Each simulated operation logs its call, may throw a configured fault, then answers
 * from preset public fields. Feeding, regretting and paying out share two running amounts, the
 * cash held and the cash fed for the sale, so their order decides what later calls report.
 */
#include "platform/cashguard/CashGuardControl.h"

#include <algorithm>

namespace till {

namespace {
// A unit the build has no driver for: every call fails as the control's own fault, so each
// screen says the unit is not available and no cash is taken or paid.
class UnavailableCashGuard final : public CashGuardControl {
public:
    qint16 initCG(const QString&, const QString&, QString&) override { refuse(); }
    qint16 loginStrCG(const QString&, const QString&, QString&) override { refuse(); }
    qint16 logoutCG(QString&) override { refuse(); }
    qint16 exitCG(QString&) override { refuse(); }
    qint16 infoCG(int&, int&, int&, int&, QString&) override { refuse(); }
    qint16 isOpenCG(qint16&, QString&) override { refuse(); }
    qint16 regretCG(qint16, QString&) override { refuse(); }
    qint16 payout2CG(qint32, qint32, qint32& amountRest, const QString&, QString&) override
    {
        amountRest = 0;
        refuse();
    }
    qint16 contentCG(qint64&, QString&) override { refuse(); }

private:
    // Being [[noreturn]], it lets the qint16 overrides above end without a return statement.
    [[noreturn]] static void refuse() { throw CashGuardFault(kCashGuardNotAvailable.toStdString()); }
};

// The name is trimmed and compared without case, so " simulated " selects the simulation, while an
// empty name gets the refusing control. The result is never null and the reason stays untouched,
// because the failure text comes with the calls themselves.
std::unique_ptr<CashGuardControl> byDriver(const QString& driver, QString&)
{
    if (driver.trimmed().compare(kSimulatedCashGuardDriver, Qt::CaseInsensitive) == 0)
        return std::make_unique<SimulatedCashGuard>();
    return std::make_unique<UnavailableCashGuard>();
}

QString& configuredDriver()
{
    static QString driver;
    return driver;
}

CashGuardFactory& factory()
{
    static CashGuardFactory f = &byDriver;
    return f;
}

QString answer(qint16 result, const char* failure)
{
    return result == 0 ? QStringLiteral("OK") : QString::fromLatin1(failure);
}
} // namespace

// Called after the call is logged but before any message or amount changes, so a faulted call
// appears in the log and leaves the unit as it was. Entries in faults must match the operation
// name exactly, including case.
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
    // Raised before this call returns, so a directly connected slot runs while the log-in is still
    // in progress.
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

// The type is only logged: whatever its value, all the fed cash goes back. A refused regret keeps
// both amounts and raises no event.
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
    // Recorded before the result is decided, so refused payouts are listed too.
    dispensed << amountDispense;
    if (payoutResult != 0) {
        // Nothing leaves the unit on a refused payout.
        amountRest = amountDispense;
        message = QStringLiteral("Simulated payout failure");
        return payoutResult;
    }
    // With 5000 cents held, 2000 asked and shortPayCents at 500, 1500 is paid and amountRest is
    // 500; with only 1000 held, 1000 is paid and 1000 remains. The deposit is not added here
    // because feed() already put the fed cash into contentCents.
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

// Amounts add up over a sale: feeding 500 and then 200 reports 700 in the second event.
void SimulatedCashGuard::feed(qint64 cents, qint16 status, qint16 mode)
{
    fedCents += cents;
    contentCents += cents;
    Q_EMIT statusEvent(int(fedCents), status, mode);
}

std::unique_ptr<CashGuardControl> sfg_CreateCashGuardControl(const QString& driver, QString& reason)
{
    return factory()(driver, reason);
}
// A null factory restores the default one.
void sfg_SetCashGuardFactory(CashGuardFactory f) { factory() = f ? f : &byDriver; }
// Only stores the name: an existing control is unaffected, and creation uses the name its caller
// passes in.
void sfg_SetCashGuardDriver(const QString& driver) { configuredDriver() = driver; }
QString sfg_CashGuardDriver() { return configuredDriver(); }

} // namespace till
