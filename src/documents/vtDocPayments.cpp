#include "documents/vtDocPayments.h"

#include "core/SysFuncGen.h"

namespace till {

namespace {
using P = DocPaymentCol;

const QString kTableInvalid = QStringLiteral("Document Table Code is Invalid");
} // namespace

TDocPayments::TDocPayments() : DocRecordOf(docPaymentColumns()) {}

QString TDocPayments::tableFor(const QString& docTable)
{
    if (docTable == QLatin1String("DOC"))
        return QStringLiteral("DOCPayments");
    if (docTable == QLatin1String("TMP"))
        return QStringLiteral("TempPayments");
    return {};
}

void TDocPayments::Prepare()
{
    resetColumns();
    zDocTable = QStringLiteral("DOC");
}

QString TDocPayments::GenerateSQL()
{
    zErrorCode = QStringLiteral("0");
    zErrorMessage.clear();
    if (!ValidateFields())
        return result();
    const QString table = tableFor(zDocTable);
    if (table.isEmpty()) {
        // A code naming no table builds nothing.
        fail(QStringLiteral("8"), kTableInvalid);
        return result();
    }
    // CardCVC's entry keeps nothing: no card verification code is ever stored.
    zReturnSQL = insertInto(table);
    return result();
}

bool TDocPayments::ValidateFields()
{
    bool ok = true;
    auto check = [&](bool failed, const char* code, const char* message) {
        if (failed) {
            fail(QString::fromLatin1(code), QString::fromLatin1(message));
            ok = false;
        }
    };
    check(blank(P::CO), "1", "Company Code is Blank");
    check(blank(P::Branch), "2", "Branch Code is Blank");
    check(blank(P::TxTp), "3", "Transaction Type is Blank");
    check(blank(P::TillNo), "4", "Till Number is Blank");
    check(blank(P::DocNo), "5", "Document Number is Blank");
    check(blank(P::PayCode), "6", "Payment Code is Blank");
    check(dbl(P::Amount) == 0.0, "7", "The Transaction Amount is Zero");
    if (blank(P::TranDate))
        set(P::TranDate, sfg_DateString());
    return ok;
}

} // namespace till
