// The prepaid electricity messages: ConfirmMeter, GetVoucher and SoldVoucher.
#include "vas/prepaid/switch/VasClients.h"

#include "core/AmountRange.h"
#include "core/Clock.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace till {

namespace {
// Builds the three requests of a prepaid electricity sale, sends them and folds the replies into
// the client's state. The calls depend on one another in order: the meter confirmation yields the
// session id and transaction reference that the voucher request sends, and the voucher reply
// yields the references that the sale confirmation sends. Response is shared by all three, as
// input and as output. Each request method returns true or false, with the kind of failure in
// LastFailure and the cashier's wording in StatusText.
const QString kBeginLog = QStringLiteral("[SAElectricity] : BEGIN LOG");
const QString kMeterRequest = QStringLiteral("[sael_MeterConfirmationRequest] : Meter Confirmation Request");
const QString kMeterResponse = QStringLiteral("[sael_MeterConfirmationRequest] : Meter Confirmation Response");
const QString kMeterOk = QStringLiteral("Meter Confirmation Request Successful ");
const QString kVoucherRequest = QStringLiteral("[sael_GetVoucher] : SA Electricity Request");
const QString kVoucherResponse = QStringLiteral("[sael_GetVoucher] : SA Electricity Response");
const QString kVoucherOk = QStringLiteral("Get Voucher SA Electricity Request Successful ");
const QString kSoldRequest = QStringLiteral("[sael_SaleConfirmationRequest]: Sale Confirmation Request");
const QString kSoldResponse = QStringLiteral("[sael_SaleConfirmationRequest]: Sale Confirmation Response");
const QString kRefused = QStringLiteral("Transaction Error Code: ");
const QString kSoldRefused = QStringLiteral("Reprint Transaction Error Code: ");
// The link prefix is used when no reply came, the next one when a reply arrived but the exchange
// did not accept it; linkFailureText picks between them.
const QString kLinkError = QStringLiteral("Server Error on Disconnect: ");
const QString kReplyRefused = QStringLiteral("The switch's reply was refused: ");
const QString kSoldLinkError = QStringLiteral("Sale Confirmation Error: ");
const QString kNotANumber = QStringLiteral("The switch's reply holds no number in %1: \"%2\"");
const QString kNotAnAmount = QStringLiteral("The switch's reply holds no amount the till can take in %1: \"%2\"");
const QString kNotCharged =
    QStringLiteral("The switch's reply gives %1 as \"%2\" where %3 was charged: it was not taken.");
const QString kAboveCharged =
    QStringLiteral("The switch's reply gives %1 as \"%2\", more than the %3 charged: it was not taken.");

// Ends in a slash so that node names can be appended directly.
const QString kData = QStringLiteral("//response/data/");

// Reads a field only when the reply has its node.
void readText(const TVasReply& reply, const QString& path, QString& field) { reply.readKeep(path, field); }

// What a number of the reply may be besides a number the till can keep, not below 0.
enum class Bound { Any, UpToCharge, Charge };

// A number of the reply, "." as separator; false (the path named in `bad`) when the node's text
// is no number, or no amount the till can keep, or beyond its bound against the amount
// charged, so a reply cannot end the request half read.
bool readNumber(const TVasReply& reply, const QString& path, double& field, QString& bad, Bound bound = Bound::Any,
                double charged = 0)
{
    // A missing node counts as success and leaves the field untouched, so the caller's earlier
    // value or default stands. Only a node that is present can fail the read.
    QString text;
    if (!reply.text(path, text))
        return true;
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    // Keeps the last two parts of the path for the message: "//response/data/Tokens/Token/Amount"
    // is named "Token/Amount", which tells it apart from "Debt/Amount".
    const QString name = path.section(QLatin1Char('/'), -2);
    if (!ok) {
        bad = kNotANumber.arg(name, text.left(40));
        return false;
    }
    // Must come before the cents are worked out, because rounding a value beyond the 64-bit
    // integer range has no defined result.
    if (sfg_AmountFault(value) != AmountFault::None) {
        bad = kNotAnAmount.arg(name, text.trimmed().left(40));
        return false;
    }
    // Compares whole cents, so binary fractions cannot upset equality. With 100.00 charged,
    // "100.004" rounds to 10000 cents and meets both bounds, while "100.01" gives 10001 and fails
    // both; "99.99" passes UpToCharge but fails Charge.
    const qint64 cents = qRound64(value * 100), chargedCents = qRound64(charged * 100);
    if ((bound == Bound::Charge && cents != chargedCents) || (bound == Bound::UpToCharge && cents > chargedCents)) {
        // The texts are filled in by one arg call, so a percent sign and digit inside the switch's
        // text are not taken for a further placeholder.
        bad = (bound == Bound::Charge ? kNotCharged : kAboveCharged)
                  .arg(name, text.trimmed().left(40), svas_FormatAmount(charged));
        return false;
    }
    // Written only after all the checks, so a refused number leaves the caller's field as it was.
    // The value is stored as read, not rounded to cents.
    field = value;
    return true;
}

TVasElement el(const char* name, const QString& value) { return TVasElement::of(QString::fromLatin1(name), value); }
} // namespace

