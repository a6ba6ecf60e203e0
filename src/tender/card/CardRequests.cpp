/*
 * Prepares card requests and their traces: the in-flight record, the references, the settings of
 * each issuer's client and the log file. The set-up functions only assign properties and send
 * nothing, so they have to run before the caller starts a request on that client. Settings are
 * read from the till's globals and BRANCH parameters on every call, so a changed setting counts
 * from the next set-up.
 */
#include "tender/card/CardRequests.h"

#include "core/CardMasking.h"
#include "core/InFlight.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QUrl>

namespace till {

bool tender_RecordCardInFlight(const QString& issuer, const QString& reference, const QString& txTp,
                               const QString& tranType, double amount, double cashBack)
{
    TInFlightRequest r;
    r.Kind = QStringLiteral("CARD");
    r.Issuer = issuer;
    r.Reference = reference;
    r.TxTp = txTp;
    // Ties the record to the document that is current at this moment, so the call belongs before
    // any switch to another document.
    r.TempDocNo = CurrentDocument().Header.TempDocNo;
    r.TranType = tranType;
    r.Amount = amount;
    r.CashBack = cashBack;
    return sfg_RecordInFlight(r);
}

QString tender_TillReference(const QString& number)
{
    // Pads the number to seven digits behind the till number: till "12" and number "345" give
    // "120000345". A longer number is kept whole, not cut.
    return Glob().SessionTillNo.trimmed() + number.trimmed().rightJustified(7, QLatin1Char('0'));
}

qint64 tender_ESocketTransactionId(const QString& number)
{
    bool isNumber = false;
    // The whole text has to be a number: " 42 " gives 42, while "12A", an empty text or a value
    // beyond 64 bits gives 0.
    const qint64 id = number.trimmed().toLongLong(&isNumber);
    return isNumber ? id : 0;
}

void tender_SetUpTJ(TSysTJunctionPOSAPI& api, const QString& reference, const QString& txTp, int timeOutMs)
{
    const SysGlobals& g = Glob();
    api.Reference = reference;
    api.ReponseTimeOut = timeOutMs;
    api.TxTp = txTp;
    api.SetBaseURL(g.CardTerminal.HostAddress.trimmed());
    api.Store = sfg_GetTillParam(QStringLiteral("BRANCH"), 145);
    api.Chain = g.BranchDetails.ShortName;
    api.POS = g.CardTerminal.DeviceID;
}

void tender_SetUpNedbank(TSysNedSecureAPI& api, const QString& txTp, const QString& number, int timeOutMs)
{
    const SysGlobals& g = Glob();
    api.TxTp = txTp;
    // Encoding turns blanks and non-ASCII characters into percent sequences, so the result is
    // plain ASCII and fromLatin1 loses nothing.
    api.SetBaseURL(QString::fromLatin1(QUrl(sfg_GetTillParam(QStringLiteral("BRANCH"), 108).trimmed()).toEncoded()));
    // Bounded by the till's card time-out: a silent service must not hold the till for ever.
    api.ReponseTimeOut = timeOutMs;
    api.DeviceSerialNumber = g.CardTerminal.DeviceID;
    api.MerchantReference = tender_TillReference(number);
    api.BudgetPeriod = 0;
    api.Terminal = g.SessionTillNo;
}

void tender_SetUpFNB(TFNBSwitchAPI& api, const QString& txTp, const QString& number, int timeOutMs, int currencyNumCode)
{
    const SysGlobals& g = Glob();
    const QString branchUrl = sfg_GetTillParam(QStringLiteral("BRANCH"), 91).trimmed();
    // The branch parameter wins over the terminal's own address. It is trimmed before the test, so
    // one holding only blanks counts as not set.
    api.SetBaseURL(branchUrl.isEmpty() ? g.CardTerminal.HostAddress.trimmed() : branchUrl);
    api.ReponseTimeOut = timeOutMs;
    api.TxTp = txTp;
    api.SourceId = g.SessionTillNo;
    api.TransactionId = tender_TillReference(number);
    api.OperatorId = QStringLiteral("1001");
    api.OperatorName = g.SessionUserCode;
    api.TransactionCurrencyCode = QString::number(currencyNumCode);
    api.MerchantId = sfg_GetTillParam(QStringLiteral("BRANCH"), 90);
    api.TerminalId = g.CardTerminal.DeviceID;
    api.SupervisorId = QStringLiteral("2002");
    api.SupervisorName = g.UserProfile.Supervisor;
    api.EnvelopeSupervisorName = g.UserProfile.Supervisor;
    api.ShiftId = QStringLiteral("1");
    api.SerialNumber = g.CardTerminal.SerialNo;
    api.DeviceHostAddress = g.CardTerminal.HostAddress;
    api.UniqueId = g.CardTerminal.UniqueID;
    api.EntryMethod = QStringLiteral("Card");
}

void tender_ConnectESocket(TSysESocketPOSAPI& api, int timeOutMs)
{
    const QString address = Glob().CardTerminal.HostAddress;
    // Splits at the first colon: "pinpad:2000" gives host "pinpad" and port 2000. Without a colon
    // the whole text is the host and the port is 0.
    const int colon = address.indexOf(QLatin1Char(':'));
    api.Host = colon < 0 ? address : address.left(colon);
    api.Host.remove(QLatin1Char(' '));
    bool ok = false;
    const uint port = colon < 0 ? 0 : address.mid(colon + 1).trimmed().toUInt(&ok);
    // The range is checked before the cast because quint16 would wrap, turning 70000 into 4464.
    // Anything unusable becomes 0.
    api.Port = ok && port <= 65535 ? quint16(port) : 0;
    api.ReponseTimeOut = timeOutMs;
    api.TerminalId = Glob().CardTerminal.DeviceID;
}

QString tender_CardLogPath(const QString& fileName)
{
    QString folder = Glob().TempPath;
    if (folder.isEmpty())
        folder = Glob().AppPath + QStringLiteral("Temp/");
    QDir().mkpath(folder);
    // Joined without a separator, so TempPath has to end in one, as the fallback folder does.
    return folder + fileName;
}

void tender_WriteCardLog(const QString& path, const QStringList& lines)
{
    QFile file(path);
    // The file is created readable by the till's user only, before anything is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return;
    // The permissions given to open() apply only when it creates the file. An existing one keeps
    // its old rights, so they are set again before the first line goes out.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QTextStream out(&file);
    // Masking happens on the way out, so the caller's list keeps its original text.
    for (const QString& line : lines)
        out << scc_MaskDigitRuns(line) << '\n';
}

} // namespace till
