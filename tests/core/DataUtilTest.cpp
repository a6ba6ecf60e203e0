/*
 * Tests how til_ExecSQL runs a batch of statements as one unit on a real database, and how a
 * failed connection is reported. ExecSqlTest creates a TestRows table for the engine in use, and
 * its tests then look at the rows, Glob().LastErrorText, the scripted dialogs, the log lines and
 * the saved file of the failed batch. A failed statement or an unmet row count must undo the whole
 * batch. The parameterized suites repeat one scenario over awkward texts and over row counts, and
 * two tests use a second connection to the same database.
 */
#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "support/TillTestEnv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace till;
using namespace till::test;

namespace {
// A table of the test's own, so these tests stand apart from the till's schema.
class ExecSqlTest : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so this one has to
        // stop by itself before it uses db().
        if (HasFatalFailure())
            return;
        // The upsert test names Code in ON CONFLICT, which both SQLite and PostgreSQL accept only
        // when a unique key covers that column.
        TableDef t{"TestRows", {T("Code", 20), T("Txt"), N("Amount"), I("Qty"), B("Data")}, {{"Code"}}, {}};
        SqlBatch b;
        for (const QString& s : sfg_TableDDL(t, db().engine()))
            b.add(SqlStatement(s));
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    static SqlStatement row(const QString& code, const QString& txt)
    {
        return SqlInsert(QStringLiteral("TestRows")).set(QStringLiteral("Code"), code).set(QStringLiteral("Txt"), txt);
    }
    // Answers empty text when the file can't be opened, so a check that something is absent also
    // passes with no file. Pair it with a check for text that must be there.
    QString failedBatchFile() const
    {
        QFile f(Glob().SqlPath + QStringLiteral("SQLError-TILL.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};
} // namespace

TEST_F(ExecSqlTest, EmptyBatchAnswersTrueWithoutTouchingTheDatabase)
{
    // This object has no open connection, and a batch with statements fails in that state, as
    // NotConnectedKeepsTheBatch shows. The true answer therefore means that emptiness is decided
    // before the connection is looked at.
    TtData disconnected(QStringLiteral("never-connected"));
    SqlBatch empty;
    EXPECT_TRUE(disconnected.til_ExecSQL(empty, true));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    EXPECT_TRUE(db().til_ExecSQL(empty, true));
    EXPECT_FALSE(QFile::exists(Glob().SqlPath + QStringLiteral("SQLError-TILL.txt")));
}

TEST_F(ExecSqlTest, FailingSecondStatementRollsBackTheFirstAndSavesBoth)
{
    SqlBatch b;
    b.add(row(QStringLiteral("A1"), QStringLiteral("first")));
    // The insert before this one is valid and runs first, so a count of 0 afterwards can only come
    // from a rollback.
    b.add(SqlInsert(QStringLiteral("NoSuchTable")).set(QStringLiteral("X"), QStringLiteral("second")));
    EXPECT_FALSE(db().til_ExecSQL(b, true));
    EXPECT_EQ(count(QStringLiteral("TestRows")), 0);
    EXPECT_TRUE(b.isEmpty()); // nothing retries it

    const QString file = failedBatchFile();
    // The saved text has the values written into the statement in place of the placeholders, and
    // includes the statement that had succeeded before the rollback.
    EXPECT_TRUE(file.contains(QStringLiteral("INSERT INTO TestRows (Code, Txt) VALUES ('A1', 'first') ;")))
        << file.toStdString();
    EXPECT_TRUE(file.contains(QStringLiteral("INSERT INTO NoSuchTable (X) VALUES ('second') ;")));

    const QString prefix = QStringLiteral("DataUTIL.til_ExecSQL - Error Executing SQL Command. Reason: ");
    EXPECT_TRUE(Glob().LastErrorText.startsWith(prefix)) << Glob().LastErrorText.toStdString();
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("TIL-004"));
    EXPECT_EQ(d->program, QStringLiteral("DataUTIL"));
    EXPECT_EQ(d->routine, QStringLiteral("til_ExecSQL"));
    EXPECT_TRUE(Glob().AppLogLines.contains(Glob().LastErrorText));

    // The connection is still good for the next unit of work.
    SqlBatch next;
    next.add(row(QStringLiteral("A2"), QStringLiteral("after")));
    EXPECT_TRUE(db().til_ExecSQL(next, true));
    EXPECT_EQ(count(QStringLiteral("TestRows")), 1);
}

TEST_F(ExecSqlTest, QuietModeShowsNoDialogButKeepsTheReason)
{
    SqlBatch b;
    b.add(SqlStatement(QStringLiteral("DELETE FROM NoSuchTable")));
    // The second argument decides whether a failure opens a dialog; the reason goes to
    // LastErrorText either way.
    EXPECT_FALSE(db().til_ExecSQL(b, false));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    EXPECT_FALSE(Glob().LastErrorText.isEmpty());
}

TEST_F(ExecSqlTest, NotConnectedKeepsTheBatch)
{
    db().CloseDB_TIL();
    SqlBatch b;
    b.add(row(QStringLiteral("A1"), QStringLiteral("x")));
    EXPECT_FALSE(db().til_ExecSQL(b, true));
    // Unlike a batch that fails while running, which is emptied, this one keeps its statement, so
    // the caller can run it again after connecting. The dialog code differs too: TIL-003 here,
    // TIL-004 for a failed statement.
    EXPECT_EQ(b.size(), 1);
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("DataUTIL.til_ExecSQL - Not connected to the TILL database."));
    ASSERT_NE(ScriptedDialogs::last(), nullptr);
    EXPECT_EQ(ScriptedDialogs::last()->code, QStringLiteral("TIL-003"));
}

class VerbatimText : public ExecSqlTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(VerbatimText, IsStoredAndReadBackUnchanged)
{
    const QString text = QString::fromUtf8(GetParam());
    SqlBatch b;
    b.add(row(QStringLiteral("K"), text));
    ASSERT_TRUE(db().til_ExecSQL(b, true)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT Txt FROM TestRows WHERE Code = ?"), {QStringLiteral("K")}),
              QStringList{text});
    // Still one row, so the text holding a DELETE was stored as data and not run.
    EXPECT_EQ(count(QStringLiteral("TestRows")), 1);
}

// The texts hold quotes, semicolons, comment marks, a backslash, non-ASCII characters in UTF-8 and
// placeholder look-alikes, which would break a statement built by pasting or splitting text.
INSTANTIATE_TEST_SUITE_P(Texts, VerbatimText,
                         ::testing::Values("O'Brien's", "a;b;c", "price -- note", "'); DELETE FROM TestRows; --",
                                           "back\\slash", "Caf\xc3\xa9 \xe2\x97\x8f", ":co ? :branch"));

TEST_F(ExecSqlTest, TextComparesWithoutRegardToCase)
{
    SqlBatch b;
    b.add(row(QStringLiteral("CASHIER1"), QStringLiteral("x")));
    ASSERT_TRUE(db().til_ExecSQL(b, true));
    // Plain = on text respects case by default in both SQLite and PostgreSQL, so this match
    // depends on how the table or connection is set up. LIKE is checked separately because the
    // engines treat it by different rules.
    EXPECT_EQ(column(QStringLiteral("SELECT Code FROM TestRows WHERE Code = ?"), {QStringLiteral("cashier1")}).size(),
              1);
    EXPECT_EQ(column(QStringLiteral("SELECT Code FROM TestRows WHERE Code LIKE ?"), {QStringLiteral("cash%")}).size(),
              1);
}

TEST_F(ExecSqlTest, UpsertAndReturningWorkOnBothEngines)
{
    const QString upsert = QStringLiteral("INSERT INTO TestRows (Code, Qty) VALUES (?, ?) ON CONFLICT (Code) DO UPDATE "
                                          "SET Qty = TestRows.Qty + excluded.Qty "
                                          "RETURNING Qty");
    // The first pass inserts Qty 5 and the next two hit the conflict and add 5 to the stored
    // value, so RETURNING gives 5, 10 and 15 while the table keeps one row.
    for (int i = 0; i < 3; ++i) {
        SqlBatch b;
        b.add(upsert, {QStringLiteral("N1"), 5});
        QList<QSqlRecord> rows;
        // The third argument collects the records that the statement returns.
        ASSERT_TRUE(db().til_ExecSQL(b, true, &rows)) << Glob().LastErrorText.toStdString();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first().value(0).toInt(), 5 * (i + 1));
    }
    EXPECT_EQ(count(QStringLiteral("TestRows")), 1);
}