// Resets the record only. SessionId, Reference, ConfirmedReference and VoucherReply are separate
// members and keep their values. Clearing between the voucher and its sale confirmation would send
// an empty TransRef.
void TSysAeonElectricity::ClearResponse() { Response = TSaelResponse(); }

void TSysAeonElectricity::StartLog()
{
    // The clock is read once, so the date and the seconds in the name belong to the same moment
    // even around midnight. The seconds count from the start of the day: 14:05:09 gives 50709. Two
    // logs started within the same second get the same name.
    const QDateTime now = Clock::now();
    LogFile = Glob().AppPath + QStringLiteral("SQL/SAElectricity-") + now.date().toString(QStringLiteral("yyyyMMdd")) +
              QString::number(now.time().msecsSinceStartOfDay() / 1000) + QStringLiteral(".log");
    QDir().mkpath(QFileInfo(LogFile).absolutePath());
    sfg_WriteLogLine(LogFile, QStringLiteral("N"), kBeginLog);
}

// Builds the request from the device fields and Response without changing either. It leads with
// the version because the session id is only learnt from this request's reply. Unlike the other
// two requests, it does not set movesMoney.
TVasRequest TSysAeonElectricity::MeterConfirmationEvent() const
{
    const TSaelResponse& r = Response;
    TVasRequest request;
    request.lead = TVasRequest::Lead::Version;
    request.eventType = QStringLiteral("ConfirmMeter");
    request.elements = {el("DeviceId", DeviceId),
                        el("DeviceSer", DeviceSer),
                        el("UserPin", UserPin),
                        el("MeterNum", r.MeterNum),
                        el("Amount", svas_FormatAmount(r.Amount)),
                        el("Track2Data", r.Track2Data),
                        el("SGC", r.SGC),
                        el("TT", r.TT),
                        el("TI", r.TI),
                        el("KRN", r.KRN),
                        el("ALG", r.ALG),
                        el("Reference", r.MeterReference)};
    return request;
}

namespace {
// A reply that came but could not be taken is no fault of the link: the cashier reads why.
QString linkFailureText(const TVasExchange& x) { return (x.received ? kReplyRefused : kLinkError) + x.reason; }
} // namespace

