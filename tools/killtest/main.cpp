// The kill test: the till's own code selling in a process of its own, killed with SIGKILL at a
// random moment, started again, and judged by the rows it left. Each flow runs on a fresh demo
// database (SQLite, or PostgreSQL in a schema of its own); each round kills one child till,
// runs the restart (the next sale's start) and checks every stored row the flows write.
//
//   till_killtest [--rounds N] [--seed S] [--flows park,refund,void,payout,pickup]
//                 [--max-delay MS] [--engine SQLite|PostgreSQL]
//
// PostgreSQL takes TILL_TEST_PG_HOST/PORT/USER/DB (TILL_TEST_ENGINE=PostgreSQL chooses it, as
// the suite does). The seed is printed first; the same seed replays the same delays and sales.
#include "cashoffice/Disbursements.h"
#include "cashoffice/Pickups.h"
#include "core/DataUTIL.h"
#include "core/DocNumbers.h"
#include "core/SessionLoad.h"
#include "core/SysConfig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "documents/DocTotals.h"
#include "documents/SysTempFiles.h"
#include "sales/ImportParkSale.h"
#include "sales/ParkImportHooks.h"
#include "sales/ParkSale.h"
#include "sales/SaleFinish.h"
#include "sales/SaleStart.h"
#include "sales/SalesEntry.h"
#include "sales/UnsettledSale.h"
#include "tender/Tender.h"
#include "tilldb/DemoData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <memory>

using namespace till;

namespace {

// Created at first use and shared by everything that prints to standard output, so lines come out
// in the order they were said.
QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

// The flush is what makes the test work: the parent reads these lines through a pipe, and a line
// still in the buffer would vanish with the kill.
void say(const QString& line)
{
    out() << line << '\n';
    out().flush();
}

// Every question answered yes; what the cashier would have read goes to stderr.
class AnswerYes : public DialogService {
public:
    // Answers without waiting, since nobody sits at the child. Dialogs that have no code and are
    // not TfrmCMN001 are answered without being written out.
    bool show(const ShownDialog& d) override
    {
        if (!d.code.isEmpty() || d.form == QLatin1String("TfrmCMN001"))
            QTextStream(stderr) << "dialog " << d.form << ' ' << d.code << ' ' << d.message.simplified() << '\n';
        return true;
    }
};

// Changes the list in memory and stores nothing. A parameter that is not there yet is added, so
// the setting holds whichever parameters the session load brought.
void setParam(const QString& code, int no, const QString& value)
{
    auto& list = Glob().TillParamList;
    for (TParameter& p : list)
        if (p.ParamCode == code && p.ParamNo == no) {
            p.ParamValue = value;
            return;
        }
    list.append(TParameter{code, no, QString(), value});
}

// ---- the child till ----

const QStringList kItems{QStringLiteral("6001234000011"), QStringLiteral("6001234000028"),
                         QStringLiteral("6001234000035"), QStringLiteral("6001234000042"),
                         QStringLiteral("6001234000059"), QStringLiteral("6001234000066")};

// Drives the till's sale, park and cash office code as a cashier would. start() must succeed
// before any flow runs; after that each flow method does one operation from beginning to end and
// can be called again and again.
class ChildTill {
public:
    // Every choice of item, line count and amount draws from this one generator, so the same seed
    // repeats the same sequence of operations.
    explicit ChildTill(quint32 seed) : m_random(seed) {}

    // Returns false when the session cannot be loaded. The parameters and hooks are set only after
    // the load, and no sale may begin before they are in place.
    bool start()
    {
        SysGlobals& g = Glob();
        g.SessionCO = demo::kCompany;
        g.SessionBranch = demo::kBranch;
        g.TillCode = demo::kTill;
        g.LayoutMode = QStringLiteral("T");
        g.ProgramVersion = QStringLiteral("9.9.9");
        g.LoginUserCode = QStringLiteral("CASHIER1");
        if (!sli_LoadSession()) {
            QTextStream(stderr) << "session: " << g.LoginMessage << '\n';
            return false;
        }
        setParam(QStringLiteral("USER"), 14, QStringLiteral("Y")); // an abort is asked
        setParam(QStringLiteral("USER"), 47, QStringLiteral("M")); // no park slip
        ssf_InstallUnsettledSale();
        TSaleFinishHooks finish;
        // Stands in for the cashier at the tender screen: it offers cash of the document's total
        // plus 50, rounded by sfg_RoundValue, so a total of 37.50 starts from 87.50.
        finish.runTender = [] {
            TTender t;
            t.show();
            t.setAmount(TenderField::Cash, sfg_RoundValue(0, CurrentDocument().Header.TotalIncl + 50));
            t.leaveField(TenderField::Cash, true);
            t.accept();
            return TTenderOutcome{t.xReturn, t.xParkSale};
        };
        ssl_SetSaleFinishHooks(finish);
        TParkImportHooks park;
        // parkNo is filled in whether or not the park succeeded, so the returned flag has to be
        // tested before the number is used.
        park.parkSale = [](QString& parkNo) {
            const bool parked = sps_ParkSale();
            parkNo = ParkNumber();
            return parked;
        };
        // The picker's choice: the park this till parked last, when it is listed.
        park.pickParkedSale = [this](QString& txTp, QString& docNo) {
            // Reads m_lastPark through the captured this, so the ChildTill has to live as long as
            // the hooks may be called. With nothing parked yet it returns false.
            txTp = QStringLiteral("POSCSH");
            docNo = m_lastPark;
            return !docNo.isEmpty();
        };
        // The request and the reason both travel through the shared ParkImport() record: type and
        // number go in before the import, and the reason is read back after it whatever the
        // result.
        park.recallParkedSale = [](const QString& txTp, const QString& docNo, QString& reason) {
            ParkImport().TxTp = txTp;
            ParkImport().DocNo = docNo;
            const bool recalled = sips_Import_ParkSale();
            reason = ParkImport().ReasonText;
            return recalled;
        };
        ssl_SetParkImportHooks(park);
        return true;
    }

