/*
 * Turns the service's transaction list into rows of text for a grid, works out what is shown for a
 * stored cell, and carries out the reversal of one listed transaction. sch_ViewPayments fetches
 * the raw list that sch_ReadTransactionList turns into rows; the cells keep the service's own
 * codes, and the display helpers translate them. A reversal needs Authorise first, since it fills
 * Supervisor, which Reverse checks and the audit row names. Reverse sends the request, then a
 * confirmation or a release, and writes the audit row last, so an audit failure is told in
 * AuditError and leaves the outcome unchanged.
 */
#include "wallets/wallet/CelbuxHistory.h"

#include "core/DataUTIL.h"
#include "core/SysAudit.h"
#include "core/SysDebugLogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "stock/NumberText.h"
#include "tender/card/CardJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace till {

using cardjson::getString;

namespace {

bool sameText(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// A whole 32-bit number, given as a number or as a text holding one; else 0.
qint32 getInteger32(const QJsonObject& o, const char* name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isString()) {
        bool ok = false;
        // toInt refuses decimals and overflow: "1500" gives 1500, "15.00" gives 0.
        const qint32 n = v.toString().trimmed().toInt(&ok);
        return ok ? n : 0;
    }
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    // The range is tested before the cast, because converting a double that qint32 cannot hold is
    // undefined. 12.5 and 3000000000 both give 0, the same as a missing member.
    if (d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0)
        return 0;
    return qint32(d);
}

// Folds a message of several \r-separated lines into one line for the audit row's description.
QString oneLine(const QString& text) { return QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')).simplified(); }

} // namespace

// The order must match TCelbuxHistoryColumn, one header for each value before hcColumnCount: a
// column added to one has to be added to the other at the same place.
const QStringList& sch_HistoryHeaders()
{
    static const QStringList headers =
        QStringLiteral(
            "DateTime|Type|Amount|From|From Type|Recipient|Status|Recipient Type|Transaction #ID|Comms|Reverse #ID|"
            "Confirm #ID|Reference|Meta data|Transaction Object")
            .split(QLatin1Char('|'));
    return headers;
}

const QStringList& sch_HistoryTypes()
{
    // Adjacent literals join without a separator, so "EFT " and "Reverse" make one choice; only
    // the bar divides them.
    static const QStringList types = QStringLiteral("All|Buy|Cash Out|Change|Commision|Deposit|EFT|EFT "
                                                    "Reverse|Pay|Purchase|Receive|Reset|Reverse|Transfer|Voucher|"
                                                    "Voucher Merchant|Withdraw")
                                         .split(QLatin1Char('|'));
    return types;
}

bool sch_ReadTransactionList(const QJsonArray& list, QList<TCelbuxHistoryRow>& rows, QString& error)
{
    rows.clear();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list.at(i).isObject()) {
            // Positions are told from one: a bad element at index 2 of 5 reads "transaction 3 of 5
            // ... after the 2 before it".
            error = QStringLiteral("Celbux transaction %1 of %2 is not a JSON object: the list stops after the %3 "
                                   "before it.")
                        .arg(i + 1)
                        .arg(list.size())
                        .arg(i);
            return false;
        }
        const QJsonObject o = list.at(i).toObject();
        TCelbuxHistoryRow row;
        // Cents to currency units: 1550 becomes 15.5, and its cell "15.50".
        row.Amount = getInteger32(o, "Amount") / 100.0;
        row.cells.resize(hcColumnCount);
        // The blank is added even when both members are missing; such a cell matches no date in
        // FormatTransactionDate, which then returns empty text.
        row.cells[hcDateTime] = getString(o, "Date") + QLatin1Char(' ') + getString(o, "Time");
        row.cells[hcType] = getString(o, "Type");
        row.cells[hcAmount] = QString::number(row.Amount, 'f', 2);
        row.cells[hcFrom] = getString(o, "From");
        row.cells[hcFromType] = getString(o, "FromType");
        row.cells[hcRecipient] = getString(o, "Recipient");
        row.cells[hcState] = getString(o, "State");
        row.cells[hcRecipientType] = getString(o, "RecipientType");
        row.cells[hcTID] = getString(o, "TID");
        row.cells[hcComms] = QString::number(getInteger32(o, "Comms"));
        row.cells[hcReverseID] = getString(o, "ReverseID");
        row.cells[hcConfirmID] = getString(o, "ConfirmID");
        row.cells[hcReference] = getString(o, "Reference");
        row.cells[hcMetadata] = getString(o, "Metadata");
        // The whole element is kept, so members that have no column of their own are not lost.
        row.cells[hcObject] = sfg_NormalizeJson(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
        rows << row;
    }
    return true;
}

