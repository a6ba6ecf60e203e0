/*
 * Starts an account sale or return as a fresh current document, and asks the till-server program
 * for a debtor's balance and credit limit through database rows. sas_QueueBalanceRequests writes
 * the request rows and gives back the time of asking; the two read functions take that stamp and
 * look for rows no older than it. Each read looks once and returns, so a caller that waits has to
 * call again. A missing row is told by found, while false is kept for a query that failed.
 */
#include "sales/AccountStart.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/DocNumbers.h"
#include "core/Lookups.h"
#include "core/PoleDisplay.h"
#include "core/SvrTrig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/TillStatus.h"
#include "documents/CurrentDocument.h"
#include "documents/SysTempFiles.h"

namespace till {

namespace {
const QString kMainFormUnit = QStringLiteral("WQM000");
const QString kBalanceRequest = QStringLiteral("DEBBAL");
const QString kCreditRequest = QStringLiteral("DEBCRL");

void clearGroups()
{
    st_Clear_Header();
    st_Clear_Detail();
    st_Clear_Payment();
    st_Clear_BluPayment();
    st_Clear_Loyalty();
}

// "yyyy/mm/dd hh:mm:ss" split into its date and time.
QString datePart(const QString& stamp) { return stamp.left(10); }
// Position 10 holds the separator, so "2024/03/05 14:07:09" splits into "2024/03/05" and
// "14:07:09".
QString timePart(const QString& stamp) { return stamp.mid(11); }

// Rows stamped at or after the request: date later, or the same date and the time not earlier.
const QString kStampedSince = QStringLiteral(" AND (%1 > ? OR (%1 = ? AND %2 >= ?))");
} // namespace

bool ssl_BeginAccountDocument(TSaleStart kind)
{
    SysGlobals& g = Glob();
    const bool isReturn = kind == TSaleStart::AccountReturn;
    const QString routine =
        isReturn ? QStringLiteral("btnMainAccountReturnClick") : QStringLiteral("btnMainAccountSaleClick");
    // Clearing comes first, as the header fields are filled from here on.
    clearGroups();

    TDocHeaderGroup& h = CurrentDocument().Header;
    h.TxTp = isReturn ? QStringLiteral("POSART") : QStringLiteral("POSASL");
    h.DrCr = isReturn ? QStringLiteral("C") : QStringLiteral("D");
    h.TillNo = g.SessionTillNo;
    h.TranDate = sfg_DateString();
    h.PaymentDate = h.TranDate;
    h.SuperMode = QStringLiteral("N");
    QString description;
    // The description is looked up before a number is drawn, so a failed lookup uses up no
    // document number.
    if (!sld_GetTxTpDesc(h.TxTp, description)) {
        sfg_ShowSystemError(QStringLiteral("999-99"), g.LastErrorText, kMainFormUnit, routine);
        return false;
    }
    h.TxTpDesc = description;
    h.Details = description;
    g.ImportedDocList.clear();

    QString number;
    if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), number)) {
        sfg_ShowSystemError(QStringLiteral("999-99"), g.LastErrorText, kMainFormUnit, routine);
        return false;
    }
    h.TempDocNo = number;
    // Reached only once a number is held: after either failure above, the temporary tables are
    // still as they were, although the document groups have been cleared.
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    sld_PoleDisplay(description, QString());
    return true;
}

bool sas_QueueBalanceRequests(const QString& account, TBalanceRequests& out)
{
    SysGlobals& g = Glob();
    out = TBalanceRequests{};
    // Taken before the requests are built, so rows stamped during the build compare as at or after
    // it.
    out.requestedAt = Clock::now().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    // The debtor's branch asks, so the answer lands where this till reads balances.
    SqlBatch batch;
    // TriggerRequest() is one shared record, cleared before each fill so that the second request
    // starts from nothing of the first.
    svt_Clear();
    TriggerRequest().TxTp = kBalanceRequest;
    TriggerRequest().Account = account;
    TriggerRequest().Branch = g.DebtorBranch;
    // A failed build returns before anything is written, because the batch is executed only after
    // both requests are in it.
    if (!svt_Build(batch)) {
        out.code = QStringLiteral("001T-03");
        out.message = QStringLiteral("Error Generating DEBBalance Trigger \r") + TriggerRequest().ErrorMessage;
        return false;
    }
    svt_Clear();
    TriggerRequest().TxTp = kCreditRequest;
    TriggerRequest().Account = account;
    TriggerRequest().Branch = g.DebtorBranch;
    if (!svt_Build(batch)) {
        out.code = QStringLiteral("001T-02");
        out.message = QStringLiteral("Error Generating DEBMaster Trigger \r") + TriggerRequest().ErrorMessage;
        return false;
    }
    if (!tData().til_ExecSQL(batch, false)) {
        out.code = QStringLiteral("001T-04");
        out.message = QStringLiteral("Failed to write debtor balance trigger \"") + kBalanceRequest +
                      QStringLiteral("\" Reason: ") + g.LastErrorText;
        return false;
    }
    return true;
}

