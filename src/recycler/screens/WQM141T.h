// The cash-recycling device's cash-out: an amount paid out of the device, largest notes first.
#pragma once
#include "core/screens/DeviceWindows.h"
#include "recycler/DenominationGrid.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till {

class TTouchKeyboard;
namespace ui {
class TillStatusBar;
class TillTimer;
} // namespace ui

// "Cash Device : Cashout": reads the device's inventory and what it can pay, splits the
// amount over the payable pieces and, on Start, dispenses exactly that split.
class TfrmWQM141T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM141T(QWidget* parent = nullptr);

    enum Column { colDenom, colMachine, colInventory, colPayable, colRequest, colAmount, kColumnCount };

    QTableWidget* grdLines = nullptr;
    QLineEdit* edAmount = nullptr;
    QLabel* lblDispensable = nullptr;
    QLabel* lblShortage = nullptr;
    QLabel* HTMLabel1 = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnAdmin = nullptr;
    TTouchKeyboard* TouchKeyboard1 = nullptr;
    ui::TillStatusBar* StatusBar1 = nullptr;
    ui::TillTimer* tmInventoryOperation = nullptr;

    QString xReturn;
    double xTotalAmount = 0;
    double sRemainder = 0;
    TDenominationGrid grid;

    void tmInventoryOperationTimer();
    void edAmountExit();
    void btnStartClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    void done(int result) override;

private:
    bool InventoryOperationCompletedEvent();
    bool InventoryPayableEvent();
    void split();
    void drawGrid();
    bool m_shown = false;
    bool m_closing = false;
    TDeviceMessage m_wait;
};

} // namespace till
