// "Zuridude Rewards: Load Funds": money paid at the till loaded onto a loyalty card's wallet.
#pragma once
#include "wallets/loyalty/LoyaltyTopUp.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}

class TfrmWQM093T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM093T(QWidget* parent = nullptr);

    QLineEdit* edCardNo = nullptr;
    QPushButton* btnAuthenticate = nullptr;
    QLineEdit* edCardholderName = nullptr;
    QLineEdit* edPayAmount = nullptr;
    QPushButton* btnLoadFunds = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnKeyboard = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;

    // The top-up's work (tests read it).
    TLoyaltyTopUp topUp;
    bool completed = false;

    void btnAuthenticateClick();
    void btnLoadFundsClick();
    void btnCancelClick();
    void btnKeyboardClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool FormShow();
    // Whether the screen may close now; asks for the hand-back of a payment not loaded.
    bool mayLeave();
    void setBusy(bool busy);

    bool m_shown = false;
    bool m_busy = false;
    bool m_closing = false;
    QLineEdit* m_lastField = nullptr;
};

} // namespace till
