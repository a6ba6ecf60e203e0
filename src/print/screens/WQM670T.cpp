// The scale price download screen: scale items written to the scale price file.
#include "print/screens/WQM670T.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/DebtorReads.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"
#include "platform/ui/TillStatusBar.h"
#include "print/SysSTKScaleCodes.h"
#include "stock/FindItem.h"
#include "stock/screens/WQM813K.h"
#include "stock/screens/WQM813T.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {
// Gathers weighable stock items into one grid and turns the grid's rows into the scale price file.
// Rows come from two bulk queries, both run through extract, or from one item at a time through
// addItem, and all of them end in addRow, which fixes the column order. The download reads the
// cells back as text by column number, so the grid is the only store between gathering and
// writing, and a line deleted there is left out of the file. Messages and progress go to the
// status bar's panels, and the price code comes from the same till parameter on each route.
const QString kUnit = QStringLiteral("WQM670T");
const char* const kTitles[] = {"Stock Code", "Description", "Sell Excl.",   "Sell Incl.", "Price Date", "Dept.Code",
                               "Dept.Name",  "Weighted",    "Sell.By.Days", "Range",      "ScaleType",  "SellbyDays"};
// These are positions in StatusBar1, in the order the constructor adds the panels: 0 holds the
// unit name, 1 the messages and 2 the percentage. Adding a panel before them shifts both
// constants.
constexpr int kMessagePanel = 1;
constexpr int kProgressPanel = 2;

// Finds the items through their audit entries but takes the prices from the current STKPrice row.
// Both date limits are inclusive. DISTINCT folds repeated audit entries of one date into one row,
// while an item audited on two dates comes out twice. The placeholders take company, branch, from
// date, to date and price code, in that order.
const QString kChangesSql = QStringLiteral(
    "SELECT DISTINCT T0.StockCode, T0.LinkCode, T0.DTODate, T2.Description1, T2.DeptCode, T2.Status, T2.ScaleItem, "
    "T2.ScaleType, "
    "T2.SellByDays, T1.Excl, T1.Incl, T1.FromDate, T1.ToDate, T1.DTODate AS PriceDate "
    "FROM SYSAudit T0 JOIN STKPrice T1 ON T1.CO = T0.CO AND T1.Branch = T0.Branch AND T1.StockCode = T0.StockCode "
    "AND T1.LinkCode = T0.LinkCode JOIN STKMaster T2 ON T2.CO = T0.CO AND T2.Branch = T0.Branch AND T2.StockCode = "
    "T0.StockCode "
    "AND T2.LinkCode = T0.LinkCode WHERE T0.CO = ? AND T0.Branch = ? AND T0.ModCode = 'STK' "
    "AND T0.FormCode IN ('STKSPA', 'STKSPU', 'STKPRC') AND T0.DTODate >= ? AND T0.DTODate <= ? AND T2.ScaleItem = 'Y' "
    "AND T1.PriceCode = ? ORDER BY T0.DTODate DESC");
// Needs only three values: company, branch and price code. It has no DTODate column, so extract
// shows ToDate in the Price Date column for these rows.
const QString kAllSql = QStringLiteral(
    "SELECT T0.StockCode, T0.Description1, T0.DeptCode, T0.ScaleType, T0.SellByDays, T1.Excl, T1.Incl, T1.ToDate "
    "FROM STKMaster T0 JOIN STKPrice T1 ON T1.CO = T0.CO AND T1.Branch = T0.Branch AND T1.StockCode = T0.StockCode "
    "AND T1.LinkCode = T0.LinkCode WHERE T0.CO = ? AND T0.Branch = ? AND T0.ScaleItem = 'Y' AND T1.PriceCode = ? "
    "ORDER BY T0.StockCode");

// Two decimals are what the file gets too, because the download parses this text back: 12.345 in
// the database does not survive the trip through the grid.
QString amount(double v) { return QString::number(v, 'f', 2); }
} // namespace

