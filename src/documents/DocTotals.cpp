/*
 * Sums the lines of the working document into its header and writes the result to TempHeader, or
 * adds that write to a caller's batch. Lines come from the kept working lines; sumStoredLines goes
 * on from the last sum where it can, finishTotals applies discount, rounding and payment, and
 * headerStatements builds the upsert and the look that finds the row already right. A look that
 * held is remembered by connection and header write count, so st_HeaderTotalsCommitted has to
 * follow the commit of a batch. st_Refresh_GridValues and st_ReTotal_Header sum by rules of their
 * own.
 */
#include "documents/DocTotals.h"
#include "documents/HeaderTotals.h"

#include "core/DataUTIL.h"
#include "core/StoredValues.h"
#include "core/SysDebugLogs.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/WriteCounts.h"
#include "core/schema/DocumentColumns.h"
#include "documents/CurrentDocument.h"
#include "documents/SysCreateDocs.h"
#include "documents/SysTempFiles.h"
#include "documents/WorkingLines.h"

#include <QScopeGuard>
#include <QVarLengthArray>
#include <algorithm>
#include <iterator>
#include <QHash>
#include <QSqlRecord>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace till {

namespace {

// Two decimals for the money totals. Lines are added up unrounded or at the item's cost decimals
// and pass through here at the end, so small differences do not pile up from line to line.
double round2(double value) { return sfg_RoundValue(2, value); }

// Title and total lines both carry this type. The type is trimmed first, so a padded "H " counts
// too, but a lower-case h does not.
bool isHeading(const QString& stockType) { return stockType.trimmed() == QLatin1String("H"); }

// The rebate per unit: the average rebate, else the last one; under a cent is no rebate.
double unitRebate(double averageRebate, double lastRebate)
{
    // The average wins as soon as it is above 0, even when it is then too small to count: an
    // average of 0.005 with a last rebate of 2.00 gives 0, while an average of 0 with the same
    // last rebate gives 2.00.
    const double rebate = averageRebate > 0 ? averageRebate : lastRebate;
    return rebate < 0.01 ? 0.0 : rebate;
}

// The typed reads of a row reader, over its value(const char*).
template <class Reader>
class TypedReads {
public:
    QString str(const char* column) const
    {
        // A database null becomes a null string here, so comparisons with a literal fail and
        // trimmed() stays empty; callers need no null check of their own.
        const QVariant v = self().value(column);
        return v.isNull() ? QString() : v.toString();
    }
    double dbl(const char* column) const { return self().value(column).toDouble(); }
    int toInt(const char* column) const
    {
        // A whole number is tried first. Text such as "12.50" fails that and goes through double,
        // which cuts it to 12; text that is no number at all ends as 0, and so does a null.
        const QVariant v = self().value(column);
        bool ok = false;
        const int n = v.toInt(&ok);
        return ok ? n : int(v.toDouble());
    }
    bool isNull(const char* column) const { return self().value(column).isNull(); }

private:
    // The reader derives from TypedReads of itself, so this cast reaches its value() without a
    // virtual call. A new reader has to name its own class as the template argument, or the cast
    // is wrong.
    const Reader& self() const { return static_cast<const Reader&>(*this); }
};

// The columns of one read, looked up once per query rather than once per value.
class RowReader : public TypedReads<RowReader> {
public:
    // Made once the query is open, since the column places come from its record. The reader keeps
    // a reference to the query and the bare pointers of the names, so both have to outlive it;
    // string literals do.
    RowReader(TillQuery& query, std::initializer_list<const char*> columns) : m_query(query)
    {
        // A column the result lacks gets the place -1, which value() answers with an empty
        // QVariant rather than with an error.
        const QSqlRecord record = query.record();
        for (const char* c : columns)
            m_index.push_back({c, record.indexOf(QString::fromLatin1(c))});
    }
    // Asked with the same literals it was given: their addresses are compared first, and the
    // names only when another copy of the literal is asked.
    QVariant value(const char* column) const
    {
        for (const auto& [name, index] : m_index)
            if (name == column)
                return index < 0 ? QVariant() : m_query.value(index);
        for (const auto& [name, index] : m_index)
            if (qstrcmp(name, column) == 0)
                return index < 0 ? QVariant() : m_query.value(index);
        // A column that was not in the constructor's list also reads as empty, so dbl() makes it
        // 0. A new column in a sum has to be added to the select, to this list and to the sum, or
        // it adds nothing without a word.
        return QVariant();
    }

private:
    TillQuery& m_query;
    QVarLengthArray<std::pair<const char*, int>, 32> m_index;
};

// Paid and unpaid of the full recomputation: other types keep what they have.
void setPaidForHeaderTotals(TDocHeaderGroup& h)
{
    // Needs TotalIncl, Tendered and TenderChange in their final, rounded form, which is why
    // finishTotals calls it last.
    const QString& t = h.TxTp;
    if (t == QLatin1String("POSCSH") || t == QLatin1String("POSCSR")) {
        h.Paid = h.TotalIncl;
        h.UnpaidAmount = 0;
    } else if (t == QLatin1String("POSASL") || t == QLatin1String("POSART")) {
        h.Paid = 0;
        h.UnpaidAmount = h.TotalIncl;
    } else if (t == QLatin1String("POSLBS")) {
        // Part payments are possible here: 200.00 tendered with 20.00 change on a total of 250.00
        // gives 180.00 paid and 70.00 unpaid.
        h.Paid = round2(h.Tendered - h.TenderChange);
        h.UnpaidAmount = round2(h.TotalIncl - h.Paid);
    }
}

// The values the header write gives a row that exists already: its Balance is what the
// document leaves unpaid and its cash-up the session's, where a new row takes the debtor's
// balance and its own cash-up. Handed to `use` as one list.
template <class Use>
void withUpdateValues(const TDocHeaderGroup& h, const Use& use)
{
    // Three users share this list: the header statements, the fold into an opening insert and
    // st_HeaderFiguresOnto. Texts and places made from it are cached, so its columns, their order
    // and the type of each value have to be the same on every call. A column added here also has
    // to stand in the insert of headerStatements, and in ownValues there when the two give it
    // different values.
    const SysGlobals& g = Glob();
    const std::initializer_list<std::pair<const char*, QVariant>> update{{"Name", h.Name},
                                                                         {"Address1", h.Address1},
                                                                         {"Address2", h.Address2},
                                                                         {"Address3", h.Address3},
                                                                         {"Address4", h.Address4},
                                                                         {"Contact", h.Contact},
                                                                         {"Telephone", h.Telephone},
                                                                         {"CellPhone", h.CellPhone},
                                                                         {"Fax", h.Fax},
                                                                         {"VATNumber", h.VATNumber},
                                                                         {"TranDate", h.TranDate},
                                                                         {"TranTime", h.TranTime},
                                                                         {"BaseType", h.BaseType},
                                                                         {"BaseRef", h.BaseRef},
                                                                         {"Salesrep", h.SalesRep},
                                                                         {"Dispatch", h.Dispatch},
                                                                         {"DeliveryMethod", h.DeliveryMethod},
                                                                         {"DocDiscount", h.DocDiscount},
                                                                         {"DocDiscVAT", h.DocDiscVAT},
                                                                         {"TotalVAT", h.TotalVAT},
                                                                         {"TotalExcl", h.TotalExcl},
                                                                         {"TotalIncl", h.TotalIncl},
                                                                         {"TotalTaxable", h.TotalTaxable},
                                                                         {"TotalExempt", h.TotalExempt},
                                                                         {"TotalCostExcl", h.TotalCostExcl},
                                                                         {"TotalCostIncl", h.TotalCostIncl},
                                                                         {"Profit", h.Profit},
                                                                         {"Paid", h.Paid},
                                                                         {"Balance", h.UnpaidAmount},
                                                                         {"Cash", h.Cash},
                                                                         {"Cheques", h.Cheques},
                                                                         {"CreditCards", h.CreditCards},
                                                                         {"Vouchers", h.Vouchers},
                                                                         {"Transfers", h.Transfers},
                                                                         {"Wallets", h.Wallets},
                                                                         {"TenderAmount1", h.TenderAmount1},
                                                                         {"TenderAmount2", h.TenderAmount2},
                                                                         {"TenderAmount3", h.TenderAmount3},
                                                                         {"TenderAmount4", h.TenderAmount4},
                                                                         {"Tendered", h.Tendered},
                                                                         {"TenderChange", h.TenderChange},
                                                                         {"DropSafe", h.DropSafe},
                                                                         {"TotalRebAmnt", h.TotalRebAmnt},
                                                                         {"TotalLineDisc", h.TotalLineDisc},
                                                                         {"RoundingDown", h.RoundingDown},
                                                                         {"RoundingUp", h.RoundingUp},
                                                                         {"Weight", h.Weight},
                                                                         {"CashUpNumber", g.SessionCashupNo},
                                                                         {"DetailLines", h.DetailLines},
                                                                         {"LoyaltyPnts", h.LoyaltyPnts},
                                                                         {"UField1", h.UField1},
                                                                         {"UField2", h.UField2},
                                                                         {"UField3", h.UField3},
                                                                         {"UField4", h.UField4},
                                                                         {"Reference", h.Reference},
                                                                         {"DeliveryDate", h.DeliveryDate},
                                                                         {"EODDate", h.EODDate},
                                                                         {"Notes", h.Notes},
                                                                         {"Supervisor", h.Supervisor.left(10)},
                                                                         {"ManProfit", h.ManProfit},
                                                                         {"ManDiscount", h.ManDiscount},
                                                                         {"ManVAT", h.ManVAT},
                                                                         {"ManTotal", h.ManTotal}};
    // The list lives only until this call returns. `use` may copy values out of it but must not
    // keep a reference to it.
    use(update);
}

// The header row of the open document as the totals write it: inserted with the full column
// list, or updated with the totals, tenders and the customer fields that may have changed.
// Either statement is built only when asked for: `upsert` the write, `heldCheck` the read
// that finds the row already holding the update's values.
void headerStatements(const TWorkingKey& key, const TDocHeaderGroup& h, SqlStatement* upsert, SqlStatement* heldCheck)
{
    // Both statements come out of one function because they have to agree: the look compares
    // exactly the values that the upsert would set on an existing row. The texts are cached for
    // each engine, and only the values are bound afresh on each call.
    const SysGlobals& g = Glob();
    const QString none = QStringLiteral("");
    // The insert's values are made only where they are used: a look needs none of them.
    const auto withInsert = [&](const auto& use) {
        // Apart from the seven columns in ownValues, the columns of the update list stand here
        // with the same value, because an existing row takes them through "excluded.". Changing a
        // value here therefore also changes what an update writes, and a column dropped from here
        // but left in the update would break the statement.
        const std::initializer_list<std::pair<const char*, QVariant>> insert{{"CO", key.CO},
                                                                             {"Branch", key.Branch},
                                                                             {"TxTp", key.TxTp},
                                                                             {"Tillno", key.TillNo},
                                                                             {"DocNo", key.DocNo},
                                                                             {"Account", h.Account},
                                                                             {"TranDate", h.TranDate},
                                                                             {"TranTime", h.TranTime},
                                                                             {"Name", h.Name},
                                                                             {"Address1", h.Address1},
                                                                             {"Address2", h.Address2},
                                                                             {"Address3", h.Address3},
                                                                             {"Address4", h.Address4},
                                                                             {"Contact", h.Contact},
                                                                             {"Telephone", h.Telephone},
                                                                             {"Fax", h.Fax},
                                                                             {"VATNumber", h.VATNumber},
                                                                             {"Salesrep", h.SalesRep},
                                                                             {"Reference", h.Reference},
                                                                             {"BaseType", h.BaseType},
                                                                             {"BaseRef", h.BaseRef},
                                                                             {"VATIndicator", h.VATIndicator},
                                                                             {"DocDiscount", h.DocDiscount},
                                                                             {"TotalVAT", h.TotalVAT},
                                                                             {"TotalExcl", h.TotalExcl},
                                                                             {"TotalIncl", h.TotalIncl},
                                                                             {"TotalTaxable", h.TotalTaxable},
                                                                             {"TotalExempt", h.TotalExempt},
                                                                             {"TotalCostExcl", h.TotalCostExcl},
                                                                             {"TotalCostIncl", h.TotalCostIncl},
                                                                             {"Profit", h.Profit},
                                                                             {"AP", h.AP},
                                                                             {"WH", h.WH},
                                                                             {"PaymentDate", h.PaymentDate},
                                                                             {"Details", h.Details},
                                                                             {"Notes", h.Notes},
                                                                             {"DeliveryMethod", h.DeliveryMethod},
                                                                             {"DeliveryDate", h.DeliveryDate},
                                                                             {"Dispatch", h.Dispatch},
                                                                             {"Cash", h.Cash},
                                                                             {"Cheques", h.Cheques},
                                                                             {"CreditCards", h.CreditCards},
                                                                             {"Vouchers", h.Vouchers},
                                                                             {"Transfers", h.Transfers},
                                                                             {"TenderAmount1", h.TenderAmount1},
                                                                             {"TenderAmount2", h.TenderAmount2},
                                                                             {"TenderAmount3", h.TenderAmount3},
                                                                             {"TenderAmount4", h.TenderAmount4},
                                                                             {"Tendered", h.Tendered},
                                                                             {"TenderChange", h.TenderChange},
                                                                             {"RoundingDown", h.RoundingDown},
                                                                             {"RoundingUp", h.RoundingUp},
                                                                             {"DTODate", sfg_DateString()},
                                                                             {"DTOTime", sfg_TimeString()},
                                                                             {"DTOUser", g.SessionUserCode},
                                                                             {"DTOMacID", g.MachineName},
                                                                             {"CashUpNumber", h.CashUpnumber},
                                                                             {"CashUpDate", h.CashUpDate},
                                                                             {"CashUpTime", h.CashUpTime},
                                                                             {"UField1", h.UField1},
                                                                             {"UField2", h.UField2},
                                                                             {"UField3", h.UField3},
                                                                             {"UField4", h.UField4},
                                                                             {"UnAllocated", h.UnAllocated},
                                                                             {"ReturnInvoice", h.ReturnInvoice},
                                                                             {"Deposit", h.Deposit},
                                                                             {"Paid", h.Paid},
                                                                             {"Balance", h.Balance},
                                                                             {"RefInv", h.RefInv},
                                                                             {"OrderBy", h.OrderBy},
                                                                             {"PurchaseOrder", h.PurchaseOrder},
                                                                             {"TermDays", h.TermDays},
                                                                             {"Status", h.Status},
                                                                             {"PrintCount", h.PrintCount},
                                                                             {"SBO_TimeStamp", none},
                                                                             {"DeliveryAddress1", h.DeliveryAddress1},
                                                                             {"DeliveryAddress2", h.DeliveryAddress2},
                                                                             {"DeliveryAddress3", h.DeliveryAddress3},
                                                                             {"DeliveryAddress4", h.DeliveryAddress4},
                                                                             {"EODDate", h.EODDate},
                                                                             {"Supervisor", h.Supervisor},
                                                                             {"SAPDocNo", h.SAPDocNo},
                                                                             {"ServerStatus", none},
                                                                             {"ServerDate", none},
                                                                             {"ServerTime", none},
                                                                             {"DCurr", h.DCurr},
                                                                             {"D030", h.D030},
                                                                             {"D060", h.D060},
                                                                             {"D090", h.D090},
                                                                             {"D120", h.D120},
                                                                             {"D150", h.D150},
                                                                             {"D180", h.D180},
                                                                             {"DOver", h.DOver},
                                                                             {"TotalLineDisc", h.TotalLineDisc},
                                                                             {"TotalRebAmnt", h.TotalRebAmnt},
                                                                             {"Weight", h.Weight},
                                                                             {"Cases", h.Cases},
                                                                             {"Pallets", h.Pallets},
                                                                             {"Dimensions", h.Dimensions},
                                                                             {"DrCr", h.DrCr},
                                                                             {"DetailLines", h.DetailLines},
                                                                             {"TotalDiscount", 0.0},
                                                                             {"FinalTotal", h.TotalIncl},
                                                                             {"ManProfit", h.Profit},
                                                                             {"ManDiscount", h.DocDiscount},
                                                                             {"ManVAT", h.TotalVAT},
                                                                             {"ManTotal", h.TotalIncl},
                                                                             {"Version", g.ProgramVersion},
                                                                             {"ScanUser", none},
                                                                             {"ScanDate", none},
                                                                             {"ScanTime", none},
                                                                             {"SourceBranch", key.SourceBranch},
                                                                             {"InUse", QStringLiteral("N")},
                                                                             {"CellPhone", h.CellPhone},
                                                                             {"DocDiscVAT", h.DocDiscVAT},
                                                                             {"DropSafe", h.DropSafe},
                                                                             {"DispatchBranch", h.DispatchBranch},
                                                                             {"OnlineAccount", h.OnlineAccount},
                                                                             {"Wallets", h.Wallets},
                                                                             {"LoyaltyPnts", h.LoyaltyPnts}};
        use(insert);
    };
    withUpdateValues(h, [&](const auto& update) {
        // A header that already holds these values is left as it is: rewriting it would change
        // nothing and still cost a commit to the disk.
        const SqlEngine engine = tData().engine();
        // One text for each engine, since sfg_SqlHoldsValue is asked with the engine and may word
        // the comparison for it. The texts hold marks and no values, which lets them serve later
        // documents too.
        static QHash<int, QString> texts;
        static QHash<int, QString> checks;
        QString& sql = texts[int(engine)];
        QString& check = checks[int(engine)];
        // Most columns an existing row takes are the insert's own values, taken from the insert
        // itself rather than sent twice more; these take values of their own.
        static const char* const ownValues[] = {"Balance",     "CashUpNumber", "Supervisor", "ManProfit",
                                                "ManDiscount", "ManVAT",       "ManTotal"};
        // Names are compared by content and not by address, as the literal in the update list and
        // the one in ownValues need not be the same object.
        const auto ownValue = [](const char* column) {
            return std::any_of(std::begin(ownValues), std::end(ownValues),
                               [column](const char* own) { return qstrcmp(own, column) == 0; });
        };
        // Where they stand in the update's list, the same for both engines.
        static QVarLengthArray<int, 8> ownAt;
        // Filled on the first call and kept. It holds places and not values, so it stays right
        // while the update list keeps its order; Balance, for one, is found once and then bound
        // from the current list each time.
        if (ownAt.isEmpty()) {
            int at = 0;
            for (const auto& [column, value] : update) {
                if (ownValue(column))
                    ownAt.push_back(at);
                ++at;
            }
        }
        // The text is made on the first call for an engine. Everything put into it has to be
        // independent of the document at hand, key.condition() included: it may hold marks but no
        // key values, or a later document would be looked up under the first one's key.
        if (sql.isEmpty()) {
            QStringList columns, marks, sets, same, held;
            // Columns and marks are collected side by side, one mark for each column, so the
            // values can be bound later in the list's own order.
            withInsert([&](const auto& insert) {
                for (const auto& [column, value] : insert) {
                    columns << QString::fromLatin1(column);
                    marks << QStringLiteral("?");
                }
            });
            for (const auto& [column, value] : update) {
                const QString name = QString::fromLatin1(column);
                // The comparison is worded by the type the value has in the header: double as a
                // number, int as a whole number, everything else as text. The text is cached, so a
                // field whose type changes between calls would go on being compared as its first
                // type.
                const ColKind kind = value.typeId() == QMetaType::Double ? ColKind::Num
                                     : value.typeId() == QMetaType::Int  ? ColKind::Int
                                                                         : ColKind::Text;
                const QString stored = QStringLiteral("TempHeader.") + name;
                // Gives for example "TotalIncl = excluded.TotalIncl", which needs no further
                // value, but "Balance = ?", because the insert's Balance is h.Balance while an
                // existing row takes h.UnpaidAmount.
                const QString taken = ownValue(column) ? QStringLiteral("?") : QStringLiteral("excluded.") + name;
                sets << name + QStringLiteral(" = ") + taken;
                // Two comparisons of the same stored column. `same` goes into the upsert and
                // compares with whatever the SET takes; `held` goes into the separate look, where
                // there is no "excluded" row and a bound value is needed for every column.
                same << sfg_SqlHoldsValue(engine, stored, kind, taken);
                held << sfg_SqlHoldsValue(engine, stored, kind);
            }
            // The marks are met in the order VALUES, SET, WHERE, which fixes the order of the
            // binding below. The WHERE NOT leaves a conflicting row untouched when it already
            // holds all the values, so the upsert changes a row only where something differs. The
            // conflict columns need a unique index on TempHeader.
            sql =
                QStringLiteral("INSERT INTO TempHeader (%1) VALUES (%2) ON CONFLICT (CO, Branch, Tillno, TxTp, DocNo) "
                               "DO UPDATE SET %3 WHERE NOT (%4)")
                    .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")),
                         sets.join(QStringLiteral(", ")), same.join(QStringLiteral(" AND ")));
            check = QStringLiteral("SELECT 1 AS Held FROM TempHeader WHERE ") + key.condition() +
                    QStringLiteral(" AND ") + held.join(QStringLiteral(" AND "));
        }
        // The key goes first and the update's values follow in list order, matching the marks of
        // `check`. sameKey reads the first five values back as the key, so nothing may be bound
        // ahead of them.
        if (heldCheck) {
            *heldCheck = SqlStatement(check);
            heldCheck->reserve(int(5 + update.size()));
            key.bindTo(*heldCheck);
            for (const auto& [column, value] : update)
                heldCheck->bind(value);
        }
        // A caller that only looks stops here, before the long list of insert values is made.
        if (!upsert)
            return;
        // Written over whatever the caller's statement held before. The text is copied from the
        // cache, and the values are bound to this copy alone.
        SqlStatement& statement = *upsert;
        statement = SqlStatement(sql);
        // The columns of the insert that hold secrets (an electricity sale's tokens), found once.
        static std::vector<bool> secretAt;
        withInsert([&](const auto& insert) {
            if (secretAt.empty())
                for (const auto& [column, value] : insert) {
                    // A column unknown to docHeaderColumns() has no place there and is bound as an
                    // ordinary value. The marks are found once, so the insert list has to keep its
                    // order for them to stay with the right columns.
                    const int at = docHeaderColumns().indexOf(QString::fromLatin1(column));
                    secretAt.push_back(at >= 0 && docHeaderColumns().isSecret(at));
                }
            // Room for the insert's values and for the own values twice: seven columns, so
            // fourteen more marks.
            statement.reserve(int(insert.size() + 2 * ownAt.size()));
            size_t i = 0;
            for (const auto& [column, value] : insert) {
                // The index moves on in the test itself, once for each column whichever branch is
                // taken, to keep step with the list.
                if (secretAt[i++])
                    statement.bindSecret(value);
                else
                    statement.bind(value);
            }
        });
        // The first pass fills the marks in the SET part, the second those in the WHERE NOT part.
        // Both run through ownAt in the same order in which the text was put together, so the
        // values meet their own columns.
        for (int pass = 0; pass < 2; ++pass)
            for (const int at : ownAt)
                statement.bind((update.begin() + at)->second);
    });
}

