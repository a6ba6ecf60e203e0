/*
 * Talks to a PIN pad service over TCP or TLS in length-framed XML: it initialises the terminal,
 * sends a card transaction, judges the reply and reverses what stays unclear. PEDPaymentReq leads
 * through PEDConnect, which initialises the terminal while TillInitTerminal is set, to
 * PEDTransact. PEDSendXML carries every message on a fresh socket, with Link doing the waiting and
 * framing. The same fields hold a request's input and its reply's values, so PEDTransact first
 * saves what it sends in the m_sent fields. ReadTransactionReply compares the reply with them, and
 * ReverseAsSent restores them before a reversal.
 */
#include "tender/card/SysESocketPOSAPI.h"

#include "core/Clock.h"
#include "core/HttpTransport.h"
#include "core/RawPrinter.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/XmlLimits.h"
#include "print/SlipText.h"
#include "print/SysSlip.h"
#include "tender/card/CardDeclineSlip.h"

#include <QDeadlineTimer>
#include <QDomDocument>
#include <QDomElement>
#include <QEventLoop>
#include <QHash>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <map>
#include <optional>

namespace till {

namespace {

// %1 takes the word for what differed, such as "amount". ReadTransactionReply sets this text
// together with m_unreadable, and that flag is what makes PEDTransact reverse the payment.
const QString kNotThisPayment = QStringLiteral(
    "eSocket.POS transaction failed. The reply is not the answer to this payment (%1), so its outcome is unknown.");
const QString kCR = QStringLiteral("\r");
const QString kNotThisReversal = QStringLiteral(
    "The card terminal's reply is not the answer to this reversal (%1), so the reversal is not confirmed.");
const QString kReadTimeOut = QStringLiteral("Read time out, stream not received!");
// Given when Connect requires TLS and Qt has no TLS support. The connection is then refused; there
// is no fall-back to plain traffic.
const QString kNoTlsForPinPad =
    QStringLiteral("TLS is not available to reach the PIN pad at %1; plain traffic goes only to this machine.");
const QString kPinPadAuthorityUnreadable = QStringLiteral("The card authority file %1 holds no readable certificate.");

using CodeTable = std::map<qint64, const char*>;

// One code list. name is the type a caller asks PEDGetText for, and fallback is the text for a
// code the list does not hold.
struct TextTable {
    const char* name;
    const char* fallback;
    CodeTable codes;
};

// Built on the first call and shared from then on, so the returned reference stays valid. A code
// can stand once per table: of two entries with the same key the map keeps just one.
const std::vector<TextTable>& textTables()
{
    // clang-format off
    static const std::vector<TextTable> tables{
        {"MessageReasonCode", "Unknown message code", {
            {1006, "Customer cancellation"}, {1007, "Stand-in processing at acquirers option (under offline limit)"},
            {4000, "Customer cancellation"}, {4021, "Timeout waiting for response"}, {9600, "System malfunction"},
            {9601, "System malfunction - null action"}, {9602, "Component error request pipeline"},
            {9603, "Component error response pipeline"}, {9604, "Database error"}, {9620, "EMV offline approved"},
            {9621, "EMV offline declined"}, {9622, "EMV approved after online"}, {9623, "EMV declined after online"},
            {9630, "Customer cancellation"}, {9631, "Operator cancellation"}, {9635, "Customer timeout"},
            {9636, "Card reader retries exceeded"}, {9637, "No supported EMV applications"},
            {9638, "Cardholder verification failure"}, {9639, "ICC Blocked"}, {9640, "ICC Transaction failed"},
            {9641, "Device failure"}, {9642, "Fatal printer error"}, {9643, "Card still in slot"},
            {9644, "Card insert retries exceeded"}, {9650, "Issuer or switch inoperative"},
            {9651, "Issuer timeout before response"}, {9660, "Signature did not match"},
            {9670, "Batch Totals not available"}, {9680, "Key change in progress"}, {9700, "Missing transaction amount"},
            {9701, "Missing card number"}, {9702, "Missing expiry date"}, {9703, "Missing PIN data"},
            {9704, "Missing processing code"}, {9705, "Missing account"}, {9706, "Missing cashback amount"},
            {9707, "Missing currency code"}, {9708, "Missing merchandise data"}, {9709, "Missing effective date"},
            {9710, "Missing card sequence number"}, {9711, "Missing check/cheque data"},
            {9720, "Original transaction not found"}, {9721, "Duplicate transaction"}, {9750, "Expired card"},
            {9751, "No supported accounts"}, {9752, "No supported accounts for manual entry"},
            {9753, "Card number failed Luhn check"}, {9754, "Card not yet effective"},
            {9755, "No supported accounts for ICC fallback"}, {9756, "Not valid for transaction"},
            {9757, "Consecutive usage not allowed"}, {9758, "Declined because of CVV or AVS failure"},
            {9759, "Card number format invalid"}, {9760, "Purchase amount exceeds maximum allowed value"},
            {9761, "Cashback amount exceeds maximum allowed value"},
            {9762, "Transaction amount exceeds maximum allowed value"}, {9763, "Card sequence number format invalid"},
            {9764, "Inconsistent data on the chip"}, {9765, "Inconsistent data track 2"},
            {9766, "Invalid track 2 data"}, {9770, "Cashback amount exceeds transaction amount"},
            {9771, "Cashback amount present in non-cashback transaction"},
            {9772, "Cashback not permitted to cardholder"}, {9773, "Cashback account type is invalid."},
            {9774, "Cashback currency code is invalid"}, {9790, "Upstream response"},
            {9791, "Administrative response"}, {9792, "Advice response"},
            {9793, "Suspected format error in advice - may not be resent"}, {9799, "Unknown"}}},
        {"ResponseCode", "Unknown response code", {
            {0, "Approved"}, {1, "Refer to card issuer"}, {2, "Refer to card issuer, special condition"},
            {3, "Invalid merchant"}, {4, "Pick-up card"}, {5, "Do not honor"}, {6, "Error"},
            {7, "Pick-up card, special condition"}, {8, "Honor with identification"}, {9, "Request in progress"},
            {10, "Approved, partial"}, {11, "Approved, VIP"}, {12, "Invalid transaction"}, {13, "Invalid amount"},
            {14, "Invalid card number"}, {15, "No such issuer"}, {16, "Approved, update track 3"},
            {17, "Customer cancellation"}, {18, "Customer dispute"}, {19, "Re-enter transaction"},
            {20, "Invalid response"}, {21, "No action taken"}, {22, "Suspected malfunction"},
            {23, "Unacceptable transaction fee"}, {24, "File update not supported"}, {25, "Unable to locate record"},
            {26, "Duplicate record"}, {27, "File update edit error"}, {28, "File update file locked"},
            {29, "File update failed"}, {30, "Format error"}, {31, "Bank not supported"},
            {32, "Completed partially"}, {33, "Expired card, pick-up"}, {34, "Suspected fraud, pick-up"},
            {35, "Contact acquirer, pick-up"}, {36, "Restricted card, pick-up"},
            {37, "Call acquirer security, pick-up"}, {38, "PIN tries exceeded, pick-up"}, {39, "No credit account"},
            {40, "Function not supported"}, {41, "Lost card"}, {42, "No universal account"}, {43, "Stolen card"},
            {44, "No investment account"}, {51, "Not sufficient funds"}, {52, "No check account"},
            {53, "No savings account"}, {54, "Card expired or not yet effective"}, {55, "Incorrect PIN"},
            {56, "No card record"}, {57, "Transaction not permitted to cardholder"},
            {58, "Transaction not permitted on terminal"}, {59, "Suspected fraud"}, {60, "Contact acquirer"},
            {61, "Exceeds withdrawal limit"}, {62, "Restricted card"}, {63, "Security violation"},
            {64, "Original amount incorrect"}, {65, "Exceeds withdrawal frequency"}, {66, "Call acquirer security"},
            {67, "Hard capture"}, {68, "Response received too late"}, {75, "PIN tries exceeded"},
            {77, "Intervene, bank approval required"}, {78, "Intervene, bank approval required for partial amount"},
            {90, "Cut-off in progress"}, {91, "Issuer disconnected"}, {92, "Routing error"}, {93, "Violation of law"},
            {94, "Duplicate transaction"}, {95, "Reconcile error"}, {96, "System malfunction"},
            {98, "Exceeds cash limit"}}},
        {"AccountType", "Unknown account type", {
            {0, "Default \u2013 unspecified"}, {10, "Savings account"}, {20, "Check account"}, {30, "Credit account"},
            {40, "Universal account"}, {50, "Investment account"}}},
        {"AmountType", "Unknown amount type", {
            {1, "Ledger balance"}, {2, "Available balance"}, {20, "Remaining this cycle"}, {40, "Cash"},
            {53, "Approved"}, {90, "Available credit"}, {91, "Credit limit"}}},
        {"PanEntryMode", "Unknown Pan Entry Mode", {
            {0, "Unknown"}, {1, "Manual (i.e. via key pad)"}, {2, "Magnetic stripe (possibly constructed manually)"},
            {3, "Bar code"}, {4, "Optic Character Recognition (OCR)"}, {5, "Integrated circuit card (ICC)"},
            {7, "Integrated circuit card (ICC) (Contactless Read)"}, {90, "Magnetic stripe as read from Track 2"},
            {91, "Magnetic stripe (Contactless Read)"},
            {95, "Integrated circuit card (ICC), Track 2 possibly constructed manually"}}},
        {"PosCondition", "Unknown Pos Condition", {
            {0, "Normal presentment"}, {1, "Customer not present"}, {3, "Merchant suspicious"},
            {11, "Suspected fraud"}, {17, "Returned item"}, {21, "Manual reversal"},
            {41, "Partial approval supported"}}},
        {"FallbackType", "Unknown Fallback Type", {
            {0, "No fallback"}, {1, "ICC to magnetic stripe"}, {2, "Magnetic stripe to manual PAN entry"},
            {3, "Contactless to ICC or magnetic stripe"}}},
    };
    // clang-format on
    return tables;
}

// InitMessage registers these as EVENT, so the service reports them without expecting an answer.
// PEDSendXML skips over such messages and reads on, up to MaxEvents of them.
const char* const kInitEvents[] = {"UNSOLICITED_CARD_READ",
                                   "CARD_INSERTED",
                                   "REMOVE_CARD",
                                   "PROMPT_SWIPE_CARD",
                                   "PROMPT_INSERT_CARD",
                                   "PROMPT_PIN",
                                   "PROMPT_TRANSACTION_PROCESSING",
                                   "PIN_ENTRY",
                                   "PROMPT_PAN"};

// An attribute value in double quotes, escaped so no value can end the attribute or add
// markup; characters XML cannot carry are dropped.
QString attr(const char* name, const QString& value)
{
    // Each character is escaped on its own in one pass, so the "&" of an inserted entity is not
    // escaped again: A&"B becomes A&amp;&quot;B. Tabs and line breaks are below 0x20 and are
    // dropped as well.
    QString v;
    v.reserve(value.size());
    for (QChar c : value) {
        if (c == u'&')
            v += QStringLiteral("&amp;");
        else if (c == u'<')
            v += QStringLiteral("&lt;");
        else if (c == u'>')
            v += QStringLiteral("&gt;");
        else if (c == u'"')
            v += QStringLiteral("&quot;");
        else if (c.unicode() >= 0x20)
            v += c;
    }
    // The leading space is part of the result, so attributes can be joined straight after a tag
    // name or after each other.
    return QLatin1Char(' ') + QLatin1String(name) + QStringLiteral("=\"") + v + QLatin1Char('"');
}

// Numbers go out as plain digits: a TransactionAmount of 1250 becomes TransactionAmount="1250".
QString attr(const char* name, qint64 value) { return attr(name, QString::number(value)); }

qint64 numberOr(const QString& text, qint64 fallback)
{
    // The whole trimmed text must be a number: " 12 " gives 12, while "12x", a blank or a value
    // too large for 64 bits gives the fallback.
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : fallback;
}

QString GetXMLAttribute(const QDomElement& node, const char* name)
{
    // A null node is accepted and gives an empty string, so callers can pass the result of a
    // failed element search without testing it first.
    return node.isNull() ? QString() : node.attribute(QLatin1String(name));
}

// The first element of that qualified name anywhere below the document element (or it).
QDomElement firstElement(const QDomDocument& doc, const char* tag)
{
    // The search compares the name as written, prefix included, so a reply that used another
    // prefix than Esp would not be found. With no match the result is a null element.
    const QDomNodeList list = doc.elementsByTagName(QLatin1String(tag));
    return list.isEmpty() ? QDomElement() : list.at(0).toElement();
}

// Whether an attribute is missing (read as 0) or a whole number.
bool numeric(const QDomElement& node, const char* name)
{
    // Present but blank counts as not numeric, unlike missing. ReadTransactionReply needs the
    // difference because numberOr turns both into 0, which could otherwise pass for a real amount
    // of 0.
    const QString v = node.attribute(QLatin1String(name)).trimmed();
    bool ok = v.isEmpty() && !node.hasAttribute(QLatin1String(name));
    if (!ok)
        v.toLongLong(&ok);
    return ok;
}

QDomElement childElement(const QDomElement& parent, const char* tag)
{
    // Looks at direct children only, unlike firstElement, so an element nested deeper is not taken
    // for the reply's own answer.
    return parent.firstChildElement(QLatin1String(tag));
}

// The waits of one TCP exchange, run in a local event loop so the screen keeps painting.
class Link {
public:
    // Closed means the connection ended before a whole frame had arrived, and TooLarge that the
    // announced length exceeds the limit. Only Ok fills the frame.
    enum class Result { Ok, Timeout, Closed, TooLarge };

