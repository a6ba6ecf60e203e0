// The report designer list: the report definitions, their update, design and upload.
#include "print/screens/WQM680T.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"
#include "platform/ui/TillStatusBar.h"
#include "print/report/ReportLayout.h"
#include "print/screens/REP900.h"
#include "print/screens/WQM681T.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace till {

namespace {
// Lists the report definitions of the current suite and lets the user act on the selected one.
// Each action notes the record number first, hands the work to another form, the designer or an
// SQL batch, and then rebuilds the list and selects the same record again. The database is the
// only store: the grid is refilled from it and never written back. Buttons and keys lead to the
// same methods, and copying and renaming only show a message.
const QString kCopyOnServer = QStringLiteral("Report definitions are copied on the branch server, not at the till.");
const QString kRenameOnServer = QStringLiteral("Report definitions are renamed on the branch server, not at the till.");
} // namespace

namespace {
const QString kUnit = QStringLiteral("WQM680T");
// The order matters beyond the display: RecID, RepName and Template are read back from columns 0,
// 2 and 5. kCaptions must keep the same order and length.
const char* const kColumns[] = {"RecID",    "ModCode", "RepName", "Description", "Version",
                                "Template", "Loaded",  "DTODate", "DTOUser",     "DTOTime"};
const char* const kCaptions[] = {"RecID",         "Module", "Report Name",   "Report Description", "Version",
                                 "Template Name", "Loaded", "Updated: Date", "Updated: User",      "Updated: Time"};
} // namespace

TfrmWQM680T::TfrmWQM680T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM680T"));
    setWindowTitle(QStringLiteral("Report Designer"));
    resize(1100, 650);
    auto* root = new QHBoxLayout(this);
    auto* nav = new QVBoxLayout;
    // The buttons never take the focus, so the grid keeps it and the arrow keys go on moving
    // through the list after a click.
    auto item = [&](const char* name, const QString& caption, const QString& key, auto slot) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setFocusPolicy(Qt::NoFocus);
        ui::setKeyPicture(b, key);
        connect(b, &QPushButton::clicked, this, slot);
        nav->addWidget(b);
        return b;
    };
    nav->addWidget(new QLabel(QStringLiteral("Options")));
    item("dxUpdate", QStringLiteral("Update"), QStringLiteral("ENTER"), [this] { dxUpdateClick(); });
    item("dxDelete", QStringLiteral("Delete"), QStringLiteral("DEL"), [this] { dxDeleteClick(); });
    item("dxDesigner", QStringLiteral("Designer"), QStringLiteral("F5"), [this] { dxDesignerClick(); });
    item("dxUploadTemplate", QStringLiteral("Upload Template"), QStringLiteral("F9"),
         [this] { dxUploadTemplateClick(); });
    item("dxExit", QStringLiteral("Exit"), QStringLiteral("ESC"), [this] { reject(); });
    nav->addWidget(new QLabel(QStringLiteral("Functions")));
    // Copying and renaming definitions are the branch server's: their keys say so.
    item("dxCopyReport", QStringLiteral("Copy Report"), QStringLiteral("F11"),
         [] { sfg_ShowInformation(kCopyOnServer); });
    item("dxRenameReport", QStringLiteral("Rename Report"), QStringLiteral("CTRL-R"),
         [] { sfg_ShowInformation(kRenameOnServer); });
    nav->addStretch();
    root->addLayout(nav);

    auto* body = new QVBoxLayout;
    auto* header = new QLabel(QStringLiteral("User Defined Reports"));
    QFont hf = header->font();
    hf.setBold(true);
    hf.setPointSize(hf.pointSize() + 3);
    header->setFont(hf);
    body->addWidget(header);
    cxGrid = new QTableWidget(0, int(std::size(kColumns)), this);
    cxGrid->setObjectName(QStringLiteral("cxGrid"));
    QStringList captions;
    for (const char* c : kCaptions)
        captions << QLatin1String(c);
    cxGrid->setHorizontalHeaderLabels(captions);
    cxGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid->verticalHeader()->hide();
    body->addWidget(cxGrid, 1);
    StatusBar1 = new ui::TillStatusBar(this);
    StatusBar1->addPanel(kUnit, 60);
    StatusBar1->addPanel(QString(), -1);
    StatusBar1->setOwnerDrawn(1, true);
    body->addWidget(StatusBar1);
    root->addLayout(body, 1);
}

