#pragma once
#include <QString>
#include <functional>

namespace till {

// The decisions of the main menu that do not need its widgets: access checks, the pre-sale
// checks, the lock records, the re-print question and the monitor start.

inline const QString kAccessCheckPrefix = QStringLiteral("UserGroup/User Access : [TIL] ");
inline const QString kNewPromotions =
    QStringLiteral("New promotions have been downloaded and will be applied on the next sale.");
inline const QString kExitTitle = QStringLiteral("BREVANT Till Module");
inline const QString kExitQuestion = QStringLiteral("EXIT FROM THE SYSTEM ?");
inline const QString kLockTitle = QStringLiteral("LOCK TILL");
inline const QString kLockQuestion = QStringLiteral("LOCK THE TILL ?");
inline const QString kReprintTitle = QStringLiteral("RE-Print Slip");
inline const QString kReprintNoDocument = QStringLiteral("Re-print Copy: there is no document to print a copy of.");
inline const QString kUnlockKeyTitle = QStringLiteral("Till Unlock-Key");
inline const QString kUnlockKeyQuestion = QStringLiteral("Re-Print Till Unlock KeyQuestion ?");
inline const QString kNoCashup = QStringLiteral("The till is not open, NO cashup no found");
inline const QString kScaleNotActive = QStringLiteral("Scale Interface has not been activated");
inline const QString kScaleFolderBlank = QStringLiteral("Scale File Output Path is Blank");

// Sets AccessCheckText for the function's number and checks the user's access in module
// "TIL" (mode "Y" shows "Security Access" on refusal).
bool sst_CheckAccess(int accessNo, const QString& mode = QStringLiteral("Y"));

// The till's row is open with a cash-up; false also when it cannot be read.
bool CheckTillOpen();
// The records of the lock sequence: the till's status "X" and the audit row in one unit of
// work (the executor's dialog on failure), unless the till already is locked.
bool sst_LockTillRecords();

enum class TSaleStart { CashSale, AccountSale, CashReturn, AccountReturn };
// The checks a sale start makes before it touches the menu; false after the error dialog.
bool sst_SalePreconditions(TSaleStart kind);

// Whether "Re-print Copy" may show: a last document and access 530 "Y" (no dialog).
bool sst_ReprintAllowed();
// The re-print question for the last document's type; empty for a type it does not print.
QString sst_ReprintQuestion(const QString& txTp, const QString& docNo);
// Prints a copy of a stored document as a re-print; the printing library installs it
// (sp_InstallPrintControl). Without one the copy says it is not available.
using ReprintRunner = std::function<void(const QString& txTp, const QString& docNo)>;
void sst_SetReprintRunner(ReprintRunner runner);
// Runs the installed re-print; false when none is installed.
bool sst_RunReprint(const QString& txTp, const QString& docNo);

// "Uploads [ n ]" and "Alerts [ n ]".
QString sst_UploadsText(int count);
QString sst_AlertsText(int count);

// The monitor timer: writes the monitor row and starts the monitor program.
bool sst_StartMonitor();

// The screens the main menu's functions open that another subsystem owns. The subsystem
// installs its screen at start-up; a function with none installed tells the cashier it is
// not available, by the screen's caption.
enum class TAdminScreen {
    ParkedSales, // "View Park Sales" (sales)
    ReturnsVouchers, // "Vouchers" (wallets)
    WalletMoves, // "WALLET DEPOSITS AND WITHDRAWALS" (wallets)
    CardCashWithdrawal, // "PIN ENTRY DEVICE CASH WITHDRAWAL" (tender)
    WebVoucherSale, // "R&A CELLULAR" (vas/bills)
    ValueAddedServices, // "Brevant Till: Value-Added Services" (vas/prepaid)
    DocumentReprint, // "View & Re-Print a Document" (print)
    PriceLabels, // "Price Label Print Utility" (print)
    ScalePriceDownload, // "Scale Price : CSV Download Utility" (print)
    ReportDesigner, // "Report Designer" (print)
};
QString sst_AdminScreenCaption(TAdminScreen screen);
void sst_SetAdminScreen(TAdminScreen screen, std::function<void()> run);
// Runs the installed screen; false when none is installed.
bool sst_RunAdminScreen(TAdminScreen screen);

} // namespace till
