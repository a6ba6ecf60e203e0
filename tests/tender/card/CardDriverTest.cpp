/*
 * Drives the till's card payment screen against scripted issuer peers and checks the answer, the
 * payment row, the in-flight record, the log file and what the cashier was shown. A test queues
 * replies on a peer and calls pay(); the fixture's modal handler then works the real dialogs until
 * the screen closes. The rules under test are that a request goes on record before it is sent,
 * that a payment with a lost outcome is reversed or kept on record instead of being sent again,
 * and that full card numbers are not kept. Issuer fixtures run the common set-up first and then
 * point the globals at their own peer.
 */
#include "core/Clock.h"
#include "core/Connectivity.h"
#include "core/InFlight.h"
#include "core/SupervisorAuth.h"
#include "platform/ui/ModalHost.h"
#include "support/FakeESocketPeer.h"
#include "support/FakeHttpPeer.h"
#include "support/FakeSuiteApi.h"
#include "support/RecordingPrinter.h"
#include "support/FailingDiskVfs.h"
#include "support/RefusedWrites.h"
#include "tender/Tender.h"
#include "tender/TenderTestEnv.h"
#include "tender/card/S2SCardPayment.h"
#include "tender/card/screens/CardScreens.h"
#include "tender/card/screens/WQM004T.h"
#include "tender/card/screens/WQM004TA.h"
#include "tender/card/screens/WQM004TB.h"
#include "wallets/suiteapi/SuiteCardPayments.h"

#include <QDir>
#include <QFile>
#include <QDomDocument>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <mutex>

using namespace till;
using namespace till::test;

namespace {

// An approval for pay()'s default amount: 9637 is 96.37 in cents. It carries a full card number
// and track2 so that the tests can prove neither survives in what the till keeps. Several values
// are told apart on purpose by the column checks, such as ext_payment 3, which must end up in
// CardBudget.
const QByteArray kApproved =
    R"({"response_code":"00","response_text":"ok","amount":9637,"reference":"@reference@","tran":"10",)"
    R"("card":"4111111111111111","card_name":"VISA CREDIT","authID":"AUTH9","rrn":"RRN77","seq":"12","sign":false,)"
    R"("aid":"A0000000031010","apl":"VISA","tvr":"0000008000","tsi":"E800","cryptogram":"9F26AB",)"
    R"("cryptogram_type":"TC","cvm_results":"420300","card_entry":"CHIP","pin_statement":"PIN VERIFIED",)"
    R"("ext_payment":"3","track2":"4111111111111111=2512101"})";

// A reply answers its own request: "@reference@", "@MerchantReference@" and "@transactionId@"
// become what the request carried.
QByteArray echoRequest(const FakeHttpRequest& request, const QByteArray& reply)
{
    // The replacements are made on a copy, so one constant can answer several requests, each with
    // its own reference.
    QByteArray body = reply;
    // A request that is not JSON, such as the XML one, parses to an empty object, and the JSON
    // placeholders then become empty text.
    const QJsonObject o = QJsonDocument::fromJson(request.body).object();
    // This does not touch "@original_reference@": there the word follows an underscore, not an at
    // sign, so the shorter placeholder does not match inside the longer one and the order of the
    // replacements does not matter.
    body.replace("@reference@", o.value(QStringLiteral("reference")).toString().toUtf8());
    body.replace("@MerchantReference@", o.value(QStringLiteral("MerchantReference")).toString().toUtf8());
    body.replace("@original_reference@", o.value(QStringLiteral("original_reference")).toString().toUtf8());
    // The XML request is searched as plain text. With a tag absent indexOf gives -1, and the test
    // below then leaves "@transactionId@" as it stands. The 15 added to the start is the length of
    // "<transactionId>", so the copied part begins right after the tag.
    const qsizetype from = request.body.indexOf("<transactionId>"), to = request.body.indexOf("</transactionId>");
    if (from >= 0 && to > from)
        body.replace("@transactionId@", request.body.mid(from + 15, to - from - 15));
    return body;
}

// Common fixture: a test database from TenderDbTest, an HTTP peer that plays the card switch, and
// handlers that play the cashier and the supervisor. The handlers capture this object, so they
// must be removed in TearDown before it is destroyed. GoogleTest builds a new fixture for each
// test, which resets the members below to their defaults.
class CardDriver : public TenderDbTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because parameters, access rights and globals written below
        // need its database and session.
        TenderDbTest::SetUp();
        // A failed ASSERT in the base only returns from the base's own SetUp, so the failure has
        // to be asked for here or the set-up would carry on without a database.
        if (HasFatalFailure())
            return;
        // The driver under test is reached through tender_CardScreens(), so the real screens are
        // installed before a test can pay.
        tender_InstallCardScreens();
        ASSERT_TRUE(peer.listenHttp());
        // Replies are completed from the request they answer; without this the till would see the
        // literal "@reference@" and refuse the reply as belonging to another payment.
        peer.rewrite = echoRequest;
        SysGlobals& g = Glob();
        TCardTerminal& c = g.CardTerminal;
        c.DeviceID = QStringLiteral("PED-01");
        c.Status = QStringLiteral("Y");
        c.Issuer = QStringLiteral("TJ");
        // The peer picks its address when it starts listening, so listenHttp() must have succeeded
        // before baseUrl() is read.
        c.HostAddress = peer.baseUrl();
        c.DefaultPrinter = QStringLiteral("CARDSLIP");
        g.BranchDetails.ShortName = QStringLiteral("MAIN");
        // The log files are looked for in this folder by logFiles() and everythingKept().
        g.TempPath = programFolder() + QStringLiteral("Temp/");
        setParam("BRANCH", 41, "Y");
        // The reply time-out in seconds: "1" makes a silent peer cost a test one second, where an
        // empty or unreadable value would give 90 (see SetUpReadsTheTimeOutAndTheRate).
        setParam("BRANCH", 124, "1");
        // This value is expected back as "store" in the switch request and as CCMerchantID in the
        // payment row.
        setParam("BRANCH", 145, "S145");
        setParam("CO", 32, "ZAR");
        // The right to the offline capture; with "N" the offline button is disabled, as
        // OfflineWithoutTheRightIsDisabled checks.
        setAccess(90, "Y");
        sfg_SetLinkStateSource([] { return NetLinkState::Online; });
        // Answers in place of the supervisor's screen and counts the calls, so that a test can
        // tell whether approval was asked for at all.
        ssv_SetSupervisorScreenHook([this](const QString&, const QString&, int, const QString&, const QString&) {
            ++supervisorAsked;
            return supervisorAnswer;
        });
        // From here on a modal dialog is handed to drive() and does not wait for a user.
        ui::setModalHandler([this](QDialog& d) { return drive(d); });
    }
    void TearDown() override
    {
        // The two handlers set with this object captured are cleared first, while the object still
        // exists.
        ui::setModalHandler(nullptr);
        ssv_SetSupervisorScreenHook(nullptr);
        sfg_SetLinkStateSource(nullptr);
        // The scan-to-pay tests register the address of a local object, which is gone once the
        // test body ends, so the global pointer must not outlive the test.
        tender_SetS2SCardPayments(nullptr);
        TenderDbTest::TearDown();
    }

    // Plays the user for one modal dialog and returns its result. The dialog is shown without an
    // event loop of its own, so what a click starts has to finish before the click returns; a
    // test's callbacks can still act on the card screen in the meantime through `screen`.
    int drive(QDialog& d)
    {
        if (auto* f = qobject_cast<TfrmWQM004T*>(&d)) {
            // Shortens the pause between two tries of a reversal to 20 ms, so that the tests with
            // three tries stay quick.
            f->driver().reversalGapMs = 20;
            // Published before anything runs, because a peer callback may need to press keys on
            // the screen while its request is under way.
            screen = f;
            d.show();
            // Lets the screen's queued start-up work run. It can already close the screen, as with
            // an unknown issuer, so the screen is only worked if it is still visible.
            QCoreApplication::processEvents();
            if (d.isVisible()) {
                // A test's own steps replace the default press on Pay Now; they do not come in
                // addition to it. A test that sets onCardScreen must start or cancel the payment
                // itself.
                if (onCardScreen)
                    onCardScreen(*f);
                else
                    f->btnPayNow->click();
            }
            // The texts are copied out now because the dialog belongs to the caller and may be
            // gone once pay() returns.
            shownMessage = f->lblMessage->text();
            shownDescription = f->lblDescription->text();
            // Outside this call there is no screen, and tests check for null before using the
            // pointer.
            screen = nullptr;
            return d.result();
        }
        if (auto* picker = qobject_cast<TfrmWQM004TB*>(&d)) {
            d.show();
            // isNull() and not isEmpty(): an empty but non-null pick would count as a choice and
            // match each entry in the list.
            if (pickCurrency.isNull()) {
                picker->btnCancel->click();
            } else {
                // The pick is matched on the start of the entry's text. There is no break, so the
                // last match wins, and with no match the preselected entry is what gets confirmed.
                for (int i = 0; i < picker->cmbCurrency->count(); ++i)
                    if (picker->cmbCurrency->itemText(i).startsWith(pickCurrency))
                        picker->cmbCurrency->setCurrentIndex(i);
                picker->btnContinue->click();
            }
            return d.result();
        }
        // The offline capture. With no onOffline set the dialog is left untouched, and the result
        // of an untouched QDialog is Rejected, so the capture counts as given up.
        if (auto* o = qobject_cast<TfrmWQM004TA*>(&d)) {
            d.show();
            if (onOffline)
                onOffline(*o);
            return d.result();
        }
        // A dialog not known here is turned down instead of blocking the test run.
        return QDialog::Rejected;
    }

    // Runs one whole payment and returns when the card screen has closed. The default 96.37
    // matches the 9637 cents in the approval constants; a test that pays another amount must queue
    // a reply with that amount.
    TCardPaymentAnswer pay(double amount = 96.37, const QString& txTp = QStringLiteral("POSCSH"))
    {
        return tender_CardScreens().ProcessCardPayment(txTp, amount, 0);
    }
    // Counts the records of unsettled requests whatever their status; tests that care read the
    // status: S sent, R reversal outstanding, A approved.
    int inFlight() { return count(QStringLiteral("SysInFlightRequests")); }
    // The reference the till put in its i-th switch request. value() gives an empty request when
    // the index is out of range, so a request that was not sent shows up as an empty string in a
    // comparison and does not crash the test.
    QString requestRef(int i) const
    {
        return QJsonDocument::fromJson(peer.requests.value(i).body)
            .object()
            .value(QStringLiteral("reference"))
            .toString();
    }
    // The reference a reversal names as its target. The tests compare it with requestRef() of the
    // payment, which ties each reversal to the right request.
    QString originalRef(int i) const
    {
        return QJsonDocument::fromJson(peer.requests.value(i).body)
            .object()
            .value(QStringLiteral("original_reference"))
            .toString();
    }
    // The names end in the date and time down to the millisecond, so sorting by name also puts the
    // logs in the order of the attempts.
    QStringList logFiles() const
    {
        return QDir(Glob().TempPath).entryList({QStringLiteral("JunctionPOS_T0001_*.log")}, QDir::Files, QDir::Name);
    }
    // Messages shown in dialogs of one form, oldest first. The log keeps growing during a test, so
    // a second payment needs sfg_ClearDialogLog() before it if only its own dialogs are to be
    // counted.
    QStringList shown(const QString& form) const
    {
        QStringList out;
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.form == form)
                out << d.message;
        return out;
    }
    // Everything the till keeps of the payment: its rows, in-flight rows, log files.
    QString everythingKept()
    {
        // Response is included because it holds the stored reply, where a card number or track
        // data would most easily slip through.
        QString all =
            column(QStringLiteral("SELECT CardNo || '|' || Response || '|' || CardName FROM TempPayments")).join(u'\n');
        all += column(QStringLiteral("SELECT Reference || Message FROM SysInFlightRequests")).join(u'\n');
        for (const QString& name : logFiles()) {
            QFile f(Glob().TempPath + name);
            f.open(QIODevice::ReadOnly);
            all += QString::fromUtf8(f.readAll());
        }
        // The SQL error file need not exist, so failing to open it is no error. When it is there
        // its text is searched too.
        QFile failed(Glob().SqlPath + QStringLiteral("SQLError-TILL.txt"));
        if (failed.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(failed.readAll());
        return all;
    }

    // Plays the card switch. Its `requests` list grows over the whole test, so the indexes run on
    // across several pay() calls.
    FakeHttpPeer peer;
    // Set only while drive() works the card screen, and null otherwise.
    TfrmWQM004T* screen = nullptr;
    // What the cashier does on the card screen; empty means pressing Pay Now.
    std::function<void(TfrmWQM004T&)> onCardScreen;
    std::function<void(TfrmWQM004TA&)> onOffline;
    // What the card screen said at the moment it closed.
    QString shownMessage, shownDescription;
    QString pickCurrency; // null: the currency pick is cancelled
    int supervisorAsked = 0;
    QString supervisorAnswer = QStringLiteral("OK");
};

