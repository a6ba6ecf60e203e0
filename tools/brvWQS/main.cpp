// brvWQS: the till-server stand-in. Reads the till's TillConfig.ini from the program folder,
// writes the heartbeat every two seconds and works the trigger queue for as long as the till
// that started it runs. One stand-in serves a program folder: a second one started beside
// it leaves again. --till-pid names the till; without it the stand-in serves whichever till
// holds the folder's single-instance lock. --once does one round and exits.
#include "brvWQS/TillServerStandIn.h"

#include "core/MachineIdentity.h"
#include "core/SysConfig.h"
#include "core/TillStartup.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QTextStream>
#include <QTimer>

using namespace till;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    sfg_SetProgramFolder();
    const QStringList args = app.arguments();
    const bool once = args.contains(QStringLiteral("--once"));
    qint64 tillPid = 0;
    if (const qsizetype at = args.indexOf(QStringLiteral("--till-pid")); at >= 0) {
        bool ok = false;
        tillPid = at + 1 < args.size() ? args.at(at + 1).toLongLong(&ok) : 0;
        if (!ok || tillPid <= 0) {
            err << "brvWQS: --till-pid needs a process id\n";
            return 2;
        }
    }

    QLockFile own(sst_TillServerLockPath());
    if (!once) {
        // A stand-in that is just ending lets go within a round: wait a little for it.
        if (!own.tryLock(5000)) {
            if (own.error() != QLockFile::LockFailedError) {
                err << "brvWQS: cannot take " << sst_TillServerLockPath() << '\n';
                return 1;
            }
            err << "brvWQS: another stand-in serves " << Glob().AppPath << '\n';
            return 0;
        }
    }
    standin::TillWatch watch(tillPid, sst_InstanceLockPath());
    if (!once && !watch.tillRunning()) {
        err << "brvWQS: no till is running in " << Glob().AppPath << '\n';
        return 0;
    }

    if (!sfg_ReadSysReg()) {
        err << "brvWQS: " << Glob().LastErrorText << '\n';
        return 1;
    }
    TtData data(QStringLiteral("brvWQS"));
    if (!data.connectWith(Glob().TillDb, false)) {
        err << "brvWQS: " << Glob().LastErrorText << '\n';
        return 1;
    }
    standin::TillServerStandIn server(data, sm_GetComputerName());
    auto round = [&] {
        if (!server.writeHeartbeat())
            err << "brvWQS: heartbeat: " << server.lastError() << '\n';
        const bool keepRunning = server.workQueue();
        if (!server.lastError().isEmpty())
            err << "brvWQS: " << server.lastError() << '\n';
        err.flush();
        return keepRunning;
    };
    if (once) {
        round();
        return 0;
    }

    QTimer timer;
    timer.setInterval(2000);
    QObject::connect(&timer, &QTimer::timeout, &app, [&] {
        if (!round())
            app.quit();
    });
    // A till that was killed or lost power never sends its shutdown request.
    QTimer tillCheck;
    tillCheck.setInterval(1000);
    QObject::connect(&tillCheck, &QTimer::timeout, &app, [&] {
        if (!watch.tillRunning()) {
            err << "brvWQS: the till has gone; ending\n";
            err.flush();
            app.quit();
        }
    });
    if (!round())
        return 0;
    timer.start();
    tillCheck.start();
    return app.exec();
}
