#include "sales/ImportParkSale.h"

#include "core/DataUTIL.h"
#include "core/DocNumbers.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/DocTotals.h"
#include "documents/SysTempFiles.h"
#include "documents/vtDocDetails.h"
#include "documents/vtDocHeader.h"
#include "sales/LoyaltyReauth.h"
#include "sales/ParkSale.h"
#include "stock/GetStockData.h"

#include <QSqlRecord>

namespace till {

namespace {
using H = DocHeaderCol;
using L = DocLineCol;

const QString kTmp = QStringLiteral("TMP");
const QString kReadRoutine = QStringLiteral("sips_Read_Document");

bool fail(const QString& reason)
{
    ParkImport().ReasonText = reason;
    return false;
}

bool isReturn(const QString& txTp)
{
    return txTp.compare(QLatin1String("POSCSR"), Qt::CaseInsensitive) == 0 ||
           txTp.compare(QLatin1String("POSART"), Qt::CaseInsensitive) == 0;
}

// The working header of a sale that had none: identity and customer of the open sale, texts
// and totals of the park, tenders zeroed.
TDocHeader recalledHeader(const QSqlRecord& park, const TWorkingKey& key, const QString& today, const QString& now)
{
    const SysGlobals& g = Glob();
    const TDocHeaderGroup& d = CurrentDocument().Header;
    TDocHeader r(tData());
    r.Prepare();
    r.zDocTable = kTmp;
    r.copyFrom(park);
    r.set(H::CO, g.SessionCO);
    r.set(H::Branch, key.Branch);
    r.set(H::TxTp, d.TxTp);
    r.set(H::Account, d.Account);
    r.set(H::Tillno, g.SessionTillNo);
    r.set(H::DocNo, d.TempDocNo);
    r.set(H::TranDate, today);
    r.set(H::TranTime, now);
    r.set(H::BaseType, d.BaseType);
    r.set(H::BaseRef, d.BaseRef);
    r.set(H::Name, d.Name);
    r.set(H::Address1, d.Address1);
    r.set(H::Address2, d.Address2);
    r.set(H::Address3, d.Address3);
    r.set(H::Address4, d.Address4);
    r.set(H::Contact, d.Contact);
    r.set(H::Telephone, d.Telephone);
    r.set(H::Fax, d.Fax);
    r.set(H::VATNumber, d.VATNumber);
    r.set(H::CellPhone, d.CellPhone);
    r.set(H::Salesrep, d.SalesRep);
    r.set(H::Reference, d.Reference);
    r.set(H::VATIndicator, d.VATIndicator);
    r.set(H::PaymentDate, d.PaymentDate);
    r.set(H::OrderBy, d.OrderBy);
    r.set(H::PurchaseOrder, d.PurchaseOrder);
    r.set(H::TermDays, d.TermDays);
    r.set(H::Status, d.Status);
    r.set(H::DeliveryAddress1, d.DeliveryAddress1);
    r.set(H::DeliveryAddress2, d.DeliveryAddress2);
    r.set(H::DeliveryAddress3, d.DeliveryAddress3);
    r.set(H::DeliveryAddress4, d.DeliveryAddress4);
    r.set(H::EODDate, d.EODDate);
    r.set(H::Supervisor, d.Supervisor);
    r.set(H::SAPDocNo, d.SAPDocNo);
    r.set(H::DispatchBranch, d.DispatchBranch);
    r.set(H::OnlineAccount, d.OnlineAccount);
    r.set(H::ExportDoc, d.ExportDoc);
    r.set(H::DropSafe, d.DropSafe);
    r.set(H::Wallets, d.Wallets);
    r.set(H::Transport, d.Transport);
    r.set(H::LoyaltyPnts, d.LoyaltyPnts);
    for (H c : {H::Cash,          H::Cheques,       H::CreditCards,   H::Vouchers,   H::Transfers,    H::TenderAmount1,
                H::TenderAmount2, H::TenderAmount3, H::TenderAmount4, H::Tendered,   H::TenderChange, H::RoundingDown,
                H::RoundingUp,    H::Deposit,       H::Paid,          H::Balance,    H::DCurr,        H::D030,
                H::D060,          H::D090,          H::D120,          H::D150,       H::D180,         H::DOver,
                H::TotalLineDisc, H::TotalRebAmnt,  H::TotalDiscount, H::FinalTotal, H::ManProfit,    H::ManDiscount,
                H::ManVAT,        H::ManTotal,      H::PrintCount})
        r.set(c, 0);
    r.set(H::AP, g.SessionPeriod);
    r.set(H::CashUpNumber, d.CashUpnumber);
    for (H c : {H::CashUpDate, H::CashUpTime, H::ReturnInvoice, H::RefInv, H::SBO_TimeStamp, H::ServerStatus,
                H::ServerDate, H::ServerTime, H::ScanUser, H::ScanDate, H::ScanTime, H::EMail})
        r.set(c, QString());
    r.set(H::UnAllocated, QStringLiteral("N"));
    r.set(H::InUse, QStringLiteral("N"));
    r.set(H::Version, g.ProgramVersion);
    r.set(H::SourceBranch, g.SessionBranch);
    r.set(H::CashierID, g.TillSettings.CashierID);
    r.set(H::DTODate, today);
    r.set(H::DTOTime, now);
    r.set(H::DTOUser, g.SessionUserCode);
    r.set(H::DTOMacID, g.MachineName);
    r.set(H::DocOrigin, g.SystemCode);
    r.set(H::DocOriginRef, ParkImport().DocNo);
    return r;
}
} // namespace

TParkImport& ParkImport()
{
    static TParkImport state;
    return state;
}

bool sips_Import_ParkSale()
{
    SysGlobals& g = Glob();
    TParkImport& p = ParkImport();
    TDocHeaderGroup& d = CurrentDocument().Header;
    p.ReasonText.clear();
    const QString parkId = p.TxTp + QStringLiteral(" - ") + p.DocNo;

    // ---- sips_Read_Document ----
    static const QString read =
        QStringLiteral("SELECT POSParkHeader.*, CASE WHEN ") + kParkClaimHeld +
        QStringLiteral(" THEN 1 ELSE 0 END AS ClaimHeld FROM POSParkHeader"
                       " WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ? ORDER BY RecID");
    TillQuery h(read, {g.SessionCO, g.SessionBranch, p.TxTp, p.DocNo});
    if (!h.open()) {
        sfg_ShowSystemError(QStringLiteral("999999"),
                            QStringLiteral("SQL Error on Table: POSParkHeader :-\r") + h.error(), kRecallUnit,
                            kReadRoutine);
        return false;
    }
    QList<QSqlRecord> headers;
    QStringList tills;
    while (h.next()) {
        headers << h.record();
        const QString till = h.str(QStringLiteral("Tillno")).trimmed();
        if (!tills.contains(till))
            tills << till;
    }
    if (headers.isEmpty())
        return fail(kRecallNotFound + parkId);
    // The number is the till's followed by its counter, so two tills can draw the same one.
    if (tills.size() > 1) {
        tills.sort();
        return fail(
            QStringLiteral("Park Sale number %1 is held by parks of tills %2: it cannot be told which one to recall.")
                .arg(p.DocNo, tills.join(QStringLiteral(", "))));
    }
    const QSqlRecord park = headers.first();
    const qint64 parkRecId = park.value(QStringLiteral("RecID")).toLongLong();
    if (park.value(QStringLiteral("Status")).toString().trimmed() == kParkStatusImported)
        return fail(kRecallTaken.arg(p.DocNo));
    // The claim as read: the recall takes the park only from it, so of two tills recalling
    // the park at once one gets it and the other is refused before a line comes in.
    const QString claimTill = park.value(QStringLiteral("ClaimTill")).toString();
    const QString claimDocNo = park.value(QStringLiteral("ClaimDocNo")).toString();
    if (park.value(QStringLiteral("ClaimHeld")).toInt() != 0)
        return fail(claimTill.trimmed() == g.SessionTillNo.trimmed() && claimDocNo == d.TempDocNo
                        ? kRecallInThisSale.arg(p.DocNo)
                        : kRecallHeldElsewhere.arg(p.DocNo, claimTill.trimmed()));

    TillQuery l(QStringLiteral("SELECT * FROM POSParkDetails WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ? "
                               "ORDER BY LineNo, RecID"),
                {g.SessionCO, g.SessionBranch, p.TxTp, p.DocNo});
    if (!l.open()) {
        sfg_ShowSystemError(QStringLiteral("999999"),
                            QStringLiteral("SQL Error on Table: POSParkDetails :-\r") + l.error(), kRecallUnit,
                            kReadRoutine);
        return false;
    }
    QList<QSqlRecord> lines;
    while (l.next())
        lines << l.record();
    if (lines.isEmpty())
        return fail(kRecallNoLines + parkId);

    // The loyalty card before anything is written, so a refusal only leaves the card out.
    const TLoyaltySnapshot before;
    const TDocHeaderGroup headerBefore = d;
    auto undo = [&] {
        before.restore();
        d = headerBefore;
    };
    if (sfg_GetTillParam(QStringLiteral("CO"), 93) == QLatin1String("Y")) {
        if (CurrentDocument().Loyalty.CardholderNumber().trimmed().isEmpty())
            st_Clear_Loyalty();
        const QString card = ssl_LoyaltyCardOfTag(park.value(QStringLiteral("UField4")).toString());
        if (!card.isEmpty()) {
            QString message;
            if (ssl_ReauthenticateCard(card, message) == TCardCheck::Refused) {
                sfg_ShowSystemError(QStringLiteral("SIP-01"), message, kRecallUnit,
                                    QStringLiteral("sips_Validate_InfinityCardholder"));
                sfg_ShowWarning(kRecallCardWarning);
            }
        }
    }

    // ---- sips_Write_TempDetails ----
    if (d.TempDocNo.trimmed().isEmpty()) {
        QString number;
        if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), number)) {
            undo();
            return fail(kRecallNumberFailed + g.LastErrorText);
        }
        d.TempDocNo = number;
    }
    d.DocNo = d.TempDocNo;
    const TWorkingKey key = st_WorkingKey();
    SqlBatch batch;

    SqlStatement exists(QStringLiteral("SELECT RecID FROM TempHeader WHERE ") + key.condition() +
                        QStringLiteral(" LIMIT 1"));
    key.bindTo(exists);
    TillQuery e(exists);
    if (!e.open()) {
        const QString reason =
            kRecallHeaderCheckFailed + kRecallUnit +
            QStringLiteral(".sips_TempHeader_Exists] SQL Error reading object \"TempHeader\". Reason: ") + e.error();
        undo();
        return fail(reason);
    }
    const bool hasHeader = e.next();
    const QString headerDate = sfg_DateString();
    const QString headerTime = sfg_TimeString().left(8);
    const QString parkTxTp = park.value(QStringLiteral("TxTp")).toString();
    if (!hasHeader) {
        if (isReturn(parkTxTp)) {
            d.BaseType = park.value(QStringLiteral("BaseType")).toString();
            d.BaseRef = park.value(QStringLiteral("BaseRef")).toString();
            d.ReturnInvoice = d.BaseRef;
        } else {
            d.BaseType = kParkTxTp;
            d.BaseRef = p.DocNo;
        }
        if (d.CashUpnumber == 0)
            d.CashUpnumber = g.SessionCashupNo;
        TDocHeader header = recalledHeader(park, key, headerDate, headerTime);
        const QString result = header.GenerateSQL();
        if (result != QLatin1String("0")) {
            undo();
            return fail(result);
        }
        batch.add(header.zReturnSQL);
    }

    // Recalled lines go after the sale's own.
    SqlStatement last(QStringLiteral("SELECT MAX(LineNo) AS LastLine FROM TempDetails WHERE ") + key.condition());
    key.bindTo(last);
    TillQuery m(last);
    if (!m.open()) {
        undo();
        return fail(kRecallHeaderCheckFailed + m.error());
    }
    int lineNo = m.next() ? m.toInt(QStringLiteral("LastLine")) : 0;

    const QString today = sfg_DateString();
    int written = 0;
    for (const QSqlRecord& row : lines) {
        // The item as a plain item: a scale label's kind of the last scan must not decide.
        sgsd_Clear_Request();
        TStockRequest& request = StockRequest();
        request.RecID = 0;
        request.StockCode = row.value(QStringLiteral("StockCode")).toString();
        request.LinkCode = row.value(QStringLiteral("LinkCode")).toString();
        request.ScaleKind.clear();
        if (!sgsd_GetStockData())
            continue; // refused (shown): the line stays out
        lineNo += 10;
        TDocDetails line;
        line.Prepare();
        line.zDocTable = kTmp;
        line.copyFrom(row);
        line.set(L::CO, g.SessionCO);
        line.set(L::Branch, key.Branch);
        line.set(L::TxTp, d.TxTp);
        line.set(L::TillNo, g.SessionTillNo);
        line.set(L::DocNo, d.TempDocNo);
        line.set(L::Account, d.Account);
        line.set(L::TranDate, today);
        line.set(L::LineNo, lineNo);
        line.set(L::VATIndicator, d.VATIndicator);
        line.set(L::AP, g.SessionPeriod);
        line.set(L::Status, QStringLiteral("0"));
        line.set(L::BaseType, row.value(QStringLiteral("TxTp")));
        line.set(L::BaseRef, row.value(QStringLiteral("DocNo")));
        line.set(L::BaseLine, 0);
        line.set(L::SourceBranch, g.SessionBranch);
        line.set(L::ImportTxTp, kParkTxTp);
        line.set(L::ImportDocNo, p.DocNo);
        line.set(L::ImportRecID, row.value(QStringLiteral("RecID")));
        const QString result = line.GenerateSQL();
        if (result != QLatin1String("0")) {
            undo();
            return fail(result);
        }
        batch.add(line.zReturnSQL);
        ++written;
    }
    st_Clear_Detail();
    // Every item refused: nothing of the park comes in, and it stays to be recalled later.
    if (written == 0) {
        undo();
        return fail(kRecallNoLines + parkId);
    }

    // The working header's totals come with the lines: a sale's own header, or a new one when
    // an item was left out (a new header of the whole park already holds the park's totals).
    const bool totals = (hasHeader || written < lines.size()) && st_AddHeaderTotals(batch);

    // The park is claimed with the rows it gives, for this working document: it is taken
    // (Status "I") only by the completion that stores them.
    batch.add(SqlStatement(QStringLiteral(
                               "UPDATE POSParkHeader SET ClaimTill = ?, ClaimDocNo = ? WHERE RecID = ? AND Status <> ?"
                               " AND COALESCE(ClaimTill, '') = ? AND COALESCE(ClaimDocNo, '') = ?"),
                           {g.SessionTillNo, d.TempDocNo, parkRecId, kParkStatusImported, claimTill, claimDocNo})
                  .requireRows(1, kRecallTaken.arg(p.DocNo)));
    // Set before the outcome is known: a recall whose commit landed but reported a failure
    // still has its park taken by the completion (the mark finds nothing otherwise).
    p.ClaimDocNo = d.TempDocNo;
    if (!tData().til_ExecSQL(batch, false)) {
        const QString guard = tData().rowGuardFailure();
        undo();
        return fail(guard.isEmpty() ? g.LastErrorText : guard);
    }
    if (totals)
        st_HeaderTotalsCommitted();
    if (!hasHeader) {
        g.OpenDocumentTxTp = d.TxTp;
        // The header kept in memory is the one the totals write back: without the new row's
        // time the stored sale and its slip would have none.
        d.TranDate = headerDate;
        d.TranTime = headerTime;
    }

    g.ImportedDocAccount = park.value(QStringLiteral("Account")).toString();
    g.ImportedDocName = park.value(QStringLiteral("Name")).toString();
    g.ImportedDocNo = p.DocNo;
    g.ImportedDocTxTp = parkTxTp;
    return true;
}