TfrmWQM670T::TfrmWQM670T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM670T"));
    setWindowTitle(QStringLiteral("Scale Price : CSV Download Utility"));
    resize(1000, 600);
    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    const bool keys = ui::isKeyboardLayout();
    // Buttons refuse the focus so that a click leaves the cursor in the field being scanned into.
    // The key pictures appear only in the keyboard layout.
    auto button = [&](QBoxLayout* box, const char* name, const QString& caption, const QString& key, auto slot) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setFocusPolicy(Qt::NoFocus);
        if (keys)
            ui::setKeyPicture(b, key);
        connect(b, &QPushButton::clicked, this, slot);
        box->addWidget(b);
        return b;
    };
    top->addWidget(new QLabel(QStringLiteral("From / To Date"), this));
    edFromDate = new QLineEdit(sfg_DateString(-7), this);
    edFromDate->setObjectName(QStringLiteral("edFromDate"));
    edToDate = new QLineEdit(sfg_DateString(0), this);
    edToDate->setObjectName(QStringLiteral("edToDate"));
    top->addWidget(edFromDate);
    top->addWidget(edToDate);
    button(top, "btnExtractChanges", QStringLiteral("Extract Scale Item Price Changes by Date"), QStringLiteral("F5"),
           [this] { btnExtractChangesClick(); });
    button(top, "btnExtractAll", QStringLiteral("Extract ALL Scale Items"), QStringLiteral("F7"),
           [this] { btnExtractAllClick(); });
    root->addLayout(top);
    auto* scan = new QHBoxLayout;
    scan->addWidget(new QLabel(QStringLiteral("Stock Code"), this));
    edCode = new QLineEdit(this);
    edCode->setObjectName(QStringLiteral("edCode"));
    // The fields see a key before the dialog does, and a line edit uses up Delete itself, so
    // keyPressEvent alone would not get it. The filter looks at the keys first.
    for (QLineEdit* field : {edCode, edFromDate, edToDate})
        field->installEventFilter(this);
    scan->addWidget(edCode);
    button(scan, "btnSearch", QStringLiteral("?"), QStringLiteral("?"), [this] { btnSearchClick(); });
    button(scan, "btnGo", QStringLiteral("GO"), QStringLiteral("ENTER"), [this] { btnGoClick(); });
    lblCount = new QLabel(QStringLiteral("Extracting : 0/0"), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    scan->addWidget(lblCount);
    scan->addStretch();
    root->addLayout(scan);
    grdItems = new QTableWidget(0, int(std::size(kTitles)), this);
    grdItems->setObjectName(QStringLiteral("grdItems"));
    QStringList titles;
    for (const char* t : kTitles)
        titles << QLatin1String(t);
    grdItems->setHorizontalHeaderLabels(titles);
    grdItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdItems->verticalHeader()->hide();
    root->addWidget(grdItems, 1);
    auto* bottom = new QHBoxLayout;
    button(bottom, "btnDeleteLine", QStringLiteral("DELETE LINE"), QStringLiteral("DEL"),
           [this] { btnDeleteLineClick(); });
    button(bottom, "btnDownload", QStringLiteral("DOWNLOAD TO SCALE"), QStringLiteral("F10"),
           [this] { btnDownloadClick(); });
    button(bottom, "btnClose", QStringLiteral("CLOSE"), QStringLiteral("ESC"), [this] { btnCloseClick(); });
    bottom->addStretch();
    root->addLayout(bottom);
    StatusBar1 = new ui::TillStatusBar(this);
    StatusBar1->addPanel(kUnit, 60);
    StatusBar1->addPanel(QString(), -1);
    StatusBar1->setOwnerDrawn(1, true);
    StatusBar1->addPanel(QString(), 120);
    root->addWidget(StatusBar1);
}

// Reads the text from the shared globals, entry 0, and not from StatusBar1.
QString TfrmWQM670T::statusText() const { return Glob().StatusPanelTexts[0].Text; }

// Puts cell n into column n at the end of the grid, so a caller's list must follow the order of
// kTitles. Both callers pass twelve cells; a shorter list would leave columns without an item.
void TfrmWQM670T::addRow(const QStringList& cells)
{
    const int row = grdItems->rowCount();
    grdItems->insertRow(row);
    for (int c = 0; c < cells.size(); ++c)
        grdItems->setItem(row, c, new QTableWidgetItem(cells[c]));
}

