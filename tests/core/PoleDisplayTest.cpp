/*
 * Checks what reaches a customer pole display, first through the functions that build bytes and
 * port names, then through whole sld_PoleDisplay calls. For the whole calls the till writes to one
 * end of a serial pair and the test reads the other end. The settings in Glob() and the installed
 * port environment are shared state: SetUp fills the settings, a test then picks its ports, calls
 * the display, and looks at the bytes, the dialog log and PoleDisplayMode.
 */
#include "core/PoleDisplay.h"
#include "support/SerialPair.h"
#include "support/TillTestEnv.h"

#include <QSerialPort>

using namespace till;
using namespace till::test;

TEST(PoleBytes, CentresShortLinesAndSendsLongOnesWhole)
{
    // 25 characters are more than the 20 of a line, so they go out uncut and without padding. The
    // 10 characters of WELCOME TO get (20 - 10) div 2 = 5 spaces in front.
    const QString name25 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY");
    const QByteArray bytes = sld_PoleBytes(QStringLiteral("WELCOME TO"), name25);
    EXPECT_EQ(bytes, QByteArray("\x1b@     WELCOME TO\r\n") + name25.toLatin1());
    // 19 characters: (20 - 19) div 2 is 0.
    EXPECT_EQ(sld_PoleBytes(QString(19, QLatin1Char('x')), QStringLiteral("THANK YOU")),
              QByteArray("\x1b@") + QByteArray(19, 'x') + "\r\n     THANK YOU");
    // The pole's code page, not UTF-8.
    EXPECT_EQ(sld_PoleBytes(QStringLiteral("CAF\u00c9"), QString()).mid(2),
              QByteArray("        CAF\xc9\r\n") + QByteArray(10, ' '));
}

TEST(PoleBytes, PortNumbers)
{
    // Bare digits and digits after COM both give the number; a device path gives -1 even though it
    // ends in a digit. Device names count from 0, so COM3 becomes ttyS2.
    EXPECT_EQ(sld_PortNumber(QStringLiteral("3")), 3);
    EXPECT_EQ(sld_PortNumber(QStringLiteral("COM12")), 12);
    EXPECT_EQ(sld_PortNumber(QStringLiteral("/dev/ttyUSB0")), -1);
    EXPECT_EQ(sld_PortDevice(QStringLiteral("COM3")), QStringLiteral("/dev/ttyS2"));
}

namespace {
// A pole on a pseudo-terminal: reads what the till wrote.
class PoleOnSerial : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        // A fatal failure here ends SetUp, and the test body is then not run.
        ASSERT_TRUE(pair.isReady()) << "socat is needed for the serial tests";
        pole.setPortName(pair.deviceEnd());
        ASSERT_TRUE(pole.open(QIODevice::ReadOnly));
        SerialLineSettings& s = Glob().PoleSettings;
        s.BaudRate = QStringLiteral("9600");
        s.DataBits = QStringLiteral("8");
        s.Parity = QStringLiteral("None");
        s.StopBits = QStringLiteral("ONESTOPBIT");
        // Port 7 is in none of the port lists the tests install, so a search cannot find the
        // preferred port and has to offer another.
        Glob().PoleDisplayMode = QStringLiteral("7");
    }
    void TearDown() override
    {
        // The environment outlives a test, so an empty one is put back before the next test runs.
        sld_SetSerialPortEnvironment({});
        TillTest::TearDown();
    }
    QByteArray received() { return pair.receivedSoFar(pole); }
    // The machine has the given COM ports; COM3 is wired to the test's pole.
    void machineWithPorts(const QStringList& ports)
    {
        const QString tillEnd = pair.tillEnd();
        // Both functions are called after this helper has returned, so they hold copies of the
        // list and the path, not references.
        sld_SetSerialPortEnvironment({[ports] { return ports; },
                                      [tillEnd](const QString& p) {
                                          return p == QLatin1String("COM3") ? tillEnd
                                                                            : QStringLiteral("/nonexistent/") + p;
                                      }});
    }
    SerialPair pair;
    QSerialPort pole;
};
} // namespace

