/*
 * Turns the header and line rows of a stored receipt into the values the receipt layouts print:
 * combo groups, member and loyalty texts, names, day name and kit members. Small column readers at
 * the top serve the larger routines below them. Results go back through return values or output
 * arguments, while the reason for a failure is mostly left in the shared Glob().LastErrorText, so
 * a caller should pick it up before another call replaces it. One routine writes instead of
 * reading: it marks the document as pre-scanned.
 */
#include "print/TillReceiptParts.h"

#include "core/DataUTIL.h"
#include "core/DebtorReads.h"
#include "core/Lookups.h"
#include "core/SqlBatch.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "print/SysPrintOutput.h"

#include <QDate>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace till::receipt {

const QVariant& val(const PrintRow& r, const char* name) { return r.at(name); }

// A null column gives an empty text here and 0 from num(), so callers need no null check of their
// own.
QString col(const PrintRow& r, const char* name) { return val(r, name).toString(); }
double num(const PrintRow& r, const char* name) { return val(r, name).toDouble(); }

// Cuts white space at the end and keeps it at the start, so indented text stays indented.
QString rtrim(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

bool isSaleType(const QString& txTp)
{
    return txTp.compare(QLatin1String("POSCSH"), Qt::CaseInsensitive) == 0 ||
           txTp.compare(QLatin1String("POSASL"), Qt::CaseInsensitive) == 0;
}

bool isReturnType(const QString& txTp)
{
    return txTp.compare(QLatin1String("POSCSR"), Qt::CaseInsensitive) == 0 ||
           txTp.compare(QLatin1String("POSART"), Qt::CaseInsensitive) == 0;
}

QString itemCode(const PrintRow& line)
{
    // A link code that is not blank takes the place of the stock code. The test trims, but the
    // code is returned as stored.
    const QString link = col(line, "LinkCode");
    return link.trimmed().isEmpty() ? col(line, "StockCode") : link;
}

QString packText(const PrintRow& line)
{
    // A blank pack size prints nothing: "-1" alone reads as a count of minus one.
    const QString pack = col(line, "PackSize").trimmed();
    return pack.isEmpty() ? QString() : (pack + QStringLiteral("-") + col(line, "Units")).trimmed();
}

QString fixedQuantity(const PrintRow& line, double quantity)
{
    // The bound keeps a wrong QtyDecimal from reaching the formatter; a null one counts as 0. With
    // 3 decimals, 1.5 prints as "1.500", with 0 decimals 2 prints as "2".
    const int decimals = qBound(0, val(line, "QtyDecimal").toInt(), 15);
    return QString::number(quantity, 'f', decimals);
}

// Works in two passes over the lines: the first finds the combos and their quantities, the second
// collects the items in them. Without a combo line the result is empty and count stays 0.
Combos buildCombos(const PrintRows& lines)
{
    Combos c;
    auto isCombo = [](const PrintRow& l) { return col(l, "PromotionType") == QLatin1String("G"); };
    for (const PrintRow& l : lines) {
        if (!isCombo(l))
            continue;
        const QString no = col(l, "Text1");
        const double units = val(l, "SplitUnits").toInt();
        auto it =
            std::find_if(c.headers.begin(), c.headers.end(), [&](const ComboHeader& h) { return h.ComboNo == no; });
        if (it != c.headers.end()) {
            // Every line of a combo carries the combo's own units, so the largest value is taken
            // and not the sum: lines with 2, 2 and 3 give 3. Description and prices come from the
            // combo's first line.
            if (units > it->Quantity)
                it->Quantity = units;
            continue;
        }
        ComboHeader h;
        h.ComboNo = no;
        h.Description = col(l, "Text2");
        h.PriceExcl = num(l, "SplitPriceExcl");
        h.PriceIncl = num(l, "SplitPriceIncl");
        h.Quantity = units;
        c.headers << h;
    }
    if (c.headers.isEmpty())
        return c;
    // Totals wait until the first pass is over, because a later line can still raise the quantity.
    // A price of 50.00 with a final quantity of 3 gives 150.00.
    for (ComboHeader& h : c.headers) {
        h.TotalExcl = h.PriceExcl * h.Quantity;
        h.TotalIncl = h.PriceIncl * h.Quantity;
    }
    c.count = int(c.headers.size());
    for (const PrintRow& l : lines) {
        if (!isCombo(l))
            continue;
        const QString no = col(l, "Text1"), code = itemCode(l);
        // Lines with the same item in the same combo become one detail with their quantities
        // added, so 1 and 2 print as 3. The same item in another combo keeps its own detail.
        auto it = std::find_if(c.details.begin(), c.details.end(),
                               [&](const ComboDetail& d) { return d.ComboNo == no && d.ItemCode == code; });
        if (it != c.details.end()) {
            it->Quantity += num(l, "Quantity");
            continue;
        }
        c.details << ComboDetail{no, code, col(l, "Description1"), num(l, "Quantity")};
    }
    return c;
}

namespace {
// The template's text up to "&&", the points, then at most 50 characters after the "&&".
QString fromTemplate(const QString& param, const QString& points, const QString& fallback)
{
    // With 25 points, "You have && points now" becomes "You have 25 points now". A blank template,
    // or one without "&&", has no place for the points and gives the fallback.
    const QString t = param.trimmed();
    const qsizetype at = t.indexOf(QLatin1String("&&"));
    if (t.isEmpty() || at < 0)
        return fallback;
    return t.left(at) + points + t.mid(at + 2).left(50);
}
} // namespace

bool readMember(const PrintRow& header, Member& member, bool withLoyalty)
{
    // Clears what an earlier receipt may have left, so a sale without a member tag comes back with
    // a blank flag and is treated as a non-member.
    member = Member{};
    const QString tag = col(header, "UField4");
    if (tag.left(3) == QLatin1String("VIP")) {
        // The parser hands its result over in the shared DocBufStr, so flag and number are copied
        // out at once.
        su_ParseMemberTag(tag);
        member.flag = Glob().DocBufStr[0];
        member.number = Glob().DocBufStr[1];
    }
    const QString points = col(header, "LoyaltyPnts");
    auto balance = [&member]() {
        bool whole = false;
        // A member number that is not a whole number, such as "12A", is looked up as 0.
        const int vipNo = member.number.trimmed().toInt(&whole);
        return su_SumMemberPoints(whole ? vipNo : 0, member.balance);
    };
    if (!withLoyalty)
        return member.flag != QLatin1String("Y") || balance();
    // With the loyalty texts switched off this succeeds without reading points: balance stays 0
    // and loyaltyText blank, even for a member.
    if (sfg_GetTillParam(QStringLiteral("CO"), 73) != QLatin1String("Y"))
        return true;
    if (member.flag == QLatin1String("Y")) {
        if (!balance())
            return false;
        member.loyaltyText =
            fromTemplate(sfg_GetTillParam(QStringLiteral("VIP"), 5), points,
                         QStringLiteral("You Earned: ") + points + QStringLiteral(" points on this Sale"));
    } else {
        member.loyaltyText =
            fromTemplate(sfg_GetTillParam(QStringLiteral("VIP"), 6), points,
                         QStringLiteral("You have LOST: ") + points + QStringLiteral(" points on this Sale."));
    }
    return true;
}

LoyaltyPlatform readLoyaltyPlatform(const PrintRow& header)
{
    LoyaltyPlatform p;
    if (sfg_GetTillParam(QStringLiteral("CO"), 93).trimmed() != QLatin1String("Y") ||
        !col(header, "UField4").contains(QLatin1String("Zuridude"), Qt::CaseInsensitive))
        return p;
    // The stored reply is lines of text, so it is turned into JSON before parsing. A result that
    // does not parse, is no object or has no entries leaves present false and the slip without
    // this part.
    const QString json =
        sfg_LinesToJson(col(header, "UField3"), QStringLiteral("Y"), QStringLiteral("#br"), QStringLiteral(":"));
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject() || doc.object().isEmpty())
        return p;
    const QJsonObject o = doc.object();
    p.present = true;
    // toString() gives an empty text for a missing entry and also for one that is not a JSON
    // string.
    p.card = o.value(QLatin1String("Card number")).toString();
    p.name = o.value(QLatin1String("Name")).toString();
    p.balance = o.value(QLatin1String("Balance")).toString();
    p.message1 = o.value(QLatin1String("Message1")).toString();
    p.message2 = o.value(QLatin1String("Message2")).toString();
    // A slip message without the member's details: the card the sale names ("<card>-Zuridude
    // Rewards Member") and, for the sale just made, the member the till authenticated.
    if (p.card.trimmed().isEmpty()) {
        const QString member = col(header, "UField4");
        const qsizetype dash = member.indexOf(QLatin1Char('-'));
        p.card = (dash > 0 ? member.left(dash) : QString()).trimmed();
    }
    TDocLoyaltyGroup& loyalty = CurrentDocument().Loyalty;
    // The fallback details are taken just when the cardholder in the current document is the one
    // on this receipt, so a re-print does not pick up another customer's name or balance. The
    // comparison needs the full number and so comes before the masking below.
    if (!p.card.trimmed().isEmpty() && loyalty.CardholderNumber().trimmed() == p.card.trimmed()) {
        if (p.name.trimmed().isEmpty())
            p.name = loyalty.CardholderName().trimmed();
        if (p.balance.trimmed().isEmpty())
            p.balance = QString::number(sfg_RoundValue(2, loyalty.TotalAvailableBalance()), 'f', 2);
    }
    // The card number is printed with its last four digits only.
    p.card = sp_MaskedCardNo(p.card.trimmed());
    return p;
}

