/*
 * Drives the open-till screen and checks the till row, the number sequence, the audit and trigger
 * rows and the printed key. A handler works the screen while it is shown modally, and its xReturn
 * is the answer. The same screen is run without a device, with a scripted recycler, and through
 * the real client against a fake device over HTTPS. With a device, the float comes from an
 * inventory, and OPEN stays off until one has succeeded.
 */
#include "cashoffice/screens/SessionScreenKit.h"
#include "cashoffice/screens/WQM030T.h"
#include "core/SysConfig.h"
#include "ScreensTestEnv.h"
#include "support/EscPosReader.h"
#include "recycler/operations/GloryRecycler.h"
#include "support/FakeRecycler.h"
#include "support/ScriptedRecycler.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace till;
using namespace till::test;

namespace {
class OpenTillScreen : public ScreenTest {
protected:
    // Shows the screen; `drive` works it while it is up. Answers its xReturn.
    QString run(const std::function<void(TfrmWQM030T&)>& drive)
    {
        screens.clear();
        screens.on<TfrmWQM030T>(drive);
        TfrmWQM030T screen;
        ui::execModal(screen);
        return screen.xReturn;
    }
    // Takes the name without blanks, as the till row stores it, and finds the list entry that
    // shows it with blanks and a number: PietervanWyk selects "Pieter van Wyk - E1002".
    static void choose(TfrmWQM030T& s, const QString& name)
    {
        s.cmbCashiers->setCurrentIndex(sco_CashierIndex(s.cmbCashiers, name));
    }
};
} // namespace

// The plain good case without a device: the proposed float is accepted as it stands, and the till
// row, the slip and the remembered cashier must all agree with what was chosen.
TEST_F(OpenTillScreen, OpensWithTheProposedFloatAndChosenCashierAndPrintsTheKey)
{
    QString proposed;
    const QString answer = run([&](TfrmWQM030T& s) {
        // Read while the screen is up and before OPEN, so it holds the proposal and not a later
        // value.
        proposed = s.edOpenFloat->text();
        EXPECT_EQ(s.cmbCashiers->count(), 2);
        EXPECT_EQ(s.cmbCashiers->itemText(0), QStringLiteral("Pieter van Wyk - E1002"));
        EXPECT_FALSE(s.btnCashDevice->isVisible());
        choose(s, QStringLiteral("PietervanWyk"));
        s.btnOPEN->click();
    });
    EXPECT_EQ(answer, QStringLiteral("OK"));
    EXPECT_EQ(proposed, QStringLiteral("500.00")); // the row's closing float
    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("O"));
    EXPECT_EQ(till(QStringLiteral("Name")), QStringLiteral("PietervanWyk")); // blanks removed
    EXPECT_EQ(till(QStringLiteral("OpenFloat")), QStringLiteral("500"));
    ASSERT_TRUE(printer.waitForJobs(1));
    // Compares the barcode with the key in the row, so the slip handed to the cashier is sure to
    // be the one that unlocks this session.
    EXPECT_EQ(sfgt_ReadEscPos(printer.jobs().first()).commands(QStringLiteral("barcode")).first().data,
              till(QStringLiteral("UnlockKey")).toLatin1());
    // A successful open stores the cashier in the blank-free form, which is the form the next
    // start of the screen looks up.
    QString remembered;
    sfg_SessionRead(QStringLiteral("WQM030T"), QStringLiteral("Cashier"), remembered);
    EXPECT_EQ(remembered, QStringLiteral("PietervanWyk"));
    EXPECT_TRUE(codes().isEmpty()) << codes().join(QLatin1Char(',')).toStdString();
}

// Writes the remembered name directly, so the proposal is tested without a previous open. The
// second half stores an unknown name: the index is -1, OPEN refuses in the status bar, and the
// till stays closed.
TEST_F(OpenTillScreen, TheLastCashierIsProposedAndFoundByTheSameRule)
{
    sfg_SessionWrite(QStringLiteral("WQM030T"), QStringLiteral("Cashier"), QStringLiteral("PietervanWyk"));
    QString selected;
    run([&](TfrmWQM030T& s) { selected = s.cmbCashiers->currentText(); });
    EXPECT_EQ(selected, QStringLiteral("Pieter van Wyk - E1002"));

    // A name the list does not hold selects nothing; OPEN then asks for a cashier.
    sfg_SessionWrite(QStringLiteral("WQM030T"), QStringLiteral("Cashier"), QStringLiteral("Nobody"));
    QString message;
    const QString answer = run([&](TfrmWQM030T& s) {
        EXPECT_EQ(s.cmbCashiers->currentIndex(), -1);
        s.btnOPEN->click();
        message = status(s.StatusBar);
        s.btnExit->click();
    });
    EXPECT_EQ(message, QStringLiteral("Select the CASHIER"));
    EXPECT_EQ(answer, QStringLiteral("CANCEL"));
    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("C"));
}

