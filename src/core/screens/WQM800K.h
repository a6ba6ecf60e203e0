// The debtor picker, keyboard layout: select a debtor account.
#pragma once
#include "core/DebtorPicker.h"

#include <QDialog>
#include <QList>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
}

// "Select a Debtor Account", keyboard layout: the first 500 debtors by name, searched by
// account (from its start) or name (anywhere in it). Created for one modal run; the caller
// reads xReturn ("CANCEL" without a choice, else xAccount + " - " + xName) and the fields.
class TfrmWQM800K : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM800K(QWidget* parent = nullptr);

    QString xReturn = QStringLiteral("CANCEL");
    QString xAccount;
    QString xName;
    QString xIDNo;
    QString xTelephone;

    QTableWidget* grdDebtors = nullptr;
    QGroupBox* grpOptions = nullptr;
    QPushButton* btnSelect = nullptr; // "Select Debtor"
    QPushButton* btnExit = nullptr; // "Exit"
    QGroupBox* grpSearch = nullptr;
    QPushButton* btnAccount = nullptr; // "Account No." F2
    QPushButton* btnName = nullptr; // "Debtors Name" F3
    QPushButton* btnShowAll = nullptr; // "Show All"
    QGroupBox* pnlSearch = nullptr; // "Search Debtors Master"
    QLabel* lblSearchText = nullptr;
    QLineEdit* edSearchText = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnSearchExit = nullptr;
    ui::TillStatusBar* stbMain = nullptr;

    enum Column { Account, Name, Telephone, CellPhone, Contact, ColumnCount };

    // The rows listed, in grid order.
    const QList<TDebtorPickRow>& rows() const { return m_rows; }
    // False after the read error's dialog (the screen then closes when it was opening).
    bool BuildGrid(const TDebtorCriteria& criteria);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void reject() override;

private:
    void showSearch(const QString& label);
    void searchClick();
    void selectClick();
    void takeRow(int row);

    QList<TDebtorPickRow> m_rows;
    QString m_searchStatus;
    bool m_shown = false;
};

} // namespace till
