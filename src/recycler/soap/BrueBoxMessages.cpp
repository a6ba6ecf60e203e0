/*
 * Describes the device's SOAP messages as tables, then writes requests and reads replies by
 * walking those tables. The member list of a type serves both directions: the writer emits
 * elements in list order, and the reader keeps only what the list names. In between, a message is
 * a TSoapRecord holding its values as strings, nested records by member name, and a set of the
 * optional members that were given. The walking code knows no message by name, so a new message
 * needs only its table entries. An error in an entry therefore shows up in what is sent or read,
 * not when compiling.
 */
#include "recycler/soap/BrueBoxMessages.h"

#include <QXmlStreamWriter>

namespace till {

namespace {

using F = TSoapForm;
using K = TSoapKind;
using N = TSoapNamespace;

// A plain element, in the schema's namespace unless the caller says otherwise. The writers compare
// this namespace with the one in scope to decide whether the element needs an xmlns of its own.
TSoapMember text(const char* name, bool optional, N ns = N::Schema)
{
    return {QString::fromLatin1(name), F::Element, K::Text, {}, optional, ns, {}};
}
TSoapMember integer(const char* name, bool optional, N ns = N::Schema)
{
    return {QString::fromLatin1(name), F::Element, K::Integer, {}, optional, ns, {}};
}
// Attributes carry no namespace, since in XML an attribute without a prefix belongs to none,
// whatever the default is.
TSoapMember attribute(const char* name, K kind, bool optional)
{
    return {QString::fromLatin1(name), F::Attribute, kind, {}, optional, N::None, {}};
}
// Keeps only the name of the nested type. It is looked up when a message is written or read, so
// the order in which the types enter the table does not matter.
TSoapMember record(const char* name, const char* type, bool optional)
{
    return {QString::fromLatin1(name), F::Element, K::Record, QString::fromLatin1(type), optional, N::None, {}};
}
TSoapMember repeated(const char* name, const char* type, bool optional)
{
    return {QString::fromLatin1(name), F::Repeated, K::Record, QString::fromLatin1(type), optional, N::None, {}};
}
// Has one outer element holding the items, where repeated puts the items side by side with no
// element around them. For DepositCurrency, the outer element is DepositCurrency and each item in
// it is a Currency.
TSoapMember wrapped(const char* name, const char* item, const char* type, bool optional)
{
    return {QString::fromLatin1(name), F::Wrapped, K::Record, QString::fromLatin1(type), optional, N::None,
            QString::fromLatin1(item)};
}

using Members = QList<TSoapMember>;

// SeqNo is required and so is written even when nobody has set it; Id and SessionID go out only
// when set.
Members requestHeader() { return {text("Id", true), text("SeqNo", false), text("SessionID", true)}; }
// The result attribute is optional here, so a reply without it is still read, and the member is
// simply not marked as specified.
Members responseHeader()
{
    return {attribute("result", K::Integer, true), text("Id", true), text("SeqNo", false), text("User", false),
            text("CustomId", true)};
}
// Builds the members shared by the deposit replies. With cashList the reply may hold several Cash
// elements, otherwise at most one is kept. With details the two detail records are added. For
// example, (true, false) gives ManualDeposit, DepositCurrency and a list of Cash.
Members depositMembers(bool cashList, bool details)
{
    Members m{text("ManualDeposit", false)};
    if (details)
        m << record("ManualDepositDetails", "DepositDetailsType", true);
    m << wrapped("DepositCurrency", "Currency", "CurrencyType", true);
    m << (cashList ? repeated("Cash", "CashType", false) : record("Cash", "CashType", true));
    if (details)
        m << record("CashInAmountDetails", "DepositDetailsType", true);
    return m;
}
Members optionOnly() { return {attribute("type", K::Integer, false)}; }

// The order within each list is the order in which the writers put the elements into the message,
// so entries must not be sorted or moved at will. Type names are the keys, and inserting a name
// twice would replace the first list.
QHash<QString, Members> buildTables()
{
    QHash<QString, Members> t;
    // The header members come before the message's own, so they are also written first.
    auto request = [&](const char* name, const Members& own) {
        t.insert(QString::fromLatin1(name), requestHeader() + own);
    };
    auto response = [&](const char* name, const Members& own) {
        t.insert(QString::fromLatin1(name), responseHeader() + own);
    };

    request("StatusRequest", {record("Option", "StatusOptionType", false),
                              record("RequireVerification", "RequireVerificationType", true)});
    response("StatusResponse", {record("Status", "StatusType", false), record("Cash", "CashType", true),
                                record("RequireVerifyInfos", "RequireVerifyInfosType", true)});
    // Entered directly and not through the request helper, because that header includes SessionID,
    // and a session identifier exists only once OpenResponse has brought one.
    t.insert(QStringLiteral("OpenRequest"),
             {text("Id", true), text("SeqNo", false), text("User", false), text("UserPwd", false),
              text("DeviceName", false), text("CustomId", true)});
    response("OpenResponse", {text("SessionID", false)});
    request("CloseRequest", {});
    response("CloseResponse", {});
    request("ChangeRequest",
            {text("Amount", false), record("Option", "CashinOptionType", true), record("Cash", "CashType", true),
             record("ForeignCurrency", "ForeignCurrencyRequestType", true)});
    // Spelled out instead of using depositMembers, because it has amounts in front and a Status
    // between the currencies and the Cash list.
    response("ChangeResponse",
             {text("Amount", false), text("RoundedAmount", true), text("ManualDeposit", false),
              record("ManualDepositDetails", "DepositDetailsType", true),
              wrapped("DepositCurrency", "Currency", "CurrencyType", true), record("Status", "StatusType", false),
              repeated("Cash", "CashType", false), record("CashInAmountDetails", "DepositDetailsType", true)});
    request("StartCashinRequest", {record("Option", "CashinOptionType", true),
                                   record("ForeignCurrency", "ForeignCurrencyRequestType", true)});
    response("StartCashinResponse", {});
    request("EndCashinRequest", {record("Option", "CashinOptionType", true)});
    response("EndCashinResponse", depositMembers(false, true));
    request("CashinCancelRequest", {});
    response("CashinCancelResponse", depositMembers(true, true));
    request("CashoutRequest", {record("Delay", "DelayOptionType", true), record("Cash", "CashType", false)});
    // The reader keeps every Cash of a cash-out reply, up to the first empty one.
    response("CashoutResponse", {repeated("Cash", "CashType", false)});
    request("InventoryRequest", {record("Option", "InventoryOptionType", false)});
    response("InventoryResponse", {repeated("Cash", "CashType", true), repeated("CashUnits", "CashUnitsType", true),
                                   text("InvalidCassette", true, N::None)});
    request("ResetRequest", {});
    response("ResetResponse", {record("Status", "StatusType", false)});
    request("CollectRequest", {record("Option", "CollectOptionType", false), record("Mix", "CollectOptionType", true),
                               record("IFCassette", "CollectOptionType", true),
                               record("RequireVerification", "RequireVerificationType", true),
                               record("Partial", "CollectPartialType", true), record("Cash", "CashType", false),
                               record("COFBClearOption", "CollectOptionType", true)});
    response("CollectResponse", {repeated("Cash", "CashType", false)});
    request("RefreshSalesTotalRequest", {text("Amount", false)});
    response("RefreshSalesTotalResponse", {});
    request("PowerControlRequest", {record("Option", "PowerControlOptionType", false)});
    response("PowerControlResponse", {record("Option", "PowerControlOptionType2", false)});
    request("StartReplenishmentFromEntranceRequest", {});
    response("StartReplenishmentFromEntranceResponse", {});
    request("EndReplenishmentFromEntranceRequest", {});
    response("EndReplenishmentFromEntranceResponse", depositMembers(false, false));
    request("ReplenishmentFromEntranceCancelRequest", {});
    response("ReplenishmentFromEntranceCancelResponse", depositMembers(true, false));
    request("LockUnitRequest", {record("Option", "LockUnitOptionType", false)});
    response("LockUnitResponse", {});
    request("UnLockUnitRequest",
            {record("Option", "UnLockUnitOptionType", false), record("Delay", "DelayMinutesType", true)});
    response("UnLockUnitResponse", {});
    request("OpenExitCoverRequest", {});
    response("OpenExitCoverResponse", {});

    // An attribute may stand after elements in a list, as the writers handle attributes in a pass
    // of their own.
    t.insert(QStringLiteral("CashType"),
             {repeated("Denomination", "DenominationType", true), attribute("type", K::Integer, false),
              attribute("note_destination", K::Text, true), attribute("coin_destination", K::Text, true)});
    t.insert(QStringLiteral("DenominationType"),
             {integer("Piece", false), integer("Status", false), attribute("cc", K::Text, true),
              attribute("fv", K::Integer, true), attribute("rev", K::Integer, true),
              attribute("devid", K::Integer, true)});
    t.insert(QStringLiteral("StatusType"), {integer("Code", false), repeated("DevStatus", "DevStatusType", true)});
    t.insert(QStringLiteral("DevStatusType"), {attribute("devid", K::Integer, true), attribute("val", K::Integer, true),
                                               attribute("st", K::Integer, true)});
    t.insert(QStringLiteral("CashUnitsType"),
             {repeated("CashUnit", "CashUnitType", true), attribute("devid", K::Integer, true)});
    t.insert(QStringLiteral("CashUnitType"),
             {repeated("Denomination", "DenominationType", true), attribute("unitno", K::Integer, true),
              attribute("st", K::Integer, true), attribute("nf", K::Integer, true), attribute("ne", K::Integer, true),
              attribute("max", K::Integer, true)});
    t.insert(QStringLiteral("CurrencyType"), {attribute("type", K::Integer, false), attribute("cc", K::Text, true),
                                              attribute("fv", K::Integer, true), attribute("piece", K::Integer, true)});
    t.insert(QStringLiteral("DepositDetailsType"), {record("MainAmount", "MainAmountType", false),
                                                    record("ForeignCurrency", "ForeignCurrencyResponseType", false)});
    t.insert(QStringLiteral("MainAmountType"), {attribute("cc", K::Text, true), text("Amount", false)});
    // These two amounts are marked as having no namespace, unlike Amount in MainAmountType, so the
    // writer gives them no xmlns inside a nested record.
    t.insert(QStringLiteral("ForeignCurrencyResponseType"),
             {attribute("cc", K::Text, true), attribute("rate", K::Decimal, true), text("PreAmount", false, N::None),
              text("ExchangedAmount", false, N::None)});
    t.insert(QStringLiteral("ForeignCurrencyRequestType"),
             {attribute("cc", K::Text, true), text("Rate", false, N::None)});
    t.insert(QStringLiteral("DelayOptionType"),
             {attribute("type", K::Integer, false), attribute("time", K::Integer, false)});
    t.insert(QStringLiteral("DelayMinutesType"), {attribute("time", K::Integer, false)});
    // Option records that consist of a single required type attribute share one list.
    for (const char* option : {"StatusOptionType", "RequireVerificationType", "CashinOptionType", "InventoryOptionType",
                               "CollectOptionType", "CollectPartialType", "PowerControlOptionType",
                               "PowerControlOptionType2", "LockUnitOptionType", "UnLockUnitOptionType"})
        t.insert(QString::fromLatin1(option), optionOnly());
    return t;
}

const QHash<QString, Members>& tables()
{
    // Built at the first call and constant from then on. The pointers that bb_Members and
    // bb_Member hand out point into it and stay good for the rest of the run.
    static const QHash<QString, Members> t = buildTables();
    return t;
}

// Writes the record as the element `name`; `schemaDefault` says whether the schema namespace
// is the default in scope around it.
void writeRecord(QXmlStreamWriter& w, const TSoapRecord& r, const QString& name, bool schemaDefault,
                 const QString& schemaNs)
{
    const Members* members = bb_Members(r.type);
    w.writeStartElement(name);
    // An empty xmlns takes the element out of the schema namespace. It is needed only directly
    // under the body element; deeper levels inherit the reset, which is why the nested calls below
    // pass false.
    if (schemaDefault)
        w.writeAttribute(QStringLiteral("xmlns"), QString());
    // A type without a table becomes an empty element.
    if (!members) {
        w.writeEndElement();
        return;
    }
    // Required members are written in any case, optional ones only if marked as specified.
    auto written = [&](const TSoapMember& m) { return !m.optional || r.isSpecified(m.name); };
    // Attributes go first, in a separate pass, because QXmlStreamWriter accepts them only before
    // the element has any content.
    for (const TSoapMember& m : *members)
        if (m.form == F::Attribute && written(m))
            w.writeAttribute(m.name, r.text(m.name));
    for (const TSoapMember& m : *members) {
        if (m.form == F::Attribute || !written(m))
            continue;
        if (m.kind != K::Record) {
            w.writeStartElement(m.name);
            // No default is in scope inside a nested record, so a schema member has to name the
            // namespace itself. In a Cash record, Denomination has no xmlns, but the Piece within
            // it gets the schema's.
            if (m.ns == N::Schema)
                w.writeAttribute(QStringLiteral("xmlns"), schemaNs);
            const QString value = r.text(m.name);
            // An empty value still leaves an empty element behind, so a required member is present
            // in the message.
            if (!value.isEmpty())
                w.writeCharacters(value);
            w.writeEndElement();
            continue;
        }
        const QList<TSoapRecord> entries = r.list(m.name);
        if (m.form == F::Wrapped) {
            w.writeStartElement(m.name);
            for (const TSoapRecord& e : entries)
                writeRecord(w, e, m.item, false, schemaNs);
            w.writeEndElement();
            continue;
        }
        for (const TSoapRecord& e : entries) {
            writeRecord(w, e, m.name, false, schemaNs);
            // A member that is a single element is written once, even if its list should hold
            // more.
            if (m.form == F::Element)
                break;
        }
        // A required record that was not filled is written from an empty one, so its own required
        // members appear too. Nothing is specified in that empty record, so its optional members
        // stay out and the recursion stops there.
        if (entries.isEmpty() && m.form == F::Element)
            writeRecord(w, TSoapRecord(m.type), m.name, false, schemaNs);
    }
    w.writeEndElement();
}

// The body element's own members: schema members take the default, local ones reset it.
void writeBody(QXmlStreamWriter& w, const TSoapRecord& r, const QString& schemaNs)
{
    const Members* members = bb_Members(r.type);
    w.writeStartElement(r.type);
    // Makes the schema namespace the default for the body element, the reverse of the situation in
    // writeRecord. Here the members without a namespace need an xmlns, and schema members need
    // none.
    w.writeAttribute(QStringLiteral("xmlns"), schemaNs);
    if (members) {
        for (const TSoapMember& m : *members)
            if (m.form == F::Attribute && (!m.optional || r.isSpecified(m.name)))
                w.writeAttribute(m.name, r.text(m.name));
        for (const TSoapMember& m : *members) {
            if (m.form == F::Attribute || (m.optional && !r.isSpecified(m.name)))
                continue;
            if (m.kind != K::Record) {
                w.writeStartElement(m.name);
                // The mirror image of the test in writeRecord: only a member outside the schema
                // has to step out of the default.
                if (m.ns == N::None)
                    w.writeAttribute(QStringLiteral("xmlns"), QString());
                const QString value = r.text(m.name);
                if (!value.isEmpty())
                    w.writeCharacters(value);
                w.writeEndElement();
                continue;
            }
            const QList<TSoapRecord> entries = r.list(m.name);
            if (m.form == F::Wrapped) {
                w.writeStartElement(m.name);
                // The reset sits on the outer element, so the items inherit it and are written
                // with false.
                w.writeAttribute(QStringLiteral("xmlns"), QString());
                for (const TSoapRecord& e : entries)
                    writeRecord(w, e, m.item, false, schemaNs);
                w.writeEndElement();
                continue;
            }
            // For example, a CollectRequest with no Cash added still sends a Cash element, with
            // its required type attribute and no Denomination. For the same reason, true is
            // passed: the record sits directly under the schema default.
            if (entries.isEmpty() && m.form == F::Element)
                writeRecord(w, TSoapRecord(m.type), m.name, true, schemaNs);
            for (const TSoapRecord& e : entries) {
                writeRecord(w, e, m.name, true, schemaNs);
                if (m.form == F::Element)
                    break;
            }
        }
    }
    w.writeEndElement();
}

const QString kNotANumber = QStringLiteral("The device's reply holds \"%1\" where %2 must be a whole number.");
const QString kMissing = QStringLiteral("The device's reply lacks %1 in %2.");

} // namespace

// Gives null for a type that has no table, and callers rely on this: the writers then leave the
// element empty and the reader skips the record.
const QList<TSoapMember>* bb_Members(const QString& type)
{
    const auto it = tables().constFind(type);
    return it == tables().constEnd() ? nullptr : &it.value();
}

// Searches the list from the start, which is enough for the short lists used here. Null means that
// either the type or the member is not known.
const TSoapMember* bb_Member(const QString& type, const QString& name)
{
    if (const Members* members = bb_Members(type))
        for (const TSoapMember& m : *members)
            if (m.name == name)
                return &m;
    return nullptr;
}

void TSoapRecord::set(const QString& member, const QString& value)
{
    values.insert(member, value);
    // Only optional members need the mark, since required ones are written without it. An unknown
    // member keeps its value, but no writer will find it.
    if (const TSoapMember* m = bb_Member(type, member); m && m->optional)
        specified.insert(member);
}

// Stores the number as decimal digits, so both overloads share the same marking of optional
// members.
void TSoapRecord::set(const QString& member, qint64 value) { set(member, QString::number(value)); }

// Appends an empty record of the member's type and returns it for filling. For a single element
// the earlier record is dropped first, so a second call starts afresh. The reference points into
// the list, and another add to the same member can make it invalid, so finish filling one record
// before adding the next.
TSoapRecord& TSoapRecord::add(const QString& member)
{
    const TSoapMember* m = bb_Member(type, member);
    QList<TSoapRecord>& entries = records[member];
    if (m && m->form == F::Element)
        entries.clear();
    entries.append(TSoapRecord(m ? m->type : QString()));
    if (m && m->optional)
        specified.insert(member);
    return entries.last();
}

const TSoapRecord* TSoapRecord::record(const QString& member) const
{
    // Looks up without inserting, so asking for an absent member leaves the record unchanged. The
    // pointer holds only as long as that list is not altered.
    const auto it = records.constFind(member);
    return it == records.constEnd() || it->isEmpty() ? nullptr : &it->first();
}

QByteArray bb_WriteEnvelope(const TSoapRecord& request, const QString& schemaNamespace)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    // Without automatic formatting no line breaks or indents are put between the elements.
    w.setAutoFormatting(false);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("soapenv:Envelope"));
    // The prefix is declared by hand, as the element names above and below are written with it
    // already in place. The body's content uses a default namespace and so does not clash with it.
    w.writeAttribute(QStringLiteral("xmlns:soapenv"), kSoapEnvelopeNamespace);
    w.writeStartElement(QStringLiteral("soapenv:Body"));
    writeBody(w, request, schemaNamespace);
    // Closes the Body and then the Envelope; writeBody has already closed its own element.
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Parses in 64 bits and then checks the 32-bit range, so large input is refused and not cut off:
// "3000000000" parses, but exceeds 2147483647 and gives false. Blanks at the ends are allowed,
// empty text is not. On failure, value is left as it was.
bool bb_ParseInt32(const QString& text, qint64& value)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        return false;
    value = n;
    return true;
}

