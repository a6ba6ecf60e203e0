// A second till process for the numbering tests: connects to the database named on the
// command line, says "ready", waits for the start file and draws numbers, one per line.
// Keys joined by "," are drawn together in one unit of work, their numbers on one line.
#include "core/DataUTIL.h"
#include "core/DocNumbers.h"

#include <QSqlRecord>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

using namespace till;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    // engine database server port user schema co branch module key count startfile sqlfolder
    if (a.size() != 14) {
        QTextStream(stderr)
            << "usage: engine database server port user schema co branch module key count startfile sqlfolder\n";
        return 2;
    }
    TillDbSettings s;
    s.Engine = a.at(1);
    s.Database = a.at(2);
    s.Server = a.at(3);
    s.Port = a.at(4);
    s.UserName = a.at(5);
    s.Schema = a.at(6) == QLatin1String("-") ? QString() : a.at(6);
    Glob().SessionCO = a.at(7);
    Glob().SessionBranch = a.at(8);
    Glob().SqlPath = a.at(13) + QLatin1Char('/');
    TtData data(QStringLiteral("drawer"));
    if (!data.connectWith(s, false)) {
        QTextStream(stderr) << Glob().LastErrorText << '\n';
        return 3;
    }
    QTextStream out(stdout);
    out << "ready\n";
    out.flush();
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(a.at(12))) {
        if (waited.elapsed() > 20000)
            return 4;
        QThread::msleep(2);
    }
    const int count = a.at(11).toInt();
    const QStringList keys = a.at(10).split(QLatin1Char(','));
    for (int i = 0; i < count; ++i) {
        QStringList numbers;
        if (keys.size() == 1) {
            QString number;
            if (!sld_GenerateNumber(a.at(9), keys.first(), number, data)) {
                QTextStream(stderr) << Glob().LastErrorText << '\n';
                return 5;
            }
            numbers << number;
        } else {
            SqlBatch batch;
            for (const QString& key : keys)
                sld_AddNumberDraw(a.at(9), key, batch);
            QList<QSqlRecord> rows;
            if (!data.til_ExecSQL(batch, false, &rows) || rows.size() != keys.size()) {
                QTextStream(stderr) << Glob().LastErrorText << '\n';
                return 5;
            }
            for (const QSqlRecord& row : rows)
                numbers << QString::number(row.value(0).toLongLong());
        }
        out << numbers.join(QLatin1Char(' ')) << '\n';
    }
    out.flush();
    return 0;
}
