// The debtor picker, keyboard layout: select a debtor account.
#include "core/screens/WQM800K.h"

#include "core/SysDialogs.h"
#include "core/screens/TillEditKit.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"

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

// Lists debtors in a grid and hands the chosen one back through the public x fields. The first
// show sets xReturn to "CANCEL" and loads the list; searches and Show All load it again through
// BuildGrid. m_rows and the grid are filled together, so a grid row number is also the index into
// m_rows, and takeRow relies on that. The search panel is one form for two searches: the label set
// by showSearch tells searchClick which column to search.
const QString kUnit = QStringLiteral("WQM800K");
// More than a caption: searchClick compares the panel's label with this text to recognise an
// account search, so button, label and comparison must all use the constant.
const QString kAccountLabel = QStringLiteral("Account No.");
const QString kNameLabel = QStringLiteral("Debtors Name");

// An empty key sets no shortcut and an empty picture draws none. The two are independent: Select
// Debtor and Exit show ENTER and ESC but have no shortcut, as eventFilter() and QDialog handle
// those keys.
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

TfrmWQM800K::TfrmWQM800K(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM800K"));
    setWindowTitle(QStringLiteral("Select a Debtor Account"));
    setModal(true);
    resize(1000, 620);

    grdDebtors = new QTableWidget(0, ColumnCount, this);
    grdDebtors->setObjectName(QStringLiteral("grdDebtors"));
    // The labels must stay in the order of the values array in BuildGrid.
    grdDebtors->setHorizontalHeaderLabels({QStringLiteral("Account"), QStringLiteral("Debtors Name"),
                                           QStringLiteral("Telephone"), QStringLiteral("Cell Phone"),
                                           QStringLiteral("Contact")});
    grdDebtors->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdDebtors->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdDebtors->setSelectionMode(QAbstractItemView::SingleSelection);
    grdDebtors->horizontalHeader()->setSectionResizeMode(Name, QHeaderView::Stretch);
    grdDebtors->verticalHeader()->hide();
    // Enter on the grid then reaches eventFilter() first and selects the current row.
    grdDebtors->installEventFilter(this);

    grpOptions = new QGroupBox(QStringLiteral("Options"), this);
    grpOptions->setObjectName(QStringLiteral("grpOptions"));
    btnSelect =
        button(QStringLiteral("btnSelect"), QStringLiteral("Select Debtor"), {}, QStringLiteral("ENTER"), grpOptions);
    btnExit = button(QStringLiteral("btnExit"), QStringLiteral("Exit"), {}, QStringLiteral("ESC"), grpOptions);
    auto* options = new QVBoxLayout(grpOptions);
    options->addWidget(btnSelect);
    options->addWidget(btnExit);

    grpSearch = new QGroupBox(QStringLiteral("Search"), this);
    grpSearch->setObjectName(QStringLiteral("grpSearch"));
    btnAccount =
        button(QStringLiteral("btnAccount"), kAccountLabel, QKeySequence(Qt::Key_F2), QStringLiteral("F2"), grpSearch);
    btnName = button(QStringLiteral("btnName"), kNameLabel, QKeySequence(Qt::Key_F3), QStringLiteral("F3"), grpSearch);
    btnShowAll = button(QStringLiteral("btnShowAll"), QStringLiteral("Show All"), {}, QString(), grpSearch);
    auto* searches = new QVBoxLayout(grpSearch);
    for (QPushButton* b : {btnAccount, btnName, btnShowAll})
        searches->addWidget(b);

    pnlSearch = new QGroupBox(QStringLiteral("Search Debtors Master"), this);
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    lblSearchText = new QLabel(pnlSearch);
    lblSearchText->setObjectName(QStringLiteral("lblSearchText"));
    edSearchText = new QLineEdit(pnlSearch);
    edSearchText->setObjectName(QStringLiteral("edSearchText"));
    edSearchText->setValidator(new UpperCaseValidator(edSearchText));
    btnSearch = button(QStringLiteral("btnSearch"), QStringLiteral("Search"), {}, QString(), pnlSearch);
    btnSearchExit = button(QStringLiteral("btnSearchExit"), QStringLiteral("Exit"), {}, QString(), pnlSearch);
    auto* searchRow = new QHBoxLayout(pnlSearch);
    searchRow->addWidget(lblSearchText);
    searchRow->addWidget(edSearchText, 1);
    searchRow->addWidget(btnSearch);
    searchRow->addWidget(btnSearchExit);
    // Whether this panel is hidden is also a state that selectClick tests, so it has to start
    // hidden for Select to pick a row.
    pnlSearch->hide();

    stbMain = new ui::TillStatusBar(this);
    stbMain->setObjectName(QStringLiteral("stbMain"));
    // Panels are addressed by position: the unit name is 0, and the messages of this screen go to
    // 2, the last one added. A panel inserted before it would shift that number.
    stbMain->addPanel(kUnit, 80);
    stbMain->addPanel(QString(), 300);
    stbMain->addPanel();

    auto* bar = new QVBoxLayout;
    bar->addWidget(grpOptions);
    bar->addWidget(grpSearch);
    bar->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(pnlSearch);
    right->addWidget(grdDebtors, 1);
    auto* body = new QHBoxLayout;
    body->addLayout(bar);
    body->addLayout(right, 1);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(body, 1);
    outer->addWidget(stbMain);
    sfg_NoDefaultButtons(this);

    connect(btnSelect, &QPushButton::clicked, this, &TfrmWQM800K::selectClick);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnAccount, &QPushButton::clicked, this, [this] { showSearch(kAccountLabel); });
    connect(btnName, &QPushButton::clicked, this, [this] { showSearch(kNameLabel); });
    connect(btnShowAll, &QPushButton::clicked, this, [this] { BuildGrid(sdp_KeyboardCriteria()); });
    connect(btnSearch, &QPushButton::clicked, this, &TfrmWQM800K::searchClick);
    // Leaves the search without running it: the list stays as it is, and the typed text is still
    // there when the panel is opened again.
    connect(btnSearchExit, &QPushButton::clicked, this, [this] {
        pnlSearch->hide();
        grdDebtors->setFocus();
    });
    // Enter on a blank field does nothing and keeps the panel open, whereas the Search button
    // closes it in that case.
    connect(edSearchText, &QLineEdit::returnPressed, this, [this] {
        if (!edSearchText->text().trimmed().isEmpty())
            searchClick();
    });
    connect(grdDebtors, &QTableWidget::cellDoubleClicked, this, &TfrmWQM800K::selectClick);
}

