#pragma once
#include <QString>

namespace till {

// Who and what this till machine is: the identity stamped on the rows it writes.

// The machine's host name, cut to at most 20 characters.
QString sm_GetComputerName();
// Eight upper-case hexadecimal digits that stay the same for this installation; empty when
// the machine has no identity file. An empty file name means the system's machine-id.
QString sm_GetVolumeSerial(const QString& idFile = QString());
// The program's version as "major.minor.release", minor zero-padded to two digits
// ("3.07.12"); "0.0.0" after the system error "900001" when the build's version is unreadable.
QString sm_Version();
// The same from a version text "major.minor.release[.build]"; empty when it is malformed.
QString sm_FormatVersion(const QString& version);

} // namespace till