bool readDayName(const PrintRow& header, QString& dayName)
{
    const QString tranDate = col(header, "TranDate");
    // Receipts of one day ask for the same date again and again.
    static thread_local bool known = false;
    static thread_local QString lastText;
    static thread_local QDate lastDate;
    const QString text = tranDate.trimmed();
    if (!known || text != lastText) {
        lastDate = QDate::fromString(text, QStringLiteral("yyyy/MM/dd"));
        lastText = text;
        known = true;
    }
    const QDate date = lastDate;
    // A date that cannot be parsed is remembered too, so the same bad text fails again without
    // another parse, with the error text set anew.
    if (!date.isValid()) {
        Glob().LastErrorText = QStringLiteral("'") + tranDate + QStringLiteral("' is not a valid date");
        return false;
    }
    // Qt counts Monday as 1 to Sunday as 7, while sfg_DayName is given Sunday as 1: Sunday 7 % 7 +
    // 1 = 1, Monday 1 % 7 + 1 = 2, Saturday 6 % 7 + 1 = 7.
    dayName = sfg_DayName(date.dayOfWeek() % 7 + 1);
    return true;
}

bool readNames(const PrintRow& header, Names& names)
{
    // Stops at the first look-up that fails, so the names after it are not filled. The dayName
    // field is left to readDayName.
    return su_GetSalesRepName(col(header, "SalesRep"), names.salesRep) &&
           su_GetCashierName(col(header, "TillNo"), names.cashier) &&
           sld_GetTxTpDesc(col(header, "TxTp"), names.txTpDesc);
}

