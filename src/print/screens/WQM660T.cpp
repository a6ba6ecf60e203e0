// The price label screen: label lines gathered and printed, and the promotion picker.
#include "print/screens/WQM660T.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/DebtorReads.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/screens/LookupCombos.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"
#include "platform/ui/TillStatusBar.h"
#include "print/SysReport.h"
#include "stock/FindItem.h"
#include "stock/screens/WQM813K.h"
#include "stock/screens/WQM813T.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace till {

using namespace labelcol;

namespace {
// Gathers label lines in a grid and prints them. Lines come from three sources: price changes
// between two dates, the items of a promotion chosen in the picker dialog, and single items
// scanned or searched for. Each source builds its line with itemLine, sets its own prices and
// dates, and hands it to addLine. From then on the grid is the sole store: printing reads the
// lines back from its cells, so edited counts and deleted rows count. The price code in
// m_priceCode is shared by price changes and single items, while promotion lines carry their own
// prices.
const QString k660 = QStringLiteral("WQM660T");
const QString k820 = QStringLiteral("WQM820T");
// Panel indexes follow the order of the addPanel calls in the constructor: 0 holds the screen
// code, 1 the messages and 2 the extract percentage. Reordering those calls means changing these
// too.
constexpr int kMessagePanel = 1;
constexpr int kProgressPanel = 2;

// The captions are set by position, so their order and number must match the labelcol columns that
// end in Count. A new column needs its caption at the same place here.
const char* const kHeaders[] = {"Prt.Count",   "Stock Code",   "Link Code",   "Description", "Sell Excl.", "Sell Incl.",
                                "Valid From",  "Valid To",     "Units",       "Pack Size",   "Barcode",    "Supp. Code",
                                "Min. Buy",    "Promo. Code",  "Promo. Desc", "Status",      "DCItem",     "Print Date",
                                "BinLocation", "Cost Code",    "Express",     "TileItem",    "SQM Box",    "Excl02",
                                "Incl02",      "Description3", "PrintCode"};

// DISTINCT works on the whole selected row, DTODate and the audit description included. An item
// changed twice on one date under the same description gives one line, but changes on two dates
// give two. The inner join drops audit rows whose item is no longer in STKMaster. The parameters
// are bound in the order company, branch, from date, to date.
const QString kChangesSql =
    QStringLiteral("SELECT DISTINCT T0.StockCode, T0.LinkCode, T0.Description1 AS AuditDesc, T0.DTODate, "
                   "T1.Description1, T1.Description3, "
                   "T1.Units, T1.Status, T1.DCItem, T1.Express, T1.TileItem, T1.PackSize, T1.Barcode, T1.SuppCode, "
                   "T1.BinLocation, T1.CostCode, "
                   "T1.SQMBox FROM SYSAudit T0 JOIN STKMaster T1 ON T1.CO = T0.CO AND T1.Branch = T0.Branch AND "
                   "T1.StockCode = T0.StockCode "
                   "AND T1.LinkCode = T0.LinkCode WHERE T0.CO = ? AND T0.Branch = ? AND T0.ModCode = 'STK' "
                   "AND T0.FormCode IN ('STKSPA', 'STKSPU', 'STKPRC') AND T0.DTODate >= ? AND T0.DTODate <= ? ORDER BY "
                   "T0.DTODate DESC");
// The header's description and dates get their own aliases because the extract reads fields by
// name and T0.* already brings in the promotion line's columns. As both joins are inner, a
// promotion line without its STKMaster item gives no label.
const QString kPromoSql = QStringLiteral(
    "SELECT T0.*, T2.Description AS PromoDescription, T2.FromDate AS PromoFrom, T2.ToDate AS PromoTo, T1.PackSize, "
    "T1.Barcode, "
    "T1.SuppCode, T1.Status, T1.DCItem, T1.BinLocation, T1.CostCode, T1.Express, T1.TileItem, T1.SQMBox, "
    "T1.Description3 "
    "FROM STKCprDet T0 JOIN STKMaster T1 ON T1.CO = T0.CO AND T1.Branch = T0.Branch AND T1.StockCode = T0.StockCode "
    "AND T1.LinkCode = T0.LinkCode JOIN STKCPRHdr T2 ON T2.CO = T0.CO AND T2.Branch = T0.Branch AND T2.CPRNo = "
    "T0.CPRNo "
    "WHERE T0.CO = ? AND T0.Branch = ? AND T0.CPRNo = ? ORDER BY T0.Description1");

// Fixed at two decimals, so 12.5 becomes "12.50" and zero becomes "0.00".
QString money(double v) { return QString::number(v, 'f', 2); }
QString val(const QSqlRecord& r, const char* c) { return r.value(QLatin1String(c)).toString(); }

// A line with the item columns every source shares.
TLabelLine itemLine(const QSqlRecord& r)
{
    // The record must carry these field names, whichever query it comes from. Sell prices, valid
    // dates, minimum buy and promotion columns stay empty here, and the caller fills those that
    // apply before addLine.
    TLabelLine l(Count);
    // One label per line to start with. This also satisfies the print count rule, which addLine
    // does not check because it fills the row with signals blocked.
    l[PrtCount] = QStringLiteral("1");
    l[StockCode] = val(r, "StockCode");
    l[LinkCode] = val(r, "LinkCode");
    l[Description] = val(r, "Description1");
    l[Units] = QString::number(r.value(QStringLiteral("Units")).toInt());
    l[PackSize] = val(r, "PackSize");
    l[Barcode] = val(r, "Barcode");
    l[SuppCode] = val(r, "SuppCode");
    l[Status] = val(r, "Status");
    l[DCItem] = val(r, "DCItem");
    l[PrintDate] = sfg_DateString(0);
    l[BinLocation] = val(r, "BinLocation");
    l[CostCode] = val(r, "CostCode");
    l[Express] = val(r, "Express");
    l[TileItem] = val(r, "TileItem");
    // Unlike the money columns this uses the default number format, so 1.50 shows as "1.5".
    l[SQMBox] = QString::number(r.value(QStringLiteral("SQMBox")).toDouble());
    l[Excl02] = money(0);
    l[Incl02] = money(0);
    l[Description3] = val(r, "Description3");
    // The link code is printed when there is one, otherwise the stock code. With stock code "A100"
    // and a link code of blanks, trimming leaves nothing and PrintCode is "A100".
    l[PrintCode] = l[LinkCode].trimmed().isEmpty() ? l[StockCode] : l[LinkCode];
    return l;
}
} // namespace

