// A whole trading day on the demo, as a new user runs it: cash sales with change, a cash
// return, a Celbux withdrawal paid out, a returns voucher cashed, a payout, a pickup, a
// collection to the safe and a Celbux deposit, then the cash-up and the close. With the demo's
// stand-in recycler (the run command's brvDemoPeers) and with a drawer whose float is typed,
// every figure of the cash-up, its slips and the history row reconcile with the stored
// documents, the till's own row and, with the device, the device's own stock.
#include "cashoffice/CashupClose.h"
#include "cashoffice/CashupSlips.h"
#include "cashoffice/CashupTotals.h"
#include "cashoffice/DeviceFloat.h"
#include "cashoffice/Disbursements.h"
#include "cashoffice/Pickups.h"
#include "cashoffice/TillClose.h"
#include "core/Clock.h"
#include "core/DocNumbers.h"
#include "core/RawPrinter.h"
#include "demo-peers/DemoPeers.h"
#include "documents/CurrentDocument.h"
#include "documents/DocTotals.h"
#include "documents/SaleCompletion.h"
#include "documents/SysTempFiles.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"
#include "recycler/CashCollection.h"
#include "recycler/CashRecycler.h"
#include "recycler/operations/GloryRecycler.h"
#include "stock/FindItem.h"
#include "stock/GetStockData.h"
#include "stock/StockTestEnv.h"
#include "support/CapturePrinter.h"
#include "support/EscPosReader.h"
#include "tender/Tender.h"
#include "tilldb/DemoData.h"
#include "tilldb/DemoServices.h"
#include "wallets/vouchers/ReturnsVoucher.h"
#include "wallets/vouchers/VoucherRegister.h"
#include "wallets/vouchers/screens/WQM050T.h"
#include "wallets/wallet/CelbuxDeposit.h"
#include "wallets/wallet/CelbuxWithdrawal.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTcpServer>

#include "support/QStringPrint.h"

static std::ostream& operator<<(std::ostream& os, const QString& text) { return os << text.toStdString(); }

using namespace till;
using namespace till::test;

namespace {

QString program(const char* variable) { return QString::fromLocal8Bit(qgetenv(variable)); }

// Loopback ports in a row that are free now, below those the kernel hands out on its own.
quint16 freeBase()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        const quint16 base = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        bool free = true;
        for (int i = 0; i < demopeers::kDemoPeerCount && free; ++i) {
            QTcpServer s;
            free = s.listen(QHostAddress::LocalHost, quint16(base + i));
        }
        if (free)
            return base;
    }
    return 0;
}

// The stand-ins as the run command starts them.
class PeersProcess {
public:
    ~PeersProcess() { stop(); }
    bool start(const QString& folder, QString& output)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program("BRVDEMOPEERS_PROGRAM"), {folder});
        while (m_process.waitForReadyRead(10000)) {
            output += QString::fromLocal8Bit(m_process.readAll());
            if (output.contains(QLatin1String("Demo services on 127.0.0.1")))
                return true;
        }
        return false;
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
};

qint64 cents(double amount) { return std::llround(amount * 100); }

const QStringList kTenderColumns = {QStringLiteral("Cash"),          QStringLiteral("Cheques"),
                                    QStringLiteral("CreditCards"),   QStringLiteral("Vouchers"),
                                    QStringLiteral("Transfers"),     QStringLiteral("Wallets"),
                                    QStringLiteral("TenderAmount1"), QStringLiteral("TenderAmount2"),
                                    QStringLiteral("TenderAmount3"), QStringLiteral("TenderAmount4")};

