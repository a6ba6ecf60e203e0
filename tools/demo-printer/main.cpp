// brvDemoPrinter: the demo's receipt printer. Listens where the demo folder's TillConfig.ini
// points [Till] SlipPrinter (a tcp:// address on 127.0.0.1) and writes every slip the till
// prints into <folder>/printed as numbered text files with their pictures as PNG.
//   brvDemoPrinter <demo folder> [--parent-pid <pid>]
// With --parent-pid it ends when that process (the run command) has gone.
#include "brvWQS/TillServerStandIn.h"
#include "demo-printer/DemoPrinter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

using namespace till;

// Returns 2 for bad arguments, 0 when the configured printer is not one for this program to stand
// in for, 1 when the port cannot be listened on, and otherwise the event loop's own code.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--"))) {
        err << "usage: brvDemoPrinter <demo folder> [--parent-pid <pid>]\n";
        return 2;
    }
    qint64 parentPid = 0;
    // The flag is looked for at any position, but the demo folder must still come first.
    if (const qsizetype at = args.indexOf(QStringLiteral("--parent-pid")); at >= 0) {
        bool ok = false;
        // ok stays false when the flag is the last argument, so a missing value is refused by the
        // same test as a malformed one.
        parentPid = at + 1 < args.size() ? args.at(at + 1).toLongLong(&ok) : 0;
        if (!ok || parentPid <= 0) {
            err << "brvDemoPrinter: --parent-pid needs a process id\n";
            return 2;
        }
    }

    const QDir folder(QFileInfo(args.first()).absoluteFilePath());
    const QSettings config(folder.filePath(QStringLiteral("TillConfig.ini")), QSettings::IniFormat);
    // A missing file or key gives an empty string, which fails the scheme test below and ends the
    // program with 0 rather than an error.
    const QString destination = config.value(QStringLiteral("Till/SlipPrinter")).toString().trimmed();
    const QUrl url(destination);
    const bool loopback = url.host() == QLatin1String("127.0.0.1") ||
                          url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
    if (url.scheme().compare(QLatin1String("tcp"), Qt::CaseInsensitive) != 0 || !loopback || url.port() <= 0) {
        out << "brvDemoPrinter: the till's slip printer is \"" << destination
            << "\", not a tcp://127.0.0.1:<port> address; the demo printer is not needed\n";
        return 0;
    }

    demoprinter::DemoPrinter printer(folder.filePath(QStringLiteral("printed")));
    QString error;
    if (!printer.listen(quint16(url.port()), error)) {
        err << "brvDemoPrinter: " << error << '\n';
        return 1;
    }
    // An empty path is the sign of a failed job, and only then is the problem text printed.
    QObject::connect(&printer, &demoprinter::DemoPrinter::jobWritten, &app,
                     [&](const QString& path, const QString& problem) {
                         if (path.isEmpty())
                             err << "brvDemoPrinter: " << problem << '\n';
                         else
                             out << "Printed " << QDir::toNativeSeparators(path) << '\n';
                         // QTextStream buffers, and this process may run for hours, so without the
                         // flush a line could stay unseen until it ends.
                         out.flush();
                         err.flush();
                     });
    out << "Slips print to " << QDir::toNativeSeparators(printer.folder()) << '\n';
    out.flush();

    QTimer parentCheck;
    if (parentPid > 0) {
        parentCheck.setInterval(1000);
        // Polled once a second, so the printer may outlive its parent by about that long. Without
        // --parent-pid the timer is never started.
        QObject::connect(&parentCheck, &QTimer::timeout, &app, [&] {
            if (!standin::processRunning(parentPid))
                app.quit();
        });
        parentCheck.start();
    }
    return app.exec();
}
