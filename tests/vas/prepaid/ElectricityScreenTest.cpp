/*
 * Drives the electricity sale screen from the meter number to the stored sale, against a fake
 * switch, a test database and a capture printer. A test queues the switch's answers with script(),
 * opens the screen, confirms the meter and then answers the payment question. The screen asks for
 * the voucher, runs the tender, and confirms the sale on a second link. The results are read back
 * from the requests received, the document tables, the ledger, the dialog log and the printed
 * jobs. Answers are built from the replies fixture when script() runs, so changes to it must come
 * first.
 */
#include "support/FakeHttpPeer.h"
#include "support/RefusedWrites.h"
#include "support/SerialPair.h"
#include "vas/prepaid/ElectricityReplies.h"
#include "vas/prepaid/SaleFlowTestEnv.h"
#include "core/TillStatus.h"
#include "platform/ui/ModalHost.h"
#include "vas/prepaid/screens/WQM075T.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QSerialPort>
#include <QTcpServer>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// The electricity screen against the fake switch over TLS: the branch parameters point the
// screen's client at it, the tender takes cash.
class ElectricityScreen : public VasSaleTest {
protected:
    void SetUp() override
    {
        VasSaleTest::SetUp();
        // ASSERT leaves only the function it stands in, so a fatal failure in the base SetUp has
        // to be asked for here before going on.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(elecSwitch.listenTls());
        // The address has blanks around it, so the sales below work only if they are removed
        // before connecting.
        setParam(QStringLiteral("BRANCH"), 102, QStringLiteral(" 127.0.0.1 "));
        setParam(QStringLiteral("BRANCH"), 103, elecSwitch.portText());
        setParam(QStringLiteral("BRANCH"), 104, QStringLiteral("4321"));
        setParam(QStringLiteral("BRANCH"), 105, QStringLiteral("DEV7"));
        setParam(QStringLiteral("BRANCH"), 106, QStringLiteral("SER9"));
        // The client gets the test authority's certificate file, against which the fake switch's
        // TLS certificate can be checked.
        elec.Settings.authorityFile = TestAuthority::get().caFile;
        elec.Settings.readMs = 3000;
        // A leftover from an earlier sale. The whole-sale test expects 99888 in the requests,
        // which shows that this value is replaced.
        elec.Reference = QStringLiteral("FROM-AN-EARLIER-SALE");
    }
    void TearDown() override
    {
        // The screen holds a pointer to this fixture's client and works in the environment of the
        // base class, so it goes before that environment does.
        screen.reset();
        VasSaleTest::TearDown();
    }
    TfrmWQM075T& open()
    {
        screen = std::make_unique<TfrmWQM075T>();
        // A plain pointer: the fixture owns the client and must outlive the screen. It also lets a
        // test change the client while a sale is running.
        screen->Client = &elec;
        screen->RunTender = [this] { return tender(); };
        screen->show();
        return *screen;
    }
    // Queues one good answer per event. A false leaves that event without an answer, so a test can
    // queue its own refusal or hang-up in its place.
    void script(bool voucher = true, bool sold = true)
    {
        elecSwitch.byEvent["ConfirmMeter"] << FakeVasAnswer::line(replies.confirmMeter());
        if (voucher)
            elecSwitch.byEvent["GetVoucher"] << FakeVasAnswer::line(replies.voucher());
        if (sold)
            elecSwitch.byEvent["SoldVoucher"] << FakeVasAnswer::line(replies.sold());
    }
    // Calls the button's handler directly, so the exchange with the switch is over on return. The
    // result is whether the payment panel is shown; isVisibleTo() answers that even if the screen
    // itself is hidden.
    bool confirmMeter(const QString& meter = QStringLiteral("04040404040"),
                      const QString& amount = QStringLiteral("100.00"))
    {
        screen->edMeterNo->setText(meter);
        screen->edAmount->setText(amount);
        screen->btnProceedClick();
        return screen->pnlPayment->isVisibleTo(screen.get());
    }
    void confirmPayment(bool yes = true)
    {
        // The question comes up inside the click and blocks it, so its answer has to be waiting
        // beforehand.
        dialogs.answerNext(yes);
        screen->btnConfirmClick();
    }
    QList<QByteArray> eventsSent() const
    {
        QList<QByteArray> events;
        for (const QByteArray& r : elecSwitch.requests) {
            // "<EventType>" is 11 characters long, so the position found plus 11 is where the name
            // begins. This relies on the element being in each request.
            const qsizetype at = r.indexOf("<EventType>") + 11;
            events << r.mid(at, r.indexOf("</EventType>") - at);
        }
        return events;
    }
    QString header(const char* column)
    {
        // The parameter hides the fixture's column() function, hence this->. value(0) gives an
        // empty text when no sale was stored, so a missing row shows up as a failed comparison and
        // not as a crash.
        return this->column(QStringLiteral("SELECT %1 FROM DOCHeader").arg(QLatin1String(column))).value(0);
    }
    QString detail(const char* column)
    {
        return this->column(QStringLiteral("SELECT %1 FROM DOCDetails").arg(QLatin1String(column))).value(0);
    }
    QString statusText() const { return Glob().StatusPanelTexts[0].Text + Glob().StatusPanelTexts[1].Text; }

