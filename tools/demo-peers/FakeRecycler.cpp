/*
 * Plays a cash recycler that speaks SOAP over FakeHttpPeer. For each request, answer() takes the
 * operation from the SOAPAction header, refuses unknown names and over-nested bodies, then lets
 * reply() change the simulated device and build the envelope. A queued fault then alters or
 * withholds that answer, and for most faults the device state is put back. Amounts are in cents;
 * stock is what payouts draw on, inserted is the customer's money and cassette is kept apart from
 * both. Tests steer it through these shared fields, the state presets and the per-operation
 * results and faults.
 */
#include "demo-peers/FakeRecycler.h"

#include "core/SysFuncGlobal.h"

#include "core/XmlLimits.h"

#include <QDomDocument>

#include <algorithm>
#include <zlib.h>

namespace till::test {

namespace {

QString localName(const QDomNode& n)
{
    // A node parsed without namespace handling has no local name, so the prefix is cut from its
    // node name: "n:Body" gives "Body".
    return n.localName().isEmpty() ? n.nodeName().section(QLatin1Char(':'), -1) : n.localName();
}

// Looks at direct children only. A missing one gives a null element, whose own children, text and
// attributes are empty, so callers chain lookups without checks.
QDomElement child(const QDomElement& parent, const QString& name)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (localName(e) == name)
            return e;
    return {};
}

// The request element of a posted envelope.
QDomElement requestElement(const QDomDocument& doc)
{
    return child(doc.documentElement(), QStringLiteral("Body")).firstChildElement();
}

QList<FakeRecycler::Cash> denominationsOf(const QDomElement& cash)
{
    QList<FakeRecycler::Cash> out;
    for (QDomElement d = cash.firstChildElement(); !d.isNull(); d = d.nextSiblingElement())
        if (localName(d) == QLatin1String("Denomination"))
            out.append({d.attribute(QStringLiteral("fv")).toInt(), child(d, QStringLiteral("Piece")).text().toInt()});
    return out;
}

// Keeps one entry per face value by merging pieces into an existing one.
void add(QList<FakeRecycler::Cash>& into, const FakeRecycler::Cash& c)
{
    for (FakeRecycler::Cash& have : into)
        if (have.fv == c.fv) {
            have.pieces += c.pieces;
            return;
        }
    into.append(c);
}

} // namespace

