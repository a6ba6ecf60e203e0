/*
 * Builds the login request for a web voucher portal, reads a JSON transaction response, and ties
 * the voucher to a stock item and an audit entry. The steps share the record r: ReadMessage fills
 * it from the message and its decoded print text, VerifyVoucherCode adds the stock and link codes,
 * and BuildAudit reads the result, so they need that order. GetStockData works on the shared
 * current document instead. Free functions do the form encoding, JSON reading, print-text parsing
 * and masking for the log.
 */
#include "vas/bills/WebPortal.h"

#include "core/DataUTIL.h"
#include "core/HttpTransport.h"
#include "core/SqlBatch.h"
#include "core/SysAudit.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "stock/GetStockData.h"

#include <QJsonDocument>
#include <QSqlRecord>
#include <QRegularExpression>
#include <QUrl>

namespace till {

namespace {

const QString kSys = QStringLiteral("SYS");

// The printer commands a print text carries that ParsePrintString removes; the last is the
// EAN-13 bar code's.
const QStringList& printerCommands()
{
    // Built from character codes because several sequences contain a zero, which would end a plain
    // string literal early. The bar code command must stay last, since ExtractBarcode takes it
    // with last().
    static const QStringList commands = [] {
        const auto sequence = [](std::initializer_list<char16_t> codes) {
            QString s;
            for (const char16_t c : codes)
                s += QChar(c);
            return s;
        };
        return QStringList{sequence({0x1b, '@'}),       sequence({0x1b, '!', 0x10}), sequence({0x1b, '!', 0x00}),
                           sequence({0x1b, 'E', 0x01}), sequence({0x1b, 'E', 0x00}), sequence({0x1b, 'a', 0x01}),
                           sequence({0x1b, 'a', 0x00}), sequence({0x1d, 'H', 0x02}), sequence({0x1d, 'h', 0x60}),
                           sequence({0x1d, 'w', 0x03}), sequence({0x1d, 'k', 0x02})};
    }();
    return commands;
}

// Blanks and control characters off both ends.
QString trimControls(const QString& text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && text.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && text.at(to - 1).unicode() <= 0x20)
        --to;
    return text.mid(from, to - from);
}

// The print text's lines without their printer commands, trimmed.
QStringList cleanLines(const QString& decoded)
{
    QString text = decoded;
    // Gives bare line feeds the ending that the split looks for. Text that already had "\r\n" gets
    // "\r\r\n", so "A\r\nB" splits into "A\r" and "B"; trimControls takes off the stray carriage
    // return.
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    QStringList lines = text.split(QLatin1String("\r\n"));
    for (QString& line : lines) {
        for (const QString& command : printerCommands())
            line.remove(command);
        line = trimControls(line);
    }
    return lines;
}

// Later colons stay in the value: "Serial : AB:12" gives "AB:12". A line without a colon gives an
// empty string.
QString afterFirstColon(const QString& line)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : line.mid(colon + 1).trimmed();
}

const QString kVerifyDefault =
    QStringLiteral("SELECT StockCode, LinkCode, StockType FROM STKMaster WHERE CO = ? AND Branch = ? AND StockCode = ? "
                   "AND LinkCode = ? AND StockType IN (?, ?) ORDER BY RecID LIMIT 1");
// LIMIT 2 is enough to tell one match from several: VerifyVoucherCode takes the item only when
// exactly one row comes back.
const QString kVoucherByBoth = QStringLiteral("SELECT StockCode, LinkCode FROM STKMaster WHERE CO = ? AND Branch = ? "
                                              "AND Barcode = ? AND SuppCode = ? ORDER BY RecID LIMIT 2");
const QString kVoucherByBarcode = QStringLiteral(
    "SELECT StockCode, LinkCode FROM STKMaster WHERE CO = ? AND Branch = ? AND Barcode = ? ORDER BY RecID LIMIT 2");
const QString kVoucherBySuppCode = QStringLiteral(
    "SELECT StockCode, LinkCode FROM STKMaster WHERE CO = ? AND Branch = ? AND SuppCode = ? ORDER BY RecID LIMIT 2");
const QString kStockReadFailed = QStringLiteral("[%1.%2] SQL Error reading object \"STKMaster\". Reason: %3");
const QString kStockItemRead =
    QStringLiteral("SELECT * FROM STKMaster WHERE CO = ? AND Branch = ? AND StockCode = ? AND LinkCode = ? "
                   "AND StockType IN (?, ?) ORDER BY RecID LIMIT 1");