// The batch's plain insert of the working header (the document's opening), made to hold the
// values the header write gives a row that exists: that one statement leaves the row both
// would. False, with the batch as it was, when it holds none or one that cannot be followed.
bool foldIntoHeaderInsert(SqlBatch& batch, const TDocHeaderGroup& h)
{
    static const QString prefix = QStringLiteral("INSERT INTO TempHeader (");
    // take() hands over the statements and leaves the batch without them, so each way out has to
    // put them back. The guard does so in their old order, with the folded statement in the place
    // of the old one when the fold went through.
    QVector<SqlStatement> statements = batch.take();
    const auto putBack = qScopeGuard([&] {
        for (SqlStatement& s : statements)
            batch.add(std::move(s));
    });
    qsizetype at = -1;
    // The last plain insert of the header wins when there are several. An insert with ON CONFLICT
    // is passed over, because it brings its own rule for a row that exists already.
    for (qsizetype i = 0; i < statements.size(); ++i)
        if (statements[i].sql().startsWith(prefix) && !statements[i].sql().contains(QLatin1String(" ON CONFLICT ")))
            at = i;
    if (at < 0)
        return false;
    const SqlStatement& insert = statements[at];
    const QString& sql = insert.sql();
    // The insert's column count and, for each column of the header's update (always the same
    // columns, in one order), its place among the insert's values: made once for each text.
    struct Places {
        qsizetype columns = -1; // -1: the text cannot be read
        QVector<int> ofUpdate; // -1: a column the insert does not write
    };
    // Keyed by the full text, so an insert worded differently gets places of its own. A text that
    // could not be read is kept too, with -1, and is not parsed again.
    static QHash<QString, Places> made;
    auto found = made.constFind(sql);
    if (found == made.constEnd()) {
        Places places;
        // The column list is taken to end at the first closing bracket after the prefix. That
        // holds for plain column names.
        const qsizetype close = sql.indexOf(QLatin1Char(')'), prefix.size());
        if (close >= 0) {
            const QStringList names = sql.mid(prefix.size(), close - prefix.size()).split(QStringLiteral(", "));
            QHash<QString, int> place;
            // Names are compared in lower case, as SQL does for plain names: "SalesRep" in the
            // insert meets "Salesrep" in the update list.
            for (int i = 0; i < names.size(); ++i)
                place.insert(names.at(i).trimmed().toLower(), i);
            places.columns = names.size();
            withUpdateValues(h, [&](const auto& update) {
                for (const auto& [column, value] : update)
                    places.ofUpdate << place.value(QString::fromLatin1(column).toLower(), -1);
            });
        }
        found = made.insert(sql, places);
    }
    // Three cases are left alone: a text that could not be read, an insert whose values are not
    // one bound parameter for each column, so that the third column need not be the third
    // parameter, and one that leaves out a column the update writes. The caller then adds the
    // separate upsert.
    if (found->columns < 0 || found->columns != insert.params().size() || found->ofUpdate.contains(-1))
        return false;
    QVector<QVariant> values;
    QVector<bool> secret;
    values.reserve(insert.params().size());
    secret.reserve(insert.params().size());
    for (const SqlParam& p : insert.params()) {
        // Named parameters are not tied to their place in the list, so the places worked out from
        // the text would say nothing about them.
        if (!p.name.isEmpty())
            return false;
        values << p.value;
        secret << p.secret;
    }
    // The lambda cannot return from the function around it, so it reports through this flag.
    bool followed = true;
    withUpdateValues(h, [&](const auto& update) {
        // The places were cached from an earlier list. One of another length would shift the
        // values onto the wrong columns.
        if (qsizetype(update.size()) != found->ofUpdate.size()) {
            followed = false;
            return;
        }
        // Both run in the update list's order, so the k-th place belongs to the k-th column.
        // Balance thus ends as h.UnpaidAmount, and insert columns the update does not know keep
        // the value they came with.
        int k = 0;
        for (const auto& [column, value] : update)
            values[found->ofUpdate.at(k++)] = value;
    });
    if (!followed)
        return false;
    SqlStatement folded(sql);
    folded.reserve(int(values.size()));
    for (qsizetype i = 0; i < values.size(); ++i) {
        // The mark of a secret belongs to the place and survives the new value, so a secret column
        // stays secret when its content is replaced.
        if (secret.at(i))
            folded.bindSecret(values.at(i));
        else
            folded.bind(values.at(i));
    }
    // The new statement starts without the old one's row requirement, so it is carried over along
    // with its reason.
    if (insert.requiredRows() >= 0)
        folded.requireRows(insert.requiredRows(), insert.requiredRowsReason());
    // `insert` and `sql` refer to the element replaced here, so this has to stay after their last
    // use. The guard then puts the changed list back into the batch.
    statements[at] = std::move(folded);
    return true;
}

