#include "tilldb/DemoServices.h"

#include "demo-peers/DemoBills.h"

#include "core/SqlBatch.h"
#include "core/SysConfig.h"
#include "core/SysFuncGen.h"
#include "tilldb/DemoData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <sys/stat.h>

namespace till::demo {

namespace {

// Binds as an empty text; a null QString would bind as NULL, and a test such as "UserCode = ?"
// would then match no row.
const QString kEmpty = QStringLiteral("");

// The slash after the port belongs to the pattern, so paths are passed without a leading one. With
// base 9200 and kSuiteOffset, which is 3, "v2/" gives port 9203 followed by /v2/; an empty path
// leaves just the slash.
QString loopback(quint16 base, int offset, const char* path)
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(int(base) + offset).arg(QLatin1String(path));
}

// The keys of one section missing from the lines are added at the section's end (the section
// at the file's end when it is not there); every other line stays as it is.
void addIniKeys(QStringList& lines, const QString& section, const QList<QPair<QString, QString>>& keys)
{
    const QString header = QLatin1Char('[') + section + QLatin1Char(']');
    // Stays -1 when no line is the header. The first match wins, so a second section of the same
    // name further down is neither searched nor extended.
    qsizetype start = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines.at(i).trimmed().compare(header, Qt::CaseInsensitive) == 0) {
            start = i;
            break;
        }
    if (start < 0) {
        // Blank lines at the file's end go first, so that exactly one separates the new section
        // from the text before it; an empty file starts with the header at once.
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
        if (!lines.isEmpty())
            lines << QString();
        lines << header;
        start = lines.size() - 1;
    }
    // One past the section's last line: the next line that opens with a bracket, or the end of the
    // list.
    qsizetype end = start + 1;
    while (end < lines.size() && !lines.at(end).trimmed().startsWith(QLatin1Char('[')))
        ++end;
    // New keys go in front of the blank lines that close the section, so the gap to the next
    // header stays. For "[Till]", "A=1", "", "[X]" end is 3 and insertAt steps back to 2. The
    // bound start + 1 keeps it below the header when the section holds blanks only.
    qsizetype insertAt = end;
    while (insertAt > start + 1 && lines.at(insertAt - 1).trimmed().isEmpty())
        --insertAt;
    QStringList added;
    for (const auto& [key, value] : keys) {
        bool present = false;
        // The text before the first '=' is the key. The separate test for '=' is needed because
        // section() returns the whole line when there is none, and a bare word equal to the key
        // would count as set. A key that is present keeps its value, even an empty one or one that
        // differs from the value passed in.
        for (qsizetype i = start + 1; i < end && !present; ++i)
            present = lines.at(i).section(QLatin1Char('='), 0, 0).trimmed().compare(key, Qt::CaseInsensitive) == 0 &&
                      lines.at(i).contains(QLatin1Char('='));
        if (!present)
            added << key + QLatin1Char('=') + value;
    }
    // Inserted only after the checks, because an insertion shifts the lines and would make end
    // stale. Adding i keeps the keys in the order given.
    for (qsizetype i = 0; i < added.size(); ++i)
        lines.insert(insertAt + i, added.at(i));
}

