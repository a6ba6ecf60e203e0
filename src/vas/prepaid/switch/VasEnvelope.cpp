/*
 * Turns a TVasRequest into the single line of XML text that goes to the switch. TVasRequest::text
 * writes the lead, event type and elements in order and appends svas_ReconText when a recon is
 * set; values pass through svas_XmlEscape and amounts through svas_FormatAmount. The functions
 * keep no state, and blanks and quote styles are part of the expected text.
 */
#include "vas/prepaid/switch/VasEnvelope.h"

namespace till {

// Works one character at a time on the input, so the "&" of an inserted entity is not escaped
// again: "a<b&c" becomes "a&lt;b&amp;c".
QString svas_XmlEscape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&apos;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString svas_FormatAmount(double amount)
{
    // Fifteen significant digits, as the general format keeps them: enough for any amount
    // the till stores, and it hides the binary fraction of sums such as 0.1 + 0.2.
    QString text = QString::number(amount, 'g', 15);
    // A negative zero would print as "-0", which is not a sensible amount to send.
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

QString svas_SaleReference(qint64 temporaryDocNo) { return QString::number(-temporaryDocNo); }

namespace {

// Puts a value in single quotes. An apostrophe inside it becomes "&apos;", so it cannot end the
// attribute early.
QString quoted(const QString& value) { return QLatin1Char('\'') + svas_XmlEscape(value) + QLatin1Char('\''); }

} // namespace

// Fixed attributes stand in double quotes and filled ones in single quotes. The closing "/> "
// brings the blank that separates it from "</event>".
QString svas_ReconText(const TVasRecon& r)
{
    QString s = QStringLiteral("<Recon batchNumber=\"\" ");
    s += QStringLiteral("terminalId=") + quoted(r.terminalId) + QLatin1Char(' ');
    s += QStringLiteral("merchantId=\"2\" ");
    s += QStringLiteral("transNumber=\"123\" ");
    s += QStringLiteral("transReference=\"456\" ");
    s += QStringLiteral("sysReference=\"789\" ");
    s += QStringLiteral("transDateTime=") + quoted(r.transDateTime) + QLatin1Char(' ');
    s += QStringLiteral("businessDate=") + quoted(r.businessDate) + QLatin1Char(' ');
    s += QStringLiteral("transType=\"01\" ");
    // Tests whether a value is set, not whether it is empty: an empty string goes out as
    // accountNumber=''.
    if (r.accountNumber)
        s += QStringLiteral("accountNumber=") + quoted(*r.accountNumber) + QLatin1Char(' ');
    else
        s += QStringLiteral("accountNumber=\"Supplier\" ");
    s += QStringLiteral("productId=") + quoted(r.productId) + QLatin1Char(' ');
    s += QStringLiteral("amount=") + quoted(svas_FormatAmount(r.amount)) + QLatin1Char(' ');
    s += QStringLiteral("authoriser=") + quoted(r.authoriser) + QLatin1Char(' ');
    s += QStringLiteral("productName=") + quoted(r.productName) + QStringLiteral("/> ");
    return s;
}

QString TVasRequest::text() const
{
    QString s = QStringLiteral("<request> ");
    if (lead == Lead::SessionId)
        s += QStringLiteral("<SessionId>") + svas_XmlEscape(sessionId) + QStringLiteral("</SessionId> ");
    else if (lead == Lead::Version)
        s += QStringLiteral("<Version>2.0</Version> ");
    s += QStringLiteral("<EventType>") + svas_XmlEscape(eventType) + QStringLiteral("</EventType> ");
    // With neither elements nor recon the event is a single empty tag, and tightEventClose has no
    // effect.
    if (elements.isEmpty() && !recon) {
        s += QStringLiteral("<event/> ");
    } else {
        s += QStringLiteral("<event> ");
        for (const TVasElement& e : elements) {
            switch (e.kind) {
            case TVasElement::Kind::Value:
                s += QLatin1Char('<') + e.name + QLatin1Char('>') + svas_XmlEscape(e.value) + QStringLiteral("</") +
                     e.name + QStringLiteral("> ");
                break;
            // Written unescaped and without an added blank, so the piece has to be valid XML and
            // bring its own trailing blank. Element names are not escaped either.
            case TVasElement::Kind::Fixed:
                s += e.value;
                break;
            case TVasElement::Kind::Empty:
                s += QLatin1Char('<') + e.name + QStringLiteral(" /> ");
                break;
            }
        }
        if (recon)
            s += svas_ReconText(*recon);
        s += tightEventClose ? QStringLiteral("</event>") : QStringLiteral("</event> ");
    }
    s += QStringLiteral("</request>");
    return s;
}

} // namespace till
