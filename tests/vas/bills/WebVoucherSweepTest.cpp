// The fault sweep over the web voucher sale: a voucher the portal sold on the grid, then
// PROCEED; each batch the sale commits (its number, the working document, the tender, the
// vouchers, the completion) failed at its COMMIT, after it landed and before. The cashier
// presses PROCEED again while the screen stays, as it says to. The portal sold the voucher
// before the till wrote anything: each run is judged by the sale stored once, tendered once,
// its voucher kept once, and what the cashier was told.
#include "support/CommitSweep.h"
#include "core/SysDialogs.h"
#include "documents/CurrentDocument.h"
#include "documents/SysTempFiles.h"
#include "core/StatementTap.h"
#include "core/UnsettledCommit.h"
#include "print/SysRawPrint.h"
#include "stock/StockTestEnv.h"
#include "support/CapturePrinter.h"
#include "support/EscPosReader.h"
#include "support/EventWait.h"
#include "support/FakePortal.h"
#include "support/QStringPrint.h"
#include "support/RefusedWrites.h"
#include "tender/Tender.h"
#include "tilldb/DemoData.h"
#include "vas/bills/WebVoucherSale.h"
#include "vas/bills/screens/WQM080T.h"

#include <QClipboard>
#include <QScopeGuard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <iostream>

using namespace till;
using namespace till::test;

namespace {

const QString kPassword = QStringLiteral("S3cret&Pass=1");

class WebVoucherSale : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        if (HasFatalFailure())
            return;
        QString error;
        ASSERT_TRUE(demo::openDemoTillForToday(db(), &error)) << error.toStdString();
        ASSERT_TRUE(portal.listen());
        SysGlobals& g = Glob();
        g.PoleDisplayMode = QStringLiteral("N");
        setParam(QStringLiteral("SYS"), 148, QStringLiteral("till one"));
        setParam(QStringLiteral("SYS"), 149, kPassword);
        setParam(QStringLiteral("SYS"), 150, QStringLiteral("42"));
        setParam(QStringLiteral("SYS"), 151, QStringLiteral("POS"));
        setParam(QStringLiteral("SYS"), 152, portal.loginUrl());
        setParam(QStringLiteral("SYS"), 154, QStringLiteral("RAVOUCH"));
        setParam(QStringLiteral("SYS"), 183, QStringLiteral("N"));
        setParam(QStringLiteral("BRANCH"), 62, QStringLiteral("N"));
        setParam(QStringLiteral("BRANCH"), 70, QStringLiteral("N"));
        addItem(QStringLiteral("RAVOUCH"), QString(), {{"StockType", "M"}, {"Description1", "R&A voucher"}});
        addItem(QStringLiteral("AIR10"), QString(),
                {{"StockType", "M"}, {"SuppCode", "V10"}, {"Description1", "Airtime"}});
        ASSERT_TRUE(printer.isListening());
        RawPrintTimeouts t;
        t.connectMs = 2000;
        t.sendMs = 2000;
        t.closeWaitMs = 1000;
        sp_SetDefaultPrintTimeouts(t);
        g.SessionPrinter = printer.destination();
    }
    void TearDown() override
    {
        if (HasFailure()) {
            for (const ShownDialog& d : sfg_DialogLog())
                std::cerr << "  dialog " << d.code.toStdString() << " " << d.message.simplified().toStdString() << "\n";
            if (screen)
                for (const QString& line : screen->sale().log.lines())
                    std::cerr << "  log " << line.simplified().toStdString() << "\n";
        }
        screen.reset();
        sfg_ForgetUnsettledCommit();
        StockTest::TearDown();
    }

    // Opens the screen and runs its start-up.
    void open()
    {
        screen = std::make_unique<TfrmWQM080T>();
        screen->sale().RunTender = [this] { return tender(); };
        screen->show();
        screen->tmInitialize->fire();
        QCoreApplication::processEvents();
    }
    bool waitForRows(int rows)
    {
        return sfgt_WaitUntil([&] { return screen->sale().rows.size() >= rows; });
    }
    // Waits until the page's messages have all been handled (the last is a marker).
    void openAndReceive(QStringList messages)
    {
        messages << QStringLiteral("{\"MessageType\":\"Done\"}");
        portal.messages = messages;
        open();
        ASSERT_TRUE(sfgt_WaitUntil([&] { return screen->portal().r.sMessageType == QLatin1String("Done"); }))
            << "the portal's messages did not arrive";
    }
    QString tender()
    {
        ++tenders;
        if (!tenderAnswer.isEmpty())
            return tenderAnswer;
        TTender t;
        t.show();
        t.setAmount(TenderField::Cash, CurrentDocument().Header.TotalIncl);
        t.leaveField(TenderField::Cash, true);
        t.accept();
        return t.xReturn;
    }
    static QString voucher(const QString& code, double value, bool vat, const QString& serial = QStringLiteral("SN1"),
                           const QString& pin = QStringLiteral("1111 2222"))
    {
        return FakePortal::voucher(code, QStringLiteral("Voucher ") + code, value, value * 0.9, vat,
                                   FakePortal::printText(serial, pin, QString()));
    }
    QStringList dialogMessages() const
    {
        QStringList m;
        for (const ShownDialog& d : sfg_DialogLog())
            if (!d.code.isEmpty())
                m << d.message.trimmed();
        return m;
    }
    QStringList dialogCodes() const
    {
        QStringList m;
        for (const ShownDialog& d : sfg_DialogLog())
            if (!d.code.isEmpty())
                m << d.code;
        return m;
    }

    FakePortal portal;
    CapturePrinter printer;
    std::unique_ptr<TfrmWQM080T> screen;
    QString tenderAnswer;
    int tenders = 0;
};

