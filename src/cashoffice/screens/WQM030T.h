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
class TfrmWQM030T : public TSessionScreen {
    Q_OBJECT
public:
    explicit TfrmWQM030T(QWidget* parent = nullptr);
    ~TfrmWQM030T() override;

    // xReturn: "START" while shown, "OK" opened, "CANCEL" left with Exit, "ERROR" it could not start.

    QString sCashierName;
    QString sLastCashier;
    QString sPrintFloat = QStringLiteral("N");
    QStringList sPrintDenom;

    QLineEdit* edOpenFloat = nullptr;
    QComboBox* cmbCashiers = nullptr;
    QLabel* lblDispensable = nullptr;
    QPushButton* btnOPEN = nullptr;
    QPushButton* btnExit = nullptr;
    QPushButton* btnKickDraw = nullptr;
    TNumericKeypad* keypad = nullptr;

    // Whether F10 acts (F5: deviceKeyEnabled).
    bool openKeyEnabled() const { return m_openKey; }

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormShow() override;
    void leave() override { btnExitClick(); }
    bool Read_POSTillMaster();
    void btnOPENClick();
    bool Open_Till(double openFloat);
    bool printSlip();
    void btnExitClick();
    void btnKickDrawClick();
    void btnCashDeviceClick();
    void tmInventoryOperationTimer();
    void startInventory();
    void setOpenEnabled(bool on);
    void statusError(const QString& text);

    bool m_opened = false; // the session is open; only its slip is missing
    bool m_openKey = true;
};

} // namespace till
