/*
 * Captures, restores and edits the column order and visibility of a table view. A stored layout
 * comes in as text, is parsed into named columns and is then applied to the view's header. The
 * column chooser goes the other way: it changes the header from the dialog's lines, then captures
 * the result as text for storing. The header itself holds the live state, and nothing is
 * remembered here between calls.
 */
#include "core/screens/SysGridViews.h"

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/screens/CMN010.h"
#include "platform/ui/ModalHost.h"

#include <QHeaderView>
#include <QListWidget>
#include <QTableView>
#include <QTableWidget>
#include <algorithm>

namespace till {

namespace {
// Matches parts of the name in any case, so "UnitCost" and "GP %" both count. The test reads the
// column name, not the caption, whenever a name has been set.
bool isCostColumn(const QString& name)
{
    const QString upper = name.toUpper();
    return upper.contains(QLatin1String("COST")) || upper.contains(QLatin1String("PROFIT")) ||
           upper.contains(QLatin1String("GP"));
}

// A view without a model counts as zero columns, so the loops that use this count simply do not
// run.
int columnCount(const QTableView* view) { return view->model() ? view->model()->columnCount() : 0; }
} // namespace

void sgrd_SetColumnName(QTableWidget* grid, int column, const QString& name)
{
    QTableWidgetItem* header = grid->horizontalHeaderItem(column);
    // A table widget has no header item for a column until one is set. The new item has an empty
    // caption, and the grid takes ownership of it.
    if (!header) {
        header = new QTableWidgetItem(QString());
        grid->setHorizontalHeaderItem(column, header);
    }
    header->setData(kGridColumnNameRole, name);
}

QString sgrd_ColumnName(const QTableView* view, int logicalIndex)
{
    if (!view->model())
        return {};
    const QString name = view->model()->headerData(logicalIndex, Qt::Horizontal, kGridColumnNameRole).toString();
    return name.isEmpty() ? view->model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString() : name;
}

QList<TGridColumnLayout> sgrd_CaptureLayout(const QTableView* view)
{
    QList<TGridColumnLayout> out;
    const QHeaderView* header = view->horizontalHeader();
    for (int logical = 0; logical < columnCount(view); ++logical)
        out.append({sgrd_ColumnName(view, logical), header->visualIndex(logical), !view->isColumnHidden(logical)});
    return out;
}

void sgrd_ApplyLayout(QTableView* view, const QList<TGridColumnLayout>& layout)
{
    QHeaderView* header = view->horizontalHeader();
    QList<TGridColumnLayout> named = layout;
    // Columns are placed from left to right, so a later move cannot push aside one already placed.
    // Equal positions keep their order in the list.
    std::stable_sort(named.begin(), named.end(),
                     [](const TGridColumnLayout& a, const TGridColumnLayout& b) { return a.position < b.position; });
    int place = 0;
    for (const TGridColumnLayout& c : std::as_const(named)) {
        for (int logical = 0; logical < columnCount(view); ++logical) {
            if (sgrd_ColumnName(view, logical) != c.name)
                continue;
            // The place advances only on a match, so a stored name the view no longer has leaves
            // no gap. With B at 0, a vanished C at 1 and A at 2, B goes to 0 and A to 1.
            header->moveSection(header->visualIndex(logical), place++);
            view->setColumnHidden(logical, !c.visible);
            break;
        }
    }
}

bool sgrd_LoadGrids(QTableView* view, const QString& screenId)
{
    QString text;
    bool found = false;
    if (!sgrd_ReadGrids(screenId, text, found))
        return false;
    // No stored layout is a normal outcome, not a failure.
    if (!found)
        return true;
    QList<TGridColumnLayout> layout;
    if (!sgrd_ParseLayout(text, layout)) {
        sfg_AppLog(QStringLiteral(
                       "[%1.sgrd_LoadGrids] The saved layout of \"%2\" cannot be read; the designed layout is used.")
                       .arg(kGridsUnit, screenId));
        return true;
    }
    sgrd_ApplyLayout(view, layout);
    return true;
}

void sgrd_ChooseGridColumns(QTableView* view, const QString& screenId)
{
    TfrmCMN010 dialog(view->window());
    const bool seesCost = Glob().UserProfile.AllowViewCost == QLatin1String("Y");
    const QHeaderView* header = view->horizontalHeader();
    for (int visual = 0; visual < columnCount(view); ++visual) {
        const int logical = header->logicalIndex(visual);
        // Cost and profit stay out of reach of a user who may not see them.
        if (!seesCost && isCostColumn(sgrd_ColumnName(view, logical)))
            continue;
        dialog.addColumn(view->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString(),
                         !view->isColumnHidden(logical), logical);
    }
    if (dialog.clGridColumns->count() > 0)
        dialog.clGridColumns->setCurrentRow(0);
    ui::execModal(dialog);

    if (dialog.xApply) {
        QHeaderView* h = view->horizontalHeader();
        const auto lines = dialog.lines();
        // After this loop line i sits at visual position i, which is why the next loop can find
        // its column with logicalIndex(i). Columns withheld from the dialog end up to the right of
        // the listed ones, their visibility unchanged.
        for (int i = 0; i < lines.size(); ++i)
            h->moveSection(h->visualIndex(lines.at(i).first), i);
        for (int i = 0; i < lines.size(); ++i)
            view->setColumnHidden(h->logicalIndex(i), !lines.at(i).second);
    }
    // The layout is captured from the view itself, so it has to follow the apply step to include
    // the new choice.
    if (dialog.xSave && !sgrd_SaveGrids(screenId, sgrd_LayoutText(sgrd_CaptureLayout(view))))
        sfg_ShowSystemError(QStringLiteral("999-99"), Glob().LastErrorText, kGridsUnit,
                            QStringLiteral("sgrd_ChooseGridColumns"));
    if (dialog.xDelete)
        sgrd_DeleteGrids(screenId);
}

} // namespace till
