#pragma once
#include "cashoffice/Disbursements.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
}
class TCashOfficeCashUnit;
struct TCashUnitScreen;

// What tells the payout screens from the receipt screens.
struct TDisbursementKind {
    QString txTp; // "POSDBP", "POSDSR"
    QString numberKey; // SYSNumbers key
    QString listUnit, unit;
    bool payout = true;
};
const TDisbursementKind& sdk_Payouts();
const TDisbursementKind& sdk_Receipts();

// The day's payouts or receipts of this till: new, re-print, send to server.
class TDisbursementList : public QDialog {
    Q_OBJECT
public:
    TDisbursementList(const TDisbursementKind& kind, QWidget* parent);

    QLineEdit* edDate = nullptr;
    QPushButton* btnSelect = nullptr;
    QTableWidget* grid = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnReprint = nullptr;
    QPushButton* btnTrigger = nullptr;
    QPushButton* btnClose = nullptr;

    const QList<TDisbursementRow>& rows() const { return m_rows; }
    void btnNewClick();
    void btnReprintClick();
    void btnTriggerClick();
    bool BuildGrid();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // The screen that captures one.
    virtual void runCapture() = 0;

private:
    int currentRow() const;
    const TDisbursementKind& m_kind;
    QList<TDisbursementRow> m_rows;
    bool m_started = false;
};

// Captures and processes one payout or receipt.
class TDisbursementScreen : public QDialog {
    Q_OBJECT
public:
    TDisbursementScreen(const TDisbursementKind& kind, const TCashUnitScreen& unitScreen, QWidget* parent);
    ~TDisbursementScreen() override;

    // "START", "OK", "CANCEL", "ABORT" (no till row).
    QString xReturn = QStringLiteral("START");

    QString sDTODate, sDTOTime, sPayOutCode, sDocNo, sGLAcNo, sSAPGLAcNo, sApplyTax;
    QString m_detailsFromCode; // what the chosen code put into Details (the cashier's own text is kept)
    qint64 sTillRecID = 0;
    double sAvailable = 0;
    double sVatRate = 0;
    double sAmount = 0;

    QLineEdit* edAmount = nullptr;
    QComboBox* cmbCode = nullptr;
    QLineEdit* edPayee = nullptr;
    QLineEdit* edReference = nullptr;
    QLineEdit* edDetails = nullptr;
    QLineEdit* edVAT = nullptr;
    QCheckBox* chkVAT = nullptr;
    QPushButton* btnProcess = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnKickDraw = nullptr;
    QPushButton* btnCashDevice = nullptr; // "ACCEPT CASH"
    ui::TillStatusBar* StatusBar = nullptr;
    TCashOfficeCashUnit* cashUnit() const { return m_cashUnit.get(); }

    void btnProcessClick();
    void btnCancelClick();
    void btnKickDrawClick();
    void btnCashDeviceClick();
    void cmbCodeChange();
    void edAmountExit();
    void reject() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FormShow();
    bool Validate();
    bool Write();
    bool readAmount(double& amount);
    void recomputeVat();
    void chkVATChange();
    void statusError(const QString& text, QWidget* field);
    QString text(const char* payout, const char* receipt) const;

    const TDisbursementKind& m_kind;
    const TCashUnitScreen& m_unitScreen;
    bool m_started = false;
    bool m_busy = false;
    bool m_stored = false;
    // The last store of sDocNo left its outcome unknown: the next Process looks it up first.
    bool m_outcomeUnknown = false;
    bool m_kickKey = true;
    bool m_deviceKey = false;
    std::unique_ptr<TCashOfficeCashUnit> m_cashUnit;
};

} // namespace till
