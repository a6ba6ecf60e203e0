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

bool sfg_IsWeightChar(const QString& c) { return c.size() == 1 && QStringLiteral("0123456789.").contains(c.at(0)); }

namespace {
bool isAsciiDigit(QChar c) { return c.unicode() < 128 && c.isDigit(); }

// A comma between two digits is the scale's decimal point; elsewhere it separates fields.
bool isDecimalComma(const QString& text, qsizetype i)
{
    return text.at(i) == QLatin1Char(',') && i > 0 && i + 1 < text.size() && isAsciiDigit(text.at(i - 1)) &&
           isAsciiDigit(text.at(i + 1));
}

// How a reading's number came out.
enum class Reading { None, Weight, Negative, Refused };

// The number after the label: a leading minus sign is kept; one decimal separator, point or
// comma; a run with more than one separator is not a number.
Reading labelledNumber(const QString& label, const QString& text, double& value)
{
    value = 0;
    const qsizetype at = label.isEmpty() ? -1 : text.indexOf(label);
    if (at < 0)
        return Reading::None;
    qsizetype i = at + label.size();
    auto skipBlanks = [&] {
        while (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
            ++i;
    };
    skipBlanks();
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
        skipBlanks();
    }
    const qsizetype start = i;
    while (i < text.size() &&
           (isAsciiDigit(text.at(i)) || text.at(i) == QLatin1Char(',') || text.at(i) == QLatin1Char('.')))
        ++i;
    QString run = text.mid(start, i - start);
    if (run.isEmpty())
        return Reading::None;
    if (run.count(QLatin1Char(',')) + run.count(QLatin1Char('.')) > 1)
        return Reading::Refused;
    run.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    value = run.toDouble(&ok); // "." whatever the locale
    if (!ok) {
        value = 0;
        return Reading::Refused;
    }
    if (negative && value != 0) {
        value = -value;
        return Reading::Negative;
    }
    return Reading::Weight;
}

// A minus sign just before the reading's first digit (blanks between allowed): the scale
// is below zero, which is no weight.
bool readsNegative(const QString& text)
{
    qsizetype first = 0;
    while (first < text.size() && !isAsciiDigit(text.at(first)) && text.at(first) != QLatin1Char('.'))
        ++first;
    qsizetype i = first - 1;
    while (i >= 0 && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        --i;
    return i >= 0 && first < text.size() && text.at(i) == QLatin1Char('-');
}

// The digits' weight: Weight with the value, Negative, or Refused when the digits are not
// one number (two decimal points).
Reading digitsWeight(const QString& text, QString& digits, double& value)
{
    digits = sfg_WeightText(text);
    value = 0;
    if (readsNegative(text))
        return Reading::Negative;
    if (digits.count(QLatin1Char('.')) > 1)
        return Reading::Refused;
    value = sfg_SafeStrToFloat(digits);
    return Reading::Weight;
}
} // namespace

QString sfg_WeightText(const QString& reading)
{
    QString text;
    int counted = 0;
    bool afterPoint = false;
    for (qsizetype i = 0; i < reading.size(); ++i) {
        QChar c = reading.at(i);
        // Taken as the decimal point, never dropped: "1,5" is 1.5, not 15.
        if (isDecimalComma(reading, i))
            c = QLatin1Char('.');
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
    double value = 0;
    labelledNumber(label, text, value);
    return value;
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

        // A labelled weight is taken as the scale sent it; one below zero is no weight, and
        // one that is not a number is read again, never merged into digits.
        double gross = 0;
        const Reading labelled = labelledNumber(kGross, text, gross);
        if (labelled == Reading::Negative)
            return 0;
        if (labelled == Reading::Weight && gross != 0)
            return gross;
        if (labelled == Reading::Refused)
            continue;
        double value = 0;
        const Reading digits = digitsWeight(text, weightText, value);
        if (digits == Reading::Negative) {
            weightText.clear();
            return 0;
        }
        if (digits == Reading::Weight && weightText.size() <= kMaxWeightText && value <= kMaxWeight)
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
    double gross = 0;
    const Reading labelled = labelledNumber(kGross, text, gross);
    if (labelled == Reading::Negative || labelled == Reading::Refused)
        return 0;
    if (labelled == Reading::Weight && gross != 0) {
        weightText = QString::number(gross, 'g', QLocale::FloatingPointShortest);
        return gross;
    }
    QString digits;
    double value = 0;
    if (digitsWeight(text, digits, value) == Reading::Weight && digits.size() <= kMaxWeightText && value > 0 &&
        value <= kMaxWeight) {
        weightText = digits;
        return value;
    }
    return 0;
}

} // namespace till
