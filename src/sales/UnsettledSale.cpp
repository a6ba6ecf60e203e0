/*
 * Ties sales to the look-up of commits whose outcome is unknown: scd_IsSaleStored is registered to
 * find the answer and reportAtStart to tell the cashier, printing the slip if the sale was stored.
 */
#include "sales/UnsettledSale.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "documents/SaleCompletion.h"
#include "print/SysPrintControl.h"
#include "sales/SalesEntry.h"

namespace till {

namespace {

void reportAtStart(const TUnsettledCommit& sale, CommitSettlement answer)
{
    switch (answer) {
    case CommitSettlement::Stored: {
        sfg_ShowMessage(kSaleWasStored.arg(sale.DocNo));
        // Cleared before the type and number are set, so settings of an earlier print do not reach
        // this slip.
        sp_Clear_PrintGlobals();
        TPrintControl& c = PrintCtl();
        c.PrintTxTp = sale.TxTp;
        c.PrintDocNo = sale.DocNo;
        c.PrintIsReprint = false;
        // A failed print only warns, because the sale itself is already stored.
        if (!sp_PrintControl())
            sfg_ShowWarning(kSaleSlipNotPrintedAfterLookUp + Glob().LastErrorText);
        break;
    }
    case CommitSettlement::NotStored:
        sfg_ShowMessage(kSaleNotStoredAtStart.arg(sale.DocNo));
        break;
    case CommitSettlement::Unknown:
        sfg_ShowSystemError(QStringLiteral("002T-060"), kSaleStillUnknownAtStart.arg(sale.DocNo), kSalesUnit,
                            QStringLiteral("ssf_SettleUnsettledSale"));
        break;
    // There was no sale to settle, so nothing is shown.
    case CommitSettlement::NothingKept:
        break;
    }
}
} // namespace

void ssf_InstallUnsettledSale() { sfg_SetCommitLookup(kUnsettledSale, scd_IsSaleStored, reportAtStart); }

} // namespace till
