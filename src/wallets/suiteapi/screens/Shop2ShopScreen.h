// The frame the Shop2Shop screens share: the amount due, the message line, the worker and the hold on closing.
#pragma once
#include "wallets/suiteapi/Shop2ShopPayment.h"

#include <QDialog>

#include <memory>

class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace till {

namespace ui {
class TillStatusBar;
}

class TShop2ShopScreen : public QDialog {
    Q_OBJECT
public:
    double xAmount = 0;
    QString xCCYCode;
    QString xTxTp;
    QString xReturn = QStringLiteral("START");

    QLabel* lblCurrency = nullptr;
    QLabel* lblAmount = nullptr;
    QLabel* lblMessage = nullptr;
    QPushButton* btnCancel = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;

    virtual void btnCancelClick() = 0;

    // The worker of the request cycle.
    std::shared_ptr<TS2SWorker> worker() const { return m_worker; }

    void done(int result) override;

protected:
    TShop2ShopScreen(QWidget* parent, const QString& program, const QString& name, const QString& windowTitle,
                     const QString& heading);

    // The parts of the form, placed by each screen in its own order.
    void addAmountRow(QGridLayout* grid);
    void addMessage();
    QPushButton* addButtons(const QString& caption, const QString& name);
    void addStatusBar(const QString& caption);

    // The start every showing makes; false when the screen closed at once. `checkAmount` judges the
    // amount before the settings are read, `confirmationWording` is passed on to their reading.
    bool beginShow(bool checkAmount, bool confirmationWording);
    // Asks before a running attempt is given up; true when it is to be, with "CANCEL" left.
    bool cancelAsked(const QString& question);
    // The paid payment as the screen keeps it.
    TS2SPaid takePaid(const TS2SPayment& payment, const QString& reference);
    void report(const QString& message);
    void closeNow(bool paid);

    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

    virtual void FormShow() = 0;
    // A key of the screen's own; true when it took it.
    virtual bool screenKey(QKeyEvent* e) = 0;

    const QString m_program;
    QVBoxLayout* m_outer = nullptr;
    QFont m_big;
    qint32 sTxnId = 0;
    QString sReference, sStatus, sCreatedByUser, sShopCode, sResponse;
    double sAmount = 0;
    bool sCanClose = true;
    TS2SSettings m_settings;
    std::shared_ptr<TS2SWorker> m_worker;

private:
    bool m_shown = false;
};

} // namespace till
