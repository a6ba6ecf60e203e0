// The grid column chooser: which columns a grid shows, in what order.
#include "core/screens/CMN010.h"

#include "core/SysDialogs.h"
#include "platform/ui/ModalHost.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {
// Makes one button of the side bar. The shortcut and the key name for the picture are separate
// arguments, so a change of key has to be made in both.
QPushButton* item(const QString& name, const QString& caption, const QKeySequence& key, const QString& picture,
                  QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setShortcut(key);
    // Buttons in a QDialog are auto-default unless told otherwise; without this, Enter pressed in
    // the list could set off one of them, such as Save.
    b->setAutoDefault(false);
    b->setMinimumHeight(34);
    ui::setKeyPicture(b, picture);
    return b;
}

// Stacks a bold title and its buttons in a box of their own. Adding a button to the box's layout
// makes the box its parent, so the box then owns it.
QWidget* group(const QString& caption, std::initializer_list<QPushButton*> items, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 8);
    auto* title = new QLabel(caption, box);
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    v->addWidget(title);
    for (QPushButton* b : items)
        v->addWidget(b);
    return box;
}
} // namespace

TfrmCMN010::TfrmCMN010(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCMN010"));
    setWindowTitle(QStringLiteral("frmCMN010"));
    setModal(true);
    resize(532, 543);

    clGridColumns = new QListWidget(this);
    clGridColumns->setObjectName(QStringLiteral("clGridColumns"));
    auto* hint = new QLabel(
        QStringLiteral("Click on the checkbox to select or hide a column from being displayed on the grid."), this);
    hint->setWordWrap(true);

    btnSave = item(QStringLiteral("btnSave"), QStringLiteral("Save Settings"), QKeySequence(Qt::Key_F10),
                   QStringLiteral("F10"), this);
    btnExit = item(QStringLiteral("btnExit"), QStringLiteral("Exit"), QKeySequence(Qt::Key_Escape),
                   QStringLiteral("ESC"), this);
    btnSelectAll = item(QStringLiteral("btnSelectAll"), QStringLiteral("Select ALL"), QKeySequence(Qt::Key_F2),
                        QStringLiteral("F2"), this);
    btnDeselectAll = item(QStringLiteral("btnDeselectAll"), QStringLiteral("De-Select ALL"), QKeySequence(Qt::Key_F3),
                          QStringLiteral("F3"), this);
    btnRestoreDefaults = item(QStringLiteral("btnRestoreDefaults"), QStringLiteral("Restore Defaults"),
                              QKeySequence(Qt::Key_F9), QStringLiteral("F9"), this);
    btnMoveUp = item(QStringLiteral("btnMoveUp"), QStringLiteral("Move Column UP"),
                     QKeySequence(QStringLiteral("Ctrl+Up")), QStringLiteral("CTRL-UP"), this);
    btnMoveDown = item(QStringLiteral("btnMoveDown"), QStringLiteral("Move Column DOWN"),
                       QKeySequence(QStringLiteral("Ctrl+Down")), QStringLiteral("CTRL-DN"), this);

    auto* bar = new QVBoxLayout;
    bar->addWidget(group(QStringLiteral("Options"), {btnSave, btnExit}, this));
    bar->addWidget(group(QStringLiteral("Functions"), {btnSelectAll, btnDeselectAll, btnRestoreDefaults}, this));
    bar->addWidget(group(QStringLiteral("Order Columns"), {btnMoveUp, btnMoveDown}, this));
    bar->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(clGridColumns, 1);
    left->addWidget(hint);
    auto* outer = new QHBoxLayout(this);
    outer->addLayout(left, 1);
    outer->addLayout(bar);

    // Each of the three closing buttons writes all three flags, so nothing is carried over from an
    // earlier showing of the same dialog.
    connect(btnSave, &QPushButton::clicked, this, [this] {
        xApply = xSave = true;
        xDelete = false;
        accept();
    });
    connect(btnExit, &QPushButton::clicked, this, [this] {
        xApply = xSave = xDelete = false;
        reject();
    });
    // This also ends with Accepted, though the list is not to be applied: the caller has to look
    // at the flags and not only at the dialog's result. The lines themselves stay as they were.
    connect(btnRestoreDefaults, &QPushButton::clicked, this, [this] {
        xApply = xSave = false;
        xDelete = true;
        accept();
    });
    connect(btnSelectAll, &QPushButton::clicked, this, [this] { tickAll(true); });
    connect(btnDeselectAll, &QPushButton::clicked, this, [this] { tickAll(false); });
    connect(btnMoveUp, &QPushButton::clicked, this, [this] { move(-1); });
    connect(btnMoveDown, &QPushButton::clicked, this, [this] { move(1); });
    connect(clGridColumns, &QListWidget::currentRowChanged, this, [this] { updateMoveButtons(); });
    // The list is still empty here, so both move buttons start disabled.
    updateMoveButtons();
}

