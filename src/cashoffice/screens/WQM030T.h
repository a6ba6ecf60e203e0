// The open-till screen: float, cashier, unlock key.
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

// "Open Till for Trade": the cashier and the opening float of a closed till, then the open
// and the unlock-key slip. With a cash device the float comes from the device.
class TfrmWQM030T : public TOpenTillScreen {
    Q_OBJECT
public:
    explicit TfrmWQM030T(QWidget* parent = nullptr);
    ~TfrmWQM030T() override;

    // xReturn: "START" while shown, "OK" opened, "CANCEL" left with Exit, "ERROR" it could not start.

    QString sLastCashier;

    QLineEdit* edOpenFloat = nullptr;


    void done(int result) override;

private:
    void FormShow() override;
    void btnOPENClick() override;
    void btnExitClick() override;
    void btnKickDrawClick() override;
    void btnCashDeviceClick() override;
    void tmInventoryOperationTimer() override;
    void leave() override { btnExitClick(); }
    bool Read_POSTillMaster();
    bool Open_Till(double openFloat);
    bool printSlip();
    void startInventory();

    bool m_opened = false; // the session is open; only its slip is missing
};

} // namespace till
