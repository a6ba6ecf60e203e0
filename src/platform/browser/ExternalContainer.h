#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QWebEngineProfile;
#include <QWebEngineView>

namespace till::browser {

class TPortalPage;

// The largest voucher message the host hands on (bytes of UTF-16 text); a longer one is
// dropped and logged.
inline constexpr qsizetype kMaxResponseBytes = 1024 * 1024;

// Hosts the screen's browser control for the portal: its own off-the-record profile and page,
// and window.external.VareviVireResponse(text) for the page. Only the main frame of a page of
// the portal's origin (scheme, host and port) gets the bridge: frames get none, a main-frame
// navigation to another origin is refused, and a call from any other page is dropped.
//
// Each call's text reaches `response` whole, as UTF-16, on the user-interface thread, from
// the event loop once the page's call has returned (queued, in the order of the calls). When
// the host is gone, later calls do nothing. The host is not the view's child: its owner
// frees it before or after the view, never from inside the view's own destruction.
class TExternalContainer : public QObject {
    Q_OBJECT
public:
    TExternalContainer(QWebEngineView* hostedBrowser, QObject* owner);
    ~TExternalContainer() override;

    // The portal's address; its origin is the only one the page may show.
    void setPortal(const QUrl& portal);
    QUrl portal() const { return m_portal; }

    // Navigates the main frame with a POST of `body` and the extra headers.
    void navigatePost(const QUrl& url, const QByteArray& body, const QList<QPair<QByteArray, QByteArray>>& headers);

    // Where the host's run-log lines go (refused navigations, dropped calls, load failures).
    std::function<void(const QString&)> log;

    bool sameOrigin(const QUrl& url) const;
    QWebEngineView* browser() const { return m_view; }

    // The page's call (from the bridge object).
    void deliver(const QString& text);

Q_SIGNALS:
    void response(const QString& text);
    // The page could not be shown (no answer, a refused certificate ...).
    void loadFailed(const QString& reason);
    // The page's process ended; nothing more will come from the page.
    void engineFailed(const QString& reason);

private:
    void write(const QString& line) const;
    QPointer<QWebEngineView> m_view;
    QWebEngineProfile* m_profile = nullptr;
    TPortalPage* m_page = nullptr;
    QObject* m_external = nullptr;
    QUrl m_portal;
};

inline const QString kRefusedNavigation =
    QStringLiteral("Browser: the page tried to open \"%1\", which is not the portal's own address; refused.");
inline const QString kDroppedForeignCall =
    QStringLiteral("Browser: a VareviVireResponse call from \"%1\", which is not the portal's own page, was dropped.");
inline const QString kDroppedOversized =
    QStringLiteral("Browser: a VareviVireResponse call of %1 bytes (more than %2) was dropped.");
inline const QString kRefusedCertificate = QStringLiteral("Browser: the certificate of \"%1\" was refused: %2");
inline const QString kLoadFailed = QStringLiteral("The portal page \"%1\" could not be loaded.");
inline const QString kEngineStopped = QStringLiteral("The web browser stopped (%1, exit code %2).");

} // namespace till::browser