// Checks the full path of an approval: record, request, payment row, log and screen. The row is
// read column by column because the reply's field names and the table's column names often do not
// correspond.
TEST_F(CardDriver, AnApprovedPaymentIsOneMaskedCRRowWrittenWithItsInFlightRowGone)
{
    // Starts at -1 so that a callback that did not run cannot be mistaken for a count of no rows.
    int inFlightWhenSent = -1;
    // Counts at the moment the request arrives, which proves the record was already committed
    // before anything went out. Counting after pay() could not show that order.
    peer.onRequest = [&](const FakeHttpRequest&) { inFlightWhenSent = inFlight(); };
    peer.answers << FakeHttpAnswer::json(kApproved);
    const TCardPaymentAnswer a = pay();
    ASSERT_EQ(a.xReturn, QStringLiteral("OK")) << Glob().LastErrorText.toStdString();
    EXPECT_DOUBLE_EQ(a.xAmount, 96.37);
    EXPECT_DOUBLE_EQ(a.xCashback, 0);
    EXPECT_EQ(inFlightWhenSent, 1);
    // Kept, approved, until the sale holding the payment is stored.
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SysInFlightRequests")), QStringList{QStringLiteral("A")});
    ASSERT_EQ(peer.requests.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(peer.requests[0].body).object();
    // The amount travels as whole cents: 96.37 becomes 9637.
    EXPECT_EQ(body.value(QStringLiteral("amount")).toInteger(), 9637);
    EXPECT_EQ(body.value(QStringLiteral("store")).toString(), QStringLiteral("S145"));
    EXPECT_EQ(body.value(QStringLiteral("chain")).toString(), QStringLiteral("MAIN"));
    EXPECT_EQ(body.value(QStringLiteral("pos")).toString(), QStringLiteral("PED-01"));

    TillQuery q(QStringLiteral("SELECT * FROM TempPayments"), {}, db());
    ASSERT_TRUE(q.first());
    EXPECT_EQ(q.str(QStringLiteral("PayCode")), QStringLiteral("CR"));
    EXPECT_EQ(q.toInt(QStringLiteral("LineNo")), 1);
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("Amount")), 96.37);
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("CCYAmount")), 96.37);
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("CCYRate")), 1);
    EXPECT_EQ(q.str(QStringLiteral("CCYCode")), QStringLiteral("ZAR"));
    // Twelve of the sixteen digits are replaced by stars and the last four are kept.
    EXPECT_EQ(q.str(QStringLiteral("CardNo")), QStringLiteral("************1111"));
    EXPECT_EQ(q.str(QStringLiteral("CardName")), QStringLiteral("VISA CREDIT"));
    EXPECT_EQ(q.toInt(QStringLiteral("CardBudget")), 3);
    // The pairing is easy to get wrong here: the cryptogram goes to AuthCode, authID to CCAuthID,
    // seq to CCSessionID and cvm_results to CCMerchantRef.
    EXPECT_EQ(q.str(QStringLiteral("AuthCode")), QStringLiteral("9F26AB"));
    EXPECT_EQ(q.str(QStringLiteral("CCAuthID")), QStringLiteral("AUTH9"));
    EXPECT_EQ(q.str(QStringLiteral("CCTerminalID")), QStringLiteral("PED-01"));
    EXPECT_EQ(q.str(QStringLiteral("CCSessionID")), QStringLiteral("12"));
    EXPECT_EQ(q.str(QStringLiteral("CCRRN")), QStringLiteral("RRN77"));
    EXPECT_EQ(q.str(QStringLiteral("CCMerchantID")), QStringLiteral("S145"));
    EXPECT_EQ(q.str(QStringLiteral("CCMerchantRef")), QStringLiteral("420300"));
    // The row keeps the reference the till itself sent, the same one a reversal would have to
    // name.
    EXPECT_EQ(q.str(QStringLiteral("CCUUID")), requestRef(0));
    EXPECT_EQ(q.str(QStringLiteral("CCPOSEntry")), QStringLiteral("CHIP"));
    EXPECT_EQ(q.str(QStringLiteral("Signature")), QStringLiteral("False"));
    EXPECT_EQ(q.str(QStringLiteral("CCEMVTC")), QStringLiteral("TC"));
    EXPECT_FALSE(q.str(QStringLiteral("Response")).isEmpty());
    // The reply is stored for later use, but without its track2 field.
    EXPECT_FALSE(q.str(QStringLiteral("Response")).contains(QStringLiteral("track2")));
    // The reply has no card verification code, and the column must not be filled from something
    // else.
    EXPECT_TRUE(q.str(QStringLiteral("CardCVC")).isEmpty());

    const QStringList files = logFiles();
    ASSERT_EQ(files.size(), 1);
    QFile log(Glob().TempPath + files[0]);
    // The log must not be readable by the file's group or by others, nor writable by others; the
    // AND leaves only those three bits, and each has to be off.
    EXPECT_EQ(log.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("ProcessTJReq: Successfully wrote temporary payment record.")));
    // The log may name the card, but only in the masked form.
    EXPECT_TRUE(text.contains(QStringLiteral("ProcessTJReq: Assigned CardNo: ************1111")));
    // The full number stood in the reply both as "card" and at the start of track2, so this one
    // search covers the two fields.
    EXPECT_FALSE(everythingKept().contains(QStringLiteral("4111111111111111")));
    EXPECT_EQ(shownMessage, QStringLiteral("Approved [00]"));
}

// A decline is a definite answer: nothing was taken, so the record is cleared and no reversal is
// sent.
TEST_F(CardDriver, ADeclineAnswersFailedWithTheIssuersCodeAndLeavesNothingInFlight)
{
    // The reply holds no text for the code, so the words "Do not honor" expected below come from
    // the till's own list.
    peer.answers << FakeHttpAnswer::json(R"({"response_code":"05","card":"4111111111111111"})");
    const TCardPaymentAnswer a = pay();
    EXPECT_EQ(a.xReturn, QStringLiteral("FAILED"));
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
    EXPECT_EQ(inFlight(), 0);
    // One request only, which shows that the decline did not lead to a reversal.
    ASSERT_EQ(peer.requests.size(), 1);
    const QStringList info = shown(QStringLiteral("TfrmCMN002"));
    ASSERT_EQ(info.size(), 1);
    EXPECT_EQ(info[0], QStringLiteral("005I-001\rTransaction Declined. Reason: [05] Do not honor"));
    EXPECT_EQ(shownMessage, QStringLiteral("Do not honor [05]"));
    EXPECT_EQ(logFiles().size(), 1);
    EXPECT_FALSE(everythingKept().contains(QStringLiteral("4111111111111111")));
}

// With no reply the till cannot know whether the payment went through, so it reverses it and does
// not repeat it.
TEST_F(CardDriver, ATimeOutIsReversedUntilTheFirstSuccessAndNeverSentAgain)
{
    // The payment gets no reply, the first reversal is refused with 96 and the second is confirmed
    // with 00, which makes three requests. A confirmation ends the tries.
    peer.answers << FakeHttpAnswer::silence() << FakeHttpAnswer::json(R"({"response_code":"96"})")
                 << FakeHttpAnswer::json(R"({"response_code":"00","reference":"@reference@"})");
    const TCardPaymentAnswer a = pay();
    EXPECT_EQ(a.xReturn, QStringLiteral("FAILED"));
    ASSERT_EQ(peer.requests.size(), 3);
    EXPECT_EQ(peer.requests[0].path, QByteArray("/card"));
    EXPECT_EQ(peer.requests[1].path, QByteArray("/reverse"));
    EXPECT_EQ(peer.requests[2].path, QByteArray("/reverse"));
    // Both reversals name the payment and not the reversal before them.
    EXPECT_EQ(originalRef(1), requestRef(0));
    EXPECT_EQ(originalRef(2), requestRef(0));
    EXPECT_EQ(inFlight(), 0);
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
    // The warning form stays away because the reversal was confirmed in the end.
    EXPECT_TRUE(shown(QStringLiteral("TfrmCMN005")).isEmpty());
    // There is no response code from the switch, so the screen shows -1 in its place.
    EXPECT_TRUE(shownMessage.endsWith(QStringLiteral(" [-1]"))) << shownMessage.toStdString();
    EXPECT_TRUE(shownMessage.startsWith(QStringLiteral("Purchase request timeout error.")))
        << shownMessage.toStdString();
}

// Covers a reversal that fails all its tries and its recovery on the next visit to the card
// screen. The two pay() calls share the database, so the record left by the first is what the
// second finds.
TEST_F(CardDriver, AnUnconfirmedReversalKeepsItsRowWhichTheNextScreenReversesFirst)
{
    // One silent payment and three refused reversals: four requests, after which the till stops
    // trying.
    peer.answers << FakeHttpAnswer::silence() << FakeHttpAnswer::json(R"({"response_code":"96"})")
                 << FakeHttpAnswer::json(R"({"response_code":"91"})")
                 << FakeHttpAnswer::json(R"({"response_code":"25"})");
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    ASSERT_EQ(peer.requests.size(), 4);
    const QStringList warnings = shown(QStringLiteral("TfrmCMN005"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0].trimmed(), kReverseFailedTJ);
    ASSERT_EQ(inFlight(), 1);
    // R marks a request whose reversal is still owed.
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SysInFlightRequests")), QStringList{QStringLiteral("R")});
    // Kept to compare with the later reversal, which must name this same payment.
    const QString first = requestRef(0);

    // The next card screen reverses the request left behind before anything else is sent.
    sfg_ClearDialogLog();
    // The first reply is for the outstanding reversal and the second for the new payment; the
    // order of the queue matches the order the till has to keep.
    peer.answers << FakeHttpAnswer::json(R"({"response_code":"00","reference":"@reference@"})")
                 << FakeHttpAnswer::json(kApproved);
    int inFlightAtPayment = -1;
    // Counts only when the new payment itself arrives, since at the reversal before it the old
    // record is still there.
    peer.onRequest = [&](const FakeHttpRequest& r) {
        if (r.path == "/card")
            inFlightAtPayment = inFlight();
    };
    EXPECT_EQ(pay().xReturn, QStringLiteral("OK"));
    ASSERT_EQ(peer.requests.size(), 6);
    EXPECT_EQ(peer.requests[4].path, QByteArray("/reverse"));
    EXPECT_EQ(originalRef(4), first);
    EXPECT_EQ(peer.requests[5].path, QByteArray("/card"));
    // The new payment needs a reference of its own, or a later reversal could not tell the two
    // apart.
    EXPECT_NE(requestRef(5), first);
    EXPECT_EQ(inFlightAtPayment, 1); // only the new payment's own row
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SysInFlightRequests")), QStringList{QStringLiteral("A")});
    // The cashier is told once about the request left behind, by its reference.
    ASSERT_EQ(shown(QStringLiteral("TfrmCMN002")).size(), 1);
    EXPECT_TRUE(shown(QStringLiteral("TfrmCMN002"))[0].contains(first));
    int cardRequests = 0;
    for (const FakeHttpRequest& r : peer.requests)
        cardRequests += r.path == "/card";
    EXPECT_EQ(cardRequests, 2); // the first payment was never sent again
}

// The approved payment's commit reports a failure: the record's mark decides. Landed, the
// payment stands as recorded and nothing is reversed; not landed, it is reversed and no row or
// record is left behind.
struct RecordFaultCase {
    const char* name;
    // How the commit misreports: after the data has landed, or after it was rolled back.
    TtData::CommitFault fault;
    // Whether the payment row is really in the database once the commit has reported its failure.
    bool stands;
};
// GoogleTest finds this by name and prints the case's name in its messages; without it the struct
// would be shown as raw bytes.
void PrintTo(const RecordFaultCase& c, std::ostream* os) { *os << c.name; }
class CardRecordFaults : public CardDriver, public ::testing::WithParamInterface<RecordFaultCase> {};

// One test for both outcomes. They look alike to the caller, a commit that failed, and only
// reading the record back tells them apart.
TEST_P(CardRecordFaults, TheRecordSaysWhetherThePaymentStandsNotTheCommitsAnswer)
{
    const RecordFaultCase& c = GetParam();
    // The approval's answer is in: the next commit is the payment's record.
    peer.onRequest = [&](const FakeHttpRequest& r) {
        // Armed when the payment reaches the peer. The in-flight record has been committed by
        // then, so the fault strikes the next commit, the one that stores the approval. A reversal
        // does not arm it again.
        if (r.path != QByteArray("/reverse"))
            db().injectCommitFault(c.fault);
    };
    // The second reply is used only where the payment does not stand; otherwise it stays in the
    // queue.
    peer.answers << FakeHttpAnswer::json(kApproved)
                 << FakeHttpAnswer::json(R"({"response_code":"00","reference":"@reference@"})");
    const TCardPaymentAnswer a = pay();
    // The callback is removed before the database is read, so that no further fault is armed by a
    // later request.
    peer.onRequest = nullptr;
    EXPECT_EQ(a.xReturn, c.stands ? QStringLiteral("OK") : QStringLiteral("FAILED"));
    // One request if the payment stands, two if it had to be reversed.
    EXPECT_EQ(peer.requests.size(), c.stands ? 1 : 2) << "a reversal only of a payment not recorded";
    EXPECT_EQ(count(QStringLiteral("TempPayments")), c.stands ? 1 : 0);
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SysInFlightRequests")),
              c.stands ? QStringList{QStringLiteral("A")} : QStringList());
    // The cashier is warned only when an approved payment had to be taken back.
    EXPECT_EQ(shown(QStringLiteral("TfrmCMN005")).size(), c.stands ? 0 : 1);
}

// AfterCommit leaves the row in place although an error is reported, so the payment must answer
// OK. AfterRollback leaves nothing, so it must be reversed.
INSTANTIATE_TEST_SUITE_P(
    Faults, CardRecordFaults,
    ::testing::Values(RecordFaultCase{"LandedAndReportedFailed", TtData::CommitFault::AfterCommit, true},
                      RecordFaultCase{"RolledBackAndReportedFailed", TtData::CommitFault::AfterRollback, false}),
    [](const auto& info) { return std::string(info.param.name); });

// On a disk whose failed sync cannot be read back yet, whether the payment was recorded is not
// known: it is not reversed, the cashier is told, and its record stays for the next card screen.
class CardDriverOnAFailingDisk : public CardDriver {
protected:
    void SetUp() override
    {
        // Connects to the database through the disk object, which as a member already exists when
        // SetUp runs.
        CardDriver::SetUp();
        if (HasFatalFailure())
            return;
        // The faults are made in SQLite's file layer, so with the other database there would be
        // nothing to inject.
        if (testOnPostgres())
            GTEST_SKIP() << "the failing disk is an SQLite VFS";
        // Without the registration the test would run on a healthy disk and prove nothing.
        ASSERT_TRUE(disk.registered());
    }
    // Made before the fixture connects, so the test's connection opens through it.
    FailingDiskVfs disk;
};

// The third possibility beside landed and not landed: the till cannot find out. Reversing could
// take back money for a sale that has its payment row, so the payment has to be left alone and its
// record kept.
TEST_F(CardDriverOnAFailingDisk, APaymentWhoseRecordIsNotKnownIsNeverReversed)
{
    // Both faults are needed. The failed log sync makes the commit report an error, and the
    // refused opens stop the till from reading back what landed.
    peer.onRequest = [&](const FakeHttpRequest&) {
        disk.failNext(FailingDiskVfs::Fault::WalSync);
        disk.refuseOpens(true);
    };
    // A reversal would find this second reply waiting, so the request count below does not depend
    // on a missing answer.
    peer.answers << FakeHttpAnswer::json(kApproved)
                 << FakeHttpAnswer::json(R"({"response_code":"00","reference":"@reference@"})");
    const TCardPaymentAnswer a = pay();
    peer.onRequest = nullptr;
    // Opens are allowed again before the checks, which read the database themselves.
    disk.refuseOpens(false);
    EXPECT_NE(a.xReturn, QStringLiteral("OK"));
    EXPECT_EQ(peer.requests.size(), 1) << "reversed while its row may stand";
    const QStringList warnings = shown(QStringLiteral("TfrmCMN005"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("whether the till recorded it is not known")))
        << warnings[0].toStdString();
    EXPECT_EQ(inFlight(), 1) << "the record is kept";
    // What landed is one thing or the other: the row with its record approved, or the record sent.
    const QStringList status = column(QStringLiteral("SELECT Status FROM SysInFlightRequests"));
    // Row and record are written together, so only two pairs are consistent: a row with A, or no
    // row with S. A mixture would mean that half of the transaction had landed.
    EXPECT_EQ(status, count(QStringLiteral("TempPayments")) == 1 ? QStringList{QStringLiteral("A")}
                                                                 : QStringList{QStringLiteral("S")});
}

