/*
 * Drives the cash changer link against a simulated unit and checks three things: the calls the
 * unit recorded, the state the link kept and the dialogs the till showed. Calls go from a test
 * through the link to the unit; events go the other way, raised on the unit and handled by the
 * link itself or by a screen hooked in its place. The link is one shared instance, so fixtures
 * free its control before making one and again afterwards. The driver name must be set before the
 * control is created, and events reach the link's own handlers only after they are hooked.
 */
#include "core/CashGuardLink.h"
#include "support/TillTestEnv.h"

using namespace till;
using namespace till::test;

namespace {
class CashGuard : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        // The shared link may still hold a control from before; it goes first, so that the one
        // created below comes from the driver named here.
        link().freeControl();
        sfg_SetCashGuardDriver(kSimulatedCashGuardDriver);
        QString reason;
        // A failure here ends SetUp and googletest skips the test body, so no test runs with a
        // null unit.
        ASSERT_TRUE(link().createControl(reason));
        // The cast is unchecked and rests on the driver name set above. The pointer is only
        // borrowed from the link and must not be used after freeControl.
        unit = static_cast<SimulatedCashGuard*>(link().control());
        link().HookCashGuardEvents();
    }
    void TearDown() override
    {
        // The callback may capture a test's local variables by reference, so it is dropped before
        // the link is used again; an event arriving later would otherwise write to a variable that
        // no longer exists.
        link().onConnectionLost = nullptr;
        link().freeControl();
        TillTest::TearDown();
    }
    static CashGuardLink& link() { return CashGuardLink::instance(); }
    SimulatedCashGuard* unit = nullptr;
};
} // namespace

// The expected text is the first part of the recorded initCG call, before the bar and the init
// settings.
struct PortCase {
    const char* useCom;
    const char* useNet;
    const char* expected;
};

class CashGuardPorts : public CashGuard, public ::testing::WithParamInterface<PortCase> {};

// Address, port and COM name are set alike in each case, so the two flags alone decide the
// outcome. With both at Y the COM port wins: the unit records
// initCG(Type:RS232;Name:COM4|Lang=EN). With only the network on, address and port are joined by a
// colon, still under the type RS232.
TEST_P(CashGuardPorts, InitialiseNamesThePort)
{
    CashDeviceConfig& c = Glob().CashDeviceSettings;
    c.UseComPort = QString::fromLatin1(GetParam().useCom);
    c.UseNetwork = QString::fromLatin1(GetParam().useNet);
    c.ComPort = QStringLiteral("COM4");
    c.NetworkAddress = QStringLiteral("10.0.0.9");
    c.NetworkPort = QStringLiteral("4001");
    c.InitSettings = QStringLiteral("Lang=EN");
    EXPECT_EQ(link().CGInitializeAPI(), 0);
    EXPECT_EQ(unit->calls.last().toStdString(), std::string("initCG(") + GetParam().expected + "|Lang=EN)");
}

INSTANTIATE_TEST_SUITE_P(Ports, CashGuardPorts,
                         ::testing::Values(PortCase{"Y", "Y", "Type:RS232;Name:COM4"},
                                           PortCase{"N", "Y", "Type:RS232;Name:10.0.0.9:4001"},
                                           PortCase{"N", "N", ""}));

struct DriverCase {
    const char* name;
    const char* driver;
    bool simulated;
};

// Built on TillTest and not on CashGuard, whose SetUp would already have created a simulated
// control. TearDown frees the control, so the driver chosen here does not stay in the shared link
// for the next test.
class CashGuardDrivers : public TillTest, public ::testing::WithParamInterface<DriverCase> {
protected:
    void TearDown() override
    {
        CashGuardLink::instance().freeControl();
        TillTest::TearDown();
    }
};