    FakeVasSwitch elecSwitch;
    TSysAeonElectricity elec;
    ElectricityReplies replies;
    std::unique_ptr<TfrmWQM075T> screen;
};

// ---- the whole sale ----

TEST_F(ElectricityScreen, FromMeterConfirmationToTheStoredSaleTheReceiptAndTheTaxInvoice)
{
    script();
    open();
    ASSERT_TRUE(confirmMeter()) << dialogText().toStdString();
    EXPECT_EQ(screen->edUtility->text(), QStringLiteral("Tshwane"));
    EXPECT_EQ(screen->edCustomerName->text(), QStringLiteral("T Mokoena"));
    confirmPayment();
    const QList<ShownDialog>& shown = sfg_DialogLog();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first().title, QStringLiteral("Aeon SA Electricity"));
    // The amount due is the 35.5 that the meter confirmation gave as its minimum, not the 100 that
    // was typed.
    EXPECT_EQ(shown.first().message.trimmed(), QStringLiteral("Amount Due: R 35.5\rContinue with sale?"));
    ASSERT_EQ(screen->xReturn, QStringLiteral("OK")) << dialogText().toStdString();
    EXPECT_EQ(screen->result(), QDialog::Accepted);

    EXPECT_EQ(eventsSent(), (QList<QByteArray>{"ConfirmMeter", "GetVoucher", "SoldVoucher"}));
    EXPECT_EQ(elecSwitch.connections, 2); // the sale confirmation on a link of its own
    // Meter confirmation and voucher request must carry the same reference, while the sale
    // confirmation below refers to VREF-88, which came with the voucher.
    EXPECT_TRUE(elecSwitch.requests.at(0).contains("<Reference>99888</Reference>"));
    EXPECT_TRUE(elecSwitch.requests.at(1).contains("<Reference>99888</Reference>"));
    EXPECT_TRUE(elecSwitch.requests.at(1).contains("terminalId='" + Glob().SessionTillNo.toLatin1() + "'"));
    EXPECT_TRUE(elecSwitch.requests.at(2).contains("<SessionId>S-ELEC-5511</SessionId>"));
    EXPECT_TRUE(elecSwitch.requests.at(2).contains("<Reference>VREF-88</Reference>"));

    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_EQ(header("TotalIncl").toDouble(), 100.0);
    // The document header has no columns of its own for electricity, so general ones are reused:
    // the address lines hold the units of the first free token (50), the included free units
    // (2.5), the units bought (52.3) and the area. Contact, Telephone and Fax hold the meter's Tt,
    // Ti and Alg values. Whatever reads these columns back depends on this placing.
    EXPECT_EQ(header("Address1"), QStringLiteral("50"));
    EXPECT_EQ(header("Address2"), QStringLiteral("2.5"));
    EXPECT_EQ(header("Address3"), QStringLiteral("52.3"));
    EXPECT_EQ(header("Address4"), QStringLiteral("Soshanguve"));
    EXPECT_EQ(header("Contact"), QStringLiteral("02"));
    EXPECT_EQ(header("Telephone"), QStringLiteral("01"));
    EXPECT_EQ(header("Fax"), QStringLiteral("07"));
    EXPECT_EQ(header("VATNumber"), QStringLiteral("TI-5001"));
    EXPECT_EQ(header("BaseType"), QStringLiteral("1"));
    EXPECT_EQ(header("BaseRef"), QStringLiteral("600100"));
    EXPECT_EQ(header("UField1"), QStringLiteral("Tshwane"));
    EXPECT_EQ(header("UField2"), QStringLiteral("FIX1"));
    EXPECT_EQ(header("UField3"), QStringLiteral("Service fee"));
    EXPECT_EQ(header("UField4"), QStringLiteral("Electricity"));
    EXPECT_EQ(header("DeliveryAddress1"), QStringLiteral("12345678901234567890"));
    EXPECT_EQ(header("SBO_TimeStamp"), QStringLiteral("Free Basic Electricity"));
    EXPECT_EQ(header("Notes"), QStringLiteral("Keep this slip"));
    EXPECT_EQ(header("OrderBy"), QStringLiteral("1"));

    EXPECT_EQ(detail("Description1"), QStringLiteral("Prepaid airtime - Normal Sale"));
    EXPECT_EQ(detail("LineTotalIncl").toDouble(), 100.0);
    EXPECT_EQ(detail("Text1"), QStringLiteral("S-ELEC-5511"));
    // TR-SV-3 is the TransRef of the sale confirmation, so the last answer's value is stored and
    // not the voucher's TR-GV-2.
    EXPECT_EQ(detail("Text2"), QStringLiteral("TR-SV-3"));
    EXPECT_EQ(detail("AuthoriseCode"), QStringLiteral("TR-SV-3"));
    EXPECT_TRUE(detail("BaseRef").startsWith(QLatin1Char('-'))) << detail("BaseRef").toStdString();
    // The switch's reference beside the flag string, which keeps its twenty places.
    EXPECT_EQ(detail("Text3"), QStringLiteral("SOLD-REF-0123456789012345"));
    EXPECT_EQ(detail("SAPDocNo").size(), 20);
    EXPECT_FALSE(detail("SAPDocNo").contains(QStringLiteral("SOLD")));

    // Eight columns are compared as one text. In SQL, joining with a NULL gives NULL, so a column
    // left unset would spoil the whole row and not just its own place.
    const QStringList bill =
        column(QStringLiteral("SELECT ProviderID || '|' || ProductID || '|' || AccountNo || '|' || CustomerSurname "
                              "|| '|' || SessionID || '|' || RefNo || '|' || OffenceDesc || '|' || "
                              "OffenceLocation FROM DocBluPayments"));
    EXPECT_EQ(bill, QStringList{QStringLiteral(
                        "RCPT-77|Blue Label|04040404040|TSHWANE PREPAID|Tshwane|1207|Normal Sale|Arrears")});
    // This is the debt of 20 from the voucher, not the sale's amount.
    EXPECT_EQ(column(QStringLiteral("SELECT AmountDue FROM DocBluPayments")).value(0).toDouble(), 20.0);

    // The receipt in the utility's layout, then the tax invoice.
    const QList<QByteArray> jobs = printer.settledJobs();
    ASSERT_EQ(jobs.size(), 2);
    const QStringList receipt = sfgt_ReadEscPos(jobs[0]).lines();
    EXPECT_TRUE(receipt.contains(QStringLiteral("Lifeline   : 100.00    ")))
        << receipt.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(receipt.contains(QStringLiteral("1234 5678 9012 3456 7890")));
    EXPECT_TRUE(receipt.contains(QStringLiteral("1111 2222 3333 4444 5555")));
    EXPECT_TRUE(receipt.contains(QStringLiteral("6666 7777 8888 9999 0000")));
    EXPECT_TRUE(sfgt_ReadEscPos(jobs[1]).lines().join(QLatin1Char('\n')).contains(QStringLiteral("TAX INVOICE")));
    // A completed sale leaves nothing open: no ledger row and no temporary document.
    EXPECT_TRUE(ledger().isEmpty());
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
}

