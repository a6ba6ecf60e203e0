/*
 * Stores document records in the database and checks both what comes back and what is refused. A
 * parameterised test fills a record's columns with awkward values, runs the SQL the record
 * generates and compares the row with what storage should have kept. The later tests store headers
 * and then try others that share a key, telling apart a refusal made while the SQL is generated
 * from one the database makes when a batch runs. The usual path is the same: fields are set, the
 * SQL is generated with "0" as success, the statement joins a batch, and the batch is executed.
 */
#include "core/DocNumbers.h"
#include "AnyRecord.h"
#include "support/TillTestEnv.h"

#include <QLocale>

using namespace till;
using namespace till::test;

namespace {

// ---- the round trip that catches drift between records and schema ----

// A value for every column: texts longer than kept (digits with leading zeros, or quotes,
// semicolons and "--"), fractional doubles, negative integers.
QVariant fullValue(const DocColumn& c, int i)
{
    switch (c.kind) {
    case ColKind::Num:
        // The sign alternates by column and the fraction shifts by a thousandth, so a value that
        // lands in a neighbouring column is noticed: column 2 gets 1234.5698 and column 3 gets
        // -1234.5708.
        return (i % 2 ? -1.0 : 1.0) * (1234.5678 + i / 1000.0);
    case ColKind::Int:
        return -(100000 + i);
    default: {
        // Three characters beyond the kept length make the cut observable. With kept at 10, column
        // 4 gets twelve zeros and a 4, thirteen characters in total; a column with no positive
        // limit gets 300.
        const int width = c.kept > 0 ? c.kept + 3 : 300;
        if (i % 2 == 0)
            return QString::number(i).rightJustified(width, QLatin1Char('0'));
        QString text;
        while (text.size() < width)
            text += QString::fromUtf8("O'é;--\"x");
        return text.left(width);
    }
    }
}

// Models what is lost in storing, so that the test compares with the kept part and not with the
// given value. Text is cut from the right: thirteen characters in a column keeping 10 compare as
// their first 10.
QVariant storedValue(const DocColumn& c, const QVariant& given)
{
    switch (c.kind) {
    case ColKind::Num:
        // Formatting to 15 significant digits and parsing back gives the double that such a text
        // stands for. The later comparison is exact, so the number of digits here must match what
        // storage keeps.
        return QLocale::c().toString(given.toDouble(), 'g', 15).toDouble();
    case ColKind::Int:
        return given;
    default:
        if (c.kept == kKeepWhole)
            return given;
        return given.toString().left(c.kept);
    }
}

struct RoundTripCase {
    RecordKind kind;
    QString code;
};

std::ostream& operator<<(std::ostream& os, const RoundTripCase& c)
{
    return os << kindName(c.kind) << " " << c.code.toStdString();
}

class RecordRoundTrip : public TillDbTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RecordRoundTrip, EveryColumnReadsBackWithItsKind)
{
    const RoundTripCase& c = GetParam();
    AnyRecord a = makeRecord(c.kind, db());
    // The pointer may be null for a record that takes no table code. The code goes in before
    // generate() builds the statement.
    if (a.docTable)
        *a.docTable = c.code;
    for (int i = 0; i < a->columnCount(); ++i)
        a->setAt(i, fullValue(a->column(i), i));
    ASSERT_EQ(a.generate(), QStringLiteral("0"));

    SqlBatch batch;
    batch.add(a->zReturnSQL);
    ASSERT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();

    const QString table = a.table();
    TillQuery q(QStringLiteral("SELECT * FROM ") + table, {});
    ASSERT_TRUE(q.first()) << table.toStdString() << q.error().toStdString();
    EXPECT_GT(q.toInt64(QStringLiteral("RecID")), 0);
    for (int i = 0; i < a->columnCount(); ++i) {
        const DocColumn& col = a->column(i);
        const QString name = QString::fromLatin1(col.name);
        const QVariant read = q.value(name);
        const QVariant want = storedValue(col, fullValue(col, i));
        switch (col.kind) {
        case ColKind::Num:
            EXPECT_EQ(read.typeId(), QMetaType::Double) << table.toStdString() << "." << col.name;
            EXPECT_EQ(read.toDouble(), want.toDouble()) << table.toStdString() << "." << col.name;
            break;
        case ColKind::Int:
            // Both integer widths pass, but a double or a text fails even when it would convert to
            // the same number.
            EXPECT_TRUE(read.typeId() == QMetaType::Int || read.typeId() == QMetaType::LongLong)
                << table.toStdString() << "." << col.name << " read as " << read.typeName();
            EXPECT_EQ(read.toLongLong(), want.toLongLong()) << table.toStdString() << "." << col.name;
            break;
        default:
            EXPECT_EQ(read.typeId(), QMetaType::QString) << table.toStdString() << "." << col.name;
            EXPECT_EQ(read.toString(), want.toString()) << table.toStdString() << "." << col.name;
        }
    }
    if (table == QLatin1String("TempPayments")) {
        // fullValue gives integer columns -100000 or lower, so a 0 here cannot be a value the loop
        // supplied.
        EXPECT_EQ(q.toInt(QStringLiteral("NoOfBox")), 0);
    }
    EXPECT_FALSE(q.next());
}