TfrmWQM660T::TfrmWQM660T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM660T"));
    setWindowTitle(QStringLiteral("Price Label Print Utility"));
    resize(1100, 650);
    auto* root = new QVBoxLayout(this);
    const bool keys = ui::isKeyboardLayout();
    // Builds a button, wires it and adds it to the given row. The buttons take no focus, so a
    // click leaves the cursor in the scan field or grid where the user was working. The key
    // picture is set only for the keyboard layout; the keys themselves are handled in
    // keyPressEvent.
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
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Print Price"), this));
    cbPriceCode = new QComboBox(this);
    cbPriceCode->setObjectName(QStringLiteral("cbPriceCode"));
    top->addWidget(cbPriceCode);
    top->addWidget(new QLabel(QStringLiteral("From / To Date"), this));
    edFromDate = new QLineEdit(this);
    edFromDate->setObjectName(QStringLiteral("edFromDate"));
    edToDate = new QLineEdit(this);
    edToDate->setObjectName(QStringLiteral("edToDate"));
    top->addWidget(edFromDate);
    top->addWidget(edToDate);
    button(top, "btnExtractChanges", QStringLiteral("Extract Price Changes"), QStringLiteral("F5"),
           [this] { btnExtractChangesClick(); });
    button(top, "btnExtractPromo", QStringLiteral("Extract Promotion"), QStringLiteral("F7"),
           [this] { btnExtractPromoClick(); });
    top->addWidget(new QLabel(QStringLiteral("Label Type"), this));
    cbLabelType = new QComboBox(this);
    cbLabelType->setObjectName(QStringLiteral("cbLabelType"));
    top->addWidget(cbLabelType);
    root->addLayout(top);
    auto* scan = new QHBoxLayout;
    scan->addWidget(new QLabel(QStringLiteral("Scan Code"), this));
    edScan = new QLineEdit(this);
    edScan->setObjectName(QStringLiteral("edScan"));
    // Lets eventFilter see ENTER before the line edit does.
    edScan->installEventFilter(this);
    scan->addWidget(edScan);
    button(scan, "btnGo", QStringLiteral("GO"), QStringLiteral("ENTER"), [this] { btnGoClick(); });
    button(scan, "btnSearch", QStringLiteral("?"), QStringLiteral("?"), [this] { btnSearchClick(); });
    button(scan, "btnClear", QString(), QStringLiteral("F4"), [this] { btnClearClick(); });
    lblProgress = new QLabel(QStringLiteral("Extracting : 0/0"), this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->hide();
    scan->addWidget(lblProgress);
    scan->addStretch();
    root->addLayout(scan);
    grdLines = new QTableWidget(0, Count, this);
    grdLines->setObjectName(QStringLiteral("grdLines"));
    QStringList headers;
    for (const char* h : kHeaders)
        headers << QLatin1String(h);
    grdLines->setHorizontalHeaderLabels(headers);
    grdLines->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdLines->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grdLines->verticalHeader()->hide();
    connect(grdLines, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Only a positive whole number stands as a print count.
        if (item->column() != PrtCount)
            return;
        // Text that is no number, zero and negative counts all fall back to "1". Setting the text
        // fires itemChanged again, but "1" passes the test, so the second call changes nothing and
        // the recursion ends there.
        bool ok = false;
        const int n = item->text().toInt(&ok);
        if (!ok || n < 1)
            item->setText(QStringLiteral("1"));
    });
    root->addWidget(grdLines, 1);
    auto* bottom = new QHBoxLayout;
    button(bottom, "btnDeleteLine", QStringLiteral("DELETE LINE"), QStringLiteral("DEL"),
           [this] { btnDeleteLineClick(); });
    button(bottom, "btnPrint", QStringLiteral("PRINT LABELS"), QStringLiteral("F10"), [this] { btnPrintClick(); });
    button(bottom, "btnClose", QStringLiteral("CLOSE"), QStringLiteral("ESC"), [this] { btnCloseClick(); });
    bottom->addStretch();
    root->addLayout(bottom);
    StatusBar1 = new ui::TillStatusBar(this);
    // The panels are added in index order, which kMessagePanel and kProgressPanel rely on.
    StatusBar1->addPanel(k660, 60);
    StatusBar1->addPanel(QString(), -1);
    StatusBar1->setOwnerDrawn(1, true);
    StatusBar1->addPanel(QString(), 120);
    root->addWidget(StatusBar1);
    edFromDate->setText(sfg_DateString(0));
    edToDate->setText(sfg_DateString(0));
    // The starting price code comes from the till parameter. Extracting price changes replaces it
    // with the code picked in cbPriceCode, and later scans and searches are priced with that one.
    // Changing the combo alone does not alter it.
    m_priceCode = sfg_GetTillParam(QStringLiteral("BRANCH"), 6);
}