    // Gives each sale a new entry and a new finish object. When the sale cannot begin, the old
    // objects are left as they were and the caller must not go on.
    bool begin(TSaleStart kind = TSaleStart::CashSale)
    {
        if (!ssl_BeginSale(kind))
            return false;
        m_entry = std::make_unique<TSalesEntry>();
        m_entry->FormShow();
        // Built on the entry just made, so the two are always replaced together, the entry first.
        m_finish = std::make_unique<TSaleFinish>(*m_entry);
        return true;
    }
    // Items are drawn with repeats, so one sale may hold the same code more than once.
    void scan(int lines)
    {
        for (int i = 0; i < lines; ++i) {
            m_entry->view().Code.text = kItems.at(int(m_random.bounded(quint32(kItems.size()))));
            m_entry->CodeEnter();
        }
    }
    // The sale finished: "done sale <number>" once it is stored.
    void finish()
    {
        // The click's own result is not used. A sale counts as stored when the last document
        // number has changed and is not empty, which is why the old number is taken beforehand.
        const QString before = Glob().LastDocNo;
        m_finish->btnCompleteSaleClick();
        if (Glob().LastDocNo != before && !Glob().LastDocNo.isEmpty())
            say(QStringLiteral("done sale %1 %2").arg(Glob().LastDocTxTp, Glob().LastDocNo));
    }
    // Returns the record ids of the current sale's working lines, or an empty list when the read
    // fails.
    QList<int> lineIds()
    {
        QList<int> ids;
        const TWorkingKey key = st_WorkingKey();
        // The fixed order lets a random index pick the same line again when a seed is replayed.
        SqlStatement read(QStringLiteral("SELECT RecID FROM TempDetails WHERE ") + key.condition() +
                          QStringLiteral(" ORDER BY RecID"));
        key.bindTo(read);
        TillQuery q(read);
        if (q.open())
            while (q.next())
                ids << q.toInt(QStringLiteral("RecID"));
        return ids;
    }

