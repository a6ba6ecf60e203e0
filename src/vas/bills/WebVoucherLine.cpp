/*
 * Turns the voucher held in the portal's response fields into one priced line of the open sale and
 * stores it. swv_WriteVoucher loads the stock item into the shared current line, lays the
 * voucher's name, cost, price and VAT over it and has swv_CalculateLineTotal work out the totals;
 * only a line that passes goes on to the database. The SQL is gathered in one batch and executed
 * at the end, so a refusal on the way stores no line. Both functions work on CurrentDocument(), so
 * the header's type, VAT indicator and price category must be filled beforehand.
 */
#include "vas/bills/WebVoucherLine.h"

#include "core/DataUTIL.h"
#include "core/DocNumbers.h"
#include "core/PoleDisplay.h"
#include "core/SqlBatch.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/DocRenumber.h"
#include "documents/DocTotals.h"
#include "documents/SysTempFiles.h"
#include "documents/WorkingLines.h"

#include <QCoreApplication>

namespace till {

namespace {

bool is(const QString& value, const char* wanted)
{
    return value.trimmed().compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
}

QString fixed2(double value) { return QString::number(value, 'f', 2); }

// Positions count from 1. The string is padded with "N" until the text fits, so a short or empty
// one works too: "022" at position 3 of an empty string gives "NN022".
void setFlag(QString& flags, int position, const QString& text)
{
    while (flags.size() < position - 1 + text.size())
        flags += QLatin1Char('N');
    flags.replace(position - 1, text.size(), text);
}

void showError(const QString& code, const QString& message, const char* routine)
{
    sfg_ShowSystemError(code, message, kWebVoucherLineUnit, QLatin1String(routine));
}

// The pole's second line: quantity x price in ten columns, the total right-aligned in nine.
QString poleAmounts(const TDocLineGroup& l)
{
    // One at 50.00 shows as a blank, "1x50.00" filled to ten columns and "50.00" right-aligned in
    // nine, twenty in all. Justifying pads but does not cut, so a longer amount makes the line
    // longer than twenty.
    const QString left =
        (QString::number(l.Quantity, 'g', 15) + QStringLiteral("x") + QString::number(l.PriceIncl, 'f', 2))
            .leftJustified(10, QLatin1Char(' '));
    return QStringLiteral(" ") + left + QString::number(l.LineTotalIncl, 'f', 2).rightJustified(9, QLatin1Char(' '));
}

} // namespace

bool swv_CalculateLineTotal()
{
    SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    TDocLineGroup& l = CurrentDocument().Line;
    // Both roundings read the decimals from the line when called, so the stock item must be loaded
    // before this function runs.
    const auto sell = [&l](double v) { return sfg_RoundValue(l.SellDecimal, v); };
    const auto cost = [&l](double v) { return sfg_RoundValue(l.CostDecimal, v); };
    bool result = true;

    // Quantity, cost and selling decimals of 0, 2 and 2 become "022" at positions 3 to 5. With one
    // digit each, the rest of the flag string, the "R" at position ten included, stays in place.
    setFlag(l.SapDocNo, 3,
            QString::number(l.QtyDecimal) + QString::number(l.CostDecimal) + QString::number(l.SellDecimal));
    l.LineTotal = sell(l.Price * l.Quantity - l.LineDiscount);

    // The rebate is held without VAT; the inclusive figure adds the line's rate, so 2.00 at 15%
    // becomes 2.30. It serves the below-cost check and its dialog, and the profit leaves it out.
    const double unitRebate = is(sfg_GetTillParam(QStringLiteral("CO"), 3), "L") ? l.RebAmnt : l.RebAvgAmnt;
    const double rebateExcl = unitRebate * l.Quantity;
    const double rebateIncl = sell((l.VATRate / 100.0 + 1) * rebateExcl);

    // The refusal returns before cost, VAT and profit are worked out, so after it the line is only
    // partly calculated.
    if (l.LineTotal <= 0 && sfg_GetTillParam(QStringLiteral("USER"), 4) != QLatin1String("Y")) {
        showError(QStringLiteral("081T-009"), QStringLiteral("The Selling Price IS ZERO"), "CalculateLineTotal");
        return false;
    }

    // For these items the cost follows from the selling price and replaces what the caller put
    // there. With PriceExcl 100, MiscGP 10 and VAT 15%, the margin is 10, CostExcl 90 and CostIncl
    // 103.50, while the average costs stay at the full price. A MiscGP of 0.02 or less leaves cost
    // equal to price.
    if (is(l.StockType, "M") || is(l.StockType, "X")) {
        l.CostExcl = cost(l.PriceExcl);
        l.CostIncl = cost(l.PriceIncl);
        l.AvgCostExcl = l.CostExcl;
        l.AvgCostIncl = l.CostIncl;
        if (cost(l.MiscGP) > 0.02) {
            const double margin = cost(sell(l.PriceExcl * l.MiscGP / 100.0));
            l.CostExcl = l.PriceExcl - margin;
            l.CostIncl = cost((l.VATRate / 100.0 + 1) * l.CostExcl);
        }
    }
    l.TotalCostExcl = cost(l.CostExcl * l.Quantity);
    l.TotalCostIncl = cost(l.CostIncl * l.Quantity);
    l.LinkQty = l.LinkCode.trimmed().isEmpty() ? 1 : l.Units;

    // With indicator "I" the total contains the VAT: 115 at 15% gives VAT 15 and 100 without.
    // Otherwise VAT is added: 100 gives 15 and 115. The third figure comes from the two rounded
    // ones, so the parts add up to the total.
    if (l.VATRate == 0) {
        l.LineVAT = 0;
        l.LineTotalExcl = l.LineTotalIncl = l.LineTotal;
    } else if (!is(h.VATIndicator, "I")) {
        l.LineTotalExcl = l.LineTotal;
        l.LineVAT = sell(l.VATRate / 100.0 * l.LineTotalExcl);
        l.LineTotalIncl = sell(l.LineTotal + l.LineVAT);
    } else {
        l.LineTotalIncl = l.LineTotal;
        l.LineVAT = sell(l.VATRate / (l.VATRate + 100.0) * l.LineTotal);
        l.LineTotalExcl = sell(l.LineTotal - l.LineVAT);
    }
    // Indicator "N" was treated above as a price without VAT and had VAT added; this takes it off
    // again, so it has to come after the split.
    if (l.VATRate != 0 && is(h.VATIndicator, "N")) {
        l.LineVAT = 0;
        l.LineTotalExcl = l.LineTotalIncl = l.LineTotal;
    }

    const QString promotion = l.PromotionCode.trimmed();
    // The comparison is without VAT, whatever the dialog shows, and allows five cents: at a line
    // total of 100.00 a cost after rebate of 100.05 passes and 100.06 is refused. A promotion code
    // other than "DEFLT" skips the check.
    if (!is(h.TxTp, "POSCSR") && !is(h.TxTp, "POSART") && (promotion.isEmpty() || is(promotion, "DEFLT")) &&
        is(l.SellBelowCost, "N") && is(sfg_GetTillParam(QStringLiteral("USER"), 12), "N") &&
        sfg_RoundValue(2, l.TotalCostExcl - rebateExcl) > sfg_RoundValue(2, l.LineTotalExcl + 0.05)) {
        g.LastErrorText = QStringLiteral("User Parameter [12]");
        const bool incl = is(h.VATIndicator, "I");
        const double price = incl ? l.LineTotalIncl : l.LineTotalExcl;
        const double rebate = incl ? rebateIncl : rebateExcl;
        const double nett = (incl ? l.TotalCostIncl : l.TotalCostExcl) - rebate;
        showError(QStringLiteral("081T-010"),
                  QStringLiteral("You CANNOT Sell this Item BELOW NETT COST\r\rNett Cost : ") + fixed2(nett) +
                      QStringLiteral("\rSelling Price : ") + fixed2(price) + QStringLiteral("\rRebate : ") +
                      fixed2(rebate),
                  "CalculateLineTotal");
        result = false;
    }

    l.Profit = sell(l.LineTotalExcl - l.TotalCostExcl);
    l.SalesRep = g.SessionSalesRepCode.trimmed().isEmpty() ? h.SalesRep : g.SessionSalesRepCode;
    return result;
}

bool swv_WriteVoucher(TWebVasPortal& portal)
{
    SysGlobals& g = Glob();
    TDocHeaderGroup& h = CurrentDocument().Header;
    TDocLineGroup& l = CurrentDocument().Line;
    const TWebVoucherResponse& r = portal.r;
    st_Clear_Detail();
    QString error;
    if (!portal.GetStockData(r.sStockCode, r.sLinkCode, error)) {
        showError(QStringLiteral("081-005"), QStringLiteral("Failed to retrieve stock data. Reason: ") + error,
                  "WriteVoucher");
        return false;
    }
    // The message's values go on after GetStockData, which fills the same line and would otherwise
    // overwrite them.
    l.Quantity = 1;
    l.LinkQty = 1;
    l.StockCode = r.sStockCode;
    l.LinkCode = r.sLinkCode;
    l.Description1 = r.sVoucherName;
    l.Barcode = r.sBarcode.isEmpty() ? r.sVoucherCode : r.sBarcode;
    l.VATCode = r.sHasVAT ? QStringLiteral("S") : QStringLiteral("Z");
    l.VATRate = sfg_GetVatRate(l.VATCode, sfg_DateString());
    const double rate = l.VATRate;
    const bool split = r.sHasVAT && rate > 0;
    // Interim costs from the message; the line calculation replaces them.
    l.CostIncl = l.CostExcl = r.sCost;
    // VAT is taken out of the inclusive amount and rounded before the subtraction: 115 at 15%
    // gives 15, leaving 100. The price below is split the same way.
    if (split)
        l.CostExcl =
            sfg_RoundValue(l.CostDecimal, l.CostIncl - sfg_RoundValue(l.CostDecimal, l.CostIncl * rate / (rate + 100)));
    l.Price = l.PriceIncl = l.PriceExcl = r.sValue;
    if (split)
        l.PriceExcl = sfg_RoundValue(l.SellDecimal,
                                     l.PriceIncl - sfg_RoundValue(l.SellDecimal, l.PriceIncl * rate / (rate + 100)));
    l.OldPrice = l.BasePrice = l.Price;
    l.Promotion = QStringLiteral("N");
    l.PromotionCode = QStringLiteral("DEFLT");
    l.BasePriceCode = h.PriceCat;
    l.PriceCode = sfg_GetTillParam(QStringLiteral("BRANCH"), 6);
    l.Text2 = r.sVoidable ? QStringLiteral("True") : QStringLiteral("False");
    l.Text3 = r.sSerialNo;
    l.Text4 = r.sMessageType;
    l.LineNotes = r.sResponse;
    l.CreditNoteReason = r.sUUID;
    // Must be set before the calculation, which writes the three decimals into this string.
    l.SapDocNo = swp_VoucherLineFlags();
    QCoreApplication::processEvents();
    if (!swv_CalculateLineTotal())
        return false;
    l.Text1 = l.PromoNo;
    if (g.PoleDisplayMode != QLatin1String("N"))
        sld_PoleDisplay(QStringLiteral(" ") + l.Description1.left(19), poleAmounts(l));

    // The renumbering, the opening of the sale, the line and its header totals commit together.
    SqlBatch batch;
    if (!st_ReNum_DetailLines(batch)) {
        showError(QStringLiteral("081T-006"),
                  QStringLiteral("Failed to re-number detail lines. Reason: ") + g.LastErrorText, "WriteVoucher");
        return false;
    }
    // The renumbering leaves the next line number here; zero or less is taken as a sale without
    // lines, which is then opened first.
    int lineNo = g.DocBufInt[0];
    bool opensDocument = false;
    if (lineNo <= 0) {
        // A temporary number already in the header is used again, so a repeated attempt does not
        // draw another.
        if (h.TempDocNo.trimmed().isEmpty()) {
            QString number;
            if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), number)) {
                showError(QStringLiteral("081T-007"),
                          QStringLiteral("Failed to generate temporary document number. Reason: ") + g.LastErrorText,
                          "WriteVoucher");
                return false;
            }
            h.TempDocNo = number;
        }
        h.DocNo = h.TempDocNo;
        SqlBatch opening;
        st_Clear_TempTables(opening, QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
        if (!st_Write_Header(opening)) {
            showError(QStringLiteral("081T-008"), QStringLiteral("Error Writing TempDetails\r") + g.LastErrorText,
                      "WriteVoucher");
            return false;
        }
        // The clearing and the header must run before the statements already gathered, so these
        // are appended to the opening batch, which then takes their place.
        opening.append(batch);
        batch = std::move(opening);
        lineNo = 10;
        opensDocument = true;
    }
    h.DocNo = h.TempDocNo;
    h.LineNo = lineNo;
    TLineIdDraws draws;
    const bool built = st_Write_DetailWithItsId(batch, draws);
    if (built)
        st_AddHeaderTotals(batch);
    // A line that could not be built stops here, before anything is executed.
    if (!built || !st_ExecWithLineIds(batch, draws, l)) {
        h.LineNo = lineNo;
        showError(QStringLiteral("081T-008"), QStringLiteral("Error Writing TempDetails\r") + g.LastErrorText,
                  "WriteVoucher");
        return false;
    }
    if (opensDocument)
        g.OpenDocumentTxTp = h.TxTp;
    // The sales screen reads its lines again.
    st_WorkingLines().forget();
    st_UpdateHeaderTotals(HeaderWrite::UnlessHeld);
    st_Clear_Detail();
    return true;
}

} // namespace till
