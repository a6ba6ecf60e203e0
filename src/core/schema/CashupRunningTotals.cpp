#include "core/schema/CashupRunningTotals.h"

namespace till {

// The cash-up reads a till's stored documents of one cash-up by type. Summing them at every
// cash-up grows with the day, so triggers on the stored headers and lines keep the same sums
// per till, cash-up and type as the rows are written, whoever writes them (another till of one
// PostgreSQL database included).
//
// The running sums add in another order than the cash-up's SUM did (and take rows out again), so
// their last bits may differ. Both are still rounded to the same cent, because each row also
// counts how far from a cent its amounts are:
// - an amount x is "on a cent" when |x| < 1e7 and |x*100 - round(x*100)| <= 2e-7 (a rounded
//   amount is within 1.6e-7 there); x*100 is computed within 1e9 * 2^-53 < 1.2e-7, so x lies
//   within 3.2e-9 of its cent;
// - a floating addition errs by at most 2^-53 (< 1.2e-16) of its result, and no partial sum of
//   any order exceeds the sum of the amounts' magnitudes (SumAbs: every amount ever added or
//   taken out);
// - so any order of adding n <= Ops terms lands within Ops * (3.2e-9 + 1.2e-16 * SumAbs) of the
//   exact sum of the cents. While that is at most 2e-3 and no row is off a cent, the old SUM
//   and the running sum are both that far from the same cent, far inside the 0.005 that
//   rounding to 2 decimals needs; the reader falls back to the old read otherwise.

namespace {
const char* const kAmounts[] = {"TotalIncl",     "Cash",          "Cheques",      "CreditCards",
                                "Vouchers",      "Transfers",     "Wallets",      "TenderAmount1",
                                "TenderAmount2", "TenderAmount3", "TenderAmount4"};
const char* const kKey = "CO, SourceBranch, TillNo, CashUpNumber, TxTp";
// The SysChangeCounts row that says the running totals were filled from the stored rows.
const char* const kFilledMark = "CASHUPTOTALS";

QString amount(const QString& row, const char* column)
{
    return QStringLiteral("coalesce(%1.%2, 0)").arg(row, QLatin1String(column));
}

QString offCent(const QString& x)
{
    return QStringLiteral("(abs(%1) >= 1e7 OR abs(%1 * 100 - round(%1 * 100)) > 2e-7)").arg(x);
}

// The line the cash-up counts as a value-added-service sale.
QString serviceLine(const QString& row)
{
    return QStringLiteral("upper(%1.TxTp) IN ('POSCSH', 'POSCSR', 'POSART', 'POSASL') "
                          "AND substr(%1.SapDocNo, 10, 1) IN ('B', 'R', 'H')")
        .arg(row);
}

QString addUp(const QStringList& columns)
{
    QStringList set;
    for (const QString& c : columns)
        set << QStringLiteral("%1 = POSCashupTotals.%1 + excluded.%1").arg(c);
    return QStringLiteral(" ON CONFLICT (%1) DO UPDATE SET ").arg(QLatin1String(kKey)) + set.join(QStringLiteral(", "));
}

QStringList headerColumns()
{
    QStringList c{QStringLiteral("Docs")};
    for (const char* a : kAmounts)
        c << QString::fromLatin1(a);
    c << QStringLiteral("VoucherDocs") << QStringLiteral("Ops") << QStringLiteral("SumAbs")
      << QStringLiteral("OffCent");
    return c;
}

const QStringList kServiceColumns{QStringLiteral("VasLines"), QStringLiteral("VasTotal"), QStringLiteral("VasOps"),
                                  QStringLiteral("VasSumAbs"), QStringLiteral("VasOffCent")};

QString insertInto(const QStringList& columns)
{
    return QStringLiteral("INSERT INTO POSCashupTotals (%1, %2) ")
        .arg(QLatin1String(kKey), columns.join(QStringLiteral(", ")));
}

// One stored header added (sign "1") or taken out ("-1").
QString headerChange(const QString& row, const QString& sign)
{
    QStringList values{row + QStringLiteral(".CO"),     row + QStringLiteral(".SourceBranch"),
                       row + QStringLiteral(".TillNo"), row + QStringLiteral(".CashUpNumber"),
                       row + QStringLiteral(".TxTp"),   sign};
    QStringList magnitudes, off;
    for (const char* a : kAmounts) {
        values << QStringLiteral("%1 * %2").arg(sign, amount(row, a));
        magnitudes << QStringLiteral("abs(%1)").arg(amount(row, a));
        off << offCent(amount(row, a));
    }
    values << QStringLiteral("CASE WHEN %1.Vouchers <> 0 THEN %2 ELSE 0 END").arg(row, sign) << QStringLiteral("1")
           << magnitudes.join(QStringLiteral(" + "))
           << QStringLiteral("CASE WHEN %1 THEN %2 ELSE 0 END").arg(off.join(QStringLiteral(" OR ")), sign);
    return insertInto(headerColumns()) + QStringLiteral("VALUES (%1)").arg(values.join(QStringLiteral(", "))) +
           addUp(headerColumns());
}

// The service lines of one stored header's document, added with it or taken out with it.
QString documentLinesChange(const QString& row, const QString& sign)
{
    const QString line = amount(QStringLiteral("d"), "LineTotalIncl");
    return insertInto(kServiceColumns) +
           QStringLiteral(
               "SELECT d.CO, d.SourceBranch, d.TillNo, %1.CashUpNumber, d.TxTp, %2 * COUNT(*), %2 * SUM(%3), "
               "COUNT(*), SUM(abs(%3)), %2 * SUM(CASE WHEN %4 THEN 1 ELSE 0 END) FROM DOCDetails d "
               "WHERE d.CO = %1.CO AND d.Branch = %1.Branch AND d.TxTp = %1.TxTp AND d.DocNo = %1.DocNo AND %5 "
               "GROUP BY d.CO, d.SourceBranch, d.TillNo, d.TxTp")
               .arg(row, sign, line, offCent(line), serviceLine(QStringLiteral("d"))) +
           addUp(kServiceColumns);
}

// One stored line added or taken out, counted when its header is stored already.
QString lineChange(const QString& row, const QString& sign)
{
    const QString line = amount(row, "LineTotalIncl");
    return insertInto(kServiceColumns) +
           QStringLiteral(
               "SELECT %1.CO, %1.SourceBranch, %1.TillNo, h.CashUpNumber, %1.TxTp, %2, %2 * %3, 1, abs(%3), "
               "CASE WHEN %4 THEN %2 ELSE 0 END FROM DOCHeader h "
               "WHERE h.CO = %1.CO AND h.Branch = %1.Branch AND h.TxTp = %1.TxTp AND h.DocNo = %1.DocNo AND %5")
               .arg(row, sign, line, offCent(line), serviceLine(row)) +
           addUp(kServiceColumns);
}

QStringList headerOut()
{
    return {headerChange(QStringLiteral("OLD"), QStringLiteral("-1")),
            documentLinesChange(QStringLiteral("OLD"), QStringLiteral("-1"))};
}
QStringList headerIn()
{
    return {headerChange(QStringLiteral("NEW"), QStringLiteral("1")),
            documentLinesChange(QStringLiteral("NEW"), QStringLiteral("1"))};
}

// Only a change of what the sums read moves them.
const QString kHeaderColumnsRead = QStringLiteral(
    "CO, Branch, SourceBranch, TillNo, TxTp, DocNo, CashUpNumber, TotalIncl, Cash, Cheques, CreditCards, Vouchers, "
    "Transfers, Wallets, TenderAmount1, TenderAmount2, TenderAmount3, TenderAmount4");
const QString kLineColumnsRead =
    QStringLiteral("CO, Branch, SourceBranch, TillNo, TxTp, DocNo, SapDocNo, LineTotalIncl");
} // namespace

TableDef sfg_CashupTotalsTable()
{
    std::vector<ColumnDef> columns{T("CO", 10),       T("SourceBranch", 10), T("TillNo", 5),
                                   I("CashUpNumber"), T("TxTp", 6),          I("Docs")};
    for (const char* a : kAmounts)
        columns.push_back(N(a));
    for (ColumnDef c : {I("VoucherDocs"), BI("Ops"), N("SumAbs"), I("OffCent"), I("VasLines"), N("VasTotal"),
                        BI("VasOps"), N("VasSumAbs"), I("VasOffCent")})
        columns.push_back(c);
    return {"POSCashupTotals", std::move(columns), {{"CO", "SourceBranch", "TillNo", "CashUpNumber", "TxTp"}}, {}};
}

bool sfg_CashupSumIsExactToTheCent(qint64 ops, double sumAbs, qint64 offCent)
{
    return offCent == 0 && ops >= 0 && sumAbs >= 0 && double(ops) * (3.2e-9 + 1.2e-16 * sumAbs) <= 2e-3;
}

QStringList sfg_CashupTotalsDDL(SqlEngine engine)
{
    QStringList ddl;
    if (engine == SqlEngine::PostgreSQL) {
        const auto function = [](const char* name, const QStringList& out, const QStringList& in) {
            return QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                                  "IF TG_OP <> 'INSERT' THEN %2; END IF; IF TG_OP <> 'DELETE' THEN %3; END IF; "
                                  "RETURN NULL; END $f$")
                .arg(QLatin1String(name), out.join(QStringLiteral("; ")), in.join(QStringLiteral("; ")));
        };
        ddl << function("till_cashup_header", headerOut(), headerIn())
            << QStringLiteral("CREATE OR REPLACE TRIGGER TX_DOCHeader_Cashup AFTER INSERT OR DELETE OR UPDATE OF %1 "
                              "ON DOCHeader FOR EACH ROW EXECUTE FUNCTION till_cashup_header()")
                   .arg(kHeaderColumnsRead)
            << function("till_cashup_line", {lineChange(QStringLiteral("OLD"), QStringLiteral("-1"))},
                        {lineChange(QStringLiteral("NEW"), QStringLiteral("1"))})
            << QStringLiteral("CREATE OR REPLACE TRIGGER TX_DOCDetails_Cashup AFTER INSERT OR DELETE OR UPDATE OF %1 "
                              "ON DOCDetails FOR EACH ROW EXECUTE FUNCTION till_cashup_line()")
                   .arg(kLineColumnsRead)
            // A truncation fires no row triggers: it empties what it took away.
            << QStringLiteral(
                   "CREATE OR REPLACE FUNCTION till_cashup_truncate() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                   "IF TG_TABLE_NAME = 'docheader' THEN DELETE FROM POSCashupTotals; ELSE UPDATE POSCashupTotals "
                   "SET VasLines = 0, VasTotal = 0, VasOps = 0, VasSumAbs = 0, VasOffCent = 0; END IF; "
                   "RETURN NULL; END $f$")
            << QStringLiteral("CREATE OR REPLACE TRIGGER TX_DOCHeader_CashupTruncate AFTER TRUNCATE ON DOCHeader "
                              "FOR EACH STATEMENT EXECUTE FUNCTION till_cashup_truncate()")
            << QStringLiteral("CREATE OR REPLACE TRIGGER TX_DOCDetails_CashupTruncate AFTER TRUNCATE ON DOCDetails "
                              "FOR EACH STATEMENT EXECUTE FUNCTION till_cashup_truncate()");
        return ddl;
    }
    const auto trigger = [](const QString& name, const QString& event, const QString& when, const QStringList& body) {
        return QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER %2%3 BEGIN %4; END")
            .arg(name, event, when.isEmpty() ? QString() : QStringLiteral(" WHEN ") + when,
                 body.join(QStringLiteral("; ")));
    };
    ddl << trigger(QStringLiteral("TX_DOCHeader_CashupInsert"), QStringLiteral("INSERT ON DOCHeader FOR EACH ROW"), {},
                   headerIn())
        << trigger(QStringLiteral("TX_DOCHeader_CashupDelete"), QStringLiteral("DELETE ON DOCHeader FOR EACH ROW"), {},
                   headerOut())
        << trigger(QStringLiteral("TX_DOCHeader_CashupUpdate"),
                   QStringLiteral("UPDATE OF %1 ON DOCHeader FOR EACH ROW").arg(kHeaderColumnsRead), {},
                   headerOut() + headerIn())
        << trigger(QStringLiteral("TX_DOCDetails_CashupInsert"), QStringLiteral("INSERT ON DOCDetails FOR EACH ROW"),
                   serviceLine(QStringLiteral("NEW")), {lineChange(QStringLiteral("NEW"), QStringLiteral("1"))})
        << trigger(QStringLiteral("TX_DOCDetails_CashupDelete"), QStringLiteral("DELETE ON DOCDetails FOR EACH ROW"),
                   serviceLine(QStringLiteral("OLD")), {lineChange(QStringLiteral("OLD"), QStringLiteral("-1"))})
        << trigger(QStringLiteral("TX_DOCDetails_CashupUpdate"),
                   QStringLiteral("UPDATE OF %1 ON DOCDetails FOR EACH ROW").arg(kLineColumnsRead), {},
                   {lineChange(QStringLiteral("OLD"), QStringLiteral("-1")),
                    lineChange(QStringLiteral("NEW"), QStringLiteral("1"))});
    return ddl;
}

