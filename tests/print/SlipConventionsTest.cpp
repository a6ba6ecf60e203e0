/*
 * Pins down the byte sequences and printer choices that slips share: barcode text and block, slip
 * end, drawer kick and fallback printer. Layout functions write into a TRawPrint supplied by
 * captureSlip, and the test compares the bytes the capture printer received. The kick instead
 * finds its own destination through Glob().SessionPrinter and sends a separate job, so those tests
 * must set that name first. Parameters and printer type also live in Glob() and have to be set
 * before the slip is written. Some results are compared as raw hex, others through the ESC/POS
 * reader or against golden files.
 */
#include "PrintTestSupport.h"

#include "core/SysFuncGlobal.h"
#include "print/SysKickDraw.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"
#include "support/EscPosReader.h"
#include "support/SerialPair.h"
#include "support/TillTestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace till;
using namespace till::test;

namespace {

// Replaces the entry with the same code and number or appends a new one, so a pair set twice
// through here keeps one entry and a lookup cannot find an older value.
void setParam(const QString& code, int number, const QString& value)
{
    for (TParameter& p : Glob().TillParamList)
        if (p.ParamCode == code && p.ParamNo == number) {
            p.ParamValue = value;
            return;
        }
    Glob().TillParamList.push_back(TParameter{code, number, QString(), value});
}

// Polls a non-blocking descriptor until enough bytes have come or the wait runs out. Zero (no
// writer yet) and -1 (nothing to read yet) both just mean another try after 5 ms. On a timeout the
// result is short, and a last read may bring more than expected, so callers compare the content
// and not just the length.
QByteArray readAll(int fd, qsizetype expected)
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (got.size() < expected && t.elapsed() < CapturePrinter::kEventWaitMs) {
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, n);
        else
            QThread::msleep(5);
    }
    return got;
}

class SlipConventions : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        // A printer that is not listening would make later failures look like layout errors, so
        // the test stops here.
        ASSERT_TRUE(printer.isListening());
        sp_SetDefaultPrintTimeouts(testTimeouts());
    }
    void TearDown() override
    {
        // Puts the default timeouts back, since the short-lived test values are not tied to this
        // fixture's lifetime.
        sp_SetDefaultPrintTimeouts(RawPrintTimeouts());
        TillTest::TearDown();
    }
    CapturePrinter printer;
};

} // namespace

struct BarcodeTextCase {
    const char* docNo;
    const char* text;
};

class DocBarcode : public ::testing::TestWithParam<BarcodeTextCase> {};

// This needs no printer or session, because the text depends on the document number alone.
TEST_P(DocBarcode, IsSixtyOneAndTheNumberPaddedToTen)
{
    EXPECT_EQ(DocBarcodeText(QString::fromLatin1(GetParam().docNo)), QString::fromLatin1(GetParam().text));
}

// Padding fills up to ten digits but does not cut: 123 gives 61 + 0000000123, while the eleven
// digits of 12345678901 are kept whole and give 13 characters. Surrounding spaces are dropped
// before padding.
INSTANTIATE_TEST_SUITE_P(SlipConventions, DocBarcode,
                         ::testing::Values(BarcodeTextCase{"123", "610000000123"}, BarcodeTextCase{"0", "610000000000"},
                                           BarcodeTextCase{"123456789", "610123456789"},
                                           BarcodeTextCase{"1234567890", "611234567890"},
                                           BarcodeTextCase{"12345678901", "6112345678901"},
                                           BarcodeTextCase{" 1234567890 ", "611234567890"}));

// The expected bytes are written as hex text. The spaces between groups are for reading and are
// skipped by fromHex.
struct BarcodeBlockCase {
    const char* user68;
    bool reprint;
    const char* bytes;
};

// The fixture already brings in the Google Test base class, so the parameter comes from
// WithParamInterface. TestWithParam would add a second copy of that base.
class DocBarcodeBlock : public SlipConventions, public ::testing::WithParamInterface<BarcodeBlockCase> {};

