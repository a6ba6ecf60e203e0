#pragma once
#include <QString>

#include <array>

namespace till {

// The value set of one cash-up of the session till: what the till row (open cash-up) or its
// history row (closed cash-up) holds, the pickups, payouts and receipts, the change vouchers,
// the stored documents and the value-added-service lines, and the balancing worked out from
// them. Every amount is rounded to 2 decimals when it is stored in its field, and later steps
// read the rounded value, so every screen and every run shows the same figures.

// The ten tenders in the order of the till row's columns.
enum TenderIndex {
    tdCash,
    tdCheques,
    tdCreditCards,
    tdVouchers,
    tdTransfers,
    tdWallets,
    tdTender1,
    tdTender2,
    tdTender3,
    tdTender4
};
inline constexpr int kTenderCount = 10;
using TTenderValues = std::array<double, kTenderCount>;

struct TActivity {
    double total = 0;
    int count = 0;
};

enum class CashupVerdict { Balanced, Over, Short };

struct TCashupValues {
    QString cashupNo; // as chosen
    QString cashupDate;
    bool fromHistory = false; // a closed cash-up: view mode

    double openFloat = 0;
    double closeFloat = 0; // typed, from the till row, or from a cash device
    int voidCount = 0;
    double rowCreditCards = 0; // the till row's card takings (open cash-up)

    TTenderValues finalPickup{}; // typed by the cashier, or filled from the row
    TTenderValues daysPickups{};
    TTenderValues tillActivity{}; // till values from till activity
    double finalPickupTotal = 0;
    double daysPickupsTotal = 0;
    double totalInTill = 0;

    double tillPayouts = 0;
    double tillReceipts = 0;

    TActivity cashSales, cashReturns, accountSales, accountReturns, accountPayments, paymentReversals, cashBacks,
        grantPayouts, coinageExchange, cashedVouchers, returnVouchers, vasSales, changeVouchers, walletWithdrawals,
        walletDeposits;
    double nettSales = 0;
    double activityTotal = 0;
    double nonCashActivity = 0;

    // The balancing ("[ Values in Till ]").
    double tillCloseFloat = 0;
    double tillCash = 0; // cash taken
    double cashPickups = 0;
    double puNonCash = 0; // non-cash pickups
    double cashTotal = 0; // cash in till
    double nettInTill = 0;
    double acNonCash = 0; // non-cash activity
    double nonCashTotal = 0; // nett pickups
    double overUnder = 0;
    CashupVerdict verdict = CashupVerdict::Balanced;
};

enum class CashupRead { Found, Missing, Failed };

// Loads the cash-up from the till row, else from the history, and runs the reads and the
// balancing. Missing: a number in neither table (the values reset to 0). Failed: `error` holds
// the database's reason; the values read so far stay and the balancing does not run.
CashupRead sco_ExtractTillValues(const QString& cashupNo, const QString& cashupDate, TCashupValues& values,
                                 QString& error);

// The balancing from the values as they stand (after a typed final pickup or closing float).
void sco_CalculateTillTotals(TCashupValues& values);

// "Till is  OVER", "Till is SHORT", "Till Balanced" and the field's colour.
QString sco_VerdictText(CashupVerdict verdict);
struct TRgb {
    int r, g, b;
};
TRgb sco_VerdictColour(CashupVerdict verdict);

// The sum of ten tender values, rounded.
double sco_TenderTotal(const TTenderValues& values);

inline const QString kNoTillData = QStringLiteral("NO TILL Data Found For CashUp No.: ");

} // namespace till
