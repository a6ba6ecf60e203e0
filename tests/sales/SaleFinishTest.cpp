/*
 * Runs sales through the completion unit against a real till database and checks what is stored,
 * printed and shown, above all when something fails on the way. A test scans lines into the
 * working tables, sets cash, tenderAnswer or duringTender, and calls finish(), whose completion
 * comes back to the fixture for the tender. One commit then moves the sale from the working to the
 * document tables, and the slip is printed after it. The later fixtures add loyalty, credit
 * limits, fabric weighing and commits whose outcome is unknown. Hooks and handlers are global, so
 * each fixture that installs them removes them in TearDown.
 */
#include "sales/SalesTestEnv.h"

#include "../weighing/FakeScale.h"

#include "core/DocNumbers.h"
#include "core/StatementTap.h"
#include "core/SvrTrig.h"
#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "print/SysPrintControl.h"
#include "print/SysSlip.h"
#include "sales/SaleFinish.h"
#include "sales/screens/WQM011T.h"
#include "sales/UnsettledSale.h"
#include "support/CommitCuttingProxy.h"
#include "support/FailingDiskVfs.h"
#include "support/CapturePrinter.h"
#include "support/EscPosReader.h"
#include "support/RecordedUnits.h"
#include "support/RefusedWrites.h"
#include "support/SerialPair.h"
#include "tender/Tender.h"
#include "tender/TenderDispatch.h"
#include "cashoffice/CashupTotals.h"
#include "weighing/screens/WQM054TA.h"
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QPushButton>
#include <QTableWidget>
#include <QSerialPort>
#include <chrono>
#include <optional>
#include <thread>

using namespace till;
using namespace till::test;

namespace {

// A loyalty card the capture screen authenticates, or a capture the cashier cancels.
class MemberCapture : public TTenderLoyaltyScreens {
public:
    bool cancel = false;
    // Counts the showings, so a test can tell the capture at the start of a cash sale from the one
    // behind the button.
    int shown = 0;
    TWalletAnswer OpenWalletPayment(const QString&, const QString&, double) override { return {}; }
    TRedeemAnswer RedeemVouchers(double, double, double) override { return {}; }
    // An empty answer means that nothing was saved. The test of the refused save relies on this
    // default, and the test of a save overrides it.
    TSaveChangeAnswer SaveYourChange(double, double) override { return {}; }
    TPayloadAnswer ReverseRedemption(const TRedeemReversalRequest&) override { return {}; }
    bool AuthenticateMember() override
    {
        ++shown;
        // Returns before any loyalty field is touched, which is what a cancelled capture has to
        // look like to the completion.
        if (cancel)
            return false;
        TDocLoyaltyGroup& l = CurrentDocument().Loyalty;
        l.CardholderNumber() = QStringLiteral("6001000012345");
        l.CardholderName() = QStringLiteral("Thandi M");
        l.POSSlipMessage() = QStringLiteral("Welcome back Thandi");
        l.PartnerNumber() = QStringLiteral("P77");
        return true;
    }
};

// A cash sale on the demo till finished through the completion unit, with the tender answered
// by the tender unit itself (cash typed, ACCEPT) and the slip going to a printer on 127.0.0.1.
class SaleFinish : public SalesTest {
protected:
    void SetUp() override
    {
        SalesTest::SetUp();
        ASSERT_TRUE(printer.isListening());
        // Read from the running printer, so it can be set only after the check above has shown
        // that it is listening.
        Glob().SessionPrinter = printer.destination();
        Glob().SaleSlipForm = QStringLiteral("SLIP1");
        // A cash sale is refused with 002T-035 while this is 0, so the fixture gives the session a
        // cash-up number.
        Glob().SessionCashupNo = 7;
        userParam(20, "Y");
        TSaleFinishHooks hooks;
        // The completion calls the fixture for its tender, which lets a test look at or change the
        // sale at that very moment.
        hooks.runTender = [this] { return tender(); };
        ssl_SetSaleFinishHooks(hooks);
    }
    void TearDown() override
    {
        // The hook holds this fixture, so it goes first. The loyalty pointer leads to an object
        // owned by the test, and m_finish works on the entry object of the base fixture; both are
        // let go before the base is taken down.
        ssl_SetSaleFinishHooks({});
        tender_SetLoyaltyScreens(nullptr);
        m_finish.reset();
        SalesTest::TearDown();
    }

    // The tender: `cash` typed (or the scripted answer), then ACCEPT.
    TTenderOutcome tender()
    {
        // Counted before anything else, so cancelled and scripted tenders count too. duringTender
        // runs next, while the sale is still in its working tables and before a TTender exists, so
        // what it writes is there for either way of answering.
        ++tenders;
        if (duringTender)
            duringTender();
        // A scripted answer skips the tender unit altogether. No payment is made then, so a test
        // that answers OK has to put the payment row and the header figures in place itself,
        // through duringTender.
        if (!tenderAnswer.isEmpty())
            return {tenderAnswer, false};
        TTender t;
        t.show();
        t.setAmount(TenderField::Cash, cash);
        t.leaveField(TenderField::Cash, true);
        t.accept();
        return {t.xReturn, t.xParkSale};
    }
    TSaleFinish& finish()
    {
        // Made on first use and then kept. A hook such as progressed, the pole timers and the
        // state of a refused completion therefore last from one call to the next within a test.
        if (!m_finish)
            m_finish = std::make_unique<TSaleFinish>(entry());
        return *m_finish;
    }
    int n(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        // No row gives 0, because the missing text converts to 0. A wrong WHERE clause therefore
        // looks like a count of none.
        return column(sql, values).value(0).toInt();
    }
    QSqlRecord record(const QString& sql)
    {
        TillQuery q(sql, {});
        EXPECT_TRUE(q.open()) << q.error().toStdString();
        // Without a row the record is empty and its values read as 0, so tests compare it with a
        // figure other than 0 or check the row count as well.
        return q.next() ? q.record() : QSqlRecord();
    }
    QSqlRecord tillTotals() { return record(QStringLiteral("SELECT Cash, CreditCards, Vouchers FROM POSTillMaster")); }
    int triggers(const char* txTp)
    {
        return n(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = ?"), {QString::fromLatin1(txTp)});
    }
    QStringList printedText()
    {
        // Joins the lines of all jobs in the order they arrived. The drawer kick and the slip can
        // come as different jobs, so a test looks for a text and not for a job number.
        QStringList lines;
        for (const QByteArray& job : printer.jobs())
            lines << sfgt_ReadEscPos(job).lines();
        return lines;
    }

    // Whether the printer has received the text (slips arrive on their own connections).
    bool printed(const QString& text, int timeoutMs = kEventWaitMs)
    {
        // Looks every 20 ms and returns as soon as the text is there. It is meant for text that is
        // expected: a text that never comes costs the full time limit, so tests for a missing slip
        // wait for settledJobs and look once.
        QElapsedTimer t;
        t.start();
        while (!printedText().join(QLatin1Char('\n')).contains(text)) {
            if (t.elapsed() > timeoutMs)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    CapturePrinter printer;
    // Covers the small sales of most tests: 50 against 11.50 for milk or 34.50 with bread. Tests
    // about change or an exact tender set their own amount.
    double cash = 50;
    // Empty means that the real tender unit takes cash. Any other text is returned as the tender's
    // result.
    QString tenderAnswer;
    int tenders = 0;
    std::function<void()> duringTender;

private:
    std::unique_ptr<TSaleFinish> m_finish;
};

// The per-customer loads kept between sales store what loads made for every sale stored:
// the same scripted sales (variant tiers, a combo, a contract price, a customer change and a
// download between two sales), once with the loads kept and once with each load made afresh,
// give the same rows, column by column, but their numbers and times.
class KeptLoadsStore : public SaleFinish {
protected:
    static void everyLoadAfresh()
    {
        // A write that changes nothing still moves the loads' counter.
        SqlBatch batch;
        batch.add(SqlStatement(QStringLiteral("UPDATE STKComboHdr SET Description = Description")));
        ASSERT_TRUE(tData().til_ExecSQL(batch, false));
    }
    static void download(double tierIncl)
    {
        SqlBatch batch;
        // Goes through the till's own data object, so this write counts as one the loads have to
        // notice. Excl follows from Incl at 15 % VAT: 149.99 / 1.15 = 130.43.
        batch.add(QStringLiteral("UPDATE STKVarPromDet SET Incl = ?, Excl = ? WHERE VarPromNo = 1 AND FromQty = 3"),
                  {tierIncl, sfg_RoundValue(2, tierIncl / 1.15)});
        ASSERT_TRUE(tData().til_ExecSQL(batch, false));
    }
    // The sales of the script, completed one after another on the one screen (each completion
    // sets up the next sale).
    void sell(bool afresh)
    {
        // The loads are made stale before the completion, not after it, because the completion
        // itself sets up and loads the next sale.
        auto complete = [&] {
            if (afresh)
                everyLoadAfresh();
            finish().btnCompleteSaleClick();
        };
        if (afresh)
            everyLoadAfresh();
        // The screen is started once. The second run carries on with the sale that the last
        // completion of the first run set up, which is how it comes to begin on kept loads.
        if (!started) {
            startSale();
            started = true;
        }
        for (const char* code : {"6001234000141", "6001234000158", "6001234000165", "MILK2L", "BREADW", "MILK2L"})
            scan(QString::fromLatin1(code));
        // Applied before the next sale is set up: that sale is priced by it.
        download(149.99);
        complete();
        for (const char* code : {"6001234000141", "6001234000158", "6001234000165", "6001234000165"})
            scan(QString::fromLatin1(code));
        complete();
        if (afresh)
            everyLoadAfresh();
        header().Account = QStringLiteral("SCHOOL1");
        // Sets the sale up again for the new account, so its lines are priced by that customer's
        // contract and promotions.
        entry().InitialiseSale();
        for (const char* code : {"6001234000172", "6001234000189", "6001234000172", "MILK2L"})
            scan(QString::fromLatin1(code));
        // Puts the tier back to the price that the next run's opening sale will meet. Both runs
        // have to begin at the same tier price, or their rows could not agree.
        download(159.99);
        complete();
    }
    bool started = false;
    // The stored rows after `recId` of each document table, without their numbers and times.
    QStringList storedAfter(qint64 headerRecId, qint64 lineRecId, qint64 paymentRecId)
    {
        QStringList out;
        const std::pair<const char*, qint64> tables[] = {
            {"DOCHeader", headerRecId}, {"DOCDetails", lineRecId}, {"DOCPayments", paymentRecId}};
        for (const auto& [table, after] : tables) {
            TillQuery q(QStringLiteral("SELECT * FROM %1 WHERE RecID > ? ORDER BY RecID").arg(QLatin1String(table)),
                        {after});
            EXPECT_TRUE(q.open()) << q.error().toStdString();
            while (q.next()) {
                const QSqlRecord r = q.record();
                QStringList values;
                for (int i = 0; i < r.count(); ++i) {
                    const QString name = r.fieldName(i);
                    // Two sales differ in these columns by their nature. All the others are
                    // compared as name=value, so a column added to the tables later is covered
                    // without a change here.
                    if (name.compare(QLatin1String("RecID"), Qt::CaseInsensitive) == 0 ||
                        name.contains(QLatin1String("DocNo"), Qt::CaseInsensitive) ||
                        name.contains(QLatin1String("Time"), Qt::CaseInsensitive) ||
                        name.startsWith(QLatin1String("DTO"), Qt::CaseInsensitive))
                        continue;
                    values << name + QLatin1Char('=') + r.value(i).toString();
                }
                out << QLatin1String(table) + QLatin1Char(' ') + values.join(QLatin1Char('|'));
            }
        }
        return out;
    }
    qint64 highest(const char* table)
    {
        // An empty table gives 0, and every record number above 0 then counts as new.
        return column(QStringLiteral("SELECT COALESCE(MAX(RecID), 0) FROM %1").arg(QLatin1String(table)))
            .value(0)
            .toLongLong();
    }
};

TEST_F(KeptLoadsStore, TheSameRowsAsLoadsMadeForEverySale)
{
    // Must cover the dearest sale of the script, because the same cash is tendered for all of
    // them.
    cash = 2000;
    // Afresh first: the kept run then starts from loads the last completion made.
    sell(true);
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 3) << errorCodes().join(QLatin1Char(',')).toStdString();
    const QStringList afresh = storedAfter(0, 0, 0);
    // Marks the end of the first run's rows, so the second reading holds the rows of the kept run
    // alone.
    const qint64 headers = highest("DOCHeader"), lines = highest("DOCDetails"), payments = highest("DOCPayments");
    sell(false);
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 6) << errorCodes().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(storedAfter(headers, lines, payments), afresh);
    // The script did meet the promotions it is about.
    EXPECT_GT(n(QStringLiteral("SELECT COUNT(*) FROM DOCDetails WHERE PromotionCode = 'VARPR' AND Price = 149.99")), 0);
    EXPECT_GT(n(QStringLiteral("SELECT COUNT(*) FROM DOCDetails WHERE PromotionCode = 'VARPR' AND Price = 159.99")), 0);
    EXPECT_TRUE(errorCodes().isEmpty()) << errorCodes().join(QLatin1Char(',')).toStdString();
}

TEST_F(SaleFinish, ACashSaleIsStoredWithItsTotalsAndTriggerAndTheScreenStartsTheNextSale)
{
    startSale();
    scan(QStringLiteral("MILK"));
    scan(QStringLiteral("BREAD"));
    // Noted before the completion, since the screen has moved on to a new working number by the
    // time the call returns.
    const QString tempDocNo = CurrentDocument().Header.TempDocNo;
    const double tillCashBefore = tillTotals().value(QStringLiteral("Cash")).toDouble();
    finish().btnCompleteSaleClick();

    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << errorCodes().join(QLatin1Char(',')).toStdString();
    const QString docNo = column(QStringLiteral("SELECT DocNo FROM DOCHeader")).value(0);
    EXPECT_EQ(Glob().LastDocNo, docNo);
    EXPECT_EQ(Glob().LastDocTxTp, QStringLiteral("POSCSH"));
    EXPECT_EQ(column(QStringLiteral("SELECT StockCode FROM DOCDetails ORDER BY LineNo")),
              (QStringList{QStringLiteral("MILK"), QStringLiteral("BREAD")}));
    // The drawer gains the price of the sale and not the note: 11.50 + 23.00 = 34.50, although 50
    // was tendered and 15.50 handed back.
    EXPECT_NEAR(tillTotals().value(QStringLiteral("Cash")).toDouble() - tillCashBefore, 34.50, 0.001);
    EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = 'POSCSH' AND DocNo = ?"), {docNo}), 1);
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 0);
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
    EXPECT_TRUE(errorCodes().isEmpty()) << errorCodes().join(QLatin1Char(',')).toStdString();