// The switch stand-in's certificate for prepaid electricity, which goes over TLS only: made once
// for 127.0.0.1 by the openssl program (tools/setup-debian.sh installs it), its key readable by
// the owner only. False when it cannot be made: the demo then leaves electricity out.
bool switchCertificate(const QString& folder)
{
    const QDir dir(folder);
    const QString cert = dir.filePath(QStringLiteral("switch-tls.pem"));
    const QString key = dir.filePath(QStringLiteral("switch-tls.key"));
    // The key is the owner's alone (600); the certificate, the trust anchor of every TLS client
    // of the demo till, is written by the owner only (644), whatever the umask.
    const auto keepModes = [&] {
        // Applied to a reused pair as well as to a new one. The key goes first; if its mode cannot
        // be set, the certificate is not touched and the result is false.
        return QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
               QFile::setPermissions(cert, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                               QFileDevice::ReadOther);
    };
    // A pair is reused only when both files are there, since a certificate is of no use without
    // the key it was made with.
    if (QFileInfo::exists(cert) && QFileInfo::exists(key))
        return keepModes();
    // The child modifier set below runs between fork and exec, so the umask changes for openssl
    // alone and this process keeps its own. The certificate also starts out owner-only that way,
    // until keepModes widens it to 644.
    QProcess p;
    // Made unreadable to others from the start, so the key is never open to them.
    p.setChildProcessModifier([] { ::umask(077); });
    p.start(QStringLiteral("openssl"), {QStringLiteral("req"),
                                        QStringLiteral("-x509"),
                                        QStringLiteral("-newkey"),
                                        QStringLiteral("ec"),
                                        QStringLiteral("-pkeyopt"),
                                        QStringLiteral("ec_paramgen_curve:prime256v1"),
                                        QStringLiteral("-nodes"),
                                        QStringLiteral("-keyout"),
                                        key,
                                        QStringLiteral("-out"),
                                        cert,
                                        QStringLiteral("-days"),
                                        QStringLiteral("3650"),
                                        QStringLiteral("-subj"),
                                        QStringLiteral("/CN=127.0.0.1"),
                                        QStringLiteral("-addext"),
                                        QStringLiteral("subjectAltName=IP:127.0.0.1"),
                                        QStringLiteral("-addext"),
                                        QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                        QStringLiteral("-addext"),
                                        QStringLiteral("extendedKeyUsage=serverAuth")});
    // waitForFinished also returns false when openssl could not be started, so a machine without
    // the program ends up here as an ordinary failure, as does a run of more than 30 seconds.
    const bool made = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
                      QFileInfo::exists(cert) && QFileInfo::exists(key);
    if (!made) {
        // What a failed run left behind is removed, or the next call could find both files and
        // take them for a finished pair.
        QFile::remove(cert);
        QFile::remove(key);
        return false;
    }
    return keepModes();
}

// One parameter of SysParameter at its level: company (branch and module blank), branch
// (module blank) or a module of the branch ("SYS").
struct Setting {
    const char* branch; // "" company level, else the demo branch
    const char* modCode;
    // Identifies a parameter only together with its level: number 1 has a different meaning at
    // each level that demoSessionRows fills with it.
    int no;
    // Written on insert only. Look-ups go by level and number, so a new wording does not reach a
    // row that is already stored.
    const char* name;
    // A QString, unlike the other texts, because ports and addresses are worked out from the base
    // port at run time.
    QString value;
};

// Gives two answers: the return value says whether the query ran, found whether it gave a row.
// found is set on success only, so callers must test the return value first and pass a failure on.
// error may be null.
bool exists(TtData& data, const QString& sql, std::initializer_list<QVariant> values, bool& found, QString* error)
{
    TillQuery q(sql, values, data);
    if (!q.open()) {
        if (error)
            *error = q.error();
        return false;
    }
    found = q.next();
    return true;
}

// The crate's own bar code: no other demo item answers to it.
const QString kCrateBarcode = QStringLiteral("6001234000196");

