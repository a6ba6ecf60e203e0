/*
 * Drives the fabric weighing screen against a simulated scale and checks both what the cashier
 * sees and which verification letter is stored on the sale's lines. A modal handler runs a test's
 * script on the shown screen, the script fires the screen's timer by hand instead of waiting for
 * it, and the answer comes back through VerifyFabricWeight. Frames are used up in the order of the
 * weighings, so a script and its frame list must be changed together. The scale has to exist
 * before the script activates the screen.
 */
#include "FakeScale.h"

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "support/RefusedWrites.h"
#include "support/SerialPair.h"
#include "support/TillTestEnv.h"
#include "weighing/WeightVerification.h"
#include "weighing/screens/WQM054TA.h"
#include "weighing/screens/WeightScreens.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <ostream>

#include "support/QStringPrint.h"

using namespace till;
using namespace till::test;

namespace {

// The verification letter sits at index 8 of a 20-character flag, and the other characters must
// come through unchanged.
TEST(LineFlags, OnlyCharacterNineChangesAndAShortFlagIsCompleted)
{
    EXPECT_EQ(swv_FlagWithVerification(QStringLiteral("NN022NNNNNNNNNNNNNNN"), QLatin1Char('Y')),
              QStringLiteral("NN022NNNYNNNNNNNNNNN"));
    // Different characters all round would show a shift: Q at index 8 becomes O, while Z before it
    // and R after it stay put.
    EXPECT_EQ(swv_FlagWithVerification(QStringLiteral("AB134YXZQRSTUVWXYZ01"), QLatin1Char('O')),
              QStringLiteral("AB134YXZORSTUVWXYZ01"));
    // The missing tail comes from the default flag and is not plain N padding: NN1 keeps its three
    // characters, gains 22 at indexes 3 and 4, then N up to twenty.
    EXPECT_EQ(swv_FlagWithVerification(QStringLiteral("NN1"), QLatin1Char('N')),
              QStringLiteral("NN122NNNNNNNNNNNNNNN"));
    EXPECT_EQ(swv_FlagWithVerification(QString(), QLatin1Char('Y')), QStringLiteral("NN022NNNYNNNNNNNNNNN"));
}

// An open cash sale with three fabric lines (FAB001 twice, 500 g and 200 g; FAB002 300 g: 1 kg
// in all) and one line that is not fabric; the scale on a socat pair.
class Fabric : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function alone, so without this
        // check the code below would go on without a working database.
        if (HasFatalFailure())
            return;
        // These session values and the header's type and number match the literals that line()
        // writes into TempDetails, so both sides must be changed together.
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.DebtorBranch = QStringLiteral("001");
        g.SessionTillNo = QStringLiteral("01");
        TDocHeaderGroup& h = CurrentDocument().Header;
        h.TxTp = QStringLiteral("POSCSH");
        h.TempDocNo = QStringLiteral("T0001");
        ASSERT_TRUE(pair.isReady()) << "socat is needed for the serial tests";
        ScaleConfig& s = g.ScaleSettings;
        s.Active = QStringLiteral("Y");
        s.Line = {pair.tillEnd(), QStringLiteral("9600"), QStringLiteral("8"), QStringLiteral("1"),
                  QStringLiteral("None")};
        item("FAB001", 120);
        item("FAB002", 80);
        item("PLAIN1", 0);
        line(10, "FAB001", 500, "Y", "NN022NNNNNNNNNNNNNNN");
        // The three-character flag shows that a stored short flag is completed when a letter is
        // written to it.
        line(20, "FAB002", 300, "Y", "NN1");
        line(30, "PLAIN1", 0, "N", "NN022NNNNNNNNNNNNNNN");
        line(40, "FAB001", 200, "Y", "AB134YXZQRSTUVWXYZ01");
        // Takes the place of the supervisor's prompt and counts the requests. It reads grant at
        // the moment of the call, so a test may set it after SetUp.
        sfg_SetSupervisorAuthoriser([this](const QString&, int no, const QString&, const QString&) {
            ++authorisations;
            EXPECT_EQ(no, 56);
            return grant;
        });
    }
    void TearDown() override
    {
        // Both hooks outlive the fixture and the authoriser captures this, so they are cleared
        // here, or a later test could call into a dead object.
        sfg_SetSupervisorAuthoriser(nullptr);
        ui::setModalHandler(nullptr);
        TillDbTest::TearDown();
    }

    void item(const char* code, double grams)
    {
        SqlBatch b;
        b.add(SqlInsert(QStringLiteral("STKMaster"))
                  .set(QStringLiteral("CO"), QStringLiteral("01"))
                  .set(QStringLiteral("Branch"), QStringLiteral("001"))
                  .set(QStringLiteral("StockCode"), QString::fromLatin1(code))
                  .set(QStringLiteral("LinkCode"), QString())
                  .set(QStringLiteral("Description1"), QString::fromLatin1(code))
                  .set(QStringLiteral("FabricGramsMeter"), grams));
        // A failed ASSERT returns from this helper and not from SetUp, but googletest then skips
        // the test body.
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    // The grams go into Weight, and Quantity is derived from them (500 g gives 5). The flags are
    // kept in SAPDocNo.
    void line(int no, const char* code, double grams, const char* fabric, const char* flags)
    {
        SqlBatch b;
        b.add(SqlInsert(QStringLiteral("TempDetails"))
                  .set(QStringLiteral("CO"), QStringLiteral("01"))
                  .set(QStringLiteral("Branch"), QStringLiteral("001"))
                  .set(QStringLiteral("SourceBranch"), QStringLiteral("001"))
                  .set(QStringLiteral("TillNo"), QStringLiteral("01"))
                  .set(QStringLiteral("TxTp"), QStringLiteral("POSCSH"))
                  .set(QStringLiteral("DocNo"), QStringLiteral("T0001"))
                  .set(QStringLiteral("LineNo"), no)
                  .set(QStringLiteral("StockCode"), QString::fromLatin1(code))
                  .set(QStringLiteral("LinkCode"), QString())
                  .set(QStringLiteral("Description1"), QStringLiteral("Cloth ") + QString::fromLatin1(code))
                  .set(QStringLiteral("Quantity"), grams / 100)
                  .set(QStringLiteral("Weight"), grams)
                  .set(QStringLiteral("FabricItem"), QString::fromLatin1(fabric))
                  .set(QStringLiteral("SAPDocNo"), QString::fromLatin1(flags)));
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    // The flags of the lines, by line number.
    QStringList flags()
    {
        QStringList out;
        TillQuery q(QStringLiteral("SELECT SAPDocNo FROM TempDetails ORDER BY LineNo"), {}, db());
        EXPECT_TRUE(q.open()) << q.error().toStdString();
        while (q.next())
            out << q.str(QStringLiteral("SAPDocNo"));
        return out;
    }
    // What the screen shows for each row, while flags() reads what was stored. The two can differ,
    // since a letter written for one FAB001 line reaches the other as well.
    static QStringList statuses(TfrmWQM054TA& f)
    {
        QStringList out;
        for (int r = 0; r < f.grid()->rowCount(); ++r)
            out << f.grid()->item(r, TfrmWQM054TA::ColVerified)->text();
        return out;
    }
    // Weighs what is on the scale now: the reading the activation started.
    static void weigh(TfrmWQM054TA& f)
    {
        // Firing an idle timer would prove nothing about the activation. A failure here leaves
        // weigh() but not the script that called it.
        ASSERT_TRUE(f.timer()->isActive());
        f.timer()->fire();
        QCoreApplication::processEvents();
    }
    // Shows the screen and runs the script on it; the verification's answer.
    bool run(std::function<void(TfrmWQM054TA&)> script)
    {
        ui::setModalHandler([&](QDialog& d) {
            auto& f = static_cast<TfrmWQM054TA&>(d);
            d.show();
            QCoreApplication::processEvents();
            // A screen with nothing to weigh has closed itself by now, and the script must not run
            // on it.
            if (d.isVisible())
                script(f);
            // Taken before the forced reject below, so a test can tell a screen that closed by
            // itself from one that had to be closed here.
            stayedOpen = d.isVisible();
            if (d.isVisible())
                d.reject();
            return d.result();
        });
        // The handler takes the place of the modal loop inside this call, so the script has
        // finished by the time the answer is returned.
        return VerifyFabricWeight();
    }

    SerialPair pair;
    int authorisations = 0;
    // Refusal is the default; a test that needs the override sets this first.
    bool grant = false;
    bool stayedOpen = false;
};

TEST_F(Fabric, APassedTotalVerifiesEveryLine)
{
    // One frame for the total: 1.040 kg against 1.000 kg at 10% lies between 0.900 and 1.100. The
    // three asks of the polled reader use up this one frame.
    FakeScale scale(pair.deviceEnd(), {"1.040\r\n"}, FakeScale::kPolledAsks);
    const bool verified = run([&](TfrmWQM054TA& f) {
        EXPECT_EQ(f.grid()->rowCount(), 3);
        EXPECT_DOUBLE_EQ(f.totalWeight(), 1.0);
        EXPECT_EQ(f.grid()->item(0, TfrmWQM054TA::ColGramsMeter)->text(), QStringLiteral("120.00"));
        EXPECT_FALSE(f.acceptButton()->isVisible());
        EXPECT_FALSE(f.supervisorButton()->isVisible());
        f.activateButton()->click();
        weigh(f);
        EXPECT_EQ(statuses(f),
                  (QStringList{QStringLiteral("Verified"), QStringLiteral("Verified"), QStringLiteral("Verified")}));
        EXPECT_FALSE(f.supervisorButton()->isVisible());
        EXPECT_FALSE(f.cancelButton()->isVisible());
        // After a passed total Accept is the button that remains, with Cancel and the supervisor's
        // button both gone.
        EXPECT_TRUE(f.acceptButton()->isVisible());
        EXPECT_TRUE(f.acceptButton()->isEnabled());
        EXPECT_EQ(f.statusBar()->panelText(1),
                  QStringLiteral("Read: 1.040 kg / Expected: 1.000 kg / Tolerance: 10.0%"));
        EXPECT_DOUBLE_EQ(f.xReturnWeight, 1.04);
        f.acceptButton()->click();
    });
    EXPECT_TRUE(verified);
    EXPECT_FALSE(stayedOpen);
    // Index 2 is the line that is not fabric and keeps its N at index 8, while the three fabric
    // lines get Y from the one weighing.
    EXPECT_EQ(flags(), (QStringList{QStringLiteral("NN022NNNYNNNNNNNNNNN"), QStringLiteral("NN122NNNYNNNNNNNNNNN"),
                                    QStringLiteral("NN022NNNNNNNNNNNNNNN"), QStringLiteral("AB134YXZYRSTUVWXYZ01")}));
}

TEST_F(Fabric, AFailedTotalIsWeighedLineByLineAndAcceptWaitsForEveryLine)
{
    // In order of weighing: 0.700 for the total of 1.000 fails, being below 0.900. Then 0.500 for
    // 500 g passes, 0.100 for 300 g fails (0.270 to 0.330 is allowed) and 0.205 for 200 g passes
    // (0.180 to 0.220).
    FakeScale scale(pair.deviceEnd(), {"0.700\r\n", "0.500\r\n", "0.100\r\n", "0.205\r\n"}, FakeScale::kPolledAsks);
    grant = true;
    const bool verified = run([&](TfrmWQM054TA& f) {
        f.activateButton()->click();
        weigh(f);
        EXPECT_EQ(statuses(f), (QStringList{QStringLiteral("No"), QStringLiteral("No"), QStringLiteral("No")}));
        EXPECT_EQ(flags().value(0).at(8), QLatin1Char('N'));
        // This also needs the short flag NN1 to have been completed by now, as it would have no
        // index 8 otherwise.
        EXPECT_EQ(flags().value(1).at(8), QLatin1Char('N'));
        ASSERT_FALSE(sfg_DialogLog().isEmpty());
        EXPECT_EQ(sfg_DialogLog().last().message.trimmed(),
                  QStringLiteral(
                      "Total weight verification failed. Please select individual items in the grid to verify them."));
        EXPECT_TRUE(f.acceptButton()->isVisible());
        // Accept is shown but stays disabled until each row has been verified or overridden.
        EXPECT_FALSE(f.acceptButton()->isEnabled());
        EXPECT_TRUE(f.supervisorButton()->isVisible());
        EXPECT_TRUE(f.cancelButton()->isVisible());

        // The first line on its own: 0.500 of 500 g.
        f.gridClicked(0);
        EXPECT_TRUE(f.lineGroup()->isVisible());
        weigh(f);
        // A line weighed on its own reads Yes, where a passed total shows Verified.
        EXPECT_EQ(f.grid()->item(0, TfrmWQM054TA::ColVerified)->text(), QStringLiteral("Yes"));
        // One letter for both lines of FAB001.
        EXPECT_EQ(flags().value(3), QStringLiteral("AB134YXZYRSTUVWXYZ01"));
        // The next unverified line is chosen and the scale activated for it.
        EXPECT_EQ(f.selectedRow(), 1);
        EXPECT_EQ(f.grid()->currentRow(), 1);
        EXPECT_EQ(f.grid()->item(1, TfrmWQM054TA::ColStockCode)->background().color(), QColor(Qt::yellow));
        // No click on the activate button comes first, because the weighing before this one
        // already started the timer for row 1.
        weigh(f);
        EXPECT_EQ(f.grid()->item(1, TfrmWQM054TA::ColVerified)->text(), QStringLiteral("Failed"));
        EXPECT_EQ(f.grid()->item(1, TfrmWQM054TA::ColScaleWeight)->text(), QStringLiteral("0.10"));
        // A failed row is not tried again; the choice moves on. Row 2 is still weighed although
        // its stored letter became Y together with row 0, since the grid tracks its rows one by
        // one.
        EXPECT_EQ(f.selectedRow(), 2);
        weigh(f);
        EXPECT_EQ(statuses(f), (QStringList{QStringLiteral("Yes"), QStringLiteral("Failed"), QStringLiteral("Yes")}));
        EXPECT_FALSE(f.acceptButton()->isEnabled());
        // Qt ignores a click on a disabled button, so the screen must still be there afterwards.
        f.acceptButton()->click();
        EXPECT_TRUE(f.isVisible());

        // The supervisor overrides the failed line.
        f.gridClicked(1);
        // The override goes to the selected row, which is why the failed row is chosen first. It
        // was the last one open, so Accept becomes enabled and the supervisor's button goes.
        f.supervisorButton()->click();
        EXPECT_EQ(authorisations, 1);
        EXPECT_EQ(f.grid()->item(1, TfrmWQM054TA::ColVerified)->text(), QStringLiteral("Override"));
        EXPECT_EQ(f.statusBar()->panelText(1), QStringLiteral("Supervisor override applied to FAB002"));
        EXPECT_TRUE(f.acceptButton()->isEnabled());
        EXPECT_FALSE(f.supervisorButton()->isVisible());
        f.acceptButton()->click();
    });
    EXPECT_TRUE(verified);
    const QStringList now = flags();
    EXPECT_EQ(now.value(0), QStringLiteral("NN022NNNYNNNNNNNNNNN"));
    // An overridden line stores O instead of Y, so it can still be told from one that was weighed
    // correctly.
    EXPECT_EQ(now.value(1), QStringLiteral("NN122NNNONNNNNNNNNNN"));
    EXPECT_EQ(now.value(2), QStringLiteral("NN022NNNNNNNNNNNNNNN"));
}

TEST_F(Fabric, ARefusedOverrideChangesNothing)
{
    FakeScale scale(pair.deviceEnd(), {"0.700\r\n"}, FakeScale::kPolledAsks);
    const bool verified = run([&](TfrmWQM054TA& f) {
        f.activateButton()->click();
        weigh(f);
        // Taken after the failed total, which may have written to the flags itself, so the
        // comparison below covers the refused override alone.
        const QStringList before = flags();
        f.supervisorButton()->click();
        EXPECT_EQ(authorisations, 1);
        EXPECT_EQ(statuses(f), (QStringList{QStringLiteral("No"), QStringLiteral("No"), QStringLiteral("No")}));
        EXPECT_EQ(flags(), before);
        EXPECT_EQ(f.statusBar()->panelText(1), QStringLiteral("Supervisor override denied - insufficient rights"));
        EXPECT_FALSE(f.acceptButton()->isEnabled());
        // The window's close button does not close it.
        f.close();
        EXPECT_TRUE(f.isVisible());
        // Cancel closes the screen and makes the verification answer false. Because the button did
        // it, stayedOpen is false as well.
        f.cancelButton()->click();
    });
    EXPECT_FALSE(verified);
    EXPECT_FALSE(stayedOpen);
}

TEST_F(Fabric, ASilentScaleEndsTheReadingAndTheScreenStaysUsable)
{
    FakeScale scale(pair.deviceEnd(), {}, FakeScale::kPolledAsks);
    run([&](TfrmWQM054TA& f) {
        // Set before the activation so that two readings reach the limit; each weigh() below is
        // one of them.
        f.attemptLimit = 2;
        f.activateButton()->click();
        weigh(f);
        weigh(f);
        EXPECT_FALSE(f.timer()->isActive());
        EXPECT_EQ(f.scaleLabel()->text(), QStringLiteral("No weight read"));
        EXPECT_TRUE(f.cancelButton()->isVisible());
        // Two attempts of three asks each, all counted by the scale though none is answered.
        EXPECT_EQ(scale.requests(), 6);
        EXPECT_TRUE(f.isVisible());
    });
    // After giving up, the screen waits for the cashier, so it was still open when the script
    // ended.
    EXPECT_TRUE(stayedOpen);
}

TEST_F(Fabric, WithoutFabricLinesTheScreenSaysSoAndCloses)
{
    SqlBatch b;
    // PLAIN1 remains, so the sale still has a line but no fabric.
    b.add(QStringLiteral("DELETE FROM TempDetails WHERE FabricItem = ?"), {QStringLiteral("Y")});
    ASSERT_TRUE(db().til_ExecSQL(b, false));
    bool ran = false;
    EXPECT_FALSE(run([&](TfrmWQM054TA&) { ran = true; }));
    EXPECT_FALSE(ran);
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().code, QStringLiteral("054AT-001"));
    EXPECT_EQ(sfg_DialogLog().first().message,
              QStringLiteral("\n") +
                  QStringLiteral("SQL Error Reading TEMPDETAILS\r[BuildGrid] No fabric scale lines found"));
    // Starts as true to show that GetFabricItem clears it: finding no fabric line is an answer and
    // not a failed read.
    bool failed = true;
    EXPECT_FALSE(GetFabricItem(failed));
    EXPECT_FALSE(failed);
}

