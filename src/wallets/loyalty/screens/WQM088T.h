// "Zuridude Rewards: Redeem With Another Card": one further loyalty card's cashback for the sale.
#pragma once
#include <QDialog>

// Declares a modal dialog that takes one more loyalty card for a sale already in progress. The
// caller fills in the total due and the balance, runs the dialog, then reads the card, the amount
// and the last status back from its public fields. The private members hold the card's available
// funds and whether it has been authenticated, and two read-only accessors expose them.
class QLineEdit;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}

class TfrmWQM088T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM088T(QWidget* parent = nullptr);

    double xTotalDue = 0, xBalance = 0; // in
    QString xCardNo, xCardName; // out, after a redeem
    double xAmount = 0; // out
    QString xStatusCode, xErrorMsg; // out: the last redeem attempt

    QLineEdit* edCardNo = nullptr;
    QPushButton* btnAuthenticate = nullptr;
    QLineEdit* edInfRedeem = nullptr;
    QPushButton* btnRedeem = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnKeyboard = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;

    void btnAuthenticateClick();
    void btnRedeemClick();
    void btnCancelClick();
    void btnKeyboardClick();
    bool authenticated() const { return m_authenticated; }
    // Reads 0 until a value has been stored, so look at authenticated() before treating 0 as an
    // empty wallet.
    double availableFunds() const { return sInfinityTotalAvailable; }

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;

private:
    void edCardNoReturn();
    void edInfRedeemReturn();
    bool ValidateRedeemAmount();
    double amount() const;
    QString sInfinityCardholderName;
    double sInfinityTotalAvailable = 0;
    bool m_shown = false;
    bool m_authenticated = false;
};

inline const QString kAnotherCardUnit = QStringLiteral("WQM088T");
inline const QString kCardAlreadyScanned = QStringLiteral("This card has already been scanned during the sale!");
// Ends in "Status: " so that a status code can be joined straight on.
inline const QString kAuthenticationNotSuccessful = QStringLiteral("Authentication was not successful. Status: ");
// The two carriage returns set the appended detail apart from this sentence.
inline const QString kRedeemProcessError = QStringLiteral("An error occurred during the redeem process.\r\r");
inline const QString kRedeemAmountNotPositive = QStringLiteral("Redeem amount must be greater than zero.");
inline const QString kAnotherCardAboveFunds = QStringLiteral("Cannot redeem more than the available funds!");
inline const QString kAnotherCardAboveBalance =
    QStringLiteral("Cannot redeem more than the remaining balance on this transaction!");

} // namespace till
