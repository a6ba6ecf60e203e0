/*
 * Loads, checks and stores the card terminal row that belongs to the session's company, branch and
 * till. An entry is filled by scd_ReadCardDevice, which also yields the RecID that scd_Validate
 * needs to tell a new row from an existing one. scd_SaveCardDevice does no checking of its own, so
 * validation has to come before it. scd_CopyToCardTerminal then puts the saved values into the
 * session globals.
 */
#include "core/CardDevices.h"

#include "core/DataUTIL.h"
#include "core/Lookups.h"
#include "core/SysFuncGlobal.h"

#include <QUrl>

namespace till {

namespace {

const QString kBadURL =
    QStringLiteral("The Base URL must be an https address with a host, for example ") + kBaseURLHint;
const QString kBadText = QStringLiteral("The %1 must be upper-case printable text of at most %2 characters.");
const QString kUnknownIssuer = QStringLiteral("Select the Issuer from the list");
const QString kUnknownPrinter = QStringLiteral("The printer \"%1\" is not one of the printers of this machine.");

bool printable(const QString& text)
{
    for (const QChar c : text)
        if (!c.isPrint())
            return false;
    return true;
}

bool upperPrintable(const QString& text, int width)
{
    // Comparing with its own upper-case form rejects only lower-case letters; digits and
    // punctuation pass, so "A1-7" is accepted and "a1-7" is not. Empty text passes too, so a
    // required field needs its own test.
    return text.size() <= width && printable(text) && text == text.toUpper();
}

TCardCheck refused(TCardField field, const QString& message)
{
    TCardCheck c;
    c.ok = false;
    c.field = field;
    c.message = message;
    return c;
}

} // namespace

QString TCardDeviceEntry::issuerCode() const
{
    // "FNB - First National Bank Interface" is cut at the first dash to "FNB " and then loses its
    // space, giving "FNB". An empty IssuerText gives an empty code.
    QString code = IssuerText.section(QLatin1Char('-'), 0, 0);
    code.remove(QLatin1Char(' '));
    return code;
}

bool scd_ReadCardDevice(TCardDeviceEntry& entry, qint64& recId, bool& found, QString& error)
{
    const SysGlobals& g = Glob();
    entry = TCardDeviceEntry{};
    recId = 0;
    found = false;
    TillQuery q(QStringLiteral("SELECT * FROM SysCardDevices WHERE CO = ? AND Branch = ? AND DefaultTill = ?"),
                {g.SessionCO, g.SessionBranch, g.SessionTillNo});
    if (!q.open()) {
        error = q.error();
        return false;
    }
    // A till without a row is a successful read: found stays false, recId stays 0 and the entry
    // keeps its defaults.
    if (!q.next())
        return true;
    found = true;
    recId = q.toInt64(QStringLiteral("RecID"));
    entry.DeviceID = q.str(QStringLiteral("DeviceID"));
    entry.BankName = q.str(QStringLiteral("BankName"));
    entry.DefaultMACID = q.str(QStringLiteral("DefaultMACID"));
    entry.UniqueID = q.str(QStringLiteral("UniqueID"));
    entry.SerialNo = q.str(QStringLiteral("SerialNo"));
    entry.HostAddress = q.str(QStringLiteral("HostAddress"));
    entry.Active = q.str(QStringLiteral("Status")) == QLatin1String("Y");
    entry.DefaultPrinter = q.str(QStringLiteral("DefaultPrinter"));
    const QString issuer = q.str(QStringLiteral("Issuer")).trimmed();
    // The row holds only the code, so the full list line is looked up again: "TJ" becomes "TJ -
    // Transaction Junction". A code that is not in the list leaves IssuerText empty, and
    // scd_Validate then asks for an issuer.
    if (!issuer.isEmpty())
        for (const QString& line : kCardIssuers)
            if (line.section(QLatin1Char('-'), 0, 0).trimmed() == issuer)
                entry.IssuerText = line;
    return true;
}

TCardCheck scd_Validate(const TCardDeviceEntry& entry, qint64 recId, const QStringList& printers)
{
    const QString issuer = entry.issuerCode();
    if (entry.DeviceID.trimmed().isEmpty())
        return refused(TCardField::DeviceID, kEnterDeviceID);
    if (!upperPrintable(entry.DeviceID, 45))
        return refused(TCardField::DeviceID, kBadText.arg(QStringLiteral("Terminal ID")).arg(45));
    // Bank name, unique ID and serial number are optional: they are checked for form and length
    // but may be empty.
    if (!upperPrintable(entry.BankName, 30))
        return refused(TCardField::BankName, kBadText.arg(QStringLiteral("Device of Bank")).arg(30));
    if (!upperPrintable(entry.UniqueID, 45))
        return refused(TCardField::UniqueID, kBadText.arg(QStringLiteral("Unique ID")).arg(45));
    if (!upperPrintable(entry.SerialNo, 45))
        return refused(TCardField::SerialNo, kBadText.arg(QStringLiteral("Serial No.")).arg(45));
    if (issuer.isEmpty())
        return refused(TCardField::Issuer, kSelectIssuer);
    // The whole line must match a list entry, so typed text that merely begins with a known code
    // is refused.
    if (!kCardIssuers.contains(entry.IssuerText))
        return refused(TCardField::Issuer, kUnknownIssuer);
    // These two issuers must have a base URL. For the others the address may be empty, and only
    // its characters are checked.
    const bool needsURL = issuer == QLatin1String("TJ") || issuer == QLatin1String("FNB");
    if (needsURL && entry.HostAddress.trimmed().isEmpty())
        return refused(TCardField::HostAddress, kEnterBaseURL);
    if (!printable(entry.HostAddress))
        return refused(TCardField::HostAddress, kBadURL);
    if (needsURL) {
        // Card traffic must never travel in clear.
        const QUrl url(entry.HostAddress.trimmed(), QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
            return refused(TCardField::HostAddress, kBadURL);
    }
    if (entry.DefaultPrinter.isEmpty())
        return refused(TCardField::Printer, kSelectPrinter);
    if (!printers.contains(entry.DefaultPrinter))
        return refused(TCardField::Printer, kUnknownPrinter.arg(entry.DefaultPrinter));

    // Runs last, so the database is queried only once every field has passed.
    if (recId == 0) {
        const SysGlobals& g = Glob();
        bool found = false;
        if (!sld_CheckDuplicates(
                SqlStatement(
                    QStringLiteral("SELECT RecID FROM SysCardDevices WHERE CO = ? AND Branch = ? AND DeviceID = ?"),
                    {g.SessionCO, g.SessionBranch, entry.DeviceID}),
                QStringLiteral("SysCardDevices"), found)) {
            // g is a reference to the globals, so LastErrorText is read as it stands after the
            // failed check. readFailed lets the caller tell this from a real duplicate.
            TCardCheck c = refused(TCardField::DeviceID, g.LastErrorText);
            c.readFailed = true;
            return c;
        }
        if (found)
            return refused(TCardField::DeviceID, kDuplicateTerminal);
    }
    return {};
}

bool scd_SaveCardDevice(const TCardDeviceEntry& entry)
{
    const SysGlobals& g = Glob();
    // The conflict key is company, branch and till, so a till keeps a single row and a second save
    // updates it, even with a new DeviceID. DefaultMACID, DeviceType and ReferenceID are absent
    // from the update list and so keep their stored values.
    SqlStatement upsert(QStringLiteral(
        "INSERT INTO SysCardDevices (CO, Branch, DeviceID, BankName, DeviceType, ReferenceID, DefaultMACID,"
        " DefaultTill, HostAddress, UniqueID, SerialNo, Issuer, Status, DefaultPrinter)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
        " ON CONFLICT (CO, Branch, DefaultTill) DO UPDATE SET BankName = excluded.BankName,"
        " DeviceID = excluded.DeviceID, DefaultTill = excluded.DefaultTill, UniqueID = excluded.UniqueID,"
        " SerialNo = excluded.SerialNo, HostAddress = excluded.HostAddress, Issuer = excluded.Issuer,"
        " Status = excluded.Status, DefaultPrinter = excluded.DefaultPrinter"));
    // The binds follow the order of the column list above, so a column added there needs its value
    // at the same position here.
    upsert.bind(g.SessionCO)
        .bind(g.SessionBranch)
        .bind(entry.DeviceID)
        .bind(entry.BankName)
        .bind(QStringLiteral(""))
        .bind(QStringLiteral(""))
        .bind(entry.DefaultMACID)
        .bind(g.SessionTillNo)
        .bind(entry.HostAddress)
        // The application id the card clients present: kept out of every log.
        .bindSecret(entry.UniqueID)
        .bind(entry.SerialNo)
        .bind(entry.issuerCode())
        .bind(entry.status())
        .bind(entry.DefaultPrinter);
    SqlBatch batch;
    batch.add(upsert);
    return tData().til_ExecSQL(batch, true);
}

void scd_CopyToCardTerminal(const TCardDeviceEntry& entry)
{
    // Writes straight into the session globals. BankName and DefaultMACID are not carried over,
    // and the issuer goes in as its short code, the same form the row stores.
    TCardTerminal& t = Glob().CardTerminal;
    t.DeviceID = entry.DeviceID;
    t.HostAddress = entry.HostAddress;
    t.Issuer = entry.issuerCode();
    t.UniqueID = entry.UniqueID;
    t.SerialNo = entry.SerialNo;
    t.Status = entry.status();
    t.DefaultPrinter = entry.DefaultPrinter;
}

} // namespace till
