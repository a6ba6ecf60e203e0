/*
 * These tests run the supervisor check from the request to its result while a cashier's session is
 * active. Each one scripts what a person does on the screen, then asks for authorisation; the
 * script runs when that request opens the form, so it has to be registered first. The outcome is
 * read from the return value, the supervisor code left in a shared buffer, the codes passed to a
 * recorder, and the forms and dialogs shown. Password, daily key and fingerprint are covered,
 * along with the fall back from finger to password. Settings live in globals and in the test
 * database, so they too must be in place before the request.
 */
#include "AuthTestEnv.h"

#include "core/PasswordHash.h"
#include "core/SessionLoad.h"
#include "core/SupervisorKey.h"
#include "core/screens/FingerprintScreen.h"
#include "core/screens/TillEditKit.h"
#include "core/screens/WQM810T.h"
#include "core/screens/WQM810TA.h"
#include "platform/fingerprint/SimulatedReader.h"

#include <QGroupBox>
#include <QLabel>

using namespace till;
using namespace till::test;

namespace {

// A cashier's session is running; a supervisor is asked to authorise.
class Supervisor : public AuthTest {
protected:
    void SetUp() override
    {
        AuthTest::SetUp();
        Glob().LoginUserCode = QStringLiteral("CASHIER1");
        // A fatal failure here keeps the test body from running, so no test goes on without a
        // cashier's session.
        ASSERT_TRUE(sli_LoadSession()) << Glob().LoginMessage.toStdString();
        // Collects each reported code in order, which lets a test check both who was reported and
        // that it happened once. The callback holds a pointer to this fixture.
        ssv_SetSupervisorRecorder([this](const QString& code) { recorded << code; });
    }
    // Switches parameter 33 of the cashier's group: with "Y" the check asks for a supervisor key
    // instead of code and password. The session is loaded again after the update so that it is
    // built from the changed row. The assertion leaves only this helper, not the calling test.
    void keyEntry(const char* value)
    {
        exec(QStringLiteral("UPDATE SysGrpParam SET ParamValue = ? WHERE UserGroup = ? AND ParamNo = ?"),
             {QString::fromLatin1(value), QStringLiteral("CASHIER"), 33});
        Glob().LoginUserCode = QStringLiteral("CASHIER1");
        ASSERT_TRUE(sli_LoadSession());
    }
    // Gives one user an own rule for an access number in module TIL. The tests use it to show that
    // such a rule outranks what the user's group allows.
    void userAccess(const char* user, int accessNo, const char* option)
    {
        exec(QStringLiteral("INSERT INTO SYSUserAccess (CO, Branch, UserCode, ModCode, AccessNo, Options) VALUES (?, "
                            "?, ?, ?, ?, ?)"),
             {demo::kCompany, demo::kBranch, QString::fromLatin1(user), QStringLiteral("TIL"), accessNo,
              QString::fromLatin1(option)});
    }
    // The password check answered with code and password.
    void answerWith(const char* code, const char* password)
    {
        // The handler runs later, inside ssv_Authorise, when this function has already returned.
        // Its arguments are therefore captured by copy; captured by reference they would be gone
        // by then.
        screens.on<TfrmWQM810T>([=, this](TfrmWQM810T& f) {
            type(f.edSuperCode, QString::fromLatin1(code));
            type(f.edSuperPswd, QString::fromLatin1(password));
            enter(f.edSuperPswd);
            // The results are copied into the fixture while the form still exists, because the
            // test looks at them after ssv_Authorise has returned.
            lastStatus = status(f.statusBar());
            stayedOpen = f.isVisible();
            // A refused entry must put the cursor back on the code, even when only the password
            // was wrong.
            focusOnEntry = f.focusWidget() == f.edSuperCode;
        });
    }
    // The counterpart of answerWith for key mode. It also checks that the key field is on offer,
    // so a till that wrongly asks for code and password fails here.
    void answerWithKey(const QString& key)
    {
        screens.on<TfrmWQM810T>([=, this](TfrmWQM810T& f) {
            EXPECT_TRUE(f.edSuperKey->isVisibleTo(&f));
            type(f.edSuperKey, key);
            enter(f.edSuperKey);
            lastStatus = status(f.statusBar());
            stayedOpen = f.isVisible();
            focusOnEntry = f.focusWidget() == f.edSuperKey;
        });
    }
    QStringList recorded;
    // The three results below describe the form just after Enter was pressed. They keep their
    // starting values if the scripted form never opens.
    QString lastStatus;
    bool stayedOpen = false;
    bool focusOnEntry = false;
};

TEST_F(Supervisor, CodeAndPasswordAuthorise)
{
    // Typed in lower case on purpose: the code must come back as SUPER1 in the buffer and in the
    // recorder.
    answerWith("super1", "4321");
    EXPECT_TRUE(ssv_Authorise(QStringLiteral("TIL"), 504, QStringLiteral("N"), QString()));
    EXPECT_FALSE(stayedOpen);
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("SUPER1"));
    EXPECT_EQ(recorded, QStringList{QStringLiteral("SUPER1")});
    // The supervisor's rights are kept apart from the cashier's: for the same access 504 the
    // supervisor reads "Y", while the cashier still reads "S" below.
    EXPECT_EQ(sfg_GetSuperAccess(QStringLiteral("TIL"), 504), QStringLiteral("Y"));
    EXPECT_FALSE(Glob().SuperParamList.isEmpty());
    // The cashier's own session is untouched.
    EXPECT_EQ(Glob().SessionUserCode, QStringLiteral("CASHIER1"));
    EXPECT_EQ(sfg_GetUserAccess(QStringLiteral("TIL"), 504), QStringLiteral("S"));
}

