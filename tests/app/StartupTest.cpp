// The real program started on a virtual X screen of its own, measured from /proc at the moment
// its log-in window shows: the till's own CPU time, its resident size, and what it has mapped.
// The web screens' engine and the OpenGL driver are loaded only with the first web screen.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

QString program(const char* variable) { return qEnvironmentVariable(variable); }

// The top-level windows of the program's class that are shown.
int shownWindowsOf(xcb_connection_t* c, const QByteArray& instance)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (!tree)
        return 0;
    int shown = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        free(a);
        if (!viewable)
            continue;
        xcb_get_property_reply_t* p = xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
        if (p) {
            const QByteArray value(static_cast<const char*>(xcb_get_property_value(p)),
                                   xcb_get_property_value_length(p));
            if (value.split('\0').value(0) == instance)
                ++shown;
            free(p);
        }
    }
    free(tree);
    return shown;
}

struct Figures {
    double cpuSeconds = -1;
    qint64 residentKb = -1;
    QByteArray maps;
};

Figures readProc(qint64 pid)
{
    Figures f;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // After the program's name in parentheses: state is field 3, utime 14 and stime 15.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            f.cpuSeconds = double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& l : status.readAll().split('\n'))
            if (l.startsWith("VmRSS:"))
                f.residentKb = l.mid(6).trimmed().split(' ').value(0).toLongLong();
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (maps.open(QIODevice::ReadOnly))
        f.maps = maps.readAll();
    return f;
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_FALSE(program("BRVWQM_PROGRAM").isEmpty());
        ASSERT_FALSE(program("BRVTILLDB_PROGRAM").isEmpty());
        ASSERT_TRUE(home.isValid());
        QProcess demo;
        demo.start(program("BRVTILLDB_PROGRAM"), {QStringLiteral("demo"), home.path(), QStringLiteral("--no-peers")});
        ASSERT_TRUE(demo.waitForFinished(120000));
        ASSERT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
        startScreen();
        ASSERT_FALSE(display.isEmpty()) << "the virtual screen did not start";
    }
    void TearDown() override
    {
        if (till.state() != QProcess::NotRunning) {
            till.kill();
            till.waitForFinished(10000);
        }
        if (xvfb.state() != QProcess::NotRunning) {
            xvfb.terminate();
            xvfb.waitForFinished(10000);
        }
    }
    void startScreen()
    {
        // Xvfb picks a free display and writes its number once it takes connections.
        xvfb.setProcessChannelMode(QProcess::SeparateChannels);
        xvfb.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray number;
        for (int i = 0; i < 100 && !number.contains('\n'); ++i) {
            xvfb.waitForReadyRead(100);
            number += xvfb.readAllStandardOutput();
        }
        if (number.trimmed().isEmpty())
            return;
        display = ':' + number.trimmed();
    }

    QTemporaryDir home;
    QProcess xvfb, till;
    QByteArray display;
};

TEST_F(Startup, TheLogInWindowComesWithoutTheWebEngineAndWithinItsMemoryAndCpu)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("BRV_TILL_HOME"), home.path());
    till.setProcessEnvironment(env);
    till.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    till.start(program("BRVWQM_PROGRAM"), {});
    ASSERT_TRUE(till.waitForStarted(10000));

    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    // The main form, then the log-in window over it.
    bool atLogIn = false;
    for (int i = 0; i < 1500 && !atLogIn && till.state() == QProcess::Running; ++i) {
        atLogIn = shownWindowsOf(c, QByteArrayLiteral("brvWQM")) >= 2;
        if (!atLogIn)
            QThread::msleep(20);
    }
    const Figures f = readProc(till.processId());
    xcb_disconnect(c);
    ASSERT_TRUE(atLogIn) << "the log-in window did not show";

    printf("to the log-in window: %.2f s of CPU, %lld kB resident\n", f.cpuSeconds, f.residentKb);
    EXPECT_FALSE(f.maps.contains("libQt6WebEngine")) << "the web engine is loaded at start";
    EXPECT_FALSE(f.maps.contains("libQt6Quick")) << "Qt Quick is loaded at start";
    EXPECT_FALSE(f.maps.contains("_dri.so")) << "an OpenGL driver is loaded at start";
    EXPECT_GT(f.residentKb, 0);
    EXPECT_GE(f.cpuSeconds, 0);
    // Under the sanitizers their shadow memory and checks are most of the size and the CPU.
    if (qEnvironmentVariableIsSet("TILL_TEST_SANITIZED"))
        return;
    EXPECT_LE(f.residentKb, 90 * 1024);
    // The start measured 0.08 to 0.10 s of CPU here; what loads the libraries again takes twice that.
    EXPECT_LE(f.cpuSeconds, 0.5);
}

} // namespace
