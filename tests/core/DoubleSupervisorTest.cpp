/*
 * Drives the two-supervisor screen with scripted answers and checks when it grants, turns down or
 * cancels. A modal handler plays the user: it shows the dialog, clicks buttons by object name and
 * hands back the dialog's result. Where a test builds the form itself, it sets the scripted check
 * before opening it; where the access check opens the form, the handler can reach it only once it
 * is up. Handler and hook outlive a single dialog, so the fixture clears them after each test.
 */
#include "core/SysParams.h"
#include "core/screens/WQM811T.h"
#include "platform/ui/ModalHost.h"
#include "support/TillTestEnv.h"

#include <QLabel>
#include <QPushButton>

using namespace till;
using namespace till::test;

namespace {

// Stands in for the supervisor check: each call hands out the next scripted supervisor
// (empty: the supervisor did not authorise), leaving the code where the check leaves it.
struct ScriptedSupervisors {
    // Taken from the front, one per call. When the list has run out, a further call refuses just
    // as an empty entry does.
    QStringList codes;
    QStringList messages{};
    QString seenMod{}, seenForce{};
    int seenNo = -1;
    bool operator()(const QString& mod, int no, const QString& force, const QString& message)
    {
        // The request is noted before the outcome is decided, so refused calls count in messages
        // too.
        seenMod = mod;
        seenNo = no;
        seenForce = force;
        messages << message;
        const QString code = codes.isEmpty() ? QString() : codes.takeFirst();
        if (code.isEmpty())
            return false;
        // Written on a grant only; after a refusal DocBufStr[0] keeps what it held before.
        Glob().DocBufStr[0] = code;
        return true;
    }
};

class DoubleCheck : public TillTest {
protected:
    void TearDown() override
    {
        // The handlers capture locals of the test by reference, so none may stay set once the test
        // body has ended.
        ui::setModalHandler(nullptr);
        sfg_SetDoubleSupervisorHook(nullptr);
        TillTest::TearDown();
    }
    // The name must be the button's objectName, as the pointer from findChild is used directly.
    static void click(QDialog& d, const char* name) { d.findChild<QPushButton*>(QString::fromLatin1(name))->click(); }
    static QString label(QDialog& d, const char* name)
    {
        return d.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }

    // Runs the screen, pressing First and then Second as often as the script has presses.
    QString run(ScriptedSupervisors& sup, const QStringList& presses, QString* status = nullptr)
    {
        TfrmWQM811T form;
        form.xModCode = QStringLiteral("TIL");
        form.xAccessNo = 526;
        form.xForceLogIn = QStringLiteral("N");
        // By reference, so that the codes taken and the values seen end up in the caller's object;
        // a copy would leave its messages empty.
        form.authorise = std::ref(sup);
        ui::setModalHandler([&](QDialog& d) {
            d.show();
            for (const QString& p : presses) {
                // Presses left over after one has closed the dialog are dropped.
                if (!d.isVisible())
                    break;
                click(d, p.toLatin1().constData());
            }
            if (status)
                *status = label(d, "lblStatus");
            return d.result();
        });
        ui::execModal(form);
        return form.xReturn;
    }
};

} // namespace

TEST_F(DoubleCheck, TwoDifferentSupervisorsGrant)
{
    ScriptedSupervisors sup{{QStringLiteral("SUPER1"), QStringLiteral("SUPER2")}};
    EXPECT_EQ(run(sup, {QStringLiteral("btnFirst"), QStringLiteral("btnSecond")}), QStringLiteral("OK"));
    EXPECT_EQ(sup.seenMod, QStringLiteral("TIL"));
    EXPECT_EQ(sup.seenNo, 526);
    EXPECT_EQ(sup.seenForce, QStringLiteral("N"));
    // One message per call: both presses asked for a supervisor.
    EXPECT_EQ(sup.messages.size(), 2);
}

TEST_F(DoubleCheck, TheSameSupervisorTwiceIsNotEnough)
{
    // same code in another case is the same user
    ScriptedSupervisors sup{{QStringLiteral("SUPER1"), QStringLiteral("super1")}};
    QString status;
    // The pair is turned down without ending the screen, so xReturn is neither OK nor CANCEL.
    EXPECT_EQ(run(sup, {QStringLiteral("btnFirst"), QStringLiteral("btnSecond")}, &status), QStringLiteral("START"));
    EXPECT_EQ(status, QStringLiteral("The second supervisor must be a different supervisor from the first."));
}