// The codes differ by kind: IMP is tried for headers alone and PLB for lines alone, while both
// payment kinds take two codes. That makes 5 headers, 5 lines, 4 payments and 1 voucher, 15 cases;
// the voucher has an empty code.
std::vector<RoundTripCase> roundTripCases()
{
    std::vector<RoundTripCase> cases;
    for (const char* code : {"DOC", "ORD", "TMP", "PRK", "IMP"})
        cases.push_back({RecordKind::Header, QString::fromLatin1(code)});
    for (const char* code : {"DOC", "ORD", "TMP", "PRK", "PLB"})
        cases.push_back({RecordKind::Line, QString::fromLatin1(code)});
    for (const char* code : {"DOC", "TMP"}) {
        cases.push_back({RecordKind::Payment, QString::fromLatin1(code)});
        cases.push_back({RecordKind::BillPayment, QString::fromLatin1(code)});
    }
    cases.push_back({RecordKind::Voucher, QString()});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryTable, RecordRoundTrip, ::testing::ValuesIn(roundTripCases()), [](const auto& info) {
    return std::string(kindName(info.param.kind)) + (info.param.code.isEmpty() ? "" : "_") +
           info.param.code.toStdString();
});

// ---- stored document numbers ----

class StoredHeaders : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        // These match the company and branch the duplicate test stores under. The call to
        // su_Check_DuplicateDocNo passes a type and a number and names neither of them.
        Glob().SessionCO = QStringLiteral("01");
        Glob().DebtorBranch = QStringLiteral("001");
    }
    static void fill(TDocHeader& h, const QString& table, const QString& branch, const QString& txTp,
                     const QString& docNo)
    {
        h.Prepare();
        h.zDocTable = table;
        h.set(DocHeaderCol::CO, "01");
        h.set(DocHeaderCol::Branch, branch);
        h.set(DocHeaderCol::Tillno, "03");
        h.set(DocHeaderCol::TxTp, txTp);
        h.set(DocHeaderCol::DocNo, docNo);
    }
    void store(const QString& table, const QString& branch, const QString& txTp, const QString& docNo)
    {
        TDocHeader h(db());
        fill(h, table, branch, txTp, docNo);
        ASSERT_EQ(h.GenerateSQL(), QStringLiteral("0"));
        SqlBatch b;
        b.add(h.zReturnSQL);
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    // Returns a value, so it uses EXPECT: GoogleTest's ASSERT needs a function returning void.
    static SqlStatement line(const QString& docNo)
    {
        TDocDetails l;
        l.Prepare();
        for (const char* c : {"CO", "Branch", "TxTp", "Account"})
            EXPECT_TRUE(l.setByName(QString::fromLatin1(c), QStringLiteral("X")));
        l.set(DocLineCol::DocNo, docNo);
        EXPECT_EQ(l.GenerateSQL(), QStringLiteral("0"));
        return l.zReturnSQL;
    }
};

TEST_F(StoredHeaders, AStoredNumberIsRefusedWith98AndNothingIsBuilt)
{
    store(QStringLiteral("DOC"), QStringLiteral("001"), QStringLiteral("POSCSH"), QStringLiteral("031523"));
    TDocHeader h(db());
    fill(h, QStringLiteral("DOC"), QStringLiteral("001"), QStringLiteral("POSCSH"), QStringLiteral("031523"));
    EXPECT_EQ(h.GenerateSQL(), QStringLiteral("98 - Duplicate Document Found. Doc.No : 031523  [POSCSH]"));
    EXPECT_EQ(h.zErrorCode, QStringLiteral("98"));
    EXPECT_TRUE(h.zReturnSQL.sql().isEmpty());

    // The numbering sees the document the record stored.
    bool isFree = true;
    ASSERT_TRUE(su_Check_DuplicateDocNo(QStringLiteral("POSCSH"), QStringLiteral("031523"), isFree));
    EXPECT_FALSE(isFree);
}

// Each case departs from the stored header in one thing: branch 002, type POSCSR, number 031524 or
// the TMP table. Nothing is executed in the loop, so no case can collide with an earlier one.
TEST_F(StoredHeaders, TheCheckComparesCompanyBranchTypeAndNumberOnly)
{
    store(QStringLiteral("DOC"), QStringLiteral("001"), QStringLiteral("POSCSH"), QStringLiteral("031523"));
    struct Case {
        const char* table;
        const char* branch;
        const char* txTp;
        const char* docNo;
        const char* expected;
    };
    for (const Case& c : {Case{"DOC", "002", "POSCSH", "031523", "0"}, Case{"DOC", "001", "POSCSR", "031523", "0"},
                          Case{"DOC", "001", "POSCSH", "031524", "0"}, Case{"TMP", "001", "POSCSH", "031523", "0"}}) {
        TDocHeader h(db());
        fill(h, QString::fromLatin1(c.table), QString::fromLatin1(c.branch), QString::fromLatin1(c.txTp),
             QString::fromLatin1(c.docNo));
        EXPECT_EQ(h.GenerateSQL(), QString::fromLatin1(c.expected)) << c.table << c.branch << c.txTp << c.docNo;
    }
}

