#include "platform/browser/BrowserEngine.h"
#include "platform/ui/ModalHost.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A virtual X screen of the test program's own (Xvfb picks a free display number and writes it
// to the pipe once it takes connections); it ends with the program, even one that crashed.
struct VirtualScreen {
    pid_t pid = -1;
    QByteArray display;

    bool start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return false;
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const QByteArray program = xvfb.toLocal8Bit();
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            if (fds[1] != 3) {
                dup2(fds[1], 3);
                close(fds[1]);
            }
            const int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
            execl(program.constData(), "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            return false;
        }
        QByteArray number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.isEmpty()) {
            stop();
            return false;
        }
        display = ':' + number.trimmed();
        return true;
    }
    void stop()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        pid = -1;
    }
};

} // namespace

// The test main of the programs that show web pages: the engine is readied before the
// QApplication (no sandbox as root, no GPU offscreen), which the shared test main cannot do.
// Built with TILL_WEB_TEST_ON_SCREEN it runs on a real X screen (xcb) of its own, where
// windows stack and modality is enforced as on the till; without Xvfb it stays offscreen and
// its tests skip. Without it, TILL_TEST_XVFB=1 in the environment does the same.
int main(int argc, char** argv)
{
#ifdef TILL_WEB_TEST_ON_SCREEN
    const bool onScreen = true;
#else
    // A program that holds both kinds of test runs its on-screen ones in a run of their own.
    const bool onScreen = qEnvironmentVariable("TILL_TEST_XVFB") == QLatin1String("1");
#endif
    VirtualScreen screen;
    if (onScreen && screen.start()) {
        qputenv("DISPLAY", screen.display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else if (onScreen) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    till::browser::brw_PrepareEngine();
    int result = 0;
    {
        QApplication app(argc, argv);
        till::ui::TillTimer::setDrivenByHand(true);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    screen.stop();
    return result;
}
