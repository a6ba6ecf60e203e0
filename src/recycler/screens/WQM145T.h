// The cash-recycling device's administration: reset, restart, exit cover and the unlocks.
#pragma once
#include <QDialog>

class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}

inline const QString kRestartSucceeded = QStringLiteral("Restart succeeded.\rPlease restart POS.");

// "Cash Device : Admin": service commands inside the calling screen's device session. It binds
// the main port for itself and gives the caller its binding back when it closes.
class TfrmWQM145T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM145T(QWidget* parent = nullptr);

    QString xReset; // "N" disables Reset Device
    QString xRestart; // "N" disables Restart

    QPushButton* btnReset = nullptr;
    QPushButton* btnRestart = nullptr;
    QPushButton* btnExitCover = nullptr;
    QPushButton* btnUnlockNote = nullptr;
    QPushButton* btnUnlockCoin = nullptr;
    QPushButton* btnCancel = nullptr;
    ui::TillStatusBar* StatusBar1 = nullptr;

    void btnResetClick();
    void btnRestartClick();
    void btnExitCoverClick();
    void btnUnlockNoteClick();
    void btnUnlockCoinClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    bool m_shown = false;
    bool m_callerBound = false;
};

// Opens the administration screen from a device screen: Reset and Restart off.
void gci_RunAdminScreen(QWidget* owner);

} // namespace till