bool sas_ReadBalanceAnswer(const QString& account, const QString& requestedAt, TBalanceAnswer& out, QString& error)
{
    out = TBalanceAnswer{};
    error.clear();
    const SysGlobals& g = Glob();
    // The newest row wins, and RecID decides between rows stamped in the same second.
    SqlStatement s(
        QStringLiteral("SELECT DCurr, D030, D060, D090, D120, D150, D180, DOver, DTODate, DTOTime FROM DEBBalance "
                       "WHERE CO = ? AND Branch = ? AND Account = ? AND AP = ?") +
        kStampedSince.arg(QStringLiteral("DTODate"), QStringLiteral("DTOTime")) +
        QStringLiteral(" ORDER BY DTODate DESC, DTOTime DESC, RecID DESC LIMIT 1"));
    s.bind(g.SessionCO);
    s.bind(g.DebtorBranch);
    s.bind(account);
    s.bind(g.SessionPeriod);
    // The stamp condition has three placeholders, date, date and time, hence the date twice. Asked
    // at 2024/03/05 14:07:09, a row of 14:07:08 that day is too old, one of 14:07:09 counts, and
    // so does one of 2024/03/06 00:00:01.
    s.bind(datePart(requestedAt));
    s.bind(datePart(requestedAt));
    s.bind(timePart(requestedAt));
    TillQuery q(s);
    if (!q.open()) {
        error = q.error();
        return false;
    }
    // No row yet is not an error: the call succeeds with found still false.
    if (!q.next())
        return true;
    out.found = true;
    out.DCurr = q.toDbl(QStringLiteral("DCurr"));
    out.D030 = q.toDbl(QStringLiteral("D030"));
    out.D060 = q.toDbl(QStringLiteral("D060"));
    out.D090 = q.toDbl(QStringLiteral("D090"));
    out.D120 = q.toDbl(QStringLiteral("D120"));
    out.D150 = q.toDbl(QStringLiteral("D150"));
    out.D180 = q.toDbl(QStringLiteral("D180"));
    out.DOver = q.toDbl(QStringLiteral("DOver"));
    out.DTODate = q.str(QStringLiteral("DTODate"));
    out.DTOTime = q.str(QStringLiteral("DTOTime"));
    return true;
}

// Dates are compared as text, which works because "yyyy/mm/dd" sorts in date order. With a limit
// of 5000 and a temporary 1000 dated 2024/03/05, the result is 6000 on that day and 5000 from the
// next. A blank date sorts before today, so the temporary amount is then left out.
double sas_CreditLimitOf(double creditLimit, double tempLimit, const QString& tempLimitDate, const QString& today)
{
    if (tempLimit == 0)
        return creditLimit;
    // A temporary limit counts up to and including its date.
    if (tempLimitDate.trimmed() < today)
        return creditLimit;
    return creditLimit + tempLimit;
}

bool sas_ReadCreditLimit(const QString& account, const QString& requestedAt, TCreditLimitAnswer& out, QString& error)
{
    out = TCreditLimitAnswer{};
    error.clear();
    const SysGlobals& g = Glob();
    TillQuery q(QStringLiteral("SELECT CreditLimit, TempCRLimit, TempCRLimitDate FROM DEBMaster "
                               "WHERE CO = ? AND Branch = ? AND Account = ? ORDER BY RecID LIMIT 1"),
                {g.SessionCO, g.DebtorBranch, account});
    if (!q.open()) {
        error = q.error();
        return false;
    }
    // Without a debtor row the request's status is not looked up, so both found and answered stay
    // false.
    if (!q.next())
        return true;
    out.found = true;
    // Filled whether or not the request has been worked; until answered is true this may still be
    // the older figure.
    out.limit = sas_CreditLimitOf(q.toDbl(QStringLiteral("CreditLimit")), q.toDbl(QStringLiteral("TempCRLimit")),
                                  q.str(QStringLiteral("TempCRLimitDate")), sfg_DateString());

    // The debtor row is the answer once the till-server program has worked the request.
    SqlStatement s(QStringLiteral("SELECT Status FROM SVRTrig WHERE CO = ? AND Branch = ? AND TillNo = ? AND TxTp = ? "
                                  "AND Account = ?") +
                   kStampedSince.arg(QStringLiteral("CreateDate"), QStringLiteral("CreateTime")) +
                   QStringLiteral(" ORDER BY RecID DESC LIMIT 1"));
    s.bind(g.SessionCO);
    s.bind(g.DebtorBranch);
    s.bind(g.SessionTillNo);
    s.bind(kCreditRequest);
    s.bind(account);
    s.bind(datePart(requestedAt));
    s.bind(datePart(requestedAt));
    s.bind(timePart(requestedAt));
    TillQuery trig(s);
    if (!trig.open()) {
        error = trig.error();
        return false;
    }
    // Counts as answered when no matching request row is left or when its status is other than
    // "0". The order of the test matters: the status is read only when next() has found a row.
    out.answered = !trig.next() || trig.str(QStringLiteral("Status")).trimmed() != QLatin1String("0");
    return true;
}

} // namespace till
