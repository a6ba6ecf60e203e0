#pragma once
#include "core/SysGrids.h"

#include <QList>
#include <QString>
#include <qnamespace.h>

class QTableView;
class QTableWidget;

namespace till {

// Grid views whose columns carry names: the name is the horizontal header's data under
// kGridColumnNameRole (a column without one goes by its caption). Layouts are saved and
// restored by name, so a column added to a screen later keeps its designed place.
inline constexpr int kGridColumnNameRole = Qt::UserRole + 77;

void sgrd_SetColumnName(QTableWidget* grid, int column, const QString& name);
QString sgrd_ColumnName(const QTableView* view, int logicalIndex);

// Each column's name, visual position and visibility, in logical order.
QList<TGridColumnLayout> sgrd_CaptureLayout(const QTableView* view);
// Places and shows the named columns as the layout says; columns it does not name keep
// their visibility and follow the named ones.
void sgrd_ApplyLayout(QTableView* view, const QList<TGridColumnLayout>& layout);

// Restores the stored layout of the screen, when there is one. A stored text that cannot be
// read leaves the designed layout and a line in the run log. False with the read error in
// LastErrorText.
bool sgrd_LoadGrids(QTableView* view, const QString& screenId);

// Runs the column chooser for the view and carries out the choice: apply (and save), or
// delete the saved layout, which leaves the view as it is now. A failed save is shown.
void sgrd_ChooseGridColumns(QTableView* view, const QString& screenId);

} // namespace till
