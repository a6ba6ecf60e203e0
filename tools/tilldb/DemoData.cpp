/*
 * Sets up a till folder and its database: a config file, the schema and, on request, a set of demo
 * rows. The folder's settings decide which engine and database are used, so the config has to be
 * in place before the database is created. The row functions only append inserts to a shared batch
 * and touch no database. The batch is put together in a fixed order, neighbouring inserts of the
 * same shape are merged, and the result is run in one call, after which statistics are gathered.
 */
#include "tilldb/DemoData.h"

#include "core/SysConfig.h"
#include "core/TableStatistics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace till::demo {

// An existing config is kept as it is and counts as success, so a different printerPort has no
// effect on a folder that already has one.
bool writeDemoConfig(const QString& folder, QString* error, quint16 printerPort)
{
    // The result is not tested here; a folder that could not be made shows up as a failure to open
    // the file.
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("TillConfig.ini"));
    if (QFileInfo::exists(path))
        return true;
    QFile file(path);
    // It holds the supervisor-key secret (and, for a server, the database password).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.write("[Database]\n"
               "Engine=SQLite\n"
               "Database=till.db\n"
               "\n"
               "[Till]\n"
               "Company=01\n"
               "Branch=001\n"
               "TillNo=01\n"
               "LayoutMode=T\n"
               "ServerCheckSeconds=10\n"
               "PoleDisplay=N\n"
               "MonitorProgram=N\n"
               // The demo printer the run command starts writes each slip into printed/.
               "SlipPrinter=tcp://127.0.0.1:");
    // Completes the SlipPrinter line, which the text above leaves open after its colon.
    file.write(QByteArray::number(printerPort));
    file.write("\n");
    // The blank line written after these lines sets them apart from the Fingerprint section.
    file.write(demoSecurityConfigLines());
    file.write("\n"
               "[Fingerprint]\n"
               "Active=N\n"
               "DeviceCode=02\n"
               "Reader=Simulated\n");
    return true;
}

// Expects a connected data object. Without the demo the result is just the schema; with it,
// statistics are gathered only when the fill succeeded, and the first step that fails supplies the
// error.
bool createTillDatabase(TtData& data, bool withDemo, QString* error)
{
    if (!data.createSchema(error))
        return false;
    if (!withDemo)
        return true;
    // Statistics for what the fill wrote, so the first sale is planned as later ones are.
    return fillDemoData(data, error) && sfg_AnalyzeFilledTables(data, error);
}

// Goes from settings to file to connection to tables. It creates only new SQLite databases: an
// existing file is refused, never overwritten. For PostgreSQL the file steps are skipped and the
// connection settings are used as they stand.
bool createFolderDatabase(const QString& folder, bool withDemo, QString* error)
{
    // The folder has to be set before the settings are read, and the path built below also relies
    // on what that read leaves in Glob().
    sfg_SetProgramFolder(folder);
    if (!sfg_ReadSysReg()) {
        if (error)
            *error = Glob().LastErrorText;
        return false;
    }
    TillDbSettings settings = Glob().TillDb;
    // Any engine name other than PostgreSQL, in whatever letter case, is handled as SQLite,
    // including an empty one.
    const bool sqlite = settings.Engine.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) != 0;
    if (sqlite) {
        // A relative database name is appended to AppPath as plain text, so AppPath has to end
        // with a separator.
        const QString path =
            QDir::isAbsolutePath(settings.Database) ? settings.Database : Glob().AppPath + settings.Database;
        if (QFileInfo::exists(path)) {
            if (error)
                *error = QStringLiteral("The till database already exists: ") + path;
            return false;
        }
        // Readable by the till's user only; SQLite gives its -wal, -shm and -journal files
        // the database file's own mode.
        QFile file(path);
        // NewOnly makes the open fail if the file has appeared since the test above, so another
        // database is not truncated. The file object closes at the end of this block, before the
        // connection is made, and leaves an empty file that SQLite takes as a new database.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            if (error)
                *error = file.errorString();
            return false;
        }
    }
    TtData data(QStringLiteral("TillDbTool"));
    // The new database is empty; connecting creates the till's tables in it.
    if (!data.connectWith(settings, false, TtData::TillTables::Create)) {
        // The connection reports its failures through the global error text, which is copied out
        // here for the caller.
        if (error)
            *error = Glob().LastErrorText;
        return false;
    }
    return createTillDatabase(data, withDemo, error);
}

