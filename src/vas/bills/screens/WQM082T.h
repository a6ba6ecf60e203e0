// R&A Cellular voucher re-prints: the day's web voucher lines and the slip of one printed again.
#pragma once
#include "vas/bills/WebVoucherReprints.h"
#include "vas/prepaid/screens/VoucherReprintScreen.h"

namespace till {

class TfrmWQM082T : public TVoucherReprintScreen {
    Q_OBJECT
public:
    explicit TfrmWQM082T(QWidget* parent = nullptr);

    TWebVoucherReprints Reprints;
};

// Opens the re-print screen (the value-added-service re-print menu calls it after its access check).
void svas_RunWebVoucherReprints();

} // namespace till