    // The next customer: a new working number, an empty grid, the default cash customer.
    EXPECT_NE(CurrentDocument().Header.TempDocNo, tempDocNo);
    EXPECT_FALSE(CurrentDocument().Header.TempDocNo.isEmpty());
    EXPECT_EQ(CurrentDocument().Header.TxTp, QStringLiteral("POSCSH"));
    EXPECT_TRUE(view().Rows.isEmpty());
    EXPECT_FALSE(view().CloseRequested);
    EXPECT_TRUE(view().fn(SaleFn::Abort).enabled);

    // The slip reached the printer after the commit.
    EXPECT_TRUE(printed(docNo)) << printedText().join(QLatin1Char('\n')).toStdString();
}

// What the sales screen shows of the open document: the total's caption and value, the item
// and line counts, the totals page's sub-total, the line panel's description and the rows.
QString figures(const TSalesView& v)
{
    // One string holds all the figures, so one comparison checks them together and a mismatch
    // prints the whole picture.
    return QStringList{v.TotalCaption + QLatin1Char(' ') + v.TotalValue.trimmed(),
                       v.ItemsText,
                       v.LinesText,
                       v.SubTotal,
                       QLatin1Char('[') + v.Description + QLatin1Char(']'),
                       QString::number(v.Rows.size())}
        .join(QStringLiteral(" | "));
}

TEST_F(SaleFinish, EveryFigureIsTheOpenDocumentsAfterAParkACompletionARecallAndAnAbort)
{
    // These settings are made before the sale starts, so the screen is set up with them.
    userParam(47, "M");
    userParam(14, "Y");
    Glob().LayoutMode = QStringLiteral("T");
    startSale();
    scan(QStringLiteral("MILK"));
    scan(QStringLiteral("BREAD"));
    ASSERT_EQ(figures(view()), QStringLiteral("Total 34.50 | Items : 2 | Lines : 2 | 34.50 | [White Bread] | 2"));

    // The park asks for confirmation and would get No by default; the answer is queued for the
    // next question only.
    dialogs.answerNext(true);
    ASSERT_TRUE(finish().btnParkSaleClick()) << errorCodes().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(figures(view()), QStringLiteral("Total 0.00 | Items : 0 | Lines : 0 | 0.00 | [] | 0"));

    // A completion leaves its change in the total until the next line; the rest is the new sale's.
    scan(QStringLiteral("BREAD"));
    // Bread alone is 23.00 against the default 50, hence the change of 27.00 in the total. The
    // counts and the sub-total already belong to the empty sale that follows.
    finish().btnCompleteSaleClick();
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << errorCodes().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(figures(view()), QStringLiteral("Change: 27.00 | Items : 0 | Lines : 0 | 0.00 | [] | 0"));

    // Recalls the one parked sale by choosing the first row. Its two lines and its 34.50 come
    // back, but no line description, since nothing has been scanned since.
    screens.on<TfrmWQM011T>([](TfrmWQM011T& f) {
        f.grdParks->setCurrentCell(0, 0);
        f.btnImport->click();
    });
    entry().btnImportParkSaleClick();
    EXPECT_EQ(figures(view()), QStringLiteral("Total 34.50 | Items : 2 | Lines : 2 | 34.50 | [] | 2"))
        << errorCodes().join(QLatin1Char(',')).toStdString();

    dialogs.answerNext(true);
    entry().lCanExit = true;
    entry().Abort();
    ASSERT_TRUE(view().CloseRequested);
    // The aborted sale asked to be closed, so it is ended and a new one begun before the figures
    // are read. They must come from the new document and not from the 34.50 left behind.
    ssl_EndSale();
    ASSERT_TRUE(ssl_BeginSale(TSaleStart::CashSale));
    entry().FormShow();
    EXPECT_EQ(figures(view()), QStringLiteral("Total Due 0.00 | Items : 0 | Lines : 0 | 0.00 | [] | 0"));
}

// A cash tender without a device writes nothing of its own: its monitor row and the header's
// tender figures are stored by the completion's one commit.
TEST_F(SaleFinish, ACashTenderWithoutADeviceIsStoredByTheCompletionsCommit)
{
    startSale();
    scan(QStringLiteral("MILK"));
    cash = 20.00;
    // Gathers the statements of each commit while the completion runs. It is stopped before the
    // checks, whose own queries are not part of the sale.
    RecordedUnits recorded;
    finish().btnCompleteSaleClick();
    recorded.stop();
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << errorCodes().join(QLatin1Char(',')).toStdString();
    // The order of the commits is looked at on SQLite alone. The header being in the very first
    // unit shows that the tender committed nothing before it.
    if (!testOnPostgres()) {
        ASSERT_FALSE(recorded.units.isEmpty());
        EXPECT_TRUE(recorded.units.first().contains(QStringLiteral("INSERT INTO DOCHeader")))
            << recorded.units.first().join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(recorded.units.first().contains(QStringLiteral("INSERT INTO SYSMonitor2")));
    }
    EXPECT_EQ(column(QStringLiteral("SELECT Process FROM SYSMonitor2")), QStringList{QStringLiteral("CHANGE")});
    const auto number = [this](const char* sql) { return column(QString::fromLatin1(sql)).value(0).toDouble(); };
    // Tendered keeps the 20.00 handed over, the change is 20.00 - 11.50 = 8.50, and Cash is the
    // 11.50 that stays.
    EXPECT_DOUBLE_EQ(number("SELECT Tendered FROM SYSMonitor2"), 20.00);
    EXPECT_DOUBLE_EQ(number("SELECT Change FROM SYSMonitor2"), 8.50);
    EXPECT_DOUBLE_EQ(number("SELECT Tendered FROM DOCHeader"), 20.00);
    EXPECT_DOUBLE_EQ(number("SELECT TenderChange FROM DOCHeader"), 8.50);
    EXPECT_DOUBLE_EQ(number("SELECT Cash FROM DOCHeader"), 11.50);
    EXPECT_DOUBLE_EQ(number("SELECT TotalIncl FROM DOCHeader"), 11.50);
}

TEST_F(SaleFinish, ACashReturnAddsToTheReturnTotalsAndClosesTheScreen)
{
    startSale(TSaleStart::CashReturn);
    scan(QStringLiteral("MILK"));
    // The exact total of the milk, so no change is due. Unlike a cash sale, a return does not set
    // up a next document: it asks for the screen to be closed.
    cash = 11.50;
    finish().btnCompleteSaleClick();
    ASSERT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'POSCSR'")), 1)
        << errorCodes().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(triggers("POSCSR"), 1);
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 0);
    EXPECT_TRUE(view().CloseRequested);
}

// The combo of milk and bread rewrites the lines at FINISH; the working header and the lines
// commit together, so a till killed between two commits never leaves a header counting lines
// the combo took. A header write that never lands stands for the kill.
struct ComboAtFinish {
    const char* name;
    // Codes in the order of scanning. A code scanned twice does not add a line, so four codes can
    // still give three lines.
    std::vector<const char*> codes;
    // When false, inserts and updates of the working header are refused from the last scan
    // onwards.
    bool headerWriteLands;
};

class ComboHeaderAtFinish : public SaleFinish, public ::testing::WithParamInterface<ComboAtFinish> {
protected:
    // "lines / total" of the working header, then of its lines (headings count for nothing).
    QStringList headerAndLines()
    {
        const QStringList h = column(QStringLiteral("SELECT CAST(DetailLines AS VARCHAR(10)) || ' / ' || "
                                                    "CAST(TotalIncl AS VARCHAR(30)) FROM TempHeader"));
        const QStringList l = column(QStringLiteral("SELECT CAST(COUNT(*) AS VARCHAR(10)) || ' / ' || "
                                                    "CAST(COALESCE(SUM(LineTotalIncl), 0) AS VARCHAR(30)) FROM "
                                                    "TempDetails WHERE StockType <> 'H'"));
        // The two sums may come out of the database with different numbers of decimals. Both are
        // brought to two, so 34.5 and 34.50 compare as equal.
        auto cents = [](const QString& v) {
            const QStringList f = v.split(QStringLiteral(" / "));
            return f.value(0) + QStringLiteral(" / ") + QString::number(f.value(1).toDouble(), 'f', 2);
        };
        return {cents(h.value(0)), cents(l.value(0))};
    }
};

