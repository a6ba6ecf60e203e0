// The cash withdrawal screen: a customer draws cash with a card.
#pragma once
#include "tender/card/CashWithdrawal.h"

#include <QDialog>
#include <QString>
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace till {

namespace ui {
class TillStatusBar;
class TillTimer;
} // namespace ui

// "PIN ENTRY DEVICE CASH WITHDRAWAL": a customer draws cash with a card. Shown modally by the
// main menu; xReturn "ABORT" when it refused to open, "OK" after a card attempt.
class TfrmWQM061T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM061T(QWidget* parent = nullptr);
    ~TfrmWQM061T() override;

    QString& xReturn = m_unit.xReturn;
    TCashWithdrawal& unit() { return m_unit; }

    QLineEdit* edAmount = nullptr;
    QLabel* lblPrefix = nullptr;
    QLabel* lblTransactionID = nullptr;
    QLabel* lblMessages = nullptr;
    QLabel* lblDescription = nullptr;
    QPushButton* btnAccept = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnCashDevice = nullptr;
    QPushButton* btnKeyboard = nullptr;
    QGroupBox* pnlDenominations = nullptr;
    std::array<QLabel*, 9> lblLevels{};
    ui::TillStatusBar* StatusBar1 = nullptr;
    ui::TillTimer* tmInventoryOperation = nullptr;
    // The wait window while it is up (tests read its text).
    QWidget* waitWindow() const { return m_wait; }

    void btnAcceptClick();
    void btnCancelClick();
    void btnKeyboardClick();
    void btnCashDeviceClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void refresh();
    void closeIfDone();
    void ShowWaitWindow(const QString& text);
    void CloseWaitWindow();
    double amountValue() const;

    TCashWithdrawal m_unit;
    bool m_shown = false;
    QWidget* m_wait = nullptr;
};

// Installs the withdrawal screen behind the main menu's "Withdrawal / Cashback".
void tender_InstallWithdrawalScreen();

} // namespace till