// The record is the only trace of a payment if the till stops halfway, so without it the request
// must not go out.
TEST_F(CardDriver, NothingIsSentWhenTheInFlightRowCannotBeWritten)
{
    // Makes inserts into this one table fail for as long as the object lives.
    RefusedWrites refused(db(), QStringLiteral("SysInFlightRequests"), RefusedWrites::Insert);
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    peer.answers << FakeHttpAnswer::json(kApproved);
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    // Connections are counted and not requests, so that even a connection opened without a message
    // would fail the test.
    EXPECT_EQ(peer.connections, 0);
    EXPECT_TRUE(Glob().LastErrorText.startsWith(QStringLiteral("The card payment was not sent")));
}

// This transaction type answers with its amount but leaves no payment row. With no row to settle
// later, its record is cleared at once and not kept as approved.
TEST_F(CardDriver, PaymentReversalDebpmrWritesNoRowAndStillAnswersOk)
{
    // 5000 cents is the 50 paid below; the reply's amount has to match the request's.
    peer.answers << FakeHttpAnswer::json(R"({"response_code":"00","amount":5000,"reference":"@reference@"})");
    const TCardPaymentAnswer a = pay(50, QStringLiteral("DEBPMR"));
    EXPECT_EQ(a.xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(a.xAmount, 50);
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
    EXPECT_EQ(inFlight(), 0);
    EXPECT_EQ(QJsonDocument::fromJson(peer.requests.value(0).body).object().value(QStringLiteral("tran")).toString(),
              QStringLiteral("20"));
}

// An issuer that matches no driver is a settings error, so it must be reported before any contact
// is made.
TEST_F(CardDriver, AnUnknownIssuerFailsWith005001AndSendsNothing)
{
    // Issuer codes are compared with their case: "TJ" is known and "tj" is not.
    Glob().CardTerminal.Issuer = QStringLiteral("tj");
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    EXPECT_EQ(peer.connections, 0);
    const ShownDialog* error = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, QStringLiteral("005-001"));
    EXPECT_EQ(error->program, QStringLiteral("WQM004T"));
    EXPECT_EQ(error->routine, QStringLiteral("ProcessTimer"));
    // No "try again later": trying again changes nothing; the text names the issuer and the mend.
    EXPECT_EQ(Glob().LastErrorText, tender_NoIssuerText(QStringLiteral("tj")));
    EXPECT_TRUE(error->message.contains(QStringLiteral("\"tj\""))) << error->message.toStdString();
    EXPECT_TRUE(error->message.contains(QStringLiteral("Card Device Settings"))) << error->message.toStdString();
    EXPECT_FALSE(error->message.contains(QStringLiteral("try again"), Qt::CaseInsensitive))
        << error->message.toStdString();
}

// The currency is asked for before the card terminal is contacted, so cancelling there ends the
// payment with nothing to undo. The fixture's pickCurrency is still null here, which makes drive()
// press Cancel.
TEST_F(CardDriver, TheFramedPedIssuerSendsNothingWhenTheCurrencyPickIsCancelled)
{
    FakeESocketPeer esp;
    ASSERT_TRUE(esp.listen());
    Glob().CardTerminal.Issuer = QStringLiteral("EFTCORP");
    // This issuer is reached by host and port and not by a web address, so the common fixture's
    // address is replaced.
    Glob().CardTerminal.HostAddress = QStringLiteral("127.0.0.1:%1").arg(esp.port());
    EXPECT_EQ(pay().xReturn, QStringLiteral("CANCEL"));
    EXPECT_EQ(esp.connections, 0);
    EXPECT_EQ(peer.connections, 0);
}

// An approval from the second HTTP issuer. Amounts are cents again, but success is the code "0"
// and not "00", and the reply names its payment by MerchantReference. The name, card number and
// budget period differ from kApproved's, so a mix-up of the two protocols would show.
const QByteArray kNedApproved =
    R"({"Result":{"Code":"0","Description":"ok"},"Amount":9637,"CashAmount":0,"PAN":"5123450000000008",)"
    R"("CardholderName":"J SMITH","MerchantReference":"@MerchantReference@","TransactionIndex":"IDX-1","SignatureRequired":true,)"
    R"("AuthorisationCode":"AC1","AuthorisationRequestCryptogram":"ARC","Terminal":"T01","PANSequenceNumber":"01",)"
    R"("CardAcceptorID":"ACC","AcquirerReference":"ACQ","Product":"CHIP","ApplicationLabel":"MASTERCARD",)"
    R"("ApplicationIdentifier":"A0000000041010","TerminalVerificationResult":"0000","TransactionStatusInformation":"E800",)"
    R"("TransactionCertificate":"TC1","BudgetPeriod":6})";

// The common fixture pointed at the issuer that is told by "Command" what to do and undoes a
// payment with a void.
class NedbankDriver : public CardDriver {
protected:
    void SetUp() override
    {
        CardDriver::SetUp();
        if (HasFatalFailure())
            return;
        // Must follow the base set-up, which writes its own issuer into the same global.
        Glob().CardTerminal.Issuer = QStringLiteral("NEDBANK");
        // This issuer's address comes from a parameter and not from the terminal settings.
        // baseUrl() ends in a slash, so adding "ned" gives the path "/ned" checked below.
        setParam("BRANCH", 108, (peer.baseUrl() + QStringLiteral("ned")).toUtf8().constData());
        // The merchant number expected in CCMerchantID.
        setParam("BRANCH", 109, "M109");
    }
    // All requests of this issuer go to one path, so the tests tell a payment from a void by this
    // field. It is empty for a request that was not sent.
    QString command(int i) const
    {
        return QJsonDocument::fromJson(peer.requests.value(i).body)
            .object()
            .value(QStringLiteral("Command"))
            .toString();
    }
};

// The counterpart of the switch approval above, with this issuer's own mapping of reply fields to
// columns.
TEST_F(NedbankDriver, AnApprovedDebitIsOneMaskedRowWithTheBankColumns)
{
    int inFlightWhenSent = -1;
    // As in the switch test, the count is taken when the request arrives, to prove the record came
    // first.
    peer.onRequest = [&](const FakeHttpRequest&) { inFlightWhenSent = inFlight(); };
    peer.answers << FakeHttpAnswer::json(kNedApproved);
    const TCardPaymentAnswer a = pay();
    ASSERT_EQ(a.xReturn, QStringLiteral("OK")) << Glob().LastErrorText.toStdString();
    EXPECT_DOUBLE_EQ(a.xAmount, 96.37);
    EXPECT_EQ(inFlightWhenSent, 1);
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SysInFlightRequests")), QStringList{QStringLiteral("A")});
    ASSERT_EQ(peer.requests.size(), 1);
    EXPECT_EQ(peer.requests[0].path, QByteArray("/ned"));
    EXPECT_EQ(command(0), QStringLiteral("Debit"));
    const QJsonObject body = QJsonDocument::fromJson(peer.requests[0].body).object();
    EXPECT_EQ(body.value(QStringLiteral("amount")).toInteger(), 9637);
    EXPECT_EQ(body.value(QStringLiteral("DeviceSerialNumber")).toString(), QStringLiteral("PED-01"));
    // References begin with the till's number.
    EXPECT_TRUE(body.value(QStringLiteral("MerchantReference")).toString().startsWith(Glob().SessionTillNo.trimmed()));

    TillQuery q(QStringLiteral("SELECT * FROM TempPayments"), {}, db());
    ASSERT_TRUE(q.first());
    EXPECT_EQ(q.str(QStringLiteral("PayCode")), QStringLiteral("CR"));
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("Amount")), 96.37);
    EXPECT_EQ(q.str(QStringLiteral("CardNo")), QStringLiteral("************0008"));
    EXPECT_EQ(q.str(QStringLiteral("CardName")), QStringLiteral("J SMITH"));
    EXPECT_EQ(q.toInt(QStringLiteral("CardBudget")), 6);
    // AuthCode again takes the cryptogram, and the authorisation code goes to CCAuthID.
    EXPECT_EQ(q.str(QStringLiteral("AuthCode")), QStringLiteral("ARC"));
    EXPECT_EQ(q.str(QStringLiteral("CCAuthID")), QStringLiteral("AC1"));
    EXPECT_EQ(q.str(QStringLiteral("CCTerminalID")), QStringLiteral("T01"));
    EXPECT_EQ(q.str(QStringLiteral("CCSessionID")), QStringLiteral("01"));
    EXPECT_EQ(q.str(QStringLiteral("CCAcceptorID")), QStringLiteral("ACC"));
    EXPECT_EQ(q.str(QStringLiteral("CCRRN")), QStringLiteral("ACQ"));
    EXPECT_EQ(q.str(QStringLiteral("CCMerchantID")), QStringLiteral("M109"));
    // The row keeps the sale's MerchantReference, which is what a void names.
    EXPECT_EQ(q.str(QStringLiteral("CCMerchantRef")), body.value(QStringLiteral("MerchantReference")).toString());
    // Unlike the switch driver, which stores its own reference here, this one stores the
    // TransactionIndex given by the service.
    EXPECT_EQ(q.str(QStringLiteral("CCUUID")), QStringLiteral("IDX-1"));
    EXPECT_EQ(q.str(QStringLiteral("CCPOSEntry")), QStringLiteral("CHIP"));
    EXPECT_EQ(q.str(QStringLiteral("CCPinStatement")), QStringLiteral("-1"));
    EXPECT_EQ(q.str(QStringLiteral("CCEMVAppLabel")), QStringLiteral("MASTERCARD"));
    EXPECT_EQ(q.str(QStringLiteral("CCEMVTSI")), QStringLiteral("E800"));
    EXPECT_EQ(q.str(QStringLiteral("CCEMVTC")), QStringLiteral("TC1"));
    EXPECT_EQ(shownMessage, QStringLiteral("Approved [0]"));
    // Each driver starts its log names with a prefix of its own, so logFiles() would not find this
    // one.
    EXPECT_EQ(QDir(Glob().TempPath).entryList({QStringLiteral("NedSecure_T0001_*.log")}, QDir::Files).size(), 1);
    EXPECT_FALSE(everythingKept().contains(QStringLiteral("5123450000000008")));
}

// This issuer gets a single void per payment screen, where the switch gets up to three reversals.
TEST_F(NedbankDriver, ATimeOutIsVoidedOnceAndNeverSentAgain)
{
    // The void's reply repeats the command and the reference, which the till checks before it
    // believes the void.
    peer.answers << FakeHttpAnswer::silence()
                 << FakeHttpAnswer::json(
                        R"({"Result":{"Code":"0"},"Command":"Void","MerchantReference":"@MerchantReference@"})");
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    ASSERT_EQ(peer.requests.size(), 2);
    EXPECT_EQ(command(0), QStringLiteral("Debit"));
    EXPECT_EQ(command(1), QStringLiteral("Void"));
    EXPECT_EQ(inFlight(), 0);
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
    const QStringList info = shown(QStringLiteral("TfrmCMN002"));
    ASSERT_EQ(info.size(), 1);
    EXPECT_TRUE(info[0].startsWith(QStringLiteral("005I-002\rSalesReq: Payment Request Timeout Error: ")))
        << info[0].toStdString();
}

// Code 21 is not accepted as payment, yet the payment is not simply dropped as declined either: it
// is voided, since the service may have taken it.
TEST_F(NedbankDriver, AnApprovedButWarningIsVoidedAndAFailedVoidStaysOnRecord)
{
    // The void is refused with 13, so the outcome stays open.
    peer.answers << FakeHttpAnswer::json(R"({"Result":{"Code":"21"},"Amount":9637})")
                 << FakeHttpAnswer::json(R"({"Result":{"Code":"13"}})");
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    ASSERT_EQ(peer.requests.size(), 2);
    EXPECT_EQ(command(1), QStringLiteral("Void"));
    EXPECT_EQ(shownMessage, QStringLiteral("Declined [21]"));
    // The reason for the failed void replaces the decline as the last error, because that is what
    // still needs attention.
    EXPECT_EQ(Glob().LastErrorText,
              QStringLiteral("Failed to void transaction. Reason: [13] Void unsuccessful Command Void"));
    // R keeps the void owed for the next card screen.
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SysInFlightRequests")), QStringList{QStringLiteral("R")});
}

// The void must be repeated with the reference of the sale it undoes, while the payment that
// follows gets a new one.
TEST_F(NedbankDriver, AnUnconfirmedVoidIsVoidedAgainWhenTheNextScreenOpens)
{
    // One lost payment and one refused void leave the sale on record, so the next visit starts at
    // request index 2.
    peer.answers << FakeHttpAnswer::silence() << FakeHttpAnswer::json(R"({"Result":{"Code":"13"}})");
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    ASSERT_EQ(inFlight(), 1);
    const QString first =
        QJsonDocument::fromJson(peer.requests[0].body).object().value(QStringLiteral("MerchantReference")).toString();

    sfg_ClearDialogLog();
    // The first reply confirms the outstanding void and the second approves the new payment.
    peer.answers << FakeHttpAnswer::json(
                        R"({"Result":{"Code":"0"},"Command":"Void","MerchantReference":"@MerchantReference@"})")
                 << FakeHttpAnswer::json(kNedApproved);
    EXPECT_EQ(pay().xReturn, QStringLiteral("OK")) << Glob().LastErrorText.toStdString();
    ASSERT_EQ(peer.requests.size(), 4);
    EXPECT_EQ(command(2), QStringLiteral("Void"));
    // The same reference as the first debit: the void names the sale and is not given a number of
    // its own.
    EXPECT_EQ(
        QJsonDocument::fromJson(peer.requests[2].body).object().value(QStringLiteral("MerchantReference")).toString(),
        first);
    EXPECT_EQ(command(3), QStringLiteral("Debit"));
    EXPECT_NE(
        QJsonDocument::fromJson(peer.requests[3].body).object().value(QStringLiteral("MerchantReference")).toString(),
        first);
    // Only the new payment is on record; the voided one has gone.
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SysInFlightRequests")), QStringList{QStringLiteral("A")});
    ASSERT_EQ(shown(QStringLiteral("TfrmCMN002")).size(), 1);
    EXPECT_TRUE(shown(QStringLiteral("TfrmCMN002"))[0].contains(first));
}

