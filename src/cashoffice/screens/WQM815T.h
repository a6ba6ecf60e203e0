// The coinage capture screen: a pickup's cash counted by denomination.
#pragma once
#include "cashoffice/CoinageCounts.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till {

// "Coinage Capture": the cash of a pickup counted by denomination. The caller sets the x...
// inputs, runs it and reads xReturn and the totals.
class TfrmWQM815T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM815T(QWidget* parent = nullptr);

    // Inputs.
    int xCashupNo = 0;
    QString xPickUpDate = kPickupInProgress;
    QString xPickUpTime = kPickupInProgress;
    bool xViewMode = false;
    // Outputs: "START", "OK" after counts were saved, "CANCEL".
    QString xReturn = QStringLiteral("START");
    double xTotal = 0;
    double xTotalCoins = 0;
    double xTotalNotes = 0;

    QTableWidget* grdCoinage = nullptr;
    QLineEdit* edTotalCoins = nullptr;
    QLineEdit* edTotalNotes = nullptr;
    QLineEdit* edTotalCounted = nullptr;
    QPushButton* btnAccept = nullptr;
    QPushButton* btnClearCoinage = nullptr;
    QPushButton* btnCancel = nullptr;
    QWidget* pnlKeypad = nullptr;

    // The grid's columns.
    enum Column { colDenomination, colCount, colAmount, colValue, colType, colCode };

    // Sets the count of a denomination row as the cashier would type it; false (and nothing
    // changes) for a count that is not a whole number from 0 up.
    bool setCount(int row, const QString& text);
    // A key of the touch keypad ("0" to "9", "BKSP", "CLR") on the current row's count.
    void keypadPress(const QString& key);
    const QList<TCoinRow>& rows() const { return m_rows; }

    void btnAcceptClick();
    void btnClearCoinageClick();
    void btnCancelClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormShow();
    void Build_CoinageGrid();
    bool ExtractData();
    void RecalcCoinageTotals();
    void showRow(int row);
    void countEdited(int row, int column);

    QList<TCoinRow> m_rows;
    bool m_started = false;
    bool m_filling = false;
    bool m_acceptKey = true;
};

} // namespace till
