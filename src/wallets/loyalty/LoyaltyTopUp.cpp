/*
 * Takes payment for funds to be put on a loyalty card, sends the load and stores the document for
 * it. LoadFunds drives the sequence: a first call opens a working document and runs the tender,
 * while later calls skip both as long as m_paid is set. m_tempDocNo ties the payment to the load's
 * in-flight record, and that record decides whether a load is sent, merely recorded or held back.
 * UpdateData builds the rows for a fresh and a recovered load alike. Card must be filled by
 * AuthenticateCard beforehand, since the header, the platform request and the slip draw on it.
 */
#include "wallets/loyalty/LoyaltyTopUp.h"

#include "core/Clock.h"
#include "core/Connectivity.h"
#include "core/DataUTIL.h"
#include "core/DebtorReads.h"
#include "core/DocNumbers.h"
#include "core/InFlight.h"
#include "core/Lookups.h"
#include "core/SvrTrig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/SysCreateDocs.h"
#include "documents/SysTempFiles.h"
#include "sales/LoyaltyReauth.h"
#include "wallets/loyalty/LoyaltyPayload.h"
#include "wallets/loyalty/MemberAuthentication.h"
#include "wallets/loyalty/SysInfinity.h"
#include "wallets/wallet/SysPrtCelBuxVoucher.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace till {