SqlStatement headerUpsert(const TWorkingKey& key, const TDocHeaderGroup& h)
{
    SqlStatement upsert;
    headerStatements(key, h, &upsert, nullptr);
    return upsert;
}

} // namespace

namespace {

// Clears what addToTotals builds up. The document discount, the tender amounts, the change and the
// paid amounts stay, since they do not come from the lines and finishTotals still needs them.
void startTotals(TDocHeaderGroup& h)
{
    h.TotalExcl = h.TotalIncl = h.TotalVAT = h.TotalCostExcl = h.TotalCostIncl = h.Profit = 0;
    h.TotalTaxable = h.TotalExempt = h.TotalRebAmnt = h.TotalLineDisc = 0;
    h.DetailLines = 0;
    h.ManProfit = h.ManDiscount = h.ManVAT = h.ManTotal = 0;
    h.Weight = 0;
    h.LoyaltyPnts = 0;
}

// One line into the totals. `line` carries the item decimals from line to line.
template <class Reader>
void addToTotals(TDocHeaderGroup& h, TDocLineGroup& line, bool noVat, const Reader& r)
{
    // Title and total lines count for nothing: a total line repeats the lines above it, so adding
    // it would count them twice. They also leave the carried decimals as they were.
    if (isHeading(r.str("StockType")))
        return;
    // A line whose item is gone keeps the decimals of the line before it.
    if (!r.isNull("ItemRecID")) {
        // These values stay in `line` after the call, so the order in which lines are summed can
        // change the rounding of a line without an item. That is why a sum that goes on later has
        // to start with the decimals the last one ended with.
        line.QtyDecimal = r.toInt("QtyDecimal");
        line.CostDecimal = r.toInt("CostDecimal");
        line.SellDecimal = r.toInt("SellDecimal");
    }
    const double quantity = r.dbl("Quantity");
    // Each line is rounded to the item's cost decimals before it is added: 3 units with a rebate
    // of 0.333 make 0.999, which at two decimals adds 1.00. The two cost sums below follow the
    // same rule, while the line totals are added as they were stored.
    h.TotalRebAmnt += sfg_RoundValue(line.CostDecimal, quantity * unitRebate(r.dbl("RebAvgAmnt"), r.dbl("RebAmnt")));
    h.TotalCostExcl += sfg_RoundValue(line.CostDecimal, r.dbl("CostExcl") * quantity);
    h.TotalCostIncl += sfg_RoundValue(line.CostDecimal, r.dbl("CostIncl") * quantity);
    h.TotalVAT += r.dbl("LineVAT");
    h.TotalExcl += r.dbl("LineTotalExcl");
    h.TotalIncl += r.dbl("LineTotalIncl");
    h.Profit += r.dbl("Profit");
    h.TotalLineDisc += r.dbl("LineDiscount");
    h.Weight += r.dbl("Weight");
    h.LoyaltyPnts += r.toInt("LoyaltyPnts");
    h.DetailLines += 1;
    h.ManProfit += r.dbl("ManProfit");
    h.ManDiscount += r.dbl("ManDiscount");
    h.ManVAT += r.dbl("ManVAT");
    h.ManTotal += r.dbl("ManTotal");
    // The two VAT sums split the inclusive total between them. A document with VATIndicator "N"
    // puts every line under exempt, whatever rate the line carries.
    const double incl = r.dbl("LineTotalIncl");
    if (!noVat && r.dbl("VATRate") != 0)
        h.TotalTaxable += incl;
    else
        h.TotalExempt += incl;
}

// `savedChange`: change the customer left on the loyalty card, handed over but in no tender column.
void finishTotals(TDocHeaderGroup& h, double savedChange)
{
    // The document discount lowers what the customer pays and its VAT, not the excl total.
    if (h.DocDiscount > 0) {
        // With 115.00 inclusive, 100.00 exclusive, a discount of 10.00 and 1.30 of VAT in it, the
        // customer pays 105.00, the VAT falls from 15.00 to 13.70 and the exclusive total stays at
        // 100.00. TotalTaxable and TotalExempt keep the amounts before the discount.
        h.TotalIncl -= h.DocDiscount;
        h.TotalVAT -= h.DocDiscVAT;
    }
    h.TotalVAT = round2(h.TotalVAT);
    h.TotalExcl = round2(h.TotalExcl);
    h.TotalIncl = round2(h.TotalIncl);
    h.TotalCostExcl = round2(h.TotalCostExcl);
    h.TotalCostIncl = round2(h.TotalCostIncl);
    // The sum of the line profits is replaced here by the difference of the two rounded totals, so
    // the header's three figures agree to the cent. The steps for TotalExcl and TotalCostExcl have
    // to come first. The document discount does not lower this profit, as it does not touch the
    // exclusive total.
    h.Profit = round2(h.TotalExcl - h.TotalCostExcl);
    h.TotalRebAmnt = round2(h.TotalRebAmnt);
    h.TotalLineDisc = round2(h.TotalLineDisc);
    h.TotalExempt = round2(h.TotalExempt);
    h.TotalTaxable = round2(h.TotalTaxable);
    h.Weight = sfg_RoundValue(3, h.Weight);

    // The tender amounts are net of change: with it (and what of it was saved) added back this
    // is what was handed over.
    h.Tendered = round2(h.Cash + h.Cheques + h.CreditCards + h.Vouchers + h.Transfers + h.Wallets + h.TenderAmount1 +
                        h.TenderAmount2 + h.TenderAmount3 + h.TenderAmount4 + h.TenderChange +
                        (h.TxTp == QLatin1String("POSLBS") ? 0.0 : std::max(0.0, savedChange)));
    // Comes after Tendered, which a POSLBS document needs for its paid amount, and after the
    // discount, so Paid and UnpaidAmount are worked out from what the customer really owes.
    setPaidForHeaderTotals(h);
}

// A kept working line, read by column name as the totals read their rows.
class LineReader : public TypedReads<LineReader> {
public:
    // Only the line's address is kept, so the line has to live as long as the reader does. A
    // temporary line is fine within the one call that reads it.
    explicit LineReader(const TWorkingLine& line) : m_line(&line) {}
    QVariant value(const char* column) const
    {
        const int at = place(column);
        return at < 0 ? QVariant() : m_line->value(at);
    }

private:
    // Asked with literals: each address is looked up by name once.
    static int place(const char* column)
    {
        // The key is the address of the name and not its text, which makes the lookup cheap but
        // allows only names that never change or move. A buffer filled with another name would get
        // the place of the first. Unknown names are kept as -1 and read as empty.
        static QHash<const void*, int> known;
        const auto found = known.constFind(column);
        if (found != known.constEnd())
            return *found;
        const int at = TWorkingLines::column(QString::fromLatin1(column));
        known.insert(column, at);
        return at;
    }
    const TWorkingLine* m_line;
};

// A line insert of a batch as the kept line it will be, its item's decimals looked up as the
// lines' read joins them: the totals read it as they read the stored lines.
bool lineOfInsert(const SqlStatement& insert, TWorkingLine& line)
{
    // False means that the insert cannot be turned into a line or that the item read failed. The
    // caller then gives up the whole total, since a sum without this line would be wrong.
    if (!st_LineOfInsert(insert, 0, line))
        return false;
    static const int stockAt = TWorkingLines::column(QStringLiteral("StockCode"));
    static const int linkAt = TWorkingLines::column(QStringLiteral("LinkCode"));
    // In the order of the select below, so that result column 0, the item's RecID, goes to
    // ItemRecID and the three decimals follow. The two lists have to be changed together.
    static const int itemAt[] = {
        TWorkingLines::column(QStringLiteral("ItemRecID")), TWorkingLines::column(QStringLiteral("QtyDecimal")),
        TWorkingLines::column(QStringLiteral("CostDecimal")), TWorkingLines::column(QStringLiteral("SellDecimal"))};
    const SysGlobals& g = Glob();
    // The inner select takes the lowest RecID, so an item stored twice under one stock and link
    // code still gives a single row. The item is looked for under the session's stock branch, not
    // under the branch of the document key.
    TillQuery item(QStringLiteral("SELECT RecID, QtyDecimal, CostDecimal, SellDecimal FROM STKMaster WHERE RecID = "
                                  "(SELECT MIN(m.RecID) FROM STKMaster m WHERE m.CO = ? AND m.Branch = ? "
                                  "AND m.StockCode = ? AND m.LinkCode = ?)"),
                   {g.SessionCO, g.StockBranch, line.value(stockAt), line.value(linkAt)});
    if (!item.open())
        return false;
    // No item is not a failure: the line keeps the item columns that st_LineOfInsert left in it.
    if (item.next())
        for (int i = 0; i < 4; ++i)
            line.values[itemAt[i]] = item.value(i);
    return true;
}

// Which kept lines a sum covered, in its order: a later sum over the same lines and more
// goes on from where it stopped.
// The sum of the full recomputation over the kept lines in RecID order, kept between calls.
struct StoredLinesSum {
    quint64 stamp = 0; // the kept lines' mark when it was last summed
    qsizetype covered = 0; // how many of the first kept lines it went over, the skipped one too
    // Starts at -1 so that a first call that skips nothing, which passes 0, does not match and
    // starts a fresh sum.
    qint64 skipRecId = -1;
    bool noVat = false;
    // Compared with the caller's decimals on the next call. Lines at the start without an item are
    // rounded with these, so another start could give another sum over the same lines.
    int startQty = 0, startCost = 0, startSell = 0; // the decimals it started with
    // Kept unrounded and without discount. finishTotals works on the caller's header, never on
    // this one; otherwise the next line would be added to figures already rounded and reduced.
    TDocHeaderGroup totals;
    int qty = 0, cost = 0, sell = 0; // the decimals carried to the next line
};

// The totals started afresh and summed over the stored lines of the working document, but the
// row `skipRecId` (when > 0); false with the database's reason when the read failed.
// The kept line with the columns `updates` gives it, as the row reads once they are written.
TWorkingLine updatedLine(const TWorkingLine& stored, const TLineUpdates& updates)
{
    // Works on a copy, so the kept line stays as it is stored until the update is really written.
    // A line without updates comes back unchanged, a column the lines do not know is passed over,
    // and the later of two values for one column stands.
    TWorkingLine line = stored;
    for (const auto& [column, value] : updates.value(stored.recId)) {
        const int at = TWorkingLines::column(column);
        if (at >= 0)
            line.values[at] = value;
    }
    return line;
}

// Fills `h` with the raw sums and `line` with the decimals of the last item; finishTotals has to
// follow before the figures are used. Without `updates` the kept sum moves on with the call. With
// them it is left alone, because those values may never be committed.
bool sumStoredLines(const TWorkingKey& key, TDocHeaderGroup& h, TDocLineGroup& line, qint64 skipRecId, QString& error,
                    const TLineUpdates* updates = nullptr)
{
    TWorkingLines& kept = st_WorkingLines();
    if (!kept.load(key, error))
        return false;
    const QVector<TWorkingLine>& lines = kept.lines();
    const bool noVat = h.VATIndicator.trimmed() == QLatin1String("N");

    // Adding the new lines to the sum of the earlier ones adds the same numbers in the same
    // order as summing them all again.
    static StoredLinesSum keptSum;
    // Updates not yet written are summed on a copy, from before the first line they touch.
    StoredLinesSum ownSum;
    // The old sum is good only when all that shaped it is the same and none of the lines it
    // covered has changed. After 40 lines, a new one at the end leaves 40 unchanged and only the
    // 41st is added; if fewer than 40 are unchanged, everything is summed again.
    bool goesOn = keptSum.skipRecId == skipRecId && keptSum.noVat == noVat && keptSum.startQty == line.QtyDecimal &&
                  keptSum.startCost == line.CostDecimal && keptSum.startSell == line.SellDecimal &&
                  kept.unchangedSince(keptSum.stamp) >= keptSum.covered;
    if (updates) {
        ownSum = keptSum;
        for (auto it = updates->cbegin(); goesOn && it != updates->cend(); ++it) {
            // The binary search relies on the lines standing in ascending RecID order. With 40
            // lines covered, an update of the line at index 40 still lets the sum go on, while one
            // at index 39 is already part of it and forces a fresh start.
            const auto at = std::lower_bound(lines.cbegin(), lines.cend(), it.key(),
                                             [](const TWorkingLine& l, qint64 recId) { return l.recId < recId; });
            if (at - lines.cbegin() < ownSum.covered)
                goesOn = false;
        }
    }
    StoredLinesSum& sum = updates ? ownSum : keptSum;
    // The header is copied before its totals are cleared, so the sum starts from a full header
    // group. What decides whether a later call may go on is written down at the same time.
    if (!goesOn) {
        sum = StoredLinesSum();
        sum.skipRecId = skipRecId;
        sum.noVat = noVat;
        sum.startQty = sum.qty = line.QtyDecimal;
        sum.startCost = sum.cost = line.CostDecimal;
        sum.startSell = sum.sell = line.SellDecimal;
        sum.totals = h;
        startTotals(sum.totals);
    }
    // The caller's line is copied and then given the decimals the sum ended with, so a new line
    // without an item is rounded as it would be in a sum over all the lines.
    TDocLineGroup carried = line;
    carried.QtyDecimal = sum.qty;
    carried.CostDecimal = sum.cost;
    carried.SellDecimal = sum.sell;
    for (qsizetype i = sum.covered; i < lines.size(); ++i) {
        // The row about to be removed is left out but still counted in `covered`, which counts
        // places in the list and not lines added. Because skipRecId is compared on the next call,
        // such a sum is not taken for one over all the lines.
        if (skipRecId > 0 && lines.at(i).recId == skipRecId)
            continue;
        // The line made by updatedLine lives until the end of this statement, long enough for the
        // reader that points at it.
        if (updates && updates->contains(lines.at(i).recId))
            addToTotals(sum.totals, carried, noVat, LineReader(updatedLine(lines.at(i), *updates)));
        else
            addToTotals(sum.totals, carried, noVat, LineReader(lines.at(i)));
    }
    // Covered lines, mark and decimals are stored together after the loop. They describe one and
    // the same state of the sum, and a later call relies on all of them.
    sum.covered = lines.size();
    sum.stamp = kept.stamp();
    sum.qty = carried.QtyDecimal;
    sum.cost = carried.CostDecimal;
    sum.sell = carried.SellDecimal;

    startTotals(h);
    // The working header's own totals stay as they are: the kept sum's copy of them is old.
    header_totals::copyStored(h, sum.totals);
    // The decimals go back to the caller because it may have more lines to add, as
    // st_AddHeaderTotals does with the batch's new ones. In st_UpdateHeaderTotals this is the open
    // document's own line group, which therefore changes too.
    line.QtyDecimal = carried.QtyDecimal;
    line.CostDecimal = carried.CostDecimal;
    line.SellDecimal = carried.SellDecimal;
    return true;
}
} // namespace

