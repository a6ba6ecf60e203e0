#pragma once
#include "core/DataUTIL.h"
#include "documents/DocRecord.h"

namespace till {

// One document header row for TempHeader, DOCHeader, ORDHeader, POSParkHeader or
// ImportHeader. Create, Prepare, set the columns the caller knows, GenerateSQL; on "0" the
// caller appends zReturnSQL to its own batch, so the whole document commits together.
class TDocHeader : public DocRecordOf<DocHeaderCol> {
public:
    // The duplicate check reads through this connection; it is not owned.
    explicit TDocHeader(TtData& xDatabase = tData());

    // Every column to its default, "DOC" and "Y" in the working fields, no statement. The
    // error fields keep their values until the next GenerateSQL.
    void Prepare();
    // Validates, refuses a stored document number (only for "DOC" with zCheckDups "Y") and
    // builds the insert. "0" when zReturnSQL holds it, else code " - " message.
    QString GenerateSQL();

    // The target table of a table code; empty when the code names none.
    static QString tableFor(const QString& docTable);

    TtData& zDatabase;
    QString zCheckDups; // "Y": refuse a document number already in DOCHeader
    QString zDocTable; // "DOC", "ORD", "TMP", "PRK" or "IMP"

private:
    bool ValidateFields();
    bool CheckDuplicate();
};

} // namespace till
