/*
 * Drives audit rows from field checks to the stored record. TSysAuditWriter refuses blank key
 * fields on its own, then leaves the rest to the record-level check, whose numbered error text it
 * passes on. An accepted row becomes a statement in ReturnSQL and, when a batch is given, one
 * entry in that batch, and it reaches the table only through til_ExecSQL. The stamp columns come
 * from the session globals and the clock, so the fixture pins both before each test.
 */
#include "core/Clock.h"
#include "core/SysAudit.h"
#include "support/TillTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

class AuditTest : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        Glob().SessionCO = QStringLiteral("01");
        Glob().SessionUserCode = QStringLiteral("SUPER1");
        Glob().MachineName = QStringLiteral("TILL01PC");
        Clock::setFixed(QDateTime(QDate(2026, 2, 28), QTime(23, 59, 58)));
    }
    // A writer with the fields every row needs.
    static TSysAuditWriter writer()
    {
        TSysAuditWriter w;
        w.Branch = QStringLiteral("001");
        w.FormCode = QStringLiteral("WQM682T");
        return w;
    }
    // The ASSERT inside ends only this helper, so a test that calls it carries on after a failed
    // statement.
    void commit(const SqlStatement& statement)
    {
        SqlBatch b;
        b.add(statement);
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
};

struct MissingField {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*clear)(TSysAuditWriter&);
    const char* message;
};

class WriterRefuses : public AuditTest, public ::testing::WithParamInterface<MissingField> {};

TEST_P(WriterRefuses, ABlankKeyFieldAndBuildsNothing)
{
    // Starts from a writer that would pass and spoils one field, so the message can only come from
    // that field.
    TSysAuditWriter w = writer();
    GetParam().clear(w);
    SqlBatch batch;
    EXPECT_FALSE(w.WriteAudit(batch));
    EXPECT_EQ(w.ReturnMsg, QString::fromLatin1(GetParam().message));
    EXPECT_TRUE(batch.isEmpty());
    EXPECT_TRUE(w.ReturnSQL.sql().isEmpty());
}

