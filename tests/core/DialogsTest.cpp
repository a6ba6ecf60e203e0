/*
 * Tests the message dialogs, from the sfg_ calls down to what the cashier sees. WidgetDialogs
 * installs the real widget service, and a modal handler plays the cashier: it is given each
 * dialog, shows it, reads a label or presses something, and returns the result that the sfg_ call
 * turns into its answer. The last two tests use the plain TillTest fixture, with answers queued
 * beforehand, and check the log of shown dialogs.
 */
#include "core/SysDialogs.h"
#include "core/screens/CMN001.h"
#include "core/screens/CMN004.h"
#include "core/screens/CMN007.h"
#include "core/screens/CmnDialogBase.h"
#include "core/screens/WidgetDialogService.h"
#include "platform/ui/ModalHost.h"
#include "support/TillTestEnv.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {
// Runs the real widget dialogs; the handler looks at each one as the cashier would.
class WidgetDialogs : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        // Set after the base set-up, so that the widget service is the one in force when the test
        // body runs.
        sfg_SetDialogService(&widgets);
    }
    void TearDown() override
    {
        // Handlers capture locals of the test body by reference. Those are gone by now, so the
        // handler is removed before the base tear-down runs.
        ui::setModalHandler(nullptr);
        TillTest::TearDown();
    }
    WidgetDialogService widgets;
};
} // namespace

TEST_F(WidgetDialogs, ErrorExtraTextShowsOnceUnderLogMessage)
{
    QStringList logMessages;
    ui::setModalHandler([&](QDialog& d) {
        d.show();
        logMessages << d.findChild<QLabel*>(QStringLiteral("lblLogMsg"))->text();
        EXPECT_EQ(d.windowTitle(), QStringLiteral("System Error Message"));
        return int(QDialog::Accepted);
    });
    // Set once for two errors: the first shows the text and clears it, so the second must show an
    // empty log label.
    Glob().ErrorExtraText = QStringLiteral("SQL: timeout");
    sfg_ShowSystemError(QStringLiteral("999-99"), QStringLiteral("first"), QStringLiteral("WQM000"),
                        QStringLiteral("Test"));
    sfg_ShowSystemError(QStringLiteral("999-99"), QStringLiteral("second"), QStringLiteral("WQM000"),
                        QStringLiteral("Test"));
    EXPECT_EQ(logMessages, (QStringList{QStringLiteral("SQL: timeout"), QString()}));
    EXPECT_TRUE(Glob().ErrorExtraText.isEmpty());
    // The logged message starts with a line break that the caller did not pass.
    EXPECT_EQ(sfg_DialogLog().at(0).message, QStringLiteral("\nfirst"));
}

struct KeyCase {
    int key;
    bool answer;
};

