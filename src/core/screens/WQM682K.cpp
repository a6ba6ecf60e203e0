// The trigger request list, keyboard layout: the queue of server requests.
#include "core/screens/WQM682K.h"

#include "core/DataUTIL.h"
#include "core/SvrTrig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/screens/SysGridViews.h"
#include "core/screens/WQM682A.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {

// Lists the queued server requests and lets the user search them, open one in full, change its
// status or ask for a copy. BuildGrid is the single place that reads the list: it runs on showing,
// on refresh, after a search and after a status change, and applies the conditions last stored in
// m_search. Each row keeps its RecID as hidden data on the first cell, and the details and status
// actions get their target through currentRecID. The copy action instead takes its values from the
// visible cells.
const QString kUnit = QStringLiteral("WQM682K");

// Caption and SVRTrig column of each grid column, in order.
const std::pair<const char*, const char*> kColumns[] = {
    {"Status", "Status"},
    {"Create Date", "CreateDate"},
    {"Process Date", "ProcessDate"},
    {"Comp.", "CO"},
    {"Branch", "Branch"},
    {"Txan Type.", "TxTp"},
    {"Till No.", "TillNo"},
    {"Document No.", "DocNo"},
    {"Account", "Account"},
    {"Return Message", "ReturnMsg"},
    {"Stock Code", "StockCode"},
    {"Link Code", "LinkCode"},
    {"Description #1", "Description1"},
    {"Create Time", "CreateTime"},
    {"Process Time", "ProcessTime"},
};
// Taken from the table, now 15, so a column added there reaches the header, the row filling and
// the lookup together.
constexpr int kColumnCount = int(std::size(kColumns));
// The grid's columns read back for a copy.
int columnOf(const char* name)
{
    // The position in kColumns is the grid column, so "TxTp" gives 5 and "DocNo" gives 7. Columns
    // can be reordered in the table without touching the copy code.
    for (int i = 0; i < kColumnCount; ++i)
        if (qstrcmp(kColumns[i].second, name) == 0)
            return i;
    // A name not in the table gives -1, for which the grid has no item; the copy then gets an
    // empty text for it.
    return -1;
}

// The status boxes in the panel's order, with the value each stands for.
const std::pair<const char*, const char*> kStatusBoxes[6] = {
    {"0 - Waiting", "0"},    {"2 - Error", "2"},      {"5 - Error", "5"},
    {"9 - Successful", "9"}, {"8 - Await Auth", "8"}, {"X - Stopped", "X"},
};

// The key text is only for the picture. A button that should react to a key also needs setShortcut
// at the place where it is made.
QPushButton* navItem(const QString& name, const QString& caption, const QString& key, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setMinimumHeight(36);
    b->setAutoDefault(false);
    ui::setKeyPicture(b, key);
    return b;
}

QLabel* groupTitle(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return l;
}

} // namespace

