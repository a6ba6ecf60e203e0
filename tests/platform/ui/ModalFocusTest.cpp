// A screen's keys answer again once a dialog it opened is closed, on an X screen without a
// window manager, where nothing else hands the keyboard back. Runs under Xvfb (xcb); on
// another platform it skips.
#include "platform/ui/ModalHost.h"
#include "support/EventWait.h"

#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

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

xcb_connection_t* connection()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// A key pressed as the keyboard presses it: to whichever window holds the X input focus.
void pressKeyAtTheFocus(xcb_window_t anyWindow)
{
    xcb_connection_t* c = connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_key_press_event_t e{};
    e.response_type = XCB_KEY_PRESS;
    e.detail = 38; // "a" on the X server's own keyboard map
    e.time = XCB_CURRENT_TIME;
    e.root = screen->root;
    e.event = anyWindow;
    e.same_screen = 1;
    xcb_send_event(c, 0, XCB_SEND_EVENT_DEST_ITEM_FOCUS, XCB_EVENT_MASK_KEY_PRESS, reinterpret_cast<const char*>(&e));
    xcb_flush(c);
}

TEST(ModalFocus, TheScreenUnderADialogTakesTheKeysAgainWhenTheDialogCloses)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !connection())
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
            // What a browser window that goes away leaves behind: the keyboard with no window.
            xcb_set_input_focus(connection(), XCB_INPUT_FOCUS_NONE, XCB_NONE, XCB_CURRENT_TIME);
            xcb_flush(connection());
            other.reject();
        });
        ui::execModal(other);
        activeAgain = sfgt_WaitUntil([&] { return menu.isActiveWindow(); }, 3000);
        pressKeyAtTheFocus(xcb_window_t(menu.winId()));
        sfgt_WaitUntil([&] { return menu.keys > 0; }, 3000);
        menu.reject();
    });
    ui::execModal(menu);
    EXPECT_TRUE(activeAgain) << "the menu is the active window again";
    EXPECT_EQ(menu.keys, 1) << "the menu's key answered after the dialog closed";
}

} // namespace
