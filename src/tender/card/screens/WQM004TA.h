// The offline card screen: a payment completed on a stand-alone terminal.
#pragma once
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}

// "CARD INTERFACE: OFFLINE PED TRANSACTION": a card payment completed on a stand-alone
// terminal. The caller sets xCreditCards and xCashback, runs it and reads xReturn ("OK",
// "CANCEL", or "START" when closed otherwise), xCreditCards and xCashback. It sends and
// writes nothing; a supervisor authorises it.
class TfrmWQM004TA : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM004TA(QWidget* parent = nullptr);

    double xCreditCards = 0;
    double xCashback = 0;
    QString xReturn;

    QLabel* lblAmount = nullptr;
    QLabel* lblCurrency = nullptr;
    QLabel* lblHint = nullptr;
    QLineEdit* edCashBack = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnPayNow = nullptr;
    QPushButton* btnKeyboard = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;

    void btnPayNowClick();
    void btnCancelClick();
    void btnKeyboardClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool m_cashbackAllowed = false;
    bool m_closing = false; // the window's close button, not CANCEL
};

} // namespace till
