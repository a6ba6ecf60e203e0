#pragma once
#include "core/SqlBatch.h"

#include <QByteArray>
#include <QString>

namespace till {

// The till's one door to the loyalty platform: callers reset the shared state, fill its
// request fields, run one si_ routine and read the reply fields. XPassword is a secret: it
// only ever goes into the platform's header, never into a log, a dialog or the database.
struct TInfinityState {
    QString BaseURL, XUsername, XPassword, XPlatformType;
    QString CO, Branch, TxTp, DocNo, CardNo, DeviceId, OperatorName;
    double Amount = 0; // the sale's amount ("amount" of redeem and redeem reverse)
    double RedeemAmount = 0; // to redeem or to give back
    double LoadAmount = 0; // to load
    double SaveYourChangeThreshold = 0;
    double TotalAvailableBalance = 0;
    QString CardholderName, CellNumberPrompt, EReceiptOptedIn, Registered, AllowLoadFunds, CardholderDisplay,
        OperatorDisplay, PartnerNumber, POSSlipMessage, RequestOverride;
    QString StatusCode, ErrorMessage, LastResponse;
    qint32 RequestStatusCode = 0; // HTTP status of the last accepted redeem
    QString SalesRep, SalesRepName;
};

TInfinityState& InfinityState();

// Texts the routines leave in ErrorMessage.
inline const QString kInfinityInitFailed =
    QStringLiteral("Failed To Initialise Zuridude Object. Please Review System Parameters!");
inline const QString kInfinityConnectFailed = QStringLiteral("Unable To Connect To Zuridude Platform! Reason: \r");
inline const QString kInfinityRewardsOffline = QStringLiteral(
    "Cannot authenticate card - Rewards can still be processed!\rRedeems, Save Your Change & Load Funds are not "
    "available till further notice!");
inline const QString kInfinityAuthenticateFailed =
    QStringLiteral("Failed To Authenticate Zuridude Card Number! Reason: \r");
inline const QString kInfinityUnreachable =
    QStringLiteral("Cannot Authenticate Card. Unable to Connect To Zuridude Rewards Platform!");
inline const QString kInfinityValuesFailed = QStringLiteral("Failed to Retrive Cardholder Values!");
inline const QString kInfinityRedeemNotSent = QStringLiteral("Unable To Send Redeem Transaction Information!");
inline const QString kInfinityReverseNotSent = QStringLiteral("Unable To Send Redeem Reverse Transaction Information!");
inline const QString kInfinityLoadNotSent = QStringLiteral("Unable To Send Load Funds Information!");
inline const QString kInfinityUnit = QStringLiteral("SysInfinity");

// The labels of the log rows.
inline const QString kLogRedeem = QStringLiteral("Redeem Transaction");
inline const QString kLogRedeemReverse = QStringLiteral("Redeem Reverse");
inline const QString kLogLoadFunds = QStringLiteral("Load Funds");

// Load types of si_LoadFunds.
inline constexpr int kLoadWalletTopUp = 1;
inline constexpr int kLoadSaveYourChange = 2;

// Every text emptied, every number 0.
void si_ResetState();
// Makes the client of the request under way from the state's platform settings (SYS 220
// seconds, when above 0, bounds its requests). False, after error "002", when the settings
// cannot be used.
bool si_InitObject();
void si_FreeObject();

// True when the sale carries on: the card accepted (LastResponse its record), declined with
// status "0", or the platform not reached (LastResponse empty). False with ErrorMessage.
bool si_AuthenticateCard(const QString& cardNo);
// Copies the cardholder record of the authentication reply into the state. False with
// ErrorMessage "Failed to Retrive Cardholder Values!" when the reply is no JSON object or an
// amount in it is not a number.
bool si_LoadCardholderValues(const QString& reply);

// One transaction built from the state. True when the platform accepted the request; whether
// it carried it out is the reply's "status".
bool si_Redeem();
bool si_RedeemReverse();
bool si_LoadFunds(int loadType);

// Whether the last transaction left the till, and whether its reply was lost after it left.
bool si_LastSent();
bool si_LastReplyLost();

// One SysInfinityLogs row, committed on its own (no caller's batch is touched). A failed
// insert shows its error and changes nothing else.
bool si_WriteLog(const QString& body, const QString& response, const QString& error, const QString& label);

// The next transaction's log row is held back instead of committed, for the unit of work its
// caller commits after the reply (a redeem's payment row): si_AddHeldLog puts it into that
// batch, si_WriteHeldLog commits it on its own as si_WriteLog does. A row still held when the
// next transaction starts is written first, so none is ever dropped.
void si_HoldNextLog();
// False, the batch untouched, when no row is held; the row stays held until written or dropped.
bool si_AddHeldLog(SqlBatch& batch);
// The held row, after the batch holding it committed.
void si_DropHeldLog();
// Nothing held: nothing happens.
void si_WriteHeldLog();

// The bodies the routines send, from the state as it stands (tests compare them byte for byte).
QByteArray si_AuthenticateBody(const QString& cardNo);
QByteArray si_RedeemBody(const QString& transactionDate);
QByteArray si_RedeemReverseBody(const QString& transactionDate);
QByteArray si_LoadFundsBody(int loadType, const QString& transactionDate);

} // namespace till
