// The browser module: the web engine's view and the portal's host behind TBrowserHost. Only
// Qt's libraries and the browser's own code are in it; the till's state stays in the program.
#include "platform/browser/BrowserHost.h"
#include "platform/browser/BrowserView.h"
#include "platform/browser/ExternalContainer.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QPointer>
#include <QSurfaceFormat>

// QtGui's own setter of the context every OpenGL context shares with, which QGuiApplication
// calls when the program starts with Qt::AA_ShareOpenGLContexts.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace till::browser {
namespace {

// The web engine draws through a context shared with every window's. The program starts
// without one (making it loads the OpenGL driver, tens of megabytes), so the module makes it
// before its first view, as the application would have at its start.
void shareOpenGLContexts()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto* context = new QOpenGLContext; // lives for the rest of the run, as the application's would
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

class TWebEngineHost final : public TBrowserHost {
public:
    explicit TWebEngineHost(QWidget* parent) : m_view(new TBrowserView(parent)) {}
    // The portal's host goes before the view, which its parent frees.
    ~TWebEngineHost() override { closePortal(); }

    QWidget* view() const override { return m_view; }

    void openPortal(const QUrl& portal, TPortalCalls calls) override
    {
        closePortal();
        m_container = new TExternalContainer(m_view, nullptr);
        m_container->setPortal(portal);
        m_container->log = calls.log;
        const auto forward = [](std::function<void(const QString&)> to) {
            return [to = std::move(to)](const QString& text) {
                if (to)
                    to(text);
            };
        };
        QObject::connect(m_container, &TExternalContainer::response, m_container, forward(calls.response));
        QObject::connect(m_container, &TExternalContainer::loadFailed, m_container, forward(calls.loadFailed));
        QObject::connect(m_container, &TExternalContainer::engineFailed, m_container, forward(calls.engineFailed));
    }

    void navigatePost(const QUrl& url, const QByteArray& body,
                      const QList<QPair<QByteArray, QByteArray>>& headers) override
    {
        if (m_container)
            m_container->navigatePost(url, body, headers);
    }

    void closePortal() override
    {
        delete m_container;
        m_container = nullptr;
    }

    bool portalOpen() const override { return m_container != nullptr; }

private:
    QPointer<TBrowserView> m_view;
    TExternalContainer* m_container = nullptr;
};

} // namespace
} // namespace till::browser

extern "C" Q_DECL_EXPORT till::browser::TBrowserHost* till_browser_create_host(QWidget* parent)
{
    till::browser::shareOpenGLContexts();
    return new till::browser::TWebEngineHost(parent);
}
