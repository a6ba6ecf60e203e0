// The combo promotion viewer: the session's combos and the last attempt's lines.
#include "stock/screens/WQM008T.h"

#include "core/SysFuncGlobal.h"
#include "core/screens/TillEditKit.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"
#include "platform/ui/TillStatusBar.h"
#include "stock/screens/PromoGrids.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {
const QString kForm = QStringLiteral("WQM008T");
// Each alignment includes vertical centring, since the row writer applies the stored value as the
// cell's whole alignment.
constexpr Qt::Alignment kCentre = Qt::AlignCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;

// QString::number ignores the locale and groups no digits, so 1234 stays 1234.
QString whole(int value) { return QString::number(value); }

// Rows 1.. of the grid from the list; one blank row when the list is empty.
template <typename List, typename RowOf>
void fill(QTableWidget* grid, const List& list, RowOf rowOf)
{
    // Painting is held back while the rows change. It must be turned on again at the end: a return
    // added in between would leave the grid frozen on screen.
    grid->setUpdatesEnabled(false);
    sfg_ClearGrid(grid, false, 0);
    // An empty list still gives one row, which the loop below leaves unwritten; a list of three
    // gives three rows.
    grid->setRowCount(std::max<int>(1, int(list.size())));
    for (int r = 0; r < int(list.size()); ++r)
        setPromoGridRow(grid, r, rowOf(list.at(r)));
    grid->setUpdatesEnabled(true);
}
} // namespace

// Lays out the three grids, the close button and the status bar, without any data. The order of
// the columns matters: fillGrids supplies its texts by position, so a column added, removed or
// moved here needs the same change in the matching list there.
TfrmWQM008T::TfrmWQM008T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM008T"));
    setWindowTitle(QStringLiteral("Combo Promotion Grids"));
    setModal(true);
    resize(1034, 511);
    auto* outer = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);

    auto* grids = new QSplitter(Qt::Vertical, this);
    grids->setObjectName(QStringLiteral("pnlGrids"));
    grdHeader = makePromoGrid(grids, QStringLiteral("grdHeader"),
                              {{"ComboNo", 75, kLeft},
                               {"Description", 280, kLeft},
                               {"MaxCust", 70, kCentre},
                               {"QtySold", 70, kCentre},
                               {"SellExcl", 80, kRight},
                               {"SellIncl", 80, kRight},
                               {"CostExcl", 80, kRight},
                               {"CostIncl", 80, kRight},
                               {"Status", 60, kCentre}});
    // The detail grid's "Cost" captions stand over the components' sell prices and totals.
    grdDetl = makePromoGrid(grids, QStringLiteral("grdDetl"),
                            {{"ComboNo", 75, kLeft},
                             {"StockCode", 75, kLeft},
                             {"LinkCode", 75, kLeft},
                             {"Var.Code", 75, kLeft},
                             {"Description", 250, kLeft},
                             {"ComboQty", 65, kCentre},
                             {"SoldQty", 65, kCentre},
                             {"CostExcl", 80, kRight},
                             {"CostIncl", 80, kRight},
                             {"TotCostEx", 86, kRight},
                             {"TotCostIn", 80, kRight},
                             {"PercOfTotal", 81, kRight}});
    grdAlloc = makePromoGrid(grids, QStringLiteral("grdAlloc"),
                             {{"RecID", 75, kLeft},
                              {"StockCode", 94, kLeft},
                              {"LinkCode", 89, kLeft},
                              {"Var.Code", 90, kLeft},
                              {"Description", 264, kLeft},
                              {"Quantity", 75, kCentre},
                              {"SoldQty", 84, kCentre},
                              {"AllocNow", 64, kCentre}});
    grdHeader->setMinimumHeight(105);
    grids->addWidget(grdHeader);
    grids->addWidget(grdDetl);
    grids->addWidget(grdAlloc);
    // Index 1 is the detail grid, by the order of the addWidget calls. It alone has a stretch
    // factor, so it takes the extra height when the dialog grows.
    grids->setStretchFactor(1, 1);
    // The heights add up to 505, close to the dialog's 511. The splitter treats them as
    // proportions of the space it really gets, and the header grid's minimum of 105 still holds.
    grids->setSizes({105, 250, 150});
    body->addWidget(grids, 1);

    auto* right = new QVBoxLayout;
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setMinimumSize(120, 48);
    right->addWidget(btnClose);
    right->addStretch();
    body->addLayout(right);

    m_status = new ui::TillStatusBar(this);
    m_status->setObjectName(QStringLiteral("StatusBar"));
    m_status->addPanel(kForm, 80);
    m_status->addPanel();
    outer->addWidget(m_status);
    sfg_NoDefaultButtons(this);

    // Escape as an action is handled before the dialog sees the key press, so it accepts, where
    // QDialog's own handling of Escape would reject. Both shortcuts and the button therefore end
    // the dialog with the same result.
    auto* acClose = new QAction(QStringLiteral("Close"), this);
    acClose->setObjectName(QStringLiteral("acClose"));
    acClose->setShortcut(QKeySequence(Qt::Key_Escape));
    auto* acCLose2 = new QAction(QStringLiteral("Close"), this);
    acCLose2->setObjectName(QStringLiteral("acCLose2"));
    acCLose2->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_C));
    for (QAction* a : {acClose, acCLose2}) {
        // The shortcut works wherever the focus is within the window, but only because addAction
        // ties the action to the dialog; an action that belongs to no widget never fires.
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, &QDialog::accept);
    }
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

