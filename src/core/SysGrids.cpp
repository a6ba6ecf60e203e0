/*
 * Turns a grid's column layout into JSON text and back, and keeps one such text per company, user
 * and screen in SysSaveGrids. The text functions and the database functions don't call each other:
 * a caller passes the text from sgrd_LayoutText to sgrd_SaveGrids, and what sgrd_ReadGrids returns
 * to sgrd_ParseLayout. Company and user come from Glob(), so the session must be set before a
 * layout is saved, read or deleted.
 */
#include "core/SysGrids.h"

#include "core/DataUTIL.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace till {

QString sgrd_LayoutText(const QList<TGridColumnLayout>& columns)
{
    QJsonArray list;
    for (const TGridColumnLayout& c : columns)
        list.append(QJsonObject{{QStringLiteral("name"), c.name},
                                {QStringLiteral("position"), c.position},
                                {QStringLiteral("visible"), c.visible}});
    // The view name is written as a marker that sgrd_ParseLayout compares, so changing
    // kGridViewName makes layouts already stored unreadable.
    const QJsonObject root{{QStringLiteral("view"), kGridViewName}, {QStringLiteral("columns"), list}};
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented));
}

// On false the list is empty, never half filled; true with an empty list means the text held no
// columns.
bool sgrd_ParseLayout(const QString& text, QList<TGridColumnLayout>& columns)
{
    columns.clear();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("view")).toString() != kGridViewName ||
        !root.value(QStringLiteral("columns")).isArray())
        return false;
    for (const QJsonValue& v : root.value(QStringLiteral("columns")).toArray()) {
        // An entry that is not an object becomes an empty one here and then fails the type checks
        // below.
        const QJsonObject o = v.toObject();
        const QJsonValue name = o.value(QStringLiteral("name"));
        const QJsonValue position = o.value(QStringLiteral("position"));
        const QJsonValue visible = o.value(QStringLiteral("visible"));
        if (!name.isString() || !position.isDouble() || !visible.isBool()) {
            columns.clear();
            return false;
        }
        // toInt() gives 0 for a number that is not whole, so a position of 2.5 is accepted and
        // read as 0.
        columns.append({name.toString(), position.toInt(), visible.toBool()});
    }
    return true;
}

bool sgrd_SaveGrids(const QString& screenId, const QString& layout)
{
    SysGlobals& g = Glob();
    SqlBatch batch;
    // Insert and update are one statement; ON CONFLICT needs a unique key on exactly these three
    // columns.
    batch.add(
        SqlStatement(
            QStringLiteral("INSERT INTO SysSaveGrids (CO, UserCode, ScreenID, GridSettings)"
                           " VALUES (:CO, :UserCode, :ScreenID, :GridSettings)"
                           " ON CONFLICT (CO, UserCode, ScreenID) DO UPDATE SET GridSettings = excluded.GridSettings"))
            .bind(QStringLiteral(":CO"), g.SessionCO)
            .bind(QStringLiteral(":UserCode"), g.SessionUserCode)
            .bind(QStringLiteral(":ScreenID"), screenId)
            .bind(QStringLiteral(":GridSettings"), layout));
    if (tData().til_ExecSQL(batch, false))
        return true;
    // The old LastErrorText is read as the reason before the new text replaces it.
    g.LastErrorText = QStringLiteral("%1.sgrd_SaveGrids - Failed to save grid layout for \"%2\". Reason: %3")
                          .arg(kGridsUnit, screenId, g.LastErrorText);
    return false;
}

// A missing row is no error: the result is true with found false. False means the query failed.
bool sgrd_ReadGrids(const QString& screenId, QString& layout, bool& found)
{
    SysGlobals& g = Glob();
    // Without a kind this resets all the shared document buffers, so values a caller still needs
    // from them must be taken out first.
    sfg_ClearDocBuffers();
    layout.clear();
    found = false;
    TillQuery q(SqlStatement(QStringLiteral("SELECT GridSettings FROM SysSaveGrids"
                                            " WHERE CO = :pCO AND UserCode = :pUserCode AND ScreenID = :ScreenID"))
                    .bind(QStringLiteral(":pCO"), g.SessionCO)
                    .bind(QStringLiteral(":pUserCode"), g.SessionUserCode)
                    .bind(QStringLiteral(":ScreenID"), screenId));
    if (!q.open()) {
        g.LastErrorText =
            QStringLiteral("[%1.sgrd_LoadGrids] SQL Error reading object \"SysSaveGrids\". Reason: \"%2\".")
                .arg(kGridsUnit, q.error());
        return false;
    }
    if (q.next()) {
        found = true;
        layout = q.str(QStringLiteral("GridSettings"));
    }
    return true;
}

bool sgrd_DeleteGrids(const QString& screenId)
{
    const SysGlobals& g = Glob();
    SqlBatch batch;
    // The values bind by position and must stay in the order of the question marks.
    batch.add(QStringLiteral("DELETE FROM SysSaveGrids WHERE CO = ? AND UserCode = ? AND ScreenID = ?"),
              {g.SessionCO, g.SessionUserCode, screenId});
    return tData().til_ExecSQL(batch, true);
}

} // namespace till