TEST_F(Supervisor, AccessZeroAsksForAnySupervisor)
{
    // 526 is no plain right of the group, but access 0 checks no right at all.
    answerWith("SUPER1", "4321");
    EXPECT_TRUE(ssv_Authorise(QString(), 0, QStringLiteral("N"), QString()));
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("SUPER1"));
}

struct StoredPassword {
    const char* name;
    const char* stored; // as the back office or the till keeps it
    bool hashed; // stored as the till's hash of `stored`
    const char* typed;
};

class PasswordCompare : public Supervisor, public ::testing::WithParamInterface<StoredPassword> {};

// The password edit folds what is typed to upper case; the check compares as the log-in does,
// so a password the back office stored in lower or mixed case still lets its supervisor in.
TEST_P(PasswordCompare, AcceptsThePasswordTheLogInAccepts)
{
    const StoredPassword& p = GetParam();
    const QString stored = QString::fromLatin1(p.stored);
    // With hashed set, the table holds only the hash, so the comparison cannot fall back on the
    // clear text.
    setPassword(QStringLiteral("ADMIN"), p.hashed ? sfg_HashPassword(stored) : stored);
    answerWith("admin", p.typed);
    // Access 0 asks for no particular right, so the password alone decides the result.
    EXPECT_TRUE(ssv_Authorise(QStringLiteral("TIL"), 0, QStringLiteral("N"), QString())) << lastStatus.toStdString();
    EXPECT_FALSE(stayedOpen);
    EXPECT_EQ(recorded, QStringList{QStringLiteral("ADMIN")});
    // The log-in takes the same pair.
    Glob().LoginUserCode = QStringLiteral("ADMIN");
    // The typed text goes to the log-in directly, without passing through the password edit.
    // Folding case and trimming blanks therefore has to work in the comparison itself: " newpw1 "
    // must match the hash of NEWPW1.
    Glob().LoginPassword = QString::fromLatin1(p.typed);
    EXPECT_TRUE(sli_Verify_User()) << Glob().LoginMessage.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, PasswordCompare,
                         ::testing::Values(StoredPassword{"LowerCaseClearText", "admin", false, "admin"},
                                           StoredPassword{"MixedCaseClearText", "Admin", false, "ADMIN"},
                                           StoredPassword{"PaddedClearText", " admin ", false, "admin"},
                                           StoredPassword{"Hash", "NEWPW1", true, " newpw1 "}),
                         [](const auto& info) { return std::string(info.param.name); });

