// The fault sweep over the card (PED) cash withdrawal: each batch the withdrawal commits is
// failed at its COMMIT, after it landed and before, and each run is judged by the stored
// rows, the card switch's own account (approvals less reversals) and what the cashier was told.
#include "core/Clock.h"
#include "core/InFlight.h"
#include "core/UnsettledCommit.h"
#include "support/CapturePrinter.h"
#include "support/CommitSweep.h"
#include "support/FakeHttpPeer.h"
#include "tender/TenderTestEnv.h"
#include "tender/card/CashWithdrawal.h"
#include "tender/card/screens/CardScreens.h"

using namespace till;
using namespace till::test;

namespace {

// Cash is in cents, so 15000 answers the Accept(150) that the tests below make.
const QByteArray kApproved =
    R"({"response_code":"00","response_text":"Approved","amount":0,"cash":15000,"reference":"@reference@","tran":"70",)"
    R"("card":"4111111111111111","card_name":"VISA DEBIT","authID":"AUTH9","rrn":"RRN77","seq":"12","sign":false,)"
    R"("aid":"A0000000031010","apl":"VISA","tvr":"0000008000","tsi":"E800","cryptogram":"9F26AB",)"
    R"("cryptogram_type":"TC","cvm_results":"420300","card_entry":"CHIP","pin_statement":"PIN VERIFIED"})";
const QByteArray kReversed = R"({"response_code":"00","response_text":"Reversed","reference":"@reference@"})";

// Till 01 with the Junction switch on 127.0.0.1 and Cash 1000.00.
class CardWithdrawalFlow : public TenderDbTest {
protected:
    void SetUp() override
    {
        TenderDbTest::SetUp();
        if (HasFatalFailure())
            return;
        // The fixed day must fall within the period inserted into SysAP below, 2026/03/01 to
        // 2026/03/31.
        Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));
        tender_InstallCardScreens();
        tender_InstallUnsettledWithdrawal();
        ASSERT_TRUE(peer.listenHttp());
        peer.rewrite = fakeEchoReference;
        SysGlobals& g = Glob();
        TCardTerminal& c = g.CardTerminal;
        c.DeviceID = QStringLiteral("PED-01");
        c.Status = QStringLiteral("Y");
        c.Issuer = QStringLiteral("TJ");
        c.HostAddress = peer.baseUrl();
        ASSERT_TRUE(capture.isListening());
        c.DefaultPrinter = capture.destination();
        g.TempPath = programFolder() + QStringLiteral("Temp/");
        g.DefaultCashAccount = QStringLiteral("CASH");
        g.SessionSalesRepCode = QStringLiteral("REP1");
        setParam("BRANCH", 1, "WH1");
        setParam("BRANCH", 41, "Y");
        setParam("BRANCH", 62, "N");
        setParam("BRANCH", 70, "N");
        setParam("BRANCH", 124, "2");
        setParam("CO", 32, "ZAR");
        exec(QStringLiteral("INSERT INTO SysAP (CO, AP, FromDate, ToDate) VALUES (?, ?, ?, ?)"),
             {QStringLiteral("01"), 202603, QStringLiteral("2026/03/01"), QStringLiteral("2026/03/31")});
        // The account is the one named in DefaultCashAccount above; the two must stay the same.
        exec(QStringLiteral("INSERT INTO DEBMaster (CO, Branch, Account, Name, TermFromType, TermFromValue) VALUES (?, "
                            "?, ?, ?, ?, ?)"),
             {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("CASH"), QStringLiteral("Cash Customer"),
              QStringLiteral("S"), 0});
        // The till row is open (Status O) and its 1000.00 is not restored between the runs of one
        // test, which is why balances are compared by difference.
        exec(QStringLiteral("INSERT INTO POSTillMaster (CO, Branch, TillNo, Status, CashupNo, Cash, CreditCards) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("01"), QStringLiteral("O"), 7, 1000.0, 0.0});
    }
    void TearDown() override
    {
        // The unsettled commit and the fixed clock are kept outside the fixture, so they are
        // cleared here or the next test would start with them.
        sfg_ForgetUnsettledCommit();
        Clock::setFixed(QDateTime());
        TenderDbTest::TearDown();
    }
    void exec(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        SqlBatch batch;
        batch.add(sql, values);
        ASSERT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
    }

    // One R150 withdrawal approved by the switch (which reverses when asked), then the screen
    // opened again: it settles what the first left.
    void withdrawThenLookAgain(CommitSweep& sweep)
    {
        // A run that needed no reversal leaves its second answer in the queue. Without the clear,
        // the next withdrawal would be answered with "Reversed".
        peer.answers.clear();
        peer.answers << FakeHttpAnswer::json(kApproved) << FakeHttpAnswer::json(kReversed);
        {
            TCashWithdrawal w;
            // Accept is called only if the screen opened; a fault may already strike while it
            // opens.
            if (w.FormShow())
                w.Accept(150);
        }
        // Disarmed before the second screen opens, so the fault cannot hit the batches that settle
        // the first withdrawal.
        sweep.disarm();
        TCashWithdrawal next;
        next.FormShow();
    }

    // A snapshot of the till's tables and the switch's requests. Requests and documents pile up
    // during a test, so only the difference between two snapshots says something about one run.
    struct Books {
        int documents = 0;
        double cash = 0;
        int approved = 0; // at the switch, less its reversals
        qsizetype requests = 0;
    };
    Books books()
    {
        int approved = 0;
        // A path ending in "reverse" takes one off and any other request adds one: an approval
        // followed by its reversal gives 0. This relies on the peer approving each withdrawal it
        // is asked for.
        for (const FakeHttpRequest& r : peer.requests)
            approved += r.path.endsWith("reverse") ? -1 : 1;
        // The values are matched to the members of Books by position, so the order here must
        // follow the order there.
        return {column(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'POSCBK'")).value(0).toInt(),
                column(QStringLiteral("SELECT Cash FROM POSTillMaster")).value(0).toDouble(), approved,
                peer.requests.size()};
    }
    // Searches the whole log by substring, with case respected, so the log has to be cleared
    // before each run. Note that "PAY OUT NO CASH" also matches "PAY OUT NO CASH YET".
    static bool told(const QString& text)
    {
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.message.contains(text))
                return true;
        return false;
    }
    // Derives everything from `booked`, the number of new documents. With 1, the switch must have
    // kept one approval, Cash must be 150 lower and the cashier told to pay; with 0, approvals and
    // Cash must be unchanged and nobody told to pay.
    void judge(const Books& before, const char* run)
    {
        SCOPED_TRACE(run);
        const Books after = books();
        const int booked = after.documents - before.documents;
        EXPECT_TRUE(booked == 0 || booked == 1) << booked;
        EXPECT_EQ(after.approved - before.approved, booked) << "what the switch kept is what the till booked";
        EXPECT_DOUBLE_EQ(after.cash, before.cash - 150.0 * booked);
        // No in-flight request may remain after the second screen; if one does, its status,
        // reference and message are printed.
        EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0)
            << column(QStringLiteral("SELECT Status || '|' || Reference || '|' || Message FROM SysInFlightRequests"))
                   .join(u',')
                   .toStdString();
        // Either wording counts: the first withdrawal may finish by itself, or the next screen may
        // find it booked and tell the cashier then.
        const bool toldToPay =
            told(QStringLiteral("successfully completed")) || told(QStringLiteral("Pay out the cash now"));
        EXPECT_EQ(toldToPay, booked == 1);
        // Approved at the switch and not booked: the cashier is told to pay nothing.
        const bool approvedHere = peer.requests.size() > before.requests;
        EXPECT_EQ(told(QStringLiteral("PAY OUT NO CASH")), booked == 0 && approvedHere);
        TUnsettledCommit kept;
        EXPECT_FALSE(sfg_ReadUnsettledCommit(kept)) << "left unsettled: " << kept.Kind.toStdString();
    }