// The two free token numbers of the reply, and what the second and third delivery address should
// hold after the sale.
struct FreeTokenCase {
    const char* name;
    const char* first;
    const char* second;
    const char* da2;
    const char* da3;
};
std::ostream& operator<<(std::ostream& os, const FreeTokenCase& c) { return os << c.name; }

class FreeTokensInTheHeader : public ElectricityScreen, public ::testing::WithParamInterface<FreeTokenCase> {};

TEST_P(FreeTokensInTheHeader, DeliveryAddressesTwoToFour)
{
    // The numbers have to be in place before script(), which builds the voucher at once.
    replies.bsst1 = GetParam().first;
    replies.bsst2 = GetParam().second;
    replies.utility = "Eskom";
    script();
    open();
    ASSERT_TRUE(confirmMeter());
    confirmPayment();
    ASSERT_EQ(screen->xReturn, QStringLiteral("OK")) << dialogText().toStdString();
    EXPECT_EQ(header("DeliveryAddress2"), QString::fromLatin1(GetParam().da2));
    EXPECT_EQ(header("DeliveryAddress3"), QString::fromLatin1(GetParam().da3));
    EXPECT_EQ(header("DeliveryAddress4"), QString());
}

// METER UPDATED is no token, so it is passed over and the second number moves up into the second
// address. With the first number empty, the second is not stored either.
INSTANTIATE_TEST_SUITE_P(Cases, FreeTokensInTheHeader,
                         ::testing::Values(FreeTokenCase{"two", "11112222333344445555", "66667777888899990000",
                                                         "11112222333344445555", "66667777888899990000"},
                                           FreeTokenCase{"meterUpdated", "METER UPDATED", "66667777888899990000",
                                                         "66667777888899990000", ""},
                                           FreeTokenCase{"none", "", "66667777888899990000", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EventCase {
    // The index is the item's place in the screen's list, so a change in that list's order has to
    // be followed here.
    int index;
    const char* sent;
};
std::ostream& operator<<(std::ostream& os, const EventCase& c) { return os << c.sent; }

class EventTypes : public ElectricityScreen, public ::testing::WithParamInterface<EventCase> {};

TEST_P(EventTypes, TheTextBeforeTheDashWithoutBlanks)
{
    script(true, false);
    open();
    screen->cmbEventType->setCurrentIndex(GetParam().index);
    ASSERT_TRUE(confirmMeter());
    // Answering no stops the sale before the voucher request, so the answer queued for it is never
    // used and is taken out below.
    dialogs.answerNext(false);
    screen->btnConfirmClick();
    elecSwitch.byEvent["GetVoucher"].clear();
    EXPECT_EQ(screen->EventType(), QString::fromLatin1(GetParam().sent));
    EXPECT_EQ(eventsSent(), QList<QByteArray>{"ConfirmMeter"});
}

INSTANTIATE_TEST_SUITE_P(Items, EventTypes,
                         ::testing::Values(EventCase{0, "Token"}, EventCase{1, "FBE"}, EventCase{2, "Update"},
                                           EventCase{3, "Trial"}));

TEST_F(ElectricityScreen, TrialIsSentAsTheVoucherType)
{
    script();
    open();
    screen->cmbEventType->setCurrentIndex(3);
    ASSERT_TRUE(confirmMeter());
    confirmPayment();
    ASSERT_GE(elecSwitch.requests.size(), 2);
    // The first request is the meter confirmation, so the voucher request is at index 1.
    EXPECT_TRUE(elecSwitch.requests.at(1).contains("<Type>Trial</Type>"));
}

// ---- the question and the amount ----

TEST_F(ElectricityScreen, NoToTheQuestionKeepsTheLinkAndYesLaterUsesIt)
{
    // With a minimum of 0 there is no amount to name, and the question is asked without the
    // "Amount Due" part.
    replies.min = "0";
    script();
    open();
    ASSERT_TRUE(confirmMeter());
    confirmPayment(false);
    EXPECT_EQ(sfg_DialogLog().last().message.trimmed(), QStringLiteral("Continue with sale"));
    EXPECT_TRUE(screen->btnConfirm->isVisibleTo(screen.get()));
    EXPECT_EQ(eventsSent(), QList<QByteArray>{"ConfirmMeter"});
    confirmPayment(true);
    ASSERT_EQ(screen->xReturn, QStringLiteral("OK")) << dialogText().toStdString();
    EXPECT_EQ(eventsSent(), (QList<QByteArray>{"ConfirmMeter", "GetVoucher", "SoldVoucher"}));
    // Two links although the question came up twice: the voucher request still uses the link of
    // the meter confirmation, and the sale confirmation opens the second.
    EXPECT_EQ(elecSwitch.connections, 2);
}

TEST_F(ElectricityScreen, TheAmountIsLockedOnceTheMeterIsConfirmed)
{
    script();
    open();
    ASSERT_TRUE(confirmMeter(QStringLiteral("04040404040"), QStringLiteral("60.00")));
    EXPECT_TRUE(screen->edAmount->isReadOnly());
    // Close works in two steps: the first click takes away the payment panel and unlocks the
    // amount, and the second closes the screen.
    screen->btnCloseClick(); // the panel goes, and with it the confirmation
    EXPECT_FALSE(screen->pnlPayment->isVisibleTo(screen.get()));
    EXPECT_FALSE(screen->edAmount->isReadOnly());
    EXPECT_TRUE(screen->isVisible());
    // With the confirmation gone, the handler must do nothing, even when it is called directly.
    screen->btnConfirmClick();
    EXPECT_EQ(eventsSent(), QList<QByteArray>{"ConfirmMeter"});
    screen->btnCloseClick();
    EXPECT_FALSE(screen->isVisible());
}

TEST_F(ElectricityScreen, AnAmountOfZeroStopsBeforeTheTender)
{
    script(true, false);
    // Tokens of nothing: a reply naming amounts above the zero charged is not taken.
    elecSwitch.byEvent["GetVoucher"].last() =
        FakeVasAnswer::line(FakeVasReply::make("GetVoucher", "0", replies.session, {{"TransRef", "TR-GV-2"}}));
    open();
    ASSERT_TRUE(confirmMeter(QStringLiteral("04040404040"), QStringLiteral("0.00")));
    confirmPayment();
    EXPECT_EQ(eventsSent(), (QList<QByteArray>{"ConfirmMeter", "GetVoucher"}));
    EXPECT_EQ(tenders, 0);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    EXPECT_TRUE(ledger().isEmpty());
    EXPECT_EQ(printer.settledJobs().size(), 0);
    EXPECT_FALSE(screen->pnlPayment->isVisibleTo(screen.get()));
}

// An entry that must be turned down, and the text the status bar should show. An event index of -1
// means that nothing is selected in the list.
struct BlankCase {
    const char* meter;
    int eventIndex;
    const char* text;
};
std::ostream& operator<<(std::ostream& os, const BlankCase& c) { return os << c.text; }

class BlankEntry : public ElectricityScreen, public ::testing::WithParamInterface<BlankCase> {};

TEST_P(BlankEntry, TheStatusBarSaysSoAndNothingIsSent)
{
    script();
    open();
    screen->cmbEventType->setCurrentIndex(GetParam().eventIndex);
    EXPECT_FALSE(confirmMeter(QString::fromLatin1(GetParam().meter)));
    EXPECT_TRUE(statusText().contains(QString::fromLatin1(GetParam().text))) << statusText().toStdString();
    // No connection at all, not merely no request: the entries are checked before the screen turns
    // to the switch.
    EXPECT_EQ(elecSwitch.connections, 0);
}

INSTANTIATE_TEST_SUITE_P(Entries, BlankEntry,
                         ::testing::Values(BlankCase{"   ", 0, "Meter No. cannot be blank!"},
                                           BlankCase{"0404", -1, "Please select proper event type!"}));

TEST_F(ElectricityScreen, TheMeterNumberIsTypedInCapitals)
{
    open();
    // Real key events are sent, because the test is about typing and setText() would bypass the
    // keyboard.
    QTest::keyClicks(screen->edMeterNo, QStringLiteral("ab12"));
    EXPECT_EQ(screen->edMeterNo->text(), QStringLiteral("AB12"));
}

// ---- failures ----

TEST_F(ElectricityScreen, ARefusedMeterConfirmationShowsTheSwitchsText)
{
    elecSwitch.byEvent["ConfirmMeter"] << FakeVasAnswer::line(
        FakeVasReply::error("ConfirmMeter", "7", "Meter blocked", "E7"));
    open();
    EXPECT_FALSE(confirmMeter());
    EXPECT_EQ(codes(), QStringList{QStringLiteral("075T-005")});
    // The dialog shows the switch's message after the fixed words and leaves out its code 7.
    EXPECT_EQ(sfg_DialogLog().last().message.trimmed(), QStringLiteral("Transaction Error Code: Meter blocked"));
}

TEST_F(ElectricityScreen, ASwitchThatCannotBeReachedShowsTheConnectError)
{
    // Listening for a moment yields a port that was free. The server is gone at the end of the
    // block, so a connection to that port is refused rather than left waiting.
    quint16 closedPort = 0;
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        closedPort = closed.serverPort();
    }
    setParam(QStringLiteral("BRANCH"), 103, QString::number(closedPort));
    open();
    EXPECT_FALSE(confirmMeter());
    EXPECT_EQ(codes(), QStringList{QStringLiteral("075T-004")});
    EXPECT_TRUE(sfg_DialogLog().last().message.contains(QStringLiteral("Connection Error : ")))
        << dialogText().toStdString();
}

TEST_F(ElectricityScreen, ASaleConfirmationWithoutAnAnswerStaysOnRecordAndTheLineGoes)
{
    script(true, false);
    // The link closes after the request has gone out, so the till cannot know whether the switch
    // took the sale.
    elecSwitch.byEvent["SoldVoucher"] << FakeVasAnswer::hangUp();
    open();
    ASSERT_TRUE(confirmMeter());
    confirmPayment();
    EXPECT_TRUE(codes().contains(QStringLiteral("075T-011"))) << dialogText().toStdString();
    EXPECT_EQ(printer.settledJobs().size(), 0);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    bool unknown = false;
    // The ledger may hold other rows of this sale, so the loop looks for one row with this event
    // and status.
    for (const TVasLedgerRow& r : ledger())
        unknown = unknown || (r.Event == QStringLiteral("SoldVoucher") && r.Status == kVasLedgerUnknown);
    EXPECT_TRUE(unknown);
    EXPECT_FALSE(screen->isVisible());
}

// A refusal is a clear answer: no tokens were issued, so nothing stays in the ledger. That sets it
// apart from a lost or unreadable answer, which leaves a row behind.
TEST_F(ElectricityScreen, ARefusedVoucherShowsTheSystemMessageAndNeedsANewConfirmation)
{
    script(false, false);
    elecSwitch.byEvent["GetVoucher"] << FakeVasAnswer::line(
        FakeVasReply::error("GetVoucher", "12", "Meter not vendable", "E12"));
    open();
    ASSERT_TRUE(confirmMeter());
    confirmPayment();
    const ShownDialog& last = sfg_DialogLog().last();
    EXPECT_EQ(last.form, QStringLiteral("TfrmCMN003"));
    EXPECT_EQ(last.message.trimmed(), QStringLiteral("Transaction Error Code: Meter not vendable"));
    EXPECT_TRUE(ledger().isEmpty());
    EXPECT_FALSE(screen->pnlPayment->isVisibleTo(screen.get()));
    EXPECT_EQ(tenders, 0);
}

TEST_F(ElectricityScreen, AnUnreadableVoucherStaysOnRecordAsUnanswered)
{
    // The voucher does arrive, but its units cannot be read as a number. Tokens may have been
    // issued all the same, so the row stays as unknown and no money is asked for.
    replies.tokenUnits = "lots";
    script(true, false);
    open();
    ASSERT_TRUE(confirmMeter());
    confirmPayment();
    EXPECT_TRUE(dialogText().contains(QStringLiteral("holds no number in Token/Units"))) << dialogText().toStdString();
    const QList<TVasLedgerRow> kept = ledger();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].Status, kVasLedgerUnknown);
    EXPECT_EQ(kept[0].Event, QStringLiteral("GetVoucher"));
    EXPECT_EQ(tenders, 0);
}

