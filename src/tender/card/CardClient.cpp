/*
 * Gives the card clients their shared groundwork: amounts to cents and back, masked and timed log
 * lines, the HTTP post and the slip printer. WriteLog only collects lines in LogMessages; the
 * static LogLine builds them, so code without a client object gets the same format. post and
 * openSlipPrinter hand their result straight to the derived client, which has to record the last
 * reply or failure itself.
 */
#include "tender/card/CardClient.h"

#include "core/AmountRange.h"
#include "core/Clock.h"
#include "core/RawPrinter.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "print/SysSlip.h"

#include <cmath>

namespace till {

qint64 scc_ToCents(double amount)
{
    // The check stands before llround, whose result is unspecified for a value that is not a
    // number or does not fit.
    if (sfg_AmountFault(amount, AmountSign::AnySign) != AmountFault::None)
        return 0;
    // The second rounding removes binary noise: 1.15 * 100.0 gives 114.99999999999999, which
    // becomes 115.
    return qint64(std::llround(sfg_RoundValue(0, sfg_RoundValue(2, amount) * 100.0)));
}

double scc_FromCents(qint64 cents) { return sfg_RoundValue(2, double(cents) / 100.0); }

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
