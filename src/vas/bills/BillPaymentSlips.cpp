/*
 * Prints bill-payment slips in two copies, customer then internal, through one opening of the slip
 * printer. Each Print function supplies a title, a place for the card slip and a lambda that
 * writes its body lines; print() wraps that lambda in Slip's header and trailer for both copies.
 * Failures are gathered along the way and reported at the end through LastErrorText, so one part
 * failing does not stop the rest from being attempted.
 */
#include "vas/bills/BillPaymentSlips.h"

#include "core/Lookups.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "print/SlipText.h"
#include "print/SysPrtCardSlip.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"

#include <cmath>
#include <functional>

namespace till {

namespace {

const QString kRuleEquals(39, QLatin1Char('='));
const QString kRuleDashes(39, QLatin1Char('-'));
const QByteArray kFeedMarkAndCut = esc::kCut; // feed mark, partial cut
const QByteArray kKick = esc::kDrawerKick.left(18);
const QByteArray kPulse = esc::kShortKick;

enum class Copy { Customer, Internal };

QString text(const PrintRow& row, const char* column)
{
    const QVariant& v = row.at(column);
    return v.isNull() ? QString() : v.toString();
}

QString trimmedRight(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

// Body fields pass through here before they reach the printer, which takes text and control
// sequences through the same device; a new body field belongs in the same wrapper.
QString outside(const QString& s) { return sp_PrintableText(s); }

// Writer for one job, shared by both copies. It holds references only, so the printer and the
// document must outlive it; print() keeps both alive for its whole run.
struct Slip {
    TRawPrint& printer;
    const PrintDocument& document;
    QString warning; // the cashier's name could not be read

    void line(const QString& t) { printer.WriteString(t, false); }
    void control(const QByteArray& b) { printer.WriteString(b); }
    void blank() { line(QStringLiteral(" ")); }

    // Title, copy name and branch name print large; the second kInitialise returns to normal print
    // before the address lines, of which blank ones are left out.
    void header(const QString& title, Copy copy)
    {
        const SysGlobals& g = Glob();
        const PrintRow& h = document.header;
        blank();
        control(esc::kInitialise);
        control(esc::kLargePrint);
        control(esc::kReverseOn);
        line(sfg_CentreText(title, 28));
        control(esc::kReverseOff);
        line(sfg_CentreText(
            copy == Copy::Customer ? QStringLiteral("Customer Copy") : QStringLiteral("*** Internal Copy ***"), 28));
        line(g.BranchDetails.BRName.left(30));
        control(esc::kInitialise);
        for (const QString& a : {g.BranchDetails.BRBusAddress1, g.BranchDetails.BRBusAddress2,
                                 g.BranchDetails.BRBusAddress3, g.BranchDetails.BRBusAddress4})
            if (!a.trimmed().isEmpty())
                line(a.left(39));
        line(QStringLiteral("Tel : ") + g.BranchDetails.BRTel);
        line(QStringLiteral("Fax : ") + g.BranchDetails.BRFax);
        line(QStringLiteral("E-mail: ") + g.BranchDetails.BREMail);
        line(QStringLiteral("Reg No.: ") + g.CompanyDetails.CORegNo);
        line(QStringLiteral("VAT No.: ") + g.CompanyDetails.COVATNo);
        line(kRuleEquals);
        line(QStringLiteral("Date : ") + text(h, "TranDate") + QStringLiteral("  ") + text(h, "TranTime"));
        const QString tillNo = text(h, "TillNo");
        QString cashier;
        // A failed lookup keeps its reason now, since later calls may overwrite LastErrorText, and
        // clears the name so that nothing partly filled in prints; the line then ends after the
        // slash.
        if (!tillNo.isEmpty() && !su_GetCashierName(tillNo, cashier)) {
            warning = Glob().LastErrorText;
            cashier.clear();
        }
        line(QStringLiteral("Till : ") + tillNo + QLatin1Char('/') + trimmedRight(cashier));
        line(QStringLiteral("Document Number : ") + text(h, "DocNo"));
        line(kRuleEquals);
    }

    void amountReceived(double amount)
    {
        blank();
        control(esc::kLargePrint);
        line(QStringLiteral("Amount Received: ") + sbp_AmountText(amount));
        // Ends the large print, so the dashes and whatever the body adds after them come out in
        // normal size.
        control(esc::kInitialise);
        line(kRuleDashes);
    }

    // The session authorises requests at the switch: the customer's copy never shows it.
    void closing(const QString& session, Copy copy)
    {
        // An empty session is not masked, so the customer copy shows asterisks only when there is
        // something to hide.
        line(copy == Copy::Customer && !session.isEmpty() ? kBillSessionMasked : outside(session));
        line(sfg_CentreText(QStringLiteral("Please keep your till slip"), 39));
        line(sfg_CentreText(QStringLiteral("as proof of purchase"), 39));
    }

    void trailer(Copy copy)
    {
        control(esc::kLeft);
        for (int i = 0; i < 5; ++i)
            blank();
        control(kFeedMarkAndCut);
        blank();
        // The internal copy is the second of the two, so the drawer is kicked once per job, after
        // both copies have been written.
        if (copy == Copy::Internal) {
            control(kKick);
            control(kPulse);
        }
    }
};

// Both totals are compared by size, not sign, so -50.00 counts as much as 50.00, while a rounding
// residue such as 1e-13 counts as zero. Any parameter value but "Y" settles it first.
bool cardSlipDue(const PrintDocument& document)
{
    if (sfg_GetTillParam(QStringLiteral("BRANCH"), 41) != QLatin1String("Y"))
        return false;
    const double cards = document.header.at("CreditCards").toDouble();
    const double wallets = document.header.at("Wallets").toDouble();
    return std::fabs(cards) > 1e-12 || std::fabs(wallets) > 1e-12;
}

enum class CardSlip { AfterJob, BeforeClose };

// Opens, writes both copies and closes, with the card slip on one side of the close. When several
// things fail, one reason is reported, in the order bill slip, card slip, cashier name. An unread
// cashier name alone therefore returns false although the slips printed.
bool print(const PrintDocument& document, const QString& title, CardSlip order,
           const std::function<void(Slip&, Copy)>& body)
{
    SysGlobals& g = Glob();
    TRawPrint printer;
    printer.zDeviceName = ss_SlipPrinterName();
    // A failed open does not return here: the result is kept for the check after the close, so a
    // card slip that is due still gets its turn.
    const bool opened = printer.OpenDevice();
    Slip slip{printer, document, QString()};
    for (const Copy copy : {Copy::Customer, Copy::Internal}) {
        slip.header(title, copy);
        body(slip, copy);
        slip.trailer(copy);
    }
    QString cardFailure;
    const auto cardSlip = [&] {
        if (cardSlipDue(document) && !ss_Slip_CreditCard_Print(document))
            cardFailure = g.LastErrorText;
    };
    if (order == CardSlip::BeforeClose)
        cardSlip();
    // CloseDevice stands first so that && cannot skip it when the open failed.
    const bool sent = printer.CloseDevice() && opened;
    const QString printFailure = sent ? QString() : printer.lastError();
    if (order == CardSlip::AfterJob)
        cardSlip();
    if (!sent) {
        g.LastErrorText = ss_SlipNotPrinted(printFailure);
        return false;
    }
    if (!cardFailure.isEmpty()) {
        g.LastErrorText = cardFailure;
        return false;
    }
    if (!slip.warning.isEmpty()) {
        g.LastErrorText = slip.warning;
        return false;
    }
    return true;
}

} // namespace

// The width is a minimum: 12.5 gives "12.50" and five blanks, while 12345678.9 gives eleven
// characters and is not cut.
QString sbp_AmountText(double amount) { return QString::asprintf("%-10.2f", amount); }

bool PrintSynTrafficPayment(const PrintDocument& document, const TSysAeonBills& b)
{
    // The lambda can hold b by reference because print() calls it before returning. It runs once
    // per copy, so a body should only write lines and carry nothing over from the first run.
    return print(document, QStringLiteral("SYNTELL FINE PAYMENT"), CardSlip::AfterJob, [&b](Slip& s, Copy copy) {
        s.line(outside(b.BillProductName).left(39));
        s.line(QStringLiteral("Authority....: ") + outside(b.LocalAuthorityName));
        s.line(QStringLiteral("Notice No....: ") + outside(b.NoticeNumber));
        s.line(QStringLiteral("Date/Time....: ") + outside(b.OffenceDateTime));
        s.line(QStringLiteral("Description..: ") + outside(b.OffenceDescription));
        s.line(QStringLiteral("Reg. Number..: ") + outside(b.VehicleRegNumber));
        s.line(QStringLiteral("Id Number....: ") + outside(b.OwnerIdNumber));
        s.amountReceived(b.amount);
        s.blank();
        s.line(sfg_CentreText(QStringLiteral("Location"), 39));
        s.line(sfg_CentreText(outside(b.OffenceLocation), 39));
        s.line(kRuleDashes);
        s.closing(b.SessionId, copy);
    });
}

bool PrintSyntelAccPayment(const PrintDocument& document, const TSysAeonBills& b)
{
    return print(document, QStringLiteral("SYNTELL ACCOUNT PAYMENT"), CardSlip::AfterJob, [&b](Slip& s, Copy copy) {
        s.line(outside(b.BillProductName).left(39));
        s.line(QStringLiteral("Receiver Name....: ") + outside(b.BillProductName));
        s.line(QStringLiteral("Account No.......: ") + outside(b.accountNo));
        s.line(QStringLiteral("Payment Ref......: ") + outside(b.receiptNo));
        s.amountReceived(b.amount);
        s.blank();
        s.line(sfg_CentreText(outside(b.ReceiptMessage), 39));
        s.line(kRuleDashes);
        s.closing(b.SessionId, copy);
    });
}

bool PrintSAPOBillPayment(const PrintDocument& document)
{
    const PrintRow& h = document.header;
    return print(document, QStringLiteral("SAPO PAYMENT"), CardSlip::BeforeClose, [&h](Slip& s, Copy copy) {
        s.line(outside(text(h, "UField1")));
        s.line(QStringLiteral("Account Number...: ") + outside(text(h, "Reference")));
        s.line(QStringLiteral("Transaction Ref..: ") + outside(text(h, "UField2")));
        s.amountReceived(h.at("TotalExcl").toDouble());
        // UField3 plays the part SessionId has on the other slips, so it goes to closing() and is
        // masked on the customer copy.
        s.closing(text(h, "UField3"), copy);
    });
}

bool PrintPayATPayment(const PrintDocument& document, const TSysAeonBills& b)
{
    return print(document, QStringLiteral("PAY@ ACCOUNT PAYMENT"), CardSlip::AfterJob, [&b](Slip& s, Copy copy) {
        s.line(outside(b.BillProductName).left(39));
        s.line(QStringLiteral("Receiver Name....: ") + outside(b.FirstName) + QLatin1Char('/') + outside(b.LastName));
        s.line(QStringLiteral("Account No.......: ") + outside(b.accountNo));
        s.line(QStringLiteral("Payment Ref......: ") + outside(b.PaymentRefNumber));
        s.amountReceived(b.amount);
        s.blank();
        s.line(sfg_CentreText(outside(b.ReceiptMessage), 39));
        s.line(sfg_CentreText(outside(b.Institution), 39));
        s.line(sfg_CentreText(outside(b.InstitutionCallCenter), 39));
        s.line(kRuleDashes);
        s.closing(b.SessionId, copy);
    });
}

bool PrintBluBillPayment(const PrintDocument& document, const TSysAeonBills& b)
{
    // The product name prints behind a label in place of a heading line, and is not cut to 39
    // characters here.
    return print(document, QStringLiteral("BILL PAYMENT"), CardSlip::BeforeClose, [&b](Slip& s, Copy copy) {
        s.line(QStringLiteral("Customer...........: ") + outside(b.SubscriberName));
        s.line(QStringLiteral("Account Number.....: ") + outside(b.SubscriberID));
        s.line(QStringLiteral("Account Issuer.....: ") + outside(b.BillProductName));
        s.line(QStringLiteral("Transaction Ref....: ") + outside(b.BISRefMessage));
        s.amountReceived(b.amount);
        s.blank();
        s.line(sfg_CentreText(outside(b.CallCenter), 39));
        s.line(kRuleDashes);
        s.closing(b.SessionId, copy);
    });
}

} // namespace till
