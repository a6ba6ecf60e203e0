// brvTillDb: creates a till database from the schema, optionally with the demo set.
//   brvTillDb create <folder> [--demo]   the folder's TillConfig.ini names the database
//   brvTillDb demo <folder> [--printer-port <port>] [--peers-port <base> | --no-peers]
//                                        writes a demo TillConfig.ini (SQLite, slips to the demo
//                                        printer on 127.0.0.1:<port>, 9100 by default) when
//                                        absent and creates and fills the database when absent;
//                                        a new demo till is closed, so the till first asks to
//                                        open it. The settings that point at the demo's
//                                        stand-in services (127.0.0.1 from <base>, 9200 by
//                                        default; none with --no-peers) and turn the services
//                                        on are added where missing, to an older demo too
//   brvTillDb bench <folder>             creates the folder's database with the demo set and
//                                        the store-sized benchmark catalogue
//   brvTillDb ddl [sqlite|postgresql]    prints the schema
#include "tilldb/BenchData.h"
#include "tilldb/DemoData.h"
#include "tilldb/DemoServices.h"

#include "core/SysConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

using namespace till;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout), err(stderr);
    auto usage = [&] {
        err << "usage: brvTillDb create <folder> [--demo] | demo <folder> [--printer-port <port>] [--peers-port <base> "
               "| "
               "--no-peers] | bench <folder> | ddl [sqlite|postgresql]\n";
        return 2;
    };
    if (args.isEmpty())
        return usage();

    const QString command = args.at(0);
    if (command == QLatin1String("ddl")) {
        const bool pg = args.size() > 1 && args.at(1).startsWith(QLatin1String("postgres"), Qt::CaseInsensitive);
        for (const QString& s : sfg_SchemaDDL(pg ? SqlEngine::PostgreSQL : SqlEngine::SQLite))
            out << s << ";\n";
        return 0;
    }
    if (args.size() < 2)
        return usage();
    const QString folder = QFileInfo(args.at(1)).absoluteFilePath();
    QString error;
    if (command == QLatin1String("demo")) {
        quint16 printerPort = demo::kDemoPrinterPort;
        if (const qsizetype at = args.indexOf(QStringLiteral("--printer-port")); at >= 0) {
            bool ok = false;
            const uint port = at + 1 < args.size() ? args.at(at + 1).toUInt(&ok) : 0;
            if (!ok || port == 0 || port > 65535) {
                err << "brvTillDb: --printer-port needs a port number\n";
                return 2;
            }
            printerPort = quint16(port);
        }
        quint16 peersBase = demo::kDemoPeersBasePort;
        if (const qsizetype at = args.indexOf(QStringLiteral("--peers-port")); at >= 0) {
            bool ok = false;
            const uint port = at + 1 < args.size() ? args.at(at + 1).toUInt(&ok) : 0;
            if (!ok || port == 0 || port + 6 > 65536) {
                err << "brvTillDb: --peers-port needs a port number (it and the five above it are used)\n";
                return 2;
            }
            peersBase = quint16(port);
        }
        if (args.contains(QStringLiteral("--no-peers")))
            peersBase = 0;
        if (!demo::writeDemoConfig(folder, &error, printerPort) ||
            !demo::addDemoServiceConfig(folder, peersBase, &error)) {
            err << "brvTillDb: " << error << '\n';
            return 1;
        }
        if (QFileInfo::exists(QDir(folder).filePath(QStringLiteral("till.db")))) {
            out << "Demo till database already present in " << folder << '\n';
        } else {
            if (!demo::createFolderDatabase(folder, true, &error)) {
                err << "brvTillDb: " << error << '\n';
                return 1;
            }
            out << "Demo till database created in " << folder << '\n';
        }
        if (!demo::addFolderDemoServices(folder, peersBase, &error)) {
            err << "brvTillDb: " << error << '\n';
            return 1;
        }
        return 0;
    }
    if (command == QLatin1String("bench")) {
        if (!demo::createFolderDatabase(folder, true, &error)) {
            err << "brvTillDb: " << error << '\n';
            return 1;
        }
        TtData data(QStringLiteral("TillDbBench"));
        if (!data.connectWith(Glob().TillDb, false)) {
            err << "brvTillDb: " << Glob().LastErrorText << '\n';
            return 1;
        }
        const bool filled = demo::fillBenchData(data, demo::BenchDataSize(), &error, [&](qint64 done, qint64 total) {
            out << "  " << done << " of " << total << " rows\n";
            out.flush();
        });
        if (!filled) {
            err << "brvTillDb: " << error << '\n';
            return 1;
        }
        out << "Benchmark till database created.\n";
        return 0;
    }
    if (command == QLatin1String("create")) {
        if (!demo::createFolderDatabase(folder, args.contains(QStringLiteral("--demo")), &error)) {
            err << "brvTillDb: " << error << '\n';
            return 1;
        }
        out << "Till database created.\n";
        return 0;
    }
    return usage();
}
