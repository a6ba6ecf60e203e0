// The fingerprint log-in with a ZKTeco reader.
#include "core/screens/WQM999TC.h"

#include "core/Biometrics.h"
#include "core/DataUTIL.h"
#include "core/LogIn.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/screens/FingerprintTexts.h"
#include "platform/fingerprint/FingerprintReader.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"
#include "platform/ui/TillStatusBar.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {
// Logs a user in from a finger on a ZKTeco reader. showEvent starts the engine; onCaptured has the
// template checked by VerifyFPData and then logs in the user whose code stands in
// Glob().LoginUserCode. VerifyUser writes that code from the SysUser row whose BioID equals
// sBioID, so the globals carry the identity from the match to the log-in. The dialog accepts only
// when both steps succeed.
const QString kUnit = QStringLiteral("WQM999TC");
} // namespace

TfrmWQM999TC::TfrmWQM999TC(QWidget* parent) : TFingerprintScreen(fp::kZKTeco, QStringLiteral("CANCEL"), parent)
{
    setObjectName(QStringLiteral("frmWQM999TC"));
    setWindowTitle(QStringLiteral("Brevant Software | ZK-Fingerprint Authentication"));
    body()->addWidget(sfg_ScreenText(QStringLiteral("lblTitle"), QStringLiteral("Fingerprint Log-In"), this, 16));
    body()->addWidget(sfg_ScreenText(QStringLiteral("lblPlace"), kPlaceFinger, this));
    body()->addWidget(sfg_ScreenText(QStringLiteral("lblOr"), kOr, this));
    body()->addWidget(sfg_ScreenText(QStringLiteral("lblManual"), QStringLiteral("Cancel to Log-in Manually"), this));
}

void TfrmWQM999TC::showEvent(QShowEvent* e)
{
    if (Glob().LayoutMode == QLatin1String("K"))
        ui::setKeyPicture(cancelButton(), QStringLiteral("ESC"));
    xReturn = QStringLiteral("START");
    statusBar()->setPanelText(2, QStringLiteral("Version : ") + Glob().ProgramVersion);
    // On failure the base showEvent below still runs, so the window opens with the error and the
    // user can leave by Cancel, which replaces "ERROR" with "CANCEL".
    if (!startEngine()) {
        statusMessage(QStringLiteral("Error"), kEngineFailed);
        xReturn = QStringLiteral("ERROR");
    }
    TFingerprintScreen::showEvent(e);
}

void TfrmWQM999TC::reject()
{
    xReturn = QStringLiteral("CANCEL");
    TFingerprintScreen::reject();
}

void TfrmWQM999TC::onCaptured(const QByteArray& capturedTemplate, int /*status*/)
{
    sfg_SetCursor(QStringLiteral("BUSY"));
    // A failed match shows no message at this level and leaves xReturn as it was; only the cursor
    // is restored.
    if (VerifyFPData(capturedTemplate)) {
        // The match has said who the user is; the stored password is never read back.
        if (sli_VerifyIdentified(Glob().LoginUserCode)) {
            xReturn = QStringLiteral("OK");
            sfg_SetCursor(QStringLiteral("RESET"));
            accept();
            return;
        }
        if (!Glob().LoginMessage.trimmed().isEmpty())
            statusMessage(QStringLiteral("Error"), kSystemLogInError + Glob().LoginMessage);
    }
    sfg_SetCursor(QStringLiteral("RESET"));
}

bool TfrmWQM999TC::VerifyFPData(const QByteArray& capturedTemplate)
{
    return verifyFingerprint(capturedTemplate, QStringLiteral("999TC-001"), kUnit);
}

// Returns true only when a SysUser row carries sBioID. A failed query is reported as 999TC-002,
// while a BioID without a row returns false with no dialog; both leave the log-in globals
// unchanged. Only the first row returned is read.
bool TfrmWQM999TC::VerifyUser()
{
    SysGlobals& g = Glob();
    TillQuery q(QStringLiteral("SELECT UserCode, UserName FROM SysUser WHERE BioID = ?"), {sBioID});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("999TC-002"),
                            QStringLiteral("SQL Error reading object \"SysUser\".\r\n%1").arg(q.error()), kUnit,
                            QStringLiteral("VerifyUser"));
        return false;
    }
    if (!q.next())
        return false;
    g.LoginUserCode = q.str(QStringLiteral("UserCode"));
    g.LoginUserName = q.str(QStringLiteral("UserName"));
    // Emptied so that a password from an earlier log-in does not stay beside the new user's code.
    g.LoginPassword.clear();
    return true;
}

} // namespace till
