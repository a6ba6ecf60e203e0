/*
 * Builds, sends and reads the messages of six kinds of bill payment, driven by one table that
 * pairs a look-up with a confirmation for each kind. A look-up tests the reply, checks its amounts
 * and copies reply paths into the client's fields; several confirmations send those stored
 * references back, so a confirmation belongs after its own look-up with no clear in between.
 * Confirmations go through the sale's ledger, while look-ups and the Printed notice go straight to
 * Exchange. A confirmed BluBill payment is followed by that notice, whose failure becomes a
 * warning and leaves the true result standing.
 */
#include "vas/prepaid/switch/VasBills.h"

#include "core/AmountRange.h"
#include "core/SysFuncGlobal.h"
#include "vas/prepaid/flow/VasLedger.h"

#include <QRegularExpression>

namespace till {

namespace {

using Fields = TVasBillFields;
// Common prefix of the reply paths. The amount messages cut it off again by its length, so
// "//response/data/Fine/AmountDue" is reported as "Fine/AmountDue".
const QString kData = QStringLiteral("//response/data/");
const QString kTransactionError = QStringLiteral("Transaction Error Code: ");
const QString kReprintError = QStringLiteral("Reprint Transaction Error Code: ");
const QString kConfirmOk = QStringLiteral("Confirm Payment Request Successful ");
const QString kNotAmount = QStringLiteral("the reply's %1 is not an amount: \"%2\"");
const QString kReplyAmountName = QStringLiteral("the reply's %1 of %2");
// The ready-written pieces carry their own tags and trailing space, because they go into the
// request as they stand through TVasElement::fixed.
const QString kTenderCard = QStringLiteral("<tenderType>Credit Card</tenderType> ");
const QString kTenderCash = QStringLiteral("<tenderType>Cash</tenderType> ");
const QString kWantNoPrintJob = QStringLiteral("<wantPrintJob>0</wantPrintJob> ");
const QString kCommit = QStringLiteral("<confirmType>commit</confirmType> ");

// One reply path and the field it fills: a text or an amount.
struct Path {
    QString path;
    // Exactly one of the two member pointers is set: t() sets text, a() sets amount. readPaths and
    // emptyPaths rely on this, since they use amount without a test whenever text is null.
    QString Fields::*text = nullptr;
    double Fields::*amount = nullptr;
};
// The pointer names a member, not an object, so one path list serves every client; the client is
// supplied only when the field is read or written.
Path t(const char* path, QString Fields::*f) { return {kData + QLatin1String(path), f, nullptr}; }
Path a(const char* path, double Fields::*f) { return {kData + QLatin1String(path), nullptr, f}; }

TVasElement v(const char* name, const QString& value) { return TVasElement::of(QLatin1String(name), value); }
TVasElement amt(const char* name, double value)
{
    // Amounts in bill requests take this way rather than v(), so they share one number format.
    return TVasElement::of(QLatin1String(name), svas_FormatAmount(value));
}
TVasElement fixed(const char* piece) { return TVasElement::fixed(QLatin1String(piece)); }

// A decimal number with "." as separator, as the till converts reply amounts.
bool toAmount(const QString& text, double& value)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    // On a text that doesn't match, value is left untouched.
    if (!number.match(text).hasMatch())
        return false;
    bool ok = false;
    // The pattern checks only the form, so the conversion can still fail: "1e999" matches but
    // overflows, and ok comes back false.
    value = text.trimmed().toDouble(&ok);
    return ok;
}

// Checks every amount the reply carries before any field changes, so a bad one leaves the
// client as it was: a number, not below 0, within what the till keeps (a bill offered for
// payment is never negative, endless or beyond the till's amounts).
bool checkAmounts(const TVasReply& reply, const QList<Path>& paths, QString& reason)
{
    for (const Path& p : paths) {
        QString text;
        double value = 0;
        // Text paths and amounts the reply doesn't carry pass without a check; a missing amount is
        // no fault here.
        if (!p.amount || !reply.text(p.path, text))
            continue;
        if (!toAmount(text, value)) {
            // Both arguments go into one arg() call, so a "%1" or "%2" inside the reply's own text
            // is not replaced in turn.
            reason = kNotAmount.arg(p.path.mid(kData.size()), text);
            return false;
        }
        // sfg_CheckAmount answers with the fault as text, and an empty text means the amount
        // passed. The quoted value is cut to 40 characters to keep the message short.
        const QString fault =
            sfg_CheckAmount(value, kReplyAmountName.arg(p.path.mid(kData.size()), text.trimmed().left(40)));
        if (!fault.isEmpty()) {
            reason = fault;
            return false;
        }
    }
    return true;
}

// Copies each path the reply has into its field. A path that is not found leaves the field's
// earlier value in place, which is why the Syntell fine runs emptyPaths first. An amount's
// conversion result is ignored here, so lists with amounts must have passed checkAmounts
// beforehand.
void readPaths(const TVasReply& reply, const QList<Path>& paths, Fields& f)
{
    for (const Path& p : paths) {
        QString text;
        if (!reply.text(p.path, text))
            continue;
        if (p.text)
            f.*p.text = text;
        else
            toAmount(text, f.*p.amount);
    }
}

// Resets exactly the fields the given list can fill, and no others, so the inputs and the
// selection survive unless the list names them.
void emptyPaths(const QList<Path>& paths, Fields& f)
{
    for (const Path& p : paths) {
        if (p.text)
            (f.*p.text).clear();
        else
            f.*p.amount = 0;
    }
}

// The fine and the account share most of their reply. The account adds PaymentFee; the fine leaves
// it out and adds the nine ClientDetailAccount paths. MessageCode and MessageDescription land in
// ResultCode and ResultDescription, the same fields the Syntell replies use.
QList<Path> payAtPaths(bool fine)
{
    QList<Path> p{t("TransRef", &Fields::TransRef), t("AcceptAdditional", &Fields::AcceptAdditional),
                  t("Address", &Fields::Address), a("AmountDue", &Fields::AmountDue)};
    if (!fine)
        p << a("PaymentFee", &Fields::PaymentFee);
    p << a("ConvenienceFee", &Fields::ConvenienceFee) << t("ContactNumber", &Fields::ContactNumber)
      << t("CustomerMessage", &Fields::CustomerMessage) << t("DueDate", &Fields::DueDate)
      << t("RegDate", &Fields::RegDate) << t("FirstName", &Fields::FirstName) << t("LastName", &Fields::LastName)
      << t("IdNumber", &Fields::IdNumber) << t("Institution", &Fields::Institution)
      << t("InstitutionCallCenter", &Fields::InstitutionCallCenter) << t("MessageCode", &Fields::ResultCode)
      << t("MessageDescription", &Fields::ResultDescription) << t("PaymentRefNumber", &Fields::PaymentRefNumber)
      << t("ReceiptMessage", &Fields::ReceiptMessage) << t("RecieveIDCopy", &Fields::RecieveIDCopy)
      << t("TicketRef", &Fields::TicketRef) << t("TransactionConfirm", &Fields::TransactionConfirm)
      << t("TransactionId", &Fields::TransactionId) << t("TransactionStatus", &Fields::TransactionStatus)
      << t("VerifyClientDetails", &Fields::VerifyClientDetails);
    if (fine)
        p << t("ClientDetailAccount/HRefNo", &Fields::HRefNo)
          << t("ClientDetailAccount/AdditionalField1", &Fields::AdditionalField1)
          << t("ClientDetailAccount/AdditionalField2", &Fields::AdditionalField2)
          << t("ClientDetailAccount/AdditionalField3", &Fields::AdditionalField3)
          << t("ClientDetailAccount/AdditionalField4", &Fields::AdditionalField4)
          << t("ClientDetailAccount/AdditionalField5", &Fields::AdditionalField5)
          << t("ClientDetailAccount/AdditionalField6", &Fields::AdditionalField6)
          << t("ClientDetailAccount/AdditionalField7", &Fields::AdditionalField7)
          << t("ClientDetailAccount/AdditionalField8", &Fields::AdditionalField8);
    return p;
}

void tenderType(QList<TVasElement>& e, const Fields& f)
{
    // With no tender above 0 the element is left out altogether instead of being sent empty.
    const QString piece = sbill_TenderTypeElement(f.CardTendered, f.CashTendered);
    if (!piece.isEmpty())
        e << TVasElement::fixed(piece);
}

} // namespace