void TfrmWQM660T::message(const QString& kind, const QString& text)
{
    sfg_StatusBarMessage(kind, text, StatusBar1, kMessagePanel);
}

// Fills the label type and price code combos and selects their starting entries. Returns false
// once an error has been shown, and showEvent then closes the screen.
bool TfrmWQM660T::loadCombos()
{
    const SysGlobals& g = Glob();
    TillQuery q(
        QStringLiteral(
            "SELECT Code, Description, UserFld2 FROM SYSCodeMaster WHERE CO = ? AND CodeType = 'STKLBL' ORDER BY Code"),
        {g.SessionCO});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("660T-001"),
                            QStringLiteral("SQL Error on Table: SysCodeMaster :-\r") + q.error(), k660,
                            QStringLiteral("LoadColumnCombo"));
        return false;
    }
    cbLabelType->clear();
    // Each entry carries two strings as its data: the code and UserFld2. btnPrintClick reads them
    // by position, the second as the report name, so their order must stay.
    while (q.next())
        cbLabelType->addItem(q.str(QStringLiteral("Code")) + QStringLiteral(" - ") +
                                 q.str(QStringLiteral("Description")),
                             QStringList{q.str(QStringLiteral("Code")), q.str(QStringLiteral("UserFld2"))});
    if (!sld_LoadCombo(QStringLiteral("SYSCODEMASTER"), cbPriceCode, QStringLiteral("N"), QStringLiteral("SYSPRC"),
                       QString())) {
        sfg_ShowSystemError(QStringLiteral("999-99"), g.LastErrorText, k660, QStringLiteral("FormShow"));
        return false;
    }
    if (cbPriceCode->count() > 0)
        cbPriceCode->setCurrentIndex(0);
    // The branch parameter decides the label type to start with, and the stock parameter is used
    // only when that one is blank. If no entry has the wanted code, pick stays 0 and the first
    // type is selected.
    QString wanted = sfg_GetTillParam(QStringLiteral("BRANCH"), 207).trimmed();
    if (wanted.isEmpty())
        wanted = sfg_GetTillParam(QStringLiteral("STK"), 224).trimmed();
    int pick = 0;
    for (int i = 0; i < cbLabelType->count(); ++i)
        if (cbLabelType->itemData(i).toStringList().value(0) == wanted)
            pick = i;
    if (cbLabelType->count() > 0)
        cbLabelType->setCurrentIndex(pick);
    return true;
}

