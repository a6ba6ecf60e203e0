/*
 * Drives the bill payment screens against a fake switch and checks what each payment leaves behind
 * in the database, the dialogs, the printer, the ledger and the log. A test opens the screen of
 * one member, queues the switch's replies by event name, runs the look-up that opens the payment
 * panel and then presses CONFIRM PAYMENT. Replies are queued before the click that asks for them.
 * The clock is held still and timers are fired by hand, so a deadline can run out without waiting.
 * The suites that take a member as parameter repeat the same steps for the six members.
 */
#include "core/Clock.h"
#include "documents/SysTempFiles.h"
#include "vas/bills/screens/WQM072T.h"
#include "vas/prepaid/SaleFlowTestEnv.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// Gives the parameterised suites a readable suffix, such as Sapo in place of an index. GoogleTest
// accepts letters, digits and underscores there and wants each name once per suite, so a new
// enumerator needs its own case: the "?" after the switch would be rejected as a test name.
const char* memberName(TBillMember m)
{
    switch (m) {
    case TBillMember::SyntellFine:
        return "SyntellFine";
    case TBillMember::SyntellAccount:
        return "SyntellAccount";
    case TBillMember::Sapo:
        return "Sapo";
    case TBillMember::PayAtFine:
        return "PayAtFine";
    case TBillMember::PayAtAccount:
        return "PayAtAccount";
    case TBillMember::BluBill:
        return "BluBill";
    }
    return "?";
}

// The members that the parameterised suites and the expiry cases run over. A new enumerator is not
// covered by them until it is listed here, and lookupReply() needs a case for it too, or it
// answers with an empty reply.
const QList<TBillMember> kAll = {TBillMember::SyntellFine, TBillMember::SyntellAccount, TBillMember::Sapo,
                                 TBillMember::PayAtFine,   TBillMember::PayAtAccount,   TBillMember::BluBill};

// The switch's look-up reply of each member.
QByteArray lookupReply(TBillMember m)
{
    // The event name comes from the member table, where lookUp() also gets the key it queues the
    // reply under, so the two can't drift apart.
    const QByteArray event = sbps_Member(m).LookupEvent.toLatin1();
    switch (m) {
    case TBillMember::SyntellFine:
        // The fine's details are elements nested inside the one Fine field, while the other
        // replies are flat. The 150 here is what the panel shows as 150.00; the fee of 5 is shown
        // beside it, not added to it.
        return FakeVasReply::make(
            event, "0", "S-77",
            {{"TransRef", "TR-1"},
             {"TransactionId", "TX-1"},
             {"MessageId", "M-1"},
             {"Fine",
              "<AmountDue>150</AmountDue><ConvenienceFee>5</ConvenienceFee>"
              "<LocalAuthorityName>Tshwane</LocalAuthorityName><NoticeNumber>N-55</NoticeNumber>"
              "<OffenceDateTime>2026-01-02 10:00</OffenceDateTime><OffenceDescription>Speeding</OffenceDescription>"
              "<OffenceLocation>N1 North</OffenceLocation><OwnerIdNumber>8001015009087</OwnerIdNumber>"
              "<VehicleRegNumber>ABC123GP</VehicleRegNumber>"}});
    case TBillMember::SyntellAccount:
        // amountPaid is 300 while the payment test types 150.00, so the two can be told apart
        // later: the bill row keeps 300 and the document total is 150. The fees of 2 and 1 go into
        // neither.
        return FakeVasReply::make(event, "0", "S-77",
                                  {{"TransRef", "TR-2"},
                                   {"amountPaid", "300"},
                                   {"paymentFee", "2"},
                                   {"ConvenienceFee", "1"},
                                   {"receiptNo", "R-7"},
                                   {"transactionStatus", "Pending"},
                                   {"transactionDateTime", "2026-12-16T10:00:00"}});
    case TBillMember::Sapo:
        // No amount comes back here, so the 150.00 that the payment test finds in the bill row
        // must be the amount typed before the look-up.
        return FakeVasReply::make(event, "0", "S-77",
                                  {{"TransRef", "TR-3"}, {"TransactionID", "TX-3"}, {"RefNo", "REF-3"}});
    case TBillMember::PayAtFine:
    case TBillMember::PayAtAccount:
        // The 200 due is more than the 150.00 the payment test pays, which shows that the bill row
        // records the amount due and the document the amount paid.
        return FakeVasReply::make(event, "0", "S-77",
                                  {{"TransRef", "TR-4"},
                                   {"AmountDue", "200"},
                                   {"FirstName", "Thandi"},
                                   {"LastName", "Mokoena"},
                                   {"Institution", "City Power"},
                                   {"InstitutionCallCenter", "0860 100"},
                                   {"PaymentRefNumber", "PR-4"},
                                   {"ReceiptMessage", "Thank you"},
                                   {"TransactionId", "TX-4"}});
    case TBillMember::BluBill:
        // The 500 leaves room for a part payment of 200.00, and the name is longer than 20
        // characters so that the cut made for the document header shows.
        return FakeVasReply::make(event, "0", "S-77",
                                  {{"TransRef", "TR-6"},
                                   {"SubscriberID", "SUB-1"},
                                   {"SubscriberName", "Johannes Petrus van der Merwe"},
                                   {"Amount", "500"},
                                   {"PaymentStatus", "Open"},
                                   {"RequestID", "RQ-1"}});
    }
    return {};
}

// Replies are queued by event name, so a test that runs over all members has to use this function
// as the key and not the literal Confirm.
QByteArray confirmEvent(TBillMember m) { return m == TBillMember::Sapo ? "SapoConfirm" : "Confirm"; }

QByteArray confirmReply(TBillMember m)
{
    // This member's result is nested one level down, with a ReplyCode of its own beside the outer
    // 0. The call centre number given here ends up in two columns of the bill row, CallCentre and
    // Message.
    if (m == TBillMember::BluBill)
        return FakeVasReply::make(
            "Confirm", "0", "S-77",
            {{"ConfirmPaymentResponse", "<ReplyCode>0</ReplyCode><CallCenter>0861 000 111</CallCenter>"}});
    return FakeVasReply::make(confirmEvent(m), "0", "S-77", {{"ResultDescription", "Paid"}});
}

