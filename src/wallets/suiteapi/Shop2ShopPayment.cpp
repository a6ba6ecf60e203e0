#include "wallets/suiteapi/Shop2ShopPayment.h"

#include "core/AmountRange.h"
#include "core/DataUTIL.h"
#include "core/schema/AmountLimit.h"
#include "core/InFlight.h"
#include "core/StoreOutcome.h"
#include "core/Lookups.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/SysTempFiles.h"
#include "wallets/wallet/SysCelbuxAPI.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>
#include <thread>

namespace till {

namespace {

std::atomic_int g_running{0};

QString quoted(const QString& code) { return QLatin1Char('"') + code + QLatin1Char('"'); }

// The amount to the cent, as the till keeps it; NaN stays NaN.
double cents(double amount) { return std::nearbyint(std::round(amount * 100.0 * 1e6) / 1e6); }

// True when the amount lies on a whole cent (to the millionth of a cent a double carries).
bool onWholeCent(double amount) { return std::round(amount * 100.0 * 1e6) / 1e6 == cents(amount); }

// An amount as the cashier reads it: beyond what the till keeps it is not written out in full.
QString shownAmount(double amount)
{
    return std::fabs(amount) <= kLargestStoredAmount ? QString::number(amount, 'f', 2)
                                                     : QString::number(amount, 'g', 6);
}

// Why a paid payment's id or amount cannot stand for the request; empty when they can.
QString paidRefusal(const TS2SPayment& p, const TS2SRequest& request)
{
    const QString id = p.TXANID.trimmed();
    if (id.isEmpty())
        return kS2SNoTransactionId;
    const QString what = QStringLiteral("The amount of Shop2Shop payment ") + id;
    if (const QString fault = sfg_CheckAmount(p.AMOUNT, what);
        !fault.isEmpty() && sfg_AmountFault(p.AMOUNT) != AmountFault::TooLarge)
        return fault;
    if (cents(p.AMOUNT) <= 0)
        return kS2SNoAmount.arg(id);
    if (!onWholeCent(p.AMOUNT))
        return kS2SNotWholeCents.arg(id, QString::number(p.AMOUNT, 'g', 15));
    const double paid = cents(p.AMOUNT), asked = cents(request.Amount);
    if (request.Reference.isEmpty()) {
        // Not "paid > asked": a balance that is no number takes nothing.
        if (!(paid <= asked))
            return kS2SAboveBalance.arg(id, shownAmount(p.AMOUNT), shownAmount(request.Amount));
    } else if (!(paid == asked)) {
        return kS2SNotTheLinksAmount.arg(id, shownAmount(p.AMOUNT), shownAmount(request.Amount));
    }
    return {};
}

} // namespace

QString sws_CheckAmount(double amount)
{
    const QString fault = sfg_CheckAmount(amount, QStringLiteral("The Shop2Shop amount"));
    if (!fault.isEmpty())
        return fault;
    if (std::nearbyint(std::round(amount * 100.0 * 1e6) / 1e6) > 2147483647.0)
        return kS2SAmountTooLarge;
    return {};
}

int sws_PollingDuration(const QString& text)
{
    bool ok = false;
    const int seconds = text.trimmed().toInt(&ok);
    return ok ? seconds : 120;
}

bool TS2SSettings::read(const QString& ccyCode, bool confirmationWording, QString& error)
{
    ShopCode = sfg_GetTillParam(QStringLiteral("SYS"), 206);
    PollingDuration = sws_PollingDuration(sfg_GetTillParam(QStringLiteral("BRANCH"), 124));
    CCYCode = ccyCode;
    if (CCYCode.isEmpty()) {
        CCYCode = sfg_GetTillParam(QStringLiteral("CO"), 32);
        CCYName = sfg_GetTillParam(QStringLiteral("CO"), 29);
    }
    if (CCYCode.isEmpty())
        CCYCode = sfg_CurrencySymbol();

    QString name;
    bool read = sld_GetCCYName(CCYCode, name);
    if (read && name.isEmpty())
        Glob().LastErrorText = kS2SNoSuchCurrency;
    if (!read || name.isEmpty()) {
        error = confirmationWording ? QStringLiteral("Currency Error: Could not fetch name for ") + quoted(CCYCode) +
                                          QStringLiteral(". ") + Glob().LastErrorText
                                    : QStringLiteral("Error fetching name for currency ") + quoted(CCYCode) +
                                          QStringLiteral(": ") + Glob().LastErrorText;
        return false;
    }
    CCYName = name;
    CCYSymbol = Glob().DocBufStr[1];
    CCYNumCode = Glob().DocBufInt[0];

    double rate = 0;
    read = sld_GetCCYRate(CCYCode, rate);
    const bool found = read && !Glob().DocBufStr[0].isEmpty();
    if (read && !found)
        Glob().LastErrorText = QStringLiteral("the currency has no rate");
    if (!found) {
        error = QStringLiteral("Error fetching rate for currency ") + quoted(CCYCode) + QStringLiteral(": ") +
                Glob().LastErrorText;
        return false;
    }
    CCYRateDate = Glob().DocBufStr[2];
    CCYRate = std::fabs(rate) <= 1e-12 ? 1 : rate;
    return true;
}

const TS2SPayment* sws_AnsweringPayment(const QList<TS2SPayment>& list, const TS2SRequest& request, QString& why)
{
    why.clear();
    const bool byLink = !request.Reference.isEmpty();
    const QString asked = byLink ? request.Reference.trimmed() : request.TxnId.trimmed();
    const TS2SPayment* found = nullptr;
    QStringList others;
    for (const TS2SPayment& p : list) {
        const QString key = byLink ? p.REFERENCE.trimmed() : p.TXANID.trimmed();
        if (key != asked) {
            // The cashier's message names a few, each as far as an id goes.
            if (others.size() < 5)
                others << (key.isEmpty() ? QStringLiteral("(none)") : key.left(45));
            else if (others.size() == 5)
                others << QStringLiteral("...");
            continue;
        }
        if (found) {
            why = kS2SReportedTwice.arg(
                (byLink ? QStringLiteral("payment reference ") : QStringLiteral("transaction ")) + asked);
            return nullptr;
        }
        found = &p;
    }
    if (!found) {
        // No reply without an id answers a request by id.
        if (!byLink && others.size() == 1 && others.first() == QLatin1String("(none)"))
            why = kS2SNoTransactionId;
        else
            why = (byLink ? kS2SOtherReference : kS2SOtherTransaction)
                      .arg(others.join(QStringLiteral(", ")), asked.isEmpty() ? QStringLiteral("(none)") : asked);
        return nullptr;
    }
    if (found->paid())
        why = paidRefusal(*found, request);
    return why.isEmpty() ? found : nullptr;
}

TS2SPaid sws_PaidFrom(const TS2SPayment& p, const QString& reference)
{
    TS2SPaid paid;
    paid.Status = p.STATUS;
    paid.TXANID = p.TXANID;
    bool ok = false;
    const qint32 n = p.TXANID.trimmed().toInt(&ok);
    paid.TxnId = ok ? n : 0;
    // Kept to the cent as every amount of the till; one the till cannot keep stays as sent, to be refused.
    paid.Amount = sfg_AmountFault(p.AMOUNT) == AmountFault::None ? sfg_RoundValue(2, p.AMOUNT) : p.AMOUNT;
    paid.CreatedByUser = p.CREATEDBY;
    paid.ShopCode = p.SHOPCODE;
    paid.Reference = reference;
    return paid;
}

bool sws_RecordPayment(const TS2SPaid& paid, const QString& inFlightReference)
{
    // Judged by the screens against their request; this is the last word on what may be a row.
    if (paid.TXANID.trimmed().isEmpty()) {
        Glob().LastErrorText = kS2SNoTransactionId;
        return false;
    }
    if (sfg_AmountFault(paid.Amount) != AmountFault::None || cents(paid.Amount) <= 0) {
        Glob().LastErrorText = kS2SNoAmount.arg(paid.TXANID.trimmed());
        return false;
    }
    if (!onWholeCent(paid.Amount)) {
        Glob().LastErrorText = kS2SNotWholeCents.arg(paid.TXANID.trimmed(), QString::number(paid.Amount, 'g', 15));
        return false;
    }
    st_Clear_Payment();
    TDocPaymentGroup& p = CurrentDocument().Payment;
    p.PayCode = QStringLiteral("WL");
    p.LineNo = 1;
    p.CheqNo = QString::number(paid.TxnId);
    p.CardType = kS2SCardType;
    p.CardName = paid.CreatedByUser;
    p.CardBudget = 0;
    p.Amount = paid.Amount;
    p.Status = QStringLiteral("0");
    p.CCTxanID = paid.TxnId;
    p.CCMerchantID = paid.ShopCode;
    p.CCUUID = paid.Reference;
    p.Response = paid.Response;

    // A payment kept in flight by an earlier screen (paid, not recorded) is recorded now.
    QStringList references;
    if (!inFlightReference.isEmpty())
        references << inFlightReference;
    QList<TInFlightRequest> rows;
    if (!paid.TXANID.isEmpty() && sfg_ReadInFlight(kS2SInFlightKind, rows))
        for (const TInFlightRequest& r : std::as_const(rows))
            if ((r.TransactionID == paid.TXANID || (!paid.Reference.isEmpty() && r.TransactionID == paid.Reference)) &&
                !references.contains(r.Reference))
                references << r.Reference;

    SqlBatch batch;
    bool stored = st_Write_Payment(batch);
    if (stored) {
        // The payment's records (its request's, or one kept from a sale that was not stored)
        // give way to one record of this sale, approved with its row: until the sale is stored
        // an emptying keeps it on record as paid, to be taken up by the sale rung again.
        for (const QString& reference : std::as_const(references))
            sfg_ClearInFlight(batch, kS2SInFlightKind, reference);
        const TDocHeaderGroup& h = CurrentDocument().Header;
        TInFlightRequest r;
        r.Kind = kS2SInFlightKind;
        r.Issuer = kS2SCardType;
        r.Reference = scb_NewReference();
        r.TxTp = h.TxTp;
        r.TempDocNo = h.TempDocNo;
        r.TranType = QStringLiteral("PAID");
        r.Amount = sfg_RoundValue(2, paid.Amount);
        r.Status = kInFlightApproved;
        r.TransactionID = paid.TXANID;
        sfg_AddInFlightRecord(batch, r);
        // The approved record is the mark: a landed commit that reported a failure holds the row.
        switch (
            sfg_StoreMarked(batch, sfg_InFlightStatusMark(kS2SInFlightKind, r.Reference, kInFlightApproved), false)) {
        case TStoreOutcome::Stored:
            break;
        case TStoreOutcome::NotStored:
            stored = false;
            break;
        case TStoreOutcome::NotKnown:
            // Kept on record either way: the paid request's, or this sale's approved one.
            stored = false;
            Glob().LastErrorText = kS2SRecordOutcomeUnknown.arg(paid.TXANID.trimmed()) + Glob().LastErrorText;
            break;
        }
    }
    const QString reason = Glob().LastErrorText;
    st_Clear_Payment();
    Glob().LastErrorText = reason;
    return stored;
}

QString sws_ClaimRefusal(const TS2SPayment& payment)
{
    const TDocHeaderGroup& h = CurrentDocument().Header;
    const QString baseDocNo = payment.BASE_DOCNO.trimmed();
    if (!baseDocNo.isEmpty() && baseDocNo != h.DocNo.trimmed() && baseDocNo != h.TempDocNo.trimmed()) {
        // A sale of this till that was never stored keeps its paid payment on record: the
        // sale rung again takes it up.
        bool keptUnstored = false;
        QList<TInFlightRequest> rows;
        if (!payment.TXANID.trimmed().isEmpty() && sfg_ReadInFlight(kS2SInFlightKind, rows))
            for (const TInFlightRequest& r : std::as_const(rows))
                keptUnstored = keptUnstored || (r.Status == kInFlightConfirmed && r.TempDocNo.trimmed() == baseDocNo &&
                                                r.TransactionID == payment.TXANID.trimmed());
        if (!keptUnstored)
            return kS2SSettledElsewhere.arg(payment.TXANID, baseDocNo);
    }

    bool ok = false;
    const qint32 id = payment.TXANID.trimmed().toInt(&ok);
    const QString reference = payment.REFERENCE.trimmed();
    if ((!ok || id == 0) && reference.isEmpty())
        return {};
    // A transaction id that is no number is stored as 0: then only its reference tells.
    QStringList keys;
    QList<QVariant> values{QStringLiteral("WL"), kS2SCardType};
    if (ok && id != 0) {
        keys << QStringLiteral("CCTxanID = ?");
        values << id;
    }
    if (!reference.isEmpty()) {
        keys << QStringLiteral("CCUUID = ?");
        values << reference;
    }
    for (const char* table : {"TempPayments", "DOCPayments"}) {
        SqlStatement s(QStringLiteral("SELECT DocNo FROM ") + QLatin1String(table) +
                       QStringLiteral(" WHERE PayCode = ? AND CardType = ? AND (") + keys.join(QStringLiteral(" OR ")) +
                       QLatin1Char(')'));
        for (const QVariant& v : std::as_const(values))
            s.bind(v);
        TillQuery q(s);
        if (!q.open())
            return q.error();
        if (q.next())
            return kS2SAlreadyRecorded.arg(payment.TXANID, q.str(QStringLiteral("DocNo")));
    }
    return {};
}

bool sws_OpenLinkInFlight(double amount, QString& reference, QString& error)
{
    const TDocHeaderGroup& h = CurrentDocument().Header;
    TInFlightRequest r;
    r.Kind = kS2SInFlightKind;
    r.Issuer = kS2SCardType;
    r.Reference = scb_NewReference();
    r.TxTp = h.TxTp;
    r.TempDocNo = h.TempDocNo;
    r.TranType = QStringLiteral("LINK");
    r.Amount = sfg_RoundValue(2, amount);
    if (!sfg_RecordInFlight(r)) {
        error = kS2SNotSentNoRecord.arg(Glob().LastErrorText);
        return false;
    }
    reference = r.Reference;
    return true;
}

void sws_LinkInFlightTakesReference(const QString& reference, const QString& linkReference)
{
    sfg_MarkInFlightTransaction(kS2SInFlightKind, reference, kInFlightSent, linkReference);
}

void sws_CloseLinkInFlight(const QString& reference, const QString& linkReference, const QString& why)
{
    if (reference.isEmpty())
        return;
    sfg_AppLog(QStringLiteral("Shop2Shop scan to pay ") + why + QStringLiteral(": link reference ") +
               (linkReference.isEmpty() ? QStringLiteral("(none)") : linkReference) + QStringLiteral(", request ") +
               reference);
    sfg_ClearInFlight(kS2SInFlightKind, reference);
}

void sws_KeepPaidInFlight(const QString& reference, const QString& txanid, const QString& reason)
{
    sfg_AppLog(QStringLiteral("Shop2Shop payment ") + txanid + QStringLiteral(" paid, not recorded: ") + reason);
    if (reference.isEmpty())
        return;
    sfg_MarkInFlightTransaction(kS2SInFlightKind, reference, kInFlightConfirmed, txanid);
}

void sws_SettleApproved()
{
    QList<TInFlightRequest> rows;
    if (!sfg_ReadInFlight(kS2SInFlightKind, rows)) {
        sfg_ShowWarning(Glob().LastErrorText);
        return;
    }
    for (const TInFlightRequest& r : std::as_const(rows)) {
        if (r.Status != kInFlightApproved)
            continue;
        const QString amount = QString::number(sfg_RoundValue(2, r.Amount), 'f', 2);
        sfg_AppLog(QStringLiteral("Shop2Shop payment ") + r.TransactionID +
                   QStringLiteral(" of a sale that was not stored: kept on record as paid"));
        if (sfg_MarkInFlightTransaction(kS2SInFlightKind, r.Reference, kInFlightConfirmed, r.TransactionID))
            sfg_ShowWarning(kS2SUnstoredKept.arg(amount, r.TransactionID));
        else
            sfg_ShowWarning(kS2SUnstoredKept.arg(amount, r.TransactionID) + QLatin1Char('\r') + Glob().LastErrorText);
    }
}

void sws_KeepUnknownInFlight(const QString& reference, const QString& why)
{
    sfg_AppLog(QStringLiteral("Shop2Shop scan to pay outcome unknown, request ") + reference + QStringLiteral(": ") +
               why);
    if (reference.isEmpty())
        return;
    sfg_MarkInFlight(kS2SInFlightKind, reference, kInFlightSent, kS2SUnknownInFlight + why);
}

// ---- the worker ----

std::shared_ptr<TS2SWorker> TS2SWorker::start(Work work)
{
    auto worker = std::make_shared<TS2SWorker>();
    ++g_running;
    std::thread([worker, work = std::move(work)] {
        work(*worker);
        worker->m_running = false;
        --g_running;
    }).detach();
    return worker;
}

bool TS2SWorker::main(const std::function<void()>& step)
{
    if (m_stopped)
        return false;
    bool ran = false;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    // The stop comes on the user-interface thread too, so a step never runs after it.
    QMetaObject::invokeMethod(
        app,
        [&] {
            if (m_stopped)
                return;
            step();
            ran = true;
        },
        Qt::BlockingQueuedConnection);
    return ran;
}

void TS2SWorker::finish(std::unique_ptr<TSysBrevantAPI> client)
{
    if (!client)
        return;
    // The client's lines were queued to the user-interface thread before this: they are in
    // once this empty step has run there.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] {}, Qt::BlockingQueuedConnection);
    {
        std::lock_guard hold(m_lock);
        m_lastLog = client->LogMessages();
    }
    client.reset();
}

QStringList TS2SWorker::lastLog() const
{
    std::lock_guard hold(m_lock);
    return m_lastLog;
}

int TS2SWorker::runningCount() { return g_running; }

} // namespace till
