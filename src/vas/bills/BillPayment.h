#pragma once
#include "vas/prepaid/flow/VasSaleFlow.h"
#include "vas/prepaid/switch/VasBills.h"
#include "vas/prepaid/switch/VasClients.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>

namespace till {

// The bill payment screens (TfrmWQM072TA ... TG) are one family: the same look-up with its
// deadline, the same panel, the same version-B sale and confirmation step. What differs per
// member is data in TBillMemberSpec; TBillPayment runs the family's steps without widgets.

enum class TBillMember { SyntellFine, SyntellAccount, Sapo, PayAtFine, PayAtAccount, BluBill };

// The screen's own error places (the sale's are TVasStep codes of the member).
enum class TBillCode {
    NoCashAccount,
    NoStockCode,
    ExpiredCard,
    Expired,
    Connect,
    Authenticate,
    Lookup,
    AmountZero,
    AmountNotDue,
    SellCard,
    SellCash,
};

// The check "CONFIRM PAYMENT" makes before the question.
enum class TBillAmountCheck {
    ZeroAndDue, // Syntell fine: zero and not the amount due are errors
    SilentZero, // Syntell account, SAPO: a zero amount ends the payment without a word
    PayAtTotal, // Pay@: Amount plus Additional Amount, a zero total said in the status bar
    Zero, // bill account: zero is an error
};

// Where the amount paid is typed.
enum class TBillAmountField {
    Panel, // on the panel after the look-up, set to the amount due (Syntell fine "edAmount", bill account "edCash")
    Lookup, // on the look-up page before the look-up, sent in it
};

// A read-only field filled from the bill client after the look-up.
struct TBillShownField {
    QString Name; // the control's name
    QString Label;
    std::function<QString(const TSysAeonBills&)> Value;
    bool Amount = false; // two decimals
};

struct TBillMemberSpec {
    TBillMember Member = TBillMember::SyntellFine;
    QString Form; // "TfrmWQM072TA"
    QString Unit; // the unit the dialogs name
    QString ProviderID; // the picker's provider id
    QString TransType; // BillTransType
    QString LookupEvent; // BillLookupEventType
    QString Caption; // the window caption
    QString PanelCode; // status panel 0
    QString PanelTitle; // status panel 1
    QString Title; // lblLog
    QString PageCaption; // the look-up page
    QString AdminCaption; // the hidden page
    QString PaymentCaption, PaymentText; // the panel's caption bar and its text
    QString ReferenceName, ReferenceLabel, ReferenceHint, BlankText;
    bool ReferenceEnterLooksUp = true; // else Enter moves on
    QString LookupButtonName = QStringLiteral("btnPaymentRequest");
    QString LookupButtonCaption = QStringLiteral("ACCOUNT PAYMENT");
    QString PanelAmountName; // the panel's amount field (TBillAmountField::Panel)
    TBillAmountField AmountField = TBillAmountField::Panel;
    bool AdditionalAmount = false; // Pay@: the read-only "Additional Amount"
    bool AmountFirst = true; // look-up page: the amount before the reference in the tab order
    bool AmountExitCheck = false; // "Please ENTER Payment Amount" on leaving a zero amount
    bool SapoAmountBack = false; // the amount written back after the look-up
    QString InfoLabel; // Pay@'s note under the fields
    QString FocusAfterLookup; // a control's name; "btnProceed" for the button
    TBillAmountCheck Check = TBillAmountCheck::ZeroAndDue;
    bool ClosesOnExpiry = false; // Syntell fine; the others go back to the look-up page
    bool CancelStopsDeadline = false; // bill account
    bool LookupAfterTimer = false; // bill account: the look-up runs from a one-shot timer after connecting
    bool KeyboardLockedOnPanel = true; // Syntell fine
    QString ExpiryRoutine; // "Request_TimOut" or "TimeOutTimer"
    QString LookupRoutine; // the look-up's authentication and request routine
    QString ConnectRoutine;
    QString LogName; // "SyntellTrafficPayment": the log file and its lines
    QList<TBillShownField> PanelFields, AdminFields;
    QMap<TBillCode, QString> Codes;
    QMap<TVasStep, QString> SaleCodes;
    bool (TSysAeonBills::*LookupRequest)() = nullptr;
    bool (TSysAeonBills::*ConfirmRequest)(TVasLedgerEntry&) = nullptr;
    bool (*PrintSlip)(const PrintDocument&, const TSysAeonBills&) = nullptr;
    bool TaxInvoice = false; // SAPO
};

const TBillMemberSpec& sbps_Member(TBillMember member);
QList<TBillMember> sbps_Members();
// The member the picker opens for a provider id; false when no screen pays that provider.
bool sbps_MemberForProvider(const QString& providerID, TBillMember& member);

// The header's UField4 of a bill payment: the bill account's two products have their own.
QString sbps_BillUField4(TBillMember member, const QString& productName);
// "%2d:%2.2d:%2.2d" of the seconds left.
QString sbps_TimeLeftText(qint64 seconds);
// "SQL/<LogName>-yyyymmdd<seconds since midnight>.log" of now.
QString sbps_LogFileName(const QString& logName);

// What the screen does after a step.
enum class TBillScreenAfter { Stay, LookupPage, ShowPanel, Close };

// One screen's run of the family's steps. The screen gives the typed values and shows what
// the unit leaves; the unit talks to the bill client and runs the sale.
class TBillPayment {
public:
    static constexpr int kDeadlineMs = 59000;