// Loads once in the life of the dialog. Later show events, such as restoring a minimised window,
// keep the list, the selection and the result.
void TfrmWQM800K::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    // Set before the read, so that Exit, Esc and a failed load all leave "CANCEL" for the caller;
    // only takeRow replaces it.
    xReturn = QStringLiteral("CANCEL");
    // The close is queued because done() called during the show would come before exec() enters
    // its event loop, leaving that loop with nothing to end it.
    if (!BuildGrid(sdp_KeyboardCriteria()))
        QMetaObject::invokeMethod(
            this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
}

bool TfrmWQM800K::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == grdDebtors && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            selectClick();
            // The key counts as handled, so the table and the dialog do not act on it as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TfrmWQM800K::reject()
{
    // Esc while typing a search closes the screen too, as "Exit" does.
    QDialog::reject();
}

// Reads the debtors into m_rows and copies them to the grid in the same order. Returns false after
// showing the error, with the grid already emptied; showEvent closes the screen on that, the other
// callers stay.
bool TfrmWQM800K::BuildGrid(const TDebtorCriteria& criteria)
{
    QString error;
    const bool ok = sdp_ReadDebtors(criteria, m_rows, error);
    grdDebtors->setRowCount(0);
    if (!ok) {
        sfg_ShowSystemError(QStringLiteral("800K-001"), QStringLiteral("SQL Error on Table: DEBMaster\r") + error,
                            kUnit, QStringLiteral("BuildGrid"));
        return false;
    }
    // The rows must exist before setItem() is called, as the table does not grow by itself.
    grdDebtors->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const TDebtorPickRow& row = m_rows[r];
        const QString values[ColumnCount] = {row.Account, row.Name, row.Telephone, row.CellPhone, row.Contact};
        for (int c = 0; c < ColumnCount; ++c)
            grdDebtors->setItem(r, c, new QTableWidgetItem(values[c]));
    }
    // Gives Enter and Select a current row straight away; with no rows there is none, and
    // selectClick reports that.
    if (!m_rows.isEmpty())
        grdDebtors->setCurrentCell(0, Account);
    const QString count = QString::number(m_rows.size());
    // Text left by searchClick goes in front of the count: account search "A100" with 3 matches
    // reads "Account No.  [A100]  - Records = 3". Without it the line reads "Records Displayed :
    // 3".
    if (!m_searchStatus.isEmpty()) {
        sfg_StatusBarReset(stbMain, 2);
        sfg_StatusBarMessage(QStringLiteral("Info"), m_searchStatus + QStringLiteral("  - Records = ") + count, stbMain,
                             2);
    } else {
        sfg_StatusBarMessage(QStringLiteral("Info"), QStringLiteral("Records Displayed : ") + count, stbMain, 2);
    }
    // Takes the focus from the search field, so the next Enter selects a debtor.
    grdDebtors->setFocus();
    return true;
}