// An approval in the form of an XML envelope. The till's own transactionId is filled in by
// echoRequest. Chip details and the response code are named entries and not elements, and
// verifiedByPIN is false so that the text "False" can be followed into its column.
const QByteArray kFnbApproved =
    "<?xml version=\"1.0\"?><S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
    "<ns2:transactResponse xmlns:ns2=\"urn:cardswitch:transact:v2\"><transactionId>@transactionId@</transactionId>"
    "<merchantId>M90</merchantId><terminalId>PED-01</terminalId><retrievalReferenceNumber>RRN5</"
    "retrievalReferenceNumber>"
    "<systemTraceAuditNumber>771</systemTraceAuditNumber><UTI>UTI-1</UTI><pan>4111111111111111</pan>"
    "<authorisationCode>AUTH1</authorisationCode><transactionSequenceNumber>9</transactionSequenceNumber>"
    "<status>Approved</status><usedEntryMethod>CHIP</usedEntryMethod><signatureRequired>true</signatureRequired>"
    "<verifiedByPIN>false</verifiedByPIN><budgetPeriod>3</budgetPeriod><merchantAdditionalData>"
    "<entry name=\"Response Code\">00</entry><entry name=\"App Label\">VISA</entry><entry "
    "name=\"AID\">A0000000031010</entry>"
    "<entry name=\"TVR\">0000</entry><entry name=\"TSI\">E800</entry><entry name=\"TC\">TC9</entry>"
    "</merchantAdditionalData></ns2:transactResponse></S:Body></S:Envelope>";

// The common fixture pointed at the issuer that speaks XML over HTTP and for which the till sends
// no reversal.
class FnbDriver : public CardDriver {
protected:
    void SetUp() override
    {
        CardDriver::SetUp();
        if (HasFatalFailure())
            return;
        Glob().CardTerminal.Issuer = QStringLiteral("FNB");
        // Address and merchant number come from two branch parameters, set after the base has run.
        setParam("BRANCH", 91, (peer.baseUrl() + QStringLiteral("switch")).toUtf8().constData());
        setParam("BRANCH", 90, "M90");
    }
};

// Checks this issuer's mapping, in which several columns hold something other than for the two
// JSON issuers.
TEST_F(FnbDriver, AnApprovedTransactIsOneMaskedRowWithTheSwitchColumns)
{
    // The json() helper is used for XML here; what matters to the till is the body.
    peer.answers << FakeHttpAnswer::json(kFnbApproved);
    const TCardPaymentAnswer a = pay();
    ASSERT_EQ(a.xReturn, QStringLiteral("OK")) << Glob().LastErrorText.toStdString();
    ASSERT_EQ(peer.requests.size(), 1);
    EXPECT_EQ(peer.requests[0].path, QByteArray("/switch"));
    EXPECT_TRUE(peer.requests[0].body.contains("<amount>9637</amount>"));
    EXPECT_TRUE(peer.requests[0].body.contains("<merchantId>M90</merchantId>"));
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SysInFlightRequests")), QStringList{QStringLiteral("A")});
    TillQuery q(QStringLiteral("SELECT * FROM TempPayments"), {}, db());
    ASSERT_TRUE(q.first());
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("Amount")), 96.37);
    EXPECT_EQ(q.str(QStringLiteral("CardNo")), QStringLiteral("************1111"));
    EXPECT_EQ(q.toInt(QStringLiteral("CardBudget")), 3);
    EXPECT_EQ(q.str(QStringLiteral("AuthCode")), QStringLiteral("AUTH1"));
    const QByteArray sent = peer.requests[0].body;
    // Skips the 15 characters of the opening tag, as echoRequest does.
    const qsizetype from = sent.indexOf("<transactionId>") + 15;
    // CCAuthID holds the transactionId the till sent, whereas the authorisation code is in
    // AuthCode.
    EXPECT_EQ(q.str(QStringLiteral("CCAuthID")),
              QString::fromUtf8(sent.mid(from, sent.indexOf("</transactionId>") - from)));
    EXPECT_EQ(q.str(QStringLiteral("CCSessionID")), QStringLiteral("9"));
    EXPECT_EQ(q.str(QStringLiteral("CCRRN")), QStringLiteral("RRN5"));
    EXPECT_EQ(q.toInt(QStringLiteral("CCTxanID")), 771);
    // The merchant number lands in CCMerchantRef for this issuer.
    EXPECT_EQ(q.str(QStringLiteral("CCMerchantRef")), QStringLiteral("M90"));
    EXPECT_EQ(q.str(QStringLiteral("CCUUID")), QStringLiteral("UTI-1"));
    // Booleans of the reply are stored as the words True and False.
    EXPECT_EQ(q.str(QStringLiteral("CCPinStatement")), QStringLiteral("False"));
    EXPECT_EQ(q.str(QStringLiteral("Signature")), QStringLiteral("True"));
    EXPECT_EQ(q.str(QStringLiteral("CCEMVTC")), QStringLiteral("TC9"));
    EXPECT_EQ(shownMessage, QStringLiteral("Approved [00]"));
    EXPECT_EQ(QDir(Glob().TempPath).entryList({QStringLiteral("FNBSwitch_T0001_*.log")}, QDir::Files).size(), 1);
    EXPECT_FALSE(everythingKept().contains(QStringLiteral("4111111111111111")));
}

// No reversal is sent for this issuer, so after a lost reply the till can only keep the record and
// tell the cashier that the outcome is unknown.
TEST_F(FnbDriver, ATimeOutKeepsTheInFlightRowTellsTheCashierAndSendsNothingAgain)
{
    // The second reply would approve a repeated request, so a repeat could not hide behind a
    // missing answer.
    peer.answers << FakeHttpAnswer::silence() << FakeHttpAnswer::json(kFnbApproved);
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    EXPECT_EQ(peer.requests.size(), 1);
    EXPECT_EQ(inFlight(), 1);
    const QStringList info = shown(QStringLiteral("TfrmCMN002"));
    ASSERT_EQ(info.size(), 1);
    EXPECT_TRUE(info[0].startsWith(QStringLiteral("005I-003\rTransaction Request Timeout Error: ")))
        << info[0].toStdString();
    EXPECT_TRUE(info[0].contains(QStringLiteral("outcome of this card payment is unknown")));
    // The next card screen names the request left behind and sends nothing for it.
    sfg_ClearDialogLog();
    // The second visit is cancelled straight away, which leaves only what the screen does on
    // opening.
    onCardScreen = [](TfrmWQM004T& f) { QTest::keyClick(&f, Qt::Key_Escape); };
    EXPECT_EQ(pay().xReturn, QStringLiteral("CANCEL"));
    // Still the one request from the first visit: the old payment is named, not asked about again.
    EXPECT_EQ(peer.requests.size(), 1);
    EXPECT_EQ(shown(QStringLiteral("TfrmCMN005")).size(), 1);
}

TEST_F(FnbDriver, ADeclineClearsTheInFlightRow)
{
    // Made from the approval by changing the status alone. The response code stays 00, so the test
    // shows that the status decides and not the code.
    peer.answers << FakeHttpAnswer::json(
        QByteArray(kFnbApproved)
            .replace("<status>Approved</status>",
                     "<status>Declined</status><declinedMessage>No funds</declinedMessage>"));
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    EXPECT_EQ(inFlight(), 0);
    EXPECT_EQ(shownMessage, QStringLiteral("Declined [00]"));
    EXPECT_EQ(shownDescription, QStringLiteral("No funds"));
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("Transaction Declined - Reason: [00] No funds"));
}


// Must be defined before kEspReversed below: that constant is built by espWrap() at program start,
// and within one source file such initialisers run from top to bottom.
const QByteArray kEspNs = "http://esocket.invalid/Postilion/eSocket.POS/";

// Puts the envelope around one message of the card terminal's protocol. The prefix "Esp:" is part
// of the names that sent() looks for.
QByteArray espWrap(const QByteArray& inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Esp:Interface Version=\"1.0\" xmlns:Esp=\"" + kEspNs + "\">" +
           inner + "</Esp:Interface>";
}

// An approved purchase with amounts given in cents as text. The TransactionId is fixed at 42, the
// number EftcorpDriver's set-up makes the till issue next, so the function fits only the first
// transaction of a test.
QByteArray espApproved(const QByteArray& amount, const QByteArray& cashback = "0")
{
    return espWrap(
        "<Esp:Transaction TerminalId=\"PED-01\" TransactionId=\"42\" Type=\"PURCHASE\" ActionCode=\"APPROVE\" "
        "ResponseCode=\"00\" TransactionAmount=\"" +
        amount + "\" CashbackAmount=\"" + cashback +
        "\" "
        "CardNumber=\"4111111111111111\" ExpiryDate=\"2712\" AuthorizationNumber=\"AUTH7\" RetrievalRefNr=\"RRN1\" "
        "MerchantId=\"M1\" PanEntryMode=\"5\" CardProductName=\"VISA\" Track2=\"4111111111111111=2712101\" "
        "EmvApplicationLabel=\"VISA CREDIT\" EmvApplicationIdentifier=\"A0000000031010\" "
        "EmvApplicationTransactionCounter=\"0017\" EmvCryptogram=\"CRYPT1\" EmvUnpredictableNumber=\"UN1\" "
        "EmvTerminalVerificationResult=\"TVR1\" EmvTransactionStatusInformation=\"TSI1\" "
        "EmvTerminalCapabilities=\"E0F8C8\" ExtendedPaymentPeriod=\"3\"><Esp:Balance Sign=\"C\"/></Esp:Transaction>");
}

// The confirmation of a reversal. It needs both the id of the transaction and Reversal TRUE;
// EftcorpUndo shows that a reply without either is not accepted.
const QByteArray kEspReversed =
    espWrap("<Esp:Transaction TerminalId=\"PED-01\" TransactionId=\"42\" Reversal=\"TRUE\" ActionCode=\"APPROVE\"/>");

// The common fixture pointed at the card terminal that speaks framed XML over a plain socket, with
// the currencies, the rate and the number series its driver needs.
class EftcorpDriver : public CardDriver {
protected:
    void SetUp() override
    {
        CardDriver::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(esp.listen());
        SysGlobals& g = Glob();
        g.CardTerminal.Issuer = QStringLiteral("EFTCORP");
        // The blanks around the host are there on purpose: the address must still be usable as
        // typed in the settings.
        g.CardTerminal.HostAddress = QStringLiteral(" 127.0.0.1 :%1").arg(esp.port());
        // This driver asks for a currency before each payment, and the home currency is picked
        // unless a test says otherwise.
        pickCurrency = QStringLiteral("ZAR");
        // The rows go in as one batch, so a failure is reported once and stops the set-up.
        SqlBatch batch;
        batch.add(SqlInsert(QStringLiteral("SysCurrencyMst"))
                      .set(QStringLiteral("CCYCode"), QStringLiteral("ZAR"))
                      .set(QStringLiteral("CCYName"), QStringLiteral("Rand"))
                      .set(QStringLiteral("CCYNumCode"), 710));
        batch.add(SqlInsert(QStringLiteral("SysCurrencyMst"))
                      .set(QStringLiteral("CCYCode"), QStringLiteral("USD"))
                      .set(QStringLiteral("CCYName"), QStringLiteral("US Dollar"))
                      .set(QStringLiteral("CCYNumCode"), 840));
        // One dollar is 18.5 rand in the currency tests below.
        batch.add(SqlInsert(QStringLiteral("SysCurrencyRates"))
                      .set(QStringLiteral("CCYCode"), QStringLiteral("USD"))
                      .set(QStringLiteral("CCYRateDate"), QStringLiteral("2026/03/01"))
                      .set(QStringLiteral("CCYRate"), 18.5));
        // The last number used is 41, so the till's next transaction is 42, the id found in the
        // scripted replies.
        batch.add(SqlInsert(QStringLiteral("SYSNumbers"))
                      .set(QStringLiteral("CO"), g.SessionCO)
                      .set(QStringLiteral("Branch"), g.SessionBranch)
                      .set(QStringLiteral("ModCode"), QStringLiteral("POS"))
                      .set(QStringLiteral("TxTp"), QStringLiteral("POSTXN"))
                      .set(QStringLiteral("FieldCode"), QString())
                      .set(QStringLiteral("Number"), 41));
        ASSERT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
    }
    // Parses the i-th message the terminal received and returns its first element with this tag.
    // The document is a member because the element is a handle into it, and each call replaces the
    // one before. With no such message the element is null and its attributes read as empty.
    QDomElement sent(int i, const QString& tag = QStringLiteral("Esp:Transaction"))
    {
        doc = QDomDocument();
        // Parsed without namespace processing, so the tag keeps its prefix and has to be looked up
        // as "Esp:Transaction".
        doc.setContent(esp.messages.value(i));
        return doc.elementsByTagName(tag).at(0).toElement();
    }
    QStringList espLogs() const
    {
        return QDir(Glob().TempPath).entryList({QStringLiteral("ESocketPOS_T0001_*.log")}, QDir::Files, QDir::Name);
    }
    FakeESocketPeer esp;
    // Catches the slips that the driver prints, for instance after a decline.
    RecordingPrinter printer;
    QDomDocument doc;
};

