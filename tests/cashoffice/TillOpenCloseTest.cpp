/*
 * Checks the moves of a till session, open, close, forced close, restart and unlock, directly
 * against the database without any screen. Inputs go into the shared state behind sot(), sct() and
 * stu(), the move is called, and its results or error text are read back from the same place. The
 * tests then compare the till row, its audit, history and cash office rows, the queued SVRTrig
 * rows and the session values in Glob(). Two rules run through them: a move is stored completely
 * or not at all, and an unlock key newly made for a failed move appears in no log.
 */
#include "cashoffice/TillClose.h"
#include "cashoffice/TillOpen.h"
#include "cashoffice/TillRestart.h"
#include "cashoffice/TillUnlock.h"
#include "CashOfficeTestEnv.h"
#include "support/RefusedWrites.h"

#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace till;
using namespace till::test;

namespace {
// Works on a till that starts out closed with cash-up 0; the tests that need a session open one
// themselves.
class TillOpen : public CashOfficeTest {
protected:
    // Both inputs are set on each call because sot() keeps its values between calls. The key,
    // cash-up number and error text of the latest call are read from there afterwards, so a caller
    // must copy what it needs before opening again.
    bool open(double openFloat = 350.5, const QString& cashier = QStringLiteral("ThandiMokoena"))
    {
        sot().sot_OpenFloat = openFloat;
        sot().sot_CashierName = cashier;
        return sot_OpenTill();
    }
    // Sets the counter as it stands before the draw: the next open takes number + 1, so 0 would
    // give sequence 1.
    void setSequence(int number)
    {
        exec(QStringLiteral("UPDATE SYSNumbers SET Number = ? WHERE ModCode = ? AND TxTp = ?"),
             {number, QStringLiteral("POS"), QStringLiteral("POSCUP")});
    }
};
} // namespace

TEST_F(TillOpen, OpensTheClosedTillWithANewCashupKeyAuditAndTriggerInOneGo)
{
    ASSERT_TRUE(open()) << sot().sot_ErrorText.toStdString();
    // The key is random, so it is taken from the result and then looked for in the row, both audit
    // lines and the trigger.
    const QString key = sot().sot_UnlockKey;
    EXPECT_EQ(sot().sot_CashupNo, 11); // till "01" and sequence 1
    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("O"));
    EXPECT_EQ(till(QStringLiteral("CashupNo")), QStringLiteral("11"));
    EXPECT_EQ(till(QStringLiteral("Name")), QStringLiteral("ThandiMokoena"));
    EXPECT_EQ(till(QStringLiteral("OpenFloat")), QStringLiteral("350.5"));
    EXPECT_EQ(till(QStringLiteral("UnlockKey")), key);
    // The test clock stands still at 2026/05/14 09:30:15, which is why exact times can be expected
    // here and in the close tests.
    EXPECT_EQ(till(QStringLiteral("DateOpen")), QStringLiteral("2026/05/14"));
    EXPECT_EQ(till(QStringLiteral("TimeOpen")), QStringLiteral("09:30:15"));
    EXPECT_EQ(audits(), (QStringList{QStringLiteral("O|New Unlock Key & CashUpNo : 11|") + key,
                                     QStringLiteral("N|Cashier : ThandiMokoena|") + key}));
    EXPECT_EQ(triggers(QStringLiteral("POSTLO")),
              QStringList{QStringLiteral("01|11|") + key +
                          QStringLiteral("|ThandiMokoena|350.5|2026/05/14  -  09:30:15||0")});
    EXPECT_EQ(Glob().SessionTillStatus, QStringLiteral("O"));
    EXPECT_EQ(Glob().SessionCashupNo, 11);
    EXPECT_EQ(Glob().SessionCashierName, QStringLiteral("ThandiMokoena"));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

// After the 6 there are 10^11 possible endings. If they are drawn evenly, 2000 keys contain a
// repeat about once in 50,000 runs, so a clash points to a poor generator.
TEST_F(TillOpen, AKeyIsASixAndElevenDigitsFromTheWholeRange)
{
    QSet<QString> keys;
    bool beyond6000 = false;
    for (int i = 0; i < 2000; ++i) {
        const QString key = sot_NewUnlockKey();
        ASSERT_TRUE(QRegularExpression(QStringLiteral("^6\\d{11}$")).match(key).hasMatch()) << key.toStdString();
        // A key starting with 6000 has an ending below 100,000,000. Drawn from the whole range
        // that happens about once in 1000 keys, so 2000 keys that all start this way mean that the
        // range is cut short.
        beyond6000 |= !key.startsWith(QLatin1String("6000"));
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 2000);
    EXPECT_TRUE(beyond6000);
}