const QString kStockItemMissing = QStringLiteral("[%1.GetStockData] Default Stock Item \"%2\" was NOT FOUND.");
const QString kStockNotFound = QStringLiteral("Stock code \"%1\" was not found as an \"M\" or \"X\" item.");

const QRegularExpression& printStringMember()
{
    // The member's string up to its closing quote, or to the end of a cut text.
    static const QRegularExpression re(QStringLiteral(R"(("PrintString"\s*:\s*")(?:[^"\\]|\\.)*("?))"));
    return re;
}

} // namespace

// Works on UTF-8 bytes, so one character can give several escapes: "é" becomes "%C3%A9". For "&",
// 0x26, the high half picks "2" and the low half "6" from the hex table, giving "%26".
QByteArray swp_FormEncode(const QString& text)
{
    QByteArray out;
    const QByteArray bytes = text.toUtf8();
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative, and c >> 4 would index
        // before the hex table.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '*') {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

// Encoding comes before the = and & are put in, so those characters inside a value are not taken
// for separators: A with "1 2" and B with "x&y" give "A=1+2&B=x%26y".
QByteArray swp_FormBody(const QList<QPair<QString, QString>>& fields)
{
    QByteArrayList parts;
    for (const auto& field : fields)
        parts << swp_FormEncode(field.first) + '=' + swp_FormEncode(field.second);
    return parts.join('&');
}

// The first check that fails sets reason: blank, malformed, then plain http. http passes only for
// a loopback host, because the login body carries the password and http would send it unencrypted
// over the network. Success empties reason, so no old text lingers.
bool swp_PortalAddressAllowed(const QString& url, QString& reason)
{
    const QString text = url.trimmed();
    if (text.isEmpty()) {
        reason = kPortalAddressBlank;
        return false;
    }
    const QUrl parsed(text, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        reason = kPortalAddressMalformed.arg(text);
        return false;
    }
    if (scheme == QLatin1String("http") && !sfg_IsLoopbackHost(parsed.host())) {
        reason = kPortalAddressRefused.arg(text);
        return false;
    }
    reason.clear();
    return true;
}

// The address is trimmed but not checked here; swp_PortalAddressAllowed does that. The body holds
// the password encoded but not masked, so it does not belong in the log.
TPortalLogin swp_PortalLogin()
{
    const SysGlobals& g = Glob();
    TPortalLogin login;
    login.url = sfg_GetTillParam(kSys, 152).trimmed();
    login.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    login.body = swp_FormBody({{QStringLiteral("USERNAME"), sfg_GetTillParam(kSys, 148)},
                               {QStringLiteral("PASSWORD"), sfg_GetTillParam(kSys, 149)},
                               {QStringLiteral("OPERATORNAME"), g.SessionCashierName},
                               {QStringLiteral("ISOPERATORADMIN"), sfg_GetTillParam(kSys, 183)},
                               {QStringLiteral("TILLNAME"), QString::number(g.SessionCashupNo)},
                               {QStringLiteral("PRINTERWIDTH"), sfg_GetTillParam(kSys, 150)},
                               {QStringLiteral("CLIENTTYPE"), sfg_GetTillParam(kSys, 151)}});
    return login;
}

// Tells a missing member from one of the wrong type, though both return false: absent or null
// leaves the default, any other non-number leaves 0. With a default of 5, {} gives 5 and
// {"Cost":"12"} gives 0.
bool GetJSONFloat(const QJsonObject& object, const QString& name, double defaultValue, double& value)
{
    const QJsonValue v = object.value(name);
    value = defaultValue;
    if (v.isUndefined() || v.isNull())
        return false;
    value = v.isDouble() ? v.toDouble() : 0;
    return v.isDouble();
}

bool GetJSONBoolean(const QJsonObject& object, const QString& name, bool defaultValue, bool& value)
{
    const QJsonValue v = object.value(name);
    value = defaultValue;
    if (v.isUndefined() || v.isNull())
        return false;
    value = v.isBool() && v.toBool();
    return v.isBool();
}

// A number or object under the name gives an empty string, not its text and not the default.
bool GetJSONString(const QJsonObject& object, const QString& name, const QString& defaultValue, QString& value)
{
    const QJsonValue v = object.value(name);
    value = defaultValue;
    if (v.isUndefined() || v.isNull())
        return false;
    value = v.isString() ? v.toString() : QString();
    return v.isString();
}

// One character outside the base64 alphabet fails the whole text instead of being skipped. Failure
// gives an empty string, which callers cannot tell from an empty print text.
QString swp_DecodePrintString(const QString& base64)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? QString::fromUtf8(*decoded) : QString();
}

