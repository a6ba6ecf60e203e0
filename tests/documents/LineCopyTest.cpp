// The completion copies a sale's lines inside the database: what it stores must be exactly
// what the line records would have written, and lines the records must handle go to them.
#include "documents/SaleCompletion.h"

#include "SaleTestEnv.h"
#include "core/schema/DocumentColumns.h"
#include "documents/SysCreateDocs.h"

#include <vector>

using namespace till;
using namespace till::test;

namespace {

// Sends the same working lines down two routes and compares the outcome column by column. The
// values bound by the record route are gathered in memory first, then the completion runs and
// DOCDetails is read back. That order matters, because the completion empties the working lines
// both routes start from. A CopyCase says how the rows are altered beforehand and whether the
// database copy may take them or must leave them to the records. Further tests remove a line
// between building and running the batch, and give the records a line they refuse.
const QString kFinalNo = QStringLiteral("0300000777");

// The values are bound to the statement's question marks in list order, so both must agree in
// number and sequence.
struct Change {
    const char* sql;
    QVariantList values;
};

struct CopyCase {
    const char* name;
    std::vector<Change> changes; // applied to the working rows after they are written
    bool copied; // inside the database, not through the records
    // This goes into the header's Dispatch before the header is written. With N the stored
    // DispatchBalance must become 0; the blank default and Y leave it as it is.
    const char* dispatch = "";
};

// GoogleTest finds this overload through the namespace of CopyCase, so it has to stay beside the
// type. Without it, a failing case would be printed as raw bytes.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class LineCopy : public SaleTest, public ::testing::WithParamInterface<CopyCase> {
protected:
    void SetUp() override
    {
        SaleTest::SetUp();
        startSale();
        CurrentDocument().Header.SalesRep = QStringLiteral("REP7");
        CurrentDocument().Header.Dispatch = QLatin1String(GetParam().dispatch);
        writeHeader();
        addLine({QStringLiteral("A"), 2, 5.75});
        addLine({QStringLiteral("B"), 1, 9.99});
        addLine({QStringLiteral("C"), 3, 6.50});
        addPayment(QStringLiteral("CA"), 50);
    }

    // Each line as the records write it for the completion: read back, renumbered 10, 20,
    // 30 ... with the header's sales representative, then through the line record.
    QList<QVariantList> writtenByTheRecords()
    {
        TWorkingRows rows;
        SqlBatch batch;
        // The checks here are EXPECT and not ASSERT because a fatal assertion needs a function
        // that returns void, and this one returns a list.
        EXPECT_TRUE(scd_ReadHeader(st_WorkingKey(), rows) && scd_CreateHeaderSQL(rows.Header, batch));
        // The header's statements are dropped so that the batch ends up with line statements
        // alone, and the list built from it has one entry per line.
        batch.clear();
        EXPECT_TRUE(scd_ReadDetails(st_WorkingKey(), rows));
        for (int i = 0; i < rows.Lines.size(); ++i) {
            TWorkingRow& line = rows.Lines[i];
            line.setValue(QStringLiteral("DocNo"), kFinalNo);
            line.setValue(QStringLiteral("LineNo"), (i + 1) * 10);
            line.setValue(QStringLiteral("SalesRep"), CurrentDocument().Header.SalesRep);
            if (CurrentDocument().Header.Dispatch == QLatin1String("N"))
                line.setValue(QStringLiteral("DispatchBalance"), 0.0);
            EXPECT_TRUE(scd_CreateDetailsSQL(line, batch));
        }
        QList<QVariantList> written;
        // The batch is not run; its bound parameters are the expected values. They are later
        // matched to docLineColumns by position, so the record must bind one value per column in
        // that order.
        for (const SqlStatement& s : batch.statements()) {
            QVariantList values;
            for (const SqlParam& p : s.params())
                values << p.value;
            written << values;
        }
        return written;
    }

    bool copiedInside()
    {
        TWorkingRows rows;
        SqlBatch batch;
        bool copied = false;
        EXPECT_TRUE(scd_ReadHeader(st_WorkingKey(), rows) && scd_CreateHeaderSQL(rows.Header, batch));
        // The result and the flag say different things: true with copied left false means that
        // nothing failed but the lines must go through the records. The batch is thrown away, so
        // the working rows stay as they were.
        EXPECT_TRUE(scd_CopyDetailsSQL(st_WorkingKey(), kFinalNo, batch, copied));
        return copied;
    }
};

