#pragma once
#include "tender/card/SysESocketPOSAPI.h"
#include "tender/card/SysFNBSwitchAPI.h"
#include "tender/card/SysNedSecureAPI.h"
#include "tender/card/SysTJunctionPOSAPI.h"

#include <QString>
#include <QStringList>

namespace till {

// The parts of an issuer's request that the card payment and the cash withdrawal build alike.
// Each caller sets its own amounts, type and order number, logs in its own words and names its
// own log file.

// Puts the card request on record as in flight for the current document; false when it could
// not be (the reason in LastErrorText): it must not be sent.
bool tender_RecordCardInFlight(const QString& issuer, const QString& reference, const QString& txTp,
                               const QString& tranType, double amount, double cashBack);

// The reference Nedbank and the FNB switch are sent: the till number and a drawn number (the
// issuers differ here: TJ is sent a GUID, eSocket the drawn number alone).
QString tender_TillReference(const QString& number);

// The number an eSocket transaction is sent under (0 when the drawn number is not one).
qint64 tender_ESocketTransactionId(const QString& number);

void tender_SetUpTJ(TSysTJunctionPOSAPI& api, const QString& reference, const QString& txTp, int timeOutMs);
void tender_SetUpNedbank(TSysNedSecureAPI& api, const QString& txTp, const QString& number, int timeOutMs);
void tender_SetUpFNB(TFNBSwitchAPI& api, const QString& txTp, const QString& number, int timeOutMs,
                     int currencyNumCode);
// The PED's host and port from the card terminal's address, the time-out and the terminal.
void tender_ConnectESocket(TSysESocketPOSAPI& api, int timeOutMs);

// `fileName` in the till's temporary folder (made when missing).
QString tender_CardLogPath(const QString& fileName);
// Writes an issuer's log lines, digit runs masked, to a file only the till's user can read.
void tender_WriteCardLog(const QString& path, const QStringList& lines);

} // namespace till
