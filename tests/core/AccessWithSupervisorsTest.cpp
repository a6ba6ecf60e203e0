/*
 * Runs the access check for function 525 through the real supervisor screens, with the database
 * changed so that the function needs two supervisors. The fixture prepares a second supervisor and
 * the access rule, loads the session, and installs the screens. Its check method then plays both
 * dialogs: presses on the double check bring up the single supervisor check inside it, and the
 * scripted codes answer that one in turn. The tests compare the answer, the last status text and
 * whether the refusal dialog TfrmCMN007 was shown.
 */
#include "core/Clock.h"
#include "core/SessionLoad.h"
#include "core/SysParams.h"
#include "core/screens/CoreScreens.h"
#include "core/screens/WQM810T.h"
#include "core/screens/WQM811T.h"
#include "platform/ui/ModalHost.h"
#include "support/TillTestEnv.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace till;
using namespace till::test;

namespace {

// The demo cashier's session with the real supervisor check screens behind the access check.
class AccessWithSupervisors : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        loadDemoData();
        SysGlobals& g = Glob();
        // The identity has to be in place before sli_LoadSession, which is given no arguments and
        // works from shared state.
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.TillCode = QStringLiteral("01");
        g.LoginUserCode = QStringLiteral("CASHIER1");
        Clock::setFixed(QDateTime(QDate(2026, 5, 14), QTime(9, 30)));
        // a second supervisor, and administrator functions (525) needing two of them
        SqlBatch b;
        b.add(SqlInsert(QStringLiteral("SysUser"))
                  .set(QStringLiteral("UserCode"), QStringLiteral("SUPER2"))
                  .setSecret(QStringLiteral("UserPswd"), QStringLiteral("5678"))
                  .set(QStringLiteral("UserGroup"), QStringLiteral("SUPERVISOR"))
                  .set(QStringLiteral("Supervisor"), QStringLiteral("Y"))
                  .set(QStringLiteral("AllowCash"), QStringLiteral("Y")));
        b.add(QStringLiteral("UPDATE SYSGrpAccess SET Options = ? WHERE UserGroup = ? AND AccessNo = ?"),
              {QStringLiteral("D"), QStringLiteral("CASHIER"), 525});
        // Written before the session is loaded, so that the load finds the changed access rule and
        // not the demo one.
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
        ASSERT_TRUE(sli_LoadSession()) << Glob().LoginMessage.toStdString();
        sfg_InstallCoreScreens();
    }
    void TearDown() override
    {
        // The modal handler refers to the arguments of a finished check call, so it is removed
        // before anything else can run a dialog.
        ui::setModalHandler(nullptr);
        sfg_SetDoubleSupervisorHook(nullptr);
        TillDbTest::TearDown();
    }

    // Drives the double check: each press of an Authorise button brings up the supervisor
    // check, answered with the next code and password.
    bool check(QList<std::pair<QString, QString>> supervisors, const QStringList& presses, QString* status)
    {
        // Runs once for the double check and again, nested, for each supervisor check a press
        // brings up. It captures the arguments of check by reference, so it is usable only while
        // that call is on the stack.
        ui::setModalHandler([&](QDialog& d) {
            d.show();
            if (auto* sup = qobject_cast<TfrmWQM810T*>(&d)) {
                // Takes one entry for each supervisor check shown. The list must hold as many
                // entries as the presses will bring up, because takeFirst needs a list that is not
                // empty.
                const auto [code, password] = supervisors.takeFirst();
                sup->edSuperCode->setText(code);
                sup->edSuperPswd->setText(password);
                sup->btnProceed->click();
                // Still visible after Proceed means the code was not accepted. Cancelling ends the
                // nested dialog and returns control to the remaining presses of the outer one.
                if (d.isVisible())
                    sup->btnCancel->click();
                return d.result();
            }
            // A press is skipped once the dialog has closed, so a script may list more presses
            // than a successful run needs. The status is read before Cancel, while it still shows
            // the outcome of the last press.
            for (const QString& p : presses)
                if (d.isVisible())
                    d.findChild<QPushButton*>(p)->click();
            *status = d.findChild<QLabel*>(QStringLiteral("lblStatus"))->text();
            if (d.isVisible())
                d.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
            return d.result();
        });
        return sfgen_CheckUserAccess(QStringLiteral("TIL"), 525, QStringLiteral("Y"));
    }
};

} // namespace

TEST_F(AccessWithSupervisors, TwoDifferentSupervisorsOpenTheFunction)
{
    // Three presses, three answers: SUPER1 fills the first place, is turned down for the second,
    // and SUPER2 then takes it. One refusal therefore does not spoil the check or lose the first
    // supervisor.
    QString status;
    EXPECT_TRUE(check({{QStringLiteral("SUPER1"), QStringLiteral("4321")},
                       {QStringLiteral("SUPER1"), QStringLiteral("4321")},
                       {QStringLiteral("SUPER2"), QStringLiteral("5678")}},
                      {QStringLiteral("btnFirst"), QStringLiteral("btnSecond"), QStringLiteral("btnSecond")}, &status))
        << status.toStdString();
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN007")), nullptr);
    // The code left in the shared buffer is that of the supervisor who completed the check, not
    // the first one.
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("SUPER2"));
}

TEST_F(AccessWithSupervisors, OneSupervisorTwiceIsRefused)
{
    QString status;
    EXPECT_FALSE(
        check({{QStringLiteral("SUPER1"), QStringLiteral("4321")}, {QStringLiteral("SUPER1"), QStringLiteral("4321")}},
              {QStringLiteral("btnFirst"), QStringLiteral("btnSecond")}, &status));
    EXPECT_EQ(status, QStringLiteral("The second supervisor must be a different supervisor from the first."));
    ASSERT_NE(ScriptedDialogs::last(QStringLiteral("TfrmCMN007")), nullptr);
    // The refusal dialog carries the module and the access number that were asked for, here TIL
    // and 525.
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN007"))->code, QStringLiteral("TIL [525]"));
}

TEST_F(AccessWithSupervisors, ASupervisorWithoutTheRightCannotBeOneOfTheTwo)
{
    // SUPER1's own rule takes 525 away from him
    SqlBatch b;
    b.add(QStringLiteral(
              "INSERT INTO SYSUserAccess (CO, Branch, UserCode, ModCode, AccessNo, Options) VALUES (?, ?, ?, ?, ?, ?)"),
          {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("SUPER1"), QStringLiteral("TIL"), 525,
           QStringLiteral("N")});
    ASSERT_TRUE(db().til_ExecSQL(b, false));
    QString status;
    // One press is enough. The password is right, so the refusal can come only from the personal
    // rule added above.
    EXPECT_FALSE(check({{QStringLiteral("SUPER1"), QStringLiteral("4321")}}, {QStringLiteral("btnFirst")}, &status));
    EXPECT_EQ(status, QStringLiteral("The supervisor did not authorise this function."));
}