namespace {
// The last look that found the header already holding its values. While this connection
// commits no write to TempHeader (no other connection writes this till's working rows), the
// same look with the same values finds the same, and is not read again.
struct HeldLook {
    // The write count is compared only together with the connection it was read from; after a
    // reconnect the look has to be read again.
    quint64 connection = 0;
    quint64 headerWrites = 0;
    SqlStatement look;
};
std::optional<HeldLook>& heldLook()
{
    // One look for the whole program, not one for each document. Looking at another document
    // replaces it, and sameKey or sameLook tells whether it fits the one at hand.
    static std::optional<HeldLook> kept;
    return kept;
}
// The look of the header write st_AddHeaderTotals last added, until its batch commits.
std::optional<HeldLook>& pendingLook()
{
    static std::optional<HeldLook> pending;
    return pending;
}

// The look is of the working header `key` names (its first values are the key's).
bool sameKey(const SqlStatement& look, const TWorkingKey& key)
{
    const QVector<SqlParam>& p = look.params();
    // Has to follow the order in which TWorkingKey binds itself: CO, Branch, TillNo, TxTp, DocNo.
    // The size is tested first, so an empty look gives false instead of reading past its end.
    return p.size() >= 5 && p.at(0).value == QVariant(key.CO) && p.at(1).value == QVariant(key.Branch) &&
           p.at(2).value == QVariant(key.TillNo) && p.at(3).value == QVariant(key.TxTp) &&
           p.at(4).value == QVariant(key.DocNo);
}

bool sameLook(const SqlStatement& a, const SqlStatement& b)
{
    if (a.params().size() != b.params().size() || a.sql() != b.sql())
        return false;
    for (qsizetype i = 0; i < a.params().size(); ++i) {
        // The type is compared as well as the value, because QVariant finds an int 0 and a double
        // 0.0 equal. The names of the parameters play no part.
        const QVariant& x = a.params().at(i).value;
        const QVariant& y = b.params().at(i).value;
        if (x.typeId() != y.typeId() || x != y)
            return false;
    }
    return true;
}

bool headerHolds(const SqlStatement& look)
{
    static const QString kHeader = QStringLiteral("TempHeader");
    const quint64 connection = sfg_ConnectionId(tData());
    std::optional<HeldLook>& kept = heldLook();
    if (kept && kept->connection == connection && kept->headerWrites == sfg_WritesTo(tData(), kHeader) &&
        sameLook(kept->look, look))
        return true;
    // A failed read counts as not held, so the caller goes on to write, which is right in either
    // case. The memory is cleared then, and also when the row is missing or differs, so that no
    // older look can answer in its place.
    TillQuery q(look);
    const bool holds = q.open() && q.next();
    if (holds)
        kept = HeldLook{connection, sfg_WritesTo(tData(), kHeader), look};
    else
        kept.reset();
    return holds;
}
} // namespace

