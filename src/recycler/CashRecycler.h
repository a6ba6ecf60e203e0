#pragma once
#include "recycler/soap/BrueBoxMessages.h"

#include <QDomDocument>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace till {

// The cash-recycling device as the till calls it. Every operation runs on the user-interface
// thread and returns when the device has answered; a failed one leaves its reason in
// gci().gci_LastError.

// A device reply as its reader left it: the result code and the members read.
struct TRecyclerResponse {
    int result = 0;
    TSoapRecord record;
    // The parsed reply, for the replies whose document the screens walk.
    QDomDocument document;
};

// The last inventory reply, readable as Envelope / Body / InventoryResponse / Cash (attribute
// "type") / Denomination (attribute "fv" in cents, children Piece and Status).
struct TInventoryResponse : TRecyclerResponse {};

// The last status reply, readable as Envelope / Body / StatusResponse / Cash / Denomination.
struct TStatusResponse : TRecyclerResponse {};

class TBrueBoxPort;
using TRecyclerReply = std::shared_ptr<const TRecyclerResponse>;

// The device's process-wide state.
struct TRecyclerState {
    bool gci_DeviceOpen = false; // a device session is open
    QString gci_SessionID;
    QString gci_LastError;
    QString gci_DeviceState;
    int gci_SeqCounter = 0;
    bool portsBound = false; // gci_Port and gci_Port2 bound to the device's address
    // The main port, the second (reset, and status or inventory on port 2) and the status
    // port (port 3); null until bound.
    std::shared_ptr<TBrueBoxPort> gci_Port, gci_Port2, gci_StatusPort;
    // Each operation's last reply; null until one came, and emptied before each call so an
    // operation is judged only on its own reply.
    std::shared_ptr<const TInventoryResponse> gci_InventoryResponse;
    std::shared_ptr<const TStatusResponse> gci_StatusResponse;
    TRecyclerReply gci_OpenResponse, gci_CloseResponse, gci_ResetResponse, gci_PowerControlResponse,
        gci_OpenExitCoverResponse, gci_LockUnitResponse, gci_UnLockUnitResponse,
        gci_StartReplenishmentFromEntranceResponse, gci_EndReplenishmentFromEntranceResponse,
        gci_ReplenishmentFromEntranceCancelResponse, gci_RefreshSalesTotalResponse, gci_StartCashinResponse,
        gci_EndCashinResponse, gci_CashinCancelResponse, gci_ChangeResponse, gci_CollectResponse, gci_CashoutResponse;
    // The documents the screens walk, each replaced by its reader's next reply.
    QDomDocument gci_StatusDoc, gci_InventoryDoc, gci_EndReplenishmentDoc;
    // Set by the change operation's completion: the device's status name (the session's
    // CashCollectStatusText).
    QString SharedDeviceMessage;
};
TRecyclerState& gci();

// One denomination chosen for a collection or a cash-out: its face value in cents and the
// number of pieces.
struct TRecyclerDenomination {
    int fv = 0;
    int pieces = 0;
};

// What takes the device's place: the device's service, a double in the tests, or the
// program's default, which says the device is not available in this build.
class CashRecycler {
public:
    virtual ~CashRecycler() = default;

    // Binds gci_Port and gci_Port2 to the device's service at the address.
    virtual bool bindPorts(const QString& address) = 0;
    virtual void releasePorts() = 0;
    // OpenOperation: keeps gci_SessionID.
    virtual bool openSession() = 0;
    // CloseOperation with the session identifier.
    virtual bool closeSession() = 0;
    // GetStatus; with the readiness check "Y" it waits for the device and, when the device is
    // idle, runs the inventory. Sets gci_DeviceState.
    virtual bool getStatus(int port, const QString& option, const QString& readinessCheck, int inventoryType) = 0;
    // InventoryOperation: leaves the reply in gci_InventoryResponse.
    virtual bool inventory(int port, int type) = 0;
    // ChangeOperation; a negative amount dispenses that amount. Its completion sets
    // SharedDeviceMessage, advances the request counter and reads status and inventory again.
    virtual bool change(double amount) = 0;
    // RefreshSalesTotalOperation: the sale's amount, sent in cents.
    virtual bool refreshSalesTotal(double amount) = 0;
    // StartCashinOperation: the device takes cash in for the sale.
    virtual bool startCashin() = 0;
    // EndCashinOperation (option type 1): the intake closes and the device keeps the cash.
    virtual bool endCashin() = 0;
    // CashinCancelOperation: the intake closes and the device hands the inserted cash back.
    virtual bool cashinCancel() = 0;

    // The cash-office and administration operations; a device without them refuses with
    // kRecyclerNotAvailable.
    // CashoutOperation: pays out the chosen denominations; none chosen, nothing is sent.
    virtual bool cashout(const QList<TRecyclerDenomination>& cash);
    // CollectOperation into the collection box: the chosen denominations, partial -1 asks for
    // a partial collection; none chosen, nothing is sent.
    virtual bool collect(int partial, const QList<TRecyclerDenomination>& cash);
    // ResetOperation on port 2 after waiting waitMs; an empty id takes a new request id.
    virtual bool reset(const QString& id, int waitMs);
    virtual bool powerControl(int option);
    virtual bool startReplenishmentFromEntrance();
    virtual bool endReplenishmentFromEntrance();
    virtual bool replenishmentFromEntranceCancel();
    virtual bool lockUnit(int unit);
    virtual bool unLockUnit(int unit);
    virtual bool openExitCover();