// The simulated unit runs only where the settings name it; any other driver is a unit this
// build cannot drive, and every call says so without pretending anything moved.
TEST_P(CashGuardDrivers, OnlyTheNamedSimulatorRunsAndAnyOtherUnitIsNotAvailable)
{
    CashGuardLink& link = CashGuardLink::instance();
    link.freeControl();
    sfg_SetCashGuardDriver(QString::fromLatin1(GetParam().driver));
    QString reason;
    ASSERT_TRUE(link.createControl(reason)) << reason.toStdString();
    // The dynamic cast serves as a type test: it gives null for a control of another class.
    EXPECT_EQ(dynamic_cast<SimulatedCashGuard*>(link.control()) != nullptr, GetParam().simulated);
    // What follows describes a unit that is not available, so the simulated cases end here.
    if (GetParam().simulated)
        return;
    EXPECT_FALSE(link.initialise().ok());
    EXPECT_FALSE(link.CashGuardReady);
    EXPECT_FALSE(link.login().ok());
    EXPECT_TRUE(link.CashGuardLoggedOut);
    // Starting at -1 shows that the failed payout itself writes 0 to the rest and does not leave
    // the caller's value standing. The cents below are checked the same way.
    qint32 rest = -1;
    const CashGuardAnswer paid = link.payout(5000, 0, rest, QStringLiteral("1"));
    EXPECT_TRUE(paid.fault);
    EXPECT_EQ(paid.faultText, kCashGuardNotAvailable);
    EXPECT_EQ(rest, 0);
    qint64 cents = -1;
    const CashGuardAnswer content = link.content(cents);
    EXPECT_TRUE(content.fault);
    EXPECT_EQ(content.faultText, kCashGuardNotAvailable);
    EXPECT_EQ(cents, 0);
    EXPECT_TRUE(link.regret(1).fault);
    qint16 open = 0;
    EXPECT_TRUE(link.isOpen(open).fault);
    EXPECT_TRUE(link.logout().fault);
    EXPECT_TRUE(link.exitApi().fault);
}

