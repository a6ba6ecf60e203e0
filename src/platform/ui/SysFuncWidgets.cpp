/*
 * Looks up items in combo boxes, sizes and empties table grids, and switches the application's
 * cursor. Lookups compare trimmed text with regard to case, and a null widget gives a fixed result
 * or no action. Clearing a grid and changing the cursor process pending events before they return,
 * so the change shows at once, but other handlers may run inside those calls.
 */
#include "platform/ui/SysFuncWidgets.h"

#include <QAbstractItemModel>
#include <algorithm>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

namespace till {

namespace {
QString columnText(const QComboBox* combo, int row, int column)
{
    const QAbstractItemModel* model = combo->model();
    return model->index(row, column, combo->rootModelIndex()).data(Qt::DisplayRole).toString().trimmed();
}

void letScreenRepaint() { QCoreApplication::processEvents(); }

// An item's code: its trimmed text before the first "-".
QString codeOf(const QString& item)
{
    // "12 - Cash" gives "12"; an item without a dash is its own code, and one that starts with a
    // dash has an empty code.
    const int at = item.indexOf(QLatin1Char('-'));
    return (at < 0 ? item : item.left(at)).trimmed();
}
} // namespace

int sfg_ComboIndexOf(const QString& text, const QComboBox* combo, int codeOnly)
{
    if (!combo)
        return -1;
    const QString wanted = text.trimmed();
    for (int i = 0; i < combo->count(); ++i) {
        const QString item = combo->itemText(i).trimmed();
        const QString compared = codeOnly == 1 ? codeOf(item) : item;
        if (compared == wanted)
            return i;
    }
    return -1;
}

QString sfg_ColumnComboText(const QComboBox* combo, int column)
{
    if (!combo || combo->currentIndex() < 0)
        return {};
    return columnText(combo, combo->currentIndex(), column);
}

int sfg_ColumnComboIndexOf(const QString& text, const QComboBox* combo, int column)
{
    if (!combo)
        return 0;
    const QString wanted = text.trimmed();
    // A result of 0 means either the first row or no match, so a caller that must tell them apart
    // has to compare the text itself. The loop does not stop at a match, which is why a later
    // duplicate wins.
    int found = 0;
    for (int i = 0; i < combo->count(); ++i)
        if (columnText(combo, i, column) == wanted)
            found = i;
    return found;
}

void sfg_KeepColumnsInSight(QTableView* grid)
{
    if (!grid || !grid->model())
        return;
    const QAbstractItemModel& model = *grid->model();
    QHeaderView* header = grid->horizontalHeader();
    constexpr int padding = 8;
    int total = 0;
    for (int c = 0; c < model.columnCount(); ++c) {
        if (grid->isColumnHidden(c))
            continue;
        int width = header->isHidden()
                        ? 0
                        : header->fontMetrics().horizontalAdvance(model.headerData(c, Qt::Horizontal).toString());
        // Every cell is measured, so the cost grows with rows times columns.
        for (int r = 0; r < model.rowCount(); ++r)
            width = std::max(width, grid->fontMetrics().horizontalAdvance(model.index(r, c).data().toString()));
        header->resizeSection(c, width + padding);
        total += width + padding;
    }
    if (!grid->verticalHeader()->isHidden())
        total += grid->verticalHeader()->sizeHint().width();
    // The scroll bar's width is counted even while it is not shown, so its appearing takes no room
    // from the columns.
    total += 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width();
    grid->setMinimumWidth(total);
}

void sfg_ClearGrid(QTableWidget* grid, bool hasFooter, int resizeFlag)
{
    if (!grid)
        return;
    const QBrush window = grid->palette().brush(QPalette::Base);
    // With five rows and a footer this is 4, so the footer keeps its text unless the resize below
    // empties it. A grid with no rows gives 0 or -1, and the loop does not run.
    const int dataRows = grid->rowCount() - (hasFooter ? 1 : 0);
    auto emptyRow = [&](int row) {
        for (int c = 0; c < grid->columnCount(); ++c) {
            QTableWidgetItem* item = grid->item(row, c);
            // A cell without an item has nothing to carry the background, so one is made; the grid
            // then owns it.
            if (!item) {
                item = new QTableWidgetItem;
                grid->setItem(row, c, item);
            }
            item->setText(QString());
            // The data kept behind the text goes too, or an emptied row would still carry its old
            // value.
            item->setData(Qt::UserRole, QVariant());
            item->setBackground(window);
        }
    };
    for (int r = 0; r < dataRows; ++r)
        emptyRow(r);
    if (resizeFlag == 0 || resizeFlag == 1) {
        // The rows are emptied after the resize: a grid that grew has cells without items, and one
        // that already had two rows still shows its old footer in row 1.
        grid->setRowCount(hasFooter ? 2 : 1);
        emptyRow(0);
        if (hasFooter)
            emptyRow(1);
    }
    letScreenRepaint();
}

void sfg_SetCursor(const QString& name)
{
    const QString upper = name.trimmed().toUpper();
    auto show = [](Qt::CursorShape shape) {
        // Override cursors stack. Replacing the top one means repeated calls do not pile up
        // entries, while "RESET" takes off the whole stack, including cursors set elsewhere.
        if (QApplication::overrideCursor())
            QApplication::changeOverrideCursor(QCursor(shape));
        else
            QApplication::setOverrideCursor(QCursor(shape));
    };
    if (upper == QLatin1String("RESET")) {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    } else if (upper == QLatin1String("BUSY")) {
        show(Qt::WaitCursor);
    } else if (upper == QLatin1String("HAND")) {
        show(Qt::PointingHandCursor);
    } else if (upper == QLatin1String("SQL")) {
        show(Qt::BusyCursor);
    } else {
        return;
    }
    letScreenRepaint();
}

} // namespace till