// A bill payment screen of the family on the demo till, its bill client on the fake switch,
// the clock standing at 10:00 today.
class BillScreenTest : public VasSaleTest {
protected:
    void SetUp() override
    {
        VasSaleTest::SetUp();
        // An ASSERT that fails in the base SetUp() returns from that function alone, so the
        // failure has to be looked up here before the rest relies on it.
        if (HasFatalFailure())
            return;
        // Ten o'clock is 10 x 3600 = 36000 seconds after midnight, the number the log file name is
        // later expected to end in. Holding the clock also keeps a deadline from passing while a
        // test runs.
        Clock::setFixed(QDateTime(Clock::today(), QTime(10, 0, 0)));
        QDir().mkpath(Glob().SqlPath);
        bills.Host = QStringLiteral("127.0.0.1");
        bills.Port = fake.portText();
        bills.UserPin = QStringLiteral("4321");
        bills.DeviceId = QStringLiteral("DEV7");
        bills.DeviceSer = QStringLiteral("SER9");
        bills.Settings.readMs = 3000; // an unanswered request fails the test quickly
        // Modal dialogs return Rejected from here on, so none waits for a user. A test that wants
        // to look inside the dialog puts in its own handler.
        ui::setModalHandler([](QDialog&) { return int(QDialog::Rejected); });
    }
    void TearDown() override
    {
        // The screen goes first, while the handler, the clock and the base fixture it was opened
        // under are still in place. Handler and clock are shared by the whole process, so leaving
        // them set would carry over into the next test.
        screen.reset();
        ui::setModalHandler(nullptr);
        Clock::setFixed(QDateTime());
        VasSaleTest::TearDown();
    }

    // Showing the screen runs its opening checks, so errors() can hold a code as soon as this
    // returns. The returned reference lasts until screen is reset. A test that opens twice resets
    // screen first, since the assignment builds the new screen before it destroys the old one.
    TfrmWQM072T& open(TBillMember m, const QString& productName = QStringLiteral("City of Tshwane"))
    {
        member = m;
        sbps_SetBillSelection(m, {sbps_Member(m).ProviderID, QStringLiteral("P9"), productName, QStringLiteral("T1")},
                              bills);
        screen = std::make_unique<TfrmWQM072T>(m, nullptr, bills);
        screen->unit().RunTender = [this] { return tender(); };
        screen->show();
        return *screen;
    }

    // The reference and, where it is typed before the look-up, the amount; then the look-up.
    bool lookUp(const QString& reference = QStringLiteral("X0/12345/678/901234"),
                const QString& amount = QStringLiteral("250.00"))
    {
        TfrmWQM072T& s = *screen;
        // The two replies a look-up needs: the log-in, then the member's own event. The session
        // S-77 is the value later looked for in the panel and in the stored rows.
        fake.byEvent["Authentication"] << FakeVasAnswer::line(FakeVasReply::ok("Authentication", "S-77"));
        fake.byEvent[sbps_Member(member).LookupEvent.toLatin1()] << FakeVasAnswer::line(lookupReply(member));
        s.edReference->setText(reference);
        // For the other members the amount argument is ignored and the field keeps what it held.
        if (sbps_Member(member).AmountField == TBillAmountField::Lookup)
            s.edAmount->setText(amount);
        s.btnPaymentRequest->click();
        // Where the click leaves the work to this timer, it is fired by hand instead of waiting
        // for the event loop.
        if (s.ProcessTransaction->isActive())
            s.ProcessTransaction->fire();
        // isHidden() reads the panel's own state, whereas isVisible() would also depend on its
        // parents being shown.
        return !s.pnlPayment->isHidden();
    }

    // "CONFIRM PAYMENT" answered yes (or no) at "Process Sale ?".
    void proceed(bool yes = true)
    {
        // The answer has to be queued first, as the question comes up inside the click.
        dialogs.answerNext(yes);
        screen->btnProceed->click();
    }
    // "CONFIRM PAYMENT" where a check stops before the question.
    void press() { screen->btnProceed->click(); }

    // Makes the tender end as paid by card: a payment line is written and the document header
    // takes the same amount. Call it before proceed(). The amount is captured by value because the
    // lambda runs after this function has returned.
    void cardTender(double amount)
    {
        tenderAnswer = QStringLiteral("OK");
        beforeTender = [amount] {
            TCurrentDocument& doc = CurrentDocument();
            st_Clear_Payment();
            doc.Payment.PayCode = QStringLiteral("CR");
            doc.Payment.LineNo = 1;
            doc.Payment.Amount = amount;
            doc.Payment.CardNo = QStringLiteral("************4242");
            doc.Payment.CardType = QStringLiteral("VISA");
            doc.Payment.AuthCode = QStringLiteral("A1B2");
            // A failed ASSERT leaves the lambda here, so the header amounts below are not set for
            // a payment line that was not written.
            ASSERT_TRUE(st_Write_Payment()) << Glob().LastErrorText;
            doc.Header.CreditCards = amount;
            doc.Header.Tendered = amount;
        };
    }

    // Moves the clock on by 60000 ms and then fires the tick that looks at it. Both are needed:
    // the held clock does not move by itself, and the screen notices the time on a tick.
    void expire()
    {
        Clock::advance(60000);
        screen->TimeOut->fire();
    }

    // Waits, since the fake switch learns of a closed socket some time after the screen closes it.
    // If no connection was made, 0 equals 0 and this is true at once.
    bool linkClosed()
    {
        return sfgt_WaitUntil([this] { return fake.closedConnections == fake.connections; });
    }
    // The first value of the query, or an empty string when no row comes back. A check against an
    // empty value therefore holds for a missing row too, so such a check needs a row count beside
    // it.
    QString value(const QString& sql) { return column(sql).value(0); }
    // The codes of the error dialogs shown, in order.
    static QStringList errors()
    {
        QStringList c;
        // Questions and plain notices carry no code and are passed over. The log keeps growing
        // through a test, so an exact comparison covers all codes shown since the start or since
        // sfg_ClearDialogLog().
        for (const ShownDialog& d : sfg_DialogLog())
            if (!d.code.isEmpty())
                c << d.code;
        return c;
    }

    // Declared before screen, which is built with it: members are destroyed in reverse order, so
    // the screen goes first even without TearDown().
    TSysAeonBills bills;
    // Set by open() and read by lookUp() to pick the reply and to decide whether the amount is
    // typed.
    TBillMember member = TBillMember::SyntellFine;
    std::unique_ptr<TfrmWQM072T> screen;
};

// ---- the member table ----

