// The Celbux wallet refund: a return's balance paid back to a Celbux voucher or transaction.
#pragma once
#include "wallets/wallet/screens/CelbuxVoucherScreen.h"

class QComboBox;

namespace till {

class TfrmWQM006TA : public TCelbuxVoucherScreen {
    Q_OBJECT
public:
    explicit TfrmWQM006TA(QWidget* parent = nullptr);

    QComboBox* cmbRefundType = nullptr;
    QLabel* lblVouucherNo = nullptr;
    QPushButton* btnRefundNow = nullptr;

    void btnRefundNowClick();
    void cmbRefundTypeChange();
    QString refundType() const { return sRefundType; }

protected:
    void prepareShow() override;
    void goClick() override { btnRefundNowClick(); }

private:
    void takeRefundType();
    QString sRefundType = QStringLiteral("V");
};

} // namespace till
