// The report designer control: a definition's layout opened in the designer and saved.
#include "print/screens/REP900.h"

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"
#include "print/screens/ReportDesigner.h"

#include <QFile>

namespace till {

namespace {
const QString kUnit = QStringLiteral("REP900");
// The stored layout is used only past this many bytes.
constexpr int kLayoutMinimumBytes = 100;

// One slot for the whole program: a hook set here applies to each designer opened afterwards,
// whichever instance opens it.
std::function<void(TReportDesigner&)>& designerHook()
{
    static std::function<void(TReportDesigner&)> hook;
    return hook;
}
} // namespace

void TfrmREP900::setDesignerHook(std::function<void(TReportDesigner&)> hook) { designerHook() = std::move(hook); }

TfrmREP900::TfrmREP900(QObject* parent) : QObject(parent) {}

// Code 1 returns false at once; any other code reads the definition and opens the designer. True
// means the designer ran and was closed, whether or not the layout was saved.
bool TfrmREP900::StartReporter(int functionCode)
{
    if (functionCode == 1)
        return false;
    if (!BuildSQL())
        return false;
    return openDesigner();
}

// Loads the definition and its design-time data, and settles in m_stored where openDesigner takes
// the layout from. Each failure shows a message and returns false, so no designer is built on
// partial data.
bool TfrmREP900::BuildSQL()
{
    const QString routine = QStringLiteral("BuildSQL");
    bool found = false;
    QString error;
    if (!rep_ReadDefinition(xRepName, m_def, found, error)) {
        sfg_ShowSystemError(QStringLiteral("900-002"), QStringLiteral("SQL Error on Table: SysRepTemplates\r") + error,
                            kUnit, routine);
        return false;
    }
    if (!found) {
        sfg_ShowSystemError(QStringLiteral("900-001"), QStringLiteral("Report Template Name NOT FOUND: ") + xRepName,
                            kUnit, routine);
        return false;
    }
    SysGlobals& g = Glob();
    g.CurrentReportName = m_def.RepName;
    g.CurrentReportDescription = m_def.Description;
    // Strictly more than the limit: 100 bytes still send openDesigner to the layout file, 101 use
    // the stored layout.
    m_stored = !m_def.ReportTemplateNull && m_def.ReportTemplate.size() > kLayoutMinimumBytes;
    m_statements = rep_BuildDesignStatements(m_def);
    if (m_statements[0].trimmed().isEmpty()) {
        sfg_ShowSystemError(QStringLiteral("900-003"), QStringLiteral("NO Master SQL Statement found for Report"),
                            kUnit, routine);
        return false;
    }
    sfg_SetCursor(QStringLiteral("SQL"));
    const bool opened = rep_OpenPipelines(m_statements, m_pipes, m_opened, error);
    sfg_SetCursor(QStringLiteral("RESET"));
    if (!opened) {
        sfg_ShowSystemError(QStringLiteral("999-99"), QStringLiteral("Report \"%1\": %2").arg(xRepName, error), kUnit,
                            routine);
        return false;
    }
    return true;
}

bool TfrmREP900::openDesigner()
{
    const QString routine = QStringLiteral("StartReporter");
    ReportLayout layout;
    QString error;
    if (m_stored) {
        if (!rep_ReadLayout(m_def.ReportTemplate, layout, error)) {
            sfg_ShowSystemError(QStringLiteral("999-99"),
                                QStringLiteral("The stored layout of \"%1\" cannot be read: %2").arg(xRepName, error),
                                kUnit, routine);
            return false;
        }
    } else {
        // Only a plain file name inside "ReportLayouts".
        const QString name = m_def.Template.trimmed();
        // A name that rep_SafeFileName would alter is refused, not opened under the altered name.
        if (name.isEmpty() || rep_SafeFileName(name) != name) {
            sfg_ShowSystemError(
                QStringLiteral("999-99"),
                QStringLiteral("The layout file name \"%1\" is not a plain file name.").arg(m_def.Template), kUnit,
                routine);
            return false;
        }
        const QString path = Glob().ReportLayoutsPath + name;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            sfg_ShowSystemError(
                QStringLiteral("999-99"),
                QStringLiteral("The layout file \"%1\" cannot be read: %2").arg(path, file.errorString()), kUnit,
                routine);
            return false;
        }
        // Asks for one byte past the limit, so an oversized file arrives longer than allowed
        // instead of being cut to a length that would pass.
        if (!rep_ReadLayout(file.read(kMaxLayoutBytes + 1), layout, error)) {
            sfg_ShowSystemError(QStringLiteral("999-99"),
                                QStringLiteral("The layout file \"%1\" cannot be used: %2").arg(path, error), kUnit,
                                routine);
            return false;
        }
    }
    // Replaces whatever main pipeline the layout named; the designer gives this one to new detail
    // bands.
    layout.mainPipeline = QStringLiteral("SQL01");
    TReportDesigner designer(std::move(layout), m_pipes, m_opened);
    m_caption = QStringLiteral("BREVANT : Report Designer - Template Name: ") + m_def.Template;
    designer.setWindowTitle(m_caption);
    // Called from the designer's done() while the dialog still exists, so designerClose can read
    // its layout.
    designer.onClose = [this](TReportDesigner& d) { designerClose(d); };
    // Has to come before execModal, which does not return until the designer is closed.
    if (designerHook())
        designerHook()(designer);
    ui::execModal(designer);
    return true;
}

// Writes only after a "yes". The layout goes into the definition's own row, so once written, a
// layout that first came from a file is read from the table next time, provided it has more than
// 100 bytes.
void TfrmREP900::designerClose(TReportDesigner& designer)
{
    if (!sfg_AskYesNo(QStringLiteral("Report Design"), QStringLiteral("Save Template Changes ?")))
        return;
    SqlBatch batch;
    SqlStatement update(
        QStringLiteral("UPDATE SysRepTemplates SET ReportTemplate = :imgBlob WHERE RepName = :RepName"));
    update.bind(QStringLiteral("imgBlob"), designer.layoutBytes());
    update.bind(QStringLiteral("RepName"), xRepName);
    batch.add(update);
    tData().til_ExecSQL(batch, true);
}

} // namespace till
