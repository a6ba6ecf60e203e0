// The report viewer: a report definition run to PDF, printer, preview or data grids.
#include "print/screens/REP000.h"

#include "core/Clock.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"
#include "platform/ui/TillStatusBar.h"
#include "print/SysSlip.h"
#include "print/screens/ReportPreview.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace till {

namespace {
const QString kUnit = QStringLiteral("REP000");
const QString kNotFound = QStringLiteral("Report Template Name ");
const QString kReadFailed = QStringLiteral("SQL Error on Table: SysReports");
const QString kNoMaster = QStringLiteral("NO Master SQL Statement found for Report");
const QString kNoDatasets =
    QStringLiteral("The report asks for the till's client datasets, which nothing fills: no statement runs.");
// The stored layout replaces the built-in one only past this many bytes.
constexpr int kLayoutMinimumBytes = 50;

// One slot for the whole program. It starts empty, which printFromPreview takes as a request for
// the system dialog.
ReportPrintDialog& printDialog()
{
    static ReportPrintDialog dialog;
    return dialog;
}

// The dialog writes the user's choices straight into the printer passed in; cancelling gives
// false.
bool defaultPrintDialog(QPrinter& printer)
{
    QPrintDialog dialog(&printer);
    return ui::execModal(dialog) == QDialog::Accepted;
}
} // namespace

void rep_SetPrintDialog(ReportPrintDialog dialog) { printDialog() = std::move(dialog); }

// Builds the widgets with the tab bar and the page stack in step: index 0 is the preview and index
// n + 1 is m_grids[n]. No report runs here; that waits for the first show, when the caller has
// filled the x fields.
TfrmREP000::TfrmREP000(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmREP000"));
    setWindowTitle(QStringLiteral("Report Viewer"));
    resize(1000, 760);
    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // A clicked button takes no focus, so the keyboard stays where it was.
        b->setFocusPolicy(Qt::NoFocus);
        top->addWidget(b);
        return b;
    };
    btnClose = button("btnClose", QStringLiteral("  Close"));
    btnPrint = button("btnPrint", QStringLiteral("PRINT"));
    btnViewGrid = button("btnViewGrid", QStringLiteral("View Grid"));
    btnWholePage = button("btnWholePage", QStringLiteral("Whole Page"));
    btnFullView = button("btnFullView", QStringLiteral("Full View"));
    btnPageWidth = button("btnPageWidth", QStringLiteral("Page Width"));
    top->addStretch();
    root->addLayout(top);
    ui::setKeyPicture(btnClose, QStringLiteral("ESC"));

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("pgcReport"));
    m_pages = new QStackedWidget(this);
    m_preview = new ReportPreview;
    auto* scroll = new QScrollArea;
    scroll->setWidget(m_preview);
    scroll->setWidgetResizable(true);
    m_tabs->addTab(QStringLiteral("Report Preview"));
    m_pages->addWidget(scroll);
    m_tabs->addTab(QStringLiteral("Report Data Grid"));
    for (int n = 0; n < 5; ++n) {
        m_grids[n] = new QTableView;
        m_grids[n]->setObjectName(QStringLiteral("cxGrid%1").arg(n + 1));
        m_grids[n]->setModel(new QStandardItemModel(m_grids[n]));
        m_grids[n]->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_pages->addWidget(m_grids[n]);
        // Grid 0 uses the "Report Data Grid" tab added above. A second tab for it would shift the
        // rest, and tab and page indices would no longer match.
        if (n > 0)
            m_tabs->addTab(QStringLiteral("SQL %1 Detail Lines").arg(n + 1));
    }
    // Selecting a tab that is already current sends no signal, hence the direct setCurrentIndex
    // calls on m_pages elsewhere.
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    root->addWidget(m_tabs);
    root->addWidget(m_pages, 1);

    StatusBar1 = new ui::TillStatusBar(this);
    StatusBar1->addPanel(kUnit, 60);
    StatusBar1->addPanel(QString(), -1);
    StatusBar1->setOwnerDrawn(1, true);
    root->addWidget(StatusBar1);

    // Started by PrintReport after a PDF or slip print has succeeded. Stopping on the first tick
    // makes it fire once.
    Timer_FormClose = new ui::TillTimer(this);
    Timer_FormClose->setInterval(50);
    connect(Timer_FormClose, &ui::TillTimer::OnTimer, this, [this] {
        Timer_FormClose->stop();
        done(QDialog::Accepted);
    });

    connect(btnClose, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(btnPrint, &QPushButton::clicked, this, &TfrmREP000::printFromPreview);
    connect(btnViewGrid, &QPushButton::clicked, this, &TfrmREP000::viewGridToggle);
    connect(btnWholePage, &QPushButton::clicked, this, [this] { m_preview->setZoom(ReportPreview::Zoom::WholePage); });
    connect(btnFullView, &QPushButton::clicked, this, [this] { m_preview->setZoomPercent(100); });
    connect(btnPageWidth, &QPushButton::clicked, this, [this] { m_preview->setZoom(ReportPreview::Zoom::PageWidth); });
}