// With the clock standing still, a key made from the time alone would come out the same in all
// three rounds. Each round closes the till again, since an open till refuses the next open.
TEST_F(TillOpen, KeysDifferBetweenOpensInTheSameSecond)
{
    QSet<QString> keys;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(open()) << sot().sot_ErrorText.toStdString();
        keys.insert(sot().sot_UnlockKey);
        sct().sct_CloseMode = 0;
        sct().sct_CloseFloat = 100;
        ASSERT_TRUE(sct_CloseTill()) << sct().sct_ErrorText.toStdString();
    }
    EXPECT_EQ(keys.size(), 3);
}

TEST_F(TillOpen, ATillAlreadyOpenIsNotOpenedAgain)
{
    openTillRow(QStringLiteral("2026/05/14"), 5, QStringLiteral("612345678901"));
    // The refusal must leave the running session untouched: cash-up 5 and its key stay, and
    // neither an audit line nor a trigger is added.
    EXPECT_FALSE(open());
    EXPECT_EQ(sot().sot_ErrorText, kTillAlreadyOpen);
    EXPECT_EQ(till(QStringLiteral("CashupNo")), QStringLiteral("5"));
    EXPECT_EQ(till(QStringLiteral("UnlockKey")), QStringLiteral("612345678901"));
    EXPECT_EQ(count(QStringLiteral("POSTillAudit")), 0);
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 0);
    // The new key went nowhere a person reads: not the failed-batch file, not the run log.
    EXPECT_TRUE(failedBatchFile().contains(QStringLiteral("UPDATE POSTillMaster")));
    EXPECT_FALSE(holdsAKey(failedBatchFile())) << failedBatchFile().toStdString();
    QString log = Glob().AppLogLines.join(QLatin1Char('\n'));
    // The session's own key is known and may be in the log, so it is cut out first; a key still
    // found after that would be the one made for the failed open.
    EXPECT_FALSE(holdsAKey(log.remove(QStringLiteral("612345678901")))) << log.toStdString();
    EXPECT_EQ(Glob().SessionCashupNo, 5);
}

// The opens run one after the other on two connections. The second must see what the first stored
// and be refused by it, leaving one open's worth of rows: two audit lines and one trigger.
TEST_F(TillOpen, OfTwoConnectionsOpeningTheTillOneOpensIt)
{
    auto other = secondConnection();
    sfg_SetTillData(other.get());
    const bool first = open(100, QStringLiteral("PietervanWyk"));
    // Copied now, because the second open uses the same sot() and may replace the key.
    const QString firstKey = sot().sot_UnlockKey;
    // Switched back before the assertion: a failing ASSERT leaves the test at once and would leave
    // the till data pointing at a connection that is destroyed with it.
    sfg_SetTillData(&db());
    ASSERT_TRUE(first) << sot().sot_ErrorText.toStdString();
    EXPECT_FALSE(open(200, QStringLiteral("ThandiMokoena")));
    EXPECT_EQ(sot().sot_ErrorText, kTillAlreadyOpen);
    EXPECT_EQ(till(QStringLiteral("Name")), QStringLiteral("PietervanWyk"));
    EXPECT_EQ(till(QStringLiteral("UnlockKey")), firstKey);
    EXPECT_EQ(count(QStringLiteral("POSTillAudit")), 2);
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 1);
}

struct SequenceCase {
    const char* name;
    int counter; // SYSNumbers.Number before the draw; INT_MIN: no counter row
    // The full error text expected, compared character for character.
    const char* error;
};

class TillOpenSequence : public TillOpen, public ::testing::WithParamInterface<SequenceCase> {};