TEST_P(ComboHeaderAtFinish, TheLinesItTakesCommitWithTheWorkingHeaderTotals)
{
    const ComboAtFinish& c = GetParam();
    startSale(TSaleStart::CashReturn);
    for (const char* code : c.codes)
        scan(QString::fromLatin1(code));
    // Three lines in each case, because the second bread joins the first one's line.
    ASSERT_EQ(lineCount(), 3) << lines().join(QLatin1Char(',')).toStdString();
    // Optional, so that the refusal can begin after the scans, which need the header themselves,
    // and then last to the end of the test.
    std::optional<RefusedWrites> refused;
    if (!c.headerWriteLands) {
        refused.emplace(db(), QStringLiteral("TempHeader"), RefusedWrites::Insert | RefusedWrites::Update);
        ASSERT_TRUE(refused->isActive()) << refused->error().toStdString();
    }
    QStringList atTender;
    int titles = -1;
    // The units of work up to the tender and the tables each wrote (SQLite shows its COMMITs).
    QStringList units{QString()};
    // Sorts the table names of the writes by commit. The name is the second word of an UPDATE and
    // the third of an INSERT INTO or DELETE FROM; other statements are passed over, and a COMMIT
    // opens a new entry.
    sfg_SetStatementTap(tData(), [&units](const SqlStatement& s) {
        const QStringList words = s.sql().split(' ');
        if (s.sql() == "COMMIT")
            units << QString();
        else if (words.value(0) == "UPDATE")
            units.last() += " " + words.value(1);
        else if (words.value(0) == "INSERT" || words.value(0) == "DELETE")
            units.last() += " " + words.value(2);
    });
    duringTender = [&] {
        // The tap comes off as soon as the tender is reached. The tender's and the completion's
        // own commits would otherwise be counted with those of the combo.
        sfg_SetStatementTap(tData(), {});
        atTender = headerAndLines();
        titles = n(QStringLiteral("SELECT COUNT(*) FROM TempDetails WHERE StockType = 'G'"));
    };
    cash = 200;
    finish().btnCompleteSaleClick();
    // Taken off again in case the tender was never reached: the tap refers to a local list and
    // must not outlive it.
    sfg_SetStatementTap(tData(), {});
    ASSERT_EQ(atTender.size(), 2) << "the tender was reached";
    // Holds in both kinds of case. With the header refused, the lines of the combo must have been
    // rolled back with it, or the header would still count the lines as they were before.
    EXPECT_EQ(atTender.at(0), atTender.at(1)) << "header, then lines, at the tender";
    // Landed, the combo is applied; refused, its lines stay as they were scanned.
    EXPECT_EQ(titles, c.headerWriteLands ? 1 : 0);
    if (c.headerWriteLands) {
        // One commit takes the combo's lines and the header: none more than the lines alone.
        units.removeAll(QString());
        if (!testOnPostgres()) {
            ASSERT_EQ(units.size(), 1) << units.join(QStringLiteral(" |")).toStdString();
            EXPECT_TRUE(units.first().contains(QLatin1String(" TempDetails")));
            EXPECT_TRUE(units.first().contains(QLatin1String(" TempHeader")));
        }
        EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'POSCSR'")), 1)
            << errorCodes().join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(errorCodes().isEmpty()) << errorCodes().join(QLatin1Char(',')).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Combos, ComboHeaderAtFinish,
    ::testing::Values(ComboAtFinish{"LinesTakenWhole", {"MILK2L", "BREADW", "SUGAR1"}, true},
                      ComboAtFinish{"LinesTakenWholeHeaderRefused", {"MILK2L", "BREADW", "SUGAR1"}, false},
                      ComboAtFinish{"ALineTakenInPart", {"BREADW", "MILK2L", "SUGAR1", "BREADW"}, true},
                      ComboAtFinish{"ALineTakenInPartHeaderRefused", {"BREADW", "MILK2L", "SUGAR1", "BREADW"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaleFinish, ADeletedLineAddsTheVoidTriggerInTheSameCommit)
{
    startSale();
    scan(QStringLiteral("MILK"));
    const TWorkingKey key = st_WorkingKey();
    // Stands for a deleted line: a voids header under the sale's working key is what the
    // completion looks for.
    insert("POSVoidsHdr",
           {{"CO", key.CO}, {"Branch", key.Branch}, {"TillNo", key.TillNo}, {"TxTp", key.TxTp}, {"DocNo", key.DocNo}});
    finish().btnCompleteSaleClick();
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_EQ(triggers("POSVDS"), 1);
}

TEST_F(SaleFinish, ASaleOnTheNumberTheLastCompletionDrewStillTakesItsVoidedLines)
{
    startSale();
    scan(QStringLiteral("MILK"));
    finish().btnCompleteSaleClick();
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << errorCodes().join(QLatin1Char(',')).toStdString();
    // The first completion has already drawn the number this sale works under. That shortcut must
    // not hide the voids row added below.
    scan(QStringLiteral("BREAD"));
    const TWorkingKey key = st_WorkingKey();
    insert("POSVoidsHdr",
           {{"CO", key.CO}, {"Branch", key.Branch}, {"TillNo", key.TillNo}, {"TxTp", key.TxTp}, {"DocNo", key.DocNo}});
    finish().btnCompleteSaleClick();
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 2) << errorCodes().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(triggers("POSVDS"), 1);
    // The voids row was written under the working number and is found under the stored one, so the
    // completion renumbers it together with the sale.
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM POSVoidsHdr")), QStringList{Glob().LastDocNo});
}

TEST_F(SaleFinish, EachImportedDocumentGetsOneRequestInTheSaleCommit)
{
    startSale();
    scan(QStringLiteral("MILK"));
    Glob().ImportedDocList = {{QStringLiteral("DEBQOT"), QStringLiteral("Q100"), QStringLiteral("ACC1"), QString()},
                              {QStringLiteral("DEBSOR"), QStringLiteral("S200"), QStringLiteral("ACC1"), QString()}};
    finish().btnCompleteSaleClick();
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1);
    const QString docNo = column(QStringLiteral("SELECT DocNo FROM DOCHeader")).value(0);
    // Shows how a request is filled: the imported document's type goes into Account and its number
    // into DocNo, while StockCode and LinkCode carry the type and the final number of the new
    // sale.
    EXPECT_EQ(
        column(QStringLiteral("SELECT Account || ' ' || DocNo || ' ' || StockCode || ' ' || LinkCode FROM SVRTrig "
                              "WHERE TxTp = 'IMPUPD' ORDER BY RecID")),
        (QStringList{QStringLiteral("DEBQOT Q100 POSCSH ") + docNo, QStringLiteral("DEBSOR S200 POSCSH ") + docNo}));
}

// ---- one transaction ----

struct LateFault {
    const char* name;
    const char* table;
    RefusedWrites::Operation operation;
    // Narrows the refusal to matching rows. An empty text refuses the operation on the whole
    // table.
    const char* condition;
    // Gives the sale an imported document, without which no IMPUPD row would be written and that
    // fault would never be met.
    bool imported;
};
class LateFaultInTheBatch : public SaleFinish, public ::testing::WithParamInterface<LateFault> {};

TEST_P(LateFaultInTheBatch, StoresNothingKeepsTheSaleAndARetryStoresItOnce)
{
    const LateFault& fault = GetParam();
    startSale();
    scan(QStringLiteral("MILK"));
    scan(QStringLiteral("BREAD"));
    if (fault.imported)
        Glob().ImportedDocList = {
            {QStringLiteral("DEBQOT"), QStringLiteral("Q100"), QStringLiteral("ACC1"), QString()}};
    const QString tempDocNo = CurrentDocument().Header.TempDocNo;
    const QSqlRecord tillBefore = tillTotals();
    const QStringList linesBefore = lines();
    sfg_ClearDialogLog();
    {
        // The inner block limits the refusal to the first completion, so the retry further down
        // can write.
        RefusedWrites refuse(db(), QLatin1String(fault.table), fault.operation, QLatin1String(fault.condition));
        finish().btnCompleteSaleClick();
    }
    // The fault comes late in the batch, after other rows have been accepted. Each of these tables
    // being empty shows that the rows before the fault were undone too.
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    EXPECT_EQ(count(QStringLiteral("DOCDetails")), 0);
    EXPECT_EQ(count(QStringLiteral("DOCPayments")), 0);
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 0);
    EXPECT_EQ(count(QStringLiteral("POSVouchers")), 0);
    EXPECT_EQ(tillTotals().value(QStringLiteral("Cash")).toDouble(),
              tillBefore.value(QStringLiteral("Cash")).toDouble());
    EXPECT_EQ(lines(), linesBefore);
    EXPECT_EQ(CurrentDocument().Header.TempDocNo, tempDocNo);
    // The working lines are still there under the same number, which is what makes the retry
    // possible.
    EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM TempDetails WHERE DocNo = ?"), {tempDocNo}), 2);
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("002T-043")});
    EXPECT_TRUE(lastMessage(QStringLiteral("TfrmCMN001")).contains(QStringLiteral("nothing of it was saved")));
    // What the acceptance left to the completion is written as the acceptance would have.
    EXPECT_GT(CurrentDocument().Header.Tendered, 0);
    EXPECT_EQ(
        column(QStringLiteral("SELECT Tendered FROM TempHeader WHERE DocNo = ?"), {tempDocNo}).value(0).toDouble(),
        CurrentDocument().Header.Tendered);
    EXPECT_EQ(column(QStringLiteral("SELECT Process FROM SYSMonitor2")), QStringList{QStringLiteral("CHANGE")});
    EXPECT_TRUE(printer.jobs().isEmpty());
    EXPECT_TRUE(view().fn(SaleFn::FinishPrint).enabled);

    // The same sale once more, now without the refusal. It is tendered again, which makes two
    // tenders, but stored once.
    finish().btnCompleteSaleClick();
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_EQ(count(QStringLiteral("DOCDetails")), 2);
    EXPECT_EQ(triggers("POSCSH"), 1);
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 0);
    EXPECT_EQ(tenders, 2);
}

INSTANTIATE_TEST_SUITE_P(Late, LateFaultInTheBatch,
                         ::testing::Values(LateFault{"TheClearing", "TempDetails", RefusedWrites::Delete, "", false},
                                           LateFault{"AnImportRequest", "SVRTrig", RefusedWrites::Insert,
                                                     "NEW.TxTp = 'IMPUPD'", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaleFinish, APrintFailureAfterTheCommitWarnsAndTheReprintWorks)
{
    startSale();
    scan(QStringLiteral("MILK"));
    printer.refuse();
    finish().btnCompleteSaleClick();
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1);
    // The sale is committed before the printer is tried. A dead printer is therefore a warning and
    // not an error, and the working lines are cleared all the same.
    EXPECT_TRUE(errorCodes().isEmpty());
    EXPECT_TRUE(lastMessage(QStringLiteral("TfrmCMN005")).contains(kSaleSlipNotPrinted));
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 0);

    ASSERT_TRUE(printer.resume());
    // Prints from the stored document by its type and number. The header count afterwards shows
    // that a reprint stores nothing.
    sp_ReprintDocument(Glob().LastDocTxTp, Glob().LastDocNo);
    EXPECT_TRUE(printed(Glob().LastDocNo));
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
}

struct PrintFailure {
    const char* name;
    // Value of user parameter 20, which together with the key that was pressed decides whether a
    // slip is due.
    const char* user20;
    bool noSlipKey;
    bool slipNamed; // the warning says the slip did not print
};
class PrintFailures : public SaleFinish, public ::testing::WithParamInterface<PrintFailure> {};

// With the printer down the drawer kick fails too; the warning names what did not work.
TEST_P(PrintFailures, TheWarningNamesWhatFailed)
{
    const PrintFailure& f = GetParam();
    userParam(20, QString::fromLatin1(f.user20));
    startSale();
    scan(QStringLiteral("MILK"));
    printer.refuse();
    if (f.noSlipKey)
        finish().btnCompleteNoSlipClick();
    else
        finish().btnCompleteSaleClick();
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1);
    const QString warning = lastMessage(QStringLiteral("TfrmCMN005"));
    // If no slip was due, the warning must not say that one is missing. The drawer part is
    // expected in each case, because the kick goes through the same printer.
    EXPECT_EQ(warning.contains(kSaleSlipNotPrinted), f.slipNamed) << warning.toStdString();
    EXPECT_TRUE(warning.contains(kSaleDrawerNotOpened + QStringLiteral("[EPrinter.ss_KickDraw]")))
        << warning.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Printer, PrintFailures,
                         ::testing::Values(PrintFailure{"FinishNoSlip", "R", true, false},
                                           PrintFailure{"NoSlipRule", "N", false, false},
                                           PrintFailure{"SlipAndDrawer", "Y", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the checks ----

TEST_F(SaleFinish, RefusalsLeaveTheSaleOpen)
{
    startSale();
    // Nothing has been scanned, so the completion stops with 002T-036 before it gets to the
    // tender.
    finish().btnCompleteSaleClick();
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("002T-036")});
    EXPECT_EQ(tenders, 0);

    scan(QStringLiteral("MILK"));
    Glob().SessionCashupNo = 0;
    // Clears the first refusal from the log, so the code compared next can only come from the
    // second attempt.
    sfg_ClearDialogLog();
    // An account sale on the same till passes the cash-up check.
    finish().btnCompleteSaleClick();
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("002T-035")});
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->routine, QStringLiteral("btnF1Click"));
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    EXPECT_EQ(lineCount(), 1);
    EXPECT_TRUE(view().fn(SaleFn::FinishPrint).enabled);
    EXPECT_TRUE(view().fn(SaleFn::Abort).enabled);
}

TEST_F(SaleFinish, ATenderNotAcceptedRefusesAndOffersToResetTheCharges)
{
    startSale();
    scan(QStringLiteral("MILK"));
    // A charge left in the header when the tender is cancelled. It leads to the question whether
    // to reset, which is answered with No here, and the line stays.
    CurrentDocument().Header.Surcharge = 5;
    tenderAnswer = QStringLiteral("CANCEL");
    dialogs.answerNext(false);
    finish().btnCompleteSaleClick();
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    EXPECT_EQ(lineCount(), 1);
    EXPECT_NE(ScriptedDialogs::last(QStringLiteral("TfrmCMN004")), nullptr) << "reset scanning asked";
}

