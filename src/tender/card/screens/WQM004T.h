// The card payment screen: the card driver for one payment.
#pragma once
#include "tender/card/CardPaymentDriver.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}

// "POS CARD PAYMENT SOLUTIONS": the card payment driver. The caller sets xTxTp, xAmount and
// xCashback (0), runs it and reads xReturn ("OK", "FAILED", "CANCEL"), xAmount and xCashback.
class TfrmWQM004T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM004T(QWidget* parent = nullptr);

    QString& xTxTp = m_driver.xTxTp;
    double& xAmount = m_driver.xAmount;
    double& xCashback = m_driver.xCashback;
    QString& xCCYCode = m_driver.xCCYCode;
    QString& xOriginalMerchantTrace = m_driver.xOriginalMerchantTrace;
    QString& xReturn = m_driver.xReturn;

    TCardPaymentDriver& driver() { return m_driver; }

    QLabel* lblAmount = nullptr;
    QLabel* lblCurrency = nullptr;
    QLabel* lblHint = nullptr;
    QLabel* lblTransaction = nullptr;
    QLabel* lblMessage = nullptr;
    QLabel* lblDescription = nullptr;
    QLineEdit* edCashBack = nullptr;
    QPushButton* btnOffline = nullptr;
    QPushButton* btnPayNow = nullptr;
    QPushButton* btnKeyboard = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;

    void btnPayNowClick();
    void btnOfflinePEDClick();
    void btnKeyboardClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void refresh();
    void closeIfDone();
    TCardPaymentDriver m_driver;
    bool m_shown = false;
};

} // namespace till