// Adds one item and its price, tied by company, branch, stock code and the empty link code, which
// must stay equal in both rows. The amounts without VAT follow from the others at the demo's 15
// percent: 20.00 / 1.15 = 17.39. Changing the deposit therefore means changing both forms in both
// rows.
void emptiesRows(SqlBatch& batch)
{
    SqlInsert item(QStringLiteral("STKMaster"));
    // addDemoServiceRows looks for StockType E before it calls this; with another type here the
    // crate would be added again by the next run.
    item.set(QStringLiteral("CO"), kCompany)
        .set(QStringLiteral("Branch"), kBranch)
        .set(QStringLiteral("StockCode"), QStringLiteral("CRATE"))
        .set(QStringLiteral("LinkCode"), kEmpty)
        .set(QStringLiteral("StockType"), QStringLiteral("E"))
        .set(QStringLiteral("Barcode"), kCrateBarcode)
        .set(QStringLiteral("Units"), 1)
        .set(QStringLiteral("Singles"), 1)
        .set(QStringLiteral("Description1"), QStringLiteral("Empty Bottle Crate (deposit)"))
        .set(QStringLiteral("Description2"), kEmpty)
        .set(QStringLiteral("VATCode"), QStringLiteral("S"))
        .set(QStringLiteral("DeptCode"), QStringLiteral("DRINKS"))
        .set(QStringLiteral("Supplier"), QStringLiteral("SUPP02"))
        .set(QStringLiteral("Status"), QStringLiteral("A"))
        .set(QStringLiteral("ScaleItem"), QStringLiteral("N"))
        .set(QStringLiteral("ScaleType"), kEmpty)
        .set(QStringLiteral("LastCostExcl"), 17.39)
        .set(QStringLiteral("LastCostIncl"), 20.00)
        .set(QStringLiteral("AvgCostExcl"), 17.39)
        .set(QStringLiteral("AvgCostIncl"), 20.00)
        .set(QStringLiteral("MiscGP"), 0)
        .set(QStringLiteral("QtyDecimal"), 0)
        .set(QStringLiteral("CostDecimal"), 2)
        .set(QStringLiteral("SellDecimal"), 2)
        .set(QStringLiteral("GLPostGroup"), QStringLiteral("SALES"));
    sfg_StampInsert(item);
    batch.add(item);
    // The deposit the crate is bought back at.
    SqlInsert price(QStringLiteral("STKPrice"));
    // PriceCode 01 is the default price code that demoSessionRows sets for the company and the
    // branch. The figures equal the item's cost, so the deposit carries no margin.
    price.set(QStringLiteral("CO"), kCompany)
        .set(QStringLiteral("Branch"), kBranch)
        .set(QStringLiteral("StockCode"), QStringLiteral("CRATE"))
        .set(QStringLiteral("LinkCode"), kEmpty)
        .set(QStringLiteral("PriceCode"), QStringLiteral("01"))
        .set(QStringLiteral("Description"), QStringLiteral("Crate deposit"))
        .set(QStringLiteral("FromDate"), QStringLiteral("2024/01/01"))
        .set(QStringLiteral("ToDate"), kEmpty)
        .set(QStringLiteral("Excl"), 17.39)
        .set(QStringLiteral("Incl"), 20.00);
    sfg_StampInsert(price);
    batch.add(price);
}

// The providers and products the switch stand-in lists, one for each bill-payment screen.
void billProductRows(SqlBatch& batch)
{
    for (const demopeers::DemoBill& p : demopeers::kDemoBills)
        batch.add(SqlInsert(QStringLiteral("STKBluProducts"))
                      .set(QStringLiteral("CO"), kCompany)
                      .set(QStringLiteral("Branch"), kBranch)
                      .set(QStringLiteral("ProviderID"), p.providerId)
                      .set(QStringLiteral("ProviderName"), QString::fromUtf8(p.provider))
                      .set(QStringLiteral("ProductID"), p.productId)
                      .set(QStringLiteral("ProductName"), QString::fromUtf8(p.product))
                      .set(QStringLiteral("Category"), QString::fromUtf8(p.category))
                      .set(QStringLiteral("Region"), QString::fromUtf8(p.region)));
}

// The same group names as in demoSessionRows. A group missing there would still get rows for 135,
// 520 and 56 from the loops below.
const char* const kGroups[] = {"CASHIER", "SUPERVISOR", "ADMIN"};
// The same user codes as in demoBiometricRows. A code with no SysUser row is passed over without
// an error, because the update for it matches nothing.
const char* const kUsers[] = {"CASHIER1", "SUPER1", "ADMIN"};

} // namespace

