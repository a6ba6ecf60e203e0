// The report definition screen: one report definition edited or deleted.
#include "print/screens/WQM681T.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "print/report/ReportDefinition.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace till {

namespace {
// The unit name labels the first status bar panel and is passed along in the error texts, so a
// message can be traced to this screen.
const QString kUnit = QStringLiteral("WQM681T");
// The index into this list is the memo kind of m_memos: the run-time columns are 0 to 2 and the
// design columns 3 to 5. The constructor, ExtractData and Save rely on that order, so moving an
// entry would store a clause under the wrong column.
const char* const kColumns[6] = {"Sql", "Orderby", "Groupby", "Designsql", "DesignOrderby", "Designgroupby"};
} // namespace

// Builds the widgets only and reads nothing from the database. xRecID and xFunction are public
// fields that still hold their defaults here, so the caller sets them before showing the dialog,
// and FormShow acts on them.
TfrmWQM681T::TfrmWQM681T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM681T"));
    setWindowTitle(QStringLiteral("Report Definitions"));
    resize(900, 700);
    auto* root = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("User Defined Reports"), this);
    QFont hf = header->font();
    hf.setBold(true);
    hf.setPointSize(hf.pointSize() + 3);
    header->setFont(hf);
    root->addWidget(header);

    auto* nav = new QHBoxLayout;
    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName(QStringLiteral("dxSave"));
    btnExit = new QPushButton(QStringLiteral("Exit"), this);
    btnExit->setObjectName(QStringLiteral("dxExit"));
    ui::setKeyPicture(btnSave, QStringLiteral("F10"));
    ui::setKeyPicture(btnExit, QStringLiteral("ESC"));
    nav->addWidget(btnSave);
    nav->addWidget(btnExit);
    nav->addStretch();
    root->addLayout(nav);

    // All input fields sit in this one panel, so FormShow can lock them with a single call for a
    // delete. The buttons stay outside it and keep working.
    pnlEdit = new QWidget(this);
    auto* edit = new QVBoxLayout(pnlEdit);
    edit->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    edtRepName = new QLineEdit;
    edtRepName->setObjectName(QStringLiteral("edtRepName"));
    edtRepName->setReadOnly(true); // the report name is never changed here
    edtTemplate = new QLineEdit;
    edtTemplate->setObjectName(QStringLiteral("edtTemplate"));
    btnBrowse = new QPushButton(QStringLiteral("..."));
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    auto* templateRow = new QHBoxLayout;
    templateRow->addWidget(edtTemplate);
    templateRow->addWidget(btnBrowse);
    edtDescription = new QLineEdit;
    edtDescription->setObjectName(QStringLiteral("edtDescription"));
    edtLastUpdated = new QLineEdit;
    edtLastUpdated->setObjectName(QStringLiteral("edtLastUpdated"));
    // Display only: ExtractData joins the date, time and user here, and Save writes fresh values
    // without reading this field.
    edtLastUpdated->setReadOnly(true);
    form->addRow(QStringLiteral("Report Name"), edtRepName);
    form->addRow(QStringLiteral("Template Name"), templateRow);
    form->addRow(QStringLiteral("Description"), edtDescription);
    form->addRow(QStringLiteral("Last Updated"), edtLastUpdated);
    edit->addLayout(form);

    m_pages = new QTabWidget;
    m_runPages = new QTabWidget;
    m_designPages = new QTabWidget;
    m_pages->addTab(m_runPages, QStringLiteral("Run-Time SQL"));
    m_pages->addTab(m_designPages, QStringLiteral("Design-Time SQL"));
    // Five pipelines with a run-time and a design page each, and three memos a page, give the 30
    // memos that ExtractData fills and Save reads.
    for (int n = 0; n < 5; ++n) {
        // Two digits with a leading zero, so n = 0 gives "01". Save builds its column suffixes in
        // the same way.
        const QString no = QStringLiteral("%1").arg(n + 1, 2, 10, QLatin1Char('0'));
        for (int design = 0; design < 2; ++design) {
            auto* page = new QWidget;
            auto* lay = new QVBoxLayout(page);
            const QString prefix = design ? QStringLiteral("Design - ") : QStringLiteral("Run Time - ");
            QString sqlHead =
                design ? (n == 0 ? QStringLiteral("Design - Main SQL (%1)") : QStringLiteral("Design - SQL (%1)"))
                       : QStringLiteral("Run Time - Main SQL (%1)");
            const QStringList heads{sqlHead.arg(no), prefix + QStringLiteral("Order By Clause (%1)").arg(no),
                                    prefix + QStringLiteral("Group by Clause (%1)").arg(no)};
            for (int k = 0; k < 3; ++k) {
                lay->addWidget(new QLabel(heads[k]));
                auto* m = new QPlainTextEdit;
                m->setObjectName(QStringLiteral("memo%1%2").arg(QLatin1String(kColumns[design * 3 + k])).arg(no));
                // The kind is design * 3 + k: the group-by memo (k = 2) of a design page (design =
                // 1) is kind 5, while that of a run-time page is kind 2.
                m_memos[design * 3 + k][n] = m;
                // The SQL memo gets three parts of the spare height, the order-by and group-by
                // memos one part each.
                lay->addWidget(m, k == 0 ? 3 : 1);
            }
            const QString title =
                design ? (n == 0 ? QStringLiteral("Design Main SQL 01") : QStringLiteral("Design SQL ") + no)
                       : (n == 0 ? QStringLiteral("Run Time Main SQL 01") : QStringLiteral("Run Time SQL ") + no);
            (design ? m_designPages : m_runPages)->addTab(page, title);
        }
    }
    edit->addWidget(m_pages, 1);
    root->addWidget(pnlEdit, 1);

    StatusBar1 = new ui::TillStatusBar(this);
    StatusBar1->addPanel(kUnit, 60);
    // Panel 1 stretches and takes the messages of FormShow and validate.
    StatusBar1->addPanel(QString(), -1);
    StatusBar1->setOwnerDrawn(1, true);
    root->addWidget(StatusBar1);

    connect(btnSave, &QPushButton::clicked, this, &TfrmWQM681T::Save);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmWQM681T::browseTemplate);
}

