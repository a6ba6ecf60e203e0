#pragma once
#include "print/PrintDocument.h"

#include <QString>
#include <functional>

namespace till {

// The print request a caller sets before sp_PrintControl, and the dispatcher's state for it.
struct TPrintControl {
    // ---- the request ----
    QString PrintTxTp;
    QString PrintDocNo;
    bool PrintIsReprint = false;
    QString PrintLineOrder; // "0" ... "8"; blank: POS parameter 15
    QString PrintDocType; // "Sales Order", "Quotation", ... (report output tables)

    // ---- the dispatcher ----
    QString PrintFormCode;
    int PrintCopies = 1;
    QString PrintReportName;
    QString PrintDirect = QStringLiteral("N");
    QString PrintFooterMessage;
    QString PrintReprintMark = QStringLiteral("N");
    QString PrintAccount;
    double PrintCardTotal = 0;
    double PrintWalletTotal = 0;
    QString PrintOrderBy; // the lines' ORDER BY picked from the line order, blank for none

    // The document sp_Read_Document read; every slip routine prints from it.
    PrintDocument Document;
};
TPrintControl& PrintCtl();

// A built-in slip: false (with Glob().LastErrorText) when it failed, which ends the request.
using SlipRoutine = std::function<bool()>;
// Registers (or with an empty routine removes) the routine of a form code. `lineColumns` names
// the only line columns it reads, as the line read selects them ("T0.StockCode, T1.KitPrint");
// blank, the routine gets every line column.
void sp_RegisterSlipRoutine(const QString& formCode, SlipRoutine routine, const QString& lineColumns = QString());
// The slips of card and wallet payments; without one, the cashier is told it is not built.
void sp_SetCardSlipRoutine(SlipRoutine routine);
void sp_SetWalletSlipRoutine(SlipRoutine routine);

// Prints the requested document: the routed form, its copies, then (first copy of a print that
// is not a re-print) the payment slips and prepaid vouchers. False when a slip or the report
// route failed: the request ended there and Glob().LastErrorText holds the reason; the stored
// document is never touched. Form and read failures (PRT-01, -02, -03) are shown and answer
// false too: nothing was printed.
bool sp_PrintControl();
void sp_Clear_PrintGlobals();
// Reads header, lines (with item, bin and picker columns) and payments of the request.
bool sp_Read_Document();
// The ORDER BY of a line-order code; blank for none.
QString sp_LineOrderBy(const QString& code);
bool sp_Print_PaymentSlips(double& cardTotal, double& walletTotal);
bool sp_Print_RAVouchers();
// Whether the requested document may hold prepaid vouchers for sp_Print_RAVouchers: a line
// with notes whose SAPDocNo has "R" in its tenth place. True when it cannot be told.
bool sp_MayHaveRAVouchers();
// A base64 UTF-8 text on the slip printer, line by line. False with the reason in LastErrorText.
bool sp_Print_RawText(const QString& base64Text);
bool sp_Delete_CreditNoteAudit(const QString& reason);
bool sp_Print_Report();

// Installs the dispatcher behind the main menu's "Re-print Copy"; called once at start-up.
void sp_InstallPrintControl();
// A stored document printed again as a re-print; a failed slip is warned about.
void sp_ReprintDocument(const QString& txTp, const QString& docNo);

inline const char* const kRAVoucherFailed = "Failed to print R&A Voucher. Reason: ";

} // namespace till
