/*
 * Finds out which form a transaction type prints with, and passes report requests to a viewer
 * installed from outside. The form and the report request are single shared objects: the caller
 * sets the transaction type in the form, runs the lookup and reads the result from the same
 * object. The lookup layers its sources, with the user's settings over the branch's, then the
 * report template and the message text. Lookup failures leave their text and status in the
 * globals.
 */
#include "print/SysReport.h"

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"

namespace till {

namespace {
ReportRunner& runner()
{
    static ReportRunner r;
    return r;
}

// The transaction type is left alone because it is the key of the lookup that follows; everything
// found for an earlier type goes.
void clearForm(TPrintForm& f)
{
    f.FormCode.clear();
    f.PrtCopies = 0;
    f.PrtMsgModCode.clear();
    f.PrtMsgCode.clear();
    f.ReportName.clear();
    f.DirectPrint.clear();
    f.MessageText.clear();
}

// Returns false so that a caller can set the error and leave in one statement.
bool failWith(const QString& text)
{
    Glob().LastErrorText = text;
    Glob().LastErrorStatus = 99;
    return false;
}
} // namespace

TPrintForm& PrintForm()
{
    static TPrintForm f;
    return f;
}

TReportRequest& ReportRequest()
{
    static TReportRequest r;
    return r;
}

// Reads all rows of the type at once and then searches them twice, first for the session's branch
// and then for a blank branch, so the branch's own row wins wherever it stands. Among equal
// branches the lowest RecID wins.
bool sr_GetDefaultForm()
{
    SysGlobals& g = Glob();
    TPrintForm& f = PrintForm();
    clearForm(f);
    g.LastErrorText.clear();
    g.LastErrorStatus = 0;
    TillQuery q(QStringLiteral("SELECT Branch, FormCode, PrtCopies, PrtMsgModCode, PrtMsgCode FROM SYSDefForms "
                               "WHERE CO = ? AND TxTp = ? ORDER BY Branch, RecID"),
                {g.SessionCO, f.TxTp});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("999999"),
                            QStringLiteral("SQL Error on Table: SYSDefForms :-\r") + q.error(), kSysReportUnit,
                            QStringLiteral("sr_GetDefaultForm"));
        return failWith(QStringLiteral("SQL Error Reading SYSDefForms"));
    }
    struct Row {
        QString branch, formCode, modCode, msgCode;
        int copies;
    };
    QList<Row> rows;
    // The branch is trimmed here, so a column padded with blanks still matches the session's
    // branch or counts as blank.
    while (q.next())
        rows.append({q.str("Branch").trimmed(), q.str("FormCode"), q.str("PrtMsgModCode"), q.str("PrtMsgCode"),
                     q.toInt("PrtCopies")});
    if (rows.isEmpty())
        return failWith(QStringLiteral("No Default Price Form found for : ") + f.TxTp);
    auto take = [&f](const Row& r) {
        f.FormCode = r.formCode;
        f.PrtCopies = r.copies;
        f.PrtMsgModCode = r.modCode;
        f.PrtMsgCode = r.msgCode;
    };
    const QString branch = g.SessionBranch;
    for (const Row& r : rows) {
        if (r.branch == branch) {
            take(r);
            return true;
        }
    }
    for (const Row& r : rows) {
        if (r.branch.isEmpty()) {
            take(r);
            return true;
        }
    }
    // Rows for other branches only: the answer is true but the form stays cleared.
    // sr_GetFormDetails then refuses the blank form code unless the user's own form supplies one.
    return true;
}

