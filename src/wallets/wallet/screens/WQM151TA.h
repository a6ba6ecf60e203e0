// The Celbux cash withdrawal: cash out of the till against the customer's withdrawal voucher.
#pragma once
#include "wallets/wallet/CelbuxWithdrawal.h"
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

class TfrmWQM151TA : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM151TA(QWidget* parent = nullptr);

    QLineEdit* edVoucherNo = nullptr;
    QLineEdit* edAmount = nullptr;
    QLabel* lblPrefix = nullptr;
    QLabel* lblCurrency = nullptr;
    QPushButton* btnWithdraw = nullptr;
    QPushButton* btnCancel = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;

    // Abort when the user has no default cash account.
    enum class Result { None, OK, Cancel, Abort };
    Result result = Result::None;
    // The last withdrawal (tests read it).
    std::unique_ptr<TCelbuxWithdrawal> withdrawal;

    void btnWithdrawClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;

private:
    bool FormShow();
    void SetInputsEnabled(bool flag);

    bool sCanClose = true;
    bool m_shown = false;
    TCelbuxSettings m_settings;
    TCelbuxCashForm m_form;
};

} // namespace till
