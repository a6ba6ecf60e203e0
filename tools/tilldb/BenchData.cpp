/*
 * Fills a till database with a synthetic catalogue whose rows are computed from their indexes, so
 * equal sizes give equal rows and a caller can rebuild a barcode or stock code without a query.
 * The fill writes items with their prices, then the customer with its contracts and rules, then
 * the variant promotions, all inside one transaction. Each table has its own prepared writer, and
 * a failed insert leaves through one path that rolls back and hands on the error text. Statistics
 * are gathered only after the commit.
 */
#include "tilldb/BenchData.h"

#include "tilldb/DemoData.h"

#include "core/TableStatistics.h"

#include <QSqlError>
#include <QSqlQuery>

namespace till::demo {

namespace {

// Dates are stored as year/month/day text. This one is both the change stamp of items and prices
// and the first day a retail price holds.
const QString kStampDate = QStringLiteral("2024/01/01");
const QString kStampTime = QStringLiteral("08:00:00");

// One prepared insert for a table, run once per row inside the fill's transaction.
class TableWriter {
public:
    // Builds one mark per column, so a table T with columns A and B gives "INSERT INTO T (A, B)
    // VALUES (?, ?)". Names go into the SQL text as they are, so pass only constants here. A
    // failed prepare is remembered in m_ok and makes each later write return false.
    TableWriter(QSqlDatabase db, const QString& table, const QStringList& columns) : m_query(db)
    {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        m_ok = m_query.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        m_columns = int(columns.size());
    }
    bool ok() const { return m_ok; }
    QString error() const { return m_query.lastError().text(); }