QByteArray fakeGzip(const QByteArray& data)
{
    z_stream z{};
    // 15 is the largest window; adding 16 makes zlib write a gzip wrapper instead of its own.
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() gives room for the worst case, so a single deflate() call with Z_FINISH can
    // complete the stream.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer from its worst-case size to the bytes actually written.
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

FakeRecycler::FakeRecycler()
{
    schemaNamespace = Glob().CashRecyclerSchemaNamespace;
    // Opening stock is 43800 cents: 35000 in notes and 8800 in coins. The cassette's 70000 cents
    // are never used by dispense().
    stock = {{5000, 4}, {2000, 5}, {1000, 5}, {500, 10}, {200, 10}, {100, 10}, {50, 10}, {20, 10}, {10, 10}};
    cassette = {{20000, 2}, {10000, 3}};
    // The answer is worked out while the request is handled and put ahead of anything already
    // queued in the peer.
    peer.onRequest = [this](const FakeHttpRequest& r) { peer.answers.prepend(answer(r)); };
}

bool FakeRecycler::listenHttps() { return peer.listenHttps(); }
bool FakeRecycler::listenHttp(quint16 port) { return peer.listenHttp(port); }
QString FakeRecycler::address() const { return peer.baseUrl() + QStringLiteral("axis2/services/BrueBoxService"); }

void FakeRecycler::setState(State state)
{
    // Each state starts by lifting the refusal, and only the jam and the open door set it again.
    // Stock removed by OutOfCoins is not restored by a later state.
    refusePayouts = false;
    switch (state) {
    case State::Idle:
        statusCode = 1;
        break;
    case State::Counting:
        statusCode = 4;
        break;
    case State::CashIn:
        statusCode = 3;
        break;
    case State::ChangePaid:
        statusCode = 7;
        break;
    case State::Jammed:
        statusCode = 13;
        refusePayouts = true;
        break;
    case State::DoorOpen:
        statusCode = 18;
        refusePayouts = true;
        break;
    case State::OutOfCoins:
        statusCode = 1;
        // Face values up to 500 are the coins, the same split cashElement() uses for devid. Their
        // entries are removed, not set to zero, so the inventory stops listing them.
        stock.erase(std::remove_if(stock.begin(), stock.end(), [](const Cash& c) { return c.fv <= 500; }), stock.end());
        break;
    case State::Resetting:
        statusCode = 8;
        break;
    }
}

QStringList FakeRecycler::operations() const
{
    QStringList out;
    for (const FakeHttpRequest& r : peer.requests) {
        QByteArray action = r.header("SOAPAction");
        // The header value may come in quotes. The size test keeps a lone quote character, which
        // both starts and ends with one, from counting as a quoted name.
        if (action.startsWith('"') && action.endsWith('"') && action.size() >= 2)
            action = action.mid(1, action.size() - 2);
        // One entry goes out per request, even when the header is absent, because bodies() uses
        // the same index for both lists.
        out << QString::fromUtf8(action);
    }
    return out;
}

QList<QByteArray> FakeRecycler::bodies(const QString& operation) const
{
    QList<QByteArray> out;
    const QStringList ops = operations();
    for (int i = 0; i < ops.size(); ++i)
        if (ops[i] == operation)
            out << peer.requests[i].body;
    return out;
}

qint64 FakeRecycler::totalOf(const QList<Cash>& cash)
{
    qint64 total = 0;
    // Widening before the multiplication keeps a large amount from overflowing int.
    for (const Cash& c : cash)
        total += qint64(c.fv) * c.pieces;
    return total;
}

QByteArray FakeRecycler::q(const char* name) const
{
    return prefix.isEmpty() ? QByteArray(name) : prefix.toUtf8() + ':' + name;
}

QByteArray FakeRecycler::envelope(const QString& responseElement, int result, const QByteArray& members) const
{
    const QByteArray element = q(responseElement.toUtf8().constData());
    // Without a prefix the default namespace also covers elements written without q(), such as
    // Cash and Denomination; with a prefix those are in no namespace.
    const QByteArray ns = prefix.isEmpty() ? "xmlns=\"" + schemaNamespace.toUtf8() + "\""
                                           : "xmlns:" + prefix.toUtf8() + "=\"" + schemaNamespace.toUtf8() + "\"";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soapenv:Envelope "
           "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<soapenv:Body><" +
           element + ' ' + ns + " result=\"" + QByteArray::number(result) + "\">" + members + "</" + element +
           "></soapenv:Body></soapenv:Envelope>";
}

QByteArray FakeRecycler::header() const
{
    // The user name is escaped because it is placed into markup; Id and SeqNo are constant.
    return '<' + q("Id") + ">1</" + q("Id") + "><" + q("SeqNo") + ">1</" + q("SeqNo") + "><" + q("User") + '>' +
           user.toHtmlEscaped().toUtf8() + "</" + q("User") + '>';
}

QByteArray FakeRecycler::cashElement(int type, const QList<Cash>& cash, bool levels) const
{
    // The level a denomination's pieces give: empty, near empty, exist, near full, full.
    const auto level = [](int pieces) {
        // 4 pieces give 1, 5 to 79 give 2, 80 to 99 give 3, and 100 or more give 4.
        return pieces <= 0 ? 0 : pieces < 5 ? 1 : pieces < 80 ? 2 : pieces < 100 ? 3 : 4;
    };
    QByteArray out = "<Cash type=\"" + QByteArray::number(type) + "\">";
    // devid 1 carries face values above 500 and devid 2 the rest. Status is 0 unless the caller
    // asks for levels.
    for (const Cash& c : cash)
        out += "<Denomination cc=\"ZAR\" fv=\"" + QByteArray::number(c.fv) + "\" rev=\"0\" devid=\"" +
               (c.fv > 500 ? "1" : "2") + "\"><" + q("Piece") + '>' + QByteArray::number(c.pieces) + "</" + q("Piece") +
               "><" + q("Status") + '>' + QByteArray::number(levels ? level(c.pieces) : 0) + "</" + q("Status") +
               "></Denomination>";
    return out + "</Cash>";
}

QByteArray FakeRecycler::statusElement() const
{
    // Both devices report the same code as the machine as a whole.
    return "<Status><" + q("Code") + '>' + QByteArray::number(statusCode) + "</" + q("Code") +
           "><DevStatus devid=\"1\" val=\"0\" st=\"" + QByteArray::number(statusCode) +
           "\"/><DevStatus devid=\"2\" val=\"0\" st=\"" + QByteArray::number(statusCode) + "\"/></Status>";
}

// Pays from the largest face value down, taking as many of each as fit and are held. From the
// opening stock, 25000 becomes 4 of 5000, 2 of 2000 and 1 of 1000. Unless the amount comes out
// exactly, it returns false with paid empty and the stock and counters untouched.
bool FakeRecycler::dispense(qint64 cents, QList<Cash>& paid)
{
    // The work is done on a copy, which replaces the stock only once the whole amount is covered.
    QList<Cash> left = stock;
    // add() appends new face values at the end, so the stock cannot be relied on to be in
    // descending order.
    std::sort(left.begin(), left.end(), [](const Cash& a, const Cash& b) { return a.fv > b.fv; });
    qint64 remaining = cents;
    for (Cash& c : left) {
        const int n = int(std::min<qint64>(c.pieces, remaining / c.fv));
        if (n <= 0)
            continue;
        c.pieces -= n;
        remaining -= qint64(n) * c.fv;
        paid.append({c.fv, n});
    }
    if (remaining != 0) {
        paid.clear();
        return false;
    }
    stock = left;
    dispensedCents += cents;
    ++payouts;
    return true;
}

// Carries out one operation on the device state and returns its envelope. It changes state even
// when a fault is due; answer() undoes that afterwards.
QByteArray FakeRecycler::reply(const QString& operation, const QByteArray& body)
{
    QDomDocument doc;
    // Namespace processing is switched on so that elements have the local names child() compares.
    doc.setContent(body, true);
    const QDomElement request = requestElement(doc);
    const int option = child(request, QStringLiteral("Option")).attribute(QStringLiteral("type")).toInt();
    // "ChangeOperation" is answered by "ChangeResponse"; GetStatus lacks the word "Operation", so
    // its element is named separately.
    QString element = operation;
    element.replace(QStringLiteral("Operation"), QStringLiteral("Response"));
    if (operation == QLatin1String("GetStatus"))
        element = QStringLiteral("StatusResponse");
    // A result set by the test, even 0, is reported as it stands; for change, cashout and
    // one-machine collection it also skips the payout or stock check.
    const bool scripted = results.contains(operation);
    int result = results.value(operation, 0);
    QByteArray members = header();

    if (operation == QLatin1String("OpenOperation")) {
        members += '<' + q("SessionID") + '>' + sessionId.toUtf8() + "</" + q("SessionID") + '>';
    } else if (operation == QLatin1String("GetStatus")) {
        // While an intake runs every cash poll counts what arrived since.
        if ((statusCode == 3 || statusCode == 4) && !arriving.isEmpty() && option == 1) {
            // One entry of arriving is taken per poll, so two entries need two polls with option 1
            // before all the money shows.
            add(inserted, arriving.takeFirst());
            statusCode = 4;
        }
        members += statusElement();
        if (option == 1)
            members += cashElement(1, inserted);
    } else if (operation == QLatin1String("InventoryOperation")) {
        if (oneMachine) {
            // What it holds is what it pays from.
            members += cashElement(3, stock) + cashElement(4, stock, true);
        } else {
            // Type 4 lists what can be paid out and type 3 the cassette.
            members += cashElement(4, stock) + cashElement(3, cassette);
        }
        members += "<CashUnits devid=\"1\"><CashUnit unitno=\"4056\" st=\"0\" nf=\"0\" ne=\"0\" max=\"500\">";
        for (const Cash& c : cassette)
            members += "<Denomination cc=\"ZAR\" fv=\"" + QByteArray::number(c.fv) + "\" rev=\"0\" devid=\"1\"><" +
                       q("Piece") + '>' + QByteArray::number(c.pieces) + "</" + q("Piece") + "><" + q("Status") +
                       ">0</" + q("Status") + "></Denomination>";
        members += "</CashUnit></CashUnits><CashUnits devid=\"2\"><CashUnit unitno=\"4084\" st=\"0\" nf=\"0\" ne=\"0\" "
                   "max=\"900\"/></CashUnits>";
    } else if (operation == QLatin1String("ResetOperation")) {
        statusCode = statusCodeAfterReset;
        // Assigned rather than appended, so this reply leaves out the Id, SeqNo and User elements.
        members = statusElement();
    } else if (operation == QLatin1String("ChangeOperation")) {
        const double amount = child(request, QStringLiteral("Amount")).text().toDouble();
        // A negative amount is a plain payout: -2000 pays 2000. Otherwise it is the price, and the
        // change is what was inserted less that: 5000 inserted for 3770 gives 1230, and too little
        // inserted gives 0.
        const qint64 cents = amount < 0 ? qint64(-amount) : std::max<qint64>(0, totalOf(inserted) - qint64(amount));
        QList<Cash> paid;
        if (!scripted) {
            // A refusing device answers 100 even when no change is due; 10 means the stock cannot
            // make the amount. Zero change succeeds without counting as a payout.
            if (refusePayouts)
                result = 100;
            else if (cents > 0 && !dispense(cents, paid))
                result = 10;
        }
        // After any other result the inserted money stays, so a later ChangeOperation still
        // reckons with it.
        if (result == 0 || result == 1)
            inserted.clear();
        members += '<' + q("Amount") + '>' + QByteArray::number(cents) + "</" + q("Amount") + "><" +
                   q("ManualDeposit") + ">0</" + q("ManualDeposit") + '>' + statusElement() + cashElement(2, paid);
    } else if (operation == QLatin1String("StartCashinOperation")) {
        statusCode = 3;
    } else if (operation == QLatin1String("EndCashinOperation")) {
        // The money joins the stock but also remains in inserted, so a ChangeOperation that
        // follows can still work out change from it.
        for (const Cash& c : inserted)
            add(stock, c);
        members += '<' + q("ManualDeposit") + ">0</" + q("ManualDeposit") + '>' + cashElement(1, inserted);
        statusCode = 1;
    } else if (operation == QLatin1String("CashinCancelOperation")) {
        // The reply must be built before inserted is cleared, as it lists the money of the
        // cancelled intake.
        members += '<' + q("ManualDeposit") + ">0</" + q("ManualDeposit") + '>' + cashElement(1, inserted);
        inserted.clear();
        statusCode = 1;
    } else if (operation == QLatin1String("RefreshSalesTotalOperation")) {
        // The new figure replaces the old total; nothing is added up here.
        salesTotal = qint64(child(request, QStringLiteral("Amount")).text().toDouble());
    } else if (operation == QLatin1String("CollectOperation")) {
        const QList<Cash> asked = denominationsOf(child(request, QStringLiteral("Cash")));
        // Stays true for separate machines and for scripted results: the asked cash then counts as
        // collected without a stock check.
        bool held = true;
        if (oneMachine && !scripted) {
            QList<Cash> left = stock;
            for (const Cash& c : asked)
                for (Cash& have : left)
                    if (have.fv == c.fv)
                        have.pieces -= c.pieces;
            // Subtraction may leave a copy's entry negative, which marks a shortage: 12 asked of
            // 10 held leaves -2. A face value not in stock at all fails too, and one shortage
            // refuses the whole collection.
            for (const Cash& c : asked)
                held = held && std::any_of(left.begin(), left.end(),
                                           [&](const Cash& h) { return h.fv == c.fv && h.pieces >= 0; });
            if (held)
                stock = left;
            else
                result = 10;
        }
        if (held)
            for (const Cash& c : asked)
                add(collected, c);
        members += cashElement(5, held ? asked : QList<Cash>{});
    } else if (operation == QLatin1String("CashoutOperation")) {
        QList<Cash> paid;
        // Only the total of the asked cash counts, and dispense() picks the pieces: 2 of 500 are
        // paid as 1 of 1000 from the opening stock. The refusal is tested first, so a blocked
        // device pays nothing.
        if (!scripted &&
            (refusePayouts || !dispense(totalOf(denominationsOf(child(request, QStringLiteral("Cash")))), paid)))
            result = refusePayouts ? 100 : 6;
        members += cashElement(2, paid);
    } else if (operation == QLatin1String("PowerControlOperation")) {
        members += "<Option type=\"" + QByteArray::number(option) + "\"/>";
    } else if (operation == QLatin1String("EndReplenishmentFromEntranceOperation")) {
        // These are constant figures, 11500 cents in all, and the stock does not change.
        members += '<' + q("ManualDeposit") + ">0</" + q("ManualDeposit") +
                   "><DepositCurrency><Currency type=\"1\" cc=\"ZAR\" fv=\"5000\" piece=\"2\"/>"
                   "<Currency type=\"2\" cc=\"ZAR\" fv=\"500\" piece=\"3\"/></DepositCurrency>" +
                   cashElement(1, {{5000, 2}, {500, 3}});
    } else if (operation == QLatin1String("ReplenishmentFromEntranceCancelOperation")) {
        members += '<' + q("ManualDeposit") + ">0</" + q("ManualDeposit") + '>' + cashElement(1, {});
    }
    return envelope(element, result, members);
}

// Handles one request from header to finished answer. The two early refusals come before the
// test's hook and the fault queue, so they neither touch the device nor use up a queued fault.
FakeHttpAnswer FakeRecycler::answer(const FakeHttpRequest& request)
{
    QByteArray action = request.header("SOAPAction");
    if (action.size() >= 2 && action.startsWith('"') && action.endsWith('"'))
        action = action.mid(1, action.size() - 2);
    const QString operation = QString::fromUtf8(action);
    // An empty list of known operations accepts every name.
    if (!knownOperations.isEmpty() && !knownOperations.contains(operation)) {
        FakeHttpAnswer a = FakeHttpAnswer::json(
            "<?xml version=\"1.0\"?><soapenv:Envelope "
            "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>"
            "<soapenv:Fault><faultcode>soapenv:Client</faultcode><faultstring>Unknown operation: " +
                operation.toHtmlEscaped().toUtf8() + "</faultstring></soapenv:Fault></soapenv:Body></soapenv:Envelope>",
            500, "Internal Server Error");
        a.contentType = "text/xml; charset=utf-8";
        return a;
    }
    // A request nested deeper than any of the till's is refused before a tree is built of it.
    if (const QString deep = sfg_XmlShapeFault(request.body, QStringLiteral("The till"), request.body.size());
        !deep.isEmpty()) {
        FakeHttpAnswer a = FakeHttpAnswer::json(
            "<?xml version=\"1.0\"?><soapenv:Envelope "
            "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>"
            "<soapenv:Fault><faultcode>soapenv:Client</faultcode><faultstring>" +
                deep.toHtmlEscaped().toUtf8() + "</faultstring></soapenv:Fault></soapenv:Body></soapenv:Envelope>",
            500, "Internal Server Error");
        a.contentType = "text/xml; charset=utf-8";
        return a;
    }
    // The hook runs before the fault is taken and the state is saved, so a fault it queues applies
    // to this request and state it changes survives the rollback.
    if (onOperation)
        onOperation(operation, request);
    QList<Fault>& queued = faults[operation];
    const bool faulted = !queued.isEmpty();
    // The SoapFault given when nothing is queued is only a filler, as faulted is checked before it
    // is used.
    const Fault fault = faulted ? queued.takeFirst() : Fault::SoapFault;
    // Only a payout that dispenses before it drops, and a coded reply, leave the device changed.
    const QList<Cash> stockBefore = stock, insertedBefore = inserted, arrivingBefore = arriving,
                      collectedBefore = collected, cassetteBefore = cassette;
    const int codeBefore = statusCode, payoutsBefore = payouts;
    const qint64 dispensedBefore = dispensedCents, salesBefore = salesTotal;
    // The real reply is built even when a fault is due, because several faults send a damaged form
    // of it.
    const QByteArray body = reply(operation, request.body);
    // DispenseThenDrop keeps the payout although the client hears nothing, and Gzip is an ordinary
    // success in compressed form. The others must look as if the operation never ran.
    if (faulted && fault != Fault::DispenseThenDrop && fault != Fault::Gzip) {
        stock = stockBefore;
        inserted = insertedBefore;
        arriving = arrivingBefore;
        collected = collectedBefore;
        cassette = cassetteBefore;
        statusCode = codeBefore;
        payouts = payoutsBefore;
        dispensedCents = dispensedBefore;
        salesTotal = salesBefore;
    }
    FakeHttpAnswer a = FakeHttpAnswer::json(body);
    a.contentType = "text/xml; charset=utf-8";
    if (!faulted)
        return a;
    switch (fault) {
    case Fault::SoapFault:
        a.status = 500;
        a.statusText = "Internal Server Error";
        a.body =
            "<?xml version=\"1.0\"?><soapenv:Envelope "
            "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>"
            "<soapenv:Fault><faultcode>soapenv:Server</faultcode><faultstring>Device busy</faultstring></soapenv:Fault>"
            "</soapenv:Body></soapenv:Envelope>";
        return a;
    case Fault::Http500:
        a.status = 500;
        a.statusText = "Internal Server Error";
        a.contentType = "text/html";
        a.body = "<html><body>Internal error</body></html>";
        return a;
    case Fault::Silence:
        return FakeHttpAnswer::silence();
    case Fault::Cut:
        return FakeHttpAnswer::cut(body.left(body.size() / 2));
    case Fault::Close:
    case Fault::DispenseThenDrop:
        return FakeHttpAnswer::close();
    case Fault::Malformed:
        // The two closing envelope tags take 34 bytes, so cutting 40 also breaks the response
        // element's end tag: a full HTTP reply with unfinished XML.
        a.body = body.left(body.size() - 40);
        return a;
    case Fault::Oversized:
        a.body = body;
        // Two MiB of spaces before the closing Body tag keep the XML well formed, so only its size
        // is out of order.
        a.body.insert(a.body.indexOf("</soapenv:Body>"), QByteArray(2 * 1024 * 1024, ' '));
        return a;
    case Fault::WrongType:
        // result="0" becomes result="zero0", which no longer reads as a number.
        a.body.replace("result=\"", "result=\"zero");
        return a;
    case Fault::Gzip:
        a.body = fakeGzip(body);
        a.headers = {{"Content-Encoding", "gzip"}};
        return a;
    case Fault::OtherOperation:
        // A well-formed success that names another operation; CloseOperation gets OpenResponse so
        // that the mismatch holds there too.
        a.body = envelope(operation == QLatin1String("CloseOperation") ? QStringLiteral("OpenResponse")
                                                                       : QStringLiteral("CloseResponse"),
                          0, header());
        return a;
    }
    return a;
}

} // namespace till::test