// A refusal shows a status text or a dialog, not both. With both fields empty the check must stay
// open without saying anything, as for a blank password.
struct Refusal {
    const char* name;
    const char* code;
    const char* password;
    int accessNo;
    const char* status; // status-bar text, or empty
    const char* dialog; // system error code, or empty
};

class CodeRefusals : public Supervisor, public ::testing::WithParamInterface<Refusal> {};

TEST_P(CodeRefusals, KeepTheCheckOpen)
{
    // ADMIN gets a known password, so that 4321, which belongs to SUPER1, is certain to be wrong
    // for ADMIN.
    setPassword(QStringLiteral("ADMIN"), QStringLiteral("Admin"));
    // Only the case asking for 505 meets this rule; the other cases use different access numbers
    // and are not affected by it.
    userAccess("SUPER1", 505, "N");
    const Refusal& r = GetParam();
    answerWith(r.code, r.password);
    EXPECT_FALSE(ssv_Authorise(QStringLiteral("TIL"), r.accessNo, QStringLiteral("N"), QString()));
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(focusOnEntry);
    EXPECT_EQ(lastStatus, QString::fromLatin1(r.status));
    // Gives null when no such dialog was shown, which is what the cases with an empty dialog code
    // expect.
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    // Looks at the first character: an empty string starts with its terminating zero and so counts
    // as no dialog.
    if (*r.dialog) {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->code, QString::fromLatin1(r.dialog));
        EXPECT_EQ(d->message, QStringLiteral("\nThe Supervisor User Code DOES NOT have sufficient rights to grant "
                                             "access for this Security Request"));
        EXPECT_EQ(d->program, QStringLiteral("WQM810T"));
        EXPECT_EQ(d->routine, QStringLiteral("Validate_Supervisor"));
    } else {
        EXPECT_EQ(d, nullptr);
    }
    // A refusal must leave no trace of the code that was tried, neither in the buffer nor in the
    // recorder.
    EXPECT_TRUE(Glob().DocBufStr[0].isEmpty());
    EXPECT_TRUE(recorded.isEmpty());
}