    // The device screens, each shown modally.
    // "Cash Device : Cashout": dispenses the amount; "OK" when paid out, else "CANCEL". The
    // amount comes back as the screen left it.
    virtual QString cashoutScreen(double& amount) = 0;
    // "Cash Device : Inventory Operation"; refill "Y" offers the refill.
    virtual void inventoryScreen(const QString& refill) = 0;
    // "Cash Device : Safe Pickup": the cash collected from the device.
    virtual double safePickupScreen() = 0;
    // "Cash Device  : Replenishment": "OK" when a refill was taken in, with the amount put in.
    virtual QString replenishmentScreen(double& totalAmount) = 0;
    // "Glory Cash Collection Operation".
    virtual void collectionScreen() = 0;
};

// The device screens (a screens library supplies them, the program installs them); a screen
// without a runner says it is not available in this build.
struct TRecyclerScreenRunners {
    std::function<QString(double& amount)> cashout;
    std::function<void(const QString& refill)> inventory;
    std::function<double()> safePickup;
    std::function<QString(double& totalAmount)> replenishment;
    std::function<void()> collection;
};
void gci_SetScreenRunners(TRecyclerScreenRunners runners);
const TRecyclerScreenRunners& gci_ScreenRunners();

// The device the till uses; the default answers that it is not available in this build.
CashRecycler& gci_Recycler();
// Installs a device (the caller keeps it alive); nullptr restores the default.
void gci_SetRecycler(CashRecycler* recycler);

inline const QString kRecyclerNotAvailable =
    QStringLiteral("The cash-recycling device is not available in this build.");

// The operations the screens call, each through the installed device.
// Binds gci_Port and gci_Port2 at the configured device address.
bool GetBrueBoxPortType();
void gci_ReleasePorts();
bool gci_OpenAsync();
bool gci_CloseAsync();
bool gci_GetStatusAsync(int port, const QString& option, const QString& readinessCheck, int inventoryType);
bool gci_InventoryAsync(int port, int type);
bool gci_ChangeAsync(double amount);
bool gci_RefreshSalesTotalAsync(double amount);
bool gci_StartCashinAsync();
bool gci_EndCashinAsync();
bool gci_CashinCancelAsync();
bool gci_CashoutAsync(const QList<TRecyclerDenomination>& cash);
bool gci_CollectAsync(int partial, const QList<TRecyclerDenomination>& cash);
bool gci_ResetAsync(const QString& idText, int waitMilliseconds);
bool gci_PowerControlAsync(int option);
bool gci_StartReplenishmentFromEntranceAsync();
bool gci_EndReplenishmentFromEntranceAsync();
bool gci_ReplenishmentFromEntranceCancelAsync();
bool gci_LockUnitAsync(int option);
bool gci_UnLockUnitAsync(int option);
bool gci_OpenExitCoverAsync();
// Advances the request counter after a completed device step.
void gci_IncSeqNo();
// The text of a device result code (every operation but change and cash-out).
QString gci_ResultText(int code);
// The text of a change or cash-out result code.
QString gci_ChangeResultText(qint64 code);
// The state name of a device status code; "" for 26 to 29, "Unknown" outside 0 to 30.
QString gci_StatusCodeText(qint64 code);
// A request's Id: the till clock's date and time in the system's formats (the date alone at
// midnight).
QString gci_NewRequestId();
// A request's SeqNo: today as yyyyMMdd and the request counter, at least four digits.
QString gci_NewSeqNo();

inline constexpr int gci_ResultSuccess = 0;
inline constexpr int gci_ResultChangeAccepted = 1;
inline constexpr int gci_ResultInconsistency = 12;
inline constexpr int gci_StateIdle = 1;
inline constexpr int gci_StateReset = 8;
inline constexpr int gci_StatusOptionPlain = 0;
inline constexpr int gci_StatusOptionCash = 1;
inline constexpr int gci_CashinEndOption = 1;
inline constexpr int gci_CollectOption = 0;
inline constexpr int gci_CollectCashType = 5;
inline constexpr int gci_CashoutCashType = 2;
inline constexpr int gci_DevNotes = 1;
inline constexpr int gci_DevCoins = 2;
// Reads an inventory reply (SOAP, namespaces ignored): its result and the document. False
// when the text holds no InventoryResponse.
bool gci_ParseInventoryResponse(const QString& replyText, TInventoryResponse& out);
// The InventoryResponse element of a reply ("" when none).
QDomElement gci_InventoryElement(const QDomDocument& reply);
// Reads a status reply likewise; false when the text holds no StatusResponse.
bool gci_ParseStatusResponse(const QString& replyText, TStatusResponse& out);
QDomElement gci_StatusElement(const QDomDocument& reply);
// The first child element of that local name (namespace prefixes ignored).
QDomElement gci_Child(const QDomElement& parent, const QString& name);
// n blanks; empty for n of 0 or less.
QString gci_Spaces(int n);

QString gci_ShowCashout(double& amount);
void gci_ShowInventory(const QString& refill);
double gci_ShowSafePickup();
QString gci_ShowReplenishment(double& totalAmount);
void gci_ShowCollection();

} // namespace till
