/*
 * Runs the tender screen against a simulated cash-handling unit and checks what the screen shows,
 * which calls reach the unit and which rows land in POSCashGuardLog. The fixture configures the
 * device and creates the simulated control before a test opens the screen; showing the screen
 * initialises the unit, logs in and reads its content. From there tests push events in through the
 * simulator (cash, status, errors) and press accept or cancel. Amounts are whole cents on the
 * unit's side and decimal currency on the screen, so 12550 fed in appears as 125.50. Anything that
 * should influence login or the content report has to be set before the screen opens.
 */
#include "tender/Tender.h"
#include "tender/TenderTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

// A till whose cash goes through the simulated cash-handling unit on COM5, holding 500.00.
class CashUnitTender : public TenderDbTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, and the device settings and driver are in place before
        // createControl runs. An earlier control is released beforehand so that the new one comes
        // from the simulated driver.
        TenderDbTest::SetUp();
        Glob().CashDeviceActive = QStringLiteral("Y");
        CashDeviceConfig& c = Glob().CashDeviceSettings;
        c.UseComPort = QStringLiteral("Y");
        c.ComPort = QStringLiteral("COM5");
        c.InitSettings = QStringLiteral("Lang=EN");
        link().freeControl();
        sfg_SetCashGuardDriver(kSimulatedCashGuardDriver);
        QString reason;
        ASSERT_TRUE(link().createControl(reason));
        // The cast is unchecked and holds only because the simulated driver was selected just
        // above.
        unit = static_cast<SimulatedCashGuard*>(link().control());
        unit->modeAfterLogin = 1;
        // In cents: the content report turns this into 500.00 available.
        unit->contentCents = 50000;
    }
    static CashGuardLink& link() { return CashGuardLink::instance(); }

    void open()
    {
        t = std::make_unique<TTender>();
        // Hooked up before show(), because login already reports through this callback. Only the
        // latest message is kept, so tests read the outcome of the last step.
        t->status = [this](const QString& kind, const QString& text) {
            statusKind = kind;
            statusText = text;
        };
        t->clearStatus = [this] { statusKind.clear(), statusText.clear(); };
        t->show();
        ASSERT_TRUE(t->cashUnit);
        // The login made by show() is already over here; this takes the pause out of later ones,
        // such as the one acceptCash() triggers.
        t->cashUnit->loginPauseMs = 0;
    }
    // Picks the payout calls out of the unit's call record in the order made, arguments included,
    // so a test can compare first attempt and retry exactly.
    QStringList payouts() const { return unit->calls.filter(QStringLiteral("payout2CG")); }
    // Returns one "TranType|TxTp|DocNo|DeviceID|Amount" string per log row, oldest first. Company,
    // branch and date are checked here instead of being returned; the date only by its length of
    // 10, since its value depends on the day of the run. The checks are EXPECT_ because gtest's
    // ASSERT_ macros need a function returning void.
    QStringList logRows()
    {
        QStringList out;
        TillQuery q(
            QStringLiteral("SELECT TranType, TxTp, DocNo, DeviceID, Amount, TranDate, CO, Branch FROM POSCashGuardLog "
                           "ORDER BY RecID"),
            {}, db());
        EXPECT_TRUE(q.open()) << q.error().toStdString();
        while (q.next()) {
            EXPECT_EQ(q.str(QStringLiteral("CO")), QStringLiteral("01"));
            EXPECT_EQ(q.str(QStringLiteral("Branch")), QStringLiteral("001"));
            EXPECT_EQ(q.str(QStringLiteral("TranDate")).size(), 10);
            out << QStringList{q.str(QStringLiteral("TranType")), q.str(QStringLiteral("TxTp")),
                               q.str(QStringLiteral("DocNo")), q.str(QStringLiteral("DeviceID")),
                               QString::number(q.toDbl(QStringLiteral("Amount")), 'f', 2)}
                       .join(QLatin1Char('|'));
        }
        return out;
    }

    // Borrowed from the link: freeControl() ends its use, so a test that replaces the control must
    // reset this pointer too.
    SimulatedCashGuard* unit = nullptr;
    std::unique_ptr<TTender> t;
    QString statusKind, statusText;
};

} // namespace

