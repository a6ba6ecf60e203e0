/*
 * Reverses a stored account payment, works out what a set of dispensable pieces cannot pay, and
 * reads those pieces from an inventory reply. The reversal takes its input from one shared
 * request, reads the payment and its tenders, draws a number, and collects the new header, the
 * mark on the payment, the new tenders, the till totals and the till server request in a single
 * batch. Nothing is written to those tables before that batch is stored, so the steps before it
 * can stop with an error text. The shortage routine is plain arithmetic on the counts that the
 * inventory reader fills.
 */
#include "cashoffice/PaymentReversal.h"

#include "cashoffice/AccountPayments.h"
#include "core/DataUTIL.h"
#include "core/DocNumbers.h"
#include "core/StoreOutcome.h"
#include "core/SvrTrig.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/vtDocHeader.h"
#include "documents/vtDocPayments.h"
#include "recycler/CashRecycler.h"

#include <QSqlField>
#include <QSqlRecord>
#include <cmath>
#include <vector>

namespace till {

namespace {
// Should several rows share the key, the one with the lowest RecID is taken.
const QString kHeaderRead =
    QStringLiteral("SELECT * FROM DOCHeader WHERE CO = ? AND Branch = ? AND TxTp = ? AND Account = ? AND DocNo = ? "
                   "ORDER BY RecID LIMIT 1");
// The account is not part of this key, but the till is, so the caller must pass the till that took
// the payment. RecID order keeps the tenders in the order they were stored.
const QString kPaymentsRead = QStringLiteral(
    "SELECT * FROM DOCPayments WHERE CO = ? AND Branch = ? AND TxTp = ? AND TillNo = ? AND DocNo = ? ORDER BY RecID");
// Reversed once: a second reversal, from any screen or process, changes no row and fails.
const QString kMarkReversed =
    QStringLiteral("UPDATE DOCHeader SET Status = ?, DTODate = ?, DTOTime = ?, DTOUser = ?, DTOMacID = ? "
                   "WHERE RecID = ? AND COALESCE(Status, '') <> ?");
// The first ten placeholders are bound by looping over kTenders, so the columns here must stay in
// the order of that array. A swapped pair would take the amount of one tender off the total of
// another.
const QString kTillTotals = QStringLiteral(
    "UPDATE POSTillMaster SET Cash = Cash - ?, Cheques = Cheques - ?, CreditCards = CreditCards - ?, Vouchers = "
    "Vouchers - ?, "
    "Transfers = Transfers - ?, Wallets = Wallets - ?, TenderAmount1 = TenderAmount1 - ?, TenderAmount2 = "
    "TenderAmount2 - ?, "
    "TenderAmount3 = TenderAmount3 - ?, TenderAmount4 = TenderAmount4 - ?, LastTxTp = ?, LastDocNo = ?, DTODate = ?, "
    "DTOTime = ?, DTOUser = ?, DTOMacID = ? WHERE CO = ? AND Branch = ? AND TillNo = ?");

// Each name is a column of the payment header, and its position is the placeholder it fills in
// kTillTotals. Change the two together.
const char* const kTenders[] = {"Cash",    "Cheques",       "CreditCards",   "Vouchers",      "Transfers",
                                "Wallets", "TenderAmount1", "TenderAmount2", "TenderAmount3", "TenderAmount4"};

// Copied from the payment's header as they stand.
const char* const kHeaderCopied[] = {
    "CO", "Branch", "CashierID", "Account", "Name", "Address1", "Address2", "Address3", "Address4", "Contact",
    "Telephone", "Fax", "VATNumber", "SalesRep", "Reference", "BaseType", "BaseRef", "VATIndicator", "WH",
    "PaymentDate", "Notes", "DeliveryMethod", "DeliveryDate", "Dispatch", "UField1", "UField2", "UField3", "UField4",
    "UnAllocated", "ReturnInvoice", "RefInv", "OrderBy", "PurchaseOrder", "TermDays", "PrintCount", "SBO_TimeStamp",
    "DeliveryAddress1", "DeliveryAddress2", "DeliveryAddress3", "DeliveryAddress4", "Supervisor", "SAPDocNo",
    "ScanUser", "ScanDate", "ScanTime", "InUse", "CellPhone", "DispatchBranch", "OnlineAccount", "DetailLines",
    "LoyaltyPnts",
    // the amounts, with the same sign: the reversal is told apart by its type and DrCr
    "DocDiscount", "TotalVAT", "TotalExcl", "TotalIncl", "TotalTaxable", "TotalExempt", "TotalCostExcl",
    "TotalCostIncl", "Profit", "Cash", "Cheques", "CreditCards", "Vouchers", "Transfers", "TenderAmount1",
    "TenderAmount2", "TenderAmount3", "TenderAmount4", "Tendered", "TenderChange", "RoundingDown", "RoundingUp",
    "Deposit", "Paid", "Balance", "DCurr", "D030", "D060", "D090", "D120", "D150", "D180", "DOver", "TotalLineDisc",
    "TotalRebAmnt", "Weight", "Cases", "Pallets", "Dimensions", "TotalDiscount", "FinalTotal", "ManProfit",
    "ManDiscount", "ManVAT", "ManTotal", "DocDiscVAT", "DropSafe", "Wallets"};

// TillNo, TxTp, DocNo, TranDate and SourceBranch are left out on purpose: spr_ReversePayment sets
// them, so that the tenders carry the key of the reversal and not that of the payment.
const char* const kPaymentCopied[] = {"CO",
                                      "Branch",
                                      "Account",
                                      "PayCode",
                                      "LineNo",
                                      "CheqNo",
                                      "CheqDate",
                                      "CheqAccNo",
                                      "CheqName",
                                      "CheqBank",
                                      "CardNo",
                                      "CardType",
                                      "CardExpDate",
                                      "CardName",
                                      "CardBudget",
                                      "Phone",
                                      "IDNo",
                                      "Amount",
                                      "AuthCode",
                                      "BatchNo",
                                      "Supervisor",
                                      "Status",
                                      "VoucherType",
                                      "VoucherNo",
                                      "VoucherBranch",
                                      "VoucherExpDate",
                                      "VouchDate",
                                      "VouchName",
                                      "VouchAmount",
                                      "CCTerminalID",
                                      "CCSessionID",
                                      "CCAcceptorID",
                                      "CCAuthID",
                                      "CCRRN",
                                      "CCMerchantID",
                                      "CCMerchantRef",
                                      "CCUUID",
                                      "CCPOSEntry",
                                      "CCPinStatement",
                                      "CCEMVAppLabel",
                                      "CCEMVAID",
                                      "CCEMVTVR",
                                      "CCEMVTSI",
                                      "CCEMVTC",
                                      "CCTxanID"};

// Takes the row's value of each named column the record has; columns the stored table lacks
// keep the record's default.
template <class Record, size_t N>
void copyColumns(Record& rec, const QSqlRecord& row, const char* const (&names)[N])
{
    // Works by name and not by position, so the column order of the SELECT * does not matter. N is
    // deduced from the array, so a list can grow without a count to maintain.
    for (const char* name : names) {
        const QString column = QString::fromLatin1(name);
        const int at = row.indexOf(column);
        if (at < 0)
            continue;
        // A null is handed on as an invalid QVariant, without the column's type, so that it
        // reaches the record as no value at all.
        const QVariant v = row.value(at);
        if (!rec.setByName(column, v.isNull() ? QVariant() : v))
            continue;
    }
}

// Returns false in every case, so a caller can leave the error text and end in one statement:
// return fail(text).
bool fail(const QString& text)
{
    Glob().LastErrorText = text;
    return false;
}
} // namespace

// One request for the whole program, created at the first call. Two reversals cannot be prepared
// side by side, because the second would overwrite the fields of the first.
TReversalRequest& ReversalRequest()
{
    static TReversalRequest r;
    return r;
}

bool spr_ReversePayment()
{
    SysGlobals& g = Glob();
    TReversalRequest& req = ReversalRequest();
    // The results of an earlier run are wiped before anything can fail, so a caller never finds an
    // old number next to a new error.
    g.LastErrorText.clear();
    req.ReversalNumber.clear();
    req.ReversalPaymentRecID = 0;

    // The payment and its tenders.
    TillQuery header(kHeaderRead,
                     {g.SessionCO, g.DebtorBranch, req.ReversalTxTp, req.ReversalAccount, req.ReversalDocNo});
    // The lookup uses DebtorBranch, while the reversal itself is later written with the session's
    // own branch as its SourceBranch.
    if (!header.open())
        return fail(QStringLiteral("SQL Error on Table: DOCHeader :-\r") + header.error());
    if (!header.next())
        return fail(kPaymentNotFound);
    const QSqlRecord payment = header.record();
    // Needed again by the update that marks the payment. It is set before the status check, so it
    // also stays filled when the payment is refused as already reversed.
    req.ReversalPaymentRecID = header.toInt64(QStringLiteral("RecID"));
    // An early refusal that saves drawing a number. It cannot replace the condition in
    // kMarkReversed, since another process may reverse the payment between this read and the
    // store.
    if (header.str(QStringLiteral("Status")).trimmed() == QLatin1String("R"))
        return fail(kAlreadyReversed);
    // The tenders were stored under the till that took the payment, which need not be the
    // session's till.
    const QString paymentTill = header.str(QStringLiteral("TillNo"));
    TillQuery tenders(kPaymentsRead, {g.SessionCO, g.DebtorBranch, req.ReversalTxTp, paymentTill, req.ReversalDocNo});
    if (!tenders.open())
        return fail(QStringLiteral("SQL Error on Table: DOCPayments :-\r") + tenders.error());
    // The rows are held in memory because they are used only after the number is drawn and the
    // header is built. A payment without tender rows gives an empty list and is still reversed
    // from its header.
    std::vector<QSqlRecord> paymentRows;
    while (tenders.next())
        paymentRows.push_back(tenders.record());

    // The reversal's number, from the payments' number series.
    QString number;
    // Drawn after both reads, so a missing or already reversed payment uses up no number. An empty
    // text or "0" counts as a failure even when the call reports success. The draw is not part of
    // the batch, so any later failure leaves a gap in the series.
    if (!sld_GenerateNumber(QStringLiteral("DEB"), kPaymentTxTp, number) || number.trimmed().isEmpty() ||
        number.trimmed() == QLatin1String("0"))
        return fail(kReversalNoFailed);
    number = number.trimmed();

    // The reversal header, then the payment marked reversed.
    SqlBatch batch;
    // Date and time are taken once, so the reversal header and the mark on the payment show the
    // same moment.
    const QString today = sfg_DateString();
    const QString now = sfg_TimeString().left(8);
    TDocHeader rec(tData());
    rec.Prepare();
    rec.zDocTable = QStringLiteral("DOC");
    rec.zCheckDups = QStringLiteral("Y");
    // The copy comes first and the reversal's own values after it. The two groups do not overlap
    // now, but a column added to kHeaderCopied that is also set below would end with the value set
    // below.
    copyColumns(rec, payment, kHeaderCopied);
    const auto set = [&rec](const char* column, const QVariant& value) {
        if (!rec.setByName(QString::fromLatin1(column), value))
            return;
    };
    // This till's document: the cash went out of this drawer, in this cash-up.
    set("TillNo", g.SessionTillNo);
    set("SourceBranch", g.SessionBranch);
    set("TxTp", kReversalTxTp);
    set("DocNo", number);
    set("DocOriginRef", number);
    set("TranDate", today);
    set("TranTime", now);
    set("AP", g.SessionPeriod);
    set("Details", kReversalDetails);
    set("DTODate", today);
    set("DTOTime", now);
    set("DTOUser", g.SessionUserCode);
    set("DTOMacID", g.MachineName);
    set("CashUpNumber", g.SessionCashupNo);
    set("CashUpDate", today);
    set("CashUpTime", now);
    set("Status", QStringLiteral("O"));
    set("EODDate", today);
    set("DrCr", QStringLiteral("D"));
    set("Version", g.ProgramVersion);
    // GenerateSQL answers "0" when the statement was built and an error text otherwise; the
    // statement itself is then in zReturnSQL.
    const QString built = rec.GenerateSQL();
    if (built != QLatin1String("0"))
        return fail(built);
    batch.add(rec.zReturnSQL);
    SqlStatement mark(kMarkReversed);
    // The values follow the placeholders of kMarkReversed: "R" is bound first as the new status
    // and last as the status the row may not have yet.
    mark.bind(QStringLiteral("R"));
    mark.bind(today);
    mark.bind(now);
    mark.bind(g.SessionUserCode);
    mark.bind(g.MachineName);
    mark.bind(req.ReversalPaymentRecID);
    mark.bind(QStringLiteral("R"));
    // If the status became "R" since it was read, the update changes no row, and this requirement
    // makes the whole batch fail, including the reversal header added before it.
    mark.requireRows(1, kAlreadyReversed);
    batch.add(mark);

    // The reversal's tenders, one per tender of the payment.
    for (const QSqlRecord& row : paymentRows) {
        // A fresh record for each tender, so a column that one row does not fill cannot keep the
        // value of the row before.
        TDocPayments p;
        p.Prepare();
        p.zDocTable = QStringLiteral("DOC");
        copyColumns(p, row, kPaymentCopied);
        // Keyed as its header.
        if (!p.setByName(QStringLiteral("TillNo"), g.SessionTillNo) ||
            !p.setByName(QStringLiteral("TxTp"), kReversalTxTp) || !p.setByName(QStringLiteral("DocNo"), number) ||
            !p.setByName(QStringLiteral("TranDate"), today))
            return fail(QStringLiteral("The payment record has no key columns"));
        // SourceBranch is optional here: a record without the column is accepted, but one that has
        // it and refuses the value ends the reversal.
        if (p.hasColumn(QStringLiteral("SourceBranch")) &&
            !p.setByName(QStringLiteral("SourceBranch"), g.SessionBranch))
            return fail(QStringLiteral("The payment record has no key columns"));
        const QString result = p.GenerateSQL();
        if (result != QLatin1String("0"))
            return fail(result);
        batch.add(p.zReturnSQL);
    }

    // This till's totals go down by every tender of the payment.
    SqlStatement totals(kTillTotals);
    // Takes the amounts from the payment header, not from the tender rows. With Cash 150.00 and
    // CreditCards 50.00 the till loses 150.00 and 50.00 in those columns and 0 in the other eight.
    // A column the header lacks is bound as 0, because skipping it would shift every later value
    // to the wrong placeholder.
    for (const char* tender : kTenders) {
        const int at = payment.indexOf(QString::fromLatin1(tender));
        totals.bind(sfg_RoundValue(2, at < 0 ? 0.0 : payment.value(at).toDouble()));
    }
    totals.bind(kReversalTxTp);
    totals.bind(number);
    totals.bind(today);
    totals.bind(sfg_TimeString());
    totals.bind(g.SessionUserCode);
    totals.bind(g.MachineName);
    totals.bind(g.SessionCO);
    totals.bind(g.SessionBranch);
    totals.bind(g.SessionTillNo);
    // Without this an update that finds no till row would pass, and the reversal would be stored
    // with the totals unchanged.
    totals.requireRows(1, QStringLiteral("The till's row is not on this till database"));
    batch.add(totals);

    // The till server's request.
    svt_Clear();
    // The trigger request is shared as well, so it is cleared just before it is filled. svt_Build
    // gets the same batch, which ties the request to the documents it reports.
    TTriggerRequest& trigger = TriggerRequest();
    trigger.TxTp = kReversalTxTp;
    trigger.Account = payment.value(QStringLiteral("Account")).toString();
    trigger.DocNo = number;
    trigger.Description1 = QStringLiteral("Reverse Debtor Payment : ") + req.ReversalDocNo;
    if (!svt_Build(batch))
        return false;

    // All of it, or nothing; the stored reversal is the mark of a commit that reported a failure.
    switch (sfg_StoreMarked(batch, sfg_DocumentMark(kReversalTxTp, number), false)) {
    case TStoreOutcome::Stored:
        break;
    // A failed row requirement has its own text, such as kAlreadyReversed, which tells the user
    // more than the general error and therefore replaces it.
    case TStoreOutcome::NotStored:
        if (!tData().rowGuardFailure().isEmpty())
            g.LastErrorText = tData().rowGuardFailure();
        return false;
    // The number goes into the message only. ReversalNumber stays empty, so a caller cannot take
    // this case for a stored reversal.
    case TStoreOutcome::NotKnown:
        g.LastErrorText = kReversalOutcomeUnknown.arg(number) + g.LastErrorText;
        return false;
    }
    // Set only once the batch is known to be stored, so a filled number means success.
    req.ReversalNumber = number;
    return true;
}

// Finds every sum the pieces can make, up to the amount, and returns the distance to the largest
// one. Taking the biggest pieces first would not do: for 60.00 from one R50 and three R20 it stops
// at 50.00, while three R20 pay it exactly and the result is 0. For 80.00 from two R50 and one R20
// the best sum is 70.00, so the result is 1000 cents.
qint64 spr_CalcShortage(double amount, const TDispensableCounts& pieces)
{
    // Rounded and not cut off, because 0.29 * 100.0 is slightly below 29 in binary and would lose
    // a cent. An amount of zero or less has no shortage.
    const qint64 target = std::llround(amount * 100.0);
    if (target <= 0)
        return 0;
    qint64 held = 0;
    // A negative count is treated as no pieces; otherwise it would lower the sum held by the other
    // denominations.
    for (size_t i = 0; i < pieces.size(); ++i)
        held += qint64(std::max(0, pieces[i])) * kDispensableCents[i];
    // Nothing can pay more than the pieces hold; the sums reachable are found up to the lesser.
    const qint64 limit = std::min(target, held);
    // The target is above 0 here, so this means there are no pieces at all and the whole amount is
    // short.
    if (limit <= 0)
        return target;
    // Bit s of reach says whether s cents can be paid. The extra bit is for the sum 0: a limit of
    // 6000 needs 6001 bits, which take 94 words of 64.
    const size_t bits = size_t(limit) + 1;
    std::vector<quint64> reach((bits + 63) / 64, 0);
    // Paying nothing is possible from the start, and every other sum grows from this bit.
    reach[0] = 1;
    // Adds one part to every sum found so far, which is reach |= reach << by across the words. It
    // runs from the highest word down, so each word is built from words this pass has not changed
    // yet; running upwards could use the same part more than once.
    const auto shiftOr = [&](qint64 by) {
        const size_t words = size_t(by / 64), rest = size_t(by % 64);
        for (size_t w = reach.size(); w-- > words;) {
            quint64 v = reach[w - words] << rest;
            // Bits carried over from the next lower word. Without a remainder the shift would be
            // by 64, which is undefined for a 64-bit value, and at w == words there is no lower
            // word to read.
            if (rest && w > words)
                v |= reach[w - words - 1] >> (64 - rest);
            reach[w] |= v;
        }
    };
    for (size_t i = 0; i < pieces.size(); ++i) {
        // Each denomination's count in parts of 1, 2, 4 ... pieces, so every count up to n is a sum of parts.
        qint64 left = std::max(0, pieces[i]);
        // For 13 pieces the parts are 1, 2, 4 and 6: the first three give 0 to 7, and with the 6
        // added they reach 13. That takes four passes over the bits instead of thirteen, and no
        // combination exceeds the pieces present.
        for (qint64 part = 1; left > 0; part *= 2) {
            const qint64 take = std::min(part, left);
            left -= take;
            const qint64 by = take * kDispensableCents[i];
            // A part worth more than the limit cannot belong to any sum that counts, so it is
            // passed over.
            if (by <= limit)
                shiftOr(by);
        }
    }
    // The largest reachable sum not above the limit.
    for (qint64 s = limit; s >= 0; --s)
        if (reach[size_t(s) / 64] >> (size_t(s) % 64) & 1)
            return target - s;
    return target;
}

// The 'g' format drops trailing zeros, so 1250 cents become "12.5", and 15 digits are few enough
// to hide the binary remainder of the division.
QString spr_ShortageText(qint64 cents) { return QString::number(double(cents) / 100.0, 'g', 15); }

// Neither output is emptied first: a denomination the reply does not mention keeps the count and
// the indicator the caller passed in. Callers that want only this reply must start with an empty
// list and zeroed counts.
void spr_ReadIndicators(const TInventoryResponse& reply, QList<TDispensableIndicator>& indicators,
                        TDispensableCounts& counts)
{
    // Compares names without their namespace prefix, so "x:Cash" and "Cash" both match. Without a
    // colon indexOf gives -1, and mid(0) returns the whole tag.
    const auto localName = [](const QDomElement& e) {
        const QString tag = e.tagName();
        return tag.mid(tag.indexOf(QLatin1Char(':')) + 1);
    };
    // Looks at direct children only and takes the first match. A missing child gives an empty
    // text, which toInt turns into 0 pieces or status 0.
    const auto childText = [&](const QDomElement& parent, const QString& name) {
        for (QDomElement c = parent.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
            if (localName(c) == name)
                return c.text().trimmed();
        return QString();
    };
    const QDomElement response = gci_InventoryElement(reply.document);
    for (QDomElement cash = response.firstChildElement(); !cash.isNull(); cash = cash.nextSiblingElement()) {
        if (localName(cash) != QLatin1String("Cash") ||
            cash.attribute(QStringLiteral("type")).trimmed() == QLatin1String("3"))
            continue;
        for (QDomElement d = cash.firstChildElement(); !d.isNull(); d = d.nextSiblingElement()) {
            if (localName(d) != QLatin1String("Denomination"))
                continue;
            // The fv attribute is already in cents: "5000" matches the first entry of
            // kDispensableCents. A missing or unreadable value becomes 0 and matches none, so that
            // element is ignored.
            const int cents = int(std::lround(d.attribute(QStringLiteral("fv")).trimmed().toDouble()));
            for (size_t i = 0; i < kDispensableCents.size(); ++i) {
                if (kDispensableCents[i] != cents)
                    continue;
                const int pieces = childText(d, QStringLiteral("Piece")).toInt();
                const int status = childText(d, QStringLiteral("Status")).toInt();
                // Assigned and not added up, in step with the indicator below, which is replaced
                // as well.
                counts[i] = pieces;
                const QString name = sco_IndicatorName(cents / 100.0);
                bool replaced = false;
                for (TDispensableIndicator& known : indicators)
                    if (known.name == name) {
                        // Overwritten in place, so the indicator keeps its position in the list;
                        // new ones go to the end.
                        known = {name, pieces, status};
                        replaced = true;
                    }
                if (!replaced)
                    indicators << TDispensableIndicator{name, pieces, status};
            }
        }
    }
}

} // namespace till
