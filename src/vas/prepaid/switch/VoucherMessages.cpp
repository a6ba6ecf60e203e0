/*
 * Asks the switch for the voucher list and sells single PIN vouchers. A sale builds its request
 * from the client's session and the shared voucher state, sends it through the given exchange or
 * the client's own, and sorts the result into sold, refused, not sent or no answer. An answered
 * reply is read twice, once into an empty record for the slip and once over the values earlier
 * replies left. The caller must fill StockId and Recon in the state first, because the request and
 * the printed amount come from them.
 */
#include "vas/prepaid/switch/VoucherMessages.h"

#include "core/SysFuncGlobal.h"
#include "core/SysDialogs.h"
#include "print/SysSlip.h"

namespace till {

namespace {

const QString kData = QStringLiteral("//response/data/");

QString dataPath(const char* field) { return kData + QLatin1String(field); }
QString reconPath(const char* attribute) { return kData + QStringLiteral("Recon/@") + QLatin1String(attribute); }

// A whole number, 0 when the text is none; absent: the field keeps its value.
void readNumber(const TVasReply& reply, const QString& path, int& field)
{
    QString text;
    if (reply.text(path, text)) {
        bool ok = false;
        const int n = text.trimmed().toInt(&ok);
        // Text that is no whole number, such as "12.5", overwrites the old value with 0; only an
        // absent field leaves it alone.
        field = ok ? n : 0;
    }
}

// Same rule as readNumber, for amounts with a decimal point: "12.50" gives 12.5, while "12,50" is
// no number and gives 0.
void readAmount(const TVasReply& reply, const QString& path, double& field)
{
    QString text;
    if (reply.text(path, text)) {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        field = ok ? v : 0;
    }
}

// A number is true unless it is 0; other text is true only when it reads "true" in any case, so
// "1" and "TRUE" set the flag and "yes" clears it. An absent field keeps its value.
void readFlag(const TVasReply& reply, const QString& path, bool& field)
{
    QString text;
    if (!reply.text(path, text))
        return;
    text = text.trimmed();
    bool ok = false;
    const int n = text.toInt(&ok);
    field = ok ? n != 0 : text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// A text that is present replaces all three lines, since the split clears them first; an absent
// one leaves all three as they were.
void readSplit(const TVasReply& reply, const QString& path, QString (&fields)[3])
{
    QString text;
    if (reply.text(path, text))
        savc_SplitVoucherText(text, fields);
}

// Stricter than readNumber: an absent code passes and keeps the field, but one that is present
// must convert, or the caller gets false and the reason.
bool readCode(const TVasReply& reply, const QString& path, int& field, QString& reason)
{
    QString text;
    return !reply.text(path, text) || svas_ToInteger(text, field, reason);
}

} // namespace

TSavcVoucherState& savc_State()
{
    // One state for the whole program, made at the first call and kept between sales. Nothing here
    // locks it, so callers must not use it from two threads at once.
    static TSavcVoucherState state;
    return state;
}

TVoucherSlip TVoucherReply::slip() const
{
    TVoucherSlip s;
    s.Pin = Pin;
    s.Amount = Amount;
    s.Serial = Serial;
    s.Reference = Reference;
    s.Date = Date;
    for (int i = 0; i < 3; ++i) {
        s.HeaderLines[i] = HeaderLines[i];
        s.BodyLines[i] = BodyLines[i];
        s.FooterLines[i] = FooterLines[i];
    }
    return s;
}

// Bars are counted in pairs: the odd one is dropped and the text runs on, the even one ends the
// piece. "A|1|B|2|" gives "A1" and "B2". A piece is stored only when its even bar comes.
void savc_SplitVoucherText(const QString& text, QString (&fields)[3])
{
    for (QString& f : fields)
        f.clear();
    QString piece;
    int bars = 0;
    for (const QChar c : text) {
        if (c != QLatin1Char('|')) {
            piece += c;
            continue;
        }
        if (++bars % 2 != 0)
            continue;
        if (!piece.trimmed().isEmpty()) {
            // Stored pieces are never blank, so an empty field marks the next free place; a fourth
            // piece finds none and is dropped.
            for (QString& f : fields)
                if (f.isEmpty()) {
                    f = piece;
                    break;
                }
        }
        piece.clear();
    }
}

// Sixteen digits become "1234 5678 9012 3456", 19 characters with the blanks; a PIN of ten gives
// "1234 5678 90".
QString savc_GroupedPin(const QString& pin)
{
    const QString first = pin.left(16);
    QStringList groups;
    for (qsizetype at = 0; at < first.size(); at += 4)
        groups << first.mid(at, 4);
    return groups.join(QLatin1Char(' '));
}

// ---- VoucherList ----

bool savc_VoucherList(TSysAeonVoucher& client)
{
    TVasRequest request;
    request.lead = TVasRequest::Lead::SessionId;
    request.sessionId = client.SessionId;
    request.eventType = QStringLiteral("VoucherList");
    request.elements << TVasElement::of(QStringLiteral("Reference"), client.Reference);
    client.Log(kSavcListSending);
    client.Log(svas_FormatXml(request.text()));
    // The list is long: its line is read up to the list bound, not the ordinary one.
    TVasExchange x = client.Exchange(request, true);
    if (!x.ok) {
        client.StatusText = kSavcListError.arg(x.reason);
        client.Log(client.StatusText);
        return false;
    }
    QString code;
    // The code is compared as text, so only exactly "0" passes; a reply without an EventCode also
    // counts as a success.
    if (x.reply.text(vaspath::EventCode, code) && code != QLatin1String("0")) {
        QString errorText;
        client.StatusText = x.reply.text(vaspath::ErrorText, errorText) ? kSavcListFailedText.arg(errorText)
                                                                        : kSavcListFailedCode.arg(code);
        client.Log(kSavcListErrorLog + QLatin1Char('\n') + x.reply.formatted());
        return false;
    }
    client.StatusText = kSavcListOk;
    return true;
}

// ---- GetVoucher ----

TVasRequest savc_VoucherRequestEvent(const TSysAeonVoucher& client, const TSavcVoucherState& state)
{
    TVasRequest request;
    request.lead = TVasRequest::Lead::SessionId;
    request.sessionId = client.SessionId;
    request.eventType = QStringLiteral("GetVoucher");
    request.elements << TVasElement::of(QStringLiteral("Reference"), client.Reference)
                     << TVasElement::of(QStringLiteral("StockId"), state.StockId);
    // Changes go into a copy: an unset account number becomes an empty one and the product id is
    // blanked, while state.Recon keeps its own values.
    TVasRecon recon = state.Recon;
    if (!recon.accountNumber)
        recon.accountNumber = QString();
    recon.productId.clear();
    request.recon = recon;
    request.movesMoney = true;
    // Names the two places where the reply states an amount, each paired with the amount asked
    // for: for a sale of 50 both must say 50.
    request.chargedAmounts = {{dataPath("Amount"), recon.amount}, {reconPath("amount"), recon.amount}};
    return request;
}

bool savc_ReadVoucherReply(const TVasReply& reply, TVoucherReply& f, int& lastEventCode, QString& reason)
{
    reply.readKeep(vaspath::EventType, f.EventType);
    const TVasSuccess success = svas_TestSuccess(reply, TVasSuccessRule::IntegerLastCode, lastEventCode);
    // Taken after the success test, which is given lastEventCode; a passed test gives 0 whatever
    // the code was.
    f.ResultCode = success.ok ? 0 : lastEventCode;
    reply.readKeep(dataPath("ExternalMerchant"), f.ExternalMerchant);
    readNumber(reply, dataPath("TransRef"), f.TransRef);
    reply.readKeep(dataPath("Reference"), f.Reference);
    reply.readKeep(dataPath("ProductName"), f.ProductName);
    reply.readKeep(dataPath("PIN"), f.Pin);
    readAmount(reply, dataPath("Amount"), f.Amount);
    reply.readKeep(dataPath("Serial"), f.Serial);
    readNumber(reply, dataPath("Ref"), f.Ref);
    reply.readKeep(dataPath("Date"), f.Date);
    reply.readKeep(dataPath("BarCode"), f.BarCode);
    readFlag(reply, dataPath("Reprint"), f.Reprint);
    reply.readKeep(dataPath("Text"), f.Text);
    readSplit(reply, dataPath("Text/Header"), f.HeaderLines);
    readSplit(reply, dataPath("Text/Body"), f.BodyLines);
    readSplit(reply, dataPath("Text/Footer"), f.FooterLines);
    reply.readKeep(reconPath("trxId"), f.ReconTrxId);
    reply.readKeep(reconPath("batchNumber"), f.ReconBatchNumber);
    reply.readKeep(reconPath("terminalId"), f.ReconTerminalId);
    reply.readKeep(reconPath("merchantId"), f.ReconMerchantId);
    readNumber(reply, reconPath("transNumber"), f.ReconTransNumber);
    readNumber(reply, reconPath("transReference"), f.ReconTransReference);
    reply.readKeep(reconPath("sysReference"), f.ReconSysReference);
    reply.readKeep(reconPath("transDateTime"), f.ReconTransDateTime);
    reply.readKeep(reconPath("businessDate"), f.ReconBusinessDate);
    reply.readKeep(reconPath("transType"), f.ReconTransType);
    reply.readKeep(reconPath("accountNumber"), f.ReconAccountNumber);
    readAmount(reply, reconPath("amount"), f.ReconAmount);
    reply.readKeep(reconPath("authoriser"), f.ReconAuthoriser);
    reply.readKeep(reconPath("productName"), f.ReconProductName);
    // The codes come after the voucher fields, so a bad one still leaves those filled in. A bad
    // ErrorCode stops the reading before AeonErrorCode.
    if (!readCode(reply, vaspath::ErrorCode, f.ErrorCode, reason) ||
        !readCode(reply, vaspath::AeonErrorCode, f.AeonErrorCode, reason))
        return false;
    reply.readKeep(vaspath::ErrorText, f.ErrorText);
    reply.readKeep(vaspath::AeonErrorText, f.AeonErrorText);
    return true;
}

TVoucherOutcome savc_VoucherRequest(TSysAeonVoucher& client, TSavcVoucherState& state, const TVasSellExchange& exchange)
{
    const TVasRequest request = savc_VoucherRequestEvent(client, state);
    // Emptied first, so that the log of a failed exchange below cannot show the reply of an
    // earlier request.
    client.LastReply.clear();
    client.Log(kSavcVoucherSending);
    client.Log(svas_FormatXml(request.text()));
    TVasExchange x;
    TVasLedgerOutcome outcome;
    if (exchange) {
        outcome = exchange(request, x);
    } else {
        x = client.Exchange(request);
        // Whether the request left is asked first: only an unsent one may be repeated. Sent
        // without a good reply is Unknown, as the voucher may have been sold.
        outcome = !x.sent ? TVasLedgerOutcome::NotSent
                  : x.ok  ? TVasLedgerOutcome::Answered
                          : TVasLedgerOutcome::Unknown;
    }
    // Only a given exchange can report this; its own StatusText is logged and kept for the caller.
    if (outcome == TVasLedgerOutcome::NotRecorded) {
        client.Log(client.StatusText);
        return TVoucherOutcome::NotSent;
    }
    if (outcome != TVasLedgerOutcome::Answered) {
        if (x.received)
            client.Log(kSavcVoucherReceived + QLatin1Char('\n') + client.LastReply);
        // The two texts differ on purpose: only the unsent case invites another try, since
        // repeating a sent request could sell a second voucher.
        const bool notSent = outcome == TVasLedgerOutcome::NotSent;
        client.StatusText = (notSent ? kSavcVoucherError : kSavcVoucherNoAnswer).arg(x.reason);
        client.Log(client.StatusText);
        return notSent ? TVoucherOutcome::NotSent : TVoucherOutcome::NoAnswer;
    }
    client.Log(kSavcVoucherReceived);
    client.Log(x.reply.formatted());
    // The next request is built with this session id; a reply without one keeps the current id.
    x.reply.readKeep(vaspath::SessionId, client.SessionId);
    QString reason;
    // This reply's voucher alone, for the slip and the line: a field it lacks must never print
    // an earlier customer's voucher.
    int lastCode = client.LastEventCode;
    state.Current = TVoucherReply();
    // Works on a copy of the last event code, so the client's own is still untouched for the
    // second read. The result is not tested here because that read of the same reply decides.
    savc_ReadVoucherReply(x.reply, state.Current, lastCode, reason);
    if (!savc_ReadVoucherReply(x.reply, state.Reply, client.LastEventCode, reason)) {
        // The switch answered, but what it said cannot be read: it may have sold the voucher.
        client.StatusText = kSavcVoucherNoAnswer.arg(reason);
        client.Log(client.StatusText);
        return TVoucherOutcome::NoAnswer;
    }
    // The reply's amount was judged equal to the charge: the slip and the next Recon carry
    // the amount charged, never the switch's text of it.
    state.Reply.Amount = state.Recon.amount;
    state.Current.Amount = state.Recon.amount;
    const TVoucherReply& r = state.Reply;
    // A refusal returns before the print, so no slip comes out for a voucher that was not sold.
    if (r.ResultCode != 0) {
        TVasErrorFields errors;
        errors.errorText = r.ErrorText;
        errors.errorCode = r.ErrorCode;
        errors.aeonErrorText = r.AeonErrorText;
        errors.aeonErrorCode = r.AeonErrorCode;
        errors.aeonPresent = !r.AeonErrorText.isEmpty();
        client.StatusText = svas_ErrorText(errors, false);
        return TVoucherOutcome::Refused;
    }
    client.StatusText = kSavcVoucherOk;
    // The voucher is sold whether or not its slip prints; the re-print screen prints it again.
    if (!savc_PrintVoucher(state.Current.slip(), false))
        sfg_ShowWarning(ss_SlipNotPrinted(Glob().LastErrorText));
    return TVoucherOutcome::Sold;
}

} // namespace till
