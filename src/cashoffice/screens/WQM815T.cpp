// The coinage capture screen: a pickup's cash counted by denomination.
#include "cashoffice/screens/WQM815T.h"
#include "cashoffice/screens/PickupScreenKit.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {
// Lets the cash of one pickup be counted by denomination, and saves the counts under its cash-up
// number, date and time. m_rows holds the working counts: cell edits, the keypad and Clear Count
// all change it, and RecalcCoinageTotals redraws the grid and the totals from it. The pickup's
// identity and xViewMode must be in place before the first show, which reads the denominations and
// then the saved counts into them. The outcome goes back in xReturn and the three total fields.
// View mode shows the same figures but refuses changes.
const QString kUnit = QStringLiteral("WQM815T");
const QString kCountsViewed =
    QStringLiteral("These counts are only shown: the counts of a pickup already made cannot be changed.");
const QString kCoinMasterError = QStringLiteral("SQL Error reading object \"SYSCoinMaster\". Reason: ");
const QString kCountsError = QStringLiteral("SQL Error reading object \"POSTillPickUpCount\". Reason: ");
// Text because it is put into the editor's pattern; keypadPress turns it into a number. readCount
// has the same limit written into its own pattern, so the two must change together.
const QString kMaxCountDigits = QStringLiteral("9");

// The width pads the text and trimmed() takes the padding off again. A count of at most nine
// digits is exact as a double.
QString countText(qint64 count) { return QString::asprintf("%10.0f", double(count)).trimmed(); }
QString amountText(double amount) { return QString::asprintf("%12.2f", amount).trimmed(); }

// Counts are typed as whole numbers from 0 up; nothing else gets into the cell.
class TCountDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        auto* editor = qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
        if (!editor)
            editor = new QLineEdit(parent);
        // The pattern also matches no digits at all, so a cell can be emptied while typing;
        // readCount then takes it as 0. The editor owns the validator, and both go together.
        editor->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kMaxCountDigits)), editor));
        editor->setAlignment(Qt::AlignCenter);
        return editor;
    }
};

// A count as typed: digits only, at most nine of them.
bool readCount(const QString& text, qint64& count)
{
    // Blank text is a count of 0 and "007" is 7. "-1", "2.5" and a ten-digit number are refused,
    // and count is then left untouched.
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        count = 0;
        return true;
    }
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(t).hasMatch())
        return false;
    count = t.toLongLong();
    return true;
}
} // namespace