TfrmREP000::~TfrmREP000() = default;

int TfrmREP000::activePage() const { return m_pages->currentIndex(); }
bool TfrmREP000::tabShown(int page) const { return m_tabs->isTabVisible(page); }
QString TfrmREP000::tabText(int page) const { return m_tabs->tabText(page); }

// details[n] belongs to tab n + 2, so details[0] is "SQL 2 Detail Lines". Hiding the current tab
// makes Qt pick another and can turn the page, so callers set the page after this call.
void TfrmREP000::setTabsVisible(bool preview, bool grid, const std::array<bool, 4>& details)
{
    m_tabs->setTabVisible(0, preview);
    m_tabs->setTabVisible(1, grid);
    for (int n = 0; n < 4; ++n)
        m_tabs->setTabVisible(n + 2, details[n]);
    m_tabs->setVisible(preview || grid);
}

// Runs the report on the first show only. A window can be shown again, for example after being
// minimised, and without m_shown the statements would then run a second time.
void TfrmREP000::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

// Starts the run once BuildSQL has succeeded. The match on "Y" is exact, so a small "y" goes to
// PrintReport.
void TfrmREP000::FormShow()
{
    setTabsVisible(false, false, {});
    m_pages->setCurrentIndex(0);
    if (!BuildSQL()) {
        // Closed once the show has finished, so a modal loop is there to end.
        QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
        return;
    }
    if (xGridOutPut == QLatin1String("Y"))
        showDataGrid();
    else
        PrintReport();
}

void TfrmREP000::reportFailure(const QString& routine, const QString& message)
{
    sfg_ShowSystemError(QStringLiteral("999-99"), message, kUnit, routine);
}

// Reads the definition, builds its statements and opens their results into m_pipes, with m_opened
// marking the slots that opened. Each failure shows a message and returns false; the caller must
// then not go on to PrintReport, which needs m_def and m_pipes.
bool TfrmREP000::BuildSQL()
{
    const QString routine = QStringLiteral("BuildSQL");
    SysGlobals& g = Glob();
    bool found = false;
    QString error;
    if (!rep_ReadDefinition(xRepName, m_def, found, error)) {
        sfg_ShowSystemError(QStringLiteral("000-002"), kReadFailed + QStringLiteral("\r\n") + error, kUnit, routine);
        return false;
    }
    if (!found) {
        sfg_ShowSystemError(QStringLiteral("000-001"),
                            kNotFound + QLatin1Char('"') + xRepName + QLatin1Char('"') + QStringLiteral("NOT FOUND.") +
                                xRepName,
                            kUnit, routine);
        return false;
    }
    // Set as soon as the definition is found, so these globals name this report even when a later
    // step fails.
    g.CurrentReportName = m_def.RepName;
    g.CurrentReportDescription = m_def.Description;

    for (bool cds : xUseCDS)
        if (cds) {
            reportFailure(routine, kNoDatasets);
            return false;
        }

    ReportRequestTexts request;
    request.where = xWhere;
    request.orderBy = xOrderBy;
    request.groupBy = xGroupBy;
    m_statements = rep_BuildRunStatements(m_def, request);
    // Statement 0 is the master, whose columns makeEngine needs for the layout. A blank one ends
    // the run before any pipeline is opened.
    if (m_statements[0].trimmed().isEmpty()) {
        sfg_ShowSystemError(QStringLiteral("000-003"), kNoMaster, kUnit, routine);
        return false;
    }
    sfg_SetCursor(QStringLiteral("SQL"));
    const bool opened = rep_OpenPipelines(m_statements, m_pipes, m_opened, error);
    // Reset before the result is checked, so that a failure message does not come up under the SQL
    // cursor.
    sfg_SetCursor(QStringLiteral("RESET"));
    if (!opened) {
        reportFailure(routine, QStringLiteral("Report \"%1\": %2").arg(xRepName, error));
        return false;
    }
    return true;
}

