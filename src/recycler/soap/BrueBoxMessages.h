#pragma once
#include <QByteArray>
#include <QDomElement>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace till {

// The device's messages as tables of members over one writer and one reader. Only the
// messages of the operations the till calls, and the nested types they hold, are declared.

enum class TSoapForm {
    Element, // one child element
    Attribute, // an attribute of the record's element
    Repeated, // one child element per entry, no wrapper
    Wrapped, // one child element holding one item element per entry
};
enum class TSoapKind { Text, Integer, Decimal, Record };
// "Schema": a global element of the schema namespace; "None": a local element without one.
enum class TSoapNamespace { Schema, None };

struct TSoapMember {
    QString name; // as written in XML
    TSoapForm form;
    TSoapKind kind;
    QString type; // the nested record's type (Record only)
    bool optional;
    TSoapNamespace ns;
    QString item; // the item element of a wrapped list
};

// The members of a message element ("StatusRequest", header included) or a nested type
// ("CashType"), in wire order; null for a name not declared.
const QList<TSoapMember>* bb_Members(const QString& type);
const TSoapMember* bb_Member(const QString& type, const QString& name);

// One record: text and number members as their text, nested records and list entries by
// member name, and the flags of the optional members that are set (or that a reply carried).
struct TSoapRecord {
    QString type;
    QHash<QString, QString> values;
    QHash<QString, QList<TSoapRecord>> records;
    QSet<QString> specified;

    TSoapRecord() = default;
    explicit TSoapRecord(const QString& recordType) : type(recordType) {}

    // Stores the value; an optional member's flag is set with it.
    void set(const QString& member, const QString& value);
    void set(const QString& member, qint64 value);
    // Sets a nested record (replacing any) or appends a list entry; returns it to fill.
    TSoapRecord& add(const QString& member);
    bool isSpecified(const QString& member) const { return specified.contains(member); }

    QString text(const QString& member) const { return values.value(member); }
    qint64 number(const QString& member) const { return values.value(member).toLongLong(); }
    bool has(const QString& member) const { return values.contains(member) || records.contains(member); }
    // The nested record (the first entry of a list); null when absent.
    const TSoapRecord* record(const QString& member) const;
    QList<TSoapRecord> list(const QString& member) const { return records.value(member); }
};

inline const QString kSoapEnvelopeNamespace = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

// The whole SOAP 1.1 envelope of a request record (its type is the request element's name),
// as UTF-8. The request element declares the schema namespace as its default.
QByteArray bb_WriteEnvelope(const TSoapRecord& request, const QString& schemaNamespace);

// Reads an element into a record of the type by its members, taking elements and attributes
// by local name. A required member missing, a number that is not one or lies outside 32 bits,
// fails with the reason. `only`, when given, limits the members read at this level.
bool bb_ReadRecord(const QDomElement& element, TSoapRecord& out, QString& error, const QSet<QString>* only = nullptr);

// A 32-bit decimal integer; false for anything else.
bool bb_ParseInt32(const QString& text, qint64& value);

} // namespace till