void TfrmWQM660T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A dialog can be shown again after being hidden. The flag keeps the combos from being
    // reloaded, which would lose the user's choices.
    if (m_shown)
        return;
    m_shown = true;
    m_exitGuard = true;
    if (!loadCombos()) {
        // The close is queued rather than done here, because a dialog run with exec() is shown
        // before its event loop starts. The zero timer fires once events are being processed and
        // the dialog can end normally.
        QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
        return;
    }
    edFromDate->setFocus();
}

// Appends one line as a grid row. The line is expected to be complete, since nothing is looked up
// here; priceChange only tints the print count cell.
void TfrmWQM660T::addLine(const TLabelLine& line, bool priceChange)
{
    // Stops the itemChanged handler from running for each cell while the row is built. The block
    // covers the signals of the widget, not of its model, so the view still follows the new row.
    grdLines->blockSignals(true);
    const int row = grdLines->rowCount();
    grdLines->insertRow(row);
    for (int c = 0; c < Count; ++c) {
        auto* item = new QTableWidgetItem(line.value(c));
        // The print count is the one column the user may edit.
        if (c != PrtCount)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        // Prices are right aligned and the short columns centred. The range tests depend on the
        // order of the labelcol columns: one inserted between ValidFrom and PackSize, or between
        // Status and PrintDate, is centred as well.
        if (c == SellExcl || c == SellIncl || c == Excl02 || c == Incl02)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        else if (c == PrtCount || (c >= ValidFrom && c <= PackSize) || c == MinBuy || (c >= Status && c <= PrintDate) ||
                 c == Express || c == TileItem)
            item->setTextAlignment(Qt::AlignCenter);
        if (c == PrtCount && priceChange)
            item->setBackground(QColor(255, 255, 204));
        grdLines->setItem(row, c, item);
    }
    grdLines->blockSignals(false);
}

// Reads the cells back as text in row order, so the result holds the counts as the user last left
// them. A cell without an item gives an empty string, which keeps each line at Count entries.
QList<TLabelLine> TfrmWQM660T::lines() const
{
    QList<TLabelLine> out;
    for (int r = 0; r < grdLines->rowCount(); ++r) {
        TLabelLine l(Count);
        for (int c = 0; c < Count; ++c)
            l[c] = grdLines->item(r, c) ? grdLines->item(r, c)->text() : QString();
        out << l;
    }
    return out;
}