TEST_F(ElectricityScreen, ACancelledTenderSendsNoSaleConfirmationAndNeedsANewMeterConfirmation)
{
    script();
    tenderAnswer = QStringLiteral("CANCEL");
    open();
    ASSERT_TRUE(confirmMeter());
    confirmPayment();
    // One tender was run and then cancelled, so the voucher was fetched but the sale confirmation
    // was not sent.
    EXPECT_EQ(tenders, 1);
    EXPECT_EQ(eventsSent(), (QList<QByteArray>{"ConfirmMeter", "GetVoucher"}));
    EXPECT_TRUE(ledger().isEmpty()); // the tokens cleared as unsold
    EXPECT_FALSE(screen->pnlPayment->isVisibleTo(screen.get()));
    EXPECT_FALSE(screen->edAmount->isReadOnly());
    screen->btnConfirmClick(); // F10 without a confirmation does nothing
    EXPECT_EQ(elecSwitch.requests.size(), 2);
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);

    // A new confirmation sells again.
    tenderAnswer.clear();
    // Only two answers are queued again. The SoldVoucher answer from script() was not used in the
    // cancelled sale and serves this one.
    elecSwitch.byEvent["ConfirmMeter"] << FakeVasAnswer::line(replies.confirmMeter());
    elecSwitch.byEvent["GetVoucher"] << FakeVasAnswer::line(replies.voucher());
    ASSERT_TRUE(confirmMeter());
    confirmPayment();
    EXPECT_EQ(screen->xReturn, QStringLiteral("OK")) << dialogText().toStdString();
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
}

