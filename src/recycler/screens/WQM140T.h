// The cash-recycling device's cash collection: chosen denominations into the collection cassette.
#pragma once
#include "core/screens/DeviceWindows.h"
#include "recycler/CashCollection.h"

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

// "Glory Cash Collection Operation": the device's collectable cash, the pieces the cashier
// chooses, one collect request with exactly those, the saved collection and its slip.
class TfrmWQM140T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM140T(QWidget* parent = nullptr);

    enum Column { colDenom, colMachine, colInventory, colPayable, colRequest, colAmount, kColumnCount };

    QTableWidget* grdLines = nullptr;
    QLineEdit* edAmount = nullptr;
    QLineEdit* edTotalNotes = nullptr;
    QLineEdit* edTotalCoins = nullptr;
    QLineEdit* edValue = nullptr;
    QPushButton* btnValuePlus = nullptr;
    QPushButton* btnValueMinus = nullptr;
    QPushButton* btnClearRequest = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnSelectNotes = nullptr;
    QPushButton* btnSelectCoins = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnAdmin = nullptr;
    QLabel* lblNoteStatus = nullptr;
    QLabel* lblCoinStatus = nullptr;
    TTouchKeyboard* TouchKeyboard1 = nullptr;
    ui::TillStatusBar* StatusBar1 = nullptr;
    ui::TillTimer* tmInventoryOperation = nullptr;
    // The second inventory, a second after the first.
    ui::TillTimer* tmPayablePass = nullptr;

    double xTotalAmount = 0, xTotalNotes = 0, xTotalCoins = 0;
    QString xReturn;
    TDenominationGrid grid;

    void tmInventoryOperationTimer();
    void tmPayablePassTimer();
    // A Request typed into the current row.
    void requestEdited(int row, const QString& text);
    void btnValuePlusClick();
    void btnValueMinusClick();
    void select(TCollectSelection selection);
    void btnStartClick();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    void done(int result) override;

private:
    bool inventoryReply(const char* code);
    void draw();
    void drawTotals();
    bool m_shown = false;
    bool m_drawing = false;
    // The device collected and the collection is not recorded yet.
    bool m_collected = false;
    TDeviceMessage m_wait;
};

} // namespace till
