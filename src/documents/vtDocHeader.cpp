/*
 * Turns one set of header columns into an insert statement for the table its code names.
 * GenerateSQL clears the last error, lets ValidateFields check the key and fill defaults, then
 * lets CheckDuplicate look for a stored number, and writes zReturnSQL only when both pass. Both
 * report through the shared error fields, from which the returned text is made. Prepare resets the
 * columns, so it has to run before the caller sets them.
 */
#include "documents/vtDocHeader.h"

#include "core/DocNumbers.h"
#include "core/SysFuncGen.h"

namespace till {

namespace {
using H = DocHeaderCol;

const QString kCompanyBlank = QStringLiteral("Company Code is Blank");
const QString kBranchBlank = QStringLiteral("Branch Code is Blank");
const QString kTableBlank = QStringLiteral("Document Table Code is Blank");
const QString kTableInvalid = QStringLiteral("Document Table Code is Invalid");
const QString kDuplicate = QStringLiteral("Duplicate Document Found. Doc.No : ");
const QString kReadError = QStringLiteral("SQL Error Reading DOCHEADER. - ");
} // namespace

TDocHeader::TDocHeader(TtData& xDatabase) : DocRecordOf(docHeaderColumns()), zDatabase(xDatabase) {}

QString TDocHeader::tableFor(const QString& docTable)
{
    // ValidateFields takes a miss in this list as an invalid code, so a code added here is
    // accepted there at once.
    static const QHash<QString, QString> tables{
        {QStringLiteral("DOC"), QStringLiteral("DOCHeader")},
        {QStringLiteral("ORD"), QStringLiteral("ORDHeader")},
        {QStringLiteral("TMP"), QStringLiteral("TempHeader")},
        {QStringLiteral("PRK"), QStringLiteral("POSParkHeader")},
        {QStringLiteral("IMP"), QStringLiteral("ImportHeader")},
    };
    return tables.value(docTable);
}

void TDocHeader::Prepare()
{
    resetColumns();
    zDocTable = QStringLiteral("DOC");
    zCheckDups = QStringLiteral("Y");
}

QString TDocHeader::GenerateSQL()
{
    zErrorCode = QStringLiteral("0");
    zErrorMessage.clear();
    if (!ValidateFields())
        return result();
    // Exactly "Y" asks for the check; a blank or a lower-case "y" skips it.
    if (zCheckDups == QLatin1String("Y") && !CheckDuplicate())
        return result();
    zReturnSQL = insertInto(tableFor(zDocTable));
    return result();
}

bool TDocHeader::ValidateFields()
{
    // The chain stops at the first failure, and the defaults are filled only after the whole key
    // has passed, so a refused header keeps its blanks.
    if (blank(H::CO))
        fail(QStringLiteral("1"), kCompanyBlank);
    else if (blank(H::Branch))
        fail(QStringLiteral("2"), kBranchBlank);
    else if (isBlank(zDocTable))
        fail(QStringLiteral("3"), kTableBlank);
    else if (tableFor(zDocTable).isEmpty()) // exact: upper case, no surrounding blanks
        fail(QStringLiteral("4"), kTableInvalid);
    else {
        // Branch is known to be filled by now, so the copy cannot be blank.
        if (blank(H::SourceBranch))
            set(H::SourceBranch, str(H::Branch));
        if (blank(H::DTODate))
            set(H::DTODate, sfg_DateString().left(10));
        if (blank(H::DTOTime))
            set(H::DTOTime, sfg_TimeString().left(8));
        if (blank(H::DTOUser))
            set(H::DTOUser, QStringLiteral("SYSTEM"));
        if (blank(H::DTOMacID))
            set(H::DTOMacID, QStringLiteral("NOT-DEFINED"));
        return true;
    }
    return false;
}

// The shortcut for a number known to be free counts only on the tData() connection; with another
// database the table is always read.
bool TDocHeader::CheckDuplicate()
{
    if (zDocTable.trimmed() != QLatin1String("DOC"))
        return true;
    // The final number was just found free (the unique key still refuses a header raced in).
    if (&zDatabase == &tData() && su_KnownFreeDocNo(str(H::CO), str(H::Branch), str(H::TxTp), str(H::DocNo)))
        return true;
    // The values bind in the order of the question marks. The same DocNo under another TxTp is no
    // duplicate, and one row is enough to decide.
    TillQuery q(
        QStringLiteral("SELECT RecID FROM DOCHeader WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ? LIMIT 1"),
        {str(H::CO), str(H::Branch), str(H::TxTp), str(H::DocNo)}, zDatabase);
    // A failed read refuses the header instead of passing as "none found"; code 99 tells it from a
    // real duplicate, 98.
    if (!q.open()) {
        fail(QStringLiteral("99"), kReadError + q.error());
        return false;
    }
    if (q.next()) {
        fail(QStringLiteral("98"),
             kDuplicate + str(H::DocNo) + QStringLiteral("  [") + str(H::TxTp) + QStringLiteral("]"));
        return false;
    }
    return true;
}

} // namespace till
