/*
 * Runs the cash recycler's operations over its ports. An operation builds a request record, sends
 * it through exchange and takes the outcome from the response variable that the port's callback
 * has filled; failures come back as false with the reason in gci_LastError. The ports must be
 * bound first, then a session opened, whose ID later requests carry. A payout also notes the
 * dispensable cash beforehand: if it was sent but not answered, it stays in m_pending and is
 * settled against a new inventory before another change or cash-out goes out.
 */
#include "recycler/operations/GloryRecycler.h"

#include "core/NotInBuild.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "recycler/operations/GloryReaders.h"

#include <QDomElement>
#include <QEventLoop>
#include <QLocale>
#include <QTimer>

#include <cmath>

namespace till {

namespace {
const QString kStatus = QStringLiteral("GetStatus");
const QString kInventory = QStringLiteral("InventoryOperation");
const QString kChange = QStringLiteral("ChangeOperation");

// Drops the sign and rounds to the nearest cent. Truncation would lose one: 0.29 * 100 is
// 28.999999999999996 in double and has to give 29.
qint64 centsOf(double amount) { return std::llround(std::fabs(amount) * 100.0); }
} // namespace

// Gives the amount in cents as text with its sign, so -12.34 becomes -1234. Fifteen significant
// digits hide the binary error of the product, and without group separators 1234.50 gives 123450.
// A fraction of a cent is not rounded away; it would appear with the system locale's decimal sign.
QString gci_AmountText(double amount, bool extendedPrecision)
{
    const double cents = extendedPrecision ? double(static_cast<long double>(amount) * 100.0L) : amount * 100.0;
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(cents, 'g', 15);
}

// Empty and 0 differ here: empty means the amount is unknown, because the reply is null, failed or
// lists no cash. Otherwise the sum covers the Cash entries of type 4, or all entries if none has
// that type. For example, type 3 with 5000 and type 4 with 3000 give 3000, while type 3 alone
// gives 5000.
std::optional<qint64> gci_DispensableCents(const std::shared_ptr<const TInventoryResponse>& reply)
{
    if (!reply || reply->result != 0)
        return std::nullopt;
    // (type, cents) of every Cash listed: from the read record, else from the reply's document.
    QList<QPair<qint64, qint64>> listed;
    const QList<TSoapRecord> cash = reply->record.list(QStringLiteral("Cash"));
    for (const TSoapRecord& c : cash) {
        qint64 cents = 0;
        for (const TSoapRecord& d : c.list(QStringLiteral("Denomination")))
            cents += d.number(QStringLiteral("fv")) * d.number(QStringLiteral("Piece"));
        listed.append({c.number(QStringLiteral("type")), cents});
    }
    // The document serves only when the record has no Cash entry, so nothing is counted twice.
    if (cash.isEmpty()) {
        const QDomElement response = gci_InventoryElement(reply->document);
        for (QDomElement c = response.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            if (c.localName() != QLatin1String("Cash"))
                continue;
            qint64 cents = 0;
            for (QDomElement d = c.firstChildElement(); !d.isNull(); d = d.nextSiblingElement())
                if (d.localName() == QLatin1String("Denomination"))
                    cents += d.attribute(QStringLiteral("fv")).trimmed().toLongLong() *
                             gci_Child(d, QStringLiteral("Piece")).text().trimmed().toLongLong();
            listed.append({c.attribute(QStringLiteral("type")).trimmed().toLongLong(), cents});
        }
    }
    // A reply that lists no cash at all says nothing of the account: it is not an empty device.
    if (listed.isEmpty())
        return std::nullopt;
    // Needs a pass of its own, as an entry of type 4 may follow entries that would otherwise have
    // been added already.
    bool hasDispensable = false;
    for (const auto& c : std::as_const(listed))
        hasDispensable = hasDispensable || c.first == 4;
    qint64 total = 0;
    for (const auto& c : std::as_const(listed))
        if (!hasDispensable || c.first == 4)
            total += c.second;
    return total;
}

TGloryRecycler::TGloryRecycler()
{
    // Waits in a local event loop, so timers and screen events go on during the delay. The
    // function is a member that can be replaced or emptied, which is why reset tests it before
    // calling.
    wait = [](int msecs) {
        QEventLoop loop;
        QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
        loop.exec();
    };
}

// Creates three ports to the same address, each only if the one before was created. They go into
// gci() together, so after a failure the ports held there are unchanged.
bool TGloryRecycler::bindPorts(const QString& address)
{
    TRecyclerState& g = gci();
    QString error;
    auto main = GetBrueBoxPortType(false, address, error);
    auto second = main ? GetBrueBoxPortType(false, address, error) : nullptr;
    auto status = second ? GetBrueBoxPortType(false, address, error) : nullptr;
    if (!status) {
        g.gci_LastError = error;
        return false;
    }
    // All three ports share one callback. It fills the operation's response variable and leaves
    // the outcome of the reading in m_readOk and m_readError, where exchange picks it up. It
    // captures this, so the recycler must still exist whenever one of the ports completes a call.
    for (const auto& port : {main, second, status})
        port->onAfterExecute = [this](const QString& method, const TBrueBoxAnswer& reply) {
            m_readOk = gci_ReadReply(method, reply, m_readError);
        };
    g.gci_Port = main;
    g.gci_Port2 = second;
    g.gci_StatusPort = status;
    return true;
}

void TGloryRecycler::releasePorts()
{
    TRecyclerState& g = gci();
    g.gci_Port.reset();
    g.gci_Port2.reset();
    g.gci_StatusPort.reset();
    g.portsBound = false;
}

// Numbers 2 and 3 pick the second and the status port, any other number the main one. The pointer
// is null while no ports are bound; callers may pass it on, since exchange turns it into
// kGloryNotBound. Ownership stays with gci().
TBrueBoxPort* TGloryRecycler::portFor(int port) const
{
    const TRecyclerState& g = gci();
    return port == 2 ? g.gci_Port2.get() : port == 3 ? g.gci_StatusPort.get() : g.gci_Port.get();
}

// The open request passes false for withSession, because its reply is what brings the session ID.
TSoapRecord TGloryRecycler::request(const QString& element, bool withSession) const
{
    TSoapRecord r(element);
    r.set(QStringLiteral("Id"), gci_NewRequestId());
    r.set(QStringLiteral("SeqNo"), gci_NewSeqNo());
    if (withSession)
        r.set(QStringLiteral("SessionID"), gci().gci_SessionID);
    return r;
}

// Reports two things. ok means that a reply came and could be read; it says nothing of the
// device's result code, which judge checks. sent can be true without ok, and change and cashout
// need that difference: a payout that went out may have been dispensed although its reply was
// lost.
TGloryRecycler::Exchange TGloryRecycler::exchange(const QString& operation, TBrueBoxPort* port,
                                                  const QByteArray& request, int timeoutMs)
{
    Exchange out;
    TRecyclerState& g = gci();
    gci_ClearResponse(operation);
    if (!port) {
        g.gci_LastError = kGloryNotBound;
        return out;
    }
    // The screen's events run while the device answers; a second call meanwhile would cross it.
    if (m_calling) {
        g.gci_LastError = kGloryBusy;
        return out;
    }
    m_calling = true;
    // Only the callback changes this, so a call that ends without it is decided by result.ok
    // below.
    m_readOk = true;
    m_readError.clear();
    // Set on each call, so the timeout of one operation does not carry over to the next on the
    // same port. A value of 0 or less means callTimeoutMs.
    port->timeoutMs = timeoutMs > 0 ? timeoutMs : callTimeoutMs;
    const TBrueBoxCallResult result = port->callText(operation, request);
    m_calling = false;
    out.sent = result.sent;
    // Checked before result.ok, so the reason found while reading the reply is the one reported.
    if (!m_readOk) {
        gci_ClearResponse(operation);
        g.gci_LastError = m_readError;
        return out;
    }
    if (!result.ok) {
        g.gci_LastError = result.error;
        return out;
    }
    out.ok = true;
    return out;
}

// Must follow an exchange that returned ok, since it looks at the response variable left behind.
// An empty variable then means that the reply held no response element of the operation.
// changeTable selects which of the two lists of result texts explains a code that is not accepted.
bool TGloryRecycler::judge(const QString& operation, std::initializer_list<int> accepted, bool changeTable)
{
    TRecyclerState& g = gci();
    const auto reply = gci_Response(operation);
    if (!reply) {
        g.gci_LastError = kGloryUnreachable;
        return false;
    }
    for (int code : accepted)
        if (reply->result == code)
            return true;
    g.gci_LastError = changeTable ? gci_ChangeResultText(reply->result) : gci_ResultText(reply->result);
    return false;
}

// Serves the operations on the main port that need at most an Option type and accept only the
// success code. A negative optionType leaves the Option element out, while 0 is sent.
bool TGloryRecycler::simple(const QString& operation, const QString& element, int optionType)
{
    TSoapRecord r = request(element);
    if (optionType >= 0)
        r.add(QStringLiteral("Option")).set(QStringLiteral("type"), optionType);
    // The envelope is built before exchange tests the port, hence the guard against a null port in
    // the argument.
    if (!exchange(operation, gci().gci_Port.get(),
                  bb_WriteEnvelope(r, gci().gci_Port ? gci().gci_Port->schemaNamespace : QString()))
             .ok)
        return false;
    return judge(operation, {gci_ResultSuccess}, false);
}

// The session ID is replaced only after the device has accepted the request, so a refused one
// leaves the previous ID in place. An inventory read earlier no longer counts as current, whatever
// the outcome.
bool TGloryRecycler::openSession()
{
    TRecyclerState& g = gci();
    m_inventoryCurrent = false;
    TSoapRecord r = request(QStringLiteral("OpenRequest"), false);
    r.set(QStringLiteral("User"), Glob().CashRecyclerUser);
    r.set(QStringLiteral("UserPwd"), Glob().CashRecyclerPassword);
    r.set(QStringLiteral("DeviceName"), QString());
    const QString operation = QStringLiteral("OpenOperation");
    if (!exchange(operation, g.gci_Port.get(),
                  bb_WriteEnvelope(r, g.gci_Port ? g.gci_Port->schemaNamespace : QString()))
             .ok)
        return false;
    if (!judge(operation, {gci_ResultSuccess}, false))
        return false;
    g.gci_SessionID = gci_Response(operation)->record.text(QStringLiteral("SessionID"));
    return true;
}

bool TGloryRecycler::closeSession() { return simple(QStringLiteral("CloseOperation"), QStringLiteral("CloseRequest")); }

// Ends with the device's state as text in gci_DeviceState. With readinessCheck Y the reply goes to
// checkDeviceReady, which may call back here, but with N, so the two cannot call each other
// without end. With N the reply itself must carry the success code.
bool TGloryRecycler::getStatus(int port, const QString& option, const QString& readinessCheck, int inventoryType)
{
    TRecyclerState& g = gci();
    TSoapRecord r = request(QStringLiteral("StatusRequest"));
    r.add(QStringLiteral("Option"))
        .set(QStringLiteral("type"), option == QLatin1String("N") ? gci_StatusOptionPlain : gci_StatusOptionCash);
    TBrueBoxPort* target = portFor(port);
    if (!exchange(kStatus, target, bb_WriteEnvelope(r, target ? target->schemaNamespace : QString())).ok)
        return false;
    if (readinessCheck == QLatin1String("Y")) {
        if (!checkDeviceReady(inventoryType))
            return false;
    } else {
        if (!g.gci_StatusResponse) {
            g.gci_LastError = kGloryStatusUnreachable;
            return false;
        }
        if (g.gci_StatusResponse->result != gci_ResultSuccess) {
            g.gci_LastError = gci_ResultText(g.gci_StatusResponse->result);
            return false;
        }
    }
    // Fetched from gci() only now, because the readiness check may have replaced the status reply.
    const auto reply = g.gci_StatusResponse;
    const TSoapRecord* status = reply ? reply->record.record(QStringLiteral("Status")) : nullptr;
    if (!status || !status->has(QStringLiteral("Code"))) {
        g.gci_LastError = kGloryNoStatus;
        return false;
    }
    g.gci_DeviceState = gci_StatusCodeText(status->number(QStringLiteral("Code")));
    return true;
}

// Acts on the state in the last status reply. Idle leads to an inventory, a state above idle other
// than gci_StateReset to a reset after 1000 ms, and the remaining ones to another plain status
// query, unless one was already made at the top.
bool TGloryRecycler::checkDeviceReady(int inventoryOption)
{
    TRecyclerState& g = gci();
    bool retried = false;
    if (!g.gci_StatusResponse) {
        g.gci_LastError = kGloryRetrying;
        if (!getStatus(1, QStringLiteral("N"), QStringLiteral("N"), 0))
            return false;
        retried = true;
    }
    const auto reply = g.gci_StatusResponse;
    // Queried once more at most: after a retry its successful reply stands.
    if (reply->result != gci_ResultSuccess)
        return retried || getStatus(1, QStringLiteral("N"), QStringLiteral("N"), 0);
    const TSoapRecord* status = reply->record.record(QStringLiteral("Status"));
    if (!status || !status->has(QStringLiteral("Code"))) {
        g.gci_LastError = kGloryNoStatus;
        return false;
    }
    const qint64 code = status->number(QStringLiteral("Code"));
    if (code == gci_StateIdle)
        return inventory(1, inventoryOption);
    if (code > gci_StateIdle && code != gci_StateReset)
        return reset(QStringLiteral("Initial Reset"), 1000);
    return retried || getStatus(1, QStringLiteral("N"), QStringLiteral("N"), 0);
}

// The one place where m_inventoryCurrent can become true. While it is, change and cashout use the
// stored reply as the amount before a payout and do not ask the device again.
bool TGloryRecycler::inventory(int port, int type)
{
    TSoapRecord r = request(QStringLiteral("InventoryRequest"));
    r.add(QStringLiteral("Option")).set(QStringLiteral("type"), type);
    TBrueBoxPort* target = portFor(port);
    if (!exchange(kInventory, target, bb_WriteEnvelope(r, target ? target->schemaNamespace : QString())).ok)
        return false;
    m_inventoryCurrent = judge(kInventory, {gci_ResultSuccess}, false);
    return m_inventoryCurrent;
}

// Goes through the second port. An empty id keeps the generated one, and the wait, if any, comes
// just before sending.
bool TGloryRecycler::reset(const QString& id, int waitMs)
{
    TSoapRecord r = request(QStringLiteral("ResetRequest"));
    if (!id.isEmpty())
        r.set(QStringLiteral("Id"), id);
    if (waitMs > 0 && wait)
        wait(waitMs);
    TBrueBoxPort* target = gci().gci_Port2.get();
    const QString operation = QStringLiteral("ResetOperation");
    if (!exchange(operation, target, bb_WriteEnvelope(r, target ? target->schemaNamespace : QString())).ok)
        return false;
    return judge(operation, {gci_ResultSuccess}, false);
}

bool TGloryRecycler::refreshSalesTotal(double amount)
{
    TSoapRecord r = request(QStringLiteral("RefreshSalesTotalRequest"));
    r.set(QStringLiteral("Amount"), gci_AmountText(amount, true));
    const QString operation = QStringLiteral("RefreshSalesTotalOperation");
    TBrueBoxPort* target = gci().gci_Port.get();
    if (!exchange(operation, target, bb_WriteEnvelope(r, target ? target->schemaNamespace : QString())).ok)
        return false;
    return judge(operation, {gci_ResultSuccess}, false);
}

// The flag is cleared before the call and whatever its outcome: once cash can be fed, the earlier
// inventory no longer tells what the device holds.
bool TGloryRecycler::startCashin()
{
    m_inventoryCurrent = false;
    return simple(QStringLiteral("StartCashinOperation"), QStringLiteral("StartCashinRequest"));
}
bool TGloryRecycler::endCashin()
{
    m_inventoryCurrent = false;
    return simple(QStringLiteral("EndCashinOperation"), QStringLiteral("EndCashinRequest"), gci_CashinEndOption);
}
bool TGloryRecycler::cashinCancel()
{
    return simple(QStringLiteral("CashinCancelOperation"), QStringLiteral("CashinCancelRequest"));
}
bool TGloryRecycler::powerControl(int option)
{
    return simple(QStringLiteral("PowerControlOperation"), QStringLiteral("PowerControlRequest"), option);
}
bool TGloryRecycler::startReplenishmentFromEntrance()
{
    return simple(QStringLiteral("StartReplenishmentFromEntranceOperation"),
                  QStringLiteral("StartReplenishmentFromEntranceRequest"));
}
// The fed cash adds to what the device holds, so a later payout must query the inventory again.
bool TGloryRecycler::endReplenishmentFromEntrance()
{
    m_inventoryCurrent = false;
    return simple(QStringLiteral("EndReplenishmentFromEntranceOperation"),
                  QStringLiteral("EndReplenishmentFromEntranceRequest"));
}
bool TGloryRecycler::replenishmentFromEntranceCancel()
{
    return simple(QStringLiteral("ReplenishmentFromEntranceCancelOperation"),
                  QStringLiteral("ReplenishmentFromEntranceCancelRequest"));
}
bool TGloryRecycler::lockUnit(int unit)
{
    return simple(QStringLiteral("LockUnitOperation"), QStringLiteral("LockUnitRequest"), unit);
}
bool TGloryRecycler::unLockUnit(int unit)
{
    return simple(QStringLiteral("UnLockUnitOperation"), QStringLiteral("UnLockUnitRequest"), unit);
}
bool TGloryRecycler::openExitCover()
{
    return simple(QStringLiteral("OpenExitCoverOperation"), QStringLiteral("OpenExitCoverRequest"));
}

// Finds out whether the payout in m_pending, which must be set, was dispensed. False means that
// this cannot be told: m_pending stays and the caller must send nothing. True means that it is
// settled, and paid tells whether it was dispensed with the same amount as the one asked for now.
// If paid is false, the caller goes on with its own request.
bool TGloryRecycler::settlePayout(qint64 cents, bool& paid)
{
    TRecyclerState& g = gci();
    paid = false;
    // A plain status, never the readiness check: its reset could end a dispense under way.
    if (!getStatus(1, QStringLiteral("N"), QStringLiteral("N"), 0) || !inventory(1, 0)) {
        g.gci_LastError = kGloryPayoutUnknown;
        return false;
    }
    const std::optional<qint64> now = gci_DispensableCents(g.gci_InventoryResponse);
    if (!now || !m_pending->dispensable) {
        g.gci_LastError = kGloryPayoutUnknown;
        return false;
    }
    // A fall by at least the pending amount counts as dispensed. With 50000 before and 2000
    // pending, 48000 now means paid, and 49000 means not paid.
    const bool fell = *m_pending->dispensable - *now >= m_pending->cents;
    // Copied first, because the reset destroys the pending record.
    const qint64 lost = m_pending->cents;
    m_pending.reset();
    // Sets the device message and moves the sequence number on, as changeCompleted does for an
    // answered change, since the caller returns without going through it.
    if (fell && lost == cents) {
        paid = true;
        g.SharedDeviceMessage = g.gci_DeviceState;
        gci_IncSeqNo();
    }
    return true;
}

// A negative amount is a payout: -20.00 gives payout true and 2000 cents. A payout still pending
// is settled first, and nothing is sent when that fails or shows it paid. Only a payout needs the
// inventory beforehand; a positive amount goes straight to the request.
bool TGloryRecycler::change(double amount)
{
    TRecyclerState& g = gci();
    const qint64 cents = centsOf(amount);
    const bool payout = amount < 0;
    if (m_pending) {
        bool paid = false;
        if (!settlePayout(cents, paid))
            return false;
        if (paid)
            return true;
    }
    // What the device can pay before the payout, to settle it should its reply be lost.
    std::optional<qint64> before;
    if (payout) {
        // An inventory that is still current, such as the one settlePayout has just read, is used
        // again.
        if (!m_inventoryCurrent && !inventory(1, 0))
            return false;
        before = gci_DispensableCents(g.gci_InventoryResponse);
    }
    // Cleared before sending, as from here on the device may move cash whatever becomes of the
    // reply.
    m_inventoryCurrent = false;
    TSoapRecord r = request(QStringLiteral("ChangeRequest"));
    r.set(QStringLiteral("Amount"), gci_AmountText(amount, false));
    TBrueBoxPort* target = g.gci_Port.get();
    const Exchange e = exchange(kChange, target, bb_WriteEnvelope(r, target ? target->schemaNamespace : QString()));
    const auto reply = gci_Response(kChange);
    if (!e.ok || !reply) {
        // Sent and not answered in full: the device may have paid, so the cashier must not.
        if (e.sent) {
            // Keeps the amount together with the cash noted before it, which may be empty if the
            // inventory listed none. When the request was not sent, nothing is pending and the
            // error set by exchange stands.
            if (payout)
                m_pending = PendingPayout{cents, before};
            g.gci_LastError = kGloryChangeLost;
        }
        return false;
    }
    if (!changeCompleted()) {
        g.gci_LastError = gci_ChangeResultText(reply->result);
        return false;
    }
    return true;
}

// Needs a change reply in gci(), which change has made sure of. The device message is taken from
// the reply even when the result is a refusal. Two codes count as done: gci_ResultSuccess and
// gci_ResultChangeAccepted.
bool TGloryRecycler::changeCompleted()
{
    TRecyclerState& g = gci();
    const auto reply = g.gci_ChangeResponse;
    if (const TSoapRecord* status = reply->record.record(QStringLiteral("Status"));
        status && status->has(QStringLiteral("Code")))
        g.SharedDeviceMessage = gci_StatusCodeText(status->number(QStringLiteral("Code")));
    if (reply->result != gci_ResultSuccess && reply->result != gci_ResultChangeAccepted)
        return false;
    gci_IncSeqNo();
    // The change is done by now, so a failed status query is shown but does not turn the return
    // value into false, which would read as a change that did not happen. The inventory that
    // follows can serve the next payout as its starting amount.
    if (getStatus(2, QStringLiteral("N"), QStringLiteral("N"), 0))
        inventory(1, 0);
    else
        sfg_ShowSystemError(QStringLiteral("999999"), g.gci_LastError, kGloryProgram,
                            QStringLiteral("ChangeOperationCompletedEvent"));
    return true;
}

// fill runs before Cash is added, so elements such as Option come ahead of it. Cash is first
// written empty, then replaced in the finished text by one that holds the denominations.
QByteArray TGloryRecycler::cashRequest(const QString& element, int cashType, const QList<TRecyclerDenomination>& cash,
                                       const std::function<void(TSoapRecord&)>& fill) const
{
    TSoapRecord r = request(element);
    fill(r);
    r.add(QStringLiteral("Cash")).set(QStringLiteral("type"), cashType);
    const TBrueBoxPort* port = gci().gci_Port.get();
    QByteArray text = bb_WriteEnvelope(r, port ? port->schemaNamespace : QString());
    // The chosen denominations, in the schema namespace of the request element.
    QByteArray chosen = "<Cash type=\"" + QByteArray::number(cashType) + "\">";
    for (const TRecyclerDenomination& d : cash) {
        if (d.pieces == 0)
            continue;
        // The device follows from the face value: fv 500 gets devid 2, fv 1000 gets devid 1.
        chosen += "<Denomination cc=\"" + kGloryCurrency.toUtf8() + "\" fv=\"" + QByteArray::number(d.fv) +
                  "\" rev=\"0\" devid=\"" + (d.fv > 500 ? "1" : "2") + "\"><Piece>" + QByteArray::number(d.pieces) +
                  "</Piece><Status>0</Status></Denomination>";
    }
    chosen += "</Cash>";
    // The text searched for must match exactly how bb_WriteEnvelope writes an empty Cash element
    // of this type. If that form changes, nothing is replaced and the request carries no
    // denominations.
    text.replace("<Cash xmlns=\"\" type=\"" + QByteArray::number(cashType) + "\"/>", chosen);
    return text;
}

namespace {
// Uses the same test for 0 pieces as cashRequest, so a request that gets past this check has at
// least one Denomination.
bool anyChosen(const QList<TRecyclerDenomination>& cash)
{
    for (const TRecyclerDenomination& d : cash)
        if (d.pieces != 0)
            return true;
    return false;
}
} // namespace

// Of partial only the value -1 matters, which adds the Partial element. The call has its own
// timeout, collectTimeoutMs, and gci_ResultInconsistency is accepted as well as success.
bool TGloryRecycler::collect(int partial, const QList<TRecyclerDenomination>& cash)
{
    m_inventoryCurrent = false;
    if (!anyChosen(cash)) {
        gci().gci_LastError = kGloryNothingChosen;
        return false;
    }
    const QByteArray text =
        cashRequest(QStringLiteral("CollectRequest"), gci_CollectCashType, cash, [partial](TSoapRecord& r) {
            r.add(QStringLiteral("Option")).set(QStringLiteral("type"), gci_CollectOption);
            if (partial == -1)
                r.add(QStringLiteral("Partial")).set(QStringLiteral("type"), -1);
        });
    const QString operation = QStringLiteral("CollectOperation");
    if (!exchange(operation, gci().gci_Port.get(), text, collectTimeoutMs).ok)
        return false;
    return judge(operation, {gci_ResultSuccess, gci_ResultInconsistency}, false);
}

// Follows the same steps as a payout in change. The amount is the sum of the chosen denominations,
// so 2 pieces of 1000 and 3 of 200 give 2600 cents. It is used for settling only; the request
// itself carries the denominations.
bool TGloryRecycler::cashout(const QList<TRecyclerDenomination>& cash)
{
    if (!anyChosen(cash)) {
        gci().gci_LastError = kGloryNothingChosen;
        return false;
    }
    qint64 cents = 0;
    for (const TRecyclerDenomination& d : cash)
        cents += qint64(d.fv) * d.pieces;
    TRecyclerState& g = gci();
    // A cash-out whose reply was lost is settled first: dispensed, it is not sent again.
    if (m_pending) {
        bool paid = false;
        if (!settlePayout(cents, paid))
            return false;
        if (paid)
            return true;
    }
    // What the device can pay before the cash-out, to settle it should its reply be lost.
    if (!m_inventoryCurrent && !inventory(1, 0))
        return false;
    // If this is empty and the reply is then lost, settlePayout can only report the payout as
    // unknown.
    const std::optional<qint64> before = gci_DispensableCents(g.gci_InventoryResponse);
    m_inventoryCurrent = false;
    const QByteArray text =
        cashRequest(QStringLiteral("CashoutRequest"), gci_CashoutCashType, cash, [](TSoapRecord&) {});
    const QString operation = QStringLiteral("CashoutOperation");
    const Exchange e = exchange(operation, g.gci_Port.get(), text);
    if (!e.ok) {
        // Sent without a readable answer, so the cash may be out already; the next change or
        // cashout has to settle it first.
        if (e.sent) {
            m_pending = PendingPayout{cents, before};
            g.gci_LastError = kGloryChangeLost;
        }
        return false;
    }
    // A refusal is a definite answer from the device, so nothing is left pending for it.
    return judge(operation, {gci_ResultSuccess}, true);
}

// Hands over to the registered runner. Without one a notice is shown, CANCEL is returned and
// amount stays as the caller set it.
QString TGloryRecycler::cashoutScreen(double& amount)
{
    if (const auto& run = gci_ScreenRunners().cashout)
        return run(amount);
    sfg_ShowNotAvailable(QStringLiteral("Cash Device : Cashout"));
    return QStringLiteral("CANCEL");
}

void TGloryRecycler::inventoryScreen(const QString& refill)
{
    if (const auto& run = gci_ScreenRunners().inventory)
        return run(refill);
    sfg_ShowNotAvailable(QStringLiteral("Cash Device : Inventory Operation"));
}

// Without a runner the result is 0, which the caller cannot tell from a runner that returns 0.
double TGloryRecycler::safePickupScreen()
{
    if (const auto& run = gci_ScreenRunners().safePickup)
        return run();
    sfg_ShowNotAvailable(QStringLiteral("Cash Device : Safe Pickup"));
    return 0;
}

// Without a runner totalAmount is left untouched, so the caller should go by the returned CANCEL.
QString TGloryRecycler::replenishmentScreen(double& totalAmount)
{
    if (const auto& run = gci_ScreenRunners().replenishment)
        return run(totalAmount);
    sfg_ShowNotAvailable(QStringLiteral("Cash Device  : Replenishment"));
    return QStringLiteral("CANCEL");
}

void TGloryRecycler::collectionScreen()
{
    if (const auto& run = gci_ScreenRunners().collection)
        return run();
    sfg_ShowNotAvailable(QStringLiteral("Glory Cash Collection Operation"));
}

} // namespace till
