// The Celbux wallet payment: a sale's balance paid from the customer's Celbux voucher.
#pragma once
#include "wallets/wallet/screens/CelbuxVoucherScreen.h"

namespace till {

class TfrmWQM006T : public TCelbuxVoucherScreen {
    Q_OBJECT
public:
    explicit TfrmWQM006T(QWidget* parent = nullptr);

    QPushButton* btnPayNow = nullptr;

    void btnPayNowClick();

protected:
    void goClick() override { btnPayNowClick(); }
};

} // namespace till
