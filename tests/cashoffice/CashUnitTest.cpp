/*
 * Runs the cash office screens and their cash unit helper against a simulated cash-handling unit
 * and checks the exact calls that reach it. The base fixture sets the device settings and driver
 * first, then creates the control through the CashGuardLink singleton and keeps a borrowed pointer
 * for scripting faults and reading the call log. Two parameterised fixtures repeat their tests
 * over the opening screens and over the screens that move cash; another swaps in a control that is
 * not the simulated one. The last fixture calls the helper directly, without a screen, to pin down
 * amounts, retries and event counting.
 */
#include "cashoffice/CashOfficeCashUnit.h"
#include "cashoffice/screens/WQM020T.h"
#include "cashoffice/screens/WQM021T.h"
#include "cashoffice/screens/WQM030T.h"
#include "cashoffice/screens/WQM100T.h"
#include "cashoffice/screens/WQM110T.h"
#include "cashoffice/screens/WQM120T.h"
#include "cashoffice/screens/WQM130T.h"
#include "platform/cashguard/CashGuardControl.h"
#include "ScreensTestEnv.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace till;
using namespace till::test;

namespace {
// The cash office on a simulated cash-handling unit.
class CashUnitTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // An ASSERT in the base SetUp leaves only that function, so a failure there has to be
        // tested for here before the globals are touched.
        if (HasFatalFailure())
            return;
        SysGlobals& g = Glob();
        g.CashDeviceActive = QStringLiteral("Y");
        g.CashDeviceSettings.UseComPort = QStringLiteral("Y");
        g.CashDeviceSettings.ComPort = QStringLiteral("COM3");
        g.CashDeviceSettings.InitSettings = QStringLiteral("Lang=EN");
        g.SessionCashupNo = 0;
        // The driver has to be chosen before createControl, because the control is made for the
        // driver set at that moment. Tests that need another one free the control, set the driver
        // and create again.
        sfg_SetCashGuardDriver(kSimulatedCashGuardDriver);
        QString reason;
        ASSERT_TRUE(CashGuardLink::instance().createControl(reason)) << reason.toStdString();
        // The link owns the control and this pointer only borrows it. It goes stale as soon as
        // freeControl runs, so fixtures and tests that replace the control set it to null.
        unit = dynamic_cast<SimulatedCashGuard*>(CashGuardLink::instance().control());
        ASSERT_NE(unit, nullptr);
        // The unit counts in whole cents: 123456 here is what the float fields later show as
        // 1234.56.
        unit->contentCents = 123456;
    }
    void TearDown() override
    {
        // The link is a singleton that outlives the fixture, so the control is released here and
        // the next test creates its own with an empty call log and no leftover faults.
        CashGuardLink::instance().freeControl();
        ScreenTest::TearDown();
    }
    // Filters the unit's call log down to the cash movements, in call order. It reads through the
    // unit pointer, so it must not be called once a test has set that to null.
    QStringList payouts() const
    {
        QStringList out;
        for (const QString& c : unit->calls)
            if (c.startsWith(QLatin1String("payout2CG")))
                out << c;
        return out;
    }
    SimulatedCashGuard* unit = nullptr;
};
} // namespace