TEST(BillMembers, EachProviderOpensItsScreenAndCodesAreAsWritten)
{
    TBillMember m;
    // Written out by hand and not drawn from the member table, so that a changed provider number
    // in the table shows up here.
    const std::pair<const char*, TBillMember> providers[] = {
        {"171", TBillMember::SyntellFine}, {"170", TBillMember::SyntellAccount}, {"169", TBillMember::Sapo},
        {"167", TBillMember::PayAtFine},   {"166", TBillMember::PayAtAccount},   {"198", TBillMember::BluBill}};
    for (const auto& [id, expected] : providers) {
        ASSERT_TRUE(sbps_MemberForProvider(QString::fromLatin1(id), m)) << id;
        EXPECT_EQ(m, expected) << id;
    }
    EXPECT_FALSE(sbps_MemberForProvider(QStringLiteral("999"), m));

    const TBillMemberSpec& tb = sbps_Member(TBillMember::SyntellAccount);
    // The same code stands in two tables, under the selling codes and under the steps of a sale.
    // Codes are compared as text, so the two digits of 072TC-05 and the three of 072TC-011 both
    // count as they stand.
    EXPECT_EQ(tb.Codes.value(TBillCode::SellCard), QStringLiteral("072TB-014"));
    EXPECT_EQ(tb.SaleCodes.value(TVasStep::ProcessRead), QStringLiteral("072TB-014"));
    const TBillMemberSpec& tc = sbps_Member(TBillMember::Sapo);
    EXPECT_EQ(tc.Codes.value(TBillCode::Connect), QStringLiteral("072TC-05"));
    EXPECT_EQ(tc.Codes.value(TBillCode::Lookup), QStringLiteral("072TC-07"));
    EXPECT_EQ(tc.SaleCodes.value(TVasStep::AccountName), QStringLiteral("072TC-011"));
    EXPECT_EQ(sbps_Member(TBillMember::PayAtAccount).Codes.value(TBillCode::SellCash), QStringLiteral("072TE-019"));
    EXPECT_EQ(sbps_Member(TBillMember::PayAtFine).SaleCodes.value(TVasStep::AccountName), QStringLiteral("072TD-014"));
    EXPECT_EQ(sbps_Member(TBillMember::BluBill).SaleCodes.value(TVasStep::BluDocs), QStringLiteral("072TG-010"));
    EXPECT_EQ(sbps_Member(TBillMember::BluBill).PanelCode, QStringLiteral("WQM072G"));
    for (TBillMember each : kAll)
        EXPECT_EQ(sbps_Member(each).SaleCodes.value(TVasStep::Renumber), QStringLiteral("999-99")) << memberName(each);
    bool idendity = false;
    for (const TBillShownField& f : sbps_Member(TBillMember::PayAtFine).PanelFields)
        idendity |= f.Label == QLatin1String("Idendity Number");
    EXPECT_TRUE(idendity);
}

