#pragma once
#include "print/PrintDocument.h"

#include <QString>

namespace till {

// The customer's "TAX INVOICE" of a value-added-service sale, printed raw on the slip printer
// from the stored document (the completion's one read), followed, unless it is a re-print, by
// its card and wallet payment slips.
//
// False with the reason in LastErrorText when the invoice could not be printed whole: a
// failed read of the tender name, the cashier or the logo ends it there (what was built is
// still sent) and no payment slip follows; a printer that fails is reported, and the payment
// slips are still tried. Nothing is written to the database.
bool PrintVASTaxInvoice(const PrintDocument& document, bool reprint = false);

// The label of user-defined tender `n` (1 to 4): the TenderDesc of BRANCH 9 + n's tender type
// (empty when the type is not found), "Tender<n>" when the parameter is blank. False when the
// read failed (LastErrorText).
bool svf_UserTenderLabel(int n, QString& label);

// "61" and the first ten characters of the trimmed number, padded on the left with "0".
QString svf_InvoiceBarcodeText(const QString& docNo);

// The VAT rate as the invoice's line prints it: at most two significant digits ("15", "0").
QString svf_InvoiceRateText(double rate);

inline const QString kVasTaxInvoiceNotPrinted =
    QStringLiteral("The sale was stored, but its tax invoice did not print whole:\r");

} // namespace till
