#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace till {

// Customer pole display: two lines of 20 columns on a serial port, opened, written and closed
// on every call.

// Shows the two lines; never raises and never reports a failure (only the port question).
void sld_PoleDisplay(const QString& line1, const QString& line2);
// One open-configure-write-close cycle on the named port ("COM3" or a device path).
bool sld_PoleWrite(const QString& portName, const QString& line1, const QString& line2);
// The serial ports of the machine: "COMn" for the PC's own ports (ttyS<n-1>), the device path
// for the others (USB adapters).
void sld_ListSerialPorts(QStringList& ports);
// "3" gives 3, "COM12" gives 12, anything else -1.
int sld_PortNumber(const QString& portName);
// The bytes of one write: ESC "@", line 1 centred, CR LF, line 2 centred.
QByteArray sld_PoleBytes(const QString& line1, const QString& line2);
// The device a port name opens: "COMn" is /dev/ttyS<n-1>; a path is used as it stands.
QString sld_PortDevice(const QString& portName);

// Where the ports come from; tests replace it with their pseudo-terminals.
struct SerialPortEnvironment {
    std::function<QStringList()> list;
    std::function<QString(const QString&)> device;
};
void sld_SetSerialPortEnvironment(SerialPortEnvironment environment);

} // namespace till
