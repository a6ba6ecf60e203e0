// "Zuridude requests kept for support": the redeems and loads whose fate the till does not
// know, listed until a supervisor settles each with Zuridude and the customer.
#pragma once
#include "core/InFlight.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QTableWidget;

namespace till {

class TfrmLoyaltyKept : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLoyaltyKept(QWidget* parent = nullptr);

    QTableWidget* grdRequests = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* btnSettled = nullptr;
    QPushButton* btnClose = nullptr;

    // Reads the till's records; false (the reason shown in lblStatus) when the read failed.
    bool LoadRows();
    const QList<TInFlightRequest>& rows() const { return m_rows; }
    // Settles the selected record after a supervisor's authorisation.
    void btnSettledClick();

private:
    void fill();
    QList<TInFlightRequest> m_rows;
};

// Shows the list when the till keeps such records; nothing when it keeps none.
void sls_ShowKeptForSupport();

} // namespace till
