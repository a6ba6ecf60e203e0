// The debtor picker, touch layout: select a debtor account.
#pragma once
#include "core/DebtorPicker.h"

#include <QDialog>
#include <QList>
#include <QString>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till {

class TTouchKeyboard;

// "Select an Debtor Account", touch layout: the first 2000 debtors by name, searched by
// account, name or cellphone with the on-screen keyboard. Created for one modal run; the
// caller reads xReturn ("CANCEL" without a choice, else xAccount + " - " + xName).
class TfrmWQM800T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM800T(QWidget* parent = nullptr);

    QString xReturn = QStringLiteral("CANCEL");
    QString xAccount;
    QString xName;
    QString xIDNo;
    QString xTelephone;

    QTableWidget* grdDebtors = nullptr;
    QPushButton* btnClose = nullptr; // "  Close"
    QPushButton* btnSearch = nullptr; // " Search" F5
    QPushButton* btnRestoreGrid = nullptr; // "Restore Grid" F12, only while a search is listed
    QPushButton* btnSelect = nullptr; // "Select Account"
    QPushButton* btnFirst = nullptr;
    QPushButton* btnUp = nullptr;
    QPushButton* btnDown = nullptr;
    QPushButton* btnLast = nullptr;
    QGroupBox* pnlSearch = nullptr; // "Search Debtor Accounts"
    TTouchKeyboard* kbSearch = nullptr;
    QLineEdit* edSearchText = nullptr;
    QPushButton* btnByAccount = nullptr; // "Account" F2
    QPushButton* btnByName = nullptr; // "Name" F3
    QPushButton* btnByTelephone = nullptr; // "Telephone" F4
    QPushButton* btnExitSearch = nullptr; // "Exit Search"

    enum Column { Account, Name, Cellphone, Telephone2, Contact, ColumnCount };

    const QList<TDebtorPickRow>& rows() const { return m_rows; }
    // False after the read error's dialog; the list is then empty and the screen stays open.
    bool BuildGrid(const TDebtorCriteria& criteria);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void reject() override;

private:
    void search(TDebtorSearch by);
    void openSearch();
    void exitSearch();
    void selectClick();
    void moveTo(int row);

    QList<TDebtorPickRow> m_rows;
};

} // namespace till