TfrmWQM815T::TfrmWQM815T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM815T"));
    setWindowTitle(QStringLiteral("Coinage Capture"));
    setModal(true);
    resize(760, 560);

    grdCoinage = new QTableWidget(0, 6, this);
    grdCoinage->setObjectName(QStringLiteral("grdCoinage"));
    grdCoinage->setHorizontalHeaderLabels({QStringLiteral("Denomination"), QStringLiteral("Count"),
                                           QStringLiteral("Amount"), QStringLiteral("Value"), QStringLiteral("Type"),
                                           QStringLiteral("Code")});
    grdCoinage->verticalHeader()->hide();
    grdCoinage->horizontalHeader()->setSectionResizeMode(colDenomination, QHeaderView::Stretch);
    grdCoinage->setSelectionMode(QAbstractItemView::SingleSelection);
    // The table does not take ownership of a delegate, so the grid is made its parent to have it
    // freed.
    grdCoinage->setItemDelegateForColumn(colCount, new TCountDelegate(grdCoinage));
    // AnyKeyPressed lets a digit typed on a count cell open the editor at once. FormShow withdraws
    // all these triggers in view mode.
    grdCoinage->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    for (int c : {colValue, colType, colCode})
        grdCoinage->setColumnHidden(c, true);

    const auto total = [this](const char* name) {
        auto* e = new QLineEdit(QStringLiteral("0.00"), this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    edTotalCoins = total("edTotalCoins");
    edTotalNotes = total("edTotalNotes");
    edTotalCounted = total("edTotalCounted");

    pnlKeypad = new QWidget(this);
    pnlKeypad->setObjectName(QStringLiteral("pnlKeypad"));
    auto* keys = new QGridLayout(pnlKeypad);
    const QStringList keyTexts{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"),    QStringLiteral("4"),
                               QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("1"),    QStringLiteral("2"),
                               QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("BKSP"), QStringLiteral("CLR")};
    for (int i = 0; i < keyTexts.size(); ++i) {
        auto* key = new QPushButton(keyTexts.at(i), pnlKeypad);
        key->setObjectName(QStringLiteral("btnKey") + keyTexts.at(i));
        // A key press leaves the keyboard focus where it was; keypadPress works on the grid's
        // current row.
        key->setFocusPolicy(Qt::NoFocus);
        key->setMinimumSize(56, 48);
        // Three keys to a row: "0" has index 9 and lands in row 3, column 0, with BKSP and CLR to
        // its right.
        keys->addWidget(key, i / 3, i % 3);
        // The text is captured by value, since the lambda runs long after the loop's list is gone.
        connect(key, &QPushButton::clicked, this, [this, text = keyTexts.at(i)] { keypadPress(text); });
    }

    btnAccept = new QPushButton(QStringLiteral("Accept"), this);
    btnAccept->setObjectName(QStringLiteral("btnAccept"));
    btnClearCoinage = new QPushButton(QStringLiteral("Clear Count"), this);
    btnClearCoinage->setObjectName(QStringLiteral("btnClearCoinage"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* b : {btnAccept, btnClearCoinage, btnCancel}) {
        b->setMinimumSize(140, 52);
        b->setAutoDefault(false);
    }

    auto* totals = new QFormLayout;
    totals->addRow(QStringLiteral("Total Coins"), edTotalCoins);
    totals->addRow(QStringLiteral("Total Notes"), edTotalNotes);
    totals->addRow(QStringLiteral("Total Counted"), edTotalCounted);
    auto* side = new QVBoxLayout;
    side->addWidget(pnlKeypad);
    side->addLayout(totals);
    side->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(grdCoinage, 1);
    middle->addLayout(side);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnClearCoinage);
    buttons->addStretch();
    buttons->addWidget(btnAccept);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(middle, 1);
    outer->addLayout(buttons);

    connect(btnAccept, &QPushButton::clicked, this, &TfrmWQM815T::btnAcceptClick);
    connect(btnClearCoinage, &QPushButton::clicked, this, &TfrmWQM815T::btnClearCoinageClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM815T::btnCancelClick);
    // cellChanged also fires when code sets a cell, which is why the filling code raises m_filling
    // around its changes.
    connect(grdCoinage, &QTableWidget::cellChanged, this, &TfrmWQM815T::countEdited);
}

void TfrmWQM815T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A dialog can get further show events, for instance after being hidden. Loading again would
    // replace counts not yet saved.
    if (m_started)
        return;
    m_started = true;
    FormShow();
}

