#pragma once
// Keys as an X keyboard gives them, for the screen tests run under Xvfb (xcb): each goes to
// whichever window holds the X input focus, as at a till without a window manager.
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

namespace till::test {

inline xcb_connection_t* sfgt_XConnection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

inline bool sfgt_OnXScreen() { return QGuiApplication::platformName() == QLatin1String("xcb") && sfgt_XConnection(); }

// X key codes of the server's own keyboard map.
inline constexpr xcb_keycode_t kXKeyA = 38, kXKeyF2 = 68, kXKeyF3 = 69;

// A key press at the X input focus; `anyWindow` names the program's window the toolkit files it
// under once the server delivers it.
inline void sfgt_PressXKey(xcb_keycode_t key, xcb_window_t anyWindow)
{
    xcb_connection_t* c = sfgt_XConnection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    for (const uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
        xcb_key_press_event_t e{};
        e.response_type = type;
        e.detail = key;
        e.time = XCB_CURRENT_TIME;
        e.root = screen->root;
        e.event = anyWindow;
        e.same_screen = 1;
        xcb_send_event(c, 0, XCB_SEND_EVENT_DEST_ITEM_FOCUS,
                       type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char*>(&e));
    }
    xcb_flush(c);
}

// What a browser window that goes away leaves behind: the keyboard with no window.
inline void sfgt_DropXKeyboard()
{
    xcb_set_input_focus(sfgt_XConnection(), XCB_INPUT_FOCUS_NONE, XCB_NONE, XCB_CURRENT_TIME);
    xcb_flush(sfgt_XConnection());
}

} // namespace till::test