// The number is checked before anything is stored, so the till stays closed on cash-up 0 with no
// audit line or trigger, whatever was wrong with the counter.
TEST_P(TillOpenSequence, ACashupNumberThatIsNoNumberOpensNothing)
{
    const SequenceCase& c = GetParam();
    // INT_MIN is never written as a counter; it asks for the row to be deleted.
    if (c.counter == std::numeric_limits<int>::min())
        exec(QStringLiteral("DELETE FROM SYSNumbers WHERE TxTp = ?"), {QStringLiteral("POSCUP")});
    else
        setSequence(c.counter);
    EXPECT_FALSE(open());
    EXPECT_EQ(sot().sot_ErrorText, QString::fromUtf8(c.error));
    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("C"));
    EXPECT_EQ(till(QStringLiteral("CashupNo")), QStringLiteral("0"));
    EXPECT_EQ(count(QStringLiteral("POSTillAudit")), 0);
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 0);
}

// Counter -1 draws 0 and -20 draws -19; neither is a usable number, and both are reported like a
// missing record. Counter 2147483646 draws 2147483647, which after till 01 reads 012147483647, far
// above the 2147483647 that a 32-bit integer can hold.
INSTANTIATE_TEST_SUITE_P(
    Sequences, TillOpenSequence,
    ::testing::Values(SequenceCase{"NoCounter", std::numeric_limits<int>::min(),
                                   "[POSCUP] Cashup Number Sequence Record Missing"},
                      SequenceCase{"DrawsZero", -1, "[POSCUP] Cashup Number Sequence Record Missing"},
                      SequenceCase{"DrawsNegative", -20, "[POSCUP] Cashup Number Sequence Record Missing"},
                      SequenceCase{"TooLargeForTheRow", 2147483646,
                                   "[POSCUP] Cashup Number 012147483647 does not fit the till record"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TillOpen, AFloatTheTillCannotHoldIsRefused)
{
    // The values lie just below zero, at 100,000,000 and outside all order: NaN compares false
    // with everything, so a plain test for too small or too large would let it pass.
    for (double bad : {-0.01, 100000000.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(open(bad));
        EXPECT_TRUE(sot().sot_ErrorText.startsWith(QLatin1String("Opening Float ")))
            << sot().sot_ErrorText.toStdString();
    }
    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("C"));
    // Zero is the lowest float allowed, and its success shows that the refusals before it left the
    // till ready to open.
    EXPECT_TRUE(open(0));
}

// ---- close ----

namespace {
class TillClose : public CashOfficeTest {
protected:
    // Opens session 117 on 2026/05/12, two days before the test clock, so that the checks can tell
    // the session's day from the day of the close.
    void SetUp() override
    {
        CashOfficeTest::SetUp();
        if (HasFatalFailure())
            return;
        openTillRow(QStringLiteral("2026/05/12"), 117, QStringLiteral("612345678901"));
        // Totals as the sales left them, some with more than two places.
        exec(QStringLiteral(
                 "UPDATE POSTillMaster SET Cash = ?, Cheques = ?, CreditCards = ?, Vouchers = ?, Transfers = ?, "
                 "Wallets = ?, TenderAmount1 = ?, TenderAmount4 = ?, Pickups = ?, Payouts = ?, CashCount = ?, "
                 "VoidCount = ?, UnderOver = ?, CloseFloat = ?, TenderCode1 = ?, LastTxTp = ?, LastDocNo = ?"),
             {600.004, 100.0, 150.0, 20.0, 10.0, 15.0, 3.0, 2.0, 250.0, 40.0, 1.005, 3, -1.5, 80.0,
              QStringLiteral("T1"), QStringLiteral("POSCSH"), QStringLiteral("0145")});
    }
    // Mode 0 is the normal close and 1 the forced one. sct_OverUnder is not touched, so a test
    // that needs it must set it before this call.
    bool close(int mode, double closeFloat)
    {
        sct().sct_CloseMode = mode;
        sct().sct_CloseFloat = closeFloat;
        return sct_CloseTill();
    }
};
} // namespace

TEST_F(TillClose, NormalCloseSnapshotsTheSessionResetsTheRowAndQueuesItsTrigger)
{
    // The over/under is the one the cash-up showed, not the till row's own field.
    sct().sct_OverUnder = -1.5;
    ASSERT_TRUE(close(0, 500)) << sct().sct_ErrorText.toStdString();
    // A normal close dates the cash-up by the day of closing, 2026/05/14, though the session was
    // opened on 2026/05/12.
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT CashUpDate || '|' || CAST(CashUpNo AS VARCHAR(10)) || '|' || Name FROM POSTillHistory")),
              QStringList{QStringLiteral("2026/05/14|117|ThandiMokoena")});
    // The history keeps the values as read, before the rounding.
    EXPECT_EQ(column(QStringLiteral("SELECT Cash FROM POSTillHistory")), QStringList{QStringLiteral("600.004")});
    EXPECT_EQ(column(QStringLiteral("SELECT CashCount FROM POSTillHistory")), QStringList{QStringLiteral("1.005")});
    // The history takes the float given to the close, 500, not the 80 that stood in the till row.
    EXPECT_EQ(column(QStringLiteral("SELECT CloseFloat FROM POSTillHistory")), QStringList{QStringLiteral("500")});
    EXPECT_EQ(column(QStringLiteral("SELECT OverUnder FROM POSTillHistory")), QStringList{QStringLiteral("-1.5")});
    EXPECT_EQ(column(QStringLiteral("SELECT Pickups FROM POSTillHistory")), QStringList{QStringLiteral("250")});
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT DateOpen || '|' || DateClose || '|' || TimeClose || '|' || LastDocNo || '|' || TenderCode1 "
                  "FROM POSTillHistory")),
              QStringList{QStringLiteral("2026/05/12|2026/05/14|09:30:15|0145|T1")});

    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("C"));
    EXPECT_EQ(till(QStringLiteral("CashupNo")), QStringLiteral("0"));
    // The float left in the drawer becomes the opening float of the next session, while the row's
    // own closing float goes back to 0.
    EXPECT_EQ(till(QStringLiteral("OpenFloat")), QStringLiteral("500"));
    EXPECT_EQ(till(QStringLiteral("CloseFloat")), QStringLiteral("0"));
    EXPECT_EQ(till(QStringLiteral("Name")), QString());
    EXPECT_EQ(till(QStringLiteral("UnlockKey")), QString());
    EXPECT_EQ(till(QStringLiteral("CashierID")), QStringLiteral("0"));
    // The opening date is not part of the reset; it stays until the next open writes a new one.
    EXPECT_EQ(till(QStringLiteral("DateOpen")), QStringLiteral("2026/05/12"));
    for (const char* zero :
         {"Cash", "Wallets", "TenderAmount4", "Pickups", "Payouts", "CashCount", "VoidCount", "UnderOver"})
        EXPECT_EQ(till(QString::fromLatin1(zero)), QStringLiteral("0")) << zero;
    EXPECT_EQ(till(QStringLiteral("TenderCode1")), QString());
    // A normal close leaves nothing for the cash office; the forced close alone writes this table.
    EXPECT_EQ(count(QStringLiteral("POSCOFMaster")), 0);
    EXPECT_EQ(triggers(QStringLiteral("POSTLC")),
              QStringList{QStringLiteral("01|117||Close Till|500||2026/05/14  -  09:30:15|0")});
    EXPECT_EQ(Glob().SessionTillStatus, QStringLiteral("C"));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(TillClose, ForcedCloseLeavesTheSessionsTakingsForTheCashOffice)
{
    ASSERT_TRUE(close(1, 500)) << sct().sct_ErrorText.toStdString();
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT TillNo || '|' || CAST(CashUpNo AS VARCHAR(10)) || '|' || CashUpDate || '|' || Name || '|' || "
                  "Status || '|' || DateOpen || '|' || PickUpDate FROM POSCOFMaster")),
              QStringList{QStringLiteral("01|117|2026/05/14|ThandiMokoena|O|2026/05/12|")});
    EXPECT_EQ(column(QStringLiteral("SELECT Cash FROM POSCOFMaster")), QStringList{QStringLiteral("600.004")});
    // The cash office row copies the till row as it stood, so it shows 80; the 500 given to the
    // close goes to the trigger and is not seen here.
    EXPECT_EQ(column(QStringLiteral("SELECT CloseFloat FROM POSCOFMaster")), QStringList{QStringLiteral("80")});
    EXPECT_EQ(column(QStringLiteral("SELECT PUCash FROM POSCOFMaster")), QStringList{QStringLiteral("0")});
    // The history row carries the session's day and its pickups before the forced close.
    EXPECT_EQ(column(QStringLiteral("SELECT CashUpDate FROM POSTillHistory")),
              QStringList{QStringLiteral("2026/05/12")});
    EXPECT_EQ(column(QStringLiteral("SELECT Pickups FROM POSTillHistory")), QStringList{QStringLiteral("250")});
    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("C"));
    // The stamp joins the session's day, 2026/05/12, with the time of the close, 09:30:15, whereas
    // a normal close uses the closing day for both.
    EXPECT_EQ(triggers(QStringLiteral("POSTLC")),
              QStringList{QStringLiteral("01|117||FORCE Close Till|500|FORCE CLOSE|2026/05/12  -  09:30:15|0")});
}