TEST_F(CashUnitTender, ShowLogsInAndLearnsTheCashFromTheContentReportNotFromADispense)
{
    open();
    EXPECT_EQ(unit->calls.value(0), QStringLiteral("initCG(Type:RS232;Name:COM5|Lang=EN)"));
    EXPECT_EQ(unit->calls.value(1), QStringLiteral("loginStrCG(01,7)"));
    EXPECT_EQ(unit->calls.value(2), QStringLiteral("contentCG"));
    EXPECT_TRUE(payouts().isEmpty());
    EXPECT_DOUBLE_EQ(t->cashUnit->sCGAvailable, 500.00);
    EXPECT_EQ(t->cashUnit->sCGMode, 1);
    EXPECT_TRUE(link().CashGuardReady);
    EXPECT_FALSE(link().CashGuardLoggedOut);
    EXPECT_TRUE(t->layout[TenderField::Cash].readOnly);
    EXPECT_EQ(t->cashUnit->apiLabel, QStringLiteral("CashGuard API Re-Initialized"));
}

TEST_F(CashUnitTender, TheUnitsCashFillsTheCashFieldAndAnAccountPaymentsTotalFollowsIt)
{
    open();
    unit->feed(12550);
    EXPECT_DOUBLE_EQ(t->amounts[TenderField::Cash], 125.50);
    // More cash than the 96.37 due leaves a negative balance, here -29.13, while the total due
    // stays put.
    EXPECT_DOUBLE_EQ(t->sBalance, sfg_RoundValue(2, 96.37 - 125.50));
    EXPECT_DOUBLE_EQ(t->sTotalDue, 96.37);
    t.reset();

    header().TxTp = QStringLiteral("DEBPMT");
    t = std::make_unique<TTender>();
    t->xTxTp = QStringLiteral("DEBPMT");
    t->show();
    // The unit keeps counting across screens: 125.50 from the first tender plus 50.00 now gives
    // 175.50. For this document type the total due moves with the cash instead of staying fixed.
    unit->feed(5000);
    EXPECT_DOUBLE_EQ(t->amounts[TenderField::Cash], 175.50);
    EXPECT_DOUBLE_EQ(t->sTotalDue, 175.50);
}

// One status code raised by the unit, with the kind and text the screen's unit bar must show for
// it.
struct UnitStatusCase {
    qint16 status;
    const char* kind;
    const char* text;
};
class UnitStatus : public CashUnitTender, public ::testing::WithParamInterface<UnitStatusCase> {};

TEST_P(UnitStatus, TheUnitsOwnBarByTheRemainder)
{
    open();
    unit->raiseStatus(0, GetParam().status, 1);
    EXPECT_EQ(t->cashUnit->unitStatusKind, QString::fromLatin1(GetParam().kind));
    EXPECT_EQ(t->cashUnit->unitStatusText, QString::fromLatin1(GetParam().text));
    EXPECT_EQ(t->cashUnit->eventText, QStringLiteral("Amount: 0, Status: %1, Mode: 1").arg(GetParam().status));
}

INSTANTIATE_TEST_SUITE_P(Remainders, UnitStatus,
                         ::testing::Values(UnitStatusCase{0, "Msg", "CashGuard: Payin Enabled"},
                                           UnitStatusCase{5, "Warn", "CashGuard: Busy"},
                                           UnitStatusCase{6, "Error", "CashGuard: Error"},
                                           UnitStatusCase{3, "Info", "CashGuard: Payin Disabled"}));

TEST_F(CashUnitTender, ALoggedOutUnitSaysSo)
{
    // Must precede open(), since the login happens while the screen is being shown.
    unit->loginResult = 4;
    open();
    EXPECT_EQ(statusKind, QStringLiteral("Error"));
    EXPECT_EQ(statusText, QStringLiteral("Login CashGuard Device [4 - Simulated log-in failure]"));
    // Status 0 reads "Payin Enabled" on a logged-in unit; after a failed login the logged-out text
    // wins.
    unit->raiseStatus(0, 0, 1);
    EXPECT_EQ(t->cashUnit->unitStatusText, QStringLiteral("Logged Out"));
}

