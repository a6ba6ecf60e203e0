/*
 * Drives TRawPrint from OpenDevice through its writes to CloseDevice and compares what arrives at
 * the other end: a TCP capture printer, a FIFO, a serial line or a CUPS queue. Writes are gathered
 * while the job is open and go out together when it closes. A failure at either end leaves the
 * printer closed with its reason in lastError(). Between these, the conversion of text to the
 * slip's code page is checked against iconv. The code page, the printer factory and the CUPS
 * server are settings outside the printer object, so the order in which a test changes them and
 * opens the device matters.
 */
#include "PrintTestSupport.h"

#include "core/SysFuncGlobal.h"
#include "print/SlipCodePage.h"
#include "print/SysRawPrint.h"
#include "support/CapturePrinter.h"
#include "support/EscPosReader.h"
#include "support/SerialPair.h"
#include "support/TillTestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <cups/cups.h>
#include <memory>
#include <cerrno>
#include <iconv.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace till;
using namespace till::test;

namespace {

QByteArray bytesOf(const char* hexText) { return QByteArray::fromHex(hexText); }

// A slip with every kind of write, including the bytes a line discipline would change.
void sampleSlip(TRawPrint& p)
{
    p.WriteString(QByteArray("\x1b\x40", 2));
    p.WriteString(QStringLiteral("TILL SLIP"), false);
    p.WriteString(QStringLiteral("Total:"), QStringLiteral("12.50"), 20);
    // The length is given because the first byte is 0; without it the array would end there and be
    // empty.
    p.WriteString(QByteArray("\x00\x0a\x0d\x1b\x64\x03", 6));
    p.WriteString(QStringLiteral("Caf\u00e9"), false);
}

QByteArray sampleSlipBytes()
{
    // Must be changed together with sampleSlip. The label line is 20 wide: 6 + 5 characters and 9
    // blanks. Raw byte writes get no line end, text writes with false do.
    return QByteArray("\x1b\x40", 2) + "TILL SLIP\r\n" + "Total:         12.50\r\n" +
           QByteArray("\x00\x0a\x0d\x1b\x64\x03", 6) + "Caf\xe9\r\n";
}

// Reads what arrives at a device's other end until `expected` bytes came or time ran out.
QByteArray readDevice(int fd, qsizetype expected, int timeoutMs = CapturePrinter::kEventWaitMs)
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    // The descriptors passed in are non-blocking, so a read that gives nothing means only "not
    // yet" and is tried again after 5 ms. On a time-out the part that came is returned, and the
    // caller's comparison shows what is missing.
    while (got.size() < expected && t.elapsed() < timeoutMs) {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, n);
        else
            QThread::msleep(5);
    }
    return got;
}

class RawPrint : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        ASSERT_TRUE(printer.isListening());
    }
    // Must run before OpenDevice, for the device name and limits to count. Tests for other
    // destinations set these two fields themselves.
    void aim(TRawPrint& p)
    {
        p.zTimeouts = testTimeouts();
        p.zDeviceName = printer.destination();
    }
    CapturePrinter printer;
};

} // namespace

// ---- the three write forms ----

struct TextCase {
    const char* text;
    // Works against its name: false ends the text with 0d 0a, true writes the text alone.
    bool addCRLF;
    // The expected job as hex text.
    const char* bytes;
};

class TextWrite : public RawPrint, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextWrite, TheFlagAppendsTheLineEndWhenFalse)
{
    const TextCase c = GetParam();
    const QByteArray job =
        captureSlip(printer, [&](TRawPrint& p) { EXPECT_TRUE(p.WriteString(QString::fromUtf8(c.text), c.addCRLF)); });
    EXPECT_EQ(hex(job), hex(bytesOf(c.bytes)));
}