// Loads the list at the first show only, since Qt sends a show event again whenever a hidden
// window reappears.
void TfrmWQM680T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    // The close waits for the event loop. Called directly from the show event, done() would run
    // before the modal loop of exec() had started and could not end it.
    if (!BuildGrid())
        QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
}

// Refills the grid and returns false only when the query fails; the old rows then stay, because
// they are removed after that check. Loaded is Y for a template of more than 100 bytes, so one of
// exactly 100 bytes, or a null one, shows as N.
bool TfrmWQM680T::BuildGrid()
{
    sfg_SetCursor(QStringLiteral("BUSY"));
    // LENGTH of a blob counts its bytes on both engines.
    TillQuery q(
        QStringLiteral(
            "SELECT RecID, ModCode, RepName, Description, Version, Template, DTODate, DTOUser, DTOTime, "
            "CASE WHEN ReportTemplate IS NOT NULL AND LENGTH(ReportTemplate) > 100 THEN 'Y' ELSE 'N' END AS Loaded "
            "FROM SysRepTemplates WHERE Suite = ? ORDER BY ModCode, RepName"),
        {Glob().SystemCode});
    const bool ok = q.open();
    // Reset before the error test, so the busy cursor does not stay on behind the error dialog.
    sfg_SetCursor(QStringLiteral("RESET"));
    if (!ok) {
        sfg_ShowSystemError(QStringLiteral("680T-001"),
                            QStringLiteral("SQL Error on Table: SysRepTemplates :-\r") + q.error(), kUnit,
                            QStringLiteral("BuildGrid"));
        return false;
    }
    cxGrid->setRowCount(0);
    while (q.next()) {
        const int row = cxGrid->rowCount();
        cxGrid->insertRow(row);
        // Every column gets an item, even when its value is empty. The methods that read cells
        // back rely on that and do not test for null.
        for (int c = 0; c < int(std::size(kColumns)); ++c) {
            auto* cell = new QTableWidgetItem;
            // Shown as a check box without text; the Y or N is kept under Qt::UserRole for code
            // that reads the cell.
            if (QLatin1String(kColumns[c]) == QLatin1String("Loaded")) {
                const bool loaded = q.str(QStringLiteral("Loaded")) == QLatin1String("Y");
                cell->setCheckState(loaded ? Qt::Checked : Qt::Unchecked);
                cell->setData(Qt::UserRole, loaded ? QStringLiteral("Y") : QStringLiteral("N"));
            } else {
                cell->setText(q.str(QLatin1String(kColumns[c])));
            }
            cxGrid->setItem(row, c, cell);
        }
    }
    // Emptying the grid also drops the current row, so the first one is chosen. An empty list
    // stays at -1, which each action tests before it starts.
    if (cxGrid->rowCount() > 0 && cxGrid->currentRow() < 0)
        cxGrid->setCurrentCell(0, 0);
    cxGrid->setFocus();
    return true;
}

// Gives 0 when no row is current.
int TfrmWQM680T::currentRecID() const
{
    const int row = cxGrid->currentRow();
    return row < 0 ? 0 : cxGrid->item(row, 0)->text().toInt();
}

QString TfrmWQM680T::currentRepName() const
{
    const int row = cxGrid->currentRow();
    return row < 0 ? QString() : cxGrid->item(row, 2)->text();
}

// Selects the row with this record number. If it is gone, as after a deletion, the selection stays
// on the row BuildGrid chose.
void TfrmWQM680T::focusRecID(int recId)
{
    for (int row = 0; row < cxGrid->rowCount(); ++row)
        if (cxGrid->item(row, 0)->text().toInt() == recId) {
            cxGrid->setCurrentCell(row, 0);
            return;
        }
}

// Opens the definition form in the given mode, 2 for update or 3 for delete. The list is reloaded
// however the form was closed, as its result is not looked at.
void TfrmWQM680T::editDefinition(int function)
{
    if (cxGrid->currentRow() < 0)
        return;
    // Read before the form opens, because BuildGrid discards the rows and the selection with them.
    const int recId = currentRecID();
    {
        TfrmWQM681T form;
        form.xFunction = function;
        form.xRecID = recId;
        ui::execModal(form);
    }
    BuildGrid();
    focusRecID(recId);
}

void TfrmWQM680T::dxUpdateClick() { editDefinition(2); }
// Nothing is deleted here directly; the form opened in mode 3 handles it.
void TfrmWQM680T::dxDeleteClick() { editDefinition(3); }

