/*
 * Runs the supervisor authorisation against the open document, with a scripted user typing code
 * and password into the real screen. Both tests start from a loaded cashier session and a document
 * that already names an earlier supervisor; they then call ssv_Authorise and look at what the
 * document holds.
 */
#include "core/AuthTestEnv.h"

#include "core/SessionLoad.h"
#include "core/screens/WQM810T.h"
#include "documents/CurrentDocument.h"

using namespace till;
using namespace till::test;

namespace {

// A cashier captures a line that needs a supervisor; the supervisor answers the real screen.
class SupervisorOnDocument : public AuthTest {
protected:
    void SetUp() override
    {
        AuthTest::SetUp();
        Glob().LoginUserCode = QStringLiteral("CASHIER1");
        ASSERT_TRUE(sli_LoadSession()) << Glob().LoginMessage.toStdString();
        // A recognisable old value lets one test show that it is replaced and the other that a
        // refusal leaves it. Empty fields could not show the second.
        CurrentDocument().Header.Supervisor = QStringLiteral("EARLIER");
        CurrentDocument().Line.Supervisor = QStringLiteral("EARLIER");
    }
    void answerWith(const char* code, const char* password)
    {
        // The handler must be registered before ssv_Authorise is called, since the screen opens
        // inside that call.
        screens.on<TfrmWQM810T>([=](TfrmWQM810T& f) {
            type(f.edSuperCode, QString::fromLatin1(code));
            type(f.edSuperPswd, QString::fromLatin1(password));
            enter(f.edSuperPswd);
        });
    }
};

TEST_F(SupervisorOnDocument, AnAuthorisingSupervisorStandsOnTheHeaderAndTheLine)
{
    answerWith("super1", "4321");
    ASSERT_TRUE(ssv_Authorise(QStringLiteral("TIL"), 504, QStringLiteral("N"), QString()));
    EXPECT_EQ(CurrentDocument().Header.Supervisor, QStringLiteral("SUPER1"));
    EXPECT_EQ(CurrentDocument().Line.Supervisor, QStringLiteral("SUPER1"));
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("SUPER1"));
    EXPECT_TRUE(CurrentDocument().Payment.Supervisor.isEmpty());
}

TEST_F(SupervisorOnDocument, ARefusedAuthorisationLeavesTheDocumentAlone)
{
    answerWith("super1", "wrong");
    EXPECT_FALSE(ssv_Authorise(QStringLiteral("TIL"), 504, QStringLiteral("N"), QString()));
    EXPECT_EQ(CurrentDocument().Header.Supervisor, QStringLiteral("EARLIER"));
    EXPECT_EQ(CurrentDocument().Line.Supervisor, QStringLiteral("EARLIER"));
}

} // namespace
