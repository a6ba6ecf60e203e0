// The trigger request list, touch layout: the queue of server requests and its counts.
#include "core/screens/WQM682T.h"

#include "core/DataUTIL.h"
#include "core/SvrTrig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/screens/SysGridViews.h"
#include "core/screens/TillEditKit.h"
#include "core/screens/WQM682A.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {

// Fills a touch dialog with the trigger requests and lets the operator act on one of them. Each
// show resets the display count, reads the two totals and then has BuildGrid load the list;
// searches, Restore Grid, a new display count and a status change go through BuildGrid again. The
// grid cells are the only copy of the rows kept here, so details, status changes and copies read
// their values back from the current row through cell(). m_displayCount outlives the reloads and
// is passed to each list query until the next show.
const QString kUnit = QStringLiteral("WQM682T");
// Background of rows whose shown status is "ERROR"; BuildGrid applies it to every cell of the row.
const QColor kErrorRow(255, 206, 206);

// Caption and SVRTrig column of each grid column after the status column; RecID comes last.
const std::pair<const char*, const char*> kColumns[] = {
    {"Status", "Status"},
    {"Return Message", "ReturnMsg"},
    {"Create Date", "CreateDate"},
    {"Process Date", "ProcessDate"},
    {"Txan.Type", "TxTp"},
    {"Document No.", "DocNo"},
    {"Stock Code", "StockCode"},
    {"Link Code", "LinkCode"},
    {"Description #1", "Description1"},
    {"Account", "Account"},
    {"Create Time", "CreateTime"},
    {"Process Time", "ProcessTime"},
    {"Comp.", "CO"},
    {"Branch", "Branch"},
    {"Till No.", "TillNo"},
    {"RecID", "RecID"},
};
// Taken from the table, so a new entry in kColumns gets its header, its query field and its cells
// without further edits. The fixed positions in centred() do not follow and must be checked by
// hand.
constexpr int kColumnCount = int(std::size(kColumns));
// Holds only while RecID is the last entry of kColumns; selectedRecID() reads its key from this
// column.
constexpr int kRecIdColumn = kColumnCount - 1;
// Finds a grid column by its SVRTrig name, with an exact, case-sensitive match. An unknown name
// gives -1, for which cell() returns an empty string.
int col(const char* name)
{
    for (int i = 0; i < kColumnCount; ++i)
        if (qstrcmp(kColumns[i].second, name) == 0)
            return i;
    return -1;
}
// Positions in kColumns: 0 is Status, 2 to 4 are the two dates and the transaction type, and 9
// onwards runs from Account to RecID. The message, document, stock, link and description columns
// (1 and 5 to 8) stay left-aligned.
bool centred(int column) { return column == 0 || (column >= 2 && column <= 4) || column >= 9; }

// Reduces the status code to one of three words. Whatever is not "9" or "0" becomes "ERROR", an
// empty code and the "X" of a stopped request included. The grid keeps only the word, so the code
// itself cannot be read back from a row.
QString shownStatus(const QString& status)
{
    if (status == QLatin1String("9"))
        return QStringLiteral("Success");
    if (status == QLatin1String("0"))
        return QStringLiteral("Waiting");
    return QStringLiteral("ERROR");
}

