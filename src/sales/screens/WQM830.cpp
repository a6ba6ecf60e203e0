// The parked sales viewers, keyboard and touch: every park of the branch, read-only.
#include "sales/screens/WQM830.h"

#include <QAbstractButton>

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/screens/TillEditKit.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"
#include "platform/ui/TillStatusBar.h"
#include "sales/ParkSale.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {
// Parks are filed under the session branch; every status, highest number first.
const QString kParkList =
    QStringLiteral("SELECT Status, TxTp, DocNo, Account, Name, TranDate, TotalIncl FROM POSParkHeader "
                   "WHERE CO = ? AND Branch = ?") +
    kParkNumberOrder;

// ",0.00;-,0.00": thousands grouped, two decimals.
QString money(double value)
{
    // Grouping is off by default in the C locale, so the options are reset: 1234.5 is shown as
    // "1,234.50". The keyboard viewer alone uses this; the touch viewer formats its totals without
    // separators.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    return c.toString(value, 'f', 2);
}

QTableWidget* grid(QWidget* parent, const QString& name, const QStringList& headings)
{
    // Gives both viewers the same read-only grid with single row selection. The number of columns
    // comes from the headings, so a viewer that gains a heading must also gain a cell in its
    // BuildGrid(). The parent owns the table.
    auto* g = new QTableWidget(0, int(headings.size()), parent);
    g->setObjectName(name);
    g->setHorizontalHeaderLabels(headings);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->hide();
    return g;
}

ui::TillStatusBar* statusBar(QWidget* parent, const QString& unit)
{
    // Panel 0 names the viewer and panel 1 is the one set to be owner drawn, so the order of the
    // two addPanel() calls matters.
    auto* bar = new ui::TillStatusBar(parent);
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->addPanel(unit, 80);
    bar->addPanel();
    bar->setOwnerDrawn(1, true);
    return bar;
}
} // namespace

QString spv_ParkStatusText(const QString& status)
{
    // Only the comparison uses the trimmed text. An unknown status goes back exactly as stored,
    // padding included: "A " gives "OPEN", while "C " stays "C ".
    const QString s = status.trimmed();
    if (s == QLatin1String("A"))
        return QStringLiteral("OPEN");
    if (s == QLatin1String("I"))
        return QStringLiteral("Imported");
    // "C" went to the till-server program; it is not imported, so the code is shown.
    return status;
}

QString spv_ParkTypeText(const QString& txTp)
{
    // The comparison is exact apart from surrounding blanks. A type missing here shows as an empty
    // cell in the touch grid, which is why that grid also carries the stored type in its last
    // column.
    const QString t = txTp.trimmed();
    if (t == QLatin1String("POSCSH"))
        return QStringLiteral("C/Sale");
    if (t == QLatin1String("POSCSR"))
        return QStringLiteral("C/Retn");
    if (t == QLatin1String("POSASL"))
        return QStringLiteral("A/Sale");
    if (t == QLatin1String("POSART"))
        return QStringLiteral("A/Retn");
    return QString();
}

void spv_ViewParkSales()
{
    // Only "T" opens the touch viewer; any other layout value, an empty one included, opens the
    // keyboard viewer. The viewer is a local object, so each call builds a new one and reads the
    // list afresh.
    if (Glob().LayoutMode == QLatin1String("T")) {
        TfrmWQM830T viewer;
        ui::execModal(viewer);
    } else {
        TfrmWQM830K viewer;
        ui::execModal(viewer);
    }
}

// ---- keyboard ----