// The last matching line wins. Lines that also carry a date, cashier, host or price label are
// passed over, since what follows their first colon need not be the serial number: "Date : 1
// Serial : 2" would give "1 Serial : 2".
QString ParsePrintString(const QString& decoded)
{
    QString serial;
    for (const QString& line : cleanLines(decoded)) {
        if (!line.contains(QLatin1String("Serial :")))
            continue;
        if (line.contains(QLatin1String("Date :")) || line.contains(QLatin1String("Cashier :")) ||
            line.contains(QLatin1String("HOST :")) || line.contains(QLatin1String("Price :")))
            continue;
        serial = afterFirstColon(line);
    }
    return serial;
}

// Needs the raw decoded text, because cleanLines removes the command that marks the start. With
// the three-character command at 10, the data begins at 13, and a NUL at 26 makes it 13 characters
// long. Without a NUL it runs to the end.
QString ExtractBarcode(const QString& decoded)
{
    const QString command = printerCommands().last();
    const qsizetype at = decoded.indexOf(command);
    if (at < 0)
        return {};
    const qsizetype from = at + command.size();
    const qsizetype nul = decoded.indexOf(QChar(0), from);
    return decoded.mid(from, nul < 0 ? -1 : nul - from);
}

// The last line holding "PIN" wins, and blanks between digit groups are removed: "PIN : 1234 5678"
// gives "12345678".
QString swp_PinFromPrintText(const QString& decoded)
{
    QString pin;
    for (const QString& line : cleanLines(decoded))
        if (line.contains(QLatin1String("PIN")))
            pin = afterFirstColon(line);
    pin.remove(QLatin1Char(' '));
    return pin;
}