QPushButton* bigButton(const QString& name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setMinimumSize(130, 48);
    // QDialog would otherwise let Enter press one of these buttons while the operator types in the
    // search field.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// Builds the widgets and connections only; no query runs until showEvent. The line options and
// search panels start hidden, and opening one hides the other.
TfrmWQM682T::TfrmWQM682T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM682T"));
    setWindowTitle(QStringLiteral("Local Trigger Requests"));
    setModal(true);
    resize(1200, 760);

    lblWaiting = new QLabel(QStringLiteral("Waiting : 0"), this);
    lblWaiting->setObjectName(QStringLiteral("lblWaiting"));
    lblErrors = new QLabel(QStringLiteral("Errors : 0"), this);
    lblErrors->setObjectName(QStringLiteral("lblErrors"));

    grdTriggers = new QTableWidget(0, kColumnCount, this);
    grdTriggers->setObjectName(QStringLiteral("grdTriggers"));
    grdTriggers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdTriggers->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdTriggers->setSelectionMode(QAbstractItemView::SingleSelection);
    grdTriggers->verticalHeader()->hide();
    for (int c = 0; c < kColumnCount; ++c) {
        grdTriggers->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromLatin1(kColumns[c].first)));
        sgrd_SetColumnName(grdTriggers, c, QString::fromLatin1(kColumns[c].second));
    }
    // Lets eventFilter() see Enter before the table handles the key itself.
    grdTriggers->installEventFilter(this);

    btnClose = bigButton(QStringLiteral("btnClose"), QStringLiteral("  Close"), this);
    btnSearch = bigButton(QStringLiteral("btnSearch"), QStringLiteral(" Search"), this);
    btnRestore = bigButton(QStringLiteral("btnRestore"), QStringLiteral("Restore Grid"), this);
    btnViewDetails = bigButton(QStringLiteral("btnViewDetails"), QStringLiteral("View Details"), this);
    btnLineOptions = bigButton(QStringLiteral("btnLineOptions"), QStringLiteral("Line Options"), this);
    btnTop = bigButton(QStringLiteral("btnTop"), QStringLiteral("Top"), this);
    btnUp = bigButton(QStringLiteral("btnUp"), QStringLiteral("Up"), this);
    btnDown = bigButton(QStringLiteral("btnDown"), QStringLiteral("Down"), this);
    btnBottom = bigButton(QStringLiteral("btnBottom"), QStringLiteral("Bottom"), this);

    pnlLineOptions = new QGroupBox(QStringLiteral("Line Options"), this);
    pnlLineOptions->setObjectName(QStringLiteral("pnlLineOptions"));
    btnResend = bigButton(QStringLiteral("btnResend"), QStringLiteral("Req.New Trigger"), pnlLineOptions);
    btnMarkActive =
        bigButton(QStringLiteral("btnMarkActive"), QStringLiteral("Mark as Active  (Status=0)"), pnlLineOptions);
    // It stops the request: "X", as the till server reads it.
    btnMarkStopped =
        bigButton(QStringLiteral("btnMarkStopped"), QStringLiteral("Mark as Stopped (Status=X)"), pnlLineOptions);
    btnMarkSuccess =
        bigButton(QStringLiteral("btnMarkSuccess"), QStringLiteral("Mark as Success (Status=9)"), pnlLineOptions);
    btnLineClose = bigButton(QStringLiteral("btnLineClose"), QStringLiteral("Close"), pnlLineOptions);
    auto* lineLayout = new QHBoxLayout(pnlLineOptions);
    for (QPushButton* b : {btnResend, btnMarkActive, btnMarkStopped, btnMarkSuccess, btnLineClose})
        lineLayout->addWidget(b);
    pnlLineOptions->hide();

    pnlSearch = new QGroupBox(QStringLiteral("Search"), this);
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    edSearch = new QLineEdit(pnlSearch);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    kbSearch = new TTouchKeyboard(pnlSearch, 40, true);
    btnByBranch = bigButton(QStringLiteral("btnByBranch"), QStringLiteral("Branch Code"), pnlSearch);
    btnByTxTp = bigButton(QStringLiteral("btnByTxTp"), QStringLiteral("Txan.Type"), pnlSearch);
    btnByAccount = bigButton(QStringLiteral("btnByAccount"), QStringLiteral("Account"), pnlSearch);
    btnByDocNo = bigButton(QStringLiteral("btnByDocNo"), QStringLiteral("Document No."), pnlSearch);
    btnByStockCode = bigButton(QStringLiteral("btnByStockCode"), QStringLiteral("Stock Code"), pnlSearch);
    btnDisplayRecs = bigButton(QStringLiteral("btnDisplayRecs"), QStringLiteral("Display Recs"), pnlSearch);
    btnExitSearch = bigButton(QStringLiteral("btnExitSearch"), QStringLiteral("Exit Search"), pnlSearch);
    auto* searchButtons = new QGridLayout;
    int i = 0;
    for (QPushButton* b :
         {btnByBranch, btnByTxTp, btnByAccount, btnByDocNo, btnByStockCode, btnDisplayRecs, btnExitSearch}) {
        // Four buttons to a row: Display Recs has index 5, so it lands in row 1, column 1.
        searchButtons->addWidget(b, i / 4, i % 4);
        ++i;
    }
    auto* searchLayout = new QVBoxLayout(pnlSearch);
    searchLayout->addWidget(edSearch);
    searchLayout->addWidget(kbSearch);
    searchLayout->addLayout(searchButtons);
    pnlSearch->hide();

    auto* counts = new QHBoxLayout;
    counts->addWidget(lblWaiting);
    counts->addSpacing(24);
    counts->addWidget(lblErrors);
    counts->addStretch();
    auto* scroll = new QVBoxLayout;
    for (QPushButton* b : {btnTop, btnUp, btnDown, btnBottom})
        scroll->addWidget(b);
    scroll->addStretch();
    auto* middle = new QHBoxLayout;
    // The stretch factor gives the grid the spare width, while the scroll buttons keep their own.
    middle->addWidget(grdTriggers, 1);
    middle->addLayout(scroll);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnClose, btnSearch, btnRestore, btnViewDetails, btnLineOptions})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(counts);
    outer->addLayout(middle, 1);
    outer->addWidget(pnlLineOptions);
    outer->addWidget(pnlSearch);
    outer->addLayout(buttons);

    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The two panels share the space under the grid, so the other one is closed first. Focus goes
    // to the field so that typing can start at once.
    connect(btnSearch, &QPushButton::clicked, this, [this] {
        pnlLineOptions->hide();
        pnlSearch->show();
        edSearch->setFocus();
    });
    // Calls BuildGrid with its default arguments, which drops a column search but keeps the
    // display count set earlier.
    connect(btnRestore, &QPushButton::clicked, this, [this] { BuildGrid(); });
    connect(btnViewDetails, &QPushButton::clicked, this, &TfrmWQM682T::viewDetails);
    connect(btnLineOptions, &QPushButton::clicked, this, [this] {
        pnlSearch->hide();
        pnlLineOptions->show();
    });
    connect(btnLineClose, &QPushButton::clicked, pnlLineOptions, &QWidget::hide);
    connect(btnResend, &QPushButton::clicked, this, &TfrmWQM682T::dxResendRequestClick);
    // The three marking buttons differ only in the status code they hand to UpdateStatus, which
    // asks before it writes.
    connect(btnMarkActive, &QPushButton::clicked, this, [this] { UpdateStatus(QStringLiteral("0")); });
    connect(btnMarkStopped, &QPushButton::clicked, this, [this] { UpdateStatus(QStringLiteral("X")); });
    connect(btnMarkSuccess, &QPushButton::clicked, this, [this] { UpdateStatus(QStringLiteral("9")); });
    connect(btnByStockCode, &QPushButton::clicked, this, [this] { search(TTouchSearch::StockCode); });
    connect(btnByBranch, &QPushButton::clicked, this, [this] { search(TTouchSearch::Branch); });
    connect(btnByTxTp, &QPushButton::clicked, this, [this] { search(TTouchSearch::TxTp); });
    connect(btnByAccount, &QPushButton::clicked, this, [this] { search(TTouchSearch::Account); });
    connect(btnByDocNo, &QPushButton::clicked, this, [this] { search(TTouchSearch::DocNo); });
    connect(btnDisplayRecs, &QPushButton::clicked, this, &TfrmWQM682T::setDisplayRecs);
    connect(btnExitSearch, &QPushButton::clicked, pnlSearch, &QWidget::hide);
    // These four need no checks of their own, as scrollTo() ignores a row outside the list. On an
    // empty grid Bottom asks for row -1, and on the last of 10 rows Down asks for row 10; neither
    // moves anything.
    connect(btnTop, &QPushButton::clicked, this, [this] { scrollTo(0); });
    connect(btnBottom, &QPushButton::clicked, this, [this] { scrollTo(grdTriggers->rowCount() - 1); });
    connect(btnDown, &QPushButton::clicked, this, [this] { scrollTo(grdTriggers->currentRow() + 1); });
    connect(btnUp, &QPushButton::clicked, this, [this] { scrollTo(grdTriggers->currentRow() - 1); });
    connect(grdTriggers, &QTableWidget::cellDoubleClicked, this, &TfrmWQM682T::viewDetails);
}

