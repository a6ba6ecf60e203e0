// The cash-recycling device's replenishment: cash fed through the entrance into the device.
#pragma once
#include "core/screens/DeviceWindows.h"
#include "recycler/Replenishment.h"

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

// "Cash Device  : Replenishment": starts a replenishment a second after it shows, polls the
// counted pieces every second, and Finish ends it with its slip and the amount received;
// Cancel hands the cash back. While one runs the screen closes only through those two.
class TfrmWQM144T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM144T(QWidget* parent = nullptr);

    QPushButton* btnFinish = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnAdmin = nullptr;
    QLineEdit* edAmount = nullptr;
    QLabel* lblGuidance = nullptr;
    QLabel* HTMLabel1 = nullptr;
    QTableWidget* grdLines = nullptr;
    ui::TillStatusBar* StatusBar1 = nullptr;
    ui::TillTimer* tmStartReplenishment = nullptr;
    ui::TillTimer* tmStatusEvent = nullptr;
    // The two seconds the device is given before the screen closes.
    ui::TillTimer* tmClose = nullptr;

    QString xReturn;
    double xTotalAmount = 0;
    TReplenishmentResult result;

    void tmStartReplenishmentTimer();
    void tmStatusEventTimer();
    void btnFinishClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    void done(int result) override;

private:
    void drawRows(const QList<TDepositRow>& rows);
    bool m_shown = false;
    bool m_running = false; // a replenishment is under way at the device
    bool m_leaving = false; // ended or cancelled: the close may go
    TDeviceMessage m_wait;
};

} // namespace till
