#pragma once
#include "recycler/CashRecycler.h"

#include <QStringList>

namespace till::test {

// The cash-recycling device as a script: each operation answers as set, keeps a log of the
// calls, and the inventory hands back the reply text it is given. Installed while it lives.
class ScriptedRecycler final : public CashRecycler {
public:
    ScriptedRecycler();
    ~ScriptedRecycler() override;

    bool bindPorts(const QString& address) override;
    void releasePorts() override;
    bool openSession() override;
    bool closeSession() override;
    bool getStatus(int port, const QString& option, const QString& readinessCheck, int inventoryType) override;
    bool inventory(int port, int type) override;
    bool change(double amount) override;
    bool refreshSalesTotal(double amount) override;
    bool startCashin() override;
    bool endCashin() override;
    bool cashinCancel() override;
    QString cashoutScreen(double& amount) override;
    void inventoryScreen(const QString& refill) override;
    double safePickupScreen() override;
    QString replenishmentScreen(double& totalAmount) override;
    void collectionScreen() override;

    // Operations that fail ("openSession", "getStatus" ...), with this reason.
    QStringList failing;
    QString failure = QStringLiteral("Device unreachable");
    // The inventory reply the status check (readiness "Y") and the inventory hand back; empty:
    // no reply.
    QString inventoryReply;
    QString sessionId = QStringLiteral("SESSION-1");
    // What a status call hands back: the state name and the reply text (empty: no document).
    QString deviceState = QStringLiteral("IDLE");
    QString statusReply;
    // The status name the change's completion leaves in SharedDeviceMessage.
    QString changeMessage = QStringLiteral("Change completed");
    // What the device screens answer.
    QString cashoutAnswer = QStringLiteral("OK");
    double safePickupAmount = 0;
    QString replenishmentAnswer = QStringLiteral("CANCEL");
    double replenishmentAmount = 0;
    // Runs inside the inventory screen (a test changes the reply there, as a refill would).
    std::function<void()> onInventoryScreen;
    // Runs when a change is asked for, before it answers (a test changes the inventory there,
    // as a device that paid would, or makes the device unreachable).
    std::function<void(double amount)> onChange;

    QStringList calls;

    // An inventory reply of the device's shape: `cash` lists the Cash elements, each a type
    // and its denominations as {fv cents, pieces, status}.
    struct Denomination {
        int fv;
        int pieces;
        int status;
    };
    struct Cash {
        int type;
        QList<Denomination> denominations;
    };
    static QString replyText(const QList<Cash>& cash, int result = 0);
    // A status reply of the device's shape, with one Cash element of these denominations.
    static QString statusReplyText(const QList<Denomination>& denominations, int result = 0);

private:
    bool answer(const QString& operation);
    void handInventory();
    void handStatus();
};

} // namespace till::test