QString sbill_TenderTypeElement(double cardTendered, double cashTendered)
{
    // Card is tested first, so it wins a split payment: card 50 and cash 20 give "Credit Card".
    // Zero or negative tenders count as not given.
    if (cardTendered > 0)
        return kTenderCard;
    if (cashTendered > 0)
        return kTenderCash;
    return QString();
}

// ---- the look-ups ----

struct TSysAeonBills::Lookup {
    // The table fills this struct by position, so the order of the members is part of the table's
    // layout. New members belong at the end with a default, or every entry must change with them.
    QString requestStep, responseStep, failurePrefix, successText;
    // Gets the client as an argument and captures nothing, so the elements are built from the
    // values held at the moment of sending.
    std::function<QList<TVasElement>(const TSysAeonBills&)> elements;
    QList<Path> paths;
    bool emptiesFirst = false; // the Syntell fine's reply replaces everything it reads
    bool tightEventClose = false;
};

// Decides whether the switch accepted the request, once reached() has established that there is a
// reply. On a refusal the reply's own error text goes into StatusText behind the given prefix; it
// isn't logged again, since reached() has already logged the whole reply.
bool TSysAeonBills::accepted(const TVasReply& reply, const QString& errorPrefix)
{
    int unused = 0;
    if (svas_TestSuccess(reply, TVasSuccessRule::TextMissingOk, unused).ok)
        return true;
    QString error;
    if (reply.text(vaspath::ErrorText, error))
        StatusText = errorPrefix + error;
    return false;
}

