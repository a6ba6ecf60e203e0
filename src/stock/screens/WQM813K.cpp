// The stock item picker, keyboard layout: select a stock item.
#include "stock/screens/WQM813K.h"

#include "core/SysDialogs.h"
#include "core/screens/TillEditKit.h"
#include "platform/ui/ModalHost.h"
#include "stock/NumberText.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {

// Lets the cashier pick one stock item by keyboard and hands it back through the public x fields.
// Each show resets those results and loads the list through BuildGrid, which the search panel and
// Restore Grid also use to reload it. Whether the search panel is hidden is shared state: Select
// and Exit act on the panel first while it is open, and on the dialog only when it is closed. The
// caller tells the outcomes apart by xReturn, which is START from the show until a choice or a
// cancel changes it.
const QString kUnit = QStringLiteral("WQM813K");

QString searchCaption(TPickerSearch search)
{
    switch (search) {
    case TPickerSearch::StockCode:
        return QStringLiteral("Stock Code");
    case TPickerSearch::Description:
        return QStringLiteral("Description");
    case TPickerSearch::Barcode:
        return QStringLiteral("Barcode");
    case TPickerSearch::None:
        break;
    }
    return QString();
}

// An empty key sequence leaves the button without a shortcut, and an empty picture leaves it
// without a key picture, so callers pass blanks for what does not apply.
QPushButton* button(const QString& name, const QString& caption, const QKeySequence& key, const QString& picture,
                    QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setMinimumSize(140, 40);
    if (!key.isEmpty())
        b->setShortcut(key);
    if (!picture.isEmpty())
        ui::setKeyPicture(b, picture);
    return b;
}

} // namespace

