// The value-added-service switch of the demo: authentication, the PIN voucher list and PIN
// vouchers, direct top-up (catalogues, airtime, bundles), Chat 4 Change, the six bill look-ups
// and their confirmations with the BluBill Printed notice, and the bill product list.
#include "demo-peers/DemoPeers.h"

#include <QDateTime>
#include <QRegularExpression>

namespace till::demopeers {

using test::FakeVasAnswer;
using test::FakeVasReply;

namespace {

using Data = QList<QPair<QByteArray, QByteArray>>;

// The switch's product list: provider, product name, value, category id and name, product code.
struct SwitchProduct {
    // The value is decimal text because it goes into the XML as written. None of these texts is
    // escaped on the way, so they must hold no < or &.
    const char *provider, *name, *value, *categoryId, *category, *code;
};
// Rows of one provider have to stand together, since voucherList opens a new Manufacturer whenever
// the provider changes. Codes must be unique, because productOf returns the first match.
const SwitchProduct kProducts[] = {
    {"Vodacom", "Vodacom R10", "10.00", "1", "Airtime", "VOD10"},
    {"Vodacom", "Vodacom R30", "30.00", "1", "Airtime", "VOD30"},
    {"Vodacom", "Vodacom 1GB", "99.00", "2", "Data", "VODD1"},
    {"MTN", "MTN R10", "10.00", "1", "Airtime", "MTN10"},
    {"MTN", "MTN R50", "50.00", "1", "Airtime", "MTN50"},
    {"Cell C", "Cell C R20", "20.00", "1", "Airtime", "CELL20"},
    {"Cell C", "Cell C 500MB", "49.50", "2", "Data", "CELLD5"},
    {"Telkom", "Telkom R25", "25.00", "1", "Airtime", "TELK25"},
};

// The data bundles of direct top-up: network (the request's TransType, which the till's bundle
// networks send with "Bundles" after it), type, description, amount, product code.
struct Bundle {
    // The network is written as the TransType has it, without spaces. The amount must parse as a
    // positive number, since answerGetVoucher charges it without looking at the result of
    // amountOf.
    const char *network, *type, *description, *amount, *code;
};
// Within one network the rows of a type stand together, so that catalogue opens each Category
// once.
const Bundle kBundles[] = {
    {"Vodacom", "Daily", "Vodacom 100MB Daily", "12.00", "VODB100"},
    {"Vodacom", "Monthly", "Vodacom 1GB Monthly", "99.00", "VODB1G"},
    {"MTN", "Daily", "MTN 250MB Daily", "29.00", "MTNB250"},
    {"MTN", "Monthly", "MTN 2GB Monthly", "149.00", "MTNB2G"},
    {"CellC", "Monthly", "Cell C 500MB Monthly", "49.50", "CELLB500"},
    {"TelkomMobile", "Monthly", "Telkom 1GB Monthly", "89.00", "TELKB1G"},
};

// The Chat 4 Change suppliers: code and name.
const char* const kSuppliers[][2] = {
    {"C4C01", "Chat 4 Change Airtime"},
    {"C4C02", "Chat 4 Change Data"},
    {"C4C03", "Chat 4 Change Gaming"},
};

// Takes the first element of that name that has no attributes and holds plain text; one with child
// elements does not match. A missing element and an empty one both give empty text, so
// answerGetVoucher picks its branch with hasElement instead.
QByteArray elementText(const QByteArray& line, const char* name)
{
    const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(name)));
    return re.match(QString::fromLatin1(line)).captured(1).toLatin1().trimmed();
}

// The character after the name must end it, so asking for Phone does not find PhoneNumber. Forms
// with attributes and the self-closed form count as present too.
bool hasElement(const QByteArray& line, const char* name)
{
    return QRegularExpression(QStringLiteral("<%1[\\s>/]").arg(QLatin1String(name)))
        .match(QString::fromLatin1(line))
        .hasMatch();
}

// The space before the name keeps amount from matching inside a longer attribute name, and \1 asks
// for the closing quote to be the same kind as the opening one. The value is therefore the second
// capture. A missing attribute gives empty text.
QByteArray attributeText(const QByteArray& element, const char* name)
{
    const QRegularExpression re(QStringLiteral("\\s%1=([\"'])([^\"']*)\\1").arg(QLatin1String(name)));
    return re.match(QString::fromLatin1(element)).captured(2).toLatin1();
}

// Returns the whole self-closed tag, attributes included, for attributeText to read or for a reply
// to carry back. Empty when the request has no Recon in that form.
QByteArray reconOf(const QByteArray& line)
{
    static const QRegularExpression re(QStringLiteral("<Recon\\s[^>]*/>"));
    return re.match(QString::fromLatin1(line)).captured(0).toLatin1();
}

// An amount of the request: false when it is no positive number.
bool amountOf(const QByteArray& text, qint64& cents)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // The negated test also catches NaN, and the ceiling keeps the cents well inside qint64. On
    // false, cents is left as it was; the callers here start it at 0.
    if (!ok || !(v > 0) || v > 1e9)
        return false;
    // Rounded, not cut: 19.99 * 100 comes out a little under 1999 in binary, and a plain cast
    // would lose a cent.
    cents = qRound64(v * 100);
    return true;
}