// Always returns false, so a caller can set the text, log it and leave in one statement.
bool TSysAeonBills::failed(const QString& text)
{
    StatusText = text;
    Log(StatusText);
    return false;
}

// True means only that a reply came back; whether the switch agreed is for accepted() to decide.
// The two must run in this order, as a failed exchange has no reply to test.
bool TSysAeonBills::reached(const TVasExchange& x, const QString& failurePrefix, const QString& responseStep)
{
    if (!x.ok)
        return failed(failurePrefix + x.reason);
    Log(responseStep);
    Log(x.reply.formatted());
    return true;
}

// Runs one look-up from its table entry. The steps are ordered so that link failure, refusal and a
// bad amount all return before any reply field is copied; apart from TransactionId, which is reset
// at the start, the bill fields then still hold what they held before.
bool TSysAeonBills::runLookup(const Lookup& m)
{
    // Must come before the elements are built: the Syntell look-ups send this field and so send
    // "0". It also keeps an earlier bill's id from surviving a look-up whose reply has none.
    TransactionId = QStringLiteral("0");
    TVasRequest r;
    r.lead = TVasRequest::Lead::SessionId;
    r.sessionId = SessionId;
    r.eventType = BillLookupEventType;
    r.elements = m.elements(*this);
    r.tightEventClose = m.tightEventClose;
    Log(m.requestStep);
    Log(svas_FormatXml(r.text()));
    const TVasExchange x = Exchange(r);
    // Set on every look-up, so a success also clears a drop noted earlier. Other kinds of failure
    // leave it false.
    LinkDropped = !x.ok && (x.failure == TVasLinkFailure::Closed || x.failure == TVasLinkFailure::Socket);
    if (!reached(x, m.failurePrefix, m.responseStep))
        return false;
    if (!accepted(x.reply, kTransactionError))
        return false;
    QString reason;
    // Checked after acceptance but before the success text and the fields, so a reply with one
    // unusable amount is reported as a failed look-up and not half read.
    if (!checkAmounts(x.reply, m.paths, reason)) {
        return failed(m.failurePrefix + reason);
    }
    StatusText = m.successText;
    // Comes after the amount check, so a rejected reply empties nothing. From here on, a path
    // missing from the reply ends up empty or 0 instead of keeping the previous fine's value.
    if (m.emptiesFirst)
        emptyPaths(m.paths, *this);
    readPaths(x.reply, m.paths, *this);
    return true;
}

// ---- the confirmations ----

struct TSysAeonBills::Confirmation {
    QString eventType; // "Confirm" or "SapoConfirm"
    QString ledgerEvent; // the request as the ledger names it
    QString requestStep, responseStep, failurePrefix;
    // trxId is passed separately because runConfirmation has already reset TransactionId when this
    // is called; only the Pay@ account's function uses it.
    std::function<QList<TVasElement>(const TSysAeonBills&, const QString& trxId)> elements;
    // May be empty: the Syntell and SAPO accounts read nothing from the confirmation's reply.
    QList<Path> paths;
    bool keepsLookupTransactionId = false; // Pay@ account: the look-up's TransactionId is the trxId
    bool disconnectsOnRefusal = false; // BluBill
    bool readsInnerEventCode = false; // Pay@ account: kept in EventCode, not tested
};