// One typed float with its expected outcome. A refusal text means that the till must stay closed,
// and asksZero says whether the question dialog must have appeared.
struct FloatCase {
    const char* name;
    const char* typed;
    const char* refusal; // "" opens
    bool asksZero;
};

class OpenTillFloats : public OpenTillScreen, public ::testing::WithParamInterface<FloatCase> {};

// Runs the same steps for every amount. The refused ones must leave the till closed and the
// cash-up sequence at 0, so a rejected float does not use up a number.
TEST_P(OpenTillFloats, TheTypedFloatIsCheckedBeforeAnythingIsWritten)
{
    const FloatCase& c = GetParam();
    // Queued for every case, though only the zero case asks; without it that case would have no
    // yes waiting.
    dialogs.answerNext(true);
    QString message;
    run([&](TfrmWQM030T& s) {
        choose(s, QStringLiteral("ThandiMokoena"));
        s.edOpenFloat->setText(QString::fromLatin1(c.typed));
        s.btnOPEN->click();
        message = status(s.StatusBar);
    });
    const bool asked = ScriptedDialogs::last(QStringLiteral("TfrmCMN004")) != nullptr;
    EXPECT_EQ(asked, c.asksZero);
    if (c.asksZero) {
        // Checked inside the condition because the other cases show no such dialog whose text
        // could be read.
        EXPECT_EQ(said(QStringLiteral("TfrmCMN004")), QStringLiteral("Opening Float is ZERO\rIs this CORRECT ?"));
    }
    if (std::string(c.refusal).empty()) {
        EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("O"));
        return;
    }
    EXPECT_EQ(message, QString::fromUtf8(c.refusal));
    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("C"));
    EXPECT_EQ(column(QStringLiteral("SELECT Number FROM SYSNumbers WHERE TxTp = ?"), {QStringLiteral("POSCUP")}),
              QStringList{QStringLiteral("0")}); // no number drawn
}