    // One round of a flow; the parent kills the process somewhere in one of them.
    void park()
    {
        // The round parks a sale of two to four scans, begins another, recalls the park into it,
        // and then finishes or aborts. Any step that fails ends the round, and the main loop
        // simply starts the next one.
        if (!begin())
            return;
        scan(2 + int(m_random.bounded(3)));
        if (!m_finish->btnParkSaleClick())
            return;
        // Must be set before the import below, because the pickParkedSale hook returns this
        // number.
        m_lastPark = ParkNumber();
        // The judge checks only lines that start with "done". This one and the other progress
        // lines show in the report how far the till had come when it was killed.
        say(QStringLiteral("parked ") + m_lastPark);
        if (!begin())
            return;
        m_entry->btnImportParkSaleClick();
        say(QStringLiteral("recalled ") + m_lastPark);
        // About one recalled sale in four is aborted, so that parks which have to return to the
        // list are tested beside those carried by a sale.
        if (m_random.bounded(4) == 0) {
            m_entry->lCanExit = true;
            m_entry->Abort();
            ssl_EndSale();
            say(QStringLiteral("aborted ") + m_lastPark);
            return;
        }
        finish();
    }
    void refund()
    {
        // Sells one to three items as a cash return, and goes through the same tender hook and the
        // same "done sale" line as an ordinary sale.
        if (!begin(TSaleStart::CashReturn))
            return;
        scan(1 + int(m_random.bounded(3)));
        finish();
    }
    void lineVoid()
    {
        if (!begin())
            return;
        // At least three scans, so that the sale still has something to finish after one line is
        // removed.
        scan(3 + int(m_random.bounded(3)));
        const QList<int> ids = lineIds();
        if (!ids.isEmpty() && m_entry->Delete_Line(ids.at(int(m_random.bounded(quint32(ids.size()))))))
            say(QStringLiteral("voided"));
        // Runs whether or not the line was removed, so a refused void still ends in a stored sale.
        finish();
    }
    void payout()
    {
        TDisbursement d;
        QString number, code, reason;
        double available = 0;
        // The amount drawn below is at most 9.99, so a floor of 10 means the payout never asks for
        // more than is available.
        if (!sdb_AvailableCash(available, d.tillRecId, reason) || available < 10) {
            QTextStream(stderr) << "no cash for a payout " << available << ' ' << reason << '\n';
            return;
        }
        if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSDSB"), number))
            return;
        d.docNo = number.trimmed();
        d.payoutCode = QStringLiteral("DEL");
        d.glAcNo = QStringLiteral("4100");
        d.payee = QStringLiteral("KILL TEST");
        // bounded(900) gives 0 to 899, so the amount runs from 1.00 to 9.99. Dividing by 100.0
        // rather than 100 keeps the cents.
        d.amount = 1 + m_random.bounded(900) / 100.0;
        d.vatAmount = sdb_VatOf(d.amount, 15);
        // "done payout" is said only after the store has returned true. A kill between the two
        // leaves a payout stored but not told, which the judge accepts; told but not stored is a
        // fault.
        if (sdb_StoreDisbursement(d, SqlBatch(), code, reason))
            say(QStringLiteral("done payout ") + d.docNo);
        else
            QTextStream(stderr) << "payout refused " << code << ' ' << reason << '\n';
    }
    void pickup()
    {
        TPickupMove move;
        move.amounts[0] = 1 + m_random.bounded(900) / 100.0;
        TPickupOutcome outcome;
        // The line carries no number, so the judge can only count pickups and not look each one
        // up.
        if (spk_StorePickup(move, SqlBatch(), outcome))
            say(QStringLiteral("done pickup"));
    }

private:
    QRandomGenerator m_random;
    // Declared before m_finish so that it is destroyed after it, since m_finish is built on this
    // entry.
    std::unique_ptr<TSalesEntry> m_entry;
    std::unique_ptr<TSaleFinish> m_finish;
    QString m_lastPark;
};

// The reverse of settingsArgs(): both must list the same six fields in the same order, or a child
// connects with the wrong values. Arguments that are absent become empty strings.
TillDbSettings settingsFrom(const QStringList& a, int from)
{
    TillDbSettings s;
    s.Engine = a.value(from);
    s.Database = a.value(from + 1);
    s.Server = a.value(from + 2);
    s.Port = a.value(from + 3);
    s.UserName = a.value(from + 4);
    s.Schema = a.value(from + 5);
    return s;
}
QStringList settingsArgs(const TillDbSettings& s)
{
    return {s.Engine, s.Database, s.Server, s.Port, s.UserName, s.Schema};
}

// --child FLOW SEED FOLDER <database>: sells until killed. --restart FOLDER <database>: starts
// the next sale as a till started afresh does, then ends.
int runChild(const QStringList& a)
{
    // Index 0 is the program name, so the mode is at 1. The database fields start at 3 after
    // --restart FOLDER, and at 5 after --child FLOW SEED FOLDER.
    const bool restart = a.at(1) == QLatin1String("--restart");
    const int base = restart ? 3 : 5;
    const QString folder = a.value(restart ? 2 : 4);
    // The shared state is reset first; the folder, machine name and dialog service set below would
    // be at risk if this came later.
    sfg_ResetGlobals();
    CurrentDocument() = TCurrentDocument{};
    st_InstallSupervisorRecorder();
    sfg_SetProgramFolder(folder);
    Glob().MachineName = QStringLiteral("KILLPC");
    AnswerYes yes;
    sfg_SetDialogService(&yes);
    TtData data(QStringLiteral("killchild"));
    // Exit codes tell the failures apart: 3 for no connection, 4 for no session, 5 for a restart
    // that could not begin a sale, 2 for an unknown flow.
    if (!data.connectWith(settingsFrom(a, base), false)) {
        QTextStream(stderr) << Glob().LastErrorText << '\n';
        return 3;
    }
    sfg_SetTillData(&data);
    // A restart scans nothing, so its seed does not matter and is fixed at 1.
    ChildTill till(restart ? 1 : a.value(3).toUInt());
    if (!till.start())
        return 4;
    if (restart) {
        const bool begun = ssl_BeginSale(TSaleStart::CashSale);
        // The global pointer is cleared before data goes out of scope, so that nothing reaches a
        // closed connection through it.
        sfg_SetTillData(nullptr);
        say(begun ? QStringLiteral("restarted") : QStringLiteral("restart failed"));
        return begun ? 0 : 5;
    }
    const QString flow = a.value(2);
    // The parent starts its delay at this word, so connecting and loading the session are not part
    // of the time in which the kill falls.
    say(QStringLiteral("ready"));
    // Endless on purpose: the normal end is the parent's kill. An unknown flow returns, and the
    // parent then sees a child that ended by itself.
    for (;;) {
        if (flow == QLatin1String("park"))
            till.park();
        else if (flow == QLatin1String("refund"))
            till.refund();
        else if (flow == QLatin1String("void"))
            till.lineVoid();
        else if (flow == QLatin1String("payout"))
            till.payout();
        else if (flow == QLatin1String("pickup"))
            till.pickup();
        else
            return 2;
    }
}

// ---- the judge ----

class Judge {
public:
    // Keeps a reference, so the connection must outlive the judge. One judge serves all rounds of
    // a flow, because its pickup count has to carry over.
    explicit Judge(TtData& data) : m_data(data) {}
    // Filled by the checks and by the parent when a restart fails; the parent empties it before
    // each round. An empty list means the round passed.
    QStringList faults;

