/*
 * Hosts one portal page and carries its voucher messages to the till. A call on window.external
 * becomes a DOM event, which the channel script turns into a call on TMyExternal; that hands the
 * text to deliver, which checks origin and size before it emits response. Navigation and deliver
 * both rely on sameOrigin, which matches nothing until setPortal has been called, so that comes
 * before navigatePost.
 */
#include "platform/browser/ExternalContainer.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEngineCertificateError>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace till::browser {

namespace {

// The page's world sees only window.external; the channel lives in a world of its own, so no
// page script can reach the till's objects. The two meet through a DOM event of the main
// frame's document, which a frame of another origin cannot reach.
const char* const kPageScript = R"JS(
(function () {
  var external = Object.freeze({
    VareviVireResponse: function (response) {
      var text = (response === undefined || response === null) ? '' : String(response);
      document.dispatchEvent(new CustomEvent('brevant-varevivire-response', { detail: text }));
    }
  });
  Object.defineProperty(window, 'external', { value: external, configurable: false, writable: false });
})();
)JS";

// The channel connects asynchronously, so the listener is added first and early calls wait in a
// list. Once the bridge is there they are sent oldest first: "a" then "b" arrive as "a" then "b".
const char* const kChannelScript = R"JS(
(function () {
  var bridge = null, waiting = [];
  document.addEventListener('brevant-varevivire-response', function (event) {
    var text = String(event.detail);
    if (bridge) bridge.VareviVireResponse(text); else waiting.push(text);
  });
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.external;
    while (waiting.length) bridge.VareviVireResponse(waiting.shift());
  });
})();
)JS";

// The client library comes from Qt's own resources and defines the QWebChannel class that the
// channel script uses.
QString channelLibrary()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QWebEngineScript script(const QString& name, const QString& source, quint32 world)
{
    QWebEngineScript s;
    s.setName(name);
    s.setSourceCode(source);
    // Runs before the page's own scripts, so window.external is already in place when they first
    // look for it.
    s.setInjectionPoint(QWebEngineScript::DocumentCreation);
    s.setWorldId(world);
    s.setRunsOnSubFrames(false);
    return s;
}

// For messages only: path, query and user info are cut, so a log line shows no more than scheme,
// host and port.
QString originText(const QUrl& url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

} // namespace

// The script-callable object behind window.external.
class TMyExternal : public QObject {
    Q_OBJECT
public:
    explicit TMyExternal(TExternalContainer* host) : QObject(host), m_host(host) {}
    // The channel script calls this method by name, so the two names must stay the same.
    Q_INVOKABLE void VareviVireResponse(const QString& response) { m_host->deliver(response); }

private:
    TExternalContainer* m_host;
};

class TPortalPage : public QWebEnginePage {
public:
    TPortalPage(QWebEngineProfile* profile, TExternalContainer* host) : QWebEnginePage(profile, host), m_host(host) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        // Frames may go anywhere, since the scripts are not injected into them; only the main
        // frame is held to the portal's origin.
        if (!isMainFrame || m_host->sameOrigin(url))
            return true;
        if (m_host->log)
            m_host->log(kRefusedNavigation.arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
        return false;
    }
    // The page's console may carry what the voucher printed; it goes nowhere.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    TExternalContainer* m_host;
};