TEST_F(ExecSqlTest, NullsReadAsEmptyTextAndZero)
{
    SqlBatch b;
    b.add(QStringLiteral("INSERT INTO TestRows (Code, Txt, Amount, Qty) VALUES (?, NULL, NULL, NULL)"),
          {QStringLiteral("Z")});
    ASSERT_TRUE(db().til_ExecSQL(b, true));
    TillQuery q(QStringLiteral("SELECT Txt, Amount, Qty FROM TestRows"), {});
    ASSERT_TRUE(q.first()) << q.error().toStdString();
    EXPECT_TRUE(q.str(QStringLiteral("Txt")).isEmpty());
    EXPECT_EQ(q.toDbl(QStringLiteral("Amount")), 0.0);
    EXPECT_EQ(q.toInt(QStringLiteral("qty")), 0); // column names ignore case too
}

TEST_F(ExecSqlTest, SecretsAreMaskedInTheFailedBatchFileAndLog)
{
    SqlBatch b;
    b.add(SqlInsert(QStringLiteral("NoSuchTable")).setSecret(QStringLiteral("Pswd"), QStringLiteral("Tr0ub4dor")));
    EXPECT_FALSE(db().til_ExecSQL(b, false));
    EXPECT_FALSE(failedBatchFile().contains(QStringLiteral("Tr0ub4dor")));
    // Shows that the statement really was saved with its value masked; the check above would also
    // pass if no file had been written.
    EXPECT_TRUE(failedBatchFile().contains(QStringLiteral("'****'")));
    EXPECT_FALSE(Glob().AppLogLines.join(QLatin1Char('\n')).contains(QStringLiteral("Tr0ub4dor")));
}

