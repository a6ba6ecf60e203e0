// Two till processes completing sales at once on one database: every stored sale is whole,
// whichever till empties its working rows while the other stores its sale.
#include "SaleTestEnv.h"
#include "support/BesideTest.h"

#include <QProcess>
#include <QRandomGenerator>

using namespace till;
using namespace till::test;

namespace {

// One pairing of the two processes. The flag is set by hand and not worked out from the numbers,
// so it has to agree with them: true for 03 and 04, false for 03 twice. It picks both how the
// children are started and which checks follow.
struct TwoTillsCase {
    const char* name;
    const char* firstTill;
    const char* secondTill;
    // Tills of their own lose nothing to each other: every sale is stored, whole.
    bool ownTills;
};

// GoogleTest finds this by argument lookup; without it a failing case would be shown as the raw
// bytes of the struct.
void PrintTo(const TwoTillsCase& c, std::ostream* os) { *os << c.name; }

class TwoTillsOnOneDatabase : public SaleTest, public ::testing::WithParamInterface<TwoTillsCase> {
protected:
    // The child reads its arguments by place, so their order here is a contract with that program.
    // SQLite has no server, port or user, and a dash holds each of those places so that the
    // folder, seed, count and till do not move up. The SQLite database is a path, joined from the
    // program folder and the file name with no separator added.
    QStringList childArguments(const QString& till, quint32 seed, int sales, bool keepGoing) const
    {
        const TillDbSettings& s = Glob().TillDb;
        const bool pg = testOnPostgres();
        QStringList a{pg ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"),
                      pg ? s.Database : Glob().AppPath + s.Database,
                      pg ? s.Server : QStringLiteral("-"),
                      pg ? s.Port : QStringLiteral("-"),
                      pg ? s.UserName : QStringLiteral("-"),
                      programFolder() + QStringLiteral("SQL"),
                      QString::number(seed),
                      QString::number(sales),
                      till};
        // Passed only when both processes share a till number, where refused sales are expected
        // and must not end the run.
        if (keepGoing)
            a << QStringLiteral("keepgoing");
        return a;
    }
};

TEST_P(TwoTillsOnOneDatabase, EveryStoredSaleHoldsAllItsLines)
{
    const TwoTillsCase& c = GetParam();
    // Till 03 is not added here; any other second till needs its own master row before its process
    // starts.
    if (QLatin1String(c.secondTill) != QLatin1String("03"))
        exec(QStringLiteral("INSERT INTO POSTillMaster (CO, Branch, TillNo, Status, CashupNo) VALUES (?, ?, ?, ?, ?)"),
             {QStringLiteral("01"), QStringLiteral("001"), QLatin1String(c.secondTill), QStringLiteral("O"), 7});
    // A new seed each run varies the interleaving, and the trace prints it with any failure so the
    // run can be repeated. The second process gets the seed plus one, so the two never receive the
    // same number, even when the addition wraps to zero.
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE("seed " + std::to_string(seed));
    const int sales = 25;
    QProcess first;
    QProcess second;
    // Both processes are started before either is waited for; waiting in between would run the
    // sales one after the other and test nothing shared.
    first.start(till::test::sfgt_BesideTest(QStringLiteral(TILL_COMPLETION_LOOP)),
                childArguments(QLatin1String(c.firstTill), seed, sales, !c.ownTills));
    second.start(till::test::sfgt_BesideTest(QStringLiteral(TILL_COMPLETION_LOOP)),
                 childArguments(QLatin1String(c.secondTill), seed + 1, sales, !c.ownTills));
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(second.waitForStarted(10000));
    // The waits follow one another, so the second till has three minutes counted from the end of
    // the first.
    ASSERT_TRUE(first.waitForFinished(180000));
    ASSERT_TRUE(second.waitForFinished(180000));
    const QByteArray firstOut = first.readAllStandardOutput();
    const QByteArray secondOut = second.readAllStandardOutput();
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    // The children report one marker per sale on standard output, and the two outputs are added
    // together. With tills of their own that must give 50 done; with a shared number only done
    // plus refused is fixed at 50, since the split depends on timing.
    const int done = int(firstOut.count("done ") + secondOut.count("done "));
    const int refused = int(firstOut.count("refused") + secondOut.count("refused"));

    // A refused sale may leave no header behind, and a finished one must leave exactly one.
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), done);
    // Document numbers must be unique across both tills, also because the queries below match
    // lines and payments to headers by that number alone.
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM DOCHeader GROUP BY DocNo HAVING COUNT(*) > 1")), QStringList());
    // Every stored header with every line it counts.
    EXPECT_EQ(column(QStringLiteral("SELECT h.DocNo FROM DOCHeader h WHERE h.DetailLines = 0 OR h.DetailLines <> "
                                    "(SELECT COUNT(*) FROM DOCDetails d WHERE d.DocNo = h.DocNo)")),
              QStringList());
    if (c.ownTills) {
        EXPECT_EQ(done, 2 * sales);
        EXPECT_EQ(refused, 0);
        // Its two payments, making up its total.
        EXPECT_EQ(column(QStringLiteral(
                      "SELECT h.DocNo FROM DOCHeader h WHERE "
                      "(SELECT COUNT(*) FROM DOCPayments p WHERE p.DocNo = h.DocNo) <> 2 OR "
                      "ABS(h.TotalIncl - (SELECT SUM(p.Amount) FROM DOCPayments p WHERE p.DocNo = h.DocNo)) > 0.001")),
                  QStringList());
        // Each till stored its own sales and left no working rows behind.
        for (const char* till : {c.firstTill, c.secondTill})
            EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TillNo = ?"), {QLatin1String(till)}),
                      sales)
                << till;
        // Checked only for tills of their own, where every sale completes and so must have cleared
        // its working rows.
        for (const char* table : {"TempHeader", "TempDetails", "TempPayments"})
            EXPECT_EQ(count(QLatin1String(table)), 0) << table;
    } else {
        // One till number in two processes: each start empties the other's sale, whose
        // completion is then refused whole.
        EXPECT_EQ(done + refused, 2 * sales);
    }
}

INSTANTIATE_TEST_SUITE_P(Tills, TwoTillsOnOneDatabase,
                         ::testing::Values(TwoTillsCase{"TillsOfTheirOwn", "03", "04", true},
                                           TwoTillsCase{"OneTillTwice", "03", "03", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