    FakeHttpPeer peer;
    CapturePrinter capture;
};

class CardWithdrawalSweep : public CardWithdrawalFlow, public ::testing::WithParamInterface<CommitSweep::Means> {};

// Two withdrawals without a fault come first, to check the normal case and to count the batches.
// Then each batch is failed twice, landed and not landed, with the books judged after each run: 3
// batches would give 6 faulted runs.
TEST_P(CardWithdrawalSweep, EveryBatchFailedAtItsCommitLeavesTheBooksAndTheCashierRight)
{
    CommitSweep sweep(tData(), GetParam());
    QString error;
    ASSERT_TRUE(sweep.attach(error)) << error.toStdString();

    sweep.count();
    Books before = books();
    sfg_ClearDialogLog();
    peer.answers << FakeHttpAnswer::json(kApproved);
    {
        TCashWithdrawal w;
        ASSERT_TRUE(w.FormShow());
        w.Accept(150);
    }
    judge(before, "unfaulted");
    ASSERT_EQ(books().documents, 1) << "the unfaulted withdrawal is booked";
    // Counted on a second: the first of a session may create what later ones find.
    sweep.count();
    peer.answers.clear();
    peer.answers << FakeHttpAnswer::json(kApproved);
    {
        TCashWithdrawal w;
        ASSERT_TRUE(w.FormShow());
        w.Accept(150);
    }
    const int batches = sweep.batches();
    // A lower bound that keeps the loop from passing with little or nothing to fail. It must be
    // fatal, because the loop below runs on this number.
    ASSERT_GE(batches, 3) << "the in-flight record, the number and the record";

    for (int batch = 1; batch <= batches; ++batch)
        for (const bool landed : {true, false}) {
            const std::string run = "batch " + std::to_string(batch) + ", " + CommitSweep::name(landed);
            // Taken anew for each run, since the earlier runs have already changed the documents,
            // the cash and the request count.
            before = books();
            sfg_ClearDialogLog();
            sweep.arm(batch, landed);
            withdrawThenLookAgain(sweep);
            // A fault that never went off would make this run an ordinary withdrawal and prove
            // nothing about the batch.
            EXPECT_TRUE(sweep.fired()) << run;
            judge(before, run.c_str());
        }
}