TEST_F(TillClose, ALockedTillCanBeClosed)
{
    // Status X, locked, still counts as a running session for the close.
    exec(QStringLiteral("UPDATE POSTillMaster SET Status = ?"), {QStringLiteral("X")});
    EXPECT_TRUE(close(0, 0)) << sct().sct_ErrorText.toStdString();
    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("C"));
}

TEST_F(TillClose, AClosedOrMissingTillIsNotClosed)
{
    exec(QStringLiteral("UPDATE POSTillMaster SET Status = ?"), {QStringLiteral("C")});
    EXPECT_FALSE(close(1, 500));
    EXPECT_EQ(sct().sct_ErrorText, QStringLiteral("Till is Already Closed"));
    EXPECT_EQ(till(QStringLiteral("Cash")), QStringLiteral("600.004")); // not even rounded
    exec(QStringLiteral("DELETE FROM POSTillMaster"));
    EXPECT_FALSE(close(0, 500));
    EXPECT_EQ(sct().sct_ErrorText, QStringLiteral("SYSTEM ERROR : Till Master NOT FOUND : 01"));
    // Counted after both refusals, so neither the closed nor the missing till may have left a row
    // behind.
    EXPECT_EQ(count(QStringLiteral("POSTillHistory")), 0);
    EXPECT_EQ(count(QStringLiteral("POSCOFMaster")), 0);
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 0);
}

