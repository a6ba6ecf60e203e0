// The fingerprint supervisor checks: a supervisor authorises with a fingerprint reader.
#include "core/screens/WQM810TA.h"

#include "core/Biometrics.h"
#include "core/SupervisorAuth.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/screens/FingerprintTexts.h"
#include "platform/fingerprint/FingerprintReader.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"

#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {

// Two modal screens, one per reader type, let a supervisor authorise a function by fingerprint,
// and both end in the same rights check. Showing a screen sets xReturn to START and starts the
// reader; a capture arrives in onCaptured, is matched to a user who must be a supervisor, and then
// goes to sfg_FingerprintRightsCheck. A granted check accepts the dialog, while a failed match or
// a refusal leaves it open. The caller sets xModCode and xAccessNo before showing the screen,
// because the check reads them, and reads xReturn afterwards.
const QString kUnitDP = QStringLiteral("WQM810TA");
const QString kUnitZK = QStringLiteral("WQM810TB");

QString accessText(const QString& modCode, int accessNo)
{
    // Module code ABC with number 525 gives "Access: ABC [525]".
    return QStringLiteral("Access: ") + modCode + QStringLiteral(" [") + QString::number(accessNo) +
           QStringLiteral("]");
}

// A reader that will not start closes the check; it is closed once the modal run is under
// way so the run sees the result.
void closeLater(QDialog* dialog)
{
    // The dialog is also the context object, so the queued call is dropped if the dialog is
    // destroyed first. done() does not pass through reject(), and xReturn keeps the ERROR set
    // before this call.
    QMetaObject::invokeMethod(
        dialog, [dialog] { dialog->done(QDialog::Rejected); }, Qt::QueuedConnection);
}

} // namespace

bool sfg_FingerprintRightsCheck(const TSupervisorRow& row, const QString& modCode, int accessNo,
                                const QString& errorCode, const QString& unit, QString& xReturn)
{
    // ssv_HasRight is given only the module and the number, so the supervisor has to be loaded
    // before it is asked. A failed load leaves xReturn as it was.
    if (!ssv_LoadSupervisor(row))
        return false;
    // The same resolver as the password check: the supervisor's own "N" overrides the group.
    if (!ssv_HasRight(modCode, accessNo)) {
        sfg_ShowSystemError(errorCode, kSuperNoRights, unit, QStringLiteral("btnProceed"));
        xReturn = QStringLiteral("ERROR");
        return false;
    }
    // Recorded after the right is proven, so a supervisor refused above does not get this far.
    ssv_RecordSupervisor(row.UserCode);
    xReturn = QStringLiteral("OK");
    return true;
}

// ---- DigitalPersona ----

TfrmWQM810TA::TfrmWQM810TA(QWidget* parent) : TFingerprintScreen(fp::kDigitalPersona, QStringLiteral("Cancel"), parent)
{
    setObjectName(QStringLiteral("frmWQM810TA"));
    setWindowTitle(QStringLiteral("Biometrics Supervisor Access Required"));
    body()->addWidget(sfg_ScreenText(
        QStringLiteral("lblBanner"),
        QStringLiteral(
            "E L E V A T E  Y O U R  A C C E S S :  S U P E R V I S O R  A U T H O R I Z A T I O N  R E Q U I R E D"),
        this, 10));
    body()->addWidget(
        sfg_ScreenText(QStringLiteral("lblScan"), QStringLiteral("Scan fingerprint to verify"), this, 14));
    body()->addWidget(sfg_ScreenText(
        QStringLiteral("lblPlace"),
        QStringLiteral("Place you finger over the Sensor for faster and easy access to your profile."), this));
    m_access = sfg_ScreenText(QStringLiteral("lblAccess"), QStringLiteral("Access:"), this);
    body()->addWidget(m_access);
    ui::setKeyPicture(cancelButton(), QStringLiteral("ESC"));
}

void TfrmWQM810TA::showEvent(QShowEvent* e)
{
    xReturn = QStringLiteral("START");
    // The double supervisor screen takes the supervisor's code from this shared buffer, so a code
    // from an earlier check must not remain in it.
    Glob().DocBufStr[0].clear();
    m_access->setText(accessText(xModCode, xAccessNo));
    resetStatus();
    // A failed start is stopped again and marked ERROR before the close is queued. The base
    // showEvent still runs, and the dialog closes once events are processed.
    if (!reader()->start()) {
        reader()->stop();
        xReturn = QStringLiteral("ERROR");
        closeLater(this);
    }
    TFingerprintScreen::showEvent(e);
}

