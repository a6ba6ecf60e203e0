// "Unsettled value-added-service sales": the requests the switch confirmed, refused or never
// answered for sales that were not stored, until a supervisor settles each with the provider.
#pragma once
#include "vas/prepaid/flow/VasLedger.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace till {

class TfrmVASUnsettled : public QDialog {
    Q_OBJECT
public:
    explicit TfrmVASUnsettled(QWidget* parent = nullptr);

    QTableWidget* grdRequests = nullptr;
    QLabel* lblStatus = nullptr;
    // How the supervisor settled the selected row with the provider and the customer.
    QPushButton* btnRefunded = nullptr;
    QPushButton* btnHandedOver = nullptr; // only for a request the switch may have sold
    QPushButton* btnSoldAfter = nullptr; // likewise
    QPushButton* btnClose = nullptr;

    // Reads the till's rows; false (the reason shown in lblStatus) when the read failed.
    bool LoadRows();
    const QList<TVasLedgerRow>& rows() const { return m_rows; }
    // Settles the selected row after a supervisor's authorisation, its outcome in the audit.
    void btnSettleClick(TVasSettlement how);

private:
    void fill();
    void enableSettlement();
    QList<TVasLedgerRow> m_rows;
};

// Shows the list when the till holds rows (the value-added-service sale screens call it when
// they open); nothing when it holds none. Closing the list leaves the rows.
void svas_ShowUnsettledSales();

// The tender screen (TfrmWQM003T) as the sale flow's runner: its xReturn.
std::function<QString()> svas_TenderRunner();

} // namespace till
