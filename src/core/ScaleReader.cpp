#include "core/ScaleReader.h"

#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLocale>
#include <QSerialPort>
#include <QThread>

namespace till {

namespace {
const QString kGross = QStringLiteral("Gross");
constexpr double kMaxWeight = 20;
constexpr int kMaxWeightText = 7;

bool isYes(const QString& flag) { return flag.trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0; }

// Closes the port whichever way the reader leaves.
struct PortCloser {
    QSerialPort& port;
    ~PortCloser()
    {
        if (port.isOpen())
            port.close();
    }
};

// The bytes a reading keeps: at most the reading's length, up to the first NUL.
void appendCapped(QByteArray& reading, const QByteArray& more)
{
    if (reading.size() < kScaleReadingMax)
        reading += more.left(kScaleReadingMax - reading.size());
}

QString readingText(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
}

// Whatever the port holds now. A failing read brings nothing.
QByteArray readNow(QSerialPort& port)
{
    port.waitForReadyRead(0);
    return port.readAll();
}

// Waits the whole time while the port's input is collected; a flood stops the collecting
// at the reading's length but not the waiting.
void collectFor(QSerialPort& port, int msecs, QByteArray& reading)
{
    QDeadlineTimer deadline(msecs);
    while (!deadline.hasExpired()) {
        if (port.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            appendCapped(reading, port.readAll());
    }
    appendCapped(reading, port.readAll());
}

bool openPort(QSerialPort& port)
{
    if (!port.open(QIODevice::ReadWrite))
        return false;
    const ScaleConfig& s = Glob().ScaleSettings;
    // A port without modem lines (a USB adapter, a pseudo-terminal) refuses these; the
    // reading goes on without them.
    if (isYes(s.RaiseDTR))
        port.setDataTerminalReady(true);
    if (isYes(s.RaiseRTS))
        port.setRequestToSend(true);
    port.clearError();
    return true;
}
} // namespace

bool sfg_IsWeightChar(const QString& c)
{
    return c.size() == 1 && QStringLiteral("0123456789.").contains(c.at(0));
}

QString sfg_WeightText(const QString& reading)
{
    QString text;
    int counted = 0;
    bool afterPoint = false;
    for (QChar c : reading) {
        if (c == QLatin1Char('.'))
            afterPoint = true;
        if (afterPoint) {
            if (counted + 1 > 4)
                break;
            ++counted;
        }
        if (sfg_IsWeightChar(QString(c)))
            text += c;
    }
    return text;
}

double sfg_NumberAfterLabel(const QString& label, const QString& text)
{
    const int at = label.isEmpty() ? -1 : text.indexOf(label);
    if (at < 0)
        return 0;
    int i = at + int(label.size());
    while (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    const int start = i;
    while (i < text.size() && (text.at(i).isDigit() || text.at(i) == QLatin1Char(',') || text.at(i) == QLatin1Char('.')) &&
           text.at(i).unicode() < 128)
        ++i;
    bool ok = false;
    const double value = text.mid(start, i - start).trimmed().toDouble(&ok); // "." whatever the locale
    return ok ? value : 0;
}

double sfg_ReadScaleWeight(QSerialPort& port, QString& weightText)
{
    const ScaleConfig& s = Glob().ScaleSettings;
    PortCloser closer{port};
    if (port.isOpen())
        port.close();
    for (int reading = 0; reading < kScaleMaxReadings; ++reading) {
        weightText.clear();
        if (!openPort(port))
            return 0;
        if (s.SendRequest == QLatin1String("Y") && !s.Request.trimmed().isEmpty()) {
            port.write(s.Request.toLatin1() + "\r\n");
            port.waitForBytesWritten(200);
        }
        QByteArray bytes;
        collectFor(port, 200, bytes);
        port.close();
        const QString text = readingText(bytes);

        if (text.contains(kGross)) {
            const double gross = sfg_NumberAfterLabel(kGross, text);
            if (gross != 0)
                return gross;
        }
        weightText = sfg_WeightText(text);
        const double value = sfg_SafeStrToFloat(weightText);
        if (weightText.size() <= kMaxWeightText && value <= kMaxWeight)
            return value;
    }
    // The scale never gave a sane reading: no weight.
    weightText.clear();
    return 0;
}

double sfg_ReadScaleWeightPolled(QSerialPort& port, QString& weightText)
{
    weightText.clear();
    PortCloser closer{port};
    if (port.isOpen())
        port.close();
    QThread::msleep(200);
    if (!openPort(port))
        return 0;

    readNow(port); // stale input
    port.clear(QSerialPort::Input);
    for (int i = 0; i < 3; ++i) {
        port.write("W\r");
        port.waitForBytesWritten(50);
        QThread::msleep(50);
    }

    QByteArray bytes;
    collectFor(port, 1000, bytes);
    QElapsedTimer window;
    window.start();
    while (window.elapsed() < 1500) {
        QCoreApplication::processEvents();
        const QByteArray got = readNow(port);
        appendCapped(bytes, got);
        if (!bytes.isEmpty() && got.isEmpty()) {
            QThread::msleep(100);
            appendCapped(bytes, readNow(port));
            break;
        }
        QThread::msleep(50);
    }
    port.close();

    const QString text = readingText(bytes);
    if (text.isEmpty())
        return 0;
    if (text.contains(kGross)) {
        const double gross = sfg_NumberAfterLabel(kGross, text);
        if (gross != 0) {
            weightText = QString::number(gross, 'g', QLocale::FloatingPointShortest);
            return gross;
        }
    }
    const QString digits = sfg_WeightText(text);
    const double value = sfg_SafeStrToFloat(digits);
    if (digits.size() <= kMaxWeightText && value > 0 && value <= kMaxWeight) {
        weightText = digits;
        return value;
    }
    return 0;
}

} // namespace till
