/*
 * Prints the shared parts of card and withdrawal slips and turns the stored replies of two card
 * switches into plain records. The printing helpers write straight to the TRawPrint they are given
 * and take bold codes and address lines from Glob(). Each reply reader starts with a record whose
 * valid flag is false and returns it early when the text cannot be read, so callers must test
 * valid first. The records hold card numbers and texts unmasked and uncleaned; ss_MaskCardNo and
 * ss_ReplyText do that when a slip prints them.
 */
#include "print/CardSlipText.h"

#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/XmlLimits.h"
#include "print/SlipText.h"
#include "print/SysPrintOutput.h"
#include "print/SysPrtCardSlip.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace till {

// A card switch's reply as the document keeps it; the switch's own replies are no longer.
constexpr qint64 kStoredReplyLimit = 256 * 1024;

namespace cardslip {
void largeOn(TRawPrint& p)
{
    // The initialise string goes out before the mode string, here and in largeOff, so that the
    // mode is the last thing the printer is told.
    p.WriteString(esc::kInitialise);
    p.WriteString(esc::kLargePrint);
}
void largeOff(TRawPrint& p)
{
    p.WriteString(esc::kInitialise);
    p.WriteString(esc::kAfterTitleMode);
}
void blank(TRawPrint& p, int count)
{
    for (int i = 0; i < count; ++i)
        p.WriteString(QStringLiteral(" "), false);
}
void cut(TRawPrint& p)
{
    p.WriteString(esc::kCut);
    blank(p);
}
void bold(TRawPrint& p, const QString& text)
{
    p.WriteString(Glob().PrtBoldOn);
    p.WriteString(text, true);
    p.WriteString(Glob().PrtReverseBoldOff);
    p.WriteString(QString(), false);
}
// Right-aligned in at least ten columns: 12.5 becomes five blanks and "12.50". A longer number
// widens the text instead of being cut.
QString amount(double value) { return sp_FormatFloat(QStringLiteral("%10.2f"), value); }
void boldAmountLine(TRawPrint& p, const QString& label, int room, double value)
{
    const QString a = amount(value);
    // The room is 39 less the label's length: "SALE AMOUNT: " has 13 characters and a room of 26.
    // For 12.50 the amount takes 10 columns and 16 blanks go before it. The floor of 0 keeps an
    // amount wider than its room from asking for a negative number of blanks.
    bold(p, label + QString(std::max<qsizetype>(0, room - a.size()), QLatin1Char(' ')) + a);
}
void saleLine(TRawPrint& p, double value) { boldAmountLine(p, QStringLiteral("SALE AMOUNT: "), 26, value); }
void cashbackLine(TRawPrint& p, double value)
{
    if (value != 0)
        boldAmountLine(p, QStringLiteral("CASHBACK AMOUNT: "), 22, value);
}
void totalLine(TRawPrint& p, double value) { boldAmountLine(p, QStringLiteral("TOTAL: "), 32, value); }
void branchAddress(TRawPrint& p, Address how)
{
    const TBranchDetails& b = Glob().BranchDetails;
    for (const QString& line : {b.BRBusAddress1, b.BRBusAddress2, b.BRBusAddress3, b.BRBusAddress4}) {
        // Skipping blank lines closes the gap they would leave in the address.
        if (line.trimmed().isEmpty())
            continue;
        if (how == Address::Cut)
            p.WriteString(line.left(39), false);
        else
            p.WriteString(sfg_CentreText(how == Address::CentredUpper ? line.toUpper() : line, 39), false);
    }
}
void kick(TRawPrint& p)
{
    ss_DrawerKick(p);
    blank(p);
}
} // namespace cardslip

QString ss_MaskCardNo(const QString& cardNo)
{
    QString number = cardNo;
    // The cut must come before the masking. For "1234567890123456=9912" the digits left showing
    // are then 3456 from the card number and not 9912 from the track data.
    const qsizetype track = number.indexOf(QRegularExpression(QStringLiteral("[=^]")));
    if (track >= 0)
        number = number.left(track);
    return sp_MaskedCardNo(sp_PrintableText(number.trimmed()));
}

QString ss_ReplyText(const QString& text) { return sp_PrintableText(text); }

namespace {
// Looks at direct children only and returns the first match. A null ns accepts every namespace. A
// null node has no children, so look-ups can be chained and a missing step simply ends in a null
// element.
QDomElement firstChild(const QDomNode& node, const QString& name, const QString& ns, bool anyCase = false)
{
    for (QDomElement e = node.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString local = e.localName().isEmpty() ? e.tagName() : e.localName();
        if (local.compare(name, anyCase ? Qt::CaseInsensitive : Qt::CaseSensitive) != 0)
            continue;
        if (ns.isNull() || e.namespaceURI() == ns)
            return e;
    }
    return {};
}
} // namespace

QString ss_GetXMLChildText(const QDomNode& node, const QString& name, const QString& ns)
{
    // A missing element and an empty one both give an empty text, so callers cannot tell them
    // apart.
    if (node.isNull())
        return {};
    const QDomElement e = firstChild(node, name, ns);
    return e.isNull() ? QString() : e.text().trimmed();
}

