/*
 * Reads what the database holds of one cash-up of the session's till and works out whether the
 * till balances. sco_ExtractTillValues takes the floats from the till row, or from the history row
 * once that is gone, and then runs the reads of TReads in a fixed order, since later ones use what
 * earlier ones left behind. sco_CalculateTillTotals derives the totals and the verdict from those
 * values without touching the database. Money is rounded to cents at each stage, so the closing
 * compare with zero can be exact.
 */
#include "cashoffice/CashupTotals.h"

#include "core/DataUTIL.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/schema/CashupRunningTotals.h"

#include <vector>

namespace till {

namespace {
// Rounded as a money field holds it; a negative zero shows as 0.00.
double r2(double v) { return sfg_RoundValue(2, v) + 0.0; }

// The tender columns as the reads name them.
const char* const kTenderColumns[kTenderCount] = {"Cash",          "Cheques",      "CreditCards",   "Vouchers",
                                                  "Transfers",     "Wallets",      "TenderAmount1", "TenderAmount2",
                                                  "TenderAmount3", "TenderAmount4"};

const QString kMasterRead =
    QStringLiteral("SELECT * FROM POSTillMaster WHERE CO = ? AND Branch = ? AND TillNo = ? AND CashupNo = ?");
// Should a number have several history rows, the one with the lowest RecID is read, so repeated
// reads give the same row.
const QString kHistoryRead = QStringLiteral(
    "SELECT * FROM POSTillHistory WHERE CO = ? AND Branch = ? AND TillNo = ? AND CashupNo = ? ORDER BY RecID LIMIT 1");
// Sums without GROUP BY answer with one row even when the cash-up has no pickups; the sums in it
// are then NULL.
const QString kPickupsRead = QStringLiteral(
    "SELECT SUM(Cash) AS Cash, SUM(Cheques) AS Cheques, SUM(CreditCards) AS CreditCards, SUM(Vouchers) AS Vouchers, "
    "SUM(Transfers) AS Transfers, SUM(Wallets) AS Wallets, SUM(TenderAmount1) AS TenderAmount1, "
    "SUM(TenderAmount2) AS TenderAmount2, SUM(TenderAmount3) AS TenderAmount3, SUM(TenderAmount4) AS TenderAmount4 "
    "FROM POSTillPickUps WHERE CO = ? AND Branch = ? AND TillNo = ? AND CashupNo = ?");
const QString kPayoutsRead = QStringLiteral(
    "SELECT TxTp, SUM(Amount) AS Amount FROM POSPayOuts WHERE CO = ? AND Branch = ? AND TillNo = ? AND CashupNo = ? "
    "GROUP BY TxTp");
// The payment rows keep the cash-up number as text.
const QString kChangeVouchersRead = QStringLiteral(
    "SELECT SUM(Amount) AS Amount, COUNT(DocNo) AS Docs FROM DOCPayments "
    "WHERE CO = ? AND SourceBranch = ? AND TillNo = ? AND PayCode = ? AND CardType = ? AND CashUpNumber = ?");
// Gives its columns the same names as the running totals have, so typeSums can read a row of
// either. VoucherDocs counts the documents with a voucher amount other than 0, not the vouchers
// themselves.
const QString kDocumentsRead = QStringLiteral(
    "SELECT TxTp, COUNT(*) AS Docs, SUM(TotalIncl) AS TotalIncl, SUM(Cash) AS Cash, SUM(Cheques) AS Cheques, "
    "SUM(CreditCards) AS CreditCards, SUM(Vouchers) AS Vouchers, SUM(Transfers) AS Transfers, SUM(Wallets) AS Wallets, "
    "SUM(TenderAmount1) AS TenderAmount1, SUM(TenderAmount2) AS TenderAmount2, SUM(TenderAmount3) AS TenderAmount3, "
    "SUM(TenderAmount4) AS TenderAmount4, SUM(CASE WHEN Vouchers <> 0 THEN 1 ELSE 0 END) AS VoucherDocs "
    "FROM DOCHeader WHERE CO = ? AND SourceBranch = ? AND TillNo = ? AND CashUpNumber = ? GROUP BY TxTp ORDER BY TxTp");
// Return lines count negative in the sum but still count as lines: a sale line of 30.00 and a
// return line of 10.00 give a Total of 20.00 and 2 Lines. The tenth character of SapDocNo picks
// the lines. The placeholders in the CASE and the JOIN come before those of the WHERE, and the
// values must be bound in that order.
const QString kVasRead = QStringLiteral(
    "SELECT COUNT(*) AS Lines, SUM(CASE WHEN d.TxTp IN (?, ?) THEN -d.LineTotalIncl ELSE d.LineTotalIncl END) AS Total "
    "FROM DOCDetails d JOIN DOCHeader h ON h.CO = d.CO AND h.Branch = d.Branch AND h.TxTp = d.TxTp AND h.DocNo = "
    "d.DocNo "
    "AND h.CashUpNumber = ? "
    "WHERE d.CO = ? AND d.SourceBranch = ? AND d.TillNo = ? AND d.TxTp IN (?, ?, ?, ?) "
    "AND substr(d.SapDocNo, 10, 1) IN (?, ?, ?)");

// What the schema's triggers keep of the cash-up's documents (sfg_CashupTotalsTable).
const QString kRunningTotalsRead = QStringLiteral(
    "SELECT TxTp, Docs, TotalIncl, Cash, Cheques, CreditCards, Vouchers, Transfers, Wallets, TenderAmount1, "
    "TenderAmount2, "
    "TenderAmount3, TenderAmount4, VoucherDocs, Ops, SumAbs, OffCent, VasLines, VasTotal, VasOps, VasSumAbs, "
    "VasOffCent "
    "FROM POSCashupTotals WHERE CO = ? AND SourceBranch = ? AND TillNo = ? AND CashUpNumber = ? ORDER BY TxTp");

// The reads of one extraction and the state they share. `number` must be set before the first
// read, and a read that answers false has left its reason in `error`. runningTotals must come
// before documents and vasSales: until it has run, the flags say the kept totals are good while
// there are none. It appends to keptTypes without clearing it, so an object serves one extraction.
struct TReads {
    const SysGlobals& g = Glob();
    int number = 0;
    QString error;