TEST_P(LineCopy, StoresWhatTheRecordsWouldWrite)
{
    for (const Change& c : GetParam().changes) {
        SqlStatement s(QLatin1String(c.sql));
        for (const QVariant& v : c.values)
            s.bind(v);
        SqlBatch batch;
        batch.add(s);
        ASSERT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
    }
    const QList<QVariantList> expected = writtenByTheRecords();
    EXPECT_EQ(copiedInside(), GetParam().copied);
    ASSERT_TRUE(scd_CompleteDocument(kFinalNo)) << Glob().LastErrorText.toStdString();

    // RecID gives the order of insertion, which is the order in which the expected lines were
    // gathered. LineNo would hide a copy that stored them in a different sequence.
    const QList<QSqlRecord> stored = rows(QStringLiteral("SELECT * FROM DOCDetails ORDER BY RecID"));
    ASSERT_EQ(stored.size(), expected.size());
    const DocColumnSet& columns = docLineColumns();
    for (int r = 0; r < stored.size(); ++r) {
        ASSERT_EQ(expected[r].size(), columns.size());
        for (int c = 0; c < columns.size(); ++c) {
            const DocColumn& column = columns[c];
            const QVariant value = stored[r].value(QLatin1String(column.name));
            const QVariant& want = expected[r][c];
            const std::string where = "line " + std::to_string(r) + " column " + column.name;
            switch (column.kind) {
            case ColKind::Num:
                // Exactly: the copy must round to 15 digits as the records do.
                EXPECT_EQ(value.toDouble(), want.toDouble()) << where;
                break;
            case ColKind::Int:
                EXPECT_EQ(value.toLongLong(), want.toLongLong()) << where;
                break;
            default:
                EXPECT_EQ(value.toString(), want.toString()) << where;
                // A NULL also reads as an empty string, so the comparison above cannot tell them
                // apart. The stored text must be empty, not NULL.
                EXPECT_FALSE(value.isNull()) << where;
            }
        }
    }
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 0);
}