// Checks this protocol's mapping to the payment row, the most particular of the four.
TEST_F(EftcorpDriver, AnApprovedPurchaseIsOneMaskedRowWithThePedColumns)
{
    esp.answers << FakeESocketAnswer::reply(espApproved("9637"));
    const TCardPaymentAnswer a = pay();
    ASSERT_EQ(a.xReturn, QStringLiteral("OK")) << Glob().LastErrorText.toStdString();
    EXPECT_DOUBLE_EQ(a.xAmount, 96.37);
    ASSERT_EQ(esp.messages.size(), 1);
    const QDomElement t = sent(0);
    EXPECT_EQ(t.attribute(QStringLiteral("TransactionAmount")), QStringLiteral("9637"));
    EXPECT_EQ(t.attribute(QStringLiteral("TransactionId")), QStringLiteral("42"));
    // The numeric code from the currency table, not the letters chosen in the picker.
    EXPECT_EQ(t.attribute(QStringLiteral("CurrencyCode")), QStringLiteral("710"));
    EXPECT_EQ(t.attribute(QStringLiteral("TerminalId")), QStringLiteral("PED-01"));
    EXPECT_EQ(t.attribute(QStringLiteral("Type")), QStringLiteral("PURCHASE"));
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SysInFlightRequests")), QStringList{QStringLiteral("A")});
    TillQuery q(QStringLiteral("SELECT * FROM TempPayments"), {}, db());
    ASSERT_TRUE(q.first());
    EXPECT_EQ(q.str(QStringLiteral("PayCode")), QStringLiteral("CR"));
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("Amount")), 96.37);
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("CCYAmount")), 96.37);
    EXPECT_EQ(q.str(QStringLiteral("CCYCode")), QStringLiteral("ZAR"));
    EXPECT_EQ(q.str(QStringLiteral("CardNo")), QStringLiteral("************1111"));
    // The terminal sends year and month, 2712; the row shows month and year, 12/27.
    EXPECT_EQ(q.str(QStringLiteral("CardExpDate")), QStringLiteral("12/27"));
    EXPECT_EQ(q.str(QStringLiteral("CardType")), QStringLiteral("VISA"));
    EXPECT_EQ(q.toInt(QStringLiteral("CardBudget")), 3);
    // AuthCode holds the response code for this issuer, and the authorisation number goes to
    // CCAuthID.
    EXPECT_EQ(q.str(QStringLiteral("AuthCode")), QStringLiteral("00"));
    EXPECT_EQ(q.str(QStringLiteral("CCAuthID")), QStringLiteral("AUTH7"));
    EXPECT_EQ(q.str(QStringLiteral("CCTerminalID")), QStringLiteral("PED-01"));
    // The chip's transaction counter, stored as text with its leading zeros.
    EXPECT_EQ(q.str(QStringLiteral("CCSessionID")), QStringLiteral("0017"));
    EXPECT_EQ(q.str(QStringLiteral("CCRRN")), QStringLiteral("RRN1"));
    EXPECT_EQ(q.toInt(QStringLiteral("CCTxanID")), 42);
    EXPECT_EQ(q.str(QStringLiteral("CCMerchantID")), QStringLiteral("M1"));
    EXPECT_EQ(q.str(QStringLiteral("CCMerchantRef")), QStringLiteral("CRYPT1"));
    EXPECT_EQ(q.str(QStringLiteral("CCUUID")), QStringLiteral("UN1"));
    EXPECT_EQ(q.str(QStringLiteral("CCPOSEntry")), QStringLiteral("5"));
    // The sign of the returned balance ends up in this column.
    EXPECT_EQ(q.str(QStringLiteral("CCPinStatement")), QStringLiteral("C"));
    EXPECT_EQ(q.str(QStringLiteral("CCEMVAppLabel")), QStringLiteral("VISA CREDIT"));
    EXPECT_EQ(q.str(QStringLiteral("CCEMVAID")), QStringLiteral("A0000000031010"));
    EXPECT_EQ(q.str(QStringLiteral("CCEMVTVR")), QStringLiteral("TVR1"));
    EXPECT_EQ(q.str(QStringLiteral("CCEMVTSI")), QStringLiteral("TSI1"));
    EXPECT_EQ(q.str(QStringLiteral("CCEMVTC")), QStringLiteral("E0F8C8"));
    // The end of the track data is searched for, since the card number before it could have been
    // masked while the rest stayed.
    EXPECT_FALSE(q.str(QStringLiteral("Response")).contains(QStringLiteral("2712101")));
    // No code in brackets here, unlike the HTTP issuers.
    EXPECT_EQ(shownMessage, QStringLiteral("Approved"));
    EXPECT_EQ(espLogs().size(), 1);
    EXPECT_FALSE(everythingKept().contains(QStringLiteral("4111111111111111")));
}

TEST_F(EftcorpDriver, AForeignCurrencyIsAskedForAndAnsweredAtItsRate)
{
    pickCurrency = QStringLiteral("USD");
    esp.answers << FakeESocketAnswer::reply(espApproved("1000"));
    const TCardPaymentAnswer a = pay(185.00);
    ASSERT_EQ(a.xReturn, QStringLiteral("OK")) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(sent(0).attribute(QStringLiteral("TransactionAmount")), QStringLiteral("1000"));
    EXPECT_EQ(sent(0).attribute(QStringLiteral("CurrencyCode")), QStringLiteral("840"));
    // The tender gets back the home amount, not the 10.00 charged.
    EXPECT_DOUBLE_EQ(a.xAmount, 185.00);
    TillQuery q(QStringLiteral("SELECT * FROM TempPayments"), {}, db());
    ASSERT_TRUE(q.first());
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("Amount")), 185.00);
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("CCYAmount")), 10.00);
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("CCYRate")), 18.5);
    EXPECT_EQ(q.str(QStringLiteral("CCYCode")), QStringLiteral("USD"));
}

// Cash back is not part of the first request. The terminal asks for it with a callback, and the
// till then answers in the currency of the charge.
TEST_F(EftcorpDriver, CashBackGoesInTheCallbackInTheSettlementCurrencyAndComesBackConverted)
{
    // Switches the cash back field on for this branch.
    setParam("BRANCH", 87, "Y");
    pickCurrency = QStringLiteral("USD");
    // The terminal's question during a purchase. The till must answer it on the same exchange and
    // go on waiting for the result.
    FakeESocketAnswer callback =
        FakeESocketAnswer::reply(espWrap("<Esp:Callback TerminalId=\"PED-01\" EventId=\"DATA_REQUIRED\"/>"));
    esp.answers << callback << FakeESocketAnswer::reply(espApproved("1000", "200"));
    // Types as a cashier would: selectAll() makes the keys replace the text already there, and
    // Return starts the payment, so Pay Now is not pressed here.
    onCardScreen = [](TfrmWQM004T& f) {
        f.edCashBack->setFocus();
        f.edCashBack->selectAll();
        QTest::keyClicks(f.edCashBack, QStringLiteral("37.00"));
        QTest::keyClick(f.edCashBack, Qt::Key_Return);
    };
    const TCardPaymentAnswer a = pay(185.00);
    ASSERT_EQ(a.xReturn, QStringLiteral("OK")) << Glob().LastErrorText.toStdString();
    ASSERT_EQ(esp.messages.size(), 2);
    // 37.00 at 18.5 is 2.00 dollars, sent as 200.
    EXPECT_EQ(sent(1, QStringLiteral("Esp:Callback")).attribute(QStringLiteral("ResponseData")), QStringLiteral("200"));
    // The 200 cents of the reply are turned back into 37.00 for the tender, while the row keeps
    // both figures: VouchAmount in home currency and CCYChange in dollars.
    EXPECT_DOUBLE_EQ(a.xCashback, 37.00);
    TillQuery q(QStringLiteral("SELECT * FROM TempPayments"), {}, db());
    ASSERT_TRUE(q.first());
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("VouchAmount")), 37.00);
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("CCYChange")), 2.00);
}

// A lost reply leads to one reversal. Once that is confirmed the cashier can be told that nothing
// was taken.
TEST_F(EftcorpDriver, ATimeOutIsReversedOnceAndTheCashierToldNothingWasTaken)
{
    esp.answers << FakeESocketAnswer::silence() << FakeESocketAnswer::reply(kEspReversed);
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    ASSERT_EQ(esp.messages.size(), 2);
    EXPECT_EQ(sent(1).attribute(QStringLiteral("Reversal")), QStringLiteral("TRUE"));
    EXPECT_EQ(sent(1).attribute(QStringLiteral("TransactionId")), QStringLiteral("42"));
    // The reversal repeats the amount of the purchase along with its id.
    EXPECT_EQ(sent(1).attribute(QStringLiteral("TransactionAmount")), QStringLiteral("9637"));
    EXPECT_EQ(inFlight(), 0);
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
    const ShownDialog* error = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, QStringLiteral("005I-004"));
    EXPECT_EQ(error->routine, QStringLiteral("ProcessESocketPOSReq"));
    EXPECT_TRUE(error->message.trimmed().startsWith(QStringLiteral("Read time out, stream not received!")))
        << error->message.toStdString();
    EXPECT_TRUE(error->message.contains(QStringLiteral("No payment was taken.")));
    EXPECT_EQ(espLogs().size(), 1);
}

// Both connections are dropped, so neither the purchase nor its reversal has an answer, and the
// reversal has to wait for the next visit.
TEST_F(EftcorpDriver, AnUnconfirmedReversalStaysOnRecordAndIsReversedWhenTheNextScreenOpens)
{
    esp.answers << FakeESocketAnswer::close() << FakeESocketAnswer::close();
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    EXPECT_EQ(inFlight(), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SysInFlightRequests")).value(0), QStringLiteral("R"));
    EXPECT_TRUE(Glob().LastErrorText.contains(QStringLiteral("could not be reversed")));
    // The next card screen reverses it before anything else.
    esp.messages.clear();
    // The message list was emptied just above, so index 0 is now the reversal sent by the second
    // visit.
    esp.answers << FakeESocketAnswer::reply(kEspReversed);
    onCardScreen = [](TfrmWQM004T& f) { QTest::keyClick(&f, Qt::Key_Escape); };
    EXPECT_EQ(pay().xReturn, QStringLiteral("CANCEL"));
    ASSERT_EQ(esp.messages.size(), 1);
    EXPECT_EQ(sent(0).attribute(QStringLiteral("Reversal")), QStringLiteral("TRUE"));
    // The late reversal still carries the first purchase's id, amount and type, although the
    // second pay() has made no purchase of its own.
    EXPECT_EQ(sent(0).attribute(QStringLiteral("TransactionId")), QStringLiteral("42"));
    EXPECT_EQ(sent(0).attribute(QStringLiteral("TransactionAmount")), QStringLiteral("9637"));
    EXPECT_EQ(sent(0).attribute(QStringLiteral("Type")), QStringLiteral("PURCHASE"));
    EXPECT_EQ(inFlight(), 0);
}

// The reply gives two codes, and the screen has a text for each: the response code 51 gives the
// message, and the reason code 9623 gives the description and the last error.
TEST_F(EftcorpDriver, ADeclineShowsTheCodeTextsPrintsTheSlipAndClearsTheRow)
{
    esp.answers << FakeESocketAnswer::reply(espWrap(
        "<Esp:Transaction TerminalId=\"PED-01\" TransactionId=\"42\" ActionCode=\"DECLINE\" ResponseCode=\"51\" "
        "MessageReasonCode=\"9623\" CardNumber=\"4111111111111111\"/>"));
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    EXPECT_EQ(esp.messages.size(), 1);
    EXPECT_EQ(inFlight(), 0);
    EXPECT_EQ(shownMessage, QStringLiteral("Not sufficient funds"));
    EXPECT_EQ(shownDescription, QStringLiteral("EMV declined after online"));
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("Transaction declined (9623): EMV declined after online"));
    ASSERT_EQ(printer.jobs.size(), 1);
    // The slip is printed from a reply that holds the full number, so the bytes sent to the
    // printer are searched as well.
    EXPECT_FALSE(printer.jobs[0].bytes.contains("4111111111111111"));
    EXPECT_FALSE(everythingKept().contains(QStringLiteral("4111111111111111")));
}

// If no connection can be made the purchase did not reach the terminal, so there is nothing to
// reverse and the record is removed.
TEST_F(EftcorpDriver, AStoppedServiceFailsWithItsReasonAndLeavesNothingInFlight)
{
    // The set-up has started the peer already, so it is stopped here while the till keeps the
    // address.
    esp.stop();
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(QStringLiteral("eSocket.POS service not running.")))
        << Glob().LastErrorText.toStdString();
    EXPECT_EQ(inFlight(), 0);
    EXPECT_EQ(espLogs().size(), 1);
}

// Leaving the screen before paying must not open a connection or write a record.
TEST_F(CardDriver, EscapeAnswersCancelAndSendsNothing)
{
    onCardScreen = [](TfrmWQM004T& f) { QTest::keyClick(&f, Qt::Key_Escape); };
    EXPECT_EQ(pay().xReturn, QStringLiteral("CANCEL"));
    EXPECT_EQ(peer.connections, 0);
    EXPECT_EQ(inFlight(), 0);
}

// The same behaviour through each issuer's own protocol: one fixture that can speak to
// every issuer's peer, a case an issuer.
class CardIssuers;
struct IssuerCase {
    const char* name;
    std::function<void(CardIssuers&)> use; // points the till at the issuer
    // Calls `during` when a request reaches the issuer.
    std::function<void(CardIssuers&, std::function<void()> during)> onSend;
    // Two approvals, so that a payment sent twice by mistake would succeed and be seen in the
    // counts.
    std::function<void(CardIssuers&)> answerApprovedTwice;
    std::function<void(CardIssuers&)> answerApprovedThenReversed;
    // Number of messages the issuer has received so far.
    std::function<qsizetype(CardIssuers&)> sent;
    // Request `i` reverses (or voids) the first one.
    std::function<void(CardIssuers&, int i)> expectReversesTheFirst;
};
// Lets GoogleTest print a case by its name, since the functions in it have no readable form.
std::ostream& operator<<(std::ostream& os, const IssuerCase& c) { return os << c.name; }
// Derives from the socket fixture, which also has the HTTP peer, so one object can serve all three
// issuers. The using lines make protected members public, because the functions in the cases are
// not members and get at the fixture from outside.
class CardIssuers : public EftcorpDriver, public ::testing::WithParamInterface<IssuerCase> {
public:
    using CardDriver::originalRef;
    using CardDriver::requestRef;
    using EftcorpDriver::esp;
    using EftcorpDriver::peer;
    using EftcorpDriver::sent;
    using TenderDbTest::setParam;
    // A public way to the protected search text, for the same reason.
    QString everything() { return everythingKept(); }

protected:
    void SetUp() override
    {
        EftcorpDriver::SetUp();
        if (HasFatalFailure())
            return;
        // Runs last, so that the case's issuer and address replace those of the socket fixture.
        GetParam().use(*this);
    }
};

// While the issuer's request runs, the screen answers no key and cannot be closed.
TEST_P(CardIssuers, WhileARequestRunsTheScreenIgnoresPayNowEscapeAndClose)
{
    // Both start as false, so the test fails if the callback does not run.
    bool visibleDuring = false, busyDuring = false;
    // Called from within pay() while the driver still waits for its reply, the moment at which a
    // hasty cashier could press keys.
    GetParam().onSend(*this, [&] {
        ASSERT_NE(screen, nullptr);
        // Read before the keys are pressed, so it tells the state the keys met.
        busyDuring = screen->driver().Busy();
        screen->btnPayNow->click();
        screen->btnOffline->click();
        QTest::keyClick(screen, Qt::Key_Escape);
        QTest::keyClick(screen, Qt::Key_F10);
        // Closing is tried as well as the keys: a screen that vanished here would leave the
        // approval with nobody to take it.
        screen->close();
        visibleDuring = screen->isVisible();
    });
    GetParam().answerApprovedTwice(*this);
    EXPECT_EQ(pay().xReturn, QStringLiteral("OK"));
    EXPECT_TRUE(busyDuring);
    EXPECT_TRUE(visibleDuring);
    // A press on Pay Now that got through would have made this two.
    EXPECT_EQ(GetParam().sent(*this), 1);
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 1);
}