void sips_AddParksTaken(SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    const QString& docNo = CurrentDocument().Header.TempDocNo;
    if (docNo.trimmed().isEmpty() || ParkImport().ClaimDocNo != docNo)
        return;
    // Only a park whose lines the document still carries (as lines, or as the items a combo
    // consumed): one whose recalled lines were all deleted goes back to the list when the
    // working rows go.
    static const QString taken = QStringLiteral(
        "UPDATE POSParkHeader SET Status = ? WHERE CO = ? AND ClaimTill = ? AND ClaimDocNo = ? AND Status <> ? AND "
        "(EXISTS"
        " (SELECT 1 FROM TempDetails l WHERE l.CO = POSParkHeader.CO AND l.TillNo = POSParkHeader.ClaimTill"
        " AND l.DocNo = POSParkHeader.ClaimDocNo AND l.ImportTxTp = ? AND l.ImportDocNo = POSParkHeader.DocNo) OR "
        "EXISTS"
        " (SELECT 1 FROM TempComboDetails c WHERE c.CO = POSParkHeader.CO AND c.TillNo = POSParkHeader.ClaimTill"
        " AND c.DocNo = POSParkHeader.ClaimDocNo AND c.ImportTxTp = ? AND c.ImportDocNo = POSParkHeader.DocNo))");
    batch.add(taken,
              {kParkStatusImported, g.SessionCO, g.SessionTillNo, docNo, kParkStatusImported, kParkTxTp, kParkTxTp});
}

} // namespace till