void TfrmWQM815T::FormShow()
{
    ui::setKeyPicture(btnAccept, QStringLiteral("F10"));
    ui::setKeyPicture(btnClearCoinage, QStringLiteral("F5"));
    ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
    xReturn = QStringLiteral("START");
    // The rows must exist first, because ExtractData reads the saved counts into the denominations
    // already in m_rows.
    Build_CoinageGrid();
    if (!ExtractData()) {
        // This runs inside the show event, so the close is queued until the event loop is back in
        // control. xReturn stays "START".
        QMetaObject::invokeMethod(
            this, [this] { QDialog::done(QDialog::Rejected); }, Qt::QueuedConnection);
        return;
    }
    RecalcCoinageTotals();
    if (xViewMode) {
        btnClearCoinage->hide();
        btnAccept->hide();
        // Hiding the button does not stop F10, which calls btnAcceptClick directly; this flag
        // makes that call answer with a message.
        m_acceptKey = false;
        pnlKeypad->setEnabled(false);
        grdCoinage->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
}

void TfrmWQM815T::Build_CoinageGrid()
{
    QString reason;
    if (!scc_ReadDenominations(m_rows, reason)) {
        // A failed read is reported and leaves an empty grid, with no half-read denominations in
        // it.
        m_rows.clear();
        sfg_ShowSystemError(QStringLiteral("815-001"), kCoinMasterError + reason, kUnit,
                            QStringLiteral("Build_CoinageGrid"));
    }
    // Each setItem below can raise cellChanged while the row still lacks cells; the flag keeps
    // countEdited from taking these as entries.
    m_filling = true;
    grdCoinage->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const TCoinRow& coin = m_rows.at(r);
        auto* denomination = new QTableWidgetItem(coin.description);
        // Without ItemIsEditable the cell can be selected but not typed in. The count cell keeps
        // the default flags and so stays editable.
        denomination->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grdCoinage->setItem(r, colDenomination, denomination);
        auto* count = new QTableWidgetItem;
        count->setTextAlignment(Qt::AlignCenter);
        grdCoinage->setItem(r, colCount, count);
        auto* amount = new QTableWidgetItem;
        amount->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grdCoinage->setItem(r, colAmount, amount);
        grdCoinage->setItem(r, colValue, new QTableWidgetItem(QString::number(coin.value, 'f', 2)));
        grdCoinage->setItem(r, colType, new QTableWidgetItem(coin.type));
        grdCoinage->setItem(r, colCode, new QTableWidgetItem(coin.code));
        showRow(r);
    }
    m_filling = false;
    // Gives the keypad a row to work on from the start.
    if (!m_rows.isEmpty())
        grdCoinage->setCurrentCell(0, colCount);
}

bool TfrmWQM815T::ExtractData()
{
    QString reason;
    if (!scc_ReadCounts(xCashupNo, xPickUpDate, xPickUpTime, m_rows, reason)) {
        sfg_ShowSystemError(QStringLiteral("815-002"), kCountsError + reason, kUnit, QStringLiteral("ExtractData"));
        return false;
    }
    return true;
}

void TfrmWQM815T::showRow(int row)
{
    // The earlier state is restored, not simply cleared: Build_CoinageGrid calls this in mid-fill,
    // and a cleared flag would expose its next rows to countEdited.
    const bool filling = m_filling;
    m_filling = true;
    grdCoinage->item(row, colCount)->setText(countText(m_rows.at(row).count));
    grdCoinage->item(row, colAmount)->setText(amountText(m_rows.at(row).amount));
    m_filling = filling;
}

void TfrmWQM815T::RecalcCoinageTotals()
{
    // Recalculated before the redraw, so the amounts in the rows and the totals beside them belong
    // to the same counts.
    const TCoinTotals totals = scc_Recalc(m_rows);
    for (int r = 0; r < m_rows.size(); ++r)
        showRow(r);
    edTotalCoins->setText(QString::number(totals.coins, 'f', 2));
    edTotalNotes->setText(QString::number(totals.notes, 'f', 2));
    edTotalCounted->setText(QString::number(totals.counted, 'f', 2));
}

void TfrmWQM815T::countEdited(int row, int column)
{
    if (m_filling || column != colCount || row < 0 || row >= m_rows.size())
        return;
    qint64 count = 0;
    // Refused text is replaced by the last good count from m_rows, so the grid does not keep a
    // figure that is not counted.
    if (xViewMode || !readCount(grdCoinage->item(row, colCount)->text(), count)) {
        showRow(row);
        return;
    }
    // The redraw also tidies the entry: "007" is stored as 7 and shown as "7".
    m_rows[row].count = count;
    RecalcCoinageTotals();
}

