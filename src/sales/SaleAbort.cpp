#include "sales/SalesEntry.h"

#include "core/DataUTIL.h"
#include "core/InFlight.h"
#include "core/SupervisorAuth.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/TillStatus.h"
#include "core/SvrTrig.h"
#include "documents/CurrentDocument.h"
#include "documents/DocVoids.h"

namespace till {

void TSalesEntry::Abort()
{
    m_view.Code.text.clear();
    if (m_view.SubMenu) {
        m_view.SubMenu = false;
        return;
    }
    if (m_view.ReturnItemsPage) {
        CloseReturnItems();
        return;
    }
    if (m_view.FunctionMenu) {
        if (m_view.SalesrepPicker)
            btnRepCancelClick();
        else
            CloseFunctionMenu();
        return;
    }
    if (m_view.FunctionsPanel && m_view.fn(SaleFn::CloseFunctions).visible) {
        CloseFunctions();
        return;
    }
    // The Esc that closed a dialog stays that dialog's and never reaches here (nor does a held
    // Esc, which the screen drops): every Esc that does is the cashier's, and answers.
    lCanExit = true;
    if (CurrentDocument().Header.TotalExcl != 0) {
        if (Glob().LayoutMode.trimmed() == QLatin1String("K") && m_view.Focus == CaptureFocus::Code) {
            m_view.Code.text.clear();
            int recId = m_view.CurrentRecId;
            if (recId == 0 && !m_view.Rows.isEmpty())
                recId = m_view.Rows.first().recId;
            GridCellClick(recId);
            m_view.Focus = CaptureFocus::Grid;
            return;
        }
        if (sIsVASSale)
            return;
        if (sfg_GetTillParam(QStringLiteral("USER"), 14) != QLatin1String("Y")) {
            if (!ssv_Authorise(QStringLiteral("TIL"), 0, QStringLiteral("N"), QString())) {
                lCanExit = false;
                return;
            }
        } else if (!sfg_AskYesNo(kAbortTitle, kAbortQuestion)) {
            return;
        }
        WriteAbortVoids();
        // What the sale's tender took at a card, wallet or loyalty service is settled now: the
        // sale is never stored.
        sfg_SettleInFlight();
        Glob().SuperParamList.clear();
        Glob().SuperAccessList.clear();
    }
    stopServerTimer();
    m_view.CloseRequested = true;
    m_view.CloseResult = QStringLiteral("ABORT");
}

bool TSalesEntry::WriteAbortVoids()
{
    // The count and the void rows it counts commit together.
    SqlBatch batch;
    su_Add_VoidCount(batch);
    if (sfg_GetTillParam(QStringLiteral("BRANCH"), 135) == QLatin1String("Y")) {
        double vat = 0, excl = 0, incl = 0;
        if (st_Create_POSVoidsDet(0, vat, excl, incl, batch)) {
            st_Create_POSVoidsHdr(vat, excl, incl, batch);
            if (!st_Write_SvrTrig(kVoidRequestCode, batch))
                sfg_ShowSystemError(QStringLiteral("999-99"), TriggerRequest().ErrorMessage, kSalesUnit,
                                    QStringLiteral("btnAbortClick"));
        }
    }
    return tData().til_ExecSQL(batch, true);
}

} // namespace till