TEST_F(CashUnitTender, ACodeWithoutTextShowsTheCodeAlone)
{
    open();
    // With an empty description the message is just a line break and the code. Unlike code 0, code
    // 3 leaves the unit ready and does not offer the accept-cash button.
    unit->raiseError(3, QStringLiteral("strange"), QString());
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("003T-017"));
    EXPECT_EQ(d->message, QStringLiteral("\n3"));
    EXPECT_EQ(d->routine, QStringLiteral("CGActiveXApiCGErrorEvent"));
    EXPECT_EQ(t->cashUnit->eventText, QStringLiteral("3: strange"));
    EXPECT_TRUE(link().CashGuardReady);
    EXPECT_FALSE(t->cashUnit->acceptCashShown);
}

TEST_F(CashUnitTender, ALostConnectionOffersAcceptCashWhichInitialisesAgain)
{
    open();
    // Code 0 is the one treated as a lost connection: it clears the ready flag and brings up the
    // accept-cash button.
    unit->raiseError(0, QStringLiteral("gone"), QString());
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->message.startsWith(QStringLiteral("\n0\nLost connection to the cash changer.\nCheck")));
    EXPECT_EQ(t->cashUnit->lostConnectionText, QStringLiteral("Lost connection to the cash changer."));
    EXPECT_TRUE(t->cashUnit->acceptCashShown);
    EXPECT_FALSE(link().CashGuardReady);
    // The main form's handler did not see it: the screen holds the events.
    EXPECT_EQ(ScriptedDialogs::forms().count(QStringLiteral("TfrmCMN001")), 1);

    EXPECT_TRUE(t->layout.acceptCashVisible);
    EXPECT_TRUE(t->acceptCashEnabled);
    // Emptied so that positions 0 and 1 below are the calls of the second initialisation, not
    // those from opening.
    unit->calls.clear();
    t->acceptCash();
    EXPECT_EQ(unit->calls.value(0), QStringLiteral("initCG(Type:RS232;Name:COM5|Lang=EN)"));
    EXPECT_EQ(unit->calls.value(1), QStringLiteral("loginStrCG(01,7)"));
    EXPECT_TRUE(link().CashGuardReady);
    EXPECT_TRUE(t->acceptCashEnabled);
}

TEST_F(CashUnitTender, AControlFaultAtInitialisationIsShownAndStopsTheSetUp)
{
    // Armed before open() so that the very first call fails; the login must then never be
    // attempted.
    unit->faults << QStringLiteral("initCG");
    open();
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("003T-018"));
    EXPECT_TRUE(
        d->message.contains(QStringLiteral("Failed to initialize CashGuard API: Simulated control fault in initCG")));
    EXPECT_EQ(d->routine, QStringLiteral("CGInitializeAPI"));
    EXPECT_EQ(unit->calls.filter(QStringLiteral("loginStrCG")).size(), 0);
}

TEST_F(CashUnitTender, TheUnitTakesTheCashAndPaysTheRoundedChange)
{
    // Sets the rounding step to 10 cents. Change of 100.00 - 96.37 = 3.63 becomes 3.60, so the
    // sale keeps 96.40 in cash.
    setParam("CO", 63, "10");
    open();
    unit->feed(10000);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    // The arguments are the change in cents, the cash taken in and the document number.
    EXPECT_EQ(payouts(), QStringList{QStringLiteral("payout2CG(360,10000,T0001)")});
    EXPECT_DOUBLE_EQ(header().TenderChange, 3.60);
    EXPECT_DOUBLE_EQ(header().Cash, 96.40);
    EXPECT_EQ(unit->contentCents, 50000 + 10000 - 360);
    // The log holds the full 100.00 put in, not the 96.40 left after change.
    EXPECT_EQ(logRows(), QStringList{QStringLiteral("I|POSCSH|T0001|COM5|100.00")});
    EXPECT_EQ(statusText, QStringLiteral("CashGuard Payout [0 - OK]"));
}

TEST_F(CashUnitTender, ChangeTheUnitCouldNotPayKeepsTheTenderOpenAndTheRetryAsksOnlyTheRest)
{
    open();
    unit->feed(10000);
    // The unit pays 1.63 of the 3.63 and leaves 2.00 owing. No log row is written until the rest
    // has been paid.
    unit->shortPayCents = 200;
    t->accept();
    EXPECT_EQ(t->xReturn, QStringLiteral("START"));
    EXPECT_TRUE(t->acceptEnabled);
    EXPECT_EQ(statusKind, QStringLiteral("Error"));
    EXPECT_EQ(statusText,
              QStringLiteral("CashGuard did NOT pay out 2.00 of the change. Press ACCEPT to pay the rest."));
    EXPECT_EQ(t->cashUnit->sCGRestAmount, 200);
    EXPECT_TRUE(logRows().isEmpty());

    unit->shortPayCents = 0;
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    // The retry asks for the remaining 200 only and passes 0 as cash taken in, as the first call
    // already reported the 10000. Both attempts together give a single log row.
    EXPECT_EQ(payouts(),
              (QStringList{QStringLiteral("payout2CG(363,10000,T0001)"), QStringLiteral("payout2CG(200,0,T0001)")}));
    EXPECT_EQ(logRows().size(), 1);
}