bool TfrmWQM815T::setCount(int row, const QString& text)
{
    if (xViewMode || row < 0 || row >= m_rows.size())
        return false;
    qint64 count = 0;
    if (!readCount(text, count))
        return false;
    // Setting the text raises cellChanged, and countEdited stores the count and renews the totals
    // before this call returns. If the cell already shows this text no signal comes, but the
    // stored count is then the same. The comparison below confirms the result in both cases.
    grdCoinage->item(row, colCount)->setText(text.trimmed());
    return m_rows.at(row).count == count;
}

void TfrmWQM815T::keypadPress(const QString& key)
{
    const int row = grdCoinage->currentRow();
    if (xViewMode || row < 0 || row >= m_rows.size())
        return;
    // A count of 0 starts as blank text, so pressing 5 gives "5" and not "05". From 12, pressing 3
    // gives 123; BKSP on 7 leaves blank text, which setCount stores as 0. A tenth digit is
    // ignored.
    QString text = m_rows.at(row).count == 0 ? QString() : QString::number(m_rows.at(row).count);
    if (key == QLatin1String("CLR"))
        text.clear();
    else if (key == QLatin1String("BKSP"))
        text.chop(1);
    else if (key.size() == 1 && key.at(0).isDigit() && text.size() < kMaxCountDigits.toInt())
        text += key;
    setCount(row, text);
}

void TfrmWQM815T::btnClearCoinageClick()
{
    // F5 still arrives here in view mode although the button is hidden.
    if (xViewMode) {
        sco_SayKeyShut(kCountsViewed);
        return;
    }
    // Clears only the working counts; the saved ones stay until Accept.
    for (TCoinRow& row : m_rows)
        row.count = 0;
    RecalcCoinageTotals();
}

// With F10 the focus can still be in a cell's editor. Moving it to btnAccept makes the editor
// commit through countEdited, so m_rows has the last typed count before the totals are taken.
void TfrmWQM815T::btnAcceptClick()
{
    if (xViewMode || !m_acceptKey) {
        sco_SayKeyShut(kCountsViewed);
        return;
    }
    // A count still being typed counts.
    if (QWidget* editor = QApplication::focusWidget();
        editor && editor != grdCoinage && grdCoinage->isAncestorOf(editor))
        btnAccept->setFocus();
    // Zeroed first, so a "No", a failed save or an all-zero count leaves no totals from an earlier
    // try. "No" and a failed save both keep the dialog open with its counts.
    xTotal = xTotalCoins = xTotalNotes = 0;
    if (!sfg_AskYesNo(QStringLiteral("Coinage Capture"), QStringLiteral("Accept and SAVE ?")))
        return;
    const TCoinTotals totals = scc_Recalc(m_rows);
    // The old counts go and the new ones come in one unit of work, so a failure keeps the
    // counts saved before.
    const bool counted = totals.counted != 0;
    if (!scc_SaveCounts(xCashupNo, xPickUpDate, xPickUpTime, m_rows, counted))
        return;
    // An all-zero count also closes as Accepted, but with xReturn still "START" and totals of 0. A
    // caller must read xReturn, not the dialog result, to know that cash was counted.
    if (counted) {
        xTotal = totals.counted;
        xTotalCoins = totals.coins;
        xTotalNotes = totals.notes;
        xReturn = QStringLiteral("OK");
    }
    QDialog::done(QDialog::Accepted);
}

void TfrmWQM815T::btnCancelClick()
{
    xReturn = QStringLiteral("CANCEL");
    // Calls done() on the base class because reject() leads back into this method.
    QDialog::done(QDialog::Rejected);
}

// Esc and closing the window both come through reject(), so they too leave "CANCEL" in xReturn.
void TfrmWQM815T::reject() { btnCancelClick(); }

void TfrmWQM815T::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_F10:
        btnAcceptClick();
        return;
    case Qt::Key_F5:
        btnClearCoinageClick();
        return;
    default:
        // The base class handles the other keys, among them Esc, which it turns into reject().
        QDialog::keyPressEvent(e);
    }
}

} // namespace till