TEST_P(DocBarcodeBlock, WritesWhatUser68AndTheCopyAllow)
{
    setParam(QStringLiteral("USER"), 68, QString::fromLatin1(GetParam().user68));
    // The parameter must be set before this call, because the block reads it while writing.
    const QByteArray job =
        captureSlip(printer, [&](TRawPrint& p) { ss_DocBarcodeBlock(p, QStringLiteral("123"), GetParam().reprint); });
    EXPECT_EQ(hex(job), hex(QByteArray::fromHex(GetParam().bytes)));
}

// With N the block still sends the initialise command 1b40, so printer modes set earlier on the
// slip are reset either way. With Y it sets height and width, centres, sends 1d6b02 with the
// twelve digits 610000000123 and a closing zero, then returns to the left. A reprint keeps the
// settings and alignment but leaves out the 1d6b command.
INSTANTIATE_TEST_SUITE_P(
    SlipConventions, DocBarcodeBlock,
    ::testing::Values(
        BarcodeBlockCase{"N", false, "1b40"}, BarcodeBlockCase{"N", true, "1b40"},
        BarcodeBlockCase{"Y", false, "1b40 1d6850 1d7703 1b6101 1d6b02 363130303030303030313233 00 1b6100"},
        BarcodeBlockCase{"", false, "1b40 1d6850 1d7703 1b6101 1d6b02 363130303030303030313233 00 1b6100"},
        BarcodeBlockCase{"Y", true, "1b40 1d6850 1d7703 1b6101 1b6100"}));

TEST_F(SlipConventions, TheReaderSeesTheDocumentBarcode)
{
    const EscPosSlip slip = sfgt_ReadEscPos(
        captureSlip(printer, [](TRawPrint& p) { ss_DocBarcodeBlock(p, QStringLiteral("4711"), false); }));
    // The count is a fatal check because at(0) on an empty list would stop the whole test program.
    ASSERT_EQ(slip.count(QStringLiteral("barcode")), 1);
    const EscPosItem barcode = slip.commands(QStringLiteral("barcode")).at(0);
    EXPECT_EQ(barcode.symbology, QStringLiteral("EAN-13"));
    // The slip sends twelve digits; the thirteenth of an EAN-13 is a check digit, which is not
    // part of the data sent.
    EXPECT_EQ(barcode.data, QByteArray("610000004711"));
    EXPECT_EQ(slip.commandNames(), (QStringList{QStringLiteral("initialise"), QStringLiteral("barcode height"),
                                                QStringLiteral("barcode width"), QStringLiteral("centre"),
                                                QStringLiteral("barcode"), QStringLiteral("left")}));
}

struct SlipEndCase {
    const char* kind;
    int blanksBeforeCut;
};

class SlipEnd : public SlipConventions, public ::testing::WithParamInterface<SlipEndCase> {};

// The feed before the cut depends on the printer type. For A the job is five blank lines of 3
// bytes, 5 bytes of commands and one more blank line, 23 bytes in all; for the other listed types
// it is 14.
TEST_P(SlipEnd, FeedsThenCutsThenOneBlankLine)
{
    Glob().PrinterType = QString::fromLatin1(GetParam().kind);
    const QByteArray job = captureSlip(printer, [](TRawPrint& p) { ss_SlipEnd(p); });
    QByteArray expected;
    for (int i = 0; i < GetParam().blanksBeforeCut; ++i)
        expected += " \r\n";
    expected += QByteArray("\x1b\x50\x01\x1b\x6d", 5) + " \r\n";
    EXPECT_EQ(hex(job), hex(expected));
}

INSTANTIATE_TEST_SUITE_P(SlipConventions, SlipEnd,
                         ::testing::Values(SlipEndCase{"", 2}, SlipEndCase{"A", 5}, SlipEndCase{"C", 2},
                                           SlipEndCase{"D", 2}, SlipEndCase{"I", 2}));

