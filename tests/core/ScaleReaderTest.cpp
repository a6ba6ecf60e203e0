/*
 * Tests the two scale readers, sfg_ReadScaleWeight and sfg_ReadScaleWeightPolled, against a
 * simulated scale, and then the text helpers directly. A pseudo-terminal pair joins the till's
 * QSerialPort to a FakeScale, whose thread answers, streams, floods or stays silent according to
 * its mode. The first reader takes its request from Glob().ScaleSettings, while the polled one
 * sends "W" and CR. Each test builds the scale before calling a reader, because the reader blocks
 * until it has a weight or gives up.
 */
#include "core/ScaleReader.h"
#include "support/SerialPair.h"
#include "support/TillTestEnv.h"

#include <QElapsedTimer>
#include <QSerialPort>

#include <atomic>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace till;
using namespace till::test;

namespace {

// A reader gives up within its own patience (a few seconds at most); this bound is far above
// it, so a busy machine never runs into it, and still ends a reader that would go on for ever.
constexpr int kGivesUpWithinMs = 15000;

// A weighing scale on the far end of a pseudo-terminal pair, in a thread of its own
// because the readers block the test's thread while they wait.
class FakeScale {
public:
    enum class Mode {
        AnswerOnce, // one frame for the first request
        AnswerEach, // one frame for every request
        Stream, // a frame every 50 ms without being asked
        FloodOnAsk, // frames without pause once asked
        Silent, // swallows requests, says nothing
    };

    // When the device cannot be opened, m_fd stays -1 and no thread is started, so isOpen() is the
    // place to notice it. The descriptor is non-blocking so that the thread can keep looking at
    // m_stop.
    FakeScale(const QString& device, Mode mode, QByteArray frame) : m_mode(mode), m_frame(std::move(frame))
    {
        m_fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd >= 0) {
            termios t{};
            tcgetattr(m_fd, &t);
            // Raw mode stops the terminal layer from echoing bytes, translating CR and LF, or
            // holding input back until a line is complete. Otherwise the two ends would not see
            // the bytes as sent.
            cfmakeraw(&t);
            tcsetattr(m_fd, TCSANOW, &t);
            // The thread starts in the constructor's body, when every member is initialised,
            // including the mutex and counters declared after m_thread.
            m_thread = std::thread([this] { run(); });
        }
    }
    ~FakeScale()
    {
        // The order matters: the flag ends both run() and a writeAll() still waiting for room, the
        // join waits for the thread to leave, and only then is the descriptor it was using closed.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    // Writes bytes now, before the till asks (stale input).
    void say(const QByteArray& bytes) { writeAll(bytes); }
    QByteArray received()
    {
        // The thread may be appending at this moment, so a copy is taken under the lock.
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    int requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    // The descriptor does not block, so a write may take only part of the bytes. When nothing was
    // taken, it waits up to 20 ms for room and tries again, until all is sent or m_stop is set. A
    // flood that the till has stopped reading therefore cannot hang the destructor.
    void writeAll(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size() && !m_stop) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0)
                done += n;
            else {
                pollfd p{m_fd, POLLOUT, 0};
                ::poll(&p, 1, 20);
            }
        }
    }
    // Each turn waits briefly for input, takes what has come, counts the finished requests and
    // then writes whatever the mode calls for.
    void run()
    {
        QByteArray pending;
        bool asked = false;
        auto lastStream = std::chrono::steady_clock::now();
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // Decided before this turn's input is read, so the flood begins on the turn after the
            // first request. From then on poll does not wait, and the frames follow each other
            // without a pause.
            const bool flooding = m_mode == Mode::FloodOnAsk && asked;
            ::poll(&p, 1, flooding ? 0 : 10);
            char buf[256];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n > 0) {
                std::lock_guard lock(m_mutex);
                m_received.append(buf, n);
                pending.append(buf, n);
            }
            // A request ends with CR (polled "W" CR, or the request's CR LF).
            int end;
            // For "P" CR LF, everything up to the CR is removed and then the LF. An LF that
            // arrives in a later read stays in front of the next request and goes with it, so the
            // count is still right. "W" CR "W" CR counts as two.
            while ((end = pending.indexOf('\r')) >= 0) {
                pending.remove(0, end + 1);
                if (pending.startsWith('\n'))
                    pending.remove(0, 1);
                int count;
                {
                    // The number is copied under the lock and the answer written after releasing
                    // it, so received() and requests() never wait for a slow write.
                    std::lock_guard lock(m_mutex);
                    count = ++m_requests;
                }
                asked = true;
                if (m_mode == Mode::AnswerEach || (m_mode == Mode::AnswerOnce && count == 1))
                    writeAll(m_frame);
            }
            if (flooding)
                writeAll(m_frame);
            // The first frame leaves a little over 50 ms after the thread starts. As poll waits up
            // to 10 ms per turn, the spacing is approximate.
            if (m_mode == Mode::Stream &&
                std::chrono::steady_clock::now() - lastStream > std::chrono::milliseconds(50)) {
                writeAll(m_frame);
                lastStream = std::chrono::steady_clock::now();
            }
        }
    }

    Mode m_mode;
    QByteArray m_frame;
    int m_fd = -1;
    // Set by the test's thread and read by the scale's, hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    // Guards m_received and m_requests, which the scale's thread writes and the test reads.
    std::mutex m_mutex;
    QByteArray m_received;
    int m_requests = 0;
};

