/*
 * Checks the table definitions twice, first as plain data and then on a real database. The first
 * test looks for repeated names and for keys that name missing columns. The second creates the
 * schema again over the existing one and inserts a nearly empty row into each table that defines
 * columns.
 */
#include "core/schema/Schema.h"
#include "support/TillTestEnv.h"

#include <QSet>

using namespace till;
using namespace till::test;

TEST(SchemaDefinition, NamesAreUniqueIgnoringCase)
{
    QSet<QString> tables;
    for (const TableDef& t : sfg_AllTables()) {
        const QString name = QString::fromLatin1(t.name).toLower();
        EXPECT_FALSE(tables.contains(name)) << "table twice: " << t.name;
        tables.insert(name);
        // Every table is taken to have a RecID that its column list does not repeat. Starting with
        // it catches a second definition and lets a key name it.
        QSet<QString> columns{QStringLiteral("recid")};
        for (const ColumnDef& c : t.columns) {
            const QString col = QString::fromLatin1(c.name).toLower();
            EXPECT_FALSE(columns.contains(col)) << t.name << "." << c.name << " twice";
            columns.insert(col);
        }
        for (const auto& key : t.uniqueKeys)
            for (const char* k : key)
                EXPECT_TRUE(columns.contains(QString::fromLatin1(k).toLower())) << t.name << " key " << k;
    }
}

class SchemaOnEngine : public TillDbTest {};

TEST_F(SchemaOnEngine, EveryTableTakesARowOfDefaults)
{
    // The fixture created the schema; a second creation must be harmless.
    QString error;
    ASSERT_TRUE(db().createSchema(&error)) << error.toStdString();
    for (const TableDef& t : sfg_AllTables()) {
        if (t.columns.empty())
            continue;
        SqlBatch b;
        // Only the first column gets a value, "X" for text and 1 otherwise. Any other column that
        // is mandatory and has no default would make the insert fail.
        b.add(SqlStatement(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)")
                               .arg(QLatin1String(t.name), QLatin1String(t.columns.front().name)),
                           {t.columns.front().kind == ColKind::Text ? QVariant(QStringLiteral("X")) : QVariant(1)}));
        EXPECT_TRUE(db().til_ExecSQL(b, false)) << t.name << ": " << Glob().LastErrorText.toStdString();
        TillQuery q(QStringLiteral("SELECT * FROM ") + QLatin1String(t.name), {});
        ASSERT_TRUE(q.first()) << t.name << q.error().toStdString();
        // The database must have numbered the row itself.
        EXPECT_GT(q.toInt64(QStringLiteral("RecID")), 0) << t.name;
    }
}