// Joins the definition's layout and the opened pipelines into a prepared m_engine. It must follow
// a successful BuildSQL, since the master's column names are handed over along with the stored
// layout.
bool TfrmREP000::makeEngine(QString& error)
{
    ReportLayout layout;
    if (!rep_LayoutFromBlob(m_def.ReportTemplate, m_def.ReportTemplateNull, kLayoutMinimumBytes, m_pipes[0].columns,
                            layout, m_storedLayout, error)) {
        error = QStringLiteral("The layout of report \"%1\" cannot be used: %2").arg(m_def.RepName, error);
        return false;
    }
    if (layout.name.isEmpty())
        layout.name = m_def.Description;
    m_engine = std::make_unique<ReportEngine>(std::move(layout));
    for (int n = 0; n < 5; ++n)
        if (m_opened[n])
            m_engine->setPipeline(m_pipes[n]);
    if (!m_engine->prepare(error)) {
        error = QStringLiteral("Report \"%1\" cannot be printed: %2").arg(m_def.RepName, error);
        // printFromPreview takes a non-null m_engine as ready to print, so one that failed to
        // prepare must not stay.
        m_engine.reset();
        return false;
    }
    return true;
}

// Picks the output from xOutPutType: a capital "P" writes a PDF, "D" or "Y" in either case prints
// on the slip printer's queue, and anything else, empty included, stays open as a preview. The
// first two close the viewer themselves, with Accepted through the timer or Rejected after a
// failure.
void TfrmREP000::PrintReport()
{
    const QString routine = QStringLiteral("PrintReport");
    QString error;
    // Posted to the event loop because FormShow calls this method while the dialog is still being
    // shown.
    auto closeSoon = [this] { QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); }); };
    if (!makeEngine(error)) {
        reportFailure(routine, error);
        closeSoon();
        return;
    }
    SysGlobals& g = Glob();
    if (xOutPutType == QLatin1String("P")) {
        const QString folder = g.AppPath + QStringLiteral("PDF");
        if (!QDir().mkpath(folder)) {
            reportFailure(routine, QStringLiteral("The PDF folder \"%1\" cannot be created.").arg(folder));
            closeSoon();
            return;
        }
        // Only file-name characters from the account, title and number: the file stays in "PDF".
        const QString path = folder + QLatin1Char('/') + rep_SafeFileName(xAccount.trimmed()) + QLatin1Char('_') +
                             rep_SafeFileName(xRepTitle) + QLatin1Char('_') + rep_SafeFileName(xDocNo) +
                             QLatin1Char('-') + Clock::now().date().toString(QStringLiteral("yyyyMMdd")) +
                             QStringLiteral(".PDF");
        // If rep_SafeFileName leaves them as they are, account "A12", title "Aging" and number
        // "77" give "A12_Aging_77-", then the eight-digit date and ".PDF". The same three values
        // on one day give the same path again.
        if (!m_engine->writePdf(path, error)) {
            reportFailure(routine, QStringLiteral("The report PDF was not written: ") + error);
            closeSoon();
            return;
        }
        // Set only after the write has succeeded; done() passes it on to the caller.
        m_pdfPath = path;
        Timer_FormClose->start();
        return;
    }
    if (xOutPutType.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0 ||
        xOutPutType.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0) {
        // The checks stop at the first problem, and a QPrinter is made only when none was found,
        // so each unusable name gets its own message.
        const QString queue = ss_SlipPrinterName();
        QString problem;
        if (queue.isEmpty())
            problem = QStringLiteral("No slip printer is set up, so the report cannot be printed.");
        else if (queue.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive) || queue.startsWith(QLatin1Char('/')))
            problem =
                QStringLiteral("The slip printer \"%1\" is not a print queue: reports print only to a CUPS queue.")
                    .arg(queue);
        else if (QPrinterInfo::printerInfo(queue).isNull())
            problem = QStringLiteral("The print queue \"%1\" does not exist.").arg(queue);
        if (problem.isEmpty()) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setPrinterName(queue);
            printer.setDocName(m_def.RepName);
            if (!m_engine->print(printer, error))
                problem = QStringLiteral("The report did not print on \"%1\": %2").arg(queue, error);
        }
        if (!problem.isEmpty()) {
            reportFailure(routine, problem);
            closeSoon();
            return;
        }
        Timer_FormClose->start();
        return;
    }
    // The preview gets a plain pointer while m_engine keeps the ownership, so the engine must
    // outlive its use there.
    m_preview->setEngine(m_engine.get());
    m_preview->reset();
    m_preview->setZoomPercent(100);
    m_preview->firstPage();
}