// The amounts sit at the edges of the rules: 0.50 is accepted without a question, 10.005 is
// refused and not rounded, and 100000000 is one hundredth above the largest amount allowed.
INSTANTIATE_TEST_SUITE_P(
    Floats, OpenTillFloats,
    ::testing::Values(FloatCase{"Zero", "0.00", "", true}, FloatCase{"BelowOne", "0.50", "", false},
                      FloatCase{"Text", "five hundred", "OPENING FLOAT must be an amount such as 500.00", false},
                      FloatCase{"Negative", "-20", "OPENING FLOAT may not be negative", false},
                      FloatCase{"ThreeDecimals", "10.005", "OPENING FLOAT has more than 2 decimals", false},
                      FloatCase{"OverTheField", "100000000", "OPENING FLOAT may not be more than 99999999.99", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the zero case above: the same question answered with no leaves the till
// closed.
TEST_F(OpenTillScreen, AZeroFloatNotConfirmedOpensNothing)
{
    dialogs.answerNext(false);
    run([&](TfrmWQM030T& s) {
        choose(s, QStringLiteral("ThandiMokoena"));
        s.edOpenFloat->setText(QStringLiteral("0"));
        s.btnOPEN->click();
    });
    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("C"));
}

// The zero float is chosen because its question holds the open halfway, which gives the handler a
// moment to press OPEN, F10, Exit and Escape again. The counts below are those of one single open.
TEST_F(OpenTillScreen, KeysPressedWhileTheOpenRunsStartNothing)
{
    ReenteringDialogs reentering;
    sfg_SetDialogService(&reentering);
    bool stayedUp = false;
    reentering.answerNext(true);
    const QString answer = run([&](TfrmWQM030T& s) {
        // Set before OPEN is clicked, since the question appears during that click. It refers to
        // the local screen and flag, both of which are alive for as long as the question can be
        // shown.
        reentering.whileShown = [&] {
            s.btnOPEN->click();
            QTest::keyClick(&s, Qt::Key_F10);
            s.btnExit->click();
            QTest::keyClick(&s, Qt::Key_Escape);
            stayedUp = s.isVisible();
        };
        choose(s, QStringLiteral("ThandiMokoena"));
        s.edOpenFloat->setText(QStringLiteral("0"));
        s.btnOPEN->click();
    });
    // Has to happen before the local service is destroyed; the checks below then read a log that
    // still holds the question.
    sfg_SetDialogService(&dialogs);
    EXPECT_TRUE(stayedUp);
    EXPECT_EQ(answer, QStringLiteral("OK"));
    EXPECT_EQ(forms().count(QStringLiteral("TfrmCMN004")), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT Number FROM SYSNumbers WHERE TxTp = ?"), {QStringLiteral("POSCUP")}),
              QStringList{QStringLiteral("1")});
    EXPECT_EQ(triggers(QStringLiteral("POSTLO")).size(), 1);
    // One open writes two audit rows, so four here would mean that it ran twice.
    EXPECT_EQ(count(QStringLiteral("POSTillAudit")), 2);
    ASSERT_TRUE(printer.waitForJobs(1));
    // waitForJobs is satisfied by the first job; the size shows that no second slip has come with
    // it.
    EXPECT_EQ(printer.jobs().size(), 1);
}

// The row is opened before the screen is built, so the screen has to end on its own with ERROR.
// The handler reports a failure if it is run at all.
TEST_F(OpenTillScreen, ATillNotClosedEndsTheScreenWithItsCode)
{
    openTillRow(QStringLiteral("2026/05/14"), 7, QStringLiteral("612345678901"));
    const QString answer = run([](TfrmWQM030T&) { ADD_FAILURE() << "the screen stayed up"; });
    EXPECT_EQ(answer, QStringLiteral("ERROR"));
    EXPECT_EQ(codes(), QStringList{QStringLiteral("030T-003")});
    EXPECT_EQ(said(), QStringLiteral("Till is Already OPEN"));
}

TEST_F(OpenTillScreen, AMissingTillRowEndsTheScreenWithItsCode)
{
    exec(QStringLiteral("DELETE FROM POSTillMaster"));
    EXPECT_EQ(run([](TfrmWQM030T&) {}), QStringLiteral("ERROR"));
    EXPECT_EQ(codes(), QStringList{QStringLiteral("030T-002")});
    EXPECT_EQ(said(), QStringLiteral("SYSTEM ERROR : Till Master Data NOT FOUND : 01"));
}

// The open is already written when the slip fails, so a second OPEN must print and do nothing
// else. The same key, cash-up 11, two audit rows and a sequence at 1 show that no second session
// was made.
TEST_F(OpenTillScreen, AfterAFailedSlipOpenOnlyPrintsTheKeyAgain)
{
    printer.refuse();
    QString keyAfterFirst;
    const QString answer = run([&](TfrmWQM030T& s) {
        choose(s, QStringLiteral("ThandiMokoena"));
        s.btnOPEN->click();
        // Taken between the two tries, so that the retry can be compared with the key of the first
        // one.
        keyAfterFirst = till(QStringLiteral("UnlockKey"));
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(codes(), QStringList{QStringLiteral("030T-007")});
        // The session holds its float and cashier now: neither can be changed on this screen.
        EXPECT_TRUE(s.edOpenFloat->isReadOnly());
        EXPECT_FALSE(s.cmbCashiers->isEnabled());
        // Tries both ways of entering a digit, the keyboard and the on-screen keypad, since a
        // read-only field has to hold against each of them.
        s.edOpenFloat->setFocus();
        QTest::keyClicks(s.edOpenFloat, QStringLiteral("9"));
        s.keypad->press(QStringLiteral("9"));
        EXPECT_EQ(s.edOpenFloat->text(), QStringLiteral("500.00"));
        // The printer is back: OPEN prints the same session's key.
        ASSERT_TRUE(printer.resume());
        s.btnOPEN->click();
    });
    EXPECT_EQ(answer, QStringLiteral("OK"));
    EXPECT_EQ(till(QStringLiteral("UnlockKey")), keyAfterFirst);
    EXPECT_EQ(till(QStringLiteral("OpenFloat")), QStringLiteral("500"));
    EXPECT_EQ(till(QStringLiteral("CashupNo")), QStringLiteral("11"));
    EXPECT_EQ(count(QStringLiteral("POSTillAudit")), 2);
    EXPECT_EQ(column(QStringLiteral("SELECT Number FROM SYSNumbers WHERE TxTp = ?"), {QStringLiteral("POSCUP")}),
              QStringList{QStringLiteral("1")});
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_EQ(sfgt_ReadEscPos(printer.jobs().last()).commands(QStringLiteral("barcode")).first().data,
              keyAfterFirst.toLatin1());
}

// Exit answers OK here and not CANCEL, because the till has been opened in spite of the failed
// slip and the caller has to go on with an open till.
TEST_F(OpenTillScreen, ExitAfterAFailedSlipLeavesTheTillOpenAndGoesOn)
{
    printer.refuse();
    const QString answer = run([&](TfrmWQM030T& s) {
        choose(s, QStringLiteral("ThandiMokoena"));
        s.btnOPEN->click();
        s.btnExit->click();
    });
    EXPECT_EQ(answer, QStringLiteral("OK"));
    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("O"));
}

// The change comes after the screen has loaded a closed till, so the open has to check the row
// again when it writes. The other program's cash-up 99 stays, and no audit row is added.
TEST_F(OpenTillScreen, AnOpenMadeElsewhereMeanwhileIsNotMadeAgain)
{
    const QString answer = run([&](TfrmWQM030T& s) {
        choose(s, QStringLiteral("ThandiMokoena"));
        // Another till program opens the same till while this screen is up.
        exec(QStringLiteral("UPDATE POSTillMaster SET Status = ?, CashupNo = ?"), {QStringLiteral("O"), 99});
        s.btnOPEN->click();
        EXPECT_TRUE(s.isVisible());
        s.btnExit->click();
    });
    EXPECT_EQ(answer, QStringLiteral("CANCEL"));
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("TIL-004"), QStringLiteral("030T-006")}));
    EXPECT_EQ(said(), QStringLiteral("CANNOT OPEN TILL : \rTill is Already OPEN"));
    EXPECT_EQ(till(QStringLiteral("CashupNo")), QStringLiteral("99"));
    EXPECT_EQ(count(QStringLiteral("POSTillAudit")), 0);
}

