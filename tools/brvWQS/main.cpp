// brvWQS: the till-server stand-in. Reads the till's TillConfig.ini from the program folder,
// writes the heartbeat every two seconds and works the trigger queue until the till shuts
// down. --once does one round and exits.
#include "brvWQS/TillServerStandIn.h"

#include "core/MachineIdentity.h"
#include "core/SysConfig.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

using namespace till;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    sfg_SetProgramFolder();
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
        err.flush();
        return keepRunning;
    };
    if (app.arguments().contains(QStringLiteral("--once"))) {
        round();
        return 0;
    }

    QTimer timer;
    timer.setInterval(2000);
    QObject::connect(&timer, &QTimer::timeout, &app, [&] {
        if (!round())
            app.quit();
    });
    if (!round())
        return 0;
    timer.start();
    return app.exec();
}
