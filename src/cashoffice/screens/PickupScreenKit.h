#pragma once
#include "cashoffice/CashupTotals.h"

#include <QColor>
#include <QGroupBox>
#include <QString>

class QLabel;
class QLineEdit;

namespace till {

namespace ui {
class TillStatusBar;
}

// The tender fields of the pickup screens: "Cash" always, then each tender the session user
// has the right to, stacked without gaps (the first 40 pixels from the top of the group, each
// next one 30 lower), tenders 1 to 4 labelled with the user's tender descriptions, and the
// read-only "Total Pickup". The fields take amounts only (digits, blanks, two decimals).
class TTenderFields : public QGroupBox {
    Q_OBJECT
public:
    explicit TTenderFields(QWidget* parent = nullptr);
    // Shows the fields by the session user's rights; the index of the first tender shown
    // after "Cash" (1 to 9), or 0 when only "Cash" is.
    int SetupTenderFields();
    // Every field's amount; false with the reason and the field for a value that is not an
    // amount, is negative or does not fit.
    bool read(TTenderValues& amounts, QString& reason, QLineEdit*& field) const;
    void fill(const TTenderValues& amounts);
    // "Total Pickup" as the sum of the fields that read; the sum.
    double SumCount();
    void setCashReadOnly(bool readOnly);

    QLineEdit* ed[kTenderCount] = {};
    QLabel* lbl[kTenderCount] = {};
    QLineEdit* edTotal = nullptr;

    static const char* const kLabels[kTenderCount];
};

inline const QColor kPaleYellowField(255, 250, 230);
inline const QColor kLightYellowField(0xFF, 0xFF, 0xCA); // $CAFFFF as the screens paint it

// A money or text field made read-only (its colour, no tab stop) or editable again.
void sco_SetReadOnlyField(QLineEdit* edit, bool readOnly, const QColor& colour);
// The status bar's message panel: reset, then the text.
void sco_StatusMessage(ui::TillStatusBar* bar, const QString& kind, const QString& text);
bool sco_IsYes(const QString& value);
// An amount with "," between thousands and 2 decimals ("1,234.50").
QString sco_GroupedAmount(double value);
// The cash-device button after a lost connection: reaching the unit again is a supervisor's
// decision. False when refused, and then the caller leaves the unit alone.
bool sco_AuthoriseCashUnitReconnect();

// What a key says where it does not act, through the dialog layer (a key never does nothing).
// A key shut by the screen's state: `why` in plain words.
void sco_SayKeyShut(const QString& why);
// The device key (`caption`) with no cash device on this till, or while none is connected.
void sco_SayDeviceKeyShut(const QString& caption);
// A key that waits for the recycler's inventory, which did not complete (%1: its caption).
inline const QString kInventoryNotDone = QStringLiteral(
    "%1 is refused: the cash device's inventory has not completed; run it again with the device button.");
// Enter in a list's empty date field.
inline const QString kNoDateToList = QStringLiteral("There is no date to list: type the date first (yyyy/mm/dd).");
// The drawer key where the drawer is the cash device's.
void sco_SayDrawerIsTheDevices();
// A list key with no row chosen: "There is no <what> to <act>: choose one in the list first."
void sco_SayNoRowChosen(const QString& what, const QString& act);

} // namespace till
