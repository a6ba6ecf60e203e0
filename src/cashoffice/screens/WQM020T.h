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
class TfrmWQM020T : public TSessionScreen {
    Q_OBJECT
public:
    explicit TfrmWQM020T(QWidget* parent = nullptr);
    ~TfrmWQM020T() override;

    // xReturn: "START" while shown (and when it closed without opening), "OK" restarted, "CANCEL".

    QString sCashierName;
    QString sPrintFloat = QStringLiteral("N");
    QStringList sPrintDenom;

    QLineEdit* edDateOpen = nullptr;
    QLineEdit* edTimeOpen = nullptr;
    QLineEdit* edTillNo = nullptr;
    QLineEdit* edOpenFloat = nullptr;
    QLineEdit* edCashUpNo = nullptr;
    QLineEdit* edNewOpenFloat = nullptr;
    QComboBox* cmbCashiers = nullptr;
    QLabel* lblDispensable = nullptr;
    QPushButton* btnOPEN = nullptr;
    QPushButton* btnExit = nullptr;
    QPushButton* btnKickDraw = nullptr;
    TNumericKeypad* keypad = nullptr;

    bool openKeyEnabled() const { return m_openKey; }

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormShow() override;
    void leave() override { btnExitClick(); }
    bool GetTillValues();
    void btnOPENClick();
    void btnExitClick();
    void btnKickDrawClick();
    void btnCashDeviceClick();
    void tmInventoryOperationTimer();
    void setOpenEnabled(bool on);
    void statusError(const QString& text);

    bool m_openKey = true;
};

} // namespace till