class ScaleTest : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so a missing pair is reported
        // once and clearly.
        ASSERT_TRUE(pair.isReady()) << "socat is needed for the serial tests";
        port.setPortName(pair.tillEnd());
        port.setBaudRate(QSerialPort::Baud9600);
        port.setDataBits(QSerialPort::Data8);
        port.setParity(QSerialPort::NoParity);
        port.setStopBits(QSerialPort::OneStop);
        // With these settings the request on the wire is "P" CR LF, as the frame test below
        // checks. The port is only configured here, since the readers open and close it
        // themselves.
        ScaleConfig& s = Glob().ScaleSettings;
        s.SendRequest = QStringLiteral("Y");
        s.Request = QStringLiteral("P");
    }
    // Declared before the port, so the port is destroyed first, while its terminal still exists.
    SerialPair pair;
    QSerialPort port;
};

struct FrameCase {
    const char* frame;
    double weight;
    const char* text;
};

class RequestModeFrames : public ScaleTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(RequestModeFrames, WeightAndItsText)
{
    FakeScale scale(pair.deviceEnd(), FakeScale::Mode::AnswerEach, QByteArray(GetParam().frame));
    ASSERT_TRUE(scale.isOpen());
    // The old text shows that the reader replaces what the caller passed in, even when the result
    // is empty.
    QString text = QStringLiteral("stale");
    EXPECT_DOUBLE_EQ(sfg_ReadScaleWeight(port, text), GetParam().weight) << GetParam().frame;
    EXPECT_EQ(text, QString::fromLatin1(GetParam().text));
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(scale.received().startsWith("P\r\n"));
}

// In this reader a "Gross" number gives the weight but leaves the text empty. Decimals past the
// third are cut: 1.23456 becomes 1.234, where rounding would give 1.235.
INSTANTIATE_TEST_SUITE_P(Frames, RequestModeFrames,
                         ::testing::Values(FrameCase{"ST,GS   12.345kg\r\n", 12.345, "12.345"},
                                           FrameCase{"Gross  1.50 kg\r\n", 1.5, ""},
                                           FrameCase{"1.23456\r\n", 1.234, "1.234"}));

