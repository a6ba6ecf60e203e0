#pragma once
#include "documents/DocRecord.h"

namespace till {

// One document line for TempDetails, DOCDetails, ORDDetails, POSParkDetails or POSLBDetail.
// Prepare, set, GenerateSQL, take zReturnSQL; it never reads the database, and the same line
// may be built twice.
class TDocDetails : public DocRecordOf<DocLineCol> {
public:
    TDocDetails();

    // Every column empty or 0, "DOC" in zDocTable, no statement; the error fields stay.
    void Prepare();
    // Checks the line's key (the first failure ends it) and builds the insert. "0" when
    // zReturnSQL holds it, else code " - " message.
    QString GenerateSQL();

    // The target table of a table code; empty when the code names none.
    static QString tableFor(const QString& docTable);

    QString zDocTable; // "DOC", "ORD", "TMP", "PRK" or "PLB"

private:
    bool ValidateFields();
};

} // namespace till
