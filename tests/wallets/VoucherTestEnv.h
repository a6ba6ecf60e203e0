/*
 * Prepares a till with an open cash-up, a signed-on session and two priced items, so that voucher
 * tests can start from a known state. Setup writes to the database first and then to the
 * process-wide session globals and current document, which the voucher code under test reads. The
 * helpers build return lines through the same shared stock request that the screens use, store a
 * return from them, and read results back with plain SQL.
 */
#pragma once
#include "core/InFlight.h"
#include "stock/StockTestEnv.h"
#include "support/RecordingPrinter.h"
#include "tilldb/DemoData.h"
#include "wallets/vouchers/CashVoucher.h"
#include "wallets/vouchers/ReturnsVoucher.h"

namespace till::test {

// The demo till opened for today with a cashier's session, two empties items (EMPTYB at 1.15
// incl., CRATE at 5.75 incl.) and the slips recorded.
class VoucherTest : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        // A fatal failure in the base setup returns from that function alone, so without this
        // check the code below would run against a database that may not be there.
        if (HasFatalFailure())
            return;
        QString error;
        ASSERT_TRUE(demo::openDemoTillForToday(db(), &error)) << error.toStdString();
        SysGlobals& g = Glob();
        g.SessionTillNo = QStringLiteral("01");
        g.SessionCashupNo = 7;
        g.SessionUserCode = QStringLiteral("CASHIER1");
        g.MachineName = QStringLiteral("TILL-PC");
        g.VolumeSerial = QStringLiteral("VOL-1");
        g.DebtorBranch = QStringLiteral("001");
        g.DefaultCashAccount = QStringLiteral("CASH");
        g.SessionSalesRepCode = QStringLiteral("REP1");
        g.TillSettings.CashierID = QStringLiteral("CSH01");
        g.SessionPeriod = 202605;
        g.PrinterType = QStringLiteral("E");
        setParam(QStringLiteral("BRANCH"), 3, QStringLiteral("L"));
        emptiesItem(QStringLiteral("EMPTYB"), 1.00, 6001234999001LL);
        emptiesItem(QStringLiteral("CRATE"), 5.00, 6001234999002LL);
        exec(QStringLiteral("UPDATE POSTillMaster SET Cash = ?, Vouchers = ?, Name = ? WHERE TillNo = ?"),
             {1000.0, 0.0, QStringLiteral("Demo Cashier"), QStringLiteral("01")});
        st_Clear_Header();
        st_Clear_Detail();
        st_Clear_Payment();
        // Stamped after the clears, so that clearing the header cannot undo the till number and
        // date.
        CurrentDocument().Header.TillNo = g.SessionTillNo;
        CurrentDocument().Header.TranDate = sfg_DateString();
    }
    // The inclusive price is the exclusive one plus 15 percent, rounded to 2 decimals: 5.00 gives
    // 5.75. The fixed costs keep the same ratio, 0.5 to 0.575 and 0.4 to 0.46.
    void emptiesItem(const QString& code, double excl, qint64 barcode)
    {
        addItem(code, QString(),
                {{"Barcode", QString::number(barcode)},
                 {"LastCostExcl", 0.5},
                 {"LastCostIncl", 0.575},
                 {"AvgCostExcl", 0.4},
                 {"AvgCostIncl", 0.46},
                 {"GLPostGroup", "SALES"}});
        insert("STKPrice", {{"CO", "01"},
                            {"Branch", "001"},
                            {"StockCode", code},
                            {"LinkCode", ""},
                            {"PriceCode", "01"},
                            {"FromDate", "2024/01/01"},
                            {"Excl", excl},
                            {"Incl", sfg_RoundValue(2, excl * 1.15)}});
    }
    // The item loaded as the screen loads a scanned code.
    TReturnLine line(const QString& code, double quantity)
    {
        // Checks here are EXPECT because a fatal ASSERT cannot be used in a function that returns
        // a value. After a failed lookup the code therefore carries on.
        int recId = 0;
        EXPECT_TRUE(sfi_FindStockItem(code, recId));
        sgsd_Clear_Request();
        StockRequest().RecID = recId;
        EXPECT_TRUE(sgsd_GetStockData()) << Glob().LastErrorText.toStdString();
        // Takes just the quantity: the item comes from the shared stock data loaded above, so
        // nothing may load another item in between.
        return TReturnsVoucher::LineFromLoaded(quantity);
    }
    // A cash return stored for the account, its voucher number back.
    QString storeCashReturn(double emptiesQty, const QString& account = QStringLiteral("CASH"))
    {
        TReturnsVoucher r;
        r.account = account;
        EXPECT_TRUE(r.Process_AccountNo());
        r.lines << line(QStringLiteral("EMPTYB"), emptiesQty);
        EXPECT_TRUE(r.Process_Return()) << Glob().LastErrorText.toStdString();
        return r.sVoucherNo;
    }
    // The column name is pasted into the SQL because a name cannot be bound as a value. A missing
    // row reads as 0, the same as a stored zero.
    double tillColumn(const char* name)
    {
        return column(QStringLiteral("SELECT %1 FROM POSTillMaster WHERE TillNo = '01'").arg(QLatin1String(name)))
            .value(0)
            .toDouble();
    }
    QString one(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        return column(sql, values).value(0);
    }
    int rowsOf(const QString& sql, std::initializer_list<QVariant> values = {}) { return one(sql, values).toInt(); }
    int stored(const char* table) { return count(QString::fromLatin1(table)); }

    RecordingPrinter printer;
};

} // namespace till::test