TfrmWQM682K::TfrmWQM682K(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM682K"));
    setWindowTitle(QStringLiteral("Local Trigger Requests"));
    setModal(true);
    resize(1200, 720);

    grdTriggers = new QTableWidget(0, kColumnCount, this);
    grdTriggers->setObjectName(QStringLiteral("grdTriggers"));
    // Cells are read-only, which matters because dxResendRequestClick uses their text as the data
    // of the new request.
    grdTriggers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdTriggers->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdTriggers->setSelectionMode(QAbstractItemView::SingleSelection);
    grdTriggers->verticalHeader()->hide();
    for (int c = 0; c < kColumnCount; ++c) {
        grdTriggers->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromLatin1(kColumns[c].first)));
        sgrd_SetColumnName(grdTriggers, c, QString::fromLatin1(kColumns[c].second));
    }
    // Lets eventFilter see Enter before the table handles it. Enter therefore opens the details
    // only while the grid has the focus, not while a search field is being typed in, which is why
    // View Details has the picture but no shortcut.
    grdTriggers->installEventFilter(this);

    btnViewDetails =
        navItem(QStringLiteral("btnViewDetails"), QStringLiteral("View Details"), QStringLiteral("ENTER"), this);
    btnExit = navItem(QStringLiteral("btnExit"), QStringLiteral("Exit"), QStringLiteral("ESC"), this);
    btnSearch = navItem(QStringLiteral("btnSearch"), QStringLiteral("Search"), QStringLiteral("F2"), this);
    btnSearch->setShortcut(Qt::Key_F2);
    btnResend = navItem(QStringLiteral("btnResend"), QStringLiteral("Req.New Trigger"), QStringLiteral("F4"), this);
    btnResend->setShortcut(Qt::Key_F4);
    btnStatusActive =
        navItem(QStringLiteral("btnStatusActive"), QStringLiteral("Status Active"), QStringLiteral("F5"), this);
    btnStatusActive->setShortcut(Qt::Key_F5);
    // It stops the request: "X", as the till server reads it.
    btnStatusStopped =
        navItem(QStringLiteral("btnStatusStopped"), QStringLiteral("Status Stopped"), QStringLiteral("F6"), this);
    btnStatusStopped->setShortcut(Qt::Key_F6);
    btnStatusSuccess =
        navItem(QStringLiteral("btnStatusSuccess"), QStringLiteral("Status Success"), QStringLiteral("F7"), this);
    btnStatusSuccess->setShortcut(Qt::Key_F7);
    // Has no key of its own, hence the empty key text.
    btnRefresh = navItem(QStringLiteral("btnRefresh"), QStringLiteral("Refresh Grid"), QString(), this);

    auto* nav = new QVBoxLayout;
    nav->addWidget(groupTitle(QStringLiteral("Options"), this));
    nav->addWidget(btnViewDetails);
    nav->addWidget(btnExit);
    nav->addSpacing(8);
    nav->addWidget(groupTitle(QStringLiteral("Search"), this));
    nav->addWidget(btnSearch);
    nav->addSpacing(8);
    nav->addWidget(groupTitle(QStringLiteral("Updates"), this));
    for (QPushButton* b : {btnResend, btnStatusActive, btnStatusStopped, btnStatusSuccess, btnRefresh})
        nav->addWidget(b);
    nav->addStretch();

    // The search panel.
    pnlSearch = new QGroupBox(QStringLiteral("Search Options"), this);
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    auto* fields = new QFormLayout;
    // The fields get the panel as parent, so they hide and show with it.
    auto edit = [this](const QString& name) {
        auto* e = new QLineEdit(pnlSearch);
        e->setObjectName(name);
        return e;
    };
    edBranch = edit(QStringLiteral("edBranch"));
    edTxTp = edit(QStringLiteral("edTxTp"));
    edAccount = edit(QStringLiteral("edAccount"));
    edDocNo = edit(QStringLiteral("edDocNo"));
    edStockCode = edit(QStringLiteral("edStockCode"));
    edDisplayRecs = edit(QStringLiteral("edDisplayRecs"));
    edDisplayRecs->setText(QStringLiteral("1000"));
    // Allows 0, which stands for no limit. A field left blank is dealt with in runSearch.
    edDisplayRecs->setValidator(new QIntValidator(0, 9999999, edDisplayRecs));
    fields->addRow(QStringLiteral("Branch Code"), edBranch);
    fields->addRow(QStringLiteral("Txan.Type"), edTxTp);
    fields->addRow(QStringLiteral("Account"), edAccount);
    fields->addRow(QStringLiteral("Document No."), edDocNo);
    fields->addRow(QStringLiteral("Stock Code"), edStockCode);
    auto* recs = new QHBoxLayout;
    recs->addWidget(edDisplayRecs);
    recs->addWidget(new QLabel(QStringLiteral("0 = ALL"), pnlSearch));
    fields->addRow(QStringLiteral("Display Recs"), recs);
    auto* statusBox = new QGroupBox(QStringLiteral("[ Status ]"), pnlSearch);
    auto* statusGrid = new QGridLayout(statusBox);
    // The index ties each box to its row in kStatusBoxes, and runSearch relies on the same index
    // to find the status value. Index 3, "9 - Successful", sits in row 1, column 1.
    for (int i = 0; i < 6; ++i) {
        chkStatus[i] = new QCheckBox(QString::fromLatin1(kStatusBoxes[i].first), statusBox);
        chkStatus[i]->setObjectName(QStringLiteral("chkStatus") + QString::fromLatin1(kStatusBoxes[i].second));
        statusGrid->addWidget(chkStatus[i], i / 2, i % 2);
    }
    btnDoSearch = new QPushButton(QStringLiteral("Search"), pnlSearch);
    btnDoSearch->setObjectName(QStringLiteral("btnDoSearch"));
    btnCancelSearch = new QPushButton(QStringLiteral("&Cancel"), pnlSearch);
    btnCancelSearch->setObjectName(QStringLiteral("btnCancelSearch"));
    auto* searchButtons = new QHBoxLayout;
    searchButtons->addStretch();
    searchButtons->addWidget(btnDoSearch);
    searchButtons->addWidget(btnCancelSearch);
    auto* searchLayout = new QVBoxLayout(pnlSearch);
    searchLayout->addLayout(fields);
    searchLayout->addWidget(statusBox);
    searchLayout->addLayout(searchButtons);
    // Starts hidden and leaves its space to the grid until showSearch opens it.
    pnlSearch->hide();

    auto* right = new QVBoxLayout;
    right->addWidget(pnlSearch);
    right->addWidget(grdTriggers, 1);
    auto* outer = new QHBoxLayout(this);
    outer->addLayout(nav);
    outer->addLayout(right, 1);

    // Covers the two search buttons as well, which were not made by navItem. It has to come after
    // the last button is created, or Enter in a search field could press one that was missed.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);

    connect(btnViewDetails, &QPushButton::clicked, this, &TfrmWQM682K::viewDetails);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSearch, &QPushButton::clicked, this, &TfrmWQM682K::showSearch);
    connect(btnResend, &QPushButton::clicked, this, &TfrmWQM682K::dxResendRequestClick);
    // The three status buttons differ only in the value passed: "0" is waiting, "X" stopped and
    // "9" successful, matching the search boxes.
    connect(btnStatusActive, &QPushButton::clicked, this, [this] { UpdateStatus(QStringLiteral("0")); });
    connect(btnStatusStopped, &QPushButton::clicked, this, [this] { UpdateStatus(QStringLiteral("X")); });
    connect(btnStatusSuccess, &QPushButton::clicked, this, [this] { UpdateStatus(QStringLiteral("9")); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { BuildGrid(); });
    connect(btnDoSearch, &QPushButton::clicked, this, &TfrmWQM682K::runSearch);
    // Only hides the panel. The stored search is not changed, so the listed rows stay as they are.
    connect(btnCancelSearch, &QPushButton::clicked, pnlSearch, &QWidget::hide);
    // The first click of the double click has already made the row current, so viewDetails needs
    // no row argument.
    connect(grdTriggers, &QTableWidget::cellDoubleClicked, this, &TfrmWQM682K::viewDetails);
}

