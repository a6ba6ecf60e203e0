#pragma once
#include <QString>
#include <array>
#include <functional>

namespace till {

// The print form of one transaction type for this till and user.
struct TPrintForm {
    QString TxTp; // the transaction type whose form is looked up
    QString FormCode; // a built-in slip code or a report template's name
    int PrtCopies = 0;
    QString PrtMsgModCode;
    QString PrtMsgCode;
    QString ReportName; // not blank: the document goes through the report route
    QString DirectPrint; // handed to the viewer as output type
    QString MessageText; // the footer message
};
TPrintForm& PrintForm();

// What the report viewer is handed: the document, and criteria nothing in the till sets.
struct TReportRequest {
    QString DocNo;
    QString Account;
    std::array<QString, 5> Where;
    std::array<QString, 5> OrderBy;
    std::array<QString, 5> GroupBy;
    std::array<bool, 5> UseCDS{};
    QString PDFLocation; // what the last viewer left there
};
TReportRequest& ReportRequest();

// Fills the form's code, copies and message keys from SYSDefForms: the row of the session's
// branch, else the row with a blank branch. False (status 99) when the type has no row.
bool sr_GetDefaultForm();
// The default form, the user's own form over it, then the form's report and footer message.
bool sr_GetFormDetails();

// The viewer's arguments; the screens library runs them in the report viewer.
struct ReportRun {
    QString modCode;
    QString repName;
    QString gridOutput;
    QString outputType;
    TReportRequest request;
};
// Runs the viewer modally and returns its PDF location.
using ReportRunner = std::function<QString(const ReportRun& run)>;
void sr_SetReportRunner(ReportRunner runner);

inline const char* const kReportViewerNotAvailable = "The report viewer is not available in this build.";
// Shows the report viewer with the report request (blank flags become "N").
void sr_RunReport(const QString& modCode, const QString& repName, const QString& gridOutput, const QString& outputType);

inline const QString kSysReportUnit = QStringLiteral("SysReport");

} // namespace till
