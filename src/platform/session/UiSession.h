#pragma once
#include <QString>

namespace till::ui {

// What the till's widgets read of the session and hand back to it: the keyboard or touch
// layout, and the message cells the status bars show. The till's session state fills it
// (core/SysFuncGlobal.cpp) so this floor depends on nothing above it; until something is
// installed the widgets keep their own cells and draw the touch layout.
class UiSession {
public:
    virtual ~UiSession() = default;
    virtual bool keyboardLayout() const = 0;
    // The message cells, 0 to statusCellCount() - 1, shared by every status bar.
    virtual int statusCellCount() const = 0;
    virtual void setStatusCell(int cell, const QString& text, const QString& kind) = 0;
};

// The installed session (never null), and the one to use from now on (null: the widgets'
// own). The installer keeps ownership.
UiSession& uiSession();
void setUiSession(UiSession* session);

} // namespace till::ui