TEST_F(CashUnitTest, TheOpenTillScreenTakesItsFloatFromTheUnitsContentNeverFromADispense)
{
    QString shownFloat;
    QString resultLine;
    // The handler is registered before the screen is shown and runs while it is up. Values needed
    // after the dialog closes are copied into locals.
    screens.on<TfrmWQM030T>([&](TfrmWQM030T& s) {
        shownFloat = s.edOpenFloat->text();
        resultLine = status(s.StatusBar);
        // With a cash unit active the float is not typed by hand: the field is read-only, and
        // neither the drawer button nor the reconnect button shows while the unit answers.
        EXPECT_TRUE(s.edOpenFloat->isReadOnly());
        EXPECT_FALSE(s.btnKickDraw->isVisible());
        EXPECT_FALSE(s.btnCashDevice->isVisible());
        s.cmbCashiers->setCurrentIndex(1);
        s.btnOPEN->click();
    });
    TfrmWQM030T screen;
    ui::execModal(screen);
    EXPECT_EQ(screen.xReturn, QStringLiteral("OK"));
    EXPECT_EQ(shownFloat, QStringLiteral("1234.56"));
    // The full cycle in order: initialise, log in, read the content, log out, exit. The 0 in the
    // login is the session cash-up number from SetUp, as no cash-up is open yet.
    EXPECT_EQ(unit->calls,
              (QStringList{QStringLiteral("initCG(Type:RS232;Name:COM3|Lang=EN)"), QStringLiteral("loginStrCG(01,0)"),
                           QStringLiteral("contentCG"), QStringLiteral("logoutCG"), QStringLiteral("exitCG")}));
    EXPECT_TRUE(payouts().isEmpty());
    // The status line keeps the last step's result, so seeing the exit line also shows that the
    // cycle ran to its end.
    EXPECT_EQ(resultLine, QStringLiteral("Exit - CashGuard API [0 - OK]"));
    // The amount read from the unit is stored as the till's opening float, although no cash was
    // paid out for it.
    EXPECT_EQ(till(QStringLiteral("OpenFloat")), QStringLiteral("1234.56"));
}

struct OpeningCase {
    const char* name;
    const char* screen;
};

// Runs each opening test once per screen. The tests see the screen as a plain QDialog, and the
// helpers here find the fields and buttons that differ by class.
class OpeningScreens : public CashUnitTest, public ::testing::WithParamInterface<OpeningCase> {
protected:
    // Shows the named screen with `drive` working it; answers the float field it showed.
    QString show(const std::function<void(QDialog&)>& drive)
    {
        const QString which = QString::fromLatin1(GetParam().screen);
        QString shown;
        // Finds the float field by trying the concrete types in turn. The last step is an
        // unchecked static_cast, which holds because only these three screen types are registered
        // with this handler; a fourth screen needs its own branch above it.
        auto field = [&which](QDialog& d) -> QLineEdit* {
            if (auto* s = dynamic_cast<TfrmWQM030T*>(&d))
                return s->edOpenFloat;
            if (auto* s = dynamic_cast<TfrmWQM021T*>(&d))
                return s->edOpenFloat;
            return static_cast<TfrmWQM020T&>(d).edNewOpenFloat;
        };
        auto run = [&](QDialog& d) {
            // The float is read before the test's own steps run, so nothing that drive does to the
            // screen can change the answer.
            shown = field(d)->text();
            drive(d);
        };
        // All three types get the same handler although one screen is shown per call; the name in
        // the parameter decides which one is built below.
        screens.on<TfrmWQM030T>(run);
        screens.on<TfrmWQM021T>(run);
        screens.on<TfrmWQM020T>(run);
        if (which == QLatin1String("WQM030T")) {
            TfrmWQM030T s;
            ui::execModal(s);
        } else if (which == QLatin1String("WQM021T")) {
            TfrmWQM021T s;
            ui::execModal(s);
        } else {
            TfrmWQM020T s;
            ui::execModal(s);
        }
        return shown;
    }
    void SetUp() override
    {
        CashUnitTest::SetUp();
        if (HasFatalFailure())
            return;
        // WQM030T starts from a till that is not yet open. The other two work on a cash-up that
        // already exists, so they get a till row with cash-up 117 first.
        if (QString::fromLatin1(GetParam().screen) != QLatin1String("WQM030T"))
            openTillRow(QStringLiteral("2026/05/12"), 117, QStringLiteral("612345678901"));
    }
    static QPushButton* deviceButton(QDialog& d) { return d.findChild<QPushButton*>(QStringLiteral("btnCashDevice")); }
};

TEST_P(OpeningScreens, RunTheWholeCycleAtShowAndTakeTheUnitsCash)
{
    EXPECT_EQ(show([](QDialog&) {}), QStringLiteral("1234.56"));
    EXPECT_EQ(unit->calls.size(), 5);
    // value(2) gives an empty string when the log is shorter than three entries. EXPECT does not
    // stop the test, so plain indexing could run past the end after a failed size check.
    EXPECT_EQ(unit->calls.value(2), QStringLiteral("contentCG"));
    EXPECT_TRUE(payouts().isEmpty());
}