// With zCheckDups at N the generation passes, leaving the database to refuse the batch. The count
// of 1 shows that the first header survived.
TEST_F(StoredHeaders, TheKeyRefusesAStoredNumberTheCheckWasToldToSkip)
{
    store(QStringLiteral("DOC"), QStringLiteral("001"), QStringLiteral("POSCSH"), QStringLiteral("031523"));
    TDocHeader h(db());
    fill(h, QStringLiteral("DOC"), QStringLiteral("001"), QStringLiteral("POSCSH"), QStringLiteral("031523"));
    h.zCheckDups = QStringLiteral("N");
    ASSERT_EQ(h.GenerateSQL(), QStringLiteral("0"));
    SqlBatch b;
    b.add(h.zReturnSQL);
    EXPECT_FALSE(db().til_ExecSQL(b, false));
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
}

// Both headers pass generation because neither is stored. The batch then fails on its third
// statement, and the header and line before it must be undone as well. The differing Name shows
// that the shared key is enough for the refusal; the rows need not be identical.
TEST_F(StoredHeaders, TwoHeadersWithOneKeyInOneBatchLeaveNothing)
{
    for (const char* table : {"DOC", "TMP"}) {
        TDocHeader first(db());
        TDocHeader second(db());
        fill(first, QString::fromLatin1(table), QStringLiteral("001"), QStringLiteral("POSCSH"),
             QStringLiteral("031523"));
        fill(second, QString::fromLatin1(table), QStringLiteral("001"), QStringLiteral("POSCSH"),
             QStringLiteral("031523"));
        second.set(DocHeaderCol::Name, "another till");
        ASSERT_EQ(first.GenerateSQL(), QStringLiteral("0"));
        ASSERT_EQ(second.GenerateSQL(), QStringLiteral("0")) << "neither is stored yet";
        SqlBatch b;
        b.add(first.zReturnSQL);
        b.add(line(QStringLiteral("031523")));
        b.add(second.zReturnSQL);
        EXPECT_FALSE(db().til_ExecSQL(b, false)) << table;
        EXPECT_EQ(count(TDocHeader::tableFor(QString::fromLatin1(table))), 0) << table;
        EXPECT_EQ(count(QStringLiteral("DOCDetails")), 0) << table;
    }
}

// In the previous test one till using a number twice in TMP is refused. Here just Tillno differs,
// 03 against 04, and both rows commit.
TEST_F(StoredHeaders, OpenDocumentsOfTwoTillsShareANumberButATillHasOne)
{
    TDocHeader a(db());
    TDocHeader b(db());
    fill(a, QStringLiteral("TMP"), QStringLiteral("001"), QStringLiteral("POSCSH"), QStringLiteral("-9999999"));
    fill(b, QStringLiteral("TMP"), QStringLiteral("001"), QStringLiteral("POSCSH"), QStringLiteral("-9999999"));
    b.set(DocHeaderCol::Tillno, "04");
    ASSERT_EQ(a.GenerateSQL(), QStringLiteral("0"));
    ASSERT_EQ(b.GenerateSQL(), QStringLiteral("0"));
    SqlBatch batch;
    batch.add(a.zReturnSQL);
    batch.add(b.zReturnSQL);
    EXPECT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 2);
}

// The two CA payments agree in the fields set here except the amount, 10.0 and 15.5, and both must
// be stored. A unique key over the shared fields would break this.
TEST_F(StoredHeaders, ADocumentMayHoldSeveralTendersOfOneKind)
{
    for (const char* code : {"DOC", "TMP"}) {
        SqlBatch b;
        for (double amount : {10.0, 15.5}) {
            TDocPayments p;
            p.Prepare();
            p.zDocTable = QString::fromLatin1(code);
            for (const char* c : {"CO", "Branch", "TxTp", "TillNo", "DocNo"})
                EXPECT_TRUE(p.setByName(QString::fromLatin1(c), QStringLiteral("X")));
            p.set(DocPaymentCol::PayCode, "CA");
            p.set(DocPaymentCol::Amount, amount);
            ASSERT_EQ(p.GenerateSQL(), QStringLiteral("0"));
            b.add(p.zReturnSQL);
        }
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
        EXPECT_EQ(count(TDocPayments::tableFor(QString::fromLatin1(code))), 2);
    }
}

} // namespace
