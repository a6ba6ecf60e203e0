#pragma once
#include <QString>
#include <QStringList>

namespace till {

// The till's own card terminal: its SysCardDevices row (company, branch, till), read and
// saved by the settings screen, and copied into CardTerminal after a save.

// The issuers a terminal may talk to, in the pick list's order; the code is the text before
// the first "-".
inline const QStringList kCardIssuers{
    QStringLiteral("NEDBANK - Nedbank Iveri Interface"),   QStringLiteral("FNB - First National Bank Interface"),
    QStringLiteral("INNERVATION - Innervation Interface"), QStringLiteral("TJ - Transaction Junction"),
    QStringLiteral("EFTCORP - EFT Corp Interface"),        QStringLiteral("S2S - Shop2Shop Interface"),
};

// What the screen holds.
struct TCardDeviceEntry {
    QString DeviceID;
    QString BankName;
    QString DefaultMACID;
    QString UniqueID;
    QString SerialNo;
    QString IssuerText; // a line of the issuer list
    QString HostAddress;
    bool Active = false;
    QString DefaultPrinter;

    QString issuerCode() const;
    QString status() const { return Active ? QStringLiteral("Y") : QStringLiteral("N"); }
};

// The stored row of the session's till; `found` false when the till has none. False with the
// read's reason in `error`.
bool scd_ReadCardDevice(TCardDeviceEntry& entry, qint64& recId, bool& found, QString& error);

enum class TCardField { None, DeviceID, BankName, UniqueID, SerialNo, Issuer, HostAddress, Printer };

struct TCardCheck {
    bool ok = true;
    TCardField field = TCardField::None;
    QString message;
    bool readFailed = false; // the duplicate check could not read: message is its reason
};

// The screen's checks, the first failure only. The duplicate terminal check runs only for a
// till without a row (`recId` 0). `printers` are the printers offered.
TCardCheck scd_Validate(const TCardDeviceEntry& entry, qint64 recId, const QStringList& printers);

// Inserts or updates the till's row in one unit of work; the stored MAC address is kept on
// update. False after the executor's dialog.
bool scd_SaveCardDevice(const TCardDeviceEntry& entry);

// The saved values become the session's card terminal.
void scd_CopyToCardTerminal(const TCardDeviceEntry& entry);

inline const QString kEnterDeviceID = QStringLiteral("Enter the Device ID");
inline const QString kSelectIssuer = QStringLiteral("Select the Issuer");
inline const QString kEnterBaseURL = QStringLiteral("Enter the Base URL For Transaction Junction Devices");
inline const QString kSelectPrinter = QStringLiteral("Select a default printer for this device.");
inline const QString kDuplicateTerminal = QStringLiteral("Duplicate Terminal ID Entered");
inline const QString kBaseURLHint = QStringLiteral("https://switch.example.com/tjpos/v1/");

} // namespace till