TfrmWQM830K::TfrmWQM830K(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM830K"));
    setWindowTitle(QStringLiteral("View Park Sales"));
    setModal(true);
    resize(900, 560);
    auto* outer = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    auto* nav = new QVBoxLayout;
    auto* group = new QLabel(QStringLiteral("Options"), this);
    group->setStyleSheet(QStringLiteral("font-weight: bold;"));
    btnExit = new QPushButton(QStringLiteral("Exit"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    ui::setKeyPicture(btnExit, QStringLiteral("ESC"));
    nav->addWidget(group);
    nav->addWidget(btnExit);
    nav->addStretch();
    body->addLayout(nav);
    // The order of the headings must match the order of the cells in BuildGrid(), where the total
    // is aligned by its index 6.
    grdParks =
        grid(this, QStringLiteral("grdParks"),
             {QStringLiteral("Status"), QStringLiteral("Txan.Type"), QStringLiteral("Park No."), QStringLiteral("Date"),
              QStringLiteral("Account"), QStringLiteral("Name"), QStringLiteral("Total Incl.")});
    grdParks->horizontalHeader()->setStretchLastSection(true);
    body->addWidget(grdParks, 1);
    outer->addLayout(body, 1);
    StatusBar = statusBar(this, QStringLiteral("WQM830K"));
    outer->addWidget(StatusBar);
    // Called once the Exit button exists, since a push button in a dialog is auto-default and
    // would otherwise answer Enter.
    sfg_NoDefaultButtons(this);
    // Escape ends in reject() as well, so button and key close the viewer in the same way.
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmWQM830K::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // BuildGrid() has already reported the error by the time it returns false, so only the closing
    // is left. It is queued to run after the show event has finished.
    if (!BuildGrid())
        QMetaObject::invokeMethod(
            this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
}

bool TfrmWQM830K::BuildGrid()
{
    const SysGlobals& g = Glob();
    sfg_SetCursor(QStringLiteral("BUSY"));
    // The guard restores the cursor on both ways out of the method, the early return after a
    // failed query included.
    const auto normal = qScopeGuard([] { sfg_SetCursor(QStringLiteral("RESET")); });
    // The rows of an earlier show are dropped first, because the loop below only appends.
    grdParks->setRowCount(0);
    TillQuery q(kParkList, {g.SessionCO, g.SessionBranch});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("830K-001"),
                            QStringLiteral("SQL Error reading object \"POSParkHeader\". Reason: \r") + q.error(),
                            QStringLiteral("WQM830K"), QStringLiteral("BuildGrid"));
        return false;
    }
    while (q.next()) {
        const int r = grdParks->rowCount();
        grdParks->insertRow(r);
        // The type is shown as stored here; only the touch viewer translates it through
        // spv_ParkTypeText().
        const QStringList cells{spv_ParkStatusText(q.str(QStringLiteral("Status"))),
                                q.str(QStringLiteral("TxTp")),
                                q.str(QStringLiteral("DocNo")),
                                q.str(QStringLiteral("TranDate")),
                                q.str(QStringLiteral("Account")),
                                q.str(QStringLiteral("Name")),
                                money(q.toDbl(QStringLiteral("TotalIncl")))};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == 6)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grdParks->setItem(r, c, item);
        }
    }
    // A branch without parks also returns true: the grid stays empty and the viewer stays open.
    return true;
}

// ---- touch ----

TfrmWQM830T::TfrmWQM830T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM830T"));
    setWindowTitle(QStringLiteral("View Park Sales"));
    setModal(true);
    resize(1100, 620);
    auto* outer = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    // The eighth column has no heading. It holds the stored transaction type beside the translated
    // text of the second column.
    grdSales =
        grid(this, QStringLiteral("grdSales"),
             {QStringLiteral("Status"), QStringLiteral("Txan.Type"), QStringLiteral("Park.No."), QStringLiteral("Date"),
              QStringLiteral("Account"), QStringLiteral("Name"), QStringLiteral("Total Incl."), QString()});
    // One width for each of the eight columns. The bound of the loop below is written out, so
    // adding a column means changing the headings, this table, the bound and the cells together.
    const int widths[] = {118, 132, 122, 108, 94, 210, 100, 100};
    for (int c = 0; c < 8; ++c)
        grdSales->setColumnWidth(c, widths[c]);
    body->addWidget(grdSales, 1);
    auto* side = new QVBoxLayout;
    // Captures only the dialog, which becomes the parent and owner of each button made here.
    auto button = [this](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setMinimumSize(90, 56);
        return b;
    };
    btnTop = button(QStringLiteral("btnTop"), QStringLiteral("Top"));
    btnScrollUp = button(QStringLiteral("btnScrollUp"), QStringLiteral("Up"));
    btnScrollDown = button(QStringLiteral("btnScrollDown"), QStringLiteral("Down"));
    btnBottom = button(QStringLiteral("btnBottom"), QStringLiteral("Bottom"));
    for (QPushButton* b : {btnTop, btnScrollUp, btnScrollDown, btnBottom})
        side->addWidget(b);
    side->addStretch();
    btnCancel = button(QStringLiteral("btnCancel"), QStringLiteral("CANCEL"));
    side->addWidget(btnCancel);
    body->addLayout(side);
    outer->addLayout(body, 1);
    StatusBar = statusBar(this, QStringLiteral("WQM830T"));
    outer->addWidget(StatusBar);
    sfg_NoDefaultButtons(this);

    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnTop, &QPushButton::clicked, this, [this] { moveTo(0, true); });
    // With an empty grid this passes -1, which moveTo() ignores.
    connect(btnBottom, &QPushButton::clicked, this, [this] { moveTo(grdSales->rowCount() - 1, false); });
    // Down and Up step from the current row and leave the limits to moveTo(). In a grid of ten
    // rows, Down on row 9 asks for 10 and stays on 9; Up on row 0 asks for -1 and stays on 0.
    connect(btnScrollDown, &QPushButton::clicked, this, [this] { moveTo(grdSales->currentRow() + 1, true); });
    connect(btnScrollUp, &QPushButton::clicked, this, [this] { moveTo(grdSales->currentRow() - 1, true); });
}

