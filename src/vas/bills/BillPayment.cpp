/*
 * Runs a bill or fine payment from the look-up at the switch to the stored sale, with one class
 * for several kinds of payment. A static table describes each kind: its names, shown fields, error
 * codes, amount check, requests and slip. Open comes first, then StartLookup, LookupAfterConnect
 * and Proceed, which hands over to the sale flow; the flow calls back into fillHeader and
 * callRequests. They share the Bills client, whose reply fields the look-up fills and the later
 * steps read. A deadline runs alongside; an expiry during a request or sale waits until that step
 * ends.
 */
#include "vas/bills/BillPayment.h"

#include "core/Clock.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/SysTempFiles.h"
#include "core/SysDialogs.h"
#include "vas/bills/BillPaymentSlips.h"
#include "vas/prepaid/switch/VasEnvelope.h"

#include <QtMath>

namespace till {

namespace {

// Amounts are compared in whole cents, because doubles such as 0.1 + 0.2 and 0.3 differ in their
// last bits. 149.99 becomes 14999, and 0.004 becomes 0 and so counts as nothing paid.
qint64 cents(double amount) { return qRound64(amount * 100.0); }

QString money(double amount) { return QString::number(amount, 'f', 2); }

using Field = TBillShownField;
using Bills = TSysAeonBills;

// The lambda keeps the member pointer, not a value, so the panel reads the client's present reply
// whenever it asks. The final false marks plain text; amount() below passes true and formats with
// two decimals, 12.5 as "12.50".
Field text(const char* name, const char* label, QString TVasBillFields::*member)
{
    return {QString::fromLatin1(name), QString::fromUtf8(label), [member](const Bills& b) { return b.*member; }, false};
}
Field amount(const char* name, const char* label, double TVasBillFields::*member)
{
    return {QString::fromLatin1(name), QString::fromUtf8(label), [member](const Bills& b) { return money(b.*member); },
            true};
}
Field session()
{
    return {QStringLiteral("edSessionID"), QStringLiteral("Session ID"), [](const Bills& b) { return b.SessionId; }};
}
// Keeps a labelled place on the panel that stays empty; used where a member shows a caption but
// takes no value for it.
Field blank(const char* name, const char* label)
{
    return {QString::fromLatin1(name), QString::fromUtf8(label), [](const Bills&) { return QString(); }, false};
}

// The ids that all the members' admin lists share; each member adds its session and its own extras
// around them.
QList<Field> selection()
{
    return {text("edProviderID", "Provider ID.", &TVasBillFields::BillProviderID),
            text("edProductID", "Product ID.", &TVasBillFields::BillProductID),
            text("edTerminalID", "Terminal ID.", &TVasBillFields::BillTerminalID)};
}

// The codes of one screen: the prefix and each place's number.
QMap<TBillCode, QString> screenCodes(const QString& prefix,
                                     std::initializer_list<std::pair<TBillCode, const char*>> numbers)
{
    // A place that a screen does not list gets no entry here, so a new check in Proceed() also
    // needs its number in that member's list. With prefix "072TA-", number "001" becomes
    // "072TA-001".
    QMap<TBillCode, QString> m;
    for (const auto& [place, number] : numbers)
        m.insert(place, prefix + QString::fromLatin1(number));
    return m;
}
QMap<TVasStep, QString> saleCodes(const QString& prefix,
                                  std::initializer_list<std::pair<TVasStep, const char*>> numbers)
{
    // Renumber starts with one code common to all members and without their prefix.
    // TVasStep::Request is not in the lists: callRequests() sets it for each line, since it
    // depends on how the customer paid.
    QMap<TVasStep, QString> m{{TVasStep::Renumber, QStringLiteral("999-99")}};
    for (const auto& [place, number] : numbers)
        m.insert(place, prefix + QString::fromLatin1(number));
    return m;
}

using C = TBillCode;
using S = TVasStep;

// A member's names: its unit (its form is "Tfrm" and the unit), the picker's provider id, the
// client's transaction type and look-up event, the status panel's code and the window caption.
struct TMemberNames {
    // After the member come six plain strings taken by position. Two swapped names would still
    // compile, so each named({...}) call has to follow this order exactly.
    TBillMember member;
    const char *unit, *provider, *transType, *lookupEvent, *panelCode, *caption;
};

// Fills in the names and leaves the other settings at the defaults of TBillMemberSpec, so a block
// below states only what its member changes or needs. Unit "WQM072TA" gives the form name
// "TfrmWQM072TA".
TBillMemberSpec named(const TMemberNames& n)
{
    TBillMemberSpec m;
    m.Member = n.member;
    m.Unit = QString::fromLatin1(n.unit);
    m.Form = QStringLiteral("Tfrm") + m.Unit;
    m.ProviderID = QString::fromLatin1(n.provider);
    m.TransType = QString::fromLatin1(n.transType);
    m.LookupEvent = QString::fromLatin1(n.lookupEvent);
    m.Caption = QString::fromUtf8(n.caption);
    m.PanelCode = QString::fromLatin1(n.panelCode);
    return m;
}

// The reference field of the look-up page and what a blank one says.
void reference(TBillMemberSpec& m, const char* name, const char* label, const char* blank, const char* hint = nullptr)
{
    m.ReferenceName = QString::fromLatin1(name);
    m.ReferenceLabel = QString::fromUtf8(label);
    if (hint)
        m.ReferenceHint = QString::fromUtf8(hint);
    m.BlankText = QString::fromUtf8(blank);
}

// Builds the table in the order the members are listed. The order counts: sbps_Members() returns
// it, and sbps_Member() falls back to the first entry. LookupRequest and ConfirmRequest must be
// set for a new member, because they are called without a test; an empty PrintSlip is allowed and
// means no slip.
QList<TBillMemberSpec> makeMembers()
{
    QList<TBillMemberSpec> all;
    const QString refundPanelText =
        QStringLiteral("Have you had the misfortune of being caught speeding at the wrong time? Pay your traffic fine "
                       "at in store, hassle free.");
    {
        TBillMemberSpec m = named({TBillMember::SyntellFine, "WQM072TA", "171", "VASSyntellFinePayment",
                                   "SyntellFinePayment", "WQM072TA", "Offline Till : Syntell Traffic Fine Payment"});
        m.PanelTitle = m.Title = m.PageCaption = QStringLiteral("SYNTELL TRAFFIC FINE PAYMENT");
        m.AdminCaption = QStringLiteral("SYSTEM SETTINGS");
        m.PaymentCaption = QStringLiteral("C O N F I R M  T R A F F I C  F I N E  P A Y M E N T");
        m.PaymentText = refundPanelText;
        reference(m, "edNoticeNo", "Notice Number", "Notice No. cannot be blank!", "X0/00000/000/000000");
        m.PanelAmountName = QStringLiteral("edAmount");
        m.AmountField = TBillAmountField::Panel;
        m.FocusAfterLookup = QStringLiteral("edAmount");
        // Proceed() refuses both nothing and a part payment here: with 500.00 due, 499.99 is
        // reported as not due and the sale does not start.
        m.Check = TBillAmountCheck::ZeroAndDue;
        // An expiry closes this screen; where this is not set, expire() sends the user back to the
        // look-up page instead.
        m.ClosesOnExpiry = true;
        m.ExpiryRoutine = QStringLiteral("Request_TimOut");
        m.ConnectRoutine = m.LookupRoutine = QStringLiteral("btnPaymentRequestClick");
        m.LogName = QStringLiteral("SyntellTrafficPayment");
        m.PanelFields = {text("edLocalAuthorityName", "Local Authority Name", &TVasBillFields::LocalAuthorityName),
                         text("edOffenceDateTime", "Offence Date Time", &TVasBillFields::OffenceDateTime),
                         text("edOffenceDescription", "Offence Description", &TVasBillFields::OffenceDescription),
                         text("edOffenceLocation", "Offence Location", &TVasBillFields::OffenceLocation),
                         text("edOwnerIdNumber", "Owner ID Number", &TVasBillFields::OwnerIdNumber),
                         text("edVehicleRegNumber", "Vehicle Reg. Number", &TVasBillFields::VehicleRegNumber),
                         amount("edConvenienceFee", "Convenience Fee", &TVasBillFields::ConvenienceFee),
                         amount("edAmountDue", "Amount Due", &TVasBillFields::AmountDue)};
        m.AdminFields = QList<Field>{session()} + selection() +
                        QList<Field>{text("edTransRef", "Transaction Reference", &TVasBillFields::TransRef),
                                     text("edTransactionID", "Transaction ID.", &TVasBillFields::TransactionId),
                                     text("edMessageID", "Message ID", &TVasBillFields::MessageId)};
        const QString p = QStringLiteral("072TA-");
        m.Codes = screenCodes(p, {{C::NoCashAccount, "001"},
                                  {C::NoStockCode, "002"},
                                  {C::ExpiredCard, "003"},
                                  {C::Expired, "004"},
                                  {C::Connect, "005"},
                                  {C::Authenticate, "006"},
                                  {C::Lookup, "007"},
                                  {C::AmountZero, "008"},
                                  {C::AmountNotDue, "009"},
                                  {C::SellCard, "017"},
                                  {C::SellCash, "018"}});
        // The screen's codes and the sale's codes share one series: together they use 001 to 025
        // once each, with 017 and 018 kept for a failed card or cash request. Look at both lists
        // before adding a number.
        m.SaleCodes = saleCodes(p, {{S::InitDebtor, "010"},
                                    {S::WriteDetail, "011"},
                                    {S::WriteBluPayment, "012"},
                                    {S::AccountName, "013"},
                                    {S::StockMissing, "014"},
                                    {S::StockRead, "015"},
                                    {S::ProcessRead, "016"},
                                    {S::DocNo, "019"},
                                    {S::DocNoBlank, "020"},
                                    {S::Complete, "021"},
                                    {S::ReadHeader, "022"},
                                    {S::ReadDetails, "023"},
                                    {S::ReadPayments, "024"},
                                    {S::BluDocs, "025"}});
        // Pointers to methods of the client. LookupAfterConnect() and callRequests() call them on
        // Bills, so those steps need no switch over the members to pick a request.
        m.LookupRequest = &Bills::SyntellFinePaymentRequest;
        m.ConfirmRequest = &Bills::SyntellFineConfirmRequest;
        m.PrintSlip = &PrintSynTrafficPayment;
        all << m;
    }
    {
        TBillMemberSpec m = named({TBillMember::SyntellAccount, "WQM072TB", "170", "VASSyntellAccountPayment",
                                   "SyntellAccountPayment", "WQM072TB", "Offline Till : Syntell Account Payment"});
        m.PanelTitle = QStringLiteral("SYNTELL ACCOUNT PAYMENT REQUEST");
        m.Title = m.PageCaption = QStringLiteral("SYNTELL ACCOUNT PAYMENT");
        m.AdminCaption = QStringLiteral("SYSTEM SETTINGS");
        m.PaymentCaption = QStringLiteral("C O N F I R M  A C C O U N T  P A Y M E N T");
        m.PaymentText = QStringLiteral(
            "Payment portal for payment of municipal bills and traffic fine payments amongst other services.");
        reference(m, "edAccountNo", "Account Number", "Account No. cannot be blank!");
        m.AmountField = TBillAmountField::Lookup;
        m.AmountExitCheck = true;
        m.FocusAfterLookup = QStringLiteral("btnProceed");
        m.Check = TBillAmountCheck::SilentZero;
        m.KeyboardLockedOnPanel = false;
        m.ExpiryRoutine = QStringLiteral("Request_TimOut");
        m.ConnectRoutine = m.LookupRoutine = QStringLiteral("btnPaymentRequestClick");
        m.LogName = QStringLiteral("SyntellAccountPayment");
        m.PanelFields = {amount("edAmountDue", "Amount Due", &TVasBillFields::AmountDue),
                         amount("edPaymentFee", "Payment Fee", &TVasBillFields::PaymentFee),
                         amount("edConvenienceFee", "Convenience Fee", &TVasBillFields::ConvenienceFee),
                         text("edReceiptNo", "Receipt Number", &TVasBillFields::receiptNo),
                         text("edTransactionStatus", "Transaction Status", &TVasBillFields::TransactionStatus),
                         text("edTransactionDateTime", "Transaction Date Time", &TVasBillFields::ResponseDateTime)};
        m.AdminFields = QList<Field>{session()} + selection() +
                        QList<Field>{text("edTransRef", "Transaction Reference", &TVasBillFields::TransRef),
                                     text("edTransactionID", "Transaction ID.", &TVasBillFields::TransactionId)};
        const QString p = QStringLiteral("072TB-");
        // The account screen numbers two different errors 014.
        m.Codes = screenCodes(p, {{C::NoCashAccount, "001"},
                                  {C::NoStockCode, "002"},
                                  {C::ExpiredCard, "003"},
                                  {C::Expired, "004"},
                                  {C::Connect, "005"},
                                  {C::Authenticate, "006"},
                                  {C::Lookup, "007"},
                                  {C::SellCard, "014"},
                                  {C::SellCash, "015"}});
        m.SaleCodes = saleCodes(p, {{S::InitDebtor, "008"},
                                    {S::AccountName, "009"},
                                    {S::WriteDetail, "010"},
                                    {S::WriteBluPayment, "011"},
                                    {S::StockMissing, "012"},
                                    {S::StockRead, "013"},
                                    {S::ProcessRead, "014"},
                                    {S::DocNo, "016"},
                                    {S::DocNoBlank, "017"},
                                    {S::Complete, "018"},
                                    {S::ReadHeader, "019"},
                                    {S::ReadDetails, "020"},
                                    {S::ReadPayments, "021"},
                                    {S::BluDocs, "022"}});
        m.LookupRequest = &Bills::SyntellAccountPaymentRequest;
        m.ConfirmRequest = &Bills::SyntellAccountConfirmRequest;
        m.PrintSlip = &PrintSyntelAccPayment;
        all << m;
    }
    {
        TBillMemberSpec m = named({TBillMember::Sapo, "WQM072TC", "169", "VASSAPOAccountPayment", "SapoAcountPayment",
                                   "WQM072TC", "Offline Till : SAPO Account Payment"});
        m.PanelTitle = QStringLiteral("SAPO ACCOUNT PAYMENT REQUEST");
        m.Title = QStringLiteral("SOUTH AFRICAN POST OFFICE ACCOUNT PAYMENTS");
        m.PageCaption = QStringLiteral("SAPO ACCOUNT PAYMENT");
        m.AdminCaption = QStringLiteral("Admin");
        m.PaymentCaption = QStringLiteral("C O N F I R M  S A P O  P A Y M E N T");
        m.PaymentText = QStringLiteral(
            "Our bill payment services provide people with an alternative way to pay their bills including gas, "
            "electricity, water, mobile phone top-ups and SIM cards.");
        reference(m, "edRefNo", "Reference No.", "Reference No. cannot be blank!");
        m.ReferenceEnterLooksUp = false;
        m.AmountField = TBillAmountField::Lookup;
        m.AmountExitCheck = true;
        m.SapoAmountBack = true;
        m.FocusAfterLookup = QStringLiteral("btnProceed");
        m.Check = TBillAmountCheck::SilentZero;
        m.KeyboardLockedOnPanel = false;
        m.ExpiryRoutine = QStringLiteral("Request_TimOut");
        m.ConnectRoutine = m.LookupRoutine = QStringLiteral("btnPaymentRequestClick");
        m.LogName = QStringLiteral("SapoAcountPayment");
        // The transaction fields are on the main panel for this member, so the admin list below
        // leaves them out.
        m.PanelFields = {text("edTransRef", "Transaction Reference", &TVasBillFields::TransRef),
                         text("edTransactionID", "Transaction ID.", &TVasBillFields::TransactionId)};
        m.AdminFields = QList<Field>{session()} + selection();
        const QString p = QStringLiteral("072TC-");
        // The SAPO look-up's errors carry two digits.
        m.Codes = screenCodes(p, {{C::NoCashAccount, "001"},
                                  {C::NoStockCode, "002"},
                                  {C::ExpiredCard, "003"},
                                  {C::Expired, "004"},
                                  {C::Connect, "05"},
                                  {C::Authenticate, "06"},
                                  {C::Lookup, "07"},
                                  {C::SellCard, "015"},
                                  {C::SellCash, "016"}});
        m.SaleCodes = saleCodes(p, {{S::InitDebtor, "008"},
                                    {S::WriteDetail, "009"},
                                    {S::WriteBluPayment, "010"},
                                    {S::AccountName, "011"},
                                    {S::StockMissing, "012"},
                                    {S::StockRead, "013"},
                                    {S::ProcessRead, "014"},
                                    {S::DocNo, "017"},
                                    {S::DocNoBlank, "018"},
                                    {S::Complete, "019"},
                                    {S::ReadHeader, "020"},
                                    {S::ReadDetails, "021"},
                                    {S::ReadPayments, "022"},
                                    {S::BluDocs, "023"}});
        m.LookupRequest = &Bills::SAPOAccountPaymentRequest;
        m.ConfirmRequest = &Bills::SAPOConfirmRequest;
        // PrintSAPOBillPayment takes the document alone; the lambda fits it to the two-argument
        // signature that the slip hook calls.
        m.PrintSlip = [](const PrintDocument& d, const TSysAeonBills&) { return PrintSAPOBillPayment(d); };
        // Passed on by the constructor as the sale policy's PrintsTaxInvoice; no other member sets
        // it.
        m.TaxInvoice = true;
        all << m;
    }
    // One pass for each of two members that differ in names, shown fields and numbers but share
    // the check on the total. The fine comes first, which also fixes their order in the table.
    for (const bool fine : {true, false}) {
        TBillMemberSpec m =
            named(fine ? TMemberNames{TBillMember::PayAtFine, "WQM072TD", "167", "VASPayAtFinePayment",
                                      "PayAtAcountPayment", "WQM072TD", "Offline Till : PAY@ Traffic Fine Payment"}
                       : TMemberNames{TBillMember::PayAtAccount, "WQM072TE", "166", "VASPayAtAccountPayment",
                                      "PayAtAcountPayment", "WQM072TE", "PAY@ ACCOUNT PAYMENT REQUEST"});
        m.PanelTitle = m.Title = m.PageCaption =
            fine ? QStringLiteral("PAY@ TRAFFIC FINE PAYMENT") : QStringLiteral("PAY@ ACCOUNT PAYMENT");
        m.AdminCaption = QStringLiteral("Admin");
        m.PaymentCaption = fine ? QStringLiteral("C O N F I R M  P A Y @  T R A F F I C  F I N E  P A Y M E N T")
                                : QStringLiteral("C O N F I R M  P A Y @  A C C O U N T  P A Y M E N T");
        m.PaymentText = fine ? refundPanelText
                             : QStringLiteral("You can pay your monthly electricity accounts, traffic fines, your "
                                              "phone bill and much more.");
        reference(m, "edAccountNo", "Account Number", "Account No. cannot be blank!");
        m.AmountField = TBillAmountField::Lookup;
        // The total is the amount plus a second one. With 100.00 and 5.50 the sale is for 105.50,
        // while the client gets the two parts separately in amount and additionalAmount.
        m.AdditionalAmount = true;
        m.AmountFirst = fine;
        // An account is paid in full as much as a fine: the note names what the screen pays.
        m.InfoLabel =
            fine ? QStringLiteral("No partial payments amounts allowed. Customer is eligible to pay full fine amount.")
                 : QStringLiteral("No partial payments amounts allowed. Customer is eligible to pay the full "
                                  "account amount.");
        m.FocusAfterLookup = fine ? QStringLiteral("edAmountDue") : QStringLiteral("btnProceed");
        // PayAtTotal tests only that sum for zero; the message goes out through the Status
        // callback and the panel stays usable.
        m.Check = TBillAmountCheck::PayAtTotal;
        m.KeyboardLockedOnPanel = false;
        m.ExpiryRoutine = QStringLiteral("TimeOutTimer");
        m.ConnectRoutine = m.LookupRoutine = QStringLiteral("btnPaymentRequestClick");
        m.LogName = fine ? QStringLiteral("PayAtFinePayment") : QStringLiteral("PayAtAcountPayment");
        if (fine)
            m.PanelFields = {
                amount("edAmountDue", "Amount Due", &TVasBillFields::AmountDue),
                amount("edConvenienceFee", "Convenience Fee", &TVasBillFields::ConvenienceFee),
                text("edAddress", "Address", &TVasBillFields::Address),
                text("edContactNumber", "Contact Number", &TVasBillFields::ContactNumber),
                text("edFirstName", "First Name", &TVasBillFields::FirstName),
                text("edLastName", "Last Name", &TVasBillFields::LastName),
                text("edIdNumber", "Idendity Number", &TVasBillFields::IdNumber),
                text("edInstitution", "Institution", &TVasBillFields::Institution),
                text("edInstitutionCallCenter", "Institution Call Center", &TVasBillFields::InstitutionCallCenter),
                text("edPaymentRefNumber", "Payment Ref. Number", &TVasBillFields::PaymentRefNumber)};
        else
            m.PanelFields = {amount("edAmountDue", "Amount Due", &TVasBillFields::AmountDue),
                             amount("edPaymentFee", "Payment Fee", &TVasBillFields::PaymentFee),
                             amount("edConvenienceFee", "Convenience Fee", &TVasBillFields::ConvenienceFee),
                             text("edTransactionStatus", "Transaction Status", &TVasBillFields::TransactionStatus),
                             text("edreceiptNo", "Receipt Number", &TVasBillFields::receiptNo),
                             blank("edTransactionDateTime", "Transaction Date Time")};
        m.AdminFields =
            QList<Field>{session(), text("edTransRef", "Transaction Reference", &TVasBillFields::TransRef)} +
            selection();
        if (!fine)
            m.AdminFields << text("edTransactionID", "Transaction ID.", &TVasBillFields::TransactionId);
        const QString p = fine ? QStringLiteral("072TD-") : QStringLiteral("072TE-");
        // The fine's numbers run from 001 to 023 without a gap. The account's cash code is 019 and
        // its later steps start at 020, so 016 to 018 are not used there.
        m.Codes = screenCodes(p, {{C::NoCashAccount, "001"},
                                  {C::NoStockCode, "002"},
                                  {C::ExpiredCard, "003"},
                                  {C::Expired, "004"},
                                  {C::Connect, "005"},
                                  {C::Authenticate, "006"},
                                  {C::Lookup, "007"},
                                  {C::SellCard, "015"},
                                  {C::SellCash, fine ? "016" : "019"}});
        if (fine)
            m.SaleCodes = saleCodes(p, {{S::InitDebtor, "008"},
                                        {S::AccountName, "014"},
                                        {S::WriteDetail, "009"},
                                        {S::WriteBluPayment, "010"},
                                        {S::StockMissing, "011"},
                                        {S::StockRead, "012"},
                                        {S::ProcessRead, "013"},
                                        {S::DocNo, "017"},
                                        {S::DocNoBlank, "018"},
                                        {S::Complete, "019"},
                                        {S::BluDocs, "020"},
                                        {S::ReadHeader, "021"},
                                        {S::ReadDetails, "022"},
                                        {S::ReadPayments, "023"}});
        else
            m.SaleCodes = saleCodes(p, {{S::InitDebtor, "008"},
                                        {S::AccountName, "009"},
                                        {S::WriteDetail, "010"},
                                        {S::WriteBluPayment, "011"},
                                        {S::StockMissing, "012"},
                                        {S::StockRead, "013"},
                                        {S::ProcessRead, "014"},
                                        {S::DocNo, "020"},
                                        {S::DocNoBlank, "021"},
                                        {S::Complete, "022"},
                                        {S::BluDocs, "023"},
                                        {S::ReadHeader, "024"},
                                        {S::ReadDetails, "025"},
                                        {S::ReadPayments, "026"}});
        m.LookupRequest = fine ? &Bills::PayAtFinePaymentRequest : &Bills::PayAtAccountPaymentRequest;
        m.ConfirmRequest = fine ? &Bills::PayAtFineConfirmRequest : &Bills::PayAtAccountConfirmRequest;
        m.PrintSlip = &PrintPayATPayment;
        all << m;
    }
    {
        TBillMemberSpec m = named({TBillMember::BluBill, "WQM072TG", "198", "BluBillPayment", "GetSubscriberBillInfo",
                                   "WQM072G", "Offline Till : Bill Account Payment"});
        m.PanelTitle = m.Title = m.PageCaption = QStringLiteral("BILL ACCOUNT PAYMENT");
        m.AdminCaption = QStringLiteral("Admin");
        m.PaymentCaption = QStringLiteral("C O M P L E T E  B I L L  A C C O U N T  P A Y M E N T");
        m.PaymentText = QStringLiteral(
            "Pay your electricity and water accounts with the Bill Payment system. Bill payments can be made using "
            "cash, credit/debit cards or cheques.");
        reference(m, "edAccountNo", "Account Number", "Account No. cannot be blank!");
        m.LookupButtonName = QStringLiteral("btnBillInformation");
        m.LookupButtonCaption = QStringLiteral("GET BILLING INFORMATION");
        m.PanelAmountName = QStringLiteral("edCash");
        m.AmountField = TBillAmountField::Panel;
        m.FocusAfterLookup = QStringLiteral("edCash");
        // Only zero is refused, so an amount below the bill passes too; fillHeader() still stores
        // the whole bill in AmountDue.
        m.Check = TBillAmountCheck::Zero;
        m.CancelStopsDeadline = true;
        m.LookupAfterTimer = true;
        m.KeyboardLockedOnPanel = false;
        m.ExpiryRoutine = QStringLiteral("TimeOutTimer");
        // Connecting and looking up are reported under two routine names here, where the other
        // members use one for both.
        m.ConnectRoutine = QStringLiteral("btnBillInformationClick");
        m.LookupRoutine = QStringLiteral("ProcessTransactionTimer");
        m.LogName = QStringLiteral("BluBillPayment");
        m.PanelFields = {amount("edAmountDue", "Amount Due", &TVasBillFields::AmountDue),
                         text("edPaymentStatus", "Payment Status", &TVasBillFields::PaymentStatus),
                         text("edRequestID", "Request ID.", &TVasBillFields::RequestID),
                         text("edSubscriberID", "Subscriber ID.", &TVasBillFields::SubscriberID),
                         text("edSubscriberName", "Subscriber Name", &TVasBillFields::SubscriberName)};
        m.AdminFields =
            QList<Field>{session(), text("edTransRef", "Transaction Reference", &TVasBillFields::TransRef)} +
            selection();
        const QString p = QStringLiteral("072TG-");
        m.Codes = screenCodes(p, {{C::NoCashAccount, "001"},
                                  {C::NoStockCode, "002"},
                                  {C::ExpiredCard, "003"},
                                  {C::Expired, "004"},
                                  {C::Connect, "005"},
                                  {C::Authenticate, "006"},
                                  {C::Lookup, "007"},
                                  {C::AmountZero, "008"},
                                  {C::SellCard, "017"},
                                  {C::SellCash, "018"}});
        m.SaleCodes = saleCodes(p, {{S::InitDebtor, "009"},
                                    {S::BluDocs, "010"},
                                    {S::WriteDetail, "011"},
                                    {S::WriteBluPayment, "012"},
                                    {S::AccountName, "013"},
                                    {S::StockMissing, "014"},
                                    {S::StockRead, "015"},
                                    {S::ProcessRead, "016"},
                                    {S::DocNo, "019"},
                                    {S::DocNoBlank, "020"},
                                    {S::Complete, "021"},
                                    {S::ReadHeader, "022"},
                                    {S::ReadDetails, "023"},
                                    {S::ReadPayments, "024"}});
        m.LookupRequest = &Bills::BluBillPaymentRequest;
        m.ConfirmRequest = &Bills::BluBillConfirmRequest;
        m.PrintSlip = &PrintBluBillPayment;
        all << m;
    }
    return all;
}

// Built on first use and not changed after that. sbps_Member() returns references into this list,
// so adding or removing entries later could leave them dangling.
const QList<TBillMemberSpec>& members()
{
    static const QList<TBillMemberSpec> all = makeMembers();
    return all;
}

// The working number as the switch's reference wants it: its digits.
qint64 tempNumber(const QString& docNo)
{
    // Drops everything that is not a digit: "T01-0042" becomes 10042. A text without digits gives
    // 0, and so does a number too long for 64 bits.
    QString digits;
    for (const QChar c : docNo)
        if (c.isDigit())
            digits += c;
    return digits.toLongLong();
}

const QString kLineUpdateFailed =
    QStringLiteral("The switch confirmed the payment, but its line could not be updated:\r%1\r\rIt stays on record "
                   "with the switch's references.");

} // namespace

// A member missing from the table yields the first entry, SyntellFine, instead of an error, so a
// new enum value needs its block in makeMembers().
const TBillMemberSpec& sbps_Member(TBillMember member)
{
    for (const TBillMemberSpec& m : members())
        if (m.Member == member)
            return m;
    return members().first();
}

QList<TBillMember> sbps_Members()
{
    QList<TBillMember> all;
    for (const TBillMemberSpec& m : members())
        all << m.Member;
    return all;
}

// Only the given id is trimmed, so " 169 " finds Sapo. When nothing matches, member keeps the
// caller's value; read it only after true.
bool sbps_MemberForProvider(const QString& providerID, TBillMember& member)
{
    for (const TBillMemberSpec& m : members())
        if (m.ProviderID == providerID.trimmed()) {
            member = m.Member;
            return true;
        }
    return false;
}

// Only BluBill has special product names; the other cases end as "BillPayment". The first name is
// compared exactly, leading blank included, the second after trimming. Trimming the first as well
// would stop it from ever matching.
QString sbps_BillUField4(TBillMember member, const QString& productName)
{
    if (member == TBillMember::BluBill) {
        // The leading blank is part of the product's name as the switch lists it.
        if (productName == QLatin1String(" DStv/Multichoice"))
            return QStringLiteral("BluBillPayment");
        if (productName.trimmed() == QLatin1String("EcoCash Remit Powered By Cassava"))
            return QStringLiteral("EcoCash");
    }
    return QStringLiteral("BillPayment");
}

// Negative times show as zero. 3725 seconds give " 1:02:05": 3725 / 3600 is 1 hour, 62 minutes
// modulo 60 leave 2, and 5 seconds remain. Hours are padded with a blank and are not cut at 24.
QString sbps_TimeLeftText(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    return QString::asprintf("%2d:%2.2d:%2.2d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
}

// The name ends in the day and the seconds since midnight, without padding: 01:01:05 adds 3665.
// Look-ups with the same log name in the same second therefore share a file.
QString sbps_LogFileName(const QString& logName)
{
    const QDateTime now = Clock::now();
    return Glob().SqlPath + logName + QLatin1Char('-') + now.toString(QStringLiteral("yyyyMMdd")) +
           QString::number(now.time().msecsSinceStartOfDay() / 1000) + QStringLiteral(".log");
}

// ---- the unit ----

TBillPayment::TBillPayment(TBillMember member, TSysAeonBills& bills) : Spec(sbps_Member(member)), Bills(bills)
{
    // The policy gets its own copy of the member's codes; callRequests() later changes the Request
    // code in the flow's policy, not in the table.
    TVasSalePolicy policy = TVasSalePolicy::versionB();
    policy.UnitName = Spec.Unit;
    policy.Codes = Spec.SaleCodes;
    policy.KeepSupervisor = true; // the header's Supervisor survives Init_Sale on these screens
    policy.AskTitle = kBillAskTitle;
    policy.AskText = kBillAskText;
    policy.PrintsTaxInvoice = Spec.TaxInvoice;

    TVasSaleHooks hooks;
    // The hooks read m_paid when they are called, so Proceed() has to set it before Confirm().
    // They capture this; the flow they are given to belongs to this object through m_flow.
    hooks.SaleTotal = [this] { return m_paid; };
    hooks.Lines = [this] {
        TVasSaleLine line;
        // For these two members the line carries the header's Details, which fillHeader() writes
        // as provider id and product name; the others show the product name alone.
        const bool details = Spec.Member == TBillMember::PayAtAccount || Spec.Member == TBillMember::BluBill;
        line.Description = details ? CurrentDocument().Header.Details : Bills.BillProductName;
        line.Amount = m_paid;
        return QList<TVasSaleLine>{line};
    };
    hooks.FillHeader = [this] { fillHeader(); };
    hooks.Call_Requests = [this](TVasSaleFlow& flow, const QSqlRecord& line) { return callRequests(flow, line); };
    hooks.RunTender = [this] { return RunTender ? RunTender() : QString(); };
    hooks.ReEnableProcess = [this] {
        ProcessShown = true;
        if (ReEnableProcess)
            ReEnableProcess();
    };
    // A slip that fails only warns: the hook returns nothing, so the flow is not told of it.
    hooks.PrintSlips = [this](const PrintDocument& document) {
        if (Spec.PrintSlip && !Spec.PrintSlip(document, Bills))
            sfg_ShowWarning(QStringLiteral("The payment slip did not print:\r") + Glob().LastErrorText);
    };
    // Proceed() has stopped the look-up's deadline before the flow starts, so the requests get a
    // full new period and what came before them is not counted.
    hooks.RequestsStarting = [this] { StartDeadline(); };
    hooks.RequestsEnded = [this] { StopDeadline(); };
    m_flow = std::make_unique<TVasSaleFlow>(policy, hooks);
}

TBillPayment::~TBillPayment() = default;

void TBillPayment::report(TBillCode place, const QString& message, const QString& routine)
{
    sfg_ShowSystemError(code(place), message, Spec.Unit, routine);
}

void TBillPayment::status(const QString& kind, const QString& text)
{
    if (Status)
        Status(kind, text);
}

void TBillPayment::log(const QString& text)
{
    if (!LogFile.isEmpty())
        sfg_WriteLogLine(LogFile, QStringLiteral("A"), text);
}

// Checks the two settings a sale needs, the cash account and then the stock code, and keeps the
// stock code in the sale flow. Ready stays false when either is blank, and only the first problem
// is reported.
bool TBillPayment::Open()
{
    Ready = false;
    const SysGlobals& g = Glob();
    if (g.DefaultCashAccount.trimmed().isEmpty()) {
        report(TBillCode::NoCashAccount, kBillNoCashAccount, QStringLiteral("FormShow"));
        return false;
    }
    m_flow->StockCode = sfg_GetTillParam(QStringLiteral("BRANCH"), 107);
    if (m_flow->StockCode.trimmed().isEmpty()) {
        report(TBillCode::NoStockCode, kBillNoStockCode, QStringLiteral("FormShow"));
        return false;
    }
    Ready = true;
    return true;
}

// ---- the look-up ----

bool TBillPayment::StartLookup()
{
    // First half of the look-up: on success it ends with an open link, which LookupAfterConnect()
    // then needs. A blank reference is refused before any reply field is cleared or a log is
    // begun.
    if (ReferenceText.trimmed().isEmpty()) {
        status(QStringLiteral("Error"), Spec.BlankText);
        return false;
    }
    // Every look-up starts on fresh reply fields, so nothing of an earlier payment (its card
    // amount above all) shows on this one.
    Bills.ClearResponse();
    Bills.BillTillID = Glob().SessionTillNo;
    LogFile = sbps_LogFileName(Spec.LogName);
    Bills.LogFile = LogFile;
    sfg_WriteLogLine(LogFile, QStringLiteral("N"), QStringLiteral("[%1] : BEGIN LOG").arg(Spec.LogName));
    // An expiry noted during an earlier payment must not end this one.
    m_expiryPending = false;
    if (!Bills.Connect()) {
        report(TBillCode::Connect, Bills.StatusText, Spec.ConnectRoutine);
        return false;
    }
    return true;
}

// Second half of the look-up, with the deadline running over both requests. Each failure takes the
// same steps: stop the deadline, report, drop the link. On success the link stays open and the
// deadline keeps running while the user reads the panel, until a step such as Proceed() stops it.
bool TBillPayment::LookupAfterConnect()
{
    StartDeadline();
    if (!Bills.AuthenticationRequest(Spec.TransType)) {
        StopDeadline();
        report(TBillCode::Authenticate, Bills.StatusText, Spec.LookupRoutine);
        Bills.Disconnect();
        return false;
    }
    // The fine is looked up by its notice number and the other members by account number; the
    // typed reference is the same field for all of them.
    if (Spec.Member == TBillMember::SyntellFine)
        Bills.noticeNo = ReferenceText;
    else
        Bills.accountNo = ReferenceText;
    // This member's amount is typed on the panel once the bill has been read, so Proceed() sets
    // it.
    if (Spec.Member != TBillMember::BluBill)
        Bills.amount = Amount;
    if (Spec.AdditionalAmount)
        Bills.additionalAmount = AdditionalAmount;
    Bills.BillTillID = Glob().SessionTillNo;
    status(QStringLiteral("Info"), kBillReading);
    // While this is set, Tick() does not act on the deadline, because expire() would drop the link
    // the request is using.
    m_inRequest = true;
    const bool found = (Bills.*Spec.LookupRequest)();
    m_inRequest = false;
    m_expiryPending = false; // a tick during the look-up: the next one acts on the deadline
    if (!found) {
        StopDeadline();
        report(TBillCode::Lookup, Bills.StatusText, Spec.LookupRoutine);
        Bills.Disconnect();
        return false;
    }
    status(QString(), QString());
    ProcessShown = true;
    return true;
}

// ---- the deadline ----

void TBillPayment::StartDeadline()
{
    // Each start gives the full period again; a deadline already running is simply moved.
    m_deadline = Clock::now().addMSecs(kDeadlineMs);
    m_deadlineRunning = true;
    if (DeadlineChanged)
        DeadlineChanged(true);
}

void TBillPayment::StopDeadline()
{
    m_deadlineRunning = false;
    if (DeadlineChanged)
        DeadlineChanged(false);
}

// Whole seconds for the display, never below 0. It can read 0 shortly before Tick() acts, as the
// last part of a second is cut off.
qint64 TBillPayment::SecondsLeft() const
{
    if (!m_deadlineRunning)
        return 0;
    return qMax<qint64>(0, Clock::now().secsTo(m_deadline));
}

TBillScreenAfter TBillPayment::Tick()
{
    if (!m_deadlineRunning || Clock::now() <= m_deadline)
        return TBillScreenAfter::Stay;
    // A request out at the switch is waited for: its answer is recorded whatever the clock
    // says, and the expiry acts once the step is over.
    if (m_inRequest || m_inSale) {
        m_expiryPending = true;
        return TBillScreenAfter::Stay;
    }
    return expire();
}

TBillScreenAfter TBillPayment::expire()
{
    m_expiryPending = false;
    // Stopped before the message is shown, so that a tick while it is up cannot report the same
    // expiry again.
    StopDeadline();
    // With a card amount tendered the message adds the note on the manual card refund and uses its
    // own code.
    const bool card = Bills.CardTendered > 0;
    report(card ? TBillCode::ExpiredCard : TBillCode::Expired,
           card ? kBillTimedOut + QLatin1Char('\r') + kVasManualCardRefund : kBillTimedOut, Spec.ExpiryRoutine);
    if (Bills.HoldsLink())
        Bills.Disconnect();
    return Spec.ClosesOnExpiry ? TBillScreenAfter::Close : TBillScreenAfter::LookupPage;
}

// Without that setting the deadline runs on after a cancel, and a later Tick() can still report
// the expiry.
void TBillPayment::CancelPanel()
{
    if (Spec.CancelStopsDeadline)
        StopDeadline();
}

// The deadline and any noted expiry are dropped first, so no tick can report a timeout for a
// screen that is going away.
void TBillPayment::Closing()
{
    StopDeadline();
    m_expiryPending = false;
    m_flow->ScreenClosing();
    // The link never outlives its screen.
    if (Bills.HoldsLink())
        Bills.Disconnect();
}

// ---- the payment ----

TBillScreenAfter TBillPayment::Proceed(double amountPaid)
{
    // The user has answered, so the look-up's deadline ends here. The flags are reset for this
    // attempt; the hooks and callRequests() may set them again during Confirm(), and the end of
    // this method turns them into what the screen does next.
    StopDeadline();
    ProcessShown = false;
    PanelCleared = false;
    m_lineFailed = false;
    const double total = Spec.AdditionalAmount ? amountPaid + AdditionalAmount : amountPaid;
    // Zero is judged after rounding to cents, so 0.004 is refused like an empty amount.
    const bool zero = cents(total) == 0;
    switch (Spec.Check) {
    case TBillAmountCheck::ZeroAndDue:
        if (zero) {
            report(TBillCode::AmountZero, kBillAmountZero, QStringLiteral("btnProceedClick"));
            return TBillScreenAfter::Stay;
        }
        if (cents(total) != cents(Bills.AmountDue)) {
            report(TBillCode::AmountNotDue, kBillAmountNotDue, QStringLiteral("btnProceedClick"));
            return TBillScreenAfter::Stay;
        }
        break;
    case TBillAmountCheck::SilentZero:
        if (zero)
            return TBillScreenAfter::Stay;
        break;
    case TBillAmountCheck::PayAtTotal:
        // Unlike the other checks this one shows the panel again with its button, so the user can
        // correct the amount.
        if (zero) {
            status(QStringLiteral("Error"), kBillAmountZero);
            ProcessShown = true;
            return TBillScreenAfter::ShowPanel;
        }
        break;
    case TBillAmountCheck::Zero:
        if (zero) {
            report(TBillCode::AmountZero, kBillAmountZero, QStringLiteral("btnProceedClick"));
            return TBillScreenAfter::Stay;
        }
        break;
    }
    // m_paid is the rounded total that the sale charges; Bills.amount is the typed part alone.
    // Both have to be in place before Confirm(), whose hooks read them.
    m_paid = sfg_RoundValue(2, total);
    Bills.amount = amountPaid;
    if (Spec.AdditionalAmount)
        Bills.additionalAmount = AdditionalAmount;

    // Covers the whole sale, tender included: an expiry that falls in it is only noted by Tick()
    // and acted on below.
    m_inSale = true;
    const bool stored = m_flow->Confirm();
    m_inSale = false;
    if (stored) {
        // The payment is stored, so an expiry noted meanwhile no longer matters. Acting on it
        // would report a finished sale as timed out.
        m_expiryPending = false;
        log(QStringLiteral("[%1] : END LOG").arg(Spec.LogName));
        return TBillScreenAfter::Close;
    }
    // A line that failed shows "CONFIRM PAYMENT" again for a retry on the Syntell and SAPO
    // screens; the Pay@ and bill account screens leave only Cancel.
    if (m_lineFailed)
        ProcessShown = Spec.Check != TBillAmountCheck::PayAtTotal && Spec.Member != TBillMember::BluBill;
    // A noted expiry comes before the retry: the panel is not offered again once the time is over.
    if (m_expiryPending)
        return expire();
    // callRequests() has emptied the bill fields, so there is nothing left on the panel to
    // confirm.
    if (PanelCleared)
        return TBillScreenAfter::Stay;
    return ProcessShown ? TBillScreenAfter::ShowPanel : TBillScreenAfter::Stay;
}

// Run by the sale flow through its FillHeader hook. It copies the look-up's reply into the
// document header and the payment row, so it needs a finished look-up and m_paid from Proceed().
void TBillPayment::fillHeader()
{
    TCurrentDocument& doc = CurrentDocument();
    TDocHeaderGroup& h = doc.Header;
    const TSysAeonBills& b = Bills;
    h.Reference = ReferenceText;
    h.Details = b.BillProviderID + QStringLiteral(" - ") + b.BillProductName;
    h.UField1 = b.BillProductName;
    h.UField2 = b.TransRef;
    h.UField3 = b.SessionId;
    h.UField4 = sbps_BillUField4(Spec.Member, b.BillProductName);
    // Only the first 20 characters are kept; a 24-character name loses its last 4.
    if (Spec.Member == TBillMember::BluBill)
        h.BaseRef = b.SubscriberName.left(20);

    TDocBluPaymentGroup& row = doc.BluPayment;
    // Starts from an empty row, so fields that this member does not set cannot keep values of an
    // earlier payment.
    row = TDocBluPaymentGroup();
    row.ProviderID = b.BillProviderID;
    row.ProductID = b.BillProductID;
    row.SessionID = b.SessionId;
    // Columns are shared between members and do not mean the same thing in each: OwnerIDNo holds
    // an owner's id, a transaction id or a subscriber id, and OffenceLocation holds the
    // institution for the two PayAt members. Code that reads the row has to know the member.
    switch (Spec.Member) {
    case TBillMember::SyntellFine:
    case TBillMember::SyntellAccount:
        row.RefNo = b.PaymentRefNumber;
        row.CallCentre = b.InstitutionCallCenter;
        row.LocalAuthority = b.LocalAuthorityName;
        row.NoticeNumber = b.NoticeNumber;
        row.OffenceDateTime = b.OffenceDateTime;
        row.OffenceDesc = b.OffenceDescription;
        row.VehicleRegNo = b.VehicleRegNumber;
        row.OwnerIDNo = b.OwnerIdNumber;
        row.OffenceLocation = b.OffenceLocation;
        row.AmountDue = b.AmountDue;
        break;
    case TBillMember::Sapo:
        row.RefNo = b.TransRef;
        row.OwnerIDNo = b.TransactionId;
        // No SAPO message carries an amount due: the row holds what is paid.
        row.AmountDue = m_paid;
        break;
    case TBillMember::PayAtFine:
    case TBillMember::PayAtAccount:
        row.AccountNo = b.accountNo;
        row.CustomerName = b.FirstName;
        row.CustomerSurname = b.LastName;
        row.AmountDue = b.AmountDue;
        row.RefNo = b.PaymentRefNumber;
        row.Message = b.ReceiptMessage;
        row.CallCentre = b.InstitutionCallCenter;
        row.OffenceLocation = b.Institution;
        break;
    case TBillMember::BluBill:
        row.AccountNo = b.accountNo;
        row.CustomerName = b.SubscriberName;
        row.AmountDue = b.AmountDue; // the bill, not the amount paid
        row.RefNo = b.TransRef;
        row.OwnerIDNo = b.SubscriberID;
        break; // Message and CallCentre come with the confirmation
    }
}

// Sends the confirmation for one sale line and records the outcome. True from the last return
// means that the switch confirmed and the local update was stored; after a refusal the result is
// whatever LineRefused() returns.
bool TBillPayment::callRequests(TVasSaleFlow& flow, const QSqlRecord& line)
{
    TSysAeonBills& b = Bills;
    const TDocHeaderGroup& h = CurrentDocument().Header;
    b.Reference = svas_SaleReference(tempNumber(flow.TempDocNo));
    b.BillTillID = Glob().SessionTillNo;
    b.CashTendered = h.Cash;
    b.CardTendered = h.CreditCards;
    // With an additional amount the client keeps the split that Proceed() set; the other members
    // send the rounded total.
    b.amount = Spec.AdditionalAmount ? b.amount : m_paid;

    TVasLedgerEntry entry;
    // The row id ties the ledger entry to the temporary line; the UPDATE further down uses the
    // same id.
    entry.LineRecID = line.value(QStringLiteral("RecID")).toLongLong();
    entry.TempDocNo = flow.TempDocNo;
    entry.TxTp = h.TxTp.isEmpty() ? QStringLiteral("POSCSH") : h.TxTp;
    m_inRequest = true;
    const bool confirmed = (b.*Spec.ConfirmRequest)(entry);
    m_inRequest = false;

    const bool card = b.CardTendered > 0;
    // Set before anything is reported: LineRefused() and report() are called with
    // TVasStep::Request, whose code depends on the way of paying. For SyntellFine a card amount
    // gives 072TA-017, cash alone 072TA-018.
    flow.policy().Codes[TVasStep::Request] = code(card ? TBillCode::SellCard : TBillCode::SellCash);
    const QString refund = card ? QStringLiteral("\r\r") + kVasManualCardRefund : QString();
    // A payment counts only with both an answer and a confirmation. An answer without a
    // confirmation is a refusal, and the outcome Unknown is kept apart below.
    if (b.LastOutcome != TVasLedgerOutcome::Answered || !confirmed) {
        StopDeadline();
        m_lineFailed = true;
        bool result = false;
        // With an unknown outcome the entry is marked as such and not handed to LineRefused(),
        // which gets nullptr. It receives the entry only when the switch did answer.
        if (b.LastOutcome == TVasLedgerOutcome::Unknown) {
            if (!svl_MarkUnknown(entry, b.StatusText))
                log(QStringLiteral("Failed to mark the request without an answer: ") + Glob().LastErrorText);
            result = flow.LineRefused(line, TVasStep::Request, b.StatusText, nullptr, refund);
        } else {
            result = flow.LineRefused(line, TVasStep::Request, b.StatusText,
                                      b.LastOutcome == TVasLedgerOutcome::Answered ? &entry : nullptr, refund);
        }
        if (Spec.Member == TBillMember::BluBill) {
            // The payment is gone: the panel starts empty for another try.
            b.TransRef.clear();
            b.SubscriberID.clear();
            b.SubscriberName.clear();
            b.RequestID.clear();
            b.PaymentStatus.clear();
            b.AmountDue = 0;
            // Tells Proceed() to return Stay instead of showing the panel for a retry.
            PanelCleared = true;
        }
        return result;
    }

    // The line gets the session, the switch's references and the till's own reference in one
    // update. svl_Confirm() takes the batch together with the ledger entry and gives one answer
    // for both.
    SqlBatch batch;
    batch.add(QStringLiteral("UPDATE TempDetails SET Text1 = ?, Text2 = ?, BaseRef = ?, AuthoriseCode = ?, "
                             "SAPDocNo = ? WHERE RecID = ?"),
              {b.SessionId, b.TransRef, b.Reference, b.PrintedTransRef, QString(), entry.LineRecID});
    if (Spec.Member == TBillMember::BluBill) {
        // The confirmation's call centre belongs to this payment's row.
        const TWorkingKey key = st_WorkingKey();
        // This row is found by the five parts of the working key, not by a record id.
        batch.add(QStringLiteral("UPDATE TempBluPayments SET Message = ?, CallCentre = ? WHERE CO = ? AND Branch = ? "
                                 "AND TxTp = ? AND TillNo = ? AND DocNo = ?"),
                  {b.CallCenter, b.CallCenter, key.CO, key.Branch, key.TxTp, key.TillNo, key.DocNo});
    }
    const bool recorded = svl_Confirm(entry, batch, b.TransRef + QLatin1Char('/') + b.PrintedTransRef);
    // The switch has already confirmed the payment here, so this is not treated as a refusal: no
    // refund text, no LineRefused(), and m_lineFailed stays false. The method still returns false,
    // so the flow learns that the line was not stored.
    if (!recorded)
        flow.report(TVasStep::Request, kLineUpdateFailed.arg(Glob().LastErrorText), QStringLiteral("Call_Requests"));
    // The link is dropped whether or not the update was stored, as the confirmation was its last
    // use here.
    b.Disconnect();
    if (recorded && !b.NoticeWarning.isEmpty())
        sfg_ShowWarning(b.NoticeWarning);
    return recorded;
}

} // namespace till
