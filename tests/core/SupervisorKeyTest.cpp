#include "AuthTestEnv.h"

#include "core/SupervisorKey.h"
#include "core/SysFuncGen.h"

using namespace till;
using namespace till::test;

namespace {

class SupervisorKey : public AuthTest {};

TEST_F(SupervisorKey, TodaysKeyNamesItsUser)
{
    const QString key = st_Generate_SupervisorKey(QStringLiteral("0102"), Clock::today());
    ASSERT_EQ(key.size(), 12);
    EXPECT_TRUE(sfg_IsDigits(key));
    Glob().DocBufStr[5] = QStringLiteral("stale");
    ASSERT_TRUE(st_Decode_SupervisorKey(key)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("SUPER1"));
    EXPECT_EQ(Glob().DocBufStr[1], QStringLiteral("0102"));
    EXPECT_TRUE(Glob().DocBufStr[5].isEmpty()); // the buffers start afresh
    EXPECT_TRUE(Glob().LastErrorText.isEmpty());
}

TEST_F(SupervisorKey, ValidOnItsOwnDayAcrossTheCentury)
{
    for (const QDate& day : {QDate(2000, 1, 1), QDate(2028, 2, 29), QDate(2026, 12, 31), QDate(2099, 12, 31)}) {
        Clock::setFixed(QDateTime(day, QTime(23, 59)));
        EXPECT_TRUE(st_Decode_SupervisorKey(st_Generate_SupervisorKey(QStringLiteral("0102"), day)))
            << day.toString().toStdString();
    }
}

struct RefusedKey {
    const char* name;
    std::function<QString()> key;
    const char* reason;
};

class RefusedKeys : public SupervisorKey, public ::testing::WithParamInterface<RefusedKey> {};

TEST_P(RefusedKeys, WithTheReason)
{
    const QString key = GetParam().key();
    EXPECT_FALSE(st_Decode_SupervisorKey(key)) << key.toStdString();
    EXPECT_EQ(Glob().LastErrorText, QString::fromUtf8(GetParam().reason));
    EXPECT_TRUE(Glob().DocBufStr[0].isEmpty());
}

QString todays(const char* id) { return st_Generate_SupervisorKey(QString::fromLatin1(id), Clock::today()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedKeys,
    ::testing::Values(
        RefusedKey{"Yesterday",
                   [] { return st_Generate_SupervisorKey(QStringLiteral("0102"), Clock::today().addDays(-1)); },
                   "This KEY is INVALID (NOT CURRENT)"},
        RefusedKey{"Tomorrow",
                   [] { return st_Generate_SupervisorKey(QStringLiteral("0102"), Clock::today().addDays(1)); },
                   "This KEY is INVALID (NOT CURRENT)"},
        RefusedKey{"Blank", [] { return QStringLiteral("   "); }, ""},
        RefusedKey{"Short", [] { return todays("0102").left(11); }, "The Supervisor Card Number Scanned is INVALID"},
        RefusedKey{"Letters", [] { return QStringLiteral("01A2B3C4D5E6"); },
                   "The Supervisor Card Number Scanned is INVALID"},
        RefusedKey{"OtherSite",
                   [] {
                       Glob().SupervisorKeySecret = QStringLiteral("another-site");
                       const QString k = todays("0102");
                       Glob().SupervisorKeySecret = QStringLiteral("test-site-secret");
                       return k;
                   },
                   "The Supervisor Card Number Scanned is INVALID"},
        RefusedKey{"UnknownUser", [] { return todays("0999"); }, "User ID: \"0999\" - NOT FOUND on User Profile"},
        RefusedKey{"NoSecret",
                   [] {
                       const QString k = todays("0102");
                       Glob().SupervisorKeySecret.clear();
                       return k;
                   },
                   "Supervisor keys cannot be checked: no supervisor key secret is set up on this till."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SupervisorKey, NoOneDigitChangeMakesAnotherValidKey)
{
    const QString key = todays("0102");
    int refused = 0;
    for (int pos = 0; pos < 12; ++pos)
        for (char d = '0'; d <= '9'; ++d) {
            if (key.at(pos) == QLatin1Char(d))
                continue;
            QString forged = key;
            forged[pos] = QLatin1Char(d);
            if (!st_Decode_SupervisorKey(forged))
                ++refused;
        }
    // A changed date is not today's, a changed check digit no longer matches, and a changed
    // user id would need the site secret to carry matching check digits.
    EXPECT_EQ(refused, 12 * 9);
}

TEST_F(SupervisorKey, KeyNeedsAFourDigitIdAndADateOfTheCentury)
{
    EXPECT_TRUE(st_Generate_SupervisorKey(QStringLiteral("AB12"), Clock::today()).isEmpty());
    EXPECT_TRUE(st_Generate_SupervisorKey(QStringLiteral("102"), Clock::today()).isEmpty());
    EXPECT_TRUE(st_Generate_SupervisorKey(QStringLiteral("0102"), QDate(2100, 1, 1)).isEmpty());
    EXPECT_FALSE(Glob().LastErrorText.isEmpty());
    Glob().SupervisorKeySecret.clear();
    EXPECT_TRUE(st_Generate_SupervisorKey(QStringLiteral("0102"), Clock::today()).isEmpty());
    EXPECT_EQ(Glob().LastErrorText, kKeyNoSecret);
}

TEST_F(SupervisorKey, UserReadFailureIsShown)
{
    const QString key = todays("0102");
    exec(QStringLiteral("DROP TABLE SysUser"));
    EXPECT_FALSE(st_Decode_SupervisorKey(key));
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("999999"));
    EXPECT_TRUE(d->message.startsWith(QStringLiteral("\nSQL Error reading object \"SysUser\": ")));
    EXPECT_EQ(d->program, QStringLiteral("SysTempFiles"));
    EXPECT_EQ(d->routine, QStringLiteral("st_Decode_SupervisorKey"));
}

} // namespace