    bool pickups(TCashupValues& v)
    {
        v.daysPickups.fill(0);
        TillQuery q(kPickupsRead, {g.SessionCO, g.SessionBranch, g.SessionTillNo, number});
        if (!q.open()) {
            error = q.error();
            return false;
        }
        if (q.next())
            for (int t = 0; t < kTenderCount; ++t)
                v.daysPickups[t] = r2(q.toDbl(QString::fromLatin1(kTenderColumns[t])));
        return true;
    }

    bool payouts(TCashupValues& v)
    {
        v.tillPayouts = v.tillReceipts = 0;
        TillQuery q(kPayoutsRead, {g.SessionCO, g.SessionBranch, g.SessionTillNo, number});
        if (!q.open()) {
            error = q.error();
            return false;
        }
        // Adds instead of assigning, because types are compared in upper case and two spellings of
        // one type may arrive as separate groups. Other types are passed over.
        while (q.next()) {
            const QString txTp = q.str(QStringLiteral("TxTp")).toUpper();
            if (txTp == QLatin1String("POSDBP"))
                v.tillPayouts = r2(v.tillPayouts + q.toDbl(QStringLiteral("Amount")));
            else if (txTp == QLatin1String("POSDSR"))
                v.tillReceipts = r2(v.tillReceipts + q.toDbl(QStringLiteral("Amount")));
        }
        return true;
    }

    bool changeVouchers(TCashupValues& v)
    {
        // Must be filled before documents runs, which adds this total to the voucher tender.
        v.changeVouchers = {};
        TillQuery q(kChangeVouchersRead, {g.SessionCO, g.SessionBranch, g.SessionTillNo, QStringLiteral("VC"),
                                          QStringLiteral("J"), QString::number(number)});
        if (!q.open()) {
            error = q.error();
            return false;
        }
        if (q.next()) {
            v.changeVouchers.total = r2(q.toDbl(QStringLiteral("Amount")));
            v.changeVouchers.count = q.toInt(QStringLiteral("Docs"));
        }
        return true;
    }

