/*
 * Builds the ground for tests of the report viewer: a till database with a fixed session and
 * report definitions stored as rows. The session values go into the shared globals after the base
 * set-up has run, and the helpers write through the same batch call that reports its error in
 * LastErrorText.
 */
#pragma once
#include "print/screens/REP000.h"
#include "support/TillTestEnv.h"

#include <QCoreApplication>

namespace till::test {

// A till database with report definitions in SysRepTemplates.
class ReportDbTest : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.DebtorBranch = QStringLiteral("001");
        g.SessionUserCode = QStringLiteral("ANNA");
    }

    void exec(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        SqlBatch b;
        b.add(sql, values);
        // A failed ASSERT leaves only this helper, so the calling test goes on unless it checks
        // HasFatalFailure.
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }

    // A definition; the statements are SQL01 ... SQL05 in order.
    void addDefinition(const QString& name, const QStringList& sql, const QByteArray& layout = QByteArray(),
                       const QString& description = QStringLiteral("Test report"))
    {
        SqlInsert ins(QStringLiteral("SysRepTemplates"));
        ins.set(QStringLiteral("Suite"), QStringLiteral("BREVANT"))
            .set(QStringLiteral("ModCode"), QStringLiteral("TIL"))
            .set(QStringLiteral("RepName"), name)
            .set(QStringLiteral("Description"), description)
            .set(QStringLiteral("Version"), QStringLiteral("1"))
            .set(QStringLiteral("Template"), name + QStringLiteral(".brl"));
        // A null layout leaves the column out of the insert, while an empty but non-null one is
        // still written.
        if (!layout.isNull())
            ins.set(QStringLiteral("ReportTemplate"), layout);
        // Index 0 becomes SQL01, so the order of the list decides the column.
        for (int n = 0; n < sql.size(); ++n)
            ins.set(QStringLiteral("SQL0%1").arg(n + 1), sql.at(n));
        SqlBatch b;
        b.add(ins);
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }

    // Shows the viewer as the report runner would and lets its queued work run.
    static void show(TfrmREP000& viewer)
    {
        viewer.show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

} // namespace till::test