TEST_F(TillClose, ASessionClosedElsewhereMeanwhileIsNotClosedAgain)
{
    sct().sct_CloseMode = 1;
    sct().sct_CloseFloat = 500;
    SqlBatch mine;
    // Builds the close while the session is still open but does not run it, which recreates the
    // moment between preparing a close and storing it.
    ASSERT_TRUE(sct_AppendClose(mine));
    // Another screen closes the session first.
    auto other = secondConnection();
    sfg_SetTillData(other.get());
    const bool theirs = close(1, 500);
    // The test's own connection is put back before the assertion can leave the function, and the
    // prepared batch then runs on it.
    sfg_SetTillData(&db());
    ASSERT_TRUE(theirs) << sct().sct_ErrorText.toStdString();
    // The batch was right when it was built, so the guard on the till row has to stop it when it
    // runs. The single rows counted below are those of the other close.
    EXPECT_FALSE(db().til_ExecSQL(mine, false));
    EXPECT_EQ(db().rowGuardFailure(), QStringLiteral("Till is Already Closed"));
    EXPECT_EQ(count(QStringLiteral("POSCOFMaster")), 1);
    EXPECT_EQ(count(QStringLiteral("POSTillHistory")), 1);
    EXPECT_EQ(triggers(QStringLiteral("POSTLC")).size(), 1);
}

TEST_F(TillClose, TheRestartClosesTheOldSessionAndOpensTheNewOneTogether)
{
    // The old session is closed the forced way, with a cash office row and a history row dated by
    // the session's day, and the new one is opened with a float of 300.
    const RestartResult r = srt_RestartTill(300, QStringLiteral("PietervanWyk"));
    ASSERT_EQ(r, RestartResult::Restarted) << sct().sct_ErrorText.toStdString() << sot().sot_ErrorText.toStdString();
    EXPECT_EQ(count(QStringLiteral("POSCOFMaster")), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT CashUpDate FROM POSTillHistory")),
              QStringList{QStringLiteral("2026/05/12")});
    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("O"));
    EXPECT_EQ(till(QStringLiteral("CashupNo")), QStringLiteral("11"));
    EXPECT_EQ(till(QStringLiteral("Name")), QStringLiteral("PietervanWyk"));
    EXPECT_EQ(till(QStringLiteral("OpenFloat")), QStringLiteral("300"));
    EXPECT_EQ(till(QStringLiteral("DateOpen")), QStringLiteral("2026/05/14"));
    EXPECT_EQ(till(QStringLiteral("UnlockKey")), sot().sot_UnlockKey);
    // The order matters to whoever reads the queue: the close of session 117 has to come before
    // the open of session 11.
    EXPECT_EQ(column(QStringLiteral("SELECT TxTp FROM SVRTrig ORDER BY RecID")),
              (QStringList{QStringLiteral("POSTLC"), QStringLiteral("POSTLO")}));
    EXPECT_EQ(Glob().SessionCashupNo, 11);
    EXPECT_EQ(Glob().SessionCashierName, QStringLiteral("PietervanWyk"));
}

