#pragma once
#include <QObject>
#include <QString>
#include <memory>

namespace till {

// The cash-handling unit's control as the till calls it: each operation answers a 16-bit
// result (0 for success) and may rewrite the message; the unit raises status and error
// events on the user-interface thread.
class CashGuardControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual qint16 initCG(const QString& portSettings, const QString& initSettings, QString& message) = 0;
    virtual qint16 loginStrCG(const QString& cashRegId, const QString& cashierId, QString& message) = 0;
    virtual qint16 logoutCG(QString& message) = 0;
    virtual qint16 exitCG(QString& message) = 0;

Q_SIGNALS:
    void statusEvent(int amount, qint16 status, qint16 mode);
    void errorEvent(int errorCode, const QString& errorText, const QString& extraInfo);
};

// A unit that behaves like the real one without hardware: it answers from its settings, keeps
// a log of the calls and raises events on request. The demo and the tests use it.
class SimulatedCashGuard : public CashGuardControl {
    Q_OBJECT
public:
    using CashGuardControl::CashGuardControl;
    qint16 initCG(const QString& portSettings, const QString& initSettings, QString& message) override;
    qint16 loginStrCG(const QString& cashRegId, const QString& cashierId, QString& message) override;
    qint16 logoutCG(QString& message) override;
    qint16 exitCG(QString& message) override;

    // What each next call answers.
    qint16 initResult = 0, loginResult = 0, logoutResult = 0, exitResult = 0;
    QStringList calls; // "initCG(<port settings>)", "loginStrCG(<till>,<cashier>)", ...

    void raiseStatus(int amount, qint16 status, qint16 mode) { Q_EMIT statusEvent(amount, status, mode); }
    void raiseError(int code, const QString& text, const QString& extra) { Q_EMIT errorEvent(code, text, extra); }
};

// The control the program creates; tests replace the factory. Null with the reason when no
// unit can be made.
using CashGuardFactory = std::unique_ptr<CashGuardControl> (*)(QString& reason);
std::unique_ptr<CashGuardControl> sfg_CreateCashGuardControl(QString& reason);
void sfg_SetCashGuardFactory(CashGuardFactory factory);

} // namespace till
