/*
 * Runs the fingerprint log-in against a simulated reader for both device codes and checks who gets
 * logged in, what the user is told and whether the password screen follows. The log-in tests
 * script the screens first and then call the log-in, which opens them; the scripted steps place
 * fingers and read the screen while it is open. A template leads to a user through the BioID that
 * SYSBiometricDetl and SysUser share, so tests that need a certain match rewrite those tables. The
 * last part checks the wording for capture quality without any reader.
 */
#include "AuthTestEnv.h"

#include "core/Biometrics.h"
#include "core/screens/WQM999.h"
#include "core/screens/WQM999TB.h"
#include "core/screens/WQM999TC.h"
#include "platform/fingerprint/SimulatedReader.h"

#include <QLabel>

using namespace till;
using namespace till::test;

namespace {

// Fingerprint log-in with the simulated reader of either kind.
class FingerLogIn : public AuthTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        AuthTest::SetUp();
        Glob().BioActive = QStringLiteral("Y");
        // The parameter is the device code: 01 brings up the DP screen and 02 the ZK one, so every
        // test of this suite runs once for each.
        Glob().BioDeviceCode = QString::fromLatin1(GetParam());
    }
    bool isDP() const { return std::string(GetParam()) == "01"; }
    // The cast is unchecked and relies on the screen having been opened with the simulated reader.
    static fp::SimulatedReader& reader(TFingerprintScreen& f) { return *static_cast<fp::SimulatedReader*>(f.reader()); }
    static void place(TFingerprintScreen& f, const QByteArray& finger) { reader(f).place(finger); }
    static QByteArray finger(const char* user) { return demo::demoFinger(QString::fromLatin1(user)); }
    // The fingerprint screen is driven by `drive`; the password screen, if it comes, is cancelled.
    template <class Fn>
    bool logIn(Fn drive)
    {
        // Both screens are scripted beforehand, because sli_LogIn opens them itself and returns
        // only when it is done with them.
        screens.on<TFingerprintScreen>(drive);
        // With the password screen cancelled, a true result can only come from the finger.
        screens.on<TLogInForm>([](TLogInForm& f) { f.btnCancel->click(); });
        return sli_LogIn();
    }
    void templates(std::initializer_list<std::pair<int, QByteArray>> rows)
    {
        // Old rows go first, so the rows given are the only candidates. They are inserted in the
        // order given, which the search tests rely on.
        exec(QStringLiteral("DELETE FROM SYSBiometricDetl"));
        for (const auto& [bioId, data] : rows)
            exec(QStringLiteral("INSERT INTO SYSBiometricDetl (BioID, FPData) VALUES (?, ?)"), {bioId, data});
    }
};

TEST_P(FingerLogIn, MatchedFingerLogsTheUserIn)
{
    EXPECT_TRUE(logIn([&](TFingerprintScreen& f) {
        EXPECT_EQ(f.windowTitle(), isDP() ? QStringLiteral("Brevant Till Module | DP Fingerprint Authentication")
                                          : QStringLiteral("Brevant Software | ZK-Fingerprint Authentication"));
        EXPECT_EQ(f.statusBar()->panelText(2), QStringLiteral("Version : 9.9.9"));
        place(f, finger("CASHIER1"));
        // The match runs within place, so its outcome can be checked on the very next line.
        EXPECT_FALSE(f.isVisible());
    }));
    // A single screen shown means the password screen was not needed.
    EXPECT_EQ(screens.shown.size(), 1);
    EXPECT_EQ(Glob().SessionUserCode, QStringLiteral("CASHIER1"));
    // The match named the user; no stored password was read or replayed.
    EXPECT_TRUE(Glob().LoginPassword.isEmpty());
}

