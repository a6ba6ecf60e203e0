#pragma once
#include "core/CardMasking.h"
#include "core/HttpTransport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace till {

class RawPrinter;

// What every card client offers: one object per payment, its connection properties, the log
// of its steps, the last reply and failure, cents, masked card numbers and its decline slip.

enum class TLogMessageType { lmtInformation, lmtWarning, lmtError };
enum class TLogDirection { ldNone, ldIn, ldOut };

// An amount in whole cents, rounded half to even. An amount that is not a number or lies
// beyond what the amount columns keep has no cents: 0 (callers refuse such amounts first,
// sfg_CheckAmount).
qint64 scc_ToCents(double amount);
// Cents back to an amount with 2 decimals.
double scc_FromCents(qint64 cents);

// The longest reply a card switch may send; a longer one is cut off and fails.
inline constexpr qint64 kCardReplyLimit = 256 * 1024;

class TCardClient {
public:
    virtual ~TCardClient() = default;

    QString BaseURL;
    int ReponseTimeOut = 120000; // milliseconds
    QString TxTp;
    bool ReverseTxan = false;
    QStringList LogMessages;

    const QString& LastResponse() const { return m_lastResponse; }
    const QString& LastErrorMessage() const { return m_lastErrorMessage; }

    // One line of the log: kind mark, direction mark, "[MM/dd-hh:nn:ss]  ", the message with
    // its card numbers masked.
    void WriteLog(const QString& message, TLogMessageType kind = TLogMessageType::lmtInformation,
                  TLogDirection direction = TLogDirection::ldNone);
    static QString LogLine(const QString& message, TLogMessageType kind, TLogDirection direction);

protected:
    // Posts the body to the URL with the client's time-out, the till's extra authority file
    // and the reply limit, off the user-interface thread.
    THttpReply post(const QString& url, const QByteArray& body, const QList<QPair<QByteArray, QByteArray>>& headers);
    // The printer of the card slips, its destination set.
    static std::unique_ptr<RawPrinter> openSlipPrinter();

    QString m_lastResponse;
    QString m_lastErrorMessage;
};

} // namespace till