// Starts afresh on each show: a display count chosen earlier is dropped before the first query
// uses it.
void TfrmWQM682T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    m_displayCount = 0;
    // The totals come first, and if they fail the list is not tried, so the operator sees one
    // error box and not two. The close is queued because done() called here would run before
    // exec() has entered its event loop, and that loop would then have nothing to end it.
    if (!countRequests() || !BuildGrid())
        QMetaObject::invokeMethod(
            this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
}

bool TfrmWQM682T::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == grdTriggers && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            viewDetails();
            // Consumes the key, so neither the table nor the dialog reacts to the same Enter
            // again.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Reads both totals in one call and changes the labels only when it succeeds. failedRead tells
// which of the two reads went wrong and so picks the error code: 1 gives 682T-001, anything else
// 682T-002. BuildGrid does not touch these labels, so they show the totals as they were when the
// screen was shown.
bool TfrmWQM682T::countRequests()
{
    int waiting = 0, errors = 0, failedRead = 0;
    QString error;
    if (!stv_CountRequests(waiting, errors, error, failedRead)) {
        sfg_ShowSystemError(failedRead == 1 ? QStringLiteral("682T-001") : QStringLiteral("682T-002"),
                            QStringLiteral("SQL Error on Table: SvrTrig :-\r") + error, kUnit,
                            QStringLiteral("CountRequests"));
        return false;
    }
    lblWaiting->setText(QStringLiteral("Waiting : ") + QString::number(waiting));
    lblErrors->setText(QStringLiteral("Errors : ") + QString::number(errors));
    return true;
}

