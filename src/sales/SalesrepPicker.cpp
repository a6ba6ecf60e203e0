/*
 * Lets the cashier choose the salesrep of the current sale from a list shown in the function menu.
 * Opening it loads the rows into m_view, widens the menu and disables the debtor and salesrep
 * actions. Select and Cancel both undo that, but only Select writes the code to the document
 * header and returns to line capture.
 */
#include "sales/SalesEntry.h"

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"

namespace till {

void TSalesEntry::btnSelectSalesrepClick()
{
    // Loading comes first, so a failed read leaves the panel, the menu width and the two actions
    // as they were.
    if (!Load_SalesRep_Grid()) {
        lCanExit = false;
        return;
    }
    m_view.SalesrepPicker = true;
    m_view.fn(SaleFn::SelectDebtor).enabled = false;
    m_view.fn(SaleFn::SelectSalesrep).enabled = false;
    m_view.FunctionMenuWidth = 600;
    m_view.Focus = CaptureFocus::SalesrepGrid;
}

bool TSalesEntry::Load_SalesRep_Grid()
{
    const SysGlobals& g = Glob();
    // Emptied before the query, so a failed read cannot leave rows of an earlier opening behind.
    m_view.SalesrepRows.clear();
    m_view.SalesrepRow = 0;
    TillQuery q(
        QStringLiteral("SELECT RepCode, RepName FROM SysSalesReps WHERE CO = ? AND Branch = ? ORDER BY RepName"),
        {g.SessionCO, g.SessionBranch});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("002T-047"),
                            QStringLiteral("SQL Error reading \"SysSalesRep\".\r") + q.error(), kSalesUnit,
                            QStringLiteral("Load_SalesRep_Grid"));
        return false;
    }
    // Each pair is name first, then code, the reverse of the SELECT; btnRepSelectClick unpacks it
    // in this order.
    while (q.next())
        m_view.SalesrepRows.append({q.str(QStringLiteral("RepName")), q.str(QStringLiteral("RepCode"))});
    return true;
}

void TSalesEntry::btnRepSelectClick()
{
    const int row = m_view.SalesrepRow;
    // With an empty list, row 0 is already out of range: nothing is chosen and the picker stays
    // open until Cancel.
    if (row < 0 || row >= m_view.SalesrepRows.size())
        return;
    const auto& [name, code] = m_view.SalesrepRows.at(row);
    CurrentDocument().Header.SalesRep = code;
    m_view.SalesrepLine = QStringLiteral("Salesrep  :  [") + code + QStringLiteral("] - ") + name;
    m_view.fn(SaleFn::SelectDebtor).enabled = true;
    m_view.fn(SaleFn::SelectSalesrep).enabled = true;
    m_view.SalesrepPicker = false;
    m_view.FunctionMenuWidth = 230;
    m_view.FunctionMenu = false;
    m_view.CentrePanel = true;
    CaptureReset();
}

// Leaves the header's salesrep untouched and the function menu open at its normal width.
void TSalesEntry::btnRepCancelClick()
{
    m_view.FunctionMenuWidth = 230;
    m_view.fn(SaleFn::SelectDebtor).enabled = true;
    m_view.fn(SaleFn::SelectSalesrep).enabled = true;
    m_view.SalesrepPicker = false;
}

} // namespace till
