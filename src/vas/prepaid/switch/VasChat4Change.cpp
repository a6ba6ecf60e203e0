/*
 * Buys Chat 4 Change vouchers from the switch, lists their suppliers and prints the voucher slip.
 * A purchase needs the SessionId left by an earlier AuthenticationRequest, plus the product,
 * supplier and amount set on the object. GetAirtimeTopupRequest sends the request, copies the
 * reply into the object's fields, judges it, and then calls PrintVoucher, which takes no arguments
 * and reads those same fields. The slip therefore shows whatever the fields hold when it is
 * printed. A refused sale and a failed slip are kept apart: only the first makes the request
 * return false.
 */
#include "vas/prepaid/switch/VasTopupClients.h"

#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "print/SlipText.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"

namespace till {

namespace {
using L = TVasLevel;
using D = TVasDirection;

const QString kSlInitiating = QStringLiteral("Initiating Supplier list request");
const QString kSlSending = QStringLiteral("Sending supplier list XML request");
const QString kSlReceived = QStringLiteral("Received supplier list response");
const QString kSlError = QStringLiteral("Listing Suppliers Error: %1");
const QString kSlParsed = QStringLiteral("Parsed Supplier list response XML");
const QString kSlFailed = QStringLiteral("Supplier list request failed: %1");
const QString kSlFailedCode = QStringLiteral("Supplier list request failed with event code: %1");
const QString kSlOk = QStringLiteral("Supplier list request successful");

const QString kGvInitiating = QStringLiteral("Initiating airtime top-up request");
const QString kGvMissing = QStringLiteral("Missing required parameters: SessionID, or ProductCode");
const QString kGvSending = QStringLiteral("Sending airtime top-up XML request");
const QString kGvReceived = QStringLiteral("Received airtime top-up response");
const QString kGvError = QStringLiteral("Airtime top-up error: %1");
const QString kGvParsed = QStringLiteral("Parsed Airtime top-up response XML");
const QString kGvFailed = QStringLiteral("Airtime top-up failed: %1 \"%2\"");
const QString kGvOk = QStringLiteral("Get Voucher/Chat 4 Change Request Successfull, TransRef: %1");
const QString kSlipFailed = QStringLiteral("Voucher slip not printed: %1");

const QString kTimeout = QStringLiteral("Request timeout error. ERROR - %1");
const QString kProtocol = QStringLiteral("Request HTTP Protocol Error.\rDetails: %1\rError Code: %2\rResponse: %3");
const QString kSocket = QStringLiteral("Request socket error. ERROR-%1 (%2)");

// The name may hold a deeper path: data("Text/Header") gives "//response/data/Text/Header".
QString data(const char* name) { return QStringLiteral("//response/data/") + QLatin1String(name); }

const QByteArray kBoldOn("\x1b\x45\x01", 3);
// The explicit length is needed because the text holds zero bytes. Built from the literal alone,
// the array would end at the first zero and keep two of its six bytes.
const QByteArray kReverseBoldOff("\x1d\x42\x00\x1b\x45\x00", 6);

// The PIN in groups of four: characters 1-4, 5-8, 9-12 and 13-16.
QString pinGroups(const QString& pin)
{
    // A shorter PIN ends in a short group: "1234567890" becomes "1234 5678 90". An empty PIN gives
    // an empty text.
    QStringList groups;
    for (int i = 0; i < 16 && i < pin.size(); i += 4)
        groups << pin.mid(i, 4);
    return groups.join(QLatin1Char(' '));
}

} // namespace

// A send or read failure by its kind; `other` words the rest.
static void logLinkStep(TSysAeonMarkedClient& c, const TVasExchange& x, const QString& other)
{
    // The system error number and text are used when the step has them, and the plain reason
    // stands in for whichever is missing. With number 10061 the line starts "Request socket error.
    // ERROR-Socket Error # 10061". Both values go into one arg call, so a "%2" inside the first is
    // not taken for a placeholder.
    if (x.failure == TVasLinkFailure::Timeout)
        c.Log(kTimeout.arg(x.reason), L::Error, D::Received);
    else if (x.failure == TVasLinkFailure::Socket)
        c.Log(kSocket.arg(x.osErrno ? QStringLiteral("Socket Error # %1").arg(x.osErrno) : x.reason,
                          x.osError.isEmpty() ? x.reason : x.osError),
              L::Error, D::Received);
    else
        c.Log(other.arg(x.reason), L::Error, D::Received);
}

// True for 12 or 13 ASCII digits and nothing else, so an empty text fails on its length. The
// comparison with '0' and '9' is deliberately narrow: QChar::isDigit would also accept digits of
// other scripts, which have no Latin-1 byte for PrintVoucher to send. The check digit is not part
// of this test.
bool sacc_IsEan13Text(const QString& barCode)
{
    if (barCode.size() != 12 && barCode.size() != 13)
        return false;
    for (const QChar c : barCode)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// ---- listSuppliers ----

bool TSysAeonChat4Change::ListSuppliers()
{
    // A failed link is logged by its kind (timeout, socket, other).
    return RunListRequest(QStringLiteral("listSuppliers"),
                          {kSlInitiating, kSlSending, kSlReceived, kSlParsed, kSlFailed, kSlFailedCode, kSlOk},
                          [this](const TVasExchange& x) { logLinkStep(*this, x, kSlError); });
}

// ---- GetVoucher ----

void TSysAeonChat4Change::ClearVoucherFields()
{
    // Resets the voucher's texts and TransRef only. Ref, Reprint, PrintLines, EventCode and
    // SwitchReference keep their values, as do the session and the sale's inputs.
    Header.clear();
    Body.clear();
    Help.clear();
    Footer.clear();
    PIN.clear();
    Serial.clear();
    Date.clear();
    ExpiryDate.clear();
    BarCode.clear();
    TransRef = 0;
}

// Returns true only when the exchange succeeded, the Recon and error fields were read and the
// event code is 0. The reply's fields are copied before the code is judged, so after a false
// return they may already hold the refused reply's values; callers must go by the result, not by a
// filled field.
bool TSysAeonChat4Change::GetAirtimeTopupRequest(const TVasSender& send)
{
    Log(kGvInitiating, L::Info, D::Sent);
    // Tested before the request is built, so a sale without a session or product never reaches the
    // switch.
    if (SessionId.isEmpty() || ProductCode.isEmpty()) {
        Log(kGvMissing, L::Error, D::Received);
        return false;
    }
    TVasRequest request;
    request.lead = TVasRequest::Lead::SessionId;
    request.sessionId = SessionId;
    request.eventType = QStringLiteral("GetVoucher");
    request.elements = {TVasElement::of(QStringLiteral("Reference"), Reference),
                        TVasElement::of(QStringLiteral("SupplierCode"), SupplierCode),
                        TVasElement::of(QStringLiteral("Amount"), svas_FormatAmount(Amount))};
    const TVasRecon recon = saleRecon();
    TVasExchange x;
    // On false no reply field has been read, and the object still holds what it held before the
    // call.
    if (!RunSaleRequest(
            request, recon, {kGvSending, kGvReceived, kGvParsed, D::Sent}, send,
            [this](const TVasExchange& failed) { logLinkStep(*this, failed, kGvError); }, x))
        return false;
    const TVasReply& reply = x.reply;
    QString text;
    // One variable serves several reads. That works because GetNodeText empties it when the node
    // is missing, so the previous field's value cannot pass for this one.
    GetNodeText(reply, vaspath::EventCode, text);
    // The fallback is 1 because the test further down takes only 0 as success; a fallback of 0
    // would let a reply without a usable code count as a sale.
    EventCode = svas_IntegerOr(text, 1);
    GetNodeText(reply, vaspath::Reference, SwitchReference);
    GetNodeText(reply, data("TransRef"), text);
    TransRef = svas_IntegerOr(text, 0);
    GetNodeText(reply, data("PIN"), PIN);
    GetNodeText(reply, data("Serial"), Serial);
    // Exchange has judged the reply's amount the charge: what follows carries the charge.
    GetNodeText(reply, data("Amount"), text);
    GetNodeText(reply, data("Ref"), Ref);
    GetNodeText(reply, data("Date"), Date);
    GetNodeText(reply, data("BarCode"), BarCode);
    GetNodeText(reply, data("Reprint"), text);
    // "true" in any case and "1" count, with blanks around them ignored: " TRUE " sets the flag,
    // "yes" does not. A missing node leaves an empty text, hence false.
    Reprint =
        text.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text.trimmed() == QLatin1String("1");
    GetNodeText(reply, data("ExpiryDate"), ExpiryDate);
    GetNodeText(reply, data("Text/Header"), Header);
    GetNodeText(reply, data("Text/Body"), Body);
    GetNodeText(reply, data("Text/Help"), Help);
    GetNodeText(reply, data("Text/Footer"), Footer);
    GetNodeText(reply, data("PrintLines"), PrintLines);
    if (!readReconAndErrors(reply))
        return false;
    // Comes after readReconAndErrors, so a reply whose Recon or error fields cannot be read fails
    // there, whatever its event code.
    if (EventCode != 0)
        return refuseFailedReply(kGvFailed);
    Log(kGvOk.arg(TransRef), L::Info, D::Received);
    // The switch has issued the voucher: a slip that does not print is a warning for the
    // screen, never a refused sale.
    if (!PrintVoucher())
        Log(kSlipFailed.arg(LastSlipError), L::Warning, D::Received);
    return true;
}

// ---- the voucher slip ----

bool TSysAeonChat4Change::PrintVoucher()
{
    TRawPrint printer;
    printer.zDeviceName = ss_SlipPrinterName();
    // A failed open does not end the method; the result is kept and joined with that of the close.
    const bool opened = printer.OpenDevice();
    const auto line = [&](const QString& t) { printer.WriteString(t, false); };
    const auto bytes = [&](const QByteArray& b) { printer.WriteString(b); };
    // 39 characters is the line width in normal print, the same as the rows of dashes.
    const auto centred = [&](const QString& t) { line(sfg_CentreText(t, 39)); };
    // Texts that came from the switch pass through here before they join the printer's byte
    // stream. A further reply field added to the slip needs the same treatment.
    const auto outside = [](const QString& t) { return sp_PrintableText(t); };
    const QString dashes(39, QLatin1Char('-'));

    line(QStringLiteral(" "));
    bytes(esc::kInitialise);
    bytes(esc::kLargePrint);
    printer.WriteString(kBoldOn);
    // Large print is centred over fewer characters than the 39 of normal print: 27 here, 26 for
    // the PIN lines.
    printer.WriteString(sfg_CentreText(QStringLiteral("Blue Label Telecoms"), 27), true);
    bytes(kReverseBoldOff);
    line(QString());
    bytes(esc::kInitialise);
    bytes(esc::kAfterTitleMode);
    centred(QStringLiteral("Blu Approved"));
    centred(QStringLiteral("the Power of Prepaid"));
    line(dashes);
    centred(QStringLiteral("Chat 4 Change"));
    centred(QStringLiteral("Voucher"));
    line(dashes);
    // A blank Header, Body or Help is left out, but the spacing lines between them still print.
    if (!Header.trimmed().isEmpty())
        centred(outside(Header));
    line(QStringLiteral(" "));
    if (!Body.trimmed().isEmpty())
        centred(outside(Body));
    line(QStringLiteral(" "));
    if (!Help.trimmed().isEmpty())
        centred(outside(Help));
    line(QString(39, QLatin1Char('_')));
    bytes(esc::kLargePrint);
    bytes(kBoldOn);
    printer.WriteString(sfg_CentreText(QStringLiteral("P I N"), 26), true);
    bytes(kReverseBoldOff);
    line(QString());
    bytes(esc::kInitialise);
    line(QStringLiteral(" "));
    bytes(esc::kLargePrint);
    bytes(kBoldOn);
    // The text is filtered before it is grouped, so the groups count the characters that really
    // print. Sixteen characters and three blanks make 19, which fits the 26.
    printer.WriteString(sfg_CentreText(pinGroups(outside(PIN)), 26), true);
    bytes(kReverseBoldOff);
    line(QString());
    bytes(esc::kInitialise);
    line(QStringLiteral(" "));
    // Printed from the object's own Amount with two decimals, so 10.5 shows as 10.50.
    line(QStringLiteral("Amount      : ") + QString::number(Amount, 'f', 2));
    line(QStringLiteral("Serial No.  : ") + outside(Serial));
    line(QStringLiteral("Reference   : ") + outside(SwitchReference));
    line(QStringLiteral("Date        : ") + outside(Date));
    line(QStringLiteral("Expiry Date : ") + outside(ExpiryDate));
    line(QStringLiteral("Cashier     : ") + Glob().SessionCashierName);
    line(dashes);
    if (!Footer.trimmed().isEmpty())
        centred(outside(Footer));
    bytes(esc::kInitialise);
    bytes(esc::kBarcodeHeight80);
    bytes(esc::kBarcodeWidth3);
    // Stays in force until kLeft below, so the bar code and the text under it are both centred.
    bytes(esc::kCentre);
    // Only digits go into the printer's bar-code command; any other text would run on as
    // printer commands.
    if (sacc_IsEan13Text(BarCode)) {
        bytes(esc::kEan13);
        // Digits convert to Latin-1 one byte each, and they must directly follow the kEan13
        // command, with nothing written between it and kBarcodeEnd.
        bytes(BarCode.toLatin1());
        bytes(esc::kBarcodeEnd);
    }
    // Printed even when the text was unfit for a bar code, so the number can still be read by eye.
    line(outside(BarCode));
    bytes(esc::kLeft);
    line(QStringLiteral(" "));
    line(QStringLiteral(" "));
    bytes(esc::kCut);
    line(QStringLiteral(" "));
    // CloseDevice stands first so that it runs even after a failed open; with the operands
    // swapped, the short circuit would skip it.
    const bool sent = printer.CloseDevice() && opened;
    // Cleared on success, so an earlier slip's error does not linger. GetAirtimeTopupRequest puts
    // this text in its warning.
    LastSlipError = sent ? QString() : printer.lastError();
    return sent;
}

} // namespace till