// The company and branch codes set here are the ones the other demo rows refer to, so they come
// from shared constants instead of being typed in again.
void demoCompanyRows(SqlBatch& batch)
{
    batch.add(SqlInsert(QStringLiteral("SysCompany"))
                  .set(QStringLiteral("CO"), kCompany)
                  .set(QStringLiteral("COName"), QStringLiteral("Brevant Demo Stores"))
                  .set(QStringLiteral("COBusAddress1"), QStringLiteral("12 Market Street"))
                  .set(QStringLiteral("COBusAddress2"), QStringLiteral("Central"))
                  .set(QStringLiteral("COPhone"), QStringLiteral("011 555 0100"))
                  .set(QStringLiteral("COVATNo"), QStringLiteral("4000123456")));
    batch.add(SqlInsert(QStringLiteral("SYSBranch"))
                  .set(QStringLiteral("CO"), kCompany)
                  .set(QStringLiteral("Branch"), kBranch)
                  .set(QStringLiteral("BRName"), QStringLiteral("Demo Branch Central"))
                  .set(QStringLiteral("ShortName"), QStringLiteral("DEMO CENTRAL"))
                  .set(QStringLiteral("BRBusAddress1"), QStringLiteral("12 Market Street"))
                  .set(QStringLiteral("BRTel"), QStringLiteral("011 555 0101")));
    // Both share columns name the branch itself, so the demo needs no second branch.
    batch.add(SqlInsert(QStringLiteral("SYSBRShare"))
                  .set(QStringLiteral("CO"), kCompany)
                  .set(QStringLiteral("Branch"), kBranch)
                  .set(QStringLiteral("SHSTK"), kBranch)
                  .set(QStringLiteral("SHDEB"), kBranch));
}

// Adds the users and then the groups, sales rep and cashiers that go with them. Codes have to
// agree across these tables: a user's group must be among the groups added below, and DefSalesrep
// must be the RepCode of the rep row.
void demoUserRows(SqlBatch& batch)
{
    struct DemoUser {
        const char* code;
        const char* name;
        const char* group;
        const char* password;
        const char* supervisor;
        const char* userId;
    };
    // Back-office passwords are clear text; the till hashes any it changes itself.
    const DemoUser users[] = {
        {"CASHIER1", "Demo Cashier", "CASHIER", "1234", "N", "0101"},
        {"SUPER1", "Demo Supervisor", "SUPERVISOR", "4321", "Y", "0102"},
        {"ADMIN", "Till Administrator", "ADMIN", "admin", "Y", "0103"},
    };
    // Every user sets the same columns in the same order. Merging needs neighbouring inserts with
    // equal SQL text, so a column set for only some users would split the run. The password goes
    // in through setSecret, and that mark is carried over when rows are merged.
    for (const DemoUser& u : users) {
        batch.add(SqlInsert(QStringLiteral("SysUser"))
                      .set(QStringLiteral("UserCode"), QString::fromLatin1(u.code))
                      .set(QStringLiteral("UserID"), QString::fromLatin1(u.userId))
                      .set(QStringLiteral("UserName"), QString::fromLatin1(u.name))
                      .setSecret(QStringLiteral("UserPswd"), QString::fromLatin1(u.password))
                      .set(QStringLiteral("PswdDate"), QStringLiteral("2026/01/05"))
                      .set(QStringLiteral("Status"), QStringLiteral("A"))
                      .set(QStringLiteral("UserGroup"), QString::fromLatin1(u.group))
                      .set(QStringLiteral("DefAccount"), QStringLiteral("CASH"))
                      .set(QStringLiteral("DefBranch"), kBranch)
                      .set(QStringLiteral("DefWH"), QStringLiteral("01"))
                      .set(QStringLiteral("DefSalesrep"), QStringLiteral("01"))
                      .set(QStringLiteral("Supervisor"), QString::fromLatin1(u.supervisor))
                      .set(QStringLiteral("AllowCash"), QStringLiteral("Y"))
                      .set(QStringLiteral("AllowCheques"), QStringLiteral("Y"))
                      .set(QStringLiteral("AllowCreditCards"), QStringLiteral("Y"))
                      .set(QStringLiteral("AllowVouchers"), QStringLiteral("Y"))
                      .set(QStringLiteral("AllowTransfers"), QStringLiteral("N"))
                      .set(QStringLiteral("AllowWallets"), QStringLiteral("N"))
                      .set(QStringLiteral("LimitCash"), 50000.0));
    }
    // The description is the code in lower case, so CASHIER is described as cashier.
    for (const char* group : {"CASHIER", "SUPERVISOR", "ADMIN"})
        batch.add(SqlInsert(QStringLiteral("SysUserGroup"))
                      .set(QStringLiteral("CO"), kCompany)
                      .set(QStringLiteral("UserGroup"), QString::fromLatin1(group))
                      .set(QStringLiteral("GroupDesc"), QString::fromLatin1(group).toLower()));
    batch.add(SqlInsert(QStringLiteral("SysSalesReps"))
                  .set(QStringLiteral("CO"), kCompany)
                  .set(QStringLiteral("Branch"), kBranch)
                  .set(QStringLiteral("RepCode"), QStringLiteral("01"))
                  .set(QStringLiteral("RepName"), QStringLiteral("House Account")));
    for (const auto& [name, number] : {std::pair{"Thandi Mokoena", "E1001"}, std::pair{"Pieter van Wyk", "E1002"}})
        batch.add(SqlInsert(QStringLiteral("POSCashiers"))
                      .set(QStringLiteral("CO"), kCompany)
                      .set(QStringLiteral("Branch"), kBranch)
                      .set(QStringLiteral("Name"), QString::fromLatin1(name))
                      .set(QStringLiteral("EmplNo"), QString::fromLatin1(number))
                      .set(QStringLiteral("Status"), QStringLiteral("A")));
}

