#include "platform/session/UiSession.h"

#include <array>

namespace till::ui {

namespace {
// Until the till installs its own: touch layout, cells of their own.
class OwnSession : public UiSession {
public:
    bool keyboardLayout() const override { return false; }
    int statusCellCount() const override { return int(m_cells.size()); }
    void setStatusCell(int cell, const QString& text, const QString&) override { m_cells.at(cell) = text; }

private:
    std::array<QString, 3> m_cells;
};

OwnSession& ownSession()
{
    static OwnSession own;
    return own;
}

UiSession*& installed()
{
    static UiSession* session = nullptr;
    return session;
}
} // namespace

UiSession& uiSession() { return installed() ? *installed() : ownSession(); }
void setUiSession(UiSession* session) { installed() = session; }

} // namespace till::ui
