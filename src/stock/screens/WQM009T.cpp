// The variant promotion viewer: the session's variant tiers and their values.
#include "stock/screens/WQM009T.h"

#include "core/SysFuncGlobal.h"
#include "core/screens/TillEditKit.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"
#include "platform/ui/TillStatusBar.h"
#include "stock/screens/PromoGrids.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {
// Shows the session's variant promotion tiers in a grid that can only be looked at and closed. The
// constructor lays out the grid, the Close button and the status bar, and wires the ways out. Each
// show runs fillGrid, which reads the list held in the session globals and writes one grid row per
// tier.
const QString kForm = QStringLiteral("WQM009T");
constexpr Qt::Alignment kCentre = Qt::AlignCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
} // namespace

TfrmWQM009T::TfrmWQM009T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM009T"));
    setWindowTitle(QStringLiteral("View Variant Promotion Grid"));
    setModal(true);
    resize(1034, 511);
    auto* outer = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);

    // Column order is a contract with fillGrid, which passes eleven values by position. Moving,
    // adding or dropping a column here needs the same change there, or values land under the wrong
    // heading.
    grdVP = makePromoGrid(this, QStringLiteral("grdVP"),
                          {{"Status", 50, kCentre},
                           {"PromoNo", 70, kLeft},
                           {"VariantCode", 110, kLeft},
                           {"FromQty", 80, kRight},
                           {"ToQty", 80, kRight},
                           {"Multiple", 80, kRight},
                           {"OldExcl", 85, kRight},
                           {"OldIncl", 85, kRight},
                           {"PromoExcl", 85, kRight},
                           {"PromoIncl", 85, kRight},
                           {"TotalBuyQty", 95, kRight}});
    grdVP->setRowCount(0);
    body->addWidget(grdVP, 1);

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

    auto* acClose = new QAction(QStringLiteral("Close"), this);
    acClose->setObjectName(QStringLiteral("acClose"));
    acClose->setShortcut(QKeySequence(Qt::Key_F10));
    auto* acClose2 = new QAction(QStringLiteral("Close"), this);
    acClose2->setObjectName(QStringLiteral("acClose2"));
    acClose2->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_V));
    // An action's shortcut works only once the action is added to a widget, hence addAction. F10
    // and Shift+V then close the dialog from whichever of its controls has the focus.
    for (QAction* a : {acClose, acClose2}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, &QDialog::accept);
    }
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmWQM009T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // No shortcut for Escape is set here: QDialog itself handles that key, through reject, while
    // the button and both actions go through accept.
    if (ui::isKeyboardLayout())
        ui::setKeyPicture(btnClose, QStringLiteral("ESC"));
    // Filling here rather than in the constructor makes a dialog that is shown again pick up the
    // current tiers.
    fillGrid();
}

void TfrmWQM009T::fillGrid()
{
    const TVariantPromoList& tiers = Glob().VariantPromoList;
    // Painting is held back while the rows are written. It must be switched on again at the end,
    // so an early return added in between would leave the grid frozen.
    grdVP->setUpdatesEnabled(false);
    sfg_ClearGrid(grdVP, false, 0);
    // An empty tier list gives zero rows and the loop below does not run.
    grdVP->setRowCount(int(tiers.size()));
    for (int r = 0; r < int(tiers.size()); ++r) {
        const TVariantPromoItem& t = tiers.at(r);
        setPromoGridRow(grdVP, r,
                        {t.Status, QString::number(t.PromoNo), t.VariantCode, formatFixed2(t.FromQty),
                         formatFixed2(t.ToQty), formatFixed2(t.Multiple), formatFixed2(t.OldExcl),
                         formatFixed2(t.OldIncl), formatFixed2(t.PromoExcl), formatFixed2(t.PromoIncl),
                         formatFixed2(t.TotalBuyQty)});
    }
    grdVP->setUpdatesEnabled(true);
}

} // namespace till
