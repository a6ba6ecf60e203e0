#pragma once
#include <QList>
#include <QString>

namespace till {

// Saved grid layouts, one per company, user and screen in SysSaveGrids. A layout is the
// grid view's columns, each with its name, position and visibility, stored as text under
// the view name "Grid".

struct TGridColumnLayout {
    QString name;
    int position = 0;
    bool visible = true;
};

inline const QString kGridViewName = QStringLiteral("Grid");
inline const QString kGridsUnit = QStringLiteral("SysGrids");

// The layout's stored text.
QString sgrd_LayoutText(const QList<TGridColumnLayout>& columns);
// Reads a stored text; false when it is not a layout of the view "Grid".
bool sgrd_ParseLayout(const QString& text, QList<TGridColumnLayout>& columns);

// Stores the layout for the session company and user (insert or replace). False with
// "SysGrids.sgrd_SaveGrids - Failed to save grid layout for ..." in LastErrorText.
bool sgrd_SaveGrids(const QString& screenId, const QString& layout);
// The stored layout text; `found` false when there is none. False with the read error in
// LastErrorText when the read failed.
bool sgrd_ReadGrids(const QString& screenId, QString& layout, bool& found);
// Removes the stored layout; false after the executor's error dialog.
bool sgrd_DeleteGrids(const QString& screenId);

} // namespace till
