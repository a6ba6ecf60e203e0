#pragma once
// The web screens' browser, behind an interface of plain Qt types: the browser engine lives in
// a module of its own (libtill_browser.so) that the program loads when a web screen is first
// made, so the program starts without the engine's libraries.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QWidget;

namespace till::browser {

// What the hosted portal page says, each on the user-interface thread from the event loop.
struct TPortalCalls {
    std::function<void(const QString&)> log; // refused navigations, dropped calls, load failures
    std::function<void(const QString&)> response; // a voucher message, whole (VareviVireResponse)
    std::function<void(const QString&)> loadFailed; // the page could not be shown
    std::function<void(const QString&)> engineFailed; // the page's process ended
};

class TBrowserHost {
public:
    virtual ~TBrowserHost() = default;
    // The page's widget, a child of the parent the host was made with.
    virtual QWidget* view() const = 0;
    // Hosts the portal at `portal` in the view: only its origin may show, and only its main
    // frame gets the bridge (see ExternalContainer.h). One portal at a time.
    virtual void openPortal(const QUrl& portal, TPortalCalls calls) = 0;
    // Navigates the portal's main frame with a POST of `body` and the extra headers.
    virtual void navigatePost(const QUrl& url, const QByteArray& body,
                              const QList<QPair<QByteArray, QByteArray>>& headers) = 0;
    // Ends the portal: nothing more comes from the page.
    virtual void closePortal() = 0;
    virtual bool portalOpen() const = 0;
};

// A browser in `parent`, the module loaded on the first call; null with the reason for the
// cashier when the module cannot be loaded.
std::unique_ptr<TBrowserHost> brw_CreateHost(QWidget* parent, QString& reason);

// Where the module is looked for: TILL_BROWSER_MODULE, beside the program, then where the
// build put it.
QStringList brw_ModulePaths();

inline const QString kModuleMissing = QStringLiteral("The web browser could not be loaded (%1).");

// The module's one entry point.
using BrowserHostFactory = TBrowserHost* (*)(QWidget* parent);
inline constexpr const char* kHostFactorySymbol = "till_browser_create_host";

} // namespace till::browser