struct Deposit {
    const char* kind;
    const char* value;
    // At 23.00 each this gives totals of 69.00, 46.00 and 23.00, chosen so that the percentages
    // fall on a half or between whole units.
    int breads; // 23.00 each
    double deposit;
};
class LayByeDeposit : public SaleFinish, public ::testing::WithParamInterface<Deposit> {};

TEST_P(LayByeDeposit, IsSetBeforeTheTenderInWholeUnitsHalfToEven)
{
    startSale();
    for (int i = 0; i < GetParam().breads; ++i)
        scan(QStringLiteral("BREAD"));
    setParam(QStringLiteral("CO"), 43, QLatin1String(GetParam().kind));
    setParam(QStringLiteral("CO"), 11, QLatin1String(GetParam().value));
    // A lay-bye: the same working rows under its own type.
    exec(QStringLiteral("UPDATE TempDetails SET TxTp = 'POSLBS'"));
    exec(QStringLiteral("UPDATE TempHeader SET TxTp = 'POSLBS'"));
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.TxTp = QStringLiteral("POSLBS");
    double seen = -1, total = -1;
    // Cancelled on purpose: the test is about the deposit the tender is given, which duringTender
    // reads at that moment, and not about storing.
    tenderAnswer = QStringLiteral("CANCEL");
    duringTender = [&] {
        seen = h.Deposit;
        total = h.TotalIncl;
    };
    finish().btnCompleteSaleClick();
    EXPECT_DOUBLE_EQ(total, 23.00 * GetParam().breads);
    EXPECT_DOUBLE_EQ(seen, GetParam().deposit);
}

INSTANTIATE_TEST_SUITE_P(Co43, LayByeDeposit,
                         ::testing::Values(Deposit{"P", "50", 3, 34}, // 34.5: the tie goes down to even
                                           Deposit{"P", "25", 2, 12}, // 11.5: up to even
                                           Deposit{"P", "10", 1, 2}, // 2.3
                                           Deposit{"V", "50", 1, 50}));

TEST_F(SaleFinish, AQuotationIsStoredUntenderedForNoDispatch)
{
    startSale();
    scan(QStringLiteral("MILK"));
    // Turns the open sale into a quotation, in the working rows and in memory alike. It is stored
    // without a tender, and the screen asks to be closed.
    exec(QStringLiteral("UPDATE TempDetails SET TxTp = 'DEBQOT'"));
    exec(QStringLiteral("UPDATE TempHeader SET TxTp = 'DEBQOT'"));
    CurrentDocument().Header.TxTp = QStringLiteral("DEBQOT");
    finish().btnCompleteSaleClick();
    EXPECT_EQ(tenders, 0);
    ASSERT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'DEBQOT' AND Dispatch = 'N'")), 1)
        << errorCodes().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(view().CloseRequested);
}

// ---- slips ----

struct SlipRule {
    const char* user20;
    bool noSlipKey;
    bool documentSlip;
};
class SlipRules : public SaleFinish, public ::testing::WithParamInterface<SlipRule> {};

TEST_P(SlipRules, DecideWhetherTheDocumentSlipPrints)
{
    userParam(20, QString::fromLatin1(GetParam().user20));
    startSale();
    scan(QStringLiteral("MILK"));
    if (GetParam().noSlipKey)
        finish().btnCompleteNoSlipClick();
    else
        finish().btnCompleteSaleClick();
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1);
    const QString docNo = Glob().LastDocNo;
    // Once the printer has settled, every slip the sale sent is there.
    printer.settledJobs();
    EXPECT_EQ(printedText().join(QLatin1Char('\n')).contains(docNo), GetParam().documentSlip);
}

// The rule can outweigh the key: under Y the slip prints even when the no-slip key was used, under
// R that key holds it back, and under N none prints with the ordinary key either.
INSTANTIATE_TEST_SUITE_P(User20, SlipRules,
                         ::testing::Values(SlipRule{"R", false, true}, SlipRule{"R", true, false},
                                           SlipRule{"N", false, false}, SlipRule{"E", false, true},
                                           SlipRule{"Y", true, true}));

// Without a document slip, the prepaid vouchers among a cash sale's lines still print after
// it; a sale with none prints only the drawer kick.
struct PrepaidVoucherLine {
    const char* sapDocNo;
    // Written to the line as it stands, except for the marker PRINT, for which the test builds
    // notes holding the voucher's text.
    const char* notes; // "PRINT": the voucher's notes with its print text
    bool prints;
};
class PrepaidVouchersAfterTheSale : public SaleFinish, public ::testing::WithParamInterface<PrepaidVoucherLine> {};

TEST_P(PrepaidVouchersAfterTheSale, PrintWithoutADocumentSlip)
{
    const QString voucher = QStringLiteral("VOUCHER 987-654");
    userParam(20, "N");
    setParam(QStringLiteral("SYS"), 153, QStringLiteral("Y"));
    startSale();
    scan(QStringLiteral("MILK"));
    // The print text is carried in Base64 inside a small JSON object, so the completion has to
    // decode it before the printer can show the voucher.
    const QString notes =
        qstrcmp(GetParam().notes, "PRINT") == 0
            ? QStringLiteral("{\"PrintString\":\"%1\"}").arg(QString::fromLatin1(voucher.toLatin1().toBase64()))
            : QString::fromLatin1(GetParam().notes);
    // Written to the working line after the scan. The completion has to take both fields over into
    // the stored line, which the check on DOCDetails confirms.
    exec(QStringLiteral("UPDATE TempDetails SET SAPDocNo = ?, LineNotes = ?"),
         {QString::fromLatin1(GetParam().sapDocNo), notes});
    finish().btnCompleteSaleClick();
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << errorCodes().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT LineNotes FROM DOCDetails")), QStringList{notes});
    printer.settledJobs();
    EXPECT_EQ(printedText().join(QLatin1Char('\n')).contains(voucher), GetParam().prints);
    EXPECT_FALSE(printedText().join(QLatin1Char('\n')).contains(Glob().LastDocNo));
}

// The first two codes differ in their tenth character alone, and that decides whether the voucher
// prints. The third has the printing code but empty notes, so there is nothing to print.
INSTANTIATE_TEST_SUITE_P(Lines, PrepaidVouchersAfterTheSale,
                         ::testing::Values(PrepaidVoucherLine{"NN022NNNNRNNNNNNNNNN", "PRINT", true},
                                           PrepaidVoucherLine{"NN022NNNNBNNNNNNNNNN", "PRINT", false},
                                           PrepaidVoucherLine{"NN022NNNNRNNNNNNNNNN", "", false},
                                           PrepaidVoucherLine{"", "", false}));

struct CardOnlyCase {
    const char* user72;
    const char* payCode; // "CR" a card, "WL" a wallet (Celbux)
    // Expected number of drawer kicks in all the jobs together.
    int kicks;
};
// Lets a failing case be reported by its pay code and parameter and not as raw bytes.
std::ostream& operator<<(std::ostream& os, const CardOnlyCase& c) { return os << c.payCode << " USER 72 " << c.user72; }
class CardOnlyDrawer : public SaleFinish, public ::testing::WithParamInterface<CardOnlyCase> {};

TEST_P(CardOnlyDrawer, OpensUnlessUser72SaysNo)
{
    userParam(72, QString::fromLatin1(GetParam().user72));
    startSale();
    scan(QStringLiteral("MILK"));
    const bool wallet = qstrcmp(GetParam().payCode, "WL") == 0;
    // The scripted OK makes no payment, so the payment row and the header figures are put in place
    // here, as a finished tender would leave them. Cash is 0, because cash in the sale would be a
    // reason of its own to open the drawer.
    duringTender = [this, wallet] {
        const TWorkingKey key = st_WorkingKey();
        insert("TempPayments", {{"CO", key.CO},
                                {"Branch", key.Branch},
                                {"TillNo", key.TillNo},
                                {"SourceBranch", key.SourceBranch},
                                {"TxTp", key.TxTp},
                                {"DocNo", key.DocNo},
                                {"PayCode", wallet ? "WL" : "CR"},
                                {"CardType", wallet ? "Celbux" : ""},
                                {"Amount", 11.50}});
        TDocHeaderGroup& h = CurrentDocument().Header;
        h.Cash = 0;
        (wallet ? h.Wallets : h.CreditCards) = 11.50;
        h.Tendered = 11.50;
    };
    tenderAnswer = QStringLiteral("OK");
    finish().btnCompleteSaleClick();
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << errorCodes().join(QLatin1Char(',')).toStdString();
    // Waits for the document slip before the kicks are counted, since the jobs arrive on
    // connections of their own.
    ASSERT_TRUE(printed(Glob().LastDocNo));
    int kicks = 0;
    for (const QByteArray& job : printer.jobs())
        kicks += int(job.count(esc::kDrawerKick));
    EXPECT_EQ(kicks, GetParam().kicks);
}

// The two ways of paying follow the same rule: no kick with N and one kick with Y.
INSTANTIATE_TEST_SUITE_P(User72, CardOnlyDrawer,
                         ::testing::Values(CardOnlyCase{"N", "CR", 0}, CardOnlyCase{"Y", "CR", 1},
                                           CardOnlyCase{"N", "WL", 0}, CardOnlyCase{"Y", "WL", 1}));

TEST_F(SaleFinish, APoleShowsTheChangeThenTheNextCustomer)
{
    SerialPair pair;
    ASSERT_TRUE(pair.isReady());
    QSerialPort pole(pair.deviceEnd());
    ASSERT_TRUE(pole.open(QIODevice::ReadOnly));
    startSale();
    scan(QStringLiteral("MILK"));
    // Switched on after the scan, so the pole has nothing to show for the line itself.
    Glob().PoleDisplayMode = QStringLiteral("1");
    Glob().PoleSettings.Port = pair.tillEnd();
    Glob().PoleSettings.BaudRate = QStringLiteral("9600");
    Glob().PoleSettings.DataBits = QStringLiteral("8");
    Glob().PoleSettings.Parity = QStringLiteral("None");
    Glob().PoleSettings.StopBits = QStringLiteral("ONESTOPBIT");
    cash = 20;
    finish().btnCompleteSaleClick();
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1);
    // The completion marks the two timers as running, and the test calls their handlers by hand in
    // order, so it does not wait for either.
    ASSERT_TRUE(finish().PoleTimer1Running);
    ASSERT_TRUE(finish().PoleTimer2Running);
    const auto shown = [&] { return QString::fromLatin1(pair.receivedSoFar(pole)); };
    // Reads and drops what the pole has received up to now, so the next reading holds the first
    // timer's text alone.
    shown();
    finish().poleTimer1Timer();
    EXPECT_FALSE(finish().PoleTimer1Running);
    const QString first = shown();
    // 20.00 less 11.50 for the milk, set to the right in its field.
    EXPECT_TRUE(first.contains(QStringLiteral("Change  :     8.50"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("THANK YOU"))) << first.toStdString();
    finish().poleTimer2Timer();
    EXPECT_FALSE(finish().PoleTimer2Running);
    const QString second = shown();
    EXPECT_TRUE(second.contains(QStringLiteral("NEXT CUSTOMER"))) << second.toStdString();
    Glob().PoleDisplayMode = QStringLiteral("N");
}

// ---- loyalty ----

class Loyalty : public SaleFinish {
protected:
    void SetUp() override
    {
        SaleFinish::SetUp();
        setParam(QStringLiteral("CO"), 93, QStringLiteral("Y"));
        // The platform parameter and the till's own setting are both on for these tests; one of
        // them later turns the parameter off again.
        Glob().LoyaltyUse = QStringLiteral("Y");
        tender_SetLoyaltyScreens(&capture);
    }
    // A tender that took part of the total from the card as a voucher payment of `type`.
    void loyaltyTender(const char* type, double loyaltyAmount, double cashAmount)
    {
        // Captures by value, because the function runs at the tender, long after the arguments of
        // loyaltyTender are gone.
        duringTender = [=, this] {
            const TWorkingKey key = st_WorkingKey();
            insert("TempPayments", {{"CO", key.CO},
                                    {"Branch", key.Branch},
                                    {"TillNo", key.TillNo},
                                    {"SourceBranch", key.SourceBranch},
                                    {"TxTp", key.TxTp},
                                    {"DocNo", key.DocNo},
                                    {"PayCode", "VC"},
                                    {"VoucherType", type},
                                    {"IDNo", "ID42"},
                                    {"Amount", loyaltyAmount}});
            TDocHeaderGroup& h = CurrentDocument().Header;
            h.Vouchers = loyaltyAmount;
            h.Cash = cashAmount;
            h.Tendered = loyaltyAmount + cashAmount;
            if (std::string(type) == "I")
                CurrentDocument().Loyalty.LoyaltyRedeemedAmount() = loyaltyAmount;
            else
                CurrentDocument().Loyalty.SaveYourChangeAmount() = loyaltyAmount;
        };
        tenderAnswer = QStringLiteral("OK");
    }
    MemberCapture capture;
};