// An empty text with false still gives a line end, which is how a blank line is printed. In the
// last case two characters of five UTF-8 bytes become one byte each.
INSTANTIATE_TEST_SUITE_P(RawPrint, TextWrite,
                         ::testing::Values(TextCase{"ABC", false, "4142430d0a"}, TextCase{"ABC", true, "414243"},
                                           TextCase{" ", false, "200d0a"}, TextCase{"", false, "0d0a"},
                                           TextCase{"\xc3\xa9\xe2\x82\xac", true, "e980"}));

struct LabelCase {
    const char* label;
    const char* value;
    // The width of the whole line, not of the gap or the value.
    int size;
    const char* line;
};

class LabelValueWrite : public RawPrint, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(LabelValueWrite, BlanksFillTheLineToTheSize)
{
    const LabelCase c = GetParam();
    const QByteArray job = captureSlip(printer, [&](TRawPrint& p) {
        EXPECT_TRUE(p.WriteString(QString::fromUtf8(c.label), QString::fromUtf8(c.value), c.size));
    });
    EXPECT_EQ(job, QByteArray(c.line) + "\r\n");
}

// Label and value take 11 characters, so 20 leaves 9 blanks and 12 leaves one. At 11 they touch,
// and at 8 neither is cut: the line simply grows past the size.
INSTANTIATE_TEST_SUITE_P(RawPrint, LabelValueWrite,
                         ::testing::Values(LabelCase{"Total:", "12.50", 20, "Total:         12.50"},
                                           LabelCase{"Total:", "12.50", 8, "Total:12.50"},
                                           LabelCase{"Total:", "12.50", 11, "Total:12.50"},
                                           LabelCase{"Total:", "12.50", 12, "Total: 12.50"},
                                           LabelCase{"", "7", 3, "  7"}));

// ---- the job ----

TEST_F(RawPrint, TheWritesOfASlipGoOutAsOneJobAtClose)
{
    TRawPrint p;
    aim(p);
    ASSERT_TRUE(p.OpenDevice()) << p.lastError().toStdString();
    // Opening already makes the connection; nothing is sent before the close.
    QElapsedTimer t;
    t.start();
    // The connection is polled for, as the printer's side may notice it a little after OpenDevice
    // has returned.
    while (printer.connectionCount() < 1 && t.elapsed() < CapturePrinter::kEventWaitMs)
        QThread::msleep(5);
    EXPECT_EQ(printer.connectionCount(), 1);
    sampleSlip(p);
    // NewPage answers true but adds no bytes: the job expected below is the sample slip and
    // nothing more.
    EXPECT_TRUE(p.NewPage());
    // Gives bytes sent too early the time to arrive, so the empty list below means something.
    QThread::msleep(50);
    EXPECT_TRUE(printer.jobs().isEmpty());
    ASSERT_TRUE(p.CloseDevice()) << p.lastError().toStdString();
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_EQ(printer.jobs(), QList<QByteArray>{sampleSlipBytes()});
    EXPECT_EQ(printer.connectionCount(), 1);
    EXPECT_TRUE(p.lastError().isEmpty());
}

TEST_F(RawPrint, WritesOutsideAJobSendNothingAndAnswerFalse)
{
    TRawPrint p;
    aim(p);
    // Each kind of write is tried before the open, since each has to refuse on its own.
    EXPECT_FALSE(p.WriteString(QStringLiteral("early"), false));
    EXPECT_FALSE(p.WriteString(QByteArray("\x1b\x40", 2)));
    EXPECT_FALSE(p.WriteString(QStringLiteral("a"), QStringLiteral("b"), 5));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::white);
    EXPECT_FALSE(p.PrintPicture(picture, 8, 8, QStringLiteral("N"), 576));
    EXPECT_FALSE(p.PrintQRCode(QStringLiteral("x"), 100, 100, QStringLiteral("N"), 576));
    EXPECT_EQ(p.lastError(), QStringLiteral("The printer is not open."));
    // Closing what is not open does nothing and answers true.
    EXPECT_TRUE(p.CloseDevice());

    ASSERT_TRUE(p.OpenDevice());
    // A successful open clears the reason left by the refused writes.
    EXPECT_TRUE(p.lastError().isEmpty());
    EXPECT_TRUE(p.WriteString(QStringLiteral("inside"), false));
    ASSERT_TRUE(p.CloseDevice());
    EXPECT_FALSE(p.WriteString(QStringLiteral("late"), false));
    EXPECT_TRUE(p.CloseDevice());
    ASSERT_TRUE(printer.waitForJobs(1));
    // The exact list shows that neither "early" nor "late" was kept for a later job, and the
    // single connection that the close before the open made none.
    EXPECT_EQ(printer.settledJobs(), QList<QByteArray>{QByteArray("inside\r\n")});
    EXPECT_EQ(printer.connectionCount(), 1);
}