// The money has been taken but the sale would not know it, so the payment must be undone by each
// issuer's own means.
TEST_P(CardIssuers, AnApprovedPaymentWhoseRowCannotBeWrittenIsReversed)
{
    // Only the payment table refuses inserts; the in-flight record can still be written, so the
    // request does go out.
    RefusedWrites refused(db(), QStringLiteral("TempPayments"), RefusedWrites::Insert);
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    GetParam().answerApprovedThenReversed(*this);
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    ASSERT_EQ(GetParam().sent(*this), 2);
    // Index 1 is the message after the payment.
    GetParam().expectReversesTheFirst(*this, 1);
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
    EXPECT_EQ(inFlight(), 0);
    const QStringList warnings = shown(QStringLiteral("TfrmCMN005"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].trimmed().startsWith(
        QStringLiteral("The card payment was approved but could not be recorded, so it was reversed.")))
        << warnings[0].toStdString();
}

// NedbankDriver's command() is out of reach, as CardIssuers does not derive from that fixture.
QString nedCommand(const CardIssuers& f, int i)
{
    return QJsonDocument::fromJson(f.peer.requests.value(i).body).object().value(QStringLiteral("Command")).toString();
}

// The entries follow the order of IssuerCase's fields; they are told apart by position alone, so a
// new field must be added at the same place in each case.
const IssuerCase kJunction{
    "Junction",
    [](CardIssuers& f) {
        // Both settings are written again because the socket fixture has replaced them with its
        // own.
        Glob().CardTerminal.Issuer = QStringLiteral("TJ");
        Glob().CardTerminal.HostAddress = f.peer.baseUrl();
    },
    [](CardIssuers& f, std::function<void()> during) {
        f.peer.onRequest = [during](const FakeHttpRequest&) { during(); };
    },
    [](CardIssuers& f) { f.peer.answers << FakeHttpAnswer::json(kApproved) << FakeHttpAnswer::json(kApproved); },
    [](CardIssuers& f) {
        f.peer.answers << FakeHttpAnswer::json(kApproved)
                       << FakeHttpAnswer::json(R"({"response_code":"00","reference":"@reference@"})");
    },
    [](CardIssuers& f) { return f.peer.requests.size(); },
    [](CardIssuers& f, int i) {
        EXPECT_EQ(f.peer.requests[i].path, QByteArray("/reverse"));
        EXPECT_EQ(f.originalRef(i), f.requestRef(0));
        // Checked in the reversed case too, where the approval has been received and logged but
        // its row refused.
        EXPECT_FALSE(f.everything().contains(QStringLiteral("4111111111111111")));
    }};

const IssuerCase kNedbank{
    "Nedbank",
    [](CardIssuers& f) {
        Glob().CardTerminal.Issuer = QStringLiteral("NEDBANK");
        Glob().CardTerminal.HostAddress = f.peer.baseUrl();
        // The same two parameters that NedbankDriver sets, needed here because that fixture is not
        // a base of this one.
        f.setParam("BRANCH", 108, (f.peer.baseUrl() + QStringLiteral("ned")).toUtf8().constData());
        f.setParam("BRANCH", 109, "M109");
    },
    [](CardIssuers& f, std::function<void()> during) {
        f.peer.onRequest = [during](const FakeHttpRequest&) { during(); };
    },
    [](CardIssuers& f) { f.peer.answers << FakeHttpAnswer::json(kNedApproved) << FakeHttpAnswer::json(kNedApproved); },
    [](CardIssuers& f) {
        f.peer.answers << FakeHttpAnswer::json(kNedApproved)
                       << FakeHttpAnswer::json(
                              R"({"Result":{"Code":"0"},"Command":"Void","MerchantReference":"@MerchantReference@"})");
    },
    [](CardIssuers& f) { return f.peer.requests.size(); },
    [](CardIssuers& f, int i) {
        EXPECT_EQ(nedCommand(f, 0), QStringLiteral("Debit"));
        // Only the command is compared here; that the void names the right sale is checked in
        // AnUnconfirmedVoidIsVoidedAgainWhenTheNextScreenOpens.
        EXPECT_EQ(nedCommand(f, i), QStringLiteral("Void"));
    }};

// Nothing to set up in `use`, because the base fixture already points the till at this issuer.
const IssuerCase kEftcorp{
    "Eftcorp",
    [](CardIssuers&) {},
    [](CardIssuers& f, std::function<void()> during) { f.esp.onMessage = [during](const QByteArray&) { during(); }; },
    [](CardIssuers& f) {
        // The terminal first sends an event and then the approval. The till has to read past the
        // event, which is not an answer to the purchase.
        f.esp.answers << FakeESocketAnswer::after(
                             {espWrap("<Esp:Event TerminalId=\"PED-01\" EventId=\"PROMPT_PIN\"/>")},
                             espApproved("9637"))
                      << FakeESocketAnswer::reply(espApproved("9637"));
    },
    [](CardIssuers& f) {
        f.esp.answers << FakeESocketAnswer::reply(espApproved("9637")) << FakeESocketAnswer::reply(kEspReversed);
    },
    [](CardIssuers& f) { return f.esp.messages.size(); },
    [](CardIssuers& f, int i) {
        EXPECT_EQ(f.sent(i).attribute(QStringLiteral("Reversal")), QStringLiteral("TRUE"));
        EXPECT_EQ(f.sent(i).attribute(QStringLiteral("TransactionId")), QStringLiteral("42"));
        EXPECT_EQ(f.sent(i).attribute(QStringLiteral("TransactionAmount")), QStringLiteral("9637"));
    }};

// These are the issuers that can be sent a reversal or a void, which the second of the two tests
// depends on.
INSTANTIATE_TEST_SUITE_P(Issuers, CardIssuers, ::testing::Values(kJunction, kNedbank, kEftcorp),
                         [](const auto& info) { return std::string(info.param.name); });

// An approval, a decline and a server error each leave a log, so a failed attempt can be looked
// into later.
TEST_F(CardDriver, ALogFileIsSavedForEveryAttempt)
{
    peer.answers << FakeHttpAnswer::json(kApproved) << FakeHttpAnswer::json(R"({"response_code":"51"})")
                 << FakeHttpAnswer::json("broken", 500, "Internal Server Error");
    // The clock is fixed because the file name is made from it. The attempts are one millisecond
    // apart, the smallest step the name can show: ...100000001, ...002 and ...003.
    Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0, 1)));
    pay();
    Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0, 2)));
    pay();
    Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0, 3)));
    pay();
    // The clock is shared by the whole program, so it is put back before the checks, whatever they
    // find.
    Clock::setFixed(QDateTime());
    EXPECT_EQ(logFiles(), (QStringList{QStringLiteral("JunctionPOS_T0001_20260302100000001.log"),
                                       QStringLiteral("JunctionPOS_T0001_20260302100000002.log"),
                                       QStringLiteral("JunctionPOS_T0001_20260302100000003.log")}));
}

// Both values are read from the live screen, which is then cancelled, so no request is needed.
TEST_F(CardDriver, SetUpReadsTheTimeOutAndTheRate)
{
    struct Case {
        const char* param;
        int ms;
    };
    // Whole numbers are seconds: "45" gives 45000 ms. Empty text, letters and fractions such as
    // "2.5" all fall back to 90 seconds and are not rounded.
    for (const Case c : {Case{"", 90000}, Case{"abc", 90000}, Case{"45", 45000}, Case{"2.5", 90000}}) {
        setParam("BRANCH", 124, c.param);
        // Still 0 if the screen did not come up, which matches none of the expected values.
        int seen = 0;
        QString amountShown;
        // Set anew on each pass, because it captures variables that live only for that pass.
        onCardScreen = [&](TfrmWQM004T& f) {
            seen = f.driver().ResponseTimeOut();
            amountShown = f.lblAmount->text();
            QTest::keyClick(&f, Qt::Key_Escape);
        };
        pay(123.4);
        EXPECT_EQ(seen, c.ms) << c.param;
        // Shown with two decimals even though 123.4 was passed.
        EXPECT_EQ(amountShown, QStringLiteral("123.40"));
    }
}

// One combination of issuer, transaction type and the branch's cash back parameter.
struct CashbackCase {
    const char* issuer;
    const char* txTp;
    const char* branch87;
    // Whether the cashier can type an amount in the cash back field.
    bool offered;
};

class CardDriverCashback : public CardDriver, public ::testing::WithParamInterface<CashbackCase> {};

TEST_P(CardDriverCashback, IsOfferedOnlyOnSalesWithTheParameterAndNeverForScanToPay)
{
    Glob().CardTerminal.Issuer = QString::fromLatin1(GetParam().issuer);
    setParam("BRANCH", 87, GetParam().branch87);
    // Both start as true, so a screen that did not open would fail the cases where no cash back is
    // expected.
    bool enabled = true, editable = true;
    onCardScreen = [&](TfrmWQM004T& f) {
        enabled = f.edCashBack->isEnabled();
        editable = !f.edCashBack->isReadOnly();
        QTest::keyClick(&f, Qt::Key_Escape);
    };
    pay(100, QString::fromLatin1(GetParam().txTp));
    // The field counts as offered only when it is both enabled and editable; a screen may withhold
    // it either way.
    EXPECT_EQ(enabled && editable, GetParam().offered);
}

// Each refusal changes one thing against the first case: the parameter, the transaction type or
// the issuer. "posasl" in small letters shows that the type is compared without regard to case.
INSTANTIATE_TEST_SUITE_P(
    Cases, CardDriverCashback,
    ::testing::Values(CashbackCase{"TJ", "POSCSH", "Y", true}, CashbackCase{"TJ", "posasl", "Y", true},
                      CashbackCase{"TJ", "POSCSH", "N", false}, CashbackCase{"TJ", "POSCSR", "Y", false},
                      CashbackCase{"TJ", "DEBPMT", "Y", false}, CashbackCase{"S2S", "POSCSH", "Y", false}));

