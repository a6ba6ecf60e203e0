// The selling price grid: every candidate price of an item for the customer.
#include "stock/screens/WQM007T.h"

#include "core/screens/TillEditKit.h"
#include "platform/ui/ModalHost.h"
#include "stock/PriceView.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {
// Label text until a loaded view has both a candidate and its contracts; showEvent then puts the
// count after it.
const QString kNoContracts = QStringLiteral("Lines on Promotion :");

// Read-only stops typing but not setText, so the caller and showEvent can still fill the field.
// The parent widget owns it.
QLineEdit* readOnlyEdit(const QString& name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}
} // namespace

// Builds the fields and a grid with headers but no rows. No price is read here, because the caller
// sets the codes only after construction; showEvent does the loading.
TfrmWQM007T::TfrmWQM007T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM007T"));
    setWindowTitle(QStringLiteral("Selling Price Grid"));
    setModal(true);
    resize(1200, 560);

    edStockCode = readOnlyEdit(QStringLiteral("edStockCode"), this);
    edLinkCode = readOnlyEdit(QStringLiteral("edLinkCode"), this);
    edDescription1 = readOnlyEdit(QStringLiteral("edDescription1"), this);
    edDescription2 = readOnlyEdit(QStringLiteral("edDescription2"), this);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Stock Code"), edStockCode);
    fields->addRow(QStringLiteral("Link Code"), edLinkCode);
    fields->addRow(QStringLiteral("Description #1"), edDescription1);
    fields->addRow(QStringLiteral("Description #2"), edDescription2);

    auto* note = new QLabel(QStringLiteral("The following grid contains all valid pricing for the selected stock item. "
                                           "The cheapest price will be selected for the sale."),
                            this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setWordWrap(true);
    lblCprCnt = new QLabel(kNoContracts, this);
    lblCprCnt->setObjectName(QStringLiteral("lblCprCnt"));

    grdPricing = new QTableWidget(0, kPriceViewColumns, this);
    grdPricing->setObjectName(QStringLiteral("grdPricing"));
    for (int c = 0; c < kPriceViewColumns; ++c)
        grdPricing->setHorizontalHeaderItem(c, new QTableWidgetItem(spv_ColumnHeader(c)));
    grdPricing->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPricing->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdPricing->setSelectionMode(QAbstractItemView::SingleSelection);
    grdPricing->verticalHeader()->hide();

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setMinimumSize(140, 48);
    // Escape clicks the button, so key and mouse both end the dialog through reject.
    btnClose->setShortcut(QKeySequence(Qt::Key_Escape));
    ui::setKeyPicture(btnClose, QStringLiteral("ESC"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblCprCnt);
    buttons->addStretch();
    buttons->addWidget(btnClose);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(fields);
    outer->addWidget(note);
    outer->addWidget(grdPricing, 1);
    outer->addLayout(buttons);
    sfg_NoDefaultButtons(this);

    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

// Reads the prices afresh on each show from the codes then in the two edits, so these must be
// filled before the dialog runs.
void TfrmWQM007T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    TPriceView view;
    if (!spv_LoadPriceView(edStockCode->text(), edLinkCode->text(), view)) {
        // The dialog is still in the middle of being shown, so closing it is queued until this
        // handler has returned and the event loop runs. With the dialog as context object, the
        // call is dropped if the dialog is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
        return;
    }
    // Descriptions the caller filled in are replaced only after a successful load.
    edDescription1->setText(view.Description1);
    edDescription2->setText(view.Description2);

    // Cheapest first, equal prices by priority: the order the view gives, which the
    // effective-price column follows.
    grdPricing->setRowCount(int(view.Candidates.size()));
    // The grid owns the items and deletes those it replaces, so a second show leaves no old cells
    // behind.
    for (int r = 0; r < view.Candidates.size(); ++r)
        for (int c = 0; c < kPriceViewColumns; ++c) {
            auto* item = new QTableWidgetItem(spv_CellText(view.Candidates[r], c));
            item->setTextAlignment(spv_ColumnAlignment(c));
            grdPricing->setItem(r, c, item);
        }
    // With three contract lines the label reads "Lines on Promotion : 3". Without candidates or
    // loaded contracts it keeps its present text rather than showing a zero that was never
    // counted.
    if (!view.Candidates.isEmpty() && view.ContractsLoaded)
        lblCprCnt->setText(QStringLiteral("Lines on Promotion : ") + QString::number(view.ContractLines));
    btnClose->setFocus();
}

} // namespace till
