// Shop2Shop payment confirmation: a payment the customer made looked up by its transaction id,
// recorded as a wallet tender row of the open sale and reported to the service as settled.
#pragma once
#include "wallets/suiteapi/screens/Shop2ShopScreen.h"

class QLineEdit;

namespace till {

class TfrmWQM005TB : public TShop2ShopScreen {
    Q_OBJECT
public:
    explicit TfrmWQM005TB(QWidget* parent = nullptr);
    ~TfrmWQM005TB() override;

    QLabel* lblTxnId = nullptr;
    QLineEdit* edTxnId = nullptr;
    QPushButton* btnKeyboard = nullptr;
    QPushButton* btnPayNow = nullptr;

    void btnPayNowClick();
    void btnCancelClick() override;
    void btnKeyboardClick();

protected:
    void FormShow() override;
    bool screenKey(QKeyEvent* e) override;

private:
    // The lookup's outcome; true when the payment was recorded and the update is to be sent
    // for `txanid`, the transaction recorded.
    bool lookedUp(bool answered, const TSysBrevantAPI& api, QString& txanid);

    QString m_typed; // the transaction id the running lookup asked for
    bool m_recorded = false;
};

} // namespace till
