/*
 * Builds the insert of one document line into the table a short code names. Prepare resets the
 * record, the caller fills the columns and may change the table code, and GenerateSQL then checks
 * the key fields before it picks the table and builds the insert.
 */
#include "documents/vtDocDetails.h"

#include <QHash>

namespace till {

namespace {
using L = DocLineCol;

const QString kTableBlank = QStringLiteral("[vtDocDetails]-Document Table Code is Blank");
const QString kCompanyBlank = QStringLiteral("[vtDocDetails]-Company Code is Blank");
const QString kBranchBlank = QStringLiteral("[vtDocDetails]-Branch Code is Blank");
const QString kTxTpBlank = QStringLiteral("[vtDocDetails]-TxTp is Blank");
const QString kDocNoBlank = QStringLiteral("[vtDocDetails]-Document Number is Blank");
const QString kAccountBlank = QStringLiteral("[vtDocDetails]-Account is Blank");
// A code naming no table builds nothing.
const QString kTableInvalid = QStringLiteral("Document Table Code is Invalid");
} // namespace

TDocDetails::TDocDetails() : DocRecordOf(docLineColumns()) {}

QString TDocDetails::tableFor(const QString& docTable)
{
    // The match is exact, case included: "TMP" gives TempDetails, while "tmp" gives an empty
    // string.
    static const QHash<QString, QString> tables{
        {QStringLiteral("DOC"), QStringLiteral("DOCDetails")},
        {QStringLiteral("ORD"), QStringLiteral("ORDDetails")},
        {QStringLiteral("TMP"), QStringLiteral("TempDetails")},
        {QStringLiteral("PRK"), QStringLiteral("POSParkDetails")},
        {QStringLiteral("PLB"), QStringLiteral("POSLBDetail")},
    };
    return tables.value(docTable);
}

void TDocDetails::Prepare()
{
    resetColumns();
    // Set again on each Prepare, so a caller writing working lines has to put "TMP" in afterwards.
    zDocTable = QStringLiteral("DOC");
}

QString TDocDetails::GenerateSQL()
{
    // Clears the outcome of an earlier call, so "0" stands unless a check below fails.
    zErrorCode = QStringLiteral("0");
    zErrorMessage.clear();
    if (!ValidateFields())
        return result();
    const QString table = tableFor(zDocTable);
    // A code such as "XYZ" is not blank, so it passes ValidateFields and is stopped here.
    if (table.isEmpty()) {
        fail(QStringLiteral("6"), kTableInvalid);
        return result();
    }
    zReturnSQL = insertInto(table);
    return result();
}

// Stops at the first blank field: with Branch and DocNo both blank, only code 2 is reported.
bool TDocDetails::ValidateFields()
{
    // The table code comes first; code 3 serves it and the transaction type.
    if (isBlank(zDocTable))
        fail(QStringLiteral("3"), kTableBlank);
    else if (blank(L::CO))
        fail(QStringLiteral("1"), kCompanyBlank);
    else if (blank(L::Branch))
        fail(QStringLiteral("2"), kBranchBlank);
    else if (blank(L::TxTp))
        fail(QStringLiteral("3"), kTxTpBlank);
    else if (blank(L::DocNo))
        fail(QStringLiteral("4"), kDocNoBlank);
    else if (blank(L::Account))
        fail(QStringLiteral("5"), kAccountBlank);
    else
        return true;
    return false;
}

} // namespace till