QByteArray money(qint64 cents) { return QByteArray::number(double(cents) / 100.0, 'f', 2); }

QByteArray now(const char* format) { return QDateTime::currentDateTime().toString(QLatin1String(format)).toLatin1(); }

QByteArray voucherList(const QByteArray& session)
{
    QByteArray data;
    QByteArray provider;
    for (const SwitchProduct& p : kProducts) {
        // A change of provider closes the open Manufacturer and starts the next; the first round
        // has none to close, and the last is closed after the loop.
        if (provider != p.provider) {
            if (!provider.isEmpty())
                data += "</Manufacturer>";
            provider = p.provider;
            data += "<Manufacturer name=\"" + provider + "\">";
        }
        data += QByteArray("<Product name=\"") + p.name + "\" value=\"" + p.value + "\" categoryId=\"" + p.categoryId +
                "\" categoryDesc=\"" + p.category + "\">" + p.code + "</Product>";
    }
    data += "</Manufacturer>";
    // make builds the reply with @ as a placeholder, and the nested XML is put in afterwards, so
    // it stays markup. The search text has to match what make writes exactly, or the @ would stay
    // in the reply.
    return FakeVasReply::make("VoucherList", "0", session, {{"Data", "@"}}).replace("<Data>@</Data>", data);
}

QByteArray billProductList(const QByteArray& session)
{
    QByteArray data = "<Providers>";
    for (const DemoBill& b : kDemoBills)
        data += QByteArray("<Provider Name=\"") + b.provider + "\"><Id>" + QByteArray::number(b.providerId) +
                "</Id><Products><Product category=\"" + b.category + "\" region=\"" + b.region + "\"><Id>" +
                QByteArray::number(b.productId) + "</Id><Name>" + b.product + "</Name></Product></Products></Provider>";
    data += "</Providers>";
    return FakeVasReply::make("ProductList", "0", session, {{"Data", "@"}}).replace("<Data>@</Data>", data);
}

// Whether a request's TransType names a bundle's network: "VodacomBundles" as the till's
// bundle networks send it, or the network alone.
bool bundleNetwork(QByteArray transType, const char* network)
{
    // Works on its own copy, as transType is passed by value, so the caller's text keeps its
    // ending. TelkomMobileBundles loses seven characters and matches TelkomMobile.
    if (transType.endsWith("Bundles"))
        transType.chop(int(qstrlen("Bundles")));
    return transType == network;
}

// Lists the bundles of the network the session was opened for. Rows of other networks are skipped
// before a Category is opened, so a network with no bundles gives an empty Data; the check after
// the loop is there for that case.
QByteArray catalogue(const QByteArray& network, const QByteArray& session)
{
    QByteArray data;
    QByteArray type;
    for (const Bundle& b : kBundles) {
        if (!bundleNetwork(network, b.network))
            continue;
        if (type != b.type) {
            if (!type.isEmpty())
                data += "</Category>";
            type = b.type;
            data += "<Category type=\"" + type + "\">";
        }
        data += QByteArray("<Product><Description>") + b.description + "</Description><Amount>" + b.amount +
                "</Amount><ProductCode>" + b.code + "</ProductCode><Top5Seller>N</Top5Seller></Product>";
    }
    if (!type.isEmpty())
        data += "</Category>";
    return FakeVasReply::make("GetProductList", "0", session, {{"Data", "@"}}).replace("<Data>@</Data>", data);
}

// Network and code must both fit, so a code of another network counts as unknown. The pointer
// leads into the constant table and stays valid for the whole run; nullptr means no such bundle.
const Bundle* bundleOf(const QByteArray& network, const QByteArray& code)
{
    for (const Bundle& b : kBundles)
        if (bundleNetwork(network, b.network) && code == b.code)
            return &b;
    return nullptr;
}

const SwitchProduct* productOf(const QByteArray& code)
{
    for (const SwitchProduct& p : kProducts)
        if (code == p.code)
            return &p;
    return nullptr;
}

const char* supplierName(const QByteArray& code)
{
    for (const auto& s : kSuppliers)
        if (code == s[0])
            return s[1];
    return nullptr;
}

// The id is compared as decimal text, so it must come without leading zeros. Both provider and
// account have to fit: a known account under another provider finds nothing.
const DemoBill* billOf(const QByteArray& providerId, const QByteArray& account)
{
    for (const DemoBill& b : kDemoBills)
        if (providerId == QByteArray::number(b.providerId) && account == b.account)
            return &b;
    return nullptr;
}