TEST_F(Loyalty, ARedeemPlusCashGivesOneRedeemVoucherWithItsTrigger)
{
    startSale();
    scan(QStringLiteral("MILK"));
    // Captures the card before the tender. Its number becomes the voucher's reference and part of
    // the header's UField4.
    finish().btnInfinityCaptureClick();
    // 5.00 from the card and 6.50 in cash make up the 11.50 of the milk.
    loyaltyTender("I", 5.00, 6.50);
    finish().btnCompleteSaleClick();
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << errorCodes().join(QLatin1Char(',')).toStdString();
    const QString docNo = Glob().LastDocNo;
    const QSqlRecord v = record(QStringLiteral("SELECT * FROM POSVouchers"));
    EXPECT_EQ(count(QStringLiteral("POSVouchers")), 1);
    EXPECT_EQ(v.value(QStringLiteral("VoucherTxTp")).toString(), QStringLiteral("POSIRR"));
    EXPECT_EQ(v.value(QStringLiteral("Description")).toString(), QStringLiteral("Zuridude Redeem"));
    EXPECT_EQ(v.value(QStringLiteral("DocNo")).toString(), docNo);
    EXPECT_EQ(v.value(QStringLiteral("ReferenceNo")).toString(), QStringLiteral("6001000012345"));
    EXPECT_DOUBLE_EQ(v.value(QStringLiteral("Amount")).toDouble(), 5.00);
    // One voucher number links three rows: the voucher, the trigger that reports it and the
    // payment line of the stored sale.
    const QString voucherNo = v.value(QStringLiteral("VoucherNo")).toString();
    EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = 'POSVCA' AND DocNo = ?"), {voucherNo}), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT VoucherNo FROM DOCPayments WHERE PayCode = 'VC'")), QStringList{voucherNo});
    EXPECT_EQ(column(QStringLiteral("SELECT UField4 FROM DOCHeader")),
              QStringList{QStringLiteral("6001000012345-Zuridude Rewards Member")});
    EXPECT_TRUE(printed(QStringLiteral("INFINITY REWARDS REDEEMED")));
}

TEST_F(Loyalty, SaveYourChangeGivesOneVoucherAndItsSlip)
{
    startSale();
    scan(QStringLiteral("MILK"));
    loyaltyTender("J", 0.50, 12.00);
    finish().btnCompleteSaleClick();
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << errorCodes().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT VoucherTxTp FROM POSVouchers")), QStringList{QStringLiteral("POSBYC")});
    EXPECT_TRUE(printed(QStringLiteral("INFINITY SAVE YOUR CHANGE")));
}

// R50 for an R11.50 sale, R10 of the R38.50 change saved to the card, R28.50 handed back: the
// sale keeps the note, the receipt shows the note, the saved amount and the change, and the
// till totals hold the R21.50 left in the drawer, the saved R10 under Vouchers where the
// cash-up counts it.
TEST_F(Loyalty, SavedChangeIsOnTheReceiptAndEveryRandOfTheDrawerInTheTillTotals)
{
    // Answers the save with 10 and notes the change it was offered, which must be the whole 50.00
    // - 11.50 = 38.50.
    struct Saving : MemberCapture {
        double asked = 0;
        TSaveChangeAnswer SaveYourChange(double change, double) override
        {
            asked = change;
            return {10, false};
        }
    } saving;
    tender_SetLoyaltyScreens(&saving);
    startSale();
    scan(QStringLiteral("MILK"));
    // Set just before the tender is built, so the tender finds saving allowed and the threshold in
    // place.
    duringTender = [] {
        TDocLoyaltyGroup& l = CurrentDocument().Loyalty;
        l.AllowLoadFunds() = QStringLiteral("Yes");
        l.SaveYourChangeThreshold() = 10;
    };
    cash = 50;
    const QSqlRecord before = tillTotals();
    finish().btnCompleteSaleClick();
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << errorCodes().join(QLatin1Char(',')).toStdString();
    EXPECT_DOUBLE_EQ(saving.asked, 38.50);

    const QSqlRecord h = record(QStringLiteral("SELECT Cash, Vouchers, Tendered, TenderChange FROM DOCHeader"));
    EXPECT_DOUBLE_EQ(h.value(QStringLiteral("Tendered")).toDouble(), 50.00) << "the note handed over";
    EXPECT_DOUBLE_EQ(h.value(QStringLiteral("Cash")).toDouble(), 11.50);
    EXPECT_DOUBLE_EQ(h.value(QStringLiteral("TenderChange")).toDouble(), 28.50);
    // The header shows no voucher for the saved 10.00. It appears in the till's totals alone,
    // because the sale itself was paid in cash.
    EXPECT_DOUBLE_EQ(h.value(QStringLiteral("Vouchers")).toDouble(), 0);

    const QSqlRecord after = tillTotals();
    // Rounded to cents, so that the difference of two doubles can be compared exactly.
    const auto moved = [&](const char* c) {
        return sfg_RoundValue(2, after.value(QLatin1String(c)).toDouble() - before.value(QLatin1String(c)).toDouble());
    };
    EXPECT_DOUBLE_EQ(moved("Cash"), 11.50);
    EXPECT_DOUBLE_EQ(moved("Vouchers"), 10.00);
    EXPECT_DOUBLE_EQ(sfg_RoundValue(2, moved("Cash") + moved("Vouchers")), 50.00 - 28.50) << "what the drawer holds";
    // The cash-up's activity of the till says the same as the till row.
    TCashupValues v;
    QString error;
    // The documents go under the till row's cash-up, as the session's would be.
    const QString cashup = column(QStringLiteral("SELECT CashupNo FROM POSTillMaster")).value(0);
    exec(QStringLiteral("UPDATE DOCHeader SET CashupNumber = ?"), {cashup});
    exec(QStringLiteral("UPDATE DOCPayments SET CashupNumber = ?"), {cashup});
    ASSERT_EQ(sco_ExtractTillValues(cashup, QString(), v, error), CashupRead::Found) << error.toStdString();
    EXPECT_DOUBLE_EQ(v.tillActivity[tdCash], 11.50);
    EXPECT_DOUBLE_EQ(v.tillActivity[tdVouchers], 10.00);

    // Builds the label and the amount as the slip prints them, with the figure right-aligned in
    // twelve places.
    const auto amount = [](const char* label, double value) {
        return QString::fromLatin1(label) + QString::asprintf("%12.2f", value);
    };
    // Waits for this line first. The slip has arrived then, and the other amounts can be looked up
    // in a single reading.
    ASSERT_TRUE(printed(amount("Change Given.......: ", 28.50))) << printedText().join(QLatin1Char('\n')).toStdString();
    const QString slip = printedText().join(QLatin1Char('\n'));
    EXPECT_TRUE(slip.contains(amount("Cash...............: ", 50.00))) << slip.toStdString();
    EXPECT_TRUE(slip.contains(amount("Change Saved.......: ", 10.00))) << slip.toStdString();
}

// A refused save leaves the note as cash and the whole change handed back.
TEST_F(Loyalty, ARefusedSaveHandsBackTheWholeChange)
{
    startSale();
    scan(QStringLiteral("MILK"));
    // Saving is offered exactly as in the test before, but the default capture saves nothing, so
    // the whole 38.50 goes back.
    duringTender = [] {
        TDocLoyaltyGroup& l = CurrentDocument().Loyalty;
        l.AllowLoadFunds() = QStringLiteral("Yes");
        l.SaveYourChangeThreshold() = 10;
    };
    cash = 50;
    finish().btnCompleteSaleClick();
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << errorCodes().join(QLatin1Char(',')).toStdString();
    const QSqlRecord h = record(QStringLiteral("SELECT Tendered, TenderChange FROM DOCHeader"));
    EXPECT_DOUBLE_EQ(h.value(QStringLiteral("Tendered")).toDouble(), 50.00);
    EXPECT_DOUBLE_EQ(h.value(QStringLiteral("TenderChange")).toDouble(), 38.50);
    ASSERT_TRUE(printed(QStringLiteral("Change Given.......: ") + QString::asprintf("%12.2f", 38.50)));
    EXPECT_FALSE(printedText().join(QLatin1Char('\n')).contains(QStringLiteral("Change Saved")));
}

TEST_F(Loyalty, WithoutThePlatformNoVoucherIsMade)
{
    setParam(QStringLiteral("CO"), 93, QStringLiteral("N"));
    startSale();
    scan(QStringLiteral("MILK"));
    // The payment row is the same as for a redeem that does give a voucher. With the parameter at
    // N neither the voucher nor its trigger may be written.
    loyaltyTender("I", 5.00, 6.50);
    finish().btnCompleteSaleClick();
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_EQ(count(QStringLiteral("POSVouchers")), 0);
    EXPECT_EQ(triggers("POSVCA"), 0);
}

TEST_F(Loyalty, ALoyaltyDocumentNumberIsUsedThenCleared)
{
    startSale();
    scan(QStringLiteral("MILK"));
    // A number set here is stored as it is, in place of the one the till would draw. It must be
    // empty afterwards, or the next sale would be stored under it as well.
    CurrentDocument().Loyalty.LoyaltyDocNo() = QStringLiteral("01LOY77");
    finish().btnCompleteSaleClick();
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM DOCHeader")), QStringList{QStringLiteral("01LOY77")});
    EXPECT_TRUE(CurrentDocument().Loyalty.LoyaltyDocNo().isEmpty());
}

TEST_F(Loyalty, ACancelledCardCaptureLeavesBannerAndFieldsAlone)
{
    // The cash-sale start asks for the card first; that one is cancelled too.
    capture.cancel = true;
    startSale();
    EXPECT_EQ(capture.shown, 1);
    TDocHeaderGroup& h = CurrentDocument().Header;
    // Recognisable values, so a cancelled capture that wrote or blanked the fields would show.
    h.UField3 = QStringLiteral("before3");
    h.UField4 = QStringLiteral("before4");
    finish().btnInfinityCaptureClick();
    EXPECT_EQ(capture.shown, 2);
    EXPECT_FALSE(view().Customer.contains(kRewardsMember));
    EXPECT_EQ(h.UField3, QStringLiteral("before3"));
    EXPECT_EQ(h.UField4, QStringLiteral("before4"));

    // The same button with a capture that succeeds, to show that the banner and the fields do
    // change when a card is read.
    capture.cancel = false;
    finish().btnInfinityCaptureClick();
    EXPECT_TRUE(view().Customer.endsWith(kRewardsMember + QStringLiteral("Thandi M")));
    EXPECT_EQ(h.UField3, QStringLiteral("Welcome back Thandi"));
}

// ---- account sales and the credit limit ----

// The open sale made an account sale of the cash customer (as the menu will open one), with
// its credit rule and what it may still buy.
class AccountSale : public SaleFinish {
protected:
    void makeAccountSale(const char* limitCheck, double openToBuy)
    {
        // Changes the type in the rows and in memory together, as the working key includes it. The
        // credit rule and the open-to-buy are set in memory only, which is where the first check
        // finds them.
        exec(QStringLiteral("UPDATE TempDetails SET TxTp = 'POSASL'"));
        exec(QStringLiteral("UPDATE TempHeader SET TxTp = 'POSASL'"));
        TDocHeaderGroup& h = CurrentDocument().Header;
        h.TxTp = QStringLiteral("POSASL");
        h.LimitChk = QString::fromLatin1(limitCheck);
        h.OpenToBuy = openToBuy;
    }
};

