#pragma once
#include "core/SqlBatch.h"

#include <QString>

namespace till {

// One row of SysAudit: one change of one field. Checks its fields and builds the insert the
// way the document records do; it never executes anything.
class TSysAudit {
public:
    TSysAudit() { Prepare(); }

    // Empties every field; ErrorCode "0".
    void Prepare();
    // Validates and builds the insert into ReturnSQL. `result` is "0", or the code of the first
    // failed check, " - " and every failed check's message, each on its own line.
    void GenerateSQL(QString& result);

    QString ErrorCode;
    QString ErrorMessage;
    SqlStatement ReturnSQL;
    QString CO;
    QString Branch;
    QString MODCode;
    QString FormCode;
    QString Account;
    QString StockCode;
    QString LinkCode;
    QString Description1;
    QString FieldName;
    QString FieldDesc;
    QString OldText;
    QString NewText;
    double OldValue = 0;
    double NewValue = 0;
    QString DTODate;
    QString DTOTime;
    QString DTOUser;
    QString DTOMACID;
};

inline const QString kAuditCompanyBlank = QStringLiteral("1: Company Code is Blank");
inline const QString kAuditBranchBlank = QStringLiteral("2: Branch Code is Blank");
inline const QString kAuditModuleBlank = QStringLiteral("3: Module Code is Blank");
inline const QString kAuditFormBlank = QStringLiteral("4: Form Code is Blank");
inline const QString kAuditDateBlank = QStringLiteral("5: TimeStamp DATE is Blank");
inline const QString kAuditTimeBlank = QStringLiteral("6: TimeStamp TIME is Blank");
inline const QString kAuditUserBlank = QStringLiteral("7: TimeStamp User is Blank");
inline const QString kAuditMacBlank = QStringLiteral("8: TimeStamp MacID is Blank");

} // namespace till
