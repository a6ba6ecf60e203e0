/*
 * Drives the log-in from the bare password check up to the screens, with nobody at the till.
 * sli_Verify is first tried against rows of SysUser. The screen tests then hand screens.on a
 * handler for a form class and call sli_LogIn, which shows the form; the handler's typing and
 * clicks decide how the log-in ends, so it has to be registered beforehand. Results are read from
 * Glob(), where LoginMessage holds the reason of a refusal and SessionUserCode the open session,
 * and from the log of dialogs shown. The last tests cover the choice between fingerprint and
 * password screens and the stored form of hashed passwords.
 */
#include "AuthTestEnv.h"

#include "core/PasswordHash.h"
#include "core/SysConfig.h"
#include "core/screens/FingerprintScreen.h"
#include "core/screens/TillEditKit.h"
#include "core/screens/WQM999.h"

#include <QFile>

using namespace till;
using namespace till::test;

namespace {

class LogIn : public AuthTest {};

// ---- verification against SysUser ----

struct VerifyCase {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    const char* stored; // UserPswd; "HASH:x" stores the till's hash of x
    const char* status;
    const char* user;
    const char* typed;
    bool ok;
    const char* message; // LoginMessage afterwards
};

class VerifyPassword : public LogIn, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(VerifyPassword, ComparesTrimmedWithoutRegardToCase)
{
    const VerifyCase& c = GetParam();
    // A hash has a fresh salt every time, so no case can hold one ready-made. The first five
    // characters, "HASH:", are cut off and the rest is hashed here.
    QString stored = QString::fromLatin1(c.stored);
    if (stored.startsWith(QLatin1String("HASH:")))
        stored = sfg_HashPassword(stored.mid(5));
    // The row prepared is SUPER1's in every case, whoever logs in. NoUser therefore types a
    // password that is right for SUPER1 and can only fail on the code.
    setPassword(QStringLiteral("SUPER1"), stored);
    exec(QStringLiteral("UPDATE SysUser SET Status = ? WHERE UserCode = ?"),
         {QString::fromLatin1(c.status), QStringLiteral("SUPER1")});

