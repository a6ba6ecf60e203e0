/*
 * Supplies the demo's report definitions and decides which print form each kind of document uses.
 * Report layouts are read from resources compiled into the library and stored in the database
 * together with the queries that feed them, which are kept as text and not run here. The forms
 * then refer to a report by name, and the default forms link a transaction type to a form and, for
 * receipts, to a footer message. These links are plain codes, so a renamed report, form or message
 * must be changed at both ends.
 */
#include "tilldb/DemoData.h"

#include <QFile>

// The layouts ride in the demo library's resources, which a static library must start itself.
static void initDemoReportResources() { Q_INIT_RESOURCE(reports); }

namespace till::demo {

namespace {
// Reads a layout whole from the resources by file name. If it cannot be opened the result is an
// empty array and no error is raised, so a misspelt name shows up only as an empty ReportTemplate.
QByteArray layout(const char* name)
{
    QFile f(QStringLiteral(":/demo-reports/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// Each definition pairs its queries by number: OrderBy02 belongs to SQL02, and DesignOrderBy01 to
// DesignSQL01. The design queries read permanent tables and use aliases to offer the names a
// layout expects, such as StockCode AS PrintCode or SugSell AS Price. The row limit sits in the
// order text, so "RecID DESC LIMIT 1" picks the newest document only when it is appended after
// ORDER BY.
void demoReportRows(SqlBatch& batch)
{
    // Has to run before the first call of layout, or the resource paths may not be found and the
    // templates would be stored empty. The helper stands outside the namespace because
    // Q_INIT_RESOURCE declares a function that must be looked up at global scope. Calling it again
    // does no harm.
    initDemoReportResources();
    // A tax invoice over the report output tables of a printed document; at design time over
    // the newest stored document.
    batch.add(
        SqlInsert(QStringLiteral("SysRepTemplates"))
            .set(QStringLiteral("Suite"), QStringLiteral("BREVANT"))
            .set(QStringLiteral("ModCode"), QStringLiteral("TIL"))
            .set(QStringLiteral("RepName"), QStringLiteral("TAXINV"))
            .set(QStringLiteral("Description"), QStringLiteral("A4 Tax Invoice"))
            .set(QStringLiteral("Version"), QStringLiteral("1"))
            .set(QStringLiteral("Template"), QStringLiteral("TAXINV.brl"))
            .set(QStringLiteral("ReportTemplate"), layout("TAXINV.brl"))
            .set(QStringLiteral("SQL01"), QStringLiteral("SELECT * FROM #PRTINVHDR"))
            .set(QStringLiteral("SQL02"), QStringLiteral("SELECT * FROM #PRTINVDET"))
            .set(QStringLiteral("OrderBy02"), QStringLiteral("LineNo"))
            .set(QStringLiteral("SQL03"), QStringLiteral("SELECT * FROM #PRTINVPAY"))
            .set(QStringLiteral("DesignSQL01"),
                 QStringLiteral(
                     "SELECT DocNo, TranDate, TranTime, Account, Name, Address1, Address2, TotalExcl, TotalVAT, "
                     "TotalIncl, '61' || DocNo AS DocBarCode, 'N' AS RPrt, 'Thank you for your support' AS Message "
                     "FROM DOCHeader"))
            .set(QStringLiteral("DesignOrderBy01"), QStringLiteral("RecID DESC LIMIT 1"))
            .set(
                QStringLiteral("DesignSQL02"),
                QStringLiteral("SELECT DocNo, StockCode AS PrintCode, Description1, Quantity, PriceIncl, LineTotalIncl "
                               "FROM DOCDetails"))
            .set(QStringLiteral("DesignOrderBy02"), QStringLiteral("LineNo")));
    // Shelf labels, three across, over the label table; at design time over the stock file.
    batch.add(SqlInsert(QStringLiteral("SysRepTemplates"))
                  .set(QStringLiteral("Suite"), QStringLiteral("BREVANT"))
                  .set(QStringLiteral("ModCode"), QStringLiteral("STK"))
                  .set(QStringLiteral("RepName"), QStringLiteral("STKLABEL"))
                  .set(QStringLiteral("Description"), QStringLiteral("Shelf Label"))
                  .set(QStringLiteral("Version"), QStringLiteral("1"))
                  .set(QStringLiteral("Template"), QStringLiteral("STKLABEL.brl"))
                  .set(QStringLiteral("ReportTemplate"), layout("STKLABEL.brl"))
                  .set(QStringLiteral("SQL01"), QStringLiteral("SELECT * FROM #STK910R"))
                  .set(QStringLiteral("DesignSQL01"),
                       QStringLiteral("SELECT StockCode, Description1, SugSell AS Price FROM STKMaster"))
                  .set(QStringLiteral("DesignOrderBy01"), QStringLiteral("StockCode LIMIT 30")));
}

// Writes the forms first, then the default form for each transaction type, and last the message
// that the receipt defaults refer to.
void demoPrintFormRows(SqlBatch& batch)
{
    // A form's report is the RepName of a definition from demoReportRows; an empty one means the
    // form has no report.
    struct Form {
        const char* code;
        const char* name;
        const char* report;
        const char* direct;
    };
    // A form with a report runs it after its slip routine; "P" writes the report to a PDF.
    const Form forms[] = {
        {"SLIP1", "Till Receipt", "", "N"},
        {"TAXINV", "A4 Tax Invoice", "TAXINV", "P"},
        {"REC01", "Account Payment Receipt", "", "N"},
        {"POSCBK", "Cash Withdrawal Slip", "", "N"},
    };
    // TAXINV is the only form here with a report and with "P", so account sales and returns end up
    // as a PDF while the other three forms are slips.
    for (const Form& f : forms)
        batch.add(SqlInsert(QStringLiteral("SysForms"))
                      .set(QStringLiteral("FormCode"), QString::fromLatin1(f.code))
                      .set(QStringLiteral("FormName"), QString::fromLatin1(f.name))
                      .set(QStringLiteral("ReportName"), QString::fromLatin1(f.report))
                      .set(QStringLiteral("DirectPrint"), QString::fromLatin1(f.direct)));

    struct Default {
        const char* txTp;
        const char* form;
        const char* message;
    };
    // The transaction types must exist in demoLookupRows. A sale and its return share a form, as
    // do a payment and its reversal. "POSCBK" appears twice in its row because the form has the
    // same code as the transaction type.
    const Default defaults[] = {
        {"POSCSH", "SLIP1", "SLIP"}, {"POSCSR", "SLIP1", "SLIP"}, {"POSASL", "TAXINV", ""}, {"POSART", "TAXINV", ""},
        {"DEBPMT", "REC01", ""},     {"DEBPMR", "REC01", ""},     {"POSCBK", "POSCBK", ""},
    };
    // The message needs two codes to be found, module and message. The test looks at the first
    // character of the text: "SLIP" gives module "POS", while an empty text gives a null QString,
    // so a form without a message names no module either.
    for (const Default& d : defaults)
        batch.add(SqlInsert(QStringLiteral("SYSDefForms"))
                      .set(QStringLiteral("CO"), kCompany)
                      .set(QStringLiteral("Branch"), kBranch)
                      .set(QStringLiteral("TxTp"), QString::fromLatin1(d.txTp))
                      .set(QStringLiteral("FormCode"), QString::fromLatin1(d.form))
                      .set(QStringLiteral("PrtCopies"), 1)
                      .set(QStringLiteral("PrtMsgModCode"), *d.message ? QStringLiteral("POS") : QString())
                      .set(QStringLiteral("PrtMsgCode"), QString::fromLatin1(d.message)));
    // The module and message codes here must equal those of the defaults above, "POS" and "SLIP",
    // for the cash sale and cash return receipts to get their footer.
    batch.add(SqlInsert(QStringLiteral("SYSMESSAGE"))
                  .set(QStringLiteral("CO"), kCompany)
                  .set(QStringLiteral("Branch"), kBranch)
                  .set(QStringLiteral("ModCode"), QStringLiteral("POS"))
                  .set(QStringLiteral("MsgCode"), QStringLiteral("SLIP"))
                  .set(QStringLiteral("MsgName"), QStringLiteral("Receipt footer"))
                  .set(QStringLiteral("MSGTEXT"), QStringLiteral("Thank you for shopping at Brevant Demo Stores")));
}

} // namespace till::demo
