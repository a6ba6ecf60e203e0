/*
 * Turns scanned or typed text into the RecID of one stock row. sfi_FindStockItem resets the shared
 * lookup state, puts the text in LookupCode and runs its searches in a fixed order, stopping at
 * the first positive RecID; the searches take their code from that state, not from a parameter.
 * The bool result says whether a step could be carried out and recId whether it found anything, so
 * a miss is true with 0. A row found directly in STKMaster is kept whole, and the item's load can
 * collect it through sfi_TakeSearchedItem instead of querying again.
 */
#include "stock/FindItem.h"

#include "core/DataUTIL.h"
#include "core/NotInBuild.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/WriteCounts.h"

#include <limits>
#include <utility>

namespace till {

namespace {
const QString kUnit = QStringLiteral("SysFindItem");

// The texts go into one arg call, which fills the places in a single pass: a "%1" inside the
// database's own reason stays as it is.
QString readError(const QString& routine, const QString& object, const QString& reason)
{
    return QStringLiteral("[%1.%2] SQL Error reading object \"%3\". Reason: %4").arg(kUnit, routine, object, reason);
}

QString stepError(const QString& step, const QString& reason)
{
    return QStringLiteral("[%1.sfi_FindStockItem] %2. Reason: %3").arg(kUnit, step, reason);
}

ChildItemsHook& childItemsHook()
{
    static ChildItemsHook hook;
    return hook;
}

// The searchable columns. The column name in the statement comes from this list only,
// never from the caller's text.
enum class SearchKey { Barcode, LinkCode, StockCode };

// On false `out` is left unset, so the caller must not use it.
bool parseKey(const QString& key, SearchKey& out)
{
    if (key.compare(QLatin1String("BARCODE"), Qt::CaseInsensitive) == 0)
        out = SearchKey::Barcode;
    else if (key.compare(QLatin1String("LINKCODE"), Qt::CaseInsensitive) == 0)
        out = SearchKey::LinkCode;
    else if (key.compare(QLatin1String("STOCKCODE"), Qt::CaseInsensitive) == 0)
        out = SearchKey::StockCode;
    else
        return false;
    return true;
}

// The search reads the whole row: the item's load that follows takes it instead of reading
// it again.
struct SearchedItem {
    // Stays false until a search keeps a row, so a freshly reset SearchedItem satisfies no
    // request.
    bool valid = false;
    // The connection and its count of item writes at the time of the search. A difference in
    // either one later means that the row may no longer be current.
    quint64 connection = 0;
    quint64 itemWrites = 0;
    int recId = 0;
    QSqlRecord row;
};
SearchedItem& searchedItem()
{
    static SearchedItem kept;
    return kept;
}
// The search and the later take must count writes under this same name, or the two counts cannot
// be compared.
const QString kItemTable = QStringLiteral("STKMaster");

const QString& searchSql(SearchKey key)
{
    static const QString head = QStringLiteral("SELECT * FROM STKMaster WHERE CO = ? AND Branch = ? AND ");
    static const QString byBarcode = head + QStringLiteral("Barcode = ? ORDER BY RecID LIMIT 1");
    static const QString byLink = head + QStringLiteral("LinkCode = ? ORDER BY RecID LIMIT 1");
    static const QString byStock = head + QStringLiteral("StockCode = ? ORDER BY RecID LIMIT 1");
    // A key added to SearchKey but not to this switch would fall through to the StockCode
    // statement; keyName behaves the same way.
    switch (key) {
    case SearchKey::Barcode:
        return byBarcode;
    case SearchKey::LinkCode:
        return byLink;
    case SearchKey::StockCode:
        break;
    }
    return byStock;
}

const char* keyName(SearchKey key)
{
    switch (key) {
    case SearchKey::Barcode:
        return "BARCODE";
    case SearchKey::LinkCode:
        return "LINKCODE";
    case SearchKey::StockCode:
        break;
    }
    return "STOCKCODE";
}

// The error of a failed step, with the step's own text.
bool failStep(const QString& step)
{
    // The text already in LastErrorText becomes the reason inside the new one, so a failed read
    // shows both the step and the routine under it.
    Glob().LastErrorText = stepError(step, Glob().LastErrorText);
    return false;
}

QString searchStep(SearchKey key)
{
    return QStringLiteral("Error searching for stock code [%1]").arg(QLatin1String(keyName(key)));
}

// Runs one STKMaster search for LookupCode. A row of any type but "P" is the result itself and is
// kept for the load; a "P" row hands over to the child-item screen and recId becomes the choice
// made there.
bool searchBy(SearchKey key, int& recId)
{
    recId = 0;
    // Dropped before the query runs, so that a failed read, a miss or a parent item does not leave
    // an earlier search's row to be taken.
    searchedItem() = SearchedItem();
    const SysGlobals& g = Glob();
    TillQuery q(searchSql(key), {g.SessionCO, g.StockBranch, sfi_Lookup().LookupCode});
    if (!q.open()) {
        Glob().LastErrorText = readError(QStringLiteral("sfi_SearchStockCode"), QStringLiteral("STKMaster"), q.error());
        return false;
    }
    if (!q.next())
        return true;
    if (q.str(QStringLiteral("StockType")) != QLatin1String("P")) {
        recId = q.toInt(QStringLiteral("RecID"));
        // The braces fill SearchedItem in the order of its fields, so reordering the struct
        // changes what is stored here.
        searchedItem() = {true, sfg_ConnectionId(tData()), sfg_WritesTo(tData(), kItemTable), recId, q.record()};
        return true;
    }
    const QString parentCode = q.str(QStringLiteral("StockCode"));
    const QString parentDescription = q.str(QStringLiteral("Description1"));
    // The screen gives back only a RecID. No row is kept for the chosen child, and its load reads
    // STKMaster itself.
    recId = sfi_BrowseChildItems(parentCode, parentDescription);
    return true;
}

// The split-code gate: all three parameters must agree with the scanned text.
bool splitCodeApplies(const QString& code, bool& applies)
{
    // With STK 183 = "Y", 184 = "99" and 185 = "6", the text "991234" applies and "9912345" does
    // not. The scanned text is not trimmed here: a leading space fails the prefix test and a
    // trailing one counts towards the length.
    applies = false;
    if (sfg_GetTillParam(QStringLiteral("STK"), 183) != QLatin1String("Y"))
        return true;
    const QString first = sfg_GetTillParam(QStringLiteral("STK"), 184).trimmed();
    if (first.isEmpty() || !code.startsWith(first))
        return true;
    // Read only after the prefix has matched, so an unreadable length stops just the scans that
    // begin with the prefix. For those it is an error, not a "does not apply".
    const QString lengthText = sfg_GetTillParam(QStringLiteral("STK"), 185);
    bool ok = false;
    const int length = lengthText.trimmed().toInt(&ok);
    if (!ok) {
        Glob().LastErrorText = QStringLiteral("'%1' is not a valid integer value").arg(lengthText);
        return false;
    }
    applies = code.length() == length;
    return true;
}
} // namespace

// One instance shared by the searches and the stock loader, without a lock, so lookups must not
// run on two threads at once.
TLookupState& sfi_Lookup()
{
    static TLookupState state;
    return state;
}

// Passing an empty function removes the screen; sfi_BrowseChildItems then shows its "not
// available" message.
void sfi_SetChildItemsHook(ChildItemsHook hook) { childItemsHook() = std::move(hook); }

int sfi_BrowseChildItems(const QString& parentCode, const QString& parentDescription)
{
    if (!childItemsHook()) {
        sfg_ShowNotAvailable(QStringLiteral("Browse Child Items"));
        return 0;
    }
    return childItemsHook()(parentCode, parentDescription);
}

std::optional<QSqlRecord> sfi_TakeSearchedItem(int recId)
{
    // Emptied before the checks, so a request for another RecID uses up the kept row too.
    SearchedItem kept = std::exchange(searchedItem(), SearchedItem());
    // If the write count was 7 at the search and is 8 now, the row is refused and the caller has
    // to read the item afresh.
    if (!kept.valid || kept.recId != recId || recId == 0 || kept.connection != sfg_ConnectionId(tData()) ||
        kept.itemWrites != sfg_WritesTo(tData(), kItemTable))
        return std::nullopt;
    return kept.row;
}

// LookupCode must be set beforehand: `key` names only the column. Called on its own, this does not
// reset the lookup state.
bool sfi_SearchStockCode(const QString& key, int& recId)
{
    recId = 0;
    SearchKey k;
    if (!parseKey(key, k)) {
        Glob().LastErrorText = QStringLiteral("[%1.sfi_SearchStockCode] Unknown search key: %2").arg(kUnit, key);
        return false;
    }
    return searchBy(k, recId);
}

// On a miss the Alt fields keep their earlier values. sfi_FindStockItem has reset them by then;
// any other caller must judge by `stockCode`.
bool sfi_SearchAltBarcode(QString& stockCode)
{
    TLookupState& s = sfi_Lookup();
    stockCode.clear();
    const SysGlobals& g = Glob();
    TillQuery q(QStringLiteral("SELECT StockCode, LinkCode, Description1 FROM STKAltBarCodes "
                               "WHERE CO = ? AND Branch = ? AND Barcode = ? ORDER BY RecID LIMIT 1"),
                {g.SessionCO, g.StockBranch, s.LookupCode});
    if (!q.open()) {
        Glob().LastErrorText =
            readError(QStringLiteral("sfi_SearchAltBarcode"), QStringLiteral("STKAltBarCodes"), q.error());
        return false;
    }
    if (q.next()) {
        s.AltStockCode = q.str(QStringLiteral("StockCode"));
        s.AltLinkCode = q.str(QStringLiteral("LinkCode"));
        s.AltDescription1 = q.str(QStringLiteral("Description1"));
        stockCode = s.AltStockCode;
    }
    return true;
}

// Works in two reads: the split row gives the stock code and the pack, then STKMaster gives the
// item. Text that is no number, a number outside int and an unknown split code all end as true
// with recId 0.
bool sfi_SearchSplitCode(int& recId)
{
    recId = 0;
    TLookupState& s = sfi_Lookup();
    // A split code is a whole number: any other text names no split row.
    bool numeric = false;
    const qlonglong number = s.LookupCode.trimmed().toLongLong(&numeric);
    // Checked before the narrowing to int: a long barcode such as 4294967297 would otherwise wrap
    // to 1 and could match a split code nobody scanned.
    if (!numeric || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return true;

    const SysGlobals& g = Glob();
    QString stockCode;
    {
        // The inner block closes this query before the next one is built; only the stock code is
        // needed from it afterwards.
        TillQuery q(QStringLiteral("SELECT * FROM STKMstSplitCodes WHERE CO = ? AND Branch = ? AND SplitCode = ? "
                                   "ORDER BY RecID LIMIT 1"),
                    {g.SessionCO, g.StockBranch, int(number)});
        if (!q.open()) {
            Glob().LastErrorText =
                readError(QStringLiteral("sfi_SearchSplitCode"), QStringLiteral("STKMstSplitCodes"), q.error());
            return false;
        }
        if (!q.next())
            return true;
        stockCode = q.str(QStringLiteral("StockCode"));
        s.LookupSplitCode = q.toInt(QStringLiteral("SplitCode"));
        s.LookupSplitUnits = q.toInt(QStringLiteral("Units"));
    }
    // The pack is sold through its single-unit item; the pack size travels in the state.
    TillQuery item(QStringLiteral("SELECT RecID, StockType, StockCode, LinkCode, Description1 FROM STKMaster "
                                  "WHERE CO = ? AND Branch = ? AND StockCode = ? AND StockType <> ? AND Units = ? "
                                  "ORDER BY RecID LIMIT 1"),
                   {g.SessionCO, g.StockBranch, stockCode, QStringLiteral("P"), 1});
    if (!item.open()) {
        Glob().LastErrorText =
            readError(QStringLiteral("sfi_SearchSplitCode"), QStringLiteral("STKMaster"), item.error());
        return false;
    }
    if (item.next())
        recId = item.toInt(QStringLiteral("RecID"));
    return true;
}

// Counts by stock code alone, without a link code. A result of 0 with true means that the kit has
// no structure, which the loader refuses.
bool sfi_CountKITChildren(const QString& stockCode, int& children)
{
    children = 0;
    const SysGlobals& g = Glob();
    TillQuery q(QStringLiteral(
                    "SELECT COUNT(*) AS KitChildren FROM STKKitMaster WHERE CO = ? AND Branch = ? AND StockCode = ?"),
                {g.SessionCO, g.StockBranch, stockCode});
    if (!q.open()) {
        Glob().LastErrorText =
            readError(QStringLiteral("sfi_CountKITChildren"), QStringLiteral("STKKitMaster"), q.error());
        return false;
    }
    if (q.next())
        children = q.toInt(QStringLiteral("KitChildren"));
    return true;
}

bool sfi_FindStockItem(const QString& code, int& recId)
{
    recId = 0;
    // Blank text is a plain miss, not an error, and costs no read.
    if (code.trimmed().isEmpty())
        return true;

    TLookupState& s = sfi_Lookup();
    s = TLookupState();
    s.LookupCode = code;

    bool split = false;
    // Runs ahead of the barcode search, so a text that is both a split code and a barcode sells as
    // the pack. A split code that leads to no item goes on as an ordinary scan.
    if (!splitCodeApplies(s.LookupCode, split))
        return failStep(QStringLiteral("Error searching for split code"));
    if (split) {
        if (!sfi_SearchSplitCode(recId))
            return failStep(QStringLiteral("Error searching for split code"));
        if (recId > 0)
            return true;
    }

    if (!searchBy(SearchKey::Barcode, recId))
        return failStep(searchStep(SearchKey::Barcode));
    if (recId > 0)
        return true;

    QString altStock;
    if (!sfi_SearchAltBarcode(altStock))
        return failStep(QStringLiteral("Error searching alternative barcode"));
    if (!altStock.trimmed().isEmpty()) {
        // From here on the alternative's own codes are searched, never the scanned text.
        s.LookupCode = s.AltStockCode;
        SearchKey key = SearchKey::StockCode;
        // The link code wins over the stock code: for "A1" with link code "L7", LINKCODE is
        // searched for "L7"; with a blank link code, STOCKCODE is searched for "A1".
        if (!s.AltLinkCode.trimmed().isEmpty()) {
            s.LookupCode = s.AltLinkCode;
            key = SearchKey::LinkCode;
        }
        if (!searchBy(key, recId))
            return failStep(searchStep(key));
        if (recId > 0)
            return true;
    }

    if (!searchBy(SearchKey::LinkCode, recId))
        return failStep(searchStep(SearchKey::LinkCode));
    if (recId > 0)
        return true;

    if (!searchBy(SearchKey::StockCode, recId))
        return failStep(searchStep(SearchKey::StockCode));
    // No test for a hit is needed after the last search: recId is the item's or 0, and both are
    // valid answers.
    return true;
}

} // namespace till