    // Returns only the first column, as text. Checks that need more columns join them with '|' in
    // the SQL and split them again, which also keeps them within one read.
    QStringList rows(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        TillQuery q(sql, values, m_data);
        QStringList r;
        if (!q.open()) {
            // A failed read is a fault in itself. Without it the empty result would count as 0 and
            // could pass a comparison with another 0.
            faults << QStringLiteral("cannot read: ") + sql + QStringLiteral(": ") + q.error();
            return r;
        }
        while (q.next())
            r << q.value(0).toString();
        return r;
    }
    // Gives 0 when there is no row or the text is not a number.
    double number(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        return rows(sql, values).value(0).toDouble();
    }
    void expect(bool holds, const QString& fault)
    {
        if (!holds)
            faults << fault;
    }
    // Amounts pass through text and floating point, so they are compared to within half a cent:
    // 12.30 and 12.304 agree, 12.30 and 12.31 do not.
    static bool cents(double a, double b) { return qAbs(a - b) < 0.005; }

    // What the killed till left in its working tables: a header that agrees with its lines.
    // One statement reads both: on PostgreSQL the killed till's session may still commit its
    // last unit of work after the kill, and two reads could see either side of that commit.
    void workingHeader()
    {
        for (const QString& row : rows(QStringLiteral(
                 "SELECT h.DocNo || '|' || CAST(h.DetailLines AS VARCHAR(10)) || '|' || CAST(h.TotalIncl AS "
                 "VARCHAR(30)) || '|' || (SELECT CAST(COUNT(*) AS VARCHAR(10)) || '|' || "
                 "CAST(COALESCE(SUM(d.LineTotalIncl), 0) AS VARCHAR(30)) FROM TempDetails d WHERE d.DocNo = h.DocNo "
                 "AND d.StockType <> 'H') FROM TempHeader h"))) {
            // The parts are document number, line count, total, then counted lines and their sum.
            // "A1|3|45.00|3|45.00" agrees, while "A1|3|45.00|2|30.00" is a fault. Lines of stock
            // type 'H' are in neither the count nor the sum.
            const QStringList f = row.split(QLatin1Char('|'));
            if (f.value(3).toInt() == 0)
                continue; // a header the first line's commit has not reached yet holds nothing to agree with
            expect(f.value(1).toInt() == f.value(3).toInt() && cents(f.value(2).toDouble(), f.value(4).toDouble()),
                   QStringLiteral("working header %1 says %2 lines / %3 over %4 lines / %5")
                       .arg(f.value(0), f.value(1), f.value(2), f.value(3), f.value(4)));
        }
    }