TEST_F(SlipConventions, TheKickIsTwentyOneBytesInOneJobOfItsOwn)
{
    Glob().SessionPrinter = printer.destination();
    ASSERT_TRUE(ss_KickDraw()) << Glob().LastErrorText.toStdString();
    ASSERT_TRUE(printer.waitForJobs(1));
    // Waiting for one job does not show that no second one follows, so the count is taken from the
    // settled list.
    ASSERT_EQ(printer.settledJobs().size(), 1);
    EXPECT_EQ(printer.connectionCount(), 1);
    const QByteArray job = printer.jobs().at(0);
    EXPECT_EQ(job.size(), 21);
    // The literal sequence is checked as well as the golden file, so regenerating the golden file
    // cannot silently change the kick.
    EXPECT_EQ(hex(job), QStringLiteral("1b 70 31 1b 70 31 1b 70 30 1b 70 30 1b 70 1b 32 fa 0f 1b 70 31"));
    expectGolden(QStringLiteral("drawer-kick.bin"), job);
}

TEST_F(SlipConventions, AKickThatDoesNotReachThePrinterSaysWhy)
{
    printer.refuse();
    Glob().SessionPrinter = printer.destination();
    EXPECT_FALSE(ss_KickDraw());
    // The port is filled in from the running printer because it belongs to this test's listener.
    EXPECT_EQ(Glob().LastErrorText,
              QStringLiteral(
                  "[EPrinter.ss_KickDraw] Error transmitting kick draw command. Reason: The printer at 127.0.0.1:%1 "
                  "refused the connection.")
                  .arg(printer.port()));
    // SessionPrinter is not set again, so the second kick shows that the same destination works
    // once the printer accepts connections.
    ASSERT_TRUE(printer.resume());
    EXPECT_TRUE(ss_KickDraw());
    EXPECT_TRUE(printer.waitForJobs(1));
}

TEST_F(SlipConventions, ABlankSlipPrinterFallsBackToPos16)
{
    // Spaces alone count as no printer.
    Glob().SessionPrinter = QStringLiteral("  ");
    setParam(QStringLiteral("POS"), 16, printer.destination());
    EXPECT_EQ(ss_SlipPrinterName(), printer.destination());
    // The lookup also stores the fallback in the session, so code that reads SessionPrinter
    // directly afterwards sees the POS 16 printer.
    EXPECT_EQ(Glob().SessionPrinter, printer.destination());
    ASSERT_TRUE(ss_KickDraw()) << Glob().LastErrorText.toStdString();
    EXPECT_TRUE(printer.waitForJobs(1));

    // Card slips go to the terminal's own printer when it has one.
    EXPECT_EQ(ss_CardSlipPrinterName(), printer.destination());
    // This address is compared as a name; the test sends nothing to it.
    Glob().CardTerminal.DefaultPrinter = QStringLiteral("tcp://127.0.0.1:9100");
    EXPECT_EQ(ss_CardSlipPrinterName(), QStringLiteral("tcp://127.0.0.1:9100"));
}

TEST_F(SlipConventions, NoSlipPrinterAtAllIsAReason)
{
    // POS 16 is not set here either, so the fallback has nothing to offer and the kick fails with
    // a reason.
    Glob().SessionPrinter.clear();
    EXPECT_FALSE(ss_KickDraw());
    EXPECT_TRUE(Glob().LastErrorText.endsWith(QStringLiteral("Reason: No printer is set for this slip.")));
    EXPECT_EQ(ss_SlipNotPrinted(QStringLiteral("The printer is off.")),
              QStringLiteral("Slip not printed: The printer is off."));
}