TEST_F(PoleOnSerial, ConfiguredPortIsUsedWithoutSearch)
{
    // The port is given as a device path and no port list is installed. DEMO CENTRAL has 12
    // characters and so gets 4 spaces.
    Glob().PoleSettings.Port = pair.tillEnd();
    sld_PoleDisplay(QStringLiteral("WELCOME TO"), QStringLiteral("DEMO CENTRAL"));
    EXPECT_EQ(received(), QByteArray("\x1b@     WELCOME TO\r\n    DEMO CENTRAL"));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(PoleOnSerial, SubstitutePortIsAskedOnceThenRemembered)
{
    // COM1 comes first in the list but leads to a path that does not exist, so the question must
    // name COM3.
    machineWithPorts({QStringLiteral("COM1"), QStringLiteral("COM3")});
    dialogs.answerNext(true);
    sld_PoleDisplay(QStringLiteral("WELCOME TO"), QStringLiteral("X"));
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().at(0).title, QStringLiteral("Confirm COM Port"));
    EXPECT_EQ(sfg_DialogLog().at(0).message, QStringLiteral("\nPreferred port not found. Use COM3 instead?"));
    // The accepted port is written back as the mode. That is what lets the second call below go
    // ahead without a dialog.
    EXPECT_EQ(Glob().PoleDisplayMode, QStringLiteral("3"));
    EXPECT_EQ(received(), QByteArray("\x1b@     WELCOME TO\r\n         X"));
    sld_PoleDisplay(QStringLiteral("THANK YOU"), QStringLiteral("PLEASE CALL AGAIN"));
    EXPECT_EQ(sfg_DialogLog().size(), 1);
    // Must hold the second message alone, so the earlier read has used up the first one. It is
    // read once into a variable because the failure text needs the same bytes.
    const QByteArray got = received();
    EXPECT_TRUE(got == QByteArray("\x1b@     THANK YOU\r\n PLEASE CALL AGAIN")) << got.toHex().toStdString();
}

TEST_F(PoleOnSerial, AnsweringNoSwitchesThePoleOffForTheRun)
{
    machineWithPorts({QStringLiteral("COM3")});
    dialogs.answerNext(false);
    sld_PoleDisplay(QStringLiteral("A"), QStringLiteral("B"));
    // The refusal is kept as mode N, so the second call neither asks again nor writes.
    EXPECT_EQ(Glob().PoleDisplayMode, QStringLiteral("N"));
    sld_PoleDisplay(QStringLiteral("A"), QStringLiteral("B"));
    EXPECT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_TRUE(received().isEmpty());
}

struct QuietCase {
    const char* mode;
    QStringList ports;
    const char* baud;
};

class PoleStaysQuiet : public PoleOnSerial, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(PoleStaysQuiet, NothingIsAskedOrWritten)
{
    machineWithPorts(GetParam().ports);
    Glob().PoleDisplayMode = QString::fromLatin1(GetParam().mode);
    Glob().PoleSettings.BaudRate = QString::fromLatin1(GetParam().baud);
    // With ports present the configured one is the working end of the pair, so silence must come
    // from the mode or the baud rate and not from a port that fails to open.
    if (GetParam().ports.isEmpty() == false)
        Glob().PoleSettings.Port = pair.tillEnd();
    sld_PoleDisplay(QStringLiteral("A"), QStringLiteral("B"));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    EXPECT_TRUE(received().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PoleStaysQuiet,
                         ::testing::Values(QuietCase{"n", {QStringLiteral("COM3")}, "9600"}, // off in any case
                                           QuietCase{"3", {}, "9600"}, // no serial ports at all
                                           QuietCase{"3", {QStringLiteral("COM3")}, "fast"})); // bad baud rate
