#pragma once
#include <QString>

namespace till {

// The screens the tender hands part of a payment to. Card payments, wallets and loyalty live
// in other parts of the till; the tender reaches them only through these two interfaces,
// which those parts install at start-up. Until one is installed the program's own default
// answers: it says plainly that the function is not in this build and pays nothing.

// ---- card payments ----

// What a card screen answers: "OK" with the approved amount and cash back, "FAILED" for a
// declined or failed transaction, anything else for no payment.
struct TCardPaymentAnswer {
    QString xReturn;
    double xAmount = 0;
    double xCashback = 0;
};

class TTenderCardScreens {
public:
    virtual ~TTenderCardScreens() = default;
    // The card payment driver ("POS CARD PAYMENT SOLUTIONS"): the balance by card. An approved
    // payment is already a "CR" row of the open document when it answers "OK" (except for
    // "DEBPMR"). A failure leaves its reason in LastErrorText.
    virtual TCardPaymentAnswer ProcessCardPayment(const QString& xTxTp, double xAmount, double xCashback) = 0;
    // The offline card capture ("OFFLINE PED TRANSACTION"): xAmount in and out is xCreditCards.
    virtual TCardPaymentAnswer ProcessOfflinePED(double xCreditCards, double xCashback) = 0;
};

// The installed card screens (the default until one is installed).
TTenderCardScreens& tender_CardScreens();
// Installs the card screens; nullptr restores the default.
void tender_SetCardScreens(TTenderCardScreens* screens);

inline const QString kCardPaymentsCaption = QStringLiteral("Card payment");
inline const QString kOfflineCaptureCaption = QStringLiteral("Offline card capture");

// ---- wallets, loyalty redemption, save your change, loyalty payloads ----

struct TWalletAnswer {
    QString xReturn; // "OK" when paid
    double xAmount = 0; // the amount actually paid
};

struct TRedeemAnswer {
    double xVouchers = 0; // store-voucher total entered
    double xInfAmount = 0; // loyalty amount redeemed
    QString xRedeemStatusCode; // "200" after a successful redeem
    bool xParkSale = false; // the sale was parked from the redemption screen
};

struct TSaveChangeAnswer {
    double SaveYourChangeAmount = 0; // saved to the card; 0 when refused
    bool xRejectSYC = false;
};

// What a loyalty redeem reversal sends. XPassword is a secret: never logged or shown.
struct TRedeemReversalRequest {
    QString BaseURL, XUsername, XPassword, XPlatformType;
    QString CO, Branch, TxTp, DocNo, CardNo, DeviceId, OperatorName;
    double Amount = 0;
    double RedeemAmount = 0;
    // The redemption's payment row: removed with the reversal's confirmation (0: none).
    int RecID = 0;
};

struct TPayloadAnswer {
    QString xStatusCode; // "SUCCESS" when reversed
    QString xErrorMsg;
};

// A loyalty card to authenticate again (a recalled park, an imported document). XPassword is
// a secret: never logged or shown.
struct TLoyaltyCardRequest {
    QString BaseURL, XUsername, XPassword, XPlatformType;
    QString CardNo;
};

// The cardholder values of the platform's reply, by the reply's member names.
struct TCardholderValues {
    QString cardholderName, cardholderNumber, cellNumberPrompt, eReceiptOptedIn, registered, allowLoadFunds;
    QString cardholderDisplay, operatorDisplay, partnerNumber, posSlipMessage, requestOverride;
    double saveYourChangeThreshold = 0;
    double totalAvailableBalance = 0;
};

// What the authentication answered: `authenticated` false is a refusal with ErrorMessage;
// true with StatusCode "0" means the platform cannot authenticate the card but rewards can
// still be processed; true without a reply (`replied` false) means the platform could not be
// reached, ErrorMessage saying so. With a reply, Values holds its cardholder.
struct TLoyaltyCardAnswer {
    bool authenticated = false;
    QString StatusCode;
    QString ErrorMessage;
    bool replied = false;
    TCardholderValues Values;
};

class TTenderLoyaltyScreens {
public:
    virtual ~TTenderLoyaltyScreens() = default;
    // "DIGITAL PAYMENT WALLETS": writes its own payment rows.
    virtual TWalletAnswer OpenWalletPayment(const QString& xTxTp, const QString& xWalletType, double xAmount) = 0;
    // "REDEEM LOYALTY POINTS && VOUCHERS".
    virtual TRedeemAnswer RedeemVouchers(double xTotalDue, double xAmount, double xTendered) = 0;
    // "SAVE YOUR CHANGE".
    virtual TSaveChangeAnswer SaveYourChange(double xChange, double xThreshold) = 0;
    // "Zuridude Rewards: Process Payloads" with xType "RR": reverses one redemption.
    virtual TPayloadAnswer ReverseRedemption(const TRedeemReversalRequest& request) = 0;
    // "Zuridude Rewards: Member Authenticate": the card scanned or typed and authenticated;
    // on success the open document's loyalty fields are filled, a cancel leaves them as they
    // were. True when a card was taken.
    virtual bool AuthenticateMember();
    // "Zuridude Rewards: Card Authenticate": the card of a recalled or imported document,
    // authenticated again without a screen (si_AuthenticateCard, si_LoadCardholderValues).
    virtual TLoyaltyCardAnswer AuthenticateCard(const TLoyaltyCardRequest& request);
};

TTenderLoyaltyScreens& tender_LoyaltyScreens();
void tender_SetLoyaltyScreens(TTenderLoyaltyScreens* screens);

inline const QString kWalletsCaption = QStringLiteral("Digital wallet payment");
inline const QString kRedeemCaption = QStringLiteral("Loyalty points and voucher redemption");
inline const QString kSaveChangeCaption = QStringLiteral("Save your change");
inline const QString kPayloadCaption = QStringLiteral("Loyalty redeem reversal");
inline const QString kCardAuthenticateCaption = QStringLiteral("Zuridude Rewards: Card Authenticate");
inline const QString kMemberAuthenticateCaption = QStringLiteral("Zuridude Rewards: Member Authenticate");

} // namespace till