// Fills the grids on each show, so they present the session's lists as they are at that moment.
// Nothing here refreshes them while the dialog stays open.
void TfrmWQM008T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (ui::isKeyboardLayout())
        ui::setKeyPicture(btnClose, QStringLiteral("ESC"));
    fillGrids();
}

// Copies the three session lists into their grids and changes none of them. Each lambda turns one
// entry into texts in the grid's column order. A text left out would move the later ones under the
// wrong captions without an error, as the row writer simply stops at the shorter of the two.
void TfrmWQM008T::fillGrids()
{
    const SysGlobals& g = Glob();
    // Quantities go through the plain format and money through the grouped one: 1250 sold shows as
    // 1250.00, a price of 1250 as 1,250.00.
    fill(grdHeader, g.ComboHdrList, [](const TComboHdrItem& h) {
        return QStringList{whole(h.ComboNo),
                           h.Description,
                           whole(h.MaxCust),
                           formatFixed2(h.QtySold),
                           formatNumber2(h.SellExcl),
                           formatNumber2(h.SellIncl),
                           formatNumber2(h.CostExcl),
                           formatNumber2(h.CostIncl),
                           h.Status};
    });
    // The sell prices and totals fill the "Cost" columns by position. The percentage is rounded to
    // two decimals and has no percent sign, so 33.333 shows as 33.33.
    fill(grdDetl, g.ComboDetlList, [](const TComboDetlItem& d) {
        return QStringList{whole(d.ComboNo),
                           d.StockCode,
                           d.LinkCode,
                           d.VariantCode,
                           d.Description,
                           formatFixed2(d.ComboQty),
                           formatFixed2(d.SoldQty),
                           formatNumber2(d.SellExcl),
                           formatNumber2(d.SellIncl),
                           formatNumber2(d.TotalExcl),
                           formatNumber2(d.TotalIncl),
                           formatNumber2(d.PercOfTotal)};
    });
    // The three numbers at the end are quantities, so they have no thousands separators.
    fill(grdAlloc, g.ComboAllocList, [](const TComboAllocItem& a) {
        return QStringList{whole(a.RecID),
                           a.StockCode,
                           a.LinkCode,
                           a.VariantCode,
                           a.Description,
                           formatFixed2(a.Quantity),
                           formatFixed2(a.SoldQty),
                           formatFixed2(a.AllocNow)};
    });
}

} // namespace till
