#include "sales/ParkSale.h"

#include "core/DataUTIL.h"
#include "core/DocNumbers.h"
#include "core/SvrTrig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/SysTempFiles.h"
#include "documents/vtDocDetails.h"
#include "documents/vtDocHeader.h"
#include "sales/ImportParkSale.h"

namespace till {

namespace {
using H = DocHeaderCol;
using L = DocLineCol;

const QString kPrk = QStringLiteral("PRK");

bool fail(const QString& reason)
{
    Glob().LastErrorText = reason;
    return false;
}
} // namespace

QString& ParkNumber()
{
    static QString number;
    return number;
}

bool sps_ParkTills(const QString& parkNo, QStringList& tills, QString& error)
{
    tills.clear();
    const SysGlobals& g = Glob();
    TillQuery q(QStringLiteral("SELECT DISTINCT Tillno FROM POSParkHeader WHERE CO = ? AND Branch = ? AND DocNo = ?"),
                {g.SessionCO, g.SessionBranch, parkNo});
    if (!q.open()) {
        error = q.error();
        return false;
    }
    while (q.next())
        tills << q.str(0).trimmed();
    tills.sort();
    return true;
}

bool sps_ParkSale()
{
    SysGlobals& g = Glob();
    const TDocHeaderGroup& doc = CurrentDocument().Header;

    // The number: the till followed by the counter's value. The counter commits now.
    QString counter;
    if (!sld_GenerateNumber(QStringLiteral("POS"), kParkTxTp, counter))
        return fail(kParkNumberFailed + g.LastErrorText);
    const QString parkNo = g.SessionTillNo.trimmed() + counter.trimmed();
    ParkNumber() = parkNo;

    // Another till's park may already carry the number (a till number that is the start of
    // another's): a second park under it could be recalled in its place.
    QStringList tills;
    QString error;
    if (!sps_ParkTills(parkNo, tills, error))
        return fail(QStringLiteral("SQL Error on Table: POSParkHeader\r") + error);
    if (!tills.isEmpty())
        return fail(
            QStringLiteral(
                "Park Sale number %1 is already used by a park of till %2; this till (%3) cannot park under it.")
                .arg(parkNo, tills.join(QStringLiteral(", ")), g.SessionTillNo.trimmed()));

    // The unit of work of the park.
    SqlBatch batch;
    const TWorkingKey key = st_WorkingKey();
    const QString today = sfg_DateString();
    const QString now = sfg_TimeString().left(8);

    // The header from the working header.
    SqlStatement headerRead(QStringLiteral("SELECT * FROM TempHeader WHERE ") + key.condition() +
                            QStringLiteral(" ORDER BY RecID LIMIT 1"));
    key.bindTo(headerRead);
    TillQuery h(headerRead);
    if (!h.open())
        return fail(kParkHeaderReadError + QStringLiteral("\r") + h.error());
    if (!h.next())
        return fail(kParkHeaderMissing + doc.TempDocNo);
    const QString parkedTxTp = h.str(QStringLiteral("TxTp"));
    const QString parkedTill = h.str(QStringLiteral("TillNo"));
    const QString parkedAccount = h.str(QStringLiteral("Account"));

    TDocHeader header(tData());
    header.Prepare();
    header.zDocTable = kPrk;
    header.copyFrom(h.record());
    header.set(H::CO, g.SessionCO);
    header.set(H::Branch, g.SessionBranch);
    header.set(H::DocNo, parkNo);
    header.set(H::TranDate, today);
    header.set(H::TranTime, now);
    header.set(H::AP, g.SessionPeriod);
    header.set(H::Details, doc.Details);
    header.set(H::DTODate, today);
    header.set(H::DTOTime, now);
    header.set(H::DTOUser, g.SessionUserCode);
    header.set(H::DTOMacID, g.MachineName);
    header.set(H::CashUpNumber, 0);
    header.set(H::PrintCount, 0);
    for (H c : {H::CashUpDate, H::CashUpTime, H::SBO_TimeStamp, H::EODDate, H::Dispatch, H::ScanUser, H::ScanDate,
                H::ScanTime})
        header.set(c, QString());
    for (H c : {H::DocDiscVAT, H::Wallets, H::TotalDiscount, H::FinalTotal})
        header.set(c, 0);
    const bool toServer = sfg_GetTillParam(QStringLiteral("BRANCH"), 205) == QLatin1String("Y");
    header.set(H::Status, toServer ? kParkStatusSent : kParkStatusOpen);
    header.set(H::DocOrigin, g.SystemCode);
    header.set(H::DocOriginRef, parkNo);
    const QString headerResult = header.GenerateSQL();
    if (headerResult != QLatin1String("0"))
        return fail(kParkHeaderRefused + headerResult);
    batch.add(header.zReturnSQL);

    // The lines, each as it stands but for its number, date, period and status. Parks
    // are filed under the session branch, lines as the header.
    SqlStatement linesRead(QStringLiteral("SELECT * FROM TempDetails WHERE ") + key.condition() +
                           QStringLiteral(" ORDER BY LineNo, RecID"));
    key.bindTo(linesRead);
    TillQuery l(linesRead);
    if (!l.open())
        return fail(kParkLinesReadError + QStringLiteral("\r") + l.error());
    int lines = 0;
    while (l.next()) {
        TDocDetails line;
        line.Prepare();
        line.zDocTable = kPrk;
        line.copyFrom(l.record());
        line.set(L::Branch, g.SessionBranch);
        line.set(L::DocNo, parkNo);
        line.set(L::TranDate, today);
        line.set(L::AP, g.SessionPeriod);
        line.set(L::Status, QStringLiteral("0"));
        const QString result = line.GenerateSQL();
        if (result != QLatin1String("0"))
            return fail(kParkLineRefused + result);
        batch.add(line.zReturnSQL);
        ++lines;
    }
    if (lines == 0)
        return fail(kParkLinesMissing + doc.TempDocNo);

    // The till-server program's copy.
    if (toServer) {
        svt_Clear();
        TTriggerRequest& r = TriggerRequest();
        r.TxTp = kParkTxTp;
        r.StockCode = parkedTxTp;
        r.LinkCode = parkedTill;
        r.Account = parkedAccount;
        r.DocNo = parkNo;
        if (!svt_Build(batch))
            return fail(kParkTriggerRefused + r.ErrorMessage);
    }

    // A recalled park whose lines go into this park is taken by it.
    sips_AddParksTaken(batch);
    // The park and the emptying of the working tables together: a park that fails
    // keeps the sale, one that commits leaves nothing behind to sell twice.
    st_Clear_TempTables(batch, QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    if (!tData().til_ExecSQL(batch, true))
        return false;
    g.OpenDocumentTxTp.clear();
    return true;
}

} // namespace till
