// The parameter viewer: the session's parameters and access settings, read-only.
#include "core/screens/WQM990T.h"

#include "core/MainMenu.h"
#include "core/SecretParams.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {

// Four read-only tables in one modal window show the session's parameters and access rules next to
// those of the supervisor. Whenever the window is shown, fillGrids copies the lists from Glob()
// through fillParams and fillAccess, so the tables are a snapshot and do not follow later changes.
// The order of the cells in each row has to match the headers given in the constructor.
// sfg_ShowParameterViewer is the way in and checks the access right before it builds the form.
const QString kCaption = QStringLiteral("View System Parameter and Access Settings");
const QString kUnit = QStringLiteral("WQM990T");

// The number of columns comes from the headers, and the table starts with no rows because the fill
// functions set the row count. Switching off the edit triggers is what stops the user from typing
// into cells.
QTableWidget* grid(const QString& name, const QStringList& headers, QWidget* parent)
{
    auto* g = new QTableWidget(0, int(headers.size()), parent);
    g->setObjectName(name);
    g->setHorizontalHeaderLabels(headers);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// Adding the table to the layout makes the new box its parent, whatever parent it was created
// with, so the box then owns it.
QWidget* captioned(const QString& caption, QTableWidget* g, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(2, 2, 2, 2);
    auto* label = new QLabel(caption, box);
    label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    v->addWidget(label);
    v->addWidget(g);
    return box;
}

// The table takes ownership of the new items and deletes those they replace. The row must already
// exist, so callers set the row count first.
void setRow(QTableWidget* g, int row, const QStringList& cells)
{
    for (int c = 0; c < cells.size(); ++c)
        g->setItem(row, c, new QTableWidgetItem(cells.at(c)));
}

void fillParams(QTableWidget* g, const TParameterList& list)
{
    // Painting is held back while the rows are built, and must be switched on again at the end or
    // the table would stay frozen.
    g->setUpdatesEnabled(false);
    // This removes the old cells but keeps the column headers.
    g->clearContents();
    g->setRowCount(int(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        const TParameter& p = list.at(i);
        // The value goes through sfg_ShownParamValue and not straight from the parameter, as this
        // is where credentials are masked. A new column or export must take the same route.
        setRow(g, i, {p.ParamCode, QString::number(p.ParamNo), p.ParamName, sfg_ShownParamValue(p)});
    }
    g->setUpdatesEnabled(true);
}

void fillAccess(QTableWidget* g, const TAccessRuleList& list, bool withName)
{
    g->setUpdatesEnabled(false);
    g->clearContents();
    g->setRowCount(int(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        const TAccessRule& r = list.at(i);
        // Three cells fill columns 0 to 2; with withName set, the rule's name goes into column 3.
        // The flag must therefore agree with the number of headers the table was given.
        QStringList cells{r.ModCode, QString::number(r.AccessNo), r.AccessValue};
        if (withName)
            cells << r.AccessName;
        setRow(g, i, cells);
    }
    g->setUpdatesEnabled(true);
}

} // namespace

TfrmWQM990T::TfrmWQM990T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM990T"));
    setWindowTitle(kCaption);
    setModal(true);
    resize(1100, 680);

    const QStringList paramHeaders{QStringLiteral("Mod"), QStringLiteral("No."), QStringLiteral("Name"),
                                   QStringLiteral("Value")};
    grdParams = grid(QStringLiteral("grdParams"), paramHeaders, this);
    grdAccess =
        grid(QStringLiteral("grdAccess"),
             {QStringLiteral("Mod"), QStringLiteral("No."), QStringLiteral("Value"), QStringLiteral("Name")}, this);
    grdSuperParams = grid(QStringLiteral("grdSuperParams"), paramHeaders, this);
    grdSuperAccess = grid(QStringLiteral("grdSuperAccess"),
                          {QStringLiteral("Mod"), QStringLiteral("No."), QStringLiteral("Value")}, this);

    auto* areas = new QSplitter(Qt::Horizontal, this);
    areas->addWidget(captioned(QStringLiteral("Parameters"), grdParams, areas));
    areas->addWidget(captioned(QStringLiteral("Access Codes"), grdAccess, areas));
    auto* right = new QSplitter(Qt::Vertical, areas);
    right->addWidget(captioned(QStringLiteral("Supervisor Parameters"), grdSuperParams, right));
    right->addWidget(captioned(QStringLiteral("Supervisor Access Codes"), grdSuperAccess, right));
    areas->addWidget(right);
    areas->setStretchFactor(0, 3);
    areas->setStretchFactor(1, 2);
    areas->setStretchFactor(2, 2);

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setMinimumSize(120, 40);
    // QDialog would otherwise let Enter press this button and close the window while the user is
    // moving through a table.
    btnClose->setAutoDefault(false);
    ui::setKeyPicture(btnClose, QStringLiteral("ESC"));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    m_status = new ui::TillStatusBar(this);
    m_status->setObjectName(QStringLiteral("StatusBar"));
    m_status->addPanel(kUnit, 90);
    m_status->addPanel(kCaption);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(areas, 1);
    outer->addLayout(buttons);
    outer->addWidget(m_status);
}

void TfrmWQM990T::showEvent(QShowEvent* e)
{
    // Filled before the base call, so the rows are in place when the window appears, and refilled
    // if the same form is shown again.
    fillGrids();
    QDialog::showEvent(e);
}

void TfrmWQM990T::fillGrids()
{
    const SysGlobals& g = Glob();
    fillParams(grdParams, g.TillParamList);
    // The session's table has four headers and takes the names; the supervisor's table below has
    // three and is filled without them.
    fillAccess(grdAccess, g.UserAccessList, true);
    fillParams(grdSuperParams, g.SuperParamList);
    fillAccess(grdSuperAccess, g.SuperAccessList, false);
}

void sfg_ShowParameterViewer()
{
    // The check comes before the form exists, so a refused user causes no parameter to be read
    // into a table.
    if (!sst_CheckAccess(525))
        return;
    TfrmWQM990T form;
    ui::execModal(form);
}

} // namespace till