void TfrmWQM660T::btnExtractChangesClick()
{
    const SysGlobals& g = Glob();
    sfg_StatusBarReset(StatusBar1, kMessagePanel);
    // Takes the code from the combo text by cutting at the first hyphen and removing spaces, so
    // "P1 - Retail" gives "P1". This relies on codes that hold no hyphen themselves.
    m_priceCode = cbPriceCode->currentText().section(QLatin1Char('-'), 0, 0).remove(QLatin1Char(' '));
    const QString from = edFromDate->text().trimmed(), to = edToDate->text().trimmed();
    if (from.isEmpty()) {
        message(QStringLiteral("Error"), QStringLiteral("Enter the From Date"));
        edFromDate->setFocus();
        return;
    }
    if (to.isEmpty()) {
        message(QStringLiteral("Error"), QStringLiteral("Enter the To Date"));
        edToDate->setFocus();
        return;
    }
    // The dates are compared as text, here and when bound to the query. This is right only while
    // the date format sorts in date order.
    if (from > to) {
        message(QStringLiteral("Error"), QStringLiteral("From Date CANNOT be AFTER to Date"));
        edFromDate->setFocus();
        return;
    }
    TillQuery q(kChangesSql, {g.SessionCO, g.StockBranch, from, to});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("660T-002"), QStringLiteral("SQL Error on Table: SYSAudit :-\r") + q.error(),
                            k660, QStringLiteral("ExtractData"));
        return;
    }
    // All records are read before the first is priced, because the progress display needs the
    // total. The return on an empty list also keeps the percentage below from dividing by zero.
    QList<QSqlRecord> rows;
    while (q.next())
        rows << q.record();
    if (rows.isEmpty()) {
        message(QStringLiteral("Info"), QStringLiteral("No price changed between those dates: no labels extracted."));
        return;
    }
    lblProgress->show();
    message(QStringLiteral("Info"), QStringLiteral("Extracting Price Data"));
    int count = 0;
    for (const QSqlRecord& r : rows) {
        ++count;
        lblProgress->setText(QStringLiteral("Extracting : ") + QString::number(count) + QLatin1Char('/') +
                             QString::number(rows.size()));
        // Multiplying before the integer division matters: row 7 of 20 gives 700 / 20 = 35%,
        // whereas 7 / 20 on its own would be 0.
        StatusBar1->setPanelText(kProgressPanel, QString::number(count * 100 / int(rows.size())) + QLatin1Char('%'));
        // Lets the label and panel repaint during the loop. User input is held back, so a key or
        // click cannot start another extract or close the screen halfway through.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // The label shows the price this call finds for the price code, not one from the audit
        // row. A failure ends the loop, and the lines already added stay in the grid.
        if (!su_GetSellingPrice(val(r, "StockCode"), val(r, "LinkCode"), m_priceCode)) {
            sfg_ShowSystemError(QStringLiteral("660T-003"), g.LastErrorText, k660, QStringLiteral("GetStockData"));
            break;
        }
        // The successful call above leaves its result in SellingPrice(), so it has to be read
        // before the next item is priced.
        const TSellingPrice& p = SellingPrice();
        TLabelLine l = itemLine(r);
        l[SellExcl] = money(p.Excl);
        l[SellIncl] = money(p.Incl);
        l[ValidFrom] = p.FromDate;
        l[MinBuy] = QStringLiteral("0");
        // For price changes this column carries the description stored with the audit row, while
        // Description comes from the item itself.
        l[PromoDesc] = val(r, "AuditDesc");
        addLine(l, true);
    }
    StatusBar1->setPanelText(kProgressPanel, QString());
    message(QStringLiteral("Info"),
            QStringLiteral("Number of Labels Extracted : ") + QString::number(grdLines->rowCount()));
    grdLines->setFocus();
}

