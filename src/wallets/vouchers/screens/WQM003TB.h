// "REDEEM LOYALTY POINTS && VOUCHERS": the tender's menu of loyalty cashback and store vouchers.
#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

namespace till {

class TfrmWQM003TB : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM003TB(QWidget* parent = nullptr);

    double xTotalDue = 0, xAmount = 0, xTendered = 0; // in
    QString xTxTp; // in: "POSWLD" keeps the loyalty option off
    double xVouchers = 0; // out: the document's store-voucher rows
    double xInfAmount = 0; // out
    QString xRedeemStatusCode; // out
    bool xParkSale = false; // out: parked from the cashback screen

    QPushButton* btnInfinityF2 = nullptr;
    QPushButton* btnVouchersF3 = nullptr;
    QPushButton* btnLoyaltyF4 = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* lblCurrency = nullptr;
    QLabel* lblAmount = nullptr;

    void btnInfinityF2Click();
    void btnVouchersF3Click();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;
    void done(int result) override;

private:
    bool m_shown = false;
};

} // namespace till
