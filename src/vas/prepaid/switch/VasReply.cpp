/*
 * Parses a switch reply with libxml2 and answers XPath questions about it, then judges success and
 * collects the error fields. TVasReply owns the parsed tree; parse has to succeed before text, has
 * or readKeep can find anything. svas_TestSuccess and svas_ReadErrorFields build on those reads,
 * and svas_ErrorText formats what the latter gathered.
 */
#include "vas/prepaid/switch/VasReply.h"

#include "core/XmlLimits.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <mutex>

namespace till {

namespace {

const QString kNotInteger = QStringLiteral("'%1' is not a valid integer value");
const QString kEmptyReply = QStringLiteral("The reply is empty.");
const QString kParseFailed = QStringLiteral("The reply is not well-formed XML: %1");
// The longest reply the switch sends is a product list.
constexpr qint64 kLongestReply = 16 * 1024 * 1024;

// libxml2's global set-up runs once, even when several threads parse their first reply together.
void initParser()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

} // namespace

// Owns the tree, so replacing or destroying the Doc frees it.
struct TVasReply::Doc {
    xmlDocPtr doc = nullptr;
    ~Doc()
    {
        if (doc)
            xmlFreeDoc(doc);
    }
};

// A new reply already has an empty Doc, so isParsed and text can follow d. A moved-from reply has
// none and needs a fresh parse or assignment first.
TVasReply::TVasReply() : d(std::make_unique<Doc>()) {}
// Defaulted here because unique_ptr needs the complete Doc to delete it, and the header only
// declares it.
TVasReply::~TVasReply() = default;
TVasReply::TVasReply(TVasReply&&) noexcept = default;
TVasReply& TVasReply::operator=(TVasReply&&) noexcept = default;

bool TVasReply::isParsed() const { return d->doc != nullptr; }

// The previous tree and formatted text go first, so after a failure the object is unparsed and
// does not show the last reply.
bool TVasReply::parse(const QByteArray& line, QString& reason)
{
    initParser();
    d = std::make_unique<Doc>();
    m_formatted.clear();
    if (line.trimmed().isEmpty()) {
        reason = kParseFailed.arg(kEmptyReply);
        return false;
    }
    // Judged before the parser builds any tree of it.
    if (const QString fault = sfg_XmlShapeFault(line, QStringLiteral("The switch"), kLongestReply); !fault.isEmpty()) {
        reason = fault;
        return false;
    }
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        reason = kParseFailed.arg(QStringLiteral("out of memory"));
        return false;
    }
    // No network, no entity expansion, no messages on the console.
    const int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, line.constData(), int(line.size()), nullptr, nullptr, options);
    if (!doc || !ctxt->wellFormed) {
        // The error belongs to the parser context, so its text is copied into why before the
        // context is freed.
        const xmlError* e = xmlCtxtGetLastError(ctxt);
        QString why = e && e->message ? QString::fromUtf8(e->message).trimmed() : QStringLiteral("unknown error");
        if (e && e->line > 0)
            why += QStringLiteral(" (column %1)").arg(e->int2);
        reason = kParseFailed.arg(why);
        if (doc)
            xmlFreeDoc(doc);
        xmlFreeParserCtxt(ctxt);
        return false;
    }
    // The document is separate from the context and stays valid; from here Doc is responsible for
    // it.
    xmlFreeParserCtxt(ctxt);
    d->doc = doc;
    xmlBufferPtr buffer = xmlBufferCreate();
    // The last argument asks for indentation, which works because XML_PARSE_NOBLANKS dropped the
    // blank nodes while parsing.
    xmlNodeDump(buffer, doc, xmlDocGetRootElement(doc), 0, 1);
    m_formatted = QString::fromUtf8(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return true;
}

