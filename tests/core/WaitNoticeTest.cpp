// The notice of a wait for an outside party: its text, the window and the busy cursor while
// it runs, nothing left once it is over.
#include "core/HttpTransport.h"
#include "core/WaitNotice.h"
#include "core/screens/CoreScreens.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QLineEdit>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace till;

namespace {

// Finds the label whether it is a window of its own or a child inside a screen. Hidden widgets are
// found too, which the tests need: after a wait they ask the label whether it is visible, so it
// has to be kept and hidden rather than deleted.
QLabel* noticeWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("lblWaitNotice"))
            return static_cast<QLabel*>(w);
        if (auto* inside = w->findChild<QLabel*>(QStringLiteral("lblWaitNotice")))
            return inside;
    }
    return nullptr;
}

class WaitNotice : public ::testing::Test {
protected:
    void SetUp() override { sfg_InstallCoreScreens(); }
    // Sets an empty show function, so nothing installed here carries over to tests outside this
    // fixture.
    void TearDown() override { sfg_SetWaitNoticeShow({}); }
};

// The limit is rounded up to whole seconds, so the cashier is not told a shorter wait than the
// real one: 500 ms reads as 1 second, in the singular, and 60001 ms as 61 seconds.
TEST(WaitNoticeText, NamesWhoAndHowLongAtMost)
{
    EXPECT_EQ(sfg_WaitNoticeText(QStringLiteral("Celbux"), 20000),
              QStringLiteral("Waiting for Celbux to answer - at most 20 seconds. Please wait."));
    EXPECT_EQ(sfg_WaitNoticeText(QStringLiteral("the switch"), 500),
              QStringLiteral("Waiting for the switch to answer - at most 1 second. Please wait."));
    EXPECT_EQ(sfg_WaitNoticeText(QStringLiteral("the switch"), 60001),
              QStringLiteral("Waiting for the switch to answer - at most 61 seconds. Please wait."));
}

TEST_F(WaitNotice, AWindowAndABusyCursorWhileItRunsNothingAfter)
{
    {
        // Two notices nest by scope. The inner one writes its text into the same label, and its
        // end puts the outer text back without hiding the window.
        const TWaitNotice outer(QStringLiteral("the switch"), 60000);
        QLabel* w = noticeWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->text(), sfg_WaitNoticeText(QStringLiteral("the switch"), 60000));
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            const TWaitNotice inner(QStringLiteral("Celbux"), 20000);
            EXPECT_EQ(w->text(), sfg_WaitNoticeText(QStringLiteral("Celbux"), 20000));
        }
        EXPECT_EQ(w->text(), sfg_WaitNoticeText(QStringLiteral("the switch"), 60000));
        EXPECT_TRUE(w->isVisible());
    }
    EXPECT_FALSE(noticeWindow()->isVisible());
    // Qt keeps override cursors as a stack, so null here shows that whatever the two notices
    // pushed was popped again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(sfg_WaitNoticeNow().isEmpty());
}

// A notice of its own window that became the active window is shown again as it is: it was
// once taken for its own host, deleted and made anew over itself.
TEST_F(WaitNotice, ANoticeThatIsTheActiveWindowIsNotItsOwnHost)
{
    const TWaitNotice first(QStringLiteral("the switch"), 60000);
    QLabel* w = noticeWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isWindow());
    QApplication::setActiveWindow(w);
    // If the label did not become active, the rest would prove nothing, so the test stops here.
    ASSERT_EQ(QApplication::activeWindow(), w);
    // The first notice is still running, so this one has to reuse its window: the same pointer,
    // still top level, with the new text.
    const TWaitNotice again(QStringLiteral("Celbux"), 20000);
    EXPECT_EQ(noticeWindow(), w);
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->text(), sfg_WaitNoticeText(QStringLiteral("Celbux"), 20000));
}

// Over a screen the notice stands inside it: the screen keeps its window and its field.
TEST_F(WaitNotice, OverAScreenItKeepsTheCashiersField)
{
    QDialog screen;
    auto* field = new QLineEdit(&screen);
    screen.resize(600, 400);
    screen.show();
    QApplication::setActiveWindow(&screen);
    field->setFocus();
    // Showing and focusing take effect through events, which have to be handled before focus can
    // be checked.
    QCoreApplication::processEvents();
    {
        const TWaitNotice notice(QStringLiteral("Celbux"), 20000);
        QLabel* w = noticeWindow();
        ASSERT_NE(w, nullptr);
        // As a child of the screen, the label has no window of its own that could take activation,
        // and with it the field's focus, away.
        EXPECT_EQ(w->window(), &screen);
        EXPECT_TRUE(w->isVisible());
        // The label's corner is mapped to global coordinates because the geometry of a top-level
        // widget is global too.
        EXPECT_TRUE(screen.geometry().contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())));
        EXPECT_TRUE(field->hasFocus());
    }
    EXPECT_FALSE(noticeWindow()->isVisible());
    EXPECT_TRUE(field->hasFocus());
}

// An empty name or a limit of 0 is enough to keep a notice silent. Both objects are still alive at
// the checks, so it is not their end that leaves text and cursor empty.
TEST_F(WaitNotice, WithoutWhoOrLimitNothingShows)
{
    const TWaitNotice nobody(QString(), 20000);
    const TWaitNotice unbounded(QStringLiteral("Celbux"), 0);
    EXPECT_TRUE(sfg_WaitNoticeNow().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A request that names who answers shows the notice for as long as it waits.
TEST_F(WaitNotice, AnHttpRequestShowsItWhileItWaits)
{
    // The server lives in the same thread as the request, so its handlers run only because the
    // sending call handles events while it waits.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QString during;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = server.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [&, s] {
            // Taken after the request has arrived and before the answer is written, so the call is
            // surely still waiting.
            during = sfg_WaitNoticeNow();
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            s->disconnectFromHost();
        });
    });
    THttpRequest r;
    // No port was given to listen, so the system picked a free one, which is asked for here.
    r.url = QStringLiteral("http://127.0.0.1:%1/pay").arg(server.serverPort());
    r.body = "{}";
    r.timeoutMs = 5000;
    r.waitingFor = QStringLiteral("Celbux");
    const THttpReply reply = sfg_HttpSendWaiting(r);
    EXPECT_EQ(reply.failure, THttpReply::Failure::None) << reply.error.toStdString();
    // The notice takes its limit from the request's timeout: 5000 ms reads as at most 5 seconds.
    EXPECT_EQ(during, sfg_WaitNoticeText(QStringLiteral("Celbux"), 5000));
    EXPECT_TRUE(sfg_WaitNoticeNow().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
