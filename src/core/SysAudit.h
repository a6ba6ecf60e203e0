#pragma once
#include "core/SysAuditRecord.h"

#include <QString>

namespace till {

// Fills a SysAudit row for a screen: the screen sets the change, the writer stamps it and
// hands the insert back. The caller adds ReturnSQL to its own unit of work.
class TSysAuditWriter {
public:
    TSysAuditWriter() { InitAuditFields(); }

    // Starts a new row: module "TIL", everything else empty (ReturnSQL keeps the last row).
    void InitAuditFields();
    // True with the insert in ReturnSQL; false with the reason in ReturnMsg.
    bool WriteAudit();
    // WriteAudit, and on success the insert goes into the caller's batch.
    bool WriteAudit(SqlBatch& batch);

    QString Branch;
    QString ModCode;
    QString FormCode;
    QString Account;
    QString FieldName;
    QString FieldDesc;
    QString StockCode;
    QString LinkCode;
    QString Description1;
    QString OldText;
    QString NewText;
    double OldValue = 0;
    double NewValue = 0;
    SqlStatement ReturnSQL;
    QString ReturnMsg;

private:
    TSysAudit m_record;
};

inline const QString kAuditWriterBranchBlank = QStringLiteral("Branch Code Blank");
inline const QString kAuditWriterModuleBlank = QStringLiteral("Module Code Blank");
inline const QString kAuditWriterFormBlank = QStringLiteral("Form Code Blank");

} // namespace till