    // One document type's sums, from the running totals or from the documents themselves.
    struct TTypeSums {
        QString txTp;
        int docs = 0;
        double total = 0;
        double vouchers = 0;
        int voucherDocs = 0;
        TTenderValues tenders{};
    };

    // The type is put in upper case here, so the compares in documents need no care for case. The
    // voucher amount is kept twice, as a tender and on its own, because returns also report it on
    // a separate line.
    static TTypeSums typeSums(const TillQuery& q)
    {
        TTypeSums s;
        s.txTp = q.str(QStringLiteral("TxTp")).toUpper();
        s.docs = q.toInt(QStringLiteral("Docs"));
        s.total = q.toDbl(QStringLiteral("TotalIncl"));
        s.vouchers = q.toDbl(QStringLiteral("Vouchers"));
        s.voucherDocs = q.toInt(QStringLiteral("VoucherDocs"));
        for (int t = 0; t < kTenderCount; ++t)
            s.tenders[t] = q.toDbl(QString::fromLatin1(kTenderColumns[t]));
        return s;
    }

    // The running totals of the cash-up. `documentsKept` and `servicesKept` say whether their
    // sums round as the documents' own would (sfg_CashupSumIsExactToTheCent); a part that does
    // not is read from the documents.
    std::vector<TTypeSums> keptTypes;
    bool documentsKept = true;
    bool servicesKept = true;
    TActivity keptServices;

    bool runningTotals()
    {
        TillQuery q(kRunningTotalsRead, {g.SessionCO, g.SessionBranch, g.SessionTillNo, number});
        if (!q.open()) {
            error = q.error();
            return false;
        }
        // Services end up as one figure over all types, so their measures are gathered across the
        // rows and judged once after the loop, while the documents are judged row by row.
        qint64 serviceOps = 0, serviceOffCent = 0;
        double serviceMagnitude = 0, services = 0;
        int serviceLines = 0, rows = 0;
        while (q.next()) {
            ++rows;
            const int docs = q.toInt(QStringLiteral("Docs"));
            // One row that fails the test, or a negative document count, sends all types back to
            // the documents, not just its own.
            if (docs < 0 ||
                !sfg_CashupSumIsExactToTheCent(q.toInt64(QStringLiteral("Ops")), q.toDbl(QStringLiteral("SumAbs")),
                                               q.toInt64(QStringLiteral("OffCent"))))
                documentsKept = false;
            // A row whose count has gone back to 0 is left out, just as the grouped read of the
            // documents would have no row for it.
            if (docs > 0)
                keptTypes.push_back(typeSums(q));
            const QString txTp = q.str(QStringLiteral("TxTp")).toUpper();
            const double total = q.toDbl(QStringLiteral("VasTotal"));
            // The kept total carries no sign for returns, so the two return types are subtracted
            // here, matching the CASE in kVasRead.
            services += txTp == QLatin1String("POSCSR") || txTp == QLatin1String("POSART") ? -total : total;
            serviceLines += q.toInt(QStringLiteral("VasLines"));
            serviceOps += q.toInt64(QStringLiteral("VasOps"));
            serviceMagnitude += q.toDbl(QStringLiteral("VasSumAbs"));
            serviceOffCent += q.toInt64(QStringLiteral("VasOffCent"));
        }
        // The rows' sums are added once more here.
        servicesKept =
            serviceLines >= 0 && sfg_CashupSumIsExactToTheCent(serviceOps + rows, serviceMagnitude, serviceOffCent);
        // Filled whether or not the sums passed the test; vasSales looks at servicesKept before
        // using it.
        keptServices = {r2(services), serviceLines};
        return true;
    }

