/*
 * Starts the till program, opens the cash-up screen from its menu by keyboard and checks what
 * closing the till or leaving the screen leaves behind. The fixture's onScreen hook receives each
 * modal screen and passes a cash-up screen on to the test's onCashup, so a test sets onCashup
 * before it presses F7 for the cash-up view and F4 for the screen. Results come from the recorded
 * screens and exit codes, the database and the captured printer.
 */
#include "cashoffice/screens/CashOfficeScreens.h"
#include "cashoffice/screens/WQM010T.h"
#include "core/MainFormTestEnv.h"
#include "core/TillSessionScreens.h"
#include "print/SysRawPrint.h"
#include "support/CapturePrinter.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {
// The till program on the demo database, open for today, with the cash office installed.
class CashupFromTheMenu : public TillRunTest {
protected:
    void SetUp() override
    {
        TillRunTest::SetUp();
        if (HasFatalFailure())
            return;
        RawPrintTimeouts t;
        t.connectMs = 2000;
        t.sendMs = 2000;
        t.closeWaitMs = 1000;
        sp_SetDefaultPrintTimeouts(t);
        writeConfig(QStringLiteral("SlipPrinter=%1\n").arg(printer.destination()));
        sco_InstallTillSessionScreens();
        for (int accessNo : {510, 515, 516, 528})
            setGroupAccess(QStringLiteral("SUPERVISOR"), accessNo, QStringLiteral("Y"));
        // The hook looks at onCashup only when a screen opens, so a test can set it after SetUp. A
        // cash-up screen with no onCashup set fails the test like a foreign screen.
        onScreen = [this](QDialog& d) {
            if (auto* cashup = dynamic_cast<TfrmWQM010T*>(&d); cashup && onCashup)
                onCashup(*cashup);
            else
                ADD_FAILURE() << "unexpected screen " << d.metaObject()->className();
        };
    }
    void TearDown() override
    {
        // The runners are global, so they are emptied before the base fixture takes the program
        // down.
        sfg_SetTillSessionRunners({});
        TillRunTest::TearDown();
    }
    std::function<void(TfrmWQM010T&)> onCashup;
    CapturePrinter printer;
};
} // namespace

TEST_F(CashupFromTheMenu, ClosingTheTillEndsTheProgram)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    const int cashup = Glob().SessionCashupNo;
    QString shownCashup;
    onCashup = [&](TfrmWQM010T& s) {
        shownCashup = s.sCashUpNo;
        EXPECT_TRUE(s.btnCloseTill->isVisible());
        s.btnCloseTillClick();
    };
    QTest::keyClick(form.get(), Qt::Key_F7);
    ASSERT_EQ(form->view(), TfrmWQM000::View::CashUp);
    // The close question comes up while F4 is still being handled, so its answer has to be queued
    // first.
    dialogs.answerNext(true);
    QTest::keyClick(form.get(), Qt::Key_F4);
    EXPECT_TRUE(screensShown.contains(QStringLiteral("till::TfrmWQM010T")));
    EXPECT_EQ(shownCashup, QString::number(cashup));
    EXPECT_FALSE(exitCodes.isEmpty());
    reconnect();
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM POSTillMaster")), QStringList{QStringLiteral("C")});
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM POSTillHistory WHERE CashUpNo = ?"), {cashup}),
              QStringList{QStringLiteral("1")});
    // If no slip arrives, the message lists the dialogs shown and the text of the last one.
    EXPECT_TRUE(printer.waitForJobs(1)) << ScriptedDialogs::forms().join(QLatin1Char(',')).toStdString() << " "
                                        << (ScriptedDialogs::last() ? ScriptedDialogs::last()->message.toStdString()
                                                                    : "");
}

TEST_F(CashupFromTheMenu, LeavingTheScreenReturnsToTheMenu)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    onCashup = [](TfrmWQM010T& s) { s.btnCancelClick(); };
    QTest::keyClick(form.get(), Qt::Key_F7);
    QTest::keyClick(form.get(), Qt::Key_F4);
    EXPECT_TRUE(screensShown.contains(QStringLiteral("till::TfrmWQM010T")));
    EXPECT_TRUE(exitCodes.isEmpty());
    EXPECT_EQ(form->view(), TfrmWQM000::View::CashUp);
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM POSTillMaster")), QStringList{QStringLiteral("O")});
}
