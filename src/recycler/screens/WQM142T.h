// The cash-recycling device's inventory: notes and coins in the stacker and the cassette.
#pragma once
#include "recycler/DeviceInventory.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
class TillTimer;
} // namespace ui

// "Cash Device : Inventory Operation": two inventory passes into the notes and coins grids,
// the dispensable and overall totals and, when the caller allows it, a refill.
class TfrmWQM142T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM142T(QWidget* parent = nullptr);

    enum Column { colDenom, colStacker, colCassette, colTotal, colAmount, kColumnCount };

    QString xRefill; // "Y" offers the refill

    QTableWidget* grdNotes = nullptr;
    QTableWidget* grdCoins = nullptr;
    QLineEdit* edTotalDispensable = nullptr;
    QLineEdit* edTotalAmount = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnRefill = nullptr;
    ui::TillStatusBar* StatusBar1 = nullptr;
    ui::TillTimer* tmInventoryOperation = nullptr;
    // The second pass, a second after the first.
    ui::TillTimer* tmCassettePass = nullptr;

    TDeviceInventory inventory;

    void tmInventoryOperationTimer();
    void tmCassettePassTimer();
    void btnRefillClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void draw();
    bool m_shown = false;
};

} // namespace till