// The first four cases fail on who the person is and answer in the status bar. The next two have a
// correct code and password but lack the right, once through the group (526) and once through the
// own rule (505), and both end in the same dialog.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodeRefusals,
    ::testing::Values(Refusal{"UnknownCode", "NOBODY", "1", 504, "The Supervisor Code entered is INVALID", ""},
                      Refusal{"WrongPassword", "SUPER1", "4322", 504, "The password entered is INVALID", ""},
                      Refusal{"AnotherUsersPassword", "ADMIN", "4321", 0, "The password entered is INVALID", ""},
                      Refusal{"NotASupervisor", "CASHIER1", "1234", 504, "The code entered is NOT a Supervisor", ""},
                      Refusal{"GroupWithoutTheRight", "SUPER1", "4321", 526, "", "810-03"},
                      Refusal{"OwnRuleSaysNo", "SUPER1", "4321", 505, "", "810-03"},
                      Refusal{"BlankPassword", "SUPER1", " ", 504, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Supervisor, GroupWithoutParametersCannotAuthorise)
{
    exec(QStringLiteral("DELETE FROM SysGrpParam WHERE UserGroup = ?"), {QStringLiteral("SUPERVISOR")});
    answerWith("SUPER1", "4321");
    // Access 0 checks no right, so the missing parameters are the only reason left to refuse. The
    // form stays open with neither a status text nor a dialog.
    EXPECT_FALSE(ssv_Authorise(QStringLiteral("TIL"), 0, QStringLiteral("N"), QString()));
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(lastStatus.isEmpty());
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(Supervisor, FailedReadIsAnError)
{
    // Without the table the lookup of the code fails as a database error, which must be told apart
    // from a code that is merely unknown.
    exec(QStringLiteral("DROP TABLE SysUser"));
    answerWith("SUPER1", "4321");
    EXPECT_FALSE(ssv_Authorise(QStringLiteral("TIL"), 504, QStringLiteral("N"), QString()));
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("810-01"));
    // Only the start of the message is compared; whatever follows the carriage return is left
    // open.
    EXPECT_TRUE(d->message.startsWith(QStringLiteral("\nError Reading SysUser\r")));
    EXPECT_EQ(d->routine, QStringLiteral("Process_SuperUserCode"));
}

TEST_F(Supervisor, RequestAndModeShowOnTheScreen)
{
    // The checks run inside the handler because the form has to be open for its layout, visibility
    // and focus to be read.
    screens.on<TfrmWQM810T>([&](TfrmWQM810T& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Supervisor Check"));
        // The request below passes an empty module code, yet the screen must show TIL.
        EXPECT_EQ(f.findChild<QLabel*>(QStringLiteral("lblAccess"))->text(), QStringLiteral("Access: TIL [504]"));
        EXPECT_EQ(f.findChild<QLabel*>(QStringLiteral("lblNote"))->text(),
                  QStringLiteral("Supervisor override required for this option\rDelete line: BREAD"));
        EXPECT_EQ(f.sUseSuperCardNo, QStringLiteral("N"));
        EXPECT_EQ(f.size(), QSize(700, 450));
        EXPECT_EQ(f.entryGroup()->width(), 550);
        EXPECT_TRUE(f.keyboard()->isVisibleTo(&f));
        EXPECT_TRUE(f.edSuperCode->isVisibleTo(&f));
        EXPECT_FALSE(f.edSuperKey->isVisibleTo(&f));
        EXPECT_EQ(f.focusWidget(), f.edSuperCode);
        QTest::keyClick(f.edSuperCode, Qt::Key_Escape);
        EXPECT_EQ(f.xReturn, QStringLiteral("CANCEL"));
    });
    // Filled beforehand, so that an empty buffer afterwards proves the cancelled check cleared it
    // rather than never having touched it.
    Glob().DocBufStr[0] = QStringLiteral("EARLIER");
    EXPECT_FALSE(ssv_Authorise(QString(), 504, QStringLiteral("N"), QStringLiteral("Delete line: BREAD")));
    EXPECT_TRUE(Glob().DocBufStr[0].isEmpty());
}

// ---- supervisor keys ----

TEST_F(Supervisor, KeyModeTakesTodaysKey)
{
    keyEntry("Y");
    screens.on<TfrmWQM810T>([&](TfrmWQM810T& f) {
        EXPECT_EQ(f.sUseSuperCardNo, QStringLiteral("Y"));
        EXPECT_EQ(f.size(), QSize(500, 250));
        EXPECT_EQ(f.entryGroup()->width(), 350);
        EXPECT_FALSE(f.keyboard()->isVisibleTo(&f));
        EXPECT_FALSE(f.edSuperCode->isVisibleTo(&f));
        EXPECT_FALSE(f.edSuperPswd->isVisibleTo(&f));
        EXPECT_EQ(f.focusWidget(), f.edSuperKey);
        EXPECT_EQ(f.edSuperKey->echoMode(), QLineEdit::Password);
        // The key is made from the id 0102 and today's date. The check has to lead from that id
        // back to the user, since the buffer and the recorder must hold the code SUPER1 and not
        // the number.
        type(f.edSuperKey, st_Generate_SupervisorKey(QStringLiteral("0102"), Clock::today()));
        enter(f.edSuperKey);
        EXPECT_FALSE(f.isVisible());
    });
    EXPECT_TRUE(ssv_Authorise(QStringLiteral("TIL"), 504, QStringLiteral("N"), QString()));
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("SUPER1"));
    EXPECT_EQ(recorded, QStringList{QStringLiteral("SUPER1")});
}

