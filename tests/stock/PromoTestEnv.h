#pragma once
#include "core/Clock.h"
#include "core/SysDialogs.h"
#include "support/TillTestEnv.h"

#include <QDateTime>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace till::test {

using Row = QList<std::pair<const char*, QVariant>>;

// A till database of company "01", stock branch "001", till "01", standing on 2024/03/15.
class PromoTest : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        Clock::setFixed(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.StockBranch = QStringLiteral("001");
        g.DebtorBranch = QStringLiteral("001");
        g.SessionTillNo = QStringLiteral("01");
        g.DefaultCashAccount = QStringLiteral("CASH");
    }

    void insert(const char* table, const Row& row)
    {
        SqlInsert ins{QString::fromLatin1(table)};
        for (const auto& [col, value] : row)
            ins.set(QLatin1String(col), value);
        SqlBatch b;
        b.add(ins);
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    void exec(const QString& sql)
    {
        SqlBatch b;
        b.add(SqlStatement(sql));
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }

    // Codes of the system errors shown so far.
    static QStringList shownCodes()
    {
        QStringList codes;
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.form == QLatin1String("TfrmCMN001"))
                codes << d.code;
        return codes;
    }
    // The message of the n-th dialog as the routine gave it (the dialog opens it on a new line).
    static QString shownMessage(int n = 0)
    {
        const QString m = sfg_DialogLog().value(n).message;
        return m.startsWith(QLatin1Char('\n')) ? m.mid(1) : m;
    }
};

} // namespace till::test
