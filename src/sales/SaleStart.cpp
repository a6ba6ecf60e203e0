/*
 * Prepares the shared current document for a cash sale or cash return, and tidies up once the
 * sales screen has closed. Both entry points work on the CurrentDocument() groups and the session
 * state in Glob(). The start fills the header step by step, and the order matters: the type is
 * needed for its description, and the working number must be in place before the monitor row is
 * built. A step that fails shows its dialog and returns false at once, so the later steps do not
 * run.
 */
#include "sales/SaleStart.h"

#include "core/DebtorReads.h"
#include "core/DocNumbers.h"
#include "core/Lookups.h"
#include "core/PoleDisplay.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/TillStartup.h"
#include "core/TillStatus.h"
#include "documents/CurrentDocument.h"
#include "documents/CustomerReads.h"
#include "documents/SysTempFiles.h"
#include "tender/TenderDispatch.h"

namespace till {

namespace {
void clearGroups()
{
    st_Clear_Header();
    st_Clear_Detail();
    st_Clear_Payment();
    st_Clear_BluPayment();
    st_Clear_Loyalty();
}

// Reads the header at the moment of the call, so whatever the monitor is to record must already be
// set there.
TMonitorDocument monitorDocument()
{
    const TDocHeaderGroup& h = CurrentDocument().Header;
    return TMonitorDocument{h.TxTp, h.TempDocNo, h.Tendered, h.TenderChange};
}
} // namespace

bool ssl_BeginSale(TSaleStart kind)
{
    SysGlobals& g = Glob();
    const bool isReturn = kind == TSaleStart::CashReturn;
    const QString routine =
        isReturn ? QStringLiteral("btnMainCashReturnClick") : QStringLiteral("btnMainCashSaleClick");
    clearGroups();
    // Only a sale asks for the loyalty member, and only when CO parameter 93 and the session's
    // LoyaltyUse are both "Y". This follows clearGroups(), which also clears the loyalty group.
    if (sfg_GetTillParam(QStringLiteral("CO"), 93).trimmed() == QLatin1String("Y") &&
        g.LoyaltyUse.trimmed() == QLatin1String("Y") && !isReturn)
        tender_LoyaltyScreens().AuthenticateMember();

    TDocHeaderGroup& h = CurrentDocument().Header;
    h.TxTp = isReturn ? QStringLiteral("POSCSR") : QStringLiteral("POSCSH");
    h.DrCr = isReturn ? QStringLiteral("C") : QStringLiteral("D");
    h.TillNo = g.SessionTillNo;
    h.TranDate = sfg_DateString();
    h.PaymentDate = h.TranDate;
    h.SuperMode = QStringLiteral("N");
    QString description;
    if (!sld_GetTxTpDesc(h.TxTp, description)) {
        sfg_ShowSystemError(QStringLiteral("999-99"), g.LastErrorText, kMainFormUnit, routine);
        return false;
    }
    h.TxTpDesc = description;
    h.Details = description;
    sld_PoleDisplay(description, QString());
    // This list belongs to the session, not to the document, so clearGroups() does not reach it.
    g.ImportedDocList.clear();

    bool found = false;
    // Two outcomes are kept apart: a false result means the read failed, while true with found
    // still false means there is no such account. For a sale these give 000-05 and 000-04, for a
    // return 000-08 and 000-07.
    if (!su_ReadDebMst(g.DefaultCashAccount, found)) {
        sfg_ShowSystemError(isReturn ? QStringLiteral("000-08") : QStringLiteral("000-05"), g.LastErrorText,
                            kMainFormUnit, routine);
        return false;
    }
    if (!found) {
        sfg_ShowSystemError(isReturn ? QStringLiteral("000-07") : QStringLiteral("000-04"),
                            QStringLiteral("The Default CASH Account WAS NOT FOUND: ") + g.DefaultCashAccount,
                            kMainFormUnit, routine);
        return false;
    }
    su_ReadDebMstFields();

    QString number;
    if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), number)) {
        sfg_ShowSystemError(QStringLiteral("999-99"), g.LastErrorText, kMainFormUnit, routine);
        return false;
    }
    // Must precede monitorDocument(), which copies TempDocNo into the monitor row.
    h.TempDocNo = number;
    // The monitor row commits with the emptying of the working tables.
    SqlBatch monitor;
    // The row joins the batch only if the monitor does not already hold the same one; the batch is
    // passed on either way.
    if (!su_Monitor2Holds(QStringLiteral("SALE"), QStringLiteral("N"), monitorDocument()))
        su_Write_Monitor2(monitor, QStringLiteral("SALE"), QStringLiteral("N"), monitorDocument());
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"), monitor);
    return true;
}

void ssl_EndSale()
{
    SysGlobals& g = Glob();
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    clearGroups();
    sld_PoleDisplay(QStringLiteral("THANK YOU"), QStringLiteral("PLEASE CALL AGAIN"));
    su_Write_Monitor2(QStringLiteral("COMPLETE"), QStringLiteral("N"), monitorDocument());
    // Supervisor mode rests on these lists being loaded, so emptying them keeps the rights from
    // carrying over into the next sale.
    g.SuperParamList.clear();
    g.SuperAccessList.clear();
}

} // namespace till