// Runs the same click without and with right 532. The first shows the refusal and sends nothing to
// the printer; the second sends a job and raises no code.
TEST_F(OpenTillScreen, TheDrawerOpensOnlyWithItsRight)
{
    run([&](TfrmWQM030T& s) { s.btnKickDraw->click(); });
    EXPECT_EQ(forms(), QStringList{QStringLiteral("TfrmCMN007")}); // "Security Access"
    EXPECT_TRUE(printer.jobs().isEmpty());

    // Empties the log between the runs so that the last check covers the second run alone.
    sfg_ClearDialogLog();
    grant(532);
    run([&](TfrmWQM030T& s) { s.btnKickDraw->click(); });
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_EQ(printer.jobs().first().size(), 21);
    EXPECT_TRUE(codes().isEmpty());
}

// ---- with a cash-recycling device ----

namespace {
// Switches the screen to device mode before it is built, with a reply that contains two groups of
// stock, so that the float and the dispensable amount come out different.
class OpenTillWithRecycler : public OpenTillScreen {
protected:
    void SetUp() override
    {
        OpenTillScreen::SetUp();
        Glob().CashCollectActive = QStringLiteral("Y");
        Glob().CashRecyclerServiceAddress = QStringLiteral("http://127.0.0.1:1/");
        // Each entry starts with a value in cents and a quantity. The group marked 2 gives the
        // float, 3 x 100.00 plus 5 x 20.00, so 400.00. The group marked 4 gives the dispensable
        // amount, 6 x 20.00 plus 1 x 5.00 plus 30 x 1.00, so 155.00.
        recycler.inventoryReply = ScriptedRecycler::replyText(
            {{4, {{2000, 6, 2}, {500, 1, 0}, {100, 30, 4}}}, {2, {{10000, 3, 2}, {2000, 5, 2}, {0, 4, 1}}}});
    }
    ScriptedRecycler recycler;
};
} // namespace