// Two ways for the sale confirmation to fail after the tender: the switch refuses it, or no link
// can be made.
struct SoldFailureCase {
    const char* name;
    bool linkRefused;
};
std::ostream& operator<<(std::ostream& os, const SoldFailureCase& c) { return os << c.name; }

class SaleNotConfirmed : public ElectricityScreen, public ::testing::WithParamInterface<SoldFailureCase> {};

TEST_P(SaleNotConfirmed, CannotSellTheLineNothingPrintedAndTheSaleListed)
{
    script(true, false);
    if (GetParam().linkRefused) {
        // The voucher has arrived by the time the tender runs, so changing the port here affects
        // only the new link for the sale confirmation. The server closes as the function returns,
        // which leaves a port where nobody listens.
        beforeTender = [this] {
            QTcpServer closed;
            ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
            elec.Port = QString::number(closed.serverPort());
        };
    } else {
        elecSwitch.byEvent["SoldVoucher"]
            << FakeVasAnswer::line(FakeVasReply::error("SoldVoucher", "4", "Voucher expired", "E4"));
    }
    open();
    ASSERT_TRUE(confirmMeter());
    confirmPayment();
    EXPECT_TRUE(codes().contains(QStringLiteral("075T-011"))) << dialogText().toStdString();
    const QString text = dialogText();
    EXPECT_TRUE(text.contains(QStringLiteral("Cannot SELL Item.\rPrepaid airtime - Normal Sale\r")))
        << text.toStdString();
    // Only a refusal carries a text from the switch; without a link there is none to show.
    if (!GetParam().linkRefused) {
        EXPECT_TRUE(text.contains(QStringLiteral("Reprint Transaction Error Code: Voucher expired")));
    }
    EXPECT_EQ(printer.settledJobs().size(), 0);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 0);
    EXPECT_EQ(screen->xReturn, QStringLiteral("ABORT"));
    EXPECT_FALSE(screen->isVisible());
    // The tokens and the tender stay listed for a refund.
    const QList<TVasLedgerRow> kept = ledger();
    ASSERT_FALSE(kept.isEmpty());
    bool tokens = false;
    for (const TVasLedgerRow& r : kept) {
        // Each row kept has to name the tender, since it is the record of what must be handed
        // back. The voucher itself stays as confirmed, because its answer did arrive.
        EXPECT_EQ(r.TenderText, QStringLiteral("Cash 100.00"));
        tokens = tokens || (r.Event == QStringLiteral("GetVoucher") && r.Status == kVasLedgerConfirmed);
    }
    EXPECT_TRUE(tokens);
    EXPECT_TRUE(text.contains(QStringLiteral("Hand back to the customer what was tendered")));
}

