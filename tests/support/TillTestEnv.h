#pragma once
#include "core/DataUTIL.h"
#include "core/SysFuncGlobal.h"
#include "support/ScriptedDialogs.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace till::test {

// Which engine the database tests run on: SQLite unless TILL_TEST_ENGINE=PostgreSQL,
// with TILL_TEST_PG_HOST / _PORT / _USER / _DB naming the server the test command started.
bool testOnPostgres();
TillDbSettings postgresTestSettings();

// A fresh program folder, fresh globals and scripted dialogs for every test.
class TillTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString programFolder() const { return m_folder->path() + QLatin1Char('/'); }
    ScriptedDialogs dialogs;

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};

// A TillTest with a fresh till database (schema created) behind tData().
class TillDbTest : public TillTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Fills the demo set into the test's database.
    void loadDemoData();
    // A second, independent connection to the same database (another till process).
    std::unique_ptr<TtData> secondConnection(const QString& name = QStringLiteral("second"));
    // Rows of a one-column read.
    QStringList column(const QString& sql, std::initializer_list<QVariant> values = {});
    int count(const QString& table);
    TtData& db() { return *m_data; }

private:
    std::unique_ptr<TtData> m_data;
    QString m_pgDatabase; // the test's own database on PostgreSQL
};

} // namespace till::test
