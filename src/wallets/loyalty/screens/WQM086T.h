// "Zuridude Rewards: Member Authenticate": the sale's loyalty card scanned or typed and
// authenticated with the platform.
#pragma once
#include "wallets/loyalty/MemberAuthentication.h"

#include <QDialog>

// Declares the dialog that authenticates the sale's loyalty card, together with the messages it
// shows. The caller learns the outcome from the dialog result: accepted after PROCEED or when the
// platform cannot be reached, rejected after CANCEL. The cardholder's data is not handed back
// through the dialog but stays in CurrentDocument().Loyalty.
class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}

class TfrmWQM086T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM086T(QWidget* parent = nullptr);

    QLineEdit* edCardNo = nullptr;
    QPushButton* btnAuthenticate = nullptr;
    QLineEdit* edCardholderName = nullptr;
    QLineEdit* edAllowLoadFunds = nullptr;
    QLineEdit* edBankChangeThreshold = nullptr;
    QLineEdit* edBalance = nullptr;
    QPushButton* btnProceed = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnKeyboard = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;

    // Enter, F10 and Esc call the first three handlers directly, so they check the state
    // themselves and do not rely on a disabled button.
    void btnAuthenticateClick();
    void btnProceedClick();
    void btnCancelClick();
    void btnKeyboardClick();
    // Whether the card entry is locked (authenticated).
    bool cardLocked() const { return m_locked; }

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;

private:
    void FormShow();
    void edCardNoReturn();
    void placeAtTop();
    void LockCardEntry();
    // Set on the first show, so that a later one does not reset the form.
    bool m_shown = false;
    // Set after an accepted card and also when the platform was offline or unreachable; it is not
    // cleared again.
    bool m_locked = false;
    // True only while the authentication call runs.
    bool m_busy = false;
};

inline const QString kEnterCardNumber = QStringLiteral("Please Enter/Scan The Card Number!");
// What the loyalty screens' next step says while the card is not authenticated yet.
inline const QString kAuthenticateCardFirst =
    QStringLiteral("The card is not authenticated yet: enter or scan its number and press ENTER.");
inline const QString kNoInternetCardAuthentication =
    QStringLiteral("No Internet Connection Detected! Cannot Proceed With Card Authentication!");
inline const QString kLoadFundsNotAllowed =
    QStringLiteral("Load Funds Is Not Allowed. Save Your Change Will Not Be Active On This Transaction!");
inline const QString kNoChangeThreshold =
    QStringLiteral("No Change Threshold. Save Your Change Will Not Be Active On This Transaction!");
inline const QString kCardholderAuthenticated = QStringLiteral("Cardholder Successfully Authenticated!");
inline const QString kAuthenticatingCardholder = QStringLiteral("Authenticating Zuridude Cardholder");

} // namespace till