class WebVoucherSweep : public WebVoucherSale, public ::testing::WithParamInterface<CommitSweep::Means> {};

TEST_P(WebVoucherSweep, ThePortalsVoucherIsStoredOnceWithOneTender)
{
    CommitSweep sweep(tData(), GetParam());
    QString error;
    ASSERT_TRUE(sweep.attach(error)) << error.toStdString();
    int stored = 0, tendered = 0, vouchers = 0;
    const auto prepare = [&] {
        stored = count(QStringLiteral("DOCHeader"));
        vouchers = count(QStringLiteral("TempVouchers"));
        tendered = tenders;
        sfg_ClearDialogLog();
        screen.reset();
        openAndReceive({voucher(QStringLiteral("V10"), 40, true)});
        ASSERT_EQ(screen->sale().rows.size(), 1);
    };
    const auto flow = [&] {
        // PROCEED while the screen stays for it; a fault meets only the first press.
        for (int i = 0; i < 3 && screen->isVisible(); ++i) {
            dialogs.answerNext(true);
            screen->btnProceed->click();
            sweep.disarm();
            // A stored sale closes the screen once its slips are out.
            if (!screen->sale().FinalDocNo.isEmpty())
                sfgt_WaitUntil([&] { return !screen->isVisible(); });
        }
    };
    const auto judge = [&](const std::string& run) {
        SCOPED_TRACE(run);
        const int kept = count(QStringLiteral("DOCHeader")) - stored;
        EXPECT_EQ(kept, 1) << "pressed again as the screen asks, the sale is stored once";
        EXPECT_FALSE(screen->isVisible());
        EXPECT_EQ(tenders - tendered, 1) << "tendered once";
        EXPECT_EQ(count(QStringLiteral("TempVouchers")) - vouchers, 1) << "the voucher kept once";
        EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
        if (kept == 1) {
            for (const QString& m : dialogMessages())
                EXPECT_FALSE(m.contains(QStringLiteral("NOT be stored")) &&
                             m.contains(QStringLiteral("nothing of it")) &&
                             !m.contains(QStringLiteral("could not confirm")))
                    << m.toStdString();
        }
        TUnsettledCommit left;
        EXPECT_FALSE(sfg_ReadUnsettledCommit(left));
    };
    EXPECT_GE(sweepFlow(sweep, prepare, flow, judge), 3);
}

INSTANTIATE_TEST_SUITE_P(Means, WebVoucherSweep, ::testing::Values(CommitSweep::Means::Seam, CommitSweep::Means::Real),
                         [](const auto& info) { return info.param == CommitSweep::Means::Seam ? "Seam" : "Real"; });

// The vouchers' commit failed while the database cannot be reached again: the cashier is told
// the outcome is not known, PROCEED then writes nothing on a guess, and once the database
// answers the sale is stored with its voucher once.
class WebVouchersUnknown : public WebVoucherSale, public ::testing::WithParamInterface<bool> {};

TEST_P(WebVouchersUnknown, AreLookedUpByTheNextProceedAndNeverWrittenTwice)
{
    const bool landed = GetParam();
    CommitSweep sweep(tData(), CommitSweep::Means::Real);
    QString error;
    ASSERT_TRUE(sweep.attach(error)) << error.toStdString();
    openAndReceive({voucher(QStringLiteral("V10"), 40, true)});
    sweep.armWhere(QStringLiteral("INSERT INTO TempVouchers"), landed);
    sweep.setReachable(false);
    dialogs.answerNext(true);
    screen->btnProceed->click();
    ASSERT_TRUE(sweep.fired());
    sweep.disarm();
    EXPECT_TRUE(screen->isVisible());
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    EXPECT_TRUE(sfg_DialogLog().last().message.contains(
        QStringLiteral("could not confirm that the sale's vouchers were written")))
        << sfg_DialogLog().last().message.toStdString();
    for (const ShownDialog& d : sfg_DialogLog())
        EXPECT_NE(d.code, QStringLiteral("TIL-004")) << "no failure said for a commit that may have landed";
    // PROCEED while the database still cannot answer: nothing is written or stored.
    dialogs.answerNext(true);
    screen->btnProceed->click();
    EXPECT_TRUE(screen->isVisible());
    sweep.setReachable(true);
    dialogs.answerNext(true);
    screen->btnProceed->click();
    ASSERT_TRUE(sfgt_WaitUntil([&] { return !screen->isVisible(); }));
    EXPECT_EQ(tenders, 1);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_EQ(count(QStringLiteral("TempVouchers")), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, WebVouchersUnknown, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Landed" : "NotLanded"; });

} // namespace
