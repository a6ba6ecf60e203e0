#pragma once
#include "print/report/ReportEngine.h"

#include <QByteArray>
#include <QString>
#include <array>

namespace till {

// One row of SysRepTemplates.
struct ReportDefinition {
    int RecID = 0;
    QString Suite, ModCode, RepName, Description, Version, Template;
    QByteArray ReportTemplate;
    bool ReportTemplateNull = true;
    std::array<QString, 5> SQL, OrderBy, GroupBy, DesignSQL, DesignOrderBy, DesignGroupBy;
    QString DTODate, DTOTime, DTOUser;
};

// Reads the definition by report name (or by RecID); false with the database's reason in
// `error` when the read failed; `found` tells whether a row came back.
bool rep_ReadDefinition(const QString& repName, ReportDefinition& def, bool& found, QString& error);
bool rep_ReadDefinitionById(int recId, ReportDefinition& def, bool& found, QString& error);

// What the caller adds to the definition's statements.
struct ReportRequestTexts {
    std::array<QString, 5> where;
    std::array<QString, 5> orderBy;
    std::array<QString, 5> groupBy; // accepted and not used: the definition's GROUP BY applies
};

// A run of "#" before a table name is dropped: the output tables are the connection's own
// temporary tables, so "#PRTINVHDR", "##PRTINVHDR" and "PRTINVHDR" name the same table.
QString rep_DropTempMarks(const QString& sql);
// The viewer's five run statements: the definition's statement, the caller's WHERE text
// appended unchanged, " GROUP BY " and the definition's text, " ORDER BY " and the caller's
// text when not blank, else the definition's. Empty where the definition has none.
std::array<QString, 5> rep_BuildRunStatements(const ReportDefinition& def, const ReportRequestTexts& request);
// The designer's five statements: from the design-time texts when DesignSQL01 is not blank,
// else from the run-time texts; nothing rewritten and nothing added.
std::array<QString, 5> rep_BuildDesignStatements(const ReportDefinition& def);

// A report statement must be one SELECT (or WITH ... SELECT) that writes nothing; false with
// the reason otherwise. Checked before the statement runs.
bool rep_CheckReportStatement(const QString& sql, QString& reason);

// Opens the pipelines "SQL01" ... "SQL05" of the non-empty statements into the engine, each
// refused unless it is one SELECT and read with the database refusing writes. False with the
// refusal or the engine's message and the pipeline's name.
bool rep_OpenPipelines(const std::array<QString, 5>& statements, ReportEngine& engine, QString& error);
bool rep_OpenPipelines(const std::array<QString, 5>& statements, std::array<ReportPipeline, 5>& pipelines,
                       std::array<bool, 5>& opened, QString& error);

// The layout of a definition: the stored one when it holds more than `minimumBytes`, else
// the built-in table over SQL01's columns. False with the reason and place when the stored
// layout is not of the till's format.
bool rep_LayoutFromBlob(const QByteArray& blob, bool isNull, int minimumBytes, const QStringList& sql01Columns,
                        ReportLayout& layout, bool& stored, QString& error);

// A PDF or layout file name cut to characters that cannot leave its folder.
QString rep_SafeFileName(const QString& name);

} // namespace till
