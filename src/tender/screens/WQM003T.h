// The tender screen: how the sale is paid, cash, cards, vouchers and the rest.
#pragma once
#include "tender/Tender.h"

#include <QDialog>
#include <QLineEdit>
#include <array>
#include <memory>

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace till {

namespace ui {
class KeepClear;
class TillStatusBar;
class TillTimer;
} // namespace ui

// An amount entry with two decimals.
class TAmountEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TAmountEdit(QWidget* parent = nullptr);
    double value() const;
    void setValue(double value);
};

// "Capture Tendered Values": how the open document is paid. The caller sets xReturn "START"
// (and xTxTp, xWalletType where it needs them), shows it modally and reads xReturn, xDocNo
// and xParkSale afterwards; the split is in the open document and its payment rows.
class TfrmWQM003T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM003T(QWidget* parent = nullptr);
    ~TfrmWQM003T() override;

    QString xReturn = QStringLiteral("START");
    QString xTxTp;
    QString xDocNo;
    QString xWalletType;
    bool xParkSale = false;

    // The tender behind the screen (tests read its state).
    TTender& tender() { return m_tender; }
    TAmountEdit* field(TenderField f) const { return m_fields[size_t(fieldIndex(f))]; }
    ui::TillStatusBar* statusBar() const { return m_status; }
    ui::TillTimer* closeTimer() const { return m_closeTimer; }
    // The cash-recycling device's timers.
    ui::TillTimer* inventoryTimer() const { return m_inventoryTimer; }
    ui::TillTimer* statusTimer() const { return m_statusTimer; }
    // The field that last had the cursor (the keypad and Pay Balance write into it).
    TenderField currentField() const { return m_current; }

    void reject() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildTenderPage(QWidget* page);
    void buildCashGuardPage(QWidget* page);
    void buildRecyclerPanel(QGridLayout* grid, QWidget* page);
    void refreshRecycler();
    void refresh();
    void finish(int result);
    void keypad(const QString& key);
    void copyContract();

    TTender m_tender;
    std::array<TAmountEdit*, kTenderFieldCount> m_fields{};
    std::array<QLabel*, kTenderFieldCount> m_labels{};
    QWidget* m_fieldPanel = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_transaction = nullptr;
    TAmountEdit* m_totalDue = nullptr;
    TAmountEdit* m_tendered = nullptr;
    TAmountEdit* m_balance = nullptr;
    TAmountEdit* m_change = nullptr;
    QLabel* m_changeLabel = nullptr;
    TAmountEdit* m_deposit = nullptr;
    QLabel* m_depositLabel = nullptr;
    QGroupBox* m_rounding = nullptr;
    TAmountEdit* m_roundingDown = nullptr;
    TAmountEdit* m_roundingUp = nullptr;
    QWidget* m_notes = nullptr;
    QWidget* m_keypad = nullptr;
    QPushButton* m_accept = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_acceptCash = nullptr;
    QPushButton* m_acceptCards = nullptr;
    QPushButton* m_acceptWallets = nullptr;
    QPushButton* m_redeemVouchers = nullptr;
    QPushButton* m_payBalance = nullptr;
    ui::TillStatusBar* m_status = nullptr;
    ui::TillStatusBar* m_cashStatus = nullptr;
    QLabel* m_levelWarning = nullptr;
    QLabel* m_lostConnection = nullptr;
    QLabel* m_apiLabel = nullptr;
    // The "CashGuard" diagnostics page.
    QLineEdit* m_responseValue = nullptr;
    QLineEdit* m_responseText = nullptr;
    QLabel* m_eventCounter = nullptr;
    QLabel* m_eventText = nullptr;
    QLabel* m_infoText = nullptr;
    QCheckBox* m_isOpen = nullptr;
    ui::TillTimer* m_closeTimer = nullptr;
    ui::TillTimer* m_inventoryTimer = nullptr;
    ui::TillTimer* m_statusTimer = nullptr;
    QGroupBox* m_devicePanel = nullptr;
    QLabel* m_deviceLabel = nullptr;
    QGroupBox* m_denominations = nullptr;
    std::array<QLabel*, 9> m_levels{};
    std::unique_ptr<ui::KeepClear> m_changeInSight;
    TenderField m_current = TenderField::Cash;
    bool m_started = false;
    bool m_closed = false;
    bool m_refreshing = false;
};

} // namespace till