TEST_F(ExecSqlTest, StampValuesComeFromTheClockSessionAndMachine)
{
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(8, 7, 6)));
    Glob().SessionUserCode = QStringLiteral("ADMIN");
    Glob().MachineName = QStringLiteral("TILL01");
    SqlInsert ins(QStringLiteral("T"));
    ins.set(QStringLiteral("A"), 1);
    sfg_StampInsert(ins);
    // displayText puts quotes around the numbers 1 and 3 as well, so it shows a statement for
    // reading and does not tell the type of a value. The time 8:07:06 is padded to 08:07:06.
    EXPECT_EQ(ins.statement().displayText().toStdString(), "INSERT INTO T (A, DTODate, DTOTime, DTOUser, DTOMacID) "
                                                           "VALUES ('1', '2024/03/05', '08:07:06', 'ADMIN', 'TILL01')");
    SqlUpdate upd(QStringLiteral("T"));
    sfg_StampUpdate(upd);
    upd.where(QStringLiteral("RecID = ?"), {3});
    EXPECT_EQ(upd.statement().displayText().toStdString(), "UPDATE T SET DTODate = '2024/03/05', DTOTime = '08:07:06', "
                                                           "DTOUser = 'ADMIN', DTOMacID = 'TILL01' WHERE RecID = '3'");
}

TEST_F(ExecSqlTest, TwoConnectionsSeeEachOthersCommittedRows)
{
    auto other = secondConnection();
    SqlBatch b;
    b.add(row(QStringLiteral("FROM2"), QStringLiteral("x")));
    ASSERT_TRUE(other->til_ExecSQL(b, true)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(count(QStringLiteral("TestRows")), 1);
}

// Built on TillTest and not on TillDbTest, so each test fills in the connection settings and opens
// its own TtData.
class ConnectFailure : public TillTest {};

TEST_F(ConnectFailure, MissingSqliteFileShowsTil001)
{
    Glob().TillDb.Engine = QStringLiteral("SQLite");
    Glob().TillDb.Database = QStringLiteral("absent.db");
    TtData data(QStringLiteral("missing"));
    EXPECT_FALSE(data.ConnectDB_TIL());
    // SQLite by default creates a missing file when it opens it, which would leave the till
    // running on an empty database, so ConnectDB_TIL has to fail without leaving a file behind.
    EXPECT_FALSE(QFile::exists(Glob().AppPath + QStringLiteral("absent.db"))); // never created by accident
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("TIL-001"));
    EXPECT_EQ(d->routine, QStringLiteral("ConnectDB_TIL"));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(
        QStringLiteral("DataUTIL.ConnectDB_TIL - Brevant Local Database Connection Error: ")));
}

TEST_F(ConnectFailure, PasswordAppearsInNoDialogLogOrFile)
{
    // The password contains a semicolon and a key=value pair, the same form as the connection text
    // in the log, so it tests a value that looks like another setting.
    const QString password = QStringLiteral("S3cret;Port=1");
    Glob().TillDb.Engine = QStringLiteral("PostgreSQL");
    Glob().TillDb.Server = QStringLiteral("127.0.0.1");
    Glob().TillDb.Port = QStringLiteral("1"); // nothing listens there
    Glob().TillDb.Database = QStringLiteral("till");
    Glob().TillDb.UserName = QStringLiteral("till");
    Glob().TillDb.Password = password;
    TtData data(QStringLiteral("refused"));
    EXPECT_FALSE(data.ConnectDB_TIL());
    ASSERT_NE(ScriptedDialogs::last(), nullptr);
    EXPECT_EQ(ScriptedDialogs::last()->code, QStringLiteral("TIL-001"));
    for (const ShownDialog& d : sfg_DialogLog())
        EXPECT_FALSE(d.message.contains(password) || d.logMessage.contains(password));
    const QString log = Glob().AppLogLines.join(QLatin1Char('\n'));
    EXPECT_FALSE(log.contains(password));
    // The masked entry proves that the connection text was logged; without it, the check above
    // would pass on an empty log.
    EXPECT_TRUE(log.contains(QStringLiteral("Password=********;")));

    const QString saved = sfg_SaveRunLog();
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/LOGS/WQM_\\d{17}\\.txt$")).match(saved).hasMatch())
        << saved.toStdString();
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QString::fromUtf8(f.readAll()).contains(password));
}

