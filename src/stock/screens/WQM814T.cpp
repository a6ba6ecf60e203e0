// The child item picker: the sellable sizes of a parent item.
#include "stock/screens/WQM814T.h"

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/screens/TillEditKit.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {
const QString kForm = QStringLiteral("WQM814T");
// The order here must match the header labels set in the constructor, because the cells are
// addressed by these values. ColumnCount stays last, since it sizes the table and bounds the loop
// that fills the blank row.
enum Column { LinkCode, Description, SellExcl, SellIncl, Units, Barcode, RecID, ColumnCount };
} // namespace

TfrmWQM814T::TfrmWQM814T(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Browse Child Items"));
    setModal(true);
    resize(900, 520);
    auto* outer = new QVBoxLayout(this);

    auto* form = new QFormLayout;
    edParentCode = new QLineEdit(this);
    edParentCode->setObjectName(QStringLiteral("edParentCode"));
    edParentCode->setReadOnly(true);
    edParentDesc = new QLineEdit(this);
    edParentDesc->setObjectName(QStringLiteral("edParentDesc"));
    edParentDesc->setReadOnly(true);
    form->addRow(QStringLiteral("Parent Code"), edParentCode);
    form->addRow(QStringLiteral("Description"), edParentDesc);
    outer->addLayout(form);

    grdChildren = new QTableWidget(1, ColumnCount, this);
    grdChildren->setObjectName(QStringLiteral("grdChildren"));
    grdChildren->setHorizontalHeaderLabels(
        {QStringLiteral("Link Code"), QStringLiteral("Description #1"), QStringLiteral("Sell.Excl"),
         QStringLiteral("Sell.Incl"), QStringLiteral("Units"), QStringLiteral("Barcode"), QStringLiteral("RecID")});
    grdChildren->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdChildren->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdChildren->setSelectionMode(QAbstractItemView::SingleSelection);
    grdChildren->horizontalHeader()->setSectionResizeMode(Description, QHeaderView::Stretch);
    grdChildren->verticalHeader()->hide();
    // The table receives its own key presses, so Enter is caught through this filter and reaches
    // selectItem() from there.
    grdChildren->installEventFilter(this);
    outer->addWidget(grdChildren, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSelect = new QPushButton(QStringLiteral("SELECT ITEM"), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnClose = new QPushButton(QStringLiteral("CLOSE"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton* b : {btnSelect, btnClose}) {
        b->setMinimumSize(140, 48);
        buttons->addWidget(b);
    }
    ui::setKeyPicture(btnSelect, QStringLiteral("ENTER"));
    ui::setKeyPicture(btnClose, QStringLiteral("ESC"));
    outer->addLayout(buttons);

    m_status = new ui::TillStatusBar(this);
    m_status->setObjectName(QStringLiteral("StatusBar"));
    m_status->addPanel(kForm, 80);
    m_status->addPanel();
    outer->addWidget(m_status);
    sfg_NoDefaultButtons(this);

    connect(btnSelect, &QPushButton::clicked, this, &TfrmWQM814T::selectItem);
    connect(btnClose, &QPushButton::clicked, this, &TfrmWQM814T::reject);
    // The lambda drops the row and column the signal carries. selectItem() reads the table's
    // current row instead, the same source the button and the Enter key use.
    connect(grdChildren, &QTableWidget::cellDoubleClicked, this, [this] { selectItem(); });
}

// Returning true consumes Return and the keypad's Enter, so the table does not handle them as
// well. Other keys, Esc among them, go on through the base class.
bool TfrmWQM814T::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grdChildren && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            selectItem();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The caller must set xParentCode and xParentDesc1 before the dialog is shown, because the query
// runs here and not in the constructor. Each show reads the list again.
void TfrmWQM814T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    edParentCode->setText(xParentCode);
    edParentDesc->setText(xParentDesc1);
    QString error;
    if (!BuildGrid(error)) {
        sfg_ShowSystemError(QStringLiteral("814T-001"), QStringLiteral("Failed load grid. Reason: ") + error,
                            QStringLiteral("WQM814T"), QStringLiteral("FormShow"));
        // The reject is queued because the dialog is still being shown. Under exec() the dialog's
        // own event loop has not started yet, so a direct call would have no loop to end.
        QMetaObject::invokeMethod(this, &TfrmWQM814T::reject, Qt::QueuedConnection);
        return;
    }
    // A parent without a priced child has nothing to offer.
    if (!sFoundData) {
        QMetaObject::invokeMethod(this, &TfrmWQM814T::reject, Qt::QueuedConnection);
        return;
    }
    // A current row from the start lets Enter choose the first child without an arrow key first.
    grdChildren->setCurrentCell(0, LinkCode);
    grdChildren->setFocus();
}

// Returns false only when the query fails, with the reason in error. An empty result returns true
// and leaves sFoundData false, so the caller must look at both.
bool TfrmWQM814T::BuildGrid(QString& error)
{
    const SysGlobals& g = Glob();
    sFoundData = false;
    // The table restarts with one blank row, which the first record overwrites. Three records
    // therefore fill row 0 and then insert rows 1 and 2.
    grdChildren->setRowCount(1);
    for (int c = 0; c < ColumnCount; ++c)
        grdChildren->setItem(0, c, new QTableWidgetItem);

    // The inner join drops children without a price under the branch's price code, and a child
    // with two such price rows is listed twice. The values bind by position: price code, CO,
    // branch, parent code, then the excluded stock type.
    TillQuery q(
        QStringLiteral("SELECT T0.RecID, T0.StockCode, T0.LinkCode, T0.Description1, T0.Units, T0.Barcode, "
                       "T1.Excl, T1.Incl FROM STKMaster T0 INNER JOIN STKPrice T1 ON T1.CO = T0.CO "
                       "AND T1.Branch = T0.Branch AND T1.StockCode = T0.StockCode AND T1.LinkCode = T0.LinkCode "
                       "AND T1.PriceCode = ? WHERE T0.CO = ? AND T0.Branch = ? AND T0.StockCode = ? "
                       "AND T0.StockType <> ? ORDER BY T0.RecID, T1.RecID"),
        {sfg_GetTillParam(QStringLiteral("BRANCH"), 6), g.SessionCO, g.StockBranch, xParentCode, QStringLiteral("P")});
    if (!q.open()) {
        error = QStringLiteral("[WQM814T.BuildGrid] SQL Error reading object \"STKMaster\". Reason: %1").arg(q.error());
        return false;
    }
    int row = 0;
    while (q.next()) {
        // sFoundData is still false for the first record, so only later records add a row.
        if (sFoundData) {
            row = grdChildren->rowCount();
            grdChildren->insertRow(row);
        }
        sFoundData = true;
        // row is captured by reference, so each call writes to the record's own row. The table
        // takes ownership of the item and deletes the blank one it replaces.
        auto cell = [&](int column, const QString& text, bool right = false) {
            auto* item = new QTableWidgetItem(text);
            if (right)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grdChildren->setItem(row, column, item);
        };
        cell(LinkCode, q.str(QStringLiteral("LinkCode")));
        cell(Description, q.str(QStringLiteral("Description1")));
        cell(SellExcl, QString::asprintf("%.2f", q.toDbl(QStringLiteral("Excl"))), true);
        cell(SellIncl, QString::asprintf("%.2f", q.toDbl(QStringLiteral("Incl"))), true);
        cell(Units, QString::number(q.toInt(QStringLiteral("Units"))));
        cell(Barcode, q.str(QStringLiteral("Barcode")));
        cell(RecID, QString::number(q.toInt64(QStringLiteral("RecID"))));
    }
    return true;
}

// The choice is read back from the cell texts. With no current row, or a blank RecID cell that
// converts to 0, nothing happens and the dialog stays open.
void TfrmWQM814T::selectItem()
{
    const int row = grdChildren->currentRow();
    if (row < 0)
        return;
    const QTableWidgetItem* cell = grdChildren->item(row, RecID);
    const int recId = cell ? cell->text().toInt() : 0;
    if (recId == 0)
        return;
    xRecID = recId;
    // Every listed child carries the parent's stock code, because the query filters on it, so the
    // parent code is handed out and xRecID tells which child was chosen.
    xStockCode = xParentCode;
    if (const QTableWidgetItem* d = grdChildren->item(row, Description))
        xDescription1 = d->text();
    accept();
}

} // namespace till