void TfrmWQM660T::btnExtractPromoClick()
{
    const SysGlobals& g = Glob();
    TfrmWQM820T picker(this);
    ui::execModal(picker);
    // The picker's answer is judged by xCPRNo and not by the dialog result, because SELECT with no
    // current row also accepts. Empty means nothing was chosen.
    if (picker.xCPRNo.isEmpty())
        return;
    TillQuery q(kPromoSql, {g.SessionCO, g.StockBranch, picker.xCPRNo});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("660T-004"),
                            QStringLiteral("SQL Error rading object \"STKCprDet:. Reason: ") + q.error(), k660,
                            QStringLiteral("Extract_Promo"));
        return;
    }
    while (q.next()) {
        const QSqlRecord r = q.record();
        TLabelLine l = itemLine(r);
        // Prices come from the promotion line, so su_GetSellingPrice and m_priceCode play no part
        // here.
        l[SellExcl] = money(r.value(QStringLiteral("PriceExcl")).toDouble());
        l[SellIncl] = money(r.value(QStringLiteral("PriceIncl")).toDouble());
        l[ValidFrom] = val(r, "PromoFrom");
        l[ValidTo] = val(r, "PromoTo");
        // The cast drops any fraction, so 3.00 gives "3" and 2.9 gives "2".
        l[MinBuy] = QString::number(static_cast<int>(r.value(QStringLiteral("MinBuy")).toDouble()));
        l[PromoCode] = val(r, "CPRNo");
        l[PromoDesc] = val(r, "PromoDescription");
        addLine(l);
    }
}

// Adds one label line for the STKMaster record with this RecID, priced with m_priceCode. Returns
// true only when a line was added; the callers clear the scan field on that alone, so after a
// failure the code stays there to be corrected. A RecID with no record returns false without a
// message.
bool TfrmWQM660T::addItem(int recId)
{
    const SysGlobals& g = Glob();
    TillQuery q(QStringLiteral("SELECT * FROM STKMaster WHERE RecID = ?"), {recId});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("660T-005"),
                            QStringLiteral("SQL Error on Table: STKMaster :-\r") + q.error(), k660,
                            QStringLiteral("GetStockData"));
        return false;
    }
    if (!q.next())
        return false;
    const QSqlRecord r = q.record();
    if (!su_GetSellingPrice(val(r, "StockCode"), val(r, "LinkCode"), m_priceCode)) {
        sfg_ShowSystemError(QStringLiteral("660T-006"), g.LastErrorText, k660, QStringLiteral("GetStockData"));
        return false;
    }
    const TSellingPrice& p = SellingPrice();
    TLabelLine l = itemLine(r);
    l[SellExcl] = money(p.Excl);
    l[SellIncl] = money(p.Incl);
    l[ValidFrom] = p.FromDate;
    l[MinBuy] = QStringLiteral("1");
    addLine(l);
    return true;
}

void TfrmWQM660T::btnGoClick()
{
    const QString code = edScan->text().trimmed();
    // Focus is set before any of the returns below, so the next scan lands in the field whatever
    // happens to this one.
    edScan->setFocus();
    if (code.isEmpty()) {
        message(QStringLiteral("Error"), QStringLiteral("Enter or scan a stock code (? searches)."));
        return;
    }
    if (code == QLatin1String("?")) {
        btnSearchClick();
        return;
    }
    int recId = 0;
    // False means the search itself failed. A search that works but leaves recId at 0 adds no
    // line, and the code stays in the field.
    if (!sfi_FindStockItem(code, recId)) {
        sfg_ShowSystemError(QStringLiteral("999-99"),
                            QStringLiteral("Error to finding stock code. Reason: ") + Glob().LastErrorText, k660,
                            QStringLiteral("GetStockData"));
        return;
    }
    if (recId > 0 && addItem(recId))
        edScan->clear();
}