// Checks the way from the device's reply to the screen and the till row, and that the session and
// ports taken for the inventory are given back in reverse order by the time the screen has ended.
TEST_F(OpenTillWithRecycler, TheFloatComesFromTheDeviceAndOpenWaitsForTheInventory)
{
    const QString answer = run([&](TfrmWQM030T& s) {
        EXPECT_TRUE(s.pnlDenominations->isVisible());
        EXPECT_TRUE(s.btnCashDevice->isVisible());
        EXPECT_FALSE(s.btnKickDraw->isVisible());
        EXPECT_TRUE(s.edOpenFloat->isReadOnly());
        // Shows that the screen itself has started the timer; firing it by hand afterwards only
        // saves the waiting time.
        ASSERT_TRUE(s.tmInventoryOperation->isActive());
        s.tmInventoryOperation->fire();
        EXPECT_TRUE(s.btnOPEN->isEnabled());
        EXPECT_EQ(s.edOpenFloat->text(), QStringLiteral("400.00"));
        EXPECT_EQ(s.lblDispensable->text(), QStringLiteral("Dispensable Float: 155.00"));
        // The indicator shows the quantity of its denomination. In this reply 6 x 20.00 turns
        // green, the single 5.00 red and the 30 x 1.00 blue.
        QLabel* r20 = s.pnlDenominations->indicator(QStringLiteral("lblWarnR20"));
        EXPECT_EQ(r20->text(), QStringLiteral("6"));
        EXPECT_EQ(r20->palette().color(QPalette::Window), QColor(Qt::green));
        EXPECT_EQ(s.pnlDenominations->indicator(QStringLiteral("lblWarnR5"))->palette().color(QPalette::Window),
                  QColor(Qt::red));
        EXPECT_EQ(s.pnlDenominations->indicator(QStringLiteral("lblWarnR1"))->palette().color(QPalette::Window),
                  QColor(Qt::blue));
        // The float group has three entries, but the one with value 0 is left out of the lines to
        // print.
        EXPECT_EQ(s.sPrintDenom.size(), 2);
        choose(s, QStringLiteral("ThandiMokoena"));
        s.btnOPEN->click();
    });
    EXPECT_EQ(answer, QStringLiteral("OK"));
    EXPECT_EQ(till(QStringLiteral("OpenFloat")), QStringLiteral("400"));
    EXPECT_EQ(recycler.calls, (QStringList{QStringLiteral("bindPorts(http://127.0.0.1:1/)"),
                                           QStringLiteral("openSession"), QStringLiteral("getStatus(1,N,Y,0)"),
                                           QStringLiteral("closeSession"), QStringLiteral("releasePorts")}));
    // Compares the last four texts only, so messages shown earlier do not matter.
    EXPECT_EQ(TDeviceMessage::shownTexts().mid(TDeviceMessage::shownTexts().size() - 4),
              (QStringList{QStringLiteral("Please Wait..."), QStringLiteral("Opening Cash Zuridude Device..."),
                           QStringLiteral("Getting Cash Zuridude Device Status..."),
                           QStringLiteral("Performing Cash Zuridude Device Inventory Operation...")}));
}

// A failed inventory switches off the button and the F10 key alike, and the till stays closed. F5
// then shows the device's own screen and starts the timer again; 2 x 50.00 gives 100.00 and allows
// OPEN.
TEST_F(OpenTillWithRecycler, AFailedInventoryKeepsOpenOffUntilADeviceInventorySucceeds)
{
    recycler.inventoryReply.clear();
    run([&](TfrmWQM030T& s) {
        s.tmInventoryOperation->fire();
        EXPECT_FALSE(s.btnOPEN->isEnabled());
        EXPECT_FALSE(s.openKeyEnabled());
        EXPECT_EQ(codes(), (QStringList{QStringLiteral("030T-013"), QStringLiteral("030T-012")}));
        QTest::keyClick(&s, Qt::Key_F10);
        EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("C"));

        // Device Inventory: the device's own screen, then the inventory again.
        recycler.inventoryReply = ScriptedRecycler::replyText({{2, {{5000, 2, 2}}}});
        QTest::keyClick(&s, Qt::Key_F5);
        ASSERT_TRUE(s.tmInventoryOperation->isActive());
        s.tmInventoryOperation->fire();
        EXPECT_TRUE(s.btnOPEN->isEnabled());
        EXPECT_EQ(s.edOpenFloat->text(), QStringLiteral("100.00"));
    });
    EXPECT_TRUE(recycler.calls.contains(QStringLiteral("inventoryScreen(Y)")));
}

// A reply that arrives but carries result 22 gives code 030T-014, where an empty reply gives
// 030T-013. The first dialog is read because the general 030T-012 follows it.
TEST_F(OpenTillWithRecycler, ADeviceRefusingTheInventorySaysWhyInItsWords)
{
    recycler.inventoryReply = ScriptedRecycler::replyText({}, 22);
    run([&](TfrmWQM030T& s) { s.tmInventoryOperation->fire(); });
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("030T-014"), QStringLiteral("030T-012")}));
    EXPECT_TRUE(sfg_DialogLog().first().message.endsWith(QStringLiteral("Session timeout")));
}

