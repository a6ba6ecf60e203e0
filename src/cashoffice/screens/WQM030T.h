// The open-till screen: float, cashier, unlock key.
#pragma once
#include "cashoffice/screens/SessionScreenKit.h"

class QLineEdit;

namespace till {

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

private:
    void FormShow() override;
    void btnOPENClick() override;
    void btnExitClick() override;
    void btnCashDeviceClick() override;
    void drawerFailed() override;
    bool Read_POSTillMaster();
    bool Open_Till(double openFloat);
    bool printSlip();

    bool m_opened = false; // the session is open; only its slip is missing
};

} // namespace till