// Runs one confirmation from its table entry through the ledger. The result is true only when the
// exchange was recorded, a reply came and the switch accepted it; LastOutcome keeps the ledger's
// answer in each of these cases, also when the result is false.
bool TSysAeonBills::runConfirmation(const Confirmation& m, TVasLedgerEntry& entry)
{
    // Saved before the reset below, because the Pay@ account must send the look-up's id as its
    // trxId. With the two lines swapped it would send "0".
    const QString lookupTransactionId = TransactionId;
    // Of the confirmation replies only BluBill's has a path that fills this field again; after the
    // others it stays "0".
    TransactionId = QStringLiteral("0");
    TVasRequest r;
    r.lead = TVasRequest::Lead::SessionId;
    r.sessionId = SessionId;
    r.eventType = m.eventType;
    r.elements = m.elements(*this, m.keepsLookupTransactionId ? lookupTransactionId : TransactionId);
    // Set for confirmations only; look-ups and the Printed notice leave it at its default.
    r.movesMoney = true;
    Log(m.requestStep);
    Log(svas_FormatXml(r.text()));

    entry.Client = Prefix();
    entry.Event = m.ledgerEvent;
    // A reference or an amount the caller has already put in the entry wins over the client's.
    // With an amount of 0, a bill of 250 with 20 additional is entered as 270.
    if (entry.LineReference.isEmpty())
        entry.LineReference = Reference;
    if (entry.Amount == 0)
        entry.Amount = amount + additionalAmount;
    TVasExchange x;
    // Fills x and returns how far the request got. Calling Exchange directly here would send a
    // payment the ledger knows nothing about.
    LastOutcome = svl_Exchange(*this, entry, r, x);
    LinkDropped = !x.ok && (x.failure == TVasLinkFailure::Closed || x.failure == TVasLinkFailure::Socket);
    // Handled before x is looked at. The reason is taken from StatusText here, not from x.reason
    // as in reached().
    if (LastOutcome == TVasLedgerOutcome::NotRecorded) {
        return failed(m.failurePrefix + StatusText);
    }
    if (!reached(x, m.failurePrefix, m.responseStep))
        return false;
    if (!accepted(x.reply, kTransactionError)) {
        // Reached only when the switch answered and refused; a failed exchange has already
        // returned above. The link is gone afterwards, so the screen has to connect again before
        // its next request.
        if (m.disconnectsOnRefusal) {
            CloseLink();
            ReleaseLink();
        }
        return false;
    }
    StatusText = kConfirmOk;
    QString inner;
    // Read only after the payment was accepted, so this inner code cannot turn the result into
    // false.
    if (m.readsInnerEventCode && x.reply.text(kData + QStringLiteral("ConfirmPaymentResponse/EventCode"), inner)) {
        QString why;
        // A code that is not an integer counts as 1. EventCode is then rebuilt from the number so
        // that the two fields agree.
        if (!svas_ToInteger(inner, LastEventCode, why))
            LastEventCode = 1;
        EventCode = QString::number(LastEventCode);
    }
    // No amount check comes before this, because the confirmations' lists hold text paths only. An
    // amount path added to one of them would need checkAmounts first.
    readPaths(x.reply, m.paths, *this);
    return true;
}

namespace {

// Shared by both fines. The notice number is a parameter because the Syntell fine keeps it in
// noticeNo and the Pay@ fine in accountNo; both send it as the noticeNo element.
QList<TVasElement> fineConfirmElements(const TSysAeonBills& b, const QString& notice)
{
    QList<TVasElement> e{v("providerId", b.BillProviderID),   v("productId", b.BillProductID),
                         TVasElement::fixed(kCommit),         fixed("<receiverCode /> "),
                         v("terminalId", b.BillTillID),       v("noticeNo", notice),
                         fixed("<retryTimes>0</retryTimes> ")};
    // The tender sits between retryTimes and amount, and the list is sent in the order it is
    // built.
    tenderType(e, b);
    e << amt("amount", b.amount) << TVasElement::fixed(kWantNoPrintJob);
    return e;
}

// The Pay@ look-ups: the fine's names no store, till or receipt; the account's does.
QList<TVasElement> payAtLookupElements(const TSysAeonBills& b, bool fine)
{
    // amountDue carries the amount entered on the screen, not the AmountDue field, which is filled
    // from the reply to this very request.
    QList<TVasElement> e{v("providerId", b.BillProviderID), v("productId", b.BillProductID),
                         v("accountNo", b.accountNo), amt("amountDue", b.amount),
                         amt("additionalAmount", b.additionalAmount)};
    // Both kinds send the same element names in the same order; the fine sends them empty and in
    // the self-closing form.
    if (fine)
        e << fixed("<paymentRefNumber /> ") << fixed("<storeID /> ") << fixed("<tillID /> ")
          << fixed("<paymentReceiptNo /> ") << fixed("<echo /> ");
    else
        e << fixed("<paymentRefNumber></paymentRefNumber> ") << v("storeID", Glob().SessionBranch)
          << v("tillID", b.BillTillID) << v("paymentReceiptNo", b.Reference) << fixed("<echo></echo> ");
    e << fixed("<realTime>1</realTime> ") << fixed("<verifyOnly>0</verifyOnly> ");
    return e;
}

// The description goes into MerchantMessage, so the look-up's ResultDescription survives the
// confirmation, while ResultCode is overwritten. The list is built with kData, which must stay
// defined above it in this file to be initialised first.
const QList<Path> kFineConfirmPaths{t("ResultCode", &Fields::ResultCode),
                                    t("ResultDescription", &Fields::MerchantMessage)};

} // namespace

// ---- the six bill kinds ----

// Each kind's look-up and confirmation, in the order of TVasBillKind.
struct TSysAeonBills::Bill {
    Lookup lookup;
    Confirmation confirmation;
};