TEST_P(OpeningScreens, AContentTheUnitDoesNotReportLeavesTheField)
{
    // A non-zero result makes the content call fail. The field then keeps what the screen had put
    // there, 0.00 on WQM020T and 500.00 on the other two, and the cycle still goes on to exitCG.
    unit->contentResult = 5;
    const QString shown = show([](QDialog&) {});
    EXPECT_EQ(shown, QString::fromLatin1(GetParam().screen) == QLatin1String("WQM020T") ? QStringLiteral("0.00")
                                                                                        : QStringLiteral("500.00"));
    EXPECT_TRUE(unit->calls.contains(QStringLiteral("exitCG")));
}

TEST_P(OpeningScreens, AControlThatFailsAtInitialisationEndsTheCycle)
{
    // The failing call is still logged, so the list holds initCG alone: after a failed
    // initialisation there is no login, content read, logout or exit.
    unit->faults = {QStringLiteral("initCG")};
    show([](QDialog&) {});
    EXPECT_EQ(unit->calls, QStringList{QStringLiteral("initCG(Type:RS232;Name:COM3|Lang=EN)")});
    const QString which = QString::fromLatin1(GetParam().screen);
    const QString faultCode = which == QLatin1String("WQM030T")   ? QStringLiteral("030T-009")
                              : which == QLatin1String("WQM021T") ? QStringLiteral("021T-005")
                                                                  : QStringLiteral("020T-008");
    // Exactly one message is expected, and its code differs by screen. The list has to match as a
    // whole, so a second message from a later step would fail here too.
    ASSERT_EQ(codes(), QStringList{faultCode});
    EXPECT_TRUE(said().startsWith(QLatin1String("Failed to initialize CashGuard Device: "))) << said().toStdString();
    EXPECT_EQ(ScriptedDialogs::last()->routine, QStringLiteral("CGInitializeAPI"));
}

TEST_P(OpeningScreens, ALostConnectionShowsTheDeviceButtonAndTheReconnectNeedsASupervisor)
{
    const QString which = QString::fromLatin1(GetParam().screen);
    const QString eventCode = which == QLatin1String("WQM030T")   ? QStringLiteral("030T-008")
                              : which == QLatin1String("WQM021T") ? QStringLiteral("021T-004")
                                                                  : QStringLiteral("020T-007");
    show([&](QDialog& d) {
        // Drops the calls made while the screen was opening, so the list checked at the end holds
        // only what the reconnect sent.
        unit->calls.clear();
        unit->raiseError(0, QStringLiteral("lost"), QString());
        EXPECT_TRUE(deviceButton(d)->isVisible());
        EXPECT_FALSE(CashGuardLink::instance().CashGuardReady);
        // Without a supervisor nothing reaches the unit.
        deviceButton(d)->click();
        // The first click is made before any supervisor answer is set and counts as a refusal: the
        // unit gets no call, and the button stays for another try.
        EXPECT_TRUE(unit->calls.isEmpty());
        EXPECT_TRUE(deviceButton(d)->isVisible());
        supervisorAnswer = QStringLiteral("OK");
        deviceButton(d)->click();
        EXPECT_FALSE(deviceButton(d)->isVisible());
    });
    EXPECT_EQ(codes(), QStringList{eventCode});
    EXPECT_EQ(
        said(),
        QStringLiteral("0\rLost connection to the cash changer.\rCheck that the cash changer has power, and that the "
                       "cables are connected."));
    // The supervisor is asked once per click, first refused and then accepted; an earlier answer
    // is not reused.
    EXPECT_EQ(supervisorAsked,
              (QStringList{QStringLiteral("TfrmWQM810T TIL 0 N"), QStringLiteral("TfrmWQM810T TIL 0 N")}));
    // Reconnecting initialises and logs in but does not read the content again. The check runs
    // after the screen has closed, so it also shows that closing added no logout or exit.
    EXPECT_EQ(unit->calls, (QStringList{QStringLiteral("initCG(Type:RS232;Name:COM3|Lang=EN)"),
                                        QStringLiteral("loginStrCG(01,%1)").arg(Glob().SessionCashupNo)}));
}

