/*
 * Reads the device's raw replies into the response variables held in gci(). A table gives, for
 * each known operation, the response element to look for and the members to read from it. A reply
 * passes through the checks in a fixed order: the old variable is emptied, the XML is judged, the
 * document is kept where the table asks for it, then the result and the members are read. The new
 * record is stored as the last step, so a failure on the way leaves the variable empty and not
 * half filled.
 */
#include "recycler/operations/GloryReaders.h"

#include <QHash>
#include <QSet>

namespace till {

namespace {

const QString kNotXml = QStringLiteral("The device's reply is not readable XML (line %1, column %2: %3).");
const QString kNoResult = QStringLiteral("The device's reply to %1 carries no result.");
const QString kBadResult = QStringLiteral("The device's reply to %1 holds the result \"%2\", which is not a number.");

// Chooses what is kept besides the record. Status and Inventory also decide the type of the record
// that is created, while EndReplenishment keeps just the document and uses the general record.
enum class Kept { None, Status, Inventory, EndReplenishment };

struct Reader {
    QString element; // the response element
    QSet<QString> members; // read after the result
    Kept kept = Kept::None;
    // Without this, a result other than 0 leaves the record with the result alone.
    bool anyResult = false; // members read whatever the result
    // Set for the cash-out; it cuts the Cash list that was read, not the document.
    bool stopAtEmptyCash = false;
};

QSet<QString> names(std::initializer_list<const char*> list)
{
    QSet<QString> out;
    for (const char* n : list)
        out.insert(QString::fromLatin1(n));
    return out;
}

// Built on the first call and never changed afterwards, so references and iterators into it stay
// valid while a reply is read.
const QHash<QString, Reader>& readers()
{
    static const QHash<QString, Reader> table = [] {
        QHash<QString, Reader> t;
        const QSet<QString> header = names({"Id", "SeqNo", "User"});
        const QSet<QString> deposit = header + names({"ManualDeposit", "DepositCurrency", "Cash"});
        t.insert(QStringLiteral("OpenOperation"), {QStringLiteral("OpenResponse"), header + names({"SessionID"})});
        // These differ in name only, so the element is derived from the operation: CloseOperation
        // gives CloseResponse. All of them read just the header members.
        for (const char* op : {"CloseOperation", "PowerControlOperation", "OpenExitCoverOperation", "LockUnitOperation",
                               "UnLockUnitOperation", "StartReplenishmentFromEntranceOperation",
                               "RefreshSalesTotalOperation", "StartCashinOperation"}) {
            QString element = QString::fromLatin1(op);
            element.replace(QStringLiteral("Operation"), QStringLiteral("Response"));
            t.insert(QString::fromLatin1(op), {element, header});
        }
        t.insert(QStringLiteral("GetStatus"),
                 {QStringLiteral("StatusResponse"), header + names({"Status", "Cash"}), Kept::Status});
        t.insert(QStringLiteral("InventoryOperation"),
                 {QStringLiteral("InventoryResponse"), header + names({"InvalidCassette", "Cash", "CashUnits"}),
                  Kept::Inventory});
        // The one entry that reads none of the header members.
        t.insert(QStringLiteral("ResetOperation"), {QStringLiteral("ResetResponse"), names({"Status"})});
        t.insert(QStringLiteral("EndReplenishmentFromEntranceOperation"),
                 {QStringLiteral("EndReplenishmentFromEntranceResponse"), deposit, Kept::EndReplenishment});
        t.insert(QStringLiteral("EndCashinOperation"), {QStringLiteral("EndCashinResponse"), deposit});
        t.insert(QStringLiteral("ReplenishmentFromEntranceCancelOperation"),
                 {QStringLiteral("ReplenishmentFromEntranceCancelResponse"), deposit});
        t.insert(QStringLiteral("CashinCancelOperation"), {QStringLiteral("CashinCancelResponse"), deposit});
        // The members are wanted for a refused change too: the Status in the reply is used
        // whatever the result is.
        t.insert(QStringLiteral("ChangeOperation"),
                 {QStringLiteral("ChangeResponse"),
                  header + names({"Amount", "ManualDeposit", "Status", "DepositCurrency", "Cash"}), Kept::None, true});
        t.insert(QStringLiteral("CollectOperation"), {QStringLiteral("CollectResponse"), header + names({"Cash"})});
        t.insert(QStringLiteral("CashoutOperation"),
                 {QStringLiteral("CashoutResponse"), header + names({"Cash"}), Kept::None, true, true});
        return t;
    }();
    return table;
}

// Nodes parsed without namespace processing have an empty local name; the part after the last
// colon is taken then, so s:Body gives Body and a plain Body stays as it is.
QString localName(const QDomNode& n)
{
    return n.localName().isEmpty() ? n.nodeName().section(QLatin1Char(':'), -1) : n.localName();
}

// Looks at direct children and returns the first match. A null parent has no children and gives a
// null element, so calls can be nested without a test in between.
QDomElement childNamed(const QDomElement& parent, const QString& name)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (localName(e) == name)
            return e;
    return {};
}

// The response variable of the operation, as a base pointer slot; status and inventory have
// their own types.
TRecyclerReply* genericSlot(const QString& operation)
{
    TRecyclerState& g = gci();
    // Holds pointers to members and not to the variables themselves, so the static table is tied
    // to no state object. An operation added to readers() needs an entry here too, or store drops
    // its record without a word.
    static const QHash<QString, TRecyclerReply TRecyclerState::*> variables = {
        {QStringLiteral("OpenOperation"), &TRecyclerState::gci_OpenResponse},
        {QStringLiteral("CloseOperation"), &TRecyclerState::gci_CloseResponse},
        {QStringLiteral("ResetOperation"), &TRecyclerState::gci_ResetResponse},
        {QStringLiteral("PowerControlOperation"), &TRecyclerState::gci_PowerControlResponse},
        {QStringLiteral("OpenExitCoverOperation"), &TRecyclerState::gci_OpenExitCoverResponse},
        {QStringLiteral("LockUnitOperation"), &TRecyclerState::gci_LockUnitResponse},
        {QStringLiteral("UnLockUnitOperation"), &TRecyclerState::gci_UnLockUnitResponse},
        {QStringLiteral("StartReplenishmentFromEntranceOperation"),
         &TRecyclerState::gci_StartReplenishmentFromEntranceResponse},
        {QStringLiteral("EndReplenishmentFromEntranceOperation"),
         &TRecyclerState::gci_EndReplenishmentFromEntranceResponse},
        {QStringLiteral("ReplenishmentFromEntranceCancelOperation"),
         &TRecyclerState::gci_ReplenishmentFromEntranceCancelResponse},
        {QStringLiteral("RefreshSalesTotalOperation"), &TRecyclerState::gci_RefreshSalesTotalResponse},
        {QStringLiteral("StartCashinOperation"), &TRecyclerState::gci_StartCashinResponse},
        {QStringLiteral("EndCashinOperation"), &TRecyclerState::gci_EndCashinResponse},
        {QStringLiteral("CashinCancelOperation"), &TRecyclerState::gci_CashinCancelResponse},
        {QStringLiteral("ChangeOperation"), &TRecyclerState::gci_ChangeResponse},
        {QStringLiteral("CollectOperation"), &TRecyclerState::gci_CollectResponse},
        {QStringLiteral("CashoutOperation"), &TRecyclerState::gci_CashoutResponse},
    };
    const auto it = variables.constFind(operation);
    return it == variables.constEnd() ? nullptr : &(g.*(it.value()));
}

// The casts are not checked at run time: the record must have been created with the type that
// belongs to the operation, as gci_ReadReply does by the Kept value. A null reply empties the
// variable.
void store(const QString& operation, std::shared_ptr<TRecyclerResponse> reply)
{
    TRecyclerState& g = gci();
    if (operation == QLatin1String("GetStatus")) {
        g.gci_StatusResponse = std::static_pointer_cast<const TStatusResponse>(reply);
        return;
    }
    if (operation == QLatin1String("InventoryOperation")) {
        g.gci_InventoryResponse = std::static_pointer_cast<const TInventoryResponse>(reply);
        return;
    }
    if (TRecyclerReply* slot = genericSlot(operation))
        *slot = std::move(reply);
}

} // namespace

