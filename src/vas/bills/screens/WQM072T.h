// The bill payment screens: Syntell traffic fines and accounts, SAPO, Pay@ fines and
// accounts, and bill accounts, one family over TBillPayment.
#pragma once
#include "vas/bills/BillPayment.h"

#include <QDialog>
#include <QMap>
#include <QString>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class QGroupBox;
class QAction;
class QPlainTextEdit;

namespace till {

class TTouchKeyboard;

namespace ui {
class TillStatusBar;
class TillTimer;
} // namespace ui

// One member of the family. The picker sets the bill client's selection, creates the screen,
// sets xReturn "START" and shows it modally (sbps_OpenBillPaymentScreen does all of it). No
// screen of the family changes xReturn.
class TfrmWQM072T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM072T(TBillMember member, QWidget* parent = nullptr, TSysAeonBills& bills = sbill_Client());
    ~TfrmWQM072T() override;

    QString xReturn;
    TBillPayment& unit() { return m_unit; }

    QTabWidget* pgMain = nullptr;
    QWidget* pgPage0 = nullptr;
    QWidget* pgPage1 = nullptr;
    QLabel* lblLog = nullptr;
    QLabel* lblTimeOut = nullptr;
    QLineEdit* edReference = nullptr; // edNoticeNo, edAccountNo or edRefNo
    QLineEdit* edAmount = nullptr; // the amount paid: on the panel (Syntell fine), else on the look-up page
    QLineEdit* edCash = nullptr; // the bill account's amount on the panel
    QLineEdit* edAdditionalAmount = nullptr;
    QLineEdit* edProductName = nullptr;
    QPushButton* btnPaymentRequest = nullptr; // "ACCOUNT PAYMENT" or "GET BILLING INFORMATION"
    QGroupBox* pnlPayment = nullptr;
    QPushButton* btnProceed = nullptr;
    QPushButton* btnClose = nullptr;
    QLabel* imgServerGreen = nullptr;
    QLabel* imgServerRed = nullptr;
    QPlainTextEdit* memXML = nullptr;
    TTouchKeyboard* TKMain = nullptr; // the touch layout's keyboard
    QAction* acProcess = nullptr;
    ui::TillStatusBar* StatusBar1 = nullptr;
    ui::TillTimer* TimeOut = nullptr;
    ui::TillTimer* timerCheckServer = nullptr;
    ui::TillTimer* ProcessTransaction = nullptr; // the bill account's look-up after its connect

    // A read-only field of the panel or the settings page by its name (edAmountDue ...).
    QLineEdit* field(const QString& name) const { return m_fields.value(name); }
    // The field the paid amount is typed in.
    QLineEdit* amountField() const;

    void FormShow();
    void btnPaymentRequestClick();
    void ProcessTransactionTimer();
    void btnProceedClick();
    void btnCloseClick();
    void TimeOutTimer();
    void timerCheckServerTimer();
    void edAmountExit();
    void reject() override; // Esc is Cancel
    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void fillPanel();
    void showSelection();
    void showPanel(bool on);
    void showLookupPage();
    void apply(TBillScreenAfter after);
    void showTimeLeft();
    void setProcess(bool on);

    TBillPayment m_unit;
    QMap<QString, QLineEdit*> m_fields;
    bool m_shown = false;
    bool m_closed = false;
};

class TfrmWQM072TA : public TfrmWQM072T {
    Q_OBJECT
public:
    explicit TfrmWQM072TA(QWidget* parent = nullptr) : TfrmWQM072T(TBillMember::SyntellFine, parent) {}
};
class TfrmWQM072TB : public TfrmWQM072T {
    Q_OBJECT
public:
    explicit TfrmWQM072TB(QWidget* parent = nullptr) : TfrmWQM072T(TBillMember::SyntellAccount, parent) {}
};
class TfrmWQM072TC : public TfrmWQM072T {
    Q_OBJECT
public:
    explicit TfrmWQM072TC(QWidget* parent = nullptr) : TfrmWQM072T(TBillMember::Sapo, parent) {}
};
class TfrmWQM072TD : public TfrmWQM072T {
    Q_OBJECT
public:
    explicit TfrmWQM072TD(QWidget* parent = nullptr) : TfrmWQM072T(TBillMember::PayAtFine, parent) {}
};
class TfrmWQM072TE : public TfrmWQM072T {
    Q_OBJECT
public:
    explicit TfrmWQM072TE(QWidget* parent = nullptr) : TfrmWQM072T(TBillMember::PayAtAccount, parent) {}
};
class TfrmWQM072TG : public TfrmWQM072T {
    Q_OBJECT
public:
    explicit TfrmWQM072TG(QWidget* parent = nullptr) : TfrmWQM072T(TBillMember::BluBill, parent) {}
};

// What the picker chose.
struct TBillSelection {
    QString ProviderID, ProductID, ProductName, TerminalID;
};

// The entry point of the picker: the bill client's settings and selection (the member's
// event type and transaction kind, the till number), the member's screen for one modal run.
// False (nothing shown) when no screen pays the provider.
bool sbps_OpenBillPaymentScreen(const TBillSelection& selection, QWidget* parent = nullptr);
void sbps_OpenBillPaymentScreen(TBillMember member, const TBillSelection& selection, QWidget* parent = nullptr);
// The member's screen (TfrmWQM072TA ... TG) on the program's bill client.
std::unique_ptr<TfrmWQM072T> sbps_CreateBillPaymentScreen(TBillMember member, QWidget* parent = nullptr);
// The selection into the bill client as the picker sets it (tests open screens after it).
void sbps_SetBillSelection(TBillMember member, const TBillSelection& selection, TSysAeonBills& bills = sbill_Client());

} // namespace till