// The demo folder and its stand-ins, the test's own demo database opened for today with the
// folder's service settings; `withDevice` turns the stand-in recycler on.
class RecyclerDay : public StockTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_FALSE(program("BRVTILLDB_PROGRAM").isEmpty());
        ASSERT_FALSE(program("BRVDEMOPEERS_PROGRAM").isEmpty());
        const quint16 base = freeBase();
        ASSERT_NE(base, 0);
        folder = programFolder() + QStringLiteral("recycler-day");
        QProcess make;
        make.start(program("BRVTILLDB_PROGRAM"),
                   {QStringLiteral("demo"), folder, QStringLiteral("--peers-port"), QString::number(base)});
        ASSERT_TRUE(make.waitForFinished(60000) && make.exitCode() == 0) << QString::fromLocal8Bit(make.readAll());

        Clock::setFixed(QDateTime());
        QString error;
        ASSERT_TRUE(demo::addDemoServiceRows(db(), base, &error)) << error;
        ASSERT_TRUE(demo::openDemoTillForToday(db(), &error)) << error;
        SysGlobals& g = Glob();
        g.MachineName = QStringLiteral("DEMO-TILL");
        g.VolumeSerial = QStringLiteral("DEMO-VOL");
        ASSERT_TRUE(sli_LoadSession()) << g.LoginMessage;
        const QSettings ini(folder + QStringLiteral("/TillConfig.ini"), QSettings::IniFormat);
        g.CashRecyclerServiceAddress = ini.value(QStringLiteral("CashRecycler/ServiceAddress")).toString();
        g.CashRecyclerUser = ini.value(QStringLiteral("CashRecycler/UserName")).toString();
        g.CashRecyclerPassword = ini.value(QStringLiteral("CashRecycler/Password")).toString();
        g.CashCollectActive = withDevice() ? QStringLiteral("Y") : QStringLiteral("N");
        g.PoleDisplayMode = QStringLiteral("N");
        RawPrintTimeouts t;
        t.connectMs = 2000;
        t.sendMs = 2000;
        t.closeWaitMs = 1000;
        sp_SetDefaultPrintTimeouts(t);
        sp_InstallRawPrinter();
        g.SessionPrinter = printer.destination();
        QString output;
        ASSERT_TRUE(peers.start(folder, output)) << output;
        gci() = TRecyclerState{};
        device.wait = [](int) {};
        gci_SetRecycler(&device);
        cashupNo = g.SessionCashupNo;
        ASSERT_GT(cashupNo, 0);
    }
    void TearDown() override
    {
        peers.stop();
        gci_SetRecycler(nullptr);
        gci() = TRecyclerState{};
        sp_SetDefaultPrintTimeouts(RawPrintTimeouts{});
        sfg_SetRawPrinterFactory(nullptr);
        StockTest::TearDown();
    }
    static bool withDevice() { return GetParam(); }

    QString dialogText() const
    {
        QStringList out;
        for (const ShownDialog& d : sfg_DialogLog())
            out << d.code + QLatin1Char(' ') + d.message.simplified();
        return out.join(QLatin1String(" | "));
    }
    double till(const QString& column)
    {
        return this
            ->column(QStringLiteral("SELECT %1 FROM POSTillMaster WHERE TillNo = ?").arg(column),
                     {Glob().SessionTillNo})
            .value(0)
            .toDouble();
    }

    // The device's own count of what it holds, read over its service.
    qint64 deviceCents()
    {
        TRecyclerState& g = gci();
        if (!g.gci_DeviceOpen) {
            if (!GetBrueBoxPortType() || !gci_OpenAsync())
                return -1;
            g.gci_DeviceOpen = true;
        }
        if (!gci_InventoryAsync(1, 1))
            return -1;
        TInventoryEvaluation e;
        int result = 0;
        if (sco_EvaluateInventory(g.gci_InventoryResponse.get(), e, result) != InventoryVerdict::Evaluated)
            return -1;
        return cents(sco_DeviceClosingFloat(e));
    }

    // A working document of one crate line at `price`, as the sales screen leaves it.
    void workingDocument(const QString& txTp, double price)
    {
        QString working;
        ASSERT_TRUE(sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), working))
            << Glob().LastErrorText;
        st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
        st_Clear_Header();
        st_Clear_Detail();
        st_Clear_Payment();
        TDocHeaderGroup& h = CurrentDocument().Header;
        const bool refund = txTp == QLatin1String("POSCSR");
        h.TxTp = txTp;
        h.TxTpDesc = refund ? QStringLiteral("CASH RETURN") : QStringLiteral("CASH SALE");
        h.DrCr = refund ? QStringLiteral("C") : QStringLiteral("D");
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
        l.Price = l.PriceIncl = l.LineTotal = l.LineTotalIncl = price;
        l.LineTotalExcl = sfg_RoundValue(2, price / 1.15);
        l.LineVAT = sfg_RoundValue(2, price - l.LineTotalExcl);
        ASSERT_TRUE(st_Write_Detail()) << Glob().LastErrorText;
        ASSERT_TRUE(st_UpdateHeaderTotals()) << Glob().LastErrorText;
    }

    // The tender of the open document: through the device, whose customer feeds notes for
    // what is due, or `handed` typed into the cash field of a drawer.
    void tender(double handed)
    {
        TTender t;
        QString status;
        t.status = [&](const QString&, const QString& text) { status = text; };
        t.clearStatus = [&] { status.clear(); };
        t.closeScreen = [] {};
        t.show();
        if (withDevice()) {
            ASSERT_TRUE(t.recycler);
            t.recycler->pause = [](int) {};
            t.recycler->inventoryTick();
            ASSERT_TRUE(t.acceptCashEnabled) << dialogText();
            t.acceptCash();
            for (int i = 0; i < 20 && t.xReturn != QLatin1String("OK"); ++i)
                t.recycler->statusTick();
        } else {
            t.setAmount(TenderField::Cash, handed);
            t.leaveField(TenderField::Cash, true);
            t.accept();
        }
        ASSERT_EQ(t.xReturn, QStringLiteral("OK")) << status << dialogText();
        ASSERT_TRUE(st_UpdateHeaderTotals()) << Glob().LastErrorText;
        ASSERT_TRUE(scd_CompleteDocument()) << Glob().LastErrorText << dialogText();
    }

    // The device pays `amount` out of the exit, as the cash-out does for a withdrawal.
    void devicePays(double amount)
    {
        if (!withDevice())
            return;
        deviceCents(); // a session, and the contents read before the payout
        ASSERT_TRUE(gci_ChangeAsync(-amount)) << gci().gci_LastError;
    }

    PeersProcess peers;
    CapturePrinter printer;
    TGloryRecycler device;
    QString folder;
    int cashupNo = 0;
};