// Opens the selected report in the designer and, if it opened, stamps the definition with the
// current date, time and user. The list is reloaded in both cases, but not when the stamp fails to
// save.
void TfrmWQM680T::dxDesignerClick()
{
    if (cxGrid->currentRow() < 0)
        return;
    const int recId = currentRecID();
    bool opened = false;
    {
        TfrmREP900 control;
        control.xFunction = 2;
        control.xRepName = currentRepName();
        opened = control.StartReporter(2);
    }
    // Stamped whether or not the layout was saved; a designer that never opened changed nothing.
    if (opened && recId != 0) {
        // The time is taken once, so the date and time columns cannot fall on different sides of
        // midnight.
        const QDateTime now = Clock::now();
        SqlBatch batch;
        batch.add(SqlUpdate(QStringLiteral("SysRepTemplates"))
                      .set(QStringLiteral("DTODate"), sfg_DateText(now.date()))
                      .set(QStringLiteral("DTOTime"), sfg_TimeText(now.time()))
                      .set(QStringLiteral("DTOUser"), Glob().SessionUserCode)
                      .where(QStringLiteral("RecID = ?"), {recId}));
        if (!tData().til_ExecSQL(batch, true))
            return;
    }
    BuildGrid();
    focusRecID(recId);
}

// Reads a layout file, checks that it parses and stores its bytes in the selected report's record.
// Every failure returns before the list is rebuilt, so the selection stays where it was.
void TfrmWQM680T::dxUploadTemplateClick()
{
    if (cxGrid->currentRow() < 0)
        return;
    const int recId = currentRecID();
    const QString repName = currentRepName();
    // The Template column supplies the file name offered in the dialog.
    const QString proposed = cxGrid->item(cxGrid->currentRow(), 5)->text();
    const QString path = sfg_AskOpenFile(QStringLiteral("Upload Report Template to Database"), Glob().ReportLayoutsPath,
                                         kLayoutFileExtension, proposed);
    // An empty path and a path that is not a regular file, such as a folder, end the same way.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        sfg_ShowSystemError(QStringLiteral("680T-002"), QStringLiteral("Template NOT FOUND"), kUnit,
                            QStringLiteral("dxUploadTemplateClick"));
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        sfg_ShowSystemError(QStringLiteral("680T-002"), QStringLiteral("Template NOT FOUND"), kUnit,
                            QStringLiteral("dxUploadTemplateClick"));
        return;
    }
    // Reads at most one byte beyond the limit. This bounds the memory used for a huge file, and
    // the extra byte still shows that the limit was passed.
    const QByteArray bytes = file.read(kMaxLayoutBytes + 1);
    // Only a layout of the till's format is stored: the viewer could run nothing else.
    ReportLayout layout;
    QString error;
    // The parse serves only as a check: the layout object is dropped, and the original bytes are
    // what goes into the database.
    if (!rep_ReadLayout(bytes, layout, error)) {
        sfg_ShowSystemError(
            QStringLiteral("999-99"),
            QStringLiteral("The file \"%1\" is not a report layout the till can use: %2").arg(path, error), kUnit,
            QStringLiteral("dxUploadTemplateClick"));
        return;
    }
    SqlBatch batch;
    // The record is matched by RepName and not by RecID; the record number only serves to find the
    // row again afterwards.
    SqlStatement update(
        QStringLiteral("UPDATE SysRepTemplates SET ReportTemplate = :imgBlob WHERE RepName = :RepName"));
    update.bind(QStringLiteral("imgBlob"), bytes);
    update.bind(QStringLiteral("RepName"), repName);
    batch.add(update);
    if (!tData().til_ExecSQL(batch, true))
        return;
    BuildGrid();
    if (recId >= 1)
        focusRecID(recId);
}

// Maps the keys shown on the buttons to the same actions. Escape has no case here because QDialog
// itself rejects on it.
void TfrmWQM680T::keyPressEvent(QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        dxUpdateClick();
        return;
    case Qt::Key_Delete:
        dxDeleteClick();
        return;
    case Qt::Key_F5:
        dxDesignerClick();
        return;
    case Qt::Key_F9:
        dxUploadTemplateClick();
        return;
    case Qt::Key_F11:
        sfg_ShowInformation(kCopyOnServer);
        return;
    case Qt::Key_R:
        // R counts only together with Ctrl; otherwise the key goes on to QDialog.
        if (ctrl) {
            sfg_ShowInformation(kRenameOnServer);
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(e);
}

} // namespace till