    // told holds the lines of this round's child only, but the tables keep the rows of earlier
    // rounds, so most checks go over everything stored so far.
    void stored(const QStringList& told, bool sqlite)
    {
        if (sqlite)
            expect(rows(QStringLiteral("PRAGMA integrity_check")).value(0) == QLatin1String("ok"),
                   QStringLiteral("integrity check failed"));
        // Documents whole, numbers once.
        for (const QString& d :
             rows(QStringLiteral("SELECT TxTp || '|' || DocNo || '|' || CAST(DetailLines AS VARCHAR(10)) || '|' || "
                                 "CAST(TotalIncl AS VARCHAR(30)) FROM DOCHeader"))) {
            // The parts are type, number, line count and total; the total is f.value(3).
            const QStringList f = d.split(QLatin1Char('|'));
            const QStringList l =
                rows(QStringLiteral(
                         "SELECT CAST(COUNT(*) AS VARCHAR(10)) || '|' || CAST(COALESCE(SUM(LineTotalIncl), 0) "
                         "AS VARCHAR(30)) FROM DOCDetails WHERE TxTp = ? AND DocNo = ?"),
                     {f.value(0), f.value(1)})
                    .value(0)
                    .split(QLatin1Char('|'));
            // (DetailLines is the header's own count, not the rows': the totals say whether the lines are all there.)
            expect(l.value(0).toInt() > 0 && cents(l.value(1).toDouble(), f.value(3).toDouble()),
                   QStringLiteral("document %1 %2 is not whole: %3 lines / %4 stored for %5")
                       .arg(f.value(0), f.value(1), l.value(0), l.value(1), f.value(3)));
            // ABS is there for returns, whose amounts may be negative, and keeps cash and card
            // amounts of opposite sign from cancelling out to 0.
            expect(number(QStringLiteral(
                              "SELECT ABS(Cash) + ABS(CreditCards) FROM DOCHeader WHERE TxTp = ? AND DocNo = ?"),
                          {f.value(0), f.value(1)}) > 0,
                   QStringLiteral("document %1 %2 has no tender").arg(f.value(0), f.value(1)));
        }
        // A number may be used again under another type, so the grouping is by both.
        for (const char* table : {"DOCHeader", "POSPayOuts"})
            for (const QString& twice :
                 rows(QStringLiteral("SELECT TxTp || ' ' || DocNo FROM %1 GROUP BY TxTp, DocNo HAVING COUNT(*) > 1")
                          .arg(QLatin1String(table))))
                faults << QStringLiteral("%1 number %2 stored twice").arg(QLatin1String(table), twice);
        // Every operation the till said was done is stored.
        int pickups = 0;
        for (const QString& line : told) {
            // "done sale POSCSH 123" splits into four words with the type at 2 and the number at
            // 3; a payout has its number at 2. Neither may contain a space.
            const QStringList w = line.split(QLatin1Char(' '));
            if (line.startsWith(QLatin1String("done sale ")))
                expect(number(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = ? AND DocNo = ?"),
                              {w.value(2), w.value(3)}) == 1,
                       QStringLiteral("sale %1 %2 was told done and is not stored").arg(w.value(2), w.value(3)));
            else if (line.startsWith(QLatin1String("done payout ")))
                expect(number(QStringLiteral("SELECT COUNT(*) FROM POSPayOuts WHERE TxTp = 'POSDBP' AND DocNo = ?"),
                              {w.value(2)}) == 1,
                       QStringLiteral("payout %1 was told done and is not stored").arg(w.value(2)));
            else if (line == QLatin1String("done pickup"))
                ++pickups;
        }
        // The table keeps the pickups of all rounds, so the told ones are added up as well: 4 in
        // one round and 3 in the next need at least 7 rows. More is allowed, since a pickup can be
        // stored just before the kill stops its line.
        m_pickupsTold += pickups;
        expect(number(QStringLiteral("SELECT COUNT(*) FROM POSTillPickUps")) >= m_pickupsTold,
               QStringLiteral("%1 pickups were told done, fewer are stored").arg(m_pickupsTold));
        // The till's row and the cash-up's running totals against the stored rows.
        const QString till = QStringLiteral(" WHERE CO = '01' AND Branch = '001' AND TillNo = '01'");
        // The till's row holds totals for its current cash-up, so only payouts and pickups with
        // this number are summed against it.
        const int cashup = int(number(QStringLiteral("SELECT CashupNo FROM POSTillMaster") + till));
        const double payouts = number(QStringLiteral("SELECT COALESCE(SUM(Amount), 0) FROM POSPayOuts") + till +
                                          QStringLiteral(" AND TxTp = 'POSDBP' AND CashupNo = ?"),
                                      {cashup});
        expect(cents(number(QStringLiteral("SELECT Payouts FROM POSTillMaster") + till), payouts),
               QStringLiteral("the till's payouts are not its stored payouts (%1)").arg(payouts));
        // The flow fills one amount only, but all ten tender columns are added so that an amount
        // stored in another column still counts.
        const double picked = number(
            QStringLiteral(
                "SELECT COALESCE(SUM(Cash + Cheques + CreditCards + Vouchers + Transfers + Wallets + TenderAmount1 + "
                "TenderAmount2 + TenderAmount3 + TenderAmount4), 0) FROM POSTillPickUps") +
                till + QStringLiteral(" AND CashupNo = ?"),
            {cashup});
        expect(cents(number(QStringLiteral("SELECT Pickups FROM POSTillMaster") + till), picked),
               QStringLiteral("the till's pickups are not its stored pickups (%1)").arg(picked));
        // Goes by the types that have stored documents and compares the number of documents with
        // the sum of Docs in the cash-up totals. Both are whole numbers, so plain equality is
        // enough.
        for (const QString& t : rows(QStringLiteral("SELECT DISTINCT TxTp FROM DOCHeader"))) {
            const double docs = number(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = ?"), {t});
            const double counted =
                number(QStringLiteral("SELECT COALESCE(SUM(Docs), 0) FROM POSCashupTotals WHERE TxTp = ?"), {t});
            expect(docs == counted,
                   QStringLiteral("the cash-up counts %1 %2 documents, %3 are stored").arg(counted).arg(t).arg(docs));
        }
        // A park is listed to be recalled, whole, or carried by exactly one stored document.
        for (const QString& p : rows(QStringLiteral("SELECT DocNo FROM POSParkHeader"))) {
            // Listed means status 'A' and not held by a claim; kParkClaimHeld is the SQL condition
            // for a held claim.
            const bool listed =
                number(QStringLiteral("SELECT COUNT(*) FROM POSParkHeader WHERE DocNo = ? AND Status = 'A' AND NOT ") +
                           kParkClaimHeld,
                       {p}) > 0;
            // DISTINCT because a recalled park puts several lines into one document, and those
            // must count as one.
            const double carried = number(
                QStringLiteral("SELECT COUNT(DISTINCT TxTp || DocNo) FROM DOCDetails WHERE ImportTxTp = 'POSPRK' "
                               "AND ImportDocNo = ?"),
                {p});
            // At least one line is demanded because a park without lines sums to 0, which would
            // agree with a header total of 0.
            const bool whole =
                number(QStringLiteral("SELECT COUNT(*) FROM POSParkDetails WHERE DocNo = ?"), {p}) > 0 &&
                cents(
                    number(QStringLiteral("SELECT COALESCE(SUM(LineTotalIncl), 0) FROM POSParkDetails WHERE DocNo = ?"),
                           {p}),
                    number(QStringLiteral("SELECT TotalIncl FROM POSParkHeader WHERE DocNo = ?"), {p}));
            // A listed park that is also carried by a document could be sold twice. An unlisted
            // one with no document has been lost, and with two it has been sold twice.
            if (listed)
                expect(carried == 0 && whole, QStringLiteral("park %1 is listed and carried by %2 stored documents%3")
                                                  .arg(p)
                                                  .arg(carried)
                                                  .arg(whole ? QString() : QStringLiteral(", not whole")));
            else
                expect(carried == 1,
                       QStringLiteral("park %1 is not listed and carried by %2 stored documents (%3)")
                           .arg(p)
                           .arg(carried)
                           .arg(rows(QStringLiteral("SELECT Status || '/' || COALESCE(ClaimTill, '') || '/' || "
                                                    "COALESCE(ClaimDocNo, '') FROM POSParkHeader WHERE DocNo = ?"),
                                     {p})
                                    .value(0)));
        }
    }

private:
    TtData& m_data;
    int m_pickupsTold = 0;
};

// ---- the parent ----

struct Options {
    int rounds = 3;
    quint32 seed = 0;
    QStringList flows{QStringLiteral("park"), QStringLiteral("refund"), QStringLiteral("void"),
                      QStringLiteral("payout"), QStringLiteral("pickup")};
    // An upper bound that is not itself reached: 600 gives delays of 0 to 599 ms. The option is
    // held at 1 or more so that there is a range to draw from.
    int maxDelayMs = 600;
    bool postgres = false;
};

// Each variable that is not set falls back to the default beside it. The schema is left empty for
// runFlow() to fill in.
TillDbSettings postgresSettings()
{
    TillDbSettings s;
    s.Engine = QStringLiteral("PostgreSQL");
    s.Server = qEnvironmentVariable("TILL_TEST_PG_HOST", QStringLiteral("127.0.0.1"));
    s.Port = qEnvironmentVariable("TILL_TEST_PG_PORT", QStringLiteral("5432"));
    s.UserName = qEnvironmentVariable("TILL_TEST_PG_USER", QStringLiteral("postgres"));
    s.Database = qEnvironmentVariable("TILL_TEST_PG_DB", QStringLiteral("till_test"));
    return s;
}

// A schema of its own on the server (created, or dropped with everything in it).
bool postgresSchema(const TillDbSettings& s, const QString& schema, bool create, QString& error)
{
    // Qt keeps connections by name, so this one gets its own and does not replace another that is
    // open.
    const QString name = QStringLiteral("killadmin-") + schema;
    bool ok = false;
    {
        // The inner block is needed: db and the query must be gone before removeDatabase(), which
        // otherwise warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(s.Server);
        db.setPort(s.Port.toInt());
        db.setUserName(s.UserName);
        db.setDatabaseName(s.Database);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SET client_min_messages TO WARNING")); // the drop's list of what it took
            // The name is ours, made of letters and digits only.
            ok = q.exec(create ? QStringLiteral("CREATE SCHEMA ") + schema
                               : QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
            if (!ok)
                error = q.lastError().text();
        } else {
            error = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Prepares one database and runs its rounds, returning 0 when all passed and 1 otherwise. Each
// round takes two numbers from the shared generator, so a seed replays the same run only with the
// same flows, rounds and maximum delay.
int runFlow(const Options& o, const QString& flow, QRandomGenerator& random)
{
    QTemporaryDir folder;
    TillDbSettings s;
    QString schema;
    QString error;
    if (o.postgres) {
        s = postgresSettings();
        // Process id and flow together keep runs apart: process 4711 uses kill4711park for its
        // park flow.
        schema = QStringLiteral("kill%1%2").arg(QCoreApplication::applicationPid()).arg(flow);
        // Clears a schema that an earlier process with the same id may have left. Its result is
        // not looked at, since the create that follows reports what matters.
        postgresSchema(s, schema, false, error);
        if (!postgresSchema(s, schema, true, error)) {
            say(QStringLiteral("%1: no schema on the server: %2").arg(flow, error));
            return 1;
        }
        s.Schema = schema;
    } else {
        s.Engine = QStringLiteral("SQLite");
        s.Database = folder.filePath(QStringLiteral("till.db"));
        QFile file(s.Database);
        // Makes the file in advance so that only the owner can read and write it; SQLite takes an
        // empty file as a new database. The QFile closes at the end of this block, before the
        // judge connects.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            say(QStringLiteral("%1: cannot make %2").arg(flow, s.Database));
            return 1;
        }
    }
    sfg_SetProgramFolder(folder.path());
    int failed = 0;
    {
        TtData data(QStringLiteral("judge"));
        // The order is fixed: the tables are created with the connection, then filled with demo
        // data, then the till is opened for today. The first failure stops the rest.
        if (!data.connectWith(s, false, TtData::TillTables::Create) || !demo::createTillDatabase(data, true, &error) ||
            !demo::openDemoTillForToday(data, &error)) {
            say(QStringLiteral("%1: no database: %2 %3").arg(flow, error, Glob().LastErrorText));
            return 1;
        }
        // A float for the payouts to take from.
        SqlBatch float_;
        // With payouts of at most 9.99 each, 900000 would take over 90000 of them to use up.
        float_.add(QStringLiteral("UPDATE POSTillMaster SET OpenFloat = ? WHERE CO = ? AND Branch = ? AND TillNo = ?"),
                   {900000.0, demo::kCompany, demo::kBranch, demo::kTill});
        if (!data.til_ExecSQL(float_, false)) {
            say(QStringLiteral("%1: no float: %2").arg(flow, Glob().LastErrorText));
            return 1;
        }
        Judge judge(data);
        // The children are this same program, started with --child or --restart, so they run
        // exactly the code that was built with the judge.
        const QString program = QCoreApplication::applicationFilePath();
        // Stops after the first failed round, so that the database still shows the state in which
        // the fault was found.
        for (int round = 0; round < o.rounds && failed == 0; ++round) {
            // The seed is drawn before the delay; changing this order would change what an
            // existing seed replays.
            const quint32 childSeed = random.generate();
            const int delay = int(random.bounded(quint32(o.maxDelayMs)));
            QProcess child;
            // Standard output carries the lines the judge relies on, so the diagnostics on
            // standard error must not be mixed into it.
            child.setProcessChannelMode(QProcess::SeparateChannels);
            child.start(program,
                        QStringList{QStringLiteral("--child"), flow, QString::number(childSeed), folder.path()} +
                            settingsArgs(s));
            QByteArray said;
            QElapsedTimer waited;
            waited.start();
            // The output can arrive in pieces, so it is collected and the whole is searched. A
            // child that ends early, or takes more than 30 seconds, ends the wait.
            while (!said.contains("ready\n") && child.state() != QProcess::NotRunning && waited.elapsed() < 30000) {
                child.waitForReadyRead(50);
                said += child.readAllStandardOutput();
            }
            if (!said.contains("ready\n")) {
                say(QStringLiteral("%1 round %2: the till did not start: %3 %4")
                        .arg(flow)
                        .arg(round)
                        .arg(QString::fromUtf8(said), QString::fromUtf8(child.readAllStandardError())));
                return 1;
            }
            QElapsedTimer selling;
            selling.start();
            while (selling.elapsed() < delay && child.state() != QProcess::NotRunning) {
                // Short waits of at most 10 ms keep the kill close to the chosen moment. The lower
                // limit of 1 matters: the delay can run out between the loop's test and this call,
                // and a wait of -1 would have no time limit.
                child.waitForReadyRead(qMax<qint64>(1, qMin<qint64>(10, delay - selling.elapsed())));
                said += child.readAllStandardOutput();
            }
            // Has to be read before the kill, after which a child that stopped by itself looks the
            // same as one that was killed.
            const bool running = child.state() != QProcess::NotRunning;
            child.kill(); // SIGKILL
            child.waitForFinished(10000);
            // Fetches what the child had flushed in its last moments. A "done" line missed here
            // would be an operation that goes unchecked.
            said += child.readAllStandardOutput();
            const QString errors = QString::fromUtf8(child.readAllStandardError());
            if (!running) {
                say(QStringLiteral("%1 round %2: the till ended before it was killed: %3")
                        .arg(flow)
                        .arg(round)
                        .arg(errors));
                return 1;
            }
            const QStringList told = QString::fromUtf8(said).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // What each round's till said, kept beside the database for a failure's reading.
            QFile story(folder.filePath(QStringLiteral("rounds.txt")));
            if (story.open(QIODevice::Append | QIODevice::Text))
                story.write(QStringLiteral("round %1 (%2 ms):\n  %3\n  %4\n")
                                .arg(round)
                                .arg(delay)
                                .arg(told.join(QStringLiteral("\n  ")), errors.simplified().left(2000))
                                .toUtf8());
            // Only the faults are cleared; the judge's pickup count goes on from the earlier
            // rounds.
            judge.faults.clear();
            // Comes before the restart because it judges the working tables as the kill left them,
            // and the restart begins a new sale there.
            judge.workingHeader();
            QProcess restart;
            restart.start(program, QStringList{QStringLiteral("--restart"), folder.path()} + settingsArgs(s));
            // The restart exits with 0 only when the next sale could begin, so a till left unable
            // to sell after the kill is a fault here.
            if (!restart.waitForFinished(30000) || restart.exitCode() != 0)
                judge.faults << QStringLiteral("the restart failed: ") +
                                    QString::fromUtf8(restart.readAll() + restart.readAllStandardError());
            // Comes after the restart, so what is judged includes whatever the next sale's start
            // did about the interrupted one.
            judge.stored(told, !o.postgres);
            say(QStringLiteral("%1 round %2: killed after %3 ms at \"%4\": %5")
                    .arg(flow)
                    .arg(round)
                    .arg(delay)
                    .arg(told.value(told.size() - 1))
                    .arg(judge.faults.isEmpty() ? QStringLiteral("ok") : judge.faults.join(QStringLiteral("; "))));
            // Not a fault, as a short delay may end before the first operation is complete. The
            // child's messages are shown in case it was refusing every operation, which would
            // leave the round testing little.
            if (!QString::fromUtf8(said).contains(QLatin1String("done ")) && !errors.isEmpty())
                say(QStringLiteral("  nothing was done; the till said: ") + errors.left(600).simplified());
            if (!judge.faults.isEmpty()) {
                failed = 1;
                QTextStream(stderr) << errors;
            }
        }
    }
    // A failed flow's database stays to be read.
    if (failed) {
        // QTemporaryDir would delete the folder on return. With PostgreSQL the schema is simply
        // not dropped.
        folder.setAutoRemove(false);
        say(QStringLiteral("%1: the database is kept: %2")
                .arg(flow, o.postgres ? QStringLiteral("schema ") + schema : s.Database));
    } else if (o.postgres) {
        // The judge's own connection closed with the block above, so it no longer holds anything
        // in the schema that is dropped here.
        postgresSchema(s, schema, false, error);
    }
    return failed;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    // Tested before the options, because the child and restart arguments are positional and the
    // loop below would answer them with the usage text.
    if (a.size() > 1 && (a.at(1) == QLatin1String("--child") || a.at(1) == QLatin1String("--restart")))
        return runChild(a);

    Options o;
    // Only the default; --seed replaces it.
    o.seed = QRandomGenerator::system()->generate();
    // The environment chooses the engine first, and --engine, read later, overrides it.
    o.postgres =
        qEnvironmentVariable("TILL_TEST_ENGINE").compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0;
    for (int i = 1; i < a.size(); ++i) {
        const QString k = a.at(i);
        // Every option takes a value. For one at the very end this is an empty string, which the
        // numeric options read as 0.
        const QString v = a.value(i + 1);
        if (k == QLatin1String("--rounds"))
            o.rounds = v.toInt();
        else if (k == QLatin1String("--seed"))
            o.seed = v.toUInt();
        else if (k == QLatin1String("--flows"))
            o.flows = v.split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (k == QLatin1String("--max-delay"))
            o.maxDelayMs = qMax(1, v.toInt());
        else if (k == QLatin1String("--engine"))
            o.postgres = v.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0;
        else {
            say(QStringLiteral("usage: till_killtest [--rounds N] [--seed S] [--flows park,refund,void,payout,pickup] "
                               "[--max-delay MS] [--engine SQLite|PostgreSQL]"));
            return 2;
        }
        // Steps over the value just used, so the loop moves by two arguments in all.
        ++i;
    }
    say(QStringLiteral("seed %1 (--seed %1 replays it), %2 rounds a flow on %3")
            .arg(o.seed)
            .arg(o.rounds)
            .arg(o.postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite")));
    QRandomGenerator random(o.seed);
    int failed = 0;
    // A failed flow does not stop the others, and since each returns 0 or 1 the sum is the number
    // of failed flows.
    for (const QString& flow : o.flows)
        failed += runFlow(o, flow, random);
    say(failed == 0 ? QStringLiteral("all rounds ok")
                    : QStringLiteral("%1 flows failed; seed %2").arg(failed).arg(o.seed));
    return failed == 0 ? 0 : 1;
}
