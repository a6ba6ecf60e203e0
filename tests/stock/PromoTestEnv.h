#pragma once
#include "core/Clock.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "documents/CurrentDocument.h"
#include "documents/SysTempFiles.h"
#include "support/TillTestEnv.h"

#include <QSqlRecord>

#include <QDateTime>
#include <ostream>

#include "support/QStringPrint.h"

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

// An open cash sale of the default cash account, its lines written by the store's own line
// writer as the sales screen captures them.
class OpenSaleTest : public PromoTest {
protected:
    void SetUp() override
    {
        PromoTest::SetUp();
        Glob().SessionPeriod = 202403;
        Glob().TillParamList = {TParameter{QStringLiteral("CO"), 1, QString(), QStringLiteral("15")},
                                TParameter{QStringLiteral("CO"), 9, QString(), QStringLiteral("S")}};
        st_Clear_Header();
        st_Clear_Detail();
        TDocHeaderGroup& h = CurrentDocument().Header;
        h.TxTp = QStringLiteral("POSCSH");
        h.DrCr = QStringLiteral("D");
        h.TillNo = QStringLiteral("01");
        h.TempDocNo = QStringLiteral("0100000007");
        h.DocNo = h.TempDocNo;
        h.TranDate = QStringLiteral("2024/03/15");
        h.Account = QStringLiteral("CASH");
        h.VATIndicator = QStringLiteral("I");
        h.WH = QStringLiteral("01");
    }

public:
    struct LineSpec {
        QString stock;
        double quantity = 1;
        double priceIncl = 10; // the unit price; its regular price unless `oldPrice` is set
        QString variant{};
        double costExcl = 4;
        QString promotionCode{}; // with Promotion "Y" when set
        QString stockType{};
        QString priceChange = QStringLiteral("N");
        double oldPrice = -1;
        double vatRate = 15;
        QString link{}; // the stock code when empty
    };

protected:
    // Captures and writes one line as the sales screen does; the line stays in the line group,
    // as it does when the variant step runs after the write.
    void captureLine(const LineSpec& spec)
    {
        fillLine(spec);
        ASSERT_TRUE(st_Write_Detail()) << Glob().LastErrorText.toStdString();
    }
    // The line group as the sales screen fills it for the line, not yet written.
    void fillLine(const LineSpec& spec)
    {
        st_Clear_Detail();
        const bool inclusive = CurrentDocument().Header.VATIndicator == QLatin1String("I");
        TDocLineGroup& l = CurrentDocument().Line;
        l.StockCode = spec.stock;
        l.LinkCode = spec.link.isEmpty() ? spec.stock : spec.link;
        l.Description1 = spec.stock + QStringLiteral(" item");
        l.StockType = spec.stockType;
        l.Variant = spec.variant;
        l.VATCode = QStringLiteral("S");
        l.VATRate = spec.vatRate;
        l.Quantity = spec.quantity;
        l.LinkQty = spec.quantity;
        l.PriceIncl = spec.priceIncl;
        l.PriceExcl = sfg_RoundValue(2, spec.priceIncl / (1 + spec.vatRate / 100));
        if (!inclusive) {
            l.PriceExcl = spec.priceIncl;
            l.PriceIncl = sfg_RoundValue(2, spec.priceIncl * (1 + spec.vatRate / 100));
        }
        l.Price = inclusive ? l.PriceIncl : l.PriceExcl;
        const double regular = spec.oldPrice < 0 ? l.Price : spec.oldPrice;
        l.OldPrice = regular;
        l.OldPriceExcl = inclusive ? sfg_RoundValue(2, regular / (1 + spec.vatRate / 100)) : regular;
        l.OldPriceIncl = inclusive ? regular : sfg_RoundValue(2, regular * (1 + spec.vatRate / 100));
        l.LineTotalExcl = sfg_RoundValue(2, l.PriceExcl * spec.quantity);
        l.LineTotalIncl = sfg_RoundValue(2, l.PriceIncl * spec.quantity);
        l.LineVAT = sfg_RoundValue(2, l.LineTotalIncl - l.LineTotalExcl);
        l.LineTotal = inclusive ? l.LineTotalIncl : l.LineTotalExcl;
        l.CostExcl = spec.costExcl;
        l.CostIncl = sfg_RoundValue(2, spec.costExcl * 1.15);
        l.TotalCostExcl = sfg_RoundValue(2, spec.costExcl * spec.quantity);
        l.TotalCostIncl = sfg_RoundValue(2, l.CostIncl * spec.quantity);
        l.Profit = sfg_RoundValue(2, l.LineTotalExcl - l.TotalCostExcl);
        l.PriceChange = spec.priceChange;
        if (!spec.promotionCode.isEmpty()) {
            l.Promotion = QStringLiteral("Y");
            l.PromotionCode = spec.promotionCode;
        }
    }

    // The open document's rows of a working table, in line order.
    QList<QSqlRecord> rows(const QString& table, const QString& where = QString(),
                           std::initializer_list<QVariant> values = {})
    {
        const TWorkingKey key = st_WorkingKey();
        SqlStatement s(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + key.condition() +
                       (where.isEmpty() ? QString() : QStringLiteral(" AND ") + where) +
                       QStringLiteral(" ORDER BY LineNo, RecID"));
        key.bindTo(s);
        for (const QVariant& v : values)
            s.bind(v);
        TillQuery q(s, db());
        EXPECT_TRUE(q.open()) << q.error().toStdString();
        QList<QSqlRecord> out;
        while (q.next())
            out << q.record();
        return out;
    }
    static QString str(const QSqlRecord& r, const char* column) { return r.value(QLatin1String(column)).toString(); }
    static double dbl(const QSqlRecord& r, const char* column) { return r.value(QLatin1String(column)).toDouble(); }
    static int num(const QSqlRecord& r, const char* column) { return r.value(QLatin1String(column)).toInt(); }

    // Every stored line's totals agree with its quantity and unit prices.
    void expectTotalsAgree(const QList<QSqlRecord>& lines)
    {
        const bool inclusive = CurrentDocument().Header.VATIndicator == QLatin1String("I");
        for (const QSqlRecord& r : lines) {
            SCOPED_TRACE(str(r, "StockCode").toStdString() + " line " + std::to_string(num(r, "LineNo")));
            const double excl = sfg_RoundValue(2, dbl(r, "Quantity") * dbl(r, "PriceExcl"));
            const double incl = sfg_RoundValue(2, dbl(r, "Quantity") * dbl(r, "PriceIncl"));
            EXPECT_DOUBLE_EQ(dbl(r, "LineTotalExcl"), excl);
            EXPECT_DOUBLE_EQ(dbl(r, "LineTotalIncl"), incl);
            EXPECT_DOUBLE_EQ(dbl(r, "LineVAT"), sfg_RoundValue(2, incl - excl));
            EXPECT_DOUBLE_EQ(dbl(r, "LineTotal"), inclusive ? incl : excl);
            EXPECT_DOUBLE_EQ(dbl(r, "Price"), inclusive ? dbl(r, "PriceIncl") : dbl(r, "PriceExcl"));
            EXPECT_DOUBLE_EQ(dbl(r, "Profit"), sfg_RoundValue(2, excl - dbl(r, "TotalCostExcl")));
        }
    }
};

} // namespace till::test