// The link hooks one receiver at a time. While a screen is up, that is the screen's own cash unit;
// after it closes, nothing is hooked.
TEST_P(OpeningScreens, EventsReachOnlyTheScreenThatIsUp)
{
    TCashOfficeCashUnit* seen = nullptr;
    show([&](QDialog& d) {
        seen = dynamic_cast<TfrmWQM030T*>(&d)   ? static_cast<TfrmWQM030T&>(d).cashUnit()
               : dynamic_cast<TfrmWQM021T*>(&d) ? static_cast<TfrmWQM021T&>(d).cashUnit()
                                                : static_cast<TfrmWQM020T&>(d).cashUnit();
        EXPECT_EQ(CashGuardLink::instance().hookedScreen(), seen);
        unit->raiseError(3, QString(), QString());
    });
    // A code without known wording gives just the number and a carriage return, as here with 3.
    EXPECT_EQ(said(), QStringLiteral("3\r"));
    // Closed: the screen is out of the way again.
    EXPECT_EQ(CashGuardLink::instance().hookedScreen(), nullptr);
    // The log size is taken before the second event so that exactly one new dialog can be
    // demanded, and that dialog must name a program other than the closed screen.
    const int shown = int(sfg_DialogLog().size());
    unit->raiseError(3, QString(), QString());
    ASSERT_EQ(int(sfg_DialogLog().size()), shown + 1);
    EXPECT_NE(sfg_DialogLog().last().program, QString::fromLatin1(GetParam().screen)); // the main form's own handler
}

