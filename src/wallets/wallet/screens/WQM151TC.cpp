// The Celbux transaction history: the store's wallet transactions of a date range and type.
#include "wallets/wallet/screens/WQM151TC.h"

#include "core/Clock.h"
#include "core/SysDebugLogs.h"
#include "core/SysDialogs.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"
#include "platform/ui/TillStatusBar.h"
#include "wallets/screens/WQM150T.h"
#include "wallets/wallet/screens/WQM151TD.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {

const QString kUnit = QStringLiteral("WQM151TC");
// Named by counting the header as row 0, so the first transaction, at grid index 0, takes this
// colour and index 1 takes kEvenRow.
const QColor kOddRow(255, 255, 255);
const QColor kEvenRow(240, 240, 240);
const QColor kText(9, 9, 11);

// The status column's own look: green, red or grey in bold for the three outcomes.
bool stateColour(const QString& state, QColor& colour)
{
    // Case is ignored. For a state other than these three the function returns false and leaves
    // the colour as it was, so the caller's default text colour stands.
    if (state.compare(QLatin1String("Success"), Qt::CaseInsensitive) == 0)
        colour = QColor(0, 128, 0);
    else if (state.compare(QLatin1String("Failed"), Qt::CaseInsensitive) == 0)
        colour = QColor(255, 0, 0);
    else if (state.compare(QLatin1String("Reversed"), Qt::CaseInsensitive) == 0)
        colour = QColor(128, 128, 128);
    else
        return false;
    return true;
}

// Makes one edit of the From and To pair. The parent owns it, and its date stays Qt's default
// until FormShow sets today.
QDateEdit* dateEdit(const QString& name, const QString& hint, QWidget* parent)
{
    auto* e = new QDateEdit(parent);
    e->setObjectName(name);
    e->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    e->setCalendarPopup(true);
    e->setToolTip(hint);
    // The whole date in sight, beside the calendar's drop-down button.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00")) + 48);
    return e;
}

} // namespace

