/*
 * Tests the till's debug trace, which sdl_AddLine collects in Glob().DebugLogLines and
 * sdl_WriteLog stores as one SYSDebugLogs row. The fixture pins the clock so that the time stamps
 * can be compared exactly, and turns tracing on through parameter USER 29. Whether lines are kept
 * and written depends on that parameter and on the type of the open document, both read from the
 * globals, so a test sets them before it adds lines.
 */
#include "core/Clock.h"
#include "core/SysDebugLogs.h"
#include "support/TillTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

class DebugLog : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(9, 4, 7)));
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.SessionTillNo = QStringLiteral("01");
        g.SessionUserCode = QStringLiteral("CASHIER1");
        tracing(QStringLiteral("Y"));
        g.OpenDocumentTxTp = QStringLiteral("POSCSH");
        sdl_ClearLines();
    }
    // Replaces the whole parameter list, so a second call switches the value instead of leaving an
    // earlier USER 29 in front of it.
    static void tracing(const QString& value)
    {
        Glob().TillParamList.clear();
        Glob().TillParamList.push_back(TParameter{QStringLiteral("USER"), 29, QString(), value});
    }
    QStringList logData() { return column(QStringLiteral("SELECT LogData FROM SYSDebugLogs ORDER BY RecID")); }
};

TEST_F(DebugLog, TimeStampIsMonthDayAndTime) { EXPECT_EQ(sdl_TimeStamp(), QStringLiteral("[03/05-09:04:07] ")); }

TEST_F(DebugLog, WritesTheLinesAsOneRowOfTheDocument)
{
    sdl_AddLine(QStringLiteral("card approved"));
    // Two seconds pass between the lines, so 09:04:07 and 09:04:09 show that each line is stamped
    // when it is added and not when the row is written.
    Clock::advance(2000);
    sdl_AddLine(QStringLiteral("slip printed"));
    ASSERT_TRUE(sdl_WriteLog(QStringLiteral("Card payment"), QStringLiteral("POSCSH"), QStringLiteral("0100007")));
    EXPECT_EQ(logData(),
              QStringList{QStringLiteral("[03/05-09:04:07] card approved\r\n[03/05-09:04:09] slip printed\r\n")});
    // Joining the columns lets one comparison cover them all. Company, branch, till and user come
    // from the globals; type, number and details come from the call.
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT CO || '|' || Branch || '|' || TillNo || '|' || TxTp || '|' || DocNo || '|' || Details "
                  "|| '|' || DTODate || '|' || DTOUser || '|' || DTOMacID FROM SYSDebugLogs")),
              QStringList{QStringLiteral("01|001|01|POSCSH|0100007|Card payment|2024/03/05|CASHIER1|TESTPC")});
    EXPECT_TRUE(Glob().DebugLogLines.isEmpty());
}

TEST_F(DebugLog, TracingOffAddsAndWritesNothing)
{
    tracing(QStringLiteral("N"));
    sdl_AddLine(QStringLiteral("ignored"));
    EXPECT_TRUE(Glob().DebugLogLines.isEmpty());
    // Put in by hand, because sdl_AddLine adds nothing while tracing is off. The write must still
    // return true and empty the list, though it stores no row.
    Glob().DebugLogLines << QStringLiteral("left over");
    EXPECT_TRUE(sdl_WriteLog(QStringLiteral("x"), QStringLiteral("POSCSH"), QStringLiteral("1")));
    EXPECT_EQ(count(QStringLiteral("SYSDebugLogs")), 0);
    EXPECT_TRUE(Glob().DebugLogLines.isEmpty());
}

struct OpenTypeCase {
    const char* openTxTp; // the open document's type
    const char* writtenAs; // the type the caller writes the row with
    bool traced;
};

class OpenDocumentType : public DebugLog, public ::testing::WithParamInterface<OpenTypeCase> {};

