/*
 * Builds the insert for one POSVouchers row. GenerateSQL resets the error, has ValidateFields
 * check the columns and fill two defaults, and makes the statement only when no check failed.
 */
#include "documents/vtPOSVouchers.h"

namespace till {

namespace {
using V = VoucherCol;
} // namespace

TPOSVouchers::TPOSVouchers() : DocRecordOf(posVoucherColumns()) {}

void TPOSVouchers::Prepare() { resetColumns(); }

QString TPOSVouchers::GenerateSQL()
{
    zErrorCode = QStringLiteral("0");
    zErrorMessage.clear();
    if (!ValidateFields())
        return result();
    zReturnSQL = insertInto(QStringLiteral("POSVouchers"));
    return result();
}

bool TPOSVouchers::ValidateFields()
{
    // It only ever turns false, so a later check that passes cannot undo a failure. A blank
    // company together with a zero amount reports "6", not "1".
    bool ok = true;
    auto check = [&](bool failed, const char* code, const char* message) {
        if (failed) {
            fail(QString::fromLatin1(code), QString::fromLatin1(message));
            ok = false;
        }
    };
    check(blank(V::CO), "1", "Company Code is Blank");
    check(blank(V::VoucherBranch), "2", "Voucher Branch Code is Blank");
    check(blank(V::VoucherNo), "3", "Voucher Number is Blank");
    check(blank(V::VoucherType), "4", "Voucher Type is Blank");
    check(blank(V::DateCreated), "5", "Date Created is Blank");
    check(dbl(V::Amount) == 0.0, "6", "Voucher Amoount is ZERO");
    check(blank(V::VoucherTxTp), "7", "Voucher Txan Type is Blank");
    if (blank(V::Status))
        set(V::Status, QStringLiteral("U"));
    // With VoucherTxTp blank too this copies a blank, but check 7 has then already stopped the
    // insert.
    if (blank(V::DocTxTp))
        set(V::DocTxTp, str(V::VoucherTxTp));
    // No stamp is filled in here, so a blank one blocks the insert.
    check(blank(V::DTODate), "8", "TimeStamp : Date is Blank");
    check(blank(V::DTOTime), "9", "TimeStamp : Time is Blank");
    check(blank(V::DTOUser), "10", "TimeStamp : User Code is Blank");
    check(blank(V::DTOMacID), "11", "TimeStamp : MacAddress is Blank");
    return ok;
}

} // namespace till
