/*
 * Single-purpose reads of debtors, prices, stock items and member data. In most of them the
 * returned bool tells whether the read worked, while a missing row shows in an out parameter or in
 * values left at their defaults; su_CheckDefaultAccount and su_GetStockMaster return false for a
 * missing row too. Failed reads leave their text in Glob().LastErrorText, except in
 * su_GetStockMaster, which shows it. Several results live in shared state (the held debtor, the
 * held stock item, SellingPrice() and the document buffers), so a caller must use them before the
 * next call that refills them.
 */
#include "core/DebtorReads.h"

#include "core/ChangeCounts.h"
#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/schema/Schema.h"

#include <QStringList>

#include <optional>

namespace till {

namespace {
const QString kUnit = QStringLiteral("SysTillUtils");

// All four values go into one arg() call, so a "%1" inside the database's reason is left as it is
// and not replaced.
QString readError(const QString& routine, const QString& object, const QString& reason)
{
    return QStringLiteral("[%1.%2] SQL Error reading object \"%3\". Reason: %4").arg(kUnit, routine, object, reason);
}

// No value means no debtor is held: nothing was read yet, the last read failed or found none, or
// su_TakeHeldDebtor took it.
std::optional<QSqlRecord>& heldDebtor()
{
    static std::optional<QSqlRecord> row;
    return row;
}
// The read the held row came from, and the last read made.
quint64 heldRead = 0, reads = 0;

// The last debtor read, kept while the same account is asked for again and nothing wrote
// DEBMaster since (its change counter): every sale starts by reading the default cash account.
struct KeptDebtor {
    TLoadMark mark;
    // An empty row is a kept answer as well: the account was not found, and that is repeated
    // without a read while the mark holds.
    std::optional<QSqlRecord> row;
    // Handed out again with the row, so a caller comparing numbers can tell a reused row from a
    // newly read one.
    quint64 read = 0;
};
KeptDebtor& keptDebtor()
{
    static KeptDebtor kept;
    return kept;
}

QSqlRecord& heldStockItem()
{
    static QSqlRecord row;
    return row;
}
} // namespace

// `reason` is either the database error or the not-found text. As it goes through su_ReadDebMst,
// it also replaces the held debtor.
bool su_CheckDefaultAccount(const QString& account, QString& reason)
{
    bool found = false;
    if (!su_ReadDebMst(account, found)) {
        reason = Glob().LastErrorText;
        return false;
    }
    if (!found)
        reason = QStringLiteral("Default Account : ") + account + QStringLiteral(" NOT FOUND on File");
    return found;
}

// Leaves the account's row as the held debtor, from the kept copy when its mark still holds and
// from the database otherwise. The old held row goes first, so a failed read or an unknown account
// never leaves another debtor's row behind.
bool su_ReadDebMst(const QString& account, bool& found)
{
    heldDebtor().reset();
    found = false;
    // Company and branch are part of the key, so switching either one misses the kept row. The
    // separator keeps the parts distinct: "1" and "23" do not join to the same text as "12" and
    // "3".
    const QString inputs = QStringList{Glob().SessionCO, Glob().DebtorBranch, account}.join(QChar(0x1f));
    KeptDebtor& kept = keptDebtor();
    TLoadMark now;
    if (sfg_LoadStillHolds(kept.mark, QString::fromLatin1(kDebtorsCounter), inputs, now)) {
        heldDebtor() = kept.row;
        heldRead = kept.read;
        found = kept.row.has_value();
        return true;
    }
    // Dropped before the read, so a failure below leaves nothing kept.
    kept = KeptDebtor();
    TillQuery q(QStringLiteral("SELECT * FROM DEBMaster WHERE CO = ? AND Branch = ? AND Account = ?"),
                {Glob().SessionCO, Glob().DebtorBranch, account});
    if (!q.open()) {
        Glob().LastErrorText = readError(QStringLiteral("su_ReadDebMst"), QStringLiteral("DEBMaster"), q.error());
        return false;
    }
    // Only a row that was found gets a new read number.
    if (q.next()) {
        heldDebtor() = q.record();
        heldRead = ++reads;
        found = true;
    }
    // `now` was taken before the SELECT, so a write landing after it is not hidden by the mark:
    // the next call reads again. Without a valid mark nothing is kept.
    if (now.valid) {
        kept.mark = now;
        kept.row = heldDebtor();
        kept.read = heldRead;
    }
    return true;
}

// Hands the held row over; a second call gets nothing until su_ReadDebMst holds one again. `read`
// receives the number of the last row held, even when none is held now.
std::optional<QSqlRecord> su_TakeHeldDebtor(quint64* read)
{
    if (read)
        *read = heldRead;
    std::optional<QSqlRecord> row = std::move(heldDebtor());
    // A moved-from optional still counts as having a value, so it is emptied explicitly.
    heldDebtor().reset();
    return row;
}

// An unknown account and a null limit both give 0 with a true result.
bool su_GetChequeLimit(const QString& account, double& limit)
{
    limit = 0;
    TillQuery q(QStringLiteral("SELECT BankCheqLimit FROM DEBMaster WHERE CO = ? AND Branch = ? AND Account = ?"),
                {Glob().SessionCO, Glob().DebtorBranch, account});
    if (!q.open()) {
        Glob().LastErrorText = readError(QStringLiteral("su_GetChequeLimit"), QStringLiteral("DEBMaster"), q.error());
        return false;
    }
    if (q.next())
        limit = q.toDbl(QStringLiteral("BankCheqLimit"));
    return true;
}

// Adds the debtor's term in days to the date, or to the end of its month when TermFromType is "S":
// 10 January with a value of 30 counts from 31 January and falls on 2 March, or 1 March in a leap
// year. An unknown account or an unreadable date returns `fromDate` unchanged and still counts as
// success.
bool su_GetPayDueDate(const QString& account, const QString& fromDate, QString& dueDate)
{
    dueDate = fromDate;
    sfg_ClearDocBuffers();
    TillQuery q(QStringLiteral("SELECT TermFromValue, TermFromType, TermFrom, MonthEnd FROM DEBMaster "
                               "WHERE CO = ? AND Branch = ? AND Account = ?"),
                {Glob().SessionCO, Glob().DebtorBranch, account});
    if (!q.open()) {
        Glob().LastErrorText = readError(QStringLiteral("su_GetPayDueDate"), QStringLiteral("DEBMaster"), q.error());
        return false;
    }
    if (!q.next())
        return true;
    QDate base = QDate::fromString(fromDate.trimmed(), kTillDateFormat);
    if (!base.isValid())
        return true;
    if (q.str(QStringLiteral("TermFromType")) == QLatin1String("S"))
        base = QDate(base.year(), base.month(), base.daysInMonth());
    dueDate = sfg_DateText(base.addDays(q.toInt(QStringLiteral("TermFromValue"))));
    return true;
}

// One price shared by all callers; the next su_GetSellingPrice overwrites it, so copy what must
// outlast that call.
TSellingPrice& SellingPrice()
{
    static TSellingPrice price;
    return price;
}

// Fills SellingPrice() with the price in force today. Rows come by start date and each one in
// force overwrites the one before, so the latest start wins, and the higher RecID on a tie. With
// an open price from 1 January and another for 10 to 20 January, the second applies on the 15th
// and the first again on the 25th. When none is in force the figures stay 0 and the result is
// true.
bool su_GetSellingPrice(const QString& stockCode, const QString& linkCode, const QString& priceCode,
                        const QString& branch)
{
    TSellingPrice& p = SellingPrice();
    p.Excl = p.Incl = p.MUP = p.GP = p.DiscP = p.DiscV = p.MaxDiscP = p.MaxDiscV = 0;
    // A blank branch means the session's stock branch.
    TillQuery q(
        QStringLiteral("SELECT * FROM STKPrice WHERE CO = ? AND Branch = ? AND StockCode = ? AND LinkCode = ? "
                       "AND PriceCode = ? ORDER BY FromDate, RecID"),
        {Glob().SessionCO, branch.trimmed().isEmpty() ? Glob().StockBranch : branch, stockCode, linkCode, priceCode});
    if (!q.open()) {
        Glob().LastErrorText = readError(QStringLiteral("su_GetSellingPrice"), QStringLiteral("STKPrice"), q.error());
        return false;
    }
    const QString today = sfg_DateString();
    while (q.next()) {
        QString toDate = q.str(QStringLiteral("ToDate")).trimmed();
        if (toDate.isEmpty())
            toDate = sfg_DateString(5); // an open price runs on
        // Dates are compared as text, which needs a format that sorts in date order. Both ends
        // count: a price holds on its first and on its last day.
        if (q.str(QStringLiteral("FromDate")).trimmed() > today || toDate < today)
            continue;
        p.Description = q.str(QStringLiteral("Description"));
        p.FromDate = q.str(QStringLiteral("FromDate"));
        p.ToDate = q.str(QStringLiteral("ToDate"));
        p.Excl = q.toDbl(QStringLiteral("Excl"));
        p.Incl = q.toDbl(QStringLiteral("Incl"));
        p.MUP = q.toDbl(QStringLiteral("MUP"));
        p.GP = q.toDbl(QStringLiteral("GP"));
        p.DiscP = q.toDbl(QStringLiteral("DiscP"));
        p.DiscV = q.toDbl(QStringLiteral("DiscV"));
        p.MaxDiscP = q.toDbl(QStringLiteral("MaxDiscP"));
        p.MaxDiscV = q.toDbl(QStringLiteral("MaxDiscV"));
    }
    return true;
}

// The price goes to DocBufDbl, [0] exclusive and [1] inclusive. An unknown split code still
// returns true, with the buffers as the clearing left them.
bool su_GetSplitSellPrice(int splitCode)
{
    sfg_ClearDocBuffers();
    TillQuery q(QStringLiteral(
                    "SELECT PriceExcl, PriceIncl FROM STKMstSplitCodes WHERE CO = ? AND Branch = ? AND SplitCode = ?"),
                {Glob().SessionCO, Glob().StockBranch, splitCode});
    if (!q.open()) {
        Glob().LastErrorText =
            readError(QStringLiteral("su_GetSplitSellPrice"), QStringLiteral("STKMstSplitCodes"), q.error());
        return false;
    }
    if (q.next()) {
        Glob().DocBufDbl[0] = q.toDbl(QStringLiteral("PriceExcl"));
        Glob().DocBufDbl[1] = q.toDbl(QStringLiteral("PriceIncl"));
    }
    return true;
}

// Answers only for scale items. For another item or an unknown code `recId` is 0, while
// `lineQtyDecimal` and DocBufStr[0] keep what they held, so test `recId` first. The link code is
// not part of the search: when several rows share the stock code, the lowest RecID decides.
bool su_ValidateStockItem(const QString& stockCode, int& recId, int& lineQtyDecimal)
{
    recId = 0;
    TillQuery q(QStringLiteral("SELECT RecID, ScaleItem, ScaleType, QtyDecimal FROM STKMaster "
                               "WHERE CO = ? AND Branch = ? AND StockCode = ? ORDER BY RecID LIMIT 1"),
                {Glob().SessionCO, Glob().StockBranch, stockCode});
    if (!q.open()) {
        Glob().LastErrorText =
            readError(QStringLiteral("su_ValidateStockItem"), QStringLiteral("STKMaster"), q.error());
        return false;
    }
    if (q.next() && q.str(QStringLiteral("ScaleItem")) == QLatin1String("Y")) {
        recId = q.toInt(QStringLiteral("RecID"));
        Glob().DocBufStr[0] = q.str(QStringLiteral("ScaleType"));
        lineQtyDecimal = q.toInt(QStringLiteral("QtyDecimal"));
    }
    return true;
}

// Clears the held item first, so after a false result tSTKMstQuery() gives an empty record. False
// covers both a failed read and a missing item; only the failure shows a message.
bool su_GetStockMaster(const QString& stockCode, const QString& linkCode)
{
    heldStockItem() = QSqlRecord();
    TillQuery q(
        QStringLiteral("SELECT * FROM STKMaster WHERE CO = ? AND Branch = ? AND StockCode = ? AND LinkCode = ?"),
        {Glob().SessionCO, Glob().StockBranch, stockCode, linkCode});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: STKMaster :-\r") + q.error(),
                            kUnit, QStringLiteral("su_GetStockMaster"));
        return false;
    }
    if (!q.next())
        return false;
    heldStockItem() = q.record();
    return true;
}

