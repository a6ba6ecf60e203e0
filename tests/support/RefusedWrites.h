#pragma once
#include "core/DataUTIL.h"

#include <QString>

namespace till::test {

// Makes the test database refuse writes to one table for real: a trigger on the table raises
// an error inside the writer's transaction, so the statement fails where it stands and the
// executor has to roll back everything before it. Removed again when the object goes.
class RefusedWrites {
public:
    enum Operation { Insert = 1, Update = 2, Delete = 4, AnyWrite = Insert | Update | Delete };

    // `rowCondition` narrows the refusal to some rows, written as the trigger's WHEN condition
    // over NEW (inserts, updates) or OLD (deletes), for example "NEW.LineNo = 20". Test text
    // only; empty refuses every row.
    RefusedWrites(TtData& data, const QString& table, int operations = AnyWrite,
                  const QString& rowCondition = QString());
    ~RefusedWrites();
    RefusedWrites(const RefusedWrites&) = delete;
    RefusedWrites& operator=(const RefusedWrites&) = delete;

    // False when the trigger could not be made; error() says why.
    bool isActive() const { return m_active; }
    const QString& error() const { return m_error; }
    // The text the refused statement's error carries.
    static QString refusalText(const QString& table);
    void remove();

private:
    bool exec(const QString& sql);
    TtData& m_data;
    QString m_table;
    QStringList m_triggers;
    QString m_error;
    bool m_active = false;
};

} // namespace till::test