bool sch_ViewPayments(const TCelbuxSettings& s, const QDate& from, const QDate& to, const QString& type,
                      QJsonArray& list, QString& error)
{
    TSysCelbuxAPI c;
    s.fill(c);
    // The list travels without the cashier's name.
    c.Metadata.clear();
    // The range covers whole days: 4 March 2026 to the same day is sent as "2026/03/04 00:00" to
    // "2026/03/04 23:59". Both dates must be valid, as an invalid QDate formats as empty text and
    // would leave the time alone.
    c.DateFrom = from.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" 00:00");
    c.DateTo = to.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" 23:59");
    c.Limit = kHistoryLimit;
    c.TransactionType = type;
    if (!c.cbViewPayments()) {
        error = c.LastErrorMessage();
        return false;
    }
    // Assigned on success only, so after a failed search the caller still holds its earlier list.
    list = c.TransactionList;
    return true;
}

QString FormatTransactionDate(const QString& text)
{
    // Anchored at both ends, so trailing text is refused. Months, days and hours may have one
    // digit, and a fraction of a second is accepted but not shown.
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*(\d{4})/(\d{1,2})/(\d{1,2})\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.\d{1,3})?)?\s*$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    // The pattern checks digits only; 2026/02/30 or 25:00 gets through it and is stopped here.
    if (!date.isValid() || !time.isValid())
        return {};
    // The month name is English whatever the till's locale: "2026/3/4 9:5" becomes "09:05 March 04
    // 2026".
    static const QLocale english(QLocale::English);
    return QString::asprintf("%2.2d:%2.2d ", time.hour(), time.minute()) +
           english.monthName(date.month(), QLocale::LongFormat) +
           QString::asprintf(" %2.2d %4d", date.day(), date.year());
}

QString sch_ShownPartyType(const QString& stored)
{
    if (sameText(stored, "S"))
        return QStringLiteral("Subscriber");
    if (sameText(stored, "M"))
        return QStringLiteral("Merchant");
    // An unknown code is shown as stored rather than hidden.
    return stored;
}

QString sch_ShownAmount(const QString& stored, const QString& symbol)
{
    bool ok = false;
    // Read in the C locale because the cells are written with a decimal point, whatever the till's
    // locale. Text that is no number is shown unchanged, without the symbol.
    const double amount = QLocale::c().toDouble(stored.trimmed(), &ok);
    return ok ? symbol + QLatin1Char(' ') + ssp_GroupedNumber(amount, 2) : stored;
}

// Types are compared whole: "Voucher Merchant" can be reversed, "Voucher" cannot, and "EFT In"
// qualifies where plain "EFT" does not. The state is looked at first, so a "Deposit" marked
// "REVERSED" is refused.
bool sch_CanReverse(const QString& type, const QString& state)
{
    static const char* const reversible[] = {"Buy",      "Deposit", "Transfer", "Voucher Merchant",
                                             "Withdraw", "EFT In",  "EFT Out",  "Reverse Closure"};
    if (sameText(state, "Reversed"))
        return false;
    for (const char* t : reversible)
        if (sameText(type, t))
            return true;
    return false;
}

bool TCelbuxReversal::Authorise(const TCelbuxListed& listed)
{
    SysGlobals& g = Glob();
    // Both are emptied before asking, so a name left by an earlier request cannot pass for this
    // authorisation.
    Supervisor.clear();
    g.DocBufStr[0].clear();
    const QString message = QStringLiteral("Celbux reversal of %1 %2 %3 (transaction %4)")
                                .arg(listed.Type, listed.CCYCode, QString::number(listed.Amount, 'f', 2), listed.TID);
    // Forced log-in: the cashier's own rights never stand in for the supervisor's.
    if (!sfg_AskSupervisor(kReversalAccessModule, kReversalAccessNo, QStringLiteral("Y"), message))
        return false;
    Supervisor = g.DocBufStr[0].trimmed();
    // An approval that left no name does not count, as the audit row would have nobody to hold to
    // account.
    return !Supervisor.isEmpty();
}

