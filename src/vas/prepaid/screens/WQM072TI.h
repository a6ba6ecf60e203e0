// "Offline Till : Blue Label Products Lookup": the stored bill-payment product list, and its
// refresh from the switch.
#pragma once
#include "vas/prepaid/switch/VasClients.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QWidget;

namespace till {

class TfrmWQM072TI : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM072TI(QWidget* parent = nullptr, TSysAeonSwitch& client = saes_Client());

    QTabWidget* pgMain = nullptr;
    QWidget* tsProducts = nullptr;
    QWidget* tsXML = nullptr;
    QWidget* tsNotes = nullptr;
    QLineEdit* edSessionID = nullptr;
    QTableView* grdProducts = nullptr;
    QStandardItemModel* qryProducts = nullptr;
    QPlainTextEdit* memXML = nullptr;
    QPlainTextEdit* memNotes = nullptr;
    QPushButton* btnCreate = nullptr;
    QPushButton* btnCancel = nullptr;

    // False when the list could not be read: the screen then closes.
    bool FormShow();
    bool BuildBrid();
    void btnCreateClick();
    void btnCancelClick() { reject(); }
    bool RefreshProducts(const QString& transType, const QString& eventType);
    // The reply kept as AEON.XML and the table rebuilt from that file.
    bool SaveProducts();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void copyLog();
    TSysAeonSwitch& m_client;
    bool m_shown = false;
};

} // namespace till
