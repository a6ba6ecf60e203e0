// Blue Label prepaid PIN voucher sales: the voucher list by category and provider, the sale grid.
#include "vas/prepaid/screens/WQM071T.h"

#include "platform/ui/KeyPictures.h"
#include "stock/NumberText.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "vas/prepaid/screens/UnsettledSales.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace till {

namespace {

// Builds a read-only grid that selects one whole row at a time, with one column per caption. The
// parent owns it. Callers hide columns by index, so a caption put in the middle shifts the hidden
// columns and the right-aligned ones given to fill().
QTableWidget* makeGrid(QWidget* parent, const char* name, const QStringList& captions)
{
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setColumnCount(int(captions.size()));
    grid->setHorizontalHeaderLabels(captions);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

// Rewrites the grid from text rows. Cells past the last column are dropped, while cells that a
// short row does not reach keep their earlier item, so rows should be as wide as the grid.
void fill(QTableWidget* grid, const QList<QStringList>& rows, const QList<int>& rightAligned, int current)
{
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.at(r).size() && c < grid->columnCount(); ++c) {
            auto* item = new QTableWidgetItem(rows.at(r).at(c));
            if (rightAligned.contains(c))
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The grid takes ownership of the item and deletes the one it replaces, so repeated
            // draws do not pile up items.
            grid->setItem(r, c, item);
        }
    // An index outside the rows, such as -1 or one left from a longer list, selects nothing.
    // selectRow() does not emit cellClicked, so a redraw never runs the click handlers again.
    if (current >= 0 && current < rows.size())
        grid->selectRow(current);
    else
        grid->clearSelection();
}

} // namespace