TCelbuxReversal::Outcome TCelbuxReversal::Reverse(const TCelbuxListed& listed)
{
    if (Supervisor.isEmpty())
        return Outcome::NotAuthorised;
    sdl_AddLine(QStringLiteral("ProcessPayment: Function started"));
    // The reversal gets a reference of its own; the listed transaction's goes along as
    // OldReference to tie the two together.
    Reference = scb_NewReference();
    TSysCelbuxAPI c;
    m_settings.fill(c);
    c.Currency = listed.CCYCode;
    c.TransactionID = listed.TID;
    c.Amount = scb_Cents(listed.Amount);
    c.OldReference = listed.Reference;
    c.Reference = Reference;

    Outcome outcome = Outcome::Reversed;
    if (!c.cbReverse()) {
        ErrorText = c.LastErrorMessage();
        sdl_AddLine(QStringLiteral("ProcessReversal: Reversal failed - Error: ") + ErrorText);
        // Read before cbConfirm below, so that it tells of the reversal and not of the release.
        const bool answered = c.LastReplied();
        // The release of the refused request; its answer changes nothing.
        c.Reference = scb_NewReference();
        // The release points back at the refused request through OldReference and carries a new
        // reference itself.
        c.OldReference = Reference;
        c.cbConfirm(0);
        audit(listed, Outcome::Refused, answered);
        sdl_AddLine(QStringLiteral("ProcessReversal: API object freed"));
        return Outcome::Refused;
    }
    // The results are copied before the confirmation reuses the same client. An empty reference
    // from the service leaves the one that was sent.
    TransactionId = c.TransactionID;
    if (!c.Reference.isEmpty())
        Reference = c.Reference;
    Response = c.LastResponse();
    c.TransactionID = TransactionId;
    c.Reference = scb_NewReference();
    c.OldReference.clear();
    if (c.cbConfirm(-1)) {
        sdl_AddLine(QStringLiteral("ProcessReversal: Reversal processed successfully"));
    } else {
        ErrorText = c.LastErrorMessage();
        sdl_AddLine(QStringLiteral("ProcessReversal: Reversal confirmation failed - Error: ") + ErrorText);
        // The service has already accepted the reversal, so this is kept apart from Refused: the
        // transaction may not be treated as untouched.
        outcome = Outcome::NotConfirmed;
    }
    audit(listed, outcome, true);
    sdl_AddLine(QStringLiteral("ProcessReversal: API object freed"));
    return outcome;
}

// Writes one row for each reversal attempt. NotAuthorised does not get here, because Reverse
// returns before sending, so the default branch stands for Refused alone; `answered` splits it
// into a refusal and silence.
void TCelbuxReversal::audit(const TCelbuxListed& listed, Outcome outcome, bool answered)
{
    const SysGlobals& g = Glob();
    TSysAuditWriter w;
    w.Branch = g.SessionBranch;
    w.FormCode = kReversalTxTp;
    // The cashier is the row's user; the authorising supervisor stands in its account.
    w.Account = Supervisor;
    w.StockCode = listed.TID;
    w.LinkCode = Reference;
    w.FieldName = QStringLiteral("Celbux reversal");
    w.FieldDesc = listed.Type;
    w.OldText = listed.State;
    w.OldValue = listed.Amount;
    switch (outcome) {
    case Outcome::Reversed:
        w.NewText = QStringLiteral("REVERSED");
        w.Description1 = QStringLiteral("Reversed at Celbux, reversal transaction ") + TransactionId;
        w.NewValue = listed.Amount;
        break;
    case Outcome::NotConfirmed:
        w.NewText = QStringLiteral("NOT CONFIRMED");
        // Both values go in with one arg call, so a "%1" inside the service's error text is not
        // taken for a marker.
        w.Description1 = QStringLiteral("Reversal accepted by Celbux (transaction %1), its confirmation failed: %2")
                             .arg(TransactionId, oneLine(ErrorText));
        w.NewValue = listed.Amount;
        break;
    default:
        w.NewText = answered ? QStringLiteral("REFUSED") : QStringLiteral("NO ANSWER");
        w.Description1 =
            (answered ? QStringLiteral("Refused by Celbux: ") : QStringLiteral("No answer from Celbux: ")) +
            oneLine(ErrorText);
        break;
    }
    // The audit row has a batch of its own, after the service's answer: its failure cannot undo
    // the reversal and is only reported.
    SqlBatch batch;
    if (!w.WriteAudit(batch)) {
        AuditError = w.ReturnMsg;
        return;
    }
    if (!tData().til_ExecSQL(batch, false))
        AuditError = Glob().LastErrorText;
}

} // namespace till