// The Recon the switch returns: the request's terminal, dates, account, authoriser and product
// with the switch's own transaction numbers and the amount it charged.
QByteArray reconReply(const QByteArray& requestRecon, int n, qint64 cents)
{
    // One switch number feeds the four references, so n = 3 gives DEMO-TRX-3, DEMO-SYS-3 and
    // transNumber 3. The amount is written from cents, not copied from the request, and an
    // attribute the request left out comes back empty.
    const QByteArray number = QByteArray::number(n);
    QByteArray s = "<Recon trxId=\"DEMO-TRX-" + number + "\" batchNumber=\"DEMO-B1\" terminalId=\"" +
                   attributeText(requestRecon, "terminalId") + "\" merchantId=\"DEMO\" transNumber=\"" + number +
                   "\" transReference=\"" + number + "\" sysReference=\"DEMO-SYS-" + number + "\" transDateTime=\"" +
                   attributeText(requestRecon, "transDateTime") + "\" businessDate=\"" +
                   attributeText(requestRecon, "businessDate") + "\" transType=\"01\" accountNumber=\"" +
                   attributeText(requestRecon, "accountNumber") + "\" amount=\"" + money(cents) + "\" authoriser=\"" +
                   attributeText(requestRecon, "authoriser") + "\" productName=\"" +
                   attributeText(requestRecon, "productName") + "\"/>";
    return s;
}

// A data element list as reply XML, the values raw.
QByteArray dataXml(const Data& data)
{
    // As values go in raw, one may itself be the result of dataXml, as with Fine in
    // answerBillLookup. The elements keep the order of the list.
    QByteArray s;
    for (const auto& d : data)
        s += '<' + d.first + '>' + d.second + "</" + d.first + '>';
    return s;
}

QByteArray replyWith(const QByteArray& type, const QByteArray& session, const QByteArray& dataText)
{
    return FakeVasReply::make(type, "0", session, {{"Data", "@"}}).replace("<Data>@</Data>", dataText);
}

} // namespace

// Handles one request line and queues exactly one reply, as each branch returns after its answer.
// The order is: shape of the line, the two events that open a session, unknown names, unknown
// sessions, then the event itself. The opening events must come before the session check, because
// their sender has no session yet.
void DemoPeers::answerSwitch(const QByteArray& line)
{
    const QByteArray type = elementText(line, "EventType");
    auto answer = [&](const QByteArray& reply) { vasSwitch.byEvent[type] << FakeVasAnswer::line(reply); };
    // Looks at the outer tags and the EventType, not at the XML in between. Without a type there
    // is none to echo, so the error reply names its event Error.
    if (!line.trimmed().startsWith("<request>") || !line.trimmed().endsWith("</request>") || type.isEmpty()) {
        answer(FakeVasReply::error(type.isEmpty() ? QByteArray("Error") : type, "1",
                                   "Malformed request: not a <request> with an EventType", "1"));
        return;
    }
    QByteArray session = elementText(line, "SessionId");
    if (type == "ConfirmMeter") {
        // Electricity carries the credentials in the meter confirmation, which opens the session.
        session = "DEMO-S" + QByteArray::number(m_sessions.size() + 1);
        // This mark sends a later GetVoucher of the session to answerElectricity. It is set before
        // the meter is checked, so an unknown meter opens a session as well.
        m_sessions[session] = "Electricity";
        answer(answerElectricity(type, line, session));
        return;
    }
    if (type == "Authentication") {
        // Each session remembers what it was opened for: a catalogue request names no network.
        session = "DEMO-S" + QByteArray::number(m_sessions.size() + 1);
        // Sessions are not removed, so size + 1 gives a fresh number: DEMO-S1, then DEMO-S2, in
        // one series with the sessions ConfirmMeter opens. The TransType kept here is the network
        // that catalogue filters by.
        m_sessions[session] = elementText(line, "TransType");
        answer(FakeVasReply::make(type, "0", session, {{"Reference", "DEMO-AUTH"}}));
        return;
    }
    // The match is exact and includes spellings such as SapoAcountPayment. A new event needs an
    // entry here and a branch below. Testing this before the session makes an unknown event answer
    // 1 rather than 9.
    static const QByteArrayList known = {"VoucherList",
                                         "ProductList",
                                         "GetProductList",
                                         "listSuppliers",
                                         "GetVoucher",
                                         "DoBundleTopup",
                                         "SyntellFinePayment",
                                         "SyntellAccountPayment",
                                         "SapoAcountPayment",
                                         "PayAtAcountPayment",
                                         "GetSubscriberBillInfo",
                                         "Confirm",
                                         "SapoConfirm",
                                         "Printed",
                                         "SoldVoucher"};
    if (!known.contains(type)) {
        answer(FakeVasReply::error(type, "1", "Unknown EventType " + type, "1"));
        return;
    }
    if (!m_sessions.contains(session)) {
        answer(FakeVasReply::error(type, "9", "Not authenticated: unknown SessionId", "9"));
        return;
    }
    if (type == "VoucherList") {
        answer(voucherList(session));
        return;
    }
    if (type == "ProductList") {
        answer(billProductList(session));
        return;
    }
    if (type == "GetProductList") {
        answer(catalogue(m_sessions.value(session), session));
        return;
    }
    if (type == "listSuppliers") {
        QByteArray data = "<Suppliers>";
        for (const auto& s : kSuppliers)
            data += QByteArray("<Supplier><Code>") + s[0] + "</Code><Name>" + s[1] + "</Name></Supplier>";
        answer(replyWith(type, session, data + "</Suppliers>"));
        return;
    }
    // Has to come before the next branch: a GetVoucher means a token in an electricity session and
    // a PIN voucher or top-up elsewhere. SoldVoucher goes to electricity whatever the session was
    // opened for.
    if (type == "SoldVoucher" || (type == "GetVoucher" && m_sessions.value(session) == "Electricity")) {
        answer(answerElectricity(type, line, session));
        return;
    }
    if (type == "GetVoucher" || type == "DoBundleTopup") {
        answer(answerGetVoucher(line, session));
        return;
    }
    if (type == "SyntellFinePayment" || type == "SyntellAccountPayment" || type == "SapoAcountPayment" ||
        type == "PayAtAcountPayment" || type == "GetSubscriberBillInfo") {
        answer(answerBillLookup(type, line, session));
        return;
    }
    if (type == "Confirm" || type == "SapoConfirm" || type == "Printed") {
        answer(answerBillConfirm(type, line, session));
        return;
    }
    // Catches a name added to the known list without a branch of its own, so that the request
    // still gets a reply.
    answer(FakeVasReply::error(type, "1", "Unknown EventType " + type, "1"));
}