    // The socket is borrowed: it must outlive the Link, and each caller aborts it or keeps it open
    // as it needs.
    explicit Link(QSslSocket& s) : socket(s) {}
    QSslSocket& socket;
    QString error;

    // Repeats done() after every socket signal until it holds or ms has passed. done() is tested
    // before the deadline, so a condition already met succeeds even with ms at 0. The nested event
    // loop also delivers clicks and keys, so callers can be re-entered and must themselves guard
    // against starting a second exchange.
    bool waitFor(const std::function<bool()>& done, int ms)
    {
        QDeadlineTimer deadline(ms > 0 ? ms : 0);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QEventLoop loop;
            QTimer timer;
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
            // Each signal that can change what done() tests has to end the loop, or the wait would
            // last until the timer. The connections end with the local loop object at the close of
            // each round.
            QObject::connect(&socket, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
            QObject::connect(&socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
            QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
            QObject::connect(&socket, &QTcpSocket::bytesWritten, &loop, &QEventLoop::quit);
            QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
            QObject::connect(&socket, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
            QObject::connect(&socket, &QSslSocket::encryptedBytesWritten, &loop, &QEventLoop::quit);
            // The timer gets the time left, not the full ms, so many small reads cannot stretch
            // the wait. At least 1 ms is used because remainingTime may have reached 0 since the
            // test above.
            timer.start(int(qMax<qint64>(1, deadline.remainingTime())));
            // done() is asked again once the connections are in place, so that a change since the
            // last test does not leave the loop waiting for a signal that has already gone.
            if (done())
                break;
            loop.exec();
        }
        return true;
    }

    // Connected (over TLS when `tls` is given, the handshake and certificate checks done), or
    // false with `timedOut` telling why.
    bool open(const QString& host, quint16 port, const QSslConfiguration* tls, int ms, bool& timedOut)
    {
        timedOut = false;
        QStringList certificateErrors;
        QMetaObject::Connection watch;
        if (tls) {
            socket.setSslConfiguration(*tls);
            // The certificate is checked against the configured host name, so that name has to
            // match what the certificate carries.
            socket.setPeerVerifyName(host);
            // The errors are only collected for the message. ignoreSslErrors is not called, so
            // with VerifyPeer set a rejected certificate still ends the handshake. The lambda
            // holds a reference to the local list, which is why the connection is cut before the
            // method returns.
            watch = QObject::connect(&socket, &QSslSocket::sslErrors, &socket, [&](const QList<QSslError>& errors) {
                for (const QSslError& e : errors)
                    certificateErrors << e.errorString();
            });
            socket.connectToHostEncrypted(host, port);
        } else {
            socket.connectToHost(host, port);
        }
        // With TLS the socket reports ConnectedState before the handshake is over, so readiness is
        // taken from isEncrypted; otherwise data could be written before the certificate was
        // checked.
        const auto ready = [&] {
            return tls ? socket.isEncrypted() : socket.state() == QAbstractSocket::ConnectedState;
        };
        // UnconnectedState also ends the wait, so a refused connection is reported at once and not
        // after the full ms.
        const bool finished =
            waitFor([&] { return ready() || socket.state() == QAbstractSocket::UnconnectedState; }, ms);
        QObject::disconnect(watch);
        if (ready())
            return true;
        // finished is false only when the deadline ran out. A refusal or a failed handshake leaves
        // timedOut false, and the callers word their error accordingly.
        timedOut = !finished;
        if (timedOut)
            error = QStringLiteral("Connect timed out.");
        else if (tls && !certificateErrors.isEmpty())
            error = QStringLiteral("The PIN pad's certificate was not accepted: ") +
                    certificateErrors.join(QStringLiteral("; "));
        else
            error = socket.errorString();
        // Drops a half-open attempt, so the same socket object can be used for another connect.
        socket.abort();
        return false;
    }

    bool send(const QByteArray& bytes, int ms)
    {
        // write only queues the bytes. A shorter count means the socket did not take the whole
        // frame, and a partial frame would leave the other side waiting for the rest.
        if (socket.write(bytes) != bytes.size()) {
            error = socket.errorString();
            return false;
        }
        // Waits until the queue is empty or the connection is lost. A lost connection with bytes
        // still queued gives the socket's own error, an expired wait gives "Write timed out.".
        const bool written = waitFor(
            [&] { return socket.bytesToWrite() == 0 || socket.state() != QAbstractSocket::ConnectedState; }, ms);
        if (!written || socket.bytesToWrite() != 0) {
            error = written ? socket.errorString() : QStringLiteral("Write timed out.");
            return false;
        }
        return true;
    }

    // One frame: its length (2 bytes, or FF FF and 4 bytes), then exactly that many bytes,
    // across as many reads as it takes, within `ms`.
    Result readFrame(int ms, qint64 maxBytes, QByteArray& frame, qint64& announced)
    {
        // -1 means the length is not known yet, which differs from 0, a valid empty frame.
        announced = -1;
        qint64 header = 0;
        // This test also does the reading: each call moves what has arrived into m_buffer and
        // decodes the header once enough bytes are there. It can run any number of times, because
        // announced is set just once.
        const auto complete = [&]() {
            m_buffer += socket.readAll();
            if (announced < 0) {
                if (m_buffer.size() >= 2) {
                    // The length is big-endian: 01 2C announces 300 bytes. FF FF says that 4 more
                    // length bytes follow, so FF FF 00 01 00 00 announces 65536. The casts to
                    // quint8 keep bytes above 7F from turning negative.
                    const quint32 n = (quint8(m_buffer[0]) << 8) | quint8(m_buffer[1]);
                    if (n != 0xFFFF) {
                        announced = n, header = 2;
                    } else if (m_buffer.size() >= 6) {
                        announced = qint64((quint32(quint8(m_buffer[2])) << 24) | (quint32(quint8(m_buffer[3])) << 16) |
                                           (quint32(quint8(m_buffer[4])) << 8) | quint32(quint8(m_buffer[5])));
                        header = 6;
                    }
                }
            }
            // An oversized frame is refused as soon as its header is read, before its body is
            // collected.
            if (announced > maxBytes)
                return true;
            if (announced >= 0 && m_buffer.size() >= header + announced)
                return true;
            // A closed connection ends the wait only when nothing is left to read, so a reply sent
            // just before the close is still taken.
            return socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0;
        };
        const bool finished = waitFor(complete, ms);
        if (announced > maxBytes) {
            error = QStringLiteral("The reply of %1 bytes is longer than the %2 bytes allowed.")
                        .arg(announced)
                        .arg(maxBytes);
            return Result::TooLarge;
        }
        // Tested before the timeout and the close, so a complete frame counts even if the
        // connection has ended in the meantime. Bytes after the frame stay in m_buffer as the
        // start of the next one.
        if (announced >= 0 && m_buffer.size() >= header + announced) {
            frame = m_buffer.mid(header, announced);
            m_buffer.remove(0, header + announced);
            return Result::Ok;
        }
        if (!finished)
            return Result::Timeout;
        // An empty buffer means the other side closed between frames; anything in it means the
        // reply was cut short.
        error = m_buffer.isEmpty() ? QStringLiteral("Connection Closed Gracefully.")
                                   : QStringLiteral("The connection closed inside a reply.");
        return Result::Closed;
    }

private:
    // Bytes received but not yet handed out. A service may send an event and the reply in one go,
    // so the same Link has to serve all reads of an exchange.
    QByteArray m_buffer;
};

} // namespace

TSysESocketPOSAPI::TSysESocketPOSAPI()
{
    // In milliseconds, 90 seconds. PEDSendXML applies it to the connect, to each send and to each
    // read separately, so an exchange with several events can take longer in total.
    ReponseTimeOut = 90000;
    Namespace = Glob().ESocketNamespace;
    AuthorityFile = Glob().CardAuthorityFile;
    // A replaceable test that tells for a host whether plain TCP may be used. With the default,
    // hosts sfg_IsLoopbackHost does not accept need TLS.
    PlainTcpAllowed = sfg_IsLoopbackHost;
}

// Opens the socket to Host and Port, plain or over TLS as PlainTcpAllowed decides. On false, error
// holds the reason, and timedOut is true only for an expired wait; missing TLS support or an
// unreadable authority file fails before any connection is tried.
bool TSysESocketPOSAPI::Connect(QSslSocket& socket, int ms, bool& timedOut, QString& error)
{
    timedOut = false;
    // An empty PlainTcpAllowed counts as a no, so TLS is then required for every host.
    const bool plain = PlainTcpAllowed && PlainTcpAllowed(Host.trimmed());
    std::optional<QSslConfiguration> tls;
    if (!plain) {
        if (!QSslSocket::supportsSsl()) {
            error = kNoTlsForPinPad.arg(Host);
            return false;
        }
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setProtocol(QSsl::TlsV1_2OrLater);
        // VerifyPeer makes the handshake fail on a certificate that does not check out; without it
        // an unknown device could receive the card request.
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        const QString authorities = AuthorityFile.trimmed();
        // The certificates of the file are added to the default ones and do not replace them. A
        // blank AuthorityFile leaves the defaults, while a file that yields no certificate stops
        // the connect, so a wrong path shows up as itself.
        if (!authorities.isEmpty() && !config.addCaCertificates(authorities)) {
            error = kPinPadAuthorityUnreadable.arg(authorities);
            return false;
        }
        tls = config;
    }
    Link link(socket);
    // The pointer refers to the local optional, which lives until open has returned. nullptr
    // selects the plain connection.
    if (link.open(Host, Port, tls ? &*tls : nullptr, ms, timedOut))
        return true;
    error = link.error;
    return false;
}

TSysESocketPOSAPI::~TSysESocketPOSAPI() = default;

// Finds the table by its exact, case-sensitive name, then the code in it: "ResponseCode" with 51
// gives "Not sufficient funds", and with 52000 the table's "Unknown response code". An unknown
// type gives an empty string, not a fallback.
QString TSysESocketPOSAPI::PEDGetText(const QString& xType, qint64 xCode)
{
    const QString type = xType.trimmed();
    for (const TextTable& t : textTables()) {
        if (type != QLatin1String(t.name))
            continue;
        const auto it = t.codes.find(xCode);
        // Read as UTF-8 because the texts are not all plain ASCII: one of the account types holds
        // a dash.
        return QString::fromUtf8(it == t.codes.end() ? t.fallback : it->second);
    }
    return QString();
}

// A blank or non-numeric code counts as 6, which the ResponseCode table shows as "Error". Were 0
// used, a missing code would read "Approved" on a decline slip.
qint64 TSysESocketPOSAPI::CodeNumber(const QString& code) { return numberOr(code, 6); }

QString TSysESocketPOSAPI::PEDGetText(const QString& xType, const QString& xCode)
{
    return PEDGetText(xType, CodeNumber(xCode));
}

// Maps the till's transaction type to the service's: POSCSH gives PURCHASE, POSCSR gives REFUND.
// The match is exact, and an unlisted type gives an empty string, on which PEDPaymentReq refuses
// the payment before anything is sent.
QString TSysESocketPOSAPI::TypeFor(const QString& txTp)
{
    static const QHash<QString, QString> types{
        {QStringLiteral("POSCSH"), QStringLiteral("PURCHASE")}, {QStringLiteral("POSCSR"), QStringLiteral("REFUND")},
        {QStringLiteral("POSASL"), QStringLiteral("PURCHASE")}, {QStringLiteral("POSART"), QStringLiteral("REFUND")},
        {QStringLiteral("DEBPMT"), QStringLiteral("PURCHASE")}, {QStringLiteral("DEBPMR"), QStringLiteral("REFUND")},
        {QStringLiteral("POSLPM"), QStringLiteral("PURCHASE")}, {QStringLiteral("POSLPR"), QStringLiteral("REFUND")},
        {QStringLiteral("POSLBR"), QStringLiteral("REFUND")},   {QStringLiteral("POSLER"), QStringLiteral("REFUND")},
        {QStringLiteral("POSVSA"), QStringLiteral("LOAD")},     {QStringLiteral("POSCBK"), QStringLiteral("PURCHASE")},
        {QStringLiteral("POSWLD"), QStringLiteral("PURCHASE")},
    };
    return types.value(txTp);
}

// Puts the length in front of the text in the form readFrame decodes. The length counts the bytes
// after conversion and leaves out the header itself.
QByteArray TSysESocketPOSAPI::FrameMessage(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    // Every UTF-16 unit becomes exactly one byte, with "?" for what is not ASCII. The result is
    // therefore valid under the UTF-8 declaration of the envelope.
    for (QChar c : text)
        bytes += c.unicode() < 128 ? char(c.unicode()) : '?';
    const qint64 n = bytes.size();
    QByteArray frame;
    // 300 bytes give the header 01 2C. From 65535 on the long form is needed, since FF FF as a
    // short length is the marker itself: 65535 goes out as FF FF 00 00 FF FF.
    if (n <= 65534) {
        frame += char((n >> 8) & 0xFF);
        frame += char(n & 0xFF);
    } else {
        frame += char(0xFF);
        frame += char(0xFF);
        for (int shift = 24; shift >= 0; shift -= 8)
            frame += char((n >> shift) & 0xFF);
    }
    return frame + bytes;
}

// Turns a YYMM number into MM/YY: 2712 gives 12/27. The number has lost any leading zeros, so 512
// is read as year 05, month 12 and gives 12/05.
QString TSysESocketPOSAPI::ExpiryText(qint64 expiryDate)
{
    if (expiryDate <= 0 || expiryDate > 9999)
        return QString();
    const int yy = int(expiryDate / 100), mm = int(expiryDate % 100);
    // A month outside 1 to 12 gives an empty text, so 2713 or 2700 does not appear as a date.
    if (mm < 1 || mm > 12)
        return QString();
    return QStringLiteral("%1/%2").arg(mm, 2, 10, QLatin1Char('0')).arg(yy, 2, 10, QLatin1Char('0'));
}

// Wraps a body in the Interface element. The Esp prefix is bound here to Namespace, so every body
// must use that prefix. The body goes in unescaped; its values have to come through attr.
QString TSysESocketPOSAPI::envelope(const QString& body, const char* version) const
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Esp:Interface") +
           attr("Version", QLatin1String(version)) + attr("xmlns:Esp", Namespace) + QLatin1Char('>') + body +
           QStringLiteral("</Esp:Interface>");
}

// Registers the terminal with the events and the callback this till can handle. What is registered
// here and what PEDSendXML deals with have to be changed together.
QString TSysESocketPOSAPI::InitMessage() const
{
    QString body = QStringLiteral("<Esp:Admin") + attr("Action", QStringLiteral("INIT")) +
                   attr("TerminalId", TerminalId) + QLatin1Char('>');
    for (const char* e : kInitEvents)
        body += QStringLiteral("<Esp:Register") + attr("EventId", QLatin1String(e)) +
                attr("Type", QStringLiteral("EVENT")) + QStringLiteral("/>");
    // The one callback. The service waits for an answer to it, which PEDSendXML gives with the
    // cash-back amount.
    body += QStringLiteral("<Esp:Register") + attr("EventId", QStringLiteral("DATA_REQUIRED")) +
            attr("Type", QStringLiteral("CALLBACK")) + QStringLiteral("/>");
    return envelope(body + QStringLiteral("</Esp:Admin>"));
}

QString TSysESocketPOSAPI::CloseMessage() const
{
    return envelope(QStringLiteral("<Esp:Admin") + attr("TerminalId", TerminalId) +
                    attr("Action", QStringLiteral("CLOSE")) + QStringLiteral("/>"));
}

// Built from the current fields, so TerminalId, TransactionId, TransactionAmount and CurrencyCode
// must be set before PEDTransact. The cash back is not part of this message; it follows when the
// service asks for it with a callback.
QString TSysESocketPOSAPI::TransactionMessage(const QString& type) const
{
    return envelope(QStringLiteral("<Esp:Transaction") + attr("CurrencyCode", CurrencyCode) +
                    attr("TerminalId", TerminalId) + attr("TransactionAmount", TransactionAmount) +
                    attr("TransactionId", TransactionId) + attr("Type", type) + QStringLiteral("></Esp:Transaction>"));
}

// Names the original transaction by the same id, type and amount and adds the Reversal flag.
// ReverseAsSent puts back the sent values first, since a reply may have overwritten the fields.
QString TSysESocketPOSAPI::ReversalMessage(const QString& type) const
{
    return envelope(QStringLiteral("<Esp:Transaction") + attr("TerminalId", TerminalId) +
                    attr("TransactionId", TransactionId) + attr("Type", type) +
                    attr("Reversal", QStringLiteral("TRUE")) + attr("TransactionAmount", TransactionAmount) +
                    QStringLiteral("/>"));
}

// Answers DATA_REQUIRED with the cash back, in the same unit as CashbackAmount. A payment without
// cash back answers 0. This envelope carries version 1.0 explicitly.
QString TSysESocketPOSAPI::CallbackMessage(qint64 cashback) const
{
    return envelope(QStringLiteral("<Esp:Callback") + attr("TerminalId", TerminalId) +
                        attr("EventId", QStringLiteral("DATA_REQUIRED")) + attr("ResponseData", cashback) +
                        QStringLiteral("/>"),
                    "1.0");
}

// Prepares a reply for the log and for m_lastResponse. It works on the text, not on a parsed tree,
// so it can also be used on a reply that does not parse.
QString TSysESocketPOSAPI::Redacted(const QString& reply) const
{
    // Track and PIN data never stay; the card number is kept masked.
    static const QRegularExpression secret(
        QStringLiteral("(\\b(?:Track1|Track2|Track3|PinData)\\s*=\\s*)(\"[^\"]*\"|'[^']*')"));
    // Both quote styles are matched, because XML allows either. Group 3 holds a value in double
    // quotes, group 4 one in single quotes.
    static const QRegularExpression card(QStringLiteral("(\\bCardNumber\\s*=\\s*)(\"([^\"]*)\"|'([^']*)')"));
    QString out = reply;
    // The attribute name stays and its value becomes empty, so the log still shows that the field
    // was sent.
    out.replace(secret, QStringLiteral("\\1\"\""));
    QString masked;
    qsizetype at = 0;
    QRegularExpressionMatchIterator it = card.globalMatch(out);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // A group that took no part in the match is null, which tells a single-quoted value from
        // an empty double-quoted one. The masked value is written back in double quotes either
        // way.
        const QString value = m.captured(3).isNull() ? m.captured(4) : m.captured(3);
        masked += out.mid(at, m.capturedStart() - at) + m.captured(1) + QLatin1Char('"') + scc_MaskCardNumber(value) +
                  QLatin1Char('"');
        at = m.capturedEnd();
    }
    masked += out.mid(at);
    // A last pass over the whole text, for digits that stand outside the attributes handled above,
    // such as in a message text.
    return scc_MaskDigitRuns(masked);
}

// One whole exchange: connect, send, skip events, answer one callback, read the reply into
// Response and close. True means that a reply came, not that it approves anything; Response may
// even be empty then. False means no usable exchange, with the reason in m_lastErrorMessage.
bool TSysESocketPOSAPI::PEDSendXML(const QString& message, qint64 cashback)
{
    const QString P = QStringLiteral("PEDSendXML: ");
    WriteLog(P + QStringLiteral("Starting to send XML message"));
    QSslSocket socket;
    Link link(socket);
    WriteLog(P + QStringLiteral("Socket created"));
    Response.clear();
    // The copy must come before the clear. The methods here pass Request itself as message, and as
    // both are the same string, message is empty after the clear as well. The text then survives
    // in pending alone.
    const QString pending = Request;
    Request.clear();
    m_lastErrorMessage.clear();
    WriteLog(P + QStringLiteral("Attempting to connect socket"));
    bool answered = false;
    bool result = false;
    // Keeps the stored error and the logged one apart: the first carries the bracketed tag, the
    // second the wording of the log.
    const auto failure = [&](const QString& text, const QString& logText) {
        m_lastErrorMessage = text;
        WriteLog(P + logText);
        result = false;
    };

    bool timedOut = false;
    QString connectError;
    if (!Connect(socket, ReponseTimeOut, timedOut, connectError)) {
        if (timedOut)
            failure(QStringLiteral("[EC_PEDSendXML] Timeout Error: ") + connectError,
                    QStringLiteral("Connection timeout - ") + connectError);
        else
            failure(QStringLiteral("[EC_PEDSendXML] Connection Error: ") + connectError,
                    QStringLiteral("TCP connection error - ") + connectError);
    } else {
        // A request already waiting in Request goes before the message argument, which is used
        // when Request was blank.
        QString toSend = pending.trimmed().isEmpty() ? message : pending;
        bool send = true;
        int events = 0;
        for (;;) {
            if (send) {
                if (toSend == pending || (answered && toSend == Request))
                    WriteLog(P + QStringLiteral("Sending pre-formatted request"));
                else
                    WriteLog(P + QStringLiteral("Sending new XML message"));
                // Request holds what was last sent, so after a callback it is the callback's
                // answer and not the transaction.
                Request = toSend;
                WriteLog(P + QStringLiteral("Request") + kCR + toSend, TLogMessageType::lmtInformation,
                         TLogDirection::ldOut);
                // A failed send does not prove that the service got nothing, so the caller gets
                // false with an error text, and PEDTransact reverses on that.
                if (!link.send(FrameMessage(toSend), ReponseTimeOut)) {
                    failure(QStringLiteral("[EC_PEDSendXML] Connection Error: ") + link.error,
                            QStringLiteral("TCP connection error - ") + link.error);
                    break;
                }
            }
            QByteArray frame;
            qint64 announced = -1;
            // Every read has the full time-out again, since the customer may still be at the
            // device after an event.
            const Link::Result r = link.readFrame(ReponseTimeOut, MaxMessageBytes, frame, announced);
            if (r == Link::Result::Timeout) {
                WriteLog(P + QStringLiteral("Read timeout occurred"));
                m_lastErrorMessage = kReadTimeOut;
                result = false;
                break;
            }
            if (r == Link::Result::Closed) {
                failure(QStringLiteral("[EC_PEDSendXML] Connection State Error: ") + link.error,
                        QStringLiteral("Connection state error - ") + link.error);
                break;
            }
            if (r != Link::Result::Ok) {
                failure(QStringLiteral("[EC_PEDSendXML] Error: ") + link.error,
                        QStringLiteral("General exception - ") + link.error);
                break;
            }
            WriteLog(P + QStringLiteral("Reading ") + QString::number(frame.size()) +
                     QStringLiteral(" bytes from response"));
            Response = QString::fromLatin1(frame);
            // Refused before any reader builds a tree of it: a reply came, and none can be read.
            if (const QString fault = sfg_XmlShapeFault(frame, QStringLiteral("eSocket.POS"), MaxMessageBytes);
                !fault.isEmpty()) {
                // Only the fault is logged, not the refused content, which has not been through
                // Redacted.
                WriteLog(P + fault, TLogMessageType::lmtError, TLogDirection::ldIn);
                // With an empty Response and a true result the caller's XML parser fails.
                // PEDTransact then takes the reply as unreadable and reverses, which suits a reply
                // that came but cannot be judged.
                Response.clear();
                result = true;
                break;
            }
            // Logged after redaction, because the raw reply may hold track data, PIN data and the
            // full card number.
            WriteLog(P + QStringLiteral("Response") + kCR + Redacted(Response), TLogMessageType::lmtInformation,
                     TLogDirection::ldIn);
            // The kind of message is told by its text before any parsing. The transaction's own
            // reply is whatever contains neither Esp:Callback nor Esp:Event.
            const bool callback = Response.contains(QLatin1String("Esp:Callback"));
            if (callback || Response.contains(QLatin1String("Esp:Event"))) {
                WriteLog(P + QStringLiteral("Event or Callback detected in response"));
                if (callback && !answered) {
                    // Set before the answer goes out, so the cash back is given once per exchange.
                    answered = true;
                    toSend = CallbackMessage(cashback);
                    Request = toSend;
                    WriteLog(P + QStringLiteral("Preparing cashback callback response"));
                    send = true;
                    continue;
                }
                // A second callback ends the exchange with the callback left in Response. It holds
                // no Esp:Transaction, so ReadTransactionReply marks it unreadable and the payment
                // is reversed.
                if (callback) {
                    result = true;
                    break;
                }
                // Without a limit a service that keeps sending events would hold the till here, as
                // each one starts a new time-out. With a MaxEvents of 50, say, the 51st event
                // would end the exchange.
                if (++events > MaxEvents) {
                    failure(
                        QStringLiteral("[EC_PEDSendXML] Error: more than %1 events without a reply.").arg(MaxEvents),
                        QStringLiteral("General exception - too many events without a reply"));
                    break;
                }
                WriteLog(P + QStringLiteral("Continuing due to Event, not Callback"));
                // An event needs no answer; sending again here would repeat the transaction
                // request.
                send = false;
                continue;
            }
            result = true;
            break;
        }
    }
    WriteLog(P + QStringLiteral("Disconnecting socket"));
    // Closes at once on every path, and anything still unread is dropped. A late frame of this
    // exchange can therefore not turn up in the next one.
    link.socket.abort();
    WriteLog(P + QStringLiteral("Freeing socket"));
    WriteLog(P + (result ? QStringLiteral("XML message sent and response received successfully")
                         : QStringLiteral("Failed to send XML message or receive response")));
    return result;
}

// Shows that the service can be reached and gets the terminal initialised when TillInitTerminal is
// set. An open connection is dropped and made anew, so the result reflects the present state and
// not an earlier success.
bool TSysESocketPOSAPI::PEDConnect()
{
    const QString P = QStringLiteral("PEDConnect: ");
    WriteLog(P + QStringLiteral("Attempting to connect to PED"));
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        WriteLog(P + QStringLiteral("Disconnecting existing connection"));
        m_socket->abort();
    }
    if (!m_socket)
        m_socket = std::make_unique<QSslSocket>();
    WriteLog(P + QStringLiteral("Setting connection parameters"));
    bool timedOut = false;
    QString connectError;
    const bool connected = Connect(*m_socket, ReponseTimeOut, timedOut, connectError);
    WriteLog(P + QStringLiteral("Connection attempt made"));
    bool result = connected;
    if (!connected) {
        // Only used for the wording. A refused or closed connection or a network error is reported
        // as the service not running; any other cause, a rejected certificate among them, gives
        // the general text.
        const QAbstractSocket::SocketError e = m_socket->error();
        if (timedOut) {
            m_lastErrorMessage = QStringLiteral("eSocket.POS Time out error. Error details: %1").arg(connectError);
            WriteLog(P + QStringLiteral("Connection timeout error - ") + m_lastErrorMessage, TLogMessageType::lmtError,
                     TLogDirection::ldIn);
        } else if (e == QAbstractSocket::ConnectionRefusedError || e == QAbstractSocket::RemoteHostClosedError ||
                   e == QAbstractSocket::NetworkError) {
            m_lastErrorMessage = QStringLiteral("eSocket.POS service not running. Error details: %1").arg(connectError);
            WriteLog(P + QStringLiteral("Socket error - ") + m_lastErrorMessage, TLogMessageType::lmtError,
                     TLogDirection::ldIn);
        } else {
            m_lastErrorMessage = QStringLiteral("Error Connecting to eSocket.POS. Error details: %1").arg(connectError);
            WriteLog(P + QStringLiteral("General exception - ") + m_lastErrorMessage, TLogMessageType::lmtError,
                     TLogDirection::ldIn);
        }
        // After a lost connection the service may have restarted, so the next successful connect
        // initialises the terminal again.
        TillInitTerminal = true;
    } else if (TillInitTerminal) {
        // The connection stays open while the component lives; it carries no message.
        result = PEDInitialize();
        // A terminal not initialised is initialised on the next connect.
        TillInitTerminal = !result;
    }
    WriteLog(P +
             (result ? QStringLiteral("Connection to PED successful") : QStringLiteral("Connection to PED failed")));
    return result;
}