TEST_F(RawPrint, AnOpenJobIsSentWhenThePrinterIsFreed)
{
    {
        // The inner block ends the printer's life with the job still open, so only its destructor
        // can send the text.
        TRawPrint p;
        aim(p);
        ASSERT_TRUE(p.OpenDevice());
        p.WriteString(QStringLiteral("freed"), false);
    }
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_EQ(printer.jobs().at(0), QByteArray("freed\r\n"));
}

TEST_F(RawPrint, TheCorePrintersAreRawPrintersOnceInstalled)
{
    sp_InstallRawPrinter();
    auto p = sfg_CreateRawPrinter();
    // The factory is shared by the whole process, so it is cleared at once, before an ASSERT could
    // leave the test. The printer already made is not affected.
    sfg_SetRawPrinterFactory({});
    ASSERT_NE(dynamic_cast<TRawPrint*>(p.get()), nullptr);
    // The factory sets no destination; whoever asks for a printer must name one before opening it.
    EXPECT_TRUE(p->zDeviceName.isEmpty());
    p->zDeviceName = printer.destination();
    ASSERT_TRUE(p->OpenDevice()) << p->lastError().toStdString();
    p->WriteString(QStringLiteral("core slip"), false);
    ASSERT_TRUE(p->CloseDevice());
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_EQ(printer.jobs().at(0), QByteArray("core slip\r\n"));
}

// ---- text in the code page ----

struct CodePageCase {
    const char* text; // UTF-8
    const char* bytes;
};

class CodePage : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(CodePage, Windows1252MapsItsCharactersAndMarksOthers)
{
    SlipCodePage cp(QStringLiteral("Windows-1252"));
    ASSERT_TRUE(cp.isValid());
    EXPECT_EQ(hex(cp.encode(QString::fromUtf8(GetParam().text))), hex(bytesOf(GetParam().bytes)));
}

// A character without a byte in the page becomes a single "?" (3f), even the emoji, which QString
// holds as two units. The literal before "b" is split because C++ would otherwise read the b as
// another digit of the hex escape.
INSTANTIATE_TEST_SUITE_P(RawPrint, CodePage,
                         ::testing::Values(CodePageCase{"ABC 123", "41424320313233"},
                                           CodePageCase{"\xc3\xa9\xc3\xa0\xc3\xbc\xc3\x9f", "e9e0fcdf"}, // é à ü ß
                                           CodePageCase{"\xe2\x82\xac 5", "802035"}, // €
                                           CodePageCase{"\xe2\x80\x93\xe2\x80\x9c\xe2\x80\x9d", "969394"}, // – “ ”
                                           CodePageCase{"\xc2\xa3\xc2\xb0", "a3b0"}, // £ °
                                           CodePageCase{"\xce\xa9", "3f"}, // Ω
                                           CodePageCase{"a\xe4\xb8\xad"
                                                        "b",
                                                        "613f62"}, // 中
                                           CodePageCase{"\xf0\x9f\x98\x80!", "3f21"}, // an emoji
                                           CodePageCase{"\xc2\x81", "3f"})); // unassigned in 1252