// Runs either query and appends its rows to whatever the grid already holds; nothing is cleared or
// compared, so extracting twice lists the items twice. False means the query failed and the error
// dialog was shown. An empty result counts as success and leaves its message standing in the
// status bar.
bool TfrmWQM670T::extract(const QString& sql, bool changes)
{
    const SysGlobals& g = Glob();
    const QString priceCode = sfg_GetTillParam(QStringLiteral("BRANCH"), 6);
    sfg_StatusBarMessage(QStringLiteral("Info"),
                         changes ? QStringLiteral("Reading Items.....") : QStringLiteral("Reading Items..."),
                         StatusBar1, kMessagePanel);
    // The values are bound by position, so each list must match its statement: five for the
    // changes, three for all items.
    TillQuery q = changes
                      ? TillQuery(sql, {g.SessionCO, g.StockBranch, edFromDate->text(), edToDate->text(), priceCode})
                      : TillQuery(sql, {g.SessionCO, g.StockBranch, priceCode});
    if (!q.open()) {
        sfg_StatusBarReset(StatusBar1, kMessagePanel);
        if (changes)
            sfg_ShowSystemError(QStringLiteral("670T-003"),
                                QStringLiteral("SQL Error reading object \"STKMaster\". Reason: ") + q.error(), kUnit,
                                QStringLiteral("Get_StockCode"));
        else
            sfg_ShowSystemError(QStringLiteral("670T-004"),
                                QStringLiteral("SQL Error on Table: STKMaster :-\r") + q.error(), kUnit,
                                QStringLiteral("btnExtractPRCClick"));
        return false;
    }
    // The records are read to the end first because the progress display needs the total before
    // the first row is added.
    QList<QSqlRecord> rows;
    while (q.next())
        rows << q.record();
    // Leaving here also keeps the percentage below from dividing by zero.
    if (rows.isEmpty()) {
        sfg_StatusBarMessage(QStringLiteral("Error"), QStringLiteral("NO Data found for the selected date range"),
                             StatusBar1, kMessagePanel);
        return true;
    }
    sfg_StatusBarMessage(QStringLiteral("Info"),
                         changes ? QStringLiteral("Extracting Items....") : QStringLiteral("Extracting ALL Items..."),
                         StatusBar1, kMessagePanel);
    const int total = int(rows.size());
    int count = 0;
    for (const QSqlRecord& r : rows) {
        ++count;
        auto str = [&r](const char* c) { return r.value(QLatin1String(c)).toString(); };
        const QString type = str("ScaleType");
        // Dept.Name stays empty and Range is a single blank. ScaleType P gives "0" in the Weighted
        // column and any other type "1", which later selects the barcode prefix. SellByDays fills
        // columns 8 and 11; the download reads column 11.
        addRow({str("StockCode"), str("Description1"), amount(r.value(QStringLiteral("Excl")).toDouble()),
                amount(r.value(QStringLiteral("Incl")).toDouble()), changes ? str("DTODate") : str("ToDate"),
                str("DeptCode"), QString(), type == QLatin1String("P") ? QStringLiteral("0") : QStringLiteral("1"),
                str("SellByDays"), QStringLiteral(" "), type, str("SellByDays")});
        lblCount->setText(QStringLiteral("Extracting : ") + QString::number(count) + QLatin1Char('/') +
                          QString::number(total));
        // Whole-number division rounds down: row 1 of 3 shows 33%, row 2 shows 66%, and the last
        // row reaches 100%.
        StatusBar1->setPanelText(kProgressPanel, QString::number(count * 100 / total) + QLatin1Char('%'));
        // Lets the counter and the panel repaint during the loop. User input is held back, so no
        // key or click can start another extract, delete a row or close the screen halfway
        // through.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    sfg_StatusBarReset(StatusBar1, kMessagePanel);
    StatusBar1->setPanelText(kProgressPanel, QString());
    return true;
}

// The result can be dropped here, since extract has already told the user about a failure or an
// empty result.
void TfrmWQM670T::btnExtractChangesClick() { extract(kChangesSql, true); }
void TfrmWQM670T::btnExtractAllClick() { extract(kAllSql, false); }

// Adds one item by its record number, with the same columns as extract. False means that no row
// was added, and the callers then keep the typed code; a record that does not exist gives false
// without a dialog.
bool TfrmWQM670T::addItem(int recId)
{
    TillQuery q(QStringLiteral("SELECT * FROM STKMaster WHERE RecID = ?"), {recId});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("670T-001"),
                            QStringLiteral("SQL Error reading object \"STKMaster\". Reason: ") + q.error(), kUnit,
                            QStringLiteral("Get_StockCode"));
        return false;
    }
    if (!q.next())
        return false;
    const QString stock = q.str(QStringLiteral("StockCode")), link = q.str(QStringLiteral("LinkCode"));
    // This call has to come before SellingPrice() is read below, as that shared record is where
    // the prices are taken from. A failure leaves its reason in LastErrorText.
    if (!su_GetSellingPrice(stock, link, sfg_GetTillParam(QStringLiteral("BRANCH"), 6))) {
        sfg_ShowSystemError(QStringLiteral("670T-002"), Glob().LastErrorText, kUnit, QStringLiteral("Get_StockCode"));
        return false;
    }
    const TSellingPrice& p = SellingPrice();
    const QString type = q.str(QStringLiteral("ScaleType"));
    // The Price Date column shows the DTODate of the stock record here, not a date from the price
    // row.
    addRow({stock, q.str(QStringLiteral("Description1")), amount(p.Excl), amount(p.Incl),
            q.str(QStringLiteral("DTODate")), q.str(QStringLiteral("DeptCode")), QString(),
            type == QLatin1String("P") ? QStringLiteral("0") : QStringLiteral("1"), q.str(QStringLiteral("SellByDays")),
            QStringLiteral(" "), type, q.str(QStringLiteral("SellByDays"))});
    return true;
}

