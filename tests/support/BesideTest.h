#pragma once
// The build names its helper programs and golden folders relative to the test program's own
// folder, so a compile is the same in every clone of the tree and the compile cache serves it.
#include <QDir>
#include <QFileInfo>
#include <QString>

namespace till::test {

inline QString sfgt_BesideTest(const QString& relative)
{
    const QFileInfo self(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    return QDir::cleanPath(self.absolutePath() + QLatin1Char('/') + relative);
}

} // namespace till::test