TFnbReply ss_ReadFnbReply(const QString& response)
{
    TFnbReply r;
    QDomDocument doc;
    // The tests run left to right, so the parser only gets text that passed the shape and size
    // check. The true turns on namespace processing, which the prefix and namespace tests below
    // depend on.
    if (response.trimmed().isEmpty() ||
        !sfg_XmlShapeFault(response, QStringLiteral("The card switch"), kStoredReplyLimit).isEmpty() ||
        !doc.setContent(response, true))
        return r;
    const QDomElement root = doc.documentElement();
    // The envelope's namespace for the prefix "S".
    const QString soapNs = root.prefix() == QLatin1String("S") ? root.namespaceURI() : QString();
    // firstChild takes only a null ns as "any", so an empty namespace is turned into a null one
    // here.
    const QDomElement body = firstChild(root, QStringLiteral("Body"), soapNs.isEmpty() ? QString() : soapNs);
    // The first look ignores case and only serves to find the namespace; the second wants the
    // exact spelling within it. A reply with nothing but "TransactResponse" therefore stays
    // invalid.
    const QDomElement any = firstChild(body, QStringLiteral("transactResponse"), QString(), true);
    if (any.isNull())
        return r;
    const QDomElement resp = firstChild(body, QStringLiteral("transactResponse"), any.namespaceURI());
    if (resp.isNull())
        return r;
    // From here on the reply counts as valid, and a field that is absent just stays empty or 0.
    r.valid = true;
    auto child = [&resp](const char* name) { return ss_GetXMLChildText(resp, QLatin1String(name), QString()); };
    r.status = child("status");
    r.uti = child("UTI");
    r.rrn = child("retrievalReferenceNumber");
    r.authCode = child("authorisationCode");
    r.cardNumber = child("pan");
    r.amount = child("amount").toLongLong();
    r.amountOther = child("amountOther").toLongLong();
    const QString sign = child("signatureRequired");
    r.signatureRequired = sign.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || sign == QLatin1String("1");
    // Matches names in any case but stores them in the list's spelling, so "rrn" is found later as
    // "RRN". When a name occurs twice, the last entry wins.
    auto entries = [](const QDomElement& data, const QStringList& names, QMap<QString, QString>& out) {
        for (QDomElement e = data.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            const QString local = e.localName().isEmpty() ? e.tagName() : e.localName();
            if (local != QLatin1String("entry"))
                continue;
            const QString name = e.attribute(QStringLiteral("name"));
            for (const QString& n : names)
                if (name.compare(n, Qt::CaseInsensitive) == 0)
                    out.insert(n, e.text().trimmed());
        }
    };
    static const QStringList customerNames = {QStringLiteral("RRN"),        QStringLiteral("Card Number"),
                                              QStringLiteral("Entry Mode"), QStringLiteral("Response Code"),
                                              QStringLiteral("App Label"),  QStringLiteral("AID"),
                                              QStringLiteral("TVR")};
    entries(firstChild(resp, QStringLiteral("customerAdditionalData"), QString()), customerNames, r.customer);
    QStringList merchantNames = customerNames;
    merchantNames << QStringLiteral("TSI") << QStringLiteral("TC");
    entries(firstChild(resp, QStringLiteral("merchantAdditionalData"), QString()), merchantNames, r.merchant);
    // The customer entries take precedence over the top-level elements, even when the entry's text
    // is empty.
    if (r.customer.contains(QStringLiteral("RRN")))
        r.rrn = r.customer.value(QStringLiteral("RRN"));
    if (r.customer.contains(QStringLiteral("Card Number")))
        r.cardNumber = r.customer.value(QStringLiteral("Card Number"));
    return r;
}

TTjReply ss_ReadTjReply(const QString& response)
{
    TTjReply r;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(response.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return r;
    r.valid = true;
    const QJsonObject o = doc.object();
    // A value of another JSON type, such as a number, reads as empty.
    auto text = [&o](const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isString() ? v.toString() : QString();
    };
    // The switch's amounts are taken as a number or as text: 1250 and " 1250 " both give 1250.
    // Text that is not a whole number gives 0.
    auto cents = [&o](const char* key) -> long long {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isDouble())
            return v.toInteger();
        if (v.isString())
            return v.toString().trimmed().toLongLong();
        return 0;
    };
    r.responseCode = text("response_code");
    r.responseText = text("response_text");
    r.authId = text("authID");
    r.amount = cents("amount");
    r.cash = cents("cash");
    r.reference = text("reference");
    r.tran = text("tran");
    r.rrn = text("rrn");
    r.card = text("card");
    r.cardEntry = text("card_entry");
    // Only a JSON true counts; the text "true" reads as false.
    r.sign = o.value(QStringLiteral("sign")).toBool(false);
    r.cryptogramType = text("cryptogram_type");
    r.cryptogram = text("cryptogram");
    r.apl = text("apl");
    r.tvr = text("tvr");
    r.aid = text("aid");
    r.tsi = text("tsi");
    r.iad = text("iad");
    r.pos = text("pos");
    r.store = text("store");
    r.cardName = text("card_name");
    r.pinStatement = text("pin_statement");
    const QJsonArray receipt = o.value(QStringLiteral("receipt")).toArray();
    // An entry without a text adds an empty line, so the list keeps the array's length and order.
    for (const QJsonValue& line : receipt)
        r.receipt << line.toObject().value(QStringLiteral("text")).toString();
    return r;
}

QString ss_TjEntryMode(const QString& code)
{
    if (code == QLatin1String("C"))
        return QStringLiteral("Chip Tap");
    if (code == QLatin1String("I"))
        return QStringLiteral("Chip Insert");
    if (code == QLatin1String("S"))
        return QStringLiteral("Magnetic Stripe Swipe");
    if (code == QLatin1String("M"))
        return QStringLiteral("Manual Entry");
    return code;
}

} // namespace till