// Sums the lines straight into CurrentDocument's header and then writes the row as `mode` asks:
// Deferred writes nothing, UnlessHeld writes only if the row differs, and any other mode writes
// without a look. When the write fails, the totals in memory are already the new ones.
bool st_UpdateHeaderTotals(HeaderWrite mode)
{
    TCurrentDocument& doc = CurrentDocument();
    TDocHeaderGroup& h = doc.Header;
    TDocLineGroup& line = doc.Line;
    const TWorkingKey key = st_WorkingKey();

    QString error;
    // 0 as the row to skip means none, since RecIDs are tested with > 0. On a failure the function
    // stops before the discount and the payment are worked out, and nothing is written.
    if (!sumStoredLines(key, h, line, 0, error)) {
        sfg_ShowSystemError(QStringLiteral("STF-002"), QStringLiteral("SQL Error on Table: TempDetails :-\r") + error,
                            kTempFilesUnit, QStringLiteral("st_UpdateHeaderTotals"));
        return false;
    }
    finishTotals(h, doc.Loyalty.LoyaltyAmount5); // the change saved

    // Even an upsert that changes nothing costs a commit to the disk (the insert side draws
    // a row number first), so a header that may already hold the totals is looked at first.
    bool holds = mode == HeaderWrite::Deferred;
    // The look is built from the header after finishTotals, so it asks for the final figures. Only
    // the look is made here; the longer upsert follows just when it is needed.
    if (mode == HeaderWrite::UnlessHeld) {
        SqlStatement held;
        headerStatements(key, h, nullptr, &held);
        holds = headerHolds(held);
    }
    // The upsert covers both cases, a header not yet stored and one with older figures. A plain
    // update would leave the first without a row.
    if (!holds) {
        SqlBatch batch;
        batch.add(headerUpsert(key, h));
        if (!tData().til_ExecSQL(batch, true))
            return false;
    }
    // Set once the totals stand, also when the row was already right or the write was put off.
    Glob().OpenDocumentTxTp = key.TxTp;
    return true;
}