// ---- PIN vouchers, airtime and bundles, Chat 4 Change ----

QByteArray DemoPeers::answerGetVoucher(const QByteArray& line, const QByteArray& session)
{
    // The elements present decide what is sold: StockId a PIN voucher, DoBundleTopup or
    // PhoneNumber a top-up, SupplierCode Chat 4 Change. They are tried in that order, and the
    // first found wins.
    const QByteArray type = elementText(line, "EventType");
    const QByteArray recon = reconOf(line);
    qint64 reconCents = 0;
    // Checked ahead of the counters, so a request without a usable Recon uses no number. The
    // top-up and Chat 4 Change branches compare their own amount with reconCents.
    if (recon.isEmpty() || !amountOf(attributeText(recon, "amount"), reconCents))
        return FakeVasReply::error(type, "1", "Malformed request: no Recon amount", "1");

    if (hasElement(line, "StockId")) {
        const QByteArray code = elementText(line, "StockId");
        const SwitchProduct* product = productOf(code);
        if (!product)
            return FakeVasReply::error(type, "5", "Unknown product " + code, "5");
        // PIN vouchers have their own counter, raised once the product is known, so refused codes
        // leave no gap.
        const int n = ++m_vouchersSold;
        // The step between PINs keeps them distinct and 16 digits long: n = 1 gives
        // 4000000000007919 and n = 2 gives 4000000000015838.
        const QByteArray pin = QByteArray::number(4000000000000000LL + qint64(n) * 7919).right(16);
        const QByteArray seq = QByteArray::number(n);
        return replyWith(type, session,
                         dataXml({{"ExternalMerchant", "DEMO"},
                                  {"TransRef", QByteArray::number(70000 + n)},
                                  {"Reference", "DEMO-REF-" + seq},
                                  {"ProductName", product->name},
                                  {"PIN", pin},
                                  {"Amount", attributeText(recon, "amount")},
                                  {"Serial", "DEMO-SER-" + seq},
                                  {"Ref", QByteArray::number(500 + n)},
                                  {"Date", now("yyyy/MM/dd hh:mm")},
                                  {"BarCode", ""},
                                  {"Reprint", "false"},
                                  {"Text", "<Header>Dial *100*PIN#||</Header><Body>Valid for 90 days||</Body>"
                                           "<Footer>Demo voucher: not for use||</Footer>"}}) +
                             recon);
    }

    // This counter is shared by top-ups, Chat 4 Change, electricity and bills. Their TransRefs
    // start from 80000, 90000, 50000 and 60000, which keeps the kinds apart up to n = 9999. It is
    // raised before the checks, so a refused sale leaves a gap in the numbers.
    const int n = ++m_switchTrans;
    const QByteArray seq = QByteArray::number(n);
    if (type == "DoBundleTopup" || hasElement(line, "PhoneNumber")) {
        const bool bundle = type == "DoBundleTopup";
        const QByteArray network = elementText(line, "TransType");
        QByteArray phone = elementText(line, "PhoneNumber");
        // Separators go before the check, so 060 000-0000 becomes 0600000000; the pattern wants
        // ten digits starting 06, 07 or 08. The error quotes the number as it was sent.
        phone.replace('-', "").replace(' ', "");
        static const QRegularExpression mobile(QStringLiteral("^0[6-8][0-9]{8}$"));
        if (!mobile.match(QString::fromLatin1(phone)).hasMatch())
            return FakeVasReply::error(type, "3", "Invalid phone number " + elementText(line, "PhoneNumber"), "3");
        qint64 cents = 0;
        QByteArray code = "0", description = network + " airtime";
        if (bundle) {
            const Bundle* b = bundleOf(network, elementText(line, "ProductCode"));
            if (!b)
                return FakeVasReply::error(type, "5", "Unknown product " + elementText(line, "ProductCode"), "5");
            amountOf(b->amount, cents);
            // The price comes from the table, not from the request: VODB100 costs 1200 cents, so a
            // Recon amount of 12 or 12.00 passes and 11.99 is refused with 6.
            if (cents != reconCents)
                return FakeVasReply::error(type, "6", "The amount is not the bundle's price " + QByteArray(b->amount),
                                           "6");
            code = b->code;
            description = b->description;
        } else if (!amountOf(elementText(line, "Amount"), cents) || cents != reconCents) {
            // Airtime has no fixed price, but the Amount element and the Recon must agree to the
            // cent.
            return FakeVasReply::error(type, "2", "Invalid amount", "2");
        }
        return replyWith(
            type, session,
            dataXml({{"TransRef", QByteArray::number(80000 + n)},
                     {"SupplierName", network},
                     {"PhoneNumber", phone},
                     {"Amount", money(cents)},
                     {"Ref", "DEMO-TOPUP-" + seq},
                     {"Date", now("yyyy-MM-dd")},
                     {"Reference", "DEMO-REF-T" + seq},
                     {"ProductCode", code},
                     {"Description", description}}) +
                reconReply(recon, n, cents) +
                dataXml({{"ErrorCode", "0"}, {"ErrorText", ""}, {"AeonErrorCode", "0"}, {"AeonErrorText", ""}}));
    }

    if (hasElement(line, "SupplierCode")) {
        const QByteArray code = elementText(line, "SupplierCode");
        if (!supplierName(code))
            return FakeVasReply::error(type, "5", "Unknown supplier " + code, "5");
        qint64 cents = 0;
        if (!amountOf(elementText(line, "Amount"), cents) || cents != reconCents)
            return FakeVasReply::error(type, "2", "Invalid amount", "2");
        // Same scheme as the voucher PINs with another start and step: n = 4 gives
        // 5000000000024028 and, below, the 13-digit bar code 6009000000004.
        const QByteArray pin = QByteArray::number(5000000000000000LL + qint64(n) * 6007).right(16);
        const QByteArray barCode = QByteArray::number(6009000000000LL + n).right(13);
        return replyWith(
            type, session,
            dataXml({{"Reference", "DEMO-REF-C" + seq},
                     {"TransRef", QByteArray::number(90000 + n)},
                     {"PIN", pin},
                     {"Serial", "DEMO-C4C-" + seq},
                     {"Amount", money(cents)},
                     {"Ref", QByteArray::number(600 + n)},
                     {"Date", now("yyyy-MM-dd")},
                     {"BarCode", barCode},
                     {"Reprint", "false"},
                     {"ExpiryDate",
                      QDateTime::currentDateTime().addDays(90).toString(QStringLiteral("yyyy-MM-dd")).toLatin1()},
                     {"Text", QByteArray("<Header>") + supplierName(code) +
                                  "</Header><Body>Redeem at any Chat 4 Change partner</Body>"
                                  "<Help>Help: 0800 000 000</Help><Footer>Demo voucher: not for use</Footer>"}}) +
                reconReply(recon, n, cents) +
                dataXml({{"ErrorCode", "0"}, {"ErrorText", ""}, {"AeonErrorCode", "0"}, {"AeonErrorText", ""}}));
    }
    return FakeVasReply::error(type, "1", "Malformed request: no StockId, PhoneNumber or SupplierCode", "1");
}

