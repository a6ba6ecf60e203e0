#pragma once
#include <QString>

namespace till {

class RawPrinter;
class TSysAeonElectricity;

// The prepaid electricity receipt, printed raw on the slip printer before the tax invoice.
// Six layouts, one per utility family; each reads the client's response record and kept
// voucher reply only (never the database). Outside texts go through sp_PrintableText.
enum class TSaelLayout { FBE, Tshwane, Ekurhuleni, Ethekwini, CapeTown, Default };

// First match wins, letter case included: the free-basic-electricity description
// "Electricity Credit FBE", then the receipt utility.
TSaelLayout sael_ReceiptLayout(const QString& bsstDesc, const QString& receiptUtility);

// The displayed token number: a blank after every four characters, unless it is
// "METER UPDATED".
QString sael_GroupToken(const QString& number);

// The `Number` of each BSSTToken node of the kept voucher reply, in document order.
QStringList sael_FreeTokenNumbers(const QString& voucherReply);

// Writes the layout onto an open printer job (the company name is the log-in's).
void sael_WriteReceipt(RawPrinter& printer, TSaelLayout layout, const TSysAeonElectricity& client, bool reprint);

// Prints the client's receipt in its layout on the slip printer; false (LastErrorText) when
// the printer did not take it.
bool sael_PrintReceipt(const TSysAeonElectricity& client, const QString& reprint);

// The routines by layout, on the program's client (re-print flag "Y" or "N").
void sael_PrintReceiptFBE(const QString& reprint);
void sael_PrintReceiptTshwane(const QString& reprint);
void sael_PrintReceiptEkurhuleni(const QString& reprint);
void sael_PrintReceiptEthekwini(const QString& reprint);
void sael_PrintReceiptCapeTown(const QString& reprint);
void sael_PrintReceiptDefault(const QString& reprint);

} // namespace till