// The table is built on the first call and shared by all clients; the returned reference stays
// valid for the rest of the program. It holds functions and member pointers but no client's data.
const TSysAeonBills::Bill& TSysAeonBills::bill(TVasBillKind kind)
{
    static const Bill kBills[] = {
        // Syntell traffic fine
        {Lookup{QStringLiteral("[sbill_Syntell]: Fine Payment Request"),
                QStringLiteral("[sbill_Syntell]: Fine Payment Response"),
                QStringLiteral("Syntell FinePayment Error: "),
                QStringLiteral("Syntell Traffic Fine Payment Request Successful "),
                [](const TSysAeonBills& b) {
                    // TransactionId has just been reset by runLookup, so transactionId goes out as
                    // "0".
                    return QList<TVasElement>{v("providerId", b.BillProviderID), v("productId", b.BillProductID),
                                              v("noticeNo", b.noticeNo),         v("terminalId", b.BillTillID),
                                              amt("amount", b.amount),           v("transactionId", b.TransactionId)};
                },
                {t("TransRef", &Fields::TransRef), t("TransactionId", &Fields::TransactionId),
                 t("VersionNumber", &Fields::VersionNumber), t("MessageId", &Fields::MessageId),
                 t("PartnerId", &Fields::PartnerId), t("ResponseDateTime", &Fields::ResponseDateTime),
                 t("ResultCode", &Fields::ResultCode), t("ResultDescription", &Fields::ResultDescription),
                 a("Fine/AmountDue", &Fields::AmountDue), a("Fine/ConvenienceFee", &Fields::ConvenienceFee),
                 t("Fine/LocalAuthorityName", &Fields::LocalAuthorityName),
                 t("Fine/NoticeNumber", &Fields::NoticeNumber), t("Fine/OffenceDateTime", &Fields::OffenceDateTime),
                 t("Fine/OffenceDescription", &Fields::OffenceDescription),
                 t("Fine/OffenceLocation", &Fields::OffenceLocation), t("Fine/OwnerIdNumber", &Fields::OwnerIdNumber),
                 t("Fine/PaymentAllowed", &Fields::PaymentAllowed),
                 t("Fine/PaymentNotAllowedReason", &Fields::PaymentNotAllowedReason),
                 t("Fine/VehicleRegNumber", &Fields::VehicleRegNumber)},
                true},
         Confirmation{QStringLiteral("Confirm"), QStringLiteral("SyntellFineConfirm"),
                      QStringLiteral("[sbill_Syntell]: Fine Confirm Payment Request"),
                      QStringLiteral("[sbill_Syntell]: Fine Confirm Payment Response"),
                      QStringLiteral("Syntell Traffic Fine Payment Confirmation Error: "),
                      [](const TSysAeonBills& b, const QString&) { return fineConfirmElements(b, b.noticeNo); },
                      kFineConfirmPaths}},
        // Syntell account
        {Lookup{QStringLiteral("[sbill_Syntell]: Account Payment Request"),
                QStringLiteral("[sbill_Syntell]: Account Payment Response"),
                QStringLiteral("Syntell Account Payment Error: "),
                QStringLiteral("Syntell Account Payment Request Successful "),
                [](const TSysAeonBills& b) {
                    // The tender is always cash here, because CashTendered and CardTendered are
                    // not consulted until a confirmation. paymentFee goes out as 0, as
                    // PaymentRequest has just reset it. The reply's accountNo overwrites the one
                    // entered.
                    return QList<TVasElement>{v("providerId", b.BillProviderID), v("productId", b.BillProductID),
                                              fixed("<receiverCode /> "),        v("terminalId", b.BillTillID),
                                              amt("amount", b.amount),           amt("paymentFee", b.PaymentFee),
                                              TVasElement::fixed(kTenderCash),   v("transactionId", b.TransactionId),
                                              v("accountNo", b.accountNo)};
                },
                {t("TransRef", &Fields::TransRef), t("accountNo", &Fields::accountNo),
                 a("amountPaid", &Fields::AmountDue), a("paymentFee", &Fields::PaymentFee),
                 a("ConvenienceFee", &Fields::ConvenienceFee), t("receiptNo", &Fields::receiptNo),
                 t("transactionStatus", &Fields::TransactionStatus),
                 t("transactionDateTime", &Fields::ResponseDateTime), t("errorCode", &Fields::ResultCode),
                 t("errorMessage", &Fields::ResultDescription)}},
         Confirmation{QStringLiteral("Confirm"),
                      QStringLiteral("SyntellAccountConfirm"),
                      QStringLiteral("[sbill_Syntell]: Account Confirmation Payment Request"),
                      QStringLiteral("[sbill_Syntell]: Account Confirmation Payment Response"),
                      QStringLiteral("Syntell Account Payment Confirmation Error: "),
                      [](const TSysAeonBills& b, const QString&) {
                          // Sends no amount and no tender: the payment is identified by the
                          // receiptNo that the look-up's reply stored, so that look-up must have
                          // succeeded first.
                          return QList<TVasElement>{
                              v("providerId", b.BillProviderID),    v("productId", b.BillProductID),
                              TVasElement::fixed(kCommit),          fixed("<receiverCode /> "),
                              v("terminalId", b.BillTillID),        v("receiptNo", b.receiptNo),
                              fixed("<retryTimes>0</retryTimes> "), TVasElement::fixed(kWantNoPrintJob)};
                      },
                      {}}},
        // SAPO account
        {Lookup{QStringLiteral("[sbill_SAPO]: Account Payment Resquest"),
                QStringLiteral("[sbill_SAPO]: Account Payment Response"),
                QStringLiteral("SAPO Account Payment Error: "),
                QStringLiteral("SAPO Account Payment Request Successful "),
                [](const TSysAeonBills& b) {
                    // The account number is sent twice, as refNo and inside additionalFields:
                    // account 12345 gives "1=12345" there. The reply's RefNo then replaces
                    // accountNo.
                    return QList<TVasElement>{
                        v("providerId", b.BillProviderID), v("productId", b.BillProductID),
                        v("refNo", b.accountNo),           amt("amount", b.amount),
                        TVasElement::fixed(kTenderCash),   v("additionalFields", QStringLiteral("1=") + b.accountNo)};
                },
                {t("TransRef", &Fields::TransRef), t("TransactionID", &Fields::TransactionId),
                 t("RefNo", &Fields::accountNo)}},
         Confirmation{QStringLiteral("SapoConfirm"),
                      QStringLiteral("SAPOConfirm"),
                      QStringLiteral("[sbill_SAPO]: Account Confirmation Payment Request"),
                      QStringLiteral("[sbill_SAPO]: Account Confirmation Payment Response"),
                      QStringLiteral("SAPO Acount Payment Confirmation Error: "),
                      [](const TSysAeonBills& b, const QString&) {
                          // TransRef is the only link to the payment, so it must still be the one
                          // from this bill's look-up.
                          return QList<TVasElement>{v("TransRef", b.TransRef), TVasElement::fixed(kWantNoPrintJob)};
                      },
                      {}}},
        // Pay@ fine
        {Lookup{QStringLiteral("[sbill_PayAt]: Fine Payment Request"),
                QStringLiteral("[sbill_PayAt]: Fine Payment Response"), QStringLiteral("Pay@ Account Payment Error: "),
                QStringLiteral("Pay@ Fine Payment Request Successful "),
                [](const TSysAeonBills& b) { return payAtLookupElements(b, true); }, payAtPaths(true)},
         Confirmation{QStringLiteral("Confirm"), QStringLiteral("PayAtFineConfirm"),
                      QStringLiteral("[sbill_PayAt]: Fine Confirmation Payment Request"),
                      QStringLiteral("[sbill_PayAt]: Fine Confirmation Payment Response"),
                      QStringLiteral("Pay@ Fine Payment Confirmation Error: "),
                      [](const TSysAeonBills& b, const QString&) { return fineConfirmElements(b, b.accountNo); },
                      kFineConfirmPaths}},
        // Pay@ account
        {Lookup{QStringLiteral("[sbill_PayAt]: Account Payment Request"),
                QStringLiteral("[sbill_PayAt]: Account Payment Response"),
                QStringLiteral("Pay@ Account Payment Error: "),
                QStringLiteral("Pay@ Acount Payment Request Successful "),
                [](const TSysAeonBills& b) { return payAtLookupElements(b, false); }, payAtPaths(false), false, true},
         Confirmation{QStringLiteral("Confirm"),
                      QStringLiteral("PayAtAccountConfirm"),
                      QStringLiteral("[sbill_PayAt]: Account Confirmation Payment Request"),
                      QStringLiteral("[sbill_PayAt]: Account Confirmation Payment Response"),
                      QStringLiteral("Pay@ Acount Payment Confirmation Error: "),
                      [](const TSysAeonBills& b, const QString& trxId) {
                          // trxId is the TransactionId saved from the look-up. The amounts are
                          // again the screen's amount and additionalAmount, the same two that make
                          // up the ledger's default amount.
                          QList<TVasElement> e{v("providerId", b.BillProviderID),
                                               v("productId", b.BillProductID),
                                               TVasElement::fixed(kCommit),
                                               v("trxId", trxId),
                                               amt("amountDue", b.amount),
                                               amt("additionalAmount", b.additionalAmount),
                                               fixed("<echo></echo> ")};
                          tenderType(e, b);
                          e << TVasElement::fixed(kWantNoPrintJob);
                          return e;
                      },
                      {t("ConfirmPaymentResponse/EventDescription", &Fields::EventDescription)},
                      true,
                      false,
                      true}},
        // Blue Label bill
        {Lookup{QStringLiteral("[sbill_BluBill]: Payment Request"),
                QStringLiteral("[sbill_BluBill]: Payment Response"),
                QStringLiteral("Blu Bill Payment Error: "),
                QStringLiteral("Blu Bill Payment Request Successful "),
                [](const TSysAeonBills& b) {
                    // The only look-up that sends no amount; what is owed comes back in the
                    // reply's Amount and is kept in AmountDue.
                    return QList<TVasElement>{v("providerId", b.BillProviderID), v("productId", b.BillProductID),
                                              v("accountNo", b.accountNo)};
                },
                {t("TransRef", &Fields::TransRef), t("SubscriberID", &Fields::SubscriberID),
                 t("SubscriberName", &Fields::SubscriberName), a("Amount", &Fields::AmountDue),
                 t("PaymentStatus", &Fields::PaymentStatus), t("RequestID", &Fields::RequestID),
                 t("AcceptPartialPayment", &Fields::AcceptPartialPayment),
                 t("IsBillReversalSupported", &Fields::IsBillReversalSupported), t("Param1", &Fields::Param1)}},
         Confirmation{QStringLiteral("Confirm"),
                      QStringLiteral("BluBillConfirm"),
                      QStringLiteral("[sbill_BluBill]: Confirm Payment Request"),
                      QStringLiteral("[sbill_BluBill]: Confirm Payment Response"),
                      QStringLiteral("Bill Payment Confirmation Error: "),
                      [](const TSysAeonBills& b, const QString&) {
                          // The payment is tied to the look-up by TransRef, sent as trxId, and by
                          // the reply's SubscriberID, sent as accountNumber instead of the
                          // accountNo that was entered. The sum is the screen's amount, which may
                          // differ from AmountDue.
                          QList<TVasElement> e{v("providerId", b.BillProviderID), v("productId", b.BillProductID),
                                               TVasElement::fixed(kCommit), v("trxId", b.TransRef),
                                               amt("amountDue", b.amount)};
                          tenderType(e, b);
                          e << v("accountNumber", b.SubscriberID) << TVasElement::fixed(kWantNoPrintJob);
                          return e;
                      },
                      {t("ConfirmPaymentResponse/ReplyCode", &Fields::ReplyCode),
                       t("ConfirmPaymentResponse/MerchantMessage", &Fields::MerchantMessage),
                       t("ConfirmPaymentResponse/CustomerMessage", &Fields::CustomerMessage),
                       t("ConfirmPaymentResponse/BISRefMessage", &Fields::BISRefMessage),
                       t("ConfirmPaymentResponse/CallCenter", &Fields::CallCenter),
                       t("ConfirmPaymentResponse/TransID", &Fields::TransactionId),
                       t("ConfirmPaymentResponse/Shift", &Fields::Shift),
                       t("ConfirmPaymentResponse/TransSeq", &Fields::TransSeq)},
                      false,
                      true}},
    };
    // The kind's numeric value is the index, with no range check: Sapo is 2 and picks the third
    // entry. An enumerator inserted without an entry at the same place would send one kind's
    // payments with another kind's messages.
    return kBills[int(kind)];
}