// DeletedLineRenumbered also lowers the header's DetailLines, since the completion compares that
// count with the lines it finds. A Description1 of 50 characters is still copied, while 51 goes to
// the records. The wide text has 39 accented letters and one character outside the basic plane,
// which makes 40 characters but 39 + 2 = 41 QString units.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineCopy,
    ::testing::Values(
        CopyCase{"AsWritten", {}, true},
        CopyCase{"NotForDispatch", {{"UPDATE TempDetails SET DispatchBalance = 4", {}}}, true, "N"},
        CopyCase{"ForDispatch", {{"UPDATE TempDetails SET DispatchBalance = 4", {}}}, true, "Y"},
        CopyCase{"DeletedLineRenumbered",
                 {{"DELETE FROM TempDetails WHERE StockCode = 'B'", {}}, {"UPDATE TempHeader SET DetailLines = 2", {}}},
                 true},
        CopyCase{"MovedLineRenumbered", {{"UPDATE TempDetails SET LineNo = 25 WHERE StockCode = 'A'", {}}}, true},
        CopyCase{"SameLineNumbersKeepTheirOrder", {{"UPDATE TempDetails SET LineNo = 10", {}}}, true},
        CopyCase{"AmountsBeyond15Digits",
                 {{"UPDATE TempDetails SET CostExcl = ?, Weight = ?, LineTotalIncl = ?, Profit = ?, Quantity = ?, "
                   "VATRate = ?",
                   {0.1 + 0.2, 1.0 / 3.0, 123456789.123456789, -2.0 / 3.0, 1e16 + 2, 1e-9 / 3}}},
                 true},
        CopyCase{
            "NullsAreEmpty",
            {{"UPDATE TempDetails SET Text1 = NULL, Weight = NULL, Units = NULL, LineNotes = NULL, Price = NULL", {}}},
            true},
        CopyCase{"ColumnsTheStoredLineNeverTakes",
                 {{"UPDATE TempDetails SET CCYCode = 'USD', CCYRate = 18.5, TovikDiscIncl = 2, DispatchID = 7, "
                   "PORequest = 'Y', POReqNo = 3, DispatchReturns = 4, FinalTotal = 99, ManQty = 99",
                   {}}},
                 true},
        CopyCase{"BlankWarehouseTakesTheHeaders",
                 {{"UPDATE TempDetails SET Wh = ? WHERE StockCode = 'A'", {QStringLiteral(" \t")}},
                  {"UPDATE TempDetails SET Wh = 'OWN' WHERE StockCode = 'B'", {}}},
                 true},
        CopyCase{
            "TextAtItsWidth", {{"UPDATE TempDetails SET Description1 = ?", {QString(50, QLatin1Char('x'))}}}, true},
        CopyCase{"TextTooLongIsCutByTheRecords",
                 {{"UPDATE TempDetails SET Description1 = ?", {QString(51, QLatin1Char('x'))}}},
                 false},
        CopyCase{"WideCharactersAreCutByTheRecords",
                 {{"UPDATE TempDetails SET Text1 = ?",
                   {QString(39, QChar(0x00E9)) + QString::fromUtf8("\xF0\x9F\x98\x80")}}},
                 false},
        CopyCase{"SplitLineConvertedByTheRecords",
                 {{"UPDATE TempDetails SET SplitCode = 2, SplitUnits = 1 WHERE StockCode = 'C'", {}}},
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines emptied by another process after they were counted and before the batch ran: the
// copy changes fewer rows than it requires and nothing of the batch is stored.
using LinesEmptiedAfterTheCount = LineCopy;

TEST_P(LinesEmptiedAfterTheCount, FailTheWholeBatch)
{
    for (const Change& c : GetParam().changes)
        exec(QLatin1String(c.sql), {});
    TWorkingRows rows;
    SqlBatch batch;
    bool copied = false;
    int counted = 0;
    ASSERT_TRUE(scd_ReadHeader(st_WorkingKey(), rows) && scd_CreateHeaderSQL(rows.Header, batch));
    ASSERT_TRUE(scd_CopyDetailsSQL(st_WorkingKey(), kFinalNo, batch, copied, &counted));
    ASSERT_TRUE(copied);
    EXPECT_EQ(counted, 3);
    // The batch was built for the 3 counted lines and now meets 2. Its row guard must fail the
    // run, and the header insert in the same batch has to be undone with it.
    exec(QStringLiteral("DELETE FROM TempDetails WHERE StockCode = ?"), {QStringLiteral("B")});
    EXPECT_FALSE(db().til_ExecSQL(batch, false));
    EXPECT_TRUE(db().rowGuardFailure().contains(QStringLiteral("lines changed")))
        << db().rowGuardFailure().toStdString();
    EXPECT_EQ(count(QStringLiteral("DOCHeader")) + count(QStringLiteral("DOCDetails")), 0);
}

// Moving A from 10 to 25 puts it between B at 20 and C at 30, so the copy must renumber. The guard
// has to hold in that form too.
INSTANTIATE_TEST_SUITE_P(
    Copies, LinesEmptiedAfterTheCount,
    ::testing::Values(CopyCase{"Numbered", {}, true},
                      CopyCase{"Renumbered", {{"UPDATE TempDetails SET LineNo = 25 WHERE StockCode = 'A'", {}}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A line the records refuse is refused as before: nothing stored, their code shown.
using RefusedLine = SaleTest;

TEST_F(RefusedLine, WithoutAnAccountItIsRefusedByTheRecords)
{
    startSale();
    writeHeader();
    addLine({QStringLiteral("A")});
    // A blank account counts as missing. The refusal comes from the line record while the batch is
    // being built, so the working line is still there afterwards.
    exec(QStringLiteral("UPDATE TempDetails SET Account = ?"), {QStringLiteral(" ")});
    EXPECT_FALSE(scd_CompleteDocument(kFinalNo));
    ASSERT_NE(errorDialog(), nullptr);
    EXPECT_EQ(errorDialog()->code, QStringLiteral("999999"));
    EXPECT_TRUE(errorMessage().startsWith(QStringLiteral("Error Generating DOCDetail SQL in Class\r5 - ")));
    EXPECT_EQ(count(QStringLiteral("DOCHeader")) + count(QStringLiteral("DOCDetails")), 0);
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 1);
}

} // namespace