// Keys already in the file win over the arguments: a folder with Active=N or another BasePort
// keeps it, so a call with a new base does not move the folder to that base. The file must exist,
// as it is read before anything is added. error may be null.
bool addDemoServiceConfig(const QString& folder, quint16 peersBase, QString* error)
{
    const QString path = QDir(folder).filePath(QStringLiteral("TillConfig.ini"));
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = path + QStringLiteral(": ") + in.errorString();
        return false;
    }
    const QString original = QString::fromUtf8(in.readAll());
    in.close();
    QStringList lines = original.split(QLatin1Char('\n'));
    // A final newline makes split() return an empty last element. It is dropped here and the
    // newline is put back after the join: "A=1\n" becomes the single line "A=1" and then "A=1\n"
    // again, equal to the original.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (peersBase == 0) {
        addIniKeys(lines, QStringLiteral("DemoPeers"), {{QStringLiteral("Active"), QStringLiteral("N")}});
    } else {
        addIniKeys(lines, QStringLiteral("DemoPeers"),
                   {{QStringLiteral("Active"), QStringLiteral("Y")},
                    {QStringLiteral("BasePort"), QString::number(peersBase)}});
        addIniKeys(lines, QStringLiteral("Till"),
                   {{QStringLiteral("SuiteApiAddress"), loopback(peersBase, kSuiteOffset, "v2/")}});
        // A false is no error here: the file is written without the certificate keys, and a later
        // call tries again. The second addition to [DemoPeers] finds the section made above. It
        // stores bare file names, whereas CardAuthorityFile gets an absolute path.
        if (switchCertificate(folder)) {
            addIniKeys(lines, QStringLiteral("DemoPeers"),
                       {{QStringLiteral("SwitchCertificate"), QStringLiteral("switch-tls.pem")},
                        {QStringLiteral("SwitchKey"), QStringLiteral("switch-tls.key")}});
            // The till trusts the stand-in's certificate beside the system's authorities.
            addIniKeys(lines, QStringLiteral("Till"),
                       {{QStringLiteral("CardAuthorityFile"),
                         QDir(folder).absoluteFilePath(QStringLiteral("switch-tls.pem"))}});
        }
        // Plain HTTP is allowed to the loopback address only: the demo device needs no certificate.
        addIniKeys(
            lines, QStringLiteral("CashRecycler"),
            {{QStringLiteral("Active"), QStringLiteral("Y")},
             {QStringLiteral("ServiceAddress"), loopback(peersBase, kRecyclerOffset, "axis2/services/BrueBoxService")},
             {QStringLiteral("UserName"), QStringLiteral("till")},
             {QStringLiteral("Password"), QStringLiteral("demo")}});
    }
    const QString text = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // With each key already present the file is not rewritten. One that ended without a newline
    // gains it and so counts as changed.
    if (text == original)
        return true;
    // The new text replaces the old whole; the file keeps its owner-only mode.
    QSaveFile out(path);
    // The old file is replaced only by commit(). If open() or write() fails, the rest of the
    // condition is skipped, the uncommitted text is discarded and the old file stays.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text) || out.write(text.toUtf8()) < 0 || !out.commit()) {
        if (error)
            *error = path + QStringLiteral(": ") + out.errorString();
        return false;
    }
    return true;
}

