#pragma once
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

namespace till {

// What a control call throws when the control itself fails (not a result code).
class CashGuardFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The cash-handling unit's control as the till calls it: each operation answers a 16-bit
// result (0 for success) and may rewrite the message; amounts are cents. The unit raises its
// events on the user-interface thread, also while a call is running.
class CashGuardControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual qint16 initCG(const QString& portSettings, const QString& initSettings, QString& message) = 0;
    virtual qint16 loginStrCG(const QString& cashRegId, const QString& cashierId, QString& message) = 0;
    virtual qint16 logoutCG(QString& message) = 0;
    virtual qint16 exitCG(QString& message) = 0;
    virtual qint16 infoCG(int& level, int& commands, int& info, int& master, QString& message) = 0;
    virtual qint16 isOpenCG(qint16& cgOpen, QString& message) = 0;
    // regretType 1 hands back all the cash fed in for the current sale.
    virtual qint16 regretCG(qint16 regretType, QString& message) = 0;
    // Takes amountDeposit as paid in and pays out amountDispense; amountRest is what it could
    // not pay.
    virtual qint16 payout2CG(qint32 amountDispense, qint32 amountDeposit, qint32& amountRest, const QString& transactId,
                             QString& message) = 0;
    // The unit's content report: the cash it holds, in cents.
    virtual qint16 contentCG(qint64& amount, QString& message) = 0;

Q_SIGNALS:
    void statusEvent(int amount, qint16 status, qint16 mode);
    void errorEvent(int errorCode, const QString& errorText, const QString& extraInfo);
    void levelWarningEvent(int warningType, int denomination, int numberOf, const QString& typeString,
                           const QString& denominationString, const QString& warningMessage, const QString& extraInfo);
    void cashLevelEvent(int denomination, int numberOf, const QString& extraInfo);
    void cashSessionEvent(int infoType, int amount, const QString& extraInfo);
};

// A unit that behaves like the real one without hardware: it holds an amount of cash, takes
// what the customer feeds in, pays out what it holds, keeps a log of every call and raises
// events as the real unit does. It runs only where the settings name it ([CashDevice]
// Driver=Simulated): the demo and the tests.
class SimulatedCashGuard : public CashGuardControl {
    Q_OBJECT
public:
    using CashGuardControl::CashGuardControl;
    qint16 initCG(const QString& portSettings, const QString& initSettings, QString& message) override;
    qint16 loginStrCG(const QString& cashRegId, const QString& cashierId, QString& message) override;
    qint16 logoutCG(QString& message) override;
    qint16 exitCG(QString& message) override;
    qint16 infoCG(int& level, int& commands, int& info, int& master, QString& message) override;
    qint16 isOpenCG(qint16& cgOpen, QString& message) override;
    qint16 regretCG(qint16 regretType, QString& message) override;
    qint16 payout2CG(qint32 amountDispense, qint32 amountDeposit, qint32& amountRest, const QString& transactId,
                     QString& message) override;
    qint16 contentCG(qint64& amount, QString& message) override;

    // What each next call answers.
    qint16 initResult = 0, loginResult = 0, logoutResult = 0, exitResult = 0, infoResult = 0, isOpenResult = 0,
           regretResult = 0, payoutResult = 0, contentResult = 0;
    // Operations ("initCG", "payout2CG" ...) that throw a CashGuardFault instead of answering.
    QSet<QString> faults;
    // Every call with its arguments: "initCG(<port settings>|<init settings>)",
    // "loginStrCG(<till>,<cashier>)", "payout2CG(<dispense>,<deposit>,<id>)" ...
    QStringList calls;

    // The unit's cash, and what was fed in for the sale under way (cents).
    qint64 contentCents = 0;
    qint64 fedCents = 0;
    // The mode the unit reports in the status event after a log-in (0: no event).
    qint16 modeAfterLogin = 0;
    // Cents the next payout leaves unpaid even when the unit holds enough.
    qint32 shortPayCents = 0;
    // What the unit answers for infoCG and isOpenCG.
    int level = 0, commands = 0, info = 0, master = 0;
    qint16 open = 1;

    // The customer feeds notes or coins: the unit reports the sale's cash in a status event.
    void feed(qint64 cents, qint16 status = 0, qint16 mode = 1);
    void raiseStatus(int amount, qint16 status, qint16 mode) { Q_EMIT statusEvent(amount, status, mode); }
    void raiseError(int code, const QString& text, const QString& extra) { Q_EMIT errorEvent(code, text, extra); }
    void raiseLevelWarning(int type, int denomination, int numberOf, const QString& typeString,
                           const QString& denominationString, const QString& message, const QString& extra)
    {
        Q_EMIT levelWarningEvent(type, denomination, numberOf, typeString, denominationString, message, extra);
    }
    void raiseCashLevel(int denomination, int numberOf, const QString& extra)
    {
        Q_EMIT cashLevelEvent(denomination, numberOf, extra);
    }
    void raiseCashSession(int infoType, int amount, const QString& extra)
    {
        Q_EMIT cashSessionEvent(infoType, amount, extra);
    }
    // The payouts asked for, in order (dispense cents).
    QList<qint32> dispensed;

private:
    void faultCheck(const char* operation) const;
};

// The driver name that selects the simulated unit.
inline const QString kSimulatedCashGuardDriver = QStringLiteral("Simulated");
// What every call of a unit this build cannot drive fails with.
inline const QString kCashGuardNotAvailable = QStringLiteral("The cash-handling unit is not available in this build.");

// The control the program creates for the configured driver; tests replace the factory. Null
// with the reason when no unit can be made. The default makes the simulated unit for the
// driver "Simulated" and, for any other (this build drives no real unit), a control whose
// every call fails with kCashGuardNotAvailable: nothing is pretended to have moved.
using CashGuardFactory = std::unique_ptr<CashGuardControl> (*)(const QString& driver, QString& reason);
// The configured driver ([CashDevice] Driver), which the next control is made for.
void sfg_SetCashGuardDriver(const QString& driver);
QString sfg_CashGuardDriver();
std::unique_ptr<CashGuardControl> sfg_CreateCashGuardControl(const QString& driver, QString& reason);
void sfg_SetCashGuardFactory(CashGuardFactory factory);

} // namespace till
