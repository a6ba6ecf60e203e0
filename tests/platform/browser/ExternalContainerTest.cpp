/*
 * Drives a real web view against a local fake portal and checks which calls from the page reach
 * the host and which addresses the host lets the view open. A test fills the portal's script and
 * messages first, then navigates, and then waits on the lists that the host's signals and log
 * callback fill. Refusals are proved twice: by the log line and by the absence of a request at the
 * forbidden server. The later tests load no page; they check the origin comparison, the engine's
 * command-line flags and its availability.
 */
#include "platform/browser/BrowserEngine.h"
#include "platform/browser/ExternalContainer.h"

#include "support/EventWait.h"
#include "support/FakePortal.h"
#include "support/QStringPrint.h"

#include <QWebEngineView>
#include <gtest/gtest.h>

#include <memory>

using namespace till;
using namespace till::browser;
using namespace till::test;

namespace {

// Sent after the step under test, so its arrival shows that the page got past that step and the
// bridge still works.
const QString kMarker = QStringLiteral("{\"MessageType\":\"Marker\"}");

// The screen's side of the bridge: a browser control with its host, every delivered text
// and every host log line kept.
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // When this fails, gtest skips the test body but still calls TearDown, which then deletes
        // a null host.
        ASSERT_TRUE(portal.listen());
        view = std::make_unique<QWebEngineView>();
        view->resize(800, 600);
        view->show();
        host = new TExternalContainer(view.get(), nullptr);
        host->log = [this](const QString& line) { logLines << line; };
        QObject::connect(host, &TExternalContainer::response, [this](const QString& text) { received << text; });
        QObject::connect(host, &TExternalContainer::loadFailed, [this](const QString& text) { failures << text; });
    }

    // The host must go before the fixture's members: its callbacks write to the lists, which are
    // destroyed first, and it was built on the view.
    void TearDown() override { delete host; }

    // Makes the opened address the portal's own as well, so the page counts as same-origin. Set
    // the portal's script and messages before calling it.
    void open(const QString& url)
    {
        host->setPortal(QUrl(url));
        host->navigatePost(QUrl(url), "USERNAME=till&PASSWORD=secret",
                           {{"Content-Type", "application/x-www-form-urlencoded"}});
    }

    bool logHas(const QString& part) const
    {
        for (const QString& line : logLines)
            if (line.contains(part))
                return true;
        return false;
    }

    FakePortal portal;
    std::unique_ptr<QWebEngineView> view;
    TExternalContainer* host = nullptr;
    QStringList received, logLines, failures;
};

