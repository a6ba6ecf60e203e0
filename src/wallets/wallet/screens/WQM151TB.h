// The Celbux wallet deposit: the customer pays at the till and Celbux credits the wallet.
#pragma once
#include "wallets/wallet/CelbuxDeposit.h"
#include "wallets/wallet/screens/CelbuxCashForm.h"

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}

class TfrmWQM151TB : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM151TB(QWidget* parent = nullptr);

    QLineEdit* edVoucherNo = nullptr;
    QLineEdit* edAmount = nullptr;
    QLabel* lblPrefix = nullptr;
    QLabel* lblCurrency = nullptr;
    QPushButton* btnDeposit = nullptr;
    QPushButton* btnCancel = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;

    // Abort when the user has no default cash account.
    enum class Result { None, OK, Cancel, Abort };
    Result result = Result::None;
    // The open or last deposit (tests read it).
    std::unique_ptr<TCelbuxDeposit> deposit;

    void btnDepositClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;

private:
    bool FormShow();
    // A paid deposit keeps its amount, and once credited its user name.
    void showOpenDeposit();
    bool CaptureTender();

    bool sCanClose = true;
    bool m_shown = false;
    TCelbuxSettings m_settings;
    TCelbuxCashForm m_form;
};

} // namespace till