// The converter's own answer for a whole text, a character without a byte as "?".
static QByteArray convertedWhole(iconv_t cd, const QString& text)
{
    // A call without input puts the converter back in its starting state, so nothing carries over
    // from the text before.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // One 32-bit value per character, so a character that fails can be stepped over as exactly 4
    // bytes.
    QList<uint> ucs4 = text.toUcs4();
    QByteArray out;
    char* in = reinterpret_cast<char*>(ucs4.data());
    size_t inLeft = size_t(ucs4.size()) * 4;
    while (inLeft > 0) {
        char buffer[4096];
        char* dst = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
        out.append(buffer, dst - buffer);
        // Either all input was taken, which ends the loop, or the buffer is full and the next
        // round goes on with an empty one.
        if (r != size_t(-1) || errno == E2BIG)
            continue;
        // Any other error means the character at the input pointer has no form in the target: it
        // is written as "?" and skipped, and the converter is reset before going on.
        out.append('?');
        in += 4;
        inLeft -= 4;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

// The parameter is the name of the code page, passed alike to SlipCodePage and to iconv.
class CodePageAgreement : public ::testing::TestWithParam<const char*> {};

TEST_P(CodePageAgreement, EveryCharacterAloneAndAmidOthersIsWrittenAsTheConverterWritesIt)
{
    SlipCodePage cp(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(cp.isValid());
    // The target comes first, the source second. Naming the byte order means that no byte order
    // mark is expected in front of the text.
    const iconv_t cd = iconv_open(GetParam(), "UTF-32LE");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Closes the converter on every way out, including a failed ASSERT in the loop.
    std::unique_ptr<void, int (*)(iconv_t)> closer(cd, iconv_close);
    QString run;
    for (char32_t c = 1; c <= 0xFFFF; ++c) {
        // Surrogates are not characters by themselves; one is tried separately after the loop.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QString one = QString::fromUcs4(&c, 1);
        ASSERT_EQ(hex(cp.encode(one)), hex(convertedWhole(cd, one))) << "U+" << std::hex << uint(c);
        run += one;
        // Characters are compared again in runs of 40, since a converter with state, or one that
        // works on blocks, could be right for one character and wrong among neighbours.
        if (run.size() == 40) {
            ASSERT_EQ(hex(cp.encode(run)), hex(convertedWhole(cd, run))) << "up to U+" << std::hex << uint(c);
            run.clear();
        }
    }
    // Half of a surrogate pair inside ordinary text must come out as the converter gives it and
    // must not disturb the letters around it.
    const QString lone = QStringLiteral("ab") + QChar(char16_t(0xD800)) + QStringLiteral("c");
    EXPECT_EQ(hex(cp.encode(lone)), hex(convertedWhole(cd, lone)));
}

INSTANTIATE_TEST_SUITE_P(RawPrint, CodePageAgreement,
                         ::testing::Values("Windows-1252", "IBM437", "IBM850", "ISO-8859-15", "CP1255", "UTF-8"));

TEST_F(RawPrint, TheConfiguredCodePageIsUsedAndAnUnknownOneFailsTheOpen)
{
    // The page is taken from the globals, so it has to be set before OpenDevice.
    Glob().SlipCodePage = QStringLiteral("IBM437");
    TRawPrint dos;
    aim(dos);
    ASSERT_TRUE(dos.OpenDevice()) << dos.lastError().toStdString();
    dos.WriteString(QStringLiteral("\u00e9"), true);
    ASSERT_TRUE(dos.CloseDevice());
    ASSERT_TRUE(printer.waitForJobs(1));
    // In IBM437 the é is 82, where Windows-1252 has e9; the flag true keeps the line end out of
    // the comparison.
    EXPECT_EQ(hex(printer.jobs().at(0)), QStringLiteral("82"));

    Glob().SlipCodePage = QStringLiteral("No-Such-Page");
    TRawPrint unknown;
    aim(unknown);
    EXPECT_FALSE(unknown.OpenDevice());
    EXPECT_EQ(unknown.lastError(), QStringLiteral("The slip code page \"No-Such-Page\" is not known."));
    printer.settledJobs();
    // Still the one connection of the first slip: the page is checked before the printer is
    // contacted.
    EXPECT_EQ(printer.connectionCount(), 1);
}

// ---- failures: each has its reason, sends nothing, and the next slip prints ----

struct FailureCase {
    // Picks the branch in the test body and also names the test, so a new case needs the same text
    // in both places. A name that matches no branch leaves the destination unset.
    const char* name;
    const char* reason; // what the reason contains; %1 stands for the destination's port
};

class PrinterFailure : public RawPrint, public ::testing::WithParamInterface<FailureCase> {
protected:
    QTemporaryDir dir;
};

// One body serves all the failures: it sets up the fault, tries a slip, checks the reason, and
// then prints a good slip with a new TRawPrint to show that nothing lingers.
TEST_P(PrinterFailure, GivesItsReasonAndTheNextSlipPrints)
{
    const QString name = QString::fromLatin1(GetParam().name);
    TRawPrint p;
    p.zTimeouts = testTimeouts();
    // Shorter than the other tests use; the 400 ms appear in the expected reason as "0.4 seconds".
    p.zTimeouts.connectMs = 400;
    p.zTimeouts.sendMs = 400;
    QByteArray job = "small slip\r\n";
    QString port = QString::number(printer.port());
    // Declared outside the branches because the port has to stay as it is until the slip has been
    // tried.
    std::unique_ptr<UnansweredPort> unanswered;
    QString regularFile = dir.filePath(QStringLiteral("journal.txt"));
    QByteArray regularContent = "keep me\n";

    if (name == QLatin1String("blank")) {
        p.zDeviceName = QStringLiteral("   ");
    } else if (name == QLatin1String("tcp without host")) {
        p.zDeviceName = QStringLiteral("tcp://");
    } else if (name == QLatin1String("tcp port out of range")) {
        // One past the possible range would do; ports end at 65535.
        p.zDeviceName = QStringLiteral("tcp://127.0.0.1:70000");
    } else if (name == QLatin1String("tcp port not a number")) {
        p.zDeviceName = QStringLiteral("tcp://127.0.0.1:nine");
    } else if (name == QLatin1String("tcp with a path")) {
        p.zDeviceName = QStringLiteral("tcp://127.0.0.1:9100/queue");
    } else if (name == QLatin1String("refused")) {
        printer.refuse();
        p.zDeviceName = printer.destination();
    } else if (name == QLatin1String("no answer to connect")) {
        unanswered = std::make_unique<UnansweredPort>();
        ASSERT_TRUE(unanswered->isReady());
        port = QString::number(unanswered->port());
        p.zDeviceName = QStringLiteral("tcp://127.0.0.1:") + port;
    } else if (name == QLatin1String("silent printer")) {
        printer.setMode(CapturePrinter::Mode::Silent);
        p.zDeviceName = printer.destination();
        job = QByteArray(4 * 1024 * 1024, 'x'); // more than any socket buffer holds
    } else if (name == QLatin1String("close after n bytes")) {
        printer.setMode(CapturePrinter::Mode::CloseAfter, 100);
        p.zDeviceName = printer.destination();
        // Far more than the 100 bytes after which the printer hangs up, so the job cannot be
        // finished.
        job = QByteArray(64 * 1024, 'y');
    } else if (name == QLatin1String("regular file")) {
        QFile f(regularFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(regularContent);
        f.close();
        p.zDeviceName = regularFile;
    } else if (name == QLatin1String("directory")) {
        p.zDeviceName = dir.path();
    } else if (name == QLatin1String("missing device")) {
        p.zDeviceName = dir.filePath(QStringLiteral("lp0"));
    } else if (name == QLatin1String("FIFO nobody reads")) {
        // Nobody opens the reading end, so a FIFO opened for writing without waiting has to fail.
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
        p.zDeviceName = dir.filePath(QStringLiteral("fifo"));
    } else if (name == QLatin1String("bad queue name")) {
        p.zDeviceName = QStringLiteral("two words");
    }

    QElapsedTimer t;
    t.start();
    const bool opened = p.OpenDevice();
    bool sent = false;
    if (opened) {
        p.WriteString(job);
        sent = p.CloseDevice();
    }
    // Some faults show at the open and others only while sending, so either may fail, but not
    // neither.
    EXPECT_FALSE(opened && sent);
    // Its own time limits (2 s, and 1 s for the close) end it; the defaults would take 10 s.
    EXPECT_LT(t.elapsed(), 9000) << "a failing printer held the till";
    // The port is known only at run time. Cases whose reason has no %1 pass through unchanged.
    const QString expected = QString::fromUtf8(GetParam().reason).replace(QStringLiteral("%1"), port);
    EXPECT_TRUE(p.lastError().contains(expected))
        << "reason: " << p.lastError().toStdString() << "\nexpected: " << expected.toStdString();
    // Holds for both kinds of failure: a job that failed at the close is not left open.
    EXPECT_FALSE(p.isOpen());

    // Nothing was written or created on disk.
    if (name == QLatin1String("regular file")) {
        QFile f(regularFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // An ordinary file must be refused before it is opened for writing in a way that would
        // empty or extend it.
        EXPECT_EQ(f.readAll(), regularContent);
    }
    if (name == QLatin1String("missing device")) {
        EXPECT_FALSE(QFileInfo::exists(p.zDeviceName));
    }

    // The printer is well again: the next slip prints.
    printer.setMode(CapturePrinter::Mode::Capture);
    ASSERT_TRUE(printer.resume());
    // The failed slip may have left a partial job with the printer, so the next one is counted
    // from here.
    const int before = int(printer.jobs().size());
    TRawPrint next;
    next.zTimeouts = testTimeouts();
    next.zDeviceName = printer.destination();
    ASSERT_TRUE(next.OpenDevice()) << next.lastError().toStdString();
    next.WriteString(QStringLiteral("next slip"), false);
    ASSERT_TRUE(next.CloseDevice()) << next.lastError().toStdString();
    ASSERT_TRUE(printer.waitForJobs(before + 1));
    EXPECT_EQ(printer.jobs().last(), QByteArray("next slip\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    RawPrint, PrinterFailure,
    ::testing::Values(
        FailureCase{"blank", "No printer is set for this slip."},
        FailureCase{"tcp without host", "\"tcp://\" is not a valid tcp://host:port address."},
        FailureCase{"tcp port out of range", "is not a valid tcp://host:port address."},
        FailureCase{"tcp port not a number", "is not a valid tcp://host:port address."},
        FailureCase{"tcp with a path", "is not a valid tcp://host:port address."},
        FailureCase{"refused", "The printer at 127.0.0.1:%1 refused the connection."},
        FailureCase{"no answer to connect", "The printer at 127.0.0.1:%1 did not answer within 0.4 seconds."},
        FailureCase{"silent printer", "The printer at 127.0.0.1:%1 stopped answering after "},
        FailureCase{"close after n bytes", "The printer at 127.0.0.1:%1 closed the connection after "},
        FailureCase{"regular file", "is not a printer device: only character devices and FIFOs are printed to."},
        FailureCase{"directory", "is not a printer device"}, FailureCase{"missing device", "lp0\" does not exist."},
        FailureCase{"FIFO nobody reads", "fifo\" has nothing reading from it."},
        FailureCase{"bad queue name", "There is no print queue named \"two words\"."}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so the blanks are
        // replaced.
        QString n = QString::fromLatin1(info.param.name);
        n.replace(QLatin1Char(' '), QLatin1Char('_'));
        return n.toStdString();
    });

TEST_F(RawPrint, AClosedConnectionSaysHowManyBytesOfTheJobWent)
{
    printer.setMode(CapturePrinter::Mode::CloseAfter, 100);
    TRawPrint p;
    aim(p);
    ASSERT_TRUE(p.OpenDevice());
    p.WriteString(QByteArray(1024 * 1024, 'z'));
    EXPECT_FALSE(p.CloseDevice());
    // The number before " of" is not fixed: the system can accept bytes into its buffers that the
    // printer never reads. Only the total, 1024 x 1024, is certain.
    EXPECT_TRUE(p.lastError().endsWith(QStringLiteral(" of 1048576 bytes."))) << p.lastError().toStdString();
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_EQ(printer.jobs().at(0).size(), 100);
    // A failed job is over; freeing the printer sends nothing again.
    EXPECT_FALSE(p.isOpen());
    // With the job over there is nothing left to close, so this answers true in spite of the
    // failure before.
    EXPECT_TRUE(p.CloseDevice());
}

// ---- the other destinations ----

TEST_F(RawPrint, TheSlipReachesAFifoByteForByte)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("printer"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The reader has to be there before OpenDevice, or the open fails. O_NONBLOCK keeps this call
    // from waiting for a writer.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    TRawPrint p;
    p.zTimeouts = testTimeouts();
    p.zDeviceName = fifo;
    ASSERT_TRUE(p.OpenDevice()) << p.lastError().toStdString();
    sampleSlip(p);
    ASSERT_TRUE(p.CloseDevice()) << p.lastError().toStdString();
    // The slip is small enough to wait in the pipe, and it stays there after the till has closed
    // its end because the reader is still open.
    EXPECT_EQ(hex(readDevice(reader, sampleSlipBytes().size())), hex(sampleSlipBytes()));
    ::close(reader);
}

TEST_F(RawPrint, AFifoWhoseReaderLeavesFailsTheSlipWithoutEndingTheTill)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("printer"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    TRawPrint p;
    p.zTimeouts = testTimeouts();
    p.zDeviceName = fifo;
    ASSERT_TRUE(p.OpenDevice());
    ::close(reader);
    // The reader was there at the open and is gone before the first byte is sent. Writing to such
    // a pipe raises SIGPIPE, which ends a process by default, so reaching the next lines is part
    // of the test.
    p.WriteString(QStringLiteral("nobody reads this"), false);
    EXPECT_FALSE(p.CloseDevice());
    // 17 characters and the line end make 19 bytes.
    EXPECT_TRUE(p.lastError().contains(QStringLiteral("was closed after 0 of 19 bytes.")))
        << p.lastError().toStdString();
}

TEST_F(RawPrint, TheSlipReachesASerialLineUnchanged)
{
    SerialPair pair;
    ASSERT_TRUE(pair.isReady());
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    const int device = ::open(QFile::encodeName(pair.deviceEnd()).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    ASSERT_GE(device, 0);
    TRawPrint p;
    p.zTimeouts = testTimeouts();
    p.zDeviceName = pair.tillEnd();
    ASSERT_TRUE(p.OpenDevice()) << p.lastError().toStdString();
    // The sample holds 0a, 0d and 00 on purpose: a terminal with output processing on would, for
    // one, turn 0a into 0d 0a.
    sampleSlip(p);
    ASSERT_TRUE(p.CloseDevice()) << p.lastError().toStdString();
    EXPECT_EQ(hex(readDevice(device, sampleSlipBytes().size())), hex(sampleSlipBytes()));
    ::close(device);
}

// ---- CUPS ----

class CupsQueue : public RawPrint {
protected:
    void SetUp() override
    {
        RawPrint::SetUp();
        // A skip in SetUp also skips the test body, so the tests below can rely on both names
        // being filled.
        if (!cupsTestQueue(queue, output))
            GTEST_SKIP() << "no throwaway CUPS service: tools/test.sh starts one (tools/cups-test-server.sh)";
    }
    QString queue;
    QString output;
};

TEST_F(CupsQueue, TheSlipIsOneRawJobWhoseOutputIsTheBytesSent)
{
    // The queue may have finished jobs from earlier runs, so only the difference counts. A count
    // of -1 means that the service did not answer.
    const int before = cupsCompletedJobs(queue);
    ASSERT_GE(before, 0);
    TRawPrint p;
    p.zTimeouts = testTimeouts();
    p.zDeviceName = queue;
    ASSERT_TRUE(p.OpenDevice()) << p.lastError().toStdString();
    sampleSlip(p);
    ASSERT_TRUE(p.CloseDevice()) << p.lastError().toStdString();

    QElapsedTimer t;
    t.start();
    // CloseDevice can return before CUPS has finished the job, so its completion is polled for, up
    // to 15 seconds.
    while (cupsCompletedJobs(queue) < before + 1 && t.elapsed() < 15000)
        QThread::msleep(50);
    // Exactly one more: the several writes must not become several jobs.
    EXPECT_EQ(cupsCompletedJobs(queue), before + 1);
    QFile f(output);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(hex(f.readAll()), hex(sampleSlipBytes()));
}

TEST_F(CupsQueue, AnUnknownQueueIsRefusedAtOpen)
{
    TRawPrint p;
    p.zTimeouts = testTimeouts();
    p.zDeviceName = QStringLiteral("NoSuchQueue");
    EXPECT_FALSE(p.OpenDevice());
    // The name is checked at the open, before any slip has been written.
    EXPECT_EQ(p.lastError(), QStringLiteral("There is no print queue named \"NoSuchQueue\"."));
}

TEST_F(RawPrint, AnUnreachablePrintServiceIsAReason)
{
    const QByteArray saved = qgetenv("CUPS_SERVER");
    const quint16 closed = sfgt_ClosedPort();
    const QByteArray server = "127.0.0.1:" + QByteArray::number(closed);
    cupsSetServer(server.constData());
    TRawPrint p;
    p.zTimeouts = testTimeouts();
    p.zDeviceName = QStringLiteral("tillraw");
    const bool opened = p.OpenDevice();
    // Put back straight after the open, before the checks, so later CUPS tests reach their own
    // service. A null pointer returns CUPS to its default server.
    cupsSetServer(saved.isEmpty() ? nullptr : saved.constData());
    EXPECT_FALSE(opened);
    EXPECT_TRUE(p.lastError().startsWith(QStringLiteral("The print service at ") + QString::fromLatin1(server) +
                                         QStringLiteral(" could not be reached: ")))
        << p.lastError().toStdString();
}

TEST_F(RawPrint, ANetworkPrinterMayBeNamedByHostAndTheDefaultPortIs9100)
{
    // localhost may give ::1 first, where nothing listens: the next address is tried.
    TRawPrint p;
    p.zTimeouts = testTimeouts();
    // The capital letters show that the scheme is matched without regard to case.
    p.zDeviceName = QStringLiteral("TCP://localhost:%1").arg(printer.port());
    ASSERT_TRUE(p.OpenDevice()) << p.lastError().toStdString();
    p.WriteString(QStringLiteral("by name"), false);
    ASSERT_TRUE(p.CloseDevice()) << p.lastError().toStdString();
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_EQ(printer.jobs().at(0), QByteArray("by name\r\n"));

    // Without a port the printer's usual 9100 is meant.
    TRawPrint usual;
    usual.zTimeouts = testTimeouts();
    usual.zDeviceName = QStringLiteral("tcp://127.0.0.1");
    // Something on this machine may be listening at 9100, so an open that works is accepted as
    // well. If it fails, the reason must name that port.
    if (!usual.OpenDevice()) {
        EXPECT_TRUE(usual.lastError().startsWith(QStringLiteral("The printer at 127.0.0.1:9100 ")))
            << usual.lastError().toStdString();
    }
}
