// The account payment screens: the list of payments, one new payment, an account's balances.
#pragma once
#include "cashoffice/AccountPayments.h"
#include "cashoffice/PaymentReversal.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
class TillTimer;
} // namespace ui
class TDispensablePanel;
class TTouchKeyboard;

// What the debtor picker answered: "OK" with the account and its name, else "CANCEL".
struct TDebtorPick {
    QString xReturn = QStringLiteral("CANCEL");
    QString xAccount;
    QString xName;
};
// The debtor picker of the account entry ("?"): the keyboard or touch picker of the layout.
TDebtorPick sap_PickDebtor();
// Tests may answer the picker themselves; an empty one restores the screens.
void sap_SetDebtorPicker(std::function<TDebtorPick()> picker);

// "Account Payments": the payments of a date of the debtor branch, new ones, their receipts
// and their reversal.
class TfrmWQM060T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM060T(QWidget* parent = nullptr);
    ~TfrmWQM060T() override;

    QLineEdit* edDate = nullptr;
    QPushButton* btnSelect = nullptr;
    QTableWidget* grid = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnReprint = nullptr;
    QPushButton* btnReverse = nullptr;
    QPushButton* btnClose = nullptr;
    ui::TillStatusBar* StatusBar = nullptr;
    TDispensablePanel* pnlIndicators = nullptr;
    ui::TillTimer* tmInventoryOperation = nullptr;
    // The payment being reversed.
    double sPaymentAmount = 0;

    const QList<TAccountPaymentRow>& rows() const { return m_rows; }
    // The dispensable pieces the indicators hold (the shortage check reads them).
    const TDispensableCounts& dispensable() const { return m_counts; }

    bool BuildGrid();
    void btnNewClick();
    void btnReprintClick();
    void btnReverseClick();
    void tmInventoryOperationTimer();
    void reject() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool today() const;
    int currentRow() const;
    bool GCIPayout();
    void startInventory();
    void applyInventory();
    QList<TAccountPaymentRow> m_rows;
    TDispensableCounts m_counts{};
    bool m_started = false;
    bool m_closing = false;
    bool m_busy = false;
};

// "Account Payments": one new payment of the open document the list prepared.
class TfrmWQM040T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM040T(QWidget* parent = nullptr);
    ~TfrmWQM040T() override;

    qint64 sBalRecID = 0;
    QString sDocNo;

    QLineEdit* edAccount = nullptr;
    QPushButton* btnSearch = nullptr;
    QLineEdit* edName = nullptr;
    QLineEdit* edReference = nullptr;
    QLineEdit* edAmount = nullptr;
    QLabel* lblBalance = nullptr;
    QLineEdit* edBalance = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnProcess = nullptr;
    QPushButton* btnAgeing = nullptr;
    ui::TillStatusBar* StatusBar = nullptr;
    ui::TillTimer* tmBalance = nullptr;
    TTouchKeyboard* kbTouch = nullptr; // touch layout only

    // The balance request of the account entered last.
    const TBalanceRequest& balanceRequest() const { return m_request; }

    void edAccountExit();
    void btnSearchClick();
    void tmBalanceTimer();
    void btnAgeingClick();
    void btnProcessClick();
    void btnCancelClick();
    void reject() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool Process_AccountNo();
    bool takeDebtor(const QString& account, const QString& code2, const QString& text2, const QString& code3,
                    const QString& text3, const QString& routine);
    bool readAmount(double& amount);
    void statusError(const QString& text, QWidget* focus);
    bool processPayment();
    TBalanceRequest m_request;
    QString m_accountTaken; // the account whose debtor and request are in place
    bool m_started = false;
    bool m_busy = false;
    // The tender was taken and the working header written, but the payment is not stored yet:
    // Process Payment stores it without asking the tender again.
    bool m_tendered = false;
    bool m_stored = false;
};

// "View Account Balances": the account's aged balance.
class TfrmWQM041T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM041T(QWidget* parent = nullptr);

    QString xAccount;
    QLineEdit* edAccount = nullptr;
    QLineEdit* edName = nullptr;
    // Current, 30 ... 180 Days, Over 180 Days, Total Owing.
    QLineEdit* edBucket[9] = {};
    QLabel* lblAsAt = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool Read_Balance();
    bool m_started = false;
};

} // namespace till
