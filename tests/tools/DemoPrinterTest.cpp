// The demo's receipt printer over a real socket: what the till prints lands as numbered
// readable files with the job's pictures beside them.
#include "demo-printer/DemoPrinter.h"

#include "print/SysRawPrint.h"
#include "print/SysSlip.h"
#include "support/TillTestEnv.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace till;
using namespace till::demoprinter;
using namespace till::test;

namespace {

// The printer on a thread of its own, as it runs beside the till: a till blocked in a send
// still sees it read and close.
class PrinterThread {
public:
    // The thread has to run before the blocking call below, which would otherwise wait forever for
    // an event loop. Once the constructor returns, the outcome of listening is known, so a test
    // can check listening() and use the port straight away.
    explicit PrinterThread(const QString& folder)
    {
        m_thread.start();
        // It has no parent, because moveToThread refuses an object that has one. The finished
        // connection below takes over its deletion.
        m_printer = new DemoPrinter(folder);
        m_printer->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_printer, &QObject::deleteLater);
        // The direct connection runs the lambda in the thread that emits the signal, while the
        // test waits in its own, hence the mutex. It is made before listening starts, so no job
        // can be missed.
        QObject::connect(
            m_printer, &DemoPrinter::jobWritten, m_printer,
            [this](const QString& path, const QString& error) {
                std::lock_guard lock(m_mutex);
                m_results.push_back({path, error});
                m_changed.notify_all();
            },
            Qt::DirectConnection);
        // Listening has to happen in the printer's thread, so that its sockets belong to the event
        // loop that serves them. The constructor blocks meanwhile, which makes it fine to write
        // the members without a lock. The port asked for is 0, so the one really in use is read
        // back for destination().
        QMetaObject::invokeMethod(
            m_printer,
            [this] {
                m_listening = m_printer->listen(0, m_error);
                m_port = m_printer->port();
            },
            Qt::BlockingQueuedConnection);
    }
    ~PrinterThread()
    {
        // The lambdas hold this object, so the thread must have ended before the mutex and the
        // results are destroyed. Without the wait a late job could write into members already
        // gone.
        m_thread.quit();
        m_thread.wait();
    }
    bool listening() const { return m_listening; }
    const QString& error() const { return m_error; }
    quint16 port() const { return m_port; }
    QString destination() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port()); }

    // The written jobs once `count` have come (or after a generous bound).
    QList<QPair<QString, QString>> waitForJobs(int count)
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers jobs that came before the wait and wake-ups without a new job. When
        // the time runs out, the shorter list is returned without an error, so callers check the
        // size themselves.
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_results.size() >= count; });
        return m_results;
    }

private:
    QThread m_thread;
    DemoPrinter* m_printer = nullptr;
    bool m_listening = false;
    quint16 m_port = 0;
    QString m_error;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Each pair is the path of the text file and the error, which is empty when the job was
    // written. Guarded by m_mutex.
    QList<QPair<QString, QString>> m_results;
};

// A file that can't be opened gives a text naming its path, so the caller's comparison fails with
// the reason in its message.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("(no file %1)").arg(path);
}