TEST_F(CashUnitTender, ARefusedPayoutIsNoPaymentAndTheRetryAsksForAllOfIt)
{
    open();
    unit->feed(10000);
    // A non-zero result counts as nothing paid, so the retry repeats the first call unchanged,
    // cash taken in included. That differs from a partial payout, where only the rest is
    // requested.
    unit->payoutResult = 60;
    t->accept();
    EXPECT_EQ(t->xReturn, QStringLiteral("START"));
    EXPECT_TRUE(t->acceptEnabled);
    EXPECT_EQ(statusText,
              QStringLiteral("CashGuard did NOT pay out 3.63 of the change. Press ACCEPT to pay the rest."));
    unit->payoutResult = 0;
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK"));
    EXPECT_EQ(payouts(), (QStringList{QStringLiteral("payout2CG(363,10000,T0001)"),
                                      QStringLiteral("payout2CG(363,10000,T0001)")}));
}

TEST_F(CashUnitTender, AFaultDuringThePayoutIsShownAndStops)
{
    open();
    unit->feed(10000);
    // A fault raised by the call itself ends in an error dialog, and the tender stays open with
    // accept still enabled.
    unit->faults << QStringLiteral("payout2CG");
    t->accept();
    EXPECT_EQ(t->xReturn, QStringLiteral("START"));
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("003T-024"));
    EXPECT_EQ(d->routine, QStringLiteral("CGPayout"));
    EXPECT_TRUE(t->acceptEnabled);
}

// A refund total, the rounding step in cents (0 for none) and the exact payout call expected.
struct ReturnCase {
    double total;
    int unitCents;
    const char* payout;
};
class CashUnitReturn : public CashUnitTender, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(CashUnitReturn, TheRefundIsPaidOutRoundedToTheUnitAndLoggedAsCashOut)
{
    // The step is stored as text and has to be set before the sale and the screen are opened.
    setParam("CO", 63, QByteArray::number(GetParam().unitCents).constData());
    openSale(QStringLiteral("POSCSR"), GetParam().total);
    open();
    EXPECT_DOUBLE_EQ(t->amounts[TenderField::Cash], GetParam().total);
    unit->raiseStatus(0, 0, 1); // the unit reports in; a return's cash field stays the refund
    EXPECT_DOUBLE_EQ(t->amounts[TenderField::Cash], GetParam().total);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    EXPECT_EQ(payouts(), QStringList{QString::fromLatin1(GetParam().payout)});
    ASSERT_EQ(logRows().size(), 1);
    // Only the start of the row is compared; the amount is left out.
    EXPECT_TRUE(logRows()[0].startsWith(QStringLiteral("O|POSCSR|T0001|COM5|")));
}

// Ties go to the even multiple of the step: 4.35 is 43.5 steps of 10 cents and pays 440, while
// 4.25 is 42.5 steps and pays 420. With step 0 the 4.37 is paid as it is.
INSTANTIATE_TEST_SUITE_P(Ties, CashUnitReturn,
                         ::testing::Values(ReturnCase{4.35, 10, "payout2CG(440,0,T0001)"},
                                           ReturnCase{4.25, 10, "payout2CG(420,0,T0001)"},
                                           ReturnCase{4.37, 0, "payout2CG(437,0,T0001)"}));

// Configured without a driver this build has: the tender says the unit is not available, and
// a refund the unit never paid is not logged as paid out.
TEST_F(CashUnitTender, AUnitThatIsNotAvailableIsSaidToBeAndLogsNoCashOut)
{
    link().freeControl();
    sfg_SetCashGuardDriver(QString());
    QString reason;
    // Creating the control still reports success here; the failure shows only when the screen
    // initialises the unit.
    ASSERT_TRUE(link().createControl(reason));
    // The simulator from SetUp was released above, so the old pointer must not be used again.
    unit = nullptr;
    openSale(QStringLiteral("POSCSR"), 4.35);
    open();
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("003T-018"));
    EXPECT_TRUE(d->message.contains(QStringLiteral("Failed to initialize CashGuard API: ") + kCashGuardNotAvailable));
    t->accept();
    EXPECT_TRUE(logRows().isEmpty());
}