// ---- prepaid electricity ----

QByteArray DemoPeers::answerElectricity(const QByteArray& type, const QByteArray& line, const QByteArray& session)
{
    // A sale takes three calls tied by the TransRef: ConfirmMeter hands it out, GetVoucher issues
    // the token on it, SoldVoucher closes it. Each call takes a new switch number, but the
    // TransRef stays the one from the confirmation.
    const int n = ++m_switchTrans;
    const QByteArray seq = QByteArray::number(n);
    const QByteArray meter = kDemoMeter.toLatin1();
    if (type == "ConfirmMeter") {
        if (elementText(line, "MeterNum") != meter)
            return FakeVasReply::error(type, "3", "Unknown meter " + elementText(line, "MeterNum"), "3");
        const QByteArray transRef = QByteArray::number(50000 + n);
        // Stores the minimum, here 1000 cents, with nothing issued or sold yet. Without this entry
        // the two later calls are refused with 7.
        m_meterSales[transRef] = {qRound64(kDemoMeterMinimum * 100), false, false};
        return replyWith(type, session,
                         dataXml({{"TransRef", transRef},
                                  {"CustomerName", "Lerato Demo"},
                                  {"CustomerAddress", "1 Demo Street, Johannesburg"},
                                  {"CustomerDetails", "<StandNumber>1234</StandNumber><Area>Demo Park</Area>"},
                                  // "Min" is what the meter owes: the demo meter owes nothing; its
                                  // minimum purchase is the stand-in's own rule.
                                  {"Min", money(0)},
                                  {"Utility", "City Power (demo)"}}));
    }
    const QByteArray transRef = elementText(line, "TransRef");
    if (!m_meterSales.contains(transRef))
        return FakeVasReply::error(type, "7", "No meter confirmation " + transRef, "7");
    // A reference, not a copy: the flags set below have to stay in the map for the next call.
    MeterSale& sale = m_meterSales[transRef];
    if (type == "SoldVoucher") {
        // A sale is reported after its token was issued, so a notice without one is refused. A
        // repeated notice is accepted again.
        if (!sale.issued)
            return FakeVasReply::error(type, "7", "No token issued on " + transRef, "7");
        sale.sold = true;
        return replyWith(type, session,
                         dataXml({{"TransRef", transRef}, {"Reference", elementText(line, "Reference")}}));
    }
    qint64 cents = 0;
    if (!amountOf(attributeText(reconOf(line), "amount"), cents))
        return FakeVasReply::error(type, "1", "Malformed request: no Recon amount", "1");
    if (cents < sale.minimumCents)
        return FakeVasReply::error(type, "4", "The amount is below the R " + money(sale.minimumCents) + " minimum",
                                   "4");
    if (sale.issued)
        return FakeVasReply::error(type, "8", "A token was issued on " + transRef + " already", "8");
    // Set after the amount checks, so a refused amount leaves the confirmation open for another
    // try; from here on a second GetVoucher on it gets 8.
    sale.issued = true;
    // The tender is the charge; the token's amount and its VAT (15 % included) make it up.
    const qint64 taxCents = qRound64(cents * 15.0 / 115.0);
    // The price includes VAT, so the full tender is divided: R 100.00 at 2.50 a kWh gives 40.0
    // units.
    const QByteArray units = QByteArray::number(double(cents) / 100.0 / kDemoKwhPrice, 'f', 1);
    // The sum has 19 digits and is padded with a zero in front to 20: n = 1 gives
    // 01000000000000104729.
    const QByteArray token =
        QByteArray::number(1000000000000000000LL + qint64(n) * 104729LL).right(20).rightJustified(20, '0');
    return replyWith(
        type, session,
        dataXml({{"TransRef", transRef},
                 {"Reference", "DEMO-ELEC-" + seq},
                 {"TaxInvoiceNumber", "DEMO-INV-" + seq},
                 {"ReceiptNumber", "DEMO-RCT-" + seq},
                 {"AccountNumber", meter},
                 {"ReceiptHeading", "Prepaid Electricity (demo)"},
                 {"DateTime", now("yyyy-MM-dd hh:mm:ss")},
                 {"Utility", "City Power (demo)"},
                 {"CustMsg", "Demo token: not for use"},
                 {"VatNo", "4000000000"},
                 {"Operator", "DEMO"},
                 {"Processor", "Demo Switch"},
                 {"TenderAmount", money(cents)},
                 {"Meter", "<MeterNum>" + meter +
                               "</MeterNum><Sgc>600123</Sgc><Krn>1</Krn><Ti>01</Ti>"
                               "<Alg>07</Alg><Tt>02</Tt>"},
                 {"Tokens", "<Token><Number>" + token +
                                "</Number><UnitType>kWh</UnitType><Desc>Electricity</Desc>"
                                "<Tariff>Domestic</Tariff><SortOrder>1</SortOrder><Amount>" +
                                money(cents - taxCents) + "</Amount><Tax>" + money(taxCents) + "</Tax><Units>" + units +
                                "</Units><IncludedFreeUnits>0</IncludedFreeUnits></Token>"}}) +
            reconReply(reconOf(line), n, cents));
}

