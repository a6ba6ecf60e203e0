#include "documents/vtDocBluPayments.h"

namespace till {

namespace {
using B = DocBillPaymentCol;

const QString kTableInvalid = QStringLiteral("Document Table Code is Invalid");
} // namespace

TDocBluPayments::TDocBluPayments() : DocRecordOf(docBillPaymentColumns()) {}

QString TDocBluPayments::tableFor(const QString& docTable)
{
    if (docTable == QLatin1String("DOC"))
        return QStringLiteral("DocBluPayments");
    if (docTable == QLatin1String("TMP"))
        return QStringLiteral("TempBluPayments");
    return {};
}

void TDocBluPayments::Prepare()
{
    resetColumns();
    zDocTable = QStringLiteral("DOC");
}

QString TDocBluPayments::GenerateSQL()
{
    zErrorCode = QStringLiteral("0");
    zErrorMessage.clear();
    if (!ValidateFields())
        return result();
    const QString table = tableFor(zDocTable);
    if (table.isEmpty()) {
        // A code naming no table builds nothing.
        fail(QStringLiteral("6"), kTableInvalid);
        return result();
    }
    zReturnSQL = insertInto(table);
    return result();
}

bool TDocBluPayments::ValidateFields()
{
    bool ok = true;
    auto check = [&](bool failed, const char* code, const char* message) {
        if (failed) {
            fail(QString::fromLatin1(code), QString::fromLatin1(message));
            ok = false;
        }
    };
    check(blank(B::CO), "1", "Company Code is Blank");
    check(blank(B::Branch), "2", "Branch Code is Blank");
    check(blank(B::TxTp), "3", "Transaction Type is Blank");
    check(blank(B::TillNo), "4", "Till Number is Blank");
    check(blank(B::DocNo), "5", "Document Number is Blank");
    return ok;
}

} // namespace till
