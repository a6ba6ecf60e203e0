#pragma once
#include "documents/DocRecord.h"

namespace till {

// The bill or traffic-fine payment of a document for TempBluPayments or DocBluPayments;
// every text is written whole.
class TDocBluPayments : public DocRecordOf<DocBillPaymentCol> {
public:
    TDocBluPayments();

    // Every column empty or 0, "DOC" in zDocTable, no statement; the error fields stay.
    void Prepare();
    // Runs every key check (the last failure is the one reported) and builds the insert.
    // "0" when zReturnSQL holds it, else code " - " message.
    QString GenerateSQL();

    // The target table of a table code; empty when the code names none.
    static QString tableFor(const QString& docTable);

    QString zDocTable; // "DOC" or "TMP"

private:
    bool ValidateFields();
};

} // namespace till