// With base 0 the parameters and the card device are left alone, while group rights, wallets,
// counters, currency, empties and bill products are still seen to. Updates carry the old value in
// their condition, such as AllowWallets N, so other values stay, but one set back to N is turned
// on again by the next call. Counters need no look-up: ON CONFLICT DO NOTHING leaves a series that
// is already counting at its number.
bool addDemoServiceRows(TtData& data, quint16 peersBase, QString* error)
{
    // The look-ups see what is stored, not what is waiting in this batch, so the lists below must
    // not name the same key twice.
    SqlBatch batch;
    bool found = false;

    QList<Setting> settings;
    if (peersBase > 0) {
        // The switch has offset 0, so its port is the base itself, 9200 by default. It is stored
        // as host and port in two parameters, where the web services get one address from
        // loopback().
        const QString switchPort = QString::number(int(peersBase) + kSwitchOffset);
        settings = {
            // The value-added-service switch (plain TCP on the loopback address).
            {"B", "", 102, "Value-added-service switch host", QStringLiteral("127.0.0.1")},
            {"B", "", 103, "Value-added-service switch port", switchPort},
            {"B", "", 104, "Value-added-service switch user", QStringLiteral("DEMO")},
            {"B", "", 105, "Value-added-service switch device", QStringLiteral("DEMO-DEV-1")},
            {"B", "", 106, "Value-added-service switch serial", QStringLiteral("DEMO-SER-1")},
            // The Celbux wallet service.
            {"B", "SYS", 169, "Celbux wallets", QStringLiteral("Y")},
            {"B", "SYS", 170, "Celbux address", loopback(peersBase, kWalletOffset, "")},
            {"B", "SYS", 171, "Celbux token", QStringLiteral("demo-token")},
            {"B", "SYS", 172, "Celbux time-out (seconds)", QStringLiteral("20")},
            {"B", "SYS", 173, "Celbux store", QStringLiteral("DEMO-STORE")},
            {"B", "SYS", 174, "Celbux merchant", QStringLiteral("DEMO-MEID")},
            {"B", "SYS", 176, "Celbux voucher prefix", QStringLiteral("CB")},
            {"B", "SYS", 218, "Celbux namespace", QStringLiteral("brevant")},
            // The loyalty platform.
            {"", "", 93, "Loyalty platform", QStringLiteral("Y")},
            {"B", "SYS", 211, "Loyalty platform address", loopback(peersBase, kLoyaltyOffset, "zr")},
            {"B", "SYS", 212, "Loyalty platform user", QStringLiteral("demo-till")},
            {"B", "SYS", 213, "Loyalty platform password", QStringLiteral("demo-password")},
            {"B", "SYS", 214, "Loyalty device", QStringLiteral("POS")},
            {"B", "SYS", 215, "Loyalty partner number", QStringLiteral("P-DEMO")},
            // Shop2Shop through the suite web API.
            {"B", "SYS", 203, "Shop2Shop payments", QStringLiteral("Y")},
            {"B", "SYS", 204, "Shop2Shop address", loopback(peersBase, kSuiteOffset, "v2/")},
            {"B", "SYS", 206, "Shop2Shop shop code", QStringLiteral("DEMO-SHOP")},
            // The R&A Cellular portal.
            {"B", "SYS", 152, "R&A Cellular portal log-in address", loopback(peersBase, kPortalOffset, "login")},
            {"B", "SYS", 148, "R&A Cellular user", QStringLiteral("demo")},
            {"B", "SYS", 149, "R&A Cellular password", QStringLiteral("demo")},
        };
    }
    for (const Setting& s : settings) {
        // Any text in branch selects kBranch; the "B" of the table is a mark and is not stored.
        const QString branch = *s.branch ? kBranch : kEmpty;
        const QString modCode = QString::fromLatin1(s.modCode);
        // The whole key is compared, with UserCode empty, so a value stored for a single user does
        // not count as the parameter being present.
        const QString sql =
            QStringLiteral("SELECT ParamValue FROM SysParameter WHERE CO = ? AND Branch = ? AND ModCode = ? "
                           "AND UserCode = ? AND ParamNo = ?");
        TillQuery q(sql, {kCompany, branch, modCode, kEmpty, s.no}, data);
        if (!q.open()) {
            if (error)
                *error = q.error();
            return false;
        }
        // A stored value is kept, even an address with the ports of an earlier base. Number 93 is
        // the exception, because demoSessionRows writes it as N.
        if (!q.next()) {
            batch.add(SqlInsert(QStringLiteral("SysParameter"))
                          .set(QStringLiteral("CO"), kCompany)
                          .set(QStringLiteral("Branch"), branch)
                          .set(QStringLiteral("ModCode"), modCode)
                          .set(QStringLiteral("UserCode"), kEmpty)
                          .set(QStringLiteral("ParamNo"), s.no)
                          .set(QStringLiteral("ParamName"), QString::fromUtf8(s.name))
                          .set(QStringLiteral("ParamValue"), s.value));
        } else if (s.no == 93 && q.str(QStringLiteral("ParamValue")).trimmed() == QLatin1String("N")) {
            // The earlier demo left the platform off.
            batch.add(
                SqlUpdate(QStringLiteral("SysParameter"))
                    .set(QStringLiteral("ParamValue"), s.value)
                    .where(QStringLiteral("CO = ? AND Branch = ? AND ModCode = ? AND UserCode = ? AND ParamNo = ?"),
                           {kCompany, branch, modCode, kEmpty, s.no}));
        }
    }

    for (const char* group : kGroups) {
        const QString g = QString::fromLatin1(group);
        // Loyalty (TIL 135) for every demo group: the first row is the one read.
        if (!exists(data,
                    QStringLiteral(
                        "SELECT 1 FROM SysGrpParam WHERE CO = ? AND UserGroup = ? AND ModCode = ? AND ParamNo = ?"),
                    {kCompany, g, QStringLiteral("TIL"), 135}, found, error))
            return false;
        // demoSessionRows writes 135 as N for these groups, so a database it filled takes this
        // branch. The test for N in the condition leaves a group with another value as it is.
        if (found)
            batch.add(SqlUpdate(QStringLiteral("SysGrpParam"))
                          .set(QStringLiteral("ParamValue"), QStringLiteral("Y"))
                          .where(QStringLiteral(
                                     "CO = ? AND UserGroup = ? AND ModCode = ? AND ParamNo = ? AND ParamValue = ?"),
                                 {kCompany, g, QStringLiteral("TIL"), 135, QStringLiteral("N")}));
        else
            batch.add(SqlInsert(QStringLiteral("SysGrpParam"))
                          .set(QStringLiteral("CO"), kCompany)
                          .set(QStringLiteral("UserGroup"), g)
                          .set(QStringLiteral("ModCode"), QStringLiteral("TIL"))
                          .set(QStringLiteral("ParamNo"), 135)
                          .set(QStringLiteral("ParamValue"), QStringLiteral("Y")));
        // The value-added-services menu (TIL 520).
        if (!exists(data,
                    QStringLiteral(
                        "SELECT 1 FROM SYSGrpAccess WHERE CO = ? AND UserGroup = ? AND ModCode = ? AND AccessNo = ?"),
                    {kCompany, g, QStringLiteral("TIL"), 520}, found, error))
            return false;
        // A stored row stays whatever its Options. demoSessionRows gives no group a row for 520,
        // so a database it filled gets all three here.
        if (!found)
            batch.add(SqlInsert(QStringLiteral("SYSGrpAccess"))
                          .set(QStringLiteral("CO"), kCompany)
                          .set(QStringLiteral("UserGroup"), g)
                          .set(QStringLiteral("ModCode"), QStringLiteral("TIL"))
                          .set(QStringLiteral("AccessNo"), 520)
                          .set(QStringLiteral("Options"), QStringLiteral("Y")));
    }
    // Deleting a line (TIL 56: the supervisors' own, a cashier asks one) and parking a sale
    // (TIL 531), which the earlier demo gave no group or kept from the cashier.
    const struct {
        const char* group;
        int no;
        // Used for a missing row. A stored row takes it only for 531, and there only in place of
        // an N; a stored 56 is left alone.
        const char* option;
    } rights[] = {{"CASHIER", 56, "N"}, {"SUPERVISOR", 56, "Y"}, {"ADMIN", 56, "Y"}, {"CASHIER", 531, "Y"}};
    for (const auto& r : rights) {
        const QString g = QString::fromLatin1(r.group);
        if (!exists(data,
                    QStringLiteral(
                        "SELECT 1 FROM SYSGrpAccess WHERE CO = ? AND UserGroup = ? AND ModCode = ? AND AccessNo = ?"),
                    {kCompany, g, QStringLiteral("TIL"), r.no}, found, error))
            return false;
        if (!found)
            batch.add(SqlInsert(QStringLiteral("SYSGrpAccess"))
                          .set(QStringLiteral("CO"), kCompany)
                          .set(QStringLiteral("UserGroup"), g)
                          .set(QStringLiteral("ModCode"), QStringLiteral("TIL"))
                          .set(QStringLiteral("AccessNo"), r.no)
                          .set(QStringLiteral("Options"), QString::fromLatin1(r.option)));
        else if (r.no == 531)
            batch.add(
                SqlUpdate(QStringLiteral("SYSGrpAccess"))
                    .set(QStringLiteral("Options"), QString::fromLatin1(r.option))
                    .where(QStringLiteral("CO = ? AND UserGroup = ? AND ModCode = ? AND AccessNo = ? AND Options = ?"),
                           {kCompany, g, QStringLiteral("TIL"), r.no, QStringLiteral("N")}));
    }

    // The demo card device reaches the card switch stand-in (a Junction switch): the earlier
    // demo named an issuer no driver knows.
    if (peersBase > 0)
        batch.add(SqlUpdate(QStringLiteral("SysCardDevices"))
                      .set(QStringLiteral("Issuer"), QStringLiteral("TJ"))
                      .set(QStringLiteral("HostAddress"), loopback(peersBase, kCardOffset, ""))
                      .where(QStringLiteral("CO = ? AND Branch = ? AND DeviceID = ? AND Issuer = ?"),
                             {kCompany, kBranch, QStringLiteral("DEMO-PED-01"), QStringLiteral("DEMO")}));

    // Wallet tenders for the demo users the earlier demo refused them to.
    for (const char* user : kUsers)
        batch.add(SqlUpdate(QStringLiteral("SysUser"))
                      .set(QStringLiteral("AllowWallets"), QStringLiteral("Y"))
                      .where(QStringLiteral("UserCode = ? AND AllowWallets = ?"),
                             {QString::fromLatin1(user), QStringLiteral("N")}));

    // Every series the till draws numbers from; a demo made before some existed gets them.
    for (const DemoCounter& c : demoCounters())
        batch.add(QStringLiteral(
                      "INSERT INTO SYSNumbers (CO, Branch, ModCode, TxTp, FieldCode, Number) VALUES (?, ?, ?, ?, ?, ?) "
                      "ON CONFLICT (CO, Branch, ModCode, TxTp) DO NOTHING"),
                  {kCompany, kBranch, QString::fromLatin1(c.modCode), QString::fromLatin1(c.key), kEmpty, c.start});

    // The till's own currency (CO 32) by name, as the wallet and Shop2Shop screens read it.
    if (!exists(data, QStringLiteral("SELECT 1 FROM SysCurrencyMst WHERE CCYCode = ?"), {QStringLiteral("R")}, found,
                error))
        return false;
    // The rate is added along with the currency and is not looked up by itself. The code R must
    // equal company parameter 32, which demoSessionRows sets.
    if (!found) {
        batch.add(SqlInsert(QStringLiteral("SysCurrencyMst"))
                      .set(QStringLiteral("CCYCode"), QStringLiteral("R"))
                      .set(QStringLiteral("CCYName"), QStringLiteral("South African Rand"))
                      .set(QStringLiteral("CCYSymbol"), QStringLiteral("R"))
                      .set(QStringLiteral("CCYNumCode"), 710));
        batch.add(SqlInsert(QStringLiteral("SysCurrencyRates"))
                      .set(QStringLiteral("CCYCode"), QStringLiteral("R"))
                      .set(QStringLiteral("CCYRateDate"), QStringLiteral("2026/01/05"))
                      .set(QStringLiteral("CCYRate"), 1.0));
    }

    // The test is for the type, not for the code CRATE: a branch with another empties item gets no
    // crate.
    if (!exists(data, QStringLiteral("SELECT 1 FROM STKMaster WHERE CO = ? AND Branch = ? AND StockType = ?"),
                {kCompany, kBranch, QStringLiteral("E")}, found, error))
        return false;
    // The bar code update that follows asks for the old code, so it passes over a crate added by
    // this same batch.
    if (!found)
        emptiesRows(batch);
    // Folders made before gave the crate the medium golf shirt's bar code: a scanned crate was booked as a shirt.
    batch.add(SqlStatement(
        QStringLiteral("UPDATE STKMaster SET Barcode = ? WHERE CO = ? AND Branch = ? AND StockCode = 'CRATE' "
                       "AND Barcode = '6001234000158'"),
        {kCrateBarcode, kCompany, kBranch}));
    // One stored product is enough for the list to count as present; a partial list is not
    // completed.
    if (!exists(data, QStringLiteral("SELECT 1 FROM STKBluProducts WHERE CO = ? AND Branch = ?"), {kCompany, kBranch},
                found, error))
        return false;
    if (!found)
        billProductRows(batch);

    // The function's first write. Its error text comes from Glob(), whereas a failed look-up gives
    // the text of its own query.
    if (data.til_ExecSQL(batch, false))
        return true;
    if (error)
        *error = Glob().LastErrorText;
    return false;
}

// The steps build on each other: the folder is set, sfg_ReadSysReg reads that folder's settings,
// and only then does Glob().TillDb name the database to connect to. The program folder is not put
// back on return, so a caller working with another folder has to set it again.
bool addFolderDemoServices(const QString& folder, quint16 peersBase, QString* error)
{
    sfg_SetProgramFolder(folder);
    if (!sfg_ReadSysReg()) {
        if (error)
            *error = Glob().LastErrorText;
        return false;
    }
    TtData data(QStringLiteral("TillDbDemoServices"));
    if (!data.connectWith(Glob().TillDb, false)) {
        if (error)
            *error = Glob().LastErrorText;
        return false;
    }
    return addDemoServiceRows(data, peersBase, error);
}

} // namespace till::demo
