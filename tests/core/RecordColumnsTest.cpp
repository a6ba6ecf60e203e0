/*
 * Checks that a TRecordReader finds columns by name through a TRecordColumns that outlives it and
 * is handed on from reader to reader. The rows are built in memory from QSqlField, so no database
 * is needed. The first test changes the column set between rows, and the second pins how names are
 * matched and values converted.
 */
#include "core/RecordColumns.h"

#include <QSqlField>

#include <gtest/gtest.h>

using namespace till;

namespace {
QSqlRecord record(const QList<QPair<QString, QVariant>>& columns)
{
    QSqlRecord r;
    for (const auto& [name, value] : columns) {
        // The field takes its type from the value, so the "2.75" used below stays text until the
        // reader converts it.
        QSqlField f(name, value.metaType());
        f.setValue(value);
        r.append(f);
    }
    return r;
}
} // namespace

// The places kept for one column set must not answer for the next rows' set.
TEST(RecordColumns, ReadsEachRowByItsOwnColumns)
{
    TRecordColumns columns;
    const QSqlRecord first = record({{"StockCode", "A1"}, {"Units", 3}, {"Weight", 1.5}});
    const QSqlRecord reordered = record({{"Weight", 2.5}, {"StockCode", "B2"}, {"Units", 7}});
    const QSqlRecord lower = record({{"stockcode", "C3"}, {"units", 9}});
    const QSqlRecord wider = record({{"StockCode", "D4"}, {"Units", 1}, {"Weight", 0.5}, {"Extra", "x"}});

    struct Case {
        const QSqlRecord* row;
        QString code;
        int units;
        double weight;
    };
    // Weight sits at index 2 in the first row and at 0 in the reordered one, so a place kept from
    // the previous row would read the wrong column. The lower-case row has no Weight and must give
    // 0.0.
    const Case cases[] = {{&first, "A1", 3, 1.5}, {&reordered, "B2", 7, 2.5}, {&first, "A1", 3, 1.5},
                          {&lower, "C3", 9, 0.0}, {&wider, "D4", 1, 0.5},     {&first, "A1", 3, 1.5}};
    for (const Case& c : cases) {
        const TRecordReader r(*c.row, columns);
        EXPECT_EQ(r.text("StockCode"), c.code);
        EXPECT_EQ(r.integer("Units"), c.units);
        EXPECT_DOUBLE_EQ(r.number("Weight"), c.weight);
    }
}

TEST(RecordColumns, FindsNamesAsTheRecordDoes)
{
    TRecordColumns columns;
    const QSqlRecord r = record({{"Name", "first"}, {"NAME", "second"}, {"Units", "2.75"}, {"Empty", QVariant()}});
    const TRecordReader row(r, columns);
    EXPECT_EQ(row.text("Name"), "first");
    EXPECT_EQ(row.text("NAME"), "second");
    // No column is spelt "name", so the first that matches without regard to case answers.
    EXPECT_EQ(row.text("name"), "first");
    // The fraction is cut, not rounded: 2.75 gives 2.
    EXPECT_EQ(row.integer("Units"), 2);
    EXPECT_TRUE(row.value("Missing").isNull());
    EXPECT_EQ(row.text("Empty"), QString());
    EXPECT_EQ(row.integer("Missing"), 0);
}
