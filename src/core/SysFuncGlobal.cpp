#include "core/SysFuncGlobal.h"

#include "platform/session/UiSession.h"

namespace till {

SysGlobals& Glob()
{
    static SysGlobals globals;
    return globals;
}

void sfg_ResetGlobals() { Glob() = SysGlobals{}; }

namespace {
// The widgets' view of the session: the layout of [Till] LayoutMode and the status texts
// that screens and tests read back from Glob().
class GlobUiSession : public ui::UiSession {
public:
    GlobUiSession() { ui::setUiSession(this); }
    ~GlobUiSession() override { ui::setUiSession(nullptr); }
    bool keyboardLayout() const override { return Glob().LayoutMode == QLatin1String("K"); }
    int statusCellCount() const override { return int(Glob().StatusPanelTexts.size()); }
    void setStatusCell(int cell, const QString& text, const QString& kind) override
    {
        Glob().StatusPanelTexts.at(cell) = StatusPanel{text, kind};
    }
};
// Installed as the program starts: this unit is in every program that has a session.
GlobUiSession globUiSession;
} // namespace

} // namespace till
