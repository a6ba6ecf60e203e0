// The debtor picker, touch layout: select a debtor account.
#include "core/screens/WQM800T.h"

#include "core/SysDialogs.h"
#include "core/screens/TillEditKit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {

// Fills a grid with debtor rows and hands the chosen one back through the x fields. The
// constructor only builds widgets and connections; the first showEvent loads the list through
// BuildGrid, and searches and Restore Grid go through it again. BuildGrid replaces m_rows and the
// grid together, so a grid row number is also the index into m_rows, and selectClick relies on
// that. The search panel and btnSearch take turns: openSearch hides the button and shows the
// panel, while exitSearch and search do the reverse.
const QString kUnit = QStringLiteral("WQM800T");
constexpr int kRowHeight = 27;

// A push button inside a QDialog is auto-default unless told otherwise, and Enter would then press
// it; switching that off leaves Enter to the grid's event filter.
QPushButton* bigButton(const QString& name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setMinimumSize(130, 48);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TfrmWQM800T::TfrmWQM800T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM800T"));
    setWindowTitle(QStringLiteral("Select an Debtor Account"));
    setModal(true);
    // Within a 1024-pixel screen with its frame.
    resize(1000, 720);

    grdDebtors = new QTableWidget(0, ColumnCount, this);
    grdDebtors->setObjectName(QStringLiteral("grdDebtors"));
    grdDebtors->setHorizontalHeaderLabels({QStringLiteral("Account"), QStringLiteral("Debtors Name"),
                                           QStringLiteral("Cellphone"), QStringLiteral("Telephone"),
                                           QStringLiteral("Contact")});
    grdDebtors->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdDebtors->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdDebtors->setSelectionMode(QAbstractItemView::SingleSelection);
    // Sorting in the widget would reorder the grid but not m_rows, and selectClick would then
    // return a different debtor from the one highlighted.
    grdDebtors->setSortingEnabled(false);
    grdDebtors->horizontalHeader()->setSectionResizeMode(Name, QHeaderView::Stretch);
    grdDebtors->horizontalHeader()->setSectionsClickable(false);
    grdDebtors->horizontalHeader()->setFixedHeight(kRowHeight);
    grdDebtors->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdDebtors->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grdDebtors->verticalHeader()->hide();
    grdDebtors->installEventFilter(this);

    btnFirst = bigButton(QStringLiteral("btnFirst"), QStringLiteral("Top"), this);
    btnUp = bigButton(QStringLiteral("btnUp"), QStringLiteral("Up"), this);
    btnDown = bigButton(QStringLiteral("btnDown"), QStringLiteral("Down"), this);
    btnLast = bigButton(QStringLiteral("btnLast"), QStringLiteral("Bottom"), this);
    auto* scroll = new QVBoxLayout;
    for (QPushButton* b : {btnFirst, btnUp, btnDown, btnLast})
        scroll->addWidget(b);
    scroll->addStretch();

    // The search panel floats over the grid at (65, 80), as the screen always showed it.
    pnlSearch = new QGroupBox(QStringLiteral("Search Debtor Accounts"), this);
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    pnlSearch->setAutoFillBackground(true);
    edSearchText = new QLineEdit(pnlSearch);
    edSearchText->setObjectName(QStringLiteral("edSearchText"));
    edSearchText->setValidator(new UpperCaseValidator(edSearchText));
    kbSearch = new TTouchKeyboard(pnlSearch, 40, true);
    btnByAccount = bigButton(QStringLiteral("btnByAccount"), QStringLiteral("Account"), pnlSearch);
    btnByName = bigButton(QStringLiteral("btnByName"), QStringLiteral("Name"), pnlSearch);
    btnByTelephone = bigButton(QStringLiteral("btnByTelephone"), QStringLiteral("Telephone"), pnlSearch);
    btnExitSearch = bigButton(QStringLiteral("btnExitSearch"), QStringLiteral("Exit Search"), pnlSearch);
    auto* searchButtons = new QHBoxLayout;
    for (QPushButton* b : {btnByAccount, btnByName, btnByTelephone, btnExitSearch})
        searchButtons->addWidget(b);
    auto* searchLayout = new QVBoxLayout(pnlSearch);
    searchLayout->addWidget(edSearchText);
    searchLayout->addWidget(kbSearch);
    searchLayout->addLayout(searchButtons);
    // No layout of the dialog holds this panel, so nothing else gives it a size; it has to be done
    // after its own layout is filled.
    pnlSearch->adjustSize();
    pnlSearch->hide();

    auto* pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    btnClose = bigButton(QStringLiteral("btnClose"), QStringLiteral("  Close"), pnlBottom);
    btnSearch = bigButton(QStringLiteral("btnSearch"), QStringLiteral(" Search"), pnlBottom);
    btnRestoreGrid = bigButton(QStringLiteral("btnRestoreGrid"), QStringLiteral("Restore Grid"), pnlBottom);
    btnSelect = bigButton(QStringLiteral("btnSelect"), QStringLiteral("Select Account"), pnlBottom);
    btnRestoreGrid->hide();
    auto* bottom = new QHBoxLayout(pnlBottom);
    for (QPushButton* b : {btnClose, btnSearch, btnRestoreGrid})
        bottom->addWidget(b);
    bottom->addStretch();
    bottom->addWidget(btnSelect);

    auto* middle = new QHBoxLayout;
    middle->addWidget(grdDebtors, 1);
    middle->addLayout(scroll);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(middle, 1);
    outer->addWidget(pnlBottom);
    sfg_NoDefaultButtons(this);

    // Hidden buttons take no shortcut, so the dialog carries the keys itself.
    auto key = [this](const QKeySequence& seq, auto&& run) {
        // The shortcut belongs to the dialog and keeps the default window context, so the key
        // works whichever child has the focus.
        auto* s = new QShortcut(seq, this);
        connect(s, &QShortcut::activated, this, run);
    };
    key(QKeySequence(Qt::Key_F5), [this] {
        // btnSearch is hidden exactly while the panel is open, so F5 does nothing then.
        if (!btnSearch->isHidden())
            openSearch();
    });
    // F2 to F4 also work with the panel closed: they search again with the text left in
    // edSearchText, or do nothing if it is blank.
    key(QKeySequence(Qt::Key_F2), [this] { search(TDebtorSearch::Account); });
    key(QKeySequence(Qt::Key_F3), [this] { search(TDebtorSearch::Name); });
    key(QKeySequence(Qt::Key_F4), [this] { search(TDebtorSearch::Cellphone); });
    key(QKeySequence(Qt::Key_F12), [this] { BuildGrid(sdp_TouchCriteria()); });

    connect(btnSelect, &QPushButton::clicked, this, &TfrmWQM800T::selectClick);
    // Calls the base class directly, past the override below, so Close ends the screen even when
    // the search panel is open. xReturn stays "CANCEL".
    connect(btnClose, &QPushButton::clicked, this, [this] { QDialog::reject(); });
    connect(btnSearch, &QPushButton::clicked, this, &TfrmWQM800T::openSearch);
    connect(btnExitSearch, &QPushButton::clicked, this, &TfrmWQM800T::exitSearch);
    connect(btnRestoreGrid, &QPushButton::clicked, this, [this] { BuildGrid(sdp_TouchCriteria()); });
    connect(btnByAccount, &QPushButton::clicked, this, [this] { search(TDebtorSearch::Account); });
    connect(btnByName, &QPushButton::clicked, this, [this] { search(TDebtorSearch::Name); });
    connect(btnByTelephone, &QPushButton::clicked, this, [this] { search(TDebtorSearch::Cellphone); });
    connect(btnFirst, &QPushButton::clicked, this, [this] { moveTo(0); });
    // The neighbours may lie outside the grid, such as -1 when Up is pressed on row 0; moveTo
    // drops such requests.
    connect(btnUp, &QPushButton::clicked, this, [this] { moveTo(grdDebtors->currentRow() - 1); });
    connect(btnDown, &QPushButton::clicked, this, [this] { moveTo(grdDebtors->currentRow() + 1); });
    connect(btnLast, &QPushButton::clicked, this, [this] { moveTo(grdDebtors->rowCount() - 1); });
    connect(grdDebtors, &QTableWidget::cellDoubleClicked, this, &TfrmWQM800T::selectClick);
}