void st_HeaderFiguresOnto(TWorkingRow& row)
{
    // Gives a row in memory the values the header write would give a stored one, so the two agree
    // without a read. Balance therefore becomes the unpaid amount, and the cash-up number the
    // session's.
    withUpdateValues(CurrentDocument().Header, [&row](const auto& update) {
        for (const auto& [column, value] : update)
            row.setValue(QString::fromLatin1(column), value);
    });
}

// Works out the header as it will be once `batch` has run: without the line `removedRecId`, with
// `updates` applied and with the lines the batch inserts. It works on copies, so CurrentDocument
// keeps its old totals. False leaves the batch as it came, since the header's statement is added
// last.
bool st_AddHeaderTotals(SqlBatch& batch, qint64 removedRecId, const TLineUpdates* updates)
{
    const TCurrentDocument& doc = CurrentDocument();
    TDocHeaderGroup h = doc.Header;
    TDocLineGroup line = doc.Line;
    const TWorkingKey key = st_WorkingKey();
    QString error;
    // An empty set of updates is passed as none, so that the kept sum itself moves on; with a set
    // of updates only a copy of it would.
    if (!sumStoredLines(key, h, line, removedRecId, error, updates && !updates->isEmpty() ? updates : nullptr))
        return false;
    const bool noVat = h.VATIndicator.trimmed() == QLatin1String("N");
    // The batch's new lines come after the stored ones, as their row numbers will.
    for (const SqlStatement& statement : batch.statements()) {
        // Looks at the start of the text alone, so a line insert has to begin exactly like this to
        // be counted. Its place in the batch also sets the order in which new lines are summed.
        if (!statement.sql().startsWith(QLatin1String("INSERT INTO TempDetails ")))
            continue;
        TWorkingLine inserted;
        if (!lineOfInsert(statement, inserted))
            return false;
        // `line` still carries the decimals of the last stored line, so a new line without an item
        // is rounded like the one before it.
        addToTotals(h, line, noVat, LineReader(inserted));
    }
    finishTotals(h, doc.Loyalty.LoyaltyAmount5); // the change saved
    // A row there before the upsert runs takes its update's values, the very ones the look
    // compares: once the batch commits (st_HeaderTotalsCommitted), the look holds unread.
    std::optional<HeldLook>& pending = pendingLook();
    // A look left from an earlier batch that was never reported as committed is dropped here.
    // Otherwise the next commit would vouch for the wrong values.
    pending.reset();
    const quint64 connection = sfg_ConnectionId(tData());
    const std::optional<HeldLook>& held = heldLook();
    // The row is known to exist only if the last good look was for this key, on this connection,
    // with no header write since. If that is not certain no look is left pending: a row newly
    // inserted by the upsert takes h.Balance and other insert values, which the look would not
    // find.
    bool rowThere = held && held->connection == connection &&
                    held->headerWrites == sfg_WritesTo(tData(), QStringLiteral("TempHeader")) &&
                    sameKey(held->look, key);
    // A batch that opens the document creates the header itself, so for whatever follows in it the
    // row exists even though no look has ever seen it.
    bool opening = false;
    for (const SqlStatement& statement : batch.statements())
        if (statement.sql().startsWith(QLatin1String("INSERT INTO TempHeader (")) &&
            !statement.sql().contains(QLatin1String(" ON CONFLICT ")))
            opening = rowThere = true;
    // The document's opening insert takes the totals itself.
    if (opening && foldIntoHeaderInsert(batch, h)) {
        // The write count is left at 0 because it is not known before the commit;
        // st_HeaderTotalsCommitted fills it in. No upsert is built, as the insert now holds the
        // same values.
        headerStatements(key, h, nullptr, &pending.emplace(HeldLook{connection, 0, {}}).look);
        return true;
    }
    SqlStatement upsert;
    // Also reached when the opening insert could not be folded. The upsert then runs after that
    // insert and meets its row, so the pending look still describes what will be stored.
    headerStatements(key, h, &upsert, rowThere ? &pending.emplace(HeldLook{connection, 0, {}}).look : nullptr);
    batch.add(std::move(upsert));
    return true;
}

// The shorter way for a batch that only changes lines. It sums the stored lines with `updates`
// laid over them and does not search the batch, so lines inserted or deleted by the batch would be
// missed; those need st_AddHeaderTotals.
bool st_AddHeaderTotalsAfterUpdates(SqlBatch& batch, const TLineUpdates& updates)
{
    const TCurrentDocument& doc = CurrentDocument();
    TDocHeaderGroup h = doc.Header;
    TDocLineGroup line = doc.Line;
    const TWorkingKey key = st_WorkingKey();
    QString error;
    if (!sumStoredLines(key, h, line, 0, error, &updates))
        return false;
    finishTotals(h, doc.Loyalty.LoyaltyAmount5); // the change saved
    std::optional<HeldLook>& pending = pendingLook();
    pending.reset();
    const quint64 connection = sfg_ConnectionId(tData());
    const std::optional<HeldLook>& held = heldLook();
    // The same test as in st_AddHeaderTotals, but without an opening insert to count on: if the
    // row is not known to exist, the upsert is added and no look is left pending.
    const bool rowThere = held && held->connection == connection &&
                          held->headerWrites == sfg_WritesTo(tData(), QStringLiteral("TempHeader")) &&
                          sameKey(held->look, key);
    SqlStatement upsert;
    headerStatements(key, h, &upsert, rowThere ? &pending.emplace(HeldLook{connection, 0, {}}).look : nullptr);
    batch.add(std::move(upsert));
    return true;
}

// To be called only after the batch with the header write has been committed. The pending look
// becomes the remembered one, and the next st_UpdateHeaderTotals with UnlessHeld and the same
// values needs no read. Called after a failed commit, it would claim values that the row does not
// hold.
void st_HeaderTotalsCommitted()
{
    std::optional<HeldLook>& pending = pendingLook();
    if (pending && pending->connection == sfg_ConnectionId(tData())) {
        // Read after the commit, so the batch's own header write is already in the count. Taken
        // earlier, it would be behind and the look would never match.
        pending->headerWrites = sfg_WritesTo(tData(), QStringLiteral("TempHeader"));
        heldLook() = std::move(pending);
    }
    // A moved-from optional still counts as filled, so it is emptied here. This also drops a look
    // that belonged to another connection.
    pending.reset();
}

