/*
 * Takes an item from a typed or scanned code, or from the item search, to a captured line. The
 * handlers share CurrentDocument().Line and the capture fields of m_view, and sLastField tells
 * them where capture ends: 0 completes right after the code, 1 after the quantity and 2 after the
 * price. An item is loaded by filling StockRequest and then calling sgsd_GetStockData, after which
 * ShowCurrentItem copies the line to the screen. Complete_Line_Capture reports failure by throwing
 * TLineError, which each handler here catches, shows and follows with a capture reset.
 */
#include "sales/SalesEntry.h"

#include "core/DataUTIL.h"
#include "core/Lookups.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "stock/FindItem.h"
#include "stock/GetStockData.h"
#include "stock/StockEntry.h"

#include <QLocale>

namespace till {

namespace {
bool is(const QString& text, const char* value) { return text == QLatin1String(value); }
// The value is rounded by sfg_RoundValue first, so the formatting only writes out decimals already
// settled: 12.5 becomes 12.50.
QString fixed2(double v) { return QString::number(sfg_RoundValue(2, v), 'f', 2); }
// Gives the fewest digits that read back as the same number: 2.5 stays 2.5 and 3.0 becomes 3.
QString shortest(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }
} // namespace

// Only reports the error. The callers reset the capture themselves, because what has to follow
// differs between them.
void TSalesEntry::showLineError(const QString& code, const QString& prefix, const TLineError& error,
                                const QString& routine)
{
    lCanExit = false;
    sfg_ShowSystemError(code, prefix + error.message(), kSalesUnit, routine);
}

// The code is tested in a fixed order: blank, codes meant for other screens, the search sign, then
// the item lookup. The code field is disabled on entry, so each early return goes through
// CaptureReset or focusCode.
void TSalesEntry::CodeEnter()
{
    const SysGlobals& g = Glob();
    TDocLineGroup& line = CurrentDocument().Line;
    const QString routine = QStringLiteral("edStockCodeKeyPress");
    const TReadsTogether reads(tData());
    m_view.Code.enabled = false;
    lStockCodeEntered = false;
    // Only zero is replaced by 1; a negative quantity passes through unchanged.
    if (quantityField() == 0)
        setQuantityField(1);
    line.Quantity = quantityField();

    const QString code = m_view.Code.text.trimmed();
    if (code.isEmpty()) {
        CaptureReset();
        focusCode();
        return;
    }

    // Codes of other screens: compared in any case, never a line of this screen.
    const QString webItem = sfg_GetTillParam(QStringLiteral("SYS"), 154).trimmed();
    if (!webItem.isEmpty() && code.compare(webItem, Qt::CaseInsensitive) == 0) {
        if (sfg_GetTillParam(QStringLiteral("SYS"), 153) == QLatin1String("Y"))
            OpenValueAddedServices();
        CaptureReset();
        return;
    }
    // A code equal to either parameter is dropped without a message. A blank parameter is passed
    // over.
    for (const QString& ignored :
         {sfg_GetTillParam(QStringLiteral("BRANCH"), 107), sfg_GetTillParam(QStringLiteral("SYS"), 182)})
        if (!ignored.trimmed().isEmpty() && code.compare(ignored.trimmed(), Qt::CaseInsensitive) == 0) {
            CaptureReset();
            return;
        }

    // Without the permission a question mark is not special: it goes on to FindStockCode as an
    // ordinary code and normally ends in the not-found message.
    if (code == QLatin1String("?") && userParamGranted(40)) {
        m_view.Code.text.clear();
        if (!SearchStockItem()) {
            focusCode();
            return;
        }
        // The picked item goes through FindStockCode just like a typed one, by its link code when
        // it has one and by its stock code otherwise.
        m_view.Code.text = line.LinkCode.trimmed().isEmpty() ? line.StockCode : line.LinkCode;
    }

    if (!m_view.Code.text.trimmed().isEmpty()) {
        if (!FindStockCode()) {
            CaptureReset();
            return;
        }
        lStockCodeEntered = true;
        const bool scaleItem = is(line.ScaleItem, "Y");
        const ScaleConfig& scale = g.ScaleSettings;
        if (scaleItem && (is(line.ScaleType, "P") || is(line.ScaleType, "W")) && scale.Active == QLatin1String("Y") &&
            !scale.Line.Port.trimmed().isEmpty()) {
            // The server timer is held off while the weight is being confirmed and started again
            // before the answer is examined, so it runs on after a refusal too.
            stopServerTimer();
            lCanExit = false;
            // When no hook is set the answer is no, and the line is dropped instead of being
            // captured with an unconfirmed weight.
            const bool confirmed =
                ssl_SalesScreenHooks().confirmItemWeight && ssl_SalesScreenHooks().confirmItemWeight();
            startServerTimer();
            if (!confirmed) {
                setQuantityField(0);
                CaptureReset();
                return;
            }
            // The field follows the line's quantity after the confirmation, and setting sLastField
            // to 0 lets the line complete below without stopping at quantity or price.
            setQuantityField(line.Quantity);
            sLastField = 0;
        }
        if (scaleItem && is(line.WeightedItem, "Y") && line.Quantity != 0)
            sLastField = 0;
    }

    // A quick-scan selection completes at once whatever sLastField says. The reset below runs
    // after success and failure alike, so the next code starts from a clear capture.
    if (sLastField == 0 || sQuickScanSelected) {
        try {
            Complete_Line_Capture();
        } catch (const TLineError& e) {
            showLineError(QStringLiteral("002T-011"), QString(), e, routine);
        }
        CaptureReset();
        return;
    }
    // The line waits for its quantity or price.
    m_view.Focus = m_view.Quantity.tabStop && !m_view.Quantity.readOnly ? CaptureFocus::Quantity : CaptureFocus::Price;
}

// Tries the code as a known item, then as a price barcode, then as a weight barcode, each barcode
// form only when its STK parameter is Y, and finally offers the search to users allowed it. True
// means the line holds the item's data and the screen shows it. Once a step has found a record, a
// failure to load it ends the method without trying the next one.
bool TSalesEntry::FindStockCode()
{
    TDocLineGroup& line = CurrentDocument().Line;
    m_view.OnPromotion = false;
    const QString code = m_view.Code.text.trimmed();
    int recId = 0;
    if (!sfi_FindStockItem(code, recId)) {
        lCanExit = false;
        sfg_ShowSystemError(QStringLiteral("002T-014"), kFindErrorMessage + Glob().LastErrorText, kSalesUnit,
                            QStringLiteral("FindStockCode"));
        return false;
    }
    TStockRequest& request = StockRequest();
    if (recId > 0) {
        const TLookupState& lookup = sfi_Lookup();
        // Zero means the lookup gave no split, and the line's SplitCode and SplitUnits then keep
        // the values they had.
        if (lookup.LookupSplitCode > 0) {
            line.SplitCode = lookup.LookupSplitCode;
            line.SplitUnits = lookup.LookupSplitUnits;
        }
        request.RecID = recId;
        if (!sgsd_GetStockData())
            return false;
        // In empties mode only empties are taken; anything else is passed over in silence.
        if (lEmptiesMode && !is(line.StockType, "E") && !is(line.StockType, "K"))
            return false;
        ShowCurrentItem();
        return true;
    }

    // The decoders take no argument, so the raw code is put in the line before they are called. A
    // decode counts only when it also leaves a RecID above 0 in the request; otherwise the next
    // form is tried.
    line.StockCode = code;
    if (sfg_GetTillParam(QStringLiteral("STK"), 162) == QLatin1String("Y") && sgsd_Decode_PriceBarcode() &&
        request.RecID > 0) {
        if (!sgsd_GetStockData())
            return false;
        ShowCurrentItem();
        return true;
    }
    if (sfg_GetTillParam(QStringLiteral("STK"), 163) == QLatin1String("Y") && sgsd_Decode_WeightBarcode() &&
        request.RecID > 0) {
        if (!sgsd_GetStockData())
            return false;
        ShowCurrentItem();
        return true;
    }
    if (!userParamGranted(40)) {
        lCanExit = false;
        sfg_ShowSystemError(QStringLiteral("002T-015"), kNotFoundMessage, kSalesUnit, QStringLiteral("FindStockCode"));
        return false;
    }
    if (!SearchStockItem()) {
        focusCode();
        return false;
    }
    // The search leaves its choice in sSearchRECID and the line, so it has to be copied into the
    // request before the stock data is read.
    request.RecID = sSearchRECID;
    request.StockCode = line.StockCode;
    request.LinkCode = line.LinkCode;
    if (!sgsd_GetStockData())
        return false;
    ShowCurrentItem();
    return true;
}

// Returns true only for a confirmed pick. It does not load the item: both FindStockCode and
// ItemSearch must still fill StockRequest from the result.
bool TSalesEntry::SearchStockItem()
{
    TDocLineGroup& line = CurrentDocument().Line;
    // Cleared first so that a cancelled search does not leave the RecID of an earlier pick behind.
    sSearchRECID = 0;
    // The question mark asks for the search and is not itself a search text, so the picker then
    // starts empty.
    const QString start = m_view.Code.text.trimmed() == QLatin1String("?") ? QString() : m_view.Code.text;
    lCanExit = false;
    stopServerTimer();
    TItemPick pick;
    if (ssl_SalesScreenHooks().pickItem)
        pick = ssl_SalesScreenHooks().pickItem(start, CurrentDocument().Header.PriceCat, lEmptiesMode);
    startServerTimer();
    if (pick.xReturn != QLatin1String("OK"))
        return false;
    sSearchRECID = pick.xRecID;
    line.StockCode = pick.xStockCode;
    line.LinkCode = pick.xLinkCode;
    return true;
}

void TSalesEntry::ShowCurrentItem()
{
    const TDocLineGroup& line = CurrentDocument().Line;
    // Set before the quantities are shown, because the banner quantity below is written with these
    // decimals.
    m_view.Quantity.decimals = line.QtyDecimal;
    m_view.Code.text = line.StockCode;
    m_view.LinkCode.text = line.LinkCode;
    setQuantityField(line.Quantity);
    m_view.Price.value = line.Price;
    // These two stock types need a price from the operator: the price field is opened and
    // sLastField becomes 2, so CodeEnter does not complete the line straight after the code unless
    // a weighed quantity or a quick scan overrides it.
    if (is(line.StockType, "M") || is(line.StockType, "X")) {
        m_view.Price.readOnly = false;
        m_view.Price.tabStop = true;
        m_view.Price.colour.clear();
        sLastField = 2;
    }
    // Shown once a capture: the line's completion shows the item again.
    if (sfg_GetTillParam(QStringLiteral("USER"), 116) > QLatin1String("0") &&
        !(m_view.OnHandVisible && m_onHandShownFor == line.StockCode)) {
        if (sld_Get_STKBalance(line.StockCode)) {
            // The balance comes back in the shared DocBufDbl buffer, so it is read straight after
            // the call. The stock code is remembered only on success, which means a failed read is
            // tried again at the next showing.
            m_view.OnHandText = QStringLiteral("Onhand : ") + shortest(Glob().DocBufDbl[0]);
            m_view.OnHandVisible = true;
            m_onHandShownFor = line.StockCode;
        }
    }
    const QString code = line.PromotionCode.trimmed();
    // DEFLT is a promotion code that does not light the promotion mark. The flag is only switched
    // on here; FindStockCode switches it off for each new code.
    if (!code.isEmpty() && code != QLatin1String("DEFLT"))
        m_view.OnPromotion = true;
    // Replaces the price put in the field above. The banner price further down still comes from
    // PriceIncl.
    if (is(line.Promotion, "Y") && is(line.PromotionType, "V"))
        m_view.Price.value = line.OldPrice;
    m_view.Description = line.Description1;
    m_view.BannerQuantity = QString::number(quantityField(), 'f', qMax(0, m_view.Quantity.decimals));
    m_view.BannerPrice = fixed2(line.PriceIncl);
    m_view.BannerTotal = fixed2(line.LineTotalIncl);
}

// Does the same search as a question mark in the code field, but hands the pick's RecID straight
// to the request instead of sending its code through FindStockCode.
void TSalesEntry::ItemSearch()
{
    TDocLineGroup& line = CurrentDocument().Line;
    if (!SearchStockItem()) {
        focusCode();
        return;
    }
    TStockRequest& request = StockRequest();
    request.RecID = sSearchRECID;
    request.StockCode = line.StockCode;
    request.LinkCode = line.LinkCode;
    line.Quantity = quantityField();
    line.LinkQty = quantityField() * line.Units;
    if (line.Quantity == 0) {
        setQuantityField(1);
        line.Quantity = 1;
        line.LinkQty = 1;
    }
    if (!sgsd_GetStockData()) {
        focusCode();
        return;
    }
    // The chosen item is the line's: validation does not look its code up again.
    lStockCodeEntered = true;
    ShowCurrentItem();
    if (sLastField == 0) {
        try {
            Complete_Line_Capture();
        } catch (const TLineError& e) {
            showLineError(QStringLiteral("002T-003"), QString(), e, QStringLiteral("btnItemSearchClick"));
            CaptureReset();
        }
    } else if (sLastField == 1) {
        m_view.Focus = CaptureFocus::Quantity;
    } else {
        m_view.Focus = CaptureFocus::Price;
    }
}

// Starts express mode, where the quantity is typed before the code. QuantityEnter sees the mode
// and stores the quantity for the coming item instead of completing a line.
void TSalesEntry::ChangeQuantity()
{
    sExpressMode = true;
    // A quantity typed now wins over a quick-scan button's own.
    sExpressQtyPressed = true;
    m_view.Code.enabled = false;
    m_view.Quantity.readOnly = false;
    m_view.Quantity.tabStop = true;
    m_view.Quantity.colour.clear();
    m_view.Focus = CaptureFocus::Quantity;
}

void TSalesEntry::QuantityEnter()
{
    TDocLineGroup& line = CurrentDocument().Line;
    const QString routine = QStringLiteral("edQuantityKeyPress");
    // Both limit tests below are negated comparisons, so a value that is not a number is refused
    // as well. With a maximum of 100, a quantity of 100 is taken and 100.5 is not.
    const double q = quantityField();
    // The limits come before anything else: a quantity the line may not take never reaches a
    // split, a price or a write.
    if (!(q > 0)) {
        lCanExit = false;
        sfg_ShowSystemError(QStringLiteral("002T-020"), kQuantityZero, kSalesUnit, routine);
        setQuantityField(1);
        m_view.Focus = CaptureFocus::Quantity;
        return;
    }
    if (!(q <= sMaxAllowedQty)) {
        lCanExit = false;
        sfg_ShowSystemError(QStringLiteral("002T-021"), kQuantityLimit + shortest(sMaxAllowedQty), kSalesUnit, routine);
        // The typed quantity stays in the field for correction here, whereas a zero or negative
        // one is replaced by 1.
        m_view.Focus = CaptureFocus::Quantity;
        return;
    }
    const bool codeEmpty = m_view.Code.text.trimmed().isEmpty();
    // Only a line with its item splits: an express quantity waits for its code, and the price
    // grid is still the last item's.
    if (!sExpressMode && !codeEmpty && SplitContractQuantity(q))
        return;
    line.Quantity = q;
    m_view.BannerQuantity = QString::number(q, 'f', qMax(0, m_view.Quantity.decimals));
    if (sExpressMode) {
        // The quantity waits for the next code.
        sExpressQtyEntered = true;
        m_view.Quantity.readOnly = true;
        m_view.Quantity.tabStop = false;
        m_view.Quantity.colour = QStringLiteral("#F0F9FF");
        if (codeEmpty)
            focusCode();
        return;
    }
    if (codeEmpty) {
        focusCode();
        return;
    }
    // At 0 or 1 the quantity is the last thing asked and the line completes. At 2 a price is still
    // due: Process_Quantity has to accept the quantity before the focus moves on, otherwise it
    // returns to the quantity.
    if (sLastField < 2) {
        try {
            Complete_Line_Capture();
        } catch (const TLineError& e) {
            showLineError(QStringLiteral("002T-022"), kCaptureFailedQty, e, routine);
            CaptureReset();
        }
        return;
    }
    m_view.Focus = Process_Quantity() ? CaptureFocus::Price : CaptureFocus::Quantity;
}

// Keeps the three prices, rounded to two decimals, as they stood before typing, since PriceEnter
// overwrites them.
void TSalesEntry::PriceFieldEntered()
{
    TDocLineGroup& line = CurrentDocument().Line;
    line.OldPrice = sfg_RoundValue(2, line.Price);
    line.OldPriceExcl = sfg_RoundValue(2, line.PriceExcl);
    line.OldPriceIncl = sfg_RoundValue(2, line.PriceIncl);
}

void TSalesEntry::PriceEnter()
{
    const TDocHeaderGroup& h = CurrentDocument().Header;
    TDocLineGroup& line = CurrentDocument().Line;
    sPriceChange = false;
    if (m_view.Code.text.trimmed().isEmpty()) {
        focusCode();
        return;
    }
    // The typed price is compared after rounding both sides to two decimals, so entering 10 over
    // 10.00 does not count as a change.
    const double typed = m_view.Price.value;
    // A price typed by hand stays: quantity pricing does not choose the price again.
    if (sfg_RoundValue(2, typed) != sfg_RoundValue(2, line.Price))
        sPriceChange = true;
    // Without VAT the three prices are one and the same amount, so the indicator does not matter.
    if (line.VATRate == 0) {
        line.Price = line.PriceExcl = line.PriceIncl = sfg_RoundValue(2, typed);
    } else {
        line.Price = sfg_RoundValue(2, typed);
        // The typed price is taken as inclusive only when the indicator is I. At a rate of 15,
        // typing 100 otherwise gives 100.00 exclusive and 115.00 inclusive; with I, typing 115
        // gives 115.00 inclusive and 100.00 exclusive.
        if (h.VATIndicator != QLatin1String("I")) {
            line.PriceExcl = line.Price;
            line.PriceIncl = sfg_RoundValue(2, line.Price * (1 + line.VATRate / 100.0));
        } else {
            line.PriceIncl = line.Price;
            line.PriceExcl = sfg_RoundValue(2, line.Price / (1 + line.VATRate / 100.0));
        }
    }
    if (sLastField == 2) {
        try {
            Complete_Line_Capture();
        } catch (const TLineError& e) {
            showLineError(QStringLiteral("002T-023"), kCaptureFailedPrice, e, QStringLiteral("edPriceKeyPress"));
            CaptureReset();
            return;
        }
        // Completion can change the line, so the screen is filled from it again.
        ShowCurrentItem();
    }
    // The flag has served the completion above and must not carry over to the pricing of the next
    // line.
    sPriceChange = false;
}

} // namespace till
