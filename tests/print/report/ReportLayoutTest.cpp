// Layouts that are not of the till's format, and expressions that do not parse, are refused
// with one message naming the reason and the place.
#include "print/report/ReportEngine.h"
#include "support/TillTestEnv.h"

using namespace till;

namespace {

// One refused layout. The reason is matched with contains, so it can be a fragment that leaves out
// the place. The name becomes the test's suffix, and GoogleTest accepts only letters, digits and
// underscores there and needs each one to be different.
struct BadLayout {
    const char* name;
    QByteArray json;
    const char* reason; // a part of the message
};

// The bands array is left open here and withBands closes it, so a case writes just its band, and
// that band is always bands[0] in the message. The J delimiter is needed because some cases hold
// )" inside the JSON, as in "Foo(1)", which would end a plain raw string early.
const QByteArray kHead = R"J({"format": "BrevantReportLayout", "version": 1, "bands": [)J";
QByteArray withBands(const char* bands) { return kHead + bands + "]}"; }

class BadLayoutTest : public ::testing::TestWithParam<BadLayout> {};

// The last check matters where part of the layout is good. In UnknownElement the detail band
// itself is valid and only its element is refused, yet no band may be left in the caller's layout.
TEST_P(BadLayoutTest, IsRefusedWithItsReasonAndPlace)
{
    ReportLayout layout;
    QString error;
    EXPECT_FALSE(rep_ReadLayout(GetParam().json, layout, error));
    EXPECT_TRUE(error.contains(QLatin1String(GetParam().reason))) << error.toStdString();
    EXPECT_TRUE(layout.bands.empty());
}

// Columns in the messages count from 1: in "1 + * 2" the star is the fifth character, hence column
// 5. The Oversized case is all spaces, which is not JSON either, so its expected reason also fixes
// that the size is reported ahead of the syntax. Unknown functions, wrong argument counts and
// unknown pipelines are refused while reading, before there is any data.
INSTANTIATE_TEST_SUITE_P(
    Layouts, BadLayoutTest,
    ::testing::Values(
        BadLayout{"NotJson", "{ not json", "layout: not JSON"},
        BadLayout{"OldEngineStream", QByteArrayLiteral("TPF0\x0bTppReport\x07ppReport1"), "layout: not JSON"},
        BadLayout{"UnknownFormat", R"J({"format": "Other", "version": 1, "bands": []})J",
                  "format: \"Other\" is not a layout"},
        BadLayout{"UnknownVersion", R"J({"format": "BrevantReportLayout", "version": 7, "bands": []})J",
                  "version: version 7 is not known"},
        BadLayout{"UnknownBand", withBands(R"J({"type": "summary"})J"), "bands[0]: unknown band \"summary\""},
        BadLayout{"UnknownElement",
                  withBands(R"J({"type": "detail", "pipeline": "SQL01", "elements": [{"type": "chart"}]})J"),
                  "bands[0] (detail).elements[0]: unknown element \"chart\""},
        BadLayout{"UnknownProperty", withBands(R"J({"type": "detail", "pipeline": "SQL01", "colour": "red"})J"),
                  "bands[0] (detail): unknown property \"colour\""},
        BadLayout{
            "BadExpression",
            withBands(
                R"J({"type": "detail", "pipeline": "SQL01", "elements": [{"type": "expression", "expression": "1 + * 2"}]})J"),
            "bands[0] (detail).elements[0] (expression) expression \"1 + * 2\": column 5: a value expected"},
        BadLayout{
            "UnknownFunction",
            withBands(
                R"J({"type": "detail", "pipeline": "SQL01", "elements": [{"type": "expression", "expression": "Foo(1)"}]})J"),
            "column 1: unknown function \"Foo\""},
        BadLayout{
            "WrongArgumentCount",
            withBands(
                R"J({"type": "detail", "pipeline": "SQL01", "elements": [{"type": "expression", "expression": "AmtInWords()"}]})J"),
            "AmtInWords takes 1 argument(s), 0 given"},
        BadLayout{
            "UnknownPipeline",
            withBands(
                R"J({"type": "detail", "pipeline": "SQL01", "elements": [{"type": "expression", "expression": "SQL09.X"}]})J"),
            "unknown pipeline \"SQL09\""},
        BadLayout{"DetailWithoutPipeline", withBands(R"J({"type": "detail"})J"),
                  "\"pipeline\" must name SQL01 to SQL05"},
        BadLayout{"BandTallerThanPage", withBands(R"J({"type": "detail", "pipeline": "SQL01", "height": 500})J"),
                  "taller than the page"},
        BadLayout{
            "NegativeSize",
            withBands(R"J({"type": "detail", "pipeline": "SQL01", "elements": [{"type": "text", "width": -3}]})J"),
            "\"width\" must lie between"},
        BadLayout{"Oversized", QByteArray(kMaxLayoutBytes + 1, ' '), "past the largest layout"},
        BadLayout{
            "UnknownSymbology",
            withBands(
                R"J({"type": "detail", "pipeline": "SQL01", "elements": [{"type": "barcode", "expression": "'1'", "symbology": "morse"}]})J"),
            "unknown symbology \"morse\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Reading accepts both references because SQL01 and SQL02 are known pipeline names. Whether they
// have a statement and the named column shows only in prepare, once the pipelines are set.
TEST(ReportLayout, MissingPipelineOrFieldIsFoundBeforeAnythingPrints)
{
    ReportLayout layout;
    QString error;
    ASSERT_TRUE(rep_ReadLayout(withBands(R"J({"type": "detail", "pipeline": "SQL01", "elements": [
        {"type": "field", "field": "SQL01.DocNo"}, {"type": "expression", "expression": "SQL02.Total"}]})J"),
                               layout, error))
        << error.toStdString();
    {
        // Each block builds its own engine from the one layout, so no pipeline set in the first
        // carries over to the second.
        ReportEngine engine(layout);
        ReportPipeline p;
        p.name = QStringLiteral("SQL01");
        // DocNo in the layout has to match DOCNO here. If case counted, the error would name
        // elements[0] and not the missing SQL02 of elements[1].
        p.columns = {QStringLiteral("DOCNO")}; // PostgreSQL reports names in its own case
        engine.setPipeline(p);
        EXPECT_FALSE(engine.prepare(error));
        EXPECT_EQ(error.toStdString(), "bands[0] (detail).elements[1] (expression): pipeline SQL02 has no statement");
        // A failed prepare leaves no pages that could be shown or printed.
        EXPECT_EQ(engine.pageCount(), 0);
    }
    {
        // Now both pipelines are there and SQL02.Total resolves, so the only thing left to refuse
        // is DocNo, which SQL01 does not return.
        ReportEngine engine(layout);
        ReportPipeline p1, p2;
        p1.name = QStringLiteral("SQL01");
        p1.columns = {QStringLiteral("Account")};
        p2.name = QStringLiteral("SQL02");
        p2.columns = {QStringLiteral("Total")};
        engine.setPipeline(p1);
        engine.setPipeline(p2);
        EXPECT_FALSE(engine.prepare(error));
        EXPECT_EQ(error.toStdString(), "bands[0] (detail).elements[0] (field): SQL01.DocNo is not a column of SQL01");
    }
}

// The round trip is compared as written bytes, which covers each property the writer puts out
// without comparing the structures member by member.
TEST(ReportLayout, WrittenLayoutReadsBackTheSame)
{
    const ReportLayout built = rep_BuiltInLayout({QStringLiteral("DocNo"), QStringLiteral("Line Total")});
    const QByteArray json = rep_WriteLayout(built);
    ReportLayout again;
    QString error;
    ASSERT_TRUE(rep_ReadLayout(json, again, error)) << error.toStdString();
    EXPECT_EQ(rep_WriteLayout(again), json);
    ASSERT_EQ(again.bands.size(), 3u);
    // A column name with a space has to go in square brackets to parse as one reference. The
    // built-in layout adds them itself: "Line Total" comes back as SQL01.[Line Total].
    EXPECT_EQ(again.bands[1].elements[1].text, QStringLiteral("SQL01.[Line Total]"));
}

// The expected value is compared as text, so the number type the evaluator returns need not be the
// one written here.
struct ExprCase {
    const char* text;
    QVariant expected;
};

// Stands in for report data. Each lookup succeeds, so a failed evaluation comes from the
// expression and not from a missing name.
class NoData : public ExprContext {
public:
    bool field(const QString&, const QString& column, QVariant& out, QString&) override
    {
        // The pipeline name is ignored: Amount is 12.5 in any pipeline and every other column is
        // O'Brien, whose quote tests the doubled quote in a literal.
        out = column == QLatin1String("Amount") ? QVariant(12.5) : QVariant(QStringLiteral("O'Brien"));
        return true;
    }
    bool variable(const QString& name, QVariant& out) override
    {
        // PageNo is 2 and any other variable is 5, which gives "Page 2 of 5" for PageNo and
        // PageCount.
        out = name == QLatin1String("PageNo") ? 2 : 5;
        return true;
    }
    bool aggregate(const ExprNode&, QVariant& out, QString&) override
    {
        out = 0;
        return true;
    }
};

class ExpressionTest : public ::testing::TestWithParam<ExprCase> {};
TEST_P(ExpressionTest, Evaluates)
{
    QString error;
    auto e = ReportExpression::parse(QString::fromUtf8(GetParam().text), error);
    // Parsing gives a null result on failure, so the test must stop here before e is used.
    ASSERT_TRUE(e) << error.toStdString();
    NoData ctx;
    QVariant v;
    ASSERT_TRUE(e->evaluate(ctx, v, error)) << error.toStdString();
    // Both sides go through rep_ToText, so 7 and 7.0 are compared by how they would read on paper.
    EXPECT_EQ(rep_ToText(v), rep_ToText(GetParam().expected)) << GetParam().text;
}
// The first two cases fix precedence: 1 + 2 * 3 is 7, and only the brackets make it 9. Joining the
// number 1 to text gives "ab1", with no decimals. '10' equals 10 across types, while 'abc' and
// 'ABC' differ, so text comparison keeps case. A function without arguments may be written with or
// without brackets. The space at the end of "ONE RANDS ONLY " is part of the expected result.
INSTANTIATE_TEST_SUITE_P(
    Expressions, ExpressionTest,
    ::testing::Values(ExprCase{"1 + 2 * 3", 7.0}, ExprCase{"(1 + 2) * 3", 9.0},
                      ExprCase{"'a' & 'b' & 1", QStringLiteral("ab1")}, ExprCase{"'It''s'", QStringLiteral("It's")},
                      ExprCase{"SQL01.Amount * 2", 25.0}, ExprCase{"SQL01.Name = 'O''Brien'", true},
                      ExprCase{"SQL01.Amount > 12 and not (1 = 2)", true}, ExprCase{"1 > 2 or 3 <= 3", true},
                      ExprCase{"-SQL01.Amount", -12.5},
                      ExprCase{"'Page ' & PageNo & ' of ' & PageCount", QStringLiteral("Page 2 of 5")},
                      ExprCase{"If(SQL01.Amount > 100, 'big', 'small')", QStringLiteral("small")},
                      ExprCase{"'10' = 10", true}, ExprCase{"'abc' <> 'ABC'", true},
                      ExprCase{"GetLblType", QStringLiteral("NORMAL")},
                      ExprCase{"GetLblType()", QStringLiteral("NORMAL")},
                      ExprCase{"AmtInWords('1')", QStringLiteral("ONE RANDS ONLY ")}));

// The divisor is only found to be zero when 2 - 2 is worked out, so parsing succeeds and
// evaluation fails. Column 3 is the place of the division sign.
TEST(ReportExpression, DivisionByZeroIsAnErrorNotAValue)
{
    QString error;
    auto e = ReportExpression::parse(QStringLiteral("1 / (2 - 2)"), error);
    ASSERT_TRUE(e);
    NoData ctx;
    QVariant v;
    EXPECT_FALSE(e->evaluate(ctx, v, error));
    EXPECT_EQ(error.toStdString(), "column 3: division by zero");
}

} // namespace
