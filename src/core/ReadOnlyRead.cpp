/*
 * Runs one SQL text under a write ban set in the database engine and copies the complete result
 * into memory. The order is fixed: set the ban, prepare and read, then lift the ban whether or not
 * the read worked.
 */
#include "core/ReadOnlyRead.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace till {

namespace {
QString reason(const QSqlError& e)
{
    // The server's own message says more than the driver's, so it is preferred when there is one.
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.driverText().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}
} // namespace

bool sfg_ReadOnlyQuery(const QString& sql, ReadRows& out, QString& error, TtData& data)
{
    out = ReadRows();
    error.clear();
    if (!data.isConnected()) {
        error = QStringLiteral("Not connected to the TILL database.");
        return false;
    }
    QSqlDatabase db = data.database();
    const bool pg = data.engine() == SqlEngine::PostgreSQL;
    QSqlQuery guard(db);
    if (pg) {
        if (!db.transaction()) {
            error = reason(db.lastError());
            return false;
        }
        // The ban holds for this transaction only, so the rollback after the read also ends it.
        if (!guard.exec(QStringLiteral("SET TRANSACTION READ ONLY"))) {
            error = reason(guard.lastError());
            db.rollback();
            return false;
        }
    } else if (!guard.exec(QStringLiteral("PRAGMA query_only = 1"))) {
        error = reason(guard.lastError());
        return false;
    }

    bool ok = true;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // Prepared, so the engine takes exactly one statement.
        ok = q.prepare(sql) && q.exec();
        if (!ok) {
            error = reason(q.lastError());
        } else {
            const QSqlRecord record = q.record();
            for (int i = 0; i < record.count(); ++i)
                out.columns << record.fieldName(i);
            while (q.next()) {
                QVector<QVariant> row(record.count());
                for (int i = 0; i < record.count(); ++i)
                    row[i] = q.value(i);
                out.rows << row;
            }
            // next() returns false at the end of the rows and on an error alike; only lastError
            // tells a broken read from a finished one.
            if (q.lastError().isValid()) {
                error = reason(q.lastError());
                ok = false;
            }
        }
    }

    if (pg) {
        db.rollback(); // nothing to keep
    } else {
        QSqlQuery reset(db);
        reset.exec(QStringLiteral("PRAGMA query_only = 0"));
    }
    // Rows read before a failure are dropped, so the caller never gets part of a result.
    if (!ok)
        out = ReadRows();
    return ok;
}

} // namespace till
