// The stock item picker, touch layout: select a stock item.
#include "stock/screens/WQM813T.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/screens/TillEditKit.h"
#include "platform/ui/SysFuncWidgets.h"
#include "stock/NumberText.h"
#include "stock/StockPicker.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {

// Lets the cashier pick one stock item on a touch screen, with large buttons for scrolling,
// searching and selecting. The list always comes from BuildGrid, which turns the caller's x
// fields, the session and the current search into one set of parameters for the stock query. A
// non-blank sSearchField means a search is in force; search sets it, while restoreGrid and each
// show clear it, and they do so before calling BuildGrid. selectItem copies the current row into
// the x fields and closes, and xReturn tells the caller whether that happened.
const QString kUnit = QStringLiteral("WQM813T");
constexpr int kRowHeight = 30;

QPushButton* bigButton(const QString& name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setMinimumSize(130, 48);
    // Push buttons in a QDialog are auto-default unless told otherwise, and ENTER could then press
    // one of them instead of selecting the row.
    b->setAutoDefault(false);
    return b;
}

// The item's own decimals; 2 when it has none (the column is 0 until the back office sets it).
int decimalsOf(int stored) { return stored <= 0 ? 2 : qMin(stored, 9); }

} // namespace

TfrmWQM813T::TfrmWQM813T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM813T"));
    setWindowTitle(QStringLiteral("Select a Stock Item"));
    setModal(true);
    resize(1100, 720);

    grdStock = new QTableWidget(0, ColumnCount, this);
    grdStock->setObjectName(QStringLiteral("grdStock"));
    // Labels are placed by position, so their order must match the column constants that BuildGrid
    // fills by.
    grdStock->setHorizontalHeaderLabels(
        {QStringLiteral("Stock Code"), QStringLiteral("Link Code"), QStringLiteral("Description #1"),
         QStringLiteral("Price Excl."), QStringLiteral("Price Incl."), QStringLiteral("Barcode"),
         QStringLiteral("Cost Decimal"), QStringLiteral("#ID"), QStringLiteral("Stock Type"),
         QStringLiteral("Cost Excl."), QStringLiteral("Cost Incl."), QStringLiteral("Sell Decimal")});
    // These columns are filled like the rest but not shown. selectItem reads RecID back from its
    // hidden cell, so the column cannot simply be dropped.
    for (int c : {RecID, StockType, CostExcl, CostIncl, SellDecimal})
        grdStock->setColumnHidden(c, true);
    grdStock->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdStock->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdStock->setSelectionMode(QAbstractItemView::SingleSelection);
    grdStock->horizontalHeader()->setSectionResizeMode(Description1, QHeaderView::Stretch);
    grdStock->horizontalHeader()->setFixedHeight(kRowHeight);
    // Fixed mode stops rows being resized by hand or by content, so each keeps the height set on
    // the next line.
    grdStock->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdStock->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grdStock->verticalHeader()->hide();
    // ENTER must be caught on the grid, which gets the key before the dialog does.
    grdStock->installEventFilter(this);

    btnFirst = bigButton(QStringLiteral("btnFirst"), QStringLiteral("Top"), this);
    btnUp = bigButton(QStringLiteral("btnUp"), QStringLiteral("Up"), this);
    btnDown = bigButton(QStringLiteral("btnDown"), QStringLiteral("Down"), this);
    btnLast = bigButton(QStringLiteral("btnLast"), QStringLiteral("Bottom"), this);
    auto* scroll = new QVBoxLayout;
    for (QPushButton* b : {btnFirst, btnUp, btnDown, btnLast})
        scroll->addWidget(b);
    scroll->addStretch();

    pnlSearch = new QGroupBox(QStringLiteral("Search"), this);
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    edSearchText = new QLineEdit(pnlSearch);
    edSearchText->setObjectName(QStringLiteral("edSearchText"));
    kbSearch = new TTouchKeyboard(pnlSearch, 40, true);
    btnByStockCode = bigButton(QStringLiteral("btnByStockCode"), QStringLiteral("Stock Code"), pnlSearch);
    btnByDescription = bigButton(QStringLiteral("btnByDescription"), QStringLiteral("Description"), pnlSearch);
    btnByBarcode = bigButton(QStringLiteral("btnByBarcode"), QStringLiteral("Barcode"), pnlSearch);
    btnBySuppCode = bigButton(QStringLiteral("btnBySuppCode"), QStringLiteral("Suppliers Code"), pnlSearch);
    btnExitSearch = bigButton(QStringLiteral("btnExitSearch"), QStringLiteral("Exit Search"), pnlSearch);
    auto* searchButtons = new QHBoxLayout;
    for (QPushButton* b : {btnByStockCode, btnByDescription, btnByBarcode, btnBySuppCode, btnExitSearch})
        searchButtons->addWidget(b);
    auto* searchLayout = new QVBoxLayout(pnlSearch);
    searchLayout->addWidget(edSearchText);
    searchLayout->addWidget(kbSearch);
    searchLayout->addLayout(searchButtons);
    pnlSearch->hide();

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    btnSelect = bigButton(QStringLiteral("btnSelect"), QStringLiteral("Select Item"), pnlBottom);
    btnSearch = bigButton(QStringLiteral("btnSearch"), QStringLiteral(" Search"), pnlBottom);
    btnClose = bigButton(QStringLiteral("btnClose"), QStringLiteral("  Close"), pnlBottom);
    btnRestoreGrid = bigButton(QStringLiteral("btnRestoreGrid"), QStringLiteral("Restore Grid"), pnlBottom);
    btnRestoreGrid->hide();
    auto* bottom = new QHBoxLayout(pnlBottom);
    for (QPushButton* b : {btnSelect, btnSearch, btnClose, btnRestoreGrid})
        bottom->addWidget(b);
    bottom->addStretch();

    auto* middle = new QHBoxLayout;
    middle->addWidget(grdStock, 1);
    middle->addLayout(scroll);
    lblNothingFound = new QLabel(this);
    lblNothingFound->setObjectName(QStringLiteral("lblNothingFound"));
    lblNothingFound->hide();
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(lblNothingFound);
    outer->addLayout(middle, 1);
    outer->addWidget(pnlSearch);
    outer->addWidget(pnlBottom);
    sfg_NoDefaultButtons(this);

    // A hidden button takes no shortcut, so the dialog carries Ctrl+R itself.
    auto* restore = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    // click works on a hidden button but not on a disabled one, so Ctrl+R does nothing while
    // BuildGrid has pnlBottom disabled.
    connect(restore, &QShortcut::activated, btnRestoreGrid, &QPushButton::click);
    // Alt+Up and Alt+Down belong to the dialog, so they move the row even when the focus is in the
    // search box. Steps past either end are ignored by moveTo.
    auto* rowUp = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this);
    connect(rowUp, &QShortcut::activated, this, [this] { moveTo(grdStock->currentRow() - 1); });
    auto* rowDown = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Down), this);
    connect(rowDown, &QShortcut::activated, this, [this] { moveTo(grdStock->currentRow() + 1); });

    connect(btnSelect, &QPushButton::clicked, this, &TfrmWQM813T::selectItem);
    connect(btnClose, &QPushButton::clicked, this, &TfrmWQM813T::reject);
    connect(btnSearch, &QPushButton::clicked, this, [this] {
        pnlSearch->show();
        edSearchText->setFocus();
    });
    connect(btnRestoreGrid, &QPushButton::clicked, this, &TfrmWQM813T::restoreGrid);
    // The four search buttons differ only in the field name they hand on, which BuildGrid passes
    // to the query unchanged as SearchField.
    connect(btnByStockCode, &QPushButton::clicked, this, [this] { search(QStringLiteral("StockCode")); });
    connect(btnByDescription, &QPushButton::clicked, this, [this] { search(QStringLiteral("Description1")); });
    connect(btnByBarcode, &QPushButton::clicked, this, [this] { search(QStringLiteral("Barcode")); });
    connect(btnBySuppCode, &QPushButton::clicked, this, [this] { search(QStringLiteral("SuppCode")); });
    // Only hides the panel: a search already in force stays, and so does its list. Restore Grid is
    // what drops it.
    connect(btnExitSearch, &QPushButton::clicked, pnlSearch, &QWidget::hide);
    connect(btnFirst, &QPushButton::clicked, this, [this] { moveTo(0); });
    connect(btnUp, &QPushButton::clicked, this, [this] { moveTo(grdStock->currentRow() - 1); });
    connect(btnDown, &QPushButton::clicked, this, [this] { moveTo(grdStock->currentRow() + 1); });
    // On an empty list this asks for row -1, which moveTo ignores.
    connect(btnLast, &QPushButton::clicked, this, [this] { moveTo(grdStock->rowCount() - 1); });
    connect(grdStock, &QTableWidget::cellDoubleClicked, this, &TfrmWQM813T::selectItem);
}

