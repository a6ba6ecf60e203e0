/*
 * Turns the audit fields a caller has set into the insert for one audit record. InitAuditFields
 * resets them, the caller fills in at least branch and form, and WriteAudit checks, copies them
 * into the record and leaves the statement in ReturnSQL. Nothing is run here: the caller executes
 * the statement or passes a batch to carry it.
 */
#include "core/SysAudit.h"

#include "core/Clock.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"

namespace till {

// ReturnSQL is left alone, so it may still hold an earlier statement; use it only after WriteAudit
// returned true.
void TSysAuditWriter::InitAuditFields()
{
    Branch.clear();
    ModCode = Glob().ModuleCode;
    for (QString* text : {&FormCode, &Account, &FieldName, &FieldDesc, &StockCode, &LinkCode, &Description1, &OldText,
                          &NewText, &ReturnMsg})
        text->clear();
    OldValue = 0;
    NewValue = 0;
}

bool TSysAuditWriter::WriteAudit()
{
    if (Branch.trimmed().isEmpty()) {
        ReturnMsg = kAuditWriterBranchBlank;
        return false;
    }
    if (ModCode.trimmed().isEmpty()) {
        ReturnMsg = kAuditWriterModuleBlank;
        return false;
    }
    if (FormCode.trimmed().isEmpty()) {
        ReturnMsg = kAuditWriterFormBlank;
        return false;
    }

    const SysGlobals& g = Glob();
    const QDateTime now = Clock::now();
    m_record.Prepare();
    m_record.CO = g.SessionCO;
    m_record.Branch = Branch;
    m_record.MODCode = ModCode;
    m_record.FormCode = FormCode;
    m_record.Account = Account;
    // Longer texts are cut without notice: an OldText of 60 characters keeps its first 50.
    m_record.StockCode = StockCode.left(25);
    m_record.LinkCode = LinkCode.left(25);
    m_record.Description1 = Description1.left(150);
    m_record.FieldName = FieldName.left(30);
    m_record.FieldDesc = FieldDesc.left(50);
    m_record.OldText = OldText.left(50);
    m_record.NewText = NewText.left(50);
    m_record.OldValue = OldValue;
    m_record.NewValue = NewValue;
    m_record.DTODate = sfg_DateText(now.date());
    m_record.DTOTime = sfg_TimeText(now.time());
    m_record.DTOUser = g.SessionUserCode;
    m_record.DTOMACID = g.MachineName;

    QString result;
    m_record.GenerateSQL(result);
    // "0" means success; other text is the reason and goes to the caller as ReturnMsg.
    if (result.trimmed() != QLatin1String("0")) {
        ReturnMsg = result;
        return false;
    }
    ReturnSQL = m_record.ReturnSQL;
    return true;
}

bool TSysAuditWriter::WriteAudit(SqlBatch& batch)
{
    if (!WriteAudit())
        return false;
    batch.add(ReturnSQL);
    return true;
}

} // namespace till