TEST_F(Fabric, TheLetterIsCheckedAndAFailedWriteAnswersFalse)
{
    // An empty code or letter is turned away without a dialog, while the unknown letter X below
    // raises one. The log is therefore checked between the two.
    EXPECT_FALSE(UpdateVerificationStatus(QString(), QStringLiteral("Y")));
    EXPECT_FALSE(UpdateVerificationStatus(QStringLiteral("FAB001"), QString()));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    EXPECT_FALSE(UpdateVerificationStatus(QStringLiteral("FAB001"), QStringLiteral("X")));
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().code, QStringLiteral("054AT-010"));
    EXPECT_EQ(sfg_DialogLog().first().message,
              QStringLiteral("\n") + QStringLiteral("Invalid verification status code: X"));
    {
        RefusedWrites refused(db(), QStringLiteral("TempDetails"), RefusedWrites::Update,
                              QStringLiteral("NEW.LineNo = 40"));
        ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
        EXPECT_FALSE(UpdateVerificationStatus(QStringLiteral("FAB001"), QStringLiteral("y")));
    }
    // Nothing half-written: line 10 kept its letter too.
    EXPECT_EQ(flags().value(0), QStringLiteral("NN022NNNNNNNNNNNNNNN"));
    // A lower-case y is accepted and stored as Y.
    EXPECT_TRUE(UpdateVerificationStatus(QStringLiteral("FAB001"), QStringLiteral("y")));
    EXPECT_EQ(flags().value(0), QStringLiteral("NN022NNNYNNNNNNNNNNN"));
    bool failed = true;
    EXPECT_TRUE(GetFabricItem(failed));
    EXPECT_FALSE(failed);
}

TEST_F(Fabric, SettingsAreMatchedExactly)
{
    // The setting differs from None in the case of one letter, and that is enough to be refused
    // here, although the item weighing screen accepts EVEN. No scale is set up because connecting
    // already fails.
    Glob().ScaleSettings.Line.Parity = QStringLiteral("none");
    run([&](TfrmWQM054TA& f) {
        f.activateButton()->click();
        EXPECT_EQ(f.scaleLabel()->text(), QStringLiteral("Connection failed"));
        EXPECT_EQ(f.statusBar()->panelText(1), QStringLiteral("Failed to connect to scale!"));
        EXPECT_FALSE(f.timer()->isActive());
    });
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().code, QStringLiteral("054AT-005"));
    EXPECT_EQ(sfg_DialogLog().first().message,
              QStringLiteral("\n") + QStringLiteral("Invalid parity setting. Please check the scale configuration."));
}

} // namespace
