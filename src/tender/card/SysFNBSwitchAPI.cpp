/*
 * Sends one card payment to a card switch as a SOAP request and turns the reply into an approval,
 * a decline or an unknown outcome. TransactReq picks the transaction type, builds the envelope
 * from the object's fields, posts it and hands the body to TransactResponse, which writes the
 * reply over many of the same fields. The values sent are therefore saved before the reply is
 * read, then compared with it. Each failure leaves a message in m_lastErrorMessage, and
 * m_outcomeUnknown tells whether the switch may have charged the card. A decline by status also
 * prints a slip from the fields just read.
 */
#include "tender/card/SysFNBSwitchAPI.h"

#include "core/Clock.h"
#include "core/Lookups.h"
#include "core/RawPrinter.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/XmlLimits.h"
#include "print/SlipText.h"
#include "print/SysSlip.h"
#include "tender/card/CardDeclineSlip.h"
#include "tender/card/CardJson.h"

#include <QDomDocument>
#include <QDomElement>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace till {

namespace {

// Used for the request only. The reply's envelope namespace is taken from the reply's own
// declaration of the prefix S.
const QString kSoapEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString kNotThisPayment =
    QStringLiteral("The card switch's reply is not the answer to this payment (%1), so its outcome is unknown.");
const QString kUnknownStatus =
    QStringLiteral("The card switch answered with the status \"%1\", so the outcome is unknown.");
const QString kDeclinedInResponse = QStringLiteral("Transaction Declined - Error in response: ");
// Parts the heading of a log entry from the XML document that follows it.
const QString kCR = QStringLiteral("\r");

// Element text as XML: through Qt's writer, so "<", "&", ">" and quotes become references.
// Characters XML cannot carry at all are dropped.
QString xmlText(const QString& value)
{
    QString clean;
    clean.reserve(value.size());
    for (QChar c : value)
        if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r')
            clean += c;
    // The writer has no start element here, so it puts out nothing but the escaped characters.
    QString out;
    QXmlStreamWriter w(&out);
    w.writeCharacters(clean);
    return out;
}

// An attribute value in single quotes.
QString xmlAttribute(const QString& value)
{
    // Single quotes are replaced here because the stream writer leaves them as they are, and one
    // would end the attribute early. The name O'Brien comes out with its quote as an entity
    // reference, inside the two delimiting quotes.
    return QLatin1Char('\'') + xmlText(value).replace(QLatin1Char('\''), QStringLiteral("&apos;")) + QLatin1Char('\'');
}

// Only the value is escaped. The name goes out as given, so it must already be a valid XML name;
// the callers pass literals.
QString element(const char* name, const QString& value)
{
    return QLatin1Char('<') + QLatin1String(name) + QLatin1Char('>') + xmlText(value) + QStringLiteral("</") +
           QLatin1String(name) + QLatin1Char('>');
}

bool sameName(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// Qt leaves the local name empty for a node made without namespace processing, so the tag name
// stands in for it.
QString localName(const QDomElement& e) { return e.localName().isEmpty() ? e.tagName() : e.localName(); }

// The first child element with this local name (any case), in the namespace when one is given.
QDomElement child(const QDomElement& parent, const char* name, const QString* ns = nullptr)
{
    // Looks at direct children only, so an element of the same name deeper in the reply is not
    // picked up by mistake.
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (sameName(localName(e), name) && (!ns || e.namespaceURI() == *ns))
            return e;
    // A null element can itself be searched or iterated and yields nothing, so callers may chain
    // lookups without testing each step.
    return QDomElement();
}

// A missing element and an empty one both give an empty string, and the namespace is not checked.
// Callers that must tell a value from no value test for empty text.
QString GetXMLNodeText(const QDomElement& node, const char* name)
{
    const QDomElement e = child(node, name);
    return e.isNull() ? QString() : e.text();
}

// Blank text, a decimal fraction or a number too large for 64 bits all read as 0: " 1500 " gives
// 1500, but "15.00" gives 0. For an amount this means a badly formed value fails the comparison in
// TransactResponse, unless 0 was sent.
qint64 wholeNumber(const QString& text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// Accepts "true" in any case or a number other than zero, so "TRUE" and "1" hold. "0", "yes" and
// empty text do not.
bool truthValue(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true"))
        return true;
    bool ok = false;
    const double n = t.toDouble(&ok);
    return ok && n != 0;
}

// The namespace the document element binds to a prefix, read from its own declarations.
QString rootNamespaceFor(const QByteArray& xml, const QString& prefix)
{
    // Reads no further than the first start element. If that element does not declare the prefix,
    // or the XML breaks before it, the result is empty and TransactResponse reports a missing
    // Body.
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        if (r.readNext() == QXmlStreamReader::StartElement) {
            for (const QXmlStreamNamespaceDeclaration& d : r.namespaceDeclarations())
                if (d.prefix() == prefix)
                    return d.namespaceUri().toString();
            return QString();
        }
    }
    return QString();
}

} // namespace

TFNBSwitchAPI::TFNBSwitchAPI()
{
    ReponseTimeOut = 90000;
    // Taken from the settings when the object is made; Envelope binds it to the prefix v2.
    ServiceNamespace = Glob().CardSwitchNamespace;
}

// Maps a till transaction type, trimmed and in any case, to the switch's wording. An unknown type
// gives an empty string, which makes TransactReq stop before it sends anything.
QString TFNBSwitchAPI::TransactionTypeFor(const QString& txTp, qint64 amount, qint64 amountOther)
{
    static const QStringList sales{QStringLiteral("POSCSH"), QStringLiteral("POSASL"), QStringLiteral("DEBPMX"),
                                   QStringLiteral("DEBPMT"), QStringLiteral("POSLPM"), QStringLiteral("POSVSA")};
    static const QStringList refunds{QStringLiteral("POSCSR"), QStringLiteral("POSART"), QStringLiteral("DEBPMR"),
                                     QStringLiteral("POSLPR"), QStringLiteral("POSLBR"), QStringLiteral("POSLER")};
    const QString t = txTp.trimmed().toUpper();
    // Cash back needs both amounts above zero: 10000 with 5000 other is a sale with cash back,
    // while 10000 with 0 is a plain purchase.
    if (sales.contains(t))
        return amount > 0 && amountOther > 0 ? QStringLiteral("Goods And Services With Cash Back")
                                             : QStringLiteral("Purchase Goods And Services");
    if (refunds.contains(t))
        return QStringLiteral("Refund");
    if (t == QLatin1String("POSCBK"))
        return QStringLiteral("Cash Withdrawal");
    if (t == QLatin1String("POSWLD"))
        return QStringLiteral("Deposit");
    return QString();
}

// Cuts out what lies between "://" and the next colon or slash. For "pinpad:8080/pay" after the
// scheme, end becomes 6 and "pinpad" is returned. Without a scheme the result is empty; without a
// port or path the whole rest is the host.
QString TFNBSwitchAPI::ExtractHostFromURL(const QString& xURL)
{
    const int at = xURL.indexOf(QLatin1String("://"));
    if (at < 0)
        return QString();
    const QString rest = xURL.mid(at + 3);
    int end = rest.size();
    for (int i = 0; i < rest.size(); ++i)
        if (rest[i] == u':' || rest[i] == u'/') {
            end = i;
            break;
        }
    return rest.left(end);
}

// Reads the current fields, so TransactionType must be set beforehand, as TransactReq does. Only
// the transact element carries the v2 prefix; the elements inside it have none and, with no
// default namespace declared, belong to no namespace.
QByteArray TFNBSwitchAPI::Envelope() const
{
    const QString t1 = QStringLiteral("\t"), t2 = t1 + t1, t3 = t2 + t1, t4 = t3 + t1, t5 = t4 + t1;
    QStringList l;
    l << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>")
      << t1 + QStringLiteral("<soapenv:Envelope xmlns:soapenv=") + xmlAttribute(kSoapEnvelopeNs) +
             QStringLiteral(" xmlns:v2=") + xmlAttribute(ServiceNamespace) + QLatin1Char('>')
      << t2 + QStringLiteral("<soapenv:Body>") << t3 + QStringLiteral("<v2:transact>")
      << t4 + element("sourceId", SourceId) << t4 + element("transactionId", TransactionId)
      << t4 + QStringLiteral("<operator id=") + xmlAttribute(OperatorId) + QStringLiteral(" name=") +
             xmlAttribute(OperatorName) + QStringLiteral(" />")
      << t4 + element("transactionType", TransactionType) << t4 + element("amount", QString::number(Amount))
      << t4 + element("merchantOrderNumber", MerchantOrderNumber)
      << t4 + element("transactionCurrencyCode", TransactionCurrencyCode) << t4 + element("merchantId", MerchantId)
      << t4 + element("terminalId", TerminalId) << t4 + element("amountOther", QString::number(AmountOther))
      << t4 + QStringLiteral("<supervisor id=") + xmlAttribute(QStringLiteral("2002")) + QStringLiteral(" name=") +
             xmlAttribute(EnvelopeSupervisorName) + QStringLiteral(" />")
      << t4 + element("shiftId", ShiftId) << t4 + QStringLiteral("<deviceId>")
      << t5 + element("serialNumber", SerialNumber)
      << t5 + element("deviceHostAddress", ExtractHostFromURL(DeviceHostAddress)) << t5 + element("uniqueId", UniqueId)
      << t4 + QStringLiteral("</deviceId>") << t4 + element("entryMethod", EntryMethod)
      << t3 + QStringLiteral("</v2:transact>") << t2 + QStringLiteral("</soapenv:Body>")
      << t1 + QStringLiteral("</soapenv:Envelope>");
    // The bytes must be UTF-8, since both the XML declaration and the Content-Type header say so.
    return (l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

void TFNBSwitchAPI::ConfigureRequest()
{
    WriteLog(QStringLiteral("ConfigureRequest: Setting up HTTP request parameters"));
    // Without this, a second request from the same object would carry each header twice.
    m_headers.clear();
    // SOAP 1.1 over HTTP calls for a SOAPAction header, so it is listed even though its value is
    // empty.
    m_headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/xml; charset=utf-8"))
              << qMakePair(QByteArray("Accept-Charset"), QByteArray("utf-8"))
              << qMakePair(QByteArray("SOAPAction"), QByteArray());
    WriteLog(QStringLiteral("ConfigureRequest: HTTP request configuration completed"));
}

// Returns true only for an approval that TransactResponse accepted. After false, m_outcomeUnknown
// separates a payment that was refused or never sent from one that may have gone through.
bool TFNBSwitchAPI::TransactReq()
{
    // Results of an earlier call are cleared first, so an early return below reports a known
    // outcome and no old response.
    m_lastResponse.clear();
    m_lastErrorMessage.clear();
    m_outcomeUnknown = false;
    WriteLog(QStringLiteral("TransactReq: Determining transaction type based on zTxTp"));
    TransactionType = TransactionTypeFor(TxTp, Amount, AmountOther);
    if (TransactionType.isEmpty()) {
        m_lastErrorMessage = QStringLiteral("Missing Data: No request transaction type found.");
        WriteLog(QStringLiteral("TransactReq: Error - No valid transaction type found"), TLogMessageType::lmtError);
        return false;
    }
    // Must be built before the reply is read, because TransactResponse overwrites the id and can
    // overwrite the amounts used here.
    const QByteArray envelope = Envelope();
    WriteLog(QStringLiteral("TransactReq: Transaction request XML prepared"));
    WriteLog(QStringLiteral("TransactReq: Transaction request") + kCR + QString::fromUtf8(envelope),
             TLogMessageType::lmtInformation, TLogDirection::ldOut);
    ConfigureRequest();
    const THttpReply reply = post(BaseURL, envelope, m_headers);

    // Stores the message without the log prefix and returns false, so that each error path is a
    // single return statement.
    const auto fail = [&](const QString& message, const QString& logPrefix) {
        m_lastErrorMessage = message;
        WriteLog(logPrefix + message, TLogMessageType::lmtError, TLogDirection::ldIn);
        return false;
    };
    if (reply.failure != THttpReply::Failure::None) {
        // A request that went out without an answer may have been processed by the switch.
        m_outcomeUnknown = cardjson::replyLost(reply);
        // The cases differ only in wording; whether the outcome is unknown has been settled above.
        switch (reply.failure) {
        case THttpReply::Failure::Timeout:
            return fail(QStringLiteral("Transaction Request Timeout Error: %1").arg(reply.error),
                        QStringLiteral("TransactReq: Timeout error - "));
        case THttpReply::Failure::Protocol:
            return fail(QStringLiteral("Transaction Request HTTP Protocol Error: %1").arg(reply.error),
                        QStringLiteral("TransactReq: HTTP Protocol error - "));
        case THttpReply::Failure::Socket:
            return fail(
                QStringLiteral("Transaction Request Socket Protocol Error: %1 [%2]").arg(reply.error, reply.osError),
                QStringLiteral("TransactReq: Socket error - "));
        default:
            return fail(QStringLiteral("Transaction Request Error: %1").arg(reply.error),
                        QStringLiteral("TransactReq: General error - "));
        }
    }
    // Any status outside 200 to 299 ends in failure. A 404 leaves the outcome known, while a 302
    // or 503 leaves it unknown. A 500 with a body is first read as a possible SOAP fault.
    if (reply.status < 200 || reply.status > 299) {
        // A SOAP fault comes with a server-error status; any other such reply is a protocol error.
        if (reply.status == 500 && !reply.body.isEmpty()) {
            // Only the fault branch of TransactResponse starts its message with "Transaction
            // Declined: ", with a colon; its other messages use a dash or other words. That prefix
            // therefore marks a real fault, which stands as a known decline. Anything else in a
            // 500 reply, even an approval, falls through to the protocol error with an unknown
            // outcome.
            m_lastResponse = scc_RedactReply(reply.body);
            if (!TransactResponse(reply.body) && m_lastErrorMessage.startsWith(QLatin1String("Transaction Declined: ")))
                return false;
            m_lastErrorMessage.clear();
        }
        // Only the switch's refusal of a request (a client error) says nothing was charged.
        m_outcomeUnknown = reply.status < 400 || reply.status > 499;
        return fail(QStringLiteral("Transaction Request HTTP Protocol Error: %1")
                        .arg(QString::number(reply.status) + QLatin1Char(' ') + reply.statusText),
                    QStringLiteral("TransactReq: HTTP Protocol error - "));
    }
    WriteLog(QStringLiteral("TransactReq: HTTP request executed successfully"));
    // The redacted form is what is kept and logged. TransactResponse gets the raw body, as it has
    // to read the fields themselves.
    m_lastResponse = scc_RedactReply(reply.body);
    WriteLog(QStringLiteral("TransactReq: Response formatted and stored") + kCR + m_lastResponse,
             TLogMessageType::lmtInformation, TLogDirection::ldIn);
    if (!TransactResponse(reply.body)) {
        WriteLog(QStringLiteral("TransactReq: Error processing transaction response"), TLogMessageType::lmtError);
        return false;
    }
    return true;
}

// Checks the reply from the outside in (shape, root, Body, fault or response), then copies its
// fields and only then judges them. After a failed judgement the fields therefore hold the reply's
// values, not the request's. True needs the status Approved, the id and both amounts as sent, and
// a retrieval reference number.
bool TFNBSwitchAPI::TransactResponse(const QByteArray& reply)
{
    // A reply the till cannot read says nothing of what the switch did.
    const auto fail = [&](const QString& message, bool unknown) {
        m_lastErrorMessage = message;
        m_outcomeUnknown = unknown;
        WriteLog(QStringLiteral("TransactResponse: ") + message, TLogMessageType::lmtError, TLogDirection::ldIn);
        return false;
    };
    WriteLog(QStringLiteral("TransactResponse: Parsing XML response"));
    // Runs before the DOM parser, so a reply that is over the limit or fails the shape check is
    // never built into a tree.
    if (const QString fault = sfg_XmlShapeFault(reply, QStringLiteral("The card switch"), kCardReplyLimit);
        !fault.isEmpty())
        return fail(kDeclinedInResponse + fault, true);
    QDomDocument doc;
    // The true argument turns on namespace processing. Without it the elements would have no
    // namespace URI and the Body lookup below would find nothing.
    const QDomElement root = doc.setContent(reply, true) ? doc.documentElement() : QDomElement();
    if (root.isNull())
        return fail(kDeclinedInResponse + QStringLiteral("No Root node found."), true);
    WriteLog(QStringLiteral("TransactResponse: Root node found in XML"));
    // The root has to declare the prefix S. Body is then matched by the namespace URI, whatever
    // prefix it carries itself.
    const QString soapNs = rootNamespaceFor(reply, QStringLiteral("S"));
    const QDomElement body = soapNs.isEmpty() ? QDomElement() : child(root, "Body", &soapNs);
    if (body.isNull())
        return fail(kDeclinedInResponse + QStringLiteral("No Body node found."), true);
    WriteLog(QStringLiteral("TransactResponse: Body node found in XML"));
    // Takes the namespace from the fault or the response, and the response wins when both are
    // there. A fault in the SOAP namespace beside a response in the service's is then passed over
    // below, and the response is read. If both share one namespace, the fault decides.
    QString ns;
    bool found = false;
    const QDomElement fault = child(body, "Fault");
    if (!fault.isNull())
        ns = fault.namespaceURI(), found = true;
    const QDomElement response = child(body, "transactResponse");
    if (!response.isNull())
        ns = response.namespaceURI(), found = true;
    if (!found)
        return fail(kDeclinedInResponse + QStringLiteral("Namespace for ns2 could not be resolved."), true);
    WriteLog(QStringLiteral("TransactResponse: NS2 namespace resolved"));
    const QDomElement faultNs = child(body, "Fault", &ns);
    // A fault counts as the switch's refusal, so the outcome is known.
    if (!faultNs.isNull())
        return fail(QStringLiteral("Transaction Declined: ") + GetXMLNodeText(faultNs, "faultstring"), false);
    const QDomElement r = child(body, "transactResponse", &ns);
    if (r.isNull())
        return fail(kDeclinedInResponse + QStringLiteral("No transactResponse node found."), true);
    WriteLog(QStringLiteral("TransactResponse: TransactResponse node found"));

    // What was asked, which the reply must answer.
    const QString sentId = TransactionId;
    // These copies must come before the reads below, which replace the fields they were taken
    // from.
    const qint64 sentAmount = Amount, sentOther = AmountOther;
    TransactionId = GetXMLNodeText(r, "transactionId");
    MerchantId = GetXMLNodeText(r, "merchantId");
    TerminalId = GetXMLNodeText(r, "terminalId");
    RetrievalReferenceNumber = GetXMLNodeText(r, "retrievalReferenceNumber");
    SystemTraceAuditNumber = wholeNumber(GetXMLNodeText(r, "systemTraceAuditNumber"));
    UTI = GetXMLNodeText(r, "UTI");
    TransactionCurrency = GetXMLNodeText(r, "transactionCurrency");
    // An amount the reply leaves out keeps the value sent and so passes the later check, unlike
    // the transaction id, which is overwritten even by empty text. With 1500 sent, a missing
    // amount stays 1500, while "15.00" becomes 0 and fails an approval.
    const QString amount = GetXMLNodeText(r, "amount");
    if (!amount.isEmpty())
        Amount = wholeNumber(amount);
    const QString amountOther = GetXMLNodeText(r, "amountOther");
    if (!amountOther.isEmpty())
        AmountOther = wholeNumber(amountOther);
    // Masked before it is stored, so the slip prints the masked number. The "Card Number" entry
    // below is treated the same way.
    Pan = scc_MaskCardNumber(GetXMLNodeText(r, "pan"));
    AuthorisationCode = GetXMLNodeText(r, "authorisationCode");
    BatchNumber = wholeNumber(GetXMLNodeText(r, "batchNumber"));
    TransactionSequenceNumber = wholeNumber(GetXMLNodeText(r, "transactionSequenceNumber"));

    // Entries are read after the plain elements, so an entry such as "RRN" or "Terminal ID"
    // replaces the value already taken, and the last of several equal names wins. If the block is
    // missing the loop does not run.
    const QDomElement extra = child(r, "merchantAdditionalData");
    for (QDomElement e = extra.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (!sameName(localName(e), "entry"))
            continue;
        const QString name = e.attribute(QStringLiteral("name"));
        const QString text = e.text();
        // Names match in any case but must otherwise be exact; an entry with another name is
        // ignored.
        const auto is = [&](const char* n) { return sameName(name, n); };
        if (is("Merchant ID"))
            MerchantId = text;
        else if (is("Terminal ID"))
            TerminalId = text;
        else if (is("RRN"))
            RetrievalReferenceNumber = text;
        else if (is("Card Number"))
            Pan = scc_MaskCardNumber(text);
        else if (is("Entry Mode"))
            EntryMode = text;
        else if (is("Response Code"))
            ResponseCode = text;
        else if (is("Card Verification"))
            CardVerification = text;
        else if (is("App Label"))
            AppLabel = text;
        else if (is("AID"))
            AID = text;
        else if (is("TVR"))
            TVR = text;
        else if (is("TSI"))
            TSI = text;
        else if (is("TC"))
            TC = text;
    }
    Status = GetXMLNodeText(r, "status");
    DeclinedMessage = GetXMLNodeText(r, "declinedMessage");
    UsedEntryMethod = GetXMLNodeText(r, "usedEntryMethod");
    SignatureRequired = truthValue(GetXMLNodeText(r, "signatureRequired"));
    VerifiedByPIN = truthValue(GetXMLNodeText(r, "verifiedByPIN"));
    BudgetPeriod = wholeNumber(GetXMLNodeText(r, "budgetPeriod"));

    // Both stay false for any other status, an empty one included, which ends as an unknown
    // outcome. A decline may leave out its transaction id, but an approval must repeat the one
    // sent.
    const bool approved = Status.compare(QLatin1String("Approved"), Qt::CaseInsensitive) == 0;
    const bool declined = Status.compare(QLatin1String("Declined"), Qt::CaseInsensitive) == 0;
    // A reply for another transaction (another payment's, or an earlier approval again) or
    // for another amount is not this payment's answer, whatever it says.
    if ((approved || !TransactionId.isEmpty()) && TransactionId != sentId)
        return fail(kNotThisPayment.arg(QStringLiteral("transaction")), true);
    // Checked for approvals only, since a declined amount moves no money.
    if (approved && (Amount != sentAmount || AmountOther != sentOther))
        return fail(kNotThisPayment.arg(QStringLiteral("amount")), true);
    // An approval without this number is not accepted, and its outcome is unknown. A decline
    // without it is still a known decline, but returns here before a slip is printed.
    if (RetrievalReferenceNumber.isEmpty())
        return fail(QStringLiteral("Transaction Declined - No Retrieval Reference Number returned"), !declined);
    if (approved) {
        WriteLog(QStringLiteral("TransactResponse: Transaction successful"));
        return true;
    }
    // Only a decline clears the request; any other status leaves its outcome unknown.
    if (!declined)
        return fail(kUnknownStatus.arg(Status), true);
    // The result is not returned at once, because the slip is still to be printed; the message and
    // the known outcome are set first.
    fail(QStringLiteral("Transaction Declined - Reason: [") + ResponseCode + QStringLiteral("] ") + DeclinedMessage,
         false);
    PrintDeclineSlip();
    return false;
}

// Prints from the fields TransactResponse has just filled, so it must run after them. The merchant
// copy comes first, then the customer copy, with each one cut separately.
void TFNBSwitchAPI::PrintDeclineSlip()
{
    const SysGlobals& g = Glob();
    const QDateTime now = Clock::now();
    auto text = [](const QString& t) { return sp_PrintableText(t); };
    QString txTpDesc;
    sld_GetTxTpDesc(TxTp, txTpDesc);
    // Declared before the line writer, which uses it, so that it is destroyed after the writer.
    std::unique_ptr<RawPrinter> p = openSlipPrinter();
    TSlipLines out(*p, p->OpenDevice());
    const auto copy = [&](bool merchant) {
        out.bytes(g.PrtBoldOn);
        out.line(sfg_CentreText(text(g.CompanyDetails.COName), 39));
        out.bytes(g.PrtReverseBoldOff);
        out.blank();
        out.pair(now.date().toString(QStringLiteral("yyyy/MM/dd")), now.time().toString(QStringLiteral("hh:mm:ss")),
                 39);
        out.label(QStringLiteral("MID: ") + text(MerchantId), QStringLiteral("TID: ") + TerminalId);
        out.blank();
        out.line(sfg_CentreText(text(txTpDesc).toUpper(), 39));
        out.line(sfg_CentreText(merchant ? QStringLiteral("MERCHANT COPY") : QStringLiteral("CUSTOMER COPY"), 39));
        out.blank();
        out.bytes(esc::kTitleStart);
        out.bytes(g.PrtBoldOn);
        // Centred over 27 columns instead of 39, as this line is printed between the title start
        // and end codes.
        out.line(sfg_CentreText(text(Status) + QStringLiteral(" - ") + text(DeclinedMessage), 27));
        out.bytes(esc::kTitleEnd);
        out.line(sfg_CentreText(QStringLiteral("RESPONSE CODE: ") + text(ResponseCode), 39));
        out.blank();
        out.label(QStringLiteral("RRN:"), RetrievalReferenceNumber);
        out.label(QStringLiteral("AUTH:"), AuthorisationCode);
        out.label(QStringLiteral("PAN:"), Pan);
        out.label(QStringLiteral("UTI:"), UTI);
        out.label(QStringLiteral("ENTRY:"), EntryMode);
        out.blank();
        // The chip data goes on the merchant copy only, and a blank value leaves out its line.
        if (merchant) {
            const std::pair<const char*, QString> emv[] = {
                {"TYPE:", AppLabel}, {"AID:", AID}, {"TVR:", TVR}, {"TSI:", TSI}, {"TC:", TC}};
            for (const auto& [l, v] : emv)
                if (!v.trimmed().isEmpty())
                    out.label(QLatin1String(l), v);
            out.blank();
        }
        out.bytes(g.PrtBoldOn);
        // The amount is held in hundredths: 1500 prints as 15.00. The label's 7 characters and the
        // 32 columns of the justified number fill the 39-column line.
        out.line(QStringLiteral("TOTAL: ") + QString::asprintf("%10.2f", double(Amount) / 100.0).rightJustified(32));
        out.blank();
        out.line(sfg_CentreText(QStringLiteral("THANK YOU"), 39));
        out.line(sfg_CentreText(QStringLiteral("PROCESSED BY FNB SWITCH"), 39));
        out.bytes(esc::kInitialise);
        // Feeds the paper past the last text before the cut.
        for (int i = 0; i < 5; ++i)
            out.blank();
        out.bytes(esc::kCut);
    };
    out.blank();
    copy(true);
    out.blank();
    out.blank();
    copy(false);
    out.blank();
    // Printing problems do not change the decline.
    if (out.ok())
        p->CloseDevice();
}

} // namespace till
