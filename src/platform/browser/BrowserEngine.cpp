/*
 * Works out the web engine's start flags and whether the engine can run. brw_PrepareEngine
 * combines the effective user, the graphics devices and the flags already in the environment, and
 * writes the result back for the engine to read when it starts. brw_EngineAvailable only looks at
 * the application's attribute and the helper program; it starts nothing.
 */
#include "platform/browser/BrowserEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>

#include <unistd.h>

namespace till::browser {

namespace {
bool gpuPresent()
{
    if (qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("offscreen")))
        return false;
    // Render nodes are device files, which QDir lists only with the System filter; without it the
    // list would be empty on every machine.
    return !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
}

QString helperProgram()
{
    const QString given = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!given.isEmpty())
        return given;
    return QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
}
} // namespace

QByteArray brw_EngineFlags(bool runAsRoot, bool gpu, const QByteArray& given)
{
    QByteArray flags = given.trimmed();
    const auto add = [&flags](const QByteArray& flag) {
        // Whole flags are compared, so "--disable-gpu-compositing" does not count as
        // "--disable-gpu". Given "--no-sandbox", a root run without a GPU yields "--no-sandbox
        // --disable-gpu".
        if (flags.split(' ').contains(flag))
            return;
        if (!flags.isEmpty())
            flags += ' ';
        flags += flag;
    };
    if (runAsRoot)
        add("--no-sandbox");
    if (!gpu)
        add("--disable-gpu");
    return flags;
}

void brw_PrepareEngine()
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            brw_EngineFlags(geteuid() == 0, gpuPresent(), qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
}

bool brw_EngineAvailable(QString& reason)
{
    if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)) {
        reason = kEngineNotPrepared;
        return false;
    }
    const QFileInfo helper(helperProgram());
    if (!helper.isFile() || !helper.isExecutable()) {
        reason = kEngineProcessMissing.arg(helper.filePath());
        return false;
    }
    reason.clear();
    return true;
}

} // namespace till::browser