class YesNoKeys : public WidgetDialogs, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(YesNoKeys, AnswerByKey)
{
    ui::setModalHandler([&](QDialog& d) {
        d.show();
        // The key goes to the dialog itself, and d.result() then holds what the dialog made of it,
        // so the answer comes from its own key handling and not from the handler.
        QTest::keyClick(&d, Qt::Key(GetParam().key));
        return d.result();
    });
    EXPECT_EQ(sfg_AskYesNo(QStringLiteral("EXIT"), QStringLiteral("EXIT FROM THE SYSTEM ?")), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Keys, YesNoKeys,
                         ::testing::Values(KeyCase{Qt::Key_Y, true}, KeyCase{Qt::Key_Return, true},
                                           KeyCase{Qt::Key_N, false}, KeyCase{Qt::Key_Escape, false}));

TEST_F(WidgetDialogs, PrintQuestionAnswersByButton)
{
    ui::setModalHandler([](QDialog& d) {
        d.show();
        d.findChild<QPushButton*>(QStringLiteral("btnNo"))->click();
        return d.result();
    });
    EXPECT_FALSE(sfg_AskPrint(QStringLiteral("Print a copy?")));
    // Replaces the first handler, so the same question is now answered by the other button.
    ui::setModalHandler([](QDialog& d) {
        d.show();
        d.findChild<QPushButton*>(QStringLiteral("btnYes"))->click();
        return d.result();
    });
    EXPECT_TRUE(sfg_AskPrint(QStringLiteral("Print a copy?")));
}

struct LayoutCase {
    const char* layout;
    bool pictures;
};

class KeyPictures : public WidgetDialogs, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(KeyPictures, OnlyKeyboardLayoutShowsThem)
{
    // The layout has to be set before the two dialogs are built below, so that it is in force
    // while they set up their buttons.
    Glob().LayoutMode = QString::fromLatin1(GetParam().layout);
    TfrmCMN004 prompt;
    TfrmCMN001 error;
    // The casts give both pointers one type, without which the braced list could not be deduced.
    for (QDialog* d : {static_cast<QDialog*>(&prompt), static_cast<QDialog*>(&error)})
        for (QPushButton* b : d->findChildren<QPushButton*>())
            EXPECT_EQ(!b->icon().isNull(), GetParam().pictures) << b->objectName().toStdString();
    // A property that was never set reads as an empty string, so layout T passes whether it is
    // empty or absent.
    EXPECT_EQ(prompt.button(QStringLiteral("btnYes"))->property("keyPicture").toString(),
              GetParam().pictures ? QStringLiteral("Y") : QString());
}

INSTANTIATE_TEST_SUITE_P(Layouts, KeyPictures, ::testing::Values(LayoutCase{"K", true}, LayoutCase{"T", false}));

TEST_F(WidgetDialogs, SecurityDialogCascadesRightButStaysCentredInHeight)
{
    QPoint at;
    QSize size;
    QString logMsg;
    // The position, size and text are copied out while the dialog is in the handler's hands,
    // because the checks run after the call has returned.
    ui::setModalHandler([&](QDialog& d) {
        d.show();
        at = d.pos();
        size = d.size();
        logMsg = d.findChild<QLabel*>(QStringLiteral("lblLogMsg"))->text();
        return int(QDialog::Accepted);
    });
    Glob().AccessCheckText = QStringLiteral("UserGroup/User Access : [TIL] 502");
    sfg_ShowSecurityAccess(QStringLiteral("TIL [502]"), QStringLiteral("WQM000"), QStringLiteral("CashSale"), 2);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Only x is shifted: on a screen 1000 wide, a dialog 400 wide would stand at 300 + 20 = 320,
    // while y stays at the exact middle.
    EXPECT_EQ(at.x(), (screen.width() - size.width()) / 2 + 20);
    EXPECT_EQ(at.y(), (screen.height() - size.height()) / 2);
    EXPECT_EQ(logMsg, QStringLiteral("UserGroup/User Access : [TIL] 502"));
    EXPECT_TRUE(Glob().AccessCheckText.isEmpty());
}

TEST_F(TillTest, ScriptedQuestionsAnswerInOrderAndRecordWhatWasAsked)
{
    // Only one answer is queued. The second question finds none, is answered false and is counted
    // as unanswered, yet both questions are logged.
    dialogs.answerNext(true);
    EXPECT_TRUE(sfg_AskYesNo(QStringLiteral("T"), QStringLiteral("one")));
    EXPECT_FALSE(sfg_AskYesNo(QStringLiteral("T"), QStringLiteral("two")));
    EXPECT_EQ(dialogs.unansweredQuestions(), 1);
    ASSERT_EQ(sfg_DialogLog().size(), 2);
    EXPECT_TRUE(sfg_DialogLog().at(0).answer);
    EXPECT_EQ(sfg_DialogLog().at(1).message, QStringLiteral("\ntwo"));
}

TEST_F(TillTest, ALongTextIsCutToAReadableLength)
{
    // 9 characters and 65536 more, far beyond the limit checked below.
    const QString flood = QStringLiteral("Database=") + QString(64 * 1024, QLatin1Char('x'));
    sfg_ShowSystemError(QStringLiteral("TIL-001"), flood, QStringLiteral("DataUTIL"), QStringLiteral("ConnectDB_TIL"));
    sfg_ShowWarning(flood);
    // The extra text is shown as the log message, so this takes the long text through the second
    // field while the message itself stays short.
    Glob().ErrorExtraText = flood;
    sfg_ShowSystemError(QStringLiteral("TIL-004"), QStringLiteral("short"), QStringLiteral("DataUTIL"),
                        QStringLiteral("til_ExecSQL"));
    ASSERT_EQ(sfg_DialogLog().size(), 3);
    for (const ShownDialog& d : sfg_DialogLog()) {
        // The limit applies to the whole logged text, including the line break in front and the "
        // ..." that marks the cut.
        EXPECT_LE(d.message.size(), 1010);
        EXPECT_LE(d.logMessage.size(), 1010);
    }
    EXPECT_TRUE(sfg_DialogLog().at(0).message.startsWith(QStringLiteral("\nDatabase=xxx")));
    EXPECT_TRUE(sfg_DialogLog().at(0).message.endsWith(QStringLiteral(" ...")));
    EXPECT_EQ(sfg_DialogLog().at(2).message, QStringLiteral("\nshort")); // short texts stay whole
}
