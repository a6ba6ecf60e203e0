#pragma once
#include "core/screens/DebtorPickers.h"

#include <QList>
#include <QString>
#include <functional>

namespace till {

inline const QString kReturnOutcomeUnknown = QStringLiteral(
    "The return %1 was sent to the till's database, but whether it was stored is not known. Hand over no voucher "
    "or cash for it yet and do not enter it again: once the database answers, the document list shows whether it "
    "is there.\r");

// An empties return as the returns-voucher screen captures it (no widgets): the debtor and
// its checks, the lines, and the stored return with its voucher.

inline const QString kCashReturnTxTp = QStringLiteral("POSCSR");
inline const QString kAccountReturnTxTp = QStringLiteral("POSART");
inline const QString kVoucherIssueTxTp = QStringLiteral("POSVCA");
inline const QString kEmptiesReference = QStringLiteral("EMPTIES RETURNS");
inline const QString kEmptiesDetails = QStringLiteral("EMPTIES RETURNS VOUCHER");
inline const QString kEmptiesVoucherDescription = QStringLiteral("Goods Return (Empties)");
inline const QString kReturnsVoucherUnit = QStringLiteral("WQM051T");

inline const QString kDebtorClosed = QStringLiteral("Debtors Account is CLOSED");
inline const QString kDebtorInactive = QStringLiteral("Debtors Account Status is Inactive - But Allowed to Continue");
inline const QString kDebtorOnHold = QStringLiteral("Account is on HOLD : Supervisor Override Required");
inline const QString kDebtorStopped = QStringLiteral("Account is Temporary STOPPED : Supervisor Override Required");
inline const QString kDebtorAccountOnly = QStringLiteral("This Debtor is only allowed to use ACCOUNT RETURNS");
inline const QString kDebtorCashOnly = QStringLiteral("This Debtor is only allowed to use CASH RETURNS");
inline const QString kSelectDebtor = QStringLiteral("Please Select a Debtors Account");
inline const QString kDebtorNotFound = QStringLiteral("Account Number Entered was NOT FOUND ON File");
inline const QString kQuantityTooLarge = QStringLiteral("QUANTITY Error : Exceeds 9999");
inline const QString kQuantityTooSmall = QStringLiteral("QUANTITY Error : Must be at least 1");
inline const QString kNoLinesEntered = QStringLiteral("NO LINES ENTERED");
inline const QString kTotalNotAboveZero = QStringLiteral("The return's total must be more than 0.00");

inline constexpr int kLargestReturnQuantity = 9999;

// One line of the grid: the loaded item at the entered quantity. The totals are the
// quantity times the loaded prices, not rounded.
struct TReturnLine {
    QString StockCode, LinkCode, Description1;
    double Quantity = 0;
    double Price = 0;
    double TotalIncl = 0, TotalExcl = 0, TotalVAT = 0;
    double PriceExcl = 0, PriceIncl = 0, CostExcl = 0, CostIncl = 0;
    int Units = 0;
    double VATRate = 0;
    QString StockType;
};

class TReturnsVoucher {
public:
    // Status bar messages (kind "Error", "Msg" ...) and their reset.
    std::function<void(const QString& kind, const QString& text)> status;
    std::function<void()> clearStatus;
    // The debtor picker; the default runs the session's.
    std::function<TDebtorChoice()> pickDebtor = [] { return sdp_PickDebtor(); };

    QString txTp = kCashReturnTxTp;
    QString account;
    QString name;
    QList<TReturnLine> lines;
    // The numbers the last Process_Return drew.
    QString sDocNo;
    QString sVoucherNo;

    bool cashReturn() const { return txTp == kCashReturnTxTp; }

    // The debtor search: true with the account and name chosen.
    bool DebtorSearch();
    // The account's checks, in their order; true when the debtor may return.
    bool Process_AccountNo();
    // The status and sale-type checks of the debtor the open document holds.
    bool CheckDebtorStatus();

    // Empty when the quantity may be taken, else the status text.
    static QString CheckQuantity(double quantity);
    // The line of the item the stock loader holds, at the quantity.
    static TReturnLine LineFromLoaded(double quantity);

    double TotalIncl() const;
    double TotalExcl() const;
    double TotalVAT() const;
    // Empty when the return may be generated, else the status text.
    QString CheckTotals() const;

    // Empty when the lines may be stored, else the status text: at least one line, every
    // line's quantity as CheckQuantity takes it, and a stored total above 0.
    QString CheckLines() const;

    // Draws the numbers (each committed alone) and stores the return, for a cash return with
    // its voucher, in one unit of work. Lines that CheckLines refuses are refused first (the
    // text on the status bar and in LastErrorText; nothing drawn or written); any other
    // failure is false after its own error dialog.
    bool Process_Return();

    // Now plus POS parameter 8 days (30 when blank), "yyyy/MM/dd".
    static QString ExpiryDate();

private:
    void say(const QString& kind, const QString& text) const;
    bool drawNumbers(QList<int>& lineIds);
    bool fail051(const QString& code, const QString& message, const QString& unit, const QString& routine) const;
};

} // namespace till