// The request carries the sum: 100 and 50 cash back is an amount of 15000 with 5000 of it as cash.
// The till must take it apart again, so the tender is paid 100 and not 150.
TEST_F(CardDriver, CashBackTypedAndEnteredGoesAsCode60AndComesBackApart)
{
    setParam("BRANCH", 87, "Y");
    onCardScreen = [](TfrmWQM004T& f) {
        f.edCashBack->setFocus();
        f.edCashBack->selectAll();
        QTest::keyClicks(f.edCashBack, QStringLiteral("50.00"));
        QTest::keyClick(f.edCashBack, Qt::Key_Return);
    };
    peer.answers << FakeHttpAnswer::json(
        R"({"response_code":"00","amount":15000,"cash":5000,"tran":"60","reference":"@reference@"})");
    const TCardPaymentAnswer a = pay(100);
    ASSERT_EQ(a.xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(a.xAmount, 100);
    EXPECT_DOUBLE_EQ(a.xCashback, 50);
    const QJsonObject body = QJsonDocument::fromJson(peer.requests.value(0).body).object();
    EXPECT_EQ(body.value(QStringLiteral("tran")).toString(), QStringLiteral("60"));
    EXPECT_EQ(body.value(QStringLiteral("amount")).toInteger(), 15000);
    EXPECT_EQ(body.value(QStringLiteral("cash")).toInteger(), 5000);
    // The cash back is also stored in the row, in the currency of the sale and not in cents.
    EXPECT_EQ(column(QStringLiteral("SELECT VouchAmount FROM TempPayments")), QStringList{QStringLiteral("50")});
}

// The offline button leads through the supervisor to the capture screen, whose answer becomes the
// card screen's own. No contact with the switch is made.
TEST_F(CardDriver, OfflineOpensTheCaptureAndTakesItsAnswer)
{
    onCardScreen = [](TfrmWQM004T& f) { f.btnOffline->click(); };
    onOffline = [](TfrmWQM004TA& o) { o.btnPayNow->click(); };
    const TCardPaymentAnswer a = pay(80);
    EXPECT_EQ(a.xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(a.xAmount, 80);
    // The supervisor must be asked exactly once even though two screens are involved.
    EXPECT_EQ(supervisorAsked, 1);
    EXPECT_EQ(peer.connections, 0);
    EXPECT_EQ(Glob().CardSlipOffline, 1);
}

// Covers the button and its key F5, since disabling a button alone would not stop a key handled by
// the form.
TEST_F(CardDriver, OfflineWithoutTheRightIsDisabled)
{
    setAccess(90, "N");
    bool enabled = true;
    onCardScreen = [&](TfrmWQM004T& f) {
        enabled = f.btnOffline->isEnabled();
        f.btnOffline->click();
        QTest::keyClick(&f, Qt::Key_F5);
        // Still needed to end the screen, because the presses before it must have had no effect.
        QTest::keyClick(&f, Qt::Key_Escape);
    };
    EXPECT_EQ(pay().xReturn, QStringLiteral("CANCEL"));
    EXPECT_FALSE(enabled);
    EXPECT_EQ(supervisorAsked, 0);
}

// The scan-to-pay request as the wallets part would answer it; it runs on a worker thread.
class RecordingS2S : public TS2SCardPayments {
public:
    // What each call answers. It must be filled before pay(), since the worker thread reads it
    // without the lock.
    TS2SCardPaymentReply reply;
    int waitMs = 0;
    // The latest request, for the tests to look into once pay() has returned.
    TS2SCardPaymentRequest last;
    int calls = 0;
    // Guards `last` and `calls`, which are written on the worker thread.
    std::mutex lock;
    TS2SCardPaymentReply RequestS2SCardPayment(const TS2SCardPaymentRequest& r) override
    {
        {
            // Held only while the request is noted down, not while the reply is on its way.
            std::lock_guard<std::mutex> g(lock);
            last = r;
            ++calls;
        }
        if (waitMs)
            QThread::msleep(waitMs);
        return reply;
    }
};

// Replaces the scan-to-pay service at its interface, to check what the driver asks for and what it
// stores.
TEST_F(CardDriver, ScanToPayGoesThroughItsInterfaceAndRecordsTheRow)
{
    RecordingS2S s2s;
    // The driver is given a plain pointer, so the object must live until pay() has returned.
    tender_SetS2SCardPayments(&s2s);
    Glob().CardTerminal.Issuer = QStringLiteral("S2S");
    setParam("SYS", 206, "SHOP1");
    s2s.reply.Requested = true;
    // Written small here and as "Succeeded" in other tests; both have to count as success.
    s2s.reply.Status = QStringLiteral("succeeded");
    s2s.reply.ResponseCode = QStringLiteral("0");
    s2s.reply.Amount = 96.37;
    s2s.reply.Platform = QStringLiteral("S2S");
    s2s.reply.RequestID = QStringLiteral("RQ1");
    s2s.reply.TxnID = QStringLiteral("77");
    const TCardPaymentAnswer a = pay();
    ASSERT_EQ(a.xReturn, QStringLiteral("OK")) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(s2s.last.AmountCents, 9637);
    // The time-out parameter is 1, which the device gets as it is, while the request as a whole
    // gets 11, ten more.
    EXPECT_EQ(s2s.last.Timeout, 11);
    EXPECT_EQ(s2s.last.DeviceTimeout, 1);
    EXPECT_EQ(s2s.last.DocNo, QStringLiteral("TMPT0001"));
    EXPECT_EQ(s2s.last.ShopCodeParam, QStringLiteral("SHOP1"));
    // The service's request id goes to CCAuthID and its transaction id to CCTxanID.
    EXPECT_EQ(column(QStringLiteral("SELECT CardType || '/' || CCAuthID || '/' || CCTxanID FROM TempPayments")),
              QStringList{QStringLiteral("S2S/RQ1/77")});
    EXPECT_EQ(QDir(Glob().TempPath).entryList({QStringLiteral("Shop2Shop_T0001_*.log")}).size(), 1);
}

// The same payment through the suite web API's real client against its fake.
TEST_F(CardDriver, ScanToPayPaysThroughTheSuiteWebApi)
{
    // Here the real client runs, so the request is checked as it goes over the wire and not as a
    // struct.
    FakeSuiteApi suite;
    ASSERT_TRUE(suite.listenHttp());
    Glob().SuiteApiAddress = suite.baseUrl();
    suite.script(QStringLiteral("LOCAL-TERMINAL-PUT/REQUEST_CARD_PAYMENT"),
                 FakeHttpAnswer::json(R"({"CODE":"0","MESSAGE":"Approved","REQUEST_ID":"RQ1","TXANID":"77",
                                          "STATUS":"Succeeded","AMOUNT":96.37})"));
    TSuiteCardPayments s2s;
    tender_SetS2SCardPayments(&s2s);
    Glob().CardTerminal.Issuer = QStringLiteral("S2S");
    // Sent as the "app-id" header and looked for in the log below, where it must not appear.
    Glob().CardTerminal.UniqueID = QStringLiteral("PED-UID-5521");
    setParam("SYS", 206, "SHOP1");
    const TCardPaymentAnswer a = pay();
    ASSERT_EQ(a.xReturn, QStringLiteral("OK")) << Glob().LastErrorText.toStdString();
    ASSERT_EQ(suite.peer.requests.size(), 1);
    const FakeHttpRequest& r = suite.peer.requests.at(0);
    EXPECT_EQ(FakeSuiteApi::pathOf(r), QStringLiteral("LOCAL-TERMINAL-PUT/REQUEST_CARD_PAYMENT"));
    EXPECT_EQ(FakeSuiteApi::field(r, QStringLiteral("amount_cents")), QStringLiteral("9637"));
    EXPECT_EQ(FakeSuiteApi::field(r, QStringLiteral("shopcode")), QStringLiteral("SHOP1"));
    EXPECT_EQ(FakeSuiteApi::field(r, QStringLiteral("platform")), QStringLiteral("S2S"));
    EXPECT_EQ(r.header("app-id"), "PED-UID-5521");
    EXPECT_EQ(column(QStringLiteral("SELECT CardType || '/' || CCAuthID || '/' || CCTxanID FROM TempPayments")),
              QStringList{QStringLiteral("S2S/RQ1/77")});
    // Approved and on record until the sale settles it, under the reference the service was sent.
    EXPECT_EQ(column(QStringLiteral("SELECT Issuer || ' ' || Status || ' ' || Reference FROM SysInFlightRequests")),
              QStringList{QStringLiteral("S2S A ") + FakeSuiteApi::field(r, QStringLiteral("reference"))});
    // The card log holds the client's lines, never the terminal's own id.
    const QStringList logs = QDir(Glob().TempPath).entryList({QStringLiteral("Shop2Shop_T0001_*.log")});
    ASSERT_EQ(logs.size(), 1);
    QFile log(Glob().TempPath + logs.at(0));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("RequestCardPayment: Response received")) << text.toStdString();
    EXPECT_FALSE(text.contains("PED-UID-5521"));
}

// What the scan-to-pay service answers, and what stays on record of the request.
struct S2SCase {
    const char* name;
    // False when the service could not be asked or did not answer, in which case the status says
    // nothing.
    bool requested;
    const char* status;
    double amount;
    const char* answer; // the driver's xReturn
    const char*
        inFlight; // the request's row afterwards: "A" approved with its payment row, "S" outcome unknown, "" none
};
class ScanToPay : public CardDriver, public ::testing::WithParamInterface<S2SCase> {};

// There is no reversal for scan-to-pay. The request may therefore leave the record only on a clear
// refusal; in case of doubt it stays and the cashier is told.
TEST_P(ScanToPay, KeepsItsRequestOnRecordUntilADeclineOrTheSaleSettlesIt)
{
    const S2SCase& c = GetParam();
    RecordingS2S s2s;
    tender_SetS2SCardPayments(&s2s);
    Glob().CardTerminal.Issuer = QStringLiteral("S2S");
    s2s.reply.Requested = c.requested;
    s2s.reply.Status = QLatin1String(c.status);
    s2s.reply.Amount = c.amount;
    s2s.reply.LastErrorMessage = QStringLiteral("queue unavailable");
    EXPECT_EQ(pay().xReturn, QLatin1String(c.answer)) << Glob().LastErrorText.toStdString();
    // One call in each case: an unclear outcome must not make the till ask for the money again.
    EXPECT_EQ(s2s.calls, 1);
    const QString expected = QLatin1String(c.inFlight);
    // The reference is compared too, so the row is known to be this request's and not a leftover.
    EXPECT_EQ(column(QStringLiteral("SELECT Issuer || ' ' || Status || ' ' || Reference FROM SysInFlightRequests")),
              expected.isEmpty()
                  ? QStringList()
                  : QStringList{QStringLiteral("S2S ") + expected + QLatin1Char(' ') + s2s.last.Reference});
    // A payment row exists only together with an approved record.
    EXPECT_EQ(count(QStringLiteral("TempPayments")), expected == QLatin1String("A") ? 1 : 0);
    if (expected == QLatin1String("S")) {
        EXPECT_TRUE(Glob().LastErrorText.contains(QStringLiteral("outcome of this scan-to-pay payment is unknown")))
            << Glob().LastErrorText.toStdString();
    }
}

// Only a success for the full amount pays. 9.63 for a payment of 96.37 is not taken as success,
// and not as a decline either, so it stays S like a pending, missing or lost answer.
INSTANTIATE_TEST_SUITE_P(Outcomes, ScanToPay,
                         ::testing::Values(S2SCase{"Succeeded", true, "Succeeded", 96.37, "OK", "A"},
                                           S2SCase{"Failed", true, "Failed", 0, "FAILED", ""},
                                           S2SCase{"Declined", true, "declined", 0, "FAILED", ""},
                                           S2SCase{"Pending", true, "Pending", 96.37, "FAILED", "S"},
                                           S2SCase{"NoStatus", true, "", 96.37, "FAILED", "S"},
                                           S2SCase{"SucceededForAnotherAmount", true, "Succeeded", 9.63, "FAILED", "S"},
                                           S2SCase{"NotAnswered", false, "", 0, "FAILED", "S"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same rule as for the other issuers: no record, no request.
TEST_F(CardDriver, ScanToPaySendsNothingWhenItsRequestCannotBeRecorded)
{
    RecordingS2S s2s;
    tender_SetS2SCardPayments(&s2s);
    Glob().CardTerminal.Issuer = QStringLiteral("S2S");
    RefusedWrites refused(db(), QStringLiteral("SysInFlightRequests"), RefusedWrites::Insert);
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    EXPECT_EQ(s2s.calls, 0);
}

// An approval that cannot be stored has no reversal here, so the record has to carry it to the
// next screen.
TEST_F(CardDriver, ScanToPayApprovedButNotWrittenStaysInFlightForTheNextScreen)
{
    RecordingS2S s2s;
    tender_SetS2SCardPayments(&s2s);
    Glob().CardTerminal.Issuer = QStringLiteral("S2S");
    s2s.reply.Requested = true;
    s2s.reply.Status = QStringLiteral("Succeeded");
    s2s.reply.Amount = 96.37;
    {
        // The refusal ends with this block, so that the second visit runs with a database that
        // accepts writes.
        RefusedWrites refused(db(), QStringLiteral("TempPayments"), RefusedWrites::Insert);
        ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
        EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    }
    // S and not A, because A promises a payment row and there is none.
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SysInFlightRequests")), QStringList{QStringLiteral("S")});
    // The next card screen names it to the cashier before anything else.
    sfg_ClearDialogLog();
    onCardScreen = [](TfrmWQM004T& f) { QTest::keyClick(&f, Qt::Key_Escape); };
    EXPECT_EQ(pay().xReturn, QStringLiteral("CANCEL"));
    // Still the one call: the second visit names the old request and does not repeat it.
    EXPECT_EQ(s2s.calls, 1);
    ASSERT_EQ(shown(QStringLiteral("TfrmCMN005")).size(), 1);
    EXPECT_TRUE(shown(QStringLiteral("TfrmCMN005"))[0].contains(s2s.last.Reference));
}

// A reply that is not this payment's answer is reversed by the request's own reference and
// pays nothing, whatever it says.
struct ForeignReply {
    const char* name;
    const char* body; // "@first@" is the first payment's reference
    // The part of the message that tells the cashier which field did not fit.
    const char* told;
};
class JunctionForeignReply : public CardDriver, public ::testing::WithParamInterface<ForeignReply> {};

// A first payment is approved so that a repeated copy of its approval can be played against the
// second one. Its row and its record must come through untouched.
TEST_P(JunctionForeignReply, IsReversedByTheRequestsReferenceAndPaysNothing)
{
    peer.answers << FakeHttpAnswer::json(kApproved);
    ASSERT_EQ(pay().xReturn, QStringLiteral("OK")) << Glob().LastErrorText.toStdString();
    const QString first = requestRef(0);
    // "@first@" is filled in here because only the test knows the earlier payment; "@reference@"
    // is left for the peer to fill in when it replies.
    peer.answers << FakeHttpAnswer::json(QByteArray(GetParam().body).replace("@first@", first.toUtf8()))
                 << FakeHttpAnswer::json(R"({"response_code":"00","reference":"@reference@"})");
    sfg_ClearDialogLog();
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    // The first payment, the second and the second's reversal.
    ASSERT_EQ(peer.requests.size(), 3);
    EXPECT_EQ(peer.requests[2].path, QByteArray("/reverse"));
    // The reversal names what the till sent, not what the reply claimed; otherwise the first two
    // cases would reverse somebody else's payment, in one of them the good first one.
    EXPECT_EQ(originalRef(2), requestRef(1));
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 1); // the first payment's row alone
    // The only record left is the first payment's, still approved.
    EXPECT_EQ(column(QStringLiteral("SELECT Status || ' ' || Reference FROM SysInFlightRequests")),
              QStringList{QStringLiteral("A ") + first});
    const QStringList info = shown(QStringLiteral("TfrmCMN002"));
    ASSERT_EQ(info.size(), 1);
    EXPECT_TRUE(info[0].contains(QLatin1String(GetParam().told))) << info[0].toStdString();
}

// Two cases fail on the reference and two on the amount. The amount must be a number of cents, so
// neither a missing one nor the text "96.37" is accepted, although the reference is right.
INSTANTIATE_TEST_SUITE_P(
    Replies, JunctionForeignReply,
    ::testing::Values(ForeignReply{"TheFirstApprovalAgain",
                                   R"({"response_code":"00","amount":9637,"reference":"@first@","tran":"10"})",
                                   "not the answer to this payment (reference)"},
                      ForeignReply{"AnotherTransaction",
                                   R"({"response_code":"00","amount":9637,"reference":"R-OTHER","tran":"10"})",
                                   "not the answer to this payment (reference)"},
                      ForeignReply{"NoAmount", R"({"response_code":"00","reference":"@reference@","tran":"10"})",
                                   "not the answer to this payment (amount)"},
                      ForeignReply{"TextAmount",
                                   R"({"response_code":"00","amount":"96.37","reference":"@reference@","tran":"10"})",
                                   "not the answer to this payment (amount)"}),
    [](const auto& info) { return std::string(info.param.name); });

// No scan-to-pay object has been registered, so the driver has to say that it is unavailable and
// must not call through a null pointer.
TEST_F(CardDriver, ScanToPayNotInThisBuildSaysSo)
{
    Glob().CardTerminal.Issuer = QStringLiteral("S2S");
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    const ShownDialog* error = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, QStringLiteral("005I-004"));
    EXPECT_EQ(error->routine, QStringLiteral("ProcessS2SCardPaymentReq"));
    EXPECT_TRUE(Glob().LastErrorText.contains(QStringLiteral("not available in this build")));
}

// The whole road: the tender's Accept Cards, the driver, the switch over HTTPS, ACCEPT.
TEST_F(CardDriver, ATenderPaidByCardOverHttpsRecordsOneMaskedRow)
{
    // A second peer is used, as the fixture's own listens without encryption.
    FakeHttpPeer tls;
    ASSERT_TRUE(tls.listenHttps()) << TestAuthority::get().error.toStdString();
    tls.rewrite = echoRequest;
    // The peer's certificate comes from the test's own authority, which the till has to be told to
    // accept or the connection would fail.
    Glob().CardAuthorityFile = TestAuthority::get().caFile;
    Glob().CardTerminal.HostAddress = tls.baseUrl();
    tls.answers << FakeHttpAnswer::json(kApproved);
    TTender t;
    // The tender reports to its owner through these callbacks; with no owner here they are given
    // empty bodies.
    t.status = [](const QString&, const QString&) {};
    t.clearStatus = [] {};
    t.closeScreen = [] {};
    t.show();
    // Opens the card screen, which drive() works, and returns when the tender has dealt with the
    // answer.
    t.acceptCards();
    EXPECT_EQ(t.xReturn, QStringLiteral("OK")) << Glob().LastErrorText.toStdString();
    ASSERT_EQ(tls.requests.size(), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT PayCode || ' ' || CardNo FROM TempPayments")),
              QStringList{QStringLiteral("CR ************1111")});
    // Only one amount is counted, so the tender did not add a second row to the one the driver
    // wrote.
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("CR")), 96.37);
    // The tender's acceptance leaves the approval on record for the sale's completion.
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SysInFlightRequests")), QStringList{QStringLiteral("A")});
    EXPECT_FALSE(everythingKept().contains(QStringLiteral("4111111111111111")));
}