void TfrmWQM660T::btnSearchClick()
{
    // Makes the next close request count as a leftover from the picker: btnCloseClick then only
    // sets the guard again, and the one after that closes the screen.
    m_exitGuard = false;
    // A lone "?" is the request to search and not a search text, so the picker starts empty. Other
    // text is passed on as the starting point.
    const QString start = edScan->text().trimmed() == QLatin1String("?") ? QString() : edScan->text().trimmed();
    QString result;
    int recId = 0;
    // The two pickers are separate classes for the keyboard and the other layout, but they take
    // the same inputs and return the same pair, a result text and a record id.
    if (ui::isKeyboardLayout()) {
        TfrmWQM813K picker(this);
        picker.xPriceCode = m_priceCode;
        picker.xStart = start;
        ui::execModal(picker);
        result = picker.xReturn;
        recId = picker.xRecID;
    } else {
        TfrmWQM813T picker(this);
        picker.xPriceCode = m_priceCode;
        picker.xStart = start;
        ui::execModal(picker);
        result = picker.xReturn;
        recId = picker.xRecID;
    }
    // All three conditions must hold, and their order matters: addItem has side effects and must
    // run only for a confirmed choice with a real id.
    if (result == QLatin1String("OK") && recId > 0 && addItem(recId))
        edScan->clear();
    edScan->setFocus();
}

void TfrmWQM660T::btnClearClick()
{
    edScan->clear();
    edScan->setFocus();
}

void TfrmWQM660T::btnDeleteLineClick()
{
    QList<int> rows;
    for (const QModelIndex& i : grdLines->selectionModel()->selectedRows())
        rows << i.row();
    // With no fully selected row, the row of the current cell is taken, if there is one.
    if (rows.isEmpty() && grdLines->currentRow() >= 0)
        rows << grdLines->currentRow();
    // Rows are removed from the bottom up because each removal shifts the rows below it. For rows
    // 2 and 5, removing 2 first would move row 5 to 4, and the next removal would hit the wrong
    // line.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int r : rows)
        grdLines->removeRow(r);
}

// Printing goes through a label table that exists only for this run: it is created, filled from
// the grid, used by the report and dropped. If it cannot be created nothing else runs; once it
// exists, the drop at the end is reached whether or not filling succeeded.
void TfrmWQM660T::btnPrintClick()
{
    if (!sfg_AskYesNo(QStringLiteral("Label Printing"), QStringLiteral("Begin Printing Labels")))
        return;
    if (!spl_CreateLabelTable())
        return;
    const QList<TLabelLine> all = lines();
    if (spl_FillLabelTable(all)) {
        message(QStringLiteral("Warn"), QStringLiteral("Printing Price Tags.."));
        const QStringList type = cbLabelType->currentData().toStringList();
        // value() gives an empty string when the combo has no entry, so no index check is needed.
        // A report name takes precedence; without one, type "C" prints price tags directly from
        // the grid lines.
        const QString code = type.value(0), report = type.value(1).trimmed();
        if (!report.isEmpty())
            sr_RunReport(QStringLiteral("STK"), report, QStringLiteral("N"), QStringLiteral("N"));
        else if (code == QLatin1String("C") && !spl_PrintPriceTags(all))
            sfg_ShowWarning(Glob().LastErrorText);
        sfg_StatusBarReset(StatusBar1, kMessagePanel);
    }
    spl_DropLabelTable();
}

void TfrmWQM660T::btnCloseClick()
{
    // After a search the first close request is used up here and only the second one rejects the
    // dialog. Without a search the guard is already set by showEvent, and the screen closes at
    // once.
    if (!m_exitGuard) {
        m_exitGuard = true;
        return;
    }
    reject();
}

void TfrmWQM660T::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
        btnCloseClick();
        return;
    case Qt::Key_F4:
        btnClearClick();
        return;
    case Qt::Key_F5:
        btnExtractChangesClick();
        return;
    case Qt::Key_F7:
        btnExtractPromoClick();
        return;
    case Qt::Key_F10:
        btnPrintClick();
        return;
    // Reached when the focused widget does not use the key itself. In a line edit, DEL erases a
    // character and leaves the grid alone.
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

bool TfrmWQM660T::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == edScan && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnGoClick();
            // Returning true ends the key press here. A line edit passes ENTER on to its dialog,
            // so keyPressEvent would otherwise run GO a second time for the same press.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// ------------------------------------------------------------------ TfrmWQM820T