// Loads pipeline n into grid n as text. Clearing first drops old rows, columns and headers, so a
// refill doubles nothing and a slot that did not open leaves an empty grid.
void TfrmREP000::fillGrid(int n)
{
    // The cast holds because the constructor gives each grid a QStandardItemModel.
    auto* model = static_cast<QStandardItemModel*>(m_grids[n]->model());
    model->clear();
    if (!m_opened[n])
        return;
    const ReportPipeline& p = m_pipes[n];
    model->setColumnCount(int(p.columns.size()));
    model->setHorizontalHeaderLabels(p.columns);
    for (const auto& row : p.rows) {
        QList<QStandardItem*> items;
        // Byte arrays become empty cells, as binary data makes no readable text.
        for (const QVariant& v : row)
            items << new QStandardItem(v.typeId() == QMetaType::QByteArray ? QString() : v.toString());
        model->appendRow(items);
    }
}

// Shows the master's rows alone. No engine is made on this path, so "PRINT" does nothing here.
void TfrmREP000::showDataGrid()
{
    fillGrid(0);
    setTabsVisible(false, true, {});
    m_tabs->setCurrentIndex(1);
    m_pages->setCurrentIndex(1);
}

// Switches between the bare preview and the tabbed grids. A visible preview tab means the grids
// are up and leads back. After showDataGrid that tab is hidden, so the first press opens the full
// set of tabs instead.
void TfrmREP000::viewGridToggle()
{
    if (m_tabs->isVisible() && m_tabs->isTabVisible(0)) {
        setTabsVisible(false, false, {});
        m_pages->setCurrentIndex(0);
        return;
    }
    std::array<bool, 4> details{};
    // The definition's SQL decides, not the rows: SQL[1] controls details[0], the "SQL 2" tab,
    // even if the result is empty.
    for (int n = 1; n < 5; ++n)
        details[n - 1] = !m_def.SQL[n].trimmed().isEmpty();
    setTabsVisible(true, true, details);
    m_tabs->setCurrentIndex(1);
    m_pages->setCurrentIndex(1);
    sfg_SetCursor(QStringLiteral("SQL"));
    sfg_StatusBarMessage(QStringLiteral("Info"), QStringLiteral("Loading Grid....."), StatusBar1, 1);
    for (int n = 0; n < 5; ++n)
        fillGrid(n);
    sfg_StatusBarReset(StatusBar1, 1);
    sfg_SetCursor(QStringLiteral("RESET"));
}

// Prints the prepared report on a printer the user picks; cancelling leaves the viewer open. The
// layout's page set-up goes in before the dialog, so that the user's own choices come last.
void TfrmREP000::printFromPreview()
{
    if (!m_engine)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(m_engine->pageLayout());
    printer.setDocName(m_def.RepName);
    const ReportPrintDialog& dialog = printDialog();
    const bool chosen = dialog ? dialog(printer) : defaultPrintDialog(printer);
    if (!chosen)
        return;
    QString error;
    if (!m_engine->print(printer, error))
        reportFailure(QStringLiteral("btnPrintClick"), QStringLiteral("The report did not print: ") + error);
    done(QDialog::Accepted);
}

// The paging keys act on the preview whichever page is showing. Down and Ctrl+E are swallowed, and
// the remaining keys go to QDialog, where Escape ends in done().
void TfrmREP000::keyPressEvent(QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    if (ctrl && e->key() == Qt::Key_P) {
        printFromPreview();
        return;
    }
    if (ctrl && e->key() == Qt::Key_G) {
        viewGridToggle();
        return;
    }
    switch (e->key()) {
    case Qt::Key_Home:
        m_preview->firstPage();
        return;
    case Qt::Key_End:
        m_preview->lastPage();
        return;
    case Qt::Key_PageUp:
        m_preview->priorPage();
        return;
    case Qt::Key_PageDown:
        m_preview->nextPage();
        return;
    case Qt::Key_Down:
        return;
    case Qt::Key_E:
        if (ctrl)
            return;
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(e);
}

// The close button, the timer, printing and Escape all end here. Stopping the timer keeps it from
// calling done() again, and xPDFLocation is filled before the modal call returns.
void TfrmREP000::done(int r)
{
    Timer_FormClose->stop();
    xPDFLocation = m_pdfPath;
    QDialog::done(r);
}

} // namespace till
