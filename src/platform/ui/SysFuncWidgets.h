#pragma once
#include <QString>

class QComboBox;
class QTableView;
class QTableWidget;

namespace till {

// Index of the first item whose trimmed text equals the trimmed text; with codeOnly 1 the
// item's trimmed text before its first "-" is compared. -1 when none.
int sfg_ComboIndexOf(const QString& text, const QComboBox* combo, int codeOnly);

// Column combo boxes: a combo box whose model has several columns.
// The trimmed text of that column of the selected item.
QString sfg_ColumnComboText(const QComboBox* combo, int column);
// Index of the last item whose trimmed column text equals the trimmed text; 0 when none.
int sfg_ColumnComboIndexOf(const QString& text, const QComboBox* combo, int column);

// Empties a string grid. The grid's header row is the table's header, so its rows are the
// data rows and, with a footer, a last footer row. Every data row gets the window colour
// and empty cells; with resize flag 0 or 1 the grid is cut back to one data row (and an
// emptied footer row).
void sfg_ClearGrid(QTableWidget* grid, bool hasFooter, int resizeFlag);

// Sizes each shown column of a grid to its heading and widest cell and keeps the grid at least
// as wide as its columns, so no figure hides behind a scroll bar. For grids of a few rows.
void sfg_KeepColumnsInSight(QTableView* grid);

// The screen cursor by name, without regard to case: "RESET" the default, "BUSY" the
// hourglass, "HAND" the hand pointer, "SQL" the database wait; other names change nothing.
void sfg_SetCursor(const QString& name);

} // namespace till
