// brvDemoPeers: the demo's outside services on 127.0.0.1 (the value-added-service switch, the
// Celbux wallet service, the loyalty platform, the suite web API, the R&A Cellular portal, the
// cash recycler and the card switch), on the ports the demo folder's TillConfig.ini names in [DemoPeers].
//   brvDemoPeers <demo folder> [--parent-pid <pid>]
// With --parent-pid it ends when that process (the run command) has gone.
#include "brvWQS/TillServerStandIn.h"
#include "demo-peers/DemoPeers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>
#include <QTimer>

using namespace till;

// Exits with 2 for wrong arguments or an unusable base port, 1 when the services cannot listen,
// and 0 when the demo is inactive or the event loop ends normally.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments().mid(1);
    // The folder has to come first; an option in its place gets the usage text.
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--"))) {
        err << "usage: brvDemoPeers <demo folder> [--parent-pid <pid>]\n";
        return 2;
    }
    qint64 parentPid = 0;
    if (const qsizetype at = args.indexOf(QStringLiteral("--parent-pid")); at >= 0) {
        bool ok = false;
        // With no value after the option, ok stays false and the check below refuses it, as it
        // does text, zero and negative numbers.
        parentPid = at + 1 < args.size() ? args.at(at + 1).toLongLong(&ok) : 0;
        if (!ok || parentPid <= 0) {
            err << "brvDemoPeers: --parent-pid needs a process id\n";
            return 2;
        }
    }

    const QDir folder(QFileInfo(args.first()).absoluteFilePath());
    const QSettings config(folder.filePath(QStringLiteral("TillConfig.ini")), QSettings::IniFormat);
    const QString active = config.value(QStringLiteral("DemoPeers/Active")).toString().trimmed();
    if (active.compare(QLatin1String("Y"), Qt::CaseInsensitive) != 0) {
        out << "brvDemoPeers: the demo folder's [DemoPeers] is not active; the services answer with their connection "
               "messages\n";
        return 0;
    }
    bool ok = false;
    const uint base = config.value(QStringLiteral("DemoPeers/BasePort")).toUInt(&ok);
    // The sum may reach 65536 because the base itself is the first of the ports. With a count of
    // 7, base 65529 passes (65529 to 65535) and 65530 does not.
    if (!ok || base == 0 || base + demopeers::kDemoPeerCount > 65536) {
        err << "brvDemoPeers: [DemoPeers] BasePort is not a port number\n";
        return 2;
    }

    demopeers::DemoPeers peers;
    const QString cert = config.value(QStringLiteral("DemoPeers/SwitchCertificate")).toString().trimmed();
    const QString key = config.value(QStringLiteral("DemoPeers/SwitchKey")).toString().trimmed();
    // Certificate and key count only as a pair; with one missing both paths stay empty and the
    // switch is announced as plain. Relative names are resolved against the demo folder, not the
    // working directory.
    if (!cert.isEmpty() && !key.isEmpty()) {
        peers.switchCertFile = folder.absoluteFilePath(cert);
        peers.switchKeyFile = folder.absoluteFilePath(key);
    }
    const demopeers::DemoPeerPorts ports = demopeers::DemoPeerPorts::fromBase(quint16(base));
    QString error;
    if (!peers.listen(ports, error)) {
        err << "brvDemoPeers: " << error << '\n';
        return 1;
    }
    out << "Demo services on 127.0.0.1: switch " << ports.vasSwitch
        << (peers.switchCertFile.isEmpty() ? " (plain; no electricity)" : " (plain and TLS)") << ", Celbux "
        << ports.wallet << ", loyalty " << ports.loyalty << ", Shop2Shop " << ports.suite << ", R&A Cellular portal "
        << ports.portal << ", cash recycler " << ports.recycler << ", card switch " << ports.card << '\n';
    // The stream holds its text in a buffer, and exec() below does not return while the services
    // run; without the flush the ports would not be shown until the end.
    out.flush();

    QTimer parentCheck;
    if (parentPid > 0) {
        // The parent is polled once a second, so the program may outlive it by about that long.
        parentCheck.setInterval(1000);
        QObject::connect(&parentCheck, &QTimer::timeout, &app, [&] {
            if (!standin::processRunning(parentPid))
                app.quit();
        });
        parentCheck.start();
    }
    return app.exec();
}