void TfrmCMN010::addColumn(const QString& caption, bool shown, int logicalIndex)
{
    // Giving the list as parent appends the line to it and hands over ownership.
    auto* line = new QListWidgetItem(caption, clGridColumns);
    line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
    line->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
    // The logical index travels with the line, so the column is still known after the line has
    // been moved.
    line->setData(Qt::UserRole, logicalIndex);
    // A line added below the current one changes no selection and so sends no signal, yet it may
    // mean that the current line is no longer the last.
    updateMoveButtons();
}

// Position in the result is the display order, and the number is the column's own index. If
// columns 0, 1 and 2 are offered, 1 is unticked and 2 is moved up once, the result is (0, true),
// (2, true), (1, false).
QList<std::pair<int, bool>> TfrmCMN010::lines() const
{
    QList<std::pair<int, bool>> out;
    for (int i = 0; i < clGridColumns->count(); ++i) {
        const QListWidgetItem* line = clGridColumns->item(i);
        out.append({line->data(Qt::UserRole).toInt(), line->checkState() == Qt::Checked});
    }
    return out;
}

void TfrmCMN010::tickAll(bool on)
{
    for (int i = 0; i < clGridColumns->count(); ++i)
        clGridColumns->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Moves the current line by one place, -1 up or 1 down; within this class the name hides
// QWidget::move.
void TfrmCMN010::move(int step)
{
    const int row = clGridColumns->currentRow();
    const int target = row + step;
    // The row needs its own test: with nothing chosen it is -1, and a step down would give target
    // 0, which passes the other two. On the last of three lines, 2 + 1 = 3 is refused.
    if (row < 0 || target < 0 || target >= clGridColumns->count())
        return;
    // takeItem() gives up ownership until insertItem() takes the line back, with its tick and
    // index intact. The target counts in the shortened list: row 0 taken out and put in at 1 lands
    // just after the old row 1.
    QListWidgetItem* line = clGridColumns->takeItem(row);
    clGridColumns->insertItem(target, line);
    // Taking the line out shifted the selection to a neighbour; choosing it again lets repeated
    // key presses carry the same column on.
    clGridColumns->setCurrentRow(target);
    updateMoveButtons();
}

void TfrmCMN010::keyPressEvent(QKeyEvent* e)
{
    // A shut move button's key comes here (its shortcut takes it otherwise): it says why.
    const bool up = e->key() == Qt::Key_Up, down = e->key() == Qt::Key_Down;
    if ((e->modifiers() & Qt::ControlModifier) &&
        ((up && !btnMoveUp->isEnabled()) || (down && !btnMoveDown->isEnabled()))) {
        e->accept();
        // The missing choice is tested first because it disables both buttons. Once a row is
        // chosen, a disabled Up means the first line and a disabled Down the last.
        sfg_ShowInformation(clGridColumns->currentRow() < 0 ? QStringLiteral("Choose the column to move first.")
                            : up                            ? QStringLiteral("The column is first already.")
                                                            : QStringLiteral("The column is last already."));
        return;
    }
    QDialog::keyPressEvent(e);
}

// Keeps the buttons in step with the limits that move() checks. Of three lines, row 0 allows only
// Down, row 1 both and row 2 only Up; a single line allows neither. In an empty list row and last
// are both -1, so both stay disabled.
void TfrmCMN010::updateMoveButtons()
{
    const int row = clGridColumns->currentRow();
    const int last = clGridColumns->count() - 1;
    btnMoveUp->setEnabled(row > 0);
    btnMoveDown->setEnabled(row >= 0 && row < last);
}

} // namespace till