bool TSysAeonBills::PaymentRequest(TVasBillKind kind)
{
    // A new account payment asks without a fee: an earlier reply's fee belongs to another account.
    if (kind == TVasBillKind::SyntellAccount)
        PaymentFee = 0;
    // False can mean a link failure, a refusal or an unusable amount; LinkDropped tells a lost
    // link from the rest.
    return runLookup(bill(kind).lookup);
}

bool TSysAeonBills::ConfirmRequest(TVasBillKind kind, TVasLedgerEntry& entry)
{
    // Only BluBill has a second message after its confirmation; the other kinds are finished here.
    if (kind != TVasBillKind::BluBill)
        return runConfirmation(bill(kind).confirmation, entry);
    // Emptied before the confirmation, so a warning left by an earlier payment cannot be shown for
    // this one.
    NoticeWarning.clear();
    // A confirmation that failed or was refused sends no notice.
    if (!runConfirmation(bill(kind).confirmation, entry))
        return false;
    // The switch has committed the payment: whatever the notice does, it stays confirmed.
    if (SaleConfirmationRequest())
        return true;
    // A lost link is worth one more try: connect again and repeat the notice with the credentials.
    // If the link is still up, the failure is kept as the warning without a retry.
    if (LinkDropped || !IsConnected()) {
        if (!Connect())
            NoticeWarning = StatusText;
        else if (!SaleConfirmationNewConnection())
            NoticeWarning = StatusText;
    } else {
        NoticeWarning = StatusText;
    }
    if (!NoticeWarning.isEmpty())
        Log(QStringLiteral("[sbill_BluBill]: The payment is confirmed; its Printed notice failed: ") + NoticeWarning);
    // The failed notice, or the reconnection, has left its own text in StatusText; it is put back
    // to the confirmation's success text, and the failure stays in NoticeWarning.
    StatusText = kConfirmOk;
    return true;
}