void TfrmWQM810TA::reject()
{
    // ERROR survives a cancel, so the caller can tell a failed check from a plain refusal by the
    // user.
    if (xReturn != QLatin1String("ERROR"))
        xReturn = QStringLiteral("CANCEL");
    TFingerprintScreen::reject();
}

void TfrmWQM810TA::onCaptured(const QByteArray& featureSet, int status)
{
    resetStatus();
    // The match leaves both its error text and the user's details in the shared BioMatch() record,
    // which is why a failure reads the message from there.
    if (!sbVerifyID(*reader(), featureSet, status)) {
        statusMessage(QStringLiteral("Error"), BioMatch().BioError);
        return;
    }
    const TBioMatch& m = BioMatch();
    if (m.BioSupervisor != QLatin1String("Y")) {
        statusMessage(QStringLiteral("Error"), kNotASupervisor);
        return;
    }
    const TSupervisorRow row{m.BioUserCode, m.BioSupervisor, m.BioUserGroup};
    if (sfg_FingerprintRightsCheck(row, xModCode, xAccessNo, QStringLiteral("992A-001"), kUnitDP, xReturn))
        accept();
}

// ---- ZKTeco ----

TfrmWQM810TB::TfrmWQM810TB(QWidget* parent) : TFingerprintScreen(fp::kZKTeco, QStringLiteral("Cancel"), parent)
{
    setObjectName(QStringLiteral("frmWQM810TB"));
    setWindowTitle(QStringLiteral("Supervisor Authorisaion Biometric Scan"));
    body()->addWidget(
        sfg_ScreenText(QStringLiteral("lblTitle"), QStringLiteral("Supervisor Authorisation Scan"), this, 14));
    body()->addWidget(sfg_ScreenText(QStringLiteral("lblPlace"), kPlaceFinger, this));
    body()->addWidget(sfg_ScreenText(QStringLiteral("lblOr"), kOr, this));
    body()->addWidget(
        sfg_ScreenText(QStringLiteral("lblManual"), QStringLiteral("Cancel to use Standard Password Form"), this));
    ui::setKeyPicture(cancelButton(), QStringLiteral("ESC"));
}

void TfrmWQM810TB::showEvent(QShowEvent* e)
{
    xReturn = QStringLiteral("START");
    if (!startEngine()) {
        xReturn = QStringLiteral("ERROR");
        closeLater(this);
    }
    TFingerprintScreen::showEvent(e);
}

void TfrmWQM810TB::reject()
{
    if (xReturn != QLatin1String("ERROR"))
        xReturn = QStringLiteral("CANCEL");
    TFingerprintScreen::reject();
}

void TfrmWQM810TB::onCaptured(const QByteArray& capturedTemplate, int /*status*/)
{
    // The busy cursor covers the lookup and the rights check. Both outcomes run through the single
    // reset below, so no early return may be added in between.
    sfg_SetCursor(QStringLiteral("BUSY"));
    bool granted = false;
    if (VerifyFPData(capturedTemplate)) {
        if (sSupervisor != QLatin1String("Y")) {
            statusMessage(QStringLiteral("Error"), kNotASupervisor);
        } else {
            const TSupervisorRow row{sUserCode, sSupervisor, sSuperGroupCode};
            granted = sfg_FingerprintRightsCheck(row, xModCode, xAccessNo, QStringLiteral("992-003"), kUnitZK, xReturn);
        }
    }
    sfg_SetCursor(QStringLiteral("RESET"));
    if (granted)
        accept();
}

bool TfrmWQM810TB::VerifyFPData(const QByteArray& capturedTemplate)
{
    return verifyFingerprint(capturedTemplate, QStringLiteral("810TB-001"), kUnitZK);
}

// Looks up the user by sBioID and copies the row into the s fields that onCaptured reads. They are
// written only when a row is found, so after a false result they may still hold an earlier user
// and must not be used. A failed query shows an error; an unknown ID returns false without a
// message here.
bool TfrmWQM810TB::VerifyUser()
{
    TSupervisorRow row;
    QString error;
    switch (ssv_ReadByBioId(sBioID, row, error)) {
    case SupervisorRead::Failed:
        sfg_ShowSystemError(QStringLiteral("810TB-002"), QStringLiteral("SQL Error on Table: SysUser :-\r") + error,
                            kUnitZK, QStringLiteral("VerifyUser"));
        return false;
    case SupervisorRead::NotFound:
        return false;
    case SupervisorRead::Found:
        break;
    }
    sUserCode = row.UserCode;
    sSupervisor = row.Supervisor;
    sSuperGroupCode = row.UserGroup;
    return true;
}

} // namespace till