// Branch is set to two blanks, not emptied, so blank text has to count as missing. ModCode must be
// cleared by hand because a new writer already carries "TIL".
INSTANTIATE_TEST_SUITE_P(
    Fields, WriterRefuses,
    ::testing::Values(MissingField{"Branch", [](TSysAuditWriter& w) { w.Branch = QStringLiteral("  "); },
                                   "Branch Code Blank"},
                      MissingField{"Module", [](TSysAuditWriter& w) { w.ModCode.clear(); }, "Module Code Blank"},
                      MissingField{"Form", [](TSysAuditWriter& w) { w.FormCode.clear(); }, "Form Code Blank"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuditTest, RecordCollectsEveryBlankFieldOnLinesOfItsOwnUnderTheFirstCode)
{
    // Company and user stay blank. The text opens with the first failing code, "1 - ", then gives
    // each failure its own numbered line, here 1 and 7.
    TSysAudit r;
    r.Branch = QStringLiteral("001");
    r.MODCode = QStringLiteral("TIL");
    r.FormCode = QStringLiteral("X");
    r.DTODate = QStringLiteral("2026/02/28");
    r.DTOTime = QStringLiteral("10:00:00");
    r.DTOMACID = QStringLiteral("PC");
    QString result;
    r.GenerateSQL(result);
    EXPECT_EQ(r.ErrorCode, QStringLiteral("1"));
    EXPECT_EQ(result, QStringLiteral("1 - 1: Company Code is Blank\r\n7: TimeStamp User is Blank\r\n"));
    EXPECT_TRUE(r.ReturnSQL.sql().isEmpty());

    // Prepare empties the fields as well as the error: the six values set above now fail beside
    // company and user, which makes eight lines. Text left over from the first call would make
    // ten.
    r.Prepare();
    EXPECT_EQ(r.ErrorCode, QStringLiteral("0"));
    r.GenerateSQL(result);
    EXPECT_EQ(result.count(QStringLiteral("\r\n")), 8);
}

TEST_F(AuditTest, WriterStampsTheRowAndCutsTextsToTheirColumns)
{
    TSysAuditWriter w = writer();
    w.Account = QStringLiteral("OBR001");
    w.StockCode = QString(30, QLatin1Char('S'));
    w.LinkCode = QString(26, QLatin1Char('L'));
    // 152 characters for a column of 150: the X is the last to survive, so a cut one place off in
    // either direction shows.
    w.Description1 = QString(149, QLatin1Char('d')) + QStringLiteral("XYZ");
    w.FieldName = QString(31, QLatin1Char('f'));
    w.FieldDesc = QStringLiteral("O'Brien's \"quoted\" field");
    w.OldText = QString(60, QLatin1Char('o'));
    // If spliced into the SQL, this would close the literal and start a second statement. As a
    // bound value it comes back unchanged.
    w.NewText = QStringLiteral("'); DELETE FROM SysAudit; --");
    w.OldValue = 12.5;
    w.NewValue = -0.125;
    SqlBatch batch;
    ASSERT_TRUE(w.WriteAudit(batch)) << w.ReturnMsg.toStdString();
    ASSERT_EQ(batch.size(), 1);
    // The values go as bound values; the log shows them as quoted literals with a point.
    EXPECT_TRUE(batch.displayText().contains(QStringLiteral("'12.5'")));
    // Doubled quotes exist only in the display text; the stored field is checked below with single
    // ones.
    EXPECT_TRUE(batch.displayText().contains(QStringLiteral("'O''Brien''s \"quoted\" field'")));
    ASSERT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();

    TillQuery q(QStringLiteral("SELECT * FROM SysAudit"), {});
    ASSERT_TRUE(q.first()) << q.error().toStdString();
    EXPECT_EQ(q.str(QStringLiteral("CO")), QStringLiteral("01"));
    EXPECT_EQ(q.str(QStringLiteral("Branch")), QStringLiteral("001"));
    EXPECT_EQ(q.str(QStringLiteral("ModCode")), QStringLiteral("TIL"));
    EXPECT_EQ(q.str(QStringLiteral("FormCode")), QStringLiteral("WQM682T"));
    EXPECT_EQ(q.str(QStringLiteral("Account")), QStringLiteral("OBR001"));
    EXPECT_EQ(q.str(QStringLiteral("StockCode")), QString(25, QLatin1Char('S')));
    EXPECT_EQ(q.str(QStringLiteral("LinkCode")), QString(25, QLatin1Char('L')));
    EXPECT_EQ(q.str(QStringLiteral("Description1")), QString(149, QLatin1Char('d')) + QStringLiteral("X"));
    EXPECT_EQ(q.str(QStringLiteral("FieldName")), QString(30, QLatin1Char('f')));
    EXPECT_EQ(q.str(QStringLiteral("FieldDesc")), QStringLiteral("O'Brien's \"quoted\" field"));
    EXPECT_EQ(q.str(QStringLiteral("OldText")), QString(50, QLatin1Char('o')));
    EXPECT_EQ(q.str(QStringLiteral("NewText")), QStringLiteral("'); DELETE FROM SysAudit; --"));
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("OldValue")), 12.5);
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("NewValue")), -0.125);
    // The writer was given no stamp values, so these four come from the fixture's clock and
    // globals.
    EXPECT_EQ(q.str(QStringLiteral("DTODate")), QStringLiteral("2026/02/28"));
    EXPECT_EQ(q.str(QStringLiteral("DTOTime")), QStringLiteral("23:59:58"));
    EXPECT_EQ(q.str(QStringLiteral("DTOUser")), QStringLiteral("SUPER1"));
    EXPECT_EQ(q.str(QStringLiteral("DTOMacID")), QStringLiteral("TILL01PC"));
}

TEST_F(AuditTest, ARecordThatFailsKeepsTheLastGoodStatementAndAddsNothing)
{
    TSysAuditWriter w = writer();
    w.NewText = QStringLiteral("first");
    ASSERT_TRUE(w.WriteAudit());
    const QString first = w.ReturnSQL.displayText();

    // A session without a user cannot stamp the row.
    Glob().SessionUserCode.clear();
    // Resets the fields but not ReturnSQL. Branch and FormCode are then filled again, so that the
    // user is the only thing lacking.
    w.InitAuditFields();
    EXPECT_EQ(w.ModCode, QStringLiteral("TIL"));
    w.Branch = QStringLiteral("001");
    w.FormCode = QStringLiteral("WQM682T");
    SqlBatch batch;
    EXPECT_FALSE(w.WriteAudit(batch));
    // The writer's own checks pass here, so the message has the record's numbered form.
    EXPECT_EQ(w.ReturnMsg, QStringLiteral("7 - 7: TimeStamp User is Blank\r\n"));
    EXPECT_TRUE(batch.isEmpty());
    EXPECT_EQ(w.ReturnSQL.displayText(), first);
    // One row proves two things: the kept statement still runs, and WriteAudit() without a batch
    // had only built it, or there would be two.
    commit(w.ReturnSQL);
    EXPECT_EQ(count(QStringLiteral("SysAudit")), 1);
}

} // namespace
