/*
 * Plays the cash recycler by writing what the device would report into the shared state behind
 * gci(). Operations with a bool result log themselves in calls, then ask answer() whether they are
 * listed in failing; some of those that succeed hand over status or inventory, parsed from reply
 * text by the gci_Parse functions. The screen methods skip answer() and return preset values.
 * replyText() and statusReplyText() build XML for the reply fields.
 */
#include "support/ScriptedRecycler.h"

namespace till::test {

ScriptedRecycler::ScriptedRecycler()
{
    gci() = TRecyclerState{};
    gci_SetRecycler(this);
}

ScriptedRecycler::~ScriptedRecycler()
{
    // Uninstalled first, so this object is no longer the device when the state is cleared.
    gci_SetRecycler(nullptr);
    gci() = TRecyclerState{};
}

bool ScriptedRecycler::answer(const QString& operation)
{
    // Names are matched whole and without arguments: "change" in failing stops a change of
    // whatever amount. A success leaves gci_LastError as it was.
    if (!failing.contains(operation))
        return true;
    gci().gci_LastError = failure;
    return false;
}

void ScriptedRecycler::handInventory()
{
    // An empty or unreadable reply drops the inventory held so far, so no stale one stays behind.
    if (inventoryReply.isEmpty()) {
        gci().gci_InventoryResponse.reset();
        return;
    }
    auto reply = std::make_shared<TInventoryResponse>();
    if (!gci_ParseInventoryResponse(inventoryReply, *reply)) {
        gci().gci_InventoryResponse.reset();
        return;
    }
    gci().gci_InventoryResponse = reply;
}

void ScriptedRecycler::handStatus()
{
    // The state name is set even when there is no reply text to parse.
    gci().gci_DeviceState = deviceState;
    auto reply = std::make_shared<TStatusResponse>();
    if (statusReply.isEmpty() || !gci_ParseStatusResponse(statusReply, *reply)) {
        gci().gci_StatusResponse.reset();
        return;
    }
    gci().gci_StatusResponse = reply;
}

bool ScriptedRecycler::bindPorts(const QString& address)
{
    calls << QStringLiteral("bindPorts(%1)").arg(address);
    return answer(QStringLiteral("bindPorts"));
}

void ScriptedRecycler::releasePorts() { calls << QStringLiteral("releasePorts"); }

bool ScriptedRecycler::openSession()
{
    calls << QStringLiteral("openSession");
    if (!answer(QStringLiteral("openSession")))
        return false;
    gci().gci_SessionID = sessionId;
    return true;
}

bool ScriptedRecycler::closeSession()
{
    calls << QStringLiteral("closeSession");
    return answer(QStringLiteral("closeSession"));
}

bool ScriptedRecycler::getStatus(int port, const QString& option, const QString& readinessCheck, int inventoryType)
{
    calls << QStringLiteral("getStatus(%1,%2,%3,%4)").arg(port).arg(option, readinessCheck).arg(inventoryType);
    if (!answer(QStringLiteral("getStatus")))
        return false;
    handStatus();
    // Other values than "Y" leave the inventory held before in place.
    if (readinessCheck == QLatin1String("Y"))
        handInventory();
    return true;
}

bool ScriptedRecycler::inventory(int port, int type)
{
    calls << QStringLiteral("inventory(%1,%2)").arg(port).arg(type);
    if (!answer(QStringLiteral("inventory")))
        return false;
    handInventory();
    return true;
}

bool ScriptedRecycler::change(double amount)
{
    calls << QStringLiteral("change(%1)").arg(amount);
    // Runs after logging and before answer(), so the callback can still add "change" to failing or
    // swap inventoryReply for this very call.
    if (onChange)
        onChange(amount);
    if (!answer(QStringLiteral("change")))
        return false;
    // The change-completed event.
    gci().SharedDeviceMessage = changeMessage;
    // The message, the sequence number and both replies move on only after a success; a refused
    // change returns before them.
    gci_IncSeqNo();
    handStatus();
    handInventory();
    return true;
}

// This and the cash-in calls below touch no shared state beyond the reason for a failure.
bool ScriptedRecycler::refreshSalesTotal(double amount)
{
    calls << QStringLiteral("refreshSalesTotal(%1)").arg(amount);
    return answer(QStringLiteral("refreshSalesTotal"));
}

bool ScriptedRecycler::startCashin()
{
    calls << QStringLiteral("startCashin");
    return answer(QStringLiteral("startCashin"));
}

bool ScriptedRecycler::endCashin()
{
    calls << QStringLiteral("endCashin");
    return answer(QStringLiteral("endCashin"));
}

bool ScriptedRecycler::cashinCancel()
{
    calls << QStringLiteral("cashinCancel");
    return answer(QStringLiteral("cashinCancel"));
}

QString ScriptedRecycler::cashoutScreen(double& amount)
{
    // amount is logged but not altered, so the caller keeps its own figure.
    calls << QStringLiteral("cashoutScreen(%1)").arg(amount);
    return cashoutAnswer;
}

void ScriptedRecycler::inventoryScreen(const QString& refill)
{
    calls << QStringLiteral("inventoryScreen(%1)").arg(refill);
    if (onInventoryScreen)
        onInventoryScreen();
}

double ScriptedRecycler::safePickupScreen()
{
    calls << QStringLiteral("safePickupScreen");
    return safePickupAmount;
}

QString ScriptedRecycler::replenishmentScreen(double& totalAmount)
{
    calls << QStringLiteral("replenishmentScreen");
    // Handed over whatever the answer is, also with "CANCEL".
    totalAmount = replenishmentAmount;
    return replenishmentAnswer;
}

void ScriptedRecycler::collectionScreen() { calls << QStringLiteral("collectionScreen"); }

// Face values are in cents: type 3 with {2000, 5, 2} gives a Cash element holding five pieces of
// 20 rand with status 2. An empty list gives a reply without Cash elements.
QString ScriptedRecycler::replyText(const QList<Cash>& cash, int result)
{
    QString body;
    for (const Cash& c : cash) {
        body += QStringLiteral("<n:Cash type=\"%1\">").arg(c.type);
        for (const Denomination& d : c.denominations)
            body += QStringLiteral("<n:Denomination cc=\"ZAR\" fv=\"%1\" rev=\"0\" devid=\"1\"><n:Piece>%2</n:Piece>"
                                   "<n:Status>%3</n:Status></n:Denomination>")
                        .arg(d.fv)
                        .arg(d.pieces)
                        .arg(d.status);
        body += QStringLiteral("</n:Cash>");
    }
    return QStringLiteral(
               "<?xml version=\"1.0\"?><soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
               "xmlns:n=\"urn:till-test-recycler\"><soapenv:Body><n:InventoryResponse result=\"%1\">"
               "<n:Id>1</n:Id><n:SeqNo>1</n:SeqNo>%2</n:InventoryResponse></soapenv:Body></soapenv:Envelope>")
        .arg(result)
        .arg(body);
}

QString ScriptedRecycler::statusReplyText(const QList<Denomination>& denominations, int result)
{
    QString body;
    for (const Denomination& d : denominations)
        body += QStringLiteral("<n:Denomination cc=\"ZAR\" fv=\"%1\" rev=\"0\" devid=\"1\"><n:Piece>%2</n:Piece>"
                               "<n:Status>%3</n:Status></n:Denomination>")
                    .arg(d.fv)
                    .arg(d.pieces)
                    .arg(d.status);
    // Each arg() fills the lowest number left, so result must come before body. The Code stays 1
    // whatever deviceState says; that name reaches gci() through handStatus().
    return QStringLiteral(
               "<?xml version=\"1.0\"?><soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
               "xmlns:n=\"urn:till-test-recycler\"><soapenv:Body><n:StatusResponse result=\"%1\">"
               "<n:Id>1</n:Id><n:SeqNo>1</n:SeqNo><n:Status><n:Code>1</n:Code></n:Status>"
               "<n:Cash type=\"1\">%2</n:Cash></n:StatusResponse></soapenv:Body></soapenv:Envelope>")
        .arg(result)
        .arg(body);
}

} // namespace till::test
