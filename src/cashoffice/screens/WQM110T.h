// The management pickup screens: the branch's cash-office records and one management pickup.
#pragma once
#include "cashoffice/Pickups.h"

#include <QDialog>
#include <QString>

#include <memory>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
}
class TCashOfficeCashUnit;
class TNumericKeypad;
class TTenderFields;

// "Management Pickups": the 200 newest cash-office records of the branch, the management
// pickup of a pending one, and its management and cashier's copies.
class TfrmWQM110T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM110T(QWidget* parent = nullptr);

    QTableWidget* grid = nullptr;
    QPushButton* btnNewPickup = nullptr;
    QPushButton* btnPrintCashier = nullptr;
    QPushButton* btnPrintManagement = nullptr;
    QPushButton* btnClose = nullptr;

    const QList<TCofRecord>& records() const { return m_records; }
    void btnNewPickupClick();
    void btnPrintCashierClick();
    void btnPrintManagementClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool BuildGrid();
    void printCopy(const QString& copy);
    int currentRow() const;

    QList<TCofRecord> m_records;
    bool m_started = false;
};

// "Management Pickup": the tenders picked up for one cash-office record.
class TfrmWQM111T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM111T(QWidget* parent = nullptr);
    ~TfrmWQM111T() override;

    qint64 xRecID = 0; // the record picked up
    int xCashupNo = 0;
    QString xCashupDate;
    QString xReturn = QStringLiteral("START");

    QString sCOFTillNo;
    QString sPickupDate, sPickupTime;
    int sFirstField = 0;

    QLineEdit* edCashupNo = nullptr;
    QLineEdit* edCashupDate = nullptr;
    TTenderFields* tenders = nullptr;
    TNumericKeypad* keypad = nullptr;
    QPushButton* btnProcess = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnKickDraw = nullptr;
    QPushButton* btnCashDevice = nullptr; // "Accept CASH into ATM"
    ui::TillStatusBar* StatusBar = nullptr;
    TCashOfficeCashUnit* cashUnit() const { return m_cashUnit.get(); }

    void btnProcessClick();
    void btnKickDrawClick();
    void btnCashDeviceClick();
    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormShow();
    void printCopies();

    bool m_started = false;
    bool m_busy = false;
    bool m_stored = false;
    bool m_kickKey = true;
    bool m_deviceKey = false;
    std::unique_ptr<TCashOfficeCashUnit> m_cashUnit;
};

} // namespace till
