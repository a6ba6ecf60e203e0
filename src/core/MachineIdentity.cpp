/*
 * Supplies the host name, a short machine id and the program version as strings. The id comes from
 * the first candidate file with acceptable content, and is empty if none has any. The version is
 * normalised from a build-time macro; failure there shows an error but still returns a well-formed
 * value.
 */
#include "core/MachineIdentity.h"

#include "core/SysDialogs.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>

namespace till {

namespace {
const QString kUnit = QStringLiteral("SysMachine");
constexpr int kIdentityWidth = 20;

// systemd writes the id at installation; older systems keep it under dbus.
const char* const kMachineIdFiles[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
} // namespace

QString sm_GetComputerName() { return QSysInfo::machineHostName().left(kIdentityWidth); }

QString sm_GetVolumeSerial(const QString& idFile)
{
    // There is no volume serial on this platform; the machine id is its stable stand-in:
    // its first 32 bits, as the volume serial was 32 bits.
    QStringList candidates;
    // A given file replaces the standard paths, so there is no fallback to them if it fails.
    if (!idFile.isEmpty())
        candidates << idFile;
    else
        for (const char* f : kMachineIdFiles)
            candidates << QString::fromLatin1(f);
    // Requiring eight digits guarantees that the cut to eight below yields a full-length id.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{8,}$"));
    for (const QString& path : candidates) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString id = QString::fromLatin1(file.readLine(256)).trimmed();
        if (hex.match(id).hasMatch())
            return id.left(8).toUpper().left(kIdentityWidth);
    }
    return {};
}

QString sm_FormatVersion(const QString& version)
{
    const QStringList parts = version.trimmed().split(QLatin1Char('.'));
    if (parts.size() < 3)
        return {};
    int numbers[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[i] = parts.at(i).toInt(&ok);
        if (!ok || numbers[i] < 0)
            return {};
    }
    return QStringLiteral("%1.%2.%3").arg(numbers[0]).arg(numbers[1], 2, 10, QLatin1Char('0')).arg(numbers[2]);
}

QString sm_Version()
{
#ifdef TILL_VERSION
    const QString version = sm_FormatVersion(QStringLiteral(TILL_VERSION));
#else
    const QString version;
#endif
    if (!version.isEmpty())
        return version;
    // Reached when the macro is undefined or its text is malformed.
    sfg_ShowSystemError(QStringLiteral("900001"), QStringLiteral("Get Program Version FAILED"), kUnit,
                        QStringLiteral("sm_Version"));
    return QStringLiteral("0.0.0");
}

} // namespace till
