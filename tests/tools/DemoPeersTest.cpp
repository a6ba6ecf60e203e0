// The demo's stand-in services as a newcomer meets them: brvTillDb demo points a fresh demo
// folder at them, brvDemoPeers serves them on 127.0.0.1, and the till's own units sell and
// pay through them; bad input gets an error reply and the stand-ins keep serving.
#include "core/Clock.h"
#include "core/Connectivity.h"
#include "core/RawPrinter.h"
#include "core/TillStartup.h"
#include "demo-peers/DemoPeers.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"
#include "recycler/operations/GloryRecycler.h"
#include "stock/StockTestEnv.h"
#include "support/CapturePrinter.h"
#include "support/EscPosReader.h"
#include "tender/Tender.h"
#include "tilldb/DemoData.h"
#include "tilldb/DemoServices.h"
#include "vas/bills/screens/WQM072T.h"
#include "vas/prepaid/BillProducts.h"
#include "vas/prepaid/flow/VasSaleFlow.h"
#include "vas/prepaid/screens/WQM075T.h"
#include "vas/prepaid/flow/VoucherSale.h"
#include "vas/prepaid/switch/VasClients.h"
#include "documents/CurrentDocument.h"
#include "core/DocNumbers.h"
#include "documents/DocTotals.h"
#include "documents/SaleCompletion.h"
#include "documents/SysTempFiles.h"
#include "wallets/loyalty/Cashback.h"
#include "wallets/loyalty/LoyaltyPayload.h"
#include "wallets/loyalty/MemberAuthentication.h"
#include "wallets/loyalty/SysInfinity.h"
#include "support/EventWait.h"
#include "wallets/suiteapi/Shop2ShopPayment.h"
#include "wallets/suiteapi/screens/WQM005TB.h"
#include "wallets/wallet/CelbuxCycle.h"
#include "wallets/wallet/CelbuxHistory.h"
#include "wallets/wallet/CelbuxWithdrawal.h"
#include "print/SysPrtVoucher.h"
#include "stock/FindItem.h"
#include "stock/GetStockData.h"
#include "wallets/vouchers/ReturnsVoucher.h"
#include "wallets/vouchers/VoucherRegister.h"
#include "wallets/vouchers/screens/WQM050T.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <sys/stat.h>

#include "support/QStringPrint.h"

// Failure messages stream texts as they stand.
static std::ostream& operator<<(std::ostream& os, const QString& text) { return os << text.toStdString(); }

using namespace till;
using namespace till::test;

namespace {

// Path of a program under test, taken from the environment. An unset variable gives an empty text,
// which SetUp refuses before it starts anything.
QString program(const char* variable) { return QString::fromLocal8Bit(qgetenv(variable)); }

// Six loopback ports in a row that are free now, below the ports the kernel hands out on its
// own (32768 and up): a connection another test opens meanwhile cannot take one of them before
// the stand-ins listen.
quint16 freeBase()
{
    // Up to fifty random bases are tried, so one busy port does not fail the test.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // bounded(12000) gives 0 to 11999, so the base lies between 20000 and 31999. With six
        // ports in a row the highest one tried is 32004.
        const quint16 base = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        bool free = true;
        for (int i = 0; i < demopeers::kDemoPeerCount && free; ++i) {
            QTcpServer s;
            free = s.listen(QHostAddress::LocalHost, quint16(base + i));
        }
        if (free)
            return base;
    }
    // Zero means that no base was found; SetUp asserts against it.
    return 0;
}

// A fresh demo folder made by the program, pointed at stand-ins from `base`.
bool makeDemoFolder(const QString& folder, const QStringList& options, QString& output)
{
    QProcess p;
    // The folder comes straight after the demo command and the options follow it, for example
    // --peers-port with the base.
    p.start(program("BRVTILLDB_PROGRAM"), QStringList{QStringLiteral("demo"), folder} + options);
    // False when the program cannot be started or has not ended within a minute. The output is
    // read in either case, so the caller can show it.
    const bool ran = p.waitForFinished(60000);
    // Replaces the caller's text instead of adding to it, so after a repeated run the output holds
    // that run alone.
    output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    // An exit code means something only after a normal exit, so a crash is ruled out before the
    // code is compared with 0.
    return ran && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// One read of the folder's SQLite database.
QStringList folderColumn(const QString& folder, const QString& sql, const QVariantList& values = {})
{
    // Returns the first column of each row. A database that does not open, or a query that fails,
    // gives an empty list just as no rows would, so callers compare with the exact list they
    // expect.
    QStringList out;
    {
        // A connection name of its own keeps this read apart from the database the test itself
        // works on. The inner block destroys the connection and query objects before
        // removeDatabase, which Qt requires if the connection is not to count as still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo-folder"));
        db.setDatabaseName(folder + QStringLiteral("/till.db"));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(sql);
            // Values bind by position, so the caller's list has to follow the order of the
            // question marks.
            for (const QVariant& v : values)
                q.addBindValue(v);
            if (q.exec())
                while (q.next())
                    out << q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("demo-folder"));
    return out;
}

// The stand-ins as the run command starts them, on the folder's ports.
class PeersProcess {
public:
    // Ends the program even when a failed assertion left SetUp early.
    ~PeersProcess() { stop(); }
    // True once the program says it serves; the time it took in `ms`.
    bool start(const QString& folder, qint64& ms, QString& output)
    {
        QElapsedTimer clock;
        clock.start();
        // Error output is merged in, so a failed start shows the program's own message too.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program("BRVDEMOPEERS_PROGRAM"), {folder});
        // The ten seconds apply to each piece of output, not to the whole start. The wait also
        // ends with false when the program exits.
        while (m_process.waitForReadyRead(10000)) {
            output += QString::fromLocal8Bit(m_process.readAll());
            // Searches everything gathered so far, because the line may arrive in pieces. The time
            // is set only on this path, so startMs stays at -1 after a failed start.
            if (output.contains(QLatin1String("Demo services on 127.0.0.1"))) {
                ms = clock.elapsed();
                return true;
            }
        }
        // Collects what the program wrote last, which the caller shows with the failure.
        output += QString::fromLocal8Bit(m_process.readAll());
        return false;
    }
    // Asks the program to end, kills it if it is still there after five seconds, and waits again
    // so that the killed process is gone on return. A second call, such as the destructor's after
    // TearDown, finds nothing running and returns at once.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Lets the bad-input cases show that the program is still there after it refused a request.
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

// One exchange on a fresh connection: what came back within the wait (until the peer closed
// or, for the switch, a line ended).
QByteArray exchange(quint16 port, const QByteArray& bytes, int waitMs = 5000, bool untilLineEnd = false)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    // A readable marker instead of an empty reply: a failed check then shows that the port could
    // not be reached.
    if (!s.waitForConnected(3000))
        return "(no connection)";
    s.write(bytes);
    s.flush();
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    // Three things end the wait: the peer closes, the time runs out or, if asked for, a line ends.
    // The socket is read in slices of 100 ms so that the deadline is looked at in between.
    while (clock.elapsed() < waitMs && s.state() == QAbstractSocket::ConnectedState) {
        if (s.waitForReadyRead(100))
            got += s.readAll();
        // For a peer that may keep the connection open after its answer; without this the exchange
        // would go on until the peer closed or the wait ran out.
        if (untilLineEnd && got.contains('\n'))
            break;
    }
    // Picks up bytes that arrived together with the close, after the loop's last read.
    got += s.readAll();
    return got;
}

// Builds a whole request with the length counted from the body. The extra headers are placed
// directly before Content-Length, so each has to end with its own CR LF.
QByteArray httpPost(const QByteArray& path, const QByteArray& body, const QByteArray& extraHeaders = {})
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + extraHeaders +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The demo folder made by brvTillDb demo with the stand-ins from a free base, the stand-ins
// started on it, and the test's own demo database given the same service settings, opened
// for today under CASHIER1 with the slips captured.
class DemoServices : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so it has to be
        // checked here before going on.
        if (HasFatalFailure())
            return;
        ASSERT_FALSE(program("BRVTILLDB_PROGRAM").isEmpty());
        ASSERT_FALSE(program("BRVDEMOPEERS_PROGRAM").isEmpty());
        base = freeBase();
        ASSERT_NE(base, 0);
        // The switch, wallet, suite, loyalty, portal, card and recycler addresses used below come
        // from this one base.
        ports = demopeers::DemoPeerPorts::fromBase(base);
        folder = programFolder() + QStringLiteral("demo");
        // Shared by the two program runs: the first replaces its content and the second adds to
        // it.
        QString output;
        ASSERT_TRUE(makeDemoFolder(folder, {QStringLiteral("--peers-port"), QString::number(base)}, output))
            << output.toStdString();

        // The platforms stamp requests with the database's date: the till's clock is today's.
        Clock::setFixed(QDateTime());
        QString error;
        ASSERT_TRUE(demo::addDemoServiceRows(db(), base, &error)) << error.toStdString();
        ASSERT_TRUE(demo::openDemoTillForToday(db(), &error)) << error.toStdString();
        SysGlobals& g = Glob();
        // Comes after the service rows and the opening for today, so the session, with the user's
        // wallet right in it, is read from finished data.
        ASSERT_TRUE(sli_LoadSession()) << g.LoginMessage.toStdString();
        ASSERT_TRUE(Check_InfinityUse(g.LoyaltyUse));
        // What the till reads from the folder's TillConfig.ini.
        const QSettings ini(folder + QStringLiteral("/TillConfig.ini"), QSettings::IniFormat);
        g.SuiteApiAddress = ini.value(QStringLiteral("Till/SuiteApiAddress")).toString();
        g.CardAuthorityFile = ini.value(QStringLiteral("Till/CardAuthorityFile")).toString();
        g.CashRecyclerServiceAddress = ini.value(QStringLiteral("CashRecycler/ServiceAddress")).toString();
        g.CashRecyclerUser = ini.value(QStringLiteral("CashRecycler/UserName")).toString();
        g.CashRecyclerPassword = ini.value(QStringLiteral("CashRecycler/Password")).toString();
        // Kept aside instead of being applied, so that a test which needs the recycler can switch
        // it on with the folder's own value.
        recyclerActive = ini.value(QStringLiteral("CashRecycler/Active")).toString();
        g.CashCollectActive = QStringLiteral("N"); // the recycler's own test turns it on
        g.PoleDisplayMode = QStringLiteral("N");

        // The capture printer has to be listening before its destination becomes the session's
        // printer.
        ASSERT_TRUE(printer.isListening());
        RawPrintTimeouts t;
        // Two seconds to connect, two to send and one to wait for the close. TearDown puts the
        // defaults back.
        t.connectMs = 2000;
        t.sendMs = 2000;
        t.closeWaitMs = 1000;
        sp_SetDefaultPrintTimeouts(t);
        sp_InstallRawPrinter(); // as the program does: the core's slips reach the printer
        g.SessionPrinter = printer.destination();

        // Started last and given only the folder, from which the program learns its ports.
        ASSERT_TRUE(peers.start(folder, startMs, output)) << output.toStdString();
    }
    void TearDown() override
    {
        EXPECT_TRUE(sfgt_WaitUntil([] { return TS2SWorker::runningCount() == 0; }));
        peers.stop();
        // Tests install a recycler that is a local variable of the test body. It has gone by now,
        // so the shared pointer is cleared before anything else could use it.
        gci_SetRecycler(nullptr);
        gci() = TRecyclerState{};
        // The timeouts, the printer factory and the link state are process-wide; they go back to
        // their defaults for the tests that follow.
        sp_SetDefaultPrintTimeouts(RawPrintTimeouts{});
        sfg_SetRawPrinterFactory(nullptr);
        sfg_SetLinkStateSource(nullptr);
        StockTest::TearDown();
    }

    // The dialogs shown so far, as code and message on one line. It is added to failure messages,
    // because a refused step often explains itself in a dialog.
    QString dialogText() const
    {
        QStringList out;
        for (const ShownDialog& d : sfg_DialogLog())
            out << d.code + QLatin1Char(' ') + d.message.simplified();
        return out.join(QLatin1String(" | "));
    }
    // Reads the captured bytes into printed lines, one list for each job. A job that only opens
    // the drawer still counts as a job, so it matters where jobs are counted or picked by
    // position.
    QList<QStringList> printedJobs()
    {
        QList<QStringList> all;
        for (const QByteArray& job : printer.settledJobs())
            all << sfgt_ReadEscPos(job).lines();
        return all;
    }
    // The text has to stand within a single printed line; a match that wraps over two lines is not
    // found.
    static bool anyLineHas(const QList<QStringList>& jobs, const QString& text)
    {
        for (const QStringList& job : jobs)
            for (const QString& line : job)
                if (line.contains(text))
                    return true;
        return false;
    }
    // Fills only the sale header in memory and writes no lines or tables. The total is therefore
    // the caller's figure, not a sum of items, which is enough for a payment made against it.
    static void openSale(const QString& txTp, double total)
    {
        TDocHeaderGroup& h = CurrentDocument().Header;
        h.TxTp = txTp;
        h.TxTpDesc = QStringLiteral("CASH SALE");
        h.TotalIncl = total;
        h.TempDocNo = QStringLiteral("T0001");
        h.DocNo = QStringLiteral("T0001");
        h.TillNo = Glob().SessionTillNo;
        h.Account = QStringLiteral("CASH");
        h.TranDate = sfg_DateString();
    }
    // The cash tender, paid with the total.
    static QString cashTender()
    {
        // Follows a cashier's order: show the tender, enter the amount, leave the field so that
        // the tender takes it in, then accept. Paying exactly the total leaves no change. The
        // result is the tender's own answer, which the sales flows act on.
        TTender t;
        t.show();
        t.setAmount(TenderField::Cash, CurrentDocument().Header.TotalIncl);
        t.leaveField(TenderField::Cash, true);
        t.accept();
        return t.xReturn;
    }

    quint16 base = 0;
    demopeers::DemoPeerPorts ports;
    QString folder;
    // The folder's recycler switch as read from its settings, held back from the session.
    QString recyclerActive;
    qint64 startMs = -1;
    PeersProcess peers;
    CapturePrinter printer;
};

