/*
 * Turns the device's inventory answer into denomination rows, limits what may be requested from
 * each row, and records and prints the resulting cash collection. gci_FillCollectionGrid creates
 * the rows, the request functions change only their request counts, and the totals, the saving and
 * the slip all read those counts from the same grid. Face values are whole hundredths, so sums
 * stay in integers until they are stored or printed. Session, till and branch details come from
 * Glob(). Saving and printing are separate calls, each returning false with a reason, so one can
 * fail without the other.
 */
#include "recycler/CashCollection.h"

#include "core/DataUTIL.h"
#include "core/StoreOutcome.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "print/SlipText.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"
#include "recycler/CashRecycler.h"

#include <algorithm>
#include <cmath>

namespace till {

namespace {
// The 20 placeholders are bound by position in gci_SaveCollection: seven session values, eleven
// denomination amounts, then coins and notes. Changing the column order here means changing the
// binding order there.
const QString kSaveCollection = QStringLiteral("INSERT INTO POSTillCICollect (CO, Branch, TillNo, CashupNo, "
                                               "CashierName, TranDate, TranTime, C01, C02, C05, C10, C20, "
                                               "C50, N10, N20, N50, N100, N200, Coins, Notes) VALUES (?, ?, ?, ?, ?, "
                                               "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
// The cash went to the safe: the till's cash-up counts it as a cash pickup of the session.
const QString kRaisePickups = QStringLiteral(
    "UPDATE POSTillMaster SET PickUps = PickUps + ? WHERE CO = ? AND Branch = ? AND TillNo = ? AND CashupNo = ?");
// Face values in hundredths, in the order of the columns C01 to N200. The position decides the
// column, not the name: 10 (0.10) goes to C01, 500 (5.00) to C50 and 1000 (10.00) to N10.
const int kSavedFaceValues[] = {10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
const QString kSeparator(38, QLatin1Char('-'));

// Keeps a request between 0 and the smaller of the payable pieces and 90. With 25 payable, 30
// becomes 25; with 120 payable, 100 becomes 90; and -1 becomes 0.
int capped(const TDenominationRow& row, int pieces)
{
    return std::clamp(std::min(pieces, row.payable), 0, kMaxCollectPieces);
}

int wholeFace(const TDenominationRow& row) { return int(sfg_RoundValue(0, row.face())); }

// Strips the end only, so leading blanks survive, unlike with QString::trimmed.
QString trimmedRight(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// Neither helper cuts text that is longer than the width; such text pushes the following slip
// columns to the right.
QString padRight(const QString& text, int width) { return text.leftJustified(width, QLatin1Char(' ')); }
QString padLeft(const QString& text, int width) { return text.rightJustified(width, QLatin1Char(' ')); }
} // namespace

void gci_SetRequest(TDenominationRow& row, int pieces) { row.request = capped(row, pieces); }

// Near the limit the step is shortened: 85 goes to 90 if that many pieces are payable, and to 87
// if only 87 are.
void gci_RequestPlus(TDenominationRow& row) { row.request = capped(row, row.request + 10); }

// Repeated calls from 12 give 2, 1, 0 and then 0 again, because capped turns the -1 back into 0.
void gci_RequestMinus(TDenominationRow& row)
{
    row.request = capped(row, row.request < 10 ? row.request - 1 : row.request - 10);
}

// Sets the request of every row, so counts entered earlier are lost: a selected row gets its
// payable pieces up to 90, the others 0. None matches no row and so clears the grid.
void gci_SelectRequests(TDenominationGrid& grid, TCollectSelection selection)
{
    for (TDenominationRow& r : grid.rows) {
        bool take = selection == TCollectSelection::All;
        if (selection == TCollectSelection::Notes)
            take = wholeFace(r) >= 6;
        if (selection == TCollectSelection::Coins)
            take = wholeFace(r) <= 9;
        r.request = take ? capped(r, r.payable) : 0;
    }
}

// Adds up in whole hundredths and divides once at the end, which avoids rounding drift. Three
// pieces of 2000 and four of 50 give notes 60.00, coins 2.00 and amount 62.00.
TCollectionTotals gci_CollectionTotals(const TDenominationGrid& grid)
{
    qint64 notes = 0, coins = 0;
    for (const TDenominationRow& r : grid.rows)
        (gci_IsNoteRow(r) ? notes : coins) += qint64(r.request) * r.fv;
    return {notes / 100.0, coins / 100.0, (notes + coins) / 100.0};
}

// A state outside the list gives an empty text, which gci_FillCollectionGrid takes as a reason to
// keep the text it already has.
QString gci_CassetteStatusText(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("CASSETTE STATUS: EMPTY");
    case 1:
        return QStringLiteral("CASSETTE STATUS: NEAR EMPTY");
    case 2:
        return QStringLiteral("CASSETTE STATUS: EXIST");
    case 3:
        return QStringLiteral("CASSETTE STATUS: NEARFUL");
    case 4:
        return QStringLiteral("CASSETTE STATUS: FULL");
    case 20:
        return QStringLiteral("CASSETTE STATUS: RESTRICTIVE");
    case 21:
        return QStringLiteral("CASSETTE STATUS: MISSING");
    case 22:
        return QStringLiteral("CASSETTE STATUS: NOT AVAILABLE");
    default:
        return QString();
    }
}

// Reuses the cassette texts with the first words exchanged, so state 4 reads "COIN BOX STATUS:
// FULL". State 22 is left without a text for the coin box.
QString gci_CoinBoxStatusText(int state)
{
    if (state == 22)
        return QString();
    QString text = gci_CassetteStatusText(state);
    return text.isEmpty() ? text : text.replace(QStringLiteral("CASSETTE"), QStringLiteral("COIN BOX"));
}

// Expects the response element itself, from a document parsed with namespaces, because it compares
// localName directly. The rows are rebuilt from nothing, but the two status texts keep the
// caller's values unless a matching unit supplies a new one.
void gci_FillCollectionGrid(const QDomElement& response, TDenominationGrid& grid, QString& noteStatus,
                            QString& coinStatus)
{
    grid.rows.clear();
    for (QDomElement e = response.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.localName() == QLatin1String("Cash") &&
            e.attribute(QStringLiteral("type")).trimmed() == QLatin1String("3")) {
            for (QDomElement d = e.firstChildElement(); !d.isNull(); d = d.nextSiblingElement()) {
                if (d.localName() != QLatin1String("Denomination"))
                    continue;
                const int fv = d.attribute(QStringLiteral("fv")).trimmed().toInt();
                const int pieces = gci_Child(d, QStringLiteral("Piece")).text().trimmed().toInt();
                // Missing or unreadable numbers convert to 0, so such an entry makes no row, and
                // neither does a denomination without pieces.
                if (fv != 0 && pieces != 0)
                    grid.rows << TDenominationRow{fv, pieces, 0, 0};
            }
        } else if (e.localName() == QLatin1String("CashUnits")) {
            const int devid = e.attribute(QStringLiteral("devid")).trimmed().toInt();
            for (QDomElement u = e.firstChildElement(); !u.isNull(); u = u.nextSiblingElement()) {
                if (u.localName() != QLatin1String("CashUnit"))
                    continue;
                const int st = u.attribute(QStringLiteral("st")).trimmed().toInt();
                // When several units of device 1 have a known state, the last one in the answer
                // decides the text.
                if (devid == 1) {
                    if (const QString text = gci_CassetteStatusText(st); !text.isEmpty())
                        noteStatus = text;
                } else if (devid == 2 && u.attribute(QStringLiteral("unitno")).trimmed() == QLatin1String("4084") &&
                           st != 22) {
                    // The unit's state counts only if the unit contains at least one Denomination
                    // element.
                    for (QDomElement d = u.firstChildElement(); !d.isNull(); d = d.nextSiblingElement())
                        if (d.localName() == QLatin1String("Denomination"))
                            if (const QString text = gci_CoinBoxStatusText(st); !text.isEmpty())
                                coinStatus = text;
                }
            }
        }
    }
    // Highest face value first. The stable sort leaves rows of equal face value in the order of
    // the answer.
    std::stable_sort(grid.rows.begin(), grid.rows.end(),
                     [](const TDenominationRow& a, const TDenominationRow& b) { return a.fv > b.fv; });
}

// Puts three statements into one batch: the collection row, a matching pickup row and the increase
// of the session's pickups. The amounts come from the request counts, so the grid must still hold
// what was collected.
bool gci_SaveCollection(const TDenominationGrid& grid, const QString& unit, QString& error)
{
    // A reference, so LastErrorText further down is the text as it stands after the store, not a
    // copy from before it.
    const SysGlobals& g = Glob();
    qint64 byFace[11] = {};
    qint64 notes = 0, coins = 0;
    for (const TDenominationRow& r : grid.rows) {
        if (r.request == 0 || r.fv == 0)
            continue;
        // The limit of 500 is the one gci_IsNoteRow uses, so the stored totals agree with those on
        // the slip.
        const qint64 cents = qint64(r.request) * r.fv;
        (r.fv <= 500 ? coins : notes) += cents;
        // Two pieces of 5000 add 10000 to the N50 amount, stored as 100.00. A face value outside
        // the table gets no column but still counts in the coin or note total.
        for (int i = 0; i < 11; ++i)
            if (kSavedFaceValues[i] == r.fv)
                byFace[i] += cents;
    }
    // Read once and used for both inserts and for the mark's lookup. A second reading could
    // differ, and the mark would then miss the row just written.
    const QString date = sfg_DateString(), time = sfg_TimeString();
    SqlStatement s(kSaveCollection, {g.SessionCO, g.SessionBranch, g.SessionTillNo, g.SessionCashupNo,
                                     g.SessionCashierName, date, time});
    for (qint64 cents : byFace)
        s.bind(cents / 100.0);
    // Coins before notes, as in the column list of kSaveCollection.
    s.bind(coins / 100.0);
    s.bind(notes / 100.0);
    SqlBatch batch;
    batch.add(s);
    const double total = (notes + coins) / 100.0;
    // A blank parameter 136 falls back to parameter 17; the result fills both cash office columns
    // of the pickup.
    QString cofTill = sfg_GetTillParam(QStringLiteral("BRANCH"), 136).trimmed();
    if (cofTill.isEmpty())
        cofTill = sfg_GetTillParam(QStringLiteral("BRANCH"), 17);
    SqlInsert pickup(QStringLiteral("POSTillPickUps"));
    pickup.set(QStringLiteral("CO"), g.SessionCO)
        .set(QStringLiteral("Branch"), g.SessionBranch)
        .set(QStringLiteral("TillNo"), g.SessionTillNo)
        .set(QStringLiteral("CashupNo"), g.SessionCashupNo)
        .set(QStringLiteral("PickUpDate"), date)
        .set(QStringLiteral("PickUpTime"), time)
        .set(QStringLiteral("Cash"), total);
    // The pickup is cash only, so the other tender columns are written as explicit zeros.
    for (const char* c : {"Cheques", "CreditCards", "Vouchers", "Transfers", "Wallets", "TenderAmount1",
                          "TenderAmount2", "TenderAmount3", "TenderAmount4"})
        pickup.set(QString::fromLatin1(c), 0);
    pickup.set(QStringLiteral("PickupNotes"), notes / 100.0)
        .set(QStringLiteral("PickupCoins"), coins / 100.0)
        .set(QStringLiteral("CashOfficeTill"), cofTill)
        .set(QStringLiteral("COFTillNo"), cofTill);
    sfg_StampInsert(pickup);
    batch.add(pickup);
    // Adds to the existing PickUps value, so earlier pickups of the session remain counted. The
    // amount equals the Cash value of the pickup row.
    batch.add(SqlStatement(kRaisePickups, {total, g.SessionCO, g.SessionBranch, g.SessionTillNo, g.SessionCashupNo}));
    // The collection's row is the mark: one that landed though its commit reported a failure
    // is never saved twice.
    const TStoreMark mark = TStoreMark::found(SqlStatement(
        QStringLiteral("SELECT 1 FROM POSTillCICollect WHERE CO = ? AND Branch = ? AND TillNo = ? AND CashupNo = ? AND "
                       "TranDate = ? AND TranTime = ?"),
        {g.SessionCO, g.SessionBranch, g.SessionTillNo, g.SessionCashupNo, date, time}));
    // Only Stored counts as success. NotStored leads to the ordinary error below, while NotKnown
    // has its own text, because saving again could record the same cash twice.
    switch (sfg_StoreMarked(batch, mark, false)) {
    case TStoreOutcome::Stored:
        return true;
    case TStoreOutcome::NotStored:
        break;
    case TStoreOutcome::NotKnown:
        error = QStringLiteral(
                    "[%1.SaveCollection] Whether the collection was saved is not known: do not save it again; the "
                    "cash-up's collections show whether it is there. Reason: %2")
                    .arg(unit, g.LastErrorText);
        return false;
    }
    error = QStringLiteral("[%1.SaveCollection] Error saving collection. Reason: %2").arg(unit, g.LastErrorText);
    return false;
}

// The line is 15 + 8 + 12 = 35 characters wide. The product is taken in 64 bits, so a high face
// value times many pieces cannot overflow an int.
QString gci_SlipDenominationLine(int fv, int pieces)
{
    return padRight(sp_ShortestText(fv / 100.0), 15) + padLeft(QString::number(pieces), 8) +
           padLeft(sp_FormatFloat("%10.2f", qint64(fv) * pieces / 100.0), 12);
}

// Lists only the rows with a request. Skipped rows add 0 to the totals, so the printed lines and
// the totals agree.
bool gci_PrintCollectionSlip(const TDenominationGrid& grid, QString& error)
{
    const TCollectionTotals totals = gci_CollectionTotals(grid);
    TDeviceSlip slip;
    slip.title = QStringLiteral("CASH COLLECTION");
    for (const TDenominationRow& r : grid.rows)
        if (r.request != 0)
            slip.lines << gci_SlipDenominationLine(r.fv, r.request);
    slip.notes = totals.notes;
    slip.coins = totals.coins;
    // The text is padded to 18 + 7 + 10 = 35 characters, so the amount ends in line with the
    // denomination lines.
    slip.totalLine =
        QStringLiteral("Collected Amount: ") + QString(7, QLatin1Char(' ')) + sp_FormatFloat("%10.2f", totals.amount);
    return gci_PrintDeviceSlip(slip, error);
}

// Opens the slip printer, sends the frame around the caller's lines and closes it again. The
// reason for a failure is taken from the printer object, at opening or at closing.
bool gci_PrintDeviceSlip(const TDeviceSlip& slip, QString& error)
{
    const SysGlobals& g = Glob();
    TRawPrint p;
    p.zDeviceName = ss_SlipPrinterName();
    if (!p.OpenDevice()) {
        error = p.lastError();
        return false;
    }
    const auto line = [&p](const QString& text) { p.WriteString(text, false); };
    const QString blank = QStringLiteral(" ");
    line(blank);
    p.WriteString(esc::kInitialise);
    // ESC/POS print mode: the character "1" is 0x31, which selects the smaller font with double
    // height and double width. The next command turns on white-on-black printing.
    p.WriteString(QByteArray("\x1b!1", 3));
    p.WriteString(QByteArray("\x1d\x42\x01", 3));
    line(sfg_CentreText(slip.title, 24));
    // Initialises again so that the title's style does not carry over into the lines below; the
    // same is done after the bold branch name.
    p.WriteString(esc::kInitialise);
    line(blank);
    p.WriteString(QByteArray("\x1b\x45\x01", 3));
    line(g.BranchDetails.BRName.left(50));
    p.WriteString(esc::kInitialise);
    line(kSeparator);
    line(QStringLiteral("Date  : ") + sfg_DateString() + QStringLiteral("  ") + sfg_TimeString());
    line(QStringLiteral("Till  : ") + g.SessionTillNo + QLatin1Char('/') + trimmedRight(g.SessionCashierName));
    line(kSeparator);
    // The gaps match gci_SlipDenominationLine: "Qty" ends at 12 + 8 + 3 = 23, which is 15 + 8, and
    // "Amount" ends at 35.
    line(QStringLiteral("Denomination") + QString(8, QLatin1Char(' ')) + QStringLiteral("Qty") +
         QString(6, QLatin1Char(' ')) + QStringLiteral("Amount"));
    line(kSeparator);
    for (const QString& l : slip.lines)
        line(l);
    line(kSeparator);
    line(QStringLiteral("Notes Value: ") + QString(12, QLatin1Char(' ')) + sp_FormatFloat("%10.2f", slip.notes));
    line(QStringLiteral("Coins Value: ") + QString(12, QLatin1Char(' ')) + sp_FormatFloat("%10.2f", slip.coins));
    line(kSeparator);
    line(blank);
    line(slip.totalLine);
    line(blank);
    line(kSeparator);
    line(QStringLiteral("Session ID: ") + gci().gci_SessionID);
    line(blank);
    line(blank);
    line(sfg_CentreText(QStringLiteral("Please keep this for your records"), 39));
    // Feeds paper so that the closing text is past the cutter before the cut command is sent.
    for (int i = 0; i < 5; ++i)
        line(blank);
    p.WriteString(esc::kCut);
    line(blank);
    // The lines have already been sent by now, so false from here does not mean that no paper came
    // out.
    if (!p.CloseDevice()) {
        error = p.lastError();
        return false;
    }
    return true;
}

} // namespace till
