/*
 * Sends service commands to the cash device, one for each button, and shows a system error when a
 * command fails. The commands run inside a session that the calling screen has opened; nothing
 * here opens or closes one. What has to be kept right is the port binding: showEvent notes whether
 * the caller had one before making its own, and done acts on that note. Other screens enter
 * through gci_RunAdminScreen, which returns when the dialog is closed.
 */
#include "recycler/screens/WQM145T.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "recycler/CashRecycler.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {
const QString kUnit = QStringLiteral("WQM145T");
}

TfrmWQM145T::TfrmWQM145T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM145T"));
    setWindowTitle(QStringLiteral("Cash Device : Admin"));
    auto* outer = new QVBoxLayout(this);
    auto* banner = new QLabel(QStringLiteral("A D M I N  F U N C T I O N S"), this);
    banner->setAlignment(Qt::AlignCenter);
    outer->addWidget(banner);
    auto* buttons = new QHBoxLayout;
    // Adds buttons to the row in the order of the calls. The dialog owns them, so the pointers
    // kept in the members need no delete.
    const auto button = [this, buttons](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumHeight(48);
        buttons->addWidget(b);
        return b;
    };
    btnReset = button("btnReset", QStringLiteral("Reset Device"));
    btnRestart = button("btnRestart", QStringLiteral("Restart"));
    btnExitCover = button("btnExitCover", QStringLiteral("Exit Cover"));
    btnUnlockNote = button("btnUnlockNote", QStringLiteral("UnLock Notes Cassette"));
    btnUnlockCoin = button("btnUnlockCoin", QStringLiteral("UnLock Coins Box"));
    btnCancel = button("btnCancel", QStringLiteral("Close"));
    outer->addLayout(buttons);
    StatusBar1 = new ui::TillStatusBar(this);
    StatusBar1->addPanel(kUnit, 100);
    StatusBar1->addPanel(QStringLiteral("Cash Device : Admin"));
    outer->addWidget(StatusBar1);
    connect(btnReset, &QPushButton::clicked, this, &TfrmWQM145T::btnResetClick);
    connect(btnRestart, &QPushButton::clicked, this, &TfrmWQM145T::btnRestartClick);
    connect(btnExitCover, &QPushButton::clicked, this, &TfrmWQM145T::btnExitCoverClick);
    connect(btnUnlockNote, &QPushButton::clicked, this, &TfrmWQM145T::btnUnlockNoteClick);
    connect(btnUnlockCoin, &QPushButton::clicked, this, &TfrmWQM145T::btnUnlockCoinClick);
    // QDialog::reject ends in the virtual done, so Close and Esc both pass through the override
    // that settles the port binding.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmWQM145T::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (ui::isKeyboardLayout())
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
    // Both settings are read once, at the first show, so a caller has to set them before that. Any
    // value other than "N", the empty one included, leaves the button enabled.
    btnReset->setEnabled(xReset != QLatin1String("N"));
    btnRestart->setEnabled(xRestart != QLatin1String("N"));
    // Must be read before the next line binds the ports, or the caller would always seem to have
    // had a binding.
    m_callerBound = gci().portsBound;
    GetBrueBoxPortType();
}

void TfrmWQM145T::done(int result)
{
    // The caller's session goes on over its own binding.
    if (m_callerBound)
        GetBrueBoxPortType();
    else
        gci_ReleasePorts();
    QDialog::done(result);
}

void TfrmWQM145T::btnResetClick()
{
    // The sequence number moves on only after a reset that succeeded.
    if (gci_ResetAsync(QString(), 0))
        gci_IncSeqNo();
    else
        sfg_ShowSystemError(QStringLiteral("145T-001"), gci().gci_LastError, kUnit,
                            QStringLiteral("btnResetClick.gci_ResetAsync"));
}

void TfrmWQM145T::btnRestartClick()
{
    if (!gci_PowerControlAsync(1)) {
        sfg_ShowSystemError(QStringLiteral("145T-002"), gci().gci_LastError, kUnit,
                            QStringLiteral("btnRestartClick.gci_PowerControlAsync"));
        return;
    }
    const auto reply = gci().gci_PowerControlResponse;
    // The call can succeed while the device answers with a result other than 0, or with no reply
    // object. The message is then left out, but the sequence number still moves on.
    if (reply && reply->result == 0)
        sfg_ShowMessage(kRestartSucceeded);
    gci_IncSeqNo();
}

void TfrmWQM145T::btnExitCoverClick()
{
    if (!gci_OpenExitCoverAsync())
        sfg_ShowSystemError(QStringLiteral("145T-003"), gci().gci_LastError, kUnit,
                            QStringLiteral("btnExitCoverClick.gci_OpenExitCoverAsync"));
}

void TfrmWQM145T::btnUnlockNoteClick()
{
    // Unit 1 is the notes cassette; the coins box below is unit 2.
    if (!gci_UnLockUnitAsync(1))
        sfg_ShowSystemError(QStringLiteral("145T-004"), gci().gci_LastError, kUnit,
                            QStringLiteral("btnUnlockNoteClick.gci_UnLockUnitAsync"));
}

void TfrmWQM145T::btnUnlockCoinClick()
{
    if (!gci_UnLockUnitAsync(2))
        sfg_ShowSystemError(QStringLiteral("145T-005"), gci().gci_LastError, kUnit,
                            QStringLiteral("btnUnlockCoinClick.gci_UnLockUnitAsync"));
}

void gci_RunAdminScreen(QWidget* owner)
{
    TfrmWQM145T admin(owner);
    // Set before execModal, because showEvent reads them as the dialog appears. The dialog lives
    // on the stack and is gone when the modal call returns.
    admin.xReset = QStringLiteral("N");
    admin.xRestart = QStringLiteral("N");
    ui::execModal(admin);
}

} // namespace till
