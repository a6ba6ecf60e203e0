#include "documents/SaleCompletion.h"

#include "core/DataUTIL.h"
#include "core/DocNumbers.h"
#include "core/InFlight.h"
#include "core/SvrTrig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/UnsettledCommit.h"
#include "documents/CurrentDocument.h"
#include "documents/DocRenumber.h"
#include "documents/DocTotals.h"
#include "documents/DocVoids.h"
#include "documents/FreshWorkingNumber.h"
#include "documents/SysCreateDocs.h"
#include "documents/SysTempFiles.h"

#include <QScopeGuard>
#include <algorithm>

namespace till {

namespace {
const QString kRoutine = QStringLiteral("scd_CompleteDocument");

// The lines as the renumbering leaves them: 10, 20, 30 ... in their order, the header's
// sales representative, no dispatch balance when the document is not for dispatch.
void renumberLines(TWorkingRows& rows)
{
    const TDocHeaderGroup& h = CurrentDocument().Header;
    const bool forDispatch = h.Dispatch != QLatin1String("N");
    for (int i = 0; i < rows.Lines.size(); ++i) {
        TWorkingRow& line = rows.Lines[i];
        line.setValue(QStringLiteral("LineNo"), st_RenumberedLineNo(i));
        line.setValue(QStringLiteral("SalesRep"), h.SalesRep);
        if (!forDispatch)
            line.setValue(QStringLiteral("DispatchBalance"), 0.0);
    }
}

bool readHasVoids(const TWorkingKey& key, bool& hasVoids)
{
    hasVoids = false;
    if (st_FreshNumberHoldsNone(QStringLiteral("POSVoidsHdr")))
        return true;
    SqlStatement read(QStringLiteral("SELECT RecID FROM POSVoidsHdr WHERE ") + key.condition() +
                      QStringLiteral(" LIMIT 1"));
    key.bindTo(read);
    TillQuery q(read);
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("999999"),
                            QStringLiteral("SQL Error on Table: POSVoidsHdr :-\r") + q.error(), kCreateDocsUnit,
                            kRoutine);
        return false;
    }
    hasVoids = q.next();
    return true;
}

void moveVoids(const TWorkingKey& working, const QString& docNo, SqlBatch& batch)
{
    for (const char* table : {"POSVoidsHdr", "POSVoidsDet"}) {
        SqlStatement move(QStringLiteral("UPDATE %1 SET DocNo = ? WHERE ").arg(QLatin1String(table)) +
                          working.condition());
        move.bind(docNo);
        working.bindTo(move);
        batch.add(move);
    }
}

// No lines, or fewer than the header counts: the working lines were emptied under the sale
// (its header, too, may have been written again since, counting none).
const QString kLinesMissing =
    QStringLiteral("The sale's header counts %1 lines but its working tables hold %2: nothing of it was stored.");

bool linesMissing(const TWorkingRows& rows, int lines)
{
    const int counted = rows.Header.value(QStringLiteral("DetailLines")).toInt();
    if (lines > 0 && lines >= counted)
        return false;
    Glob().LastErrorText =
        QStringLiteral("[%1.%2] %3").arg(kCreateDocsUnit, kRoutine, kLinesMissing.arg(counted).arg(lines));
    return true;
}

// What a service took for the sale and the payment row the tender holds it by. A row gone
// from the document (its field emptied at the tender) leaves the record without a payment:
// storing the sale must not clear it, so it is settled as one left behind.
const QString kCardInFlight = QStringLiteral("CARD");
const QString kWalletInFlight = QStringLiteral("WALLET");
const QString kShop2ShopInFlight = QStringLiteral("SHOP2SHOP");
const QString kRemovedAtTender = QStringLiteral(
    "%1 payment(s) taken at a card terminal or wallet service for this sale (%2 in all) were removed at the tender "
    "and are not part of the stored sale. The till settles them now.");

const QString kRowNotKnown = QStringLiteral(
    "The payment of %1 (reference %2, %3 %4) taken at a card terminal or wallet service for this sale cannot be told "
    "apart from another of its kind, and a payment of that kind was removed at the tender. The sale was stored with "
    "the payments it holds: check that payment at the terminal or service against the sale.");

bool isRowOf(const QString& kind, const TWorkingRow& row)
{
    const QString code = row.value(QStringLiteral("PayCode")).toString().trimmed().toUpper();
    const QString type = row.value(QStringLiteral("CardType")).toString().trimmed();
    if (kind == kCardInFlight)
        return code == QLatin1String("CR");
    if (kind == kWalletInFlight)
        return code == QLatin1String("WL") && type.compare(QLatin1String("Celbux"), Qt::CaseInsensitive) == 0;
    return code == QLatin1String("WL") && type.compare(QLatin1String("Shop2Shop"), Qt::CaseInsensitive) == 0;
}

