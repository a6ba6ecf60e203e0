// The voucher register: empties returns and their vouchers, new return, re-print, cash-out.
#pragma once
#include "core/screens/DeviceWindows.h"
#include "wallets/vouchers/VoucherRegister.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
class TillTimer;
} // namespace ui

// "Vouchers": the 100 newest empties returns of the branch with their vouchers; Returns
// (Bottles && Crates) captures a new one, Re-Print Voucher prints a voucher again, Cash
// Voucher pays one out through the cash-handling unit, the recycler or the drawer.
class TfrmWQM050T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM050T(QWidget* parent = nullptr);
    ~TfrmWQM050T() override;

    enum Column {
        colStatus,
        colTillNo,
        colVoucherNo,
        colTranDate,
        colAccount,
        colName,
        colTotalIncl,
        colCashed,
        kColumnCount
    };

    QTableWidget* cxGrid1 = nullptr;
    QPushButton* btnNewVoucher = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnCashDevice = nullptr;
    QPushButton* btnCashVoucher = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnGridTop = nullptr;
    QPushButton* btnGridPrev = nullptr;
    QPushButton* btnGridNext = nullptr;
    QPushButton* btnGridBottom = nullptr;
    TDispensablePanel* pnlDenominations = nullptr;
    ui::TillTimer* tmInventoryOperation = nullptr;
    ui::TillStatusBar* StatusBar1 = nullptr;

    TVoucherRegister& unit() { return m_unit; }

    void btnNewVoucherClick();
    void btnPrintClick();
    void btnCashVoucherClick();
    void btnCashDeviceClick();
    void btnCloseClick();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void drawGrid();
    void drawDevices();
    const TVoucherRow* selectedRow() const;
    bool m_shown = false;
    TDeviceMessage m_wait;
    TVoucherRegister m_unit;
};

// Runs the register modally (the main menu's "Returns Vouchers").
void svr_RunVoucherRegister();

} // namespace till
