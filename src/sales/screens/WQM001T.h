// The account details screen: the debtor of an account sale or return.
#pragma once
#include "core/MainMenu.h"

#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

class TTouchKeyboard;
namespace ui {
class TillStatusBar;
class TillTimer;
} // namespace ui

// "Capture Account Details": the debtor of an account sale or return. Validates and loads
// the account into the current document, asks the till-server program for a fresh balance
// and credit limit and shows them when they arrive. xReturn true: proceed to the sale.
class TfrmWQM001T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM001T(QWidget* parent = nullptr);

    bool xReturn = false;

    QLineEdit* edAccount = nullptr; // "Customer Account"
    QLineEdit* edName = nullptr;
    QLineEdit* edDelAddress1 = nullptr; // "Delivery Address"
    QLineEdit* edDelAddress2 = nullptr;
    QLineEdit* edDelAddress3 = nullptr;
    QLineEdit* edDelAddress4 = nullptr;
    QLineEdit* edCellphone = nullptr; // "Cellphone No."
    QLineEdit* edContact = nullptr; // "Contact Person"
    QLineEdit* edVATNumber = nullptr; // "Customer VAT No."
    QPushButton* btnSearch = nullptr; // F5
    QGroupBox* grpBalances = nullptr; // "[ Balances ]"
    QLabel* lblCurrent = nullptr;
    QLabel* lbl30Days = nullptr;
    QLabel* lbl60Days = nullptr;
    QLabel* lblOver60 = nullptr;
    QLabel* lblTotalOwing = nullptr;
    QLabel* lblCreditLimit = nullptr;
    QLabel* lblBalanceDate = nullptr; // "Balances as at :"
    QPushButton* btnSupervisor = nullptr;
    QPushButton* btnAbort = nullptr; // Esc
    QPushButton* btnProceed = nullptr; // F10
    QPushButton* btnKeyboard = nullptr; // touch layout only
    TTouchKeyboard* kbTouch = nullptr;
    ui::TillStatusBar* stbMain = nullptr;
    ui::TillTimer* tmrPoll = nullptr; // first tick 10 ms after the requests, then 2000 ms

    bool SelectDebtor();
    bool Process_AccountNo();
    bool Read_Balance();
    bool Read_CRLimit();

    // The requests' stamp of the accepted account (empty before one is accepted).
    const QString& requestedAt() const { return m_requestedAt; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void reject() override;
    void done(int r) override;

private:
    bool accountLeft();
    void searchClick();
    void proceedClick();
    void abortClick();
    void keyboardClick();
    void pollTick();
    void refuse();
    void setEntryState(bool accepted);
    bool creditStop();

    QString m_requestedAt;
    bool m_validating = false;
};

// The main menu's account sale or return up to the sales screen: the document start,
// "Capture Account Details", for a sale the loyalty capture, the monitor row. False when
// the screen was aborted or a step failed; the document is then cleared again.
bool ssl_RunAccountStart(TSaleStart kind);

} // namespace till