    // Takes the values in the order of the constructor's columns. Only their number is checked, so
    // two swapped values of one row go unnoticed here.
    bool write(std::initializer_list<QVariant> values)
    {
        // Bound values stay in the query between runs. Demanding the full count means each row
        // replaces all of the previous row's values.
        if (!m_ok || int(values.size()) != m_columns)
            return false;
        int i = 0;
        for (const QVariant& v : values) {
            // The till's rows hold empty texts, never NULL.
            if (v.typeId() == QMetaType::QString && v.toString().isNull())
                m_query.bindValue(i++, QStringLiteral(""));
            else
                m_query.bindValue(i++, v);
        }
        return m_query.exec();
    }

private:
    QSqlQuery m_query;
    int m_columns = 0;
    bool m_ok = false;
};

// Rounds to whole cents: 5.37 with VAT is 6.1755, which becomes 617.55 cents, then 618, then 6.18.
// Amounts are rounded before VAT is added and again afterwards.
double money(double v) { return qRound64(v * 100.0) / 100.0; }
double withVat(double excl) { return money(excl * 1.15); }

// The width of two is a minimum: 7 gives BSUP07 and 100 gives BSUP100. Items and supplier
// promotions both take their codes from here, which is what makes them match.
QString supplierCode(int n) { return QStringLiteral("BSUP%1").arg(n, 2, 10, QLatin1Char('0')); }

} // namespace

// Item 42 gets 77 followed by 00000000042, thirteen digits in all.
QString benchBarcode(int n) { return QStringLiteral("77%1").arg(n, 11, 10, QLatin1Char('0')); }
QString benchStockCode(int n) { return QStringLiteral("B%1").arg(n, 6, 10, QLatin1Char('0')); }

// With the default sizes item 30 gets BV0003, item 31 gets none, and item 5000 wraps round to
// BV0000 because 500 % 500 is 0. The zero and negative tests come first since both sizes are used
// as divisors. The null string for "no variant" is stored as empty text by the writer.
QString benchVariant(int n, const BenchDataSize& size)
{
    if (size.variantEvery <= 0 || size.variants <= 0 || n % size.variantEvery != 0)
        return QString();
    return QStringLiteral("BV%1").arg((n / size.variantEvery) % size.variants, 4, 10, QLatin1Char('0'));
}

// The tables must already exist, as this only inserts. The item and supplier counts serve as
// divisors, so there must be a supplier when there are items, and an item when there are contract
// rules. A false result before the commit leaves none of the rows behind; a false result from the
// statistics step leaves them all stored.
bool fillBenchData(TtData& data, const BenchDataSize& size, QString* error, const BenchProgress& progress)
{
    // Returns false so that a caller can report and leave in one statement; a null error pointer
    // just drops the text.
    auto fail = [&](const QString& what) {
        if (error)
            *error = what;
        return false;
    };
    if (!data.isConnected())
        return fail(QStringLiteral("not connected to the till database"));
    QSqlDatabase db = data.database();

    // Supplier rows come out of the promotions total first and the contract rules get the rest: by
    // default 10 * 50 = 500 supplier rows and 4500 rules. If the supplier rows exceed the total,
    // the rules drop to none but the supplier rows are still written in full.
    const int supplierRows = size.supplierContracts * size.suppliers;
    const int ruleCount = qMax(0, size.promotions - supplierRows);
    // By default 400000 + 4500 + 500 + 1000 = 406000. The customer, contract headers, contract
    // members and promotion headers are not counted, so a new counted table needs both a term here
    // and a matching step call.
    const qint64 total = qint64(size.items) * 2 + ruleCount + supplierRows + qMax(0, size.variants) * 2;
    qint64 done = 0;
    // Reports at multiples of 20000 and at the end, which by default means 21 calls. The last call
    // still comes before the commit, so reaching the total does not yet mean the rows are stored.
    auto step = [&](qint64 n) {
        done += n;
        if (progress && (done % 20000 == 0 || done == total))
            progress(done, total);
    };

    if (!db.transaction())
        return fail(db.lastError().text());
    // The message is an argument, so it is read from the query or connection before the rollback
    // runs.
    auto abort = [&](const QString& what) {
        db.rollback();
        return fail(what);
    };

    {
        // The column order here and the value order in the write call below must change together.
        TableWriter items(db, QStringLiteral("STKMaster"),
                          {QStringLiteral("CO"),
                           QStringLiteral("Branch"),
                           QStringLiteral("StockCode"),
                           QStringLiteral("LinkCode"),
                           QStringLiteral("StockType"),
                           QStringLiteral("Barcode"),
                           QStringLiteral("Units"),
                           QStringLiteral("Singles"),
                           QStringLiteral("Description1"),
                           QStringLiteral("VATCode"),
                           QStringLiteral("DeptCode"),
                           QStringLiteral("Supplier"),
                           QStringLiteral("Status"),
                           QStringLiteral("ScaleItem"),
                           QStringLiteral("LastCostExcl"),
                           QStringLiteral("LastCostIncl"),
                           QStringLiteral("AvgCostExcl"),
                           QStringLiteral("AvgCostIncl"),
                           QStringLiteral("RebateLastExcl"),
                           QStringLiteral("RebateAvgExcl"),
                           QStringLiteral("QtyDecimal"),
                           QStringLiteral("CostDecimal"),
                           QStringLiteral("SellDecimal"),
                           QStringLiteral("GLPostGroup"),
                           QStringLiteral("Variant"),
                           QStringLiteral("DTODate"),
                           QStringLiteral("DTOTime"),
                           QStringLiteral("DTOUser"),
                           QStringLiteral("DTOMacID")});
        TableWriter prices(db, QStringLiteral("STKPrice"),
                           {QStringLiteral("CO"), QStringLiteral("Branch"), QStringLiteral("StockCode"),
                            QStringLiteral("LinkCode"), QStringLiteral("PriceCode"), QStringLiteral("Description"),
                            QStringLiteral("FromDate"), QStringLiteral("ToDate"), QStringLiteral("Excl"),
                            QStringLiteral("Incl"), QStringLiteral("DTODate"), QStringLiteral("DTOTime"),
                            QStringLiteral("DTOUser"), QStringLiteral("DTOMacID")});
        if (!items.ok())
            return abort(items.error());
        if (!prices.ok())
            return abort(prices.error());
        // Each item yields one master row and one price row under the same stock code, hence two
        // steps per item.
        for (int n = 0; n < size.items; ++n) {
            // Gives 500 cost levels from 5.00 to 189.63, repeating every 500 items. Item 42 costs
            // 20.54, or 23.62 with VAT, has an average cost of 20.13, and falls in department D02
            // with supplier BSUP42.
            const double cost = money(5.0 + (n % 500) * 0.37);
            const double avg = money(cost * 0.98);
            const QString code = benchStockCode(n);
            if (!items.write({kCompany,
                              kBranch,
                              code,
                              QString(),
                              QStringLiteral("S"),
                              benchBarcode(n),
                              1,
                              1,
                              QStringLiteral("Bench item %1").arg(n),
                              QStringLiteral("S"),
                              QStringLiteral("D%1").arg(n % 20, 2, 10, QLatin1Char('0')),
                              supplierCode(n % size.suppliers),
                              QStringLiteral("A"),
                              QStringLiteral("N"),
                              cost,
                              withVat(cost),
                              avg,
                              withVat(avg),
                              QStringLiteral("0"),
                              QStringLiteral("0"),
                              0,
                              2,
                              2,
                              QStringLiteral("SALES"),
                              benchVariant(n, size),
                              kStampDate,
                              kStampTime,
                              QStringLiteral("BENCH"),
                              QStringLiteral("BENCH")}))
                return abort(items.error());
            step(1);
            // Item 0 costs 5.00 and so sells at 6.75, or 7.76 with VAT. The price code 01 is the
            // one the customer's PriceCat names, and the empty ToDate leaves the price without an
            // end date.
            const double excl = money(cost * 1.35);
            if (!prices.write({kCompany, kBranch, code, QString(), QStringLiteral("01"), QStringLiteral("Retail"),
                               kStampDate, QString(), excl, withVat(excl), kStampDate, kStampTime,
                               QStringLiteral("BENCH"), QStringLiteral("BENCH")}))
                return abort(prices.error());
            step(1);
        }
    }

    {
        TableWriter debtor(db, QStringLiteral("DEBMaster"),
                           {QStringLiteral("CO"), QStringLiteral("Branch"), QStringLiteral("Account"),
                            QStringLiteral("Name"), QStringLiteral("PriceCat"), QStringLiteral("VATIndicator"),
                            QStringLiteral("Status"), QStringLiteral("AllowPromo"), QStringLiteral("LimitChk")});
        // No separate ok() test is needed for this single row: after a failed prepare, write
        // returns false and error() still holds the prepare's text.
        if (!debtor.write({kCompany, kBranch, kBenchAccount, QStringLiteral("Benchmark Customer"), QStringLiteral("01"),
                           QStringLiteral("I"), QStringLiteral("A"), QStringLiteral("Y"), QStringLiteral("N")}))
            return abort(debtor.error());

        TableWriter headers(db, QStringLiteral("STKCPRHdr"),
                            {QStringLiteral("CO"), QStringLiteral("Branch"), QStringLiteral("CPRNo"),
                             QStringLiteral("CPRType"), QStringLiteral("PriceRule"), QStringLiteral("Scale"),
                             QStringLiteral("Description"), QStringLiteral("FromDate"), QStringLiteral("ToDate")});
        TableWriter members(
            db, QStringLiteral("STKCPRDeb"),
            {QStringLiteral("CO"), QStringLiteral("Branch"), QStringLiteral("CPRNo"), QStringLiteral("Account")});
        if (!headers.ok() || !members.ok())
            return abort(headers.ok() ? members.error() : headers.error());
        // Debtor-list contracts, all naming the benchmark customer.
        auto contract = [&](const QString& no, const QString& rule, const QString& description) {
            // The header goes in first, and the member row linking the contract to the customer is
            // tried only if that worked.
            return headers.write({kCompany, kBranch, no, QStringLiteral("D"), rule, QStringLiteral("N"), description,
                                  QStringLiteral("2024/01/01"), QStringLiteral("2099/12/31")}) &&
                   members.write({kCompany, kBranch, no, kBenchAccount});
        };
        // Numbers run from BC000, by default to BC089. The helper does not tell which of its two
        // inserts failed, so both error texts are joined.
        for (int c = 0; c < size.contracts; ++c)
            if (!contract(QStringLiteral("BC%1").arg(c, 3, 10, QLatin1Char('0')), QStringLiteral("P"),
                          QStringLiteral("Bench contract %1").arg(c)))
                return abort(headers.error() + members.error());
        // These BS numbers must be formed exactly as in the supplier rows further down, which
        // refer to them.
        for (int c = 0; c < size.supplierContracts; ++c)
            if (!contract(QStringLiteral("BS%1").arg(c, 3, 10, QLatin1Char('0')), QStringLiteral("C"),
                          QStringLiteral("Bench supplier promotion %1").arg(c)))
                return abort(headers.error() + members.error());

        TableWriter rules(db, QStringLiteral("STKCprDet"),
                          {QStringLiteral("CO"), QStringLiteral("Branch"), QStringLiteral("CPRNo"),
                           QStringLiteral("PRCode"), QStringLiteral("StockCode"), QStringLiteral("LinkCode"),
                           QStringLiteral("Description1"), QStringLiteral("PriceDiscount"), QStringLiteral("FromQty"),
                           QStringLiteral("ToQty"), QStringLiteral("PriceExcl"), QStringLiteral("PriceIncl"),
                           QStringLiteral("DiscountPerc"), QStringLiteral("MaxQty")});
        if (!rules.ok())
            return abort(rules.error());
        // Stepping by 7919 scatters the rules: rule 26 lands on item 205894 % 200000 = 5894. That
        // item count shares no factor with 7919, so an item would get its second rule only from
        // rule 200000 on. The product is taken in 64 bits because it outgrows an int once r passes
        // about 271000.
        for (int r = 0; r < ruleCount; ++r) {
            // Rules fall on items spread over the whole catalogue; a few items carry several.
            const int n = int((qint64(r) * 7919) % size.items);
            // Repeats the item's cost formula with a 1.25 markup, so a contract price stays below
            // the 1.35 retail price: 6.25 against 6.75 for item 0.
            const double excl = money((5.0 + (n % 500) * 0.37) * 1.25);
            // Every multiple of 10 is also a multiple of 5, so a rule that takes its price from a
            // price code also has the 6 to 99 quantity window.
            const bool window = r % 5 == 0;
            const bool ownPrice = r % 10 != 0; // the others take the selling price of their code
            // Rules go round the contracts in turn. Rule 95 belongs to BC005 and item 152305, has
            // the 6 to 99 window and its own price of 147.31, or 169.41 with VAT, and gets neither
            // a discount nor a MaxQty. The qMax keeps the divisor at one or more when there are no
            // contracts.
            if (!rules.write({kCompany, kBranch,
                              QStringLiteral("BC%1").arg(r % qMax(1, size.contracts), 3, 10, QLatin1Char('0')),
                              ownPrice ? QStringLiteral("") : QStringLiteral("01"), benchStockCode(n), QString(),
                              QStringLiteral("Bench item %1").arg(n), r % 97 == 0 ? 2.0 : 0.0, window ? 6.0 : 1.0,
                              window ? 99.0 : 999999.0, ownPrice ? excl : 0.0, ownPrice ? withVat(excl) : 0.0,
                              r % 7 == 0 ? 5.0 : 0.0, r % 3 == 0 ? 12.0 : 0.0}))
                return abort(rules.error());
            step(1);
        }

        TableWriter promos(db, QStringLiteral("STKCPRSupplier"),
                           {QStringLiteral("CO"), QStringLiteral("Branch"), QStringLiteral("CPRNo"),
                            QStringLiteral("Account"), QStringLiteral("PriceCode"), QStringLiteral("CostPlus"),
                            QStringLiteral("SellPlus"), QStringLiteral("SellMinus"), QStringLiteral("Discount"),
                            QStringLiteral("ForcePrice")});
        if (!promos.ok())
            return abort(promos.error());
        for (int c = 0; c < size.supplierContracts; ++c)
            for (int s = 0; s < size.suppliers; ++s) {
                // Exactly one of the four amounts is non-zero in each row. Contract 1 with
                // supplier 2 gives kind 3, a Discount of 3.0, and the next contract gives that
                // supplier another kind.
                const int kind = (c + s) % 4;
                if (!promos.write({kCompany, kBranch, QStringLiteral("BS%1").arg(c, 3, 10, QLatin1Char('0')),
                                   supplierCode(s), QString(), kind == 0 ? 20.0 : 0.0, kind == 1 ? 5.0 : 0.0,
                                   kind == 2 ? 7.5 : 0.0, kind == 3 ? 3.0 : 0.0, QStringLiteral("N")}))
                    return abort(promos.error());
                step(1);
            }
    }

    {
        // Variant promotions for everyone, fifty variants each.
        TableWriter headers(db, QStringLiteral("STKVarPromHdr"),
                            {QStringLiteral("CO"), QStringLiteral("Branch"), QStringLiteral("VarPromNo"),
                             QStringLiteral("Description"), QStringLiteral("VarPromType"), QStringLiteral("FromDate"),
                             QStringLiteral("ToDate")});
        TableWriter tiers(db, QStringLiteral("STKVarPromDet"),
                          {QStringLiteral("CO"), QStringLiteral("Branch"), QStringLiteral("VarPromNo"),
                           QStringLiteral("VariantCode"), QStringLiteral("FromQty"), QStringLiteral("ToQty"),
                           QStringLiteral("Excl"), QStringLiteral("Incl")});
        if (!headers.ok() || !tiers.ok())
            return abort(headers.ok() ? tiers.error() : headers.error());
        constexpr int kVariantsPerPromotion = 50;
        for (int v = 0; v < size.variants; ++v) {
            // Variant 123 belongs to promotion 9002; the default 500 variants fill 9000 to 9009.
            // The header is written at the first variant of each group, ahead of its tiers.
            const int promotion = 9000 + v / kVariantsPerPromotion;
            if (v % kVariantsPerPromotion == 0 &&
                !headers.write({kCompany, kBranch, promotion,
                                QStringLiteral("Bench variant promotion %1").arg(promotion), QStringLiteral("A"),
                                QStringLiteral("2024/01/01"), QStringLiteral("2099/12/31")}))
                return abort(headers.error());
            // Must match the format in benchVariant, or items would carry variants that no tier
            // prices.
            const QString variant = QStringLiteral("BV%1").arg(v, 4, 10, QLatin1Char('0'));
            const double price = money(6.0 + (v % 50) * 0.5);
            auto tier = [&](double from, double to, double excl) {
                return tiers.write({kCompany, kBranch, promotion, variant, from, to, excl, withVat(excl)});
            };
            // Variant 5 has price 8.50 and gets 6.80 at exactly three and 8.50 at one. Variant 1
            // has price 6.50 for one or two and 5.85 from three up. Both branches write two tiers,
            // which the step and the total rely on.
            const bool written = v % 5 == 0 ? tier(3, 3, money(price * 0.8)) && tier(1, 1, price)
                                            : tier(1, 2, price) && tier(3, 999, money(price * 0.9));
            if (!written)
                return abort(tiers.error());
            step(2);
        }
    }

    // The statistics run after this, on committed rows. A table added to the fill also belongs in
    // the list below.
    if (!db.commit())
        return abort(db.lastError().text());
    // The first sale after the fill plans its look-ups as the hundredth does.
    return sfg_AnalyzeTables(data,
                             {QStringLiteral("STKMaster"), QStringLiteral("STKPrice"), QStringLiteral("DEBMaster"),
                              QStringLiteral("STKCPRHdr"), QStringLiteral("STKCPRDeb"), QStringLiteral("STKCprDet"),
                              QStringLiteral("STKCPRSupplier"), QStringLiteral("STKVarPromHdr"),
                              QStringLiteral("STKVarPromDet")},
                             error);
}

} // namespace till::demo
