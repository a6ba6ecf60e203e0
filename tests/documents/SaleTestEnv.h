/*
 * Puts a till session with fixed company, branch, till and cashup in the globals, then gives tests
 * helpers that fill the current document and hand it to the st_ writers. A test begins with
 * startSale, which empties the document, and then writes the header, lines and payments. The
 * helpers share CurrentDocument() and Glob(), so what one leaves there is what the next writer
 * sees. Rows are read back through the query helpers at the end of the class, and the last error
 * message comes from the dialog log.
 */
#pragma once
// A till with an open sale in its working tables, built through the store's own writers:
// the fixture of the totals, renumbering, void, writer and completion tests.
#include "core/Clock.h"
#include "core/SysFuncGen.h"
#include "documents/CurrentDocument.h"
#include "documents/SysTempFiles.h"
#include "support/TillTestEnv.h"

#include <QSqlRecord>
#include <ostream>

#include "support/QStringPrint.h"

namespace till::test {

// Has to agree with the TranDate set in startSale, 2024/06/15, and to lie within the accounting
// period that SetUp inserts, 2024/06/01 to 2024/06/30.
inline const QDateTime kSaleNow(QDate(2024, 6, 15), QTime(10, 20, 30));

// With only a stock code given, this is one unit at 10.00 including 15% VAT that costs 5.00 before
// VAT. Totals are not part of it, because prepareLine derives them.
struct SaleLine {
    QString stockCode;
    double quantity = 1;
    double priceIncl = 10; // per unit, VAT included
    double vatRate = 15;
    double costExcl = 5; // per unit
    QString stockType{}; // "H" for heading lines
};

class SaleTest : public TillDbTest {
protected:
    void SetUp() override
    {
        // The inserts below go through db(), so the base fixture is set up first.
        TillDbTest::SetUp();
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.DebtorBranch = QStringLiteral("001");
        g.StockBranch = QStringLiteral("001");
        g.SessionTillNo = QStringLiteral("03");
        g.SessionCashupNo = 7;
        g.SessionUserCode = QStringLiteral("CASHIER1");
        g.ProgramVersion = QStringLiteral("9.9.9");
        g.TillSettings.CashierID = QStringLiteral("CSH3");
        Clock::setFixed(kSaleNow);
        exec(QStringLiteral("INSERT INTO SysAP (CO, AP, FromDate, ToDate) VALUES (?, ?, ?, ?)"),
             {QStringLiteral("01"), 202406, QStringLiteral("2024/06/01"), QStringLiteral("2024/06/30")});
        // The CASH account exists under 009 as well as the session's 001, so a test that moves to
        // the other branch still has a debtor to find.
        for (const char* branch : {"001", "009"})
            exec(QStringLiteral(
                     "INSERT INTO DEBMaster (CO, Branch, Account, TermFromType, TermFromValue) VALUES (?, ?, ?, ?, ?)"),
                 {QStringLiteral("01"), QLatin1String(branch), QStringLiteral("CASH"), QStringLiteral("S"), 0});
        // Cashup 7 on the till's row must match SessionCashupNo above.
        exec(QStringLiteral("INSERT INTO POSTillMaster (CO, Branch, TillNo, Status, CashupNo) VALUES (?, ?, ?, ?, ?)"),
             {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("03"), QStringLiteral("O"), 7});
        setParam(QStringLiteral("BRANCH"), 1, QStringLiteral("WH1"));
    }

    // Replaces the value of the first entry with this code and number, or appends one if there is
    // none, so a repeated call overrides instead of leaving a duplicate. Only the list in memory
    // changes; no table is written.
    static void setParam(const QString& code, int number, const QString& value)
    {
        for (TParameter& p : Glob().TillParamList)
            if (p.ParamCode == code && p.ParamNo == number) {
                p.ParamValue = value;
                return;
            }
        Glob().TillParamList.push_back(TParameter{code, number, QString(), value});
    }

    // What the main menu does for a new document of the type.
    static void startSale(const QString& txTp = QStringLiteral("POSCSH"),
                          const QString& tempDocNo = QStringLiteral("0300000042"))
    {
        // The document is shared state, so a line, tender or loyalty entry left by an earlier sale
        // would otherwise carry into this one.
        st_Clear_Header();
        st_Clear_Detail();
        st_Clear_Payment();
        st_Clear_BluPayment();
        st_Clear_Loyalty();
        TDocHeaderGroup& h = CurrentDocument().Header;
        h.TxTp = txTp;
        h.TxTpDesc = QStringLiteral("Sale");
        h.DrCr = QStringLiteral("D");
        h.SuperMode = QStringLiteral("N");
        h.TillNo = Glob().SessionTillNo;
        h.TempDocNo = tempDocNo;
        h.DocNo = tempDocNo;
        h.TranDate = QStringLiteral("2024/06/15");
        h.Account = QStringLiteral("CASH");
        h.Name = QStringLiteral("Cash Customer");
        h.VATIndicator = QStringLiteral("I");
        h.SalesRep = QStringLiteral("REP1");
    }

    // Writes a header the way the first line does.
    void writeHeader() { ASSERT_TRUE(st_Write_Header()) << Glob().LastErrorText.toStdString(); }

    // One line through the line writer, its amounts rounded to the cent as stored.
    void addLine(const SaleLine& line)
    {
        prepareLine(line);
        ASSERT_TRUE(st_Write_Detail()) << Glob().LastErrorText.toStdString();
    }