// Asks the switch to confirm the meter and, on success, stores the session id, transaction
// reference and customer details that the rest of the sale uses. A failure returns before any of
// these are stored. The failure paths release the link here; the success path does not, as the
// sale goes on with GetVoucher.
bool TSysAeonElectricity::MeterConfirmationRequest()
{
    LastFailure = TSaelFailure::None;
    const TVasRequest request = MeterConfirmationEvent();
    // The request is logged before it is sent, so the log shows it even when no reply follows.
    Log(kMeterRequest);
    Log(svas_FormatXml(request.text()));
    TVasExchange x = Exchange(request);
    if (!x.ok) {
        // A reply that arrived but was not accepted is also classed as Link; only the status text
        // tells the two cases apart.
        LastFailure = TSaelFailure::Link;
        StatusText = linkFailureText(x);
        Log(StatusText);
        ReleaseLink();
        return false;
    }
    Log(kMeterResponse);
    Log(x.reply.formatted());
    int unused = 0;
    if (!svas_TestSuccess(x.reply, TVasSuccessRule::TextMissingOk, unused).ok) {
        LastFailure = TSaelFailure::Refused;
        QString error;
        x.reply.text(vaspath::ErrorText, error);
        StatusText = kRefused + error;
        ReleaseLink();
        return false;
    }
    TSaelResponse& r = Response;
    QString bad;
    // Starts from the present value, so a reply without Min keeps it. Min is the only value here
    // that can be refused, so it is read into a local before any member is written.
    double min = r.Min;
    if (!readNumber(x.reply, kData + QStringLiteral("Min"), min, bad)) {
        LastFailure = TSaelFailure::BadReply;
        StatusText = bad;
        Log(StatusText);
        ReleaseLink();
        return false;
    }
    StatusText = kMeterOk;
    readText(x.reply, vaspath::SessionId, SessionId);
    readText(x.reply, kData + QStringLiteral("TransRef"), r.TransRef);
    readText(x.reply, kData + QStringLiteral("CustomerName"), r.CustomerName);
    readText(x.reply, kData + QStringLiteral("CustomerAddress"), r.CustomerAddress);
    readText(x.reply, kData + QStringLiteral("CustomerDetails/StandNumber"), r.StandNumber);
    readText(x.reply, kData + QStringLiteral("CustomerDetails/Area"), r.Area);
    r.Min = min;
    readText(x.reply, kData + QStringLiteral("Utility"), r.Utility);
    // Pins the reference that was sent with this confirmation. GetVoucherEvent sends this copy, so
    // a later change to Response.MeterReference does not reach the voucher request.
    ConfirmedReference = r.MeterReference;
    return true;
}

// Needs a successful meter confirmation first, for SessionId, TransRef and ConfirmedReference, and
// needs Type and the recon fields already filled in Response. The amount travels in the recon
// part, not among the elements.
TVasRequest TSysAeonElectricity::GetVoucherEvent() const
{
    const TSaelResponse& r = Response;
    TVasRequest request;
    request.lead = TVasRequest::Lead::SessionId;
    request.sessionId = SessionId;
    request.eventType = QStringLiteral("GetVoucher");
    // The meter reference of this sale's confirmation: the voucher reference an earlier sale
    // left behind belongs to that sale.
    request.elements = {el("Type", r.Type), el("TransRef", r.TransRef), el("Reference", ConfirmedReference)};
    TVasRecon recon;
    recon.terminalId = r.TerminalId;
    recon.transDateTime = r.TransDateTime;
    recon.businessDate = r.BusinessDate;
    recon.productId = r.ProductId;
    recon.amount = r.Amount;
    recon.authoriser = r.Authoriser;
    recon.productName = r.ProductName;
    request.recon = recon;
    request.movesMoney = true;
    return request;
}

