// The auto-restart screen: a session left open since another day closed, a new one opened.
#pragma once
#include "cashoffice/screens/SessionScreenKit.h"

class QLineEdit;

namespace till {

// "Auto-Restart Till": the session left open since another day is closed by force, its
// takings kept for the cash office, and a new session opened with a new cashier and float,
// in one unit of work.
class TfrmWQM020T : public TOpenTillScreen, public TLeftSessionView {
    Q_OBJECT
public:
    explicit TfrmWQM020T(QWidget* parent = nullptr);
    ~TfrmWQM020T() override;

    // xReturn: "START" while shown (and when it closed without opening), "OK" restarted, "CANCEL".

    // Today's float (the previous day's session is the view's).
    QLineEdit* edNewOpenFloat = nullptr;

private:
    void FormShow() override;
    void btnOPENClick() override;
    void btnExitClick() override;
    void btnCashDeviceClick() override;
    void drawerFailed() override;
    void stayShown() override;
    bool inventoryEvaluated(const TInventoryEvaluation& evaluated) override;
    void inventoryFailed() override;
    bool GetTillValues();
};

} // namespace till