void TfrmWQM813T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The search is reset at each show, but xStart and xStockCode are kept because the caller sets
    // them beforehand to narrow the first list.
    sSearchField.clear();
    edSearchText->clear();
    sRetnRows = 1000;
    xReturn = QStringLiteral("START");
    // The result is not used: after a failed read the dialog stays open with an empty grid, and
    // the cashier can search again or close it.
    BuildGrid();
}

bool TfrmWQM813T::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == grdStock && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // selectItem does nothing when no row is current, yet the key is still swallowed, so
            // it never reaches the dialog.
            selectItem();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Runs in a fixed order: lock the controls, gather the parameters, read, fill the grid, unlock,
// and only then report an error. Returns false when the read failed, with the grid left empty.
bool TfrmWQM813T::BuildGrid()
{
    const SysGlobals& g = Glob();
    // The casts give the list a single element type, QWidget*, without which the loop does not
    // compile. The same three widgets must be enabled again below.
    for (QWidget* w : {pnlBottom, static_cast<QWidget*>(pnlSearch), static_cast<QWidget*>(grdStock)})
        w->setEnabled(false);
    sfg_SetCursor(QStringLiteral("BUSY"));

    const bool searching = !sSearchField.trimmed().isEmpty();
    const QString start = xStart.trimmed();
    TStockDataParams p;
    p.CO = g.SessionCO;
    p.Branch = g.StockBranch;
    p.PriceCode = sfg_GetTillParam(QStringLiteral("CO"), 33);
    p.CostMethod = sfg_GetTillParam(QStringLiteral("CO"), 3);
    // At most one narrowing applies: a search beats xStart, and xStart beats xStockCode. With
    // xStart "COLA" and xStockCode "A1" only Start is sent; with xStart blank, StockCode "A1" is
    // sent; during a search neither is.
    if (!searching && !start.isEmpty())
        p.Start = start;
    if (!searching && start.isEmpty() && !xStockCode.trimmed().isEmpty())
        p.StockCode = xStockCode.trimmed();
    p.PropCode = xPropCode;
    p.EmptiesTill = xEmptiesTill;
    p.ReturnsVoucher = xReturnsVoucher;
    p.RetnRows = sRetnRows;
    if (searching) {
        p.SearchField = sSearchField;
        // The text is not blank here, because search checks it before it sets the field.
        p.SearchText = edSearchText->text();
    }
    QList<TStockDataRow> rows;
    QString error;
    const bool ok = stkproc_STK_GetStockData(p, rows, error);

    // A failed read clears the grid, so no item from the previous list can be chosen. The loop
    // tests ok as well and fills nothing in that case.
    grdStock->setRowCount(ok ? int(rows.size()) : 0);
    for (int r = 0; ok && r < rows.size(); ++r) {
        const TStockDataRow& row = rows[r];
        auto cell = [&](int column, const QString& value, bool right = false) {
            auto* item = new QTableWidgetItem(value);
            if (right)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grdStock->setItem(r, column, item);
        };
        // Costs and selling prices are each shown with their own decimals. A stored 0 gives 2, so
        // 12.5 shows two decimals; a stored 3 gives 3; a stored 12 is cut to 9.
        const int costDecimals = decimalsOf(row.CostDecimal);
        const int sellDecimals = decimalsOf(row.SellDecimal);
        cell(StockCode, row.StockCode);
        cell(LinkCode, row.LinkCode);
        cell(Description1, row.Description1);
        cell(PriceExcl, ssp_GroupedNumber(row.Excl, sellDecimals), true);
        cell(PriceIncl, ssp_GroupedNumber(row.Incl, sellDecimals), true);
        cell(Barcode, row.Barcode);
        // Holds the stored figure and not the one used for formatting, so an item stored with 0
        // shows 0 here although its costs are formatted with 2.
        cell(CostDecimal, QString::number(row.CostDecimal), true);
        cell(RecID, QString::number(row.RecID));
        cell(StockType, row.StockType);
        cell(CostExcl, ssp_GroupedNumber(row.CostExcl, costDecimals), true);
        cell(CostIncl, ssp_GroupedNumber(row.CostIncl, costDecimals), true);
        cell(SellDecimal, QString::number(row.SellDecimal), true);
    }
    // Makes ENTER and Select Item work at once on the first row. On an empty list the current row
    // stays -1.
    if (grdStock->rowCount() > 0)
        grdStock->setCurrentCell(0, StockCode);
    lblNothingFound->setText(ssp_NothingFoundText(searching ? edSearchText->text() : start));
    // Shown only when the read worked and found nothing; a failed read has its own message below.
    lblNothingFound->setVisible(ok && rows.isEmpty());

    for (QWidget* w : {pnlBottom, static_cast<QWidget*>(pnlSearch), static_cast<QWidget*>(grdStock)})
        w->setEnabled(true);
    sfg_SetCursor(QStringLiteral("RESET"));
    // A disabled widget cannot hold the focus, so this has to come after the grid is enabled
    // again.
    grdStock->setFocus();
    // Reported last, so the message appears with the normal cursor and working controls behind it.
    if (!ok) {
        sfg_ShowSystemError(QStringLiteral("813T-001"),
                            QStringLiteral("SQL Error executing stored proc \"stkproc_STK_GetStockData\":\r") + error,
                            kUnit, QStringLiteral("BuildGrid"));
        return false;
    }
    return true;
}