TEST(BillMembers, UField4AndTheTimeLeft)
{
    // Spaces in the product name matter. With its leading space the first product gives
    // BluBillPayment; without it the same name falls back to BillPayment, and so does the exact
    // name under another member.
    const struct {
        TBillMember member;
        const char* product;
        const char* expected;
    } cases[] = {
        {TBillMember::BluBill, " DStv/Multichoice", "BluBillPayment"},
        {TBillMember::BluBill, "DStv/Multichoice", "BillPayment"},
        {TBillMember::BluBill, "  EcoCash Remit Powered By Cassava ", "EcoCash"},
        {TBillMember::BluBill, "City Power", "BillPayment"},
        {TBillMember::SyntellFine, " DStv/Multichoice", "BillPayment"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sbps_BillUField4(c.member, QString::fromLatin1(c.product)), QString::fromLatin1(c.expected))
            << c.product;
    // A space leads and the hours are not padded: 3723 seconds is 3600 + 120 + 3, so 1:02:03. Time
    // already past is shown as zero, not as a negative time.
    EXPECT_EQ(sbps_TimeLeftText(59), QStringLiteral(" 0:00:59"));
    EXPECT_EQ(sbps_TimeLeftText(3723), QStringLiteral(" 1:02:03"));
    EXPECT_EQ(sbps_TimeLeftText(-4), QStringLiteral(" 0:00:00"));
}

// ---- bad input ----

class BillBlankReference : public BillScreenTest, public ::testing::WithParamInterface<TBillMember> {};

// Three spaces count as blank. The look-up has to stop before it connects or starts a log, so the
// test checks the connection count, the unit's log name and the log directory itself.
TEST_P(BillBlankReference, SaysSoInTheStatusBarAndConnectsToNothing)
{
    TfrmWQM072T& s = open(GetParam());
    s.edReference->setText(QStringLiteral("   "));
    s.btnPaymentRequest->click();
    EXPECT_EQ(Glob().StatusPanelTexts[1].Text, sbps_Member(GetParam()).BlankText);
    EXPECT_EQ(fake.connections, 0);
    EXPECT_TRUE(s.unit().LogFile.isEmpty());
    EXPECT_TRUE(QDir(Glob().SqlPath).entryList({sbps_Member(GetParam()).LogName + QStringLiteral("-*")}).isEmpty());
    EXPECT_TRUE(s.pnlPayment->isHidden());
}

INSTANTIATE_TEST_SUITE_P(Members, BillBlankReference, ::testing::ValuesIn(kAll),
                         [](const auto& info) { return std::string(memberName(info.param)); });

TEST_F(BillScreenTest, AmountFieldsRefuseTextNegativesAndMoreThanTenCharacters)
{
    TfrmWQM072T& s = open(TBillMember::PayAtFine);
    QLineEdit* e = s.edAmount;
    e->clear();
    // Keys are typed one at a time because setText() does not pass through a QLineEdit's
    // validator. From ab-12.345 the letters, the minus and the third decimal are dropped, which
    // leaves 12.34.
    QTest::keyClicks(e, QStringLiteral("ab-12.345"));
    EXPECT_EQ(e->text(), QStringLiteral("12.34"));
    e->clear();
    QTest::keyClicks(e, QStringLiteral("123456789012"));
    EXPECT_EQ(e->text().size(), 10);
    EXPECT_TRUE(s.edAdditionalAmount->isReadOnly());
}

TEST_F(BillScreenTest, AFailedLookupShowsItsCodeAndTheScreenStaysUsable)
{
    TfrmWQM072T& s = open(TBillMember::Sapo);
    // The replies are queued by hand, since lookUp() would queue a successful one.
    fake.byEvent["Authentication"] << FakeVasAnswer::line(FakeVasReply::ok("Authentication", "S-77"));
    fake.byEvent["SapoAcountPayment"] << FakeVasAnswer::line(
        FakeVasReply::error("SapoAcountPayment", "5", "Unknown reference", "9"));
    s.edAmount->setText(QStringLiteral("40.00"));
    s.edReference->setText(QStringLiteral("REF-X"));
    s.btnPaymentRequest->click();
    ASSERT_EQ(errors(), QStringList{QStringLiteral("072TC-07")}) << dialogText();
    EXPECT_TRUE(dialogText().contains(QStringLiteral("Unknown reference"))) << dialogText();
    EXPECT_TRUE(s.pnlPayment->isHidden());
    EXPECT_FALSE(s.unit().DeadlineRunning());
    // The failed look-up has closed its link, so the second try has to connect and log in anew.
    EXPECT_TRUE(linkClosed());
    // A second try from the same screen works.
    EXPECT_TRUE(lookUp(QStringLiteral("REF-3"), QStringLiteral("40.00"))) << dialogText();
}

// ---- the Syntell fine, end to end ----

TEST_F(BillScreenTest, SyntellFinePanelChecksTheAmountInCents)
{
    TfrmWQM072T& s = open(TBillMember::SyntellFine);
    ASSERT_TRUE(lookUp()) << dialogText();
    EXPECT_EQ(s.field(QStringLiteral("edLocalAuthorityName"))->text(), QStringLiteral("Tshwane"));
    EXPECT_EQ(s.field(QStringLiteral("edOffenceDescription"))->text(), QStringLiteral("Speeding"));
    EXPECT_EQ(s.field(QStringLiteral("edVehicleRegNumber"))->text(), QStringLiteral("ABC123GP"));
    EXPECT_EQ(s.field(QStringLiteral("edAmountDue"))->text(), QStringLiteral("150.00"));
    EXPECT_EQ(s.field(QStringLiteral("edConvenienceFee"))->text(), QStringLiteral("5.00"));
    EXPECT_EQ(s.field(QStringLiteral("edSessionID"))->text(), QStringLiteral("S-77"));
    EXPECT_EQ(s.field(QStringLiteral("edTransRef"))->text(), QStringLiteral("TR-1"));
    // The amount due is copied into the amount field without the fee of 5.00. While the panel is
    // open, the page behind it is disabled.
    EXPECT_EQ(s.edAmount->text(), QStringLiteral("150.00"));
    EXPECT_FALSE(s.pgMain->isEnabled());
    EXPECT_TRUE(s.unit().DeadlineRunning());
    EXPECT_TRUE(fake.lastRequest().contains("<noticeNo>X0/12345/678/901234</noticeNo>"))
        << fake.lastRequest().toStdString();

    // 100.00 against 150.00 due is refused under 009. That ends the attempt: the button goes, the
    // action is disabled and the deadline stops, which leaves Cancel as the way on.
    s.edAmount->setText(QStringLiteral("100.00"));
    press();
    EXPECT_EQ(errors(), QStringList{QStringLiteral("072TA-009")});
    EXPECT_TRUE(s.btnProceed->isHidden());
    EXPECT_FALSE(s.acProcess->isEnabled());
    EXPECT_FALSE(s.unit().DeadlineRunning());

    // Cancel, and a second look-up sends what "Amount" then holds.
    s.btnClose->click();
    EXPECT_TRUE(s.pnlPayment->isHidden());
    EXPECT_TRUE(s.isVisible());
    EXPECT_EQ(fake.closedConnections, 0) << "the link stays open inside the screen for the retry";
    // Had the fine's amount belonged to the look-up, lookUp() would have typed 250.00. It does
    // not, so the 100.00 left from the refused attempt goes out as 100.
    ASSERT_TRUE(lookUp()) << dialogText();
    EXPECT_TRUE(fake.lastRequest().contains("<amount>100</amount>")) << fake.lastRequest().toStdString();
    // Zero differs from 150.00 as well, yet it is reported under its own code, 008. The check uses
    // last() because the 009 from before is still in the log.
    s.edAmount->setText(QStringLiteral("0.00"));
    press();
    EXPECT_EQ(errors().last(), QStringLiteral("072TA-008"));

    // "No" at the question stores nothing and sends nothing.
    s.btnClose->click();
    ASSERT_TRUE(lookUp()) << dialogText();
    // Counted after the look-up, so that any growth can come from the answer alone.
    const qsizetype sent = fake.requests.size();
    proceed(false);
    EXPECT_EQ(fake.requests.size(), sent);
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
}

TEST_F(BillScreenTest, SyntellFineCompletedPaymentStoresOneDocumentAndClosesTheScreen)
{
    TfrmWQM072T& s = open(TBillMember::SyntellFine, QStringLiteral("Syntell - Traffic Fine"));
    ASSERT_TRUE(lookUp()) << dialogText();
    fake.byEvent["Confirm"] << FakeVasAnswer::line(confirmReply(member));
    proceed();
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << dialogText();
    EXPECT_TRUE(s.isHidden());
    EXPECT_TRUE(errors().isEmpty()) << dialogText();
    EXPECT_TRUE(dialogText().contains(kVasPaymentProcessed)) << dialogText();
    EXPECT_EQ(value(QStringLiteral("SELECT Reference FROM DOCHeader")), QStringLiteral("X0/12345/678/901234"));
    EXPECT_EQ(value(QStringLiteral("SELECT UField4 FROM DOCHeader")), QStringLiteral("BillPayment"));
    EXPECT_EQ(value(QStringLiteral("SELECT UField2 FROM DOCHeader")), QStringLiteral("TR-1"));
    EXPECT_EQ(value(QStringLiteral("SELECT Details FROM DOCHeader")), QStringLiteral("171 - Syntell - Traffic Fine"));
    EXPECT_EQ(value(QStringLiteral("SELECT Text1 FROM DOCDetails")), QStringLiteral("S-77"));
    EXPECT_EQ(value(QStringLiteral("SELECT Text2 FROM DOCDetails")), QStringLiteral("TR-1"));
    EXPECT_TRUE(value(QStringLiteral("SELECT BaseRef FROM DOCDetails")).startsWith(QLatin1Char('-')));
    EXPECT_EQ(value(QStringLiteral("SELECT LineTotalIncl FROM DOCDetails")).toDouble(), 150.0);
    EXPECT_EQ(count(QStringLiteral("DocBluPayments")), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT LocalAuthority FROM DocBluPayments")), QStringLiteral("Tshwane"));
    EXPECT_EQ(value(QStringLiteral("SELECT Noticenumber FROM DocBluPayments")), QStringLiteral("N-55"));
    EXPECT_EQ(value(QStringLiteral("SELECT AmountDue FROM DocBluPayments")).toDouble(), 150.0);
    // The finished sale stands in the DOC tables, so rows left in the Temp tables would mean it
    // was not carried through to the end.
    for (const char* table : {"TempHeader", "TempDetails", "TempPayments", "TempBluPayments"})
        EXPECT_EQ(count(QString::fromLatin1(table)), 0) << table;
    EXPECT_TRUE(ledger().isEmpty());
    EXPECT_EQ(printedText().count(QStringLiteral("Amount Received: 150.00    ")), 2) << printedText();
    EXPECT_TRUE(linkClosed());
    // The log: BEGIN, the messages, END.
    QFile log(s.unit().LogFile);
    EXPECT_TRUE(s.unit().LogFile.endsWith(QStringLiteral("SQL/SyntellTrafficPayment-") +
                                          Clock::today().toString(QStringLiteral("yyyyMMdd")) +
                                          QStringLiteral("36000.log")))
        << s.unit().LogFile;
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Empty parts are skipped, so the newline that ends the file does not become the last line.
    // Three lines are the least that can hold BEGIN, one message and END.
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("[SyntellTrafficPayment] : BEGIN LOG"))) << lines.first();
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("[SyntellTrafficPayment] : END LOG"))) << lines.last();
}

