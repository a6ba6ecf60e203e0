// The till pickups list: the pickups of one cash-up, their copies and the float refill.
#pragma once
#include "cashoffice/Pickups.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
}

// "Till Pickups": the pickups of one cash-up of this till; new and amended pickups of the open
// cash-up, the cashier and office copies, and the recycler's refill of the opening float.
class TfrmWQM101T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM101T(QWidget* parent = nullptr);

    QString sCashupNo;

    QLineEdit* edCOFTillNo = nullptr;
    QComboBox* cmbCashupNo = nullptr;
    QTableWidget* grid = nullptr;
    QPushButton* btnNewPickup = nullptr;
    QPushButton* btnAmendPickup = nullptr;
    QPushButton* btnPrintCashier = nullptr;
    QPushButton* btnPrintOffice = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnCashDevice = nullptr; // the refill
    ui::TillStatusBar* StatusBar = nullptr;

    const QList<TPickupRow>& rows() const { return m_rows; }
    // The grid's current row (-1 when none).
    int currentRow() const;

    void btnNewPickupClick();
    void btnAmendPickUpClick();
    void btnPrintCashierClick();
    void btnPrintOfficeClick();
    void btnCashDeviceClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormShow();
    void cmbCashupNoChange();
    bool BuildGrid(qint64 keepRecId = 0);
    void OpenPickupScreen(int function, qint64 recId);
    void printCopy(const QString& copy, const QString& code, const QString& routine);
    void showButtonsForCashup();

    QList<TPickupRow> m_rows;
    bool m_started = false;
    bool m_filling = false;
};

} // namespace till
