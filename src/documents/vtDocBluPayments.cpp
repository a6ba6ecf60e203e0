/*
 * Supplies the shared tender record with the bill payment columns and its stored and working table
 * names, which constructor and table look-up both use.
 */
#include "documents/vtDocBluPayments.h"

namespace till {

namespace {
constexpr DocTenderRecordOf<DocBillPaymentCol>::Tables kTables{QLatin1String("DocBluPayments"),
                                                               QLatin1String("TempBluPayments")};
} // namespace

TDocBluPayments::TDocBluPayments() : DocTenderRecordOf(docBillPaymentColumns(), kTables, "6") {}

QString TDocBluPayments::tableFor(const QString& docTable) { return tableOf(docTable, kTables); }

} // namespace till