// The approved records whose payment rows the document no longer holds. A wallet move is
// matched by its transaction, a card approval by the reference its row carries where the
// card's issuer puts it there; what is left of a kind is matched by its rows: with none left
// every such record is without its row, with fewer rows than records the till cannot tell
// which went, clears them with the sale as before and says so (`unsure`).
QList<TInFlightRequest> withoutRow(const QList<TInFlightRequest>& approved, const QList<TWorkingRow>& payments,
                                   QList<TInFlightRequest>& unsure)
{
    const auto text = [](const TWorkingRow* p, const char* column) {
        return p->value(QLatin1String(column)).toString().trimmed();
    };
    QList<TInFlightRequest> out;
    for (const QString& kind : {kCardInFlight, kWalletInFlight, kShop2ShopInFlight}) {
        QList<const TWorkingRow*> rows;
        for (const TWorkingRow& p : payments)
            if (isRowOf(kind, p))
                rows << &p;
        QList<TInFlightRequest> left;
        for (const TInFlightRequest& r : approved) {
            if (r.Kind != kind)
                continue;
            const QString id = kind == kWalletInFlight ? r.TransactionID.trimmed() : r.Reference.trimmed();
            const auto held = std::find_if(rows.begin(), rows.end(), [&](const TWorkingRow* p) {
                if (id.isEmpty() || kind == kShop2ShopInFlight)
                    return false;
                if (kind == kWalletInFlight)
                    return text(p, "CCSessionID") == id;
                return text(p, "CCUUID") == id || text(p, "CCMerchantRef") == id || text(p, "CCAuthID") == id;
            });
            if (held != rows.end())
                rows.erase(held);
            else if (kind == kWalletInFlight && !id.isEmpty())
                out << r;
            else
                left << r;
        }
        if (left.isEmpty())
            continue;
        if (rows.isEmpty())
            out << left;
        else if (rows.size() < left.size())
            unsure << left;
    }
    return out;
}

bool triggerFailed()
{
    Glob().LastErrorText = QStringLiteral("[%1.%2] %3").arg(kCreateDocsUnit, kRoutine, TriggerRequest().ErrorMessage);
    return false;
}
} // namespace

bool scd_CompleteDocument(const QString& docNo, const SqlBatch& additions, bool showBatchError,
                          QList<QSqlRecord>* returned, const TStoredHeader& stored)
{
    return scd_CompleteDocumentAs(docNo, additions, showBatchError, returned, stored) == TCompletion::Completed;
}