// value is left alone when the result is false. An empty element counts as found and gives an
// empty string. An expression that yields a number or string instead of nodes counts as not found.
bool TVasReply::text(const QString& xpath, QString& value) const
{
    if (!d->doc)
        return false;
    xmlXPathContextPtr ctx = xmlXPathNewContext(d->doc);
    if (!ctx)
        return false;
    // Held in a variable so that the bytes outlive the evaluation that points into them.
    const QByteArray path = xpath.toUtf8();
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path.constData()), ctx);
    bool found = false;
    if (result && result->type == XPATH_NODESET && result->nodesetval && result->nodesetval->nodeNr > 0) {
        xmlChar* content = xmlNodeGetContent(result->nodesetval->nodeTab[0]);
        value = content ? QString::fromUtf8(reinterpret_cast<const char*>(content)) : QString();
        if (content)
            xmlFree(content);
        found = true;
    }
    if (result)
        xmlXPathFreeObject(result);
    xmlXPathFreeContext(ctx);
    return found;
}

bool TVasReply::has(const QString& xpath) const
{
    QString ignored;
    return text(xpath, ignored);
}

void TVasReply::readKeep(const QString& xpath, QString& field) const
{
    QString value;
    if (text(xpath, value))
        field = value;
}

// value changes only on success. The reason quotes the text untrimmed, as it arrived.
bool svas_ToInteger(const QString& text, int& value, QString& reason)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok) {
        reason = kNotInteger.arg(text);
        return false;
    }
    value = n;
    return true;
}

// The text rules need exactly "0", while the integer rules also accept " 0 ". Both integer rules
// store a code they find in lastCode. With lastCode 0 and no EventCode, IntegerLastCode succeeds
// and IntegerMissingOne fails, and lastCode stays 0.
TVasSuccess svas_TestSuccess(const TVasReply& reply, TVasSuccessRule rule, int& lastCode)
{
    TVasSuccess s;
    s.codeFound = reply.text(vaspath::EventCode, s.code);
    switch (rule) {
    case TVasSuccessRule::TextMissingOk:
        s.ok = !s.codeFound || s.code == QLatin1String("0");
        break;
    case TVasSuccessRule::TextMissingFails:
        s.ok = s.codeFound && s.code == QLatin1String("0");
        break;
    case TVasSuccessRule::IntegerLastCode:
    case TVasSuccessRule::IntegerMissingOne: {
        int code = rule == TVasSuccessRule::IntegerLastCode ? lastCode : 1;
        if (s.codeFound) {
            bool ok = false;
            code = s.code.trimmed().toInt(&ok);
            if (!ok)
                code = 1;
            lastCode = code;
        }
        s.ok = code == 0;
        break;
    }
    }
    return s;
}

// Absent nodes leave their fields as they were, but a code that is present and empty fails the
// conversion. Fields read before a failure keep their new values.
bool svas_ReadErrorFields(const TVasReply& reply, TVasErrorFields& f, QString& reason)
{
    reply.readKeep(vaspath::ErrorText, f.errorText);
    QString code;
    if (reply.text(vaspath::ErrorCode, code) && !svas_ToInteger(code, f.errorCode, reason))
        return false;
    f.aeonPresent = reply.text(vaspath::AeonErrorText, f.aeonErrorText);
    if (reply.text(vaspath::AeonErrorCode, code) && !svas_ToInteger(code, f.aeonErrorCode, reason))
        return false;
    return true;
}

// "Declined" with 51 and "No funds" with 7 gives "Declined [51]", a carriage return, then "No
// funds [7]".
QString svas_ErrorText(const TVasErrorFields& f, bool noBlank)
{
    const QString open = noBlank ? QStringLiteral("[") : QStringLiteral(" [");
    QString s = f.errorText + open + QString::number(f.errorCode) + QLatin1Char(']');
    if (f.aeonPresent)
        s += QLatin1Char('\r') + f.aeonErrorText + open + QString::number(f.aeonErrorCode) + QLatin1Char(']');
    return s;
}

} // namespace till