// Fills out from the element, going by the table of out.type. A required attribute that is missing
// or a whole number that cannot be parsed ends the read with false and a text in error, and out
// may then be partly filled. Missing child elements are not reported. When only is given, members
// outside it are neither read nor checked.
bool bb_ReadRecord(const QDomElement& element, TSoapRecord& out, QString& error, const QSet<QString>* only)
{
    const Members* members = bb_Members(out.type);
    if (!members)
        return true;
    const QString where = element.localName().isEmpty() ? element.tagName() : element.localName();
    // Stores the number in normal form, so " 007 " is kept as "7". The error quotes at most 40
    // characters of the offending text.
    auto number = [&](const QString& name, const QString& value) {
        qint64 n = 0;
        if (!bb_ParseInt32(value, n)) {
            error = kNotANumber.arg(value.left(40), name);
            return false;
        }
        out.values.insert(name, QString::number(n));
        return true;
    };
    for (const TSoapMember& m : *members) {
        if (m.form != F::Attribute || (only && !only->contains(m.name)))
            continue;
        if (!element.hasAttribute(m.name)) {
            if (!m.optional) {
                error = kMissing.arg(QStringLiteral("the attribute \"%1\"").arg(m.name), where);
                return false;
            }
            // An absent optional attribute is left unmarked, so callers can tell it from one that
            // was sent.
            continue;
        }
        const QString value = element.attribute(m.name);
        if (m.kind == K::Integer) {
            if (!number(m.name, value))
                return false;
        } else {
            out.values.insert(m.name, value);
        }
        if (m.optional)
            out.specified.insert(m.name);
    }
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        // Qt leaves localName empty when the document was parsed without namespace processing. The
        // prefix is then cut from the tag name by hand: "n:Cash" becomes "Cash".
        const QString name =
            child.localName().isEmpty() ? child.tagName().section(QLatin1Char(':'), -1) : child.localName();
        const TSoapMember* m = nullptr;
        for (const TSoapMember& candidate : *members)
            if (candidate.form != F::Attribute && candidate.name == name)
                m = &candidate;
        // Elements that the table does not know are passed over, so extra content in a reply does
        // not make the read fail.
        if (!m || (only && !only->contains(m->name)))
            continue;
        if (m->optional)
            out.specified.insert(m->name);
        // Decimals are kept as the text that was sent, with no check. If the same element comes
        // twice, the later value replaces the earlier one.
        if (m->kind == K::Text || m->kind == K::Decimal) {
            out.values.insert(m->name, child.text());
            continue;
        }
        if (m->kind == K::Integer) {
            if (!number(m->name, child.text()))
                return false;
            continue;
        }
        if (!bb_Members(m->type))
            continue; // a nested type the till never reads
        if (m->form == F::Wrapped) {
            QList<TSoapRecord>& entries = out.records[m->name];
            // A second outer element of the same name starts the list again and does not add to
            // it.
            entries.clear();
            for (QDomElement item = child.firstChildElement(); !item.isNull(); item = item.nextSiblingElement()) {
                const QString itemName =
                    item.localName().isEmpty() ? item.tagName().section(QLatin1Char(':'), -1) : item.localName();
                // Inside the outer element only children with the item's name count; others are
                // skipped.
                if (itemName != m->item)
                    continue;
                TSoapRecord entry(m->type);
                if (!bb_ReadRecord(item, entry, error))
                    return false;
                entries.append(std::move(entry));
            }
            continue;
        }
        TSoapRecord entry(m->type);
        // The only filter is not passed down, so it limits the members of the outermost record and
        // nested records are read in full.
        if (!bb_ReadRecord(child, entry, error))
            return false;
        QList<TSoapRecord>& entries = out.records[m->name];
        if (m->form == F::Element)
            entries.clear(); // a later element replaces an earlier one
        entries.append(std::move(entry));
    }
    return true;
}

} // namespace till
