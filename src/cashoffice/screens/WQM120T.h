// The till payout screens: the day's payouts of this till and one payout.
#pragma once
#include "cashoffice/screens/DisbursementScreens.h"

namespace till {

// "Till Payouts (Disbursements)": the day's payouts of this till.
class TfrmWQM120T : public TDisbursementList {
    Q_OBJECT
public:
    explicit TfrmWQM120T(QWidget* parent = nullptr);

protected:
    void runCapture() override;
};

// "Till PayOuts (Disbursements)": one payout.
class TfrmWQM121T : public TDisbursementScreen {
    Q_OBJECT
public:
    explicit TfrmWQM121T(QWidget* parent = nullptr);
};

} // namespace till