TfrmWQM813K::TfrmWQM813K(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM813K"));
    setWindowTitle(QStringLiteral("Select a Stock Item"));
    setModal(true);
    resize(1000, 620);

    grdStock = new QTableWidget(0, ColumnCount, this);
    grdStock->setObjectName(QStringLiteral("grdStock"));
    // Labels are placed by position and must follow the order of the Column enum, whose last
    // entry, ColumnCount, sizes the grid at seven columns.
    grdStock->setHorizontalHeaderLabels({QStringLiteral("Stock Code"), QStringLiteral("Link Code"),
                                         QStringLiteral("Description #1"), QStringLiteral("Price Excl."),
                                         QStringLiteral("Price Incl."), QStringLiteral("Barcode"),
                                         QStringLiteral("RecID")});
    // Hidden from the cashier but still filled, because selectClick reads the record number back
    // from this column.
    grdStock->setColumnHidden(RecID, true);
    grdStock->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdStock->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdStock->setSelectionMode(QAbstractItemView::SingleSelection);
    grdStock->horizontalHeader()->setSectionResizeMode(Description1, QHeaderView::Stretch);
    grdStock->verticalHeader()->hide();
    // The grid receives key presses before the dialog does, so ENTER has to be caught on the grid
    // itself; see eventFilter.
    grdStock->installEventFilter(this);

    grpOptions = new QGroupBox(QStringLiteral("Options"), this);
    grpOptions->setObjectName(QStringLiteral("grpOptions"));
    btnSelect = button(QStringLiteral("btnSelect"), QStringLiteral("Select"), {}, QStringLiteral("ENTER"), grpOptions);
    // As a button shortcut, Escape reaches exitClick ahead of QDialog's own Escape handling. That
    // lets it close an open search panel first instead of leaving the dialog at once.
    btnExit = button(QStringLiteral("btnExit"), QStringLiteral("Exit"), QKeySequence(Qt::Key_Escape),
                     QStringLiteral("ESC"), grpOptions);
    auto* options = new QVBoxLayout(grpOptions);
    options->addWidget(btnSelect);
    options->addWidget(btnExit);

    grpSearch = new QGroupBox(QStringLiteral("Search"), this);
    grpSearch->setObjectName(QStringLiteral("grpSearch"));
    btnStockCode = button(QStringLiteral("btnStockCode"), QStringLiteral("Stock Code"), QKeySequence(Qt::Key_F2),
                          QStringLiteral("F2"), grpSearch);
    btnDescription = button(QStringLiteral("btnDescription"), QStringLiteral("Description"), QKeySequence(Qt::Key_F3),
                            QStringLiteral("F3"), grpSearch);
    btnBarcode = button(QStringLiteral("btnBarcode"), QStringLiteral("Barcode"), QKeySequence(Qt::Key_F4),
                        QStringLiteral("F4"), grpSearch);
    btnRestoreGrid = button(QStringLiteral("btnRestoreGrid"), QStringLiteral("Restore Grid"),
                            QKeySequence(Qt::CTRL | Qt::Key_R), QString(), grpSearch);
    auto* searches = new QVBoxLayout(grpSearch);
    for (QPushButton* b : {btnStockCode, btnDescription, btnBarcode, btnRestoreGrid})
        searches->addWidget(b);

    pnlSearch = new QGroupBox(this);
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    lblSearchText = new QLabel(pnlSearch);
    lblSearchText->setObjectName(QStringLiteral("lblSearchText"));
    edSearchText = new QLineEdit(pnlSearch);
    edSearchText->setObjectName(QStringLiteral("edSearchText"));
    // setValidator does not take ownership, so the validator is given the edit box as parent and
    // is freed with it.
    edSearchText->setValidator(new UpperCaseValidator(edSearchText));
    btnSearch = button(QStringLiteral("btnSearch"), QStringLiteral("Search"), {}, QString(), pnlSearch);
    btnCancel = button(QStringLiteral("btnCancel"), QStringLiteral("Cancel"), {}, QString(), pnlSearch);
    auto* searchRow = new QHBoxLayout(pnlSearch);
    searchRow->addWidget(lblSearchText);
    searchRow->addWidget(edSearchText, 1);
    searchRow->addWidget(btnSearch);
    searchRow->addWidget(btnCancel);
    pnlSearch->hide();

    auto* bar = new QVBoxLayout;
    bar->addWidget(grpOptions);
    bar->addWidget(grpSearch);
    bar->addStretch();
    lblNothingFound = new QLabel(this);
    lblNothingFound->setObjectName(QStringLiteral("lblNothingFound"));
    lblNothingFound->hide();
    auto* right = new QVBoxLayout;
    right->addWidget(pnlSearch);
    right->addWidget(lblNothingFound);
    right->addWidget(grdStock, 1);
    auto* outer = new QHBoxLayout(this);
    outer->addLayout(bar);
    outer->addLayout(right, 1);
    sfg_NoDefaultButtons(this);

    connect(btnSelect, &QPushButton::clicked, this, &TfrmWQM813K::selectClick);
    connect(btnExit, &QPushButton::clicked, this, &TfrmWQM813K::exitClick);
    connect(btnStockCode, &QPushButton::clicked, this, [this] { showSearch(TPickerSearch::StockCode); });
    connect(btnDescription, &QPushButton::clicked, this, [this] { showSearch(TPickerSearch::Description); });
    connect(btnBarcode, &QPushButton::clicked, this, [this] { showSearch(TPickerSearch::Barcode); });
    // The lambda drops the clicked signal's bool, which does not fit BuildGrid's parameters, and
    // lets the defaults apply: no search and no text, so xStart filters the list again.
    connect(btnRestoreGrid, &QPushButton::clicked, this, [this] { BuildGrid(); });
    connect(btnSearch, &QPushButton::clicked, this, &TfrmWQM813K::searchClick);
    connect(btnCancel, &QPushButton::clicked, pnlSearch, &QWidget::hide);
    // ENTER on a blank box does nothing and keeps the panel open, whereas the Search button on a
    // blank box closes it.
    connect(edSearchText, &QLineEdit::returnPressed, this, [this] {
        if (!edSearchText->text().trimmed().isEmpty())
            searchClick();
    });
    connect(grdStock, &QTableWidget::cellDoubleClicked, this, &TfrmWQM813K::selectClick);
}

void TfrmWQM813K::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Results of an earlier show are wiped before loading, so a caller cannot mistake an old item
    // for a new choice.
    xRecID = 0;
    xStockCode.clear();
    xLinkCode.clear();
    xDescription1.clear();
    xReturn = QStringLiteral("START");
    // xStart itself is changed, so Restore Grid and the nothing-found text later see an empty
    // filter too.
    if (xStart.trimmed() == QLatin1String("?"))
        xStart.clear();
    // The close is queued because this runs while the dialog is still being shown, before exec has
    // a loop that done could end. It calls done and not reject, so xReturn stays START instead of
    // becoming CANCEL.
    if (!BuildGrid())
        QMetaObject::invokeMethod(
            this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
}

