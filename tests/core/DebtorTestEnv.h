/*
 * Fixture for debtor tests: it fills the session globals, pins the clock to kNow and offers
 * helpers that put rows into the test database. SetUp runs the base set-up first and then sets its
 * own values, so a derived fixture has to call it before changing any of them. day() counts from
 * the same pinned day.
 */
#pragma once
#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/SysFuncGlobal.h"
#include "support/TillTestEnv.h"

#include <QDateTime>

namespace till::test {

using Row = QList<std::pair<const char*, QVariant>>;
inline const QDateTime kNow(QDate(2024, 6, 15), QTime(10, 0, 0));

// A session of company 01 on branch 001 whose debtors live on branch 009 and stock on 005,
// standing on 2024/06/15.
class DebtorTest : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.DebtorBranch = QStringLiteral("009");
        g.StockBranch = QStringLiteral("005");
        g.SessionPeriod = 202406;
        g.SessionSalesRepCode = QStringLiteral("R01");
        g.DefaultCashAccount = QStringLiteral("CASH");
        g.UserProfile.DefWH = QStringLiteral("02");
        setParam(QStringLiteral("BRANCH"), 1, QStringLiteral("01"));
        setParam(QStringLiteral("BRANCH"), 6, QStringLiteral("P1"));
        Clock::setFixed(kNow);
    }
    // Overwrites the first entry with this code and number and appends only when there is none, so
    // a test can replace BRANCH 1 from SetUp without leaving two entries.
    static void setParam(const QString& code, int no, const QString& value)
    {
        auto& list = Glob().TillParamList;
        for (TParameter& p : list)
            if (p.ParamCode == code && p.ParamNo == no) {
                p.ParamValue = value;
                return;
            }
        list.append(TParameter{code, no, QString(), value});
    }
    // ASSERT_TRUE leaves only this helper: a refused row fails the test, but the caller carries
    // on.
    void insert(const char* table, const Row& row)
    {
        SqlInsert ins{QString::fromLatin1(table)};
        for (const auto& [col, value] : row)
            ins.set(QLatin1String(col), value);
        SqlBatch b;
        b.add(ins);
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    void addDebtor(const QString& account, Row extra = {})
    {
        Row row{{"CO", "01"}, {"Branch", "009"}, {"Account", account}};
        row += extra;
        insert("DEBMaster", row);
    }
    // day(0) is 2024/06/15, day(-1) is 2024/06/14 and day(30) is 2024/07/15.
    static QString day(int offset) { return kNow.date().addDays(offset).toString(QStringLiteral("yyyy/MM/dd")); }
};

} // namespace till::test