// The lambda turns the case name into the test suffix, for example
// Screens/OpeningScreens.EventsReachOnlyTheScreenThatIsUp/OpenTill. Such names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Screens, OpeningScreens,
                         ::testing::Values(OpeningCase{"OpenTill", "WQM030T"},
                                           OpeningCase{"ContinueTrading", "WQM021T"},
                                           OpeningCase{"AutoRestart", "WQM020T"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the screens that move cash ----

struct MovingCase {
    const char* name;
    // Compared as text in show; a name that matches none of the first three branches there ends up
    // showing WQM131T.
    const char* screen;
};

class MovingScreens : public CashUnitTest, public ::testing::WithParamInterface<MovingCase> {
protected:
    void SetUp() override
    {
        CashUnitTest::SetUp();
        if (HasFatalFailure())
            return;
        openTillRow(QStringLiteral("2026/05/14"), 7, QStringLiteral("612345678901"));
        // Gives the till 2000 in cash with no earlier pickups or payouts, so amounts such as the
        // 150.00 entered further down are covered by what the row holds.
        exec(QStringLiteral("UPDATE POSTillMaster SET Cash = 2000, Pickups = 0, Payouts = 0"));
    }
    // Shows the case's screen with `drive` working it.
    void show(const std::function<void(QDialog&)>& drive)
    {
        const QString which = QString::fromLatin1(GetParam().screen);
        screens.on<TfrmWQM100T>(drive);
        screens.on<TfrmWQM111T>(drive);
        screens.on<TfrmWQM121T>(drive);
        screens.on<TfrmWQM131T>(drive);
        if (which == QLatin1String("WQM100T")) {
            TfrmWQM100T s;
            ui::execModal(s);
        } else if (which == QLatin1String("WQM111T")) {
            TfrmWQM111T s;
            ui::execModal(s);
        } else if (which == QLatin1String("WQM121T")) {
            TfrmWQM121T s;
            ui::execModal(s);
        } else {
            TfrmWQM131T s;
            ui::execModal(s);
        }
    }
    static QPushButton* deviceButton(QDialog& d) { return d.findChild<QPushButton*>(QStringLiteral("btnCashDevice")); }
};

TEST_P(MovingScreens, TheReconnectAfterALostConnectionNeedsASupervisor)
{
    // The outcome is copied into locals because the dialog and its button no longer exist when the
    // checks after show run.
    bool shownAfterRefusal = false, hiddenAfterReconnect = false;
    QStringList callsAfterRefusal;
    show([&](QDialog& d) {
        unit->raiseError(0, QStringLiteral("lost"), QString());
        ASSERT_TRUE(deviceButton(d)->isVisible());
        unit->calls.clear();
        // Refused: the unit is left alone and the button stays for another try (F5 too).
        deviceButton(d)->click();
        QTest::keyClick(&d, Qt::Key_F5);
        // Copied before the accepted click, which adds its own calls to the same list.
        callsAfterRefusal = unit->calls;
        shownAfterRefusal = deviceButton(d)->isVisible();
        supervisorAnswer = QStringLiteral("OK");
        deviceButton(d)->click();
        hiddenAfterReconnect = !deviceButton(d)->isVisible();
    });
    EXPECT_TRUE(callsAfterRefusal.isEmpty()) << callsAfterRefusal.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(shownAfterRefusal);
    EXPECT_TRUE(hiddenAfterReconnect);
    // Three requests for three attempts: the refused click, the refused F5 and the accepted click.
    // The key goes through the same supervisor check as the button.
    EXPECT_EQ(supervisorAsked,
              (QStringList{QStringLiteral("TfrmWQM810T TIL 0 N"), QStringLiteral("TfrmWQM810T TIL 0 N"),
                           QStringLiteral("TfrmWQM810T TIL 0 N")}));
    // The login carries cash-up 7, the number SetUp gave the till row.
    EXPECT_EQ(unit->calls, (QStringList{QStringLiteral("initCG(Type:RS232;Name:COM3|Lang=EN)"),
                                        QStringLiteral("loginStrCG(01,7)")}));
}

INSTANTIATE_TEST_SUITE_P(Screens, MovingScreens,
                         ::testing::Values(MovingCase{"Pickup", "WQM100T"}, MovingCase{"ManagementPickup", "WQM111T"},
                                           MovingCase{"TillPayout", "WQM121T"}, MovingCase{"TillReceipt", "WQM131T"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A unit configured without a driver this build has: every screen says it is not available
// and nothing is taken, paid or logged.
class UnavailableUnit : public MovingScreens {
protected:
    void SetUp() override
    {
        MovingScreens::SetUp();
        if (HasFatalFailure())
            return;
        // The old control must go before the new one is created. createControl still reports
        // success, so a missing driver does not show here but only when a screen tries to use the
        // unit.
        CashGuardLink::instance().freeControl();
        sfg_SetCashGuardDriver(QString());
        QString reason;
        ASSERT_TRUE(CashGuardLink::instance().createControl(reason)) << reason.toStdString();
        ASSERT_EQ(dynamic_cast<SimulatedCashGuard*>(CashGuardLink::instance().control()), nullptr);
        unit = nullptr;
    }
};

TEST_P(UnavailableUnit, SaysSoAndMovesNothing)
{
    QString line;
    show([&](QDialog& d) {
        // The four screens name their amount fields differently and some have no reason code, so
        // each widget is looked up by object name and filled in only when found.
        if (auto* field = d.findChild<QLineEdit*>(QStringLiteral("edCash")))
            field->setText(QStringLiteral("150.00"));
        if (auto* amount = d.findChild<QLineEdit*>(QStringLiteral("edAmount")))
            amount->setText(QStringLiteral("150.00"));
        if (auto* code = d.findChild<QComboBox*>(QStringLiteral("cmbCode")); code && code->count() > 0)
            code->setCurrentIndex(0);
        // Up to four questions are answered yes in advance. Without that, a declined confirmation
        // could stop the process early and the test would pass for the wrong reason.
        for (int i = 0; i < 4; ++i)
            dialogs.answerNext(true);
        d.findChild<QPushButton*>(QStringLiteral("btnProcess"))->click();
        line = status(d.findChild<ui::TillStatusBar*>());
    });
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    // Other dialogs may appear before or after it, so any one of them carrying the text is enough.
    bool told = false;
    for (const ShownDialog& shown : sfg_DialogLog())
        told = told || shown.message.contains(kCashGuardNotAvailable);
    EXPECT_TRUE(told) << said().toStdString();
    // Three tables are checked because the screens store different things: the unit's own log,
    // pickups and payouts must all stay empty.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM POSCashGuardLog")), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM POSTillPickUps")), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM POSPayOuts")), 0);
    EXPECT_FALSE(line.contains(QLatin1String("paid out"))) << line.toStdString();
}

// The cases are listed again because a derived fixture is a suite of its own and does not inherit
// the instantiation of MovingScreens.
INSTANTIATE_TEST_SUITE_P(Screens, UnavailableUnit,
                         ::testing::Values(MovingCase{"Pickup", "WQM100T"}, MovingCase{"ManagementPickup", "WQM111T"},
                                           MovingCase{"TillPayout", "WQM121T"}, MovingCase{"TillReceipt", "WQM131T"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CashUnitTest, TheOpenTillScreenSaysAUnitWithoutADriverIsNotAvailable)
{
    CashGuardLink::instance().freeControl();
    // Here a driver is named but has no implementation behind it. Creating the control succeeds
    // all the same, and the screen reports the problem under its usual initialisation code.
    sfg_SetCashGuardDriver(QStringLiteral("CashGuardBlue"));
    QString reason;
    ASSERT_TRUE(CashGuardLink::instance().createControl(reason)) << reason.toStdString();
    unit = nullptr;
    QString shownFloat;
    screens.on<TfrmWQM030T>([&](TfrmWQM030T& s) { shownFloat = s.edOpenFloat->text(); });
    TfrmWQM030T screen;
    ui::execModal(screen);
    ASSERT_EQ(codes(), QStringList{QStringLiteral("030T-009")});
    EXPECT_EQ(said(), QStringLiteral("Failed to initialize CashGuard Device: ") + kCashGuardNotAvailable);
    // The field keeps the till's own float; no amount is read from a unit that is not there.
    EXPECT_EQ(shownFloat, QStringLiteral("500.00"));
}

// ---- moving cash ----

namespace {
class CashMovement : public CashUnitTest {
protected:
    // Built together with the fixture, so before SetUp has created the control. It therefore gets
    // its result handler and its events only in SetUp, once the control exists.
    TCashOfficeCashUnit cash{cgs_TillPickups()};
    QStringList lines;
    void SetUp() override
    {
        CashUnitTest::SetUp();
        // Each result line is kept as kind and text, for example Msg:CashGuard Payout [0 - OK], so
        // a test can tell a normal line from an error.
        cash.resultLine = [this](const QString& kind, const QString& text) { lines << kind + QLatin1Char(':') + text; };
        cash.CGConnectEvents();
    }
};
} // namespace

TEST_F(CashMovement, APickupPaysOutItsCentsAndLogsWithTheMovesOwnRows)
{
    // 150.75 becomes 15075 cents. The call to the unit holds the cents to pay out, the cents to
    // take in and the text; the last argument, the move's key, is not passed on.
    const TCashUnitMove move = cash.CGPayout(150.75, false, QStringLiteral("150"), QStringLiteral("pickup-1"));
    EXPECT_TRUE(move.moved);
    EXPECT_EQ(move.movedCents, 15075);
    EXPECT_EQ(payouts(), QStringList{QStringLiteral("payout2CG(15075,0,150)")});
    EXPECT_EQ(lines, QStringList{QStringLiteral("Msg:CashGuard Payout [0 - OK]")});

    SqlBatch batch;
    // CGWriteLog only adds its statement to the batch. The row is written when the batch runs, so
    // a screen can commit it together with its own rows.
    cash.CGWriteLog(batch, QStringLiteral("O"), QStringLiteral("POSPUP"), QStringLiteral("11"), 150.75);
    ASSERT_TRUE(db().til_ExecSQL(batch, false));
    EXPECT_EQ(column(QStringLiteral("SELECT DeviceID || '|' || TranDate || '|' || TranType || '|' || TxTp || '|' || "
                                    "DocNo FROM POSCashGuardLog")),
              QStringList{QStringLiteral("COM3|2026/05/14|O|POSPUP|11")});
    EXPECT_EQ(column(QStringLiteral("SELECT Amount FROM POSCashGuardLog")), QStringList{QStringLiteral("150.75")});
}

TEST_F(CashMovement, AReceiptTakesCashIn)
{
    // The true flag turns the movement round: the same call is used, with 0 to pay out and 2000
    // cents to take in.
    const TCashUnitMove move = cash.CGPayout(20, true, QStringLiteral("20"), QStringLiteral("receipt-1"));
    EXPECT_TRUE(move.moved);
    EXPECT_EQ(payouts(), QStringList{QStringLiteral("payout2CG(0,2000,20)")});
}

TEST_F(CashMovement, ARefusedOrShortPayoutIsNoMovementAndSaysHowMuchMoved)
{
    // The unit pays 200 cents too little: 15075 - 200 = 14875. A part payment does not count as
    // moved, but the real amount is still reported so the cashier knows what left the unit.
    unit->shortPayCents = 200;
    TCashUnitMove move = cash.CGPayout(150.75, false, QStringLiteral("150"), QStringLiteral("pickup-1"));
    EXPECT_FALSE(move.moved);
    EXPECT_EQ(move.movedCents, 14875);
    EXPECT_EQ(move.message, QStringLiteral("CashGuard paid out 148.75 of 150.75: nothing was recorded."));

    unit->shortPayCents = 0;
    // Now the payout itself is refused with result 9, so nothing moves. A new key is used, which
    // keeps this attempt separate from the short one.
    unit->payoutResult = 9;
    move = cash.CGPayout(10, false, QStringLiteral("10"), QStringLiteral("pickup-2"));
    EXPECT_FALSE(move.moved);
    EXPECT_EQ(move.movedCents, 0);
    EXPECT_EQ(move.message, QStringLiteral("CashGuard paid out 0.00 of 10.00: nothing was recorded."));
    EXPECT_EQ(lines.last(), QStringLiteral("Error:CashGuard Payout [9 - Simulated payout failure]"));
}

TEST_F(CashMovement, ARetryAfterAFailedSaveRecordsTheMoveWithoutMovingCashAgain)
{
    ASSERT_TRUE(cash.CGPayout(50, false, QStringLiteral("50"), QStringLiteral("pickup-1")).moved);
    // The screen's own save failed; the cashier tries again.
    const TCashUnitMove retry = cash.CGPayout(50, false, QStringLiteral("50"), QStringLiteral("pickup-1"));
    // The same key and amount while the first move is still unrecorded is taken as a retry: it
    // answers moved and repeated, and the unit is not called again.
    EXPECT_TRUE(retry.moved);
    EXPECT_TRUE(retry.repeated);
    EXPECT_EQ(payouts().size(), 1);
    // Marks the move as saved, which ends the protection. The same key afterwards is a new
    // movement, so the count of payouts goes from 1 to 2. Calling this before the save has
    // succeeded would make a retry pay twice.
    cash.CGMoveRecorded();
    EXPECT_FALSE(cash.CGPayout(50, false, QStringLiteral("50"), QStringLiteral("pickup-1")).repeated);
    EXPECT_EQ(payouts().size(), 2);
}

TEST_F(CashMovement, TheErrorTextCarriesTheCodeAndTheUnitsWords)
{
    // A code without wording still gives the number and the carriage return, so the cashier always
    // has something to quote.
    EXPECT_EQ(TCashOfficeCashUnit::CGErrorText(100), QStringLiteral("100\r"));
    EXPECT_EQ(TCashOfficeCashUnit::CGErrorText(62),
              QStringLiteral(
                  "62\rMaximum payout limit exceeded.\rContact your head cashier to check settings for maximum payout "
                  "limit in BackOffice."));
    unit->raiseError(62, QString(), QString());
    ASSERT_EQ(codes(), QStringList{QStringLiteral("100T-08")});
    // The counter rises once per event received. After detaching it stays at 1, which shows that
    // the second event did not reach this object.
    EXPECT_EQ(cash.sCGEventCounter, 1);
    cash.CGDetachEvents();
    unit->raiseError(62, QString(), QString());
    EXPECT_EQ(cash.sCGEventCounter, 1);
}