// Builds the widgets as children of the dialog, so Qt frees them with it. No settings or
// transactions are read here; that waits for FormShow on the first show.
TfrmWQM151TC::TfrmWQM151TC(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM151TC"));
    setWindowTitle(kCelbuxHistoryCaption);
    auto* outer = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("To view payment, select the relevant dates in the From and To fields and then click Search."),
        this);
    intro->setWordWrap(true);
    outer->addWidget(intro);

    auto* filter = new QGridLayout;
    edDateFrom = dateEdit(QStringLiteral("edDateFrom"),
                          QStringLiteral("Select the start date for the transaction range."), this);
    edDateTo =
        dateEdit(QStringLiteral("edDateTo"), QStringLiteral("Select the end date for the transaction range."), this);
    cmbType = new QComboBox(this);
    cmbType->setObjectName(QStringLiteral("cmbType"));
    cmbType->addItems(sch_HistoryTypes());
    cmbType->setToolTip(QStringLiteral("Select the transaction type to filter (e.g., Reverse, Buy, Deposit)."));
    btnSearch = new QPushButton(QStringLiteral("&Search"), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    filter->addWidget(new QLabel(QStringLiteral("From Date"), this), 0, 0);
    filter->addWidget(edDateFrom, 0, 1);
    filter->addWidget(new QLabel(QStringLiteral("To Date"), this), 0, 2);
    filter->addWidget(edDateTo, 0, 3);
    filter->addWidget(cmbType, 0, 4);
    filter->addWidget(btnSearch, 0, 5);
    outer->addLayout(filter);

    // The grid starts with one row because BuildGrid writes its first transaction into an existing
    // row and inserts only from the second on.
    grdLines = new QTableWidget(1, hcColumnCount, this);
    grdLines->setObjectName(QStringLiteral("grdLines"));
    grdLines->setHorizontalHeaderLabels(sch_HistoryHeaders());
    grdLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdLines->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdLines->setSelectionMode(QAbstractItemView::SingleSelection);
    grdLines->verticalHeader()->hide();
    grdLines->horizontalHeader()->setStretchLastSection(true);
    // While the grid has focus it gets the key presses before the dialog does, so eventFilter has
    // to catch ENTER there.
    grdLines->installEventFilter(this);
    outer->addWidget(grdLines, 1);

    lblTotalRows = new QLabel(QStringLiteral("Rows"), this);
    lblTotalRows->setObjectName(QStringLiteral("lblTotalRows"));
    lblTotalRows->setVisible(false);
    outer->addWidget(lblTotalRows);

    auto* buttons = new QHBoxLayout;
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnViewTransaction = new QPushButton(QStringLiteral("VIEW"), this);
    btnViewTransaction->setObjectName(QStringLiteral("btnViewTransaction"));
    // Buttons in a QDialog are auto-default unless told otherwise, and ENTER would then click the
    // one with the focus. With this off the key passes up to keyPressEvent, which treats it as
    // VIEW.
    for (QPushButton* b : {btnSearch, btnCancel, btnViewTransaction})
        b->setAutoDefault(false);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnViewTransaction);
    outer->addLayout(buttons);

    sbStatus = new ui::TillStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->addPanel(kUnit, 80);
    sbStatus->addPanel(kCelbuxHistoryCaption, 220);
    // This empty panel has index 2, the one ViewPayments and BuildGrid clear and write their
    // messages to.
    sbStatus->addPanel(QString(), 200);
    outer->addWidget(sbStatus);

    Timer1 = new ui::TillTimer(this);
    // A single shot 100 ms after FormShow starts it, so the first search runs from the event loop
    // and not inside showEvent.
    Timer1->setInterval(100);
    Timer1->setSingleShot(true);

    connect(Timer1, &ui::TillTimer::OnTimer, this, &TfrmWQM151TC::Timer1Timer);
    connect(btnSearch, &QPushButton::clicked, this, &TfrmWQM151TC::btnSearchClick);
    connect(btnViewTransaction, &QPushButton::clicked, this, &TfrmWQM151TC::btnViewTransactionClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM151TC::btnCancelClick);
    // The clicked row and column are dropped because btnViewTransactionClick reads the grid's
    // current row itself.
    connect(grdLines, &QTableWidget::cellDoubleClicked, this, [this] { btnViewTransactionClick(); });
}

// A dialog can receive more than one show event. FormShow must run for the first only, or a later
// one would put the dates back to today and clear the grid.
void TfrmWQM151TC::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    // Set before FormShow, which processes events and could otherwise be entered again from a
    // nested show.
    m_shown = true;
    FormShow();
}

// Prepares the screen in a fixed order: settings and currency first, then filters and grid, then
// settling, and last the timer for the first search.
void TfrmWQM151TC::FormShow()
{
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
        ui::setKeyPicture(btnViewTransaction, QStringLiteral("ENTER"));
    }
    // Read once per screen. Settling and each search use this copy, so changed settings take
    // effect when the screen is opened again.
    m_settings = TCelbuxSettings::read();
    sCCYCode = m_settings.CCYCode;
    sCCYName = m_settings.CCYName;
    // A blank symbol falls back to the currency code, so with the code "ZAR" and a symbol of
    // spaces amounts are shown with "ZAR". sCCYCode must be set before this line.
    sCCYSymbol = m_settings.CCYSymbol.trimmed().isEmpty() ? sCCYCode : m_settings.CCYSymbol;
    sCCYRate = m_settings.CCYRate;
    edDateFrom->setDate(Clock::today());
    edDateTo->setDate(Clock::today());
    cmbType->setCurrentIndex(0);
    // The columns from hcRecipientType to the last are hidden but still filled by showRow, since
    // btnViewTransactionClick reads their cells for the details screen.
    for (int c = hcRecipientType; c < hcColumnCount; ++c)
        grdLines->setColumnHidden(c, true);
    sfg_ClearGrid(grdLines, false, 0);
    // Lets pending events such as painting through before the settling below holds up this
    // function.
    QCoreApplication::processEvents();
    // What an earlier Celbux screen left open is settled before anything new is asked.
    TCelbuxCycle::SettleLeftBehind(m_settings);
    // Started last, so that the first search comes after the settling.
    Timer1->start();
}