// Sums the lines of the given document into CurrentDocument's header for display and then brings
// its stored total lines up to date. The header row itself is not written. False comes back for a
// failed read, for a document without lines and for a failed write of the total lines; only the
// first shows the error STF-003.
bool st_Refresh_GridValues(const QString& tillNo, const QString& txTp, const QString& docNo)
{
    TCurrentDocument& doc = CurrentDocument();
    TDocHeaderGroup& h = doc.Header;
    sdl_AddLine(QStringLiteral("st_Refresh_GridValues... BEGIN"));
    sdl_AddLine(QStringLiteral("st_Refresh_GridValues... xTillNo : ") + tillNo);
    sdl_AddLine(QStringLiteral("st_Refresh_GridValues... xTxTp   : ") + txTp);
    sdl_AddLine(QStringLiteral("st_Refresh_GridValues... xDocNo  : ") + docNo);

    // Clears more than startTotals does, because this sum also builds up the transport value, the
    // item count and the Tovik discounts. DocDiscount stays, as it may have been entered for the
    // document and not come from its lines.
    h.TotalExcl = h.TotalIncl = h.TotalVAT = h.TotalCostExcl = h.TotalCostIncl = h.Profit = 0;
    h.TotalTaxable = h.TotalExempt = h.TotalRebAmnt = h.TotalLineDisc = 0;
    h.DetailLines = 0;
    h.Transport = h.Weight = 0;
    h.LoyaltyPnts = 0;
    h.ItemCount = 0;
    h.TovikDiscExcl = h.TovikDiscIncl = h.TovikDiscVAT = 0;
    h.ManProfit = h.ManDiscount = h.ManVAT = h.ManTotal = 0;

    // Company and branch stay those of the working document; only till, type and number come from
    // the caller.
    TWorkingKey key = st_WorkingKey();
    key.TillNo = tillNo;
    key.TxTp = txTp;
    key.DocNo = docNo;
    TWorkingLines& kept = st_WorkingLines();
    QString error;
    if (!kept.load(key, error)) {
        sfg_ShowSystemError(QStringLiteral("STF-003"), QStringLiteral("SQL Error on Table: TempDetails :-\r") + error,
                            kTempFilesUnit, QStringLiteral("st_Refresh_GridValues"));
        return false;
    }

    struct Line {
        qint64 recId;
        QString stockType, description1;
        double excl, incl;
    };
    QVector<Line> lines;
    const bool noVat = h.VATIndicator.trimmed() == QLatin1String("N");
    // With an empty parameter no line can be the transport item, and Transport stays 0.
    const QString transportItem = sfg_GetTillParam(QStringLiteral("BRANCH"), 143).trimmed();
    // One precision for the rebate and cost sums of all lines, taken from the open document's
    // line. addToTotals uses the decimals of each line's item instead, so the two cost totals can
    // differ by a rounding step.
    const int costDecimals = doc.Line.CostDecimal;
    const bool tracing = sdl_Tracing();
    if (!kept.lines().isEmpty())
        sdl_AddLine(QStringLiteral("st_Refresh_GridValues... Reading DetailLines..."));

    // The sum of the lines so far, kept: new lines at the end add the same numbers in the same
    // order as summing them all again.
    struct GridSum {
        quint64 stamp = 0; // the kept lines' mark when they were last summed in RecID order
        qsizetype covered = 0; // how many of the first lines it went over
        bool noVat = false;
        QString transportItem;
        int costDecimals = 0;
        TDocHeaderGroup totals;
        // Once a title line has been met this stays set for as long as the sum goes on, so each
        // later call still lists all the lines and works out the total lines again.
        bool headings = false;
    };
    static GridSum sum;
    const bool inRecIdOrder = kept.keptInLineOrder();
    // Besides unchanged lines and the same settings, this needs line order and RecID order to be
    // the same, or a new line could belong in the middle of what was summed. While tracing, the
    // sum starts over so that every line is logged and not just the new ones.
    const bool goesOn = !tracing && inRecIdOrder && sum.noVat == noVat && sum.transportItem == transportItem &&
                        sum.costDecimals == costDecimals && sum.covered > 0 &&
                        kept.unchangedSince(sum.stamp) >= sum.covered;
    if (!goesOn) {
        sum = GridSum();
        sum.noVat = noVat;
        sum.transportItem = transportItem;
        sum.costDecimals = costDecimals;
        // Taken after the totals in `h` were cleared, so the sum starts at 0.
        sum.totals = h;
    }
    TDocHeaderGroup& t = sum.totals;
    // From the first line not summed yet: a long sale's new line is the only one walked.
    qsizetype from = sum.headings ? 0 : sum.covered;
    QVector<const TWorkingLine*> order = kept.inLineOrder(from);
    // `i` counts places in the whole document and `order` begins at `from`. With 40 lines covered
    // and one new, `order` holds a single line, read at 40 - 40 = 0; once there are title lines it
    // holds all 41, read at 40 - 0 = 40. In both cases only the new line is added.
    for (qsizetype i = sum.covered; i < from + order.size(); ++i) {
        const LineReader r(*order.at(i - from));
        if (tracing)
            sdl_AddLine(QStringList{r.str("StockCode"), r.str("LinkCode"), r.str("Description1"), r.str("Quantity"),
                                    r.str("Price"), r.str("PriceExcl"), r.str("PriceIncl"), r.str("LineTotal"),
                                    r.str("LineTotalExcl"), r.str("LineTotalIncl")}
                            .join(QStringLiteral(" | ")));
        // A title or total line adds nothing and is not counted. It only records that the total
        // lines have to be worked out after the loop.
        if (isHeading(r.str("StockType"))) {
            sum.headings = true;
            continue;
        }
        const double quantity = r.dbl("Quantity");
        const double excl = r.dbl("LineTotalExcl"), incl = r.dbl("LineTotalIncl");
        t.LineNo = r.toInt("LineNo");
        // Whole units only, cut line by line: 2.5 counts as 2 and -1.5 as -1, so two lines of 0.5
        // each give 0 items and not 1.
        t.ItemCount += int(std::trunc(quantity));
        t.TotalRebAmnt += sfg_RoundValue(costDecimals, quantity * unitRebate(r.dbl("RebAvgAmnt"), r.dbl("RebAmnt")));
        t.TotalCostExcl += sfg_RoundValue(costDecimals, r.dbl("CostExcl") * quantity);
        t.TotalCostIncl += sfg_RoundValue(costDecimals, r.dbl("CostIncl") * quantity);
        t.TotalVAT += r.dbl("LineVAT");
        t.TotalExcl += excl;
        t.TotalIncl += incl;
        t.Profit += r.dbl("Profit");
        t.TotalLineDisc += r.dbl("LineDiscount");
        t.Weight += r.dbl("Weight");
        t.LoyaltyPnts += r.toInt("LoyaltyPnts");
        t.DetailLines += 1;
        t.ManProfit += r.dbl("ManProfit");
        t.ManDiscount += r.dbl("ManDiscount");
        t.ManVAT += r.dbl("ManVAT");
        t.ManTotal += r.dbl("ManTotal");
        t.TovikDiscExcl += r.dbl("TovikDiscExcl");
        t.TovikDiscIncl += r.dbl("TovikDiscIncl");
        // Taxable and exempt are split as in addToTotals. The two have to stay alike, or the
        // screen and the stored header would show different shares for the same lines.
        if (!noVat && r.dbl("VATRate") != 0)
            t.TotalTaxable += incl;
        else
            t.TotalExempt += incl;
        // The transport value is the inclusive total of the lines up to the transport item.
        if (!transportItem.isEmpty() && r.str("StockCode").trimmed() == transportItem)
            t.Transport += t.TotalIncl;
    }
    sum.covered = from + order.size();
    // Summed in another order than the kept one, it is not gone on from.
    sum.stamp = inRecIdOrder ? kept.stamp() : 0;
    // Only title lines need the lines themselves afterwards, all of them.
    if (sum.headings) {
        // The first title line turned up among the new lines, so the earlier ones were never
        // fetched. A total line can reach back over them, so the whole list is read now.
        if (from > 0) {
            from = 0;
            order = kept.inLineOrder();
        }
        static const int recIdAt = TWorkingLines::column(QStringLiteral("RecID"));
        for (const TWorkingLine* l : std::as_const(order)) {
            const LineReader r(*l);
            // In line order, which the pass over the total lines below relies on. The texts and
            // amounts are copied, so that pass no longer needs the kept lines.
            lines << Line{l->value(recIdAt).toLongLong(), r.str("StockType"), r.str("Description1"),
                          r.dbl("LineTotalExcl"), r.dbl("LineTotalIncl")};
        }
    }
    header_totals::copyAll(h, t);
    // DetailLines counts lines that are not title lines, so a document holding only titles leaves
    // the header's line number as it was.
    if (sum.covered > 0 && t.DetailLines > 0)
        h.LineNo = t.LineNo;
    // Comes after the totals were copied, so for a document without lines the header already shows
    // zeros when false is returned. The discount and payment steps below are not run.
    if (kept.lines().isEmpty()) {
        sdl_AddLine(QStringLiteral("st_Refresh_GridValues... No Records Found"));
        return false;
    }
    sdl_AddLine(QStringLiteral(" "));
    sdl_AddLine(QStringLiteral("st_Refresh_GridValues... Reading DetailLines... DONE"));

    // Discounts carried by the lines replace a document discount entered before. With 11.50
    // inclusive and 10.00 exclusive, DocDiscount becomes 11.50 and DocDiscVAT 1.50.
    if (h.TovikDiscIncl > 0) {
        h.TovikDiscVAT = h.TovikDiscIncl - h.TovikDiscExcl;
        h.DocDiscount = h.TovikDiscIncl;
        h.DocDiscVAT = h.TovikDiscVAT;
    }
    if (h.DocDiscount > 0) {
        // On a total of 50.00, a discount of 60.00 gives -10.00 and is dropped, while one of 50.00
        // stands and leaves 0. Rounding before the test keeps a tiny remainder such as -0.004 from
        // throwing out a discount that matches the total.
        if (round2(h.TotalIncl - h.DocDiscount) < 0) {
            // A discount larger than the document is dropped, never shown as a negative total.
            h.DocDiscount = 0;
            h.DocDiscVAT = 0;
        } else {
            h.TotalIncl -= h.DocDiscount;
            h.TotalVAT -= h.DocDiscVAT;
        }
    }
    h.TotalVAT = round2(h.TotalVAT);
    h.TotalExcl = round2(h.TotalExcl);
    h.TotalIncl = round2(h.TotalIncl);
    h.TotalCostExcl = round2(h.TotalCostExcl);
    h.TotalCostIncl = round2(h.TotalCostIncl);
    // Here the profit is the rounded sum of the line profits, where finishTotals takes exclusive
    // total less cost. The two can differ by a few cents when line figures were rounded one by
    // one.
    h.Profit = round2(h.Profit);
    h.TotalRebAmnt = round2(h.TotalRebAmnt);
    h.TotalLineDisc = round2(h.TotalLineDisc);
    h.TotalExempt = round2(h.TotalExempt);
    h.TovikDiscExcl = round2(h.TovikDiscExcl);
    h.TovikDiscIncl = round2(h.TovikDiscIncl);
    h.TovikDiscVAT = round2(h.TovikDiscVAT);
    h.Weight = sfg_RoundValue(3, h.Weight);

    // Any type not named below counts as paid in full, unlike setPaidForHeaderTotals, which leaves
    // types it does not name as they are. Tendered is taken as it stands and not added up again.
    h.Paid = h.TotalIncl;
    h.UnpaidAmount = 0;
    if (h.TxTp == QLatin1String("POSASL") || h.TxTp == QLatin1String("POSART")) {
        h.Paid = 0;
        h.UnpaidAmount = h.TotalIncl;
    } else if (h.TxTp == QLatin1String("POSLBS")) {
        h.Paid = round2(h.Tendered - h.TenderChange);
        h.UnpaidAmount = round2(h.TotalIncl - h.Paid);
    }

    // A total line sums the lines from the first title line after the previous total line.
    const bool inclusive = h.VATIndicator.trimmed() == QLatin1String("I");
    SqlBatch totals;
    bool accumulating = false;
    double excl = 0, incl = 0;
    for (const Line& l : std::as_const(lines)) {
        // A total line is also of the title type, so the start of its description tells them
        // apart. A plain title opens the sum and falls through to the addition below with its own
        // amounts; a total line closes the sum and skips it.
        if (isHeading(l.stockType)) {
            accumulating = true;
            if (l.description1.left(kTotalLineMark.size()) == kTotalLineMark) {
                accumulating = false;
                excl = round2(excl);
                incl = round2(incl);
                // The row is found by RecID alone, which needs no document key. LineTotal takes
                // the inclusive sum when VATIndicator is "I" and the exclusive one otherwise; the
                // other two columns get both sums in either case.
                totals.add(SqlUpdate(QStringLiteral("TempDetails"))
                               .set(QStringLiteral("Dept"), QStringLiteral("TOTAL"))
                               .set(QStringLiteral("LineTotal"), inclusive ? incl : excl)
                               .set(QStringLiteral("LineTotalExcl"), excl)
                               .set(QStringLiteral("LineTotalIncl"), incl)
                               .where(QStringLiteral("RecID = ?"), {l.recId}));
                // Cleared for the next block. The total line's own old amounts are never added, so
                // repeated calls give the same result.
                excl = incl = 0;
                continue;
            }
        }
        if (accumulating) {
            excl += l.excl;
            incl += l.incl;
        }
    }
    // All total lines go in one batch. If it fails, the header in memory already holds the new
    // totals.
    if (!tData().til_ExecSQL(totals, true))
        return false;
    sdl_AddLine(QStringLiteral("st_Refresh_GridValues... COMPLETED"));
    sdl_AddLine(QStringLiteral(" "));
    return true;
}