// ---- every member pays ----

class BillPaymentOfEachMember : public BillScreenTest, public ::testing::WithParamInterface<TBillMember> {};

TEST_P(BillPaymentOfEachMember, StoresItsBillRowHeaderAndLineAndPrintsTwoCopies)
{
    const TBillMember m = GetParam();
    TfrmWQM072T& s = open(m, QStringLiteral("City of Tshwane"));
    ASSERT_TRUE(lookUp(QStringLiteral("ACC-123456"), QStringLiteral("150.00"))) << dialogText();
    // The panel and the page fit the till's smallest screen.
    EXPECT_LE(s.minimumSizeHint().height(), 768) << s.minimumSizeHint().height();
    EXPECT_LE(s.minimumSizeHint().width(), 1024);
    if (m == TBillMember::BluBill)
        s.edCash->setText(QStringLiteral("200.00")); // a bill of 500.00 paid in part
    fake.byEvent[confirmEvent(m)] << FakeVasAnswer::line(confirmReply(m));
    // This member sends a further message, Printed, once the payment is confirmed. Its answer
    // supplies PTR-1 and REF-2, which are looked for further down on the document line.
    if (m == TBillMember::BluBill)
        fake.byEvent["Printed"] << FakeVasAnswer::line(
            FakeVasReply::make("Printed", "0", "S-77", {{"TransRef", "PTR-1"}, {"Reference", "REF-2"}}));
    proceed();
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << dialogText();
    EXPECT_TRUE(s.isHidden());
    EXPECT_TRUE(linkClosed());

    // Three routes lead to these totals: the fine pays the 150 of its reply, the bill account the
    // 200.00 typed in the panel, and the others the 150.00 typed before the look-up.
    const double paid = m == TBillMember::SyntellFine ? 150 : m == TBillMember::BluBill ? 200 : 150;
    EXPECT_EQ(value(QStringLiteral("SELECT TotalIncl FROM DOCHeader")).toDouble(), paid);
    EXPECT_EQ(value(QStringLiteral("SELECT LineTotalIncl FROM DOCDetails")).toDouble(), paid);
    EXPECT_EQ(value(QStringLiteral("SELECT Reference FROM DOCHeader")), QStringLiteral("ACC-123456"));
    EXPECT_EQ(value(QStringLiteral("SELECT UField3 FROM DOCHeader")), QStringLiteral("S-77"));
    // A null QString equals an empty one in Qt, so this accepts a NULL as well as an empty column.
    EXPECT_EQ(value(QStringLiteral("SELECT SAPDocNo FROM DOCDetails")), QString());
    // Two members put the provider number before the product name on the line, as in 198 - City of
    // Tshwane; the other four store the name alone.
    const bool details = m == TBillMember::PayAtAccount || m == TBillMember::BluBill;
    EXPECT_EQ(value(QStringLiteral("SELECT Description1 FROM DOCDetails")),
              details ? sbps_Member(m).ProviderID + QStringLiteral(" - City of Tshwane")
                      : QStringLiteral("City of Tshwane"));
    EXPECT_EQ(count(QStringLiteral("DocBluPayments")), 1);
    auto row = [this](const char* col) {
        return value(QStringLiteral("SELECT %1 FROM DocBluPayments").arg(QLatin1String(col)));
    };
    EXPECT_EQ(row("ProviderID"), sbps_Member(m).ProviderID);
    EXPECT_EQ(row("SessionID"), QStringLiteral("S-77"));
    switch (m) {
    case TBillMember::SyntellFine:
        EXPECT_EQ(row("OwnerIDNo"), QStringLiteral("8001015009087"));
        break;
    case TBillMember::SyntellAccount:
        EXPECT_EQ(row("RefNo"), QString());
        EXPECT_EQ(row("OwnerIDNo"), QString());
        EXPECT_EQ(row("AmountDue").toDouble(), 300.0);
        EXPECT_TRUE(fake.received("<amount>150</amount>"));
        break;
    case TBillMember::Sapo:
        EXPECT_EQ(row("RefNo"), QStringLiteral("TR-3"));
        EXPECT_EQ(row("OwnerIDNo"), QStringLiteral("TX-3"));
        EXPECT_EQ(row("AmountDue").toDouble(), 150.0);
        break;
    case TBillMember::PayAtFine:
    case TBillMember::PayAtAccount:
        EXPECT_EQ(row("AccountNo"), QStringLiteral("ACC-123456"));
        EXPECT_EQ(row("CustomerName"), QStringLiteral("Thandi"));
        EXPECT_EQ(row("CustomerSurname"), QStringLiteral("Mokoena"));
        EXPECT_EQ(row("OffenceLocation"), QStringLiteral("City Power"));
        EXPECT_EQ(row("CallCentre"), QStringLiteral("0860 100"));
        EXPECT_EQ(row("RefNo"), QStringLiteral("PR-4"));
        EXPECT_EQ(row("Message"), QStringLiteral("Thank you"));
        EXPECT_EQ(row("AmountDue").toDouble(), 200.0); // paid 150.00 of 200.00 due
        break;
    case TBillMember::BluBill:
        EXPECT_EQ(row("AmountDue").toDouble(), 500.0);
        EXPECT_EQ(row("CustomerName"), QStringLiteral("Johannes Petrus van der Merwe"));
        EXPECT_EQ(row("OwnerIDNo"), QStringLiteral("SUB-1"));
        EXPECT_EQ(row("RefNo"), QStringLiteral("TR-6"));
        EXPECT_EQ(row("CallCentre"), QStringLiteral("0861 000 111"));
        EXPECT_EQ(row("Message"), QStringLiteral("0861 000 111"));
        // The header takes the first 20 characters of the name, including the space that falls on
        // the twentieth, while the bill row holds it in full.
        EXPECT_EQ(value(QStringLiteral("SELECT BaseRef FROM DOCHeader")), QStringLiteral("Johannes Petrus van "));
        EXPECT_EQ(value(QStringLiteral("SELECT AuthoriseCode FROM DOCDetails")), QStringLiteral("PTR-1"));
        EXPECT_EQ(value(QStringLiteral("SELECT BaseRef FROM DOCDetails")), QStringLiteral("REF-2"));
        // The switch is told the 200 being paid, not the 500 owed.
        EXPECT_TRUE(fake.received("<amountDue>200</amountDue>"));
        EXPECT_EQ(printedText().count(QStringLiteral("Amount Received: 200.00    ")), 2) << printedText();
        break;
    }
    const QString printed = printedText();
    EXPECT_EQ(printed.count(QStringLiteral("Document Number : ")), 2) << printed;
    // Two copies do not mean two jobs: the copies of the invoice share one.
    if (m == TBillMember::Sapo)
        EXPECT_EQ(printer.settledJobs().size(), 2) << "the SAPO slip, then the tax invoice";
    else
        EXPECT_EQ(printer.settledJobs().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Members, BillPaymentOfEachMember, ::testing::ValuesIn(kAll),
                         [](const auto& info) { return std::string(memberName(info.param)); });

// A zero total is reported in the status bar. The button comes back so that the cashier can go on,
// and no temporary document has been started.
TEST_F(BillScreenTest, PayAtZeroTotalSaysSoAndShowsTheButtonAgain)
{
    TfrmWQM072T& s = open(TBillMember::PayAtAccount);
    ASSERT_TRUE(lookUp(QStringLiteral("ACC-1"), QStringLiteral("0.00"))) << dialogText();
    press();
    EXPECT_EQ(Glob().StatusPanelTexts[1].Text, kBillAmountZero);
    EXPECT_FALSE(s.btnProceed->isHidden());
    EXPECT_TRUE(s.acProcess->isEnabled());
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
}

// The same zero amount is handled differently here: no code is shown and the button stays hidden,
// so this attempt is over.
TEST_F(BillScreenTest, SyntellAccountZeroAmountEndsThePaymentSilently)
{
    TfrmWQM072T& s = open(TBillMember::SyntellAccount);
    ASSERT_TRUE(lookUp(QStringLiteral("ACC-1"), QStringLiteral("0.00"))) << dialogText();
    press();
    EXPECT_TRUE(errors().isEmpty()) << dialogText();
    EXPECT_TRUE(s.btnProceed->isHidden());
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
}

// ---- refusals ----

class BillRefusal : public BillScreenTest, public ::testing::WithParamInterface<bool> {};

// Card and cash differ in the code, 017 against 018, and in the manual refund text. The tender
// comes before the confirmation, so a refusal after a card leaves an amount to be given back on
// the card.
TEST_P(BillRefusal, DeletesTheLineAndListsTheRequest)
{
    const bool card = GetParam();
    TfrmWQM072T& s = open(TBillMember::SyntellFine);
    ASSERT_TRUE(lookUp()) << dialogText();
    if (card)
        cardTender(150);
    fake.byEvent["Confirm"] << FakeVasAnswer::line(FakeVasReply::error("Confirm", "3", "Fine already paid", "7"));
    proceed();
    ASSERT_TRUE(errors().contains(card ? QStringLiteral("072TA-017") : QStringLiteral("072TA-018"))) << dialogText();
    const ShownDialog* refused = nullptr;
    // The prefix matches 010 to 019, which takes in both refusal codes and leaves out 008 and 009.
    // If several match, the last one wins. The pointer leads into the log, so it has to be read
    // before the log changes.
    for (const ShownDialog& d : sfg_DialogLog())
        if (d.code.startsWith(QLatin1String("072TA-01")))
            refused = &d;
    ASSERT_NE(refused, nullptr);
    EXPECT_TRUE(refused->message.startsWith(QStringLiteral("\nCannot SELL Item.\rCity of Tshwane\r")))
        << refused->message;
    EXPECT_EQ(refused->message.contains(kVasManualCardRefund), card) << refused->message;
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT TotalIncl FROM TempHeader")).toDouble(), 0.0);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    const QList<TVasLedgerRow> rows = ledger();
    ASSERT_FALSE(rows.isEmpty());
    bool refusedRow = false;
    // Other rows may stand in the ledger too, so one row with the refused status and this event is
    // enough.
    for (const TVasLedgerRow& r : rows)
        refusedRow |= r.Status == kVasLedgerRefused && r.Event == QLatin1String("SyntellFineConfirm");
    EXPECT_TRUE(refusedRow);
    EXPECT_FALSE(s.btnProceed->isHidden()) << "the Syntell fine screen shows CONFIRM PAYMENT again";
    EXPECT_TRUE(s.isVisible());
    // Closing the screen closes the link it kept for a retry.
    s.btnClose->click();
    // The first of the two clicks cancels the panel, the second closes the screen.
    s.btnClose->click();
    EXPECT_TRUE(s.isHidden());
    EXPECT_TRUE(linkClosed());
}

INSTANTIATE_TEST_SUITE_P(Tender, BillRefusal, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Card" : "Cash"); });

// Unlike the fine, this screen does not offer the payment again: the panel is emptied and hidden
// and the page stays disabled, so a single click on the close button leaves the screen.
TEST_F(BillScreenTest, BillAccountRefusalEmptiesThePanelAndCancelCloses)
{
    TfrmWQM072T& s = open(TBillMember::BluBill);
    ASSERT_TRUE(lookUp(QStringLiteral("ACC-9"))) << dialogText();
    fake.byEvent["Confirm"] << FakeVasAnswer::line(FakeVasReply::error("Confirm", "3", "Account closed", "7"));
    proceed();
    EXPECT_TRUE(errors().contains(QStringLiteral("072TG-018"))) << dialogText();
    EXPECT_TRUE(s.pnlPayment->isHidden());
    EXPECT_EQ(s.field(QStringLiteral("edSubscriberName"))->text(), QString());
    EXPECT_EQ(s.edCash->text(), QStringLiteral("0.00"));
    EXPECT_FALSE(s.pgMain->isEnabled());
    s.btnClose->click();
    EXPECT_TRUE(s.isHidden());
    EXPECT_TRUE(linkClosed());
}

// The payment itself is confirmed, so a refusal of the later Printed message must not undo it. The
// document is stored, both copies are printed and the screen closes; the refusal is shown as text,
// without the 018 of a failed sale.
TEST_F(BillScreenTest, BillAccountConfirmedWithARefusedNoticeIsStoredPrintedAndWarned)
{
    TfrmWQM072T& s = open(TBillMember::BluBill);
    ASSERT_TRUE(lookUp(QStringLiteral("ACC-9"))) << dialogText();
    fake.byEvent["Confirm"] << FakeVasAnswer::line(confirmReply(TBillMember::BluBill));
    fake.byEvent["Printed"] << FakeVasAnswer::line(FakeVasReply::error("Printed", "4", "Notice not accepted", "8"));
    proceed();
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << dialogText();
    EXPECT_EQ(count(QStringLiteral("DOCDetails")), 1);
    EXPECT_FALSE(errors().contains(QStringLiteral("072TG-018"))) << dialogText();
    EXPECT_TRUE(dialogText().contains(QStringLiteral("Notice not accepted"))) << dialogText();
    EXPECT_EQ(printedText().count(QStringLiteral("Document Number : ")), 2) << printedText();
    EXPECT_TRUE(s.isHidden());
    EXPECT_TRUE(linkClosed());
}

// ---- deadlines ----

struct ExpiryCase {
    TBillMember member;
    // True where Cancel is pressed between the look-up and the deadline.
    bool afterCancel;
};

class BillExpiry : public BillScreenTest, public ::testing::WithParamInterface<ExpiryCase> {};

TEST_P(BillExpiry, ClosesTheLinkAndTheScreenOrReturnsToTheLookup)
{
    const ExpiryCase c = GetParam();
    TfrmWQM072T& s = open(c.member);
    ASSERT_TRUE(lookUp(QStringLiteral("ACC-1"), QStringLiteral("80.00"))) << dialogText();
    if (c.afterCancel) {
        s.btnClose->click();
        EXPECT_TRUE(s.pnlPayment->isHidden());
    }
    // After 30 seconds the deadline has not passed, so no code may show yet. The label is checked
    // where the timer still runs; a Cancel that stopped it leaves no countdown to read.
    Clock::advance(30000);
    s.TimeOut->fire();
    EXPECT_TRUE(errors().isEmpty()) << dialogText();
    if (s.TimeOut->isActive()) {
        EXPECT_EQ(s.lblTimeOut->text(), QStringLiteral(" 0:00:29"));
    }
    expire();
    const TBillMemberSpec& spec = sbps_Member(c.member);
    // With the deadline stopped, the later tick finds nothing to do and the screen stays open, so
    // it is closing the screen that has to end the link.
    if (c.afterCancel && spec.CancelStopsDeadline) {
        EXPECT_TRUE(errors().isEmpty()) << "Cancel stopped the bill account's deadline";
        EXPECT_TRUE(s.isVisible());
        s.btnClose->click();
        EXPECT_TRUE(linkClosed()) << "the link never outlives its screen";
        return;
    }
    // Comparing the full list makes sure that the expiry is reported once and that no other code
    // is shown with it.
    ASSERT_EQ(errors(), QStringList{spec.Codes.value(TBillCode::Expired)}) << dialogText();
    EXPECT_EQ(sfg_DialogLog().last().message, QStringLiteral("\n") + kBillTimedOut);
    EXPECT_EQ(sfg_DialogLog().last().routine, spec.ExpiryRoutine);
    EXPECT_TRUE(linkClosed());
    EXPECT_FALSE(s.TimeOut->isActive());
    // The members part here: some screens close, the others go back to an enabled page, from which
    // a new look-up has to work over a new link.
    EXPECT_EQ(s.isHidden(), spec.ClosesOnExpiry);
    if (!spec.ClosesOnExpiry) {
        EXPECT_TRUE(s.pnlPayment->isHidden());
        EXPECT_TRUE(s.pgMain->isEnabled());
        EXPECT_TRUE(lookUp(QStringLiteral("ACC-1"), QStringLiteral("80.00"))) << "a new look-up from the page";
    }
}

std::vector<ExpiryCase> expiryCases()
{
    std::vector<ExpiryCase> all;
    // Six members, each with and without Cancel, give 12 cases. The suffix added to the member's
    // name below keeps a pair apart, since test names must not repeat.
    for (TBillMember m : kAll)
        for (bool cancel : {false, true})
            all.push_back({m, cancel});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Members, BillExpiry, ::testing::ValuesIn(expiryCases()), [](const auto& info) {
    return std::string(memberName(info.param.member)) + (info.param.afterCancel ? "AfterCancel" : "AfterLookup");
});

TEST_F(BillScreenTest, ClosingTheScreenWithThePanelOpenClosesTheLink)
{
    TfrmWQM072T& s = open(TBillMember::PayAtFine);
    ASSERT_TRUE(lookUp(QStringLiteral("ACC-1"), QStringLiteral("80.00"))) << dialogText();
    EXPECT_EQ(fake.closedConnections, 0);
    // Destroys the screen, so s refers to nothing from here on and must not be used.
    screen.reset();
    (void)s;
    EXPECT_TRUE(linkClosed());
}

TEST_F(BillScreenTest, AnExpiryTickWhileTheConfirmationIsOutStoresTheConfirmedPayment)
{
    TfrmWQM072T& s = open(TBillMember::SyntellFine);
    ASSERT_TRUE(lookUp()) << dialogText();
    // The deadline runs out when the switch has the confirmation but its answer is not back yet.
    // The tick must not drop the link at that point, or a payment the switch accepts would go
    // unrecorded.
    fake.onRequest = [this](const QByteArray& line) {
        if (line.contains("<EventType>Confirm</EventType>"))
            expire();
    };
    fake.byEvent["Confirm"] << FakeVasAnswer::line(confirmReply(TBillMember::SyntellFine));
    proceed();
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1) << dialogText();
    EXPECT_FALSE(errors().contains(QStringLiteral("072TA-004"))) << dialogText();
    EXPECT_TRUE(ledger().isEmpty());
    EXPECT_TRUE(s.isHidden());
    EXPECT_TRUE(linkClosed());
}

TEST_F(BillScreenTest, AnExpiryDuringARefusedConfirmationAfterACardActsOnceTheAnswerIsIn)
{
    TfrmWQM072T& s = open(TBillMember::PayAtFine);
    ASSERT_TRUE(lookUp(QStringLiteral("ACC-1"), QStringLiteral("80.00"))) << dialogText();
    cardTender(80);
    // The same moment as in the test above, but the answer is a refusal. The order counts: first
    // 015 for the refused sale, then 003 for the expiry, which has waited for the answer. As a
    // card was used, the expiry message also ends with the manual refund text.
    fake.onRequest = [this](const QByteArray& line) {
        if (line.contains("<EventType>Confirm</EventType>"))
            expire();
    };
    fake.byEvent["Confirm"] << FakeVasAnswer::line(FakeVasReply::error("Confirm", "3", "Declined", "7"));
    proceed();
    const QStringList shown = errors();
    ASSERT_TRUE(shown.contains(QStringLiteral("072TD-015"))) << dialogText();
    ASSERT_EQ(shown.last(), QStringLiteral("072TD-003")) << dialogText();
    EXPECT_TRUE(sfg_DialogLog().last().message.endsWith(kVasManualCardRefund));
    EXPECT_TRUE(linkClosed());
    EXPECT_TRUE(s.isVisible());
    EXPECT_TRUE(s.pnlPayment->isHidden());
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
}

} // namespace