TEST_F(ScaleTest, ANulEndsTheReading)
{
    // The length is given because a plain C string would end at the NUL. The 11 bytes are "0.5",
    // the NUL, "99.000" and the CR, so the larger number really is sent and must be ignored.
    FakeScale scale(pair.deviceEnd(), FakeScale::Mode::AnswerEach,
                    QByteArray("0.5\0"
                               "99.000\r\n",
                               11));
    QString text;
    EXPECT_DOUBLE_EQ(sfg_ReadScaleWeight(port, text), 0.5);
    EXPECT_EQ(text, QStringLiteral("0.5"));
}

TEST_F(ScaleTest, AStreamingScaleIsReadWithoutARequest)
{
    // With SendRequest at "N" the reader just listens. RaiseDTR and RaiseRTS are given in
    // different letter case, and the reading must come out the same.
    Glob().ScaleSettings.SendRequest = QStringLiteral("N");
    Glob().ScaleSettings.RaiseDTR = QStringLiteral("y");
    Glob().ScaleSettings.RaiseRTS = QStringLiteral("Y");
    FakeScale scale(pair.deviceEnd(), FakeScale::Mode::Stream, "  7.250kg\r\n");
    QString text;
    EXPECT_DOUBLE_EQ(sfg_ReadScaleWeight(port, text), 7.25);
    EXPECT_EQ(text, QStringLiteral("7.250"));
    // The scale counts carriage returns, so 0 means that no request was sent.
    EXPECT_EQ(scale.requests(), 0);
}

TEST_F(ScaleTest, ASilentScaleGivesNoWeight)
{
    FakeScale scale(pair.deviceEnd(), FakeScale::Mode::Silent, {});
    QString text = QStringLiteral("stale");
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(sfg_ReadScaleWeight(port, text), 0.0);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_LT(t.elapsed(), kGivesUpWithinMs);
}

TEST_F(ScaleTest, AScaleThatNeverSettlesIsGivenUp)
{
    // Above 20 every time: the reader asks again, but not for ever.
    FakeScale scale(pair.deviceEnd(), FakeScale::Mode::AnswerEach, "ST,GS   99.999kg\r\n");
    QString text;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(sfg_ReadScaleWeight(port, text), 0.0);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_LT(t.elapsed(), kGivesUpWithinMs);
    // The number of requests must equal the limit exactly: it neither gives up early nor asks once
    // too often.
    EXPECT_EQ(scale.requests(), kScaleMaxReadings);
}

// Frames arrive faster than they are used up, so the reader has to stop collecting by itself. The
// weight must come from one frame and not from several run together.
TEST_F(ScaleTest, AFloodingScaleIsCutToOneReading)
{
    FakeScale scale(pair.deviceEnd(), FakeScale::Mode::FloodOnAsk, "ST,GS   12.345kg\r\n");
    QString text;
    QElapsedTimer t;
    t.start();
    EXPECT_DOUBLE_EQ(sfg_ReadScaleWeight(port, text), 12.345);
    EXPECT_EQ(text, QStringLiteral("12.345"));
    EXPECT_LT(t.elapsed(), kGivesUpWithinMs);
}

// ---- polled scales ----

class PolledScale : public ScaleTest {};

// An unlabelled 25 would be out of range, but behind "Gross" it is accepted. Unlike the request
// reader, the polled one also returns the text. It sends its poll three times even though the
// scale answers just the first.
TEST_F(PolledScale, GrossLabelGivesTheWeight)
{
    FakeScale scale(pair.deviceEnd(), FakeScale::Mode::AnswerOnce, "Gross 25\r\n");
    QString text;
    EXPECT_EQ(sfg_ReadScaleWeightPolled(port, text), 25.0);
    EXPECT_EQ(text, QStringLiteral("25"));
    EXPECT_EQ(scale.received(), QByteArray("W\rW\rW\r"));
    EXPECT_FALSE(port.isOpen());
}