TEST_F(Supervisor, ForcedLogInAsksForCodeAndPassword)
{
    // Key entry is switched on first; otherwise code and password would be asked for anyway and
    // the test would show nothing about mode "X".
    keyEntry("Y");
    answerWith("SUPER1", "4321");
    // The access check's mode "X" forces the supervisor log-in.
    EXPECT_TRUE(sfgen_CheckUserAccess(QStringLiteral("TIL"), 504, QStringLiteral("X")));
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("SUPER1"));
}

struct KeyRefusal {
    const char* name;
    // A function rather than a finished key: the parameter list is built before any fixture is set
    // up, while the key depends on the date and the secret in force when the test runs.
    std::function<QString()> key;
    const char* status;
};

class KeyRefusals : public Supervisor, public ::testing::WithParamInterface<KeyRefusal> {};

TEST_P(KeyRefusals, KeepTheKeyEntryOpen)
{
    keyEntry("Y");
    // Called here, after the set-up, so the key is made under the test's own settings.
    answerWithKey(GetParam().key());
    EXPECT_FALSE(ssv_Authorise(QStringLiteral("TIL"), 504, QStringLiteral("N"), QString()));
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(focusOnEntry);
    EXPECT_EQ(lastStatus, QString::fromUtf8(GetParam().status));
    EXPECT_TRUE(recorded.isEmpty());
}

