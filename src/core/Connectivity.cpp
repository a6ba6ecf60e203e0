/*
 * Decides whether the machine has a network link and whether a web address answers over it. The
 * link state comes from a replaceable source or, when none is set, from the system's report and
 * then the interfaces. The address check asks for that state first and sends a request only when
 * online, waiting in a local event loop. Its failures leave their text in the shared
 * LastErrorText; a success does not touch it.
 */
#include "core/Connectivity.h"

#include "core/SysFuncGlobal.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

namespace till {

namespace {
const QString kUrlFailed = QStringLiteral("Connection to URL FAILED - Wait a few seconds and RETRY");
const QString kOffline = QStringLiteral("INTERNET Connection Failed");

// Starts out empty, and an empty function means the machine itself is asked.
std::function<NetLinkState()>& linkSource()
{
    static std::function<NetLinkState()> source;
    return source;
}

bool hasLiveInterface()
{
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            const QHostAddress ip = entry.ip();
            // A link-local address is one the machine can give itself with no network behind it,
            // so an adapter with nothing else does not count.
            if (!ip.isLoopback() && !ip.isLinkLocal() && !ip.isNull())
                return true;
        }
    }
    return false;
}
} // namespace

// Only a clear Online or Disconnected from the system settles the matter; a missing backend or an
// unsupported feature also falls through to the interfaces.
NetLinkState sfg_MachineLinkState()
{
    if (QNetworkInformation::loadDefaultBackend()) {
        if (QNetworkInformation* info = QNetworkInformation::instance()) {
            if (info->supports(QNetworkInformation::Feature::Reachability)) {
                switch (info->reachability()) {
                case QNetworkInformation::Reachability::Online:
                    return NetLinkState::Online;
                case QNetworkInformation::Reachability::Disconnected:
                    return NetLinkState::Offline;
                default:
                    break; // local or site only, or unknown: ask the interfaces
                }
            }
        }
    }
    return hasLiveInterface() ? NetLinkState::Online : NetLinkState::Offline;
}

void sfg_SetLinkStateSource(std::function<NetLinkState()> source) { linkSource() = std::move(source); }

bool sfg_IsInternetConnected()
{
    const NetLinkState state = linkSource() ? linkSource()() : sfg_MachineLinkState();
    return state == NetLinkState::Online;
}

bool sfg_CheckUrlReachable(const QString& address, int timeoutMs)
{
    SysGlobals& g = Glob();
    if (!sfg_IsInternetConnected()) {
        g.LastErrorText = kOffline;
        return false;
    }
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Only web addresses: a file or other scheme would read something that is no service.
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        g.LastErrorText = kUrlFailed;
        return false;
    }

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QCoreApplication::applicationName());
    // A redirect is itself an answer: a 302 counts as reached and its target is never contacted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    if (!Glob().CardAuthorityFile.trimmed().isEmpty()) {
        // A service with a private certificate: its authority is trusted beside the system's.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(Glob().CardAuthorityFile.trimmed());
        request.setSslConfiguration(tls);
    }
    QNetworkReply* reply = manager.get(request);

    bool answered = false;
    QEventLoop loop;
    // The headers are the answer; the body is not needed.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            answered = true;
            loop.quit();
        }
    });
    // A refused connection or failed lookup ends without headers, so this signal has to end the
    // wait too.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The transfer time-out starts again whenever bytes move; this timer caps the whole wait, at
    // 16000 ms for the default 15000.
    guard.start(timeoutMs + 1000);
    // A reply that has already finished sends no further signal, so waiting for it would last
    // until the guard fires. User input is held back so that no click starts other work during the
    // wait.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Catches a status that arrived before the loop ran. Its value is not looked at, so a 404 or
    // 500 counts as answered.
    answered = answered || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    reply->abort();
    reply->deleteLater();
    if (answered)
        return true;
    g.LastErrorText = kUrlFailed;
    return false;
}

} // namespace till
