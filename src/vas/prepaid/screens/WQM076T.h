// Blue Label voucher re-prints: the day's value-added-service lines and the re-print of one voucher.
#pragma once
#include "vas/prepaid/flow/VoucherReprints.h"
#include "vas/prepaid/screens/VoucherReprintScreen.h"

namespace till {

class TfrmWQM076T : public TVoucherReprintScreen {
    Q_OBJECT
public:
    explicit TfrmWQM076T(TSysAeonVoucher& client = savc_Client(), QWidget* parent = nullptr);

    TVoucherReprints Reprints;
};

// Opens the re-print screen (the value-added-service re-print menu calls it after its access check).
void svas_RunVoucherReprints();

} // namespace till
