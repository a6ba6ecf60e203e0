/*
 * Builds the insert of a row paid against a document. GenerateSQL checks the document key, lets
 * the record add its own checks through checkOwnFields, turns zDocTable into a table name and has
 * the base's insertInto write the statement. Error code, message and statement live in the base,
 * and result() makes the returned text from them.
 */
#include "documents/DocTenderRecord.h"

namespace till {

template <typename Col>
DocTenderRecordOf<Col>::DocTenderRecordOf(const DocColumnSet& columns, Tables tables, const char* tableInvalidCode)
    : DocRecordOf<Col>(columns), m_tables(tables), m_tableInvalidCode(tableInvalidCode)
{}

template <typename Col>
QString DocTenderRecordOf<Col>::tableOf(const QString& docTable, Tables tables)
{
    if (docTable == QLatin1String("DOC"))
        return QString(tables.document);
    if (docTable == QLatin1String("TMP"))
        return QString(tables.working);
    return {};
}

template <typename Col>
void DocTenderRecordOf<Col>::Prepare()
{
    this->resetColumns();
    zDocTable = QStringLiteral("DOC");
}

template <typename Col>
void DocTenderRecordOf<Col>::check(bool failed, const char* code, const char* message, bool& ok)
{
    // `ok` is only cleared here, so one failed check stops the build however many pass after it.
    if (failed) {
        this->fail(QString::fromLatin1(code), QString::fromLatin1(message));
        ok = false;
    }
}

template <typename Col>
QString DocTenderRecordOf<Col>::GenerateSQL()
{
    // Prepare leaves the error fields alone, so an earlier run's code is cleared before the
    // checks.
    this->zErrorCode = QStringLiteral("0");
    this->zErrorMessage.clear();
    bool ok = true;
    check(this->blank(Col::CO), "1", "Company Code is Blank", ok);
    check(this->blank(Col::Branch), "2", "Branch Code is Blank", ok);
    check(this->blank(Col::TxTp), "3", "Transaction Type is Blank", ok);
    check(this->blank(Col::TillNo), "4", "Till Number is Blank", ok);
    check(this->blank(Col::DocNo), "5", "Document Number is Blank", ok);
    checkOwnFields(ok);
    if (!ok)
        return this->result();
    const QString table = tableOf(zDocTable, m_tables);
    if (table.isEmpty()) {
        // A code naming no table builds nothing.
        this->fail(QString::fromLatin1(m_tableInvalidCode), QStringLiteral("Document Table Code is Invalid"));
        return this->result();
    }
    this->zReturnSQL = this->insertInto(table);
    return this->result();
}

// The bodies live here, so another column set needs its own instantiation to link.
template class DocTenderRecordOf<DocPaymentCol>;
template class DocTenderRecordOf<DocBillPaymentCol>;

} // namespace till
