// The Celbux wallet refund: a return's balance paid back to a Celbux voucher or transaction.
#pragma once
#include "wallets/wallet/CelbuxCycle.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}

class TfrmWQM006TA : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM006TA(QWidget* parent = nullptr);

    double xAmount = 0;
    QString xTxTp;
    QString xReturn = QStringLiteral("START");

    QComboBox* cmbRefundType = nullptr;
    QLabel* lblVouucherNo = nullptr;
    QLabel* lblVoucherNo = nullptr;
    QLabel* lblPrefix = nullptr;
    QLabel* lblCurrency = nullptr;
    QLabel* lblAmount = nullptr;
    QLineEdit* edVoucherNo = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnRefundNow = nullptr;
    QPushButton* btnKeyboard = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;

    void btnRefundNowClick();
    void btnCancelClick();
    void btnKeyboardClick();
    void cmbRefundTypeChange();
    QString refundType() const { return sRefundType; }
    const TCelbuxCycle* lastCycle() const { return m_cycle.get(); }

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;

private:
    void FormShow();
    void takeRefundType();
    bool sCanClose = true;
    bool m_shown = false;
    QString sRefundType = QStringLiteral("V");
    TCelbuxSettings m_settings;
    std::unique_ptr<TCelbuxCycle> m_cycle;
};

} // namespace till