TEST_F(BridgeTest, TheLogInIsPostedWithItsBodyAndHeaderAndEachCallArrivesWholeInOrder)
{
    // Covers characters of two, three and four UTF-8 bytes; the last is also a surrogate pair in
    // UTF-16.
    const QString nonAscii = QStringLiteral("{\"VoucherName\":\"Caf\u00e9 \u00fcber \u20ac5 \U0001F600\"}");
    portal.messages = {QStringLiteral("first"), QString(), nonAscii, QStringLiteral("last")};
    open(portal.loginUrl());
    // Waiting for four or more, then comparing whole lists, lets a duplicate or reordered call
    // fail the test.
    ASSERT_TRUE(sfgt_WaitUntil([&] { return received.size() >= 4; })) << logLines.join(QLatin1Char('\n')).toStdString();

    EXPECT_EQ(received, portal.messages);
    ASSERT_EQ(portal.logins().size(), 1);
    const FakeHttpRequest& login = portal.logins().first();
    EXPECT_EQ(login.method, "POST");
    EXPECT_EQ(login.path, "/login");
    EXPECT_EQ(login.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(login.body, "USERNAME=till&PASSWORD=secret");
}

TEST_F(BridgeTest, AFrameOfAnotherOriginCannotReachTheBridge)
{
    portal.script = portal.frameThenSend();
    portal.messages = {kMarker};
    open(portal.loginUrl());
    ASSERT_TRUE(sfgt_WaitUntil([&] { return !received.isEmpty(); })) << logLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(portal.foreignRequests().size(), 1); // the frame was shown and its script ran
    // Compared as a whole list: anything the frame had delivered before the marker would show as
    // an extra entry.
    EXPECT_EQ(received, QStringList{kMarker});
}

TEST_F(BridgeTest, AMainFrameNavigationToAnotherOriginIsRefusedAndLogged)
{
    portal.script = portal.navigateThenSend();
    portal.messages = {kMarker};
    open(portal.loginUrl());
    // Either outcome ends the wait, so a navigation that gets through fails at the next check and
    // not by timeout.
    ASSERT_TRUE(sfgt_WaitUntil([&] { return !received.isEmpty() || !portal.foreignRequests().isEmpty(); }));
    EXPECT_TRUE(portal.foreignRequests().isEmpty());
    EXPECT_EQ(received, QStringList{kMarker});
    EXPECT_TRUE(logHas(QStringLiteral("is not the portal's own address; refused")))
        << logLines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(BridgeTest, ALogInRedirectedToAnotherOriginIsRefusedBeforeTheBodyGoesThere)
{
    // Status 307 tells a client to repeat the POST with its body at the new address, so following
    // it would hand over the user name and password. The answer is queued as the request comes in.
    portal.portal.onRequest = [this](const FakeHttpRequest&) {
        FakeHttpAnswer moved;
        moved.status = 307;
        moved.statusText = "Temporary Redirect";
        moved.contentType = "text/html";
        moved.headers << qMakePair(QByteArray("Location"), portal.foreignUrl().toUtf8());
        portal.portal.answers << moved;
    };
    open(portal.loginUrl());
    ASSERT_TRUE(
        sfgt_WaitUntil([&] { return logHas(QStringLiteral("refused")) || !portal.foreignRequests().isEmpty(); }));
    // The first POST did reach the portal; only the redirected one was stopped.
    EXPECT_EQ(portal.logins().size(), 1);
    EXPECT_TRUE(portal.foreignRequests().isEmpty());
    EXPECT_TRUE(logHas(QStringLiteral("is not the portal's own address; refused")))
        << logLines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(BridgeTest, APageOfAnotherOriginGetsNoBridgeAtAll)
{
    // The host's portal is another address: the page the control shows is not the portal's.
    host->setPortal(QUrl(portal.foreignUrl()));
    portal.messages = {kMarker};
    // Called directly because open() would set the portal back to the login address.
    host->navigatePost(QUrl(portal.loginUrl()), "USERNAME=till", {});
    ASSERT_TRUE(sfgt_WaitUntil([&] { return logHas(QStringLiteral("refused")); }))
        << logLines.join(QLatin1Char('\n')).toStdString();
    // The refusal comes before anything is sent, so even the first request is missing.
    EXPECT_TRUE(portal.logins().isEmpty());
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(BridgeTest, AMessageOverOneMebibyteIsDroppedAndLogged)
{
    // 600 * 1024 is 614400 characters, under the limit if counted as characters or as UTF-8. The
    // host counts two bytes for each, giving 1228800, which is over 1048576.
    portal.script = QStringLiteral("window.external.VareviVireResponse('x'.repeat(600 * 1024)); sendAll();");
    portal.messages = {kMarker};
    open(portal.loginUrl());
    ASSERT_TRUE(sfgt_WaitUntil([&] { return !received.isEmpty(); })) << logLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(received, QStringList{kMarker});
    EXPECT_TRUE(logHas(QStringLiteral("of 1228800 bytes (more than 1048576) was dropped")))
        << logLines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(BridgeTest, ThePageCannotReplaceTheExternalObject)
{
    // Each attempt has its own try, so an exception from one cannot keep sendAll() from running.
    portal.script = QStringLiteral("try { window.external = { VareviVireResponse: function () {} }; } catch (e) {}"
                                   "try { Object.defineProperty(window, 'external', { value: {} }); } catch (e) {}"
                                   "sendAll();");
    portal.messages = {kMarker};
    open(portal.loginUrl());
    ASSERT_TRUE(sfgt_WaitUntil([&] { return !received.isEmpty(); })) << logLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(received, QStringList{kMarker});
}

TEST_F(BridgeTest, ACertificateTheEngineRejectsIsNeverAccepted)
{
    ASSERT_TRUE(portal.portal.listenHttps()) << TestAuthority::get().error.toStdString();
    open(portal.portal.baseUrl() + QStringLiteral("login"));
    ASSERT_TRUE(sfgt_WaitUntil([&] { return !failures.isEmpty(); }));
    // The connection fails before the request is sent, so the password does not leave the browser.
    EXPECT_TRUE(portal.logins().isEmpty());
    EXPECT_TRUE(logHas(QStringLiteral("Browser: the certificate of \"https://localhost:")))
        << logLines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(BridgeTest, ACallAfterTheHostIsGoneDoesNothing)
{
    portal.messages = {kMarker};
    open(portal.loginUrl());
    ASSERT_TRUE(sfgt_WaitUntil([&] { return !received.isEmpty(); }));
    // The delivery has to be deferred for this to pass: a direct emit would add "late" to the list
    // before the host is deleted.
    host->deliver(QStringLiteral("late"));
    delete host;
    // Keeps TearDown from deleting the host a second time.
    host = nullptr;
    // The second pass runs work that the first one may have posted.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(received, QStringList{kMarker});
}

struct OriginCase {
    const char* portal;
    const char* shown;
    bool same;
};

class OriginTest : public ::testing::TestWithParam<OriginCase> {};

TEST_P(OriginTest, OnlyTheSameSchemeHostAndPortCount)
{
    QWebEngineView view;
    TExternalContainer host(&view, nullptr);
    host.setPortal(QUrl(QString::fromLatin1(GetParam().portal)));
    EXPECT_EQ(host.sameOrigin(QUrl(QString::fromLatin1(GetParam().shown))), GetParam().same) << GetParam().shown;
}

// Case and the default port 443 make no difference. The host is compared whole, since
// "portal.example.evil.example" begins with the portal's name. An empty portal matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Origins, OriginTest,
    ::testing::Values(OriginCase{"https://portal.example/login", "https://portal.example/sell?x=1", true},
                      OriginCase{"https://portal.example/login", "HTTPS://PORTAL.EXAMPLE:443/other", true},
                      OriginCase{"https://portal.example/login", "http://portal.example/login", false},
                      OriginCase{"https://portal.example/login", "https://portal.example:8443/login", false},
                      OriginCase{"https://portal.example/login", "https://evil.example/login", false},
                      OriginCase{"https://portal.example/login", "https://portal.example.evil.example/", false},
                      OriginCase{"http://127.0.0.1:8080/", "http://127.0.0.1:8081/", false},
                      OriginCase{"http://127.0.0.1:8080/", "about:blank", false},
                      OriginCase{"", "https://portal.example/", false}));

struct FlagCase {
    bool root;
    bool gpu;
    const char* given;
    const char* expected;
};

class EngineFlagsTest : public ::testing::TestWithParam<FlagCase> {};

// Flags already given stay in front and are not doubled: root without a GPU turns "--no-sandbox"
// into "--no-sandbox --disable-gpu".
TEST_P(EngineFlagsTest, TheSandboxGoesOnlyForRootAndTheGpuOnlyWithoutOne)
{
    EXPECT_EQ(brw_EngineFlags(GetParam().root, GetParam().gpu, GetParam().given), QByteArray(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Flags, EngineFlagsTest,
                         ::testing::Values(FlagCase{false, true, "", ""}, FlagCase{true, true, "", "--no-sandbox"},
                                           FlagCase{false, false, "", "--disable-gpu"},
                                           FlagCase{true, false, "--lang=en", "--lang=en --no-sandbox --disable-gpu"},
                                           FlagCase{true, false, "--no-sandbox", "--no-sandbox --disable-gpu"}));

TEST(EngineTest, ThisTestProgramReadiedTheEngine)
{
    QString reason;
    EXPECT_TRUE(brw_EngineAvailable(reason)) << reason.toStdString();
}

} // namespace