TExternalContainer::TExternalContainer(QWebEngineView* hostedBrowser, QObject* owner)
    : QObject(owner), m_view(hostedBrowser)
{
    Q_ASSERT(hostedBrowser);
    m_profile = new QWebEngineProfile(this); // off the record: nothing of the portal stays on disk
    m_page = new TPortalPage(m_profile, this);
    m_external = new TMyExternal(this);
    auto* channel = new QWebChannel(this);
    channel->registerObject(QStringLiteral("external"), m_external);
    // This must be the world the channel script runs in, or that script would find no
    // qt.webChannelTransport.
    m_page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
    m_page->scripts().insert(
        script(QStringLiteral("brevant-external"), QString::fromLatin1(kPageScript), QWebEngineScript::MainWorld));
    // The library stands first in the joined source because the script after it creates a
    // QWebChannel as soon as it runs.
    m_page->scripts().insert(script(QStringLiteral("brevant-channel"),
                                    channelLibrary() + QString::fromLatin1(kChannelScript),
                                    QWebEngineScript::ApplicationWorld));

    // The certificate is rejected without asking anyone. The failed load can then also end in
    // loadFinished(false), so a listener should expect loadFailed more than once for one attempt.
    connect(m_page, &QWebEnginePage::certificateError, this, [this](QWebEngineCertificateError error) {
        error.rejectCertificate();
        const QString text = kRefusedCertificate.arg(originText(error.url()), error.description());
        write(text);
        emit loadFailed(text);
    });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        // The requested address is named, because url() need not hold an address that failed to
        // load.
        if (!ok)
            emit loadFailed(kLoadFailed.arg(originText(m_page->requestedUrl())));
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                // Besides "killed", the text knows only "crashed", which also covers an abnormal
                // exit; the exit code tells more.
                const QString text =
                    kEngineStopped
                        .arg(status == QWebEnginePage::KilledTerminationStatus ? QStringLiteral("killed")
                                                                               : QStringLiteral("crashed"))
                        .arg(exitCode);
                write(text);
                emit engineFailed(text);
            });
    // Set last, when the scripts, channel and handlers are in place. The page has this host as its
    // parent, so the view does not take ownership.
    hostedBrowser->setPage(m_page);
}

// Left to QObject, the children would be freed in the order they were made, and the profile was
// made before the page that uses it.
TExternalContainer::~TExternalContainer()
{
    // The page goes before its profile; a view that outlives the host lets go of it.
    delete m_page;
    m_page = nullptr;
}

void TExternalContainer::setPortal(const QUrl& portal) { m_portal = portal; }

bool TExternalContainer::sameOrigin(const QUrl& url) const
{
    // Without the host test, two addresses that both lack a host could count as the same origin.
    if (!m_portal.isValid() || !url.isValid() || m_portal.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    // A missing port is read as the scheme's default, so an https address with port 443 written
    // out matches one without it. Using one default for both sides is enough, as the schemes must
    // be equal anyway.
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    return scheme == m_portal.scheme().toLower() && url.host().compare(m_portal.host(), Qt::CaseInsensitive) == 0 &&
           url.port(defaultPort) == m_portal.port(defaultPort);
}

void TExternalContainer::navigatePost(const QUrl& url, const QByteArray& body,
                                      const QList<QPair<QByteArray, QByteArray>>& headers)
{
    QWebEngineHttpRequest request(url, QWebEngineHttpRequest::Post);
    // Setting a header name again replaces its value, so for a repeated name the last entry
    // counts.
    for (const auto& h : headers)
        request.setHeader(h.first, h.second);
    request.setPostData(body);
    m_page->load(request);
}

void TExternalContainer::deliver(const QString& text)
{
    // The origin is checked again at the moment of the call, against the page now shown, whatever
    // the navigation check let through earlier.
    const QUrl shown = m_page->url();
    if (!sameOrigin(shown)) {
        write(kDroppedForeignCall.arg(originText(shown)));
        return;
    }
    // Two bytes for each UTF-16 unit: 524,288 units make exactly 1,048,576 bytes and pass, one
    // unit more is dropped.
    const qsizetype bytes = text.size() * qsizetype(sizeof(char16_t));
    if (bytes > kMaxResponseBytes) {
        write(kDroppedOversized.arg(bytes).arg(kMaxResponseBytes));
        return;
    }
    // The text is captured by value because it is used after this call has returned. With this
    // host as the context object, Qt discards a queued call when the host is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, text] { emit response(text); }, Qt::QueuedConnection);
}

void TExternalContainer::write(const QString& line) const
{
    // The log callback is optional; an empty std::function would throw when called.
    if (log)
        log(line);
}

} // namespace till::browser

#include "ExternalContainer.moc"