namespace {

// The picker's way in: the provider's screen on the program's bill client, shown modally.
TEST_F(BillScreenTest, ThePickersEntryOpensTheProvidersScreen)
{
    QStringList opened;
    // Replaces the handler from SetUp() to look inside the dialog while it is up. The cast is to
    // the common base, and className() then gives the class that was really built, here
    // TfrmWQM072TG.
    ui::setModalHandler([&opened](QDialog& d) {
        if (auto* s = qobject_cast<TfrmWQM072T*>(&d))
            opened << QString::fromLatin1(s->metaObject()->className()) + QLatin1Char('|') + s->windowTitle() +
                          QLatin1Char('|') + s->xReturn + QLatin1Char('|') + s->edProductName->text();
        return int(QDialog::Rejected);
    });
    // This way in uses sbill_Client() and not the fixture's bills, so the settings made in SetUp()
    // don't reach it and the host and port are given as branch parameters.
    setParam(QStringLiteral("BRANCH"), 102, QStringLiteral("127.0.0.1"));
    setParam(QStringLiteral("BRANCH"), 103, fake.portText());
    EXPECT_TRUE(sbps_OpenBillPaymentScreen(
        {QStringLiteral("198"), QStringLiteral("P1"), QStringLiteral(" DStv/Multichoice"), QStringLiteral("T1")}));
    // An unknown provider gives false and opens nothing, which the single entry in opened
    // confirms.
    EXPECT_FALSE(sbps_OpenBillPaymentScreen({QStringLiteral("5"), {}, {}, {}}));
    ASSERT_EQ(opened.size(), 1);
    // The leading space of the product name has to survive up to the field, since
    // sbps_BillUField4() tells names apart by it.
    EXPECT_EQ(opened[0],
              QStringLiteral("till::TfrmWQM072TG|Offline Till : Bill Account Payment|START| DStv/Multichoice"));
    EXPECT_EQ(sbill_Client().BillTransType, QStringLiteral("BluBillPayment"));
    EXPECT_EQ(sbill_Client().BillLookupEventType, QStringLiteral("GetSubscriberBillInfo"));
    EXPECT_EQ(sbill_Client().BillTillID, Glob().SessionTillNo);
    EXPECT_EQ(sbill_Client().Host, QStringLiteral("127.0.0.1"));
}

} // namespace