// Refers to the shared record itself: the next su_GetStockMaster changes it under anyone still
// holding the reference.
const QSqlRecord& tSTKMstQuery() { return heldStockItem(); }

// Rows marked "D" add and all others subtract: "D" rows of 100 and 50 and another row of 30 give
// 120. A member without rows yields one row with a null sum, which reads as 0.
bool su_SumMemberPoints(int vipNo, int& points)
{
    points = 0;
    TillQuery q(QStringLiteral("SELECT SUM(CASE WHEN DrCr = ? THEN Points ELSE (Points * -1) END) AS Points "
                               "FROM POSVIPTxan WHERE VIPNo = ?"),
                {QStringLiteral("D"), QString::number(vipNo)});
    if (!q.open()) {
        Glob().LastErrorText = readError(QStringLiteral("su_SumMemberPoints"), QStringLiteral("POSVIPTxan"), q.error());
        return false;
    }
    if (q.next())
        points = q.toInt(QStringLiteral("Points"));
    return true;
}

// Splits a tag into DocBufStr: ABC-MemberNo-123-CardNo-456 gives "Y", "123" and "CardNo-456", the
// last losing only its leading hyphen. Without "-MemberNo-" the buffers stay cleared, so [0] tells
// whether the tag was a member's. The number is cut at a fixed position, so the prefix must be
// exactly three characters long.
void su_ParseMemberTag(const QString& tag)
{
    sfg_ClearDocBuffers();
    static const QString kMember = QStringLiteral("-MemberNo-");
    static const QString kCard = QStringLiteral("-CardNo-");
    const int member = tag.indexOf(kMember);
    if (member < 0)
        return;
    // The member number starts after the three-letter prefix and "-MemberNo-".
    const int start = 13;
    const int card = tag.indexOf(kCard, start);
    auto& buf = Glob().DocBufStr;
    buf[0] = QStringLiteral("Y");
    buf[1] = card < 0 ? tag.mid(start) : tag.mid(start, card - start);
    buf[2] = card < 0 ? QString() : tag.mid(card + 1);
}