// If the list can't be read there is nothing to work on and the dialog closes. The close is queued
// to run after the show event is over.
void TfrmWQM682K::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!BuildGrid())
        QMetaObject::invokeMethod(
            this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
}

// Takes both the main Enter key and the one on the number pad. Returning true ends the event here,
// so the table does not act on the same key press; other events pass on to the base class.
bool TfrmWQM682K::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == grdTriggers && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            viewDetails();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Text that is not a number, including a blank field, converts to 0, which means all rows. The
// count is read from the field at each build, while the other conditions come from m_search.
int TfrmWQM682K::displayRecs() const { return edDisplayRecs->text().trimmed().toInt(); }

// Returns false only when the query can't be opened; an empty result is a success with an empty
// grid. After a rebuild the first row is current, so a caller that wants to keep its place must
// restore it.
bool TfrmWQM682K::BuildGrid()
{
    sfg_SetCursor(QStringLiteral("BUSY"));
    // Until a search has been run m_search is empty, and a null pointer tells the query builder
    // that there are no conditions.
    TillQuery q(stv_KeyboardListSQL(m_search ? &*m_search : nullptr, displayRecs()));
    // Old rows go before the query is tested, so after a failed read no outdated request can be
    // selected.
    grdTriggers->setRowCount(0);
    if (!q.open()) {
        // The busy cursor must be undone on this path too, and before the error dialog, so that
        // the user does not face it with a waiting cursor.
        sfg_SetCursor(QStringLiteral("RESET"));
        sfg_ShowSystemError(QStringLiteral("682K-001"), QStringLiteral("SQL Error Reading SVRTRIG"), kUnit,
                            QStringLiteral("BuildGrid"));
        return false;
    }
    while (q.next()) {
        const int row = grdTriggers->rowCount();
        grdTriggers->insertRow(row);
        for (int c = 0; c < kColumnCount; ++c)
            grdTriggers->setItem(row, c, new QTableWidgetItem(q.str(QString::fromLatin1(kColumns[c].second))));
        // RecID is not a grid column, so it is kept with the Status cell. currentRecID reads it
        // from the same cell and role; the two must stay in step.
        grdTriggers->item(row, 0)->setData(Qt::UserRole, q.toInt64(QStringLiteral("RecID")));
    }
    if (grdTriggers->rowCount() > 0)
        grdTriggers->setCurrentCell(0, 0);
    sfg_SetCursor(QStringLiteral("RESET"));
    grdTriggers->setFocus();
    return true;
}

// Returns 0 when no row is current, and the callers take 0 as nothing selected.
qint64 TfrmWQM682K::currentRecID() const
{
    const int row = grdTriggers->currentRow();
    if (row < 0 || !grdTriggers->item(row, 0))
        return 0;
    return grdTriggers->item(row, 0)->data(Qt::UserRole).toLongLong();
}

void TfrmWQM682K::showSearch()
{
    pnlSearch->show();
    edBranch->setFocus();
}

