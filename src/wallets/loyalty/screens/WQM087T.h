// "Zuridude Rewards: Merchant Redeem Limit": the platform asks the customer to approve a higher redeem limit.
#pragma once
#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace till {

class TfrmWQM087T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM087T(QWidget* parent = nullptr);

    bool xParkSale = false; // out
    bool xApproved = false; // out

    QPlainTextEdit* memMain = nullptr;
    QLineEdit* edAmountToRedeem = nullptr;
    QPushButton* btnProcess = nullptr;
    QPushButton* btnPark = nullptr;
    QPushButton* btnCancel = nullptr;

    void btnProcessClick();
    void btnParkClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;
};

} // namespace till