// Buys the tokens. The request goes through the given sender, or straight to Exchange when none is
// given. The reply is read into a copy of Response that replaces the original only once its
// numbers have passed, so a failed attempt leaves the record's own fields as they were.
bool TSysAeonElectricity::GetVoucher(const Sender& send)
{
    LastFailure = TSaelFailure::None;
    const TVasRequest request = GetVoucherEvent();
    Log(kVoucherRequest);
    Log(svas_FormatXml(request.text()));
    // Cleared so that a reply from an earlier request cannot be mistaken for this one's if nothing
    // comes back.
    LastReply.clear();
    StatusText.clear(); // a ledger that could not record the request says so here
    TVasExchange x = send ? send(request) : Exchange(request);
    if (!x.ok) {
        LastFailure = TSaelFailure::Link;
        // A text already set during the send says more than the general link message, so it is
        // kept.
        if (StatusText.isEmpty())
            StatusText = linkFailureText(x);
        Log(StatusText);
        ReleaseLink();
        return false;
    }
    Log(kVoucherResponse);
    Log(x.reply.formatted());
    int unused = 0;
    if (!svas_TestSuccess(x.reply, TVasSuccessRule::TextMissingOk, unused).ok) {
        LastFailure = TSaelFailure::Refused;
        QString error;
        x.reply.text(vaspath::ErrorText, error);
        StatusText = kRefused + error;
        ReleaseLink();
        return false;
    }

    // Numbers first: a reply that cannot be read whole leaves the record as it was.
    TSaelResponse r = Response;
    QString bad;
    const QString tok = kData + QStringLiteral("Tokens/Token/");
    const QString bsst = kData + QStringLiteral("BSSTTokens/BSSTToken/");
    // The tender is the amount charged; the token's, the debt's and the fixed cost's amounts are
    // parts of it.
    const double charged = r.Amount;
    // The chain stops at the first bad number, whose message stays in bad. With 200.00 charged, a
    // tender of 200.00, a token amount of 150.00 and a debt of 50.00 pass; a tender of 199.99 or a
    // debt of 200.01 ends the read. Units are quantities, not money, so they have no bound against
    // the charge.
    const bool numbers =
        readNumber(x.reply, kData + QStringLiteral("TenderAmount"), r.TenderAmount, bad, Bound::Charge, charged) &&
        readNumber(x.reply, tok + QStringLiteral("Amount"), r.TokenAmount, bad, Bound::UpToCharge, charged) &&
        readNumber(x.reply, tok + QStringLiteral("Tax"), r.TokenTax, bad, Bound::UpToCharge, charged) &&
        readNumber(x.reply, tok + QStringLiteral("Units"), r.TokenUnits, bad) &&
        readNumber(x.reply, tok + QStringLiteral("IncludedFreeUnits"), r.TokenFreeUnits, bad) &&
        readNumber(x.reply, bsst + QStringLiteral("Units"), r.BSSTUnits, bad) &&
        readNumber(x.reply, kData + QStringLiteral("Debts/Debt/Amount"), r.DebtAmount, bad, Bound::UpToCharge,
                   charged) &&
        readNumber(x.reply, kData + QStringLiteral("FixedCosts/Fixed/Amount"), r.FixedAmount, bad, Bound::UpToCharge,
                   charged);
    if (!numbers) {
        LastFailure = TSaelFailure::BadReply;
        StatusText = bad;
        Log(StatusText);
        ReleaseLink();
        return false;
    }
    StatusText = kVoucherOk;
    const auto text = [&](const QString& path, QString& field) { readText(x.reply, path, field); };
    // Replaces the meter confirmation's reference where the voucher reply has one; the sale
    // confirmation then sends this value.
    text(kData + QStringLiteral("TransRef"), r.TransRef);
    // Goes straight into the member rather than the copy, which is sound only because nothing
    // after the number checks can fail the request.
    text(vaspath::Reference, Reference);
    text(kData + QStringLiteral("TaxInvoiceNumber"), r.TaxInvoiceNumber);
    text(kData + QStringLiteral("ReceiptNumber"), r.ReceiptNumber);
    text(kData + QStringLiteral("AccountNumber"), r.AccountNumber);
    text(kData + QStringLiteral("ReceiptHeading"), r.ReceiptHeading);
    text(kData + QStringLiteral("DateTime"), r.DateTime);
    text(kData + QStringLiteral("Utility"), r.Utility);
    text(kData + QStringLiteral("CustMsg"), r.CustMsg);
    text(kData + QStringLiteral("VatNo"), r.VatNo);
    text(kData + QStringLiteral("Operator"), r.Operator);
    text(kData + QStringLiteral("Processor"), r.Processor);
    text(kData + QStringLiteral("Notes/Note"), r.Note);
    text(kData + QStringLiteral("Meter/MeterNum"), r.MeterNum);
    text(kData + QStringLiteral("Meter/Sgc"), r.SGC);
    text(kData + QStringLiteral("Meter/Krn"), r.KRN);
    text(kData + QStringLiteral("Meter/Ti"), r.TI);
    text(kData + QStringLiteral("Meter/Alg"), r.ALG);
    text(kData + QStringLiteral("Meter/Tt"), r.TT);
    text(tok + QStringLiteral("Number"), r.TokenNumber);
    text(tok + QStringLiteral("UnitType"), r.TokenUnitType);
    text(tok + QStringLiteral("Desc"), r.TokenDesc);
    text(tok + QStringLiteral("Tariff"), r.TokenTariff);
    text(tok + QStringLiteral("SortOrder"), r.TokenSortOrder);
    text(tok + QStringLiteral("TariffBlocks/TariffBlock/Desc"), r.TokenTariffBlockDesc);
    text(bsst + QStringLiteral("Number"), r.BSSTNumber);
    text(bsst + QStringLiteral("UnitType"), r.BSSTUnitType);
    text(bsst + QStringLiteral("Desc"), r.BSSTDesc);
    // Reads the same node as TokenDesc, so the product name sent in the recon part gives way to
    // the token's description. Without that node the sent name stays.
    text(tok + QStringLiteral("Desc"), r.ProductName);
    text(kData + QStringLiteral("Debts/Debt/Reason"), r.DebtReason);
    text(kData + QStringLiteral("Debts/Debt/Tariff/Name"), r.DebtTariffName);
    text(kData + QStringLiteral("Debts/Debt/Tariff/Desc"), r.DebtTariffDesc);
    text(kData + QStringLiteral("FixedCosts/Fixed/Tariff/Name"), r.FixedTariffName);
    text(kData + QStringLiteral("FixedCosts/Fixed/Tariff/Desc"), r.FixedTariffDesc);
    text(kData + QStringLiteral("FixedCosts/Fixed/Reason"), r.FixedReason);
    // The copy becomes the record in one step, after the last field is read.
    Response = r;
    // Set on success only, so it holds the reply of the last voucher that was accepted.
    VoucherReply = x.reply.formatted();
    return true;
}

