// The Celbux wallet payment: a sale's balance paid from the customer's Celbux voucher.
#pragma once
#include "wallets/wallet/CelbuxCycle.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}

class TfrmWQM006T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM006T(QWidget* parent = nullptr);

    double xAmount = 0;
    QString xTxTp;
    QString xReturn = QStringLiteral("START");

    QLabel* lblCurrency = nullptr;
    QLabel* lblAmount = nullptr;
    QLabel* lblPrefix = nullptr;   // the display-only prefix before the voucher field
    QLabel* lblVoucherNo = nullptr;
    QLineEdit* edVoucherNo = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnPayNow = nullptr;
    QPushButton* btnKeyboard = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;

    void btnPayNowClick();
    void btnCancelClick();
    void btnKeyboardClick();
    // What the last PAY NOW sent and got.
    const TCelbuxCycle* lastCycle() const { return m_cycle.get(); }

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;

private:
    void FormShow();
    void setInputEnabled(bool on);
    bool sCanClose = true;
    bool m_shown = false;
    TCelbuxSettings m_settings;
    std::unique_ptr<TCelbuxCycle> m_cycle;
};

} // namespace till