// Handles a typed or scanned code. An empty field gives a message, a lone "?" opens the search,
// and anything else is looked up and passed to addItem.
void TfrmWQM670T::btnGoClick()
{
    const QString code = edCode->text().trimmed();
    // Set before any of the exits, so the next scan lands in the field whatever happens to this
    // one.
    edCode->setFocus();
    if (code.isEmpty()) {
        sfg_StatusBarMessage(QStringLiteral("Error"), QStringLiteral("Enter or scan a stock code (? searches)."),
                             StatusBar1, kMessagePanel);
        return;
    }
    if (code == QLatin1String("?")) {
        btnSearchClick();
        return;
    }
    int recId = 0;
    if (!sfi_FindStockItem(code, recId)) {
        sfg_ShowSystemError(QStringLiteral("999-99"),
                            QStringLiteral("Error to finding stock code. Reason: ") + Glob().LastErrorText, kUnit,
                            QStringLiteral("btnAcceptClick"));
        return;
    }
    // The field is cleared only when a row was added. If the lookup succeeds but recId is still 0,
    // the code stays for the user to correct.
    if (recId > 0 && addItem(recId))
        edCode->clear();
}

// Opens the stock picker for the current layout and adds the chosen item. Both pickers take the
// same two inputs and return the same two results, so the code after the branch does not care
// which one ran.
void TfrmWQM670T::btnSearchClick()
{
    // Lowered before the picker opens and so also after a cancelled search. Adding an item does
    // not raise it again; btnCloseClick does.
    m_exitGuard = false;
    // A lone "?" is the search command and not text to look for, so the picker starts empty. Any
    // other content, such as "12", is passed on as the start text.
    const QString start = edCode->text().trimmed() == QLatin1String("?") ? QString() : edCode->text().trimmed();
    const QString priceCode = sfg_GetTillParam(QStringLiteral("BRANCH"), 6);
    QString result;
    int recId = 0;
    if (ui::isKeyboardLayout()) {
        TfrmWQM813K picker(this);
        picker.xPriceCode = priceCode;
        picker.xStart = start;
        ui::execModal(picker);
        result = picker.xReturn;
        recId = picker.xRecID;
    } else {
        TfrmWQM813T picker(this);
        picker.xPriceCode = priceCode;
        picker.xStart = start;
        ui::execModal(picker);
        result = picker.xReturn;
        recId = picker.xRecID;
    }
    // Both the OK result and a positive record number are required, so a cancelled picker leaves
    // the grid and the typed code alone.
    if (result == QLatin1String("OK") && recId > 0 && addItem(recId))
        edCode->clear();
    edCode->setFocus();
}

void TfrmWQM670T::btnDeleteLineClick()
{
    const int row = grdItems->currentRow();
    // The order of the tests matters: the row is checked first, then that the cell exists, and
    // only then is its text read. Without a current row currentRow() is -1.
    if (row < 0 || !grdItems->item(row, 0) || grdItems->item(row, 0)->text().trimmed().isEmpty()) {
        sfg_StatusBarMessage(QStringLiteral("Error"), QStringLiteral("Choose a line to delete first."), StatusBar1,
                             kMessagePanel);
        return;
    }
    if (sfg_AskYesNo(QStringLiteral("Scale Item"),
                     QStringLiteral("Delete Stock Code : ") + grdItems->item(row, 0)->text()))
        grdItems->removeRow(row);
}