bool readKitMembers(const QString& stockCode, QList<KitMember>& members, QString& error)
{
    const SysGlobals& g = Glob();
    members.clear();
    // The inner join drops a kit member that has no matching stock record. A stock code without
    // kit members succeeds with an empty list.
    TillQuery q(
        QStringLiteral("SELECT K.KitQty, M.Description1 FROM STKKitMaster K "
                       "JOIN STKMaster M ON M.CO = K.CO AND M.Branch = K.Branch AND M.StockCode = K.KITStockCode "
                       "AND M.LinkCode = K.KITLinkCode "
                       "WHERE K.CO = ? AND K.Branch = ? AND K.StockCode = ? ORDER BY M.Description1"),
        {g.SessionCO, g.StockBranch, stockCode});
    if (!q.open()) {
        error = q.error();
        return false;
    }
    while (q.next())
        members << KitMember{q.str(QStringLiteral("Description1")), q.toDbl(QStringLiteral("KitQty"))};
    return true;
}

bool markPreScanned(const QString& txTp, const QString& docNo, QString& reason)
{
    SqlBatch batch;
    // One statement sets the user and empties the scan date and time, so the three columns change
    // together.
    batch.add(QStringLiteral("UPDATE DOCHeader SET ScanUser = ?, ScanDate = '', ScanTime = '' "
                             "WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ?"),
              {QStringLiteral("PRESCAN"), Glob().SessionCO, Glob().DebtorBranch, txTp, docNo});
    if (tData().til_ExecSQL(batch, false))
        return true;
    reason = Glob().LastErrorText;
    return false;
}

} // namespace till::receipt
