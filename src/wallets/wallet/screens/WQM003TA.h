// The wallet choice at the tender: Shop2Shop or Celbux takes the balance.
#pragma once
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}

// The dialog's result when a wallet was chosen and took nothing.
inline constexpr int kWalletChoiceAbort = 3;

class TfrmWQM003TA : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM003TA(QWidget* parent = nullptr);

    QString xTxTp;
    QString xWalletType; // the wallet a deposit tops up: not offered as the means of payment
    double xAmount = 0;
    QString xReturn;

    QFrame* pnlShop2Shop = nullptr;
    QFrame* pnlCelbux = nullptr;
    QLabel* lblCurrency = nullptr;
    QLabel* lblAmount = nullptr;
    QPushButton* btnShop2ShopF2 = nullptr;
    QPushButton* btnCelbuxF3 = nullptr;
    QPushButton* btnCancel = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;

    void btnShop2ShopF2Click();
    void btnCelbuxF3Click();
    void btnCancelClick();

    // Whether each wallet is offered for this document (the panels' rule).
    bool shop2ShopOffered() const;
    bool celbuxOffered() const;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormShow();
    void finish();
    QString sCCYCode;
    bool m_shown = false;
};

} // namespace till
