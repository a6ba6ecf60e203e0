// Polls the scale file for a while, as a scale's software would, and says how many reads were
// neither the whole old nor the whole new file. Arguments: file, old, new, milliseconds.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

static QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QByteArray a = readAll(QString::fromLocal8Bit(argv[2])), b = readAll(QString::fromLocal8Bit(argv[3]));
    const int ms = QByteArray(argv[4]).toInt();
    long reads = 0, torn = 0, sawNew = 0;
    std::printf("ready\n");
    std::fflush(stdout);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        const QByteArray now = readAll(path);
        ++reads;
        if (now == b)
            ++sawNew;
        else if (now != a)
            ++torn;
    }
    std::printf("%ld %ld %ld\n", reads, torn, sawNew);
    return 0;
}
