#pragma once
#include <QDomDocument>
#include <QString>

#include <memory>

namespace till {

// The cash-recycling device as the till calls it. Every operation runs on the user-interface
// thread and returns when the device has answered; a failed one leaves its reason in
// gci().gci_LastError.

// The last inventory reply: its result code and the parsed reply, readable as Envelope /
// Body / InventoryResponse / Cash (attribute "type") / Denomination (attribute "fv" in cents,
// children Piece and Status).
struct TInventoryResponse {
    int result = 0;
    QDomDocument document;
};

// The last status reply: its result code and the parsed reply, readable as Envelope / Body /
// StatusResponse / Cash / Denomination (as in the inventory reply).
struct TStatusResponse {
    int result = 0;
    QDomDocument document;
};

// The device's process-wide state.
struct TRecyclerState {
    bool gci_DeviceOpen = false; // a device session is open
    QString gci_SessionID;
    QString gci_LastError;
    QString gci_DeviceState;
    int gci_SeqCounter = 0;
    bool portsBound = false; // gci_Port and gci_Port2 bound to the device's address
    // Null until an inventory reply came.
    std::shared_ptr<const TInventoryResponse> gci_InventoryResponse;
    // Null until a status reply came.
    std::shared_ptr<const TStatusResponse> gci_StatusResponse;
    // Set by the change operation's completion: the device's status name.
    QString SharedDeviceMessage;
};
TRecyclerState& gci();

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

// The device the till uses; the default answers that it is not available in this build.
CashRecycler& gci_Recycler();
// Installs a device (the caller keeps it alive); nullptr restores the default.
void gci_SetRecycler(CashRecycler* recycler);

inline const QString kRecyclerNotAvailable = QStringLiteral("The cash-recycling device is not available in this build.");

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
// Advances the request counter after a completed device step.
void gci_IncSeqNo();
// The text of a device result code (every operation but change and cash-out).
QString gci_ResultText(int code);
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