TEST_P(FingerLogIn, NoTemplatesRefuseEveryFinger)
{
    // An empty list just deletes: the table is there but has no rows, which is not a read error.
    templates({});
    QString said;
    QString kind;
    EXPECT_FALSE(logIn([&](TFingerprintScreen& f) {
        place(f, finger("CASHIER1"));
        // Read inside the script, while the fingerprint screen still exists.
        said = status(f.statusBar());
        kind = statusKind();
        EXPECT_TRUE(f.isVisible());
    }));
    if (isDP()) {
        EXPECT_EQ(said, QStringLiteral("NO Biometric Data FOUND"));
        EXPECT_EQ(kind, QStringLiteral("Error"));
    } else {
        EXPECT_NE(kind, QStringLiteral("Error")); // the ZKTeco screen says nothing
    }
    EXPECT_EQ(screens.shown.size(), 2); // the password screen follows
    EXPECT_TRUE(Glob().SessionUserCode.isEmpty());
}

TEST_P(FingerLogIn, FirstMatchingTemplateWins)
{
    // BioID 2 (SUPER1) and 3 (ADMIN) both hold the finger; 2 was enrolled first.
    templates(
        {{1, QByteArray("OTHER")}, {2, QByteArray("SHARED")}, {3, QByteArray("SHARED")}, {4, QByteArray("LAST")}});
    exec(QStringLiteral("UPDATE SysUser SET BioID = ? WHERE UserCode = ?"), {2, QStringLiteral("SUPER1")});
    exec(QStringLiteral("UPDATE SysUser SET BioID = ? WHERE UserCode = ?"), {3, QStringLiteral("ADMIN")});
    int compared = 0;
    EXPECT_TRUE(logIn([&](TFingerprintScreen& f) {
        place(f, QByteArray("SHARED"));
        compared = reader(f).verifyCount();
    }));
    // Template 1 does not match and template 2 does, which ends the search after two comparisons;
    // 3 and 4 are not tried.
    EXPECT_EQ(compared, 2);
    EXPECT_EQ(Glob().SessionUserCode, QStringLiteral("SUPER1"));
}

TEST_P(FingerLogIn, TemplateWithoutAUserStopsTheSearchAndTheCashierTriesAgain)
{
    // BioID 9 belongs to no user, and its row comes before the one of CASHIER1.
    templates({{9, QByteArray("ORPHAN")}, {1, finger("CASHIER1")}});
    exec(QStringLiteral("UPDATE SysUser SET BioID = ? WHERE UserCode = ?"), {1, QStringLiteral("CASHIER1")});
    QString said;
    int compared = 0;
    EXPECT_TRUE(logIn([&](TFingerprintScreen& f) {
        place(f, QByteArray("ORPHAN"));
        said = status(f.statusBar());
        compared = reader(f).verifyCount();
        // A failing ASSERT leaves just this lambda; the second finger is then not placed.
        ASSERT_TRUE(f.isVisible());
        place(f, finger("CASHIER1"));
    }));
    EXPECT_EQ(said, QStringLiteral("User Code NOT FOUND on Database (BioID 9)"));
    // Counted after the first finger alone: ORPHAN matched the first row, and the search did not
    // go on to the row of CASHIER1.
    EXPECT_EQ(compared, 1);
    EXPECT_EQ(Glob().SessionUserCode, QStringLiteral("CASHIER1"));
}

TEST_P(FingerLogIn, UnknownFingerIsNotFound)
{
    QString said;
    EXPECT_FALSE(logIn([&](TFingerprintScreen& f) {
        place(f, QByteArray("NOT-ENROLLED"));
        said = status(f.statusBar());
    }));
    EXPECT_EQ(said, QStringLiteral("No biometric information found on Database"));
}