// Reads the list again from the start and replaces all rows; with default arguments no column
// search applies. Returns false after reporting a failed read, which showEvent uses to close the
// screen, while the other callers ignore the result and stay open.
bool TfrmWQM682T::BuildGrid(TTouchSearch column, const QString& text)
{
    sfg_SetCursor(QStringLiteral("BUSY"));
    pnlSearch->hide();
    TillQuery q(stv_TouchListSQL(m_displayCount, column, text));
    // Emptied before the query is opened, so a failed read leaves no old rows whose RecID could
    // still be acted on.
    grdTriggers->setRowCount(0);
    if (!q.open()) {
        // The busy cursor has to be reset on both ways out, here before the error box waits for
        // the operator.
        sfg_SetCursor(QStringLiteral("RESET"));
        sfg_ShowSystemError(QStringLiteral("682T-003"), QStringLiteral("SQL Error reading object \"SVRTrig\""), kUnit,
                            QStringLiteral("BuildGrid"));
        return false;
    }
    while (q.next()) {
        const int row = grdTriggers->rowCount();
        grdTriggers->insertRow(row);
        const QString status = shownStatus(q.str(QStringLiteral("Status")));
        for (int c = 0; c < kColumnCount; ++c) {
            // Fields are fetched by name, so the order of columns in the query does not matter.
            // Column 0 takes the converted word in place of the stored code.
            auto* item = new QTableWidgetItem(c == 0 ? status : q.str(QString::fromLatin1(kColumns[c].second)));
            if (centred(c))
                item->setTextAlignment(Qt::AlignCenter);
            // Tests the converted word, not the stored code, so a change to the wording in
            // shownStatus() must be made here too.
            if (status == QLatin1String("ERROR"))
                item->setBackground(kErrorRow);
            // The table takes ownership of the item and deletes it when the rows are cleared.
            grdTriggers->setItem(row, c, item);
        }
    }
    // Makes the first row current so that the row buttons have something to act on. After any
    // reload the selection is therefore back at the top, not on the row used before.
    if (grdTriggers->rowCount() > 0)
        grdTriggers->setCurrentCell(0, 0);
    sfg_SetCursor(QStringLiteral("RESET"));
    // Puts Enter back on the grid, where eventFilter() turns it into View Details.
    grdTriggers->setFocus();
    return true;
}

// Text of one column in the current row. No current row, a missing item or a column of -1 all give
// an empty string, so callers need to test only for that.
QString TfrmWQM682T::cell(int column) const
{
    const int row = grdTriggers->currentRow();
    const QTableWidgetItem* item = row >= 0 ? grdTriggers->item(row, column) : nullptr;
    return item ? item->text() : QString();
}