namespace {

// The header's tender columns, as the till row holds them.
const char* const kTenders[] = {"Cash",    "Cheques",       "CreditCards",   "Vouchers",      "Transfers",
                                "Wallets", "TenderAmount1", "TenderAmount2", "TenderAmount3", "TenderAmount4"};

double tender(const TDocHeaderGroup& h, int i)
{
    // The order must match kTenders entry by entry, because callers use one index for both the
    // column name and its amount: index 5 is "Wallets" there and h.Wallets here.
    const double values[] = {h.Cash,    h.Cheques,       h.CreditCards,   h.Vouchers,      h.Transfers,
                             h.Wallets, h.TenderAmount1, h.TenderAmount2, h.TenderAmount3, h.TenderAmount4};
    return sfg_RoundValue(2, values[i]);
}

QString money(double amount) { return QString::number(sfg_RoundValue(2, amount), 'f', 2); }

// Surrounding spaces and letter case are ignored, so " success " counts, while an empty status
// does not.
bool isSuccess(const QString& status)
{
    return status.trimmed().compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString slt_MaskCardNo(const QString& text)
{
    // "12345" becomes "****5". Anything shorter gives the asterisks alone, so none of its
    // characters show.
    if (text.size() < 5)
        return QStringLiteral("****");
    return QStringLiteral("****") + text.mid(4);
}

// The lines are turned into a JSON object and one key is read from it. Text that does not parse, a
// missing key and a value that is not a string all give an empty result, on which LoadFunds falls
// back to masking the entered number.
QString slt_SlipCardNo(const QString& slipMessage)
{
    const QString json = sfg_LinesToJson(slipMessage, QStringLiteral("Y"), QStringLiteral("#br"), QStringLiteral(":"));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return QString();
    const QJsonValue v = doc.object().value(QLatin1String("Card number"));
    return v.isString() ? v.toString() : QString();
}

// Silent until LoadFunds has named a log file, so it may be called at any stage.
void TLoyaltyTopUp::log(const QString& text)
{
    if (!sLogFile.isEmpty())
        sfg_WriteLogLine(sLogFile, QStringLiteral("Y"), text);
}

bool TLoyaltyTopUp::LoadCashier(QString& reason)
{
    // g refers to the shared globals, so LastErrorText read below is the text as it stands after
    // the lookup.
    const SysGlobals& g = Glob();
    if (sld_Get_POSTillMaster(g.SessionBranch, g.SessionTillNo, sCashierName))
        return true;
    reason = QStringLiteral("Error loading cashier details.\r") + g.LastErrorText;
    return false;
}

// Asks the platform through sma_AuthenticateCard and fills Card only once each test has passed. A
// refusal and an unreadable record both come back as not authenticated and are reported with the
// answer's own message; a missing reply gets a separate one.
bool TLoyaltyTopUp::AuthenticateCard(const QString& cardNo, QString& reason)
{
    // Emptied before the request, so a failed check cannot leave the previous card's number or
    // partner in place for a top-up.
    Card = TTopUpCard{};
    const TLoyaltyCardAnswer answer = sma_AuthenticateCard(ssl_CardRequest(cardNo));
    // The answer holds its own copy of the values, so the shared platform state can be reset
    // before they are read.
    si_ResetState();
    // A platform that cannot authenticate the card (status "0") loads nothing either.
    if (!answer.authenticated || answer.StatusCode.trimmed() == QLatin1String("0")) {
        reason = answer.ErrorMessage;
        return false;
    }
    if (!answer.replied) {
        reason = kInfinityUnreachable;
        return false;
    }
    const TCardholderValues& v = answer.Values;
    if (v.allowLoadFunds.trimmed().compare(QLatin1String("Yes"), Qt::CaseInsensitive) != 0) {
        reason = kTopUpNoLoadFunds;
        return false;
    }
    Card.CardNo = cardNo.trimmed();
    Card.CardholderName = v.cardholderName;
    Card.AllowLoadFunds = v.allowLoadFunds;
    Card.PartnerNumber = v.partnerNumber;
    Card.POSSlipMessage = v.posSlipMessage;
    return true;
}

// The return value and `found` answer different questions: false means the records could not be
// read, true with `found` false means there is no load for this payment. Callers must keep them
// apart, because only the second permits sending one.
bool TLoyaltyTopUp::loadOnRecord(TInFlightRequest& load, bool& found, QString& reason)
{
    found = false;
    QList<TInFlightRequest> rows;
    if (!sfg_ReadInFlight(kLoyaltyInFlightKind, rows)) {
        reason = Glob().LastErrorText;
        return false;
    }
    // The working document number is the link to the payment. The final number would not do, as
    // each attempt to load draws a new one.
    for (const TInFlightRequest& r : std::as_const(rows))
        if (r.TranType == QLatin1String("LF") && r.TempDocNo == m_tempDocNo) {
            load = r;
            found = true;
            break;
        }
    return true;
}

TLoyaltyTopUp::LoadState TLoyaltyTopUp::loadState()
{
    if (!m_paid)
        return LoadState::NotPaid;
    TInFlightRequest load;
    bool found = false;
    QString reason;
    // Records that cannot be read: nothing may be sent, as for a load not known.
    if (!loadOnRecord(load, found, reason))
        return LoadState::Unknown;
    if (!found)
        return LoadState::Pending;
    // Any status other than confirmed counts as unknown, so a load still open is not mistaken for
    // one that may be sent.
    return load.Status == kInFlightConfirmed ? LoadState::LoadedNotRecorded : LoadState::Unknown;
}

// Three stages: take the payment unless m_paid is already set, settle what an earlier load left on
// record, and only then send a new one. On a retry amountValue is ignored and the stored Amount is
// used, since that is what the customer paid.
TLoyaltyTopUp::Outcome TLoyaltyTopUp::LoadFunds(double amountValue, QString& reason)
{
    reason.clear();
    statusText.clear();
    if (!m_paid) {
        // Rounding comes before the test, so 0.004 becomes 0.00 and is rejected. The negated
        // comparison also rejects a value that is not a number.
        const double amount = sfg_RoundValue(2, amountValue);
        if (!(amount > 0)) {
            statusText = kTopUpAmountZero;
            return Outcome::Invalid;
        }
        sInfinityCardNo = slt_SlipCardNo(Card.POSSlipMessage);
        if (sInfinityCardNo.isEmpty())
            sInfinityCardNo = slt_MaskCardNo(Card.CardNo);
        const QDateTime now = Clock::now();
        // The name ends in the date and the second of the day: 09:30:15 gives 9 * 3600 + 30 * 60 +
        // 15 = 34215. Retries of a paid document go on writing to the same file.
        sLogFile = Glob().SqlPath + QStringLiteral("InfinityDeposit-") + now.toString(QStringLiteral("yyyyMMdd")) +
                   QString::number(now.time().msecsSinceStartOfDay() / 1000) + QStringLiteral(".log");
        sfg_WriteLogLine(sLogFile, QStringLiteral("N"), QStringLiteral("[Process Deposit] : BEGIN LOG"));
        if (!InitializeTransaction(amount, reason))
            return Outcome::Failed;
        // An unset callback is treated like a tender left unpaid. m_paid is still false here, so
        // the next call starts over with a new working document.
        if (!captureTender || !captureTender()) {
            log(QStringLiteral("[Process Deposit] : Tender not completed"));
            return Outcome::Stopped;
        }
        // From here on the money is taken. Every failure below leaves m_paid set, which is what
        // keeps the next call from asking for a second payment.
        m_paid = true;
        Amount = amount;
        log(QStringLiteral("[Process Deposit] : Paid ") + money(amount) + QStringLiteral(", card ") + sInfinityCardNo);
    } else {
        log(QStringLiteral("[Process Deposit] : Retry of the paid document ") + m_tempDocNo);
    }

    // A load already made is recorded without loading again; one whose outcome is not known is
    // never sent again.
    TInFlightRequest load;
    bool found = false;
    // This check has to come before anything is sent. If the records cannot be read, the call
    // stops, because an earlier load might be among them.
    if (!loadOnRecord(load, found, reason))
        return Outcome::Failed;
    if (found && load.Status != kInFlightConfirmed) {
        log(QStringLiteral("[Process Deposit] : Load of unknown outcome, not sent again"));
        reason = kTopUpOutcomeUnknown.arg(money(load.Amount), m_tempDocNo);
        return Outcome::Failed;
    }
    if (found) {
        // The recorded load's TransactionID serves as the document number, so the document is
        // stored under the number the load was made with. The platform state is refilled first
        // because the slip takes its till, operator and sales rep from it.
        if (!FillLoyaltyState(load.TransactionID, reason) ||
            !recordConfirmed(load.Reference, load.TransactionID, reason)) {
            reason = kTopUpLoadedNotRecorded.arg(reason);
            return Outcome::Failed;
        }
        finish(load.TransactionID);
        return Outcome::Done;
    }

    // Tested only when a load must be sent; recording a confirmed one above does not depend on it.
    if (!sfg_IsInternetConnected()) {
        reason = kTopUpNoInternet;
        return Outcome::Failed;
    }
    // Each load carries a number of its own: a refused one is sent again under a new one.
    QString docNo;
    if (!DrawNumber(docNo, reason) || !FillLoyaltyState(docNo, reason))
        return Outcome::Failed;
    if (!processPayload) {
        reason = QStringLiteral("The Zuridude payload screen is not available in this build.");
        return Outcome::Failed;
    }
    log(QStringLiteral("[Process Deposit] : Load Funds, document ") + docNo);
    // The callback adds the document's rows to the batch that the payload screen commits with the
    // confirmation. It can return only true or false, so the reason for a failure travels in
    // LastErrorText.
    const PayloadAnswer answer = processPayload(
        [this, docNo](SqlBatch& batch) {
            QString why;
            if (UpdateData(docNo, batch, why))
                return true;
            Glob().LastErrorText = why;
            return false;
        },
        docNo);
    sStatusCode = answer.StatusCode;
    if (!isSuccess(sStatusCode)) {
        log(QStringLiteral("[Process Deposit] : Not loaded, status ") + sStatusCode);
        reason = kTopUpNotSuccess;
        return Outcome::Failed;
    }
    // The card is loaded but its rows were not committed. m_paid stays set, so the next call looks
    // for the confirmed load on record and stores it without sending another.
    if (!answer.OutcomeWritten) {
        log(QStringLiteral("[UpdateData] : Loaded, not recorded"));
        reason = kTopUpLoadedNotRecorded.arg(answer.ErrorMsg);
        return Outcome::Failed;
    }
    finish(docNo);
    return Outcome::Done;
}

// Opens the working document that the tender will pay: clears the old rows, draws a temporary
// number, fills the header and writes it. UpdateData later reads this stored header back, so a
// failed write ends the top-up before any money is taken.
bool TLoyaltyTopUp::InitializeTransaction(double amount, QString& reason)
{
    SysGlobals& g = Glob();
    // The debtor is checked before anything is written.
    if (!su_CheckDefaultAccount(g.DefaultCashAccount, reason))
        return false;
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    st_Clear_Header();
    st_Clear_Payment();
    QString temp;
    // A number of "0" is treated as a failure, just like a false return. This temporary number
    // stays the key of the payment through all its retries.
    if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), temp) ||
        temp.trimmed() == QLatin1String("0")) {
        reason = QStringLiteral("Failed to generate temporary document number.");
        return false;
    }
    m_tempDocNo = temp.trimmed();
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.TxTp = kTopUpTxTp;
    QString description;
    if (!sld_GetTxTpDesc(kTopUpTxTp, description)) {
        reason = g.LastErrorText;
        return false;
    }
    h.TxTpDesc = description;
    QString name;
    // The name is optional: with no account set or no name found the header goes on without one.
    if (!g.DefaultCashAccount.trimmed().isEmpty() && sld_GetAccountName(g.DefaultCashAccount, name))
        h.Name = name;
    h.DocNo = m_tempDocNo;
    h.TempDocNo = m_tempDocNo;
    h.ModCode = QStringLiteral("POS");
    h.Account = g.DefaultCashAccount;
    h.Reference = QStringLiteral("Zuridude Load Funds");
    h.Details = QStringLiteral("Wallet Deposits");
    h.VATIndicator = QStringLiteral("I");
    h.TillNo = g.SessionTillNo;
    h.CashUpnumber = g.SessionCashupNo;
    h.TranDate = sfg_DateString();
    h.TranTime = sfg_TimeString().left(8);
    h.SalesRep = g.SessionSalesRepCode;
    h.PaymentDate = h.TranDate;
    h.OnlineAccount = QStringLiteral("N");
    h.DrCr = QStringLiteral("C");
    h.UField1 = kZuridudeIssuer;
    h.UField4 = Card.CardNo + kRewardsTag;
    h.AP = g.SessionPeriod;
    h.TotalExcl = h.TotalIncl = amount;
    h.WH = sfg_GetTillParam(QStringLiteral("BRANCH"), 1);
    if (!st_Write_Header()) {
        reason = QStringLiteral("Error Writing to TempHeader\r") + g.LastErrorText;
        return false;
    }
    // Set only after the header is stored, so a failure above does not mark a document as open.
    // finish and HandBack clear it again.
    g.OpenDocumentTxTp = kTopUpTxTp;
    return true;
}

