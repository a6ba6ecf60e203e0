// Shop2Shop payment confirmation: a payment the customer made looked up by its transaction id,
// recorded as a wallet tender row of the open sale and reported to the service as settled.
#pragma once
#include "wallets/suiteapi/Shop2ShopPayment.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}

class TfrmWQM005TB : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM005TB(QWidget* parent = nullptr);
    ~TfrmWQM005TB() override;

    double xAmount = 0;
    QString xCCYCode;
    QString xTxTp;
    QString xReturn = QStringLiteral("START");

    QLabel* lblCurrency = nullptr;
    QLabel* lblAmount = nullptr;
    QLabel* lblMessage = nullptr;
    QLabel* lblTxnId = nullptr;
    QLineEdit* edTxnId = nullptr;
    QPushButton* btnKeyboard = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnPayNow = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;

    void btnPayNowClick();
    void btnCancelClick();
    void btnKeyboardClick();

    std::shared_ptr<TS2SWorker> worker() const { return m_worker; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void FormShow();
    void report(const QString& message);
    void closeNow(bool paid);
    // The lookup's outcome; true when the payment was recorded and the update is to be sent
    // for `txanid`, the transaction recorded.
    bool lookedUp(bool answered, const TSysBrevantAPI& api, QString& txanid);

    qint32 sTxnId = 0;
    QString sReference, sStatus, sCreatedByUser, sShopCode, sResponse;
    double sAmount = 0;
    bool sCanClose = true;
    TS2SSettings m_settings;
    QString m_typed; // the transaction id the running lookup asked for
    bool m_shown = false;
    bool m_recorded = false;
    std::shared_ptr<TS2SWorker> m_worker;
};

} // namespace till