void TfrmWQM830T::moveTo(int row, bool toTop)
{
    // The selection stays on a data row at either end.
    const int last = grdSales->rowCount() - 1;
    // An empty grid has to leave here, because std::clamp needs a lower bound that is not above
    // the upper one, and last would be -1.
    if (last < 0)
        return;
    row = std::clamp(row, 0, last);
    grdSales->setCurrentCell(row, 0);
    // Scrolling needs an existing item. With toTop the row is brought to the top edge as far as
    // the scroll range allows; otherwise the grid moves only as much as it takes to show the row.
    if (auto* item = grdSales->item(row, 0))
        grdSales->scrollToItem(item, toTop ? QAbstractItemView::PositionAtTop : QAbstractItemView::EnsureVisible);
}

void TfrmWQM830T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    QString error;
    // Unlike the keyboard viewer, BuildGrid() hands its reason back and the message is shown here.
    // Its cursor guard has run by then, so the box opens under the normal cursor.
    if (!BuildGrid(error)) {
        sfg_ShowSystemError(QStringLiteral("830T-001"), QStringLiteral("Failed load grid. Reason: ") + error,
                            QStringLiteral("WQM830T"), QStringLiteral("FormShow"));
        QMetaObject::invokeMethod(
            this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
    }
}

bool TfrmWQM830T::BuildGrid(QString& error)
{
    const SysGlobals& g = Glob();
    sfg_SetCursor(QStringLiteral("BUSY"));
    const auto normal = qScopeGuard([] { sfg_SetCursor(QStringLiteral("RESET")); });
    sfg_ClearGrid(grdSales, false, 1);
    TillQuery q(kParkList, {g.SessionCO, g.SessionBranch});
    if (!q.open()) {
        error = QStringLiteral("[WQM830T.BuildGrid] SQL Error reading object \"POSParkHeader\". Reason: ") + q.error();
        return false;
    }
    grdSales->setUpdatesEnabled(false);
    // Painting is held back while the rows are filled. Guards run in reverse order, so painting is
    // switched on again before the cursor is restored.
    const auto updates = qScopeGuard([this] { grdSales->setUpdatesEnabled(true); });
    while (q.next()) {
        // The loop counts on one blank row being there after the clear, since it writes to the
        // last row. The first park fills that row; once its first cell has text, each further park
        // adds a row, so three parks give three rows.
        auto* first = grdSales->item(0, 0);
        if (first && !first->text().isEmpty())
            grdSales->insertRow(grdSales->rowCount());
        const int r = grdSales->rowCount() - 1;
        const QString txTp = q.str(QStringLiteral("TxTp"));
        // Eight cells in heading order. The total is plain "%.2f", so 1234.5 reads "1234.50" here
        // and "1,234.50" in the keyboard viewer.
        const QStringList cells{spv_ParkStatusText(q.str(QStringLiteral("Status"))),
                                spv_ParkTypeText(txTp),
                                q.str(QStringLiteral("DocNo")),
                                q.str(QStringLiteral("TranDate")),
                                q.str(QStringLiteral("Account")),
                                q.str(QStringLiteral("Name")),
                                QString::asprintf("%.2f", q.toDbl(QStringLiteral("TotalIncl"))),
                                txTp};
        for (int c = 0; c < cells.size(); ++c)
            grdSales->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    // A current row gives Up and Down a place to start from.
    if (grdSales->rowCount() > 0)
        grdSales->setCurrentCell(0, 0);
    return true;
}

} // namespace till