// Makes a key for the given id, with the date moved by days: 0 is today and -1 is yesterday.
QString keyOf(const char* id, int days = 0)
{
    return st_Generate_SupervisorKey(QString::fromLatin1(id), Clock::today().addDays(days));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyRefusals,
    ::testing::Values(
        KeyRefusal{"Yesterday", [] { return keyOf("0102", -1); }, "This KEY is INVALID (NOT CURRENT)"},
        KeyRefusal{"Forged",
                   [] {
                       // The key is made under a different secret, and the test's own is put back
                       // before the check runs. The id and date are right, so only the secret can
                       // cause the refusal.
                       Glob().SupervisorKeySecret = QStringLiteral("guessed");
                       const QString k = keyOf("0102");
                       Glob().SupervisorKeySecret = QStringLiteral("test-site-secret");
                       return k;
                   },
                   "The Supervisor Card Number Scanned is INVALID"},
        KeyRefusal{"Blank", [] { return QString(); }, ""},
        KeyRefusal{"NotNumeric", [] { return QStringLiteral("SUPER1"); }, "The KEY Entered is NOT VALID (Numeric)"},
        KeyRefusal{"Zero", [] { return QStringLiteral("000000000000"); }, "The KEY Entered is NOT VALID (Numeric)"},
        KeyRefusal{"NotASupervisor", [] { return keyOf("0101"); }, "The code entered is NOT a Supervisor"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- one rule for every way in ----

struct Way {
    const char* name;
    const char* bioActive;
    const char* deviceCode;
    // Code of the first dialog the refusal must bring up; each way in reports with its own code.
    const char* dialog;
};

class EveryWayIn : public Supervisor, public ::testing::WithParamInterface<Way> {};

TEST_P(EveryWayIn, OwnNoOverridesTheGroupsYes)
{
    Glob().BioActive = QString::fromLatin1(GetParam().bioActive);
    Glob().BioDeviceCode = QString::fromLatin1(GetParam().deviceCode);
    // The group allows 504, as the plain password test shows, so this own rule is the only thing
    // that can refuse.
    userAccess("SUPER1", 504, "N");
    screens.on<TFingerprintScreen>([&](TFingerprintScreen& f) {
        // The cast is unchecked, so the fingerprint screen must be running on the simulated
        // reader.
        static_cast<fp::SimulatedReader*>(f.reader())->place(demo::demoFinger(QStringLiteral("SUPER1")));
    });
    answerWith("SUPER1", "4321");
    EXPECT_FALSE(ssv_Authorise(QStringLiteral("TIL"), 504, QStringLiteral("N"), QString()));
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    // The first entry of the log is compared, so a dialog from a later check cannot stand in for
    // the one from the way under test.
    EXPECT_EQ(sfg_DialogLog().first().code, QString::fromLatin1(GetParam().dialog));
    EXPECT_TRUE(recorded.isEmpty());

    // The same supervisor passes once the own rule allows it.
    exec(QStringLiteral("UPDATE SYSUserAccess SET Options = ? WHERE UserCode = ?"),
         {QStringLiteral("Y"), QStringLiteral("SUPER1")});
    // No new script is registered: the handlers from above answer this second request too. Only
    // the changed rule separates the refusal from the success.
    EXPECT_TRUE(ssv_Authorise(QStringLiteral("TIL"), 504, QStringLiteral("N"), QString()));
}

INSTANTIATE_TEST_SUITE_P(Cases, EveryWayIn,
                         ::testing::Values(Way{"Password", "N", "", "810-03"},
                                           Way{"DigitalPersona", "Y", "01", "992A-001"},
                                           Way{"ZKTeco", "Y", "02", "992-003"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- fingerprint checks ----

struct FingerCase {
    const char* name;
    const char* bioActive;
    const char* deviceCode;
    // Compared in order, so the fingerprint form has to come before the password form.
    QStringList forms; // shown when the fingerprint check is cancelled
};

class FingerDispatch : public Supervisor, public ::testing::WithParamInterface<FingerCase> {};

TEST_P(FingerDispatch, PasswordCheckFollowsACancelledFinger)
{
    Glob().BioActive = QString::fromLatin1(GetParam().bioActive);
    Glob().BioDeviceCode = QString::fromLatin1(GetParam().deviceCode);
    // Cancelling the finger does not cancel the request: the password check opens next and may
    // still authorise.
    screens.on<TFingerprintScreen>([](TFingerprintScreen& f) { f.cancelButton()->click(); });
    answerWith("SUPER1", "4321");
    EXPECT_TRUE(ssv_Authorise(QStringLiteral("TIL"), 504, QStringLiteral("N"), QString()));
    EXPECT_EQ(screens.shown, GetParam().forms);
}

// The first three settings must go straight to the password form. The last two choose a different
// fingerprint form by device code, "01" or "02".
INSTANTIATE_TEST_SUITE_P(
    Cases, FingerDispatch,
    ::testing::Values(FingerCase{"Off", "N", "01", {QStringLiteral("TfrmWQM810T")}},
                      // Exactly "Y": the log-in is more lenient than the supervisor check.
                      FingerCase{"LowerCase", "y", "01", {QStringLiteral("TfrmWQM810T")}},
                      FingerCase{"NoDevice", "Y", "", {QStringLiteral("TfrmWQM810T")}},
                      FingerCase{
                          "DigitalPersona", "Y", "01", {QStringLiteral("TfrmWQM810TA"), QStringLiteral("TfrmWQM810T")}},
                      FingerCase{"ZKTeco", "Y", "02", {QStringLiteral("TfrmWQM810TB"), QStringLiteral("TfrmWQM810T")}}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameter is the device code, so each test below runs once for each of the two fingerprint
// forms.
class FingerCheck : public Supervisor, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        Supervisor::SetUp();
        // Set after the base set-up, so nothing done there can replace these values.
        Glob().BioActive = QStringLiteral("Y");
        Glob().BioDeviceCode = QString::fromLatin1(GetParam());
    }
    void place(TFingerprintScreen& f, const QString& user)
    {
        static_cast<fp::SimulatedReader*>(f.reader())->place(demo::demoFinger(user));
    }
};

TEST_P(FingerCheck, SupervisorsFingerAuthorises)
{
    screens.on<TFingerprintScreen>([&](TFingerprintScreen& f) {
        // A form without this label passes; a form that has it must show the right request.
        EXPECT_TRUE(f.findChild<QLabel*>(QStringLiteral("lblAccess")) == nullptr ||
                    f.findChild<QLabel*>(QStringLiteral("lblAccess"))->text() == QStringLiteral("Access: TIL [504]"));
        place(f, QStringLiteral("SUPER1"));
        // Checked straight after placing the finger, so the match has to be handled, and the form
        // closed, before place() returns.
        EXPECT_FALSE(f.isVisible());
    });
    EXPECT_TRUE(ssv_Authorise(QStringLiteral("TIL"), 504, QStringLiteral("N"), QString()));
    EXPECT_EQ(screens.shown.size(), 1); // no password check
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("SUPER1"));
    EXPECT_EQ(recorded, QStringList{QStringLiteral("SUPER1")});
}

TEST_P(FingerCheck, CashiersFingerIsNotASupervisor)
{
    QString said;
    screens.on<TFingerprintScreen>([&](TFingerprintScreen& f) {
        place(f, QStringLiteral("CASHIER1"));
        // Read between the two attempts, since the second one may change the status bar.
        said = status(f.statusBar());
        EXPECT_TRUE(f.isVisible());
        // The supervisor tries again on the same screen.
        place(f, QStringLiteral("SUPER1"));
    });
    EXPECT_TRUE(ssv_Authorise(QStringLiteral("TIL"), 504, QStringLiteral("N"), QString()));
    EXPECT_EQ(said, QStringLiteral("The code entered is NOT a Supervisor"));
}

TEST_P(FingerCheck, ReaderThatWillNotStartFallsBackToThePassword)
{
    // A reader name that no driver answers to. No handler is registered for the fingerprint
    // screen, because it has to give up without any help.
    Glob().BioReader = QStringLiteral("NoSuchDriver");
    answerWith("SUPER1", "4321");
    EXPECT_TRUE(ssv_Authorise(QStringLiteral("TIL"), 504, QStringLiteral("N"), QString()));
    // Both forms count as shown: the fingerprint form that closed itself and the password form
    // that followed.
    ASSERT_EQ(screens.shown.size(), 2);
    EXPECT_EQ(screens.shown.last(), QStringLiteral("TfrmWQM810T"));

    // The fingerprint check closed on its own, before anyone touched it, with "ERROR".
    QString result;
    // ssv_Authorise hides how the fingerprint check ended, so the check is called directly to see
    // its result. The parameter becomes a std::string because comparing two char pointers would
    // compare addresses, not text.
    if (std::string(GetParam()) == "01")
        ssv_ShowDPCheck(QStringLiteral("TIL"), 504, QStringLiteral("N"), result, QString());
    else
        ssv_ShowZKCheck(QStringLiteral("TIL"), 504, QStringLiteral("N"), result, QString());
    EXPECT_EQ(result, QStringLiteral("ERROR"));
}

INSTANTIATE_TEST_SUITE_P(Readers, FingerCheck, ::testing::Values("01", "02"), [](const auto& info) {
    return std::string(info.param) == "01" ? "DigitalPersona" : "ZKTeco";
});

TEST_F(Supervisor, WithoutTheScreensNothingIsAuthorised)
{
    // With no hook there is no way to put up a form, so the request must be refused and explained
    // in a single dialog instead of passing silently.
    ssv_SetSupervisorScreenHook(nullptr);
    EXPECT_FALSE(ssv_Authorise(QStringLiteral("TIL"), 504, QStringLiteral("N"), QString()));
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().at(0).message,
              QStringLiteral("Supervisor authorisation is not available in this build."));
}

} // namespace