TEST_F(DoubleCheck, ASecondAttemptByAnotherSupervisorGrants)
{
    ScriptedSupervisors sup{{QStringLiteral("SUPER1"), QStringLiteral("SUPER1"), QStringLiteral("ADMIN")}};
    // The first press takes SUPER1, the second takes SUPER1 again and is turned down, the third
    // takes ADMIN and grants. The first approval stands and need not be repeated.
    EXPECT_EQ(run(sup, {QStringLiteral("btnFirst"), QStringLiteral("btnSecond"), QStringLiteral("btnSecond")}),
              QStringLiteral("OK"));
}

TEST_F(DoubleCheck, RefusedFirstSupervisorKeepsTheSecondClosed)
{
    ScriptedSupervisors sup{{QString(), QStringLiteral("SUPER2")}};
    QString status;
    // Built here and not through run, because the state of btnSecond has to be checked between two
    // presses.
    TfrmWQM811T form;
    form.authorise = std::ref(sup);
    ui::setModalHandler([&](QDialog& d) {
        d.show();
        click(d, "btnFirst");
        EXPECT_FALSE(d.findChild<QPushButton*>(QStringLiteral("btnSecond"))->isEnabled());
        status = label(d, "lblStatus");
        click(d, "btnCancel");
        return d.result();
    });
    ui::execModal(form);
    EXPECT_EQ(form.xReturn, QStringLiteral("CANCEL"));
    EXPECT_EQ(status, QStringLiteral("The supervisor did not authorise this function."));
    EXPECT_EQ(sup.messages.size(), 1);
}

TEST_F(DoubleCheck, AccessCheckOpensTheScreenWithItsRequest)
{
    sfg_InstallDoubleSupervisorCheck();
    TAccessRule r;
    r.ModCode = QStringLiteral("TIL");
    r.AccessNo = 526;
    // The value D on this rule is what leads the access check to the two-supervisor screen.
    r.AccessValue = QStringLiteral("D");
    Glob().UserAccessList = {r};
    ScriptedSupervisors sup{{QStringLiteral("SUPER1"), QStringLiteral("SUPER2")}};
    QString access;
    ui::setModalHandler([&](QDialog& d) {
        // The access check creates the form, so it is reached through the handler. A cast to a
        // reference throws std::bad_cast if some other dialog opens.
        auto& form = dynamic_cast<TfrmWQM811T&>(d);
        // Must be in place before the first click, which already calls it.
        form.authorise = std::ref(sup);
        d.show();
        access = label(d, "lblAccess");
        click(d, "btnFirst");
        click(d, "btnSecond");
        return d.result();
    });
    EXPECT_TRUE(sfgen_CheckUserAccess(QStringLiteral("TIL"), 526, QStringLiteral("X")));
    EXPECT_EQ(access, QStringLiteral("Access: TIL [526]"));
    // The check is asked with Y, although the access check was called with X.
    EXPECT_EQ(sup.seenForce, QStringLiteral("Y"));
    EXPECT_TRUE(ScriptedDialogs::forms().isEmpty());
}

TEST_F(DoubleCheck, WithoutSupervisorScreensItRefuses)
{
    sfg_InstallDoubleSupervisorCheck();
    TAccessRule r;
    r.ModCode = QStringLiteral("TIL");
    r.AccessNo = 526;
    r.AccessValue = QStringLiteral("D");
    Glob().UserAccessList = {r};
    // No scripted check is put into the form, so btnFirst runs the one it was opened with. That
    // ends in two message forms, in the order listed below, and access stays refused.
    ui::setModalHandler([&](QDialog& d) {
        d.show();
        click(d, "btnFirst");
        click(d, "btnCancel");
        return d.result();
    });
    EXPECT_FALSE(sfgen_CheckUserAccess(QStringLiteral("TIL"), 526, QStringLiteral("Y")));
    EXPECT_EQ(ScriptedDialogs::forms(), (QStringList{QStringLiteral("TfrmCMN002"), QStringLiteral("TfrmCMN007")}));
}
