#pragma once
#include "recycler/CashRecycler.h"
#include "recycler/soap/BrueBoxPort.h"

#include <functional>
#include <optional>

namespace till {

inline const QString kGloryUnreachable = QStringLiteral("Device unreachable");
inline const QString kGloryStatusUnreachable = QStringLiteral("Device uncreachable...");
inline const QString kGloryRetrying = QStringLiteral("Device unreachable. Retrying...");
inline const QString kGloryChangeLost = QStringLiteral("Communication Error.\rDo not give cash");
inline const QString kGloryNoStatus = QStringLiteral("The device's status reply carries no status.");
inline const QString kGloryNotBound = QStringLiteral("The cash-recycling device's port is not bound.");
inline const QString kGloryBusy = QStringLiteral("The cash-recycling device is still answering another request.");
inline const QString kGloryNothingChosen =
    QStringLiteral("No denomination was chosen; nothing was asked of the device.");
inline const QString kGloryPayoutUnknown =
    QStringLiteral("The device's contents cannot be read, so the last payout cannot be checked.\rDo not give cash");
inline const QString kGloryProgram = QStringLiteral("SysGlory");
// The currency of the denominations the till asks for.
inline const QString kGloryCurrency = QStringLiteral("ZAR");
inline constexpr int kGloryCallTimeoutMs = 30000;
inline constexpr int kGloryCollectTimeoutMs = 120000;

// The Glory recycler's client: the device operations over the SOAP port, each judged on its
// own call's reply. A payout whose reply was lost is never sent a second time: the next change
// first reads the device's status and contents and counts the payout as paid when the
// dispensable cash fell by its amount.
class TGloryRecycler final : public CashRecycler {
public:
    TGloryRecycler();

    // The device's own waits (the second before the initial reset); a local event loop by
    // default, tests record them.
    std::function<void(int msecs)> wait;
    // Each call's bound, and the collection's.
    int callTimeoutMs = kGloryCallTimeoutMs;
    int collectTimeoutMs = kGloryCollectTimeoutMs;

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
    bool cashout(const QList<TRecyclerDenomination>& cash) override;
    bool collect(int partial, const QList<TRecyclerDenomination>& cash) override;
    bool reset(const QString& id, int waitMs) override;
    bool powerControl(int option) override;
    bool startReplenishmentFromEntrance() override;
    bool endReplenishmentFromEntrance() override;
    bool replenishmentFromEntranceCancel() override;
    bool lockUnit(int unit) override;
    bool unLockUnit(int unit) override;
    bool openExitCover() override;

    QString cashoutScreen(double& amount) override;
    void inventoryScreen(const QString& refill) override;
    double safePickupScreen() override;
    QString replenishmentScreen(double& totalAmount) override;
    void collectionScreen() override;

    // The readiness check of a status query with check "Y".
    bool checkDeviceReady(int inventoryOption);
    // Whether a payout's outcome is still unknown.
    bool payoutUnknown() const { return m_pending.has_value(); }

private:
    struct Exchange {
        bool ok = false; // the call completed and its reply was read
        bool sent = false; // the request went out
    };
    Exchange exchange(const QString& operation, TBrueBoxPort* port, const QByteArray& request, int timeoutMs = 0);
    TSoapRecord request(const QString& element, bool withSession = true) const;
    TBrueBoxPort* portFor(int port) const;
    // The common judgement of a reply in the operation's variable.
    bool judge(const QString& operation, std::initializer_list<int> accepted, bool changeTable);
    bool simple(const QString& operation, const QString& element, int optionType = -1);
    bool changeCompleted();
    // Settles a payout whose reply was lost; true when the change may go on, `paid` when this
    // change was that payout and is already paid.
    bool settlePayout(qint64 cents, bool& paid);
    QByteArray cashRequest(const QString& element, int cashType, const QList<TRecyclerDenomination>& cash,
                           const std::function<void(TSoapRecord&)>& fill) const;

    struct PendingPayout {
        qint64 cents = 0; // what was asked for, as a positive amount
        std::optional<qint64> dispensable; // the device's dispensable cash before it
    };
    std::optional<PendingPayout> m_pending;
    // The last inventory still shows the device's contents: no cash moved in or out since.
    bool m_inventoryCurrent = false;
    bool m_calling = false;
    QString m_readError;
    bool m_readOk = true;
};

// The dispensable cash an inventory reply shows, in cents: its Cash of type 4 where it has
// one, else all its Cash; nothing when there is no readable reply or it lists no Cash.
std::optional<qint64> gci_DispensableCents(const std::shared_ptr<const TInventoryResponse>& reply);

// The amount as the device takes it: cents in the general number format (15 significant
// digits, no trailing zeros, the system's decimal separator for a fraction of a cent).
QString gci_AmountText(double amount, bool extendedPrecision);

} // namespace till