// The label passed in decides which search will run. Pressing F3 while an account search is open
// only swaps the label and keeps the typed text.
void TfrmWQM800K::showSearch(const QString& label)
{
    lblSearchText->setText(label);
    pnlSearch->show();
    edSearchText->setFocus();
}

// Runs the search named by the panel's label. A blank text closes the panel and leaves the list
// unread.
void TfrmWQM800K::searchClick()
{
    m_searchStatus.clear();
    const QString typed = edSearchText->text();
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        pnlSearch->hide();
        return;
    }
    const QString label = lblSearchText->text();
    // Has to be set before BuildGrid, which puts it in the status bar together with the number of
    // records.
    m_searchStatus = label + QStringLiteral("  [") + text + QStringLiteral("]");
    // An account is searched by the trimmed text, a name by the text exactly as typed, so spaces
    // around it are passed on. Any label other than the account one means a name search.
    const TDebtorCriteria criteria = label == kAccountLabel ? sdp_KeyboardCriteria(TDebtorSearch::Account, text)
                                                            : sdp_KeyboardCriteria(TDebtorSearch::Name, typed);
    pnlSearch->hide();
    BuildGrid(criteria);
}

void TfrmWQM800K::selectClick()
{
    // An empty list has nothing to select: ENTER says so.
    if (m_rows.isEmpty()) {
        sfg_StatusBarMessage(QStringLiteral("Error"), QStringLiteral("No debtor is listed to select."), stbMain, 2);
        return;
    }
    // With the search panel open, Select, Enter on the grid and a double click run the search and
    // pick nothing. isHidden() asks whether the panel itself was hidden, regardless of the
    // visibility of its parent.
    if (!pnlSearch->isHidden()) {
        searchClick();
        return;
    }
    takeRow(grdDebtors->currentRow());
}

// Copies the debtor into the result fields and closes the dialog. The range check also covers -1,
// which the grid gives when no row is current.
void TfrmWQM800K::takeRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // Taken from m_rows and not from the cells, because IDNo has no column in the grid.
    const TDebtorPickRow& r = m_rows[row];
    xAccount = r.Account;
    xName = r.Name;
    xIDNo = r.IDNo;
    xTelephone = r.Telephone;
    // Account and name in one text, such as "A100 - NAME"; all result fields must be filled before
    // accept() ends the dialog.
    xReturn = xAccount + QStringLiteral(" - ") + xName;
    accept();
}

} // namespace till