// Sends the Printed notice in one of two forms that differ in their log texts and in the
// credentials. It uses Exchange and not the ledger, since the payment itself was entered by the
// confirmation.
bool TSysAeonBills::runPrinted(bool newConnection)
{
    const QString requestStep = newConnection ? QStringLiteral("[sbill_Sale]: Confirmation New Connection Request")
                                              : QStringLiteral("[sbill_Sale]: Confirmation Request");
    const QString responseStep = newConnection ? QStringLiteral("[sbill_Sale]: Confirmation New Connection Response")
                                               : QStringLiteral("[sbill_Sale]: Confirmation Response");
    const QString failurePrefix = newConnection ? QStringLiteral("Sale Confirmation Error: ")
                                                : QStringLiteral("Bill Payment Confirmation Error: ");
    TVasRequest r;
    r.lead = TVasRequest::Lead::SessionId;
    r.sessionId = SessionId;
    r.eventType = QStringLiteral("Printed");
    // A new link has not been authenticated, so the notice names the device and the user itself,
    // ahead of the references, while the kept SessionId is sent as before.
    if (newConnection)
        r.elements << v("DeviceId", DeviceId) << v("DeviceSer", DeviceSer) << v("UserPin", UserPin);
    r.elements << v("TransRef", TransRef) << v("Reference", Reference);
    Log(requestStep);
    Log(svas_FormatXml(r.text()));
    const TVasExchange x = Exchange(r);
    LinkDropped = !x.ok && (x.failure == TVasLinkFailure::Closed || x.failure == TVasLinkFailure::Socket);
    // The dropped link is closed at once so that ConfirmRequest can connect afresh.
    if (LinkDropped)
        CloseLink();
    if (!reached(x, failurePrefix, responseStep))
        return false;
    if (!accepted(x.reply, kReprintError))
        return false;
    // Goes to a field of its own, so the TransRef used for the look-up and the confirmation is not
    // replaced. Reference, in contrast, is read back into the same field.
    x.reply.readKeep(kData + QStringLiteral("TransRef"), PrintedTransRef);
    x.reply.readKeep(kData + QStringLiteral("Reference"), Reference);
    return true;
}