TfrmWQM820T::TfrmWQM820T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM820T"));
    setWindowTitle(QStringLiteral("Select a Promotion"));
    resize(700, 450);
    auto* root = new QVBoxLayout(this);
    cxGrid = new QTableWidget(0, 4, this);
    cxGrid->setObjectName(QStringLiteral("cxGrid"));
    cxGrid->setHorizontalHeaderLabels({QStringLiteral("Promo.No."), QStringLiteral("Description"),
                                       QStringLiteral("Valid From"), QStringLiteral("Valid To")});
    cxGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid->verticalHeader()->hide();
    root->addWidget(cxGrid, 1);
    auto* buttons = new QHBoxLayout;
    auto* select = new QPushButton(QStringLiteral("SELECT"), this);
    select->setObjectName(QStringLiteral("btnSelect"));
    auto* cancel = new QPushButton(QStringLiteral("CANCEL"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(select, &QPushButton::clicked, this, [this] { btnSelectClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        // Clears the result so that the caller sees no promotion chosen.
        xCPRNo.clear();
        reject();
    });
    buttons->addWidget(select);
    buttons->addWidget(cancel);
    for (const char* name : {"btnTop", "btnUp", "btnDown", "btnBottom"}) { // the grid scrolls with its own keys
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    root->addLayout(buttons);
}

// Lists the branch's promotions that have not ended by today, those ending last at the top;
// promotions still to start are included. Returns false after the error dialog.
bool TfrmWQM820T::BuildGrid()
{
    const SysGlobals& g = Glob();
    sfg_SetCursor(QStringLiteral("BUSY"));
    TillQuery q(
        QStringLiteral("SELECT * FROM STKCPRHdr WHERE CO = ? AND Branch = ? AND ToDate >= ? ORDER BY ToDate DESC"),
        {g.SessionCO, g.StockBranch, sfg_DateString(0)});
    const bool ok = q.open();
    // The cursor is reset before the result is tested, so the error dialog does not appear under
    // the busy cursor.
    sfg_SetCursor(QStringLiteral("RESET"));
    if (!ok) {
        sfg_ShowSystemError(QStringLiteral("820T-001"),
                            QStringLiteral("Failed load grid. Reason: [") + k820 +
                                QStringLiteral(".BuildGrid] SQL Error reading object \"STKCPRHdr\". Reason: ") +
                                q.error(),
                            k820, QStringLiteral("FormShow"));
        return false;
    }
    // Emptying the grid first keeps a repeated call from listing promotions twice.
    cxGrid->setRowCount(0);
    while (q.next()) {
        const int row = cxGrid->rowCount();
        cxGrid->insertRow(row);
        // The order matches the grid captions. CPRNo must stay in column 0, where btnSelectClick
        // reads it.
        const char* cols[] = {"CPRNo", "Description", "FromDate", "ToDate"};
        for (int c = 0; c < 4; ++c)
            cxGrid->setItem(row, c, new QTableWidgetItem(q.str(QLatin1String(cols[c]))));
    }
    // Makes the first promotion current, so SELECT works without a click in the grid.
    if (cxGrid->rowCount() > 0)
        cxGrid->setCurrentCell(0, 0);
    return true;
}

void TfrmWQM820T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    // The close waits for the event loop, as in the label screen's showEvent.
    if (!BuildGrid())
        QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
}

void TfrmWQM820T::btnSelectClick()
{
    const int row = cxGrid->currentRow();
    // With an empty list currentRow() is -1, and the result is then empty rather than read from a
    // missing cell.
    xCPRNo = row >= 0 ? cxGrid->item(row, 0)->text() : QString();
    accept();
}

void TfrmWQM820T::keyPressEvent(QKeyEvent* e)
{
    // QDialog would reject on Escape, so the key has to be stopped before the base class sees it.
    if (e->key() == Qt::Key_Escape)
        return; // Esc has no action here
    QDialog::keyPressEvent(e);
}

} // namespace till
