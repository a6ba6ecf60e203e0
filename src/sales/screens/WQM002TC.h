// The delivery charge dialog: the delivery item's price, changed if need be.
#pragma once
#include <QDialog>
#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace till {

// How the refusals of a charge out of range name it.
inline const QString kDeliveryChargeName = QStringLiteral("The delivery charge");

// "DELIVERY CHARGE": proposes the delivery item's standard price and lets the cashier change
// it. Without the item's price the dialog closes at once after its error (xReturn "START").
// A negative charge, or one beyond what the amount columns keep, is refused and the dialog
// stays open.
class TfrmWQM002TC : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM002TC(QWidget* parent = nullptr);

    double xDeliveryCharge = 0; // out
    QString xReturn = QStringLiteral("START"); // out: "OK", "CANCEL"; "START" when it could not open

    QLineEdit* edDeliveryCharge = nullptr;
    QPlainTextEdit* mmNote = nullptr;
    QPushButton* btnApply = nullptr; // "Apply Charge" F10
    QPushButton* btnAbort = nullptr; // "Abort" Esc

    bool GetDeliveryItem();
    // The modal run; answers at once when the item's price cannot be read.
    void run();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void reject() override;

private:
    void applyClick();

    QString m_deliveryStockCode;
};

} // namespace till