// Sends INIT up to 3 times, with a CLOSE and a pause between the tries. Only a reply that was read
// but does not approve is tried again; a failed exchange or unparsable XML ends it at once.
bool TSysESocketPOSAPI::PEDInitialize()
{
    const QString P = QStringLiteral("PEDInitialize: ");
    WriteLog(P + QStringLiteral("Starting terminal initialization"));
    Request.clear();
    Response.clear();
    ActionCode.clear();
    MessageReasonCode = 0;
    int attempt = 1;
    bool ok = false;
    QString lastAction;
    qint64 lastReason = 0;
    for (; attempt <= 3; ++attempt) {
        WriteLog(P + QStringLiteral("Attempting initialization, attempt #") + QString::number(attempt));
        Request = InitMessage();
        // The error text is the one PEDSendXML has set, so it is not replaced here.
        if (!PEDSendXML(Request, 0)) {
            WriteLog(P + QStringLiteral("Failed to send XML request"));
            return false;
        }
        WriteLog(P + QStringLiteral("XML request sent successfully"));
        QDomDocument doc;
        QString parseError;
        const bool parsed = doc.setContent(Response, &parseError);
        if (!parsed) {
            m_lastErrorMessage = QStringLiteral("eSocket.POS failed to initialize. Error details") + kCR + parseError;
            WriteLog(P + QStringLiteral("Error parsing XML response - ") + m_lastErrorMessage,
                     TLogMessageType::lmtError, TLogDirection::ldIn);
            return false;
        }
        const QDomElement root = doc.documentElement();
        if (root.isNull()) {
            WriteLog(P + QStringLiteral("No valid XML node found in response"));
        } else {
            WriteLog(P + QStringLiteral("XML response parsed successfully"));
            ReadAdminReply(root);
            // An empty ActionCode, as from a reply without an admin or error element, is not an
            // approval either.
            if (ActionCode.compare(QLatin1String("APPROVE"), Qt::CaseInsensitive) == 0) {
                WriteLog(P + QStringLiteral("Initialization approved"));
                ok = true;
                break;
            }
            WriteLog(P + QStringLiteral("Initialization not approved, ActionCode: ") + ActionCode);
            // Kept aside because PEDClose below clears ActionCode and MessageReasonCode and fills
            // them from its own reply. Without the copies the final message would report the
            // close.
            lastAction = ActionCode;
            lastReason = MessageReasonCode;
        }
        // The result is only logged. A failed CLOSE does not stop the next try.
        if (PEDClose())
            WriteLog(P + QStringLiteral("PED connection closed after failed attempt"));
        else
            WriteLog(P + QStringLiteral("Failed to close PED connection after failed attempt"));
        // No pause after the third try, as nothing follows it. The loop keeps the screen painting
        // but holds back clicks and keys, so no other action starts between two tries.
        if (attempt < 3 && InitRetryGapMs > 0) {
            QEventLoop loop;
            QTimer::singleShot(InitRetryGapMs, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    if (ok) {
        WriteLog(P + QStringLiteral("Terminal initialization successful after ") + QString::number(attempt) +
                 QStringLiteral(" attempts"));
        return true;
    }
    // When all tries fail the loop ends with attempt at 4, hence the 1 taken off.
    WriteLog(P + QStringLiteral("Terminal initialization failed after ") + QString::number(attempt - 1) +
             QStringLiteral(" attempts"));
    // The callers take a true answer as a terminal ready for the transaction.
    m_lastErrorMessage =
        QStringLiteral("eSocket.POS failed to initialize the terminal: it did not approve the "
                       "initialization in 3 attempts (ActionCode: %1, Message Code: %2 %3).")
            .arg(lastAction, QString::number(lastReason), PEDGetText(QStringLiteral("MessageReasonCode"), lastReason));
    // Puts back the codes of the last refused INIT, so a caller that reads the fields sees the
    // same reason as the message.
    ActionCode = lastAction;
    MessageReasonCode = lastReason;
    return false;
}

// The codes of an INIT or CLOSE reply: its admin answer, or the error in its place.
void TSysESocketPOSAPI::ReadAdminReply(const QDomElement& root)
{
    // Stays null when the reply has neither element, which leaves ActionCode empty and the message
    // code 0. If both names occur in the text, the admin element decides.
    QDomElement node;
    if (Response.contains(QLatin1String("Esp:Error")))
        node = childElement(root, "Esp:Error");
    if (Response.contains(QLatin1String("Esp:Admin")))
        node = childElement(root, "Esp:Admin");
    ActionCode = GetXMLAttribute(node, "ActionCode");
    MessageReasonCode = numberOr(GetXMLAttribute(node, "MessageReasonCode"), 0);
    // An earlier ResponseCode stays when the reply does not mention one at all.
    if (Response.contains(QLatin1String("ResponseCode")))
        ResponseCode = GetXMLAttribute(node, "ResponseCode");
}

// Sends CLOSE and reads the answer. True means a readable answer came, even if it does not approve
// the closure; ActionCode tells which it was.
bool TSysESocketPOSAPI::PEDClose()
{
    const QString P = QStringLiteral("PEDClose: ");
    WriteLog(P + QStringLiteral("Starting PED closure"));
    Request.clear();
    Response.clear();
    ActionCode.clear();
    MessageReasonCode = 0;
    Request = CloseMessage();
    // PEDSendXML clears the error text at its start. Putting it back after a good exchange keeps
    // the error that made the caller close the terminal; a failed close leaves its own error
    // instead.
    const QString keptError = m_lastErrorMessage;
    if (!PEDSendXML(Request, 0)) {
        WriteLog(P + QStringLiteral("Failed to send close request"));
        return false;
    }
    m_lastErrorMessage = keptError;
    WriteLog(P + QStringLiteral("Close request sent successfully"));
    QDomDocument doc;
    QString parseError;
    const bool parsed = doc.setContent(Response, &parseError);
    if (!parsed) {
        m_lastErrorMessage = QStringLiteral("eSocket.POS failed to close. Error details") + kCR + parseError;
        WriteLog(P + QStringLiteral("Error parsing XML response - ") + m_lastErrorMessage, TLogMessageType::lmtError,
                 TLogDirection::ldIn);
        return false;
    }
    const QDomElement root = doc.documentElement();
    if (root.isNull()) {
        WriteLog(P + QStringLiteral("No valid XML node found in response"));
    } else {
        WriteLog(P + QStringLiteral("XML response parsed successfully"));
        ReadAdminReply(root);
        if (ActionCode.compare(QLatin1String("APPROVE"), Qt::CaseInsensitive) == 0)
            WriteLog(P + QStringLiteral("Closure approved"));
        else
            WriteLog(P + QStringLiteral("Closure not approved, ActionCode: ") + ActionCode);
    }
    WriteLog(P + QStringLiteral("PED closure successful"));
    return true;
}

// Empties texts left by an earlier reply. TerminalId, TransactionId and the amounts are left
// alone, because the next request is built from them.
void TSysESocketPOSAPI::ClearReply()
{
    Account.clear(), ActionCode.clear(), AmountTransactionFee.clear(), AuthorizationNumber.clear();
    CardholderInformation.clear(), CardNumber.clear(), CardProductName.clear(), CardVerificationResult.clear();
    ChainedTransactionId.clear(), MerchantId.clear(), PosOperatorId.clear(), PosDataCode.clear();
    ResponseCode.clear(), RetrievalRefNr.clear(), AuthorizationProfile.clear(), CardholderAddress.clear();
    MessageReasonCode = 0;
}

// Fills the fields from a reply and judges it against what PEDTransact sent. True is an approval
// of exactly this payment. False with m_unreadable set means the outcome is unknown and the caller
// should reverse; false without it is a decline.
bool TSysESocketPOSAPI::ReadTransactionReply(const QString& reply)
{
    const QString P = QStringLiteral("PEDTransact: ");
    Response = reply;
    QDomDocument doc;
    if (!doc.setContent(Response) || doc.documentElement().isNull()) {
        WriteLog(P + QStringLiteral("Failed to load XML response"));
        m_lastResponse = Redacted(Response);
        m_lastErrorMessage = QStringLiteral("eSocket.POS transaction failed. No response received");
        // A reply that does not parse may still stand for a charged card, so it is marked for
        // reversal and not treated as a decline.
        m_unreadable = true;
        return false;
    }
    WriteLog(P + QStringLiteral("XML response loaded successfully"));
    const QDomElement error = firstElement(doc, "Esp:Error");
    // An error element is taken as a decline wherever it stands in the reply. m_unreadable is not
    // set, so no reversal follows.
    if (!error.isNull()) {
        ActionCode = GetXMLAttribute(error, "ActionCode");
        MessageReasonCode = numberOr(GetXMLAttribute(error, "MessageReasonCode"), 0);
        ResponseCode = GetXMLAttribute(error, "ResponseCode");
        m_lastResponse = Redacted(Response);
        m_lastErrorMessage = QStringLiteral("Transaction declined: ") +
                             PEDGetText(QStringLiteral("MessageReasonCode"), MessageReasonCode);
        WriteLog(P + QStringLiteral("Transaction error detected - ") + m_lastErrorMessage, TLogMessageType::lmtError,
                 TLogDirection::ldIn);
        return false;
    }
    const QDomElement t = firstElement(doc, "Esp:Transaction");
    if (t.isNull()) {
        // Neither a decline nor a transaction: the service's outcome is not known.
        WriteLog(P + QStringLiteral("No transaction node found in response"));
        m_lastResponse = Redacted(Response);
        m_lastErrorMessage = QStringLiteral("eSocket.POS transaction failed. The reply holds no transaction.");
        m_unreadable = true;
        return false;
    }
    WriteLog(P + QStringLiteral("Transaction node found in response"));
    const auto s = [&](const char* name) { return GetXMLAttribute(t, name); };
    // A missing or non-numeric attribute reads as 0. The checks further down go back to the
    // element itself where that would hide a difference.
    const auto n = [&](const char* name) { return numberOr(s(name), 0); };
    Account = s("Account");
    ActionCode = s("ActionCode");
    AmountTransactionFee = s("AmountTransactionFee");
    AuthorizationNumber = s("AuthorizationNumber");
    BusinessDate = n("BusinessDate");
    CardholderInformation = s("CardholderInformation");
    // Masked as it is read, so the slip and other users of the field do not get the full number.
    CardNumber = scc_MaskCardNumber(s("CardNumber"));
    CardProductName = s("CardProductName");
    CardSequenceNumber = n("CardSequenceNumber");
    CardVerificationResult = s("CardVerificationResult");
    ChainedTransactionId = s("ChainedTransactionId");
    CurrencyCode = int(n("CurrencyCode"));
    DateTime = n("DateTime");
    ExtendedTransactionType = n("ExtendedTransactionType");
    ExpiryDate = n("ExpiryDate");
    LocalDate = n("LocalDate");
    LocalTime = n("LocalTime");
    MerchantId = s("MerchantId");
    MessageReasonCode = n("MessageReasonCode");
    PanEntryMode = n("PanEntryMode");
    // The fallback 6 is not in the PosCondition table, so a missing value shows as unknown and not
    // as 0, "Normal presentment".
    PosCondition = numberOr(s("PosCondition"), 6);
    PosOperatorId = s("PosOperatorId");
    PosDataCode = s("PosDataCode");
    ResponseCode = s("ResponseCode");
    RetrievalRefNr = s("RetrievalRefNr");
    // From here on the fields hold the reply's terminal, id and amount, no longer the request's.
    // The m_sent fields are what the checks below and a reversal must use.
    TerminalId = s("TerminalId");
    TransactionId = n("TransactionId");
    TransactionAmount = n("TransactionAmount");
    AuthorizationProfile = s("AuthorizationProfile");
    CardholderAddress = s("CardholderAddress");
    CashbackAmount = n("CashbackAmount");
    EmvAmount = n("EmvAmount");
    EmvAmountOther = n("EmvAmountOther");
    EmvApplicationIdentifier = s("EmvApplicationIdentifier");
    EmvApplicationLabel = s("EmvApplicationLabel");
    EmvApplicationPreferredName = s("EmvApplicationPreferredName");
    EmvApplicationTransactionCounter = s("EmvApplicationTransactionCounter");
    EmvAuthorizationResponseCode = s("EmvAuthorizationResponseCode");
    EmvCryptogram = s("EmvCryptogram");
    EmvCryptogramInformationData = s("EmvCryptogramInformationData");
    EmvCvmResults = s("EmvCvmResults");
    EmvInterfaceDeviceSerialNumber = s("EmvInterfaceDeviceSerialNumber");
    EmvIssuerApplicationData = s("EmvIssuerApplicationData");
    EmvTerminalApplicationVersionNumber = s("EmvTerminalApplicationVersionNumber");
    EmvTerminalCapabilities = s("EmvTerminalCapabilities");
    EmvTerminalCountryCode = n("EmvTerminalCountryCode");
    EmvTerminalType = s("EmvTerminalType");
    EmvTerminalVerificationResult = s("EmvTerminalVerificationResult");
    EmvTransactionCurrencyCode = n("EmvTransactionCurrencyCode");
    EmvTransactionDate = s("EmvTransactionDate");
    EmvTransactionSequenceCounter = s("EmvTransactionSequenceCounter");
    EmvTransactionStatusInformation = s("EmvTransactionStatusInformation");
    EmvTransactionType = n("EmvTransactionType");
    EmvUnpredictableNumber = s("EmvUnpredictableNumber");
    ExtendedPaymentPeriod = n("ExtendedPaymentPeriod");
    FallbackType = n("FallbackType");
    const QString sign = s("SignatureRequired").trimmed();
    // Accepts the word true in any case or a number other than 0: "TRUE" and "1" ask for a
    // signature, while "0", "false" and a missing value do not.
    SignatureRequired = sign.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || numberOr(sign, 0) != 0;
    Type = s("Type");
    // The balance is optional. Without it the numbers become 0 and Sign empty, so values of an
    // earlier reply do not linger.
    const QDomElement balance = firstElement(doc, "Esp:Balance");
    AccountType = numberOr(GetXMLAttribute(balance, "AccountType"), 0);
    AmountType = numberOr(GetXMLAttribute(balance, "AmountType"), 0);
    AuthorizationId = numberOr(GetXMLAttribute(balance, "AuthorizationId"), 0);
    Sign = GetXMLAttribute(balance, "Sign");

    m_lastResponse = Redacted(Response);
    const bool approved = ActionCode.compare(QLatin1String("APPROVE"), Qt::CaseInsensitive) == 0;
    const bool declined = ActionCode.compare(QLatin1String("DECLINE"), Qt::CaseInsensitive) == 0;
    // A reply for another transaction (another payment's, or an earlier approval again), for
    // another amount, or neither approving nor declining says nothing of this payment.
    QString mismatch;
    // An approval must name the transaction: with 1042 sent, an approval without an id reads as 0
    // and fails. A decline may leave the id out, but one that names another transaction fails too.
    // An approval for 9000 when 10000 was sent is caught by the next test. The cash back is
    // compared only when the reply carries it.
    if ((approved || t.hasAttribute(QStringLiteral("TransactionId"))) && TransactionId != m_sentTransactionId)
        mismatch = QStringLiteral("transaction");
    // An amount is judged against what was sent; a missing one reads as 0.
    else if (approved && (!numeric(t, "TransactionAmount") || TransactionAmount != m_sentAmount))
        mismatch = QStringLiteral("amount");
    else if (approved && t.hasAttribute(QStringLiteral("CashbackAmount")) &&
             (!numeric(t, "CashbackAmount") || CashbackAmount != Cashback))
        mismatch = QStringLiteral("cash back");
    else if (!approved && !declined)
        mismatch = QStringLiteral("action ") + ActionCode;
    // The card may have been charged for something other than what was asked, so this counts as an
    // unknown outcome, and m_unreadable leads PEDTransact to reverse.
    if (!mismatch.isEmpty()) {
        m_lastErrorMessage = kNotThisPayment.arg(mismatch);
        WriteLog(P + m_lastErrorMessage, TLogMessageType::lmtError, TLogDirection::ldIn);
        m_unreadable = true;
        return false;
    }
    if (approved) {
        WriteLog(P + QStringLiteral("Transaction approved"));
        WriteLog(P + QStringLiteral("Transaction completed successfully"));
        return true;
    }
    WriteLog(P + QStringLiteral("Transaction not approved"));
    // Reached only for a clear decline of this payment, so no slip says "declined" while the
    // outcome is still open.
    PrintDeclineSlip();
    m_lastErrorMessage = QStringLiteral("Transaction declined (") + QString::number(MessageReasonCode) +
                         QStringLiteral("): ") + PEDGetText(QStringLiteral("MessageReasonCode"), MessageReasonCode);
    return false;
}

// Reverses a payment whose outcome is unknown. The result is that of the reversal; the payment
// itself has failed either way.
bool TSysESocketPOSAPI::ReverseAfterFailure(const QString& type)
{
    WriteLog(QStringLiteral("PEDTransact: Attempting transaction reversal"));
    // Saved first, because the reversal overwrites m_lastErrorMessage and clears it on success.
    // Without the copy the original cause would be lost.
    m_failureBeforeReversal = m_lastErrorMessage;
    return ReverseAsSent(type);
}

bool TSysESocketPOSAPI::ReverseAsSent(const QString& type)
{
    // Shared by the automatic reversal and ReverseTransaction, so both leave the same flags
    // behind.
    m_reversalTried = true;
    // The transaction as it was sent, whatever a reply said.
    TerminalId = m_sentTerminalId;
    TransactionId = m_sentTransactionId;
    TransactionAmount = m_sentAmount;
    const bool reversed = PEDTransactReversal(type);
    // An unconfirmed reversal stays open: the card may still be charged. ReverseTxan carries the
    // same state.
    m_reversalOpen = !reversed;
    ReverseTxan = !reversed;
    return reversed;
}

// Sends one transaction of the given type and settles its outcome. True is an approval. On false
// the payment was either declined or a reversal was tried, and m_reversalOpen tells whether that
// reversal remains unconfirmed.
bool TSysESocketPOSAPI::PEDTransact(const QString& type)
{
    const QString P = QStringLiteral("PEDTransact: ");
    WriteLog(P + QStringLiteral("Starting transaction for type ") + type);
    Request.clear();
    Response.clear();
    ActionCode.clear();
    ResponseCode.clear();
    MessageReasonCode = 0;
    // All flags of the previous payment are reset before sending, or an old open reversal would
    // seem to belong to this one.
    m_reversalOpen = m_reversalTried = false;
    m_unreadable = false;
    ReverseTxan = false;
    m_failureBeforeReversal.clear();
    // Copies for the cash-back check and the decline slip, since the reply overwrites
    // TransactionAmount and CashbackAmount.
    Amount = TransactionAmount;
    Cashback = CashbackAmount;
    // What went out, taken before any reply can change the fields. m_sentType also tells
    // ReverseTransaction that there is something to reverse.
    m_sentType = type;
    m_sentTerminalId = TerminalId;
    m_sentTransactionId = TransactionId;
    m_sentAmount = TransactionAmount;
    Request = TransactionMessage(type);
    WriteLog(P + QStringLiteral("XML request prepared"));
    if (!PEDSendXML(Request, CashbackAmount)) {
        WriteLog(P + QStringLiteral("Failed to send XML transaction request"));
        // PEDSendXML sets an error text on each of its failures, so every failed exchange leads to
        // a reversal, a time-out after the request was sent being the case that matters most: the
        // card may have been charged without the till hearing of it.
        if (!m_lastErrorMessage.isEmpty())
            ReverseAfterFailure(type);
        return false;
    }
    WriteLog(P + QStringLiteral("XML transaction request sent successfully"));
    const QString reply = Response;
    if (ReadTransactionReply(reply))
        return true;
    // A reply the till cannot read may stand for a charged card: it is reversed like a lost one.
    if (m_unreadable)
        ReverseAfterFailure(type);
    return false;
}

// Lets a caller undo the last transaction, an approved one included, for instance when its sale
// cannot be recorded. It may be called again after a reversal that was not confirmed, because the
// sent values are kept.
bool TSysESocketPOSAPI::ReverseTransaction()
{
    // Nothing has been sent by this object yet, so there is nothing to name in a reversal. No
    // message goes out and no flag changes.
    if (m_sentType.isEmpty())
        return false;
    return ReverseAsSent(m_sentType);
}

// Sends the reversal for the current TerminalId, TransactionId and TransactionAmount and returns
// true only when its own approval is confirmed. Everything else, a failed exchange, an error, a
// decline or a reply that does not fit, gives false, and ReverseAsSent then marks the reversal as
// open.
bool TSysESocketPOSAPI::PEDTransactReversal(const QString& type)
{
    const QString P = QStringLiteral("PEDTransactReversal: ");
    WriteLog(P + QStringLiteral("Starting transaction reversal for type ") + type);
    Request.clear();
    Response.clear();
    ActionCode.clear();
    MessageReasonCode = 0;
    Request = ReversalMessage(type);
    // What the reversal names, which its reply must name too.
    const qint64 reversedId = TransactionId, reversedAmount = TransactionAmount;
    WriteLog(P + QStringLiteral("XML reversal request prepared"));
    if (!PEDSendXML(Request, 0)) {
        WriteLog(P + QStringLiteral("Failed to send XML reversal request"));
        return false;
    }
    WriteLog(P + QStringLiteral("XML reversal request sent successfully"));
    QDomDocument doc;
    QString parseError;
    const bool parsed = doc.setContent(Response, &parseError);
    if (!parsed) {
        m_lastErrorMessage =
            QStringLiteral("eSocket.POS transaction reversal failed. Error details") + kCR + parseError;
        WriteLog(P + QStringLiteral("Error parsing XML response - ") + m_lastErrorMessage, TLogMessageType::lmtError,
                 TLogDirection::ldIn);
        return false;
    }
    const QDomElement root = doc.documentElement();
    if (root.isNull()) {
        m_lastErrorMessage = QStringLiteral("eSocket.POS transaction reversal failed. No response received");
        WriteLog(P + QStringLiteral("No XML response document element found"));
        return false;
    }
    WriteLog(P + QStringLiteral("XML response document element found"));
    // Only the codes are taken from a reversal's reply. The transaction fields keep the values
    // that were reversed.
    const auto readCodes = [&](const QDomElement& node) {
        ActionCode = GetXMLAttribute(node, "ActionCode");
        MessageReasonCode = numberOr(GetXMLAttribute(node, "MessageReasonCode"), 0);
        ResponseCode = GetXMLAttribute(node, "ResponseCode");
    };
    const QString failed = QStringLiteral("eSocket.POS transaction reversal failed. Reason: ") + kCR;
    if (Response.contains(QLatin1String("Esp:Error"))) {
        WriteLog(P + QStringLiteral("Error node detected in response"));
        // The error has to be a direct child of the root. If it is nested deeper the codes come
        // out empty, and the empty ResponseCode shows as "Error".
        readCodes(childElement(root, "Esp:Error"));
        m_lastErrorMessage = failed + PEDGetText(QStringLiteral("ResponseCode"), ResponseCode);
        WriteLog(P + QStringLiteral("Reversal failed - ") + m_lastErrorMessage, TLogMessageType::lmtError,
                 TLogDirection::ldIn);
        return false;
    }
    if (Response.contains(QLatin1String("Esp:Transaction"))) {
        WriteLog(P + QStringLiteral("Transaction node detected in response"));
        const QDomElement t = childElement(root, "Esp:Transaction");
        readCodes(t);
        if (ActionCode.compare(QLatin1String("APPROVE"), Qt::CaseInsensitive) == 0) {
            // Only the reversal's own answer confirms it. On the one stream a late frame may
            // be the transaction's own approval (same id, no Reversal flag) or another's.
            const QString id = t.attribute(QStringLiteral("TransactionId")).trimmed();
            const QString amount = t.attribute(QStringLiteral("TransactionAmount")).trimmed();
            QString mismatch;
            // The id must be there and equal the reversed one, and the Reversal flag must be TRUE
            // in any case. The amount may be missing, but one that is present has to match: a
            // reversal of 10000 answered with 9000 is not confirmed. A text that is no number
            // becomes -1 and so differs from any ordinary id or amount.
            if (id.isEmpty() || numberOr(id, -1) != reversedId)
                mismatch = QStringLiteral("transaction");
            else if (t.attribute(QStringLiteral("Reversal"))
                         .trimmed()
                         .compare(QLatin1String("TRUE"), Qt::CaseInsensitive) != 0)
                mismatch = QStringLiteral("not a reversal");
            else if (!amount.isEmpty() && numberOr(amount, -1) != reversedAmount)
                mismatch = QStringLiteral("amount");
            if (!mismatch.isEmpty()) {
                m_lastErrorMessage = failed + kNotThisReversal.arg(mismatch);
                WriteLog(P + QStringLiteral("Reversal not confirmed - ") + m_lastErrorMessage,
                         TLogMessageType::lmtError, TLogDirection::ldIn);
                return false;
            }
            WriteLog(P + QStringLiteral("Reversal approved"));
            // Cleared so that a confirmed reversal leaves no error of its own; why the payment
            // failed is still in m_failureBeforeReversal.
            m_lastErrorMessage.clear();
            return true;
        }
        m_lastErrorMessage = failed + PEDGetText(QStringLiteral("ResponseCode"), ResponseCode);
        WriteLog(P + QStringLiteral("Reversal not approved - ") + m_lastErrorMessage, TLogMessageType::lmtError,
                 TLogDirection::ldIn);
        return false;
    }
    // A reply that confirms nothing leaves the transaction standing.
    WriteLog(P + QStringLiteral("No Transaction node found in response"));
    m_lastErrorMessage = failed + QStringLiteral("The reply holds neither an error nor a transaction.");
    return false;
}

// The entry for a payment. Steps run in a fixed order: find the type, reach and if needed
// initialise the terminal, then send. A failure in the first two leaves no transaction behind, so
// nothing is reversed there.
bool TSysESocketPOSAPI::PEDPaymentReq()
{
    m_lastResponse.clear();
    m_lastErrorMessage.clear();
    m_reversalOpen = m_reversalTried = false;
    const QString type = TypeFor(TxTp);
    if (type.isEmpty()) {
        m_lastErrorMessage =
            QStringLiteral("eSocket.POS transaction failed. No transaction type for \"%1\".").arg(TxTp);
        WriteLog(QStringLiteral("PEDPaymentReq: ") + m_lastErrorMessage, TLogMessageType::lmtError);
        return false;
    }
    // The error text is the one set by PEDConnect or PEDInitialize. The connection made here stays
    // with m_socket; PEDTransact sends over another one.
    if (!PEDConnect())
        return false;
    return PEDTransact(type);
}

// Prints the merchant's slip for a decline from the fields of the reply just read. The amounts
// come from Amount and Cashback, the values as requested, because the reply may have changed or
// left out its own.
void TSysESocketPOSAPI::PrintDeclineSlip()
{
    const SysGlobals& g = Glob();
    const QDateTime now = Clock::now();
    // Outside texts, here the company name and the response code, pass through this before they go
    // to the printer among its control bytes.
    auto text = [](const QString& t) { return sp_PrintableText(t); };
    std::unique_ptr<RawPrinter> p = openSlipPrinter();
    TSlipLines out(*p, p->OpenDevice());
    // The amounts are held in cents: 12345 prints as 123.45, right-aligned in 10 columns so the
    // figures line up.
    const auto money = [](qint64 cents) { return QString::asprintf("%10.2f", double(cents) / 100.0); };
    out.blank();
    out.bytes(g.PrtBoldOn);
    // The headings are centred on 27 columns and the smaller lines below on 39, so a changed text
    // has to fit the width of its style.
    out.line(sfg_CentreText(text(g.CompanyDetails.COName), 27));
    out.bytes(g.PrtReverseBoldOff);
    out.blank();
    out.bytes(esc::kTitleStart);
    out.line(sfg_CentreText(QStringLiteral("TRANSACTION DECLINED (") + text(ResponseCode) + QLatin1Char(')'), 27));
    out.bytes(g.PrtBoldOn);
    out.line(sfg_CentreText(QStringLiteral("Merchant Copy"), 27));
    out.bytes(esc::kTitleEnd);
    out.blank();
    out.bytes(g.PrtBoldOn);
    out.line(sfg_CentreText(PEDGetText(QStringLiteral("ResponseCode"), ResponseCode), 27));
    out.line(sfg_CentreText(QStringLiteral("Message Code: ") + QString::number(MessageReasonCode), 39));
    out.line(sfg_CentreText(PEDGetText(QStringLiteral("MessageReasonCode"), MessageReasonCode), 39));
    out.blank();
    out.label(QStringLiteral("Terminal ID:"), TerminalId);
    // Left out when the reply named no card, for example when the customer cancelled before
    // presenting one. The same holds for the retrieval number below.
    if (!CardNumber.trimmed().isEmpty())
        out.label(QStringLiteral("Card Number:"), scc_MaskCardNumber(CardNumber));
    if (!RetrievalRefNr.trimmed().isEmpty())
        out.label(QStringLiteral("Retrieval Ref Number:"), RetrievalRefNr);
    out.label(QStringLiteral("Method:"), QLatin1Char('(') + QString::number(PanEntryMode) + QLatin1Char(')') +
                                             PEDGetText(QStringLiteral("PanEntryMode"), PanEntryMode));
    out.label(QStringLiteral("Date and Time:"), now.toString(QStringLiteral("dd/MM/yyyy hh:mm")));
    out.label(QStringLiteral("Goods:"), money(Amount));
    out.label(QStringLiteral("Cashback Amount:"), money(Cashback));
    out.bytes(g.PrtBoldOn);
    // The total of the two amounts above: an Amount of 25000 and a Cashback of 5000 print 250.00,
    // 50.00 and here 300.00.
    out.line(QStringLiteral("Amount Declined:") + money(Amount + Cashback).rightJustified(23));
    out.blank();
    out.label(QStringLiteral("Currency:"),
              CCYName + QLatin1Char('(') + QString::number(CurrencyCode) + QLatin1Char(')'));
    out.blank();
    out.blank();
    out.line(sfg_CentreText(QStringLiteral("Please keep this for your records"), 39));
    out.blank();
    out.line(sfg_CentreText(QStringLiteral("Processed by EFT Corporation (Pty) Ltd"), 39));
    for (int i = 0; i < 4; ++i)
        out.blank();
    out.bytes(esc::kCut);
    out.blank();
    // Printing problems do not change the decline.
    if (out.ok())
        p->CloseDevice();
}

} // namespace till
