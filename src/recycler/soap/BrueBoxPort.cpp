/*
 * Binds a cash recycler's address to a port and carries SOAP calls to it over HTTP.
 * GetBrueBoxPortType settles the URL and copies the authority file and schema namespace from the
 * global settings; call turns a record into envelope text and callText posts it. The answer is
 * parsed once and then judged in a fixed order: transport failure, refused shape, SOAP fault, HTTP
 * status. The first of these that fails puts its reason in the result's error, and ok is set only
 * after the last has passed.
 */
#include "recycler/soap/BrueBoxPort.h"

#include "core/HttpTransport.h"
#include "core/SysFuncGlobal.h"
#include "core/XmlLimits.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QUrl>

namespace till {

namespace {
const QString kHttpStatus = QStringLiteral("The device answered HTTP %1 %2.");
const QString kFault = QStringLiteral("The device refused the request: %1");
const QString kNoAnswer = QStringLiteral("The device did not answer: %1");

QString localName(const QDomElement& e)
{
    // QDom leaves localName() empty on nodes made without namespace processing; the tag name after
    // its last colon then serves, so "soap:Body" gives "Body".
    return e.localName().isEmpty() ? e.tagName().section(QLatin1Char(':'), -1) : e.localName();
}

// The fault's text when the answer's body holds a SOAP fault.
QString faultText(const TBrueBoxAnswer& answer)
{
    // An empty return means no fault was found, and the caller goes on to the HTTP status.
    if (!answer.isXml)
        return {};
    const QDomDocument& doc = answer.document;
    for (QDomElement body = doc.documentElement().firstChildElement(); !body.isNull();
         body = body.nextSiblingElement()) {
        if (localName(body) != QLatin1String("Body"))
            continue;
        for (QDomElement e = body.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            if (localName(e) != QLatin1String("Fault"))
                continue;
            // A blank or absent faultstring still yields a fixed text, because an empty one would
            // read as no fault.
            for (QDomElement f = e.firstChildElement(); !f.isNull(); f = f.nextSiblingElement())
                if (localName(f) == QLatin1String("faultstring"))
                    return f.text().trimmed().isEmpty() ? QStringLiteral("SOAP fault") : f.text().trimmed();
            return QStringLiteral("SOAP fault");
        }
    }
    return {};
}
} // namespace

TBrueBoxAnswer bb_ReadAnswer(const QByteArray& body)
{
    TBrueBoxAnswer answer;
    answer.body = body;
    // The raw bytes are checked before the parser sees them; a refused body leaves the document
    // null and isXml false.
    answer.parseError = sfg_XmlShapeFault(body, kBrueBoxPeer, kBrueBoxAnswerLimit);
    if (!answer.parseError.isEmpty()) {
        answer.refused = true;
        return answer;
    }
    answer.isXml = answer.document.setContent(body, true, &answer.parseError, &answer.line, &answer.column);
    return answer;
}

QByteArray bb_MaskPassword(const QByteArray& request)
{
    // Group 1 keeps the opening tag with its prefix and attributes, and the text up to the next
    // "<" is replaced: "<UserPwd>1234</UserPwd>" becomes "<UserPwd>****</UserPwd>". The lookbehind
    // passes over a self-closed element, which has no text to hide.
    static const QRegularExpression password(QStringLiteral("(<(?:[A-Za-z_][\\w.-]*:)?UserPwd\\b[^>]*(?<!/)>)[^<]*<"));
    QString text = QString::fromUtf8(request);
    text.replace(password, QStringLiteral("\\1****<"));
    return text.toUtf8();
}

QString bb_DefaultAddress(bool wsdlMode)
{
    const QString endpoint =
        QStringLiteral("https://%1/%2").arg(Glob().CashRecyclerDefaultHost.trimmed(), kBrueBoxEndpointPath);
    return wsdlMode ? endpoint + QStringLiteral("?wsdl") : endpoint;
}

std::shared_ptr<TBrueBoxPort> GetBrueBoxPortType(bool wsdlMode, const QString& address, QString& error)
{
    if (wsdlMode) {
        error = kBrueBoxWsdlRefused;
        return nullptr;
    }
    QString url = address.trimmed();
    // With neither an address nor a default host there is nothing to build a URL from.
    if (url.isEmpty() && Glob().CashRecyclerDefaultHost.trimmed().isEmpty()) {
        error = kBrueBoxNoAddress;
        return nullptr;
    }
    if (url.isEmpty())
        url = bb_DefaultAddress(false);
    if (!sfg_HttpAddressAllowed(url, error))
        return nullptr;
    // An address naming only the device takes the service's path.
    const QUrl parsed(url);
    if (parsed.path().isEmpty() || parsed.path() == QLatin1String("/"))
        url = parsed.resolved(QUrl(kBrueBoxEndpointPath)).toString();
    auto port = std::make_shared<TBrueBoxPort>();
    port->url = url;
    port->authorityFile = Glob().CashRecyclerAuthorityFile;
    port->schemaNamespace = Glob().CashRecyclerSchemaNamespace;
    return port;
}

TBrueBoxCallResult TBrueBoxPort::call(const QString& operation, const TSoapRecord& request)
{
    return callText(operation, bb_WriteEnvelope(request, schemaNamespace));
}

TBrueBoxCallResult TBrueBoxPort::callText(const QString& operation, QByteArray requestText)
{
    TBrueBoxCallResult result;
    calls << operation;
    if (onBeforeExecute)
        onBeforeExecute(operation, requestText);
    // Taken after the hook, which may have rewritten the text; the unmasked text is what goes out.
    lastRequest = bb_MaskPassword(requestText);

    THttpRequest http;
    http.url = url;
    http.body = requestText;
    http.timeoutMs = timeoutMs;
    http.authorityFile = authorityFile;
    http.maxReplyBytes = maxReplyBytes;
    http.acceptEncoding = "gzip, deflate, br";
    http.headers = {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", '"' + operation.toUtf8() + '"'}};
    const THttpReply reply = sfg_HttpSendWaiting(http);
    // Copied before the failure return, so a caller can tell a request that never left from one
    // the device may have acted on.
    result.sent = reply.sent;
    if (reply.failure != THttpReply::Failure::None) {
        result.error = reply.failure == THttpReply::Failure::Refused ? reply.error : kNoAnswer.arg(reply.error);
        return result;
    }
    result.answered = true;
    const TBrueBoxAnswer answer = bb_ReadAnswer(reply.body);
    if (onAfterExecute)
        onAfterExecute(operation, answer);
    if (answer.refused) {
        result.error = answer.parseError;
        return result;
    }
    // Judged before the status, since SOAP 1.1 sends a fault with HTTP 500 and the fault's text
    // says more than the status line.
    if (const QString fault = faultText(answer); !fault.isEmpty()) {
        result.error = kFault.arg(fault);
        return result;
    }
    if (reply.status != 200) {
        result.error = kHttpStatus.arg(reply.status).arg(reply.statusText);
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace till