void TfrmWQM800T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A dialog can get more than one show event. The property limits the reset and the load to the
    // first, so a later one does not throw away a listed search.
    if (property("built").toBool())
        return;
    setProperty("built", true);
    xReturn = QStringLiteral("CANCEL");
    BuildGrid(sdp_TouchCriteria());
}

// Enter on the grid selects the current row. Returning true consumes the key, so neither the table
// nor the dialog handles it as well.
bool TfrmWQM800T::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == grdDebtors && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            selectClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// QDialog sends both Esc and the window's close button here, so with the panel open either one
// just ends the search.
void TfrmWQM800T::reject()
{
    // Esc leaves the search first; only a second Esc closes the screen.
    if (!pnlSearch->isHidden()) {
        exitSearch();
        return;
    }
    QDialog::reject();
}

bool TfrmWQM800T::BuildGrid(const TDebtorCriteria& criteria)
{
    QString error;
    const bool ok = sdp_ReadDebtors(criteria, m_rows, error);
    // Emptied before the result is checked, so a failed read cannot leave old rows on show; this
    // also resets the current row to -1.
    grdDebtors->setRowCount(0);
    // Depends on the criteria and not on the outcome: after a search that fails or finds nothing,
    // the button is still there to get the full list back.
    btnRestoreGrid->setVisible(criteria.search != TDebtorSearch::None);
    if (!ok) {
        // Keeps m_rows in step with the emptied grid, whatever the read left in it.
        m_rows.clear();
        sfg_ShowSystemError(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: DEBMaster :-\r") + error,
                            kUnit, QStringLiteral("BuildGrid"));
        return false;
    }
    grdDebtors->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const TDebtorPickRow& row = m_rows[r];
        // The order must follow the Column enum, since the index is the column number. The fourth
        // column shows Telephone2, whereas selectClick returns Telephone.
        const QString values[ColumnCount] = {row.Account, row.Name, row.CellPhone, row.Telephone2, row.Contact};
        for (int c = 0; c < ColumnCount; ++c)
            grdDebtors->setItem(r, c, new QTableWidgetItem(values[c]));
    }
    // Makes Enter and Select Account work at once on the first debtor. With no rows the current
    // row stays -1 and selectClick ignores the request.
    if (!m_rows.isEmpty())
        grdDebtors->setCurrentCell(0, Account);
    grdDebtors->setFocus();
    return true;
}

