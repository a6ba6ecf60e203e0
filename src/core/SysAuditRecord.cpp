/*
 * Turns one audit row into a parameterised SysAudit insert, in two stages: blank tests on the
 * company, branch, module, form and four stamp fields, then a statement built from the shortened
 * values. The outcome is reported through the result argument and through ErrorCode with
 * ErrorMessage. ReturnSQL is replaced only on success, so a failed call leaves the previous
 * statement there and the result must be tested first.
 */
#include "core/SysAuditRecord.h"

#include <QStringList>

namespace till {

void TSysAudit::Prepare()
{
    for (QString* text : {&CO, &Branch, &MODCode, &FormCode, &Account, &StockCode, &LinkCode, &Description1, &FieldName,
                          &FieldDesc, &OldText, &NewText, &DTODate, &DTOTime, &DTOUser, &DTOMACID, &ErrorMessage})
        text->clear();
    OldValue = 0;
    NewValue = 0;
    ReturnSQL = SqlStatement();
    ErrorCode = QStringLiteral("0");
}

void TSysAudit::GenerateSQL(QString& result)
{
    result = QStringLiteral("0");
    ErrorCode = QStringLiteral("0");
    ErrorMessage.clear();

    QStringList failed;
    const std::pair<const QString*, const QString*> checks[] = {
        {&CO, &kAuditCompanyBlank},    {&Branch, &kAuditBranchBlank}, {&MODCode, &kAuditModuleBlank},
        {&FormCode, &kAuditFormBlank}, {&DTODate, &kAuditDateBlank},  {&DTOTime, &kAuditTimeBlank},
        {&DTOUser, &kAuditUserBlank},  {&DTOMACID, &kAuditMacBlank},
    };
    // The loop does not stop at the first blank field, so one call reports them all; a field of
    // spaces counts as blank.
    for (const auto& [field, message] : checks)
        if (field->trimmed().isEmpty())
            failed << *message;
    if (!failed.isEmpty()) {
        // The code is the text before the first message's colon, so the messages must keep their
        // "number: text" form. With Branch and FormCode blank, ErrorCode is "2" and result starts
        // "2 - 2: Branch Code is Blank".
        ErrorCode = failed.first().section(QLatin1Char(':'), 0, 0);
        for (const QString& m : std::as_const(failed))
            ErrorMessage += m + QStringLiteral("\r\n");
        result = ErrorCode + QStringLiteral(" - ") + ErrorMessage;
        return;
    }

    // Each text is cut to its column's width; the values are bound, never pasted.
    auto cut = [](const QString& text, int width) { return QVariant(text.left(width)); };
    SqlInsert row(QStringLiteral("SysAudit"));
    row.set(QStringLiteral("CO"), cut(CO, 10))
        .set(QStringLiteral("Branch"), cut(Branch, 10))
        .set(QStringLiteral("ModCode"), cut(MODCode, 10))
        .set(QStringLiteral("FormCode"), cut(FormCode, 10))
        .set(QStringLiteral("Account"), cut(Account, 20))
        .set(QStringLiteral("StockCode"), cut(StockCode, 25))
        .set(QStringLiteral("LinkCode"), cut(LinkCode, 25))
        .set(QStringLiteral("Description1"), cut(Description1, 150))
        .set(QStringLiteral("FieldName"), cut(FieldName, 30))
        .set(QStringLiteral("FieldDesc"), cut(FieldDesc, 50))
        .set(QStringLiteral("OldText"), cut(OldText, 50))
        .set(QStringLiteral("NewText"), cut(NewText, 50))
        .set(QStringLiteral("OldValue"), OldValue)
        .set(QStringLiteral("NewValue"), NewValue)
        .set(QStringLiteral("DTODate"), cut(DTODate, 10))
        .set(QStringLiteral("DTOTime"), cut(DTOTime, 8))
        .set(QStringLiteral("DTOUser"), cut(DTOUser, 20))
        .set(QStringLiteral("DTOMacID"), cut(DTOMACID, 50));
    ReturnSQL = row.statement();
}

} // namespace till
