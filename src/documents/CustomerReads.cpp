/*
 * Fills the open document with its customer: debtor fields, ageing and credit go into
 * CurrentDocument().Header, the numbers of the applicable contracts into PriceContracts and
 * CostContracts, and the contract rows into two lists that live in function-local statics. Each of
 * those lists has a hash of row positions beside it, which the item and supplier lookups go
 * through, so list and hash must change together. su_ReadDebMstFields works on a row that must
 * already be held, and su_LoadContracts chooses by the account, VIP fields and transaction type in
 * the header, so the header has to be filled first. Debtor fields and contracts are both
 * remembered from one sale to the next and reused while their read number or load mark still
 * matches.
 */
#include "documents/CustomerReads.h"

#include "core/ChangeCounts.h"
#include "core/DataUTIL.h"
#include "core/DebtorReads.h"
#include "core/RecordColumns.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/schema/Schema.h"
#include "documents/CurrentDocument.h"

#include <QHash>

#include <optional>
#include <vector>

namespace till {

namespace {
const QString kUnit = QStringLiteral("SysTillUtils");

// All four texts go in through a single arg call, so a "%1" inside the database's own reason stays
// as it is instead of being taken for a place to fill.
QString readError(const QString& routine, const QString& object, const QString& reason)
{
    return QStringLiteral("[%1.%2] SQL Error reading object \"%3\". Reason: %4").arg(kUnit, routine, object, reason);
}

QList<QSqlRecord>& contractDetails()
{
    static QList<QSqlRecord> rows;
    return rows;
}

QList<QSqlRecord>& contractSuppliers()
{
    static QList<QSqlRecord> rows;
    return rows;
}

// Where each item's (and each supplier's) rows sit in the lists above.
QHash<QPair<QString, QString>, QList<int>>& detailsByItem()
{
    // The hash holds positions, not rows. After a change to contractDetails() it must be rebuilt
    // with indexContractRows(), or the lookups would fetch other rows or reach past the end of the
    // list.
    static QHash<QPair<QString, QString>, QList<int>> index;
    return index;
}

QHash<QString, QList<int>>& suppliersByAccount()
{
    static QHash<QString, QList<int>> index;
    return index;
}

QVariant valueOf(const QSqlRecord& r, const char* column) { return r.value(QLatin1String(column)); }

// The debtor rows' column places: every sale's start reads some sixty of them.
TRecordColumns& debtorColumns()
{
    static TRecordColumns columns;
    return columns;
}

// The debtor fields as the last fill read them from the same kept row, in the order it read
// them: a sale of the same customer takes them again without reading the row. A fill that
// asks for another column than the one noted at that place reads the row from there on.
struct DebtorFieldsNoted {
    quint64 read = 0; // 0: nothing noted
    std::vector<std::pair<QByteArray, QVariant>> values;
};

// Works in one of two ways, settled at construction: it replays the noted values when their read
// number equals this row's and is not 0, otherwise it reads the row and notes what it reads. The
// row and the note are held by reference and must outlive the reader.
class NotedDebtorReader {
public:
    NotedDebtorReader(const QSqlRecord& row, quint64 read, DebtorFieldsNoted& noted)
        : m_row(row), m_read(read), m_noted(noted), m_replaying(noted.read == read && read != 0)
    {
        // The number stays 0 while the note is being filled, so a half-filled note cannot pass for
        // a complete one.
        if (!m_replaying) {
            m_noted.read = 0;
            m_noted.values.clear();
        }
    }
    // A new note becomes usable only here, once the whole fill is over. A reader that left the
    // noted order has m_noting off and leaves the number at 0, so the next fill reads and notes
    // from the start.
    ~NotedDebtorReader()
    {
        if (!m_replaying && m_noting)
            m_noted.read = m_read;
    }
    QVariant value(const char* column) const
    {
        // Replay goes by place, not by search: with Name and TradeName noted, asking for Name and
        // then Fax finds TradeName at place 1 and leaves the replay. Asking for more columns than
        // were noted does the same.
        if (m_replaying) {
            if (m_at < m_noted.values.size() && m_noted.values[m_at].first == column)
                return m_noted.values[m_at++].second;
            // Off the noted order: the rest is read, and noted afresh next time.
            m_replaying = false;
            m_noting = false;
            m_noted.read = 0;
            m_noted.values.clear();
        }
        // Built at the first real read, so a sale that replays the whole note never sets up a
        // reader on the row.
        if (!m_reader)
            m_reader.emplace(m_row, debtorColumns());
        QVariant v = m_reader->value(column);
        if (m_noting)
            m_noted.values.emplace_back(QByteArray(column), v);
        return v;
    }

private:
    const QSqlRecord& m_row;
    quint64 m_read;
    DebtorFieldsNoted& m_noted;
    // These are mutable because value() has to be const: text() and number() take their row by
    // const reference, whichever kind it is.
    mutable bool m_replaying;
    mutable bool m_noting = true;
    mutable size_t m_at = 0;
    mutable std::optional<TRecordReader> m_reader;
};

// With this overload text(), number() and withTemporaryLimit() accept the noting reader just as
// they accept a QSqlRecord.
QVariant valueOf(const NotedDebtorReader& r, const char* column) { return r.value(column); }

template <class Row>
QString text(const Row& r, const char* column)
{
    const QVariant v = valueOf(r, column);
    return v.isNull() ? QString() : v.toString();
}

template <class Row>
double number(const Row& r, const char* column)
{
    const QVariant v = valueOf(r, column);
    return v.isNull() ? 0.0 : v.toDouble();
}

// A temporary limit counts until the end of its date.
template <class Row>
double withTemporaryLimit(double limit, const Row& r)
{
    // The dates are compared as texts, which needs both in the same fixed-width, year-first form.
    // With a limit of 5000 and a temporary 1000 dated today the result is 6000; from the next day
    // it is 5000 again. An empty date sorts before today's, so that amount is not added.
    const double temp = number(r, "TempCRLimit");
    if (temp != 0 && text(r, "TempCRLimitDate") >= sfg_DateString())
        limit += temp;
    return limit;
}

QList<QSqlRecord> allRows(TillQuery& q)
{
    QList<QSqlRecord> rows;
    while (q.next())
        rows << q.record();
    return rows;
}
} // namespace

void su_ReadDebMstFields()
{
    quint64 read = 0;
    // Taking the row also lets it go, so a second call without a new su_ReadDebMst leaves the
    // header as it is. The number in read tells whether this is the same read the note was made
    // from.
    const std::optional<QSqlRecord> held = su_TakeHeldDebtor(&read);
    if (!held)
        return;
    static DebtorFieldsNoted noted;
    const NotedDebtorReader r(*held, read, noted);
    TDocHeaderGroup& h = CurrentDocument().Header;

    // These reads run in the same order for the same row, which is what lets a replay match from
    // the first column to the last.
    h.Name = text(r, "Name");
    h.TradeName = text(r, "TradeName");
    h.LegalName = text(r, "LegalName");
    h.Account = text(r, "Account");
    h.MainAccount = text(r, "MainAccount");
    h.Telephone = text(r, "Telephone");
    h.Telephone2 = text(r, "Telephone2");
    h.CellPhone = text(r, "CellPhone");
    h.Fax = text(r, "Fax");
    h.Contact = text(r, "Contact");
    h.VATNumber = text(r, "VATNumber");
    h.BPNumber = text(r, "BPNumber");
    h.VATIndicator = text(r, "VATIndicator");
    h.SalesRep = text(r, "Salesrep");
    h.PriceCat = text(r, "PriceCat");
    h.AccountType = text(r, "AccountType");
    h.AccountType2 = h.AccountType;
    h.IDNo = text(r, "IDNo");
    h.AllowPromo = text(r, "AllowPromo");
    h.CostPlus = number(r, "CostPlus");
    h.CostPlusF = number(r, "CostPlusF");
    h.CostPlusCode = text(r, "CostPlusCode");
    h.Address1 = text(r, "PostAddress1");
    h.Address2 = text(r, "PostAddress2");
    h.Address3 = text(r, "PostAddress3");
    h.Address4 = text(r, "PostAddress4");
    h.PostCode = text(r, "PostCode");
    h.DeliveryAddress1 = text(r, "BusAddress1");
    h.DeliveryAddress2 = text(r, "BusAddress2");
    h.DeliveryAddress3 = text(r, "BusAddress3");
    h.DeliveryAddress4 = text(r, "BusAddress4");
    h.BusPostCode = text(r, "BusPostCode");
    h.LicenseNo = text(r, "LicenseNo");
    h.LicenseExpDate = text(r, "LicenseExpDate");
    h.SellPlusPromo = text(r, "SellPlusPromo");
    h.SellMinusPromo = text(r, "SellMinusPromo");
    h.InHouse = text(r, "InHouse");
    h.GroupCode = text(r, "GroupCode");
    h.DebtorStatus = text(r, "Status");
    h.SaleType = text(r, "SaleType");
    h.Consolidate = text(r, "Consolidate");
    h.DeptPrice = text(r, "DeptPrice");
    h.ItemPrice = text(r, "ItemPrice");
    h.InterComp = text(r, "InterComp");
    h.DebDeal = text(r, "DebDeal");
    h.BlockReturns = text(r, "BlockReturns");
    h.BankName = text(r, "BankName");
    h.BankAccName = text(r, "BankAccName");
    h.BankAccNo = text(r, "BankAccNo");
    h.BankCheqLimit = number(r, "BankCheqLimit");
    h.LimitChk = text(r, "LimitChk");
    h.CreditLimit = number(r, "CreditLimit");
    h.PreAuthInd = text(r, "PreAuthInd");
    h.BEESInd = text(r, "BEESInd");
    h.BEESAccountID = text(r, "BEESAccountID");
    h.Notepad = text(r, "Notepad");

    if (h.Telephone.trimmed().isEmpty() && !h.CellPhone.trimmed().isEmpty())
        h.Telephone = h.CellPhone;
    // The amount counts only when its indicator is exactly "Y", and its column is asked for only
    // then. The noted order therefore depends on the row's values, which are the same whenever the
    // read number is the same.
    h.SellPlus = h.SellPlusPromo == QLatin1String("Y") ? number(r, "SellPlus") : 0.0;
    h.SellMinus = h.SellMinusPromo == QLatin1String("Y") ? number(r, "SellMinus") : 0.0;
    // Must follow the plain CreditLimit read above, because it adds to the value already in the
    // header.
    h.CreditLimit = withTemporaryLimit(h.CreditLimit, r);

    // What the debtor row doesn't settle comes from the session: the user's own warehouse before
    // branch parameter 1, and the session's sales rep where the customer has none.
    const SysGlobals& g = Glob();
    h.WH =
        g.UserProfile.DefWH.trimmed().isEmpty() ? sfg_GetTillParam(QStringLiteral("BRANCH"), 1) : g.UserProfile.DefWH;
    if (h.SalesRep.trimmed().isEmpty())
        h.SalesRep = g.SessionSalesRepCode;
    h.AP = g.SessionPeriod;
    // The user may be barred from customer price codes: then everyone gets the branch's.
    if (h.PriceCat.trimmed().isEmpty() || sfg_GetTillParam(QStringLiteral("USER"), 27) == QLatin1String("Y"))
        h.PriceCat = sfg_GetTillParam(QStringLiteral("BRANCH"), 6);
}

bool su_ReadDebBal(const QString& account, int period)
{
    TDocHeaderGroup& h = CurrentDocument().Header;
    // Cleared before the query, so a failed read or an account without a balance row shows zeros
    // and not the previous customer's figures. An account without a row is no failure: the answer
    // is still true.
    h.Balance = 0;
    h.DCurr = h.D030 = h.D060 = h.D090 = h.D120 = h.D150 = h.D180 = h.DOver = 0;
    TillQuery q(QStringLiteral("SELECT DCurr, D030, D060, D090, D120, D150, D180, DOver FROM DEBBalance "
                               "WHERE CO = ? AND Branch = ? AND Account = ? AND AP = ? "
                               // The till-server program's latest answer, when it left more than one.
                               "ORDER BY DTODate DESC, DTOTime DESC, RecID DESC LIMIT 1"),
                {Glob().SessionCO, Glob().DebtorBranch, account, period == 0 ? Glob().SessionPeriod : period});
    if (!q.open()) {
        Glob().LastErrorText = readError(QStringLiteral("su_ReadDebBal"), QStringLiteral("DEBBalance"), q.error());
        return false;
    }
    if (q.next()) {
        h.DCurr = q.toDbl(QStringLiteral("DCurr"));
        h.D030 = q.toDbl(QStringLiteral("D030"));
        h.D060 = q.toDbl(QStringLiteral("D060"));
        h.D090 = q.toDbl(QStringLiteral("D090"));
        h.D120 = q.toDbl(QStringLiteral("D120"));
        h.D150 = q.toDbl(QStringLiteral("D150"));
        h.D180 = q.toDbl(QStringLiteral("D180"));
        h.DOver = q.toDbl(QStringLiteral("DOver"));
        // The balance is not read but summed from the eight ageing columns: DCurr 100, D030 50 and
        // DOver 25 with the rest 0 give 175.
        h.Balance = h.DCurr + h.D030 + h.D060 + h.D090 + h.D120 + h.D150 + h.D180 + h.DOver;
    }
    return true;
}

bool su_Refresh_OpenToBuy()
{
    TDocHeaderGroup& h = CurrentDocument().Header;
    // Two accounts can be involved: the balance is that of the main account when there is one,
    // while the credit limit further down is read from the document's own account.
    const QString account = h.MainAccount.trimmed().isEmpty() ? h.Account : h.MainAccount;
    if (!su_ReadDebBal(account, 0)) {
        // su_ReadDebBal has already put its reason in LastErrorText; it is read as an argument
        // before the assignment replaces it, so the new message carries the old one inside.
        Glob().LastErrorText = QStringLiteral("[%1.su_Refresh_OpenToBuy] Failed to refresh open to buy. Reason: %2")
                                   .arg(kUnit, Glob().LastErrorText);
        return false;
    }
    TillQuery q(QStringLiteral("SELECT * FROM DEBMaster WHERE CO = ? AND Branch = ? AND Account = ?"),
                {Glob().SessionCO, Glob().DebtorBranch, h.Account});
    if (!q.open()) {
        Glob().LastErrorText =
            readError(QStringLiteral("su_Refresh_OpenToBuy"), QStringLiteral("DEBMaster"), q.error());
        return false;
    }
    // Without a master row the call still succeeds: the balance is fresh, but LimitChk,
    // CreditLimit and OpenToBuy keep their former values.
    if (!q.next())
        return true;
    const QSqlRecord r = q.record();
    h.LimitChk = text(r, "LimitChk");
    h.CreditLimit = withTemporaryLimit(number(r, "CreditLimit"), r);
    // A limit of 6000, temporary part included, against a balance of 4200 leaves 1800. The result
    // goes negative once the balance is above the limit.
    h.OpenToBuy = h.CreditLimit - h.Balance;
    return true;
}

// Both hand out the live list, not a copy, so the contents behind a kept reference change with the
// next su_LoadContracts.
const QList<QSqlRecord>& tSTKCPRDet() { return contractDetails(); }
const QList<QSqlRecord>& tSTKCPRSupplier() { return contractSuppliers(); }

QList<QSqlRecord> tSTKCPRDetRowsOf(const QString& stockCode, const QString& linkCode)
{
    QList<QSqlRecord> rows;
    // An item without contract rows is not in the hash; value() then gives an empty list of
    // positions, and the result is empty.
    for (int i : detailsByItem().value({stockCode, linkCode}))
        rows << contractDetails().at(i);
    return rows;
}

QList<QSqlRecord> tSTKCPRSupplierRowsOf(const QString& account)
{
    QList<QSqlRecord> rows;
    for (int i : suppliersByAccount().value(account))
        rows << contractSuppliers().at(i);
    return rows;
}

namespace {
// Rebuilds both hashes from the lists as they stand. Positions are added in ascending order, so
// the lookups return rows in the order of the query: if rows 0 and 1 are both stock code "A1" with
// an empty link code, that key holds 0, 1.
void indexContractRows()
{
    detailsByItem().clear();
    suppliersByAccount().clear();
    // The rows of each list come from one read: the columns are found once.
    auto textAt = [](const QSqlRecord& r, int index) {
        const QVariant v = r.value(index);
        return v.isNull() ? QString() : v.toString();
    };
    const QList<QSqlRecord>& details = contractDetails();
    // first() needs at least one row; with an empty list the hash simply stays empty.
    if (!details.isEmpty()) {
        const int stock = details.first().indexOf(QStringLiteral("StockCode"));
        const int link = details.first().indexOf(QStringLiteral("LinkCode"));
        for (int i = 0; i < details.size(); ++i)
            detailsByItem()[{textAt(details.at(i), stock), textAt(details.at(i), link)}] << i;
    }
    const QList<QSqlRecord>& suppliers = contractSuppliers();
    if (!suppliers.isEmpty()) {
        const int account = suppliers.first().indexOf(QStringLiteral("Account"));
        for (int i = 0; i < suppliers.size(); ++i)
            suppliersByAccount()[textAt(suppliers.at(i), account)] << i;
    }
}
} // namespace

namespace {
// The contracts of the last complete load, kept between sales while nothing they were read
// from changed.
struct KeptContracts {
    TLoadMark mark;
    QStringList price, cost;
    QList<QSqlRecord> details, suppliers;
};
KeptContracts& keptContracts()
{
    static KeptContracts kept;
    return kept;
}

// True when the load read everything it looked for (its failures are shown).
bool loadContracts();
} // namespace

void su_LoadContracts()
{
    TCurrentDocument& doc = CurrentDocument();
    const TDocHeaderGroup& h = doc.Header;
    const SysGlobals& g = Glob();
    const bool loyaltyPartner =
        sfg_GetTillParam(QStringLiteral("CO"), 93) == QLatin1String("Y") && g.LoyaltyUse == QLatin1String("Y");
    // Everything from the session and the header that loadContracts chooses by. A further value
    // used there must be added here too, or contracts chosen for another value would be reused.
    // The date is included because contracts run from date to date. The separator keeps
    // neighbouring values apart, so "1","23" and "12","3" give different texts.
    const QString inputs =
        QStringList{g.SessionCO,      g.StockBranch,        h.Account,
                    sfg_DateString(), h.VIPMember,          QString::number(h.VIPNo),
                    h.TxTp,           g.DefaultCashAccount, loyaltyPartner ? QStringLiteral("Y") : QStringLiteral("N")}
            .join(QChar(0x1f));
    KeptContracts& kept = keptContracts();
    TLoadMark now;
    if (sfg_LoadStillHolds(kept.mark, QString::fromLatin1(kSaleLoadsCounter), inputs, now)) {
        doc.PriceContracts = kept.price;
        doc.CostContracts = kept.cost;
        // The rows and their index are still the kept ones unless something loaded others.
        if (!contractDetails().isSharedWith(kept.details) || !contractSuppliers().isSharedWith(kept.suppliers)) {
            contractDetails() = kept.details;
            contractSuppliers() = kept.suppliers;
            indexContractRows();
        }
        return;
    }
    // Forgotten before loading, so a load that fails leaves no mark behind and the next call reads
    // again.
    kept = KeptContracts();
    // An incomplete load, or one without a valid mark, still serves this document but is not kept
    // for the next.
    if (!loadContracts() || !now.valid)
        return;
    kept.mark = now;
    kept.price = doc.PriceContracts;
    kept.cost = doc.CostContracts;
    // These copies share storage with the live lists, which is what the isSharedWith test relies
    // on at the next sale.
    kept.details = contractDetails();
    kept.suppliers = contractSuppliers();
}

namespace {
bool loadContracts()
{
    TCurrentDocument& doc = CurrentDocument();
    const TDocHeaderGroup& h = doc.Header;
    doc.PriceContracts.clear();
    doc.CostContracts.clear();
    contractDetails().clear();
    contractSuppliers().clear();
    indexContractRows();
    // Whatever the load ends with, the index follows the rows.
    struct Reindex {
        // Being a destructor, it runs at each return below, after the lists have been filled or
        // cleared.
        ~Reindex() { indexContractRows(); }
    } reindex;
    const SysGlobals& g = Glob();
    const QString routine = QStringLiteral("su_LoadContracts");
    auto headerFailure = [&](const QString& reason) {
        sfg_ShowSystemError(QStringLiteral("100181"), QStringLiteral("SQL Error on Table: STKCPRHdr\r") + reason, kUnit,
                            routine);
    };

    const QString today = sfg_DateString();
    // Whether the customer is on each contract's debtor list comes with the contracts: one
    // read instead of one per debtor-list contract. Should that read fail, each list is
    // looked at on its own, as the failure is then reported.
    TillQuery withLists(
        QStringLiteral("SELECT CPRNo, CPRType, PriceRule, CASE WHEN EXISTS (SELECT 1 FROM STKCPRDeb d "
                       "WHERE d.CO = ? AND d.Branch = ? AND d.CPRNo = STKCPRHdr.CPRNo AND d.Account = ?) "
                       "THEN 1 ELSE 0 END AS DebtorListed FROM STKCPRHdr "
                       "WHERE CO = ? AND Branch = ? AND FromDate <= ? AND ToDate >= ? ORDER BY RecID"),
        {g.SessionCO, g.StockBranch, h.Account, g.SessionCO, g.StockBranch, today, today});
    // A failure here is not shown. The plain header query takes over, and its rows lack the
    // DebtorListed column.
    const bool listsRead = withLists.open();
    QList<QSqlRecord> headers;
    if (listsRead) {
        headers = allRows(withLists);
    } else {
        TillQuery hdr(QStringLiteral("SELECT CPRNo, CPRType, PriceRule FROM STKCPRHdr "
                                     "WHERE CO = ? AND Branch = ? AND FromDate <= ? AND ToDate >= ? ORDER BY RecID"),
                      {g.SessionCO, g.StockBranch, today, today});
        if (!hdr.open()) {
            headerFailure(hdr.error());
            return false;
        }
        headers = allRows(hdr);
    }
    const bool loyaltyPartner =
        sfg_GetTillParam(QStringLiteral("CO"), 93) == QLatin1String("Y") && g.LoyaltyUse == QLatin1String("Y");
    for (const QSqlRecord& row : headers) {
        const QString cprNo = text(row, "CPRNo");
        const QString type = text(row, "CPRType");
        // Only this type is compared without regard to case and surrounding blanks; the others
        // must match exactly.
        const bool loyaltyType = type.trimmed().compare(QLatin1String("I"), Qt::CaseInsensitive) == 0;
        bool applies = false;
        // Kept apart from applies: false means that a check could not be made, not that the
        // contract doesn't apply.
        bool ok = true;
        // A applies to every customer, D to accounts on the contract's list, V to VIP members, and
        // C to a POSCSH sale on the default cash account. G and W both ask su_CheckVIPMemberCats,
        // but G only when the customer is a VIP member. Any other type stays out, unless the
        // loyalty test further down lets it in.
        if (type == QLatin1String("A")) {
            applies = true;
        } else if (type == QLatin1String("D")) {
            // Column 3 is DebtorListed, found by its place in the first query's select list. That
            // list and this number must change together.
            if (listsRead)
                applies = row.value(3).toInt() != 0;
            else
                ok = su_CheckCPRDebtor(cprNo, h.Account, applies);
        } else if (type == QLatin1String("G")) {
            if (h.VIPMember == QLatin1String("Y"))
                ok = su_CheckVIPMemberCats(cprNo, h.VIPNo, applies);
        } else if (type == QLatin1String("V")) {
            applies = h.VIPMember == QLatin1String("Y");
        } else if (type == QLatin1String("W")) {
            ok = su_CheckVIPMemberCats(cprNo, h.VIPNo, applies);
        } else if (type == QLatin1String("C")) {
            applies = h.TxTp == QLatin1String("POSCSH") && h.Account.trimmed() == g.DefaultCashAccount.trimmed();
        }
        // One failed check ends the whole load. Contract numbers chosen so far stay in the
        // document's lists, but no rows are read for them.
        if (!ok) {
            headerFailure(Glob().LastErrorText);
            return false;
        }
        if (loyaltyPartner && loyaltyType)
            applies = true;
        if (!applies)
            continue;
        const QString rule = text(row, "PriceRule");
        // Rule "C" sends the contract to the cost list, and anything else to the price list. " c "
        // counts as "C" for a loyalty contract but as a price rule for the others.
        const bool costRule = loyaltyType ? rule.trimmed().compare(QLatin1String("C"), Qt::CaseInsensitive) == 0
                                          : rule == QLatin1String("C");
        (costRule ? doc.CostContracts : doc.PriceContracts) << cprNo;
    }

    auto contractRows = [&](const QString& select, const QString& order, const QStringList& numbers,
                            QList<QSqlRecord>& out) {
        // The second argument is the last index, not the count: 2 for three contract numbers. The
        // list must not be empty, which both callers test first.
        const SqlInList in = sfg_QuotedList(numbers, int(numbers.size()) - 1);
        SqlStatement s(select +
                       QStringLiteral(" INNER JOIN STKCPRHdr T1 ON T0.CO = T1.CO AND T0.Branch = T1.Branch "
                                      "AND T0.CPRNo = T1.CPRNo WHERE T0.CO = ? AND T0.Branch = ? AND T0.CPRNo IN (") +
                       in.sql + QStringLiteral(") ORDER BY ") + order);
        // Values are bound in the order of their marks: company and branch first, then the
        // contract numbers inside IN.
        s.bind(g.SessionCO).bind(g.StockBranch);
        in.bindTo(s);
        TillQuery q(s);
        if (!q.open()) {
            Glob().LastErrorText = q.error();
            return false;
        }
        out = allRows(q);
        return true;
    };
    if (!doc.PriceContracts.isEmpty() &&
        !contractRows(QStringLiteral("SELECT T0.*, T1.Scale, T1.PriceRule, T1.CPRType FROM STKCprDet T0"),
                      QStringLiteral("T0.StockCode, T0.LinkCode, T0.RecID"), doc.PriceContracts, contractDetails())) {
        contractDetails().clear();
        sfg_ShowSystemError(QStringLiteral("999999"),
                            QStringLiteral("SQL Error on Table: STKCPRHdr :-\r") + Glob().LastErrorText, kUnit,
                            routine);
        return false;
    }
    // Price rows loaded above stay in place if this read fails; the false answer only stops the
    // load from being kept for later sales.
    if (!doc.CostContracts.isEmpty() &&
        !contractRows(QStringLiteral("SELECT T0.*, T1.PriceRule, T1.CPRType FROM STKCPRSupplier T0"),
                      QStringLiteral("T0.Account, T0.RecID"), doc.CostContracts, contractSuppliers())) {
        contractSuppliers().clear();
        sfg_ShowSystemError(QStringLiteral("999999"),
                            QStringLiteral("SQL Error on Table: STKCPRSupplier :-\r") + Glob().LastErrorText, kUnit,
                            routine);
        return false;
    }
    return true;
}
} // namespace

} // namespace till
