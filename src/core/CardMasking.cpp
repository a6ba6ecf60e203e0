#include "core/CardMasking.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace till {

namespace {

// Members a reply must never leave behind: track data, PIN blocks, card-verification codes.
bool isSecretMember(const QString& name)
{
    const QString n = name.toLower();
    return n.contains(QLatin1String("track")) || n.contains(QLatin1String("pinblock")) ||
           n.contains(QLatin1String("pin_block")) || n.contains(QLatin1String("pindata")) ||
           n == QLatin1String("pin") || n.contains(QLatin1String("cvc")) || n.contains(QLatin1String("cvv")) ||
           n.contains(QLatin1String("cvd"));
}

bool isCardMember(const QString& name)
{
    const QString n = name.toLower();
    return n == QLatin1String("card") || n == QLatin1String("pan") || n.contains(QLatin1String("cardnumber")) ||
           n.contains(QLatin1String("card_number")) || n == QLatin1String("cardno");
}

QJsonValue redact(const QJsonValue& value);

QJsonObject redact(const QJsonObject& object)
{
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (isSecretMember(it.key()))
            continue;
        if (isCardMember(it.key()) && it.value().isString())
            out.insert(it.key(), scc_MaskCardNumber(it.value().toString()));
        else
            out.insert(it.key(), redact(it.value()));
    }
    return out;
}

QJsonValue redact(const QJsonValue& value)
{
    if (value.isObject())
        return redact(value.toObject());
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& v : value.toArray())
            out.append(redact(v));
        return out;
    }
    return value;
}

// Where a value that starts at `from` ends: a quoted one at its closing quote, a bare one at
// the first of `stops`; either at the end of the text when the reply was cut inside it.
// `open` and `close` come back as the span of the value's content.
void valueSpan(const QString& text, qsizetype from, const QString& stops, qsizetype& open, qsizetype& close)
{
    const QChar first = from < text.size() ? text.at(from) : QChar();
    if (first == QLatin1Char('"') || first == QLatin1Char('\'')) {
        open = from + 1;
        close = open;
        while (close < text.size() && text.at(close) != first) {
            if (text.at(close) == QLatin1Char('\\'))
                ++close;
            ++close;
        }
        close = std::min(close, text.size());
        return;
    }
    open = from;
    close = from;
    while (close < text.size() && !stops.contains(text.at(close)))
        ++close;
}

// One pass over a text that could not be read as JSON: each match of `name` (group 1 the
// member's name, the value starting where the match ends) has a secret value blanked and a
// card number masked.
QString scrubByName(const QString& text, const QRegularExpression& name, const QString& stops)
{
    QString out;
    qsizetype at = 0;
    QRegularExpressionMatchIterator it = name.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() < at)
            continue; // inside a value already dealt with
        const QString member = m.captured(1);
        const bool secret = isSecretMember(member);
        if (!secret && !isCardMember(member))
            continue;
        qsizetype open = 0;
        qsizetype close = 0;
        valueSpan(text, m.capturedEnd(), stops, open, close);
        out += text.mid(at, open - at);
        if (!secret)
            out += scc_MaskCardNumber(text.mid(open, close - open));
        at = close;
    }
    out += text.mid(at);
    return out;
}

QString scrubText(const QString& text)
{
    // "name": value (JSON, cut or not), <ns:name ...>value (XML), name=value (attributes, forms).
    static const QRegularExpression jsonMember(QStringLiteral("\"([A-Za-z0-9_\\-]+)\"\\s*:\\s*"));
    static const QRegularExpression xmlElement(
        QStringLiteral("<(?:[A-Za-z0-9_\\-.]+:)?([A-Za-z0-9_\\-.]+)(?:\\s[^<>]*)?>"));
    static const QRegularExpression assigned(QStringLiteral("(?<![A-Za-z0-9_\\-])([A-Za-z0-9_\\-]+)\\s*=\\s*"));
    QString out = scrubByName(text, jsonMember, QStringLiteral(",}]\r\n"));
    out = scrubByName(out, xmlElement, QStringLiteral("<"));
    out = scrubByName(out, assigned, QStringLiteral("&,; \t\r\n<>/"));
    return out;
}

} // namespace

QString scc_MaskCardNumber(const QString& card)
{
    int digits = 0;
    for (QChar c : card)
        digits += c.isDigit();
    QString out = card;
    int seen = 0;
    for (QChar& c : out) {
        if (!c.isDigit())
            continue;
        if (seen++ < digits - 4)
            c = QLatin1Char('*');
    }
    return out;
}

QString scc_MaskDigitRuns(const QString& text)
{
    // 13 to 19 digits, each after the first optionally behind one space or dash.
    static const QRegularExpression run(QStringLiteral("(?<![0-9])[0-9](?:[ \\-]?[0-9]){12,18}(?![0-9])"));
    QString out = text;
    QRegularExpressionMatchIterator it = run.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out.replace(m.capturedStart(), m.capturedLength(), scc_MaskCardNumber(m.captured()));
    }
    return out;
}

QString scc_RedactReply(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError && (doc.isObject() || doc.isArray())) {
        const QJsonDocument clean = doc.isObject() ? QJsonDocument(redact(doc.object()))
                                                   : QJsonDocument(redact(QJsonValue(doc.array())).toArray());
        return scc_MaskDigitRuns(QString::fromUtf8(clean.toJson(QJsonDocument::Compact)));
    }
    return scc_MaskDigitRuns(scrubText(QString::fromUtf8(body)));
}

} // namespace till