INSTANTIATE_TEST_SUITE_P(Means, CardWithdrawalSweep,
                         ::testing::Values(CommitSweep::Means::Seam, CommitSweep::Means::Real),
                         [](const auto& info) { return info.param == CommitSweep::Means::Seam ? "Seam" : "Real"; });

// The record's outcome cannot be read back: the card is not reversed and no cash is paid until
// the next withdrawal screen reads the document.
class UnknownCardWithdrawal : public CardWithdrawalFlow, public ::testing::WithParamInterface<bool> {};

// The parameter says whether the document really landed. The first half must look the same either
// way, because the till cannot know; only the second half differs.
TEST_P(UnknownCardWithdrawal, PaysAndReversesNothingUntilTheNextScreenReadsTheMark)
{
    const bool landed = GetParam();
    CommitSweep sweep(tData(), CommitSweep::Means::Real);
    QString error;
    ASSERT_TRUE(sweep.attach(error)) << error.toStdString();
    const Books before = books();
    // The reversal is queued although none may be asked for here: a wrong one would be answered
    // and show up in the request count.
    peer.answers << FakeHttpAnswer::json(kApproved) << FakeHttpAnswer::json(kReversed);
    // Picks the batch by its SQL text and not by number, so it stays the one that writes the
    // document even if batches are added before it.
    sweep.armWhere(QStringLiteral("INSERT INTO DOCHeader"), landed);
    sweep.setReachable(false);
    {
        TCashWithdrawal w;
        ASSERT_TRUE(w.FormShow());
        w.Accept(150);
        EXPECT_EQ(w.result, TWithdrawalResult::Abort);
        EXPECT_EQ(w.descriptionLine, QStringLiteral("PAY OUT NO CASH YET"));
    }
    ASSERT_TRUE(sweep.fired());
    EXPECT_TRUE(told(QStringLiteral("PAY OUT NO CASH YET")));
    EXPECT_FALSE(told(QStringLiteral("successfully completed")));
    // The one new request is the approval itself.
    EXPECT_EQ(peer.requests.size(), before.requests + 1) << "nothing reversed on a guess";
    TUnsettledCommit kept;
    ASSERT_TRUE(sfg_ReadUnsettledCommit(kept));
    EXPECT_EQ(kept.Kind, kUnsettledCardWithdrawal);

    sweep.disarm();
    sweep.setReachable(true);
    // Needed because the old "PAY OUT NO CASH YET" would satisfy the search for "PAY OUT NO CASH"
    // further down.
    sfg_ClearDialogLog();
    {
        TCashWithdrawal next;
        EXPECT_TRUE(next.FormShow());
    }
    EXPECT_FALSE(sfg_ReadUnsettledCommit(kept));
    // judge() does not fit here: it wants SysInFlightRequests empty, while the case that did not
    // land keeps its row.
    const Books after = books();
    EXPECT_EQ(after.documents - before.documents, landed ? 1 : 0);
    EXPECT_DOUBLE_EQ(after.cash, before.cash - (landed ? 150 : 0));
    if (landed) {
        EXPECT_TRUE(told(QStringLiteral("Pay out the cash now")));
        EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
    } else {
        // Approved at the switch and not on record: kept for support, never paid.
        EXPECT_TRUE(told(QStringLiteral("PAY OUT NO CASH")));
        // Comparing with a one-element list checks the status S and also that exactly one row is
        // left.
        EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SysInFlightRequests")), QStringList{QStringLiteral("S")});
    }
}

// Bool() supplies false and true, so both outcomes run, each under its own name.
INSTANTIATE_TEST_SUITE_P(Cases, UnknownCardWithdrawal, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Landed" : "NotLanded"; });

} // namespace
