// The continue-trading screen: a session left open since another day goes on or is closed.
#pragma once
#include "cashoffice/screens/SessionScreenKit.h"

class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace till {

// "Continue Trading": a session left open since another day goes on as it is, or is closed
// and reopened through the auto-restart.
class TfrmWQM021T : public TSessionScreen, public TLeftSessionView {
    Q_OBJECT
public:
    explicit TfrmWQM021T(QWidget* parent = nullptr);
    ~TfrmWQM021T() override;

    // xReturn: "START" while shown, "OK" continued or restarted, "CANCEL", "ABORT" it could not start.

    QLineEdit* edCashiersName = nullptr;
    QLineEdit* edCloseFloat = nullptr;
    QPushButton* btnContinue = nullptr;
    QPushButton* btnAutoCashup = nullptr;
    QPushButton* btnCancel = nullptr;

    bool continueKeyEnabled() const { return m_continueKeys; }

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormShow() override;
    void leave() override { btnCancelClick(); }
    bool GetTillValues();
    void btnContinueClick();
    void btnAutoCashupClick();
    void btnCancelClick();
    void btnCashDeviceClick();
    void tmInventoryOperationTimer();
    void setChoicesEnabled(bool on);
    void sayChoiceShut(const QString& caption);

    bool m_continueKeys = true;
};

} // namespace till
