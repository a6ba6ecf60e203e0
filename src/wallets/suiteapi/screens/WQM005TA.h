// Shop2Shop scan to pay: a payment link shown as a QR code, the wait for the customer's phone
// to pay it, and the paid payment recorded as a wallet tender row of the open sale.
#pragma once
#include "wallets/suiteapi/Shop2ShopPayment.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}

class TfrmWQM005TA : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM005TA(QWidget* parent = nullptr);
    ~TfrmWQM005TA() override;

    double xAmount = 0;
    QString xCCYCode;
    QString xTxTp;
    QString xReturn = QStringLiteral("START");

    QLabel* dxBarCode1 = nullptr; // the QR code of the link
    QLabel* lblReference = nullptr;
    QLabel* lblCurrency = nullptr;
    QLabel* lblAmount = nullptr;
    QLabel* lblMessage = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnPrintQRCode = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;

    void btnCancelClick();
    void btnPrintQRCodeClick();

    // The text the QR view shows (the payment link), and the worker of the request cycle.
    const QString& qrText() const { return sURL; }
    std::shared_ptr<TS2SWorker> worker() const { return m_worker; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void FormShow();
    void startWorker();
    void report(const QString& message);
    void closeNow(bool paid);
    void linkArrived(const TSysBrevantAPI& api);
    void outcome(bool answered, const TSysBrevantAPI& api);

    qint32 sTxnId = 0;
    int sPollingDuration = 120;
    QString sURL, sHUBURL, sURLCODE, sReference, sStatus, sCreatedByUser, sShopCode, sResponse;
    double sAmount = 0;
    bool sCanClose = true;
    TS2SSettings m_settings;
    QString m_inFlight; // the in-flight record of the link, while it is open
    double m_linkAmount = 0; // the amount the link asked for
    bool m_shown = false;
    std::shared_ptr<TS2SWorker> m_worker;
};

} // namespace till