void TfrmWQM800T::openSearch()
{
    btnSearch->hide();
    pnlSearch->move(65, 80);
    pnlSearch->show();
    // The panel overlaps sibling widgets and must be on top of them to be seen and clicked.
    pnlSearch->raise();
    edSearchText->setFocus();
}

// Leaves both the listed rows and the typed text alone, so reopening the panel shows the last
// search text.
void TfrmWQM800T::exitSearch()
{
    btnSearch->show();
    pnlSearch->hide();
    grdDebtors->setFocus();
}

void TfrmWQM800T::search(TDebtorSearch by)
{
    // An entry of spaces trims to nothing and returns with the panel and list unchanged; "  SMITH
    // " is searched as "SMITH".
    const QString text = edSearchText->text().trimmed();
    if (text.isEmpty())
        return;
    pnlSearch->hide();
    btnSearch->show();
    BuildGrid(sdp_TouchCriteria(by, text));
}

void TfrmWQM800T::selectClick()
{
    const int row = grdDebtors->currentRow();
    // Covers an empty list and a grid without a current row; the dialog then stays open and
    // xReturn is untouched.
    if (m_rows.isEmpty() || row < 0 || row >= m_rows.size())
        return;
    const TDebtorPickRow& r = m_rows[row];
    xAccount = r.Account;
    xName = r.Name;
    xIDNo = r.IDNo;
    xTelephone = r.Telephone;
    // Built from the fields just set: account "A100" and name "SMITH" give "A100 - SMITH". It must
    // be in place before accept ends the modal run.
    xReturn = xAccount + QStringLiteral(" - ") + xName;
    accept();
}

void TfrmWQM800T::moveTo(int row)
{
    // Requests outside the grid are ignored, with no wrapping: with 10 rows, Down on row 9 asks
    // for row 10 and nothing moves. On an empty grid every request fails this test.
    if (row < 0 || row >= grdDebtors->rowCount())
        return;
    grdDebtors->setCurrentCell(row, Account);
    grdDebtors->scrollToItem(grdDebtors->item(row, Account));
    // The button that was pressed may have taken the focus; giving it back lets Enter select the
    // row just reached.
    grdDebtors->setFocus();
}

} // namespace till
