// The pickup screen: a new or amended till pickup, its coinage and the cash unit's payout.
#pragma once
#include "cashoffice/Pickups.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}
class TCashOfficeCashUnit;
class TNumericKeypad;
class TTenderFields;

// "Till Pickups": a new pickup, or an amend of one of the open cash-up, with the coinage
// capture (or the recycler's safe collection), the cash unit's payout, the store and the
// office and cashier slips.
class TfrmWQM100T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM100T(QWidget* parent = nullptr);
    ~TfrmWQM100T() override;

    int xFunction = 1; // 1 new, 2 amend
    qint64 xRecID = 0; // the pickup to amend
    QString xReturn = QStringLiteral("START");

    QString sCOFTillNo;
    QString sPickupDate = QStringLiteral("99999999");
    QString sPickupTime = QStringLiteral("99999999");
    bool sCoinageCaptured = false;
    double sTotalCoins = 0;
    double sTotalNotes = 0;

    QLabel* lblTitle = nullptr;
    TTenderFields* tenders = nullptr;
    TNumericKeypad* keypad = nullptr;
    QPushButton* btnCaptureCoinage = nullptr;
    QPushButton* btnCashDevice = nullptr; // "Accept CASH into ATM"
    QPushButton* btnProcess = nullptr;
    QPushButton* btnKickDraw = nullptr;
    QPushButton* btnCancel = nullptr;
    ui::TillStatusBar* StatusBar = nullptr;
    TCashOfficeCashUnit* cashUnit() const { return m_cashUnit.get(); }

    void btnProcessClick();
    void btnCaptureCoinageClick();
    void btnKickDrawClick();
    void btnCashDeviceClick();
    void btnCancelClick();
    void done(int result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormShow();
    bool LoadPickup();
    bool Process_Pickup(const TTenderValues& amounts, const SqlBatch& unitRows);
    void printSlips();
    void fail(const QString& code, const QString& message, const QString& routine);

    bool m_started = false;
    bool m_busy = false;
    bool m_kickKey = true;
    bool m_deviceKey = false;
    bool m_stored = false;
    TPickupRow m_old;
    std::unique_ptr<TCashOfficeCashUnit> m_cashUnit;
};

} // namespace till