    explicit TBillPayment(TBillMember member, TSysAeonBills& bills = sbill_Client());
    ~TBillPayment();
    TBillPayment(const TBillPayment&) = delete;
    TBillPayment& operator=(const TBillPayment&) = delete;

    const TBillMemberSpec& Spec;
    TSysAeonBills& Bills;
    TVasSaleFlow& Flow() { return *m_flow; }

    // The screen's hooks: the status bar's message panel ("" kind resets it) and the tender.
    std::function<void(const QString& kind, const QString& text)> Status;
    std::function<QString()> RunTender;
    // Versions B's re-enable after a failed step (the screen shows "CONFIRM PAYMENT" again).
    std::function<void()> ReEnableProcess;
    // The deadline started or stopped (the screen's TimeOut timer and lblTimeOut).
    std::function<void(bool running)> DeadlineChanged;

    // Opening: the default cash account and BRANCH 107. False (shown) when one is missing;
    // the screen stays open without its server indicator.
    bool Open();
    bool Ready = false;

    // ---- the look-up ----
    // The inputs as typed.
    QString ReferenceText;
    double Amount = 0; // the amount field
    double AdditionalAmount = 0; // Pay@
    // The look-up up to the connect (the bill account's first half): false when blank or not
    // connected. A running look-up ends with LookupAfterConnect.
    bool StartLookup();
    // Authentication and the look-up; true fills the client's reply fields.
    bool LookupAfterConnect();
    QString LogFile;

    // ---- the deadline ----
    void StartDeadline();
    void StopDeadline();
    bool DeadlineRunning() const { return m_deadlineRunning; }
    qint64 SecondsLeft() const;
    // A TimeOut tick: Stay while counting (or while a request is out: the expiry waits for
    // its answer), else the expiry's own way.
    TBillScreenAfter Tick();
    bool ExpiryPending() const { return m_expiryPending; }

    // ---- the payment ----
    // "CONFIRM PAYMENT" with the amount paid: Close after a stored payment, ShowPanel after a
    // failure that shows the button again, Stay otherwise (button hidden).
    TBillScreenAfter Proceed(double amountPaid);
    bool ProcessShown = true; // whether "CONFIRM PAYMENT" shows after the last step
    // The bill account's panel emptied after a refused confirmation.
    bool PanelCleared = false;

    // Cancel with the panel showing.
    void CancelPanel();
    // The screen closes, whatever state it is in: the link closed, an abandoned sale's
    // tender on record.
    void Closing();

    void report(TBillCode code, const QString& message, const QString& routine);
    QString code(TBillCode code) const { return Spec.Codes.value(code); }

private:
    TBillScreenAfter expire();
    bool callRequests(TVasSaleFlow& flow, const QSqlRecord& line);
    void fillHeader();
    void status(const QString& kind, const QString& text);
    void log(const QString& text);

    std::unique_ptr<TVasSaleFlow> m_flow;
    QDateTime m_deadline;
    bool m_deadlineRunning = false;
    bool m_inRequest = false; // a look-up or confirmation is out at the switch
    bool m_inSale = false; // the sale's steps run (their dialogs let ticks in)
    bool m_expiryPending = false;
    bool m_lineFailed = false;
    double m_paid = 0;
};

inline const QString kBillAskTitle = QStringLiteral("Bill Payments");
inline const QString kBillAskText = QStringLiteral("Process Sale ?");
inline const QString kBillReading = QStringLiteral("Reading Account Information");
inline const QString kBillAmountZero = QStringLiteral("Payment amount cannot be zero!");
inline const QString kBillAmountNotDue = QStringLiteral("Payment amount should be equal to amount due");
inline const QString kBillEnterAmount = QStringLiteral("Please ENTER Payment Amount");
inline const QString kBillLookedUpKeys =
    QStringLiteral("The account is looked up: CONFIRM PAYMENT (F10) pays it, CANCEL (ESC) leaves it.");
inline const QString kBillNoCashAccount = QStringLiteral("The Default CASH Account is NOT defined for this User");
inline const QString kBillNoStockCode = QStringLiteral("Default Stock Code for Bills NOT Defined");
inline const QString kBillTimedOut = QStringLiteral("Transaction Aborted!\rTransaction Timed Out!");

} // namespace till