// The output is returned untrimmed and compared whole with the link, so even a trailing newline
// would count as a difference. A program that fails to start gives the same text as one that runs
// too long.
QString zbarDecode(const QString& png)
{
    const QString program = QStringLiteral(TILL_ZBARIMG);
    QProcess zbar;
    zbar.start(program, {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"), png});
    if (!zbar.waitForFinished(20000))
        return QStringLiteral("(zbarimg did not finish)");
    return QString::fromUtf8(zbar.readAllStandardOutput());
}

// A plain socket to the printer, for what the till's printer code does not do on its own.
int connectTo(quint16 port)
{
    // The caller owns the descriptor returned and closes it; on a failed connect it is closed here
    // and -1 comes back.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class DemoPrinterTest : public TillTest {
protected:
    // The folder outlives the printer: a PrinterThread is local to the test body and is stopped
    // before the fixture's members are destroyed.
    QTemporaryDir dir;
    // The fixture does not create this subfolder. Just the numbering test makes it beforehand; the
    // others hand the printer a path that does not exist yet.
    QString printed() const { return dir.filePath(QStringLiteral("printed")); }
    QStringList files() const { return QDir(printed()).entryList(QDir::Files, QDir::Name); }
};

TEST_F(DemoPrinterTest, ATillJobWithTextARasterAndAQrCodeLandsAsOneNumberedFileWithItsPictures)
{
    if (QStringLiteral(TILL_ZBARIMG).isEmpty())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    PrinterThread printer(printed());
    ASSERT_TRUE(printer.listening()) << printer.error().toStdString();

    // A logo: its left half black. The till hands pictures over as negatives (a white pixel
    // prints as a dot), so on paper its right half is black.
    QImage logo(32, 8, QImage::Format_RGB32);
    logo.fill(Qt::white);
    // The painter is a temporary, so painting has ended by the end of this statement and the image
    // is free to be read.
    QPainter(&logo).fillRect(0, 0, 16, 8, Qt::black);
    const QString receiptLink = QStringLiteral("https://receipts.example/01/0112?total=57.98");

    TRawPrint p;
    p.zDeviceName = printer.destination();
    ASSERT_TRUE(p.OpenDevice()) << p.lastError().toStdString();
    // Initialise and centre. Neither leaves a mark in the expected text.
    p.WriteString(QByteArray("\x1b\x40\x1b\x61\x01", 5));
    p.WriteString(QStringLiteral("BREVANT DEMO STORES"), false);
    ASSERT_TRUE(p.PrintPicture(logo, 32, 8, QStringLiteral("N"), 384));
    // Padded to 20 columns: 6 for the label, 9 spaces and 5 for the amount.
    p.WriteString(QStringLiteral("Total:"), QStringLiteral("57.98"), 20);
    ASSERT_TRUE(p.PrintQRCode(receiptLink, 200, 200, QStringLiteral("N"), 384));
    // The length is given because the drawer command holds a zero byte, at which a plain C string
    // would end after two bytes.
    p.WriteString(QByteArray("\x1b\x70\x00\x19\xfa", 5));
    p.WriteString(QByteArray("\x1d\x56\x01", 3));
    ASSERT_TRUE(p.CloseDevice()) << p.lastError().toStdString();

    const auto jobs = printer.waitForJobs(1);
    ASSERT_EQ(jobs.size(), 1);
    ASSERT_TRUE(jobs[0].second.isEmpty()) << jobs[0].second.toStdString();
    EXPECT_EQ(jobs[0].first, QDir(printed()).filePath(QStringLiteral("0001.txt")));
    EXPECT_EQ(files(),
              (QStringList{QStringLiteral("0001-1.png"), QStringLiteral("0001-2.png"), QStringLiteral("0001.txt")}));

    const QImage first(QDir(printed()).filePath(QStringLiteral("0001-1.png")));
    ASSERT_EQ(first.size(), logo.size());
    // Compares each dot with the inverse of the source: at x = 0 the logo is black, so the paper
    // must be light, and at x = 16 it is white, so the paper must be dark.
    for (int y = 0; y < logo.height(); ++y)
        for (int x = 0; x < logo.width(); ++x)
            ASSERT_EQ(qGray(first.pixel(x, y)) < 128, qGray(logo.pixel(x, y)) >= 128) << "at " << x << "," << y;
    const QString qrPath = QDir(printed()).filePath(QStringLiteral("0001-2.png"));
    const QImage qr(qrPath);
    ASSERT_FALSE(qr.isNull());
    EXPECT_EQ(zbarDecode(qrPath), receiptLink);

    // The size of the QR picture is taken from the file itself, as the printing code settles it;
    // the logo's 32x8 is fixed.
    EXPECT_EQ(readText(jobs[0].first), QStringLiteral("BREVANT DEMO STORES\n"
                                                      "[picture 32x8: 0001-1.png]\n"
                                                      "Total:         57.98\n"
                                                      "[picture %1x%2: 0001-2.png]\n"
                                                      "[cash drawer opened]\n"
                                                      "[cut]\n")
                                           .arg(qr.width())
                                           .arg(qr.height()));
}

TEST_F(DemoPrinterTest, EachJobIsItsOwnFileNumberedOnFromWhatTheFolderHolds)
{
    // An earlier run of the demo printed up to job 7; other files do not count.
    ASSERT_TRUE(QDir().mkpath(printed()));
    // The next number must be 8: 0012-1.png is higher but is a picture, and notes.txt has no
    // number.
    for (const char* name : {"0007.txt", "0012-1.png", "notes.txt"}) {
        QFile f(QDir(printed()).filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    PrinterThread printer(printed());
    ASSERT_TRUE(printer.listening()) << printer.error().toStdString();

    for (const QString& text : {QStringLiteral("first slip"), QStringLiteral("second slip")}) {
        TRawPrint p;
        p.zDeviceName = printer.destination();
        ASSERT_TRUE(p.OpenDevice()) << p.lastError().toStdString();
        p.WriteString(text, false);
        ASSERT_TRUE(p.CloseDevice()) << p.lastError().toStdString();
        // Waiting for each slip before sending the next fixes which one gets 0008 and which 0009.
        printer.waitForJobs(text == QLatin1String("first slip") ? 1 : 2);
    }
    const auto jobs = printer.waitForJobs(2);
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(readText(QDir(printed()).filePath(QStringLiteral("0008.txt"))), QStringLiteral("first slip\n"));
    EXPECT_EQ(readText(QDir(printed()).filePath(QStringLiteral("0009.txt"))), QStringLiteral("second slip\n"));
}

TEST_F(DemoPrinterTest, AConnectionThatSendsNothingIsNoJob)
{
    PrinterThread printer(printed());
    ASSERT_TRUE(printer.listening()) << printer.error().toStdString();
    {
        // The till opens the printer for a slip it then has nothing for.
        TRawPrint p;
        p.zDeviceName = printer.destination();
        ASSERT_TRUE(p.OpenDevice()) << p.lastError().toStdString();
        ASSERT_TRUE(p.CloseDevice());
    }
    TRawPrint p;
    p.zDeviceName = printer.destination();
    ASSERT_TRUE(p.OpenDevice()) << p.lastError().toStdString();
    p.WriteString(QStringLiteral("the real slip"), false);
    ASSERT_TRUE(p.CloseDevice()) << p.lastError().toStdString();
    // Had the empty connection counted as a job, it would have come first and the real slip would
    // not be 0001.
    ASSERT_EQ(printer.waitForJobs(1).size(), 1);
    EXPECT_EQ(files(), QStringList{QStringLiteral("0001.txt")});
    EXPECT_EQ(readText(QDir(printed()).filePath(QStringLiteral("0001.txt"))), QStringLiteral("the real slip\n"));
}

TEST_F(DemoPrinterTest, ThePrinterClosesItsSideOnceTheJobIsIn)
{
    PrinterThread printer(printed());
    ASSERT_TRUE(printer.listening()) << printer.error().toStdString();
    const int fd = connectTo(printer.port());
    ASSERT_GE(fd, 0);
    // 13 bytes: 6 of text, 2 of line end and 5 of drawer command, whose zero byte makes the
    // explicit length necessary.
    const QByteArray job("kicked\r\n\x1b\x70\x00\x19\xfa", 13);
    // With MSG_NOSIGNAL a connection already closed gives an error here, not a SIGPIPE that ends
    // the whole test program.
    ASSERT_EQ(::send(fd, job.constData(), size_t(job.size()), MSG_NOSIGNAL), job.size());
    ::shutdown(fd, SHUT_WR);
    // The end of the job as a raw network printer gives it: the other side closes.
    pollfd pf{fd, POLLIN, 0};
    // Only the sending half was shut down, so this side can still read. A close by the printer
    // makes the socket readable, and recv then returns 0; a stray byte would give 1 and a reset
    // -1.
    ASSERT_EQ(::poll(&pf, 1, 20000), 1);
    char c = 0;
    EXPECT_EQ(::recv(fd, &c, 1, 0), 0);
    ::close(fd);
    const auto jobs = printer.waitForJobs(1);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(readText(jobs[0].first), QStringLiteral("kicked\n[cash drawer opened]\n"));
}

// What each command shows as in the text, beside the text around it.
struct NoteCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    QByteArray bytes;
    // What is expected after the "before" line that the test puts in front.
    const char* text;
};

class JobNotes : public ::testing::TestWithParam<NoteCase> {};

TEST_P(JobNotes, ShowWhatThePaperOrTheTillShows)
{
    const QByteArray job = QByteArray("before\r\n") + GetParam().bytes;
    // Calls the translation directly, without a socket or folder; the lambda just supplies names,
    // p1.png for the first picture.
    EXPECT_EQ(dp_JobText(job, [](int n) { return QStringLiteral("p%1.png").arg(n); }),
              QStringLiteral("before\n") + QString::fromUtf8(GetParam().text));
}

// Lengths are explicit because of the zero bytes. Some literals are split so that a hex escape
// does not swallow the digits or the B that follow it. RasterOf8By2 is one byte (8 dots) wide and
// 2 rows high, so 2 data bytes complete it. CutShort announces 16 bytes by 16 rows, 256 in all,
// and brings one. Its offset counts from the start of the job: 8 bytes of "before" and line end
// plus 8 of raster header make 16.
INSTANTIATE_TEST_SUITE_P(
    DemoPrinter, JobNotes,
    ::testing::Values(NoteCase{"FullCut", QByteArray("\x1d\x56\x00", 3), "[cut]\n"},
                      NoteCase{"PartialCut", QByteArray("\x1b\x6d", 2), "[cut]\n"},
                      NoteCase{"DrawerKick", QByteArray("\x1b\x70\x00\x19\xfa", 5), "[cash drawer opened]\n"},
                      NoteCase{"TheTillsDrawerKick", esc::kDrawerKick, "[cash drawer opened]\n"},
                      NoteCase{"TheTillsShortKickAtTheEnd", QByteArray("after\r\n") + esc::kShortKick,
                               "after\n[cash drawer opened]\n"},
                      NoteCase{"KicksBetweenText", QByteArray("a\r\n") + esc::kShortKick + "b\r\n" + esc::kDrawerKick,
                               "a\n[cash drawer opened]\nb\n[cash drawer opened]\n"},
                      NoteCase{"Ean13",
                               QByteArray("\x1d\x6b\x02"
                                          "6001234000011\x00",
                                          17),
                               "[barcode EAN-13: 6001234000011]\n"},
                      NoteCase{"Code128", QByteArray("\x1d\x6b\x49\x05{B012", 9), "[barcode CODE128: {B012]\n"},
                      NoteCase{"RasterOf8By2", QByteArray("\x1d\x76\x30\x00\x01\x00\x02\x00\xff\x00", 10),
                               "[picture 8x2: p1.png]\n"},
                      NoteCase{"ModesOnlyShapeTheText",
                               QByteArray("\x1b\x45\x01\x1b\x61\x01"
                                          "BOLD\r\n\x1b\x45\x00",
                                          15),
                               "BOLD\n"},
                      NoteCase{"CutShort", QByteArray("\x1d\x76\x30\x00\x10\x00\x10\x00\xff", 9),
                               "[the job ends inside a command: command at byte 16 is cut short]\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
