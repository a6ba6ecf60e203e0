/*
 * Supplies the payment columns, the two target tables and the payment's own checks to the shared
 * tender record.
 */
#include "documents/vtDocPayments.h"

#include "core/SysFuncGen.h"

namespace till {

namespace {
using P = DocPaymentCol;

// CardCVC's entry keeps nothing: no card verification code is ever stored.
constexpr DocTenderRecordOf<DocPaymentCol>::Tables kTables{QLatin1String("DOCPayments"), QLatin1String("TempPayments")};
} // namespace

TDocPayments::TDocPayments() : DocTenderRecordOf(docPaymentColumns(), kTables, "8") {}

QString TDocPayments::tableFor(const QString& docTable) { return tableOf(docTable, kTables); }

void TDocPayments::checkOwnFields(bool& ok)
{
    check(blank(P::PayCode), "6", "Payment Code is Blank", ok);
    // The comparison is with exactly zero, so a negative amount such as -5.00 passes.
    check(dbl(P::Amount) == 0.0, "7", "The Transaction Amount is Zero", ok);
    if (blank(P::TranDate))
        set(P::TranDate, sfg_DateString());
}

} // namespace till
