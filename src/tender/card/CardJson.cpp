/*
 * Writes and reads the small JSON objects the card clients exchange. The writers append to a
 * buffer that the caller starts with "{" and closes itself; name() supplies the commas. The
 * readers work on an object from parseObject and answer a missing or unsuitable member with the
 * caller's default instead of an error.
 */
#include "tender/card/CardJson.h"

#include "core/SysFuncGen.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace till::cardjson {

void appendString(QByteArray& out, const QString& text)
{
    out += '"';
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u == '"')
            out += "\\\"";
        else if (u == '\\')
            out += "\\\\";
        else if (u < 32 || u > 127)
            out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
        else
            out += char(u);
    }
    out += '"';
}

static void name(QByteArray& out, const char* n)
{
    // A lone "{" has size 1 and gets no comma; a longer buffer already holds a member.
    if (out.size() > 1)
        out += ',';
    out += '"';
    out += n;
    out += "\":";
}

void member(QByteArray& out, const char* n, const QString& value)
{
    name(out, n);
    appendString(out, value);
}

void member(QByteArray& out, const char* n, qint64 value)
{
    name(out, n);
    out += QByteArray::number(value);
}

QByteArray amountText(double value)
{
    if (!std::isfinite(value))
        return "0";
    // 150.50 becomes "150.5"; 150.00 loses both zeros and then the point, giving "150".
    QByteArray text = QByteArray::number(sfg_RoundValue(2, value), 'f', 2);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    // A tiny negative amount such as -0.001 ends up here as "-0".
    if (text == "-0")
        text = "0";
    return text;
}

void amountMember(QByteArray& out, const char* n, double value)
{
    name(out, n);
    out += amountText(value);
}

QString getString(const QJsonObject& o, const char* n, const QString& def)
{
    const QJsonValue v = o.value(QLatin1String(n));
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers go through qint64 because QString::number(double) keeps six significant
        // digits: 1234567 would read "1.23457e+06".
        return d == std::floor(d) && std::fabs(d) < 1e15 ? QString::number(qint64(d)) : QString::number(d);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return def;
}

qint64 getInteger(const QJsonObject& o, const char* n, qint64 def)
{
    const QJsonValue v = o.value(QLatin1String(n));
    if (!v.isDouble())
        return def;
    const double d = v.toDouble();
    // The limit lies below 2^53, up to which a double holds whole numbers exactly.
    if (d != std::floor(d) || std::fabs(d) > 9e15)
        return def;
    return qint64(d);
}

bool getBoolean(const QJsonObject& o, const char* n, bool def)
{
    const QJsonValue v = o.value(QLatin1String(n));
    return v.isBool() ? v.toBool() : def;
}

bool answersAmount(const QJsonObject& o, const char* n, qint64 sent)
{
    const QJsonValue v = o.value(QLatin1String(n));
    if (v.isUndefined() || v.isNull())
        return sent == 0;
    return v.isDouble() && v.toDouble() == double(sent);
}

bool parseObject(const QByteArray& body, QJsonObject& object)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // On failure the caller's object keeps its earlier content.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    object = doc.object();
    return true;
}

} // namespace till::cardjson
