// The Celbux transaction history: the store's wallet transactions of a date range and type.
#pragma once
#include "wallets/wallet/CelbuxHistory.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
class TillTimer;
} // namespace ui

class TfrmWQM151TC : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM151TC(QWidget* parent = nullptr);

    QString sCCYCode, sCCYName, sCCYSymbol;
    double sCCYRate = 1;

    QDateEdit* edDateFrom = nullptr;
    QDateEdit* edDateTo = nullptr;
    QComboBox* cmbType = nullptr;
    QPushButton* btnSearch = nullptr;
    QTableWidget* grdLines = nullptr;
    QLabel* lblTotalRows = nullptr;
    QPushButton* btnViewTransaction = nullptr;
    QPushButton* btnCancel = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;
    // Runs the first search once the screen has painted.
    ui::TillTimer* Timer1 = nullptr;

    // The transactions of the last search, in the grid's order.
    const QList<TCelbuxHistoryRow>& rows() const { return m_rows; }

    void Timer1Timer();
    void btnSearchClick();
    bool ViewPayments();
    bool BuildGrid(const QJsonArray& list);
    void btnViewTransactionClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void reject() override;

private:
    void FormShow();
    void showRow(int r, const TCelbuxHistoryRow& row);
    void search();

    TCelbuxSettings m_settings;
    QList<TCelbuxHistoryRow> m_rows;
    bool m_shown = false;
    // A request is running: the screen stays open until it returns.
    bool m_busy = false;
};

} // namespace till
