// The Celbux cash withdrawal: cash out of the till against the customer's withdrawal voucher.
#pragma once
#include "wallets/wallet/CelbuxWithdrawal.h"
#include "wallets/wallet/screens/CelbuxCashForm.h"

#include <memory>

namespace till {

class TfrmWQM151TA : public TCelbuxCashScreen {
    Q_OBJECT
public:
    explicit TfrmWQM151TA(QWidget* parent = nullptr);

    QPushButton* btnWithdraw = nullptr;
    // The last withdrawal (tests read it).
    std::unique_ptr<TCelbuxWithdrawal> withdrawal;

    void btnWithdrawClick();
    void btnCancelClick();

protected:
    void reject() override;

private:
    void SetInputsEnabled(bool flag);
};

} // namespace till
