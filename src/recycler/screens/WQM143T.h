// The cash-recycling device's safe pickup: the collection units emptied for a till pickup.
#pragma once
#include "core/screens/DeviceWindows.h"
#include "recycler/SafePickup.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
class TillTimer;
} // namespace ui

// "Cash Device : Safe Pickup": what the notes cassette and the coins box hold, their unlock and
// lock, the device's state while the doors are open, and on closing the amount of the units
// that were opened and emptied.
class TfrmWQM143T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM143T(QWidget* parent = nullptr);

    QPushButton* btnUnlockNote = nullptr;
    QPushButton* btnUnlockCoin = nullptr;
    QPushButton* btnCancel = nullptr;
    QTableWidget* grdLines = nullptr;
    QLineEdit* edColNoteSum = nullptr;
    QLineEdit* edMixNoteSum = nullptr;
    QLineEdit* edBox1NoteSum = nullptr;
    QLineEdit* edBox2NoteSum = nullptr;
    QLineEdit* edColCoinSum = nullptr;
    QLineEdit* edMixCoinSum = nullptr;
    QLabel* lblNoteStatus = nullptr;
    QLabel* lblCoinStatus = nullptr;
    QLabel* GCILabel = nullptr;
    ui::TillStatusBar* StatusBar1 = nullptr;
    ui::TillTimer* tmStatusEvent = nullptr;
    // The two seconds a door is given after its unlock or lock.
    ui::TillTimer* tmDoor = nullptr;
    // The second the device is given before the session ends.
    ui::TillTimer* tmCloseSession = nullptr;

    double xCollectionAmount = 0;
    bool sNotesOpen = false, sCoinsOpen = false;
    double sNotes = 0, sCoins = 0;
    TSafePickupReading reading;

    void btnUnlockNoteClick();
    void btnUnlockCoinClick();
    void tmStatusEventTimer();
    // The close checks; the session ends a second later (tmCloseSession).
    void tryClose();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    bool InventoryOperationCompletedEvent();
    void door(bool notes);
    void endSession();
    void draw();
    bool m_shown = false;
    TDeviceMessage m_wait;
};

} // namespace till