TEST_F(CashUnitTender, AReturnAboveTheCashInTheUnitIsRefusedBeforeAnyPayout)
{
    // Lowered before open(), because the available amount is read from the content report at that
    // point. The 300.00 refund then exceeds 250.00 and is stopped before the unit is asked for
    // anything.
    unit->contentCents = 25000;
    openSale(QStringLiteral("POSCSR"), 300.00);
    open();
    EXPECT_DOUBLE_EQ(t->cashUnit->sCGAvailable, 250.00);
    t->accept();
    EXPECT_EQ(t->xReturn, QStringLiteral("START"));
    EXPECT_EQ(statusText, QStringLiteral("Returns Total Amount Exceeds Available CASH In Till"));
    EXPECT_TRUE(payouts().isEmpty());
    EXPECT_TRUE(t->acceptEnabled);
}

TEST_F(CashUnitTender, NoLogRowWhenTheChangeWasSaved)
{
    setParam("CO", 93, "Y");
    Glob().LoyaltyUse = QStringLiteral("Y");
    CurrentDocument().Loyalty.AllowLoadFunds() = QStringLiteral("Yes");
    CurrentDocument().Loyalty.SaveYourChangeThreshold() = 10;
    // Queued ahead of accept(): the answer saves the whole 3.63 change, leaving nothing to hand
    // out.
    loyalty.saveAnswers << TSaveChangeAnswer{3.63, false};
    open();
    unit->feed(10000);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    // The unit is still called with zero change, so it is told of the 10000 taken in.
    EXPECT_EQ(payouts(), QStringList{QStringLiteral("payout2CG(0,10000,T0001)")});
    EXPECT_TRUE(logRows().isEmpty());
}

TEST_F(CashUnitTender, CancelHandsTheCashBack)
{
    open();
    unit->feed(5000);
    t->cancel();
    EXPECT_EQ(t->xReturn, QStringLiteral("ABORT"));
    EXPECT_TRUE(unit->calls.contains(QStringLiteral("regretCG(1)")));
    // The 5000 fed in went back out, so the content is where it started.
    EXPECT_EQ(unit->contentCents, 50000);
    EXPECT_EQ(statusText, QStringLiteral("Cancel All Cash [0 - OK]"));
}

TEST_F(CashUnitTender, DiagnosticsAndTheClosedScreenNoLongerHearingTheUnit)
{
    // Set to distinct values so that a mix-up between the four readings would show in the text.
    unit->level = 3;
    unit->master = 1;
    unit->commands = 7;
    unit->info = 2;
    open();
    t->cashUnit->infoCG();
    EXPECT_EQ(t->cashUnit->infoText, QStringLiteral("Level: 3, Master 1, Commands: 7, Info: 2"));
    t->cashUnit->isOpenCG();
    EXPECT_TRUE(t->cashUnit->isOpenTicked);
    unit->raiseLevelWarning(1, 1000, 2, QStringLiteral("LOW"), QStringLiteral("R10"), QStringLiteral("few r10 coins"),
                            QString());
    // The unit's description arrives in lower case and is shown in capitals.
    EXPECT_EQ(t->cashUnit->levelWarning, QStringLiteral("CashGuard | Level warning: FEW R10 COINS"));
    unit->raiseCashSession(2, 300, QStringLiteral("x"));
    EXPECT_EQ(t->cashUnit->eventText, QStringLiteral("Type: 2, Amount: 300, xExtInfo: x"));

    // The closed screen object is kept alive so its event counter can be compared: cash fed after
    // closing() must leave it unchanged, since the link no longer has a hooked screen.
    const int seen = t->cashUnit->sCGEventCounter;
    ASSERT_TRUE(t->closing());
    unit->feed(1000);
    EXPECT_EQ(t->cashUnit->sCGEventCounter, seen);
    EXPECT_EQ(link().hookedScreen(), nullptr);
    EXPECT_EQ(link().sCGMode, 1); // the main form's handler has the unit again
}
