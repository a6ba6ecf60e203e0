// Shop2Shop scan to pay: a payment link shown as a QR code, the wait for the customer's phone
// to pay it, and the paid payment recorded as a wallet tender row of the open sale.
#pragma once
#include "wallets/suiteapi/screens/Shop2ShopScreen.h"

namespace till {

class TfrmWQM005TA : public TShop2ShopScreen {
    Q_OBJECT
public:
    explicit TfrmWQM005TA(QWidget* parent = nullptr);
    ~TfrmWQM005TA() override;

    QLabel* dxBarCode1 = nullptr; // the QR code of the link
    QLabel* lblReference = nullptr;
    QPushButton* btnPrintQRCode = nullptr;

    void btnCancelClick() override;
    void btnPrintQRCodeClick();

    // The text the QR view shows (the payment link).
    const QString& qrText() const { return sURL; }

protected:
    void FormShow() override;
    bool screenKey(QKeyEvent* e) override;

private:
    void startWorker();
    void linkArrived(const TSysBrevantAPI& api);
    void outcome(bool answered, const TSysBrevantAPI& api);

    int sPollingDuration = 120;
    QString sURL, sHUBURL, sURLCODE;
    QString m_inFlight; // the in-flight record of the link, while it is open
    double m_linkAmount = 0; // the amount the link asked for
};

} // namespace till
