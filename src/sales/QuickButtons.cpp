/*
 * Fills the sales screen's quick-pick, speed and sub-menu buttons and turns a press into a sale
 * line. A press leads from the button's RecID to a stock request, whose code and quantity go into
 * the capture fields before FindStockCode and Complete_Line_Capture run; a quick pick may open a
 * sub-menu or the value-added services instead. The press handlers check the button number and
 * lock the buttons, while the functions they call index the arrays unchecked, so a press has to
 * come in through the handlers.
 */
#include "sales/SalesEntry.h"

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "stock/GetStockData.h"
#include "stock/StockEntry.h"

namespace till {

namespace {
const QString kQuickScanReadError = QStringLiteral("SQL Error reading object \"STKQuickScan\". Reason: ");
const QString kSpeedReadError = QStringLiteral("SQL Error reading object \"STKQuickScan\".\r");
const QString kSubMenuCaptureFailed = QStringLiteral("Failed to capture line.\r");
const QString kSpeedCaptureFailed = QStringLiteral("Failed to complete line capture. Reason: ");

// The code is trimmed but compared with its case, so "S " matches "S" and "s" does not.
bool isType(const QString& type, const char* a, const char* b)
{
    const QString t = type.trimmed();
    return t == QLatin1String(a) || t == QLatin1String(b);
}
} // namespace

void TSalesEntry::BuildQuickScanButtons()
{
    const SysGlobals& g = Glob();
    // Emptied before the read, so a failed read leaves blank slots and not the buttons of an
    // earlier build.
    m_view.QuickPicks = {};
    m_view.EmptyPicks = {};
    m_view.QuickPickKeys = {};
    TillQuery q(
        QStringLiteral("SELECT RecID, ButtonSeq, ShortName, ItemType FROM STKQuickScan WHERE CO = ? AND Branch = ?"
                       " ORDER BY ButtonSeq, RecID"),
        {g.SessionCO, g.StockBranch});
    if (!q.open()) {
        lCanExit = false;
        sfg_ShowSystemError(QStringLiteral("002T-012"), kQuickScanReadError + q.error(), kSalesUnit,
                            QStringLiteral("BuildQuickScanButtons"));
        // The error is thrown as well as shown, so a caller has to expect TLineError here;
        // BuildSpeedButtons only shows its error and returns.
        throw TLineError(kQuickScanReadError + q.error());
    }
    while (q.next()) {
        const int seq = q.toInt(QStringLiteral("ButtonSeq"));
        // ButtonSeq counts from 1 and the slot is one less. Rows outside 1 to 10 are skipped, and
        // when two rows of one group share a number the higher RecID wins, because it is read
        // last.
        if (seq < 1 || seq > 10)
            continue;
        const QString type = q.str(QStringLiteral("ItemType"));
        const TRowButton button{true, true, q.str(QStringLiteral("ShortName")), q.toInt(QStringLiteral("RecID")),
                                type.trimmed()};
        // S and M rows fill the normal picks, R and N rows the empties, so one number can hold a
        // button in both sets. Only the normal set has key flags; for empties QuickPickKey looks
        // at the button's visibility.
        if (isType(type, "S", "M")) {
            m_view.QuickPicks[size_t(seq - 1)] = button;
            m_view.QuickPickKeys[size_t(seq - 1)] = true;
        } else if (isType(type, "R", "N")) {
            m_view.EmptyPicks[size_t(seq - 1)] = button;
        }
    }
}

void TSalesEntry::BuildSpeedButtons()
{
    const SysGlobals& g = Glob();
    m_view.SpeedButtons = {};
    if (sfg_GetTillParam(QStringLiteral("USER"), 138) != QLatin1String("Y"))
        return;
    TillQuery q(QStringLiteral(
                    "SELECT RecID, ButtonSeq, ShortName FROM STKQuickScan WHERE CO = ? AND Branch = ? AND ItemType = ?"
                    " ORDER BY ButtonSeq, RecID"),
                {g.SessionCO, g.StockBranch, QStringLiteral("Q")});
    if (!q.open()) {
        lCanExit = false;
        sfg_ShowSystemError(QStringLiteral("002T-013"), kSpeedReadError + q.error(), kSalesUnit,
                            QStringLiteral("BuildSpeedButtons"));
        return;
    }
    bool any = false;
    while (q.next()) {
        any = true;
        const int seq = q.toInt(QStringLiteral("ButtonSeq"));
        if (seq >= 1 && seq <= 18)
            m_view.SpeedButtons[size_t(seq - 1)] = {true, true, q.str(QStringLiteral("ShortName")),
                                                    q.toInt(QStringLiteral("RecID")), QStringLiteral("Q")};
    }
    // HideSpeedButtons clears sShowSpeedButtons, so a later rebuild fills the buttons but leaves
    // the panel closed while that flag is off.
    if (any && sShowSpeedButtons)
        m_view.SpeedPanel = true;
}

void TSalesEntry::QuickPick(int n)
{
    if (n < 1 || n > 10)
        return;
    TRowButton& quick = m_view.QuickPicks[size_t(n - 1)];
    TRowButton& empty = m_view.EmptyPicks[size_t(n - 1)];
    // A second press while the pick runs (a dialog of the pick is open) is not a second pick.
    if (!(lEmptiesMode ? empty : quick).enabled)
        return;
    // Both buttons of the number and its key are locked, whichever mode is showing, until
    // QuickScan returns.
    quick.enabled = false;
    empty.enabled = false;
    m_view.QuickPickKeys[size_t(n - 1)] = false;
    // Worked out from the button itself, so pressing a number that has only an empties button does
    // not switch on the key of the normal set.
    const bool keyWas = quick.visible && isType(quick.itemType, "S", "M");
    QuickScan(n);
    quick.enabled = true;
    empty.enabled = true;
    m_view.QuickPickKeys[size_t(n - 1)] = keyWas;
}

void TSalesEntry::QuickPickKey(int n)
{
    if (n < 1 || n > 10)
        return;
    const bool built = lEmptiesMode ? m_view.EmptyPicks[size_t(n - 1)].visible : m_view.QuickPickKeys[size_t(n - 1)];
    if (!built) {
        // The tenth pick is named 0 in the message, since 10 % 10 is 0; picks 1 to 9 keep their
        // number.
        sfg_ShowInformation(kNoQuickPick.arg(n % 10));
        return;
    }
    QuickPick(n);
}

// Returns false only when the item behind the button could not be read. An empty slot, an unknown
// code and a capture error already shown all return true, so true does not mean a line was added.
// Each exit has to enable QuickScanItemsEnabled again, because QuickPick does not.
bool TSalesEntry::QuickScan(int n)
{
    sFunction = kNewLine;
    m_view.QuickScanItemsEnabled = false;
    const TRowButton button = lEmptiesMode ? m_view.EmptyPicks[size_t(n - 1)] : m_view.QuickPicks[size_t(n - 1)];
    const CaptureFocus panelField = lEmptiesMode ? CaptureFocus::ReturnItemsField : CaptureFocus::QuickScanField;
    if (button.recId == 0) {
        m_view.QuickScanItemsEnabled = true;
        m_view.Focus = panelField;
        return true;
    }
    if (!sgsd_Get_QuickScanItem(button.recId)) {
        m_view.QuickScanItemsEnabled = true;
        return false;
    }
    const TStockRequest request = StockRequest();
    // Menu buttons sell nothing themselves: M opens a sub-menu of items and N one of empties,
    // filled from the request's MenuCode.
    if (isType(request.ItemType, "M", "N")) {
        LoadSubMenuButtons(request.ItemType.trimmed(), request.MenuCode, button.caption);
        m_view.QuickScanItemsEnabled = true;
        return true;
    }
    // The stock code held in SYS 154 opens the value-added services only while SYS 153 is "Y";
    // otherwise it is sold like any other item.
    if (request.StockCode == sfg_GetTillParam(QStringLiteral("SYS"), 154) &&
        sfg_GetTillParam(QStringLiteral("SYS"), 153) == QLatin1String("Y")) {
        OpenValueAddedServices();
        m_view.QuickScanItemsEnabled = true;
        return true;
    }

    // A link code goes ahead of the stock code; the stock code is used when the link code is
    // blank.
    m_view.Code.text = request.LinkCode.trimmed().isEmpty() ? request.StockCode : request.LinkCode;
    double quantity = request.Quantity;
    // In express mode a quantity the cashier entered beats the button's own: with 6 on the button
    // and 2 entered, 2 are sold. If both are zero, the quantity field and the line are left as
    // they were.
    if (sExpressMode && sExpressQtyPressed && quantityField() != 0)
        quantity = quantityField();
    if (quantity != 0) {
        setQuantityField(quantity);
        CurrentDocument().Line.Quantity = quantity;
    }
    sQuickScanSelected = true;
    lStockCodeEntered = true;
    if (FindStockCode()) {
        try {
            Complete_Line_Capture();
        } catch (const TLineError& e) {
            // This exit skips CaptureReset and the move of the focus that follow a captured line.
            showLineError(QStringLiteral("002T-010"), QString(), e, QStringLiteral("QuickScan"));
            m_view.QuickScanItemsEnabled = true;
            return true;
        }
        m_view.QuickScanItemsEnabled = true;
        CaptureReset();
        m_view.Focus = panelField;
    } else {
        CaptureReset();
        m_view.QuickScanItemsEnabled = true;
    }
    return true;
}

void TSalesEntry::LoadSubMenuButtons(const QString& kind, const QString& menuCode, const QString& caption)
{
    ClearSubMenuButtons();
    m_view.SubMenuEmpties = kind != QLatin1String("M");
    // The caption is escaped because it goes inside markup: "Tea & Milk" would otherwise be read
    // as part of it.
    m_view.SubMenuCaption =
        QStringLiteral("<FONT color=\"#FFFFFF\" size=\"11\" face=\"Tahoma\"><B><P align=\"center\">") +
        caption.toHtmlEscaped() + QStringLiteral("</P></B></FONT>");
    size_t next = 0;
    // Matching items are packed from the first button in list order, without gaps; those beyond
    // the last button are left out.
    for (const TQuickSubMenuItem& item : Glob().QuickSubMenuList) {
        if (next >= m_view.SubMenuButtons.size())
            break;
        if (item.MenuCode.trimmed() != menuCode.trimmed())
            continue;
        m_view.SubMenuButtons[next++] = {true, true, item.ShortName, item.RecID, QString()};
    }
    m_view.SubMenu = true;
    m_view.SubMenuEnabled = true;
    m_view.Focus = CaptureFocus::SubMenuField;
}

void TSalesEntry::ClearSubMenuButtons() { m_view.SubMenuButtons = {}; }

void TSalesEntry::SubMenuButton(int n)
{
    if (n < 1 || n > 32 || !m_view.SubMenuEnabled)
        return;
    QuickScanSubMenu(n);
    // Enabled here whatever the outcome, which the capture-error exit of QuickScanSubMenu relies
    // on, as it returns with the panel still locked. The sub-menu stays open for another item
    // until it is closed.
    m_view.SubMenuEnabled = true;
    m_view.Focus = CaptureFocus::SubMenuField;
}

// Takes the same steps as QuickScan from the request onwards, but without the tests for menus and
// value-added services: a sub-menu item is always looked up as stock.
bool TSalesEntry::QuickScanSubMenu(int n)
{
    sFunction = kNewLine;
    m_view.SubMenuEnabled = false;
    const int recId = m_view.SubMenuButtons[size_t(n - 1)].recId;
    if (recId == 0) {
        m_view.SubMenuEnabled = true;
        m_view.Focus = CaptureFocus::SubMenuField;
        return true;
    }
    if (!sgsd_Get_QuickScanSubItem(recId)) {
        m_view.SubMenuEnabled = true;
        return false;
    }
    const TStockRequest request = StockRequest();
    m_view.Code.text = request.LinkCode.trimmed().isEmpty() ? request.StockCode : request.LinkCode;
    double quantity = request.Quantity;
    if (sExpressMode && sExpressQtyPressed && quantityField() != 0)
        quantity = quantityField();
    if (quantity != 0) {
        setQuantityField(quantity);
        CurrentDocument().Line.Quantity = quantity;
    }
    sQuickScanSelected = true;
    lStockCodeEntered = true;
    if (!FindStockCode()) {
        m_view.SubMenuEnabled = true;
        CaptureReset();
        return true;
    }
    try {
        Complete_Line_Capture();
    } catch (const TLineError& e) {
        showLineError(QStringLiteral("002T-048"), kSubMenuCaptureFailed, e, QStringLiteral("QuickScanSubMenu"));
        return true;
    }
    m_view.SubMenuEnabled = true;
    CaptureReset();
    return true;
}

void TSalesEntry::SpeedButton(int n)
{
    if (n < 1 || n > 18 || !m_view.SpeedButtonsEnabled)
        return;
    // The lock is held and released only here, so SpeedButtonProcess can return from any point
    // without touching it.
    m_view.SpeedButtonsEnabled = false;
    SpeedButtonProcess(n);
    m_view.SpeedButtonsEnabled = true;
}

// False means the item could not be read; an empty button, an unknown code or a capture error
// already shown gives true.
bool TSalesEntry::SpeedButtonProcess(int n)
{
    sFunction = kNewLine;
    const int recId = m_view.SpeedButtons[size_t(n - 1)].recId;
    if (recId == 0)
        return true;
    if (!sgsd_Get_QuickScanItem(recId))
        return false;
    const TStockRequest request = StockRequest();
    m_view.Code.text = request.LinkCode.trimmed().isEmpty() ? request.StockCode : request.LinkCode;
    double quantity = request.Quantity;
    if (sExpressMode && sExpressQtyPressed && quantityField() != 0)
        quantity = quantityField();
    if (quantity != 0) {
        setQuantityField(quantity);
        CurrentDocument().Line.Quantity = quantity;
    }
    sQuickScanSelected = true;
    lStockCodeEntered = true;
    if (!FindStockCode()) {
        CaptureReset();
        return true;
    }
    try {
        Complete_Line_Capture();
    } catch (const TLineError& e) {
        showLineError(QStringLiteral("002T-049"), kSpeedCaptureFailed, e, QStringLiteral("SpeedButtonProcess"));
        return true;
    }
    CaptureReset();
    return true;
}

void TSalesEntry::SubMenuClose()
{
    m_view.SubMenu = false;
    if (sStopCapture)
        ResetScanning();
    else
        CaptureReset();
}

void TSalesEntry::HideSpeedButtons()
{
    sShowSpeedButtons = false;
    m_view.SpeedPanel = false;
    m_view.Focus = CaptureFocus::Grid;
    CaptureReset();
}

} // namespace till