void gci_ClearResponse(const QString& operation) { store(operation, nullptr); }

// Returns a shared pointer, so a record in the caller's hands lives on when the variable is
// emptied or replaced. An unknown operation gives null, just like an empty variable.
std::shared_ptr<const TRecyclerResponse> gci_Response(const QString& operation)
{
    const TRecyclerState& g = gci();
    if (operation == QLatin1String("GetStatus"))
        return g.gci_StatusResponse;
    if (operation == QLatin1String("InventoryOperation"))
        return g.gci_InventoryResponse;
    TRecyclerReply* slot = genericSlot(operation);
    return slot ? *slot : nullptr;
}

bool gci_ReadReply(const QString& operation, const QByteArray& reply, QString& error)
{
    // Asked before parsing, so the reply of an unknown operation is not parsed at all.
    if (!readers().contains(operation))
        return true;
    return gci_ReadReply(operation, bb_ReadAnswer(reply), error);
}

bool gci_ReadReply(const QString& operation, const TBrueBoxAnswer& reply, QString& error)
{
    const auto it = readers().constFind(operation);
    if (it == readers().constEnd())
        return true;
    const Reader& reader = it.value();
    // Done before any check, so that a bad reply cannot leave the previous call's record to be
    // taken for the new one.
    gci_ClearResponse(operation);

    // Tested before isXml, so that a refused reply keeps its own reason and is not wrapped in the
    // message about unreadable XML.
    if (reply.refused) {
        error = reply.parseError;
        return false;
    }
    if (!reply.isXml) {
        error = kNotXml.arg(reply.line).arg(reply.column).arg(reply.parseError);
        return false;
    }
    const QDomDocument& document = reply.document;
    TRecyclerState& g = gci();
    // The document is kept before the response element is searched, so it is replaced even when
    // the reading fails further down.
    switch (reader.kept) {
    case Kept::Status:
        g.gci_StatusDoc = document;
        break;
    case Kept::Inventory:
        g.gci_InventoryDoc = document;
        break;
    case Kept::EndReplenishment:
        g.gci_EndReplenishmentDoc = document;
        break;
    case Kept::None:
        break;
    }
    const QDomElement response =
        childNamed(childNamed(document.documentElement(), QStringLiteral("Body")), reader.element);
    // No error here, but the variable stays empty; the recycler's judge then reports the device as
    // unreachable.
    if (response.isNull())
        return true;

    std::shared_ptr<TRecyclerResponse> record;
    // The type must fit the cast made in store for the same operation.
    if (reader.kept == Kept::Status)
        record = std::make_shared<TStatusResponse>();
    else if (reader.kept == Kept::Inventory)
        record = std::make_shared<TInventoryResponse>();
    else
        record = std::make_shared<TRecyclerResponse>();
    record->record = TSoapRecord(reader.element);
    record->document = document;

    if (!response.hasAttribute(QStringLiteral("result"))) {
        error = kNoResult.arg(operation);
        return false;
    }
    qint64 result = 0;
    if (!bb_ParseInt32(response.attribute(QStringLiteral("result")), result)) {
        // The value is cut to 40 characters to keep the message short whatever the reply holds.
        error = kBadResult.arg(operation, response.attribute(QStringLiteral("result")).left(40));
        return false;
    }
    record->result = int(result);
    record->record.set(QStringLiteral("result"), result);
    // A result other than 0 is still a successful read: the record is stored with its result, and
    // the caller decides what the code means.
    if (result == 0 || reader.anyResult) {
        if (!bb_ReadRecord(response, record->record, error, &reader.members))
            return false;
        if (reader.stopAtEmptyCash) {
            // The entries end at the first Cash element that holds nothing.
            int kept = 0;
            // Counts the filled Cash elements up to the first empty one. With two filled, one
            // empty and one filled, kept is 2, and the last one is dropped as well.
            for (QDomElement e = response.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
                if (localName(e) != QLatin1String("Cash"))
                    continue;
                if (!e.hasChildNodes())
                    break;
                ++kept;
            }
            QList<TSoapRecord>& cash = record->record.records[QStringLiteral("Cash")];
            // Relies on the list having the Cash records in document order, since the count was
            // made on the document.
            cash = cash.mid(0, kept);
        }
    }
    store(operation, std::move(record));
    return true;
}

} // namespace till
