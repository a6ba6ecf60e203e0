// "REDEEM CASHBACK REWARDS": the sale paid partly or wholly from loyalty cards' cashback.
#pragma once
#include "wallets/loyalty/Cashback.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
}

class TfrmWQM003TD : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM003TD(QWidget* parent = nullptr);

    double xTotalRedeemed = 0; // out: redeemed on this visit less what it reversed
    QString xRedeemStatus; // out: "200" once a redeem succeeded here
    bool xParkSale = false; // out: the sale was parked from the limit screen
    bool xProceedClicked = false;

    QLineEdit* edTotalDue = nullptr;
    QLineEdit* edTendered = nullptr;
    QLineEdit* edBalance = nullptr;
    QLineEdit* edInfRedeem = nullptr;
    QPushButton* btnRedeemNow = nullptr;
    QPushButton* btnRedeemOther = nullptr;
    QTableWidget* grdLines = nullptr;
    QPushButton* btnRedeemReverse = nullptr;
    QPushButton* btnProceed = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnKeyboard = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;

    // The caller's amounts, before the screen shows.
    void setAmounts(double totalDue, double tendered, double balance);

    void btnRedeemNowClick();
    void btnRedeemOtherClick();
    void btnRedeemReverseClick();
    void btnProceedClick();
    void btnCancelClick();
    void btnKeyboardClick();
    const QList<TRedeemRow>& rows() const { return m_rows; }

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool BuildGrid();
    bool Validation();
    void UpdateTotals(double redeemed);
    void reversed(double amount);
    // Every redeem row of the sale reversed in RecID order; false at the first that fails.
    bool ReverseAll(const QString& routine);
    // The limit approval; true when approved (redeem again).
    bool ShowRedeemLimit(const QString& message);
    void ParkCurrentSale();
    double value(QLineEdit* e) const;
    void setValue(QLineEdit* e, double v);

    QList<TRedeemRow> m_rows;
    double m_totalDue = 0, m_tendered = 0, m_balance = 0;
    double sInfinityTotalAvailable = 0;
    bool m_shown = false;
    bool m_closing = false;
};

inline const QString kRedeemAboveFunds = QStringLiteral("Cannot Redeem More Than The Available Funds!");
inline const QString kRedeemAboveBalance =
    QStringLiteral("Cannot redeem more than the remaining balance on this transaction!");
inline const QString kRedeemAboveTotal = QStringLiteral("Cannot redeem more than the total due on this transaction!");
inline const QString kRedeemDocNoZero = QStringLiteral("Error Generating Document NO.\rThe redeem will not be sent!");
inline const QString kRedeemNoInternet =
    QStringLiteral("No Internet Connection Detected! Cannot Proceed With Zuridude Redeem!");
inline const QString kSelectToReverse = QStringLiteral("Please select a transaction to reverse and try again!");
inline const QString kRedeemReversed = QStringLiteral("The Zuridude Wallet Redeem Has Been Successfully Reversed!");
inline const QString kRedeemReversalError = QStringLiteral("Error on Redeem Reversal: \r");
inline const QString kParkFailed = QStringLiteral("Failed to park current sale. Reason: ");
inline const QString kParkError = QStringLiteral("[%1.ParkCurrentSale] Error Parking current sale \"%2\". Error: %3");

} // namespace till
