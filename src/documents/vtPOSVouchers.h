#pragma once
#include "documents/DocRecord.h"

namespace till {

// One till voucher row of POSVouchers (keyed by company and voucher number); every text is
// written whole. The caller supplies the time stamps itself.
class TPOSVouchers : public DocRecordOf<VoucherCol> {
public:
    TPOSVouchers();

    // Every column empty or 0, no statement; the error fields stay.
    void Prepare();
    // Runs every check (the last failure is the one reported), gives a blank Status "U" and
    // a blank DocTxTp the voucher's transaction type whatever the outcome, and builds the
    // insert. "0" when zReturnSQL holds it, else code " - " message.
    QString GenerateSQL();

private:
    bool ValidateFields();
};

} // namespace till
