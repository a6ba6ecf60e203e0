// Polls the scale file, as a scale's software would, and says how many reads were neither the
// whole old nor the whole new file. Arguments: file, old, new, reads. It says "enough" once it
// has read that often and goes on until its input closes, so the test runs the writes and
// the reads side by side for as long as it takes, never for a set time.
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include <poll.h>
#include <unistd.h>

static QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Whether the test has closed this program's input.
static bool inputClosed()
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    char c;
    return ::read(STDIN_FILENO, &c, 1) <= 0;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QByteArray a = readAll(QString::fromLocal8Bit(argv[2])), b = readAll(QString::fromLocal8Bit(argv[3]));
    const long enough = QByteArray(argv[4]).toLong();
    long reads = 0, torn = 0, sawNew = 0;
    std::printf("ready\n");
    std::fflush(stdout);
    while (!inputClosed()) {
        const QByteArray now = readAll(path);
        ++reads;
        if (now == b)
            ++sawNew;
        else if (now != a)
            ++torn;
        if (reads == enough) {
            std::printf("enough\n");
            std::fflush(stdout);
        }
    }
    std::printf("%ld %ld %ld\n", reads, torn, sawNew);
    return 0;
}