TEST_P(RecyclerDay, BalancesToTheCentWithTheDocumentsTheTillRowAndTheDevice)
{
    SysGlobals& g = Glob();
    // The float the till opened on: what the device holds, or a typed R500.00.
    const qint64 openCents = withDevice() ? deviceCents() : 50000;
    ASSERT_GT(openCents, 0) << gci().gci_LastError;
    exec(QStringLiteral("UPDATE POSTillMaster SET OpenFloat = ? WHERE TillNo = ?"),
         {openCents / 100.0, g.SessionTillNo});
    // What the drawer (or the device) should hold, as the day's moves give it.
    qint64 drawer = openCents;

    // Cash sales with change; the first is the R149.53, rounded to the demo's 10c.
    for (double price : {149.53, 96.40, 315.00}) {
        workingDocument(QStringLiteral("POSCSH"), price);
        ASSERT_NO_FATAL_FAILURE(tender(price < 100 ? 100 : price < 200 ? 200 : 400));
        const QString docNo = CurrentDocument().Header.DocNo;
        drawer +=
            cents(column(QStringLiteral("SELECT Cash FROM DOCHeader WHERE TxTp = 'POSCSH' AND DocNo = ?"), {docNo})
                      .value(0)
                      .toDouble());
    }
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'POSCSH'")),
              QStringList{QStringLiteral("3")});
    if (withDevice()) {
        EXPECT_EQ(deviceCents(), drawer) << "the device took the sales and paid their change from one stock";
        // Its levels read from that stock: a well-stocked device shows no empty denomination.
        TInventoryEvaluation e;
        int result = 0;
        ASSERT_EQ(sco_EvaluateInventory(gci().gci_InventoryResponse.get(), e, result), InventoryVerdict::Evaluated);
        ASSERT_EQ(e.indicators.size(), 9); // R50 down to 10c
        for (const TDispensableIndicator& i : e.indicators)
            EXPECT_GE(i.status, 2) << i.name << " " << i.pieces;
    }

    // A cash return of R20.00, paid back in cash.
    workingDocument(QStringLiteral("POSCSR"), 20.00);
    ASSERT_NO_FATAL_FAILURE(tender(20.00));
    drawer -= 2000;

    // A Celbux withdrawal of R100.00, paid out.
    {
        TCelbuxWithdrawal withdrawal(TCelbuxSettings::read());
        QString reason;
        dialogs.answerNext(true);
        ASSERT_TRUE(withdrawal.Withdraw(100.00, demopeers::kDemoCelbuxVoucher, reason)) << reason << dialogText();
        ASSERT_NO_FATAL_FAILURE(devicePays(100.00));
        drawer -= 10000;
    }

    // A returns voucher of R40.00 for two crates, cashed.
    {
        int recId = 0;
        ASSERT_TRUE(sfi_FindStockItem(QStringLiteral("CRATE"), recId));
        sgsd_Clear_Request();
        StockRequest().RecID = recId;
        ASSERT_TRUE(sgsd_GetStockData()) << Glob().LastErrorText;
        TReturnsVoucher r;
        r.account = g.DefaultCashAccount;
        ASSERT_TRUE(r.Process_AccountNo()) << dialogText();
        r.lines << TReturnsVoucher::LineFromLoaded(2);
        ASSERT_TRUE(r.Process_Return()) << Glob().LastErrorText << dialogText();
        if (withDevice())
            gci().gci_DeviceOpen = false; // the register opens its own session
        screens.on<TfrmWQM050T>([&](TfrmWQM050T& f) {
            f.tmInventoryOperation->fire();
            for (int row = 0; row < f.cxGrid1->rowCount(); ++row)
                if (f.cxGrid1->item(row, TfrmWQM050T::colVoucherNo)->text() == r.sVoucherNo) {
                    f.cxGrid1->selectRow(row);
                    f.btnCashVoucher->click();
                }
        });
        svr_RunVoucherRegister();
        ASSERT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'POSVCS'")),
                  QStringList{QStringLiteral("1")})
            << dialogText();
        drawer -= 4000;
    }

    // A till payout of R25.50 for a delivery, paid out.
    {
        if (withDevice()) {
            deviceCents();
            ASSERT_TRUE(gci_CashoutAsync({{2000, 1}, {500, 1}, {50, 1}})) << gci().gci_LastError;
        }
        double available = 0;
        qint64 tillRecId = 0;
        QString error, code;
        ASSERT_TRUE(sdb_AvailableCash(available, tillRecId, error)) << error;
        TDisbursement d;
        d.docNo = QStringLiteral("9001");
        d.payoutCode = QStringLiteral("DEL");
        d.glAcNo = QStringLiteral("4100");
        d.payee = QStringLiteral("BAKERY");
        d.details = QStringLiteral("BREAD DELIVERY");
        d.amount = 25.50;
        d.tillRecId = tillRecId;
        ASSERT_TRUE(sdb_StoreDisbursement(d, SqlBatch(), code, error)) << code << error;
        drawer -= 2550;
    }

    // A Celbux deposit of R50.00, paid in cash.
    {
        TCelbuxDeposit deposit(TCelbuxSettings::read());
        deposit.tender = [&] {
            if (withDevice()) {
                deviceCents();
                // The customer feeds the R50.00 note the device asks for.
                if (!gci_RefreshSalesTotalAsync(50.00) || !gci_StartCashinAsync())
                    return false;
                for (int i = 0; i < 10; ++i)
                    if (!gci_GetStatusAsync(3, QStringLiteral("Y"), QStringLiteral("N"), 0))
                        return false;
                if (!gci_EndCashinAsync())
                    return false;
            }
            TDocHeaderGroup& h = CurrentDocument().Header;
            h.Cash = h.Tendered = 50.00;
            return true;
        };
        QString reason;
        dialogs.answerNext(true);
        ASSERT_TRUE(deposit.Deposit(50.00, QStringLiteral("jane"), reason)) << reason << dialogText();
        drawer += 5000;
    }
    if (withDevice()) {
        EXPECT_EQ(deviceCents(), drawer) << "every pay-out came from the stock the device reports";
    }

    // The withdrawal's wallet slip goes to the office in a pickup.
    {
        TPickupMove move;
        move.amounts[tdWallets] = 100.00;
        move.cofTillNo = sco_CashOfficeTillNo();
        TPickupOutcome outcome;
        ASSERT_TRUE(spk_StorePickup(move, SqlBatch(), outcome)) << outcome.code << outcome.reason;
    }

    // A collection to the safe of R920.00 (R200 x 2, R100 x 5, R20 x 1), or a cash pickup of it.
    if (withDevice()) {
        ASSERT_GE(deviceCents(), 0);
        TDenominationGrid grid;
        QString notes, coins;
        gci_FillCollectionGrid(gci_InventoryElement(gci().gci_InventoryResponse->document), grid, notes, coins);
        for (TDenominationRow& r : grid.rows) {
            r.payable = r.machine;
            gci_SetRequest(r, r.fv == 20000 ? 2 : r.fv == 10000 ? 5 : r.fv == 2000 ? 1 : 0);
        }
        QList<TRecyclerDenomination> asked;
        for (const TDenominationRow& r : grid.rows)
            if (r.request > 0)
                asked << TRecyclerDenomination{r.fv, r.request};
        // More than it holds is refused whole and moves nothing.
        const qint64 before = deviceCents();
        EXPECT_FALSE(gci_CollectAsync(0, {{20000, 90}}));
        EXPECT_EQ(deviceCents(), before);
        ASSERT_TRUE(gci_CollectAsync(0, asked)) << gci().gci_LastError;
        QString error;
        ASSERT_TRUE(gci_SaveCollection(grid, QStringLiteral("WQM140T"), error)) << error;
    } else {
        TPickupMove move;
        move.amounts[tdCash] = 920.00;
        move.cofTillNo = sco_CashOfficeTillNo();
        TPickupOutcome outcome;
        ASSERT_TRUE(spk_StorePickup(move, SqlBatch(), outcome)) << outcome.code << outcome.reason;
    }
    drawer -= 92000;

    // ---- the cash-up ----
    TCashupValues v;
    QString error;
    ASSERT_EQ(sco_ExtractTillValues(QString::number(cashupNo), sfg_DateString(), v, error), CashupRead::Found) << error;
    // The drawer's count: the device's own, or the closing float typed as the opening one and
    // the rest handed in as the final cash pickup.
    if (withDevice()) {
        v.closeFloat = deviceCents() / 100.0;
        EXPECT_EQ(cents(v.closeFloat), drawer) << "the device holds what the day's moves leave";
    } else {
        v.closeFloat = openCents / 100.0;
        v.finalPickup[tdCash] = (drawer - openCents) / 100.0;
    }
    // What is left of the non-cash tenders is handed in as the till row holds it.
    for (int t = tdCheques; t < kTenderCount; ++t)
        if (t != tdCreditCards)
            v.finalPickup[t] = sfg_RoundValue(2, till(kTenderColumns[t]) - v.daysPickups[t]);
    sco_CalculateTillTotals(v);

    // Each movement once: the sales alone are sales, the wallet and voucher moves on their lines.
    EXPECT_EQ(v.cashSales.count, 3);
    EXPECT_EQ(
        cents(v.cashSales.total),
        cents(
            column(QStringLiteral("SELECT SUM(TotalIncl) FROM DOCHeader WHERE TxTp = 'POSCSH'")).value(0).toDouble()));
    EXPECT_EQ(cents(v.walletWithdrawals.total), 10000);
    EXPECT_EQ(cents(v.walletDeposits.total), 5000);
    EXPECT_EQ(cents(v.cashedVouchers.total), 4000);
    EXPECT_EQ(cents(v.tillPayouts), 2550);
    // The till's own row: cash taken with the receipts less the payouts is its cash, every
    // other tender its column, the pickups its pickups.
    EXPECT_EQ(cents(v.tillCash + v.tillReceipts - v.tillPayouts), cents(till(QStringLiteral("Cash"))));
    for (int t = tdCheques; t < kTenderCount; ++t)
        EXPECT_EQ(cents(v.tillActivity[t]), cents(till(kTenderColumns[t]))) << kTenderColumns[t];
    EXPECT_EQ(cents(v.daysPickupsTotal), cents(till(QStringLiteral("Pickups"))));
    EXPECT_EQ(cents(v.daysPickups[tdCash]), 92000) << "the collection to the safe is a cash pickup";
    // The cash in the till is what the day left, and nothing is over or short.
    EXPECT_EQ(cents(v.cashTotal), cents(v.closeFloat)) << "open " << openCents << " drawer " << drawer;
    EXPECT_EQ(cents(v.overUnder), 0) << "cash taken " << v.tillCash << ", close " << v.closeFloat << ", nett "
                                     << v.nettInTill << ", non-cash " << v.nonCashTotal;
    EXPECT_EQ(v.verdict, CashupVerdict::Balanced);

    // Both slips add up to their verdict; the values slip shows the vouchers the till holds.
    TCashupSlip slip;
    slip.values = v;
    const qsizetype printedBefore = printer.settledJobs().size();
    QString printError;
    ASSERT_TRUE(sco_PrintCashupValues(slip, printError)) << printError;
    ASSERT_TRUE(sco_PrintCloseValues(slip, printError)) << printError;
    ASSERT_TRUE(printer.waitForJobs(int(printedBefore) + 2));
    const QList<QByteArray> jobs = printer.settledJobs();
    for (const QByteArray& job : jobs.mid(printedBefore)) {
        const QString text = sfgt_ReadEscPos(job).lines().join(u'\n');
        EXPECT_TRUE(text.contains(QLatin1String("Till BALANCED"))) << text;
        EXPECT_TRUE(text.contains(QStringLiteral("NETT Cash-in-Till"))) << text;
    }

    // The close: the final pickup and the history row, whose figures are the till row's.
    TFinalPickupRequest close;
    close.cashupNo = cashupNo;
    close.amounts = v.finalPickup;
    close.cofTillNo = sco_CashOfficeTillNo();
    close.closeFloat = v.closeFloat;
    close.overUnder = v.overUnder;
    const double rowCash = till(QStringLiteral("Cash")), rowWallets = till(QStringLiteral("Wallets"));
    TFinalPickupResult closed;
    ASSERT_TRUE(sco_CloseCashup(close, closed)) << closed.code << closed.reason;
    const auto history = [&](const char* c) {
        return column(QStringLiteral("SELECT %1 FROM POSTillHistory WHERE CashUpNo = ?").arg(QLatin1String(c)),
                      {cashupNo})
            .value(0)
            .toDouble();
    };
    EXPECT_EQ(cents(history("Cash")), cents(rowCash));
    EXPECT_EQ(cents(history("Wallets")), cents(rowWallets));
    EXPECT_EQ(cents(history("Pickups")), cents(v.totalInTill));
    EXPECT_EQ(cents(history("OverUnder")), 0);
    EXPECT_EQ(cents(history("CloseFloat")), cents(v.closeFloat));
    // Read again from the history, the closed cash-up shows the same figures.
    TCashupValues again;
    ASSERT_EQ(sco_ExtractTillValues(QString::number(cashupNo), sfg_DateString(), again, error), CashupRead::Found)
        << error;
    EXPECT_TRUE(again.fromHistory);
    EXPECT_EQ(cents(again.tillCash), cents(v.tillCash));
    EXPECT_EQ(cents(again.totalInTill), cents(v.totalInTill));
    EXPECT_EQ(cents(again.overUnder), 0);
}

INSTANTIATE_TEST_SUITE_P(Days, RecyclerDay, ::testing::Values(true, false), [](const auto& info) {
    return info.param ? std::string("WithTheRecycler") : std::string("WithATypedFloat");
});

} // namespace