struct CreditRule {
    const char* name;
    const char* limitCheck;
    // The sale is 11.50, so 5 is exceeded and 50 is not.
    double openToBuy;
    bool stored;
    const char* errorCode; // the refusal, "" for none
    bool warned;
};
class CreditRules : public AccountSale, public ::testing::WithParamInterface<CreditRule> {};

TEST_P(CreditRules, DecideWhetherAnAccountSaleOverItsOpenToBuyIsStored)
{
    const CreditRule& rule = GetParam();
    startSale();
    scan(QStringLiteral("MILK")); // 11.50
    makeAccountSale(rule.limitCheck, rule.openToBuy);
    // The limit the refusal reads again: 100 on the account, nothing owed.
    exec(QStringLiteral("UPDATE DEBMaster SET CreditLimit = 100, TempCRLimit = 0, LimitChk = ? WHERE Account = 'CASH'"),
         {QString::fromLatin1(rule.limitCheck)});
    // Leaves only the completion's own messages in the log for the comparison with the expected
    // code.
    sfg_ClearDialogLog();
    finish().btnCompleteSaleClick();

    EXPECT_EQ(tenders, 0) << "an account sale is not tendered";
    EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'POSASL'")), rule.stored ? 1 : 0)
        << errorCodes().join(QLatin1Char(',')).toStdString();
    // An empty code in the table means that no error may be shown at all, not that any code will
    // do.
    const QStringList expectedCodes =
        *rule.errorCode ? QStringList{QString::fromLatin1(rule.errorCode)} : QStringList{};
    EXPECT_EQ(errorCodes(), expectedCodes);
    QString warning;
    // Looks through the whole log, because the credit warning need not be the last dialog shown.
    for (const ShownDialog& d : sfg_DialogLog())
        if (d.form == QLatin1String("TfrmCMN005") &&
            d.message.contains(QStringLiteral("The Customers Credit limit has been exceeded")))
            warning = d.message;
    EXPECT_EQ(!warning.isEmpty(), rule.warned) << warning.toStdString();
    if (rule.warned) {
        EXPECT_TRUE(warning.endsWith(QStringLiteral("Open To Buy: 5"))) << warning.toStdString();
    }
    if (rule.stored) {
        EXPECT_EQ(count(QStringLiteral("TempDetails")), 0);
        EXPECT_TRUE(view().CloseRequested);
    } else {
        EXPECT_EQ(lineCount(), 1);
        EXPECT_EQ(count(QStringLiteral("DOCDetails")), 0);
        EXPECT_FALSE(view().CloseRequested);
        EXPECT_TRUE(view().fn(SaleFn::FinishPrint).enabled);
    }
}