// ---- the demo folder ----

TEST_F(DemoServices, TheFolderPointsTheTillAtTheStandInsAndTurnsTheServicesOn)
{
    const QSettings ini(folder + QStringLiteral("/TillConfig.ini"), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("DemoPeers/Active")).toString(), QStringLiteral("Y"));
    EXPECT_EQ(ini.value(QStringLiteral("DemoPeers/BasePort")).toInt(), base);
    EXPECT_EQ(ini.value(QStringLiteral("Till/SuiteApiAddress")).toString(),
              QStringLiteral("http://127.0.0.1:%1/v2/").arg(ports.suite));
    EXPECT_EQ(recyclerActive, QStringLiteral("Y"));
    EXPECT_EQ(Glob().CashRecyclerServiceAddress,
              QStringLiteral("http://127.0.0.1:%1/axis2/services/BrueBoxService").arg(ports.recycler));

    // Three values have to be bound, in the order branch, module and parameter number; the company
    // is written into the text.
    QString param = QStringLiteral("SELECT ParamValue FROM SysParameter WHERE CO = '01' AND Branch = ? AND ModCode = ? "
                                   "AND ParamNo = ?");
    const QString none = QStringLiteral("");
    EXPECT_EQ(folderColumn(folder, param, {QStringLiteral("001"), none, 103}),
              QStringList{QString::number(ports.vasSwitch)});
    EXPECT_EQ(folderColumn(folder, param, {QStringLiteral("001"), QStringLiteral("SYS"), 170}),
              QStringList{QStringLiteral("http://127.0.0.1:%1/").arg(ports.wallet)});
    EXPECT_EQ(folderColumn(folder, param, {QStringLiteral("001"), QStringLiteral("SYS"), 211}),
              QStringList{QStringLiteral("http://127.0.0.1:%1/zr").arg(ports.loyalty)});
    EXPECT_EQ(folderColumn(folder, param, {QStringLiteral("001"), QStringLiteral("SYS"), 152}),
              QStringList{QStringLiteral("http://127.0.0.1:%1/login").arg(ports.portal)});
    // Shop2Shop's reachability is tested on the suite stand-in's own address.
    EXPECT_EQ(folderColumn(folder, param, {QStringLiteral("001"), QStringLiteral("SYS"), 204}),
              QStringList{QStringLiteral("http://127.0.0.1:%1/v2/").arg(ports.suite)});
    // replace changes param itself, so the earlier form of the query is gone afterwards. The new
    // text still holds three question marks, which is why three values are bound.
    EXPECT_EQ(folderColumn(folder, param.replace(QLatin1String("Branch = ?"), QLatin1String("Branch = '' AND ? = ''")),
                           {none, none, 93}),
              QStringList{QStringLiteral("Y")});
    // One entry for each user. Comparing the whole list also catches a user who is missing or was
    // added.
    EXPECT_EQ(folderColumn(folder, QStringLiteral("SELECT AllowWallets FROM SysUser ORDER BY UserCode")),
              (QStringList{QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y")}));
    EXPECT_EQ(
        folderColumn(folder, QStringLiteral("SELECT ParamValue FROM SysGrpParam WHERE ParamNo = 135 ORDER BY RecID")),
        (QStringList{QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y")}));
    EXPECT_EQ(folderColumn(folder,
                           QStringLiteral("SELECT Options FROM SYSGrpAccess WHERE AccessNo = 520 ORDER BY UserGroup")),
              (QStringList{QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y")}));
    // A line is deleted by a supervisor (a cashier asks one); every demo user parks a sale.
    EXPECT_EQ(
        folderColumn(folder, QStringLiteral("SELECT Options FROM SYSGrpAccess WHERE AccessNo = 56 ORDER BY UserGroup")),
        (QStringList{QStringLiteral("Y"), QStringLiteral("N"), QStringLiteral("Y")}));
    EXPECT_EQ(folderColumn(folder,
                           QStringLiteral("SELECT Options FROM SYSGrpAccess WHERE AccessNo = 531 ORDER BY UserGroup")),
              (QStringList{QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y")}));
    EXPECT_EQ(folderColumn(folder, QStringLiteral("SELECT StockCode FROM STKMaster WHERE StockType = 'E'")),
              QStringList{QStringLiteral("CRATE")});
    // The price the returns test builds on: two crates at 20.00 make a voucher of 40.00.
    EXPECT_EQ(
        folderColumn(folder, QStringLiteral("SELECT Incl FROM STKPrice WHERE StockCode = 'CRATE'")).value(0).toDouble(),
        20.0);
    EXPECT_EQ(folderColumn(folder, QStringLiteral("SELECT COUNT(*) FROM STKBluProducts")).value(0).toInt(), 6);
    // Every series the till draws a document number from.
    for (const demo::DemoCounter& c : demo::demoCounters())
        EXPECT_EQ(folderColumn(folder, QStringLiteral("SELECT Number FROM SYSNumbers WHERE ModCode = ? AND TxTp = ?"),
                               {QLatin1String(c.modCode), QLatin1String(c.key)}),
                  QStringList{QString::number(c.start)})
            << c.key;
    // The till sees them.
    EXPECT_EQ(Glob().UserProfile.AllowWallets, QStringLiteral("Y"));
    // Read from the session, which was loaded from the test's own database and not from the
    // folder. It shows that the same settings take effect in a running till.
    EXPECT_EQ(Glob().LoyaltyUse, QStringLiteral("Y"));
}

TEST_F(DemoServices, AFolderMadeBeforeGetsTheMissingSettingsAndKeepsItsOwn)
{
    // A folder as the earlier demo made it: no stand-ins, wallets refused, no wallet series.
    const QString older = programFolder() + QStringLiteral("older");
    QString output;
    ASSERT_TRUE(makeDemoFolder(older, {QStringLiteral("--no-peers")}, output)) << output.toStdString();
    {
        // The connection is closed and removed before the program opens the same SQLite file, and
        // the name is then free to be used again further down.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        db.setDatabaseName(older + QStringLiteral("/till.db"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // The statements up to the product deletion undo what the demo set up. The last two stand
        // for work done in the folder, and the rerun has to leave them alone.
        for (const char* sql :
             {"UPDATE SysUser SET AllowWallets = 'N'", "UPDATE SysGrpParam SET ParamValue = 'N' WHERE ParamNo = 135",
              "DELETE FROM SYSGrpAccess WHERE AccessNo IN (520, 56)",
              "DELETE FROM SYSNumbers WHERE TxTp IN ('POSWLW', 'POSWLD')",
              "UPDATE SYSGrpAccess SET Options = 'N' WHERE AccessNo = 531 AND UserGroup = 'CASHIER'",
              "DELETE FROM SysParameter WHERE ParamNo = 204", "DELETE FROM STKMaster WHERE StockType = 'E'",
              "DELETE FROM STKBluProducts",
              // What a cashier did meanwhile.
              "UPDATE SYSNumbers SET Number = 1234 WHERE TxTp = 'POSCSH'",
              "UPDATE SysParameter SET ParamValue = 'Y' WHERE ParamNo = 62 AND Branch = '001' AND ModCode = ''"})
            ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));
    QFile ini(older + QStringLiteral("/TillConfig.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    QByteArray text = ini.readAll();
    ini.close();
    text.replace("[DemoPeers]\nActive=N\n", "");
    // Truncated because the new text is shorter; otherwise the end of the old text would remain.
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(text);
    ini.close();

    ASSERT_TRUE(makeDemoFolder(older, {QStringLiteral("--peers-port"), QString::number(base)}, output))
        << output.toStdString();
    // The program has to recognise the existing database instead of making a new one.
    EXPECT_TRUE(output.contains(QLatin1String("already present"))) << output.toStdString();
    const QSettings config(older + QStringLiteral("/TillConfig.ini"), QSettings::IniFormat);
    EXPECT_EQ(config.value(QStringLiteral("DemoPeers/BasePort")).toInt(), base);
    EXPECT_EQ(config.value(QStringLiteral("Till/SlipPrinter")).toString(), QStringLiteral("tcp://127.0.0.1:9100"));
    EXPECT_FALSE(config.value(QStringLiteral("Till/SupervisorKeySecret")).toString().isEmpty());
    // The file holds the supervisor key secret checked above, so neither the group nor others may
    // read it after the rerun.
    EXPECT_EQ(QFileInfo(older + QStringLiteral("/TillConfig.ini")).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    EXPECT_EQ(folderColumn(older, QStringLiteral("SELECT AllowWallets FROM SysUser WHERE UserCode = 'CASHIER1'")),
              QStringList{QStringLiteral("Y")});
    // The counter stores the last number given out: with 1000 here, the first wallet withdrawal
    // becomes 1001.
    EXPECT_EQ(folderColumn(older, QStringLiteral("SELECT Number FROM SYSNumbers WHERE TxTp = 'POSWLW'")),
              QStringList{QStringLiteral("1000")});
    EXPECT_EQ(folderColumn(older, QStringLiteral("SELECT COUNT(*) FROM SYSGrpAccess WHERE AccessNo = 520")),
              QStringList{QStringLiteral("3")});
    EXPECT_EQ(folderColumn(older, QStringLiteral("SELECT StockCode FROM STKMaster WHERE StockType = 'E'")),
              QStringList{QStringLiteral("CRATE")});
    EXPECT_EQ(
        folderColumn(older, QStringLiteral("SELECT Options FROM SYSGrpAccess WHERE AccessNo = 56 ORDER BY UserGroup")),
        (QStringList{QStringLiteral("Y"), QStringLiteral("N"), QStringLiteral("Y")}));
    // This row was present with N, not missing, so the rerun also has to change a stored value and
    // not only add absent rows.
    EXPECT_EQ(
        folderColumn(older,
                     QStringLiteral("SELECT Options FROM SYSGrpAccess WHERE AccessNo = 531 AND UserGroup = 'CASHIER'")),
        QStringList{QStringLiteral("Y")});
    EXPECT_EQ(folderColumn(older, QStringLiteral("SELECT COUNT(*) FROM SysParameter WHERE ParamNo = 204")),
              QStringList{QStringLiteral("1")});
    // The cashier's own are kept.
    EXPECT_EQ(folderColumn(older, QStringLiteral("SELECT Number FROM SYSNumbers WHERE TxTp = 'POSCSH'")),
              QStringList{QStringLiteral("1234")});
    // Unlike the cashier group's option above, this value was set by the user and has to stay as
    // it is.
    EXPECT_EQ(
        folderColumn(older,
                     QStringLiteral(
                         "SELECT ParamValue FROM SysParameter WHERE ParamNo = 62 AND Branch = '001' AND ModCode = ''")),
        QStringList{QStringLiteral("Y")});

    // Once more adds nothing twice.
    ASSERT_TRUE(makeDemoFolder(older, {QStringLiteral("--peers-port"), QString::number(base)}, output))
        << output.toStdString();
    // These counts would double if the rerun inserted its rows without looking for them first.
    EXPECT_EQ(folderColumn(older, QStringLiteral("SELECT COUNT(*) FROM STKMaster WHERE StockType = 'E'")),
              QStringList{QStringLiteral("1")});
    EXPECT_EQ(folderColumn(older, QStringLiteral("SELECT COUNT(*) FROM STKBluProducts")),
              QStringList{QStringLiteral("6")});
    EXPECT_EQ(folderColumn(older, QStringLiteral("SELECT COUNT(*) FROM SYSGrpAccess WHERE AccessNo = 520")),
              QStringList{QStringLiteral("3")});
    EXPECT_EQ(folderColumn(older, QStringLiteral("SELECT COUNT(*) FROM SYSGrpAccess WHERE AccessNo = 56")),
              QStringList{QStringLiteral("3")});

    // A crate made with the medium golf shirt's bar code gets its own; no two items share one.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        db.setDatabaseName(older + QStringLiteral("/till.db"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Gives the crate a bar code that another item already has, to see that the next run moves
        // the crate to its own.
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE STKMaster SET Barcode = '6001234000158' WHERE StockCode = 'CRATE'")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));
    ASSERT_TRUE(makeDemoFolder(older, {QStringLiteral("--peers-port"), QString::number(base)}, output))
        << output.toStdString();
    EXPECT_EQ(folderColumn(older, QStringLiteral("SELECT Barcode FROM STKMaster WHERE StockCode = 'CRATE'")),
              QStringList{QStringLiteral("6001234000196")});
    // Lists bar codes held by more than one item. Blank ones are left out, since several items
    // without a code are no clash.
    EXPECT_EQ(folderColumn(
                  older, QStringLiteral(
                             "SELECT Barcode FROM STKMaster WHERE Barcode <> '' GROUP BY Barcode HAVING COUNT(*) > 1")),
              QStringList{});
}

// The switch stand-in's key is the owner's alone and its certificate, the trust anchor of the
// demo till's TLS clients, writable by the owner only, whatever the umask; a folder made
// earlier with looser modes gets them on its next run.
TEST_F(DemoServices, TheSwitchCertificateAndKeyKeepTheirModesUnderAnyUmask)
{
    // Returns the nine permission bits, or -1 when the file cannot be read, which equals no mode
    // the test expects.
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    const QString loose = programFolder() + QStringLiteral("loose");
    // A umask of 0 holds back no permission bits, and the started program inherits it. The files
    // then get the right modes only if the program sets them itself.
    const mode_t before = ::umask(0);
    QString output;
    // The result is kept and asserted after the umask is restored, so a failure cannot leave the
    // test process running with a umask of 0.
    const bool made = makeDemoFolder(loose, {QStringLiteral("--peers-port"), QString::number(base)}, output);
    ::umask(before);
    ASSERT_TRUE(made) << output.toStdString();
    const QString cert = loose + QStringLiteral("/switch-tls.pem"), key = loose + QStringLiteral("/switch-tls.key");
    EXPECT_EQ(modeOf(cert), 0644);
    EXPECT_EQ(modeOf(key), 0600);

    // Opens both files up again: the certificate writable by everyone and the key readable by
    // everyone. The next run has to bring them back to 0644 and 0600.
    ASSERT_EQ(::chmod(QFile::encodeName(cert).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(key).constData(), 0644), 0);
    ASSERT_TRUE(makeDemoFolder(loose, {QStringLiteral("--peers-port"), QString::number(base)}, output))
        << output.toStdString();
    EXPECT_EQ(modeOf(cert), 0644);
    EXPECT_EQ(modeOf(key), 0600);
}

TEST_F(DemoServices, WithoutStandInsNoServiceIsPointedAt)
{
    const QString plain = programFolder() + QStringLiteral("plain");
    QString output;
    ASSERT_TRUE(makeDemoFolder(plain, {QStringLiteral("--no-peers")}, output)) << output.toStdString();
    const QSettings ini(plain + QStringLiteral("/TillConfig.ini"), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("DemoPeers/Active")).toString(), QStringLiteral("N"));
    EXPECT_FALSE(ini.contains(QStringLiteral("CashRecycler/ServiceAddress")));
    EXPECT_EQ(folderColumn(plain, QStringLiteral("SELECT COUNT(*) FROM SysParameter WHERE ModCode IN ('', 'SYS') AND "
                                                 "ParamNo IN (102, 103, 170, 211, 152)")),
              QStringList{QStringLiteral("0")});
    // The stand-ins see the folder is not theirs and end at once.
    QProcess p;
    p.start(program("BRVDEMOPEERS_PROGRAM"), {plain});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
}

// ---- the stand-ins themselves ----

TEST_F(DemoServices, TheStandInsStartInUnderASecond)
{
    std::cout << "[ figures  ] brvDemoPeers served after " << startMs << " ms\n";
    // Counted by PeersProcess from just before the launch until the serving line was read, so it
    // includes the program's own start.
    EXPECT_LT(startMs, 1000);
    EXPECT_TRUE(peers.running());
}

struct BadInput {
    const char* name;
    int peer; // 0 switch, 1 wallet, 5 recycler
    // Sent exactly as it stands, so a case can break the protocol itself and not only the content.
    QByteArray bytes;
    // Looked for anywhere in the raw reply, so it can be an HTTP status line or a piece of the
    // message.
    const char* expected;
    bool line; // the switch answers with one line
};
// Lets GoogleTest print a case by its name instead of dumping the bytes of the structure.
std::ostream& operator<<(std::ostream& os, const BadInput& b) { return os << b.name; }

class DemoBadInput : public DemoServices, public ::testing::WithParamInterface<BadInput> {};

TEST_P(DemoBadInput, GetsAClearErrorAndTheStandInKeepsServing)
{
    const BadInput& c = GetParam();
    const quint16 port = quint16(base + c.peer);
    QElapsedTimer clock;
    clock.start();
    const QByteArray reply = exchange(port, c.bytes, 6000, c.line);
    EXPECT_TRUE(reply.contains(c.expected)) << reply.toStdString();
    EXPECT_LT(clock.elapsed(), 5000) << "no answer: the stand-in hung";

    // The same stand-in answers the next good request.
    if (c.peer == 0) {
        // A new connection with a well-formed sign-on: code 0 shows that the bad line did not
        // disturb the requests after it.
        const QByteArray ok = exchange(
            port, "<request> <EventType>Authentication</EventType> <event> </event> </request>\r\n", 5000, true);
        EXPECT_TRUE(ok.contains("<EventCode>0</EventCode>")) << ok.toStdString();
    } else if (c.peer == 1) {
        // An unknown transaction is a proper request with a refusal in its body, so the HTTP
        // status is 200 and not an error.
        const QByteArray ok = exchange(port, httpPost("/payment", "{\"TID\":\"nothing\"}"));
        EXPECT_TRUE(ok.startsWith("HTTP/1.1 200")) << ok.toStdString();
        EXPECT_TRUE(ok.contains("Invalid TID")) << ok.toStdString();
    } else {
        const QByteArray ok =
            exchange(port, httpPost("/axis2/services/BrueBoxService", "<Envelope/>", "SOAPAction: \"GetStatus\"\r\n"));
        EXPECT_TRUE(ok.startsWith("HTTP/1.1 200")) << ok.toStdString();
    }
    EXPECT_TRUE(peers.running());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DemoBadInput,
    ::testing::Values(
        BadInput{"HttpRequestLineMalformed", 1, "HELLO THERE\r\n\r\n", "HTTP/1.1 400", false},
        BadInput{"HttpBodyCutShort", 1, "POST /pay HTTP/1.1\r\nContent-Length: 200\r\n\r\n{\"Amount\":",
                 "shorter than its Content-Length", false},
        BadInput{"HttpLengthNotANumber", 1, "POST /pay HTTP/1.1\r\nContent-Length: lots\r\n\r\n{}",
                 "Content-Length is not a number", false},
        BadInput{"WalletUnknownOperation", 1, httpPost("/transfer-everything", "{}"),
                 "Unknown operation: transfer-everything", false},
        BadInput{"WalletBodyNotJson", 1, httpPost("/pay", "not json"), "the body is not JSON", false},
        BadInput{"RecyclerUnknownOperation", 5,
                 httpPost("/axis2/services/BrueBoxService", "<Envelope/>", "SOAPAction: \"SelfDestructOperation\"\r\n"),
                 "Unknown operation: SelfDestructOperation", false},
        BadInput{"SwitchLineMalformed", 0, "hello switch\r\n", "Malformed request", true},
        BadInput{"SwitchUnknownEvent", 0, "<request> <EventType>Teleport</EventType> <event> </event> </request>\r\n",
                 "Unknown EventType Teleport", true},
        BadInput{"SwitchLineCutShort", 0, "<request> <EventType>Authenti", "Request line cut short", true},
        // Sizes and depth no request needs are refused at once, and hold no memory.
        BadInput{"RecyclerBodyNested200000Deep", 5,
                 httpPost("/axis2/services/BrueBoxService",
                          "<Envelope><Body>" + QByteArray("<a>").repeated(200000) +
                              QByteArray("</a>").repeated(200000) + "</Body></Envelope>",
                          "SOAPAction: \"GetStatus\"\r\n"),
                 "nests deeper than 64 levels", false},
        BadInput{"HttpHeadersThatNeverEnd", 1, "POST /pay HTTP/1.1\r\nX-Pad: " + QByteArray(300 * 1024, 'x'),
                 "HTTP/1.1 431", false},
        BadInput{"HttpBodyOf300MB", 1,
                 "POST /pay HTTP/1.1\r\nContent-Length: 314572800\r\n\r\n{\"Amount\":", "HTTP/1.1 413", false},
        BadInput{"SwitchLineLongerThanAnyRequest", 0, "<request>" + QByteArray(2 * 1024 * 1024, ' '),
                 "Request too long", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the till's units against them ----

TEST_F(DemoServices, ACelbuxPaymentTakesTheMoneyOnceAndAWithdrawalIsNumberedFromItsSeries)
{
    openSale(QStringLiteral("POSCSH"), 96.37);
    TCelbuxCycle pay(TCelbuxSettings::read());
    // The answer is queued before the call, because the question is asked and answered inside
    // ProcessPayment.
    dialogs.answerNext(true);
    ASSERT_TRUE(pay.ProcessPayment(96.37, demopeers::kDemoCelbuxVoucher)) << dialogText();
    // The payment waits as a WL row of the open sale, and its amount has to be the one the wallet
    // took.
    EXPECT_EQ(column(QStringLiteral("SELECT Amount FROM TempPayments WHERE PayCode = 'WL'")).value(0).toDouble(),
              96.37);
    EXPECT_FALSE(pay.TransactionId.isEmpty());

    // The voucher held R 1000.00: R 903.63 is left, so R 950.00 more is refused.
    TCelbuxCycle more(TCelbuxSettings::read());
    dialogs.answerNext(true);
    // 950.00 is more than the 903.63 left. The refusal reaches the cashier on a printed slip, and
    // no second payment row may appear.
    EXPECT_FALSE(more.ProcessPayment(950.00, demopeers::kDemoCelbuxVoucher));
    EXPECT_TRUE(anyLineHas(printedJobs(), QStringLiteral("Insufficient funds"))) << dialogText();
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM TempPayments WHERE PayCode = 'WL'")),
              QStringList{QStringLiteral("1")});

    // Taken before the withdrawal so that the drop of exactly 50.00 can be checked afterwards.
    const double cash = column(QStringLiteral("SELECT Cash FROM POSTillMaster")).value(0).toDouble();
    TCelbuxWithdrawal withdrawal(TCelbuxSettings::read());
    QString reason;
    dialogs.answerNext(true);
    ASSERT_TRUE(withdrawal.Withdraw(50.00, demopeers::kDemoCelbuxVoucher, reason)) << reason << dialogText();
    // The series stands at 1000 in a new demo, so the first withdrawal gets 1001 both in the
    // object and in the stored document.
    EXPECT_EQ(withdrawal.DocNo, QStringLiteral("1001"));
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM DOCHeader WHERE TxTp = 'POSWLW'")),
              QStringList{QStringLiteral("1001")});
    EXPECT_EQ(column(QStringLiteral("SELECT Wallets FROM DOCHeader WHERE TxTp = 'POSWLW'")).value(0).toDouble(), 50.0);
    // The voucher is kept on the document with the prefix CB-.
    EXPECT_EQ(column(QStringLiteral("SELECT UField2 FROM DOCHeader WHERE TxTp = 'POSWLW'")),
              QStringList{QStringLiteral("CB-") + demopeers::kDemoCelbuxVoucher});
    EXPECT_DOUBLE_EQ(column(QStringLiteral("SELECT Cash FROM POSTillMaster")).value(0).toDouble(), cash - 50.0);
    const QList<QStringList> jobs = printedJobs();
    // The declined payment's slip, the withdrawal's, then the drawer opened for the cash.
    ASSERT_EQ(jobs.size(), 3) << dialogText();
    EXPECT_TRUE(jobs.at(1).join(u'\n').contains(QLatin1String("WITHDRAWAL"))) << jobs.at(1).join(u'\n');
    // Compared as raw bytes, because the job carries a command for the drawer and not a slip to
    // read.
    EXPECT_EQ(printer.settledJobs().value(2), esc::kDrawerKick);
    // The withdrawal's slip carries the time Celbux took it, not a date of its own.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_TRUE(jobs.at(1).join(u'\n').contains(today)) << jobs.at(1).join(u'\n');

    // The history lists each move at its own time, in a form the till reads for its details.
    QJsonArray list;
    QString error;
    ASSERT_TRUE(sch_ViewPayments(TCelbuxSettings::read(), QDate::currentDate(), QDate::currentDate(),
                                 QStringLiteral("All"), list, error))
        << error;
    QList<TCelbuxHistoryRow> rows;
    ASSERT_TRUE(sch_ReadTransactionList(list, rows, error)) << error;
    // At least the payment and the withdrawal made above.
    ASSERT_GE(rows.size(), 2);
    for (const TCelbuxHistoryRow& row : rows) {
        const QString shown = FormatTransactionDate(row.cells.value(hcDateTime));
        EXPECT_FALSE(shown.isEmpty()) << row.cells.value(hcDateTime);
        EXPECT_TRUE(shown.endsWith(QString::number(QDate::currentDate().year()))) << shown;
    }
}

// The demo's card device reaches the card switch stand-in: a purchase and a cash withdrawal
// are approved as the Junction switch answers, a reversal takes the purchase back, and an
// amount beyond the demo card's limit is declined.
TEST_F(DemoServices, TheDemoCardDeviceIsServedByTheCardSwitch)
{
    // Loaded into the session from the demo's rows. Both texts are trimmed before they are
    // compared, so padding in the stored columns does not matter.
    const TCardTerminal& device = Glob().CardTerminal;
    EXPECT_EQ(device.Issuer.trimmed(), QStringLiteral("TJ"));
    EXPECT_EQ(device.HostAddress.trimmed(), QStringLiteral("http://127.0.0.1:%1/").arg(ports.card));
    EXPECT_TRUE(sfg_CheckUrlReachable(device.HostAddress.trimmed(), 3000)) << Glob().LastErrorText;

    // Cuts off the HTTP head: the body begins four bytes after the start of the blank line. A
    // reply that is not JSON becomes an empty object, whose missing fields fail the checks that
    // follow.
    const auto ask = [&](const QByteArray& path, const QByteArray& body) {
        const QByteArray reply = exchange(ports.card, httpPost(path, body), 3000);
        return QJsonDocument::fromJson(reply.mid(reply.indexOf("\r\n\r\n") + 4)).object();
    };
    // The answer has to repeat the reference and the amount, so that it can be matched to the
    // request.
    QJsonObject o = ask(
        "/card", R"({"tran":"10","amount":9637,"reference":"DEMO-REF-1","pos":"DEMO-PED-01","store":"","chain":"X"})");
    EXPECT_EQ(o.value(QStringLiteral("response_code")).toString(), QStringLiteral("00"));
    EXPECT_EQ(o.value(QStringLiteral("reference")).toString(), QStringLiteral("DEMO-REF-1"));
    EXPECT_EQ(o.value(QStringLiteral("amount")).toInteger(), 9637);
    // A withdrawal carries its cash alone, and is answered with it alone.
    o = ask("/card", R"({"tran":"70","cash":20000,"reference":"DEMO-REF-2","pos":"P","store":"","chain":"X"})");
    EXPECT_EQ(o.value(QStringLiteral("response_code")).toString(), QStringLiteral("00"));
    EXPECT_EQ(o.value(QStringLiteral("cash")).toInteger(), 20000);
    EXPECT_FALSE(o.contains(QStringLiteral("amount")));
    // The reversal's answer names the reversal.
    o = ask("/reverse", R"({"reference":"DEMO-REV-1","original_reference":"DEMO-REF-1"})");
    EXPECT_EQ(o.value(QStringLiteral("response_code")).toString(), QStringLiteral("00"));
    EXPECT_EQ(o.value(QStringLiteral("reference")).toString(), QStringLiteral("DEMO-REV-1"));
    // Beyond the demo card's limit: declined.
    o = ask("/card", R"({"tran":"10","amount":600000,"reference":"DEMO-REF-3","pos":"P","store":"","chain":"X"})");
    // A decline is an ordinary JSON answer with another code, unlike the HTTP 400 for a body that
    // cannot be read.
    EXPECT_EQ(o.value(QStringLiteral("response_code")).toString(), QStringLiteral("51"));
    // What it cannot read gets the switch's refusal, and it keeps serving.
    EXPECT_TRUE(exchange(ports.card, httpPost("/card", "{not json"), 3000).startsWith("HTTP/1.1 400"));
    // Approved on a new connection, so neither the decline nor the unreadable body has a lasting
    // effect.
    o = ask("/card", R"({"tran":"20","amount":100,"reference":"DEMO-REF-4","pos":"P","store":"","chain":"X"})");
    EXPECT_EQ(o.value(QStringLiteral("response_code")).toString(), QStringLiteral("00"));
}

TEST_F(DemoServices, APinVoucherIsSoldStoredAndPrinted)
{
    TSysAeonVoucher client;
    client.LoadSettings();
    // The pause between steps is replaced with nothing, so the test does not spend real time
    // waiting.
    client.Pause = [](int) {};
    // The sale calls back for its tender; the exact cash payment stands in for the cashier.
    TVoucherSales sales(client, [] { return cashTender(); });
    ASSERT_TRUE(sales.FormShow()) << dialogText();
    int row = -1;
    // The product is found by its name, so the test does not depend on the order of the catalogue.
    // A row of -1 means it was not offered.
    for (int i = 0; i < sales.Products.size(); ++i)
        if (sales.Products.at(i).Name == QLatin1String("Vodacom R30"))
            row = i;
    ASSERT_GE(row, 0);
    ASSERT_TRUE(sales.AddProduct(row)) << dialogText();
    dialogs.answerNext(true);
    ASSERT_TRUE(sales.Confirm()) << dialogText();
    // The number of the finished document, by which the stored rows are found below.
    const QString docNo = sales.Flow().FinalDocNo;
    ASSERT_FALSE(docNo.isEmpty());

    EXPECT_EQ(column(QStringLiteral("SELECT TotalIncl FROM DOCHeader WHERE DocNo = ?"), {docNo}).value(0).toDouble(),
              30.0);
    // Text2 holds the PIN without blanks and Text1 the serial number. The slip prints the same PIN
    // in groups of four, so it is searched for in that form.
    EXPECT_EQ(column(QStringLiteral("SELECT Text2 FROM DOCDetails WHERE DocNo = ?"), {docNo}),
              QStringList{QStringLiteral("4000000000007919")});
    EXPECT_EQ(column(QStringLiteral("SELECT Text1 FROM DOCDetails WHERE DocNo = ?"), {docNo}),
              QStringList{QStringLiteral("DEMO-SER-1")});
    EXPECT_TRUE(anyLineHas(printedJobs(), QStringLiteral("4000 0000 0000 7919"))) << printedJobs().value(0).join(u'\n');
}

TEST_F(DemoServices, TheRecyclerTakesTheCashInAndPaysTheChange)
{
    ASSERT_EQ(recyclerActive, QStringLiteral("Y"));
    // SetUp left the recycler off. It has to be on before the tender is shown, since the test
    // expects the tender to have its recycler part right after that.
    Glob().CashCollectActive = recyclerActive;
    gci() = TRecyclerState{};
    TGloryRecycler device;
    device.wait = [](int) {};
    gci_SetRecycler(&device);
    // A working sale of one line, as the sales screen leaves it for the tender.
    Glob().MachineName = QStringLiteral("DEMO-TILL");
    Glob().VolumeSerial = QStringLiteral("DEMO-VOL");
    QString working;
    // A sale in progress carries a working number from the POSTIL series. The document gets its
    // final number only when it is completed.
    ASSERT_TRUE(sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), working)) << Glob().LastErrorText;
    // Stored leftovers and the header, line and payment in memory are cleared before anything is
    // written, so the totals come from this one line.
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    st_Clear_Header();
    st_Clear_Detail();
    st_Clear_Payment();
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.TxTp = QStringLiteral("POSCSH");
    h.TxTpDesc = QStringLiteral("CASH SALE");
    h.DrCr = QStringLiteral("D");
    h.TillNo = Glob().SessionTillNo;
    h.TempDocNo = h.DocNo = working;
    h.TranDate = sfg_DateString();
    h.Account = QStringLiteral("CASH");
    h.VATIndicator = QStringLiteral("I");
    ASSERT_TRUE(st_Write_Header()) << Glob().LastErrorText;
    TDocLineGroup& l = CurrentDocument().Line;
    l.StockCode = QStringLiteral("CRATE");
    l.Description1 = QStringLiteral("Demo line");
    l.Quantity = 1;
    l.VATRate = 15;
    // 96.40 with VAT at 15 % is 96.40 / 1.15 = 83.83 without it, which leaves 12.57 of VAT. The
    // three figures have to add up, since the line is stored with them as given.
    l.Price = l.PriceIncl = l.LineTotal = l.LineTotalIncl = 96.40;
    l.LineTotalExcl = 83.83;
    l.LineVAT = 12.57;
    ASSERT_TRUE(st_Write_Detail()) << Glob().LastErrorText;
    // The header's total comes from the written lines here and is not set by hand, so this has to
    // follow st_Write_Detail.
    ASSERT_TRUE(st_UpdateHeaderTotals()) << Glob().LastErrorText;
    ASSERT_DOUBLE_EQ(h.TotalIncl, 96.40);
    TTender t;
    QString status;
    // There is no screen behind this tender. The status text is kept only for failure messages,
    // and closing does nothing.
    t.status = [&](const QString&, const QString& text) { status = text; };
    t.clearStatus = [&] { status.clear(); };
    t.closeScreen = [] {};
    t.show();
    ASSERT_TRUE(t.recycler);
    t.recycler->pause = [](int) {};
    // The timers are driven by hand. The first inventory reading is what the test expects to make
    // cash acceptance available.
    t.recycler->inventoryTick();
    ASSERT_TRUE(t.acceptCashEnabled) << dialogText();
    t.acceptCash();
    ASSERT_TRUE(t.recycler->sCashInStarted) << dialogText();
    // The stand-in's customer feeds a R100 note; the device counts it and pays R3.60 back.
    for (int i = 0; i < 10 && t.xReturn != QLatin1String("OK"); ++i)
        t.recycler->statusTick();
    // The loop above gives the device at most ten status ticks, so a payment that never finishes
    // ends here as a failure and not as an endless wait.
    ASSERT_EQ(t.xReturn, QStringLiteral("OK")) << status << dialogText();
    // The tender takes the amount counted by the device, 100.00, and not the 96.40 due; the
    // difference of 3.60 is the change.
    EXPECT_DOUBLE_EQ(t.amounts[TenderField::Cash], 100.00);
    EXPECT_DOUBLE_EQ(CurrentDocument().Header.TenderChange, 3.60);

    // The sale is stored with the cash the device took and the change it paid, as the sales
    // screen completes it after the tender.
    ASSERT_TRUE(st_UpdateHeaderTotals()) << Glob().LastErrorText;
    ASSERT_TRUE(scd_CompleteDocument()) << Glob().LastErrorText << dialogText();
    // Read after completion, because the working number no longer identifies the document.
    const QString docNo = CurrentDocument().Header.DocNo;
    // The column name goes into the text, as a placeholder can stand for a value but not for a
    // name. A missing row reads as 0, which fails the comparisons.
    auto stored = [&](const char* name) {
        return column(QStringLiteral("SELECT %1 FROM DOCHeader WHERE TxTp = 'POSCSH' AND DocNo = ?")
                          .arg(QLatin1String(name)),
                      {docNo})
            .value(0)
            .toDouble();
    };
    EXPECT_DOUBLE_EQ(stored("TotalIncl"), 96.40) << docNo;
    EXPECT_DOUBLE_EQ(stored("Tendered"), 100.00);
    EXPECT_DOUBLE_EQ(stored("TenderChange"), 3.60);
    // The cash kept is stored without the change: 100.00 taken less 3.60 paid out.
    EXPECT_DOUBLE_EQ(stored("Cash"), 96.40);
    EXPECT_EQ(column(QStringLiteral("SELECT StockCode FROM DOCDetails WHERE TxTp = 'POSCSH' AND DocNo = ?"), {docNo}),
              QStringList{QStringLiteral("CRATE")});
}

TEST_F(DemoServices, ALoyaltyRedeemTakesFromTheMembersBalanceAndSavingTheChangeAddsToIt)
{
    // The link is declared online, so the result does not depend on the network of the machine
    // running the test. TearDown removes this again.
    sfg_SetLinkStateSource([] { return NetLinkState::Online; });
    openSale(QStringLiteral("POSCSH"), 120.00);
    st_Clear_Loyalty();
    // Signing the member on also fills the document's loyalty data, from which the name, the
    // balance and the threshold are read.
    const TMemberAnswer member = sma_AuthenticateMember(demopeers::kDemoLoyaltyCard);
    ASSERT_EQ(member.check, TMemberCheck::Accepted) << member.message;
    EXPECT_EQ(CurrentDocument().Loyalty.CardholderName(), demopeers::kDemoLoyaltyName);
    EXPECT_DOUBLE_EQ(CurrentDocument().Loyalty.TotalAvailableBalance(), 250.50);
    EXPECT_DOUBLE_EQ(CurrentDocument().Loyalty.SaveYourChangeThreshold(), 10.00);

    // The number has to exist before the request is sent, because the log row checked below is
    // found by it.
    ASSERT_TRUE(slc_EnsureLoyaltyDocNo()) << Glob().LastErrorText;
    const QString docNo = CurrentDocument().Loyalty.LoyaltyDocNo();
    // Prepares the shared request state for the sale; the card and the amount are set afterwards,
    // so that the preparation cannot overwrite them.
    slc_FillRequestState(120.00);
    InfinityState().CardNo = demopeers::kDemoLoyaltyCard;
    InfinityState().RedeemAmount = 40.00;
    TLoyaltyPayload redeem(QStringLiteral("R"));
    bool redeemed = false;
    // The result comes through the callback. The flag is read straight after Run, so the callback
    // has to have run by then; otherwise the flag is still false and the test stops.
    redeem.Run([&](bool ok) { redeemed = ok; });
    ASSERT_TRUE(redeemed) << redeem.xErrorMsg << " " << dialogText();
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM SysInfinityLogs WHERE DocNo = ?"), {docNo}).value(0).toInt(),
              1)
        << docNo;
    // An answered request must not stay on record as one still under way.
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);

    // Save your change: R 5.00 of the change goes onto the card.
    slc_FillRequestState(120.00);
    TInfinityState& s = InfinityState();
    s.CardNo = demopeers::kDemoLoyaltyCard;
    s.LoadAmount = 5.00;
    s.SaveYourChangeThreshold = demopeers::kDemoLoyaltyThreshold;
    s.AllowLoadFunds = QStringLiteral("Yes");
    TLoyaltyPayload save(QStringLiteral("S"));
    bool saved = false;
    save.Run([&](bool ok) { saved = ok; });
    ASSERT_TRUE(saved) << save.xErrorMsg << " " << dialogText();

    // The platform holds R 250.50 - 40.00 + 5.00 for the member now; more than that is refused.
    const TMemberAnswer again = sma_AuthenticateMember(demopeers::kDemoLoyaltyCard);
    ASSERT_EQ(again.check, TMemberCheck::Accepted) << again.message;
    // 250.50 less 40.00 plus 5.00 is 215.50. The figure is asked for anew by signing the member on
    // again, so it is the platform's and not one worked out by the till.
    EXPECT_DOUBLE_EQ(CurrentDocument().Loyalty.TotalAvailableBalance(), 215.50);
    // The sale of 500.00 is larger than the 300.00 to redeem, so the amount goes beyond the
    // balance of 215.50 but not beyond the sale.
    slc_FillRequestState(500.00);
    InfinityState().CardNo = demopeers::kDemoLoyaltyCard;
    InfinityState().RedeemAmount = 300.00;
    TLoyaltyPayload tooMuch(QStringLiteral("R"));
    // Starts as true, so a callback that did not run would fail the check just as an accepted
    // redemption would.
    bool taken = true;
    tooMuch.Run([&](bool ok) { taken = ok; });
    EXPECT_FALSE(taken);
    // The platform's own refusal, on record.
    EXPECT_EQ(
        column(QStringLiteral("SELECT COUNT(*) FROM SysInfinityLogs WHERE APIResponse LIKE ? OR APIErrorMsg LIKE ?"),
               {QStringLiteral("%exceeds the available balance%"), QStringLiteral("%exceeds the available balance%")})
            .value(0)
            .toInt(),
        1)
        << tooMuch.xErrorMsg << " " << dialogText();
}

// The customer paid R 150.00 in the Shop2Shop app; the cashier types its transaction id.
TEST_F(DemoServices, AShop2ShopPaymentIsLookedUpRecordedAndCannotPayASecondSale)
{
    Glob().MachineName = QStringLiteral("DEMO-TILL");
    openSale(QStringLiteral("POSCSH"), 180.00);
    // Runs the confirmation screen once and returns its answer and amount. It is used twice with
    // the same id.
    auto confirm = [&](const QString& typed) {
        // Registered before the screen opens, because execModal returns only after the screen has
        // closed. The handler types the id, presses F10 and waits until the screen has gone.
        screens.on<TfrmWQM005TB>([typed](TfrmWQM005TB& f) {
            f.edTxnId->setText(typed);
            QTest::keyClick(&f, Qt::Key_F10);
            EXPECT_TRUE(sfgt_WaitUntil([&] { return !f.isVisible(); }));
        });
        TfrmWQM005TB screen;
        // Goes in as the amount due and comes back as the amount paid: 180.00 becomes 150.00 here.
        screen.xAmount = 180.00;
        screen.xTxTp = QStringLiteral("POSCSH");
        // Something other than OK to begin with, so a screen that closes without setting a result
        // is not taken for a success.
        screen.xReturn = QStringLiteral("START");
        ui::execModal(screen);
        return std::pair{screen.xReturn, screen.xAmount};
    };
    const auto [answer, amount] = confirm(demopeers::kDemoShop2ShopTxn);
    ASSERT_EQ(answer, QStringLiteral("OK")) << dialogText();
    EXPECT_DOUBLE_EQ(amount, demopeers::kDemoShop2ShopAmount);
    // The transaction id and the kind of wallet are joined in one text, so both are checked on the
    // same row.
    EXPECT_EQ(column(QStringLiteral("SELECT CheqNo || '|' || CardType FROM TempPayments WHERE PayCode = 'WL'")),
              QStringList{demopeers::kDemoShop2ShopTxn + QStringLiteral("|Shop2Shop")});
    EXPECT_DOUBLE_EQ(column(QStringLiteral("SELECT Amount FROM TempPayments WHERE PayCode = 'WL'")).value(0).toDouble(),
                     demopeers::kDemoShop2ShopAmount);

    // The service now knows the document it paid: it pays no other.
    const auto [second, secondAmount] = confirm(demopeers::kDemoShop2ShopTxn);
    // Refused although the same amount is still shown as due; the payment table has to keep its
    // single row.
    EXPECT_NE(second, QStringLiteral("OK"));
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM TempPayments WHERE PayCode = 'WL'")),
              QStringList{QStringLiteral("1")});
    // The binding needs names for both values, while only the answer matters here.
    Q_UNUSED(secondAmount);
}

// ---- the switch's other events ----

TEST_F(DemoServices, TheSwitchSellsAirtimeAndABundleAtItsPriceAndRefusesABadNumber)
{
    TSysAeonDirectTopup sadt;
    sadt.LoadSettings();
    sadt.NewLogFile();
    // Connecting and signing on belong together and are needed again after the refusal below.
    auto connect = [&] { return sadt.Connect() && sadt.AuthenticationRequest(QStringLiteral("Vodacom")); };
    ASSERT_TRUE(connect()) << sadt.LastErrorText;
    sadt.TransType = QStringLiteral("Vodacom");
    sadt.Reference = QStringLiteral("-1001");
    ASSERT_TRUE(sadt.GetProductList()) << sadt.LastErrorText;
    QList<TVasBundle> bundles;
    QString reason;
    // The catalogue is read from the raw text of the last reply, so it has to be parsed before
    // another request replaces that text.
    ASSERT_TRUE(svas_ReadCatalogue(sadt.LastReply, bundles, reason)) << reason;
    ASSERT_EQ(bundles.size(), 2) << sadt.LastReply;
    // The second bundle is the one bought below, with its code, name and price taken from this
    // list.
    EXPECT_EQ(bundles.at(1).ProductCode, QStringLiteral("VODB1G"));
    EXPECT_DOUBLE_EQ(bundles.at(1).Amount, 99.0);

    // Entered with blanks; after the request the client holds the number without them.
    sadt.PhoneNumber = QStringLiteral("082 123 4567");
    // Plain airtime goes out with product code 0, while a bundle is asked for by its own code.
    sadt.ProductCode = QStringLiteral("0");
    sadt.ProductName = QStringLiteral("Vodacom");
    sadt.Amount = 25;
    sadt.ReconTerminalId = Glob().SessionTillNo;
    sadt.ReconTransDateTime = QStringLiteral("2026-12-17 10:00:00");
    sadt.Date = QStringLiteral("2026-12-17");
    sadt.Authoriser = QStringLiteral("CASHIER1");
    ASSERT_TRUE(sadt.GetAirtimeTopupRequest()) << sadt.LastErrorText;
    EXPECT_EQ(sadt.PhoneNumber, QStringLiteral("0821234567"));
    EXPECT_DOUBLE_EQ(sadt.Recon.amount, 25.0);
    EXPECT_GT(sadt.TransRef, 0);

    sadt.ProductCode = bundles.at(1).ProductCode;
    sadt.ProductName = bundles.at(1).Description;
    sadt.Amount = bundles.at(1).Amount;
    ASSERT_TRUE(sadt.DoBundleTopupRequest()) << sadt.LastErrorText;
    EXPECT_EQ(sadt.Description, QStringLiteral("Vodacom 1GB Monthly"));
    EXPECT_DOUBLE_EQ(sadt.Recon.amount, 99.0);

    // The bundle at another price, and airtime to a number that is none, are refused.
    sadt.Amount = 50;
    EXPECT_FALSE(sadt.DoBundleTopupRequest());
    EXPECT_TRUE(sadt.LastErrorText.contains(QLatin1String("bundle's price"))) << sadt.LastErrorText;
    // A new connection and sign-on, so the next request does not depend on the state the refusal
    // left behind.
    ASSERT_TRUE(connect()) << sadt.LastErrorText;
    sadt.ProductCode = QStringLiteral("0");
    sadt.PhoneNumber = QStringLiteral("12345");
    EXPECT_FALSE(sadt.GetAirtimeTopupRequest());
    EXPECT_TRUE(sadt.LastErrorText.contains(QLatin1String("Invalid phone number"))) << sadt.LastErrorText;
}

TEST_F(DemoServices, AChat4ChangeVoucherIsIssuedAndItsSlipPrinted)
{
    Glob().SessionCashierName = QStringLiteral("Demo Cashier");
    TSysAeonChat4Change sacc;
    sacc.LoadSettings();
    sacc.NewLogFile();
    ASSERT_TRUE(sacc.Connect()) << sacc.LastErrorText;
    ASSERT_TRUE(sacc.AuthenticationRequest(QStringLiteral("Chat4Change"))) << sacc.LastErrorText;
    sacc.Reference = QStringLiteral("-1002");
    // The list has to be fetched first, because the supplier's code and name for the request are
    // taken from its first entry.
    ASSERT_TRUE(sacc.ListSuppliers()) << sacc.LastErrorText;
    QList<TVasSupplier> suppliers;
    QString reason;
    ASSERT_TRUE(svas_ReadSuppliers(sacc.LastReply, suppliers, reason)) << reason;
    ASSERT_EQ(suppliers.size(), 3);
    sacc.SupplierCode = suppliers.first().Code;
    sacc.SupplierName = suppliers.first().Name;
    sacc.Amount = 20;
    sacc.ProductCode = QStringLiteral("0");
    // The product name is put together from the supplier and the amount, ending in -20 for this
    // voucher.
    sacc.ProductName = suppliers.first().Name + QStringLiteral("-20");
    sacc.ReconTerminalId = Glob().SessionTillNo;
    sacc.ReconTransDateTime = QStringLiteral("2026-12-17 10:00:00");
    sacc.Date = QStringLiteral("2026-12-17");
    sacc.Authoriser = QStringLiteral("CASHIER1");
    // The request also prints the slip: the test reads it from the printer below without calling a
    // print routine itself.
    ASSERT_TRUE(sacc.GetAirtimeTopupRequest()) << sacc.LastErrorText;
    ASSERT_EQ(sacc.PIN.size(), 16);
    EXPECT_DOUBLE_EQ(sacc.Recon.amount, 20.0);
    // The bar code has to pass the till's own EAN-13 check.
    EXPECT_TRUE(sacc_IsEan13Text(sacc.BarCode)) << sacc.BarCode;
    const QString slip = printedJobs().value(0).join(u'\n');
    EXPECT_TRUE(slip.contains(QStringLiteral("Chat 4 Change"))) << slip;
    // Checks the first eight digits of the PIN in two groups of four; for example, 12345678 has to
    // appear as 1234 5678.
    EXPECT_TRUE(slip.contains(sacc.PIN.left(4) + QLatin1Char(' ') + sacc.PIN.mid(4, 4))) << slip;
    EXPECT_TRUE(slip.contains(QStringLiteral("Amount      : 20.00"))) << slip;

    sacc.SupplierCode = QStringLiteral("NOBODY");
    EXPECT_FALSE(sacc.GetAirtimeTopupRequest());
    EXPECT_TRUE(sacc.LastErrorText.contains(QLatin1String("Unknown supplier"))) << sacc.LastErrorText;
}

TEST_F(DemoServices, TheBillProductListIsTheDemosAndEveryProviderOpensAPaymentScreen)
{
    TSysAeonSwitch saes;
    saes.LoadSettings();
    ASSERT_TRUE(saes.Connect()) << saes.StatusText;
    ASSERT_TRUE(saes.AuthenticationRequest(QStringLiteral("VASProducts"))) << saes.StatusText;
    ASSERT_TRUE(saes.ProductList(QStringLiteral("ProductList"))) << saes.StatusText;
    // The connection can go now; the reply it brought stays in the client and is parsed below.
    saes.Disconnect();
    QList<TBluProduct> rows;
    QString reason;
    ASSERT_TRUE(sbp_ParseProductList(saes.LastReply.toLatin1(), rows, reason)) << reason;
    QStringList listed;
    for (const TBluProduct& r : rows) {
        // Built in the same form as the SQL text further down, so the two lists can be compared
        // directly, order included.
        listed << QStringLiteral("%1|%2").arg(r.ProviderID).arg(r.ProductID);
        TBillMember member;
        // A listed provider without a payment screen would be a product the cashier can choose but
        // not pay.
        EXPECT_TRUE(sbps_MemberForProvider(QString::number(r.ProviderID), member)) << r.ProviderName;
    }
    EXPECT_EQ(listed.size(), 6);
    // The switch's list and the rows the program stored in the folder have to agree, so a bill
    // product has to be changed in both places.
    EXPECT_EQ(listed, folderColumn(folder, QStringLiteral("SELECT ProviderID || '|' || ProductID FROM STKBluProducts "
                                                          "ORDER BY RecID")));
}

// Each bill-payment screen pays its demo bill through the stand-in: what was due goes to 0.
class DemoBillPayment : public DemoServices, public ::testing::WithParamInterface<TBillMember> {};

TEST_P(DemoBillPayment, PaysTheDemoBillStoresItAndPrintsTheSlip)
{
    // The parameter leads to the screen's specification, whose provider number picks out the demo
    // bill. A provider without a bill leaves the pointer empty and stops the test.
    const TBillMember m = GetParam();
    const TBillMemberSpec& spec = sbps_Member(m);
    const demopeers::DemoBill* bill = nullptr;
    for (const demopeers::DemoBill& b : demopeers::kDemoBills)
        if (QString::number(b.providerId) == spec.ProviderID)
            bill = &b;
    ASSERT_TRUE(bill);
    // The bill is held in cents, so 12345 would be 123.45 here.
    const double due = bill->dueCents / 100.0;
    const QString account = QString::fromLatin1(bill->account);
    const QString product = QString::fromUtf8(bill->product);

    TSysAeonBills bills;
    bills.LoadSettings();
    sbps_SetBillSelection(m, {spec.ProviderID, QString::number(bill->productId), product, QStringLiteral("T1")}, bills);
    bills.Settings.readMs = 3000;
    // Closes further modal dialogs with a rejection, so that none can block the test. The handler
    // is removed again after the screen has gone.
    ui::setModalHandler([](QDialog&) { return int(QDialog::Rejected); });
    {
        // The inner block ends the screen's life before the client is used again for the follow-up
        // enquiry.
        auto screen = std::make_unique<TfrmWQM072T>(m, nullptr, bills);
        screen->unit().RunTender = [] { return cashTender(); };
        screen->show();
        TfrmWQM072T& s = *screen;
        s.edReference->setText(account);
        // For these members the amount is part of the enquiry, so it has to be entered before the
        // request is sent.
        if (spec.AmountField == TBillAmountField::Lookup)
            s.edAmount->setText(QString::number(due, 'f', 2));
        s.btnPaymentRequest->click();
        // The timer is fired by hand, as no event loop is running to do it.
        if (s.ProcessTransaction->isActive())
            s.ProcessTransaction->fire();
        // The payment panel appears once the enquiry has been answered, so a hidden panel means
        // that the bill was not found.
        ASSERT_FALSE(s.pnlPayment->isHidden()) << dialogText();
        // This screen needs the amount to pay typed in as well; here it is the full amount due.
        if (m == TBillMember::BluBill)
            s.edCash->setText(QString::number(due, 'f', 2));
        dialogs.answerNext(true);
        s.btnProceed->click();
        ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << dialogText();
        // A finished payment closes the screen by itself.
        EXPECT_TRUE(s.isHidden());
    }
    ui::setModalHandler(nullptr);

    EXPECT_DOUBLE_EQ(column(QStringLiteral("SELECT TotalIncl FROM DOCHeader")).value(0).toDouble(), due);
    EXPECT_EQ(column(QStringLiteral("SELECT Reference FROM DOCHeader")), QStringList{account});
    EXPECT_TRUE(column(QStringLiteral("SELECT UField3 FROM DOCHeader")).value(0).startsWith(QLatin1String("DEMO-S")));
    EXPECT_EQ(column(QStringLiteral("SELECT ProviderID FROM DocBluPayments")), QStringList{spec.ProviderID});
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0) << "a confirmed payment leaves no request on record";
    const QString printed = printedJobs().value(0).join(u'\n');
    // The number appears twice in the first print job, so a single copy would fail.
    EXPECT_EQ(printed.count(QStringLiteral("Document Number : ")), 2) << printed;
    EXPECT_TRUE(printed.contains(QStringLiteral("%1").arg(due, 0, 'f', 2))) << printed;

    // Paid: the switch has nothing due on the account any more.
    bills.ClearResponse();
    ASSERT_TRUE(bills.Connect()) << bills.StatusText;
    ASSERT_TRUE(bills.AuthenticationRequest(spec.TransType)) << bills.StatusText;
    // One member's enquiry identifies the bill by its notice number, the others by the account
    // number.
    if (m == TBillMember::SyntellFine)
        bills.noticeNo = account;
    else
        bills.accountNo = account;
    bills.amount = spec.AmountField == TBillAmountField::Lookup ? due : 0;
    // The specification holds a pointer to the member function that sends this provider's enquiry,
    // so one test serves the different requests.
    const bool found = (bills.*spec.LookupRequest)();
    // A paid bill is reported in two ways. Where the enquiry carries an amount, it is refused with
    // R 0.00 due, except for the two PayAt members. These and the remaining ones answer
    // successfully with an amount due of 0.
    if (spec.AmountField == TBillAmountField::Lookup && m != TBillMember::PayAtFine && m != TBillMember::PayAtAccount) {
        EXPECT_FALSE(found);
        EXPECT_TRUE(bills.StatusText.contains(QLatin1String("R 0.00 due"))) << bills.StatusText;
    } else {
        ASSERT_TRUE(found) << bills.StatusText;
        EXPECT_DOUBLE_EQ(bills.AmountDue, 0.0);
    }
    bills.Disconnect();
}

// The enum value is used as the index, so the names have to stay in the order of TBillMember. A
// new member needs an entry here, or the index runs past the end.
std::string billMemberName(const ::testing::TestParamInfo<TBillMember>& info)
{
    static const char* const names[] = {"SyntellFine", "SyntellAccount", "Sapo",
                                        "PayAtFine",   "PayAtAccount",   "BluBill"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EachScreen, DemoBillPayment,
                         ::testing::Values(TBillMember::SyntellFine, TBillMember::SyntellAccount, TBillMember::Sapo,
                                           TBillMember::PayAtFine, TBillMember::PayAtAccount, TBillMember::BluBill),
                         billMemberName);

// Prepaid electricity goes over TLS only: the stand-in answers it on the switch's port with the
// certificate brvTillDb demo made, which the demo till trusts.
TEST_F(DemoServices, AnElectricityTokenIsSoldOverTlsStoredAndPrinted)
{
    // Checked first, because without the certificate the TLS connection below would fail with a
    // less telling message.
    ASSERT_TRUE(QFileInfo::exists(Glob().CardAuthorityFile))
        << "no certificate for the switch: " << Glob().CardAuthorityFile;
    TSysAeonElectricity elec;
    elec.Settings.readMs = 5000;
    TfrmWQM075T screen;
    // The screen works with the test's client, which is declared earlier and so outlives the
    // screen. Its response can still be read after the sale.
    screen.Client = &elec;
    screen.RunTender = [] { return cashTender(); };
    screen.show();
    screen.edMeterNo->setText(demopeers::kDemoMeter);
    screen.edAmount->setText(QStringLiteral("50.00"));
    // The first of two steps: it looks the meter up and shows its owner, and no money has been
    // taken yet. The confirmation below makes the sale.
    screen.btnProceedClick();
    ASSERT_TRUE(screen.pnlPayment->isVisibleTo(&screen)) << dialogText();
    EXPECT_EQ(screen.edUtility->text(), QStringLiteral("City Power (demo)"));
    EXPECT_EQ(screen.edCustomerName->text(), QStringLiteral("Lerato Demo"));
    dialogs.answerNext(true);
    screen.btnConfirmClick();
    ASSERT_EQ(screen.xReturn, QStringLiteral("OK")) << dialogText();

    const QString token = elec.Response.TokenNumber;
    // Twenty digits, and the same text has to be found in the document and on the slip.
    ASSERT_EQ(token.size(), 20);
    EXPECT_DOUBLE_EQ(elec.Response.TokenUnits, 20.0); // R 50.00 at R 2.50 a kWh
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_DOUBLE_EQ(column(QStringLiteral("SELECT TotalIncl FROM DOCHeader")).value(0).toDouble(), 50.0);
    // The token is stored in the document's first delivery address line.
    EXPECT_EQ(column(QStringLiteral("SELECT DeliveryAddress1 FROM DOCHeader")), QStringList{token});
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
    const QStringList slip = printedJobs().value(0);
    // The slip may print the token with blanks between its digits, so they are removed from a line
    // before comparing. The whole line has to equal the token.
    bool tokenPrinted = false;
    for (const QString& line : slip)
        tokenPrinted = tokenPrinted || QString(line).remove(QLatin1Char(' ')) == token;
    EXPECT_TRUE(tokenPrinted) << slip.join(u'\n');
    EXPECT_TRUE(slip.join(u'\n').contains(QStringLiteral("Total Value      : 50.00"))) << slip.join(u'\n');
    // The demo meter owes nothing: no debt on the slip, and the token and its VAT make the R 50.00.
    EXPECT_FALSE(slip.join(u'\n').contains(QStringLiteral("Debt"))) << slip.join(u'\n');
    // 50.00 includes VAT at 15 %: 50.00 / 1.15 = 43.48, and the remaining 6.52 is the VAT.
    EXPECT_TRUE(slip.contains(QStringLiteral("Token Amt: 43.48"))) << slip.join(u'\n');
    EXPECT_TRUE(slip.contains(QStringLiteral("Token VAT: 6.52"))) << slip.join(u'\n');
    EXPECT_FALSE(slip.contains(QStringLiteral("Energy * : 0"))) << slip.join(u'\n');

    // Below the meter's minimum the switch refuses the token.
    TSysAeonElectricity again;
    again.Settings.readMs = 5000;
    again.LoadSettings();
    ASSERT_TRUE(again.Connect()) << again.StatusText;
    again.Response.MeterNum = demopeers::kDemoMeter;
    again.Response.Amount = 5;
    // The meter is confirmed even though 5.00 is too little; the refusal has to come from the
    // token request that follows.
    ASSERT_TRUE(again.MeterConfirmationRequest()) << again.StatusText;
    again.Response.Type = QStringLiteral("Token");
    EXPECT_FALSE(again.GetVoucher());
    EXPECT_TRUE(again.StatusText.contains(QLatin1String("minimum"))) << again.StatusText;
}

// Two of the demo's empties crates bought back on a returns voucher, which the customer cashes
// at the recycler stand-in.
TEST_F(DemoServices, AReturnsVoucherIsIssuedForTheDemoCratesAndCashedAtTheRecycler)
{
    // The program names the machine and its volume at start.
    Glob().MachineName = QStringLiteral("DEMO-TILL");
    Glob().VolumeSerial = QStringLiteral("DEMO-VOL");
    int recId = 0;
    // The stock code leads to the record id, the id goes into the shared request, and
    // sgsd_GetStockData loads the item from there. The request is cleared first so that nothing
    // from an earlier lookup takes part.
    ASSERT_TRUE(sfi_FindStockItem(QStringLiteral("CRATE"), recId)) << "the demo has no empties item";
    sgsd_Clear_Request();
    StockRequest().RecID = recId;
    ASSERT_TRUE(sgsd_GetStockData()) << Glob().LastErrorText;
    TReturnsVoucher r;
    r.account = Glob().DefaultCashAccount;
    ASSERT_TRUE(r.Process_AccountNo()) << dialogText();
    // Makes the line from the stock data loaded just before, so it has to follow
    // sgsd_GetStockData. Two crates at 20.00 come to 40.00.
    r.lines << TReturnsVoucher::LineFromLoaded(2);
    ASSERT_TRUE(r.Process_Return()) << Glob().LastErrorText << dialogText();
    ASSERT_FALSE(r.sVoucherNo.isEmpty());
    EXPECT_DOUBLE_EQ(
        column(QStringLiteral("SELECT TotalIncl FROM DOCHeader WHERE TxTp = 'POSCSR' AND DocNo = ?"), {r.sDocNo})
            .value(0)
            .toDouble(),
        40.0);
    EXPECT_EQ(
        column(QStringLiteral("SELECT StockCode FROM DOCDetails WHERE TxTp = 'POSCSR' AND DocNo = ?"), {r.sDocNo}),
        QStringList{QStringLiteral("CRATE")});
    // The voucher has to be worth what the return document says.
    EXPECT_DOUBLE_EQ(column(QStringLiteral("SELECT Amount FROM POSVouchers WHERE VoucherNo = ?"), {r.sVoucherNo})
                         .value(0)
                         .toDouble(),
                     40.0);
    // The voucher slip, as the returns screen prints it.
    TVoucherSlipRequest& slip = VoucherSlipRequest();
    // The slip's document and till go into a shared request, so they have to be set before
    // spv_PrintVoucher is called.
    slip.DocTxTp = r.txTp;
    slip.DocNo = r.sDocNo;
    slip.TillNo = Glob().SessionTillNo;
    ASSERT_TRUE(spv_PrintVoucher(QStringLiteral("R"), r.sVoucherNo, QStringLiteral("N"))) << Glob().LastErrorText;
    EXPECT_TRUE(anyLineHas(printedJobs(), r.sVoucherNo)) << printedJobs().value(0).join(u'\n');
    // The number of jobs so far, so that the payout's own slip can be told from the earlier ones.
    const qsizetype printedBefore = printedJobs().size();

    ASSERT_EQ(recyclerActive, QStringLiteral("Y"));
    Glob().CashCollectActive = recyclerActive;
    gci() = TRecyclerState{};
    // Installed only now, because issuing and printing the voucher need no recycler.
    TGloryRecycler device;
    device.wait = [](int) {};
    gci_SetRecycler(&device);
    // Opens the voucher register once and tries to cash the voucher. The handler is registered
    // first, as svr_RunVoucherRegister shows the screen. If the voucher is not listed, nothing is
    // clicked.
    auto cashOut = [&] {
        screens.on<TfrmWQM050T>([&](TfrmWQM050T& f) {
            // Fired by hand in place of waiting for the timer, so that the recycler's stock is
            // read before the cash-out.
            f.tmInventoryOperation->fire();
            for (int row = 0; row < f.cxGrid1->rowCount(); ++row)
                if (f.cxGrid1->item(row, TfrmWQM050T::colVoucherNo)->text() == r.sVoucherNo) {
                    f.cxGrid1->selectRow(row);
                    dialogs.answerNext(true); // "Pay out returns voucher … ?"
                    f.btnCashVoucher->click();
                }
        });
        svr_RunVoucherRegister();
    };
    cashOut();
    const QString cashed = QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'POSVCS'");
    // One payout document proves that the voucher was found and paid; a run that clicked nothing
    // would stop here.
    ASSERT_EQ(column(cashed), QStringList{QStringLiteral("1")}) << dialogText();
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
    EXPECT_DOUBLE_EQ(
        column(QStringLiteral("SELECT TotalIncl FROM DOCHeader WHERE TxTp = 'POSVCS'")).value(0).toDouble(), 40.0);
    const QList<QStringList> jobs = printedJobs();
    ASSERT_GT(jobs.size(), printedBefore) << dialogText();
    // The last job has to name the voucher, and the count above shows that it was printed after
    // the voucher's own slip.
    EXPECT_TRUE(jobs.last().join(u'\n').contains(r.sVoucherNo)) << jobs.last().join(u'\n');

    // Cashed once: the voucher pays no second time.
    cashOut();
    // The count is compared again and not the screen, so it does not matter whether the register
    // still lists the voucher or refuses it.
    EXPECT_EQ(column(cashed), QStringList{QStringLiteral("1")}) << dialogText();
}

} // namespace