// Blank text leaves the panel open and the list untouched. Otherwise the field is stored first,
// because BuildGrid takes it from sSearchField and not from an argument.
void TfrmWQM813T::search(const QString& field)
{
    if (edSearchText->text().trimmed().isEmpty())
        return;
    sSearchField = field;
    pnlSearch->hide();
    BuildGrid();
}

// Clears the search and both of the caller's narrowings, since BuildGrid would apply any that
// remained. xPropCode, xEmptiesTill and xReturnsVoucher still restrict the list.
void TfrmWQM813T::restoreGrid()
{
    sSearchField.clear();
    edSearchText->clear();
    xStart.clear();
    xStockCode.clear();
    BuildGrid();
}

void TfrmWQM813T::moveTo(int row)
{
    // Out-of-range rows are ignored, not clamped. With 5 rows, Down on row 4 asks for 5 and stays
    // put; with no current row (-1), Down goes to row 0 and Up asks for -2 and does nothing.
    if (row < 0 || row >= grdStock->rowCount())
        return;
    grdStock->setCurrentCell(row, StockCode);
    grdStock->scrollToItem(grdStock->item(row, StockCode));
    // The scroll button took the focus when it was pressed; giving it back to the grid lets ENTER
    // select the row.
    grdStock->setFocus();
}

void TfrmWQM813T::selectItem()
{
    const int row = grdStock->currentRow();
    // With no current row the dialog stays open and the x fields are unchanged.
    if (row < 0)
        return;
    auto text = [&](int column) {
        const QTableWidgetItem* item = grdStock->item(row, column);
        return item ? item->text() : QString();
    };
    // The grid is the only source for the choice: the record number was written as text by
    // BuildGrid and is turned back here. A missing cell reads as empty text, which gives 0.
    xRecID = text(RecID).toInt();
    xStockCode = text(StockCode);
    xLinkCode = text(LinkCode);
    xDescription1 = text(Description1);
    xReturn = QStringLiteral("OK");
    accept();
}

// The Close button, Escape and the window's own close box all end here. The item fields are not
// cleared, and xStockCode may still hold the caller's input, so xReturn has to be checked before
// they are used.
void TfrmWQM813T::reject()
{
    xReturn = QStringLiteral("CANCEL");
    QDialog::reject();
}

} // namespace till