// The serial number, bar code and PIN are read out of the print text, so it is replaced before a
// response is logged. An object is masked as JSON, and its members may come out in another order
// than received. Other text is masked by pattern, which also covers a response cut off inside the
// string.
QString swp_MaskForLog(const QString& response)
{
    const QJsonDocument doc = QJsonDocument::fromJson(response.toUtf8());
    if (doc.isObject()) {
        QJsonObject o = doc.object();
        if (o.contains(QStringLiteral("PrintString")))
            o.insert(QStringLiteral("PrintString"), kMaskedPrintText);
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    QString masked = response;
    masked.replace(printStringMember(), QStringLiteral("\\1****\\2"));
    return masked;
}

QString swp_FlagText(bool flag) { return flag ? QStringLiteral("-1") : QStringLiteral("0"); }

QString swp_AmountText(double amount) { return QString::number(amount, 'g', 15); }

// Index 9 counts from zero, so the tenth flag changes and the text begins "NN022NNNNR". BuildAudit
// stores it as FieldName.
QString swp_VoucherLineFlags()
{
    QString flags = QStringLiteral("NN022NNNNNNNNNNNNNNN");
    flags[9] = QLatin1Char('R');
    return flags;
}

void TWebVasPortal::write(const QString& line) const
{
    if (log)
        log(line);
}

// A failed read and a missing "M" or "X" item both return false and share one message frame; only
// the reason inside it tells them apart.
bool TWebVasPortal::VerifyDefautCode(const QString& stockCode, const QString& linkCode, QString& error) const
{
    const SysGlobals& g = Glob();
    TillQuery q(kVerifyDefault,
                {g.SessionCO, g.StockBranch, stockCode, linkCode, QStringLiteral("M"), QStringLiteral("X")});
    QString reason;
    if (!q.open())
        reason = q.error();
    else if (!q.next())
        reason = kStockNotFound.arg(stockCode);
    if (reason.isEmpty())
        return true;
    error = kStockReadFailed.arg(m_unit, QStringLiteral("VerifyDefautCode"), reason);
    return false;
}

// Returns at the first thing wrong: blank text, invalid JSON, or JSON that is not an object, such
// as a list. By then only sResponse has changed and the rest of r still holds its earlier values,
// so those are this message's only when the result is Message::Read.
TWebVasPortal::Message TWebVasPortal::ReadMessage(const QString& text)
{
    r.sResponse.clear();
    write(QStringLiteral("WMCopyData: Processing VareviVire Transaction Response..."));
    r.sResponse = text;
    write(QStringLiteral("WMCopyData: Raw response data: ") + swp_MaskForLog(text));
    if (text.trimmed().isEmpty())
        return Message::Empty;
    if (!sfg_IsValidJson(text))
        return Message::NotJson;
    write(QStringLiteral("WMCopyData: Formatted JSON response: ") + sfg_NormalizeJson(swp_MaskForLog(text)));
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return Message::NotObject;

    const QJsonObject o = doc.object();
    write(QStringLiteral("WMCopyData: Extracting values from JSON object..."));
    for (QString* field : {&r.sMessageType, &r.sPrintString, &r.sVoucherCode, &r.sVoucherName})
        field->clear();
    // A missing or mistyped member does not fail the message: it ends as 0, false or empty.
    GetJSONFloat(o, QStringLiteral("Cost"), 0, r.sCost);
    GetJSONBoolean(o, QStringLiteral("HasVat"), false, r.sHasVAT);
    GetJSONString(o, QStringLiteral("MessageType"), QString(), r.sMessageType);
    GetJSONString(o, QStringLiteral("PrintString"), QString(), r.sPrintString);
    GetJSONFloat(o, QStringLiteral("Value"), 0, r.sValue);
    GetJSONBoolean(o, QStringLiteral("VariableRate"), false, r.sVariableRate);
    GetJSONBoolean(o, QStringLiteral("Voidable"), false, r.sVoidable);
    GetJSONString(o, QStringLiteral("VoucherCode"), QString(), r.sVoucherCode);
    GetJSONString(o, QStringLiteral("VoucherName"), QString(), r.sVoucherName);
    write(QStringLiteral("WMCopyData: Extracted values - Cost: ") + swp_AmountText(r.sCost) + QStringLiteral(", ") +
          QStringLiteral("HasVat: ") + swp_FlagText(r.sHasVAT) + QStringLiteral(", ") +
          QStringLiteral("MessageType: ") + r.sMessageType + QStringLiteral(", ") + QStringLiteral("Value: ") +
          swp_AmountText(r.sValue) + QStringLiteral(", ") + QStringLiteral("VariableRate: ") +
          swp_FlagText(r.sVariableRate) + QStringLiteral(", ") + QStringLiteral("Voidable: ") +
          swp_FlagText(r.sVoidable) + QStringLiteral(", ") + QStringLiteral("VoucherCode: ") + r.sVoucherCode +
          QStringLiteral(", ") + QStringLiteral("VoucherName: ") + r.sVoucherName);
    write(QStringLiteral("WMCopyData: JSON object freed."));

    const QString decoded = swp_DecodePrintString(r.sPrintString);
    write(QStringLiteral("WMCopyData: Decoded PrintString: ") + kMaskedPrintText);
    r.sSerialNo = ParsePrintString(decoded);
    write(QStringLiteral("WMCopyData: Receipt values extracted successfully."));
    r.sBarcode = ExtractBarcode(decoded);
    write(QStringLiteral("WMCopyData: Barcode extracted successfully."));
    // Made here for each message read, not taken from the response; BuildAudit writes it as
    // NewText.
    r.sUUID = sfg_NewGuidText();
    write(QStringLiteral("WMCopyData: UUID generated successfully."));
    return Message::Read;
}

bool TWebVasPortal::IsVoucher() const
{
    return r.sMessageType.compare(QLatin1String("Voucher"), Qt::CaseInsensitive) == 0;
}

// Starts from the default stock code in SYS 154 with an empty link code, and replaces both only
// when the search finds exactly one item. None or two rows leave the default and still return
// true; false means the read failed. Given both codes, an item must match both; there is no second
// search on one alone.
bool TWebVasPortal::VerifyVoucherCode(const QString& barcode, const QString& voucherCode, QString& error)
{
    const SysGlobals& g = Glob();
    r.sStockCode = sfg_GetTillParam(kSys, 154);
    r.sLinkCode.clear();
    const bool byBarcode = !barcode.trimmed().isEmpty(), byCode = !voucherCode.trimmed().isEmpty();
    if (!byBarcode && !byCode)
        return true;
    TillQuery q = byBarcode && byCode ? TillQuery(kVoucherByBoth, {g.SessionCO, g.StockBranch, barcode, voucherCode})
                  : byBarcode         ? TillQuery(kVoucherByBarcode, {g.SessionCO, g.StockBranch, barcode})
                                      : TillQuery(kVoucherBySuppCode, {g.SessionCO, g.StockBranch, voucherCode});
    if (!q.open()) {
        error = kStockReadFailed.arg(m_unit, QStringLiteral("VerifyVoucherCode"), q.error());
        return false;
    }
    QStringList stock, link;
    while (q.next()) {
        stock << q.str(QStringLiteral("StockCode"));
        link << q.str(QStringLiteral("LinkCode"));
    }
    if (stock.size() == 1) {
        r.sStockCode = stock.first();
        r.sLinkCode = link.first();
    }
    return true;
}

// Loads the item into the current document's line, taking the price category from the header,
// which must be set before the call. On failure it returns before touching the line.
bool TWebVasPortal::GetStockData(const QString& stockCode, const QString& linkCode, QString& error)
{
    const SysGlobals& g = Glob();
    TCurrentDocument& doc = CurrentDocument();
    write(QStringLiteral("GetStockData: Retrieving stock data for stock code: ") + stockCode);
    QList<QSqlRecord> rows;
    TillQuery q(kStockItemRead,
                {g.SessionCO, g.StockBranch, stockCode, linkCode, QStringLiteral("M"), QStringLiteral("X")});
    QString reason;
    if (!q.readRecords(rows))
        reason = q.error();
    else if (rows.isEmpty())
        reason = kStockItemMissing.arg(m_unit, stockCode);
    if (!reason.isEmpty()) {
        error = kStockReadFailed.arg(m_unit, QStringLiteral("GetStockData"), reason);
        return false;
    }
    const QSqlRecord& row = rows.first();
    sgsd_Load_StockFields(row);
    TDocLineGroup& l = doc.Line;
    // The rebates as the item holds them, unrounded.
    l.RebAmnt = row.value(QStringLiteral("RebateLastExcl")).toString().toDouble();
    l.RebAvgAmnt = row.value(QStringLiteral("RebateAvgExcl")).toString().toDouble();
    // An item without an average rebate takes its last one: 0 and 1.25 give 1.25 for both.
    if (l.RebAvgAmnt == 0)
        l.RebAvgAmnt = l.RebAmnt;
    l.Status = QStringLiteral("0");
    l.PriceCode = doc.Header.PriceCat;
    l.BasePriceCode = doc.Header.PriceCat;
    l.VATRate = sfg_GetVatRate(l.VATCode, sfg_DateString());
    // Set after the load, so the line leaves here with both prices at zero whatever the item held.
    l.Price = 0;
    l.OldPrice = 0;
    write(QStringLiteral("GetStockData: Stock data loaded - Stock Code: ") + l.StockCode +
          QStringLiteral(", Description: ") + l.Description1);
    write(QStringLiteral("GetStockData: Stock data processing completed successfully."));
    return true;
}

// Puts the voucher into general audit fields: bar code in FieldDesc, serial number in OldText,
// cost in OldValue and value in NewValue. These come from r, so ReadMessage and VerifyVoucherCode
// must have run for this voucher first.
bool TWebVasPortal::BuildAudit(SqlBatch& batch, QString& error) const
{
    const SysGlobals& g = Glob();
    const TDocHeaderGroup& header = CurrentDocument().Header;
    TSysAuditWriter writer;
    writer.InitAuditFields();
    writer.Branch = g.SessionBranch.left(10);
    writer.ModCode = g.ModuleCode.left(10);
    // Blank header fields fall back to POSCSH and the default cash account; the cuts to 10 and 20
    // characters apply to either source.
    writer.FormCode = (header.TxTp.trimmed().isEmpty() ? QStringLiteral("POSCSH") : header.TxTp).left(10);
    writer.Account = (header.Account.trimmed().isEmpty() ? g.DefaultCashAccount : header.Account).left(20);
    writer.StockCode = r.sStockCode;
    writer.LinkCode = r.sLinkCode;
    writer.Description1 = r.sVoucherName;
    writer.FieldName = swp_VoucherLineFlags();
    writer.FieldDesc = r.sBarcode;
    writer.OldText = r.sSerialNo;
    writer.NewText = r.sUUID;
    writer.OldValue = r.sCost;
    writer.NewValue = r.sValue;
    if (!writer.WriteAudit(batch)) {
        error = writer.ReturnMsg;
        return false;
    }
    return true;
}

} // namespace till