// Uses Reference, taken from the voucher reply, where GetVoucherEvent uses ConfirmedReference. It
// therefore has to follow a successful GetVoucher, with Response not cleared in between.
TVasRequest TSysAeonElectricity::SaleConfirmationEvent() const
{
    TVasRequest request;
    request.lead = TVasRequest::Lead::SessionId;
    request.sessionId = SessionId;
    request.eventType = QStringLiteral("SoldVoucher");
    request.elements = {el("DeviceId", DeviceId), el("DeviceSer", DeviceSer), el("UserPin", UserPin),
                        el("TransRef", Response.TransRef), el("Reference", Reference)};
    request.movesMoney = true;
    return request;
}

// Tells the switch that the voucher was sold. It follows GetVoucher's pattern, with a sender that
// may set its own status text, but does not call ReleaseLink on any path. On failure TransRef and
// Reference are not updated.
bool TSysAeonElectricity::SaleConfirmationRequest(const Sender& send)
{
    LastFailure = TSaelFailure::None;
    const TVasRequest request = SaleConfirmationEvent();
    Log(kSoldRequest);
    Log(svas_FormatXml(request.text()));
    LastReply.clear();
    // The earlier text is set aside so that StatusText can show whether the send left a message.
    // Success puts it back, so a good confirmation leaves the status as it found it; a failure
    // leaves its own text.
    const QString before = StatusText;
    StatusText.clear();
    TVasExchange x = send ? send(request) : Exchange(request);
    if (!x.ok) {
        LastFailure = TSaelFailure::Link;
        if (StatusText.isEmpty())
            StatusText = kSoldLinkError + x.reason;
        Log(StatusText);
        return false;
    }
    Log(kSoldResponse);
    Log(x.reply.formatted());
    int unused = 0;
    if (!svas_TestSuccess(x.reply, TVasSuccessRule::TextMissingOk, unused).ok) {
        LastFailure = TSaelFailure::Refused;
        QString error;
        x.reply.text(vaspath::ErrorText, error);
        StatusText = kSoldRefused + error;
        return false;
    }
    // Written directly to the members, without a copy, because no number is read here that could
    // still refuse the reply.
    readText(x.reply, kData + QStringLiteral("TransRef"), Response.TransRef);
    readText(x.reply, vaspath::Reference, Reference);
    StatusText = before;
    return true;
}

} // namespace till
