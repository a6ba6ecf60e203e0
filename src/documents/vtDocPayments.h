#pragma once
#include "documents/DocRecord.h"

namespace till {

// One tender of a document for TempPayments or DOCPayments. CardNo holds only the masked
// number the card clients report; CardCVC is always written empty.
class TDocPayments : public DocRecordOf<DocPaymentCol> {
public:
    TDocPayments();

    // Every column empty or 0, "DOC" in zDocTable, no statement; the error fields stay.
    void Prepare();
    // Runs every check (the last failure is the one reported), gives a blank TranDate
    // today's date whatever the outcome, and builds the insert. "0" when zReturnSQL holds
    // it, else code " - " message.
    QString GenerateSQL();

    // The target table of a table code; empty when the code names none.
    static QString tableFor(const QString& docTable);

    QString zDocTable; // "DOC" or "TMP"

private:
    bool ValidateFields();
};

} // namespace till