// Sums the lines stored under `docNo` and writes the result to the header row of the working
// document, whose number may be another. It reads TempDetails itself and not the kept lines, and
// applies neither the document discount nor the tender amounts.
bool st_ReTotal_Header(const QString& docNo)
{
    TDocHeaderGroup& h = CurrentDocument().Header;
    // Only figures that the read below fills again are cleared. The rebate total is not among them
    // and is not written either.
    h.TotalExcl = h.TotalIncl = h.TotalVAT = h.TotalCostExcl = h.TotalCostIncl = h.TotalLineDisc = 0;
    h.TotalExempt = h.TotalTaxable = h.Profit = h.Weight = 0;
    h.LoyaltyPnts = 0;
    h.DetailLines = 0;

    TWorkingKey key = st_WorkingKey();
    // The key is used twice, first with `docNo` for the lines and then with the working number for
    // the header, so the original is set aside here.
    const QString workingDocNo = key.DocNo;
    key.DocNo = docNo;
    SqlStatement read(QStringLiteral("SELECT LineNo, LineTotalExcl, LineTotalIncl, LineVAT, TotalCostExcl, "
                                     "TotalCostIncl, LineDiscount, Profit, Weight, VATRate, LoyaltyPnts "
                                     "FROM TempDetails WHERE ") +
                      key.condition() + QStringLiteral(" ORDER BY RecID"));
    // The key's condition is the only part of the text with marks, so binding the key is all the
    // read needs.
    key.bindTo(read);
    TillQuery q(read);
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("100235"), QStringLiteral("SQL Error on Table: TEMPDETAILS\r") + q.error(),
                            kTempFilesUnit, QStringLiteral("st_ReTotal_Header"));
        return false;
    }
    std::unique_ptr<RowReader> row;
    while (q.next()) {
        // Made at the first row and used for all the others. A document without lines never makes
        // one and gets a header of zeros.
        if (!row)
            row = std::make_unique<RowReader>(
                q, std::initializer_list<const char*>{"LineNo", "LineTotalExcl", "LineTotalIncl", "LineVAT",
                                                      "TotalCostExcl", "TotalCostIncl", "LineDiscount", "Profit",
                                                      "Weight", "VATRate", "LoyaltyPnts"});
        const RowReader& r = *row;
        h.LineNo = r.toInt("LineNo");
        // Every row is added, title and total lines included, and each counts in DetailLines. The
        // costs come from the stored line totals and are not worked out again from quantity and
        // unit cost.
        h.TotalExcl += r.dbl("LineTotalExcl");
        h.TotalIncl += r.dbl("LineTotalIncl");
        h.TotalVAT += r.dbl("LineVAT");
        h.TotalCostExcl += r.dbl("TotalCostExcl");
        h.TotalCostIncl += r.dbl("TotalCostIncl");
        h.TotalLineDisc += r.dbl("LineDiscount");
        h.Profit += r.dbl("Profit");
        h.Weight += r.dbl("Weight");
        // Goes by the line's rate alone; VATIndicator is not asked here, as it is in addToTotals.
        if (r.dbl("VATRate") != 0)
            h.TotalTaxable += r.dbl("LineTotalIncl");
        else
            h.TotalExempt += r.dbl("LineTotalIncl");
        h.DetailLines += 1;
        h.LoyaltyPnts += r.toInt("LoyaltyPnts");
    }
    h.TotalVAT = round2(h.TotalVAT);
    h.TotalExcl = round2(h.TotalExcl);
    h.TotalIncl = round2(h.TotalIncl);
    h.TotalTaxable = round2(h.TotalTaxable);
    h.TotalExempt = round2(h.TotalExempt);
    h.TotalCostExcl = round2(h.TotalCostExcl);
    h.TotalCostIncl = round2(h.TotalCostIncl);
    h.Profit = round2(h.Profit);
    h.TotalLineDisc = round2(h.TotalLineDisc);
    h.Weight = sfg_RoundValue(3, h.Weight);

    // Back to the working number before the condition is used again. Without this the update would
    // go to the header of `docNo`.
    key.DocNo = workingDocNo;
    // Changes these twelve columns of an existing row and nothing else; unlike the upsert, it
    // cannot create a header.
    SqlStatement update(
        QStringLiteral("UPDATE TempHeader SET TotalVAT = ?, TotalExcl = ?, TotalIncl = ?, TotalTaxable = ?, "
                       "TotalExempt = ?, TotalCostExcl = ?, TotalCostIncl = ?, Profit = ?, "
                       "TotalLineDisc = ?, Weight = ?, DetailLines = ?, LoyaltyPnts = ? WHERE ") +
        key.condition());
    // Bound in the order of the SET list, five, five and two values, with the key last, as its
    // condition ends the text. A new column has to be put at the same place in both.
    update.bind(h.TotalVAT).bind(h.TotalExcl).bind(h.TotalIncl).bind(h.TotalTaxable).bind(h.TotalExempt);
    update.bind(h.TotalCostExcl).bind(h.TotalCostIncl).bind(h.Profit).bind(h.TotalLineDisc).bind(h.Weight);
    update.bind(h.DetailLines).bind(h.LoyaltyPnts);
    key.bindTo(update);
    SqlBatch batch;
    batch.add(update);
    return tData().til_ExecSQL(batch, true);
}

} // namespace till
