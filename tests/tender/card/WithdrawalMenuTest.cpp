/*
 * Runs a card cash withdrawal from the main menu by key presses, with a local HTTP peer as the
 * card switch and a capture in place of the printer. Each test starts the till, then calls
 * useJunction() to point the loaded session at both, and then presses F6 and F3. The results are
 * read from the database, the requests the peer received, the captured print jobs and the dialog
 * log.
 */
#include "core/MainFormTestEnv.h"
#include "support/CapturePrinter.h"
#include "support/FakeHttpPeer.h"
#include "tender/screens/WQM061T.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QThread>

using namespace till;
using namespace till::test;

namespace {

// The demo till as the cashier starts it, with the withdrawal screen installed and the
// Junction switch on 127.0.0.1.
class WithdrawalFromMainMenu : public TillRunTest {
protected:
    void SetUp() override
    {
        TillRunTest::SetUp();
        if (HasFatalFailure())
            return;
        tender_InstallWithdrawalScreen();
        ASSERT_TRUE(peer.listenHttp());
        // Set before the first request: the prepared answers hold the mark @reference@, and its
        // value is not known until the till has sent one.
        peer.rewrite = fakeEchoReference;
        ASSERT_TRUE(capture.isListening());
    }
    // The till's card terminal and branch settings after the start-up loaded the session.
    void useJunction()
    {
        SysGlobals& g = Glob();
        g.CardTerminal.DeviceID = QStringLiteral("PED-01");
        g.CardTerminal.Issuer = QStringLiteral("TJ");
        g.CardTerminal.HostAddress = peer.baseUrl();
        g.CardTerminal.DefaultPrinter = capture.destination();
        g.TempPath = programFolder() + QStringLiteral("Temp/");
        // Only the first pair spells out its type; the others take theirs from it.
        for (const auto& [no, value] : {std::pair{41, "Y"}, {124, "2"}, {62, "N"}, {70, "N"}}) {
            bool set = false;
            for (TParameter& p : g.TillParamList)
                if (p.ParamCode == QLatin1String("BRANCH") && p.ParamNo == no) {
                    p.ParamValue = QLatin1String(value);
                    set = true;
                }
            // A parameter that is not loaded yet is appended, one that is loaded is overwritten in
            // place, so no second BRANCH entry with the same number arises.
            if (!set)
                g.TillParamList.push_back({QStringLiteral("BRANCH"), no, QString(), QLatin1String(value)});
        }
    }
    double tillColumn(const char* name)
    {
        // A column name cannot be a bound value, so it is put into the SQL text; pass fixed names
        // only. Without a matching row the result is 0.
        return column(QStringLiteral("SELECT %1 FROM POSTillMaster WHERE TillNo = '01'").arg(QLatin1String(name)))
            .value(0)
            .toDouble();
    }
    int slips() const
    {
        QElapsedTimer t;
        t.start();
        // Printing may finish after the screen has closed, so this polls every 10 ms until a first
        // job appears. With no job at all it waits out the full limit and then returns 0.
        while (capture.jobs().isEmpty() && t.elapsed() < CapturePrinter::kEventWaitMs)
            QThread::msleep(10);
        return int(capture.settledJobs().size());
    }

    FakeHttpPeer peer;
    CapturePrinter capture;
};

// The switch counts in cents: 20000 is the 200.00 typed into the screen.
const QByteArray kApproved =
    R"({"response_code":"00","response_text":"Approved","amount":0,"cash":20000,"reference":"@reference@","tran":"70",)"
    R"("card":"4111111111111111","card_name":"VISA DEBIT","authID":"A1","rrn":"RRN1","seq":"1","sign":false,)"
    R"("card_entry":"CHIP","pin_statement":"PIN VERIFIED"})";

TEST_F(WithdrawalFromMainMenu, RunsThroughTheSwitchRecordsTheDocumentAndComesBackToTheMenu)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    useJunction();
    // Both balances are read before the withdrawal, so the checks hold whatever the demo data
    // contains.
    const double cashBefore = tillColumn("Cash");
    const double cardsBefore = tillColumn("CreditCards");
    peer.answers << FakeHttpAnswer::json(kApproved);
    bool menuHidden = false;
    onScreen = [&](QDialog& d) {
        auto* f = qobject_cast<TfrmWQM061T*>(&d);
        ASSERT_TRUE(f) << d.metaObject()->className();
        // Noted while the withdrawal screen is open, as the menu is back by the time the test can
        // look. isVisibleTo() asks relative to the form, whether or not the form itself is on the
        // display.
        menuHidden = !form->findChild<QGroupBox*>(QStringLiteral("pnlMainMenu"))->isVisibleTo(form.get());
        f->edAmount->setText(QStringLiteral("200.00"));
        QTest::keyClick(f->edAmount, Qt::Key_Return);
    };
    QTest::keyClick(form.get(), Qt::Key_F6);
    QTest::keyClick(form.get(), Qt::Key_F3);
    EXPECT_TRUE(screensShown.contains(QStringLiteral("till::TfrmWQM061T"))) << screensShown.join(u',').toStdString();
    EXPECT_TRUE(menuHidden);
    ASSERT_EQ(peer.requests.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(peer.requests[0].body).object().value(QStringLiteral("cash")).toInteger(), 20000);
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'POSCBK'")).value(0).toInt(), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = 'POSCBK'")).value(0).toInt(), 1);
    // Paying out 200 against a card moves the amount from one column to the other: Cash falls by
    // 200 and CreditCards rises by 200.
    EXPECT_DOUBLE_EQ(tillColumn("Cash"), cashBefore - 200);
    EXPECT_DOUBLE_EQ(tillColumn("CreditCards"), cardsBefore + 200);
    EXPECT_EQ(slips(), 1);
    EXPECT_TRUE(form->findChild<QGroupBox*>(QStringLiteral("pnlMainMenu"))->isVisibleTo(form.get()));
    EXPECT_TRUE(form->serverCheckTimer()->isActive());
}

TEST_F(WithdrawalFromMainMenu, AClosedCashupOpensNothing)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    useJunction();
    // The cashup is closed in the table after the start-up, so the refusal depends on the status
    // being read when the menu entry is used, not on what the session loaded.
    exec(QStringLiteral("UPDATE POSTillMaster SET Status = ?"), {QStringLiteral("C")});
    QTest::keyClick(form.get(), Qt::Key_F6);
    QTest::keyClick(form.get(), Qt::Key_F3);
    // Must be fatal, since last() on an empty log is undefined.
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    EXPECT_EQ(sfg_DialogLog().last().code, QStringLiteral("000-06"));
    EXPECT_EQ(sfg_DialogLog().last().routine, QStringLiteral("btnVCS_WithdrawalClick"));
    EXPECT_FALSE(screensShown.contains(QStringLiteral("till::TfrmWQM061T")));
    EXPECT_EQ(peer.requests.size(), 0);
}

} // namespace