// An empty cell text converts to 0, which is how the callers recognise that no row is selected.
qint64 TfrmWQM682T::selectedRecID() const { return cell(kRecIdColumn).toLongLong(); }

// Spaces around the text are dropped. With nothing left the call does nothing and the panel stays
// open; otherwise BuildGrid closes the panel and lists the matches, still under the current
// display count.
void TfrmWQM682T::search(TTouchSearch column)
{
    const QString text = edSearch->text().trimmed();
    if (text.isEmpty())
        return;
    BuildGrid(column, text);
}

// Takes the number from the same field as the searches. "25" sets the count to 25 and reloads
// without a column search; "abc", "-3" or an empty field brings the error box and leaves both
// count and list as they were.
void TfrmWQM682T::setDisplayRecs()
{
    const QString text = edSearch->text().trimmed();
    bool ok = false;
    const int count = text.toInt(&ok);
    if (!ok || count < 0) {
        sfg_ShowSystemError(QStringLiteral("999-99"), QStringLiteral("'%1' is not a valid integer value").arg(text),
                            kUnit, QStringLiteral("btnDisplayRecsClick"));
        return;
    }
    m_displayCount = count;
    BuildGrid();
}

// Makes the row current as well as visible, so the row buttons act on the row scrolled to, and the
// next Up or Down counts from there.
void TfrmWQM682T::scrollTo(int row)
{
    if (row < 0 || row >= grdTriggers->rowCount())
        return;
    grdTriggers->setCurrentCell(row, 0);
    grdTriggers->scrollToItem(grdTriggers->item(row, 0), QAbstractItemView::PositionAtTop);
}

void TfrmWQM682T::viewDetails()
{
    const qint64 recId = selectedRecID();
    if (recId == 0)
        return;
    TfrmWQM682TA details(recId, this);
    ui::execModal(details);
}

// Writes the status to the selected request once the operator agrees. On failure the list stays as
// it is and the reason comes from Glob().LastErrorText. On success the list is reloaded without
// the column search, so a filtered view returns to the full one.
void TfrmWQM682T::UpdateStatus(const QString& status)
{
    const qint64 recId = selectedRecID();
    if (recId == 0)
        return;
    if (!sfg_AskYesNo(QStringLiteral("Status Update"),
                      QStringLiteral("Set Status to ") + status + QStringLiteral("  ?")))
        return;
    if (!stv_UpdateStatus(recId, status, kUnit)) {
        sfg_ShowSystemError(QStringLiteral("999-99"),
                            QStringLiteral("[%1.UpdateStatus] Failed to update \"SvrTrig\" record. Reason: %2")
                                .arg(kUnit, Glob().LastErrorText),
                            kUnit, QStringLiteral("UpdateStatus"));
        return;
    }
    BuildGrid();
}

// Requests a new trigger from the values shown in the current row. The transaction type is
// required: an empty one, which is also the result when no row is selected, ends the call before
// the question is asked.
void TfrmWQM682T::dxResendRequestClick()
{
    const QString txTp = cell(col("TxTp")).trimmed();
    if (txTp.isEmpty())
        return;
    if (!sfg_AskYesNo(QStringLiteral("Request TILL Resend"),
                      QStringLiteral("Request ") + txTp + QStringLiteral(" Upload")))
        return;
    // Only what identifies the request is carried over; status, return message, dates, times,
    // company and RecID of the old row are not passed on.
    TTriggerCopy copy;
    copy.Branch = cell(col("Branch"));
    copy.TillNo = cell(col("TillNo"));
    copy.TxTp = txTp;
    copy.DocNo = cell(col("DocNo"));
    copy.Account = cell(col("Account"));
    copy.StockCode = cell(col("StockCode"));
    copy.LinkCode = cell(col("LinkCode"));
    copy.Description1 = cell(col("Description1"));
    // A failed build is the one result reported here; any other ends quietly, and the list is not
    // reloaded.
    if (stv_RequestCopy(copy) == TCopyResult::BuildFailed)
        sfg_ShowSystemError(QStringLiteral("682T-004"),
                            QStringLiteral("Error Generating SVRTrig Trigger \r") + TriggerRequest().ErrorMessage,
                            kUnit, QStringLiteral("dxResendRequestClick"));
}

} // namespace till