namespace {

// The member's own codes through the real steps: the opening checks and the sale's first step.
class BillMemberCodes : public BillScreenTest, public ::testing::WithParamInterface<TBillMember> {};

// Opens the screen three times, getting further each time: to the cash account check, to the stock
// code check, then to the first step of a sale. Screen and dialog log are cleared in between, so
// each exact comparison sees a single code.
TEST_P(BillMemberCodes, OpeningAndInitSaleReportUnderTheMembersCodes)
{
    const TBillMemberSpec& spec = sbps_Member(GetParam());
    const QString account = Glob().DefaultCashAccount;
    // Spaces alone count as no account, and further down a single space counts as no stock code.
    Glob().DefaultCashAccount = QStringLiteral("  ");
    open(GetParam());
    ASSERT_EQ(errors(), QStringList{spec.Codes.value(TBillCode::NoCashAccount)}) << dialogText();
    EXPECT_EQ(sfg_DialogLog().last().routine, QStringLiteral("FormShow"));
    EXPECT_EQ(sfg_DialogLog().last().program, spec.Unit);
    // The bill account screen starts its server indicator before the checks.
    EXPECT_EQ(screen->timerCheckServer->isActive(), GetParam() == TBillMember::BluBill);
    screen.reset();
    sfg_ClearDialogLog();

    Glob().DefaultCashAccount = account;
    setParam(QStringLiteral("BRANCH"), 107, QStringLiteral(" "));
    open(GetParam());
    ASSERT_EQ(errors(), QStringList{spec.Codes.value(TBillCode::NoStockCode)}) << dialogText();
    screen.reset();
    sfg_ClearDialogLog();

    setParam(QStringLiteral("BRANCH"), 107, QStringLiteral("AIRTIME"));
    open(GetParam());
    EXPECT_TRUE(screen->timerCheckServer->isActive());
    ASSERT_TRUE(lookUp(QStringLiteral("ACC-1"), QStringLiteral("150.00"))) << dialogText();
    // Changed after the look-up, so the opening checks have already passed and it is the sale that
    // meets the unknown account.
    Glob().DefaultCashAccount = QStringLiteral("NOBODY");
    proceed();
    ASSERT_EQ(errors(), QStringList{spec.SaleCodes.value(TVasStep::InitDebtor)}) << dialogText();
    EXPECT_TRUE(sfg_DialogLog().last().message.contains(QStringLiteral("NOBODY"))) << dialogText();
    EXPECT_EQ(sfg_DialogLog().last().program, spec.Unit);
    EXPECT_FALSE(screen->btnProceed->isHidden()) << "a failed Init_Sale shows CONFIRM PAYMENT again";
    // The two requests are the log-in and the look-up; a confirmation would have been the third.
    EXPECT_TRUE(fake.requests.size() == 2) << "nothing sent after the look-up";
}

INSTANTIATE_TEST_SUITE_P(Members, BillMemberCodes, ::testing::ValuesIn(kAll),
                         [](const auto& info) { return std::string(memberName(info.param)); });

TEST_F(BillScreenTest, LeavingAZeroAmountAsksForTheAmount)
{
    TfrmWQM072T& s = open(TBillMember::SyntellAccount);
    s.edAmount->setText(QStringLiteral("0.00"));
    // The exit handler is called directly, as setText() moves no focus. A zero amount puts up the
    // prompt and a real one clears it again.
    s.edAmountExit();
    EXPECT_EQ(s.StatusBar1->panelText(2), kBillEnterAmount);
    s.edAmount->setText(QStringLiteral("12.50"));
    s.edAmountExit();
    EXPECT_EQ(s.StatusBar1->panelText(2), QString());
}

} // namespace
