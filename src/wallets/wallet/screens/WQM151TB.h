// The Celbux wallet deposit: the customer pays at the till and Celbux credits the wallet.
#pragma once
#include "wallets/wallet/CelbuxDeposit.h"
#include "wallets/wallet/screens/CelbuxCashForm.h"

#include <memory>

namespace till {

class TfrmWQM151TB : public TCelbuxCashScreen {
    Q_OBJECT
public:
    explicit TfrmWQM151TB(QWidget* parent = nullptr);

    QPushButton* btnDeposit = nullptr;
    // The open or last deposit (tests read it).
    std::unique_ptr<TCelbuxDeposit> deposit;

    void btnDepositClick();
    void btnCancelClick();

protected:
    bool FormShow() override;
    void reject() override;

private:
    // A paid deposit keeps its amount, and once credited its user name.
    void showOpenDeposit();
    bool CaptureTender();
};

} // namespace till