// su_Generate_DocNo leaves its number in DocBufStr[0], where blank or "0" means none was drawn. A
// false from the duplicate check means that the check itself failed; whether the number is taken
// is told by isFree, and a taken one is replaced by a number from sld_GenerateNumber.
bool TLoyaltyTopUp::DrawNumber(QString& docNo, QString& reason)
{
    SysGlobals& g = Glob();
    if (!su_Generate_DocNo(kTopUpTxTp) || g.DocBufStr[0].trimmed().isEmpty() ||
        g.DocBufStr[0].trimmed() == QLatin1String("0")) {
        reason = QStringLiteral("Error: Unable To Generate Document Number for Modcode: POS, TxTp: POSWLD");
        return false;
    }
    docNo = g.DocBufStr[0].trimmed();
    bool isFree = false;
    if (!su_Check_DuplicateDocNo(kTopUpTxTp, docNo, isFree)) {
        reason = g.LastErrorText;
        return false;
    }
    if (isFree)
        return true;
    if (!sld_GenerateNumber(QStringLiteral("POS"), kTopUpTxTp, docNo)) {
        reason = g.LastErrorText;
        return false;
    }
    docNo = docNo.trimmed();
    return true;
}

// Rebuilds the shared platform state from nothing for each attempt, as AuthenticateCard and
// earlier attempts may have reset or changed it. Amount must already hold the paid sum. Fails only
// when the sales rep's name cannot be fetched.
bool TLoyaltyTopUp::FillLoyaltyState(const QString& docNo, QString& reason)
{
    const SysGlobals& g = Glob();
    const TDocLoyaltyGroup& loyalty = CurrentDocument().Loyalty;
    si_ResetState();
    TInfinityState& s = InfinityState();
    s.CO = g.SessionCO;
    s.Branch = g.SessionBranch;
    s.TxTp = kTopUpTxTp;
    s.BaseURL = loyalty.LoyaltySys211;
    s.XUsername = loyalty.LoyaltySys212;
    s.XPassword = loyalty.LoyaltySys213;
    s.XPlatformType = loyalty.LoyaltySys214;
    s.PartnerNumber = Card.PartnerNumber;
    s.DeviceId = g.SessionTillNo;
    s.OperatorName = sCashierName.trimmed().isEmpty() ? QStringLiteral("N/A") : sCashierName;
    s.DocNo = docNo;
    s.CardNo = Card.CardNo;
    s.LoadAmount = Amount;
    // The header's rep takes precedence; the session's rep fills in when the header has none.
    const QString rep = CurrentDocument().Header.SalesRep.trimmed();
    s.SalesRep = rep.isEmpty() ? g.SessionSalesRepCode : rep;
    if (!su_GetSalesRepName(s.SalesRep, s.SalesRepName)) {
        reason = g.LastErrorText;
        return false;
    }
    return true;
}