// Without its counter the open cannot get a cash-up number. The close that belongs to it must not
// be stored either, and Cash still at 600.004 shows that not even the rounding was written.
TEST_F(TillClose, ARestartWhoseOpenCannotBeMadeLeavesTheOldSessionOpen)
{
    exec(QStringLiteral("DELETE FROM SYSNumbers WHERE TxTp = ?"), {QStringLiteral("POSCUP")});
    EXPECT_EQ(srt_RestartTill(300, QStringLiteral("PietervanWyk")), RestartResult::OpenFailed);
    EXPECT_EQ(sot().sot_ErrorText, kCashupSequenceMissing);
    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("O"));
    EXPECT_EQ(till(QStringLiteral("CashupNo")), QStringLiteral("117"));
    EXPECT_EQ(till(QStringLiteral("Cash")), QStringLiteral("600.004"));
    EXPECT_EQ(count(QStringLiteral("POSCOFMaster")), 0);
    EXPECT_EQ(count(QStringLiteral("POSTillHistory")), 0);
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 0);
}

// ---- one transaction per move ----

namespace {
enum class Move { Open, Close, ForcedClose, Restart };

struct MoveCase {
    const char* name;
    Move move;
    bool sessionOpen; // the till row starts open on cash-up 117 (else closed)
    const char* lastTxTp; // the move's last statement: its trigger
};
// GoogleTest finds this by the argument's type and prints the case's name instead of its raw
// bytes.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

// Builds on TillOpen for open() and its closed till; cases that need a running session open it in
// the test body.
class OneTransaction : public TillOpen, public ::testing::WithParamInterface<MoveCase> {
protected:
    // Makes the move named by the parameter and reduces its outcome to success or failure. It sets
    // its inputs anew each time, so the same call serves for the refused attempt and for the
    // retry.
    bool run()
    {
        switch (GetParam().move) {
        case Move::Open:
            return open();
        case Move::Close:
        case Move::ForcedClose:
            sct().sct_CloseMode = GetParam().move == Move::ForcedClose ? 1 : 0;
            sct().sct_CloseFloat = 500;
            return sct_CloseTill();
        case Move::Restart:
            return srt_RestartTill(300, QStringLiteral("PietervanWyk")) == RestartResult::Restarted;
        }
        return false;
    }
    // Every column of the till row, so any write to it shows.
    QString tillRow()
    {
        QSqlQuery q(db().database());
        // A missing row gets a text of its own, so a move that deleted the row could not pass for
        // one that left it alone.
        if (!q.exec(QStringLiteral("SELECT * FROM POSTillMaster")) || !q.next())
            return QStringLiteral("<no row>");
        QStringList values;
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            values << r.fieldName(i) + QLatin1Char('=') + r.value(i).toString();
        return values.join(QLatin1Char('|'));
    }
    // Row counts of the tables to which the moves add rows; the till row, which is changed in
    // place, is compared by tillRow().
    QString stored()
    {
        QStringList counts;
        for (const char* table : {"POSTillAudit", "POSTillHistory", "POSCOFMaster", "SVRTrig"})
            counts << QString::fromLatin1(table) + QLatin1Char('=') +
                          QString::number(count(QString::fromLatin1(table)));
        return counts.join(QLatin1Char(' '));
    }
};
} // namespace