// Loads the record on the first show only, so hiding and showing the dialog again does not
// overwrite edits. The flag is set before FormShow runs, so a show event that arrives during the
// load cannot start a second one.
void TfrmWQM681T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Puts the tabs on their first pages, adapts the screen to xFunction and then loads the record.
// The status bar is reset first, so the delete prompt set further down stays visible.
void TfrmWQM681T::FormShow()
{
    sfg_StatusBarReset(StatusBar1, 1);
    m_pages->setCurrentIndex(0);
    m_runPages->setCurrentIndex(0);
    m_designPages->setCurrentIndex(0);
    edtRepName->setFocus();
    // In a delete the fields are still filled, so the user sees what will go, but they cannot be
    // edited. The same Save button and F10 key then carry out the deletion.
    if (xFunction == 3) {
        pnlEdit->setEnabled(false);
        btnSave->setText(QStringLiteral("DELETE"));
        sfg_StatusBarMessage(QStringLiteral("Error"), QStringLiteral("Press [F10] to Delete"), StatusBar1, 1);
    }
    QString error;
    if (!ExtractData(error)) {
        sfg_ShowSystemError(QStringLiteral("681T-001"), error, kUnit, QStringLiteral("FormShow"));
        // The dialog is still inside its show event here, so the close is queued and runs once
        // control is back in the event loop. Passing this as the context drops the call if the
        // dialog is destroyed first.
        QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
    }
}

// Reads the definition by xRecID into the widgets. A failed read and a missing row both return
// false, each with its own text in error, and no widget is touched before both checks have passed.
bool TfrmWQM681T::ExtractData(QString& error)
{
    ReportDefinition def;
    bool found = false;
    QString reason;
    if (!rep_ReadDefinitionById(xRecID, def, found, reason)) {
        error = QStringLiteral("[%1.ExtractData] SQL Error reading object \"SysRepTemplates\". Reason: %2")
                    .arg(kUnit, reason);
        return false;
    }
    if (!found) {
        error = QStringLiteral("[%1.ExtractData] System Error: Report DATA NOT FOUND").arg(kUnit);
        return false;
    }
    edtRepName->setText(def.RepName);
    edtDescription->setText(def.Description);
    edtTemplate->setText(def.Template);
    edtLastUpdated->setText(def.DTODate + QStringLiteral(" - ") + def.DTOTime + QStringLiteral(" - ") + def.DTOUser);
    // The first index must follow the order of kColumns, because Save writes the memos back by
    // that number.
    for (int n = 0; n < 5; ++n) {
        m_memos[0][n]->setPlainText(def.SQL[n]);
        m_memos[1][n]->setPlainText(def.OrderBy[n]);
        m_memos[2][n]->setPlainText(def.GroupBy[n]);
        m_memos[3][n]->setPlainText(def.DesignSQL[n]);
        m_memos[4][n]->setPlainText(def.DesignOrderBy[n]);
        m_memos[5][n]->setPlainText(def.DesignGroupBy[n]);
    }
    return true;
}

