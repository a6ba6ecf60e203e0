#pragma once
#include "tender/TenderDispatch.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace till {

class TSysTJunctionPOSAPI;
struct TInFlightRequest;

// The card clients whose replies fill a card payment row, in the order of the mapping's columns.
enum class TCardIssuer { TJ, NEDBANK, FNB, EFTCORP, S2S };

// Fills the current payment as an approved "CR" row of line 1 from one issuer's reply
// properties (by the names the mapping reads them under), the settlement currency and the
// redacted reply; each assignment is logged through `log` when one is given.
void tender_AssignCardPayment(TCardIssuer issuer, const QHash<QString, QString>& reply, const QString& ccyCode,
                              double ccyRate, const QString& ccyRateDate, const QString& response,
                              const std::function<void(const QString&)>& log);

// The screens the card payment driver opens; the driver screen supplies them.
struct TCardDriverScreens {
    // The offline capture: amount and proposed cash back in, its answer out.
    std::function<TCardPaymentAnswer(double xCreditCards, double xCashback)> offlineCapture;
    // The settlement-currency picker: the code in and out; answers its xReturn.
    std::function<QString(QString& xCCYCode)> pickCurrency;
};

// "POS CARD PAYMENT SOLUTIONS" without widgets: the set-up on show, PAY NOW through the
// client of the till's card issuer, OFFLINE, Esc and the close. TfrmWQM004T draws its state.
class TCardPaymentDriver {
public:
    TCardPaymentDriver();
    ~TCardPaymentDriver();

    // Handed in by the caller, answered on close.
    QString xTxTp;
    double xAmount = 0;
    double xCashback = 0;
    QString xCCYCode;
    QString xOriginalMerchantTrace;
    QString xReturn;

    // What the screen shows.
    QString amountText = QStringLiteral("0.00");
    QString currencyText;
    QString transactionLine = QStringLiteral("(TransactionID0000)");
    QString messageLine = QStringLiteral("Click \"PAY NOW\" to proceed");
    QString messageColour; // "", "blue", "green", "red"
    QString descriptionLine = QStringLiteral("Authorize Payment Amount");
    bool cashbackAllowed = false;
    bool payNowEnabled = true;
    bool offlineEnabled = true;
    bool cashbackReadOnly = true;
    bool closeNow = false; // the screen is to close
    bool accepted = false; // modal result OK
    // Called whenever the state above changed while a payment runs.
    std::function<void()> onChange;
    // The status bar's message panel.
    std::function<void(const QString& kind, const QString& text)> status;
    std::function<void()> clearStatus;
    TCardDriverScreens screens;
    // The wait between two reversal attempts (tests shorten it).
    int reversalGapMs = 2000;

    // Set-up on show; false when the screen must close at once without an answer.
    bool FormShow();
    // PAY NOW with the cash-back field's value. Inert while a payment runs or after one ran.
    void PayNow(double cashbackField);
    // OFFLINE: the offline capture, when the user has the right.
    void Offline();
    // Esc: "CANCEL" while ready; inert while a payment runs.
    void Exit();
    bool CanClose() const { return sCanClose; }
    bool Busy() const { return !sCanClose; }

    // Reverses the till's approved card payments still on record, whatever document they were
    // taken for: their document is being emptied without being stored.
    void SettleApproved();

    // Internal state the tests look at.
    QString TransactionUUID() const { return sTransactionUUID; }
    int ResponseTimeOut() const { return sReponseTimeOut; }
    double CCYRate() const { return sCCYRate; }
    QString LastLogFile() const { return m_lastLogFile; }

private:
    bool ProcessTJReq(double cashback);
    bool ProcessNedbankReq(double cashback);
    bool ProcessFNBTransactReq(double cashback);
    bool ProcessESocketPOSReq(double cashback);
    bool ProcessS2SCardPaymentReq(double cashback);
    bool RecordInFlight(const QString& issuer, const QString& reference, const QString& txTp, const QString& tran,
                        double cashback);
    bool ReverseTJ(TSysTJunctionPOSAPI& api, const QString& logPrefix);
    // An approved payment whose request is on record under `reference`, the same for every
    // issuer: its payment row (none for an account payment's reversal) and its record, in one
    // commit, answered from the record's own mark. True when stored. Not stored, `reverse`
    // takes the payment back and settles the record (true when confirmed); an issuer without
    // one (`reverse` empty) leaves the record for support with `unreversed(reason)`, the text
    // the cashier is told. Not known, nothing is reversed or written again: the record stays,
    // and the next card screen settles it from what is stored.
    struct TUnreversed {
        QString told; // LastErrorText
        QString kept; // the record's message
    };
    bool RecordApprovedPayment(const QString& reference, bool writesRow, const std::function<bool()>& reverse,
                               const std::function<TUnreversed(const QString& reason)>& unreversed,
                               const std::function<void(const QString&)>& log);
    // Requests whose outcome was never recorded and approvals of other documents; with
    // `approvedOnly`, every approval and nothing else.
    void ReverseLeftBehind(bool approvedOnly = false);
    QString SaveLog(const QString& prefix, const QStringList& lines, const QString& logIntro,
                    std::function<void(const QString&)> log);
    void changed();
    void wait(int msecs);

    QString sTransactionUUID;
    bool sCanClose = true;
    int sReponseTimeOut = 90;
    double sCCYRate = 1;
    QString sCCYName, sCCYSymbol, sCCYRateDate;
    int sCCYNumCode = 0;
    bool m_ran = false;
    QString m_lastLogFile;
};

// Puts the driver's reversal of approved card payments behind sfg_SettleInFlight, so emptying
// a document's working tables never leaves its card charged.
void tender_InstallCardSettlement();

// How the refusals of card amounts out of range name them.
inline const QString kCardAmountName = QStringLiteral("The card amount");
inline const QString kCashbackAmountName = QStringLiteral("The cash back");
inline const QString kCardTotalName = QStringLiteral("The card amount with its cash back");
// The refusal of a card payment's amounts before anything is sent (not a number, negative,
// beyond what the amount columns keep), or empty.
QString tender_CheckCardAmounts(double amount, double cashback);

// A card device whose issuer no driver of this till knows: trying again changes nothing, so the
// text says what to mend instead.
inline QString tender_NoIssuerText(const QString& issuer)
{
    return QStringLiteral("Sorry, there is no issuer available to process your transaction: this till's card device "
                          "names the issuer \"%1\", which this till cannot process. A supervisor sets the card device "
                          "under Administrator Functions, Card Device Settings.")
        .arg(issuer.trimmed());
}
inline const QString kReverseFailedTJ =
    QStringLiteral("ProcessTJReq: REVERSE failed after retries\u2014contact support, do not retry payment.");

} // namespace till