TEST_P(FingerLogIn, InactiveUserAndDefaultPasswordAreRefused)
{
    // The first row makes the user inactive with an ordinary password, the second keeps the user
    // active but with the default password. Both fingers match, so the refusal comes from the
    // user's record and not from the search.
    const struct {
        const char* status;
        const char* password;
        const char* reason;
    } cases[] = {{"I", "4321", "This user is not ACTIVE. Contact your Supervisor"}, {"A", "KWP507", "UPDATE PASSWORD"}};
    for (const auto& c : cases) {
        // Both columns are written in each round, so the second case also undoes the status left
        // by the first.
        exec(QStringLiteral("UPDATE SysUser SET Status = ?, UserPswd = ? WHERE UserCode = ?"),
             {QString::fromLatin1(c.status), QString::fromLatin1(c.password), QStringLiteral("SUPER1")});
        QString said;
        // A fresh script starts with no screens shown, so the check for TfrmWQM999TA sees this
        // round alone.
        screens = ScreenScript();
        EXPECT_FALSE(logIn([&](TFingerprintScreen& f) {
            place(f, finger("SUPER1"));
            said = status(f.statusBar());
            EXPECT_TRUE(f.isVisible());
        }));
        EXPECT_EQ(said, QStringLiteral("System Log-In ERROR\r\r") + QString::fromLatin1(c.reason));
        // No password change from the finger: the password screen runs it.
        EXPECT_FALSE(screens.shown.contains(QStringLiteral("TfrmWQM999TA")));
        EXPECT_TRUE(Glob().SessionUserCode.isEmpty());
    }
}

TEST_P(FingerLogIn, ReaderThatWillNotStartLeavesTheScreenForCancel)
{
    Glob().BioReader.clear(); // no driver configured
    QString result;
    QString said;
    EXPECT_FALSE(logIn([&](TFingerprintScreen& f) {
        said = status(f.statusBar());
        // xReturn is read through the concrete screen type, hence the cast by kind. It is taken
        // before Cancel is clicked, to catch the value the failed start left.
        result = isDP() ? static_cast<TfrmWQM999TB&>(f).xReturn : static_cast<TfrmWQM999TC&>(f).xReturn;
        EXPECT_TRUE(f.isVisible());
        f.cancelButton()->click();
    }));
    EXPECT_EQ(result, QStringLiteral("ERROR"));
    EXPECT_EQ(said, QStringLiteral("Initialializing Biometric Device FAILED"));
    EXPECT_EQ(screens.shown.size(), 2);
}

TEST_P(FingerLogIn, TemplateReadFailureIsReported)
{
    // Without the table the query itself fails, unlike the empty table in
    // NoTemplatesRefuseEveryFinger.
    exec(QStringLiteral("DROP TABLE SYSBiometricDetl"));
    QString said;
    EXPECT_FALSE(logIn([&](TFingerprintScreen& f) {
        place(f, finger("CASHIER1"));
        said = status(f.statusBar());
    }));
    if (isDP()) {
        EXPECT_TRUE(said.startsWith(
            QStringLiteral("[SysBiometrics.sbVerifyID] SQL Error reading object \"SYSBiometricDetl\".\r\n")))
            << said.toStdString();
    } else {
        // This kind reports the failure in a message dialog instead of the status bar. The dialog
        // is looked up in the log after the screens have closed.
        const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->code, QStringLiteral("999TC-001"));
        EXPECT_TRUE(d->message.startsWith(QStringLiteral("\nSQL Error Reading: SYSUserBiometrics\r")));
        EXPECT_EQ(d->program, QStringLiteral("WQM999TC"));
        EXPECT_EQ(d->routine, QStringLiteral("VerifyFPData"));
    }
}

TEST_P(FingerLogIn, EngineErrorEndsTheMatch)
{
    QString said;
    EXPECT_FALSE(logIn([&](TFingerprintScreen& f) {
        // Set before the finger is placed, since placing it starts the comparison at once.
        reader(f).setVerifyError(fp::ReaderError{QStringLiteral("Sensor timed out"), 42});
        place(f, finger("CASHIER1"));
        said = status(f.statusBar());
        // A plain mismatch would move on to the next template; an engine error ends the search
        // after the first comparison.
        EXPECT_EQ(reader(f).verifyCount(), 1);
    }));
    // The text and the number of the error are joined, here "Sensor timed out" and 42.
    EXPECT_EQ(said, QStringLiteral("Sensor timed out : 42"));
}

