/*
 * Checks the weight confirmation of a single sale line: first the tolerance arithmetic, then the
 * whole screen on a simulated scale, then the refusal of bad port settings. The fixture's run()
 * shows the screen through a modal handler, fires its timer by hand, one attempt per tick, and
 * copies the results into the fixture before the dialog goes away. A test therefore sets the
 * parameter, the supervisor's answer and the scale's frames before run() and looks at the copies
 * after it.
 */
#include "FakeScale.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "support/SerialPair.h"
#include "support/TillTestEnv.h"
#include "weighing/WeightVerification.h"
#include "weighing/screens/WQM054T.h"
#include "weighing/screens/WeightScreens.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSerialPort>
#include <QTemporaryDir>

#include <ostream>

#include "support/QStringPrint.h"

using namespace till;
using namespace till::test;

namespace {

// Changes the entry if it exists and appends it otherwise. The fixture's SetUp has already set it,
// so a test that calls this again replaces the value and adds no second entry.
void setBranch190(const QString& value)
{
    TParameterList& list = Glob().TillParamList;
    for (TParameter& p : list)
        if (p.ParamCode == QLatin1String("BRANCH") && p.ParamNo == 190) {
            p.ParamValue = value;
            return;
        }
    list.push_back({QStringLiteral("BRANCH"), 190, QString(), value});
}

// ---- the tolerance ----

struct BandCase {
    const char* name;
    // The weights are in kilograms and the tolerance is a percentage of the expected weight, so 10
    // on 1.000 allows 0.900 to 1.100.
    double expected, reading, tolerance;
    bool passes;
};
class ToleranceBand : public ::testing::TestWithParam<BandCase> {};

TEST_P(ToleranceBand, BothEdgesPass)
{
    const BandCase& c = GetParam();
    EXPECT_EQ(swv_WithinTolerance(c.expected, c.reading, c.tolerance), c.passes);
}

// The edges are the hard cases: in doubles 1.1 - 1.0 comes out slightly above 0.1, so a bare
// comparison of the difference would refuse UpperEdge. With zero tolerance an equal reading passes
// and one gram more does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToleranceBand,
    ::testing::Values(BandCase{"Inside", 1.000, 0.950, 10, true}, BandCase{"InsideAbove", 1.000, 1.050, 10, true},
                      BandCase{"LowerEdge", 1.000, 0.900, 10, true}, BandCase{"UpperEdge", 1.000, 1.100, 10, true},
                      BandCase{"JustBelow", 1.000, 0.899, 10, false}, BandCase{"JustAbove", 1.000, 1.101, 10, false},
                      BandCase{"FarBelow", 1.000, 0.850, 10, false}, BandCase{"ZeroTolerance", 2.340, 2.340, 0, true},
                      BandCase{"ZeroToleranceOff", 2.340, 2.341, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

class Branch190 : public TillTest {};

TEST_F(Branch190, BlankOrNotANumberIsTen)
{
    setBranch190(QString());
    EXPECT_DOUBLE_EQ(swv_Tolerance(), 10);
    setBranch190(QStringLiteral("abc"));
    EXPECT_DOUBLE_EQ(swv_Tolerance(), 10);
    // Blanks around the number are ignored, so this gives 5 and not the fallback of 10.
    setBranch190(QStringLiteral(" 5 "));
    EXPECT_DOUBLE_EQ(swv_Tolerance(), 5);
}

TEST(MismatchText, FilledAsTheTillAlwaysShowedIt)
{
    // Weights have three decimals and the tolerance one. The mismatch test expects this same text
    // on the status bar and in LastErrorText.
    EXPECT_EQ(swv_MismatchText(1, 0.85, 10),
              QStringLiteral("Expected: 1.000 kg / Actual: 0.850 kg / Tolerance: 10.0%"));
}

// ---- the screen on a fake scale ----

// A weighed line of 1.000 kg; the scale on a socat pair answers the till's request.
class ItemWeight : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        ASSERT_TRUE(pair.isReady()) << "socat is needed for the serial tests";
        ScaleConfig& s = Glob().ScaleSettings;
        s.Active = QStringLiteral("Y");
        s.Line = {pair.tillEnd(), QStringLiteral("9600"), QStringLiteral("8"), QStringLiteral("1"),
                  QStringLiteral("None")};
        // FakeScale answers requests and sends nothing by itself, so the till has to be set to
        // ask.
        s.SendRequest = QStringLiteral("Y");
        s.Request = QStringLiteral("P");
        // The quantity of the line is the weight the reading is compared with.
        CurrentDocument().Line.Quantity = 1.000;
        // A blank value means 10%, so a stable reading from 0.900 to 1.100 passes without the
        // supervisor.
        setBranch190(QString());
        // Keeps the arguments of each request as text, such as TIL 56 N, and answers with the
        // value grant has at that moment.
        sfg_SetSupervisorAuthoriser([this](const QString& mod, int no, const QString& force, const QString&) {
            authorisations << QStringLiteral("%1 %2 %3").arg(mod).arg(no).arg(force);
            return grant;
        });
    }
    void TearDown() override
    {
        // The authoriser captures this, so it must be gone before the fixture is.
        sfg_SetSupervisorAuthoriser(nullptr);
        ui::setModalHandler(nullptr);
        TillTest::TearDown();
    }

    // Runs the screen as the sales screen does, firing its attempts until it closes.
    void run()
    {
        ui::setModalHandler([this](QDialog& d) {
            auto& f = static_cast<TfrmWQM054T&>(d);
            d.show();
            QCoreApplication::processEvents();
            // The bound of 20 lies above the ten attempts the screen makes, so it stops a screen
            // that fails to close without cutting a normal run short.
            while (d.isVisible() && ticks < 20) {
                if (f.timer()->isActive()) {
                    ++ticks;
                    f.timer()->fire();
                }
                QCoreApplication::processEvents();
                // With the timer stopped and the screen still open nothing more would happen, so
                // the loop ends and stayedOpen reports it.
                if (d.isVisible() && !f.timer()->isActive())
                    break;
            }
            // Copied while the dialog still exists, because the tests look at these values after
            // ConfirmItemWeight has returned.
            attemptsLeft = f.attemptsLeft();
            statusText = f.statusBar()->panelText(1);
            label = f.statusLabel()->text();
            xReturn = f.xReturn;
            xWeight = f.xWeight;
            stayedOpen = d.isVisible();
            return d.result();
        });
        confirmed = ConfirmItemWeight();
    }

    SerialPair pair;
    QStringList authorisations;
    bool grant = false;
    int ticks = 0;
    int attemptsLeft = 0;
    bool confirmed = false;
    bool stayedOpen = false;
    QString statusText, label, xReturn;
    // Starts at -1 so that a 0 found after run() must have come from the screen.
    double xWeight = -1;
};

TEST_F(ItemWeight, TwoEqualReadingsInARowAreStableAndConfirm)
{
    // 1.230 is outside the tolerance but does no harm, because no equal reading follows it. The
    // pair of 1.000 is what gets judged, and all three readings fall within one tick.
    FakeScale scale(pair.deviceEnd(), {"1.230\r\n", "1.000\r\n", "1.000\r\n"});
    run();
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(xWeight, 1.000);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(scale.answered(), 3);
    EXPECT_TRUE(authorisations.isEmpty());
}

TEST_F(ItemWeight, ZeroReadingsNeitherSettleNorBreakAPair)
{
    // The zero is skipped, so the two readings of 0.980 count as neighbours. If it broke the pair,
    // a fourth reading would be needed and answered() would give 4.
    FakeScale scale(pair.deviceEnd(), {"0.980\r\n", "0.000\r\n", "0.980\r\n"});
    run();
    EXPECT_EQ(xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(xWeight, 0.980);
    EXPECT_EQ(scale.answered(), 3);
}

TEST_F(ItemWeight, FiveReadingsWithoutAPairAreOneFailedAttempt)
{
    // 1.010 to 1.050 all differ and use up the first attempt, then the second finds 1.060 twice: 5
    // + 2 = 7 answers. All of them are within the tolerance, so it is the missing pair that fails
    // the attempt and not the weight.
    FakeScale scale(pair.deviceEnd(),
                    {"1.010\r\n", "1.020\r\n", "1.030\r\n", "1.040\r\n", "1.050\r\n", "1.060\r\n", "1.060\r\n"});
    run();
    // The second attempt found the pair.
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(xWeight, 1.060);
    EXPECT_EQ(scale.answered(), 7);
}

TEST_F(ItemWeight, TenFailedAttemptsAnswerFailed)
{
    FakeScale scale(pair.deviceEnd(), {});
    run();
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(xReturn, QStringLiteral("FAILED"));
    EXPECT_DOUBLE_EQ(xWeight, 0);
    EXPECT_EQ(ticks, 10);
    // Ten attempts of five requests each: a request without an answer uses up one of the five,
    // just as a reading does.
    EXPECT_EQ(scale.requests(), 50);
    EXPECT_FALSE(stayedOpen);
}

TEST_F(ItemWeight, AMismatchShowsTheDifferenceAndARefusedSupervisorFails)
{
    // The one frame is repeated, so 0.850 forms a stable pair, and it lies below the lower edge of
    // 0.900.
    FakeScale scale(pair.deviceEnd(), {"0.850\r\n"});
    run();
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(xReturn, QStringLiteral("FAILED"));
    EXPECT_DOUBLE_EQ(xWeight, 0);
    EXPECT_EQ(statusText, QStringLiteral("Expected: 1.000 kg / Actual: 0.850 kg / Tolerance: 10.0%"));
    // The reason outlives the screen here, so it can still be read once the dialog has closed.
    EXPECT_EQ(Glob().LastErrorText, statusText);
    EXPECT_EQ(label, QStringLiteral("Weight Difference Exceeded"));
    EXPECT_EQ(authorisations, QStringList{QStringLiteral("TIL 56 N")});
}

TEST_F(ItemWeight, AGrantedSupervisorTakesTheReading)
{
    grant = true;
    FakeScale scale(pair.deviceEnd(), {"1.150\r\n"});
    // A value that is not a number still means 10%, so 1.150 is above 1.100 and needs the
    // supervisor. If it switched the check off, no authorisation would be recorded.
    setBranch190(QStringLiteral("abc"));
    run();
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(xReturn, QStringLiteral("OK"));
    // The override keeps the scale's reading and does not fall back to the line's 1.000.
    EXPECT_DOUBLE_EQ(xWeight, 1.150);
    EXPECT_EQ(authorisations.size(), 1);
}

TEST_F(ItemWeight, AGrossLabelIsTakenAsItsWeight)
{
    // The number is picked out of the text around it. Being repeated it makes a pair, and 1.050 is
    // within the tolerance.
    FakeScale scale(pair.deviceEnd(), {"ST,GS Gross 1.050 kg\r\n"});
    run();
    EXPECT_EQ(xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(xWeight, 1.050);
}

// ---- the port settings ----

struct PortCase {
    const char* name;
    // The word "file" is replaced too, by the path of an ordinary file; other text is used as it
    // stands.
    const char* port; // "pair" for the pair's end
    const char* baud;
    const char* data;
    const char* stop;
    const char* parity;
    const char* code;
    // $FILE is replaced by the temporary file's path, which is not known until the test runs.
    const char* message; // its start
};

// ItemWeight is already a googletest Test, so just the parameter interface is added; TestWithParam
// would bring in a second Test base.
class PortSettings : public ItemWeight, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortSettings, AFaultyValueStopsWithItsCode)
{
    const PortCase& c = GetParam();
    ScaleConfig& s = Glob().ScaleSettings;
    // Has to live until run() is over, because the directory and its file are removed with it.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("not-a-port"));
    {
        // The inner block closes the file again, so it exists but is not held open when the screen
        // tries it as a port.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString port = QString::fromLatin1(c.port);
    s.Line = {port == QLatin1String("pair")   ? pair.tillEnd()
              : port == QLatin1String("file") ? file
                                              : port,
              QString::fromLatin1(c.baud), QString::fromLatin1(c.data), QString::fromLatin1(c.stop),
              QString::fromLatin1(c.parity)};
    run();
    EXPECT_EQ(xReturn, QStringLiteral("FAILED"));
    // The settings are checked before the first attempt, so a faulty one leaves the timer unfired.
    EXPECT_EQ(ticks, 0);
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    const ShownDialog& d = sfg_DialogLog().first();
    EXPECT_EQ(d.code, QString::fromLatin1(c.code));
    const QString expected = QString::fromLatin1(c.message).replace(QLatin1String("$FILE"), file);
    EXPECT_TRUE(d.message.startsWith(QStringLiteral("\n") + expected)) << d.message.toStdString();
    EXPECT_EQ(d.routine, QStringLiteral("ReadScaleSettings"));
}

// Each row has one faulty value, and some codes are shared, so the message has to tell those cases
// apart: a blank port and a bad baud rate both give 054-001. EVEN gets as far as opening the port,
// which shows that the parity's letter case does not matter here. The last two rows separate a
// path that exists but is no port from one that does not exist.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortSettings,
    ::testing::Values(PortCase{"NoPort", "  ", "9600", "8", "1", "None", "054-001",
                               "Scale COM Port is not configured.\rPlease check system parameters."},
                      PortCase{"Baud", "pair", "9601", "8", "1", "None", "054-001", "Invalid BaudRate setting: 9601"},
                      PortCase{"Parity", "pair", "9600", "8", "1", "Sometimes", "054-002",
                               "Invalid parity setting: Sometimes"},
                      PortCase{"StopBits", "pair", "9600", "8", "3", "none", "054-002", "Invalid stop bits setting: 3"},
                      PortCase{"DataBits", "pair", "9600", "9", "1", "None", "054-003", "Invalid data bits setting: 9"},
                      PortCase{"InvalidOperation", "file", "9600", "8", "1", "EVEN", "054-004",
                               "Failed to open port \"$FILE\". Invalid Operation.\r"},
                      PortCase{"Unexpected", "/nonexistent/tty-scale", "9600", "8", "1", "None", "054-005",
                               "Failed to open port \"/nonexistent/tty-scale\". Unexpected error: \r"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