// When the card fails, the tender itself leads on to the offline capture; the test presses nothing
// on the card screen to get there.
TEST_F(CardDriver, ATenderWhoseCardFailsOffersTheOfflineCapture)
{
    peer.answers << FakeHttpAnswer::json(R"({"response_code":"05"})");
    onOffline = [](TfrmWQM004TA& o) { o.btnPayNow->click(); };
    TTender t;
    t.status = [](const QString&, const QString&) {};
    t.clearStatus = [] {};
    t.closeScreen = [] {};
    t.show();
    t.acceptCards();
    EXPECT_EQ(supervisorAsked, 1);
    EXPECT_EQ(t.xReturn, QStringLiteral("OK"));
    // The declined payment is the only request: the offline capture is recorded without the
    // switch.
    EXPECT_EQ(peer.requests.size(), 1);
}

} // namespace

namespace {

// The other way to an offline payment: the cashier chooses it on the card screen, before anything
// is sent, and the tender must accept that answer like an approval.
TEST_F(CardDriver, ATenderPaidOfflineFromTheDriverIsAccepted)
{
    onCardScreen = [](TfrmWQM004T& f) { f.btnOffline->click(); };
    onOffline = [](TfrmWQM004TA& o) { o.btnPayNow->click(); };
    TTender t;
    t.status = [](const QString&, const QString&) {};
    t.clearStatus = [] {};
    t.closeScreen = [] {};
    t.show();
    t.acceptCards();
    EXPECT_EQ(t.xReturn, QStringLiteral("OK")) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(peer.requests.size(), 0);
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("CR")), 96.37);
    EXPECT_EQ(Glob().CardSlipOffline, 1);
}

} // namespace

// --- the replies to a reversal or void, through the driver ----------------------------------

namespace {

// One reply to the reversal (or void) of a payment whose own reply was lost, and what follows:
// confirmed, the request leaves the record; else it stays "R", the cashier is told, and the
// next card screen names it and reverses it again.
struct UndoReply {
    const char* name;
    // The reply in the issuer's own format; placeholders are completed when it is sent.
    QByteArray body;
    bool confirmed;
    const char* kept; // the start of the in-flight row's message when not confirmed
};

// Shared by the three suites below, so the cases appear in the results under their own names.
std::string undoName(const ::testing::TestParamInfo<UndoReply>& info) { return std::string(info.param.name); }

class JunctionUndo : public CardDriver, public ::testing::WithParamInterface<UndoReply> {};

// Code 00 alone does not confirm a reversal. The reply must also carry the reversal's own
// reference, or the payment stays on record and is still owed a reversal.
TEST_P(JunctionUndo, LeavesTheRequestInFlightUnlessItsOwnAnswerConfirmsIt)
{
    const UndoReply& c = GetParam();
    // The payment's connection is closed without a reply. The same reply is then queued three
    // times, once for each try; a confirming reply uses only the first.
    peer.answers << FakeHttpAnswer::close() << FakeHttpAnswer::json(c.body) << FakeHttpAnswer::json(c.body)
                 << FakeHttpAnswer::json(c.body);
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    const QString first = requestRef(0);
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
    if (c.confirmed) {
        ASSERT_EQ(peer.requests.size(), 2);
        EXPECT_EQ(originalRef(1), first);
        EXPECT_EQ(inFlight(), 0);
        EXPECT_TRUE(shown(QStringLiteral("TfrmCMN005")).isEmpty());
        return;
    }
    ASSERT_EQ(peer.requests.size(), 4); // the reversal tried three times, never the payment again
    // Requests 1 to 3 are the tries, and each must name the payment.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(originalRef(i), first);
    EXPECT_EQ(column(QStringLiteral("SELECT Status || ' ' || Reference FROM SysInFlightRequests")),
              QStringList{QStringLiteral("R ") + first});
    const QString kept = column(QStringLiteral("SELECT Message FROM SysInFlightRequests")).value(0);
    EXPECT_TRUE(kept.startsWith(QLatin1String(c.kept))) << kept.toStdString();
    const QStringList warnings = shown(QStringLiteral("TfrmCMN005"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0].trimmed(), kReverseFailedTJ);

    // The next card screen names the request and reverses it before anything else.
    sfg_ClearDialogLog();
    // A proper confirmation this time, so the visit can clear the record.
    peer.answers << FakeHttpAnswer::json(R"({"response_code":"00","reference":"@reference@"})");
    onCardScreen = [](TfrmWQM004T& f) { QTest::keyClick(&f, Qt::Key_Escape); };
    EXPECT_EQ(pay().xReturn, QStringLiteral("CANCEL"));
    ASSERT_EQ(peer.requests.size(), 5);
    EXPECT_EQ(peer.requests[4].path, QByteArray("/reverse"));
    // Index 4 is the fourth reversal of the same payment, after the three of the first visit.
    EXPECT_EQ(originalRef(4), first);
    EXPECT_EQ(inFlight(), 0);
    const QStringList info = shown(QStringLiteral("TfrmCMN002"));
    ASSERT_EQ(info.size(), 1);
    EXPECT_TRUE(info[0].contains(first)) << info[0].toStdString();
}

// Ends at the opening bracket because the reason that follows differs from case to case; the test
// compares only the beginning.
const char* const kTJNotThisReversal =
    "Failed to reverse transaction. The card switch's reply is not the answer to this reversal (";

// "@reference@" becomes the reversal's own reference and "@original_reference@" the payment's. The
// payment's late approval has code 00 but the payment's reference, and taking it for the
// reversal's answer would drop a payment that went through.
INSTANTIATE_TEST_SUITE_P(
    Replies, JunctionUndo,
    ::testing::Values(UndoReply{"ItsOwnAnswer", R"({"response_code":"00","reference":"@reference@"})", true, ""},
                      UndoReply{
                          "ThePaymentsOwnLateApproval",
                          R"({"response_code":"00","amount":9637,"reference":"@original_reference@","tran":"10"})",
                          false, kTJNotThisReversal},
                      UndoReply{"AnotherReversalsAnswer", R"({"response_code":"00","reference":"REV-OTHER"})", false,
                                kTJNotThisReversal},
                      UndoReply{"NoReference", R"({"response_code":"00"})", false, kTJNotThisReversal}),
    undoName);

class NedbankUndo : public NedbankDriver, public ::testing::WithParamInterface<UndoReply> {};

// The same question for a void, which is tried once per visit, so an unconfirmed one makes two
// requests and the next visit's is at index 2.
TEST_P(NedbankUndo, LeavesTheSaleInFlightUnlessItsOwnAnswerConfirmsTheVoid)
{
    const UndoReply& c = GetParam();
    peer.answers << FakeHttpAnswer::close() << FakeHttpAnswer::json(c.body);
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    ASSERT_EQ(peer.requests.size(), 2);
    EXPECT_EQ(command(1), QStringLiteral("Void"));
    const QString first =
        QJsonDocument::fromJson(peer.requests[0].body).object().value(QStringLiteral("MerchantReference")).toString();
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
    if (c.confirmed) {
        EXPECT_EQ(inFlight(), 0);
        return;
    }
    EXPECT_EQ(column(QStringLiteral("SELECT Status || ' ' || Reference FROM SysInFlightRequests")),
              QStringList{QStringLiteral("R ") + first});
    // The cashier is told the void was not confirmed.
    EXPECT_TRUE(Glob().LastErrorText.startsWith(QLatin1String(c.kept))) << Glob().LastErrorText.toStdString();
    // The reason is kept with the record as well as shown, so it is still there after the till has
    // been restarted.
    const QString kept = column(QStringLiteral("SELECT Message FROM SysInFlightRequests")).value(0);
    EXPECT_TRUE(kept.startsWith(QLatin1String(c.kept))) << kept.toStdString();

    sfg_ClearDialogLog();
    peer.answers << FakeHttpAnswer::json(
        R"({"Result":{"Code":"0"},"Command":"Void","MerchantReference":"@MerchantReference@"})");
    onCardScreen = [](TfrmWQM004T& f) { QTest::keyClick(&f, Qt::Key_Escape); };
    EXPECT_EQ(pay().xReturn, QStringLiteral("CANCEL"));
    ASSERT_EQ(peer.requests.size(), 3);
    EXPECT_EQ(command(2), QStringLiteral("Void"));
    // The second void names the same sale as the first debit.
    EXPECT_EQ(
        QJsonDocument::fromJson(peer.requests[2].body).object().value(QStringLiteral("MerchantReference")).toString(),
        first);
    EXPECT_EQ(inFlight(), 0);
    const QStringList info = shown(QStringLiteral("TfrmCMN002"));
    ASSERT_EQ(info.size(), 1);
    EXPECT_TRUE(info[0].contains(first)) << info[0].toStdString();
}

const char* const kNedNotThisVoid =
    "Failed to void transaction. The card service's reply is not the answer to this void (";

// The rule is looser than for the switch: a command or a reference may be missing, but one that is
// present must fit. So a bare result confirms, while "Debit" or another sale's number does not.
INSTANTIATE_TEST_SUITE_P(
    Replies, NedbankUndo,
    ::testing::Values(
        UndoReply{"ItsOwnAnswer",
                  R"({"Result":{"Code":"0"},"Command":"Void","MerchantReference":"@MerchantReference@"})", true, ""},
        // The answer to the void's own request that names no other sale or command is its answer.
        UndoReply{"ResultAlone", R"({"Result":{"Code":"0"}})", true, ""},
        UndoReply{"AnApprovalShapedReplyWithoutCommand", kNedApproved, true, ""},
        UndoReply{"AnotherCommand",
                  R"({"Result":{"Code":"0"},"Command":"Debit","MerchantReference":"@MerchantReference@"})", false,
                  kNedNotThisVoid},
        UndoReply{"AnotherSale", R"({"Result":{"Code":"0"},"Command":"Void","MerchantReference":"T019999999"})", false,
                  kNedNotThisVoid},
        UndoReply{"AnotherSaleWithoutCommand", R"({"Result":{"Code":"0"},"MerchantReference":"T019999999"})", false,
                  kNedNotThisVoid}),
    undoName);

class EftcorpUndo : public EftcorpDriver, public ::testing::WithParamInterface<UndoReply> {};

// The same question for the card terminal, where the reversal shares its id with the purchase, so
// the id alone cannot tell the two replies apart.
TEST_P(EftcorpUndo, LeavesTheTransactionInFlightUnlessItsOwnAnswerConfirmsTheReversal)
{
    const UndoReply& c = GetParam();
    esp.answers << FakeESocketAnswer::close() << FakeESocketAnswer::reply(c.body);
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    ASSERT_EQ(esp.messages.size(), 2);
    EXPECT_EQ(sent(1).attribute(QStringLiteral("Reversal")), QStringLiteral("TRUE"));
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
    const ShownDialog* error = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(error, nullptr);
    if (c.confirmed) {
        EXPECT_EQ(inFlight(), 0);
        // This sentence may appear only after a confirmed reversal; the other branch checks that
        // it is absent.
        EXPECT_TRUE(error->message.contains(QStringLiteral("No payment was taken."))) << error->message.toStdString();
        return;
    }
    EXPECT_EQ(column(QStringLiteral("SELECT Status || ' ' || Reference FROM SysInFlightRequests")),
              QStringList{QStringLiteral("R 42")});
    // The cashier is told why and that nothing may be assumed reversed.
    EXPECT_TRUE(error->message.contains(QLatin1String(c.kept))) << error->message.toStdString();
    EXPECT_TRUE(error->message.contains(QStringLiteral("could not be reversed"))) << error->message.toStdString();
    EXPECT_FALSE(error->message.contains(QStringLiteral("No payment was taken.")));

    sfg_ClearDialogLog();
    // Emptied so that sent(0) below is the message of the second visit.
    esp.messages.clear();
    esp.answers << FakeESocketAnswer::reply(kEspReversed);
    onCardScreen = [](TfrmWQM004T& f) { QTest::keyClick(&f, Qt::Key_Escape); };
    EXPECT_EQ(pay().xReturn, QStringLiteral("CANCEL"));
    ASSERT_EQ(esp.messages.size(), 1);
    EXPECT_EQ(sent(0).attribute(QStringLiteral("Reversal")), QStringLiteral("TRUE"));
    EXPECT_EQ(sent(0).attribute(QStringLiteral("TransactionId")), QStringLiteral("42"));
    EXPECT_EQ(inFlight(), 0);
    const QStringList info = shown(QStringLiteral("TfrmCMN002"));
    ASSERT_EQ(info.size(), 1);
    EXPECT_TRUE(info[0].contains(QStringLiteral("reference 42"))) << info[0].toStdString();
}

const char* const kEspNotThisReversal = "The card terminal's reply is not the answer to this reversal (";

// Each refused reply says APPROVE and lacks one thing: the late approval has no Reversal flag, the
// next has id 41 and not 42, and the last has the right id but the flag FALSE.
INSTANTIATE_TEST_SUITE_P(
    Replies, EftcorpUndo,
    ::testing::Values(UndoReply{"ItsOwnAnswer", kEspReversed, true, ""},
                      UndoReply{"ThePurchasesOwnLateApproval", espApproved("9637"), false, kEspNotThisReversal},
                      UndoReply{"AnotherTransaction",
                                espWrap("<Esp:Transaction TerminalId=\"PED-01\" TransactionId=\"41\" Reversal=\"TRUE\" "
                                        "ActionCode=\"APPROVE\"/>"),
                                false, kEspNotThisReversal},
                      UndoReply{
                          "ReversalFlagFalse",
                          espWrap("<Esp:Transaction TerminalId=\"PED-01\" TransactionId=\"42\" Reversal=\"FALSE\" "
                                  "ActionCode=\"APPROVE\"/>"),
                          false, kEspNotThisReversal}),
    undoName);

} // namespace