// ---- the bills ----

QByteArray DemoPeers::answerBillLookup(const QByteArray& type, const QByteArray& line, const QByteArray& session)
{
    const QByteArray provider = elementText(line, "providerId");
    const bool syntellFine = type == "SyntellFinePayment";
    const bool sapo = type == "SapoAcountPayment";
    // The events name the account differently; the remaining three send accountNo.
    const QByteArray account = elementText(line, syntellFine ? "noticeNo" : sapo ? "refNo" : "accountNo");
    const DemoBill* bill = billOf(provider, account);
    if (!bill)
        return FakeVasReply::error(type, "3", "No bill for account " + account + " at provider " + provider, "3");
    // What is still due after earlier payments, not the amount in the bill table. The switch
    // number is taken after the bill is found, so an unknown account uses none.
    const qint64 due = m_billDue.value(bill->account);
    const int n = ++m_switchTrans;
    const QByteArray seq = QByteArray::number(n);
    const QByteArray transRef = QByteArray::number(60000 + n);
    const QList<QByteArray> names = QByteArray(bill->holder).split(' ');

    // No hold is stored for a fine, since its confirmation names the notice and the amount itself.
    // A paid fine is still found, but with AmountDue 0.00 and PaymentAllowed false.
    if (syntellFine)
        return replyWith(type, session,
                         dataXml({{"TransRef", transRef},
                                  {"TransactionId", "DEMO-SYN-" + seq},
                                  {"VersionNumber", "1"},
                                  {"MessageId", "DEMO-MSG-" + seq},
                                  {"PartnerId", "DEMO"},
                                  {"ResponseDateTime", now("yyyy-MM-dd hh:mm:ss")},
                                  {"ResultCode", "0"},
                                  {"ResultDescription", due > 0 ? "Fine found" : "Fine paid"},
                                  {"Fine", dataXml({{"AmountDue", money(due)},
                                                    {"ConvenienceFee", "0.00"},
                                                    {"LocalAuthorityName", "City of Tshwane"},
                                                    {"NoticeNumber", bill->account},
                                                    {"OffenceDateTime", "2026-11-02 08:15:00"},
                                                    {"OffenceDescription", "Exceeding the speed limit"},
                                                    {"OffenceLocation", "Church Street, Pretoria"},
                                                    {"OwnerIdNumber", "8001015009087"},
                                                    {"PaymentAllowed", due > 0 ? "true" : "false"},
                                                    {"PaymentNotAllowedReason", due > 0 ? "" : "The fine is paid"},
                                                    {"VehicleRegNumber", "DEMO 123 GP"}})}}));

    // These two send the amount with the look-up, so it is checked now and kept in the hold; the
    // confirmation then pays that amount. The balance does not change yet. With 50000 cents due,
    // 50000 passes and 50001 gets 4.
    if (type == "SyntellAccountPayment" || sapo) {
        qint64 cents = 0;
        if (!amountOf(elementText(line, "amount"), cents))
            return FakeVasReply::error(type, "2", "Invalid amount", "2");
        if (cents > due)
            return FakeVasReply::error(type, "4", "The amount is more than the R " + money(due) + " due", "4");
        if (sapo) {
            m_billHolds[transRef] = {bill->account, cents};
            return replyWith(
                type, session,
                dataXml({{"TransRef", transRef}, {"TransactionID", "DEMO-SAPO-" + seq}, {"RefNo", bill->account}}));
        }
        const QByteArray receipt = "DEMO-RCPT-" + seq;
        // The key must be the value the confirmation sends back: the receipt number here, the
        // TransRef for Sapo above.
        m_billHolds[receipt] = {bill->account, cents};
        return replyWith(type, session,
                         dataXml({{"TransRef", transRef},
                                  {"accountNo", bill->account},
                                  {"amountPaid", money(cents)},
                                  {"paymentFee", "0.00"},
                                  {"ConvenienceFee", "0.00"},
                                  {"receiptNo", receipt},
                                  {"transactionStatus", "Pending"},
                                  {"transactionDateTime", now("yyyy-MM-dd hh:mm:ss")},
                                  {"errorCode", "0"},
                                  {"errorMessage", ""}}));
    }

    if (type == "PayAtAcountPayment") {
        // Provider 167 is the one whose PayAt bill is a fine. As with the Syntell fine, its
        // confirmation carries notice and amount, so no hold is stored.
        const bool fine = bill->providerId == 167;
        const QByteArray transactionId = "DEMO-PAT-" + seq;
        // Zero cents in a hold means the amount comes with the confirmation, as amountDue plus any
        // additionalAmount.
        if (!fine)
            m_billHolds[transactionId] = {bill->account, 0};
        Data d{{"TransRef", transRef},
               {"AcceptAdditional", "N"},
               {"Address", "1 Demo Street, Johannesburg"},
               {"AmountDue", money(due)}};
        if (!fine)
            d << QPair<QByteArray, QByteArray>{"PaymentFee", "0.00"};
        d << Data{
            {"ConvenienceFee", "0.00"},
            {"ContactNumber", "0110000000"},
            {"CustomerMessage", due > 0 ? "Thank you for paying" : "Nothing is due"},
            {"DueDate", QDateTime::currentDateTime().addDays(14).toString(QStringLiteral("yyyy-MM-dd")).toLatin1()},
            {"RegDate", "2024-01-01"},
            {"FirstName", names.value(0)},
            {"LastName", names.value(1)},
            {"IdNumber", "8001015009087"},
            {"Institution", bill->product},
            {"InstitutionCallCenter", "0860000000"},
            {"MessageCode", "0"},
            {"MessageDescription", "Account found"},
            {"PaymentRefNumber", "DEMO-PAYREF-" + seq},
            {"ReceiptMessage", "Paid at a Brevant Demo Store"},
            {"RecieveIDCopy", "N"},
            {"TicketRef", "DEMO-TKT-" + seq},
            {"TransactionConfirm", "Y"},
            {"TransactionId", transactionId},
            {"TransactionStatus", "Open"},
            {"VerifyClientDetails", "N"}};
        if (fine)
            d << QPair<QByteArray, QByteArray>{"ClientDetailAccount",
                                               dataXml({{"HRefNo", "DEMO-H-" + seq}, {"AdditionalField1", "JMPD"}})};
        return replyWith(type, session, dataXml(d));
    }

    // BluBill: the subscriber's bill, confirmed by its TransRef.
    m_billHolds[transRef] = {bill->account, 0};
    return replyWith(type, session,
                     dataXml({{"TransRef", transRef},
                              {"SubscriberID", bill->account},
                              {"SubscriberName", bill->holder},
                              {"Amount", money(due)},
                              {"PaymentStatus", due > 0 ? "Unpaid" : "Paid"},
                              {"RequestID", "DEMO-REQ-" + seq},
                              {"AcceptPartialPayment", "N"},
                              {"IsBillReversalSupported", "N"},
                              {"Param1", ""}}));
}

