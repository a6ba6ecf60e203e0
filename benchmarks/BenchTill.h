#pragma once
// The till most benchmarks run on: the schema and the demo set in a SQLite file on disk (not a
// memory file system: the commits must really reach the disk), the demo cashier logged in.

#include "core/DataUTIL.h"
#include "core/SessionLoad.h"
#include "core/SysConfig.h"
#include "core/SysFuncGlobal.h"
#include "tilldb/DemoData.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <string>

namespace till::bench {

// Makes "bench.db" in `folder`, the program folder, and fills `databaseFile` for the bare C API.
inline bool openDemoDatabase(const QString& folder, std::string& databaseFile, QString* error)
{
    sfg_SetProgramFolder(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("bench.db"));
    QFile(file).open(QIODevice::WriteOnly);
    databaseFile = QFile::encodeName(file).toStdString();
    TillDbSettings settings;
    settings.Engine = QStringLiteral("SQLite");
    settings.Database = QStringLiteral("bench.db");
    if (!tData().connectWith(settings, false, TtData::TillTables::Create)) {
        *error = Glob().LastErrorText;
        return false;
    }
    return demo::createTillDatabase(tData(), true, error);
}

// The demo till's session for its cashier.
inline bool loadDemoCashier(QString* error)
{
    SysGlobals& g = Glob();
    g.SessionCO = demo::kCompany;
    g.SessionBranch = demo::kBranch;
    g.TillCode = demo::kTill;
    g.LoginUserCode = QStringLiteral("CASHIER1");
    if (!sli_LoadSession()) {
        *error = g.LoginMessage;
        return false;
    }
    return true;
}

} // namespace till::bench
