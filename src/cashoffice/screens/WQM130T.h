// The till receipt screens: the day's receipts of this till and one receipt.
#pragma once
#include "cashoffice/screens/DisbursementScreens.h"

namespace till {

// "Till Receipts (Replenishments)": the day's receipts of this till.
class TfrmWQM130T : public TDisbursementList {
    Q_OBJECT
public:
    explicit TfrmWQM130T(QWidget* parent = nullptr);

protected:
    void runCapture() override;
};

// "Till Receipts": one receipt.
class TfrmWQM131T : public TDisbursementScreen {
    Q_OBJECT
public:
    explicit TfrmWQM131T(QWidget* parent = nullptr);
};

} // namespace till