TEST_F(AccountSale, AStoppedSaleShowsBothAmountsAndReadsTheOpenToBuyAgain)
{
    startSale();
    scan(QStringLiteral("MILK"));
    scan(QStringLiteral("BREAD")); // 34.50 in all
    // 20 is less than the 34.50 of the two lines, so rule S stops the sale.
    makeAccountSale("S", 20);
    exec(QStringLiteral(
        "UPDATE DEBMaster SET CreditLimit = 100, TempCRLimit = 0, LimitChk = 'S' WHERE Account = 'CASH'"));
    // Clears older balances of the account, so that the row inserted next is all it owes: 30.00 +
    // 10.00 = 40.00.
    exec(QStringLiteral("DELETE FROM DEBBalance WHERE Account = 'CASH'"));
    insert("DEBBalance", {{"CO", Glob().SessionCO},
                          {"Branch", Glob().DebtorBranch},
                          {"Account", "CASH"},
                          {"AP", Glob().SessionPeriod},
                          {"DCurr", 30.0},
                          {"D030", 10.0}});
    sfg_ClearDialogLog();
    finish().btnCompleteSaleClick();
    ASSERT_EQ(errorCodes(), QStringList{QStringLiteral("002T-038")});
    const QString message = lastMessage(QStringLiteral("TfrmCMN001"));
    EXPECT_TRUE(message.contains(QStringLiteral("CREDIT LIMIT / OPEN TO BUY LIMIT EXCEEDED"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Open To Buy Limit: 20.00"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("This Document Total: 34.50"))) << message.toStdString();
    // What the customer may still buy, read again for the next try: 100 less the 40 owed.
    EXPECT_DOUBLE_EQ(CurrentDocument().Header.OpenToBuy, 60);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);

    // Within the limit read again, the same sale is stored.
    sfg_ClearDialogLog();
    // Nothing else was changed. The open-to-buy of 60 read during the refusal now covers the
    // 34.50, so the second press stores the sale.
    finish().btnCompleteSaleClick();
    EXPECT_TRUE(errorCodes().isEmpty()) << errorCodes().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'POSASL'")), 1);
}

INSTANTIATE_TEST_SUITE_P(LimitChk, CreditRules,
                         ::testing::Values(CreditRule{"IgnoredOver", "I", 5, true, "", false},
                                           CreditRule{"WarnedOver", "W", 5, true, "", true},
                                           CreditRule{"StoppedOver", "S", 5, false, "002T-038", false},
                                           CreditRule{"StopRuleWithinTheLimit", "S", 50, true, "", false},
                                           CreditRule{"WarnRuleWithinTheLimit", "W", 50, true, "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a tender not accepted ----

// The school's socks are three for 25.00 each, priced only at the tender.
class RefusedTenderVariants : public SaleFinish, public ::testing::WithParamInterface<std::pair<const char*, bool>> {
protected:
    // "code quantity@price promotion" of each line.
    QStringList socks()
    {
        // Read from the working table and not from the screen, so it shows the prices that would
        // be stored.
        QStringList out;
        TillQuery q(QStringLiteral("SELECT StockCode, Quantity, Price, PromotionCode FROM TempDetails ORDER BY RecID"),
                    {});
        EXPECT_TRUE(q.open()) << q.error().toStdString();
        while (q.next())
            out << QStringLiteral("%1 %2@%3 %4")
                       .arg(q.str(QStringLiteral("StockCode")), number(q.toDbl(QStringLiteral("Quantity"))),
                            number(q.toDbl(QStringLiteral("Price"))), q.str(QStringLiteral("PromotionCode")));
        return out;
    }
};

TEST_P(RefusedTenderVariants, PutTheMultiLinePricesBackWhenTheCustomerAllowsPromotions)
{
    startSale();
    CurrentDocument().Header.Account = QStringLiteral("SCHOOL1");
    // Loads the school's promotions. The count checked below confirms that its one multi-line
    // offer is there before anything is scanned.
    entry().InitialiseSale();
    ASSERT_EQ(Glob().VarMultiTierCount, 1);
    // One black and two white pairs. Neither line has three by itself, so the offer depends on
    // counting across lines.
    scan(QStringLiteral("6001234000172")); // black socks
    scan(QStringLiteral("6001234000189")); // white socks
    scan(QStringLiteral("6001234000189"));
    // The lines and the total before the offer. They are the state that a refused tender has to
    // bring back.
    const QStringList regular = socks();
    const double regularTotal = dbl(QStringLiteral("SELECT TotalIncl FROM TempHeader"));
    ASSERT_FALSE(regular.join(QLatin1Char(' ')).contains(QStringLiteral("VARPX")));
    CurrentDocument().Header.AllowPromo = QString::fromLatin1(GetParam().first);
    QStringList atTender;
    // Taken inside the tender, where the offer has been applied and the cancel has not yet undone
    // it.
    duringTender = [&] { atTender = socks(); };
    tenderAnswer = QStringLiteral("CANCEL");
    finish().btnCompleteSaleClick();
    EXPECT_EQ(tenders, 1);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    // Three socks reached the three-for at the tender.
    EXPECT_EQ(atTender.filter(QStringLiteral("@25 VARPX")).size(), atTender.size())
        << atTender.join(QLatin1Char(',')).toStdString();
    // With promotions allowed the lines, the stored header, the document in memory and the screen
    // must all return to the regular total. With N the lines stay as they were at the tender.
    if (GetParam().second) {
        EXPECT_EQ(socks(), regular);
        EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT TotalIncl FROM TempHeader")), regularTotal);
        EXPECT_DOUBLE_EQ(CurrentDocument().Header.TotalIncl, regularTotal);
        EXPECT_EQ(view().TotalIncl, QString::number(regularTotal, 'f', 2));
    } else {
        EXPECT_EQ(socks(), atTender);
    }
    EXPECT_TRUE(errorCodes().isEmpty()) << errorCodes().join(QLatin1Char(',')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(AllowPromo, RefusedTenderVariants,
                         ::testing::Values(std::pair<const char*, bool>{"Y", true},
                                           std::pair<const char*, bool>{"N", false}));

// ---- fabric weights ----

// Completion with the finish screens the program installs (the weighing screen for fabric
// lines), the tender answered as above and the scale on a socat pair.
class FabricAtCompletion : public SaleFinish {
protected:
    void SetUp() override
    {
        SaleFinish::SetUp();
        // A fatal failure in the base set-up ends that function only, so it has to be asked for
        // here before going on.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(pair.isReady()) << "socat is needed for the serial tests";
        ScaleConfig& s = Glob().ScaleSettings;
        s.Active = QStringLiteral("Y");
        s.Line = {pair.tillEnd(), QStringLiteral("9600"), QStringLiteral("8"), QStringLiteral("1"),
                  QStringLiteral("None")};
        // Refuses every request for a supervisor, so a weight cannot get through by an override.
        sfg_SetSupervisorAuthoriser([](const QString&, int, const QString&, const QString&) { return false; });
        ssl_InstallFinishScreens();
        // Takes over the hooks the program has just installed and replaces the tender alone, so
        // the weighing hook stays the real one.
        TSaleFinishHooks hooks = ssl_SaleFinishHooks();
        hooks.runTender = [this] { return tender(); };
        ssl_SetSaleFinishHooks(hooks);
        // Stands in for the modal loop. It counts the weighing screens, lets the test act through
        // weigh, and rejects a screen that is still open, so an untouched one counts as left by
        // the cashier. Another kind of screen fails the test.
        ui::setModalHandler([this](QDialog& d) {
            auto* f = dynamic_cast<TfrmWQM054TA*>(&d);
            if (!f) {
                ADD_FAILURE() << "unexpected screen " << d.metaObject()->className();
                return int(QDialog::Rejected);
            }
            ++weighings;
            d.show();
            QCoreApplication::processEvents();
            fabricRows = f->grid()->rowCount();
            if (d.isVisible() && weigh)
                weigh(*f);
            if (d.isVisible())
                d.reject();
            return d.result();
        });
    }
    void TearDown() override
    {
        // The handler refers to this fixture, so it is removed before anything else is taken down.
        ui::setModalHandler(nullptr);
        sfg_SetSupervisorAuthoriser(nullptr);
        SaleFinish::TearDown();
    }
    // MILK sold as cloth: 500 g on the line.
    void fabricMilk()
    {
        exec(QStringLiteral("UPDATE STKMaster SET FabricGramsMeter = 100 WHERE StockCode = 'MILK'"));
        // Marks the line already scanned as fabric, so it must run after the scan. Bread is left
        // alone, which lets the test see that one row is weighed.
        exec(QStringLiteral("UPDATE TempDetails SET FabricItem = 'Y', Weight = 500 WHERE StockCode = 'MILK'"));
    }
    SerialPair pair;
    int weighings = 0;
    int fabricRows = -1;
    std::function<void(TfrmWQM054TA&)> weigh;
};

TEST_F(FabricAtCompletion, AFabricLineIsWeighedBeforeTheTenderAndANotVerifiedWeightKeepsTheSale)
{
    startSale();
    scan(QStringLiteral("MILK"));
    scan(QStringLiteral("BREAD"));
    fabricMilk();
    finish().btnCompleteSaleClick(); // the cashier leaves the weighing screen
    EXPECT_EQ(weighings, 1);
    EXPECT_EQ(fabricRows, 1) << "only the fabric line is weighed";
    EXPECT_EQ(tenders, 0);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    EXPECT_EQ(lineCount(), 2);
    EXPECT_TRUE(view().fn(SaleFn::FinishPrint).enabled);

    // The scale is connected for the second attempt only. It reports 0.510 against the 500 g on
    // the line, 10 g more, and the accept button still appears.
    FakeScale scale(pair.deviceEnd(), {"0.510\r\n"}, FakeScale::kPolledAsks);
    weigh = [](TfrmWQM054TA& f) {
        f.activateButton()->click();
        ASSERT_TRUE(f.timer()->isActive());
        // Polls the scale once by hand. The accept button becomes visible after the weight has
        // been read.
        f.timer()->fire();
        QCoreApplication::processEvents();
        ASSERT_TRUE(f.acceptButton()->isVisible());
        f.acceptButton()->click();
    };
    finish().btnCompleteSaleClick();
    EXPECT_EQ(weighings, 2);
    EXPECT_EQ(tenders, 1);
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << errorCodes().join(QLatin1Char(',')).toStdString();
    // The verified mark went with the line into the stored document.
    EXPECT_EQ(column(QStringLiteral("SELECT SUBSTR(SAPDocNo, 9, 1) FROM DOCDetails WHERE StockCode = 'MILK'")),
              QStringList{QStringLiteral("Y")});
}

TEST_F(FabricAtCompletion, ASaleWithoutFabricIsNotWeighed)
{
    startSale();
    scan(QStringLiteral("MILK"));
    finish().btnCompleteSaleClick();
    EXPECT_EQ(weighings, 0);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1) << errorCodes().join(QLatin1Char(',')).toStdString();
}

} // namespace

// ---- a commit whose outcome is not known ----

namespace {

bool anyDialogSays(const QString& text)
{
    // Searches all dialogs since the log was last cleared, so tests clear it before the step whose
    // messages they check.
    for (const ShownDialog& d : sfg_DialogLog())
        if (d.message.contains(text))
            return true;
    return false;
}

class UnknownOutcome : public SaleFinish {
protected:
    void SetUp() override
    {
        SaleFinish::SetUp();
        // Registers the look-up that can later find out whether the sale was stored. TearDown
        // takes it away again.
        ssf_InstallUnsettledSale();
        startSale();
        scan(QStringLiteral("MILK"));
        scan(QStringLiteral("BREAD"));
        // Kept because a stored sale moves the screen on to a new number; comparing with this one
        // tells whether the sale is still the open one.
        tempDocNo = CurrentDocument().Header.TempDocNo;
        sfg_ClearDialogLog();
    }
    void TearDown() override
    {
        sfg_SetCommitLookup(kUnsettledSale, {});
        SaleFinish::TearDown();
    }

    int working(const char* table)
    {
        // Counts the rows of this sale only, so the rows of a next sale do not disturb the result.
        return n(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE DocNo = ?").arg(QLatin1String(table)), {tempDocNo});
    }

    // What the completion was told first: not known, never "nothing was saved".
    void expectToldUnknown()
    {
        // The first code in the log has to be this one. The look-up's verdict, stored or not, may
        // come only after the cashier was told that the outcome was open.
        EXPECT_EQ(errorCodes().value(0), QStringLiteral("002T-059"));
        EXPECT_TRUE(anyDialogSays(QStringLiteral("It is NOT KNOWN whether the sale was saved")));
        EXPECT_FALSE(anyDialogSays(QStringLiteral("nothing of it was saved")));
    }
    // Stored once, told so, its slip printed, and the next sale begun.
    void expectToldStored()
    {
        ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1);
        const QString docNo = column(QStringLiteral("SELECT DocNo FROM DOCHeader")).value(0);
        EXPECT_EQ(count(QStringLiteral("DOCDetails")), 2);
        EXPECT_EQ(triggers("POSCSH"), 1);
        EXPECT_TRUE(anyDialogSays(kSaleWasStored.arg(docNo)));
        EXPECT_EQ(Glob().LastDocNo, docNo);
        EXPECT_TRUE(printed(docNo)) << printedText().join(QLatin1Char('\n')).toStdString();
        for (const char* table : {"TempHeader", "TempDetails", "TempPayments"})
            EXPECT_EQ(working(table), 0) << table;
        // A different working number shows that the till has moved on to the next customer and
        // will not store this sale a second time.
        EXPECT_NE(CurrentDocument().Header.TempDocNo, tempDocNo);
    }
    // Nothing stored, told so, and the sale whole in its working tables for another FINISH,
    // which stores it once.
    void expectToldNotStoredAndFinishedAgain()
    {
        EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
        EXPECT_EQ(count(QStringLiteral("DOCDetails")), 0);
        EXPECT_TRUE(anyDialogSays(QStringLiteral("was NOT STORED.\rThe sale is still open")));
        EXPECT_EQ(CurrentDocument().Header.TempDocNo, tempDocNo);
        EXPECT_EQ(working("TempHeader"), 1);
        EXPECT_EQ(working("TempDetails"), 2);
        // No slip may go out for a sale that was not stored.
        EXPECT_TRUE(printer.jobs().isEmpty());
        EXPECT_TRUE(view().fn(SaleFn::FinishPrint).enabled);

        // Finishes the untouched sale again and expects exactly one document, so the earlier
        // attempt must have left nothing that is counted twice.
        finish().btnCompleteSaleClick();
        EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
        EXPECT_EQ(count(QStringLiteral("DOCDetails")), 2);
        EXPECT_EQ(triggers("POSCSH"), 1);
        EXPECT_EQ(working("TempDetails"), 0);
    }
    static bool kept()
    {
        // True while the record of an undecided commit is still waiting to be looked up.
        TUnsettledCommit commit;
        return sfg_ReadUnsettledCommit(commit);
    }

    QString tempDocNo;
};

struct CommitFaultCase {
    const char* name;
    TtData::CommitFault fault;
    bool stored;
};

// Makes the test framework print the case by its name.
void PrintTo(const CommitFaultCase& c, std::ostream* os) { *os << c.name; }

class CommitFaultAtCompletion : public UnknownOutcome, public ::testing::WithParamInterface<CommitFaultCase> {};

TEST_P(CommitFaultAtCompletion, IsLookedUpAndToldStoredOrNotStored)
{
    // The completion's own commit: the next one after the final number is drawn.
    bool injected = false;
    finish().progressed = [this, &injected] {
        if (finish().Progress == 40 && !std::exchange(injected, true))
            db().injectCommitFault(GetParam().fault);
    };
    finish().btnCompleteSaleClick();
    // Cleared before the helpers run, because the hook refers to a local and the not-stored path
    // finishes the sale a second time.
    finish().progressed = nullptr;
    expectToldUnknown();
    EXPECT_FALSE(kept()) << "the database answered: nothing is left to look up";
    if (GetParam().stored) {
        expectToldStored();
        // Checked in this branch only: a sale that was not stored is tendered again when it is
        // finished once more.
        EXPECT_EQ(tenders, 1);
    } else {
        expectToldNotStoredAndFinishedAgain();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CommitFaultAtCompletion,
    ::testing::Values(CommitFaultCase{"StoredButReportedFailed", TtData::CommitFault::AfterCommit, true},
                      CommitFaultCase{"RolledBackAndReportedFailed", TtData::CommitFault::AfterRollback, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The PostgreSQL link cut at the COMMIT by a loopback proxy; the server then unreachable for a
// while or not at all.
struct LinkCutCase {
    const char* name;
    CommitCuttingProxy::Cut cut;
    bool stored;
    bool unreachableForAWhile;
};

void PrintTo(const LinkCutCase& c, std::ostream* os) { *os << c.name; }

class LinkCutAtCompletion : public UnknownOutcome, public ::testing::WithParamInterface<LinkCutCase> {};

TEST_P(LinkCutAtCompletion, IsLookedUpOnceTheDatabaseAnswers)
{
    if (!testOnPostgres())
        GTEST_SKIP() << "an SQLite file has no link to the server";
    const LinkCutCase& c = GetParam();
    // The connection settings without the proxy. The fixture's own connection keeps using them, so
    // the checks can read the database while the till's link is cut.
    const TillDbSettings direct = Glob().TillDb;
    CommitCuttingProxy proxy(direct.Server, direct.Port.toInt());
    ASSERT_NE(proxy.port(), 0);
    TillDbSettings viaProxy = direct;
    viaProxy.Server = QStringLiteral("127.0.0.1");
    viaProxy.Port = QString::number(proxy.port());
    TtData proxied(QStringLiteral("proxied"));
    ASSERT_TRUE(proxied.connectWith(viaProxy, false)) << Glob().LastErrorText.toStdString();
    // From here the till works through the proxy. The guard on the next line puts the direct
    // connection back, and as it is declared after proxied, it does so before proxied is
    // destroyed.
    sfg_SetTillData(&proxied);
    const auto back = qScopeGuard([this] { sfg_SetTillData(&db()); });

    // The completion's own commit: the next one after the final number is drawn.
    bool armed = false;
    finish().progressed = [&] {
        if (finish().Progress != 40 || std::exchange(armed, true))
            return;
        // Armed only now, so the commits before this point pass and the cut hits the completion's
        // own.
        proxy.arm(c.cut);
        // Keeps the till from connecting again after the cut, so the look-up gets no answer
        // either.
        if (c.unreachableForAWhile)
            proxy.setReachable(false);
    };
    finish().btnCompleteSaleClick();
    finish().progressed = nullptr;
    EXPECT_TRUE(proxy.cut());
    expectToldUnknown();
    if (c.unreachableForAWhile) {
        // Still unknown: kept, said so, and the sale neither stored again nor given up.
        EXPECT_TRUE(kept());
        EXPECT_TRUE(anyDialogSays(QStringLiteral("it is still NOT KNOWN whether sale")));
        EXPECT_EQ(CurrentDocument().Header.TempDocNo, tempDocNo);
        proxy.setReachable(true);
        sfg_ClearDialogLog();
        // The next FINISH looks it up before anything else.
        finish().btnCompleteSaleClick();
    }
    EXPECT_FALSE(kept());
    // Still one tender, even when FINISH was pressed twice: the second press settled the earlier
    // sale and did not start a new payment.
    EXPECT_EQ(tenders, 1);
    if (c.stored)
        expectToldStored();
    else
        expectToldNotStoredAndFinishedAgain();
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, LinkCutAtCompletion,
    ::testing::Values(
        LinkCutCase{"AnswerLost", CommitCuttingProxy::Cut::AfterCommitSent, true, false},
        LinkCutCase{"CommitLost", CommitCuttingProxy::Cut::BeforeCommitSent, false, false},
        LinkCutCase{"AnswerLostAndServerAwayForAWhile", CommitCuttingProxy::Cut::AfterCommitSent, true, true},
        LinkCutCase{"CommitLostAndServerAwayForAWhile", CommitCuttingProxy::Cut::BeforeCommitSent, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The disk's sync (or write) failing at the completion's commit, through an SQLite VFS shim:
// SQLite only, a PostgreSQL server's disk is its own (its lost COMMIT is the cut link above).
struct DiskFaultCase {
    const char* name;
    FailingDiskVfs::Fault fault;
    bool fileOpensAtFirst; // false: the file cannot be opened again until the second FINISH
    bool stored;
};

void PrintTo(const DiskFaultCase& c, std::ostream* os) { *os << c.name; }

class DiskFaultAtCompletion : public UnknownOutcome, public ::testing::WithParamInterface<DiskFaultCase> {
protected:
    // Made before the fixture connects, so the till's connection opens through it.
    FailingDiskVfs disk;
};

TEST_P(DiskFaultAtCompletion, StaysNotKnownUntilTheFileIsOpenedAgainThenIsSettledAsItSays)
{
    if (!testOnPostgres())
        ASSERT_TRUE(disk.registered());
    else
        GTEST_SKIP() << "the failing disk is an SQLite VFS; a PostgreSQL server keeps its files on its own disk";
    const DiskFaultCase& c = GetParam();
    bool injected = false;
    finish().progressed = [&] {
        if (finish().Progress == 40 && !std::exchange(injected, true)) {
            disk.failNext(c.fault);
            // Refusing to open the file leaves the till without a fresh connection, and so without
            // an answer, until the second FINISH.
            disk.refuseOpens(!c.fileOpensAtFirst);
        }
    };
    finish().btnCompleteSaleClick();
    finish().progressed = nullptr;
    // Shows that the fault really was met once. Without this check the test could pass on a commit
    // that went through normally.
    EXPECT_EQ(disk.failures(), 1);
    expectToldUnknown();
    EXPECT_TRUE(anyDialogSays(QStringLiteral("Do NOT ring the sale again")));
    if (!c.fileOpensAtFirst) {
        // Never looked up on the connection that met the failure: kept, not known, and the
        // cashier told what to do; the sale is neither given up nor stored again.
        EXPECT_TRUE(kept());
        EXPECT_TRUE(anyDialogSays(QStringLiteral("it is still NOT KNOWN whether sale")));
        EXPECT_TRUE(anyDialogSays(QStringLiteral("Press FINISH again")));
        EXPECT_FALSE(anyDialogSays(QStringLiteral("was NOT STORED")));
        EXPECT_EQ(CurrentDocument().Header.TempDocNo, tempDocNo);
        EXPECT_TRUE(printer.jobs().isEmpty());
        disk.refuseOpens(false);
        sfg_ClearDialogLog();
        // The next FINISH opens the file again and looks the sale up before anything else.
        finish().btnCompleteSaleClick();
    }
    EXPECT_FALSE(kept()) << "the file opened again answered: nothing is left to look up";
    // Once the file has been opened again, the connection's own view of the data counts as
    // reliable.
    EXPECT_FALSE(db().viewInDoubt());
    EXPECT_EQ(tenders, 1);
    // A failed write left nothing in the file; a failed sync leaves what the file's recovery
    // finds, and the till says that.
    const bool stored = count(QStringLiteral("DOCHeader")) == 1;
    // One-sided on purpose. After a failed write the sale must be absent; after a failed sync it
    // may be there or not, and the branch below follows what the file holds.
    if (!c.stored) {
        EXPECT_FALSE(stored);
    }
    if (stored)
        expectToldStored();
    else
        expectToldNotStoredAndFinishedAgain();
    // What the till said is what a till started afresh finds.
    db().CloseDB_TIL();
    ASSERT_TRUE(db().connectWith(Glob().TillDb, false)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_EQ(triggers("POSCSH"), 1);
}

INSTANTIATE_TEST_SUITE_P(Faults, DiskFaultAtCompletion,
                         ::testing::Values(DiskFaultCase{"SyncFails", FailingDiskVfs::Fault::WalSync, true, true},
                                           DiskFaultCase{"SyncFailsAndTheFileWillNotOpenAtFirst",
                                                         FailingDiskVfs::Fault::WalSync, false, true},
                                           DiskFaultCase{"WriteFails", FailingDiskVfs::Fault::WalWrite, true, false},
                                           DiskFaultCase{"WriteFailsAndTheFileWillNotOpenAtFirst",
                                                         FailingDiskVfs::Fault::WalWrite, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The till stopped before the database answered: the start looks the kept sale up.
class UnsettledAtStart : public UnknownOutcome, public ::testing::WithParamInterface<bool> {};

TEST_P(UnsettledAtStart, SaysStoredAndPrintsItsSlipOrSaysNotStored)
{
    const bool stored = GetParam();
    // Taken before the completion, so it holds the working number of this sale and not of the next
    // one.
    const TWorkingKey key = st_WorkingKey();
    // A number under which no document exists, so the look-up has to answer that the sale was not
    // stored.
    QString docNo = QStringLiteral("NEVERSTORED");
    if (stored) {
        finish().btnCompleteSaleClick();
        ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1);
        docNo = column(QStringLiteral("SELECT DocNo FROM DOCHeader")).value(0);
        ASSERT_TRUE(printed(docNo));
    }
    // Counted before the look-up, because in the stored case the sale's ordinary slip has already
    // been printed.
    const qsizetype jobsBefore = printer.jobs().size();
    const int workingBefore = count(QStringLiteral("TempDetails"));
    // Writes by hand the record that a till stopped in mid-commit would have left: the final
    // number to look for, and the working number it came from.
    ASSERT_TRUE(
        sfg_RecordUnsettledCommit({kUnsettledSale, key.CO, key.Branch, key.TillNo, key.TxTp, docNo, key.DocNo}));
    sfg_ClearDialogLog();

    EXPECT_EQ(sfg_SettleAndReportUnsettledCommit(), stored ? CommitSettlement::Stored : CommitSettlement::NotStored);
    EXPECT_FALSE(kept());
    if (stored) {
        EXPECT_TRUE(anyDialogSays(kSaleWasStored.arg(docNo)));
        QElapsedTimer waited;
        waited.start();
        // Keeps the event loop running for up to 5000 ms while it waits, so a slip that is sent
        // from the loop can go out.
        while (printer.jobs().size() == jobsBefore && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_GT(printer.jobs().size(), jobsBefore);
    } else {
        EXPECT_TRUE(anyDialogSays(kSaleNotStoredAtStart.arg(docNo)));
        EXPECT_EQ(printer.jobs().size(), jobsBefore);
    }
    // The look-up changes no working row.
    EXPECT_EQ(count(QStringLiteral("TempDetails")), workingBefore);
}

INSTANTIATE_TEST_SUITE_P(Kept, UnsettledAtStart, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Stored" : "NotStored"); });

} // namespace

// The unit of work that stored the sale, -1 when none did.
qsizetype completionUnit(const QList<QStringList>& units)
{
    // Finds the unit by its insert into the document header, so the tests need not know how many
    // commits come before it.
    for (qsizetype i = 0; i < units.size(); ++i)
        if (units[i].contains(QStringLiteral("INSERT INTO DOCHeader")))
            return i;
    return -1;
}

// The next cash sale's working number commits with the completion, and nothing more is
// written until its first line, whose commit writes the monitor row showing it. Should what
// rides with the completion keep it from committing (a monitor row that cannot be written),
// the sale is stored without it and the number drawn on its own.
TEST_F(SaleFinish, TheNextSalesNumberCommitsWithTheCompletionOrOnItsOwn)
{
    startSale();
    scan(QStringLiteral("MILK"));
    const QString first = CurrentDocument().Header.TempDocNo;
    QList<QStringList> units;
    {
        RecordedUnits recorded;
        finish().btnCompleteSaleClick();
        // Copied inside the block, while the recorder is still alive.
        units = recorded.units;
    }
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << errorCodes().join(QLatin1Char(',')).toStdString();
    const QString next = CurrentDocument().Header.TempDocNo;
    EXPECT_FALSE(next.isEmpty());
    EXPECT_NE(next, first);
    // The counter stands at the number the new sale already works under, so nothing further was
    // drawn after the completion.
    EXPECT_EQ(column(QStringLiteral("SELECT Number FROM SYSNumbers WHERE ModCode = 'POS' AND TxTp = 'POSTIL'")),
              QStringList{next});
    // The completion drew it; after it only the slip's print mark is written.
    const qsizetype completion = completionUnit(units);
    ASSERT_GE(completion, 0);
    EXPECT_TRUE(units[completion].contains(QStringLiteral("UPDATE SYSNumbers SET")))
        << units[completion].join(QLatin1Char(',')).toStdString();
    // Goes through all later commits. A separate commit for the next sale's number or its monitor
    // row would fail here.
    for (qsizetype i = completion + 1; i < units.size(); ++i)
        EXPECT_EQ(units[i], QStringList{QStringLiteral("UPDATE DOCHeader SET")})
            << units[i].join(QLatin1Char(',')).toStdString();
    // The monitor still shows the finished sale, because the new one has no line yet.
    EXPECT_NE(column(QStringLiteral("SELECT DocNo FROM SYSMonitor2")), QStringList{next});

    scan(QStringLiteral("BREAD"));
    EXPECT_EQ(column(QStringLiteral("SELECT Process FROM SYSMonitor2")), QStringList{QStringLiteral("SALE")});
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM SYSMonitor2")), QStringList{next});
    EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM TempDetails WHERE DocNo = ?"), {next}), 1);

    // Tendered exactly: the row saying the sale is complete rides with the completion, and
    // here cannot be written.
    cash = sfg_RoundValue(2, CurrentDocument().Header.TotalIncl);
    {
        // Only updates are refused: the monitor row exists by now, so writing the complete mark is
        // an update of it.
        RefusedWrites refused(db(), QStringLiteral("SYSMonitor2"), RefusedWrites::Update);
        ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
        finish().btnCompleteSaleClick();
    }
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 2) << errorCodes().join(QLatin1Char(',')).toStdString();
    // Looks for the sale by its cash amount, which equals its total as no change was due.
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE Cash = ?"), {cash}),
              QStringList{QStringLiteral("1")});
    const QString after = CurrentDocument().Header.TempDocNo;
    EXPECT_FALSE(after.isEmpty());
    EXPECT_NE(after, next);
    // The number was drawn even though the commit it should have ridden with failed, and the
    // counter agrees with the screen.
    EXPECT_EQ(column(QStringLiteral("SELECT Number FROM SYSNumbers WHERE ModCode = 'POS' AND TxTp = 'POSTIL'")),
              QStringList{after});
    EXPECT_FALSE(errorCodes().contains(QStringLiteral("002T-028")))
        << errorCodes().join(QLatin1Char(',')).toStdString();
}

// With no change due, the monitor row saying the sale is complete commits with it.
TEST_F(SaleFinish, TheCompleteMonitorRowOfAnExactTenderCommitsWithTheSale)
{
    startSale();
    scan(QStringLiteral("MILK"));
    // Exactly the total, so no change is due and the monitor goes to COMPLETE. With more cash it
    // would say CHANGE, as in the 20.00 test.
    cash = sfg_RoundValue(2, CurrentDocument().Header.TotalIncl);
    const QString working = CurrentDocument().Header.TempDocNo;
    QList<QStringList> units;
    {
        RecordedUnits recorded;
        finish().btnCompleteSaleClick();
        units = recorded.units;
    }
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << errorCodes().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT Process FROM SYSMonitor2")), QStringList{QStringLiteral("COMPLETE")});
    // The row keeps the working number of the sale and not the number it was stored under.
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM SYSMonitor2")), QStringList{working});
    const qsizetype completion = completionUnit(units);
    ASSERT_GE(completion, 0);
    EXPECT_TRUE(units[completion].contains(QStringLiteral("INSERT INTO SYSMonitor2")))
        << units[completion].join(QLatin1Char(',')).toStdString();
}

// The final number is taken in the completion's own unit of work: no other commit touches the
// counter, and the stored number is the counter's next one.
TEST_F(SaleFinish, TheFinalNumberIsTakenInTheCompletionsUnitOfWork)
{
    startSale();
    scan(QStringLiteral("MILK"));
    QList<QStringList> units;
    {
        RecordedUnits recorded;
        finish().btnCompleteSaleClick();
        units = recorded.units;
    }
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << errorCodes().join(QLatin1Char(',')).toStdString();
    const qsizetype completion = completionUnit(units);
    ASSERT_GE(completion, 0);
    // Checks the commits before and after the completion alike, so a number drawn early or drawn
    // again would be found.
    for (qsizetype i = 0; i < units.size(); ++i) {
        if (i != completion) {
            EXPECT_FALSE(units[i].contains(QStringLiteral("UPDATE SYSNumbers SET")))
                << units[i].join(QLatin1Char(',')).toStdString();
        }
    }
    const QString counter =
        column(QStringLiteral("SELECT Number FROM SYSNumbers WHERE ModCode = 'POS' AND TxTp = 'POSCSH'")).value(0);
    // The stored number is the till's own number followed by the counter, so the counter read
    // after the sale has to give it back.
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM DOCHeader")),
              QStringList{Glob().SessionTillNo.trimmed() + counter});
}

// Another till drawing from the counter between the read and the completion's commit: the
// claim fails that commit, the number is drawn on its own, and the sale is stored under it.
TEST_F(SaleFinish, ANumberAnotherTillTookFirstIsDrawnOnItsOwn)
{
    startSale();
    scan(QStringLiteral("MILK"));
    QString taken;
    finish().progressed = [&] {
        // Acts as the other till at the moment between reading the counter and the commit. Testing
        // for an empty text keeps it to one draw.
        if (finish().Progress == 40 && taken.isEmpty()) {
            ASSERT_TRUE(sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSCSH"), taken));
        }
    };
    finish().btnCompleteSaleClick();
    finish().progressed = nullptr;
    ASSERT_FALSE(taken.isEmpty());
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << errorCodes().join(QLatin1Char(',')).toStdString();
    const QString counter =
        column(QStringLiteral("SELECT Number FROM SYSNumbers WHERE ModCode = 'POS' AND TxTp = 'POSCSH'")).value(0);
    // The other till has the number this sale had read, so the sale takes the one after it: with 8
    // taken, the sale is stored under 9.
    EXPECT_EQ(counter.toLongLong(), taken.toLongLong() + 1);
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM DOCHeader")),
              QStringList{Glob().SessionTillNo.trimmed() + counter});
    EXPECT_TRUE(errorCodes().isEmpty()) << errorCodes().join(QLatin1Char(',')).toStdString();
}