    EXPECT_EQ(sli_Verify(QString::fromLatin1(c.user), QString::fromLatin1(c.typed)), c.ok);
    EXPECT_EQ(Glob().LoginMessage, QString::fromLatin1(c.message));
    // A session exists only after a full verification.
    EXPECT_EQ(Glob().SessionUserCode, c.ok ? QStringLiteral("SUPER1") : QString());
}

// "UPDATE PASSWORD" comes with false although the typed password is right: the default only leads
// to a change, not to a session. Default and HashedDefault show that it is recognised in clear
// text and as a hash, and Default also that blanks and case do not hide it.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerifyPassword,
    ::testing::Values(VerifyCase{"Exact", "4321", "A", "SUPER1", "4321", true, ""},
                      VerifyCase{"Blanks", " 4321 ", "A", "SUPER1", "4321  ", true, ""},
                      VerifyCase{"Case", "Secret", "A", "SUPER1", "SECRET", true, ""},
                      VerifyCase{"CodeCase", "4321", "A", "super1", "4321", true, ""},
                      VerifyCase{"Wrong", "4321", "A", "SUPER1", "4322", false, "The Password entered is INVALID"},
                      VerifyCase{"NoUser", "4321", "A", "NOBODY", "4321", false, "User Code Entered is INVALID"},
                      VerifyCase{"Inactive", "4321", "I", "SUPER1", "4321", false,
                                 "This user is not ACTIVE. Contact your Supervisor"},
                      VerifyCase{"StatusCase", "4321", "a", "SUPER1", "4321", true, ""},
                      VerifyCase{"Default", " kwp507 ", "A", "SUPER1", "KWP507", false, "UPDATE PASSWORD"},
                      VerifyCase{"Hashed", "HASH:NEWPW1", "A", "SUPER1", " newpw1 ", true, ""},
                      VerifyCase{"HashedWrong", "HASH:NEWPW1", "A", "SUPER1", "NEWPW2", false,
                                 "The Password entered is INVALID"},
                      VerifyCase{"HashedDefault", "HASH:KWP507", "A", "SUPER1", "kwp507", false, "UPDATE PASSWORD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogIn, DefaultPasswordComesFromTheSetting)
{
    // The setting is in mixed case and the stored password in upper case, so the comparison with
    // the default must disregard case too.
    Glob().DefaultUserPassword = QStringLiteral("Start123");
    setPassword(QStringLiteral("SUPER1"), QStringLiteral("START123"));
    EXPECT_FALSE(sli_Verify(QStringLiteral("SUPER1"), QStringLiteral("START123")));
    EXPECT_EQ(Glob().LoginMessage, kUpdatePassword);

    // The old default is an ordinary password now.
    setPassword(QStringLiteral("SUPER1"), QStringLiteral("KWP507"));
    EXPECT_TRUE(sli_Verify(QStringLiteral("SUPER1"), QStringLiteral("KWP507"))) << Glob().LoginMessage.toStdString();
}

TEST_F(LogIn, FailedUserReadIsTheReason)
{
    exec(QStringLiteral("DROP TABLE SysUser"));
    EXPECT_FALSE(sli_Verify(QStringLiteral("SUPER1"), QStringLiteral("4321")));
    // Only the start is compared, because what follows the quote is the database's own error text.
    EXPECT_TRUE(Glob().LoginMessage.startsWith(
        QStringLiteral("[SysTillLogIn.sli_Verify_User] SQL Error reading object \"SysUser\". Reason: \"")))
        << Glob().LoginMessage.toStdString();
}

TEST(LogInConfig, DefaultPasswordKeyAndItsDefault)
{
    // This test runs without the fixture, so it resets the globals itself and reads from a folder
    // of its own, which QTemporaryDir removes at the end.
    QTemporaryDir dir;
    sfg_ResetGlobals();
    sfg_SetProgramFolder(dir.path());
    QFile f(dir.filePath(QStringLiteral("TillConfig.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Till]\nCompany=01\n");
    // Closing writes out what QFile still buffers; without it the read below could find the file
    // empty or cut short.
    f.close();
    ASSERT_TRUE(sfg_ReadSysReg());
    // The file has no DefaultPassword key, so this is the built-in value.
    EXPECT_EQ(Glob().DefaultUserPassword, QStringLiteral("KWP507"));

    // The second read has to replace what the first one left in the globals, not merely fill gaps.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Till]\nDefaultPassword=FIRST1\nSupervisorKeySecret=abc\n[Fingerprint]\nReader=Simulated\n");
    f.close();
    ASSERT_TRUE(sfg_ReadSysReg());
    EXPECT_EQ(Glob().DefaultUserPassword, QStringLiteral("FIRST1"));
    EXPECT_EQ(Glob().SupervisorKeySecret, QStringLiteral("abc"));
    EXPECT_EQ(Glob().BioReader, QStringLiteral("Simulated"));
}

// ---- the log-in screens ----

struct Layout {
    const char* mode;
    const char* unit;
    const char* changeUnit;
};
const Layout kKeyboard{"K", "999K", "999AK"};
const Layout kTouch{"T", "999T", "999AT"};

class LogInScreen : public LogIn, public ::testing::WithParamInterface<Layout> {
protected:
    void SetUp() override
    {
        // The base set-up goes first so that nothing it does to the globals can undo the layout
        // chosen here.
        LogIn::SetUp();
        Glob().LayoutMode = QString::fromLatin1(GetParam().mode);
    }
    // The full dialog code for the layout under test: code("001") gives "999K-001" on the keyboard
    // screen and "999T-001" on the touch screen. changeCode does the same for the password change,
    // as in "999AT-001".
    QString code(const char* n) const
    {
        return QString::fromLatin1(GetParam().unit) + QLatin1Char('-') + QLatin1String(n);
    }
    QString changeCode(const char* n) const
    {
        return QString::fromLatin1(GetParam().changeUnit) + QLatin1Char('-') + QLatin1String(n);
    }
    QString unit() const { return QStringLiteral("WQM") + QString::fromLatin1(GetParam().unit); }
};

TEST_P(LogInScreen, RightPasswordLogsIn)
{
    // The handler runs while sli_LogIn has the form open, so its checks are made before that call
    // returns to the test.
    screens.on<TLogInForm>([&](TLogInForm& f) {
        EXPECT_EQ(f.isTouch(), Glob().LayoutMode == QLatin1String("T"));
        type(f.edUserCode, QStringLiteral("admin"));
        type(f.edUserPswd, QStringLiteral("admin"));
        // Both edits fold to upper case; the back office stored "admin".
        EXPECT_EQ(f.edUserCode->text(), QStringLiteral("ADMIN"));
        EXPECT_EQ(f.edUserPswd->echoMode(), QLineEdit::Password);
        enter(f.edUserPswd);
    });
    EXPECT_TRUE(sli_LogIn());
    // The QLatin1String makes this a comparison of text; two plain char pointers would be compared
    // by address. The list has one entry, so no other screen may have come up on the way.
    EXPECT_EQ(screens.shown, QStringList{GetParam().mode == QLatin1String("T") ? QStringLiteral("TfrmWQM999T")
                                                                               : QStringLiteral("TfrmWQM999K")});
    EXPECT_EQ(Glob().SessionUserCode, QStringLiteral("ADMIN"));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_P(LogInScreen, RefusalKeepsTheScreenOpenOnTheCode)
{
    // The password tried for CASHIER1 below is the right one, so only this status can be what
    // refuses it.
    exec(QStringLiteral("UPDATE SysUser SET Status = ? WHERE UserCode = ?"),
         {QStringLiteral("X"), QStringLiteral("CASHIER1")});
    struct Try {
        const char* user;
        const char* password;
        const char* reason;
    };
    const Try tries[] = {{"NOBODY", "1", "User Code Entered is INVALID"},
                         {"SUPER1", "9999", "The Password entered is INVALID"},
                         {"CASHIER1", "1234", "This user is not ACTIVE. Contact your Supervisor"}};
    screens.on<TLogInForm>([&](TLogInForm& f) {
        // The three refusals happen in one showing of the form, which proves that the screen still
        // takes entries after a refusal.
        for (const Try& t : tries) {
            // Emptied before each try, so that last() cannot find the dialog of the try before.
            sfg_ClearDialogLog();
            type(f.edUserCode, QString::fromLatin1(t.user));
            type(f.edUserPswd, QString::fromLatin1(t.password));
            f.btnProceed->click();
            // An ASSERT in a handler leaves the handler only; the test itself carries on after
            // sli_LogIn.
            ASSERT_TRUE(f.isVisible());
            EXPECT_EQ(f.focusWidget(), f.edUserCode);
            const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
            ASSERT_NE(d, nullptr) << t.user;
            EXPECT_EQ(d->code, code("001"));
            EXPECT_EQ(d->message, QStringLiteral("\nLog-In Error\r") + QString::fromLatin1(t.reason));
            EXPECT_EQ(d->program, unit());
            EXPECT_EQ(d->routine, QStringLiteral("btnProceedClick"));
        }
        f.btnCancel->click();
        EXPECT_EQ(f.xReturn, QStringLiteral("CANCEL"));
    });
    EXPECT_FALSE(sli_LogIn());
    EXPECT_TRUE(Glob().SessionUserCode.isEmpty());
}

TEST_P(LogInScreen, BlankEntriesOnlyMoveTheFocus)
{
    screens.on<TLogInForm>([&](TLogInForm& f) {
        // Blanks alone count as no entry. The code is left out first and the password second, and
        // the focus must land on whichever is lacking, without a dialog.
        type(f.edUserCode, QStringLiteral("   "));
        type(f.edUserPswd, QStringLiteral("4321"));
        f.btnProceed->click();
        EXPECT_EQ(f.focusWidget(), f.edUserCode);
        type(f.edUserCode, QStringLiteral("SUPER1"));
        type(f.edUserPswd, QStringLiteral(" "));
        f.btnProceed->click();
        EXPECT_EQ(f.focusWidget(), f.edUserPswd);
        EXPECT_TRUE(f.isVisible());
    });
    // The handler neither logs in nor cancels, and that too must count as a failed log-in.
    EXPECT_FALSE(sli_LogIn());
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_P(LogInScreen, DefaultPasswordIsChangedToAHashAndLogsIn)
{
    setPassword(QStringLiteral("SUPER1"), QStringLiteral("kwp507"));
    // Counts the refusals really gone through. A handler that never ran or stopped early would
    // otherwise leave its checks undone without a sign.
    int attempts = 0;
    screens.on<TPasswordChangeForm>([&](TPasswordChangeForm& f) {
        EXPECT_EQ(f.isTouch(), Glob().LayoutMode == QLatin1String("T"));
        EXPECT_EQ(f.xUserCode, QStringLiteral("SUPER1"));
        EXPECT_EQ(f.xUserName, QStringLiteral("Demo Supervisor"));
        EXPECT_EQ(f.focusWidget(), f.edPswd1);
        struct Step {
            const char* first;
            const char* second;
            const char* code;
            const char* message;
        };
        // The last pair is blank and also unequal, yet 001 is expected and not 002: the check for
        // blanks has to come before the check that both entries match.
        const Step refused[] = {{"NEWPW1", "NEWPW2", "002", "The Two Passwords DO NOT MATCH"},
                                {"KWP507", "KWP507", "003", "The New Password CANNOT BE the Default Password"},
                                {" ", "NEWPW1", "001", "Passwords CANNOT BE BLANK"}};
        for (const Step& s : refused) {
            ++attempts;
            type(f.edPswd1, QString::fromLatin1(s.first));
            type(f.edPswd2, QString::fromLatin1(s.second));
            enter(f.edPswd2);
            ASSERT_TRUE(f.isVisible()) << s.message;
            EXPECT_EQ(f.focusWidget(), f.edPswd1);
            const ShownDialog* d = ScriptedDialogs::last();
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->code, changeCode(s.code));
            EXPECT_EQ(d->message, QStringLiteral("\n") + QString::fromLatin1(s.message));
            EXPECT_EQ(d->program, f.unitName());
            EXPECT_EQ(d->routine, QStringLiteral("Validation"));
        }
        // The entries differ in case only and are accepted as equal; xNewPswd then holds the
        // upper-case form.
        type(f.edPswd1, QStringLiteral("newpw1"));
        type(f.edPswd2, QStringLiteral("NEWPW1"));
        f.btnConfirm->click();
        EXPECT_FALSE(f.isVisible());
        EXPECT_EQ(f.xReturn, QStringLiteral("OK"));
        EXPECT_EQ(f.xNewPswd, QStringLiteral("NEWPW1"));
    });
    // Registered second but shown first: its Proceed click opens the change screen, whose handler
    // runs to its end before click() returns.
    screens.on<TLogInForm>([&](TLogInForm& f) {
        type(f.edUserCode, QStringLiteral("SUPER1"));
        type(f.edUserPswd, QStringLiteral("KWP507"));
        f.btnProceed->click();
    });

    EXPECT_TRUE(sli_LogIn());
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(screens.shown.size(), 2);
    EXPECT_EQ(Glob().SessionUserCode, QStringLiteral("SUPER1"));

    const QString stored = storedPassword(QStringLiteral("SUPER1"));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("pbkdf2-sha256$"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("NEWPW1")));
    // Matching with regard to case shows that the hash was made from the upper-case form.
    EXPECT_TRUE(sfg_PasswordMatches(QStringLiteral("NEWPW1"), stored, Qt::CaseSensitive));
    EXPECT_EQ(column(QStringLiteral("SELECT PswdDate FROM SysUser WHERE UserCode = ?"), {QStringLiteral("SUPER1")}),
              QStringList{QStringLiteral("2026/05/14")});

    // The refusals above were shown in TfrmCMN001 and are left out, so only the two confirmations
    // remain, in the order they appeared.
    QStringList said;
    for (const ShownDialog& d : sfg_DialogLog())
        if (d.form != QLatin1String("TfrmCMN001"))
            said << d.message;
    // Message dialogs open with a blank line.
    EXPECT_EQ(said, (QStringList{QStringLiteral(" \nNew Password Updated"),
                                 QStringLiteral(" \nPASSWORD CHANGED\rProceeding to open till")}));
    // The next log-in uses the new password like any other.
    EXPECT_TRUE(sli_Verify(QStringLiteral("SUPER1"), QStringLiteral("newpw1")));
}

TEST_P(LogInScreen, CancelledChangeIsAResetFailure)
{
    setPassword(QStringLiteral("SUPER1"), QStringLiteral("KWP507"));
    // The change screen is closed from inside the log-in's Proceed click, so control comes back to
    // the log-in form, which must still be open.
    screens.on<TPasswordChangeForm>([&](TPasswordChangeForm& f) { f.btnCancel->click(); });
    screens.on<TLogInForm>([&](TLogInForm& f) {
        type(f.edUserCode, QStringLiteral("SUPER1"));
        type(f.edUserPswd, QStringLiteral("KWP507"));
        f.btnProceed->click();
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.focusWidget(), f.edUserCode);
    });
    EXPECT_FALSE(sli_LogIn());
    // The size is asserted first because at() must not be called past the end. The change screen
    // speaks first, then the log-in reports the failed reset.
    ASSERT_EQ(sfg_DialogLog().size(), 2);
    EXPECT_EQ(sfg_DialogLog().at(0).form, QStringLiteral("TfrmCMN002"));
    EXPECT_EQ(sfg_DialogLog().at(0).message,
              QStringLiteral("The Password Has NOT been Changed.\r\n\r\nPlease re-enter your password."));
    EXPECT_EQ(sfg_DialogLog().at(1).code, code("002"));
    EXPECT_EQ(sfg_DialogLog().at(1).message, QStringLiteral("\nLog-In Error: Password Reset Failed"));
    // The default is still stored, so the next log-in will ask for a change again.
    EXPECT_EQ(storedPassword(QStringLiteral("SUPER1")), QStringLiteral("KWP507"));
    EXPECT_TRUE(Glob().SessionUserCode.isEmpty());
}

TEST_P(LogInScreen, FailedSaveKeepsTheChangeOpenAndHidesThePassword)
{
    setPassword(QStringLiteral("SUPER1"), QStringLiteral("KWP507"));
    screens.on<TPasswordChangeForm>([&](TPasswordChangeForm& f) {
        // The row's table goes away under the screen: the update must fail.
        exec(QStringLiteral("DROP TABLE SysUser"));
        type(f.edPswd1, QStringLiteral("NEWPW1"));
        type(f.edPswd2, QStringLiteral("NEWPW1"));
        f.btnConfirm->click();
        EXPECT_TRUE(f.isVisible());
        // Anything but OK tells the log-in that no new password was saved, so no session may
        // follow.
        EXPECT_EQ(f.xReturn, QStringLiteral("START"));
    });
    screens.on<TLogInForm>([&](TLogInForm& f) {
        type(f.edUserCode, QStringLiteral("SUPER1"));
        type(f.edUserPswd, QStringLiteral("KWP507"));
        f.btnProceed->click();
    });
    EXPECT_FALSE(sli_LogIn());
    EXPECT_TRUE(ScriptedDialogs::forms().contains(QStringLiteral("TfrmCMN001")));
    EXPECT_FALSE(ScriptedDialogs::forms().contains(QStringLiteral("TfrmCMN003"))); // no "New Password Updated"

    QFile failed(Glob().SqlPath + QStringLiteral("SQLError-TILL.txt"));
    ASSERT_TRUE(failed.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(failed.readAll());
    // Finding the mask proves that the failed statement did reach the file. Without this check the
    // two absences below would also hold for an empty file.
    EXPECT_TRUE(text.contains(QStringLiteral("'****'"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("NEWPW1")));
    EXPECT_FALSE(text.contains(QStringLiteral("pbkdf2")));
    // The text shown and the text logged are separate fields, and the password could slip into
    // either.
    for (const ShownDialog& d : sfg_DialogLog())
        EXPECT_FALSE(d.message.contains(QStringLiteral("NEWPW1")) || d.logMessage.contains(QStringLiteral("NEWPW1")));
}

TEST_P(LogInScreen, SessionFailureAfterTheChangeIsReported)
{
    setPassword(QStringLiteral("SUPER1"), QStringLiteral("KWP507"));
    screens.on<TPasswordChangeForm>([&](TPasswordChangeForm& f) {
        // The groups vanish after the old password was accepted but before the new one is saved.
        // The save still works, as it needs SysUser, and opening the session is what fails.
        exec(QStringLiteral("DELETE FROM SysUserGroup"));
        type(f.edPswd1, QStringLiteral("NEWPW1"));
        type(f.edPswd2, QStringLiteral("NEWPW1"));
        f.btnConfirm->click();
    });
    screens.on<TLogInForm>([&](TLogInForm& f) {
        type(f.edUserCode, QStringLiteral("SUPER1"));
        type(f.edUserPswd, QStringLiteral("KWP507"));
        f.btnProceed->click();
        EXPECT_TRUE(f.isVisible());
        // The new password stands in the password edit.
        EXPECT_EQ(f.edUserPswd->text(), QStringLiteral("NEWPW1"));
    });
    EXPECT_FALSE(sli_LogIn());
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    // 003 marks a session that could not be opened, apart from 002 for a change that was not made.
    EXPECT_EQ(d->code, code("003"));
    EXPECT_TRUE(d->message.startsWith(QStringLiteral("\nLog-In Error\rThe User Group:"))) << d->message.toStdString();
    // The failed session does not undo the change: the new password is already stored and is the
    // one to use from now on.
    EXPECT_TRUE(
        sfg_PasswordMatches(QStringLiteral("NEWPW1"), storedPassword(QStringLiteral("SUPER1")), Qt::CaseSensitive));
}

INSTANTIATE_TEST_SUITE_P(Layouts, LogInScreen, ::testing::Values(kKeyboard, kTouch),
                         [](const auto& info) { return std::string(info.param.mode); });

TEST_F(LogIn, NewPasswordMayNotBeTheDefaultInAnyCase)
{
    // The edits fold to upper case, so a lower-case default must be refused as typed too:
    // else the log-in would take the new password for the default and ask again for ever.
    Glob().DefaultUserPassword = QStringLiteral("kwp507");
    setPassword(QStringLiteral("SUPER1"), QStringLiteral("KWP507"));
    // No layout is set in this test: the fixture starts with the touch one, hence the T forms.
    screens.on<TfrmWQM999TA>([&](TfrmWQM999TA& f) {
        type(f.edPswd1, QStringLiteral("kwp507"));
        type(f.edPswd2, QStringLiteral("kwp507"));
        f.btnConfirm->click();
        EXPECT_TRUE(f.isVisible());
        const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->code, QStringLiteral("999AT-003"));
    });
    screens.on<TfrmWQM999T>([&](TfrmWQM999T& f) {
        type(f.edUserCode, QStringLiteral("SUPER1"));
        type(f.edUserPswd, QStringLiteral("KWP507"));
        f.btnProceed->click();
    });
    // The refusal leaves the change undone, so neither a session nor a new password may come of
    // it.
    EXPECT_FALSE(sli_LogIn());
    EXPECT_EQ(storedPassword(QStringLiteral("SUPER1")), QStringLiteral("KWP507"));
}

TEST_F(LogIn, TouchScreenOffersTheLastUserAndTypesOnItsKeyboard)
{
    // Stands for an earlier log-in: the touch screen takes its proposed user from this entry, and
    // with the code filled in the focus starts on the password.
    ASSERT_TRUE(sfg_SessionWrite(QStringLiteral("WQM000"), QStringLiteral("LogInUser"), QStringLiteral("CASHIER1")));
    screens.on<TfrmWQM999T>([&](TfrmWQM999T& f) {
        EXPECT_EQ(f.edUserCode->text(), QStringLiteral("CASHIER1"));
        EXPECT_EQ(f.focusWidget(), f.edUserPswd);
        auto* keys = f.findChild<TTouchKeyboard*>();
        ASSERT_NE(keys, nullptr);
        // Five digits and a BKSP leave the first four, so the keyboard's delete key is tested
        // along with its digits.
        for (const char* k : {"1", "2", "3", "4", "5", "BKSP"})
            keys->press(QString::fromLatin1(k));
        EXPECT_EQ(f.edUserPswd->text(), QStringLiteral("1234"));
        // ENTER on the drawn keyboard has to submit the form as the real key does; no button is
        // clicked here.
        keys->press(QStringLiteral("ENTER"));
    });
    EXPECT_TRUE(sli_LogIn());
    EXPECT_EQ(Glob().SessionUserCode, QStringLiteral("CASHIER1"));
}

TEST_F(LogIn, KeyboardScreenStartsEmptyAndAnswersEsc)
{
    Glob().LayoutMode = QStringLiteral("K");
    // The same remembered user as on the touch screen is put in place, so the empty edit below is
    // the keyboard screen's own behaviour and not for want of a user.
    ASSERT_TRUE(sfg_SessionWrite(QStringLiteral("WQM000"), QStringLiteral("LogInUser"), QStringLiteral("CASHIER1")));
    screens.on<TfrmWQM999K>([&](TfrmWQM999K& f) {
        EXPECT_TRUE(f.edUserCode->text().isEmpty());
        EXPECT_EQ(f.focusWidget(), f.edUserCode);
        QTest::keyClick(f.edUserCode, Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
        EXPECT_EQ(f.xReturn, QStringLiteral("CANCEL"));
    });
    EXPECT_FALSE(sli_LogIn());
}

TEST_F(LogIn, TouchScreensIgnoreEscAndShowThePasswordOnRequest)
{
    setPassword(QStringLiteral("SUPER1"), QStringLiteral("KWP507"));
    screens.on<TfrmWQM999TA>([&](TfrmWQM999TA& f) {
        QTest::keyClick(f.edPswd1, Qt::Key_Escape);
        EXPECT_TRUE(f.isVisible());
        ASSERT_NE(f.btnShowPswd, nullptr);
        f.btnShowPswd->click();
        EXPECT_EQ(f.edPswd1->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(f.edPswd2->echoMode(), QLineEdit::Normal);
        // The button is a toggle: the second click has to hide the text again.
        f.btnShowPswd->click();
        EXPECT_EQ(f.edPswd1->echoMode(), QLineEdit::Password);
        EXPECT_EQ(f.edPswd1->maxLength(), 10);
    });
    screens.on<TfrmWQM999T>([&](TfrmWQM999T& f) {
        QTest::keyClick(f.edUserCode, Qt::Key_Escape);
        EXPECT_TRUE(f.isVisible());
        type(f.edUserCode, QStringLiteral("SUPER1"));
        type(f.edUserPswd, QStringLiteral("KWP507"));
        f.btnProceed->click();
    });
    EXPECT_FALSE(sli_LogIn());
    // Shows that the change screen did come up; if it had not, the checks in its handler would
    // have been skipped unnoticed.
    EXPECT_TRUE(screens.shown.contains(QStringLiteral("TfrmWQM999TA")));
}

TEST_F(LogIn, WithoutTheScreensTheCashierIsTold)
{
    // sli_LogIn reaches its screens through this hook. With none set it must say so in a dialog
    // and fail, not end without a word.
    sli_SetLogInScreenHook(nullptr);
    EXPECT_FALSE(sli_LogIn());
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().at(0).message, QStringLiteral("The log-in screen is not available in this build."));
}

// ---- the dispatcher ----

struct DispatchCase {
    const char* name;
    const char* bioActive;
    const char* deviceCode;
    // The forms expected, in the order they are shown.
    QStringList forms;
};

class Dispatch : public LogIn, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(Dispatch, FingerprintFirstThenPassword)
{
    Glob().BioActive = QString::fromLatin1(GetParam().bioActive);
    Glob().BioDeviceCode = QString::fromLatin1(GetParam().deviceCode);
    // Both screens are cancelled, so a cancelled fingerprint screen must lead on to the password
    // screen, and only the cancel there ends the log-in.
    screens.on<TLogInForm>([](TLogInForm& f) { f.btnCancel->click(); });
    screens.on<TFingerprintScreen>([](TFingerprintScreen& f) { f.cancelButton()->click(); });
    EXPECT_FALSE(sli_LogIn());
    EXPECT_EQ(screens.shown, GetParam().forms);
}

// The flag alone decides whether a fingerprint is asked for, in either case of the letter, and
// blank counts as off. The device code then picks the form: 01 gives TfrmWQM999TB and 02 gives
// TfrmWQM999TC, while an unknown code such as 03 falls through to the password screen.
INSTANTIATE_TEST_SUITE_P(
    Cases, Dispatch,
    ::testing::Values(
        DispatchCase{"Off", "N", "01", {QStringLiteral("TfrmWQM999T")}},
        DispatchCase{"Blank", "", "02", {QStringLiteral("TfrmWQM999T")}},
        DispatchCase{"DigitalPersona", "y", "01", {QStringLiteral("TfrmWQM999TB"), QStringLiteral("TfrmWQM999T")}},
        DispatchCase{"ZKTeco", "Y", "02", {QStringLiteral("TfrmWQM999TC"), QStringLiteral("TfrmWQM999T")}},
        DispatchCase{"UnknownReader", "Y", "03", {QStringLiteral("TfrmWQM999T")}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- stored password form ----

TEST(PasswordHash, TaggedSaltedAndVerified)
{
    // A hash cannot be compared without regard to case afterwards, so trimming and folding have to
    // happen before hashing. That is how the typed "secret1" can match this one below.
    const QString a = sfg_HashPassword(QStringLiteral(" Secret1 "));
    const QString b = sfg_HashPassword(QStringLiteral("SECRET1"));
    ASSERT_TRUE(sfg_IsPasswordHash(a));
    EXPECT_TRUE(a.startsWith(QStringLiteral("pbkdf2-sha256$100000$")));
    EXPECT_NE(a, b); // a fresh salt every time
    EXPECT_TRUE(sfg_PasswordMatches(QStringLiteral("secret1"), a, Qt::CaseInsensitive));
    EXPECT_TRUE(sfg_PasswordMatches(QStringLiteral(" SECRET1"), b, Qt::CaseSensitive));
    // With regard to case the typed text is not folded, so the lower-case entry misses a hash made
    // from upper case.
    EXPECT_FALSE(sfg_PasswordMatches(QStringLiteral("secret1"), b, Qt::CaseSensitive));
    EXPECT_FALSE(sfg_PasswordMatches(QStringLiteral("SECRET2"), a, Qt::CaseInsensitive));
    EXPECT_FALSE(sfg_PasswordMatches(QString(), a, Qt::CaseInsensitive));
}

TEST(PasswordHash, MalformedTagsAreClearText)
{
    const QString good = sfg_HashPassword(QStringLiteral("X1"));
    // A good value has four parts between $ signs. The bad ones are made from it: a second part of
    // 0, a third of @ signs, a fourth that is too short, and a value that ends after its second
    // part.
    const QStringList parts = good.split(QLatin1Char('$'));
    const QStringList bad{parts.at(0) + QStringLiteral("$0$") + parts.at(2) + QLatin1Char('$') + parts.at(3),
                          parts.at(0) + QStringLiteral("$100000$@@@$") + parts.at(3),
                          parts.at(0) + QStringLiteral("$100000$") + parts.at(2) + QStringLiteral("$AAAA"),
                          QStringLiteral("pbkdf2-sha256$100000")};
    for (const QString& stored : bad) {
        // What is not recognised as a hash is compared as it stands, so the password it was made
        // from no longer matches, while the very same text does.
        EXPECT_FALSE(sfg_IsPasswordHash(stored)) << stored.toStdString();
        EXPECT_FALSE(sfg_PasswordMatches(QStringLiteral("X1"), stored, Qt::CaseInsensitive));
        EXPECT_TRUE(sfg_PasswordMatches(stored, stored, Qt::CaseSensitive));
    }
}

} // namespace
