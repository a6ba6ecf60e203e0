#pragma once
#include "core/HttpTransport.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace till::cardjson {

// JSON text with every character below 32 or above 127 as a \u sequence: the body is ASCII.
void appendString(QByteArray& out, const QString& text);
// `"name":value` added to an object being written ("{" so far, or members before it).
void member(QByteArray& out, const char* name, const QString& value);
void member(QByteArray& out, const char* name, qint64 value);
// An amount as a JSON number of two decimals at most, half to even ("150.5", "150", "0.07").
void amountMember(QByteArray& out, const char* name, double value);
// The amount's JSON text as amountMember writes it.
QByteArray amountText(double value);

// A member's value when present and not null, else the default; numbers read as text too.
QString getString(const QJsonObject& o, const char* name, const QString& def = QString());
qint64 getInteger(const QJsonObject& o, const char* name, qint64 def = 0);
bool getBoolean(const QJsonObject& o, const char* name, bool def = false);
bool parseObject(const QByteArray& body, QJsonObject& object);
// Whether a reply's amount in cents answers the one the request carried: a missing or null
// member reads as 0 (a request that left the amount out sent 0), anything else must be that
// whole number.
bool answersAmount(const QJsonObject& o, const char* name, qint64 sent);

// A reply lost after its request went out: the peer may have acted on it.
inline bool replyLost(const THttpReply& r)
{
    return r.failure == THttpReply::Failure::Timeout ||
           (r.sent && (r.failure == THttpReply::Failure::Protocol || r.failure == THttpReply::Failure::Socket));
}

} // namespace till::cardjson
