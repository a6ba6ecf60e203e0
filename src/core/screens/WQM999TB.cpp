// The fingerprint log-in with a DigitalPersona reader.
#include "core/screens/WQM999TB.h"

#include "core/Biometrics.h"
#include "core/LogIn.h"
#include "core/SysFuncGlobal.h"
#include "core/screens/FingerprintTexts.h"
#include "platform/fingerprint/FingerprintReader.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"
#include "platform/ui/TillStatusBar.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace till {

// Logs a user in from a finger on a DigitalPersona reader. The constructor lays out the texts,
// showEvent starts the reader, and onCaptured has sbVerifyID match the feature set and passes the
// user code found to sli_VerifyIdentified. Only when both succeed does the dialog accept;
// otherwise it stays open. xReturn tells the caller how the screen ended.
TfrmWQM999TB::TfrmWQM999TB(QWidget* parent) : TFingerprintScreen(fp::kDigitalPersona, QStringLiteral("CANCEL"), parent)
{
    setObjectName(QStringLiteral("frmWQM999TB"));
    setWindowTitle(QStringLiteral("Brevant Till Module | DP Fingerprint Authentication"));
    body()->addWidget(sfg_ScreenText(QStringLiteral("lblTitle"), QStringLiteral("Fingerprint Log-In"), this, 16));
    body()->addWidget(sfg_ScreenText(QStringLiteral("lblPlace"), kPlaceFinger, this));
    body()->addWidget(sfg_ScreenText(QStringLiteral("lblOr"), kOr, this));
    body()->addWidget(sfg_ScreenText(QStringLiteral("lblManual"), QStringLiteral("Cancel to Log-in Manually"), this));
}

void TfrmWQM999TB::showEvent(QShowEvent* e)
{
    if (Glob().LayoutMode == QLatin1String("K"))
        ui::setKeyPicture(cancelButton(), QStringLiteral("ESC"));
    xReturn = QStringLiteral("START");
    statusBar()->setPanelText(2, QStringLiteral("Version : ") + Glob().ProgramVersion);
    // The verification control waits for fingers once its reader is open.
    resetStatus();
    // A failed start does not close the screen: xReturn becomes "ERROR", and pressing Cancel
    // afterwards turns it into "CANCEL". The status is reset before the start, so the error text
    // is not wiped.
    if (!reader()->start()) {
        reader()->stop();
        statusMessage(QStringLiteral("Error"), kEngineFailed);
        xReturn = QStringLiteral("ERROR");
    }
    TFingerprintScreen::showEvent(e);
}

void TfrmWQM999TB::reject()
{
    xReturn = QStringLiteral("CANCEL");
    TFingerprintScreen::reject();
}

void TfrmWQM999TB::onCaptured(const QByteArray& featureSet, int status)
{
    resetStatus();
    sfg_SetCursor(QStringLiteral("BUSY"));
    xReturn = QStringLiteral("START");
    // BioMatch() is read only after this call: BioUserCode when it succeeds, BioError when it
    // fails.
    if (sbVerifyID(*reader(), featureSet, status)) {
        if (sli_VerifyIdentified(BioMatch().BioUserCode)) {
            xReturn = QStringLiteral("OK");
            // The early return skips the reset at the end, so the busy cursor has to be undone
            // here too.
            sfg_SetCursor(QStringLiteral("RESET"));
            accept();
            return;
        }
        if (!Glob().LoginMessage.trimmed().isEmpty())
            statusMessage(QStringLiteral("Error"), kSystemLogInError + Glob().LoginMessage);
    } else {
        statusMessage(QStringLiteral("Error"), BioMatch().BioError);
    }
    sfg_SetCursor(QStringLiteral("RESET"));
}

} // namespace till