// A slip laid out the way every slip is: initialise, a large title, lines, label and value,
// a QR code, the document barcode, the drawer kick and the slip end.
TEST_F(SlipConventions, AConventionalSlipMatchesItsGoldenBytes)
{
    // The lambda below reads these session settings as it writes, so they must be in place before
    // captureSlip runs.
    Glob().PrtBoldOn = QByteArray("\x1b\x45\x01", 3);
    Glob().PrtReverseBoldOff = QByteArray("\x1d\x42\x00\x1b\x45\x00", 6);
    // Type A takes the longer feed of five blank lines before the cut, which the golden bytes
    // include.
    Glob().PrinterType = QStringLiteral("A");
    setParam(QStringLiteral("USER"), 68, QStringLiteral("Y"));
    const QByteArray job = captureSlip(printer, [](TRawPrint& p) {
        p.WriteString(esc::kInitialise);
        p.WriteString(esc::kLargePrint);
        p.WriteString(Glob().PrtBoldOn);
        p.WriteString(QStringLiteral("        TAX INVOICE"), false);
        p.WriteString(Glob().PrtReverseBoldOff);
        p.WriteString(esc::kInitialise);
        p.WriteString(esc::kAfterTitleMode);
        p.WriteString(QStringLiteral("Caf\u00e9 Corner, 12 Main Road"), false);
        ss_BlankLine(p);
        // The value is right-aligned in 39 columns: 9 characters of label and 7 of value leave 23
        // spaces, the gap the check below looks for.
        p.WriteString(QStringLiteral("TOTAL DUE"), QStringLiteral("1250.00"), 39);
        p.PrintQRCode(QStringLiteral("610000000123"), 150, 150, QStringLiteral("Y"), 576);
        ss_DocBarcodeBlock(p, QStringLiteral("123"), false);
        // Here the kick is part of the slip's own job, unlike ss_KickDraw, which sends it as a job
        // of its own.
        ss_DrawerKick(p);
        ss_SlipEnd(p);
    });
    const EscPosSlip slip = sfgt_ReadEscPos(job);
    EXPECT_TRUE(slip.error.isEmpty()) << slip.error.toStdString();
    EXPECT_TRUE(
        slip.lines().contains(QStringLiteral("TOTAL DUE") + QString(23, QLatin1Char(' ')) + QStringLiteral("1250.00")))
        << slip.lines().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(slip.lines().contains(QStringLiteral("Caf\u00e9 Corner, 12 Main Road")));
    EXPECT_EQ(slip.count(QStringLiteral("cut")), 1);
    // The QR code reaches the printer as an image, so it adds to this count and not to the barcode
    // count.
    EXPECT_EQ(slip.count(QStringLiteral("image")), 1);
    EXPECT_EQ(slip.count(QStringLiteral("barcode")), 1);
    expectGolden(QStringLiteral("conventional-slip.bin"), job);
}

// The kick reaches every kind of destination as the same 21 bytes in one job.
TEST_F(SlipConventions, TheKickReachesAFifoASerialLineAndAPrintQueue)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("drawer"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The reading end is opened first because a non-blocking open for writing fails on a FIFO
    // without a reader, and a blocking one would wait. O_NONBLOCK lets this open return before
    // there is a writer.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Glob().SessionPrinter = fifo;
    ASSERT_TRUE(ss_KickDraw()) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(readAll(reader, 21), esc::kDrawerKick);
    ::close(reader);

    SerialPair pair;
    ASSERT_TRUE(pair.isReady());
    // O_NOCTTY keeps the device from becoming the test program's controlling terminal. It is
    // opened before the kick so that the bytes have a reader.
    const int device = ::open(QFile::encodeName(pair.deviceEnd()).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    ASSERT_GE(device, 0);
    Glob().SessionPrinter = pair.tillEnd();
    ASSERT_TRUE(ss_KickDraw()) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(readAll(device, 21), esc::kDrawerKick);
    ::close(device);

    QString queue, output;
    // The FIFO and serial checks have already run by now; without a queue just the CUPS part is
    // left out, though the test is reported as skipped.
    if (!cupsTestQueue(queue, output))
        GTEST_SKIP() << "no throwaway CUPS service: tools/test.sh starts one (tools/cups-test-server.sh)";
    // The queue may have completed jobs from earlier, so success is one more than this count and
    // not a total of one.
    const int before = cupsCompletedJobs(queue);
    Glob().SessionPrinter = queue;
    ASSERT_TRUE(ss_KickDraw()) << Glob().LastErrorText.toStdString();
    QElapsedTimer t;
    t.start();
    // CUPS finishes jobs in the background after accepting them, so the count is polled for up to
    // 15 seconds.
    while (cupsCompletedJobs(queue) < before + 1 && t.elapsed() < 15000)
        QThread::msleep(50);
    EXPECT_EQ(cupsCompletedJobs(queue), before + 1);
    QFile f(output);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The whole file has to equal the kick, so a banner, a conversion or leftover output would
    // fail here.
    EXPECT_EQ(f.readAll(), esc::kDrawerKick);
}