// An empty tender function is replaced by svas_TenderRunner(), so Sales is always built with the
// result of one or the other.
TfrmWQM071T::TfrmWQM071T(TSysAeonVoucher& client, std::function<QString()> tender, QWidget* parent)
    : QDialog(parent), Sales(client, tender ? std::move(tender) : svas_TenderRunner())
{
    setObjectName(QStringLiteral("frmWQM071T"));
    setWindowTitle(kVoucherSalesCaption);
    auto* layout = new QVBoxLayout(this);
    lblHelp = new QLabel(kVoucherSalesHelp, this);
    lblHelp->setObjectName(QStringLiteral("lblHelp"));
    lblHelp->setTextFormat(Qt::RichText);
    layout->addWidget(lblHelp);

    auto* top = new QHBoxLayout;
    auto* filters = new QVBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Categories"), this));
    grdCategories = makeGrid(this, "grdCategories", {QStringLiteral("Categories"), QStringLiteral("Category #Id")});
    grdCategories->setColumnHidden(1, true);
    filters->addWidget(grdCategories, 1);
    filters->addWidget(new QLabel(QStringLiteral("Service Providers"), this));
    grdManufactures = makeGrid(this, "grdManufactures", {QStringLiteral("Service Providers")});
    filters->addWidget(grdManufactures, 1);
    top->addLayout(filters, 1);

    auto* products = new QVBoxLayout;
    products->addWidget(new QLabel(QStringLiteral("Voucher Products"), this));
    grdProducts = makeGrid(this, "grdProducts", svs_ProductCaptions());
    // Columns 4 and 5 hold the category description and the product code, in the order draw()
    // fills them.
    grdProducts->setColumnHidden(4, true);
    grdProducts->setColumnHidden(5, true);
    products->addWidget(grdProducts, 1);
    auto* moves = new QHBoxLayout;
    btnTop = new QPushButton(QStringLiteral("Top"), this);
    btnPrevious = new QPushButton(QStringLiteral("Previous"), this);
    btnNext = new QPushButton(QStringLiteral("Next"), this);
    btnBottom = new QPushButton(QStringLiteral("Bottom"), this);
    btnSelect = new QPushButton(QStringLiteral("Select Product"), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    for (QPushButton* b : {btnTop, btnPrevious, btnNext, btnBottom, btnSelect})
        moves->addWidget(b);
    products->addLayout(moves);
    top->addLayout(products, 2);
    layout->addLayout(top, 3);

    grdSales = makeGrid(this, "grdSales", svs_SaleCaptions());
    // Of the first sixteen columns only 0 and 1 stay visible. The hidden ones are still filled
    // from each sale row's cells.
    for (int c = 2; c <= 15; ++c)
        grdSales->setColumnHidden(c, true);
    layout->addWidget(grdSales, 2);

    auto* bottom = new QHBoxLayout;
    lblCurrency = new QLabel(this);
    lblCurrency->setObjectName(QStringLiteral("lblCurrency"));
    lblTotal = new QLabel(this);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    QFont big = lblTotal->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    lblTotal->setFont(big);
    lblCurrency->setFont(big);
    bottom->addWidget(lblCurrency);
    bottom->addWidget(lblTotal);
    bottom->addStretch(1);
    btnSaleLineDelete = new QPushButton(QStringLiteral("Delete Voucher"), this);
    btnSaleLineDelete->setObjectName(QStringLiteral("btnSaleLineDelete"));
    btnProcessSale = new QPushButton(QStringLiteral("Complete Payment"), this);
    btnProcessSale->setObjectName(QStringLiteral("btnProcessSale"));
    btnClose = new QPushButton(QStringLiteral("Close Window"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton* b : {btnSaleLineDelete, btnProcessSale, btnClose})
        bottom->addWidget(b);
    layout->addLayout(bottom);
    StatusBar1 = new ui::TillStatusBar(this);
    StatusBar1->addPanel(kVoucherSalesUnit, 90);
    StatusBar1->addPanel();
    layout->addWidget(StatusBar1);

    // The grids see a key before the dialog does, so Enter and "." have to be caught by a filter
    // on the grids themselves.
    for (QTableWidget* g : {grdCategories, grdManufactures, grdProducts, grdSales})
        g->installEventFilter(this);
    connect(grdCategories, &QTableWidget::cellClicked, this, [this](int row, int) {
        Sales.ChooseCategory(row);
        draw();
    });
    connect(grdManufactures, &QTableWidget::cellClicked, this, [this](int row, int) {
        Sales.ChooseProvider(row);
        draw();
    });
    // A click only records the row. The grid has already highlighted it, so no redraw is needed.
    connect(grdProducts, &QTableWidget::cellClicked, this, [this](int row, int) { Sales.SelectedProduct = row; });
    connect(grdProducts, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        Sales.SelectedProduct = row;
        btnSelectClick();
    });
    connect(grdSales, &QTableWidget::cellClicked, this, [this](int row, int) { Sales.SelectedSaleRow = row; });
    // Makes the slot for one of the four move buttons from a TVoucherSales step. The inner lambda
    // copies the member pointer, because `move` and its argument are gone once the constructor
    // ends. The redraw comes before the scroll, so the row scrolled to is the one the step has
    // just selected.
    const auto move = [this](void (TVoucherSales::*step)()) {
        return [this, step] {
            (Sales.*step)();
            draw();
            grdProducts->scrollToItem(grdProducts->item(Sales.SelectedProduct, 0));
        };
    };
    connect(btnTop, &QPushButton::clicked, this, move(&TVoucherSales::ProductTop));
    connect(btnPrevious, &QPushButton::clicked, this, move(&TVoucherSales::ProductPrevious));
    connect(btnNext, &QPushButton::clicked, this, move(&TVoucherSales::ProductNext));
    connect(btnBottom, &QPushButton::clicked, this, move(&TVoucherSales::ProductBottom));
    connect(btnSelect, &QPushButton::clicked, this, &TfrmWQM071T::btnSelectClick);
    connect(btnSaleLineDelete, &QPushButton::clicked, this, &TfrmWQM071T::btnSaleLineDeleteClick);
    connect(btnProcessSale, &QPushButton::clicked, this, &TfrmWQM071T::btnProcessSaleClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmWQM071T::btnCloseClick);
    resize(1000, 720);
}

// Call this once after construction and before the dialog is run. The state is drawn whether or
// not Sales opens, and the result tells the caller whether to go on to the modal loop.
bool TfrmWQM071T::FormShow()
{
    sfg_StatusBarReset(StatusBar1, 1);
    const bool open = Sales.FormShow();
    if (Sales.KeyPictures) {
        sfg_SetKeyButtonImage(btnProcessSale, QStringLiteral("F10"));
        // The delete key is handled in eventFilter() as the "." character, which is what the
        // keypad's Del key sends with Num Lock on.
        sfg_SetKeyButtonImage(btnSaleLineDelete, QStringLiteral("DEL"));
        sfg_SetKeyButtonImage(btnClose, QStringLiteral("ESC"));
    }
    draw();
    return open;
}

// Rebuilds all four grids, the labels and the focus from Sales. The widgets keep no state of their
// own that matters, so a handler changes Sales first and then calls this.
void TfrmWQM071T::draw()
{
    fill(grdCategories, Sales.Categories, {}, Sales.SelectedCategory);
    // The category grid asks for enough height to show its rows, up to 240 pixels. With a 25 pixel
    // header and 30 pixel rows, 5 rows give 25 + 150 + 4 = 179, while 10 rows give 329 and are
    // held at 240.
    grdCategories->setMinimumHeight(
        std::min(240, grdCategories->horizontalHeader()->height() +
                          grdCategories->rowCount() * grdCategories->verticalHeader()->defaultSectionSize() + 4));
    QList<QStringList> providers;
    for (const QString& p : std::as_const(Sales.Providers))
        providers << QStringList{p};
    fill(grdManufactures, providers, {}, Sales.SelectedProvider);
    QList<QStringList> products;
    for (const TVoucherProduct& p : std::as_const(Sales.Products))
        products << QStringList{p.Provider,   p.Name,         ssp_GroupedNumber(p.Amount, 2),
                                p.CategoryId, p.CategoryDesc, p.Code};
    fill(grdProducts, products, {2}, Sales.SelectedProduct);
    QList<QStringList> sales;
    for (const TVoucherSaleRow& r : std::as_const(Sales.SaleRows))
        sales << r.cells();
    fill(grdSales, sales, {1, 9, 10, 11, 12, 14, 15}, Sales.SelectedSaleRow);
    lblCurrency->setText(Sales.CurrencyLabel);
    lblTotal->setText(Sales.TotalLabel);
    // The focus follows Sales.FocusOn on each draw, so setting focus on a grid directly would be
    // undone by the next redraw.
    switch (Sales.FocusOn) {
    case TVoucherSales::Focus::Categories:
        grdCategories->setFocus();
        break;
    case TVoucherSales::Focus::Providers:
        grdManufactures->setFocus();
        break;
    case TVoucherSales::Focus::Products:
        grdProducts->setFocus();
        break;
    case TVoucherSales::Focus::Sales:
        grdSales->setFocus();
        break;
    }
}

// Shows the result of an action, then closes if the sale has asked for it. accept() is used
// because reject() is overridden here and would run Sales.Close() as well.
void TfrmWQM071T::afterAction()
{
    draw();
    if (Sales.Closing)
        accept();
}

// Adds the product at Sales.SelectedProduct, so double click and Enter store their row there
// before calling this.
void TfrmWQM071T::btnSelectClick()
{
    Sales.AddSelectedProduct();
    afterAction();
}

void TfrmWQM071T::btnSaleLineDeleteClick()
{
    Sales.RemoveSaleRow(Sales.SelectedSaleRow);
    // The total shown stays until the next addition or the confirm.
    afterAction();
}

void TfrmWQM071T::btnProcessSaleClick()
{
    Sales.Confirm();
    afterAction();
}

// The base class is named outright because this class's reject() calls back here, and a plain
// reject() would recurse without end.
void TfrmWQM071T::btnCloseClick()
{
    Sales.Close();
    QDialog::reject();
}

// Escape and the window's own close box arrive at reject(), so they too run Sales.Close() before
// the dialog ends.
void TfrmWQM071T::reject() { btnCloseClick(); }

// Gets the keys that the focused widget did not use. F2 to F4 go through Sales.FocusOn rather than
// straight to a grid, so that draw() agrees with them.
void TfrmWQM071T::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_F2:
        Sales.FocusOn = TVoucherSales::Focus::Categories;
        draw();
        return;
    case Qt::Key_F3:
        Sales.FocusOn = TVoucherSales::Focus::Providers;
        draw();
        return;
    case Qt::Key_F4:
        Sales.FocusOn = TVoucherSales::Focus::Products;
        draw();
        return;
    case Qt::Key_F9:
        return; // the sales grid's key is off
    case Qt::Key_F10:
        btnProcessSaleClick();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

bool TfrmWQM071T::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, e);
    auto* key = static_cast<QKeyEvent*>(e);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    auto* grid = qobject_cast<QTableWidget*>(watched);
    // The row is -1 when the grid has no current row, and it is passed on to Sales as it is.
    const int row = grid ? grid->currentRow() : -1;
    if (enter && watched == grdCategories) {
        Sales.ChooseCategory(row);
        draw();
        return true;
    }
    if (enter && watched == grdManufactures) {
        Sales.ChooseProvider(row);
        draw();
        return true;
    }
    if (enter && watched == grdProducts) {
        Sales.SelectedProduct = row;
        btnSelectClick();
        return true;
    }
    // Returning true here and above stops the key from also reaching the grid or the dialog.
    if (watched == grdSales && key->text() == QLatin1String(".")) {
        Sales.SelectedSaleRow = row;
        btnSaleLineDeleteClick();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

// Unsettled sales are shown before the new screen is built. Each call makes its own screen, so no
// sale state carries over to the next one, and a failed opening returns without showing the
// window.
void svas_RunVoucherSales()
{
    svas_ShowUnsettledSales();
    TfrmWQM071T screen;
    if (!screen.FormShow())
        return;
    ui::execModal(screen);
}

} // namespace till