bool TfrmWQM813K::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == grdStock && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // ENTER is Select, an empty list's too (it closes without a choice, as the button does).
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Returning true afterwards swallows the key, so neither the grid nor the dialog acts
            // on the same press again.
            selectClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

bool TfrmWQM813K::BuildGrid(TPickerSearch search, const QString& text)
{
    QList<TPickerRow> rows;
    QString error;
    const bool ok = ssp_ReadKeyboardPicker(xStart, xEmptiesTill, search, text, rows, error);
    // Old rows go before the result is checked, so after a failed read no stale item can be
    // selected.
    grdStock->setRowCount(0);
    if (!ok) {
        sfg_ShowSystemError(QStringLiteral("813K-001"), QStringLiteral("SQL Error Reading STKMASTER\r") + error, kUnit,
                            QStringLiteral("BuildGrid"));
        return false;
    }
    m_search = search;
    grdStock->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const TPickerRow& row = rows[r];
        auto cell = [&](int column, const QString& value, bool right = false) {
            auto* item = new QTableWidgetItem(value);
            if (right)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The grid takes ownership of the item and frees it when the row is removed or the
            // cell is replaced.
            grdStock->setItem(r, column, item);
        };
        cell(StockCode, row.StockCode);
        cell(LinkCode, row.LinkCode);
        cell(Description1, row.Description1);
        cell(PriceExcl, ssp_GroupedNumber(row.Excl), true);
        cell(PriceIncl, ssp_GroupedNumber(row.Incl), true);
        cell(Barcode, row.Barcode);
        cell(RecID, QString::number(row.RecID));
    }
    // With the first row current, ENTER takes it straight away. With no rows the current row stays
    // -1, which selectClick treats as no choice.
    if (!rows.isEmpty())
        grdStock->setCurrentCell(0, StockCode);
    // The message names what narrowed the list: the typed text for a search, otherwise the xStart
    // filter.
    lblNothingFound->setText(ssp_NothingFoundText(search == TPickerSearch::None ? xStart : text));
    lblNothingFound->setVisible(rows.isEmpty());
    // Focus must return to the grid, as eventFilter sees ENTER only there.
    grdStock->setFocus();
    return true;
}

// The typed text is kept when the field changes: F2, "ABC", then F3 and ENTER looks for ABC in the
// description.
void TfrmWQM813K::showSearch(TPickerSearch search)
{
    m_search = search;
    lblSearchText->setText(searchCaption(search));
    pnlSearch->show();
    edSearchText->setFocus();
}

void TfrmWQM813K::searchClick()
{
    const QString text = edSearchText->text().trimmed();
    pnlSearch->hide();
    // A blank search closes the panel and leaves the list as it was, without another read.
    if (text.isEmpty())
        return;
    BuildGrid(m_search, text);
}

// Serves the button, ENTER on the grid and a double click. While the search panel is open, all
// three run the search instead of choosing a row.
void TfrmWQM813K::selectClick()
{
    if (!pnlSearch->isHidden()) {
        searchClick();
        return;
    }
    const int row = grdStock->currentRow();
    if (row < 0) {
        xRecID = 0;
        xStockCode.clear();
        xLinkCode.clear();
        xDescription1.clear();
        // done bypasses the reject override, so xReturn keeps START and the caller can tell an
        // empty list from a cancel.
        done(QDialog::Rejected);
        return;
    }
    auto text = [&](int column) {
        const QTableWidgetItem* item = grdStock->item(row, column);
        return item ? item->text() : QString();
    };
    xRecID = text(RecID).toInt();
    xStockCode = text(StockCode);
    xLinkCode = text(LinkCode);
    xDescription1 = text(Description1);
    // Set before accept, since the caller reads it as soon as the dialog has closed.
    xReturn = QStringLiteral("OK");
    accept();
}

// Steps back one level at a time: with the panel open the first Escape hides it and the second
// leaves the dialog.
void TfrmWQM813K::exitClick()
{
    if (!pnlSearch->isHidden()) {
        pnlSearch->hide();
        return;
    }
    reject();
}

// Closing the window from its title bar also arrives here through QDialog, so that counts as
// CANCEL as well.
void TfrmWQM813K::reject()
{
    xReturn = QStringLiteral("CANCEL");
    QDialog::reject();
}

} // namespace till
