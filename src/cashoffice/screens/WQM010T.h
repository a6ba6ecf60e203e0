// The cash-up screen: a cash-up's values, the final pickup, closing the till, the value slips.
#pragma once
#include "cashoffice/CashupSlips.h"
#include "cashoffice/CashupTotals.h"

#include <QDialog>
#include <QHash>

#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace till {

class TCashOfficeCashUnit;
namespace ui {
class TillStatusBar;
class TillTimer;
} // namespace ui

// "Cashup & Close Till": the values of one cash-up of this till, the final pickup (typed,
// counted on the coinage screen or read from a cash device), the close of the till and the
// cash-up value slips. Earlier cash-ups can be viewed but not changed.
class TfrmWQM010T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM010T(QWidget* parent = nullptr);
    ~TfrmWQM010T() override;

    // For the caller: the till was closed (the program then ends).
    bool xTillClosed = false;

    // Screen state.
    QString sCashUpNo;
    QString sCashupDate;
    QString sCOFTillNo;
    QString sPickUpDate, sPickUpTime;
    double sTotalCoins = 0;
    double sTotalNotes = 0;
    bool sCoinageCaptured = false;
    bool sViewMode = false;
    bool sCanExit = true;
    QString sCIActive;
    double sCIBalance = 0;
    QString sCGActive;

    // The value set the fields show.
    const TCashupValues& values() const { return m_values; }

    QStackedWidget* pgCashup = nullptr; // page 0 "Cashup", page 1 "Till Balancing"
    QComboBox* cmbCashupNo = nullptr;
    QGroupBox* grpFinalPickup = nullptr;
    QGroupBox* grpDaysPickups = nullptr;
    QGroupBox* grpBalancing = nullptr;
    QLineEdit* edOpenFloat = nullptr;
    QLineEdit* edCloseFloat = nullptr;
    QLineEdit* edTotalPickups = nullptr;
    QLineEdit* edFPTotalPickups = nullptr;
    QLineEdit* edPUTotalPickups = nullptr;
    QLineEdit* edFP[kTenderCount] = {}; // edFPCash ... edFPTender4
    QLineEdit* edPU[kTenderCount] = {}; // edPUCash ... edPUTender4
    QLineEdit* edTV[kTenderCount] = {}; // edTVCash ... edTVTender4
    QLabel* lblTender[kTenderCount] = {}; // the Cashup page's tender labels
    QLabel* lblTVTender[kTenderCount] = {};
    QLabel* lblOverUnder = nullptr;
    QLineEdit* edTill_OverUnder = nullptr;
    QWidget* pnlKeypad = nullptr;
    // A key of the touch keypad ("0" to "9", ".", "BKSP", "CLR") on the last editable field.
    void keypadPress(const QString& key);

    QPushButton* btnCaptureCoinage = nullptr;
    QPushButton* btnCashDevice = nullptr;
    QPushButton* btnViewTillValues = nullptr;
    QPushButton* btnPrintSlip = nullptr;
    QPushButton* btnCloseTill = nullptr;
    QPushButton* btnKickDraw = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnPickupValue = nullptr;
    ui::TillStatusBar* StatusBar = nullptr;
    ui::TillTimer* tmInventoryOperation = nullptr;
    ui::TillTimer* tmCGOperation = nullptr;

    // A read-only or editable field of the value set by its name ("edPOSCSH", "edTill_CashTotal" ...).
    QLineEdit* field(const QString& name) const { return m_fields.value(name); }

    // The screen's functions, as their buttons and keys run them.
    void cmbCashupNoChange();
    void btnCancelClick();
    void acExitExecute();
    void btnViewTillValuesClick();
    void btnBackClick();
    void btnCaptureCoinageClick();
    void btnKickDrawClick();
    void btnPrintSlipClick();
    void btnCloseTillClick();
    void btnCashDeviceClick();
    void btnPickupValueClick();
    void tmInventoryOperationTimer();
    void tmCGOperationTimer();
    // The exit handler of every final-pickup field and of the closing float.
    void Calculate_TILL_Totals();

    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void SetupTenderFields();
    bool Extract_TillValues();
    void showValues();
    bool readTypedValues();
    void setReadOnlyField(QLineEdit* edit, bool readOnly, const QColor& colour);
    bool InventoryOperationCompleted(const QString& failCode, const QString& failRoutine);
    TCashupSlip slip() const;
    bool FormClose();
    void statusMessage(const QString& kind, const QString& text);

    QLineEdit* moneyField(const QString& name, bool readOnly);
    QLineEdit* m_keypadTarget = nullptr;

    TCashupValues m_values;
    QHash<QString, QLineEdit*> m_fields;
    std::unique_ptr<TCashOfficeCashUnit> m_cashUnit;
    QString m_tenderLabels[4];
    bool m_started = false;
    bool m_busy = false;
    bool m_cardsLocked = false;
    bool m_deviceKey = false;
    bool m_closing = false;
};

} // namespace till
