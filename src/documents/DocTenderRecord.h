#pragma once
#include "documents/DocRecord.h"

#include <QLatin1String>

namespace till {

// A row paid against a document (its tenders, its bill payments): the document's key must
// be there, zDocTable picks the document's table or the working one, and the record builds
// its insert. Each record adds its own checks after the key's.
template <typename Col>
class DocTenderRecordOf : public DocRecordOf<Col> {
public:
    // Every column empty or 0, "DOC" in zDocTable, no statement; the error fields stay.
    void Prepare();
    // Runs every check (the last failure is the one reported) and builds the insert.
    // "0" when zReturnSQL holds it, else code " - " message.
    QString GenerateSQL();

    QString zDocTable; // "DOC" or "TMP"

    struct Tables {
        QLatin1String document; // for "DOC"
        QLatin1String working; // for "TMP"
    };

protected:
    // `tableInvalidCode`: the code of a zDocTable naming no table, the one after the checks'.
    DocTenderRecordOf(const DocColumnSet& columns, Tables tables, const char* tableInvalidCode);

    // The target table of a table code; empty when the code names none.
    static QString tableOf(const QString& docTable, Tables tables);
    // Records a failure when `failed`, and clears `ok`.
    void check(bool failed, const char* code, const char* message, bool& ok);
    // The record's own checks, after the document key's.
    virtual void checkOwnFields(bool& ok) { (void)ok; }

private:
    Tables m_tables;
    const char* m_tableInvalidCode;
};

extern template class DocTenderRecordOf<DocPaymentCol>;
extern template class DocTenderRecordOf<DocBillPaymentCol>;

} // namespace till