// Lets the user pick a layout file, starting from the report layouts folder and the current
// template name.
void TfrmWQM681T::browseTemplate()
{
    const QString path = sfg_AskOpenFile(QStringLiteral("Select the Report Template"), Glob().ReportLayoutsPath,
                                         kLayoutFileExtension, edtTemplate->text());
    // An empty path leaves the field as it was. The folder part is dropped because validate
    // accepts only a plain file name.
    if (!path.isEmpty())
        edtTemplate->setText(QFileInfo(path).fileName());
}

// Runs the checks in field order and stops at the first that fails, so one message is shown and
// the cursor goes to the field it concerns. Blanks alone count as empty.
bool TfrmWQM681T::validate()
{
    // Returns false itself, so a failed check can report, move the focus and leave validate in one
    // statement.
    auto fail = [this](const char* kind, const char* text, QLineEdit* field) {
        sfg_StatusBarMessage(QLatin1String(kind), QLatin1String(text), StatusBar1, 1);
        field->setFocus();
        return false;
    };
    if (edtRepName->text().trimmed().isEmpty())
        return fail("Error", "Report Name cannot be blank", edtRepName);
    if (edtDescription->text().trimmed().isEmpty())
        return fail("Error", "Report Description cannot be blank", edtDescription);
    if (edtTemplate->text().trimmed().isEmpty())
        return fail("Warn", "Report Template Name cannot be blank", edtTemplate);
    // The template is a file inside "ReportLayouts": only a plain file name.
    if (rep_SafeFileName(edtTemplate->text().trimmed()) != edtTemplate->text().trimmed())
        return fail("Warn", "Report Template Name must be a plain file name", edtTemplate);
    return true;
}

// Turns the screen into one batch, a delete or an update by RecID, and closes with Accepted only
// when the batch succeeds. Otherwise the dialog stays open with the user's text intact.
void TfrmWQM681T::Save()
{
    if (!validate())
        return;
    SqlBatch batch;
    if (xFunction == 3) {
        batch.add(QStringLiteral("DELETE FROM SysRepTemplates WHERE RecID = ?"), {xRecID});
    } else {
        // RepName is not among the columns set, in line with its read-only field.
        SqlUpdate u(QStringLiteral("SysRepTemplates"));
        // The template is stored trimmed, the same form that validate checked; the description is
        // stored as typed.
        u.set(QStringLiteral("Template"), edtTemplate->text().trimmed())
            .set(QStringLiteral("Description"), edtDescription->text());
        // Column name and memo come from the same pair of numbers: kind 4 with n = 2 writes memo
        // [4][2] to "DesignOrderby03".
        for (int kind = 0; kind < 6; ++kind)
            for (int n = 0; n < 5; ++n)
                u.set(QStringLiteral("%1%2").arg(QLatin1String(kColumns[kind])).arg(n + 1, 2, 10, QLatin1Char('0')),
                      m_memos[kind][n]->toPlainText());
        // One clock reading serves both date and time, so a save around midnight cannot combine
        // one day's date with the next day's time.
        const QDateTime now = Clock::now();
        u.set(QStringLiteral("DTODate"), sfg_DateText(now.date()))
            .set(QStringLiteral("DTOTime"), sfg_TimeText(now.time()))
            .set(QStringLiteral("DTOUser"), Glob().SessionUserCode)
            .where(QStringLiteral("RecID = ?"), {xRecID});
        batch.add(u);
    }
    if (tData().til_ExecSQL(batch, true))
        done(QDialog::Accepted);
}

// F10 does the same as the Save button and goes no further. Other keys go to QDialog, where Escape
// rejects the dialog without saving.
void TfrmWQM681T::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F10) {
        Save();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace till