INSTANTIATE_TEST_SUITE_P(Cases, SaleNotConfirmed,
                         ::testing::Values(SoldFailureCase{"refused", false}, SoldFailureCase{"linkRefused", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ElectricityScreen, ARefusedCompletionPrintsTheTokensAndCompletesOnceOnRetry)
{
    script();
    open();
    ASSERT_TRUE(confirmMeter());
    {
        // Makes inserts into the document header fail while this object lives. The end of the
        // block lifts that, so the retry below can succeed.
        RefusedWrites refused(db(), QStringLiteral("DOCHeader"), RefusedWrites::Insert);
        ASSERT_TRUE(refused.isActive()) << refused.error();
        confirmPayment();
        // The switch has confirmed the sale and the money is taken, so the flow stops at Sold and
        // the screen stays open for another try at storing it.
        EXPECT_EQ(screen->flow().stage(), TVasSaleStage::Sold);
        EXPECT_TRUE(codes().contains(QStringLiteral("075T-014"))) << dialogText().toStdString();
        EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
        // The failed completion's file, the run log and the message hold no token.
        QFile failed(Glob().SqlPath + QStringLiteral("SQLError-TILL.txt"));
        ASSERT_TRUE(failed.open(QIODevice::ReadOnly));
        QString written = QString::fromUtf8(failed.readAll()) + Glob().AppLogLines.join(QLatin1Char('\n'));
        for (const ShownDialog& d : sfg_DialogLog())
            written += d.message + d.logMessage;
        // The mask proves that the failed statement was written out. Without this check, the
        // search for tokens below would also pass on an empty file.
        EXPECT_TRUE(written.contains(QStringLiteral("'****'")));
        for (const QByteArray& token : {replies.token1, replies.bsst1, replies.bsst2})
            EXPECT_FALSE(written.contains(QString::fromLatin1(token))) << token.constData();
        const QList<QByteArray> jobs = printer.settledJobs();
        ASSERT_EQ(jobs.size(), 1);
        EXPECT_TRUE(sfgt_ReadEscPos(jobs[0]).lines().contains(QStringLiteral("1234 5678 9012 3456 7890")));
        EXPECT_TRUE(screen->isVisible());
        EXPECT_TRUE(screen->btnConfirm->isVisibleTo(screen.get()));
    }
    // Continues from the Sold stage: no answer is queued for the question, and the counts below
    // show that neither the tender nor a request to the switch is repeated.
    screen->btnConfirmClick();
    EXPECT_EQ(screen->xReturn, QStringLiteral("OK")) << dialogText().toStdString();
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_EQ(tenders, 1);
    EXPECT_EQ(eventsSent(), (QList<QByteArray>{"ConfirmMeter", "GetVoucher", "SoldVoucher"}));
    const QList<QByteArray> jobs = printer.settledJobs();
    ASSERT_EQ(jobs.size(), 2); // the receipt once, then the tax invoice
    EXPECT_TRUE(sfgt_ReadEscPos(jobs[1]).lines().join(QLatin1Char('\n')).contains(QStringLiteral("TAX INVOICE")));
    EXPECT_TRUE(ledger().isEmpty());
}

TEST_F(ElectricityScreen, ThePoleShowsTheTotalTheTenderAndThenTheChange)
{
    SerialPair pair;
    ASSERT_TRUE(pair.isReady());
    // The test listens at the device's end of the pair, while the till writes to the other end.
    QSerialPort pole(pair.deviceEnd());
    ASSERT_TRUE(pole.open(QIODevice::ReadOnly));
    SysGlobals& g = Glob();
    g.PoleDisplayMode = QStringLiteral("1");
    g.PoleSettings.Port = pair.tillEnd();
    g.PoleSettings.BaudRate = QStringLiteral("9600");
    g.PoleSettings.DataBits = QStringLiteral("8");
    g.PoleSettings.Parity = QStringLiteral("None");
    g.PoleSettings.StopBits = QStringLiteral("ONESTOPBIT");
    // 120 tendered for a sale of 100, so the change expected below is 20.00.
    cash = 120;
    script();
    open();
    ASSERT_TRUE(confirmMeter());
    confirmPayment();
    ASSERT_EQ(screen->xReturn, QStringLiteral("OK")) << dialogText().toStdString();
    const QString shown = QString::fromLatin1(pair.receivedSoFar(pole));
    EXPECT_TRUE(shown.contains(QStringLiteral("Total DUE:   100.00"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Tendered :   120.00"))) << shown.toStdString();
    // The screen is destroyed first, to show that the waiting change display does not depend on
    // it.
    screen.reset();
    ASSERT_TRUE(TVasPoleTimers::changePending());
    // The timers are fired by hand, in the order in which they follow each other, so the test does
    // not have to wait for them.
    TVasPoleTimers::fireChange();
    EXPECT_TRUE(QString::fromLatin1(pair.receivedSoFar(pole)).contains(QStringLiteral("Change  :    20.00")));
    TVasPoleTimers::fireNextCustomer();
    EXPECT_TRUE(QString::fromLatin1(pair.receivedSoFar(pole)).contains(QStringLiteral("NEXT CUSTOMER PLEASE")));
}

TEST_F(ElectricityScreen, TheServerCheckShowsOnePicture)
{
    open();
    screen->timerCheckServer->fire();
    // Unequal means that exactly one of the two pictures is shown, whichever way the check went.
    EXPECT_NE(screen->imgServerGreen->isVisibleTo(screen.get()), screen->imgServerRed->isVisibleTo(screen.get()));
    // The setting is in seconds and the timer counts in milliseconds.
    EXPECT_EQ(screen->timerCheckServer->interval(), su_ServerCheckSeconds() * 1000);
}

TEST_F(ElectricityScreen, NoDefaultCashAccountClosesTheScreen)
{
    Glob().DefaultCashAccount.clear();
    open();
    EXPECT_EQ(codes(), QStringList{QStringLiteral("075T-001")});
    // The message is already logged when open() returns. The event loop is run before looking, so
    // that a close waiting in it takes effect.
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen->isVisible());
}

TEST_F(ElectricityScreen, NoStockCodeClosesTheScreen)
{
    // A stock code made of blanks counts as none.
    setParam(QStringLiteral("BRANCH"), 107, QStringLiteral("  "));
    open();
    EXPECT_EQ(codes(), QStringList{QStringLiteral("075T-002")});
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen->isVisible());
}

} // namespace
