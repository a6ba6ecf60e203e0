// A screen's keys answer again once a dialog it opened is closed, on an X screen without a
// window manager, where nothing else hands the keyboard back. Runs under Xvfb (xcb); on
// another platform it skips.
#include "platform/ui/ModalHost.h"
#include "support/EventWait.h"
#include "support/XKeyboard.h"

#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

using namespace till;
using namespace till::test;

namespace {

// A screen that counts the keys it is given.
class KeyCountingScreen : public QDialog {
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() != Qt::Key_Escape)
            ++keys;
        QDialog::keyPressEvent(e);
    }
};

TEST(ModalFocus, TheScreenUnderADialogTakesTheKeysAgainWhenTheDialogCloses)
{
    if (!sfgt_OnXScreen())
        GTEST_SKIP() << "needs an X screen (xvfb-run, QT_QPA_PLATFORM=xcb)";
    KeyCountingScreen menu;
    menu.resize(400, 300);
    bool activeAgain = false;
    QTimer::singleShot(0, &menu, [&] {
        ASSERT_TRUE(sfgt_WaitUntil([&] { return menu.isActiveWindow(); }, 5000)) << "the menu never took the keyboard";
        QDialog other;
        other.resize(300, 200);
        QTimer::singleShot(0, &other, [&] {
            ASSERT_TRUE(sfgt_WaitUntil([&] { return other.isActiveWindow(); }, 5000));
            sfgt_DropXKeyboard();
            other.reject();
        });
        ui::execModal(other);
        activeAgain = sfgt_WaitUntil([&] { return menu.isActiveWindow(); }, 3000);
        sfgt_PressXKey(kXKeyA, xcb_window_t(menu.winId()));
        sfgt_WaitUntil([&] { return menu.keys > 0; }, 3000);
        menu.reject();
    });
    ui::execModal(menu);
    EXPECT_TRUE(activeAgain) << "the menu is the active window again";
    EXPECT_EQ(menu.keys, 1) << "the menu's key answered after the dialog closed";
}

} // namespace