// The steps build on each other: the default lookup clears the form, so it must run first, and the
// form code has to be final before the template is read. A failure further on leaves the fields
// found so far in the form.
bool sr_GetFormDetails()
{
    SysGlobals& g = Glob();
    g.LastErrorStatus = 0;
    g.LastErrorText.clear();
    if (!sr_GetDefaultForm())
        return false;
    TPrintForm& f = PrintForm();
    const QString routine = QStringLiteral("sr_GetFormDetails");

    TillQuery u(QStringLiteral("SELECT FormCode, PrtCopies, PrtMsgModCode, PrtMsgCode FROM SysUserForms "
                               "WHERE CO = ? AND UserCode = ? AND TxTp = ? ORDER BY RecID"),
                {g.SessionCO, g.SessionUserCode, f.TxTp});
    if (!u.open()) {
        sfg_ShowSystemError(QStringLiteral("SRP-001"), QStringLiteral("Error Reading SYSUSERFORMS\r") + u.error(),
                            kSysReportUnit, routine);
        return failWith(QStringLiteral("SQL Error reading SysUserForms"));
    }
    // The user's first row replaces all four values, blanks included, so a user row with a blank
    // form code hides the default and ends in the error below. Without a user row the default
    // stands.
    if (u.next()) {
        f.FormCode = u.str("FormCode");
        f.PrtCopies = u.toInt("PrtCopies");
        f.PrtMsgModCode = u.str("PrtMsgModCode");
        f.PrtMsgCode = u.str("PrtMsgCode");
    }
    if (f.FormCode.trimmed().isEmpty())
        return failWith(QStringLiteral("NO Print Form Code was defined for Transaction Type : ") + f.TxTp);

    TillQuery fq(QStringLiteral("SELECT ReportName, DirectPrint FROM SysForms WHERE FormCode = ? ORDER BY RecID"),
                 {f.FormCode});
    if (!fq.open()) {
        sfg_ShowSystemError(QStringLiteral("SRP-002"), fq.error(), kSysReportUnit, routine);
        return failWith(QStringLiteral("SQL Error Reading SYSFORMS"));
    }
    // The form code must have a row in SysForms even when that row's report name is blank.
    if (!fq.next())
        return failWith(QStringLiteral("No Report Template found for : ") + f.FormCode);
    f.ReportName = fq.str("ReportName");
    f.DirectPrint = fq.str("DirectPrint");

    // The message is optional: no module code skips the read, and a key without a row leaves the
    // text blank. Only a failed query is an error.
    if (!f.PrtMsgModCode.trimmed().isEmpty()) {
        TillQuery m(
            QStringLiteral("SELECT MSGTEXT FROM SYSMESSAGE WHERE CO = ? AND Branch = ? AND ModCode = ? AND MsgCode = ? "
                           "ORDER BY RecID"),
            {g.SessionCO, g.SessionBranch, f.PrtMsgModCode, f.PrtMsgCode});
        if (!m.open()) {
            sfg_ShowSystemError(QStringLiteral("SRP-003"), QStringLiteral("Error Reading SYSMESSAGE\r") + m.error(),
                                kSysReportUnit, routine);
            return failWith(QStringLiteral("SQL Error Reading SYSMESSAGE"));
        }
        if (m.next())
            f.MessageText = m.str("MSGTEXT");
    }
    return true;
}

// Replaces the runner in use; an empty function takes it away, and sr_RunReport then shows its
// warning.
void sr_SetReportRunner(ReportRunner r) { runner() = std::move(r); }

void sr_RunReport(const QString& modCode, const QString& repName, const QString& gridOutput, const QString& outputType)
{
    ReportRun run;
    run.modCode = modCode;
    run.repName = repName;
    run.gridOutput = gridOutput.isEmpty() ? QStringLiteral("N") : gridOutput;
    run.outputType = outputType.isEmpty() ? QStringLiteral("N") : outputType;
    // The runner works on a copy of the request taken now, which still holds the PDF location of
    // the previous run.
    run.request = ReportRequest();
    if (!runner()) {
        sfg_ShowWarning(QLatin1String(kReportViewerNotAvailable));
        return;
    }
    // The location is overwritten with whatever the runner returns, even an empty text. Without a
    // runner the earlier value stays.
    ReportRequest().PDFLocation = runner()(run);
}

} // namespace till