TEST_P(OpenDocumentType, DecidesWhetherTheTraceIsKept)
{
    const OpenTypeCase& c = GetParam();
    Glob().OpenDocumentTxTp = QString::fromLatin1(c.openTxTp);
    sdl_AddLine(QStringLiteral("step"));
    EXPECT_EQ(Glob().DebugLogLines.size(), c.traced ? 1 : 0);
    // Sets the list directly so that both kinds of case reach the write with exactly one line,
    // whatever sdl_AddLine did above.
    Glob().DebugLogLines = QStringList{QStringLiteral("kept")};
    EXPECT_TRUE(sdl_WriteLog(QStringLiteral("d"), QString::fromLatin1(c.writtenAs), QStringLiteral("9")));
    EXPECT_EQ(count(QStringLiteral("SYSDebugLogs")), c.traced ? 1 : 0);
    // An untraced document keeps its lines for the document that is traced.
    EXPECT_EQ(Glob().DebugLogLines.isEmpty(), c.traced);
    if (c.traced) {
        EXPECT_EQ(column(QStringLiteral("SELECT TxTp FROM SYSDebugLogs")),
                  QStringList{QString::fromLatin1(c.writtenAs)});
    }
}

// POSWLD written as POSWLR shows that the row carries the caller's type. The last three cases are
// written as POSCSH, yet they are not traced, because the open type decides. The lower-case poscsh
// shows that this match respects case.
INSTANTIATE_TEST_SUITE_P(
    Types, OpenDocumentType,
    ::testing::Values(OpenTypeCase{"POSWLD", "POSWLR", true}, OpenTypeCase{"POSCSR", "POSCSR", true},
                      OpenTypeCase{"POSCBK", "POSCBK", true}, OpenTypeCase{"DEBPMT", "DEBPMT", true},
                      OpenTypeCase{"DEBDSP", "DEBDSP", true}, OpenTypeCase{"POSLBS", "POSLBS", true},
                      OpenTypeCase{"POSWLW", "POSWLW", true}, OpenTypeCase{"POSASL", "POSCSH", false},
                      OpenTypeCase{"", "POSCSH", false}, OpenTypeCase{"poscsh", "POSCSH", false}));

TEST_F(DebugLog, QuotesAndSeparatorsAreStoredIntact)
{
    // Pasted into a statement, this text would close its literal and start a second command.
    // Reading it back unchanged shows that it was stored as plain data.
    const QString line = QStringLiteral("O'Brien's card; '); DELETE FROM SYSDebugLogs; --");
    sdl_AddLine(line);
    ASSERT_TRUE(sdl_WriteLog(QStringLiteral("it's done"), QStringLiteral("POSCSH"), QStringLiteral("1")));
    EXPECT_EQ(logData(), QStringList{QStringLiteral("[03/05-09:04:07] ") + line + QStringLiteral("\r\n")});
    EXPECT_EQ(column(QStringLiteral("SELECT Details FROM SYSDebugLogs")), QStringList{QStringLiteral("it's done")});
}

TEST_F(DebugLog, EmptyTraceStillWritesARow)
{
    ASSERT_TRUE(sdl_WriteLog(QStringLiteral("nothing happened"), QStringLiteral("POSCSH"), QStringLiteral("1")));
    // Qt treats a null and an empty QString as equal, so LogData may be either, but there must be
    // exactly one row.
    EXPECT_EQ(logData(), QStringList{QString()});
}

TEST_F(DebugLog, FailedWriteIsReportedAndTheTraceIsLost)
{
    sdl_AddLine(QStringLiteral("step"));
    // Without its table the insert of the trace must fail, which is the simplest way to reach the
    // error path.
    SqlBatch drop;
    drop.add(SqlStatement(QStringLiteral("DROP TABLE SYSDebugLogs")));
    ASSERT_TRUE(db().til_ExecSQL(drop, false));
    EXPECT_FALSE(sdl_WriteLog(QStringLiteral("d"), QStringLiteral("POSCSH"), QStringLiteral("1")));
    // One TIL-004 dialog reports the failure. The lines are cleared although nothing was stored,
    // so a second sdl_WriteLog would not have them to write.
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().code, QStringLiteral("TIL-004"));
    EXPECT_TRUE(Glob().DebugLogLines.isEmpty());
}

} // namespace