TEST_P(OneTransaction, ARefusedTriggerStoresNothingOfTheMoveAndARetrySucceeds)
{
    if (GetParam().sessionOpen) {
        openTillRow(QStringLiteral("2026/05/12"), 117, QStringLiteral("612345678901"));
        exec(QStringLiteral("UPDATE POSTillMaster SET Cash = ?, Pickups = ?, CloseFloat = ?"), {600.004, 250.0, 80.0});
    }
    // Taken after the session is set up, so that the comparison covers the move alone.
    const QString rowBefore = tillRow();
    const QString storedBefore = stored();
    {
        // Refusing the move's last statement means the earlier ones have already run and must be
        // undone. For the restart, POSTLC still goes in and only POSTLO is refused, so the
        // completed close has to be rolled back as well.
        RefusedWrites refused(db(), QStringLiteral("SVRTrig"), RefusedWrites::Insert,
                              QStringLiteral("NEW.TxTp = '") + QString::fromLatin1(GetParam().lastTxTp) +
                                  QLatin1Char('\''));
        ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
        EXPECT_FALSE(run());
        EXPECT_TRUE(Glob().LastErrorText.contains(RefusedWrites::refusalText(QStringLiteral("SVRTrig"))))
            << Glob().LastErrorText.toStdString();
        EXPECT_EQ(tillRow(), rowBefore);
        EXPECT_EQ(stored(), storedBefore);
        // The session values in memory must follow the database: a move that was not stored may
        // not change them.
        EXPECT_EQ(Glob().SessionTillStatus, QString::fromLatin1(GetParam().sessionOpen ? "O" : "C"));
        // The key of a move that did not happen went nowhere a person reads.
        QString written = failedBatchFile() + Glob().AppLogLines.join(QLatin1Char('\n'));
        EXPECT_FALSE(holdsAKey(written.remove(QStringLiteral("612345678901")))) << written.toStdString();
    }
    // The refusal ended with the block above, so the same move now has to succeed, which shows
    // that the failed attempt left no open transaction or changed state in its way.
    ASSERT_TRUE(run()) << sct().sct_ErrorText.toStdString() << sot().sot_ErrorText.toStdString();
    const bool opens = GetParam().move == Move::Open || GetParam().move == Move::Restart;
    EXPECT_EQ(till(QStringLiteral("Status")), QString::fromLatin1(opens ? "O" : "C"));
    // The three moves that start from an open session are the ones that close it, so this flag
    // also gives the number of history rows and close triggers.
    const bool closes = GetParam().sessionOpen;
    // A restart closes its old session as a forced close does and so leaves a cash office row too.
    const bool forced = GetParam().move == Move::ForcedClose || GetParam().move == Move::Restart;
    EXPECT_EQ(count(QStringLiteral("POSTillHistory")), closes ? 1 : 0);
    EXPECT_EQ(count(QStringLiteral("POSCOFMaster")), forced ? 1 : 0);
    EXPECT_EQ(triggers(QStringLiteral("POSTLC")).size(), closes ? 1 : 0);
    EXPECT_EQ(triggers(QStringLiteral("POSTLO")).size(), opens ? 1 : 0);
    // Opening writes two audit lines, closing none.
    EXPECT_EQ(count(QStringLiteral("POSTillAudit")), opens ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(Moves, OneTransaction,
                         ::testing::Values(MoveCase{"Open", Move::Open, false, "POSTLO"},
                                           MoveCase{"Close", Move::Close, true, "POSTLC"},
                                           MoveCase{"ForcedClose", Move::ForcedClose, true, "POSTLC"},
                                           MoveCase{"Restart", Move::Restart, true, "POSTLO"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- unlock ----

namespace {
class TillUnlock : public CashOfficeTest {
protected:
    // Locks till 01 and adds a second locked till, 02, with a key of its own, so that the tests
    // can show that a key works for its own till and changes no other.
    void SetUp() override
    {
        CashOfficeTest::SetUp();
        if (HasFatalFailure())
            return;
        openTillRow(QStringLiteral("2026/05/14"), 11, QStringLiteral("612345678901"));
        exec(QStringLiteral("UPDATE POSTillMaster SET Status = ?"), {QStringLiteral("X")});
        exec(QStringLiteral("INSERT INTO POSTillMaster (CO, Branch, TillNo, Status, UnlockKey, CashupNo) VALUES (?, ?, "
                            "?, ?, ?, ?)"),
             {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("02"), QStringLiteral("X"),
              QStringLiteral("698765432109"), 21});
        // The row was locked by plain SQL, so the program's copy of the status has to be set to
        // match.
        Glob().SessionTillStatus = QStringLiteral("X");
    }
};

struct KeyCase {
    const char* name;
    const char* entry;
    bool found;
};
class TillUnlockKeys : public TillUnlock, public ::testing::WithParamInterface<KeyCase> {};
} // namespace

TEST_P(TillUnlockKeys, OnlyTheTillsOwnKeyIsFound)
{
    const KeyCase& c = GetParam();
    // The entry is first reduced to a key and then looked up, the same two steps whether it was
    // typed or scanned.
    stu().Key = stu_KeyOfEntry(QString::fromLatin1(c.entry));
    EXPECT_EQ(LookupTillUnlockKey(), c.found);
    if (c.found) {
        EXPECT_EQ(stu().TillNo, QStringLiteral("01"));
        EXPECT_EQ(stu().CashupNo, 11);
    } else {
        // All refused entries get the same message, so another till's real key is not told apart
        // from a wrong one.
        EXPECT_EQ(stu().ErrorText, QStringLiteral("KEY SCANNED IS NOT VALID"));
    }
}

// The 13-digit entry counts by its first twelve digits, and blanks around a key are dropped. The
// key of till 02 exists in the table but is refused here, and eleven digits are one too few.
INSTANTIATE_TEST_SUITE_P(Entries, TillUnlockKeys,
                         ::testing::Values(KeyCase{"Typed", "612345678901", true},
                                           KeyCase{"ScannedWithCheckDigit", "6123456789014", true},
                                           KeyCase{"WithBlanks", "  612345678901 ", true},
                                           KeyCase{"AnotherTillsKey", "698765432109", false},
                                           KeyCase{"Blank", "", false}, KeyCase{"Short", "61234567890", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A closed till has a blank key in its row, so a plain comparison would match a blank entry with
// it; the look-up has to refuse that.
TEST_F(TillUnlock, AClosedTillsBlankKeyIsNeverFound)
{
    exec(QStringLiteral("UPDATE POSTillMaster SET Status = ?, UnlockKey = ? WHERE TillNo = ?"),
         {QStringLiteral("C"), QString(), QStringLiteral("01")});
    stu().Key = QString();
    EXPECT_FALSE(LookupTillUnlockKey());
}

TEST_F(TillUnlock, UnlockOpensTheTillAndAuditsTheKeyTogether)
{
    ASSERT_TRUE(stu_UnlockTill(QStringLiteral("612345678901")));
    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("O"));
    EXPECT_EQ(audits(), QStringList{QStringLiteral("O|Open Till|612345678901")});
    EXPECT_EQ(Glob().SessionTillStatus, QStringLiteral("O"));
    // Till 02 is locked as well and must stay so, which shows that the update is limited to the
    // till's own row.
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM POSTillMaster WHERE TillNo = ?"), {QStringLiteral("02")}),
              QStringList{QStringLiteral("X")});
}

TEST_F(TillUnlock, AKeyThatStoppedBeingTheTillsUnlocksNothingAndStaysOutOfTheLogs)
{
    // The session closed elsewhere between the look-up and the unlock.
    exec(QStringLiteral("UPDATE POSTillMaster SET UnlockKey = ? WHERE TillNo = ?"), {QString(), QStringLiteral("01")});
    // The unlock does not rely on an earlier look-up: the key is compared with the row again as
    // the batch runs, and a mismatch stops the status change and the audit line together.
    EXPECT_FALSE(stu_UnlockTill(QStringLiteral("612345678901")));
    EXPECT_EQ(db().rowGuardFailure(), kKeyNotValid);
    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("X"));
    EXPECT_EQ(count(QStringLiteral("POSTillAudit")), 0);
    EXPECT_EQ(Glob().SessionTillStatus, QStringLiteral("X"));
    // The entered key must be missing from the file of failed batches and from the run log even
    // though the unlock failed.
    EXPECT_FALSE(failedBatchFile().contains(QStringLiteral("612345678901"))) << failedBatchFile().toStdString();
    EXPECT_FALSE(Glob().AppLogLines.join(QLatin1Char('\n')).contains(QStringLiteral("612345678901")));
}
