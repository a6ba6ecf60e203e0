#pragma once
#include "core/SessionRecords.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>

namespace till {

// The amount fields of the tender screen, one per kind of payment.
enum class TenderField : int {
    Cash,
    Cheques,
    CreditCards,
    Vouchers,
    Transfers,
    Wallets,
    Tender1,
    Tender2,
    Tender3,
    Tender4,
    InfAmount, // loyalty points redeemed ("Zuridude Rewards")
};
inline constexpr int kTenderFieldCount = 11;
inline constexpr std::array<TenderField, kTenderFieldCount> kAllTenderFields{
    TenderField::Cash,      TenderField::Cheques, TenderField::CreditCards, TenderField::Vouchers,
    TenderField::Transfers, TenderField::Wallets, TenderField::Tender1,     TenderField::Tender2,
    TenderField::Tender3,   TenderField::Tender4, TenderField::InfAmount};

inline int fieldIndex(TenderField f) { return int(f); }
// 1 to 4 for the user tenders, 0 for every other field.
int userTenderNumber(TenderField f);
TenderField userTenderField(int n);
// The control's name on the screen ("edCash" ...) and its fixed caption.
QString tenderControlName(TenderField f);
QString tenderFieldCaption(TenderField f);

// Screen texts.
inline const QString kTenderCaption = QStringLiteral("Capture Tendered Values");
inline const QString kLaybyeLabel = QStringLiteral("LAYBYE DEPOSIT");
inline const QString kRoundingCaption = QStringLiteral("[ Cents Rounding ]");
inline const QString kRoundingCaptionUnit = QStringLiteral("[ Cents Rounding - %1c ]");
inline const QString kCashLimitExceeded = QStringLiteral("*** CASH TENDERED LIMIT   E X C E E D E D  ***");
inline const QString kChequeLimitExceeded = QStringLiteral("Cheque Limit EXCEEDED - Contact the Supervisor");
inline const QString kTransferLimitExceeded = QStringLiteral("Funds Transfer Limit EXCEEDED - Contact the Supervisor");
inline const QString kWalletLimitExceeded = QStringLiteral("Wallet Tender Limit EXCEEDED - Contact the Supervisor");
inline const QString kUserTenderLimitExceeded = QStringLiteral("Limit EXCEEDED - Contact the Supervisor");
inline const QString kNoTenderTypes = QStringLiteral("System Tender Types NOT Defined");
inline const QString kTenderTypesReadError = QStringLiteral("SQL Error on Table: SysTender :-");
inline const QString kTenderUnit = QStringLiteral("XTILL003");

// Over-tender allowance and the cash allowance when the user has no cash limit.
inline constexpr double kMaxOverTender = 5000.00;
inline constexpr double kDefaultCashAllowance = 500.00;

// One SysTender row.
struct TTenderType {
    QString TenderType;
    QString TenderDesc;
    int DisplaySeq = 0;
};

// The company's tender types in DisplaySeq order. No row shows "003T-003", a failed read
// "003T-004" (unit "XTILL003", routine "GetTenderTypes"); both answer false.
bool GetTenderTypes(QList<TTenderType>& types);

// What decides which fields the screen offers.
struct TTenderLayoutInput {
    QList<TTenderType> types;
    TUserProfile profile;
    QString txTp;
    bool cardTerminalUsed = false; // BRANCH 41 "Y"
    bool cardTerminalConfigured = false; // CardDeviceID set and CardDeviceStatus "Y"
    bool creditVoucherReturns = false; // USER 25 "Y"
    bool cashDeviceActive = false; // the cash-handling unit
    bool cashCollectActive = false; // the cash-recycling device
    bool loyaltyOn = false; // CO 93 and InfinityUse "Y"
    double loyaltyBalance = 0; // the card-holder's TotalAvailableBalance
    double totalDue = 0;
};

// How one field is shown.
struct TTenderFieldLayout {
    bool visible = false;
    bool enabled = true;
    bool readOnly = false;
    bool tabStop = true;
    bool tinted = false;
    int top = 0;
    int tabOrder = -1;
    int labelMargin = 0;
    QString caption;
    QString code; // the tender code the field stands for
};

struct TTenderLayout {
    std::array<TTenderFieldLayout, kTenderFieldCount> fields;
    QStringList fieldOrder; // tender codes of the shown fields, in display order
    QString lastField; // the last code of fieldOrder; leaving that field accepts
    bool hasFocusField = false;
    TenderField focusField = TenderField::Cash;
    bool acceptCashVisible = false;
    bool acceptCardsVisible = false;
    bool acceptWalletsVisible = false;
    bool redeemVouchersVisible = false;
    bool notesEnabled = true;
    // A cash return without the card terminal: the one field holds the total due.
    bool singleReturnField = false;
    TenderField returnField = TenderField::Cash;

    TTenderFieldLayout& operator[](TenderField f) { return fields[size_t(fieldIndex(f))]; }
    const TTenderFieldLayout& operator[](TenderField f) const { return fields[size_t(fieldIndex(f))]; }
};

inline constexpr int kFirstFieldTop = 10;
inline constexpr int kFieldSpacing = 28;

// Chooses and places the fields: 28 apart from the top in DisplaySeq order, only those the
// user may take, no gap for a skipped one.
TTenderLayout SetupTenderFields(const TTenderLayoutInput& in);

// The amounts in the fields.
struct TTenderAmounts {
    std::array<double, kTenderFieldCount> value{};
    double& operator[](TenderField f) { return value[size_t(fieldIndex(f))]; }
    double operator[](TenderField f) const { return value[size_t(fieldIndex(f))]; }
};

struct TTenderTotals {
    double totalDue = 0;
    double tendered = 0;
    double balance = 0;
};

// Tendered is every field's sum; the balance is what is still due (for a lay-bye what is still
// due of the minimum deposit, not rounded).
TTenderTotals CalculateTendered(const TTenderAmounts& amounts, double totalDue, bool layBye, double minimumDeposit);

// The answer of a field's limit test.
struct TFieldLimit {
    QString error; // empty when the amount may stand
    bool setValue = false;
    double value = 0; // the amount the field takes when setValue
};

// The limit test when the cashier leaves a field. `cardCutBack` is user access TIL 69 "Y".
TFieldLimit CheckFieldLimit(TenderField f, double amount, double totalDue, const TUserProfile& profile,
                            bool cardCutBack);

} // namespace till
