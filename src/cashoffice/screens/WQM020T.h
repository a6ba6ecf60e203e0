// The auto-restart screen: a session left open since another day closed, a new one opened.
#pragma once
#include "cashoffice/screens/SessionScreenKit.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
class TillTimer;
} // namespace ui
class TCashOfficeCashUnit;
class TDispensablePanel;
class TNumericKeypad;

// "Auto-Restart Till": the session left open since another day is closed by force, its
// takings kept for the cash office, and a new session opened with a new cashier and float,
// in one unit of work.
class TfrmWQM020T : public TOpenTillScreen {
    Q_OBJECT
public:
    explicit TfrmWQM020T(QWidget* parent = nullptr);
    ~TfrmWQM020T() override;

    // xReturn: "START" while shown (and when it closed without opening), "OK" restarted, "CANCEL".


    QLineEdit* edDateOpen = nullptr;
    QLineEdit* edTimeOpen = nullptr;
    QLineEdit* edTillNo = nullptr;
    QLineEdit* edOpenFloat = nullptr;
    QLineEdit* edCashUpNo = nullptr;
    QLineEdit* edNewOpenFloat = nullptr;


    void done(int result) override;

private:
    void FormShow() override;
    void btnOPENClick() override;
    void btnExitClick() override;
    void btnKickDrawClick() override;
    void btnCashDeviceClick() override;
    void tmInventoryOperationTimer() override;
    void leave() override { btnExitClick(); }
    bool GetTillValues();

};

} // namespace till