    // The line group as the line writer takes it.
    static void prepareLine(const SaleLine& line)
    {
        st_Clear_Detail();
        TDocLineGroup& l = CurrentDocument().Line;
        l.StockCode = line.stockCode;
        l.LinkCode = QStringLiteral("1");
        l.Description1 = QStringLiteral("Item ") + line.stockCode;
        l.StockType = line.stockType;
        l.Quantity = line.quantity;
        l.VATRate = line.vatRate;
        l.Price = l.PriceIncl = line.priceIncl;
        l.PriceExcl = sfg_RoundValue(2, line.priceIncl / (1 + line.vatRate / 100));
        l.LineTotal = l.LineTotalIncl = sfg_RoundValue(2, line.priceIncl * line.quantity);
        // Worked from the line total and not from the rounded unit price. Three units at 10.00
        // make 30.00 / 1.15 = 26.09, while 3 x 8.70 would give 26.10.
        l.LineTotalExcl = sfg_RoundValue(2, l.LineTotalIncl / (1 + line.vatRate / 100));
        // VAT is the remainder, so the exclusive total and the VAT add up to the inclusive total
        // to the cent: 30.00 - 26.09 = 3.91.
        l.LineVAT = sfg_RoundValue(2, l.LineTotalIncl - l.LineTotalExcl);
        l.CostExcl = line.costExcl;
        // Left unrounded, so that TotalCostIncl is rounded once. A cost of 3.33 gives 3.8295, and
        // 100 units 382.95, not the 383.00 that a rounded 3.83 would make.
        l.CostIncl = line.costExcl * (1 + line.vatRate / 100);
        l.TotalCostExcl = sfg_RoundValue(2, line.costExcl * line.quantity);
        l.TotalCostIncl = sfg_RoundValue(2, l.CostIncl * line.quantity);
        l.Profit = sfg_RoundValue(2, l.LineTotalExcl - l.TotalCostExcl);
        l.CostDecimal = 2;
    }

    // One payment row, its amount added to the header's tender of the kind.
    void addPayment(const QString& payCode, double amount, const QString& voucherNo = QString())
    {
        st_Clear_Payment();
        TDocPaymentGroup& p = CurrentDocument().Payment;
        p.PayCode = payCode;
        p.Amount = amount;
        p.VoucherNo = voucherNo;
        // The voucher fields are filled only when a number is given. A VC payment without one
        // still counts towards the header's Vouchers.
        if (!voucherNo.isEmpty()) {
            p.VoucherType = QStringLiteral("R");
            p.VouchAmount = amount;
        }
        TDocHeaderGroup& h = CurrentDocument().Header;
        // A code outside this list still gets its payment row, but no tender in the header
        // changes.
        if (payCode == QLatin1String("CA"))
            h.Cash += amount;
        else if (payCode == QLatin1String("CR"))
            h.CreditCards += amount;
        else if (payCode == QLatin1String("CQ"))
            h.Cheques += amount;
        else if (payCode == QLatin1String("VC"))
            h.Vouchers += amount;
        else if (payCode == QLatin1String("WL"))
            h.Wallets += amount;
        ASSERT_TRUE(st_Write_Payment()) << Glob().LastErrorText.toStdString();
    }

    // A stock item of the session's stock branch.
    void addItem(const QString& stockCode, int singles = 1, int qtyDecimal = 2, int costDecimal = 2,
                 int sellDecimal = 2, double lastCostExcl = 0, double lastCostIncl = 0)
    {
        exec(QStringLiteral("INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Singles, QtyDecimal, CostDecimal, "
                            "SellDecimal, LastCostExcl, LastCostIncl) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {QStringLiteral("01"), Glob().StockBranch, stockCode, QStringLiteral("1"), singles, qtyDecimal,
              costDecimal, sellDecimal, lastCostExcl, lastCostIncl});
    }

    // A returns voucher that can be tendered.
    void addVoucher(const QString& voucherNo, double amount)
    {
        exec(QStringLiteral(
                 "INSERT INTO POSVouchers (CO, VoucherBranch, VoucherNo, Amount, Status) VALUES (?, ?, ?, ?, ?)"),
             {QStringLiteral("01"), QStringLiteral("001"), voucherNo, amount, QStringLiteral("U")});
    }

    void exec(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        SqlBatch b;
        b.add(SqlStatement(sql, values));
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    // The rows of a read, in RecID order unless the SQL orders them.
    QList<QSqlRecord> rows(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        TillQuery q(sql, values, db());
        EXPECT_TRUE(q.open()) << q.error().toStdString();
        QList<QSqlRecord> out;
        while (q.next())
            out << q.record();
        return out;
    }
    // Any count but one fails the test without stopping it. With no rows the caller gets an empty
    // record, with several the first.
    QSqlRecord row(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        const QList<QSqlRecord> all = rows(sql, values);
        EXPECT_EQ(all.size(), 1) << sql.toStdString();
        return all.value(0);
    }
    double number(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        TillQuery q(sql, values, db());
        EXPECT_TRUE(q.first()) << q.error().toStdString();
        return q.value(0).toDouble();
    }
    // A column name that is not in the record gives an empty string here and 0 in the two helpers
    // below, so a misspelt name looks like an empty value.
    static QString str(const QSqlRecord& r, const char* column) { return r.value(QLatin1String(column)).toString(); }
    static double dbl(const QSqlRecord& r, const char* column) { return r.value(QLatin1String(column)).toDouble(); }
    static int num(const QSqlRecord& r, const char* column) { return r.value(QLatin1String(column)).toInt(); }
    static const ShownDialog* errorDialog() { return ScriptedDialogs::last(QStringLiteral("TfrmCMN001")); }
    // The last error's message as its routine gave it (the dialog starts it on a new line).
    static QString errorMessage()
    {
        const ShownDialog* d = errorDialog();
        // Drops one leading line break at most, and gives an empty string when no error dialog was
        // shown.
        return d ? d->message.mid(d->message.startsWith(QLatin1Char('\n')) ? 1 : 0) : QString();
    }
};

} // namespace till::test