    // Turns the sums per document type into the activity lines and the till's tenders. Everything
    // it fills is reset first, so a cash-up without documents ends with zeros.
    bool documents(TCashupValues& v)
    {
        for (TActivity* a : {&v.cashSales, &v.cashReturns, &v.accountSales, &v.accountReturns, &v.accountPayments,
                             &v.paymentReversals, &v.cashBacks, &v.grantPayouts, &v.coinageExchange, &v.cashedVouchers,
                             &v.returnVouchers, &v.walletWithdrawals, &v.walletDeposits})
            *a = {};
        v.nettSales = v.activityTotal = v.nonCashActivity = v.acNonCash = 0;
        v.tillActivity.fill(0);

        std::vector<TTypeSums> read;
        // The slower way, taken only when the running totals cannot vouch for their cents; both
        // ways then go through the same loop.
        if (!documentsKept) {
            TillQuery q(kDocumentsRead, {g.SessionCO, g.SessionBranch, g.SessionTillNo, number});
            if (!q.open()) {
                error = q.error();
                return false;
            }
            while (q.next())
                read.push_back(typeSums(q));
        }
        const std::vector<TTypeSums>& types = documentsKept ? keptTypes : read;
        for (const TTypeSums& s : types) {
            const QString& txTp = s.txTp;
            const auto add = [&](TActivity& a) {
                a.total = r2(a.total + s.total);
                a.count += s.docs;
            };
            // +1 adds the row's tenders to the till values, -1 subtracts them.
            const auto tenders = [&](int sign) {
                for (int t = 0; t < kTenderCount; ++t)
                    v.tillActivity[t] = r2(v.tillActivity[t] + sign * s.tenders[t]);
            };
            // A type may match several lines of the table; each applies. Deposits and
            // withdrawals are not sales: they count on their own lines only.
            if (txTp == QLatin1String("POSCSH")) {
                add(v.cashSales);
                tenders(1);
            }
            if (txTp == QLatin1String("POSWLD"))
                tenders(1);
            // A withdrawal keeps the wallet or card it was taken from; the cash it paid out
            // left the drawer, as the till's row counts it.
            if (txTp == QLatin1String("POSWLW") || txTp == QLatin1String("POSCBK")) {
                // A withdrawal of 200.00 from a wallet adds 200.00 to Wallets and takes 200.00
                // from Cash, so total activity does not change.
                tenders(1);
                v.tillActivity[tdCash] = r2(v.tillActivity[tdCash] - s.total);
            }
            // A cashed voucher: its cash left the drawer and the voucher came in.
            if (txTp == QLatin1String("POSVCS")) {
                // The row's own tenders are not applied here: cashing a voucher of 50.00 moves
                // Cash by -50.00 and Vouchers by +50.00 and leaves total activity as it was.
                v.tillActivity[tdCash] = r2(v.tillActivity[tdCash] - s.total);
                v.tillActivity[tdVouchers] = r2(v.tillActivity[tdVouchers] + s.total);
            }
            // The voucher part of a return is reported separately as well as subtracted with the
            // tenders, so a return of 80.00 paid in vouchers takes Vouchers 80.00 down and may
            // leave it below zero.
            if (txTp == QLatin1String("POSCSR")) {
                add(v.cashReturns);
                v.returnVouchers.total = r2(v.returnVouchers.total + s.vouchers);
                v.returnVouchers.count += s.voucherDocs;
                tenders(-1);
            }
            if (txTp == QLatin1String("DEBPMT")) {
                add(v.accountPayments);
                tenders(1);
            }
            // The activity line keeps the total as stored; the reversal shows in the tenders,
            // which are subtracted.
            if (txTp == QLatin1String("DEBPMR")) {
                add(v.paymentReversals);
                tenders(-1);
            }
            // Account sales and returns fill their own lines and nettSales but move no tender, so
            // they have no effect on the balance of the till.
            if (txTp == QLatin1String("POSASL"))
                add(v.accountSales);
            if (txTp == QLatin1String("POSART"))
                add(v.accountReturns);
            if (txTp == QLatin1String("POSATM"))
                add(v.cashBacks);
            if (txTp == QLatin1String("POSCVN"))
                add(v.coinageExchange);
            if (txTp == QLatin1String("POSVCS"))
                add(v.cashedVouchers);
            if (txTp == QLatin1String("POSCBK"))
                add(v.grantPayouts);
            if (txTp == QLatin1String("POSWLD"))
                add(v.walletDeposits);
            if (txTp == QLatin1String("POSWLW"))
                add(v.walletWithdrawals);
        }
        if (!types.empty()) {
            // The change vouchers must be in before the two sums below are taken, or total
            // activity and non-cash activity would lack them.
            v.tillActivity[tdVouchers] = r2(v.tillActivity[tdVouchers] + v.changeVouchers.total);
            v.activityTotal = sco_TenderTotal(v.tillActivity);
            double nonCash = 0;
            // Starting at tdCheques leaves out cash alone, which relies on cash being the first
            // tender.
            for (int t = tdCheques; t < kTenderCount; ++t)
                nonCash += v.tillActivity[t];
            v.nonCashActivity = r2(nonCash);
            v.acNonCash = v.nonCashActivity;
            // Only cash and account sales less their returns: 1000.00 and 200.00 sold with 50.00
            // returned give 1150.00. Payments, deposits and withdrawals stay out.
            v.nettSales =
                r2((v.cashSales.total + v.accountSales.total) - (v.cashReturns.total + v.accountReturns.total));
        }
        return true;
    }