namespace {
bool completeDocument(const QString& docNo, const SqlBatch& additions, bool showBatchError, QList<QSqlRecord>* returned,
                      const TStoredHeader& stored, bool& refusedAtCommit)
{
    TDocHeaderGroup& h = CurrentDocument().Header;
    QString finalDocNo = docNo.trimmed();
    if (finalDocNo.isEmpty()) {
        if (!su_Generate_DocNo(h.TxTp))
            return false;
        finalDocNo = Glob().DocBufStr[0];
    }

    const TWorkingKey working = st_WorkingKey();
    TWorkingRows rows;
    QList<TWorkingRow> comboParts;
    bool hasVoids = false;
    if (!scd_ReadHeader(working, rows) || !scd_ReadComboParts(working, comboParts) ||
        !scd_ReadPayments(working, rows) || !readHasVoids(working, hasVoids))
        return false;
    if (stored.figuresFromDocument)
        st_HeaderFiguresOnto(rows.Header);

    // The routines below take the document's number from here; a failure puts it back.
    const QString previousDocNo = h.DocNo;
    h.DocNo = finalDocNo;
    bool committed = false;
    const auto restore = qScopeGuard([&] {
        if (!committed)
            h.DocNo = previousDocNo;
    });

    SqlBatch batch;
    rows.setDocNo(finalDocNo);
    if (!scd_CreateHeaderSQL(rows.Header, batch, stored.dispatch))
        return false;
    // The lines are copied inside the database unless combo parts are to be merged or a
    // line needs the records (a split line, a refused line, an over-long text).
    bool copied = false;
    int lines = 0;
    if (comboParts.isEmpty() && !scd_CopyDetailsSQL(working, finalDocNo, batch, copied, &lines))
        return false;
    if (copied && linesMissing(rows, lines))
        return false;
    if (!copied) {
        if (!scd_ReadDetails(working, rows))
            return false;
        if (linesMissing(rows, int(rows.Lines.size())))
            return false;
        // The combos' title lines give way to the items they consumed, at their combo prices.
        if (!comboParts.isEmpty())
            scd_MergeComboParts(rows.Lines, comboParts);
        rows.setDocNo(finalDocNo);
        renumberLines(rows);
        for (const TWorkingRow& line : std::as_const(rows.Lines))
            if (!scd_CreateDetailsSQL(line, batch))
                return false;
    }
    for (const TWorkingRow& payment : std::as_const(rows.Payments))
        if (!scd_CreatePaymentsSQL(payment, batch))
            return false;
    if (hasVoids)
        moveVoids(working, finalDocNo, batch);
    if (!scd_UpdateTillTotals(rows, batch))
        return false;
    if (sfg_RoundValue(2, h.Vouchers) != 0)
        scd_UpdateVouchersPaid(rows, batch);
    if (!scd_WriteSvrTrig(h.TxTp, batch))
        return triggerFailed();
    if (hasVoids && !scd_WriteSvrTrig(kVoidRequestCode, batch))
        return triggerFailed();
    batch.append(additions);
    // What the services took for this sale was kept on record until it is stored; a record
    // whose payment row left the sale stays, to be settled.
    QList<TInFlightRequest> approved;
    if (!st_FreshNumberHoldsNone(QStringLiteral("SysInFlightRequests")) &&
        !sfg_ReadApprovedInFlight(working.DocNo, approved)) {
        Glob().LastErrorText = QStringLiteral("[%1.%2] %3").arg(kCreateDocsUnit, kRoutine, Glob().LastErrorText);
        return false;
    }
    QList<TInFlightRequest> unsure;
    const QList<TInFlightRequest> orphaned = withoutRow(approved, rows.Payments, unsure);
    for (const TInFlightRequest& r : std::as_const(approved)) {
        const bool kept = std::any_of(orphaned.begin(), orphaned.end(), [&r](const TInFlightRequest& o) {
            return o.Kind == r.Kind && o.Reference == r.Reference;
        });
        if (kept)
            sfg_DetachInFlight(batch, r.Kind, r.Reference);
        else
            sfg_ClearInFlight(batch, r.Kind, r.Reference);
    }
    // The header and the lines were read above: both hold rows, no look needed.
    st_Clear_TempTables(batch, QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"),
                        {QStringLiteral("TempHeader"), QStringLiteral("TempDetails")});

    if (!tData().til_ExecSQL(batch, showBatchError, returned)) {
        // Stored or not, the database cannot say now: the drawn number is kept to look up.
        if (tData().commitOutcomeUnknown())
            sfg_RecordUnsettledCommit(
                {kUnsettledSale, working.CO, working.Branch, working.TillNo, working.TxTp, finalDocNo, working.DocNo});
        refusedAtCommit = true;
        return false;
    }
    committed = true;
    // The emptying is the batch's last statement.
    st_ConfirmTempTablesEmptied();
    Glob().OpenDocumentTxTp.clear();
    for (const TInFlightRequest& r : std::as_const(unsure))
        sfg_ShowWarning(kRowNotKnown.arg(QString::number(sfg_RoundValue(2, r.Amount + r.CashBack), 'f', 2), r.Reference,
                                         r.ReqDate, r.ReqTime));
    if (!orphaned.isEmpty()) {
        double taken = 0;
        for (const TInFlightRequest& r : orphaned)
            taken += r.Amount + r.CashBack;
        sfg_ShowInformation(
            kRemovedAtTender.arg(orphaned.size()).arg(QString::number(sfg_RoundValue(2, taken), 'f', 2)));
        // The working tables are empty now: every approved record left is one to settle.
        sfg_SettleInFlight();
    }
    return true;
}
} // namespace

TCompletion scd_CompleteDocumentAs(const QString& docNo, const SqlBatch& additions, bool showBatchError,
                                   QList<QSqlRecord>* returned, const TStoredHeader& stored)
{
    const quint64 shownBefore = sfg_DialogsShown();
    bool atCommit = false;
    if (completeDocument(docNo, additions, showBatchError, returned, stored, atCommit))
        return TCompletion::Completed;
    if (atCommit && tData().commitOutcomeUnknown())
        return TCompletion::NotKnown;
    if (sfg_DialogsShown() != shownBefore)
        return TCompletion::FaultShown;
    return atCommit ? TCompletion::Refused : TCompletion::FaultNamed;
}

bool scd_IsSaleStored(const TUnsettledCommit& sale, bool& answered)
{
    static const QString kStored =
        QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ?");
    TillQuery q(kStored, {sale.CO, sale.Branch, sale.TxTp, sale.DocNo});
    answered = q.first();
    return answered && q.value(0).toLongLong() > 0;
}

} // namespace till