QStringList sfg_CashupTriggersFirstFiring()
{
    // The branch is the server session's: two tills firing at once never meet on one key, so
    // neither waits for the other's rollback.
    const QString branch = QStringLiteral("'-' || pg_backend_pid()");
    return {QStringLiteral("INSERT INTO DOCHeader (CO, Branch, SourceBranch, TillNo, TxTp, DocNo) "
                           "VALUES ('', %1, %1, '', '', '')")
                .arg(branch),
            QStringLiteral("INSERT INTO DOCDetails (CO, Branch, SourceBranch, TillNo, TxTp, DocNo) "
                           "VALUES ('', %1, %1, '', '', '')")
                .arg(branch)};
}

QStringList sfg_CashupTotalsFill()
{
    // Filled once: a second till upgrading the same database at the same time finds the mark
    // the first left in its unit of work, and fills nothing more.
    const QString once =
        QStringLiteral("NOT EXISTS (SELECT 1 FROM SysChangeCounts WHERE Name = '%1')").arg(QLatin1String(kFilledMark));
    QStringList headerValues{QStringLiteral("COUNT(*)")}, magnitudes, off;
    for (const char* a : kAmounts) {
        headerValues << QStringLiteral("SUM(%1)").arg(amount(QStringLiteral("h"), a));
        magnitudes << QStringLiteral("abs(%1)").arg(amount(QStringLiteral("h"), a));
        off << offCent(amount(QStringLiteral("h"), a));
    }
    headerValues << QStringLiteral("SUM(CASE WHEN h.Vouchers <> 0 THEN 1 ELSE 0 END)") << QStringLiteral("COUNT(*)")
                 << QStringLiteral("SUM(%1)").arg(magnitudes.join(QStringLiteral(" + ")))
                 << QStringLiteral("SUM(CASE WHEN %1 THEN 1 ELSE 0 END)").arg(off.join(QStringLiteral(" OR ")));
    const QString line = amount(QStringLiteral("d"), "LineTotalIncl");
    return {
        insertInto(headerColumns()) +
            QStringLiteral(
                "SELECT h.CO, h.SourceBranch, h.TillNo, h.CashUpNumber, h.TxTp, %1 FROM DOCHeader h WHERE %2 "
                "GROUP BY h.CO, h.SourceBranch, h.TillNo, h.CashUpNumber, h.TxTp")
                .arg(headerValues.join(QStringLiteral(", ")), once) +
            addUp(headerColumns()),
        insertInto(kServiceColumns) +
            QStringLiteral(
                "SELECT d.CO, d.SourceBranch, d.TillNo, h.CashUpNumber, d.TxTp, COUNT(*), SUM(%1), COUNT(*), "
                "SUM(abs(%1)), SUM(CASE WHEN %2 THEN 1 ELSE 0 END) FROM DOCDetails d JOIN DOCHeader h "
                "ON h.CO = d.CO AND h.Branch = d.Branch AND h.TxTp = d.TxTp AND h.DocNo = d.DocNo WHERE %3 AND %4 "
                "GROUP BY d.CO, d.SourceBranch, d.TillNo, h.CashUpNumber, d.TxTp")
                .arg(line, offCent(line), serviceLine(QStringLiteral("d")), once) +
            addUp(kServiceColumns),
        QStringLiteral("INSERT INTO SysChangeCounts (Name, Changes) VALUES ('%1', 1) ON CONFLICT (Name) DO NOTHING")
            .arg(QLatin1String(kFilledMark)),
    };
}

} // namespace till