// The same number as above without its label: it is over 20, so both weight and text come back
// empty-handed.
TEST_F(PolledScale, PlainDigitsOutOfRangeGiveNothing)
{
    FakeScale scale(pair.deviceEnd(), FakeScale::Mode::AnswerOnce, "25\r\n");
    QString text = QStringLiteral("stale");
    EXPECT_EQ(sfg_ReadScaleWeightPolled(port, text), 0.0);
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(PolledScale, AReadingInRangeKeepsThreeDecimals)
{
    FakeScale scale(pair.deviceEnd(), FakeScale::Mode::AnswerOnce, "1.23456\r\n");
    QString text;
    EXPECT_DOUBLE_EQ(sfg_ReadScaleWeightPolled(port, text), 1.234);
    EXPECT_EQ(text, QStringLiteral("1.234"));
}

TEST_F(PolledScale, InputFromBeforeThePollIsDiscarded)
{
    // Kept, the stale "15.000" would be the weight.
    FakeScale scale(pair.deviceEnd(), FakeScale::Mode::AnswerOnce, "2.5\r\n");
    // These bytes are written before the reader is called, so they are already waiting when it
    // starts.
    scale.say("15.000\r\n");
    QString text;
    EXPECT_DOUBLE_EQ(sfg_ReadScaleWeightPolled(port, text), 2.5);
}

TEST_F(PolledScale, SilenceForTheWholeWindowGivesNothing)
{
    FakeScale scale(pair.deviceEnd(), FakeScale::Mode::Silent, {});
    QString text = QStringLiteral("stale");
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(sfg_ReadScaleWeightPolled(port, text), 0.0);
    EXPECT_TRUE(text.isEmpty());
    // The steps add up to 2850 ms, and the bound of 2500 leaves 350 ms for timer inaccuracy.
    EXPECT_GE(t.elapsed(), 2500); // 200 + 150 + 1000 + 1500 ms of patience
    EXPECT_LT(t.elapsed(), kGivesUpWithinMs);
}

// Every frame is out of range, so no reading ends the wait early and only the window can stop it.
TEST_F(PolledScale, AFloodStopsAtTheEndOfTheWindow)
{
    FakeScale scale(pair.deviceEnd(), FakeScale::Mode::FloodOnAsk, "ST,GS  99.999kg\r\n");
    QString text;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(sfg_ReadScaleWeightPolled(port, text), 0.0);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_LT(t.elapsed(), kGivesUpWithinMs);
}

// No scale is started here. Both readers must treat an unopened port as no weight.
TEST_F(PolledScale, APortThatWillNotOpenGivesNothing)
{
    port.setPortName(programFolder() + QStringLiteral("no-such-port"));
    QString text = QStringLiteral("stale");
    EXPECT_EQ(sfg_ReadScaleWeightPolled(port, text), 0.0);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(sfg_ReadScaleWeight(port, text), 0.0);
}

// ---- what the scale sent, through both readers ----

struct SentCase {
    // Becomes the end of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    const char* frame;
    double requested; // sfg_ReadScaleWeight
    const char* requestedText;
    double polled; // sfg_ReadScaleWeightPolled
    const char* polledText;
};

class WhatTheScaleSent : public ScaleTest, public ::testing::WithParamInterface<SentCase> {};

// Each scale lives in its own block. The first must be gone before the second opens the same
// device, or two threads would compete for the till's bytes.
TEST_P(WhatTheScaleSent, IsWhatBothReadersRead)
{
    const SentCase& c = GetParam();
    {
        FakeScale scale(pair.deviceEnd(), FakeScale::Mode::AnswerEach, QByteArray(c.frame) + "\r\n");
        ASSERT_TRUE(scale.isOpen());
        QString text = QStringLiteral("stale");
        EXPECT_DOUBLE_EQ(sfg_ReadScaleWeight(port, text), c.requested) << c.frame;
        EXPECT_EQ(text.toStdString(), c.requestedText);
    }
    {
        FakeScale scale(pair.deviceEnd(), FakeScale::Mode::AnswerOnce, QByteArray(c.frame) + "\r\n");
        ASSERT_TRUE(scale.isOpen());
        QString text = QStringLiteral("stale");
        EXPECT_DOUBLE_EQ(sfg_ReadScaleWeightPolled(port, text), c.polled) << c.frame;
        EXPECT_EQ(text.toStdString(), c.polledText);
    }
}

// A "Gross" number is taken as sent, above 20 kg too (only unlabelled digits are held to the
// scale's range).
INSTANTIATE_TEST_SUITE_P(Frames, WhatTheScaleSent,
                         ::testing::Values(SentCase{"Normal", "ST,GS   12.345kg", 12.345, "12.345", 12.345, "12.345"},
                                           SentCase{"LabelledNegative", "Gross -5.0 kg", 0, "", 0, ""},
                                           SentCase{"DigitsNegative", "ST,GS  -1.250kg", 0, "", 0, ""},
                                           SentCase{"LabelledDecimalComma", "Gross 1,5 kg", 1.5, "", 1.5, "1.5"},
                                           SentCase{"DigitsDecimalComma", "ST,GS   1,250kg", 1.25, "1.250", 1.25,
                                                    "1.250"},
                                           SentCase{"LabelledNotANumber", "Gross 1,234.5 kg", 0, "", 0, ""},
                                           SentCase{"DigitsOutOfRange", "ST,GS   25.000kg", 0, "", 0, ""},
                                           SentCase{"LabelledAboveTheRange", "Gross 25", 25, "", 25, "25"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- reading text ----

TEST(ScaleText, NumberAfterLabelAndWeightCharacters)
{
    // Blanks and tabs after the label are skipped, a comma serves as decimal point, and a sign may
    // stand apart from its digits. A missing label, a missing number, or both comma and point in
    // one number gives 0.
    EXPECT_EQ(sfg_NumberAfterLabel(QStringLiteral("Gross"), QStringLiteral("Gross \t 1.50 kg")), 1.5);
    EXPECT_EQ(sfg_NumberAfterLabel(QStringLiteral("Gross"), QStringLiteral("Net 2.00")), 0.0);
    EXPECT_EQ(sfg_NumberAfterLabel(QStringLiteral("Gross"), QStringLiteral("Gross kg")), 0.0);
    EXPECT_EQ(sfg_NumberAfterLabel(QStringLiteral("Gross"), QStringLiteral("Gross 1,50")), 1.5);
    EXPECT_EQ(sfg_NumberAfterLabel(QStringLiteral("Gross"), QStringLiteral("Gross -5.0 kg")), -5.0);
    EXPECT_EQ(sfg_NumberAfterLabel(QStringLiteral("Gross"), QStringLiteral("Gross - 0.250")), -0.25);
    EXPECT_EQ(sfg_NumberAfterLabel(QStringLiteral("Gross"), QStringLiteral("Gross 1,234.5")), 0.0);
    EXPECT_TRUE(sfg_IsWeightChar(QStringLiteral(".")));
    EXPECT_TRUE(sfg_IsWeightChar(QStringLiteral("7")));
    // The comma is not a weight character in itself, and a text of two characters does not qualify
    // even when both are digits.
    EXPECT_FALSE(sfg_IsWeightChar(QStringLiteral(",")));
    EXPECT_FALSE(sfg_IsWeightChar(QStringLiteral("12")));
    // Leading zeros are kept and the decimals cut after the third, so 0012.3456 gives 0012.345. In
    // the next line the commas of "ST,GS," are passed over, while the one between digits becomes a
    // point.
    EXPECT_EQ(sfg_WeightText(QStringLiteral("ST,GS 0012.3456kg")), QStringLiteral("0012.345"));
    EXPECT_EQ(sfg_WeightText(QStringLiteral("ST,GS,  1,2505kg")), QStringLiteral("1.250"));
}

} // namespace
