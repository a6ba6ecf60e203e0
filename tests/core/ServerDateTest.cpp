/*
 * Checks the database server's date and the ISO timestamp built from it against the machine's
 * Clock. The timestamp takes its day from the server and its time and offset from the Clock. When
 * the days differ, a dialog warns but the timestamp is still returned, whereas a failed read gives
 * empty text.
 */
#include "core/Clock.h"
#include "core/SysFuncGen.h"
#include "support/TillTestEnv.h"

#include <QRegularExpression>

using namespace till;
using namespace till::test;

namespace {
class ServerDate : public TillDbTest {};

// The local clock's offset as the ISO text writes it.
QString offsetText(const QDateTime& at)
{
    // An offset of 19800 seconds gives 5 hours and 1800 seconds over, so "+05:30". The sign is
    // written apart and the parts computed from the absolute value, so -12600 gives "-03:30".
    const int s = at.offsetFromUtc();
    if (s == 0)
        return QStringLiteral("Z");
    return QStringLiteral("%1%2:%3")
        .arg(s < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(std::abs(s) / 3600, 2, 10, QLatin1Char('0'))
        .arg(std::abs(s) % 3600 / 60, 2, 10, QLatin1Char('0'));
}
} // namespace

TEST_F(ServerDate, IsTheDatabaseServersDateInTheTillFormat)
{
    // Read on both sides of the call, so a midnight in between does not fail the test.
    const QString before = sfg_DateText(QDate::currentDate());
    const QString server = sfg_GetServerDate(db());
    const QString after = sfg_DateText(QDate::currentDate());
    EXPECT_TRUE(server == before || server == after) << server.toStdString();
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(ServerDate, TimestampUsesOneClockReadingAndTheTrueOffset)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Fixed to today, so no difference is reported, and without milliseconds, which the ISO text
    // does not show.
    Clock::setFixed(QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second())));
    const QString iso = sfg_ServerTimestampIso(db());
    if (sfg_DateText(QDate::currentDate()) != sfg_DateText(now.date()))
        GTEST_SKIP() << "midnight passed during the test";
    EXPECT_EQ(iso, Clock::now().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + offsetText(Clock::now()));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(ServerDate, AMachineDateOffTheServersIsWarnedAbout)
{
    Clock::setFixed(QDateTime(QDate(2020, 1, 1), QTime(12, 0, 0)));
    // The till's date uses slashes where the ISO text has dashes.
    const QString server = sfg_GetServerDate(db()).replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString iso = sfg_ServerTimestampIso(db());
    const QString offset = offsetText(Clock::now());
    EXPECT_EQ(iso, server + QStringLiteral("T12:00:00") + offset);
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(
        sfg_DialogLog().at(0).message,
        QStringLiteral("\nMachine DateTime Differs from Database DateTime\r\nMachine DateTime  : 2020-01-01T12:00:00") +
            offset + QStringLiteral("\r\nDatabase DateTime : ") + iso);
}

TEST_F(ServerDate, AFailedReadShowsTheErrorAndAnswersEmpty)
{
    db().CloseDB_TIL();
    EXPECT_EQ(sfg_GetServerDate(db()), QString());
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    const ShownDialog& d = sfg_DialogLog().last();
    EXPECT_EQ(d.code, QStringLiteral("SysFuncGlobal"));
    EXPECT_TRUE(d.message.contains(QStringLiteral("Error reading Server Date\r"))) << d.message.toStdString();
    EXPECT_EQ(d.routine, QStringLiteral("sfg_GetServerDate"));
    // Without a server date no timestamp may be made up from the machine's.
    EXPECT_EQ(sfg_ServerTimestampIso(db()), QString());
}
