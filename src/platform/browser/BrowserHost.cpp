/*
 * Finds the browser module, loads it and makes hosts through the function it exports.
 * brw_CreateHost asks loadFactory, which tries the paths of brw_ModulePaths in order and keeps the
 * first factory it can resolve.
 */
#include "platform/browser/BrowserHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace till::browser {

QStringList brw_ModulePaths()
{
    QStringList paths;
    const QString given = qEnvironmentVariable("TILL_BROWSER_MODULE");
    if (!given.isEmpty())
        paths << given;
    paths << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libtill_browser.so"));
#ifdef TILL_BROWSER_MODULE_BUILT
    paths << QStringLiteral(TILL_BROWSER_MODULE_BUILT);
#endif
    return paths;
}

namespace {
BrowserHostFactory loadFactory(QString& reason)
{
    // Success and failure are both kept for the run: a module put in place after a failed first
    // try is not noticed until the program restarts.
    static BrowserHostFactory factory = nullptr;
    static QString failure;
    if (factory)
        return factory;
    if (!failure.isEmpty()) {
        reason = failure;
        return nullptr;
    }
    QStringList tried;
    for (const QString& path : brw_ModulePaths()) {
        if (!QFileInfo::exists(path)) {
            tried << path + QStringLiteral(": not there");
            continue;
        }
        // Kept loaded for the rest of the run: its views and pages may outlive any one screen.
        auto* module = new QLibrary(path);
        module->setLoadHints(QLibrary::PreventUnloadHint);
        // resolve() loads the library first, so null means either a failed load or a missing
        // symbol. The cast checks nothing: the exported function must keep the exact signature of
        // BrowserHostFactory.
        factory = reinterpret_cast<BrowserHostFactory>(module->resolve(kHostFactorySymbol));
        if (factory)
            return factory;
        tried << module->errorString();
        delete module;
    }
    failure = kModuleMissing.arg(tried.join(QStringLiteral("; ")));
    reason = failure;
    return nullptr;
}
} // namespace

std::unique_ptr<TBrowserHost> brw_CreateHost(QWidget* parent, QString& reason)
{
    const BrowserHostFactory factory = loadFactory(reason);
    if (!factory)
        return nullptr;
    reason.clear();
    // The raw pointer from the module is owned from here on, and the caller's unique_ptr frees it.
    return std::unique_ptr<TBrowserHost>(factory(parent));
}

} // namespace till::browser
