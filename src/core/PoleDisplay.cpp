/*
 * Shows two lines of text on the customer's pole display over a serial port. sld_PoleDisplay
 * chooses the port, and sld_PoleWrite opens, configures, writes and closes it anew for each
 * message. Ports go by COM names until sld_PortDevice turns them into device paths just before
 * opening. A port found by searching is remembered for later calls, either as a number in
 * PoleDisplayMode or, when it has none, in chosenDevicePort.
 */
#include "core/PoleDisplay.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"

#include <QRegularExpression>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QStringEncoder>
#include <QThread>

namespace till {

namespace {
// Optional replacements for the port lookup and the port list. While a member is empty, the real
// system is used.
SerialPortEnvironment& environment()
{
    static SerialPortEnvironment env;
    return env;
}

// The pole's port chosen this run when it has no COM number (a USB adapter).
QString& chosenDevicePort()
{
    static QString port;
    return port;
}

QString centred(const QString& line)
{
    // Centres on 20 columns. Example: "Total" has 5 characters, so 15 / 2 gives 7 leading spaces.
    // A line longer than 20 is sent uncut.
    const int pad = (20 - int(line.size())) / 2; // truncates toward zero: long lines get none
    return pad > 0 ? QString(pad, QLatin1Char(' ')) + line : line;
}

bool toInt(const QString& text, int& value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}
} // namespace

void sld_SetSerialPortEnvironment(SerialPortEnvironment env)
{
    environment() = std::move(env);
    // A port remembered under the old environment may not exist in the new one.
    chosenDevicePort().clear();
}

QByteArray sld_PoleBytes(const QString& line1, const QString& line2)
{
    // The pole speaks the Windows ANSI code page.
    QStringEncoder encoder("windows-1252");
    // Windows-1252 may not be available in every Qt build; Latin-1 agrees with it on the accented
    // letters.
    if (!encoder.isValid())
        encoder = QStringEncoder(QStringEncoder::Latin1);
    QByteArray bytes("\x1b\x40", 2);
    bytes += encoder.encode(centred(line1) + QStringLiteral("\r\n") + centred(line2));
    return bytes;
}

// Takes a bare number or one after any three characters: "3" and "COM3" give 3. "/dev/ttyUSB0"
// gives -1, which sld_PoleDisplay reads as having no COM number.
int sld_PortNumber(const QString& portName)
{
    bool ok = false;
    int n = portName.toInt(&ok);
    if (ok)
        return n;
    n = portName.mid(3).toInt(&ok);
    return ok ? n : -1;
}

QString sld_PortDevice(const QString& portName)
{
    if (environment().device)
        return environment().device(portName);
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(portName);
    // COM numbers start at 1 and ttyS numbers at 0, so COM1 is /dev/ttyS0. sld_ListSerialPorts
    // does the reverse; change both together. Other names pass through as they are.
    if (m.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
    return portName;
}

// Appends to the list without clearing it, so the caller passes an empty one.
void sld_ListSerialPorts(QStringList& ports)
{
    if (environment().list) {
        ports << environment().list();
        return;
    }
    static const QRegularExpression own(QStringLiteral("^ttyS(\\d+)$"));
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const auto m = own.match(info.portName());
        ports << (m.hasMatch() ? QStringLiteral("COM%1").arg(m.captured(1).toInt() + 1) : info.systemLocation());
    }
}

bool sld_PoleWrite(const QString& portName, const QString& line1, const QString& line2)
{
    const SerialLineSettings& s = Glob().PoleSettings;
    QSerialPort port;
    port.setPortName(sld_PortDevice(portName));
    if (!port.open(QIODevice::ReadWrite))
        return false;

    int baud = 0, bits = 0;
    // The settings are texts. One that is not a number ends the attempt before anything is sent.
    if (!toInt(s.BaudRate, baud) || !toInt(s.DataBits, bits)) {
        port.close();
        return false;
    }
    bool ok = port.setBaudRate(baud) && port.setDataBits(QSerialPort::DataBits(bits));
    // A parity or stop-bit text that matches no name is not an error: that setting keeps
    // QSerialPort's own value.
    const QString parity = s.Parity.trimmed();
    if (parity.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0)
        ok = ok && port.setParity(QSerialPort::NoParity);
    else if (parity.compare(QLatin1String("Odd"), Qt::CaseInsensitive) == 0)
        ok = ok && port.setParity(QSerialPort::OddParity);
    else if (parity.compare(QLatin1String("Even"), Qt::CaseInsensitive) == 0)
        ok = ok && port.setParity(QSerialPort::EvenParity);
    else if (parity.compare(QLatin1String("Mark"), Qt::CaseInsensitive) == 0)
        ok = ok && port.setParity(QSerialPort::MarkParity);
    else if (parity.compare(QLatin1String("Space"), Qt::CaseInsensitive) == 0)
        ok = ok && port.setParity(QSerialPort::SpaceParity);
    const QString stop = s.StopBits.trimmed().toUpper();
    if (stop == QLatin1String("ONESTOPBIT"))
        ok = ok && port.setStopBits(QSerialPort::OneStop);
    else if (stop == QLatin1String("ONE5STOPBITS"))
        ok = ok && port.setStopBits(QSerialPort::OneAndHalfStop);
    else if (stop == QLatin1String("TWOSTOPBITS"))
        ok = ok && port.setStopBits(QSerialPort::TwoStop);
    if (!ok) {
        port.close();
        return false;
    }

    const QByteArray bytes = sld_PoleBytes(line1, line2);
    // Success needs all bytes accepted and the wait to end within a second. The pause that follows
    // holds up the calling thread for another 100 ms before the port is closed.
    const bool written = port.write(bytes) == bytes.size() && port.waitForBytesWritten(1000);
    QThread::msleep(100);
    port.close();
    return written;
}

void sld_PoleDisplay(const QString& line1, const QString& line2)
{
    SysGlobals& g = Glob();
    if (g.PoleDisplayMode.compare(QLatin1String("N"), Qt::CaseInsensitive) == 0)
        return;

    // A configured port comes first, then the device remembered in this run; only when both are
    // blank are the ports searched.
    QString port = g.PoleSettings.Port;
    if (port.trimmed().isEmpty())
        port = chosenDevicePort();
    if (port.trimmed().isEmpty()) {
        QStringList ports;
        sld_ListSerialPorts(ports);
        // The mode doubles as the port number: "3" looks for "COM3". If that port is listed it is
        // used without asking.
        const QString preferred = QStringLiteral("COM") + g.PoleDisplayMode;
        if (ports.contains(preferred)) {
            port = preferred;
        } else {
            if (ports.contains(QStringLiteral("COM3")))
                port = QStringLiteral("COM3");
            else if (ports.contains(QStringLiteral("COM4")))
                port = QStringLiteral("COM4");
            else if (!ports.isEmpty())
                port = ports.first();
            else
                return;
            if (!sfg_AskYesNo(QStringLiteral("Confirm COM Port"),
                              QStringLiteral("Preferred port not found. Use ") + port + QStringLiteral(" instead?"))) {
                // A refusal switches the pole off, so the next sale does not ask again.
                g.PoleDisplayMode = QStringLiteral("N");
                return;
            }
        }
        // Only a port that worked is remembered. After COM4 was accepted the mode is "4", so the
        // next call finds it as the preferred port and asks nothing; after a failed write the next
        // call searches again.
        if (sld_PoleWrite(port, line1, line2)) {
            const int number = sld_PortNumber(port);
            if (number >= 0)
                g.PoleDisplayMode = QString::number(number);
            else
                chosenDevicePort() = port; // no COM number to remember it by
        }
        return;
    }
    // With a known port a failed write is ignored, so a pole that is unplugged does not interrupt
    // the sale.
    sld_PoleWrite(port, line1, line2);
}

} // namespace till