// Adds the till itself and one number series for each entry of demoCounters.
void demoTillRows(SqlBatch& batch)
{
    SqlInsert till(QStringLiteral("POSTillMaster"));
    // The closing float equals the default float, so the demo till starts with 500.00 in both.
    till.set(QStringLiteral("CO"), kCompany)
        .set(QStringLiteral("Branch"), kBranch)
        .set(QStringLiteral("TillNo"), kTill)
        .set(QStringLiteral("Status"), QStringLiteral("C"))
        .set(QStringLiteral("CloseFloat"), 500.0)
        .set(QStringLiteral("DefaultFloat"), 500.0);
    batch.add(till);
    // The branch's number series, as a store has them: each first draw is one past its start.
    for (const DemoCounter& c : demoCounters())
        batch.add(SqlInsert(QStringLiteral("SYSNumbers"))
                      .set(QStringLiteral("CO"), kCompany)
                      .set(QStringLiteral("Branch"), kBranch)
                      .set(QStringLiteral("ModCode"), QString::fromLatin1(c.modCode))
                      .set(QStringLiteral("TxTp"), QString::fromLatin1(c.key))
                      .set(QStringLiteral("FieldCode"), QString())
                      .set(QStringLiteral("Number"), c.start));
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Each pair of module code and key appears once; a new series needs its own pair. A
// start of 1000 makes 1001 the first number drawn.
const QList<DemoCounter>& demoCounters()
{
    static const QList<DemoCounter> counters = {
        {"POS", "POSCUP", 0}, // cash-ups: the till number and the sequence make the number
        {"POS", "POSTIL", 1000}, // working numbers of open documents
        {"POS", "POSCSH", 1000}, // cash and account sales
        {"POS", "POSCSR", 1000}, // cash and account returns
        {"POS", "POSPRK", 100}, // parked sales
        {"POS", "POSDSB", 1000}, // till payouts
        {"POS", "POSDSR", 1000}, // till receipts
        {"POS", "POSCBK", 1000}, // card cash withdrawals
        {"POS", "POSVNO", 1000}, // loyalty vouchers
        {"POS", "POSWLW", 1000}, // Celbux cash withdrawals
        {"POS", "POSWLD", 1000}, // Celbux deposits and loyalty top-ups
        {"POS", "POSRRN", 0}, // card retrieval references
        {"POS", "POSTXN", 0}, // card transaction numbers
        {"DEB", "DEBPMT", 1000}, // account payments and their reversals
        {"DEB", "DEBDID", 1}, // document line identifiers
    };
    return counters;
}

namespace {
// The rows one table gets in a row of inserts go in one statement: on a server the demo's
// few hundred rows are then a few dozen round trips, not one each.
SqlBatch joinedRows(const SqlBatch& batch)
{
    // Matches only a whole statement that inserts a single row made up of plain question marks.
    // The captured group is that row, for example "(?, ?)"; an insert with a literal or an
    // expression among its values is left alone.
    static const QRegularExpression oneRow(
        QStringLiteral("^INSERT INTO \\w+ \\([^)]*\\) VALUES (\\((?:\\?, )*\\?\\))$"));
    constexpr qsizetype kMostValues = 30000; // under either engine's limit of bound values
    // A statement that demands a certain number of affected rows must stay separate, since merging
    // changes that number. Named values are left out as well, because the merged statement binds
    // by position only.
    const auto positional = [](const SqlStatement& s) {
        return s.requiredRows() < 0 &&
               std::all_of(s.params().begin(), s.params().end(), [](const SqlParam& p) { return p.name.isEmpty(); });
    };
    SqlBatch joined;
    const QVector<SqlStatement>& all = batch.statements();
    // There is no increment here: each pass handles the run from i up to end and then moves i to
    // end.
    for (qsizetype i = 0; i < all.size();) {
        const SqlStatement& first = all[i];
        const QRegularExpressionMatch row = oneRow.match(first.sql());
        qsizetype end = i + 1;
        // Only direct neighbours with identical SQL are taken, so the order of the batch is kept.
        // The limit counts the row about to be added: with 20 values per row a run stops at 1500
        // rows.
        if (row.hasMatch() && positional(first))
            while (end < all.size() && all[end].sql() == first.sql() && positional(all[end]) &&
                   (end - i + 1) * first.params().size() <= kMostValues)
                ++end;
        // A run of one is passed on untouched, which also covers the statements that do not fit
        // the pattern.
        if (end == i + 1) {
            joined.add(first);
            i = end;
            continue;
        }
        QStringList rows;
        for (qsizetype k = i; k < end; ++k)
            rows << row.captured(1);
        // Keeps the text up to the captured row and puts the repeated rows after it: three rows of
        // two columns end in "VALUES (?, ?), (?, ?), (?, ?)".
        SqlStatement many(first.sql().left(row.capturedStart(1)) + rows.join(QStringLiteral(", ")));
        many.reserve(int((end - i) * first.params().size()));
        // Values are bound row by row in the order of the marks, and a secret value stays marked
        // as secret.
        for (qsizetype k = i; k < end; ++k)
            for (const SqlParam& p : all[k].params())
                p.secret ? many.bindSecret(p.value) : many.bind(p.value);
        joined.add(many);
        i = end;
    }
    return joined;
}
} // namespace

// Merging runs once over the finished batch, so neighbouring inserts can also join across two row
// functions. Moving a call changes the order in which rows reach the database.
SqlBatch demoDataBatch()
{
    SqlBatch batch;
    demoCompanyRows(batch);
    demoUserRows(batch);
    demoTillRows(batch);
    demoSessionRows(batch);
    demoBiometricRows(batch);
    demoLookupRows(batch);
    demoDebtorRows(batch);
    demoStockRows(batch);
    demoVoucherSaleRows(batch);
    demoPromotionRows(batch);
    demoReportRows(batch);
    demoPrintFormRows(batch);
    return joinedRows(batch);
}

// Needs the schema in place, as the batch holds the demo's rows and not its tables. On failure the
// text comes from the global error; a null error pointer is allowed.
bool fillDemoData(TtData& data, QString* error)
{
    SqlBatch batch = demoDataBatch();
    if (data.til_ExecSQL(batch, false))
        return true;
    if (error)
        *error = Glob().LastErrorText;
    return false;
}

} // namespace till::demo