// Turns the panel into a new search and lists the result. Blank fields are passed on as empty
// text, and with no box ticked the status list stays empty.
void TfrmWQM682K::runSearch()
{
    pnlSearch->hide();
    // A blank count goes back to the usual thousand; "0" lists every row, as its label says.
    if (edDisplayRecs->text().trimmed().isEmpty())
        edDisplayRecs->setText(QStringLiteral("1000"));
    TTriggerSearch search;
    search.Branch = edBranch->text().trimmed();
    search.TxTp = edTxTp->text().trimmed();
    search.Account = edAccount->text().trimmed();
    search.DocNo = edDocNo->text().trimmed();
    search.StockCode = edStockCode->text().trimmed();
    // Collects the status values, not the captions: ticking "0 - Waiting" and "X - Stopped" gives
    // "0" and "X".
    for (int i = 0; i < 6; ++i)
        if (chkStatus[i]->isChecked())
            search.Statuses << QString::fromLatin1(kStatusBoxes[i].second);
    // Kept in the member so that later refreshes and status changes list by the same conditions.
    m_search = search;
    BuildGrid();
}

void TfrmWQM682K::viewDetails()
{
    const qint64 recId = currentRecID();
    if (recId == 0) {
        sfg_ShowInformation(QStringLiteral("No trigger request is listed to view."));
        return;
    }
    // The dialog lives on the stack, so it is destroyed when this method ends; the parent does not
    // delete it a second time, because a destroyed child removes itself from its parent.
    TfrmWQM682KA details(recId, this);
    ui::execModal(details);
}

// Writes the status to the selected request after a confirmation, then rereads the list, so that
// the grid shows what is stored and not what was asked for.
void TfrmWQM682K::UpdateStatus(const QString& status)
{
    // The id is taken before the question is asked, so the request that is updated is the one that
    // was selected at the click.
    const qint64 recId = currentRecID();
    if (recId == 0)
        return;
    if (!sfg_AskYesNo(QStringLiteral("Status Update"),
                      QStringLiteral("Set Status to ") + status + QStringLiteral("  ?")))
        return;
    if (!stv_UpdateStatus(recId, status, kUnit)) {
        // Both placeholders are filled in one arg call, so a percent sign followed by a digit in
        // the error text is not mistaken for a placeholder.
        sfg_ShowSystemError(QStringLiteral("999-99"),
                            QStringLiteral("[%1.UpdateStatus] Failed to update \"SvrTrig\" record. Reason: %2")
                                .arg(kUnit, Glob().LastErrorText),
                            kUnit, QStringLiteral("UpdateStatus"));
        return;
    }
    // Saved because BuildGrid moves the selection to the first row. The list may come back shorter
    // when the new status no longer fits the search: if row 4 was the last of five and drops out,
    // 4 is not below the new count of 4, and the first row stays selected. If a middle row drops
    // out, the same index is now the request that followed it.
    const int row = grdTriggers->currentRow();
    BuildGrid();
    if (row >= 0 && row < grdTriggers->rowCount())
        grdTriggers->setCurrentCell(row, 0);
}

// Asks for a new request with the main values of the selected one. The original row is not
// altered, and the grid is not reread here; Refresh Grid does that.
void TfrmWQM682K::dxResendRequestClick()
{
    const int row = grdTriggers->currentRow();
    if (currentRecID() == 0)
        return;
    // A missing item gives an empty text, so a cell that was not filled can't cause a null access.
    auto cell = [this, row](const char* column) {
        QTableWidgetItem* it = grdTriggers->item(row, columnOf(column));
        return it ? it->text() : QString();
    };
    const QString txTp = cell("TxTp");
    if (!sfg_AskYesNo(QStringLiteral("Request TILL Resend"),
                      QStringLiteral("Request ") + txTp + QStringLiteral(" Upload")))
        return;
    // Eight values are taken over. Status, dates, times and the return message describe what
    // happened to the old request and are left out.
    TTriggerCopy copy;
    copy.Branch = cell("Branch");
    copy.TillNo = cell("TillNo");
    copy.TxTp = txTp;
    copy.DocNo = cell("DocNo");
    copy.Account = cell("Account");
    copy.StockCode = cell("StockCode");
    copy.LinkCode = cell("LinkCode");
    copy.Description1 = cell("Description1");
    // Only a failed build is reported here; other results end the routine without a message from
    // this screen.
    if (stv_RequestCopy(copy) == TCopyResult::BuildFailed)
        sfg_ShowSystemError(QStringLiteral("682K-002"),
                            QStringLiteral("Error Generating SVRTrig Trigger \r") + TriggerRequest().ErrorMessage,
                            kUnit, QStringLiteral("dxResendRequestClick"));
}

} // namespace till