// The driver name is matched without regard to case or surrounding spaces, so " simulated " still
// selects the simulator, while a name such as CashGuardBlue gives the unit that is not available.
INSTANTIATE_TEST_SUITE_P(Drivers, CashGuardDrivers,
                         ::testing::Values(DriverCase{"Simulated", "Simulated", true},
                                           DriverCase{"AnyCase", " simulated ", true}, DriverCase{"None", "", false},
                                           DriverCase{"ARealUnit", "CashGuardBlue", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The login text carries the till and the cash-up number as 03,41, with the till's leading zero
// kept because it is held as text. Results of 0 leave the dialog log empty.
TEST_F(CashGuard, LoginAndLogoutTrackTheUnitsState)
{
    Glob().SessionTillNo = QStringLiteral("03");
    Glob().SessionCashupNo = 41;
    EXPECT_EQ(link().CGLogin(), 0);
    EXPECT_EQ(unit->calls.last(), QStringLiteral("loginStrCG(03,41)"));
    EXPECT_FALSE(link().CashGuardLoggedOut);
    EXPECT_TRUE(link().loggedInThisRun);
    EXPECT_EQ(link().CGLogout(), 0);
    EXPECT_TRUE(link().CashGuardLoggedOut);
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

// The unit's own code comes back to the caller unchanged and also stands in brackets in the
// message: 7 is returned and shown as [7]. A refused login leaves the link logged out.
TEST_F(CashGuard, NonZeroResultIsShownWithOperationAndMessage)
{
    unit->loginResult = 7;
    EXPECT_EQ(link().CGLogin(), 7);
    EXPECT_TRUE(link().CashGuardLoggedOut);
    const ShownDialog* d = ScriptedDialogs::last();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("999-99"));
    EXPECT_EQ(d->message, QStringLiteral("\nLogin CashGuard Device [7] - Simulated log-in failure"));
    EXPECT_EQ(d->routine, QStringLiteral("CGDisplayResult"));
}

TEST_F(CashGuard, StatusEventsRecordStatusAndMode)
{
    unit->raiseStatus(1000, 3, 2);
    EXPECT_EQ(link().sCGEventCounter, 1);
    EXPECT_EQ(link().sCGStatus, 3);
    EXPECT_EQ(link().sCGMode, 2);
}

// Only error code 0 counts as a lost connection: it clears CashGuardReady and calls
// onConnectionLost. Code 2 does neither, which is why the second half sets both flags afresh
// before raising it.
TEST_F(CashGuard, LostConnectionShowsTheTextAndOffersAcceptCash)
{
    bool offered = false;
    link().onConnectionLost = [&] { offered = true; };
    unit->raiseError(0, QStringLiteral("lost"), QString());
    const ShownDialog* d = ScriptedDialogs::last();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("030T-005"));
    EXPECT_TRUE(d->message.startsWith(QStringLiteral("\n0\nLost connection to the cash changer.\n")));
    EXPECT_TRUE(offered);
    EXPECT_FALSE(link().CashGuardReady);

    offered = false;
    link().CashGuardReady = true;
    unit->raiseError(2, QStringLiteral("motor"), QString());
    EXPECT_FALSE(offered);
    EXPECT_TRUE(link().CashGuardReady);
}

struct ErrorTextCase {
    int code;
    const char* starts;
};

class CashGuardErrorTexts : public ::testing::TestWithParam<ErrorTextCase> {};

TEST_P(CashGuardErrorTexts, RangesShareTheirMessage)
{
    const QString text = CashGuardLink::CashGuardErrorText(GetParam().code);
    // The text begins with the code and a line break, then the message, so code 18 starts with 18
    // and its own line. The expected text is read as UTF-8 because one message contains curly
    // quotes.
    EXPECT_TRUE(
        text.startsWith(QString::number(GetParam().code) + QLatin1Char('\n') + QString::fromUtf8(GetParam().starts)))
        << text.toStdString();
}

// Several codes stand at the borders of a shared message: 11 and 17 give the same text while 18
// has its own, and 81 and 95 agree while 96 is already unknown.
INSTANTIATE_TEST_SUITE_P(
    Codes, CashGuardErrorTexts,
    ::testing::Values(ErrorTextCase{11, "Stoppage in note dispensing"},
                      ErrorTextCase{17, "Stoppage in note dispensing"},
                      ErrorTextCase{18, "Stoppage when emptying (\u201dClear\u201d)."},
                      ErrorTextCase{20, "Unknown error code."}, ErrorTextCase{29, "No communication with note"},
                      ErrorTextCase{45, "Note dispensing fault."}, ErrorTextCase{69, "Emptying box changed"},
                      ErrorTextCase{81, "A note denomination"}, ErrorTextCase{95, "A note denomination"},
                      ErrorTextCase{96, "Unknown error code."}, ErrorTextCase{3, "Unknown error code."}));

namespace {
// Turns each event into one line of text in order of arrival, so a single list comparison checks
// which events came, their order and the values kept from them.
struct SinkRecorder : CashGuardEventSink {
    QStringList seen;
    void OnCGStatusEvent(int amount, qint16 status, qint16 mode) override
    {
        seen << QStringLiteral("status %1 %2 %3").arg(amount).arg(status).arg(mode);
    }
    void OnCGErrorEvent(int code, const QString& text, const QString&) override
    {
        seen << QStringLiteral("error %1 %2").arg(code).arg(text);
    }
    void OnCGLevelWarningEvent(int, int, int, const QString&, const QString&, const QString& message,
                               const QString&) override
    {
        seen << QStringLiteral("level ") + message;
    }
    void OnCGCashLevelEvent(int denomination, int numberOf, const QString&) override
    {
        seen << QStringLiteral("cash level %1 %2").arg(denomination).arg(numberOf);
    }
    void OnCGCashSessionEvent(int type, int amount, const QString&) override
    {
        seen << QStringLiteral("session %1 %2").arg(type).arg(amount);
    }
};
} // namespace

TEST_F(CashGuard, AHookedScreenTakesEveryEventUntilItUnhooks)
{
    SinkRecorder screen;
    // The link is given the address of a local object, so the screen has to be unhooked before the
    // test ends.
    link().hookScreen(&screen);
    unit->raiseStatus(500, 1, 2);
    unit->raiseError(2, QStringLiteral("motor"), QString());
    unit->raiseLevelWarning(1, 100, 3, QString(), QString(), QStringLiteral("low"), QString());
    unit->raiseCashLevel(1000, 4, QString());
    unit->raiseCashSession(1, 250, QString());
    EXPECT_EQ(screen.seen, (QStringList{QStringLiteral("status 500 1 2"), QStringLiteral("error 2 motor"),
                                        QStringLiteral("level low"), QStringLiteral("cash level 1000 4"),
                                        QStringLiteral("session 1 250")}));
    // The main form's handlers stayed out of it.
    EXPECT_EQ(link().sCGEventCounter, 0);
    EXPECT_TRUE(sfg_DialogLog().isEmpty());

    SinkRecorder other;
    link().unhookScreen(&other); // not the hooked one: nothing changes
    EXPECT_EQ(link().hookedScreen(), &screen);
    link().unhookScreen(&screen);
    // With the screen unhooked, the event goes back to the link's own handler: the mode becomes 3
    // and the screen's list stays at five lines.
    unit->raiseStatus(0, 0, 3);
    EXPECT_EQ(screen.seen.size(), 5);
    EXPECT_EQ(link().sCGMode, 3);
}

TEST_F(CashGuard, ScreenCallsReportAControlFaultInsteadOfThrowing)
{
    // The simulated unit raises a control fault in each operation named in this list. The screen
    // calls return it as an answer with its text, and a faulted payout sets the rest to 0.
    unit->faults << QStringLiteral("payout2CG") << QStringLiteral("initCG");
    qint32 rest = -1;
    const CashGuardAnswer payout = link().payout(500, 0, rest, QStringLiteral("D1"));
    EXPECT_TRUE(payout.fault);
    EXPECT_FALSE(payout.ok());
    EXPECT_EQ(payout.faultText, QStringLiteral("Simulated control fault in payout2CG"));
    EXPECT_EQ(rest, 0);
    link().CashGuardReady = false;
    EXPECT_TRUE(link().initialise().fault);
    EXPECT_FALSE(link().CashGuardReady);
    // The main form's own call shows it and carries on.
    EXPECT_EQ(link().CGInitializeAPI(), -1);
    EXPECT_EQ(ScriptedDialogs::last()->routine, QStringLiteral("CGInitializeAPI"));
}

// The unit holds 1000 and is fed 500, so a payout of 1800 empties it at 1500 and leaves a rest of
// 300. The answer is still ok, so a caller has to look at the rest to see that the payout fell
// short. The dispensed list records the 1800 asked for, not the 1500 that was there.
TEST_F(CashGuard, TheContentReportAndPayoutsOfTheSimulatedUnit)
{
    unit->contentCents = 1000;
    qint64 cents = 0;
    EXPECT_TRUE(link().content(cents).ok());
    EXPECT_EQ(cents, 1000);
    unit->feed(500);
    qint32 rest = 0;
    EXPECT_TRUE(link().payout(1800, 500, rest, QStringLiteral("D1")).ok());
    EXPECT_EQ(rest, 300); // it held 1500
    EXPECT_EQ(unit->contentCents, 0);
    EXPECT_EQ(unit->calls.last(), QStringLiteral("payout2CG(1800,500,D1)"));
    EXPECT_EQ(unit->dispensed, QList<qint32>{1800});
}

// The device is read from the settings at each call, so a changed setting shows at once. It is the
// bare port name, without the type prefix that initCG receives.
TEST_F(CashGuard, TheLogRowsDeviceIsThePortName)
{
    CashDeviceConfig& c = Glob().CashDeviceSettings;
    c.UseComPort = QStringLiteral("Y");
    c.ComPort = QStringLiteral("COM7");
    EXPECT_EQ(CashGuardLink::deviceId(), QStringLiteral("COM7"));
    c.UseComPort = QStringLiteral("N");
    c.UseNetwork = QStringLiteral("Y");
    c.NetworkAddress = QStringLiteral("10.0.0.9");
    c.NetworkPort = QStringLiteral("4001");
    EXPECT_EQ(CashGuardLink::deviceId(), QStringLiteral("10.0.0.9:4001"));
}