// Only appends statements to `batch`; nothing is stored until the caller commits it. A false
// return leaves the batch partly filled, so it must not be committed then.
bool TLoyaltyTopUp::UpdateData(const QString& docNo, SqlBatch& batch, QString& reason)
{
    SysGlobals& g = Glob();
    TDocHeaderGroup& h = CurrentDocument().Header;
    log(QStringLiteral("[UpdateData] : Write Local Data: START"));
    TWorkingRows rows;
    const TWorkingKey working = st_WorkingKey();
    if (!scd_ReadHeader(working, rows) || !scd_ReadPayments(working, rows)) {
        reason = QStringLiteral("Failed during local document creation process.\r") + g.LastErrorText;
        return false;
    }
    // The rows were read under the working key and take the final number here, before any
    // statement is built from them.
    rows.setDocNo(docNo);
    // Vouchers tendered are spent by this document, once.
    scd_UpdateVouchersPaid(rows, batch);

    // Each tender is rounded before it is added, so Tendered equals the sum of the stored columns:
    // 50.00 in cash and 25.50 by card give 75.50.
    double tendered = 0;
    for (int i = 0; i < int(std::size(kTenders)); ++i) {
        rows.Header.setValue(QString::fromLatin1(kTenders[i]), tender(h, i));
        tendered += tender(h, i);
    }
    rows.Header.setValue(QStringLiteral("Tendered"), sfg_RoundValue(2, tendered));
    for (TWorkingRow& p : rows.Payments) {
        p.setValue(QStringLiteral("Status"), QStringLiteral("P"));
        p.setValue(QStringLiteral("VoucherType"), QStringLiteral("K"));
        p.setValue(QStringLiteral("IDNo"), Card.CardNo);
        // A card number the tender wrote (a bank card's masked number) stays.
        if (p.value(QStringLiteral("CardNo")).toString().trimmed().isEmpty())
            p.setValue(QStringLiteral("CardNo"), Card.CardNo);
    }
    if (!scd_CreateHeaderSQL(rows.Header, batch)) {
        reason = QStringLiteral("Failed during local document creation process.\r") + g.LastErrorText;
        return false;
    }
    for (const TWorkingRow& p : std::as_const(rows.Payments))
        if (!scd_CreatePaymentsSQL(p, batch)) {
            reason = QStringLiteral("Failed during local document creation process.\r") + g.LastErrorText;
            return false;
        }

    QString set;
    // Builds "Cash = Cash + ?, Cheques = Cheques + ?, " and so on. Adding within the statement
    // keeps the totals the row already holds. The values below must be bound in the same order,
    // the tenders first and the key columns last.
    for (const char* column : kTenders)
        set += QStringLiteral("%1 = %1 + ?, ").arg(QLatin1String(column));
    SqlStatement totals(
        QStringLiteral("UPDATE POSTillMaster SET ") + set +
        QStringLiteral("LastTxTp = ?, LastDocNo = ?, DTODate = ?, DTOTime = ?, DTOUser = ?, DTOMacID = ? "
                       "WHERE CO = ? AND Branch = ? AND TillNo = ?"));
    for (int i = 0; i < int(std::size(kTenders)); ++i)
        totals.bind(tender(h, i));
    totals.bind(kTopUpTxTp).bind(docNo);
    totals.bind(sfg_DateString()).bind(sfg_TimeString()).bind(g.SessionUserCode).bind(g.MachineName);
    totals.bind(g.SessionCO).bind(g.SessionBranch).bind(h.TillNo);
    // Totals that move nowhere would hide the money taken.
    totals.requireRows(1, QStringLiteral("Failed to update POS Till Master record."));
    batch.add(totals);

    // The request for the branch server under the final number, with its date and cash-up.
    const QString workingNo = h.DocNo;
    h.DocNo = docNo;
    const bool trigger = scd_WriteSvrTrig(kTopUpTxTp, batch);
    // Restored before the result is looked at, so a failed trigger also leaves the working number
    // in the header for a retry.
    h.DocNo = workingNo;
    if (!trigger) {
        log(QStringLiteral("[ProcessDeposit] : Failed to Create Trigger Record"));
        reason = QStringLiteral("Error Generating Trigger\r") + TriggerRequest().ErrorMessage;
        return false;
    }
    sfg_ClearApprovedInFlight(batch, m_tempDocNo);
    // Emptied through the batch, so the working rows go only if the document is stored; otherwise
    // they remain for the next attempt to read.
    st_Clear_TempTables(batch, QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    return true;
}

// Clearing the in-flight record shares the batch with the document's rows. If the commit fails the
// record is still there, and the next LoadFunds finds the confirmed load again.
bool TLoyaltyTopUp::recordConfirmed(const QString& reference, const QString& docNo, QString& reason)
{
    SqlBatch batch;
    if (!UpdateData(docNo, batch, reason))
        return false;
    sfg_ClearInFlight(batch, kLoyaltyInFlightKind, reference);
    if (tData().til_ExecSQL(batch, false))
        return true;
    reason = Glob().LastErrorText;
    return false;
}

// Runs only after the document is committed. Clearing m_paid lets the next LoadFunds start a new
// payment, and the slip prints before the header and payments are cleared.
void TLoyaltyTopUp::finish(const QString& docNo)
{
    log(QStringLiteral("[UpdateData] : Write Local Data: END"));
    m_paid = false;
    DocNo = docNo;
    CurrentDocument().Header.DocNo = docNo;
    Glob().OpenDocumentTxTp.clear();
    PrintSlip(docNo);
    st_Clear_Header();
    st_Clear_Payment();
    log(QStringLiteral("[ProcessDeposit] : END LOG"));
}

void TLoyaltyTopUp::PrintSlip(const QString& docNo)
{
    const TInfinityState& s = InfinityState();
    TTopUpSlip slip;
    slip.DocNo = docNo;
    slip.PartnerNo = Card.PartnerNumber;
    slip.TillNo = s.DeviceId;
    slip.OperatorName = s.OperatorName;
    slip.SalesRep = s.SalesRep;
    slip.SalesRepName = s.SalesRepName;
    slip.CardNo = sInfinityCardNo;
    slip.CardholderName = Card.CardholderName;
    slip.Amount = Amount;
    // A printing failure brings up a warning and nothing more, as the top-up is already stored.
    QString error;
    if (!spcb_PrintTopUpSlip(slip, error))
        sfg_ShowWarning(kTopUpSlipNotPrinted + error);
}

// The caller decides when this applies, as neither m_paid nor loadState is consulted here. m_paid
// is cleared only after the working rows are gone, so a failed commit leaves the payment open.
bool TLoyaltyTopUp::HandBack(QString& reason)
{
    const TDocHeaderGroup& h = CurrentDocument().Header;
    // Collected first, because clearing the header below wipes the amounts. Zero tenders are
    // skipped, which leaves entries such as "Cash 50.00".
    QStringList tenders;
    for (int i = 0; i < int(std::size(kTenders)); ++i)
        if (tender(h, i) != 0)
            tenders << QString::fromLatin1(kTenders[i]) + QLatin1Char(' ') + money(tender(h, i));
    // Card payments approved for it are settled as for any document emptied unstored.
    sfg_SettleInFlight();
    SqlBatch batch;
    st_Clear_TempTables(batch, QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    if (!tData().til_ExecSQL(batch, false)) {
        reason = Glob().LastErrorText;
        return false;
    }
    sfg_AppLog(QStringLiteral("%1: top-up of %2 on card %3 not loaded, payment handed back (working document %4): %5")
                   .arg(kTopUpUnit, money(Amount), sInfinityCardNo, m_tempDocNo, tenders.join(QStringLiteral(", "))));
    log(QStringLiteral("[Process Deposit] : Payment handed back: ") + tenders.join(QStringLiteral(", ")));
    log(QStringLiteral("[ProcessDeposit] : END LOG"));
    m_paid = false;
    Glob().OpenDocumentTxTp.clear();
    st_Clear_Header();
    st_Clear_Payment();
    return true;
}

} // namespace till