// The failure comes before any inventory, so there is one dialog, with the device's own text and
// the step that failed as its routine.
TEST_F(OpenTillWithRecycler, ADeviceThatWillNotOpenSaysSoAndOpenStaysOff)
{
    recycler.failing = {QStringLiteral("openSession")};
    recycler.failure = QStringLiteral("Device unreachable");
    run([&](TfrmWQM030T& s) {
        s.tmInventoryOperation->fire();
        EXPECT_FALSE(s.btnOPEN->isEnabled());
    });
    // Has to stop the test on a mismatch, as the last line reads through the pointer of the last
    // dialog, which is null when there was none.
    ASSERT_EQ(codes(), QStringList{QStringLiteral("030T-010")});
    EXPECT_EQ(said(), QStringLiteral("Device unreachable"));
    EXPECT_EQ(ScriptedDialogs::last()->routine, QStringLiteral("tmInventoryOperationTimer.gci_OpenAsync"));
}

// Exit must not leave while the device session is still held. The first try reports 030T-001 and
// leaves xReturn at START; once the close succeeds, the second Exit goes through without another
// code.
TEST_F(OpenTillWithRecycler, ADeviceSessionThatWillNotCloseKeepsTheScreenUp)
{
    recycler.failing = {QStringLiteral("closeSession")};
    bool stayed = false;
    run([&](TfrmWQM030T& s) {
        s.tmInventoryOperation->fire();
        s.btnExit->click();
        stayed = s.isVisible();
        EXPECT_EQ(s.xReturn, QStringLiteral("START"));
        recycler.failing.clear();
        s.btnExit->click();
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(codes(), QStringList{QStringLiteral("030T-001")});
}

// ---- through the device's client, against the fake recycler over HTTPS ----

namespace {
// Puts the real client between the screen and a fake device, so the requests, the replies and the
// certificate check take part in the test as well.
class OpenTillThroughDevice : public OpenTillScreen {
protected:
    void SetUp() override
    {
        OpenTillScreen::SetUp();
        // The recycler state is shared by the whole process, so it is reset here and again in
        // TearDown to keep one test's session from reaching the next.
        gci() = TRecyclerState{};
        gci_SetRecycler(&client);
        Glob().CashCollectActive = QStringLiteral("Y");
        Glob().CashRecyclerAuthorityFile = TestAuthority::get().caFile;
        // Both sides need the same namespace for the client to recognise the replies.
        fake.schemaNamespace = Glob().CashRecyclerSchemaNamespace;
        ASSERT_TRUE(fake.listenHttps());
        // Asked for after listening has begun, when the address the fake can be reached at is
        // settled.
        Glob().CashRecyclerServiceAddress = fake.address();
    }
    void TearDown() override
    {
        // The client is a member of this fixture, so the shared pointer to it is withdrawn before
        // the fixture is destroyed.
        gci_SetRecycler(nullptr);
        gci() = TRecyclerState{};
        OpenTillScreen::TearDown();
    }
    FakeRecycler fake;
    TGloryRecycler client;
};
} // namespace

// The float and the dispensable amount come from the fake's own stock through real requests. The
// operations must come in this order, with the session closed again after the inventory.
TEST_F(OpenTillThroughDevice, TheFloatIsWhatTheDevicesInventoryHolds)
{
    const QString answer = run([&](TfrmWQM030T& s) {
        ASSERT_TRUE(s.tmInventoryOperation->isActive());
        s.tmInventoryOperation->fire();
        EXPECT_TRUE(s.btnOPEN->isEnabled());
        // The cassette holds 700.00; the dispensable stock 438.00.
        EXPECT_EQ(s.edOpenFloat->text(), QStringLiteral("700.00"));
        EXPECT_EQ(s.lblDispensable->text(), QStringLiteral("Dispensable Float: 438.00"));
        EXPECT_EQ(s.pnlDenominations->indicator(QStringLiteral("lblWarnR50"))->text(), QStringLiteral("4"));
        choose(s, QStringLiteral("ThandiMokoena"));
        s.btnOPEN->click();
    });
    EXPECT_EQ(answer, QStringLiteral("OK"));
    EXPECT_EQ(till(QStringLiteral("OpenFloat")), QStringLiteral("700"));
    EXPECT_EQ(fake.operations(), (QStringList{QStringLiteral("OpenOperation"), QStringLiteral("GetStatus"),
                                              QStringLiteral("InventoryOperation"), QStringLiteral("CloseOperation")}));
    // No port may be left in the shared state once the screen has closed.
    EXPECT_FALSE(gci().gci_Port);
}