QByteArray DemoPeers::answerBillConfirm(const QByteArray& type, const QByteArray& line, const QByteArray& session)
{
    // Acknowledges the notice by echoing it; it moves no money and is not matched against a
    // payment.
    if (type == "Printed") {
        const QByteArray transRef = elementText(line, "TransRef");
        if (transRef.isEmpty())
            return FakeVasReply::error(type, "1", "Malformed request: no TransRef", "1");
        return replyWith(type, session,
                         dataXml({{"TransRef", transRef}, {"Reference", elementText(line, "Reference")}}));
    }
    const QByteArray provider = elementText(line, "providerId");
    // What the confirmation pays: a held look-up, or the fine and the amount it names.
    QByteArray holdKey;
    // Two ways lead on: a fine sets bill directly, while the other confirmations set holdKey and
    // leave bill null until the hold is looked up.
    const DemoBill* bill = nullptr;
    qint64 cents = 0;
    if (type == "SapoConfirm") {
        holdKey = elementText(line, "TransRef");
    } else if (provider == "170") {
        holdKey = elementText(line, "receiptNo");
    } else if (provider == "166" || provider == "198") {
        // The key is the one the look-up stored: the TransactionId from PayAtAcountPayment or the
        // TransRef from GetSubscriberBillInfo.
        holdKey = elementText(line, "trxId");
        if (!amountOf(elementText(line, "amountDue"), cents))
            return FakeVasReply::error(type, "2", "Invalid amount", "2");
        // Optional: a missing, zero or unreadable additionalAmount adds nothing. An amountDue of
        // 100.00 with 5.00 extra makes 10500 cents.
        qint64 extra = 0;
        if (amountOf(elementText(line, "additionalAmount"), extra))
            cents += extra;
    } else if (provider == "171" || provider == "167") {
        bill = billOf(provider, elementText(line, "noticeNo"));
        if (!bill)
            return FakeVasReply::error(type, "3", "No fine with notice " + elementText(line, "noticeNo"), "3");
        if (!amountOf(elementText(line, "amount"), cents))
            return FakeVasReply::error(type, "2", "Invalid amount", "2");
    } else {
        return FakeVasReply::error(type, "3", "Unknown provider " + provider, "3");
    }
    if (!bill) {
        if (!m_billHolds.contains(holdKey))
            return FakeVasReply::error(type, "7", "No open look-up " + holdKey + " (already confirmed?)", "7");
        // The account in the hold came from a row of kDemoBills, so the loop finds its bill again
        // and bill is set from here on.
        const BillHold hold = m_billHolds.value(holdKey);
        for (const DemoBill& b : kDemoBills)
            if (hold.account == b.account)
                bill = &b;
        // An amount fixed at the look-up replaces whatever was read above; at zero the amount sent
        // with the confirmation stands.
        if (hold.cents > 0)
            cents = hold.cents;
    }
    // Read again, because another confirmation may have paid since the look-up. With 50000 due and
    // two holds of 30000, the first leaves 20000 and the second is refused with 4.
    const qint64 due = m_billDue.value(bill->account);
    if (due <= 0)
        return FakeVasReply::error(type, "8", "Nothing is due on account " + QByteArray(bill->account), "8");
    if (cents <= 0 || cents > due)
        return FakeVasReply::error(type, "4", "The amount is not within the R " + money(due) + " due", "4");
    // The balance changes after the last check, so a refused confirmation leaves both hold and
    // balance as they were. Removing the hold is what makes a repeated confirmation end in 7. For
    // a fine holdKey is empty and nothing is removed.
    m_billHolds.remove(holdKey);
    m_billDue[bill->account] = due - cents;

    const int n = ++m_switchTrans;
    const QByteArray seq = QByteArray::number(n);
    Data d{{"TransRef", QByteArray::number(60000 + n)}, {"Reference", "DEMO-BILL-" + seq}};
    // A confirmation that matches none of the providers below carries the TransRef and Reference
    // alone.
    if (provider == "171" || provider == "167")
        d << Data{{"ResultCode", "0"}, {"ResultDescription", "Payment of R " + money(cents) + " received"}};
    else if (provider == "166")
        d << QPair<QByteArray, QByteArray>{"ConfirmPaymentResponse",
                                           dataXml({{"EventCode", "0"}, {"EventDescription", "Payment received"}})};
    else if (provider == "198")
        d << QPair<QByteArray, QByteArray>{"ConfirmPaymentResponse",
                                           dataXml({{"ReplyCode", "00"},
                                                    {"MerchantMessage", "Payment received"},
                                                    {"CustomerMessage", "Thank you, your account is paid"},
                                                    {"BISRefMessage", "DEMO-BIS-" + seq},
                                                    {"CallCenter", "0860000000"},
                                                    {"TransID", "DEMO-BLU-" + seq},
                                                    {"Shift", "1"},
                                                    {"TransSeq", seq}})};
    return replyWith(type, session, dataXml(d));
}

} // namespace till::demopeers