// Builds every line in memory first and writes the file once at the end. An error text from any
// row skips the write, so a bad row does not leave a file with only the rows before it.
void TfrmWQM670T::btnDownloadClick()
{
    // Checking the row count first is what allows item(0, 0) to be used without a null test.
    if (grdItems->rowCount() == 0 || grdItems->item(0, 0)->text().trimmed().isEmpty()) {
        sfg_StatusBarMessage(QStringLiteral("Error"),
                             QStringLiteral("There is no item to download: extract or scan the items first."),
                             StatusBar1, kMessagePanel);
        return;
    }
    if (!sfg_AskYesNo(QStringLiteral("Scale File Download"), QStringLiteral("Extract and Download Scale Prices?")))
        return;
    const SysGlobals& g = Glob();
    sfg_StatusBarMessage(QStringLiteral("Info"), QStringLiteral("Creating Output Files to Folder [1]....."), StatusBar1,
                         kMessagePanel);
    const QString layout = sfg_GetTillParam(QStringLiteral("STK"), 180);
    QStringList lines;
    QString error;
    auto cell = [this](int row, int col) {
        return grdItems->item(row, col) ? grdItems->item(row, col)->text() : QString();
    };
    for (int row = 0; row < grdItems->rowCount(); ++row) {
        TScaleRecord r;
        r.Layout = layout;
        r.PluType = cell(row, 10);
        // Weighted "0" takes till parameter 164 and any other number 165. An item of ScaleType P
        // therefore has "0" in column 7 and gets the prefix from 164.
        r.BarcodePrefix = sfg_GetTillParam(QStringLiteral("STK"), cell(row, 7).toInt() != 0 ? 165 : 164);
        r.PluCode = cell(row, 0);
        r.Description1 = cell(row, 1);
        // The second description line carries the department code from column 5.
        r.Description2 = cell(row, 5);
        r.Range = cell(row, 9);
        // Both prices in the record come from column 3, the selling price including tax; the
        // exclusive price in column 2 is for display only.
        r.Price1 = cell(row, 3).toDouble();
        r.Weighed = cell(row, 7).toInt();
        r.UnitPrice = cell(row, 3).toDouble();
        r.SellByDays = cell(row, 11).toInt();
        QString line;
        // A refused line ends the loop, and the reason in error is shown after it.
        if (!ssc_BuildScaleLine(r, line, error))
            break;
        lines << line;
        // Counts the row just finished, hence the + 1: the third of 8 rows shows 37%, and the last
        // shows 100%.
        StatusBar1->setPanelText(kProgressPanel,
                                 QString::number((row + 1) * 100 / grdItems->rowCount()) + QLatin1Char('%'));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (error.isEmpty())
        ssc_WriteScaleFile(lines, g.LogsPath, g.ScaleFileFolder, error);
    // Cleared before the error test so that the percentage disappears after a failure as well.
    StatusBar1->setPanelText(kProgressPanel, QString());
    if (!error.isEmpty()) {
        sfg_StatusBarReset(StatusBar1, kMessagePanel);
        sfg_ShowSystemError(QStringLiteral("999-99"), error, kUnit, QStringLiteral("btnDownloadClick"));
        return;
    }
    sfg_StatusBarMessage(QStringLiteral("Msg"), QStringLiteral("** File Downloaded to Selected Folder **"), StatusBar1,
                         kMessagePanel);
}

void TfrmWQM670T::btnCloseClick()
{
    // Right after a stock search the first Close only re-arms the guard.
    if (!m_exitGuard) {
        m_exitGuard = true;
        return;
    }
    reject();
}

// Escape is caught here because QDialog would otherwise reject at once and bypass the guard in
// btnCloseClick.
void TfrmWQM670T::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
        btnCloseClick();
        return;
    case Qt::Key_F5:
        btnExtractChangesClick();
        return;
    case Qt::Key_F7:
        btnExtractAllClick();
        return;
    case Qt::Key_F10:
        btnDownloadClick();
        return;
    case Qt::Key_Delete:
        btnDeleteLineClick();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // ENTER is GO wherever the keyboard is, as its picture says.
        btnGoClick();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

// Takes Enter in the code field and Delete in all three fields before the line edit handles them.
// Returning true ends the event there.
bool TfrmWQM670T::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Without the true, the line edit would pass Enter on to the dialog and keyPressEvent
        // would run GO a second time.
        if (watched == edCode && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            btnGoClick();
            return true;
        }
        // DEL, as its picture says, deletes the line; in a field with text after the cursor
        // it edits the field.
        auto* field = qobject_cast<QLineEdit*>(watched);
        // With "600" in the field, Delete removes a grid line only when the cursor is at position
        // 3 and nothing is selected; at position 1 it removes a character. An empty field has
        // cursor and length both 0, so there it acts on the grid.
        if (key == Qt::Key_Delete && field && !field->hasSelectedText() &&
            field->cursorPosition() == field->text().size()) {
            btnDeleteLineClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace till
