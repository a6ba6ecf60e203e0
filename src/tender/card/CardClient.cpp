#include "tender/card/CardClient.h"

#include "core/AmountRange.h"
#include "core/Clock.h"
#include "core/RawPrinter.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "print/SysSlip.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace till {

namespace {

// Members a reply must never leave behind: track data, PIN blocks, card-verification codes.
bool isSecretMember(const QString& name)
{
    const QString n = name.toLower();
    return n.contains(QLatin1String("track")) || n.contains(QLatin1String("pinblock")) ||
           n.contains(QLatin1String("pin_block")) || n == QLatin1String("pin") || n.contains(QLatin1String("cvc")) ||
           n.contains(QLatin1String("cvv")) || n.contains(QLatin1String("cvd"));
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
    static const QRegularExpression run(QStringLiteral("(?<![0-9])[0-9]{13,19}(?![0-9])"));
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
        const QJsonDocument clean =
            doc.isObject() ? QJsonDocument(redact(doc.object())) : QJsonDocument(redact(QJsonValue(doc.array())).toArray());
        return scc_MaskDigitRuns(QString::fromUtf8(clean.toJson(QJsonDocument::Compact)));
    }
    return scc_MaskDigitRuns(QString::fromUtf8(body));
}

qint64 scc_ToCents(double amount)
{
    if (sfg_AmountFault(amount, AmountSign::AnySign) != AmountFault::None)
        return 0;
    return qint64(std::llround(sfg_RoundValue(0, sfg_RoundValue(2, amount) * 100.0)));
}

double scc_FromCents(qint64 cents)
{
    return sfg_RoundValue(2, double(cents) / 100.0);
}

QString TCardClient::LogLine(const QString& message, TLogMessageType kind, TLogDirection direction)
{
    static const QString kinds[] = {QStringLiteral(" "), QStringLiteral("? "), QStringLiteral("! ")};
    static const QString directions[] = {QStringLiteral(" "), QStringLiteral("<- "), QStringLiteral("-> ")};
    const QDateTime now = Clock::now();
    return kinds[int(kind)] + directions[int(direction)] + QLatin1Char('[') + sfg_DateText(now.date()).right(5) +
           QLatin1Char('-') + now.time().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("]  ") +
           scc_MaskDigitRuns(message);
}

void TCardClient::WriteLog(const QString& message, TLogMessageType kind, TLogDirection direction)
{
    LogMessages << LogLine(message, kind, direction);
}

THttpReply TCardClient::post(const QString& url, const QByteArray& body,
                             const QList<QPair<QByteArray, QByteArray>>& headers)
{
    THttpRequest request;
    request.url = url;
    request.body = body;
    request.headers = headers;
    request.timeoutMs = ReponseTimeOut;
    request.authorityFile = Glob().CardAuthorityFile;
    request.maxReplyBytes = kCardReplyLimit;
    return sfg_HttpSendWaiting(request);
}

std::unique_ptr<RawPrinter> TCardClient::openSlipPrinter()
{
    std::unique_ptr<RawPrinter> printer = sfg_CreateRawPrinter();
    printer->zDeviceName = ss_CardSlipPrinterName();
    return printer;
}

} // namespace till