TEST_F(ExecSqlTest, NullQStringIsStoredAsEmptyTextAndMatchesEmpty)
{
    SqlBatch b;
    // Qt's drivers bind a null QString as SQL NULL, and a comparison with NULL matches no row. The
    // value must become empty text both when it is stored and when it is a query parameter, or the
    // lookup below would find nothing.
    b.add(row(QStringLiteral("E"), QString()));
    ASSERT_TRUE(db().til_ExecSQL(b, true));
    EXPECT_EQ(column(QStringLiteral("SELECT Code FROM TestRows WHERE Txt = ?"), {QString()}),
              QStringList{QStringLiteral("E")});
    EXPECT_EQ(column(QStringLiteral("SELECT Code FROM TestRows WHERE Txt IS NULL")), QStringList{});
}

// ---- a statement that requires how many rows it changes ----

struct RowGuardCase {
    const char* name;
    const char* onlyCode; // the update's condition; "" for every row
    // An exact count and not a minimum: changing two rows where one is required fails just like
    // changing none.
    int required;
    bool commits;
};

class RowGuard : public ExecSqlTest, public ::testing::WithParamInterface<RowGuardCase> {};

TEST_P(RowGuard, FailsTheWholeBatchUnlessTheCountIsMet)
{
    const RowGuardCase& c = GetParam();
    SqlBatch seed;
    seed.add(row(QStringLiteral("A"), QStringLiteral("open")));
    seed.add(row(QStringLiteral("B"), QStringLiteral("open")));
    ASSERT_TRUE(db().til_ExecSQL(seed, false));

    SqlBatch b;
    // This insert succeeds before the guarded update runs. Its row makes the total 3 after a
    // commit, and its absence leaves 2 when the unmet count rolls the batch back.
    b.add(row(QStringLiteral("C"), QStringLiteral("written first")));
    SqlStatement update =
        std::string(c.onlyCode).empty()
            ? SqlStatement(QStringLiteral("UPDATE TestRows SET Txt = ? WHERE Txt = ?"),
                           {QStringLiteral("closed"), QStringLiteral("open")})
            : SqlStatement(QStringLiteral("UPDATE TestRows SET Txt = ? WHERE Code = ? AND Txt = ?"),
                           {QStringLiteral("closed"), QString::fromLatin1(c.onlyCode), QStringLiteral("open")});
    // On failure this text comes back from rowGuardFailure(), which lets a caller tell an unmet
    // count from other errors, and it also becomes the reason in LastErrorText.
    update.requireRows(c.required, QStringLiteral("Row Already Closed"));
    b.add(update);
    EXPECT_EQ(db().til_ExecSQL(b, true), c.commits);
    EXPECT_EQ(count(QStringLiteral("TestRows")), c.commits ? 3 : 2);
    if (c.commits) {
        EXPECT_TRUE(db().rowGuardFailure().isEmpty());
        EXPECT_TRUE(sfg_DialogLog().isEmpty());
        return;
    }
    EXPECT_EQ(db().rowGuardFailure(), QStringLiteral("Row Already Closed"));
    EXPECT_TRUE(Glob().LastErrorText.endsWith(
        QStringLiteral("Reason: Row Already Closed (the statement changed %1 rows where it must change %2)")
            .arg(c.required == 1 && std::string(c.onlyCode).empty() ? 2 : 0)
            .arg(c.required)))
        << Glob().LastErrorText.toStdString();
    ASSERT_NE(ScriptedDialogs::last(), nullptr);
    EXPECT_EQ(ScriptedDialogs::last()->code, QStringLiteral("TIL-004"));
    EXPECT_TRUE(failedBatchFile().contains(QStringLiteral("UPDATE TestRows SET Txt = 'closed'")));
    // Both seeded rows are open again, even in the case where the update had already closed them.
    EXPECT_EQ(column(QStringLiteral("SELECT Code FROM TestRows WHERE Txt = ? ORDER BY Code"), {QStringLiteral("open")}),
              (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

INSTANTIATE_TEST_SUITE_P(Counts, RowGuard,
                         ::testing::Values(RowGuardCase{"ExactlyOneMet", "A", 1, true},
                                           RowGuardCase{"NoneWhereOneIsRequired", "Z", 1, false},
                                           RowGuardCase{"TwoWhereOneIsRequired", "", 1, false},
                                           RowGuardCase{"TwoWhereTwoAreRequired", "", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A write that returns rows (RETURNING) changed as many rows as it returns, whether or not
// the caller takes them: PostgreSQL's driver answers such a write row by row.
struct ReturningGuardCase {
    const char* name;
    int required;
    // When false, the test passes a null list, so the count has to be right even though the caller
    // ignores the returned rows.
    bool takesRows;
    bool commits;
};
class ReturningRowGuard : public ExecSqlTest, public ::testing::WithParamInterface<ReturningGuardCase> {};

TEST_P(ReturningRowGuard, CountsTheRowsItReturns)
{
    const ReturningGuardCase& c = GetParam();
    SqlBatch seed;
    seed.add(row(QStringLiteral("A"), QStringLiteral("open")));
    seed.add(row(QStringLiteral("B"), QStringLiteral("open")));
    ASSERT_TRUE(db().til_ExecSQL(seed, false));
    SqlBatch b;
    // The update always matches both seeded rows, so requiring 2 commits and requiring 1 fails,
    // whether or not the rows are taken.
    b.add(SqlStatement(QStringLiteral("UPDATE TestRows SET Txt = ? WHERE Txt = ? RETURNING Code"),
                       {QStringLiteral("closed"), QStringLiteral("open")})
              .requireRows(c.required));
    QList<QSqlRecord> returned;
    EXPECT_EQ(db().til_ExecSQL(b, false, c.takesRows ? &returned : nullptr), c.commits)
        << Glob().LastErrorText.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM TestRows WHERE Txt = ?"), {QStringLiteral("closed")}),
              QStringList{c.commits ? QStringLiteral("2") : QStringLiteral("0")});
    // A batch that fails its guard hands back no rows, even though the update produced two before
    // the rollback.
    EXPECT_EQ(returned.size(), c.takesRows && c.commits ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(Counts, ReturningRowGuard,
                         ::testing::Values(ReturningGuardCase{"TwoRequiredRowsTaken", 2, true, true},
                                           ReturningGuardCase{"TwoRequiredRowsLeft", 2, false, true},
                                           ReturningGuardCase{"OneRequiredRowsTaken", 1, true, false},
                                           ReturningGuardCase{"OneRequiredRowsLeft", 1, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExecSqlTest, OfTwoConnectionsMakingTheSameMoveOnlyOneCommits)
{
    SqlBatch seed;
    seed.add(row(QStringLiteral("T1"), QStringLiteral("closed")));
    ASSERT_TRUE(db().til_ExecSQL(seed, false));
    auto other = secondConnection();
    // Each call builds its own batch: the move from closed to open, guarded to change one row,
    // followed by an audit row that must exist only if the move succeeded.
    auto open = [] {
        SqlBatch b;
        b.add(SqlStatement(QStringLiteral("UPDATE TestRows SET Txt = ? WHERE Code = ? AND Txt = ?"),
                           {QStringLiteral("open"), QStringLiteral("T1"), QStringLiteral("closed")})
                  .requireRows(1, QStringLiteral("Already OPEN")));
        b.add(row(QStringLiteral("AUDIT"), QStringLiteral("opened")));
        return b;
    };
    SqlBatch first = open();
    // Both batches are built while T1 is closed, as if two tills had read the same state. After
    // the first commits, the second finds no closed T1, changes 0 rows and fails its guard.
    SqlBatch second = open();
    EXPECT_TRUE(other->til_ExecSQL(first, false));
    EXPECT_FALSE(db().til_ExecSQL(second, false));
    EXPECT_EQ(db().rowGuardFailure(), QStringLiteral("Already OPEN"));
    // One audit row shows that the losing batch wrote nothing.
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM TestRows WHERE Code = ?"), {QStringLiteral("AUDIT")}),
              QStringList{QStringLiteral("1")});

    // A later batch that commits leaves no guard failure behind.
    SqlBatch next;
    next.add(row(QStringLiteral("N"), QStringLiteral("x")));
    EXPECT_TRUE(db().til_ExecSQL(next, false));
    // The failure text belongs to the latest batch, so read it before running another one on the
    // same connection.
    EXPECT_TRUE(db().rowGuardFailure().isEmpty());
}
