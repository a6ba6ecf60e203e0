#include "platform/browser/BrowserEngine.h"
#include "platform/ui/ModalHost.h"

#include <QApplication>
#include <gtest/gtest.h>

#ifdef TILL_WEB_TEST_ON_SCREEN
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
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
    }
};

} // namespace
#endif

// The test main of the programs that show web pages: the engine is readied before the
// QApplication (no sandbox as root, no GPU offscreen), which the shared test main cannot do.
// Built with TILL_WEB_TEST_ON_SCREEN it runs on a real X screen (xcb) of its own, where
// windows stack and modality is enforced as on the till; without Xvfb it stays offscreen and
// its tests skip.
int main(int argc, char** argv)
{
#ifdef TILL_WEB_TEST_ON_SCREEN
    VirtualScreen screen;
    if (screen.start()) {
        qputenv("DISPLAY", screen.display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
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
#ifdef TILL_WEB_TEST_ON_SCREEN
    screen.stop();
#endif
    return result;
}