    bool vasSales(TCashupValues& v)
    {
        v.vasSales = {};
        // The kept figure can serve even when the documents had to be read, as the two parts are
        // judged separately.
        if (servicesKept) {
            v.vasSales = keptServices;
            return true;
        }
        TillQuery q(kVasRead,
                    {QStringLiteral("POSCSR"), QStringLiteral("POSART"), number, g.SessionCO, g.SessionBranch,
                     g.SessionTillNo, QStringLiteral("POSCSH"), QStringLiteral("POSCSR"), QStringLiteral("POSART"),
                     QStringLiteral("POSASL"), QStringLiteral("B"), QStringLiteral("R"), QStringLiteral("H")});
        if (!q.open()) {
            error = q.error();
            return false;
        }
        if (q.next()) {
            v.vasSales.total = r2(q.toDbl(QStringLiteral("Total")));
            v.vasSales.count = q.toInt(QStringLiteral("Lines"));
        }
        return true;
    }
};

} // namespace

double sco_TenderTotal(const TTenderValues& values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return r2(sum);
}

CashupRead sco_ExtractTillValues(const QString& cashupNo, const QString& cashupDate, TCashupValues& v, QString& error)
{
    error.clear();
    // Cleared before anything can fail, so no figures of an earlier cash-up survive. After Failed
    // the values may be partly filled and are not to be used.
    v = TCashupValues();
    v.cashupNo = cashupNo;
    v.cashupDate = cashupDate;

    bool isNumber = false;
    // A blank or non-numeric number is answered as Missing without a read, leaving `error` empty.
    const int number = cashupNo.trimmed().toInt(&isNumber);
    if (!isNumber)
        return CashupRead::Missing;

    const SysGlobals& g = Glob();
    // Both queries are declared at this level because `found` points to one of them for the rest
    // of the function. The history query is opened only when the till row does not hold the
    // cash-up.
    TillQuery master(kMasterRead, {g.SessionCO, g.SessionBranch, g.SessionTillNo, number});
    TillQuery closed(kHistoryRead, {g.SessionCO, g.SessionBranch, g.SessionTillNo, number});
    if (!master.open()) {
        error = master.error();
        return CashupRead::Failed;
    }
    TillQuery* found = &master;
    bool history = false;
    if (!master.next()) {
        if (!closed.open()) {
            error = closed.error();
            return CashupRead::Failed;
        }
        if (!closed.next())
            return CashupRead::Missing;
        found = &closed;
        history = true;
    }
    const TillQuery& row = *found;
    v.fromHistory = history;
    v.openFloat = r2(row.toDbl(QStringLiteral("OpenFloat")));
    v.closeFloat = r2(row.toDbl(QStringLiteral("CloseFloat")));
    v.tillCloseFloat = v.closeFloat;
    v.voidCount = row.toInt(QStringLiteral("VoidCount"));
    v.rowCreditCards = r2(row.toDbl(QStringLiteral("CreditCards")));
    // While the cash-up is on the till row, its whole transfers amount is proposed as the final
    // pickup. For a closed one finalPickup stays at 0: the stored final pickup is already among
    // the day's pickups and would count twice.
    if (!history)
        v.finalPickup[tdTransfers] = r2(row.toDbl(QStringLiteral("Transfers")));

    TReads reads;
    reads.number = number;
    const auto failed = [&] {
        error = reads.error;
        return CashupRead::Failed;
    };
    // The || stops at the first read that fails, so `error` holds that read's reason.
    if (!reads.pickups(v) || !reads.payouts(v))
        return failed();
    // Has to wait for the pickups read: with 500.00 of cards on the row and 200.00 already picked
    // up, 300.00 is left for the final pickup.
    if (!history)
        v.finalPickup[tdCreditCards] = r2(v.rowCreditCards - v.daysPickups[tdCreditCards]);
    // The order matters: documents needs the change vouchers, and both documents and vasSales need
    // the flags set by runningTotals.
    if (!reads.changeVouchers(v) || !reads.runningTotals() || !reads.documents(v) || !reads.vasSales(v))
        return failed();
    sco_CalculateTillTotals(v);
    return CashupRead::Found;
}

// Works only from the floats, activity, payouts, receipts and pickups in `v` and overwrites none
// of them, so it can be run again after a float or a final pickup changes. Within it the order
// counts, as later lines use earlier results.
void sco_CalculateTillTotals(TCashupValues& v)
{
    v.tillCloseFloat = r2(v.closeFloat);
    v.tillCash = r2(v.tillActivity[tdCash]);
    v.daysPickupsTotal = sco_TenderTotal(v.daysPickups);
    v.finalPickupTotal = sco_TenderTotal(v.finalPickup);
    v.totalInTill = r2(v.daysPickupsTotal + v.finalPickupTotal);
    v.cashPickups = r2(v.daysPickups[tdCash] + v.finalPickup[tdCash]);
    // Non-cash pickups are what remains of all pickups once the cash is taken off, so a tender
    // added to the arrays is covered without a change here.
    v.puNonCash = r2(v.totalInTill - v.cashPickups);
    v.cashTotal = r2(v.openFloat + v.tillCash + v.tillReceipts - (v.cashPickups + v.tillPayouts));
    v.nettInTill = r2(v.cashTotal - v.tillCloseFloat);
    v.nonCashTotal = r2(v.acNonCash - v.puNonCash);
    // Money that should be there but was not picked up makes the till short, hence the turned
    // sign. Opening float 100.00, cash taken 500.00, payouts 20.00 and cash pickups 470.00 leave
    // 110.00; less a closing float of 100.00 that is 10.00 nett, and with non-cash at 0 overUnder
    // is -10.00, Short.
    v.overUnder = r2(-(v.nettInTill + v.nonCashTotal));
    // Exact compares hold because r2 has removed any fraction of a cent and any negative zero.
    if (v.overUnder > 0)
        v.verdict = CashupVerdict::Over;
    else if (v.overUnder < 0)
        v.verdict = CashupVerdict::Short;
    else
        v.verdict = CashupVerdict::Balanced;
}

QString sco_VerdictText(CashupVerdict verdict)
{
    switch (verdict) {
    case CashupVerdict::Over:
        return QStringLiteral("Till is  OVER");
    case CashupVerdict::Short:
        return QStringLiteral("Till is SHORT");
    // Balanced leaves the switch for the return below, which also answers for a value outside the
    // enum. Without a default label, compilers can warn when a new verdict has no case.
    case CashupVerdict::Balanced:
        break;
    }
    return QStringLiteral("Till Balanced");
}

// Built like sco_VerdictText, with the balanced colour as the fallback; a new verdict needs a case
// in both.
TRgb sco_VerdictColour(CashupVerdict verdict)
{
    switch (verdict) {
    case CashupVerdict::Over:
        return {255, 255, 155};
    case CashupVerdict::Short:
        return {255, 132, 132};
    case CashupVerdict::Balanced:
        break;
    }
    return {210, 255, 210};
}

} // namespace till