void TfrmWQM151TC::Timer1Timer()
{
    Timer1->stop();
    search();
}

void TfrmWQM151TC::btnSearchClick() { search(); }

// Wraps ViewPayments for both the timer and the Search button. Its return value is not needed here
// because it reports its own errors.
void TfrmWQM151TC::search()
{
    // A search asked for while another is running is dropped, not queued.
    if (m_busy)
        return;
    // Besides a second search, this flag holds off VIEW, CANCEL and closing until the request is
    // back. It must be cleared on every path, so add no early return before the end.
    m_busy = true;
    btnSearch->setEnabled(false);
    btnViewTransaction->setEnabled(false);
    ViewPayments();
    btnSearch->setEnabled(true);
    btnViewTransaction->setEnabled(true);
    m_busy = false;
}

// Fetches the list for the chosen dates and type, then hands it to BuildGrid. If the fetch fails,
// the grid and m_rows keep the previous search's transactions, so the two still match.
bool TfrmWQM151TC::ViewPayments()
{
    sdl_AddLine(QStringLiteral("ViewPayments: Function started"));
    sfg_StatusBarReset(sbStatus, 2);
    sfg_StatusBarMessage(QStringLiteral("Warn"), QStringLiteral("Loading Celbux payment history..."), sbStatus, 2);
    QJsonArray list;
    QString error;
    if (!sch_ViewPayments(m_settings, edDateFrom->date(), edDateTo->date(), cmbType->currentText(), list, error)) {
        sfg_StatusBarReset(sbStatus, 2);
        sfg_ShowSystemError(QStringLiteral("151CT-001"), error, kUnit, QStringLiteral("ViewPayments"));
        return false;
    }
    // BuildGrid has already put its error in the status panel, and going on would overwrite it
    // with the "loaded" message.
    if (!BuildGrid(list))
        return false;
    sfg_StatusBarReset(sbStatus, 2);
    sfg_StatusBarMessage(QStringLiteral("Info"), QStringLiteral("Celbux payment history loaded."), sbStatus, 2);
    return true;
}

// Fills m_rows and the grid together, with the same index for a transaction in both; VIEW depends
// on that. Returns false when the list could not be read whole, but still shows the rows that
// m_rows holds.
bool TfrmWQM151TC::BuildGrid(const QJsonArray& list)
{
    sfg_ClearGrid(grdLines, false, 0);
    // Painting is held back until all rows are in. Nothing between here and the matching call may
    // return, or the grid would stay frozen.
    grdLines->setUpdatesEnabled(false);
    QString error;
    const bool whole = sch_ReadTransactionList(list, m_rows, error);
    for (int r = 0; r < m_rows.size(); ++r) {
        // Row 0 is already there after the clear. Three transactions therefore use row 0 and
        // insert rows 1 and 2.
        if (r > 0)
            grdLines->insertRow(r);
        showRow(r, m_rows.at(r));
    }
    grdLines->setUpdatesEnabled(true);
    // Counted from m_rows and not from the grid, so an empty result reads 0 even where a blank row
    // is on show.
    lblTotalRows->setText(QString::number(m_rows.size()) + QStringLiteral(" total records(s)"));
    lblTotalRows->setVisible(true);
    // Puts the first transaction under the cursor, so ENTER straight after a search views it.
    grdLines->setCurrentCell(0, 0);
    grdLines->setFocus();
    // Reported only after the grid is complete and painting again, so the rows that were read
    // stand behind the message.
    if (!whole) {
        sfg_StatusBarReset(sbStatus, 2);
        sfg_StatusBarMessage(QStringLiteral("Error"), error, sbStatus, 2);
        sfg_ShowSystemError(QStringLiteral("151CT-002"), error, kUnit, QStringLiteral("BuildGrid"));
    }
    return whole;
}