TEST_P(FingerLogIn, ClosingCancelsTheCaptureAndKeyboardLayoutShowsEsc)
{
    // Set before the log-in, because the screen is built during it.
    Glob().LayoutMode = QStringLiteral("K");
    int cancelled = 0;
    screens.on<TFingerprintScreen>([&](TFingerprintScreen& f) {
        EXPECT_EQ(f.cancelButton()->property("keyPicture").toString(), QStringLiteral("ESC"));
        QTest::keyClick(&f, Qt::Key_Escape);
        // The reader is reached through the screen, so the count is taken before the script
        // returns.
        cancelled = reader(f).cancelledCaptures();
    });
    screens.on<TLogInForm>([](TLogInForm& f) { f.btnCancel->click(); });
    EXPECT_FALSE(sli_LogIn());
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(screens.shown.size(), 2);
}

// The generator names each run after its reader kind in place of gtest's running index.
INSTANTIATE_TEST_SUITE_P(Readers, FingerLogIn, ::testing::Values("01", "02"), [](const auto& info) {
    return std::string(info.param) == "01" ? "DigitalPersona" : "ZKTeco";
});

// A suite of its own, because a TEST_P on FingerLogIn would run for both device codes; this one is
// instantiated with 01 alone.
class DigitalPersonaOnly : public FingerLogIn {};

TEST_P(DigitalPersonaOnly, EmptyTemplateIsWarnedAbout)
{
    // The row without data comes first, so the search meets it before the one that holds the
    // finger. The log-in is expected to fail even though the second row would match.
    templates({{1, QByteArray()}, {2, finger("SUPER1")}});
    EXPECT_FALSE(logIn([&](TFingerprintScreen& f) { place(f, finger("SUPER1")); }));
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN005"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->message, QStringLiteral("\nEmpty Featureset or Template!"));
}

INSTANTIATE_TEST_SUITE_P(Reader, DigitalPersonaOnly, ::testing::Values("01"));

// The counterpart for device code 02, holding what the DP screen is not asked to show.
class ZKTecoOnly : public FingerLogIn {};

TEST_P(ZKTecoOnly, SensorAndQualityOnTheStatusBar)
{
    screens.on<TFingerprintScreen>([&](TFingerprintScreen& f) {
        EXPECT_EQ(f.findChild<QLabel*>(QStringLiteral("lblSerial"))->text(),
                  QStringLiteral("Device Serial No: SIM-02"));
        EXPECT_EQ(status(f.statusBar()), QStringLiteral("Sensor connected"));
        // The finger matches no template, yet its image must appear: showing the capture does not
        // depend on a match.
        reader(f).place(QByteArray("NOT-ENROLLED"), -1);
        EXPECT_FALSE(f.fingerImage().isNull());
        EXPECT_EQ(f.fingerImage().size(), QSize(fp::SimulatedReader::kImageWidth, fp::SimulatedReader::kImageHeight));
    });
    screens.on<TLogInForm>([](TLogInForm& f) { f.btnCancel->click(); });
    EXPECT_FALSE(sli_LogIn());
}

INSTANTIATE_TEST_SUITE_P(Reader, ZKTecoOnly, ::testing::Values("02"));

// One case for qualityText: the arguments and the exact text expected, including a leading space
// where there is one.
struct Quality {
    bool enrolling;
    int index;
    int quality;
    const char* text;
};

class QualityText : public ::testing::TestWithParam<Quality> {};

TEST_P(QualityText, AsTheStatusBarShowsIt)
{
    const Quality& q = GetParam();
    // The quality of the case fills both the third and the fourth argument.
    EXPECT_EQ(TFingerprintScreen::qualityText(q.enrolling, q.index, q.quality, q.quality), QString::fromLatin1(q.text));
}

// Quality 0 reads as good, -1 adds the remark about suspicious fingerprints, and 7 is plainly not
// good. When enrolling, the register status replaces the leading space and takes its count from
// the index, here 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, QualityText,
    ::testing::Values(Quality{false, 0, 0, " Fingerprint quality good, quality=0"},
                      Quality{false, 0, -1, " Fingerprint quality not good, Suspicious fingerprints, quality=-1"},
                      Quality{false, 0, 7, " Fingerprint quality not good, quality=7"},
                      Quality{true, 2, 0,
                              "Register status: still press finger 2 times! Fingerprint quality good, quality=0"}));

} // namespace