// `found` is meaningful only when the result is true; a failed read leaves it false as well.
bool su_CheckCPRDebtor(const QString& cprNo, const QString& account, bool& found)
{
    found = false;
    TillQuery q(
        QStringLiteral("SELECT RecID FROM STKCPRDeb WHERE CO = ? AND Branch = ? AND CPRNo = ? AND Account = ? LIMIT 1"),
        {Glob().SessionCO, Glob().StockBranch, cprNo, account});
    if (!q.open()) {
        Glob().LastErrorText = readError(QStringLiteral("su_CheckCPRDebtor"), QStringLiteral("STKCPRDeb"), q.error());
        return false;
    }
    found = q.next();
    return true;
}

bool su_CheckVIPCats(int vipNo, const QString& catCode, bool& found)
{
    found = false;
    TillQuery q(QStringLiteral("SELECT RecID FROM POSVIPMemCats WHERE VIPNo = ? AND VIPCatCode = ? LIMIT 1"),
                {QString::number(vipNo), catCode});
    if (!q.open()) {
        Glob().LastErrorText = readError(QStringLiteral("su_CheckVIPCats"), QStringLiteral("POSVIPMemCats"), q.error());
        return false;
    }
    found = q.next();
    return true;
}

// Passes when the member holds at least one of the categories listed for `cprNo`, and stops at the
// first match. With no categories listed, `passes` is false and the result is true.
bool su_CheckVIPMemberCats(const QString& cprNo, int vipNo, bool& passes)
{
    passes = false;
    TillQuery q(
        QStringLiteral("SELECT VIPCatCode FROM STKCPRVIPCats WHERE CO = ? AND Branch = ? AND CPRNo = ? ORDER BY RecID"),
        {Glob().SessionCO, Glob().StockBranch, cprNo});
    if (!q.open()) {
        Glob().LastErrorText =
            readError(QStringLiteral("su_CheckVIPMemberCats"), QStringLiteral("STKCPRVIPCats"), q.error());
        return false;
    }
    QStringList cats;
    while (q.next())
        cats << q.str(QStringLiteral("VIPCatCode"));
    for (const QString& cat : cats) {
        // su_CheckVIPCats resets `passes` before its read, so a failure here cannot leave it true.
        if (!su_CheckVIPCats(vipNo, cat, passes))
            return false;
        if (passes)
            return true;
    }
    return true;
}

} // namespace till