void TfrmWQM151TC::showRow(int r, const TCelbuxHistoryRow& row)
{
    // Odd rows of the grid (counting its header as row 0) are white.
    const QColor background = r % 2 == 0 ? kOddRow : kEvenRow;
    for (int c = 0; c < hcColumnCount; ++c) {
        // Each row must hold a cell for every column up to hcColumnCount, in the order of the hc
        // values, because at() does not tolerate a missing index.
        const QString& stored = row.cells.at(c);
        QString shown = stored;
        if (c == hcFromType || c == hcRecipientType)
            shown = sch_ShownPartyType(stored);
        else if (c == hcAmount)
            shown = sch_ShownAmount(stored, sCCYSymbol);
        auto* item = new QTableWidgetItem(shown);
        // The text as received stays with the item under UserRole, since party types and amounts
        // are changed for display.
        item->setData(Qt::UserRole, stored);
        item->setTextAlignment(Qt::AlignCenter);
        item->setBackground(background);
        QColor colour = kText;
        // Tested on the stored text, and only in the state column. When stateColour finds no
        // match, colour is still kText and the font stays normal.
        if (c == hcState && stateColour(stored, colour)) {
            QFont bold = grdLines->font();
            bold.setBold(true);
            item->setFont(bold);
        }
        item->setForeground(colour);
        // The grid takes ownership of the item and deletes the one it replaces.
        grdLines->setItem(r, c, item);
    }
}

// Reached by the VIEW button, a double click and ENTER. It opens the current row in the details
// screen, and refuses a row without a transaction or with a date it cannot format.
void TfrmWQM151TC::btnViewTransactionClick()
{
    // A running search may be about to replace m_rows, so no row is opened until it has finished.
    if (m_busy)
        return;
    sfg_StatusBarReset(sbStatus, 2);
    // currentRow is -1 when nothing is current, which becomes row 0. With no transactions the test
    // below is then 0 >= 0, so the message appears and m_rows is not read.
    const int r = qMax(grdLines->currentRow(), 0);
    if (r >= m_rows.size()) {
        sfg_ShowSystemError(QStringLiteral("151CT-003"), kReversalNoTransaction, kUnit,
                            QStringLiteral("btnViewTransactionClick"));
        return;
    }
    // Gives the text as displayed, so party types go on in their shown form. A cell without an
    // item gives an empty string.
    auto shown = [&](int c) {
        const QTableWidgetItem* item = grdLines->item(r, c);
        return item ? item->text() : QString();
    };
    const QString date = FormatTransactionDate(shown(hcDateTime));
    if (date.isEmpty()) {
        sfg_ShowSystemError(QStringLiteral("151CT-003"), kReversalUnreadableDate.arg(shown(hcDateTime).trimmed()),
                            kUnit, QStringLiteral("btnViewTransactionClick"));
        return;
    }
    // The fields must be set before execModal, because the details screen copies them into its
    // widgets when it is first shown.
    TfrmWQM151TD details(this);
    details.xCCYCode = sCCYCode;
    details.xCCYRate = sCCYRate;
    details.xDate = date;
    details.xType = shown(hcType);
    // Taken as a number from m_rows, because the grid's cell holds text made for display with the
    // currency symbol.
    details.xAmount = m_rows.at(r).Amount;
    details.xRecipient = shown(hcRecipient);
    details.xFrom = shown(hcFrom);
    details.xFromType = shown(hcFromType);
    details.xState = shown(hcState);
    details.xRecipientType = shown(hcRecipientType);
    details.xTID = shown(hcTID);
    details.xReference = shown(hcReference);
    ui::execModal(details);
}

void TfrmWQM151TC::btnCancelClick()
{
    // QDialog::reject is named in full because this class's own reject calls back to this method
    // and would recurse without end.
    if (!m_busy)
        QDialog::reject();
}

// QDialog also calls this when the window is closed by its frame, so that way out obeys m_busy
// too.
void TfrmWQM151TC::reject() { btnCancelClick(); }

bool TfrmWQM151TC::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == grdLines && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Returning true consumes the key. If it went on, the grid would act on it, or the
        // dialog's keyPressEvent would open the transaction a second time.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnViewTransactionClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TfrmWQM151TC::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        btnCancelClick();
        return;
    }
    // ENTER is VIEW wherever the keyboard is, as its picture says.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        btnViewTransactionClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace till