bool TSysAeonBills::SaleConfirmationRequest() { return runPrinted(false); }

bool TSysAeonBills::SaleConfirmationNewConnection() { return runPrinted(true); }

// ---- the clear ----

void TSysAeonBills::ClearResponse()
{
    // SessionId is emptied as well, and every look-up, confirmation and notice sends it, so this
    // belongs before the session is obtained. Called between a look-up and its confirmation it
    // would also lose TransRef, receiptNo and TransactionId. noticeNo is an input but is cleared
    // too, so it has to be set afterwards.
    for (QString* f : {&noticeNo,
                       &SessionId,
                       &Reference,
                       &StatusText,
                       &TransRef,
                       &TransactionId,
                       &PrintedTransRef,
                       &VersionNumber,
                       &MessageId,
                       &PartnerId,
                       &ResponseDateTime,
                       &ResultCode,
                       &ResultDescription,
                       &LocalAuthorityName,
                       &NoticeNumber,
                       &OffenceDateTime,
                       &OffenceDescription,
                       &OffenceLocation,
                       &OwnerIdNumber,
                       &PaymentAllowed,
                       &PaymentNotAllowedReason,
                       &VehicleRegNumber,
                       &receiptNo,
                       &TransactionStatus,
                       &AcceptAdditional,
                       &Address,
                       &ContactNumber,
                       &CustomerMessage,
                       &DueDate,
                       &RegDate,
                       &FirstName,
                       &LastName,
                       &IdNumber,
                       &Institution,
                       &InstitutionCallCenter,
                       &PaymentRefNumber,
                       &ReceiptMessage,
                       &RecieveIDCopy,
                       &TicketRef,
                       &TransactionConfirm,
                       &VerifyClientDetails,
                       &HRefNo,
                       &AdditionalField1,
                       &AdditionalField2,
                       &AdditionalField3,
                       &AdditionalField4,
                       &AdditionalField5,
                       &AdditionalField6,
                       &AdditionalField7,
                       &AdditionalField8,
                       &PaymentStatus,
                       &SubscriberName,
                       &RequestID,
                       &AcceptPartialPayment,
                       &IsBillReversalSupported,
                       &Param1,
                       &ReplyCode,
                       &MerchantMessage,
                       &BISRefMessage,
                       &CallCenter,
                       &Shift,
                       &TransSeq,
                       &EventDescription})
        f->clear();
    // The text and the number are set together so that they agree; 1 is also the value
    // runConfirmation falls back to for an unreadable code.
    EventCode = QStringLiteral("1");
    LastEventCode = 1;
    // Matters for the next confirmation, because card wins over cash: a card amount of 100 left
    // from the last sale would label a new cash payment of 50 as "Credit Card".
    CashTendered = 0;
    CardTendered = 0;
    NoticeWarning.clear();
}

} // namespace till
