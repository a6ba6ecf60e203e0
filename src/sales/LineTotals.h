#pragma once
#include <QString>

namespace till {

struct TDocLineGroup;

// The money of the line being captured (CurrentDocument().Line): its discount and its
// totals, VAT, costs, rebate and profit. False stops the capture of the line; the message has
// been shown.

inline const QString kDiscountLimitLog = QStringLiteral("User Parameters [55] ");
inline const QString kBelowCostParam = QStringLiteral("User Parameter [12]");
inline const QString kSellingPriceZero = QStringLiteral("The Selling Price IS ZERO");

inline const QString kLinePriceName = QStringLiteral("The selling price");
inline const QString kLineTotalName = QStringLiteral("The line total");

// The refusal of a line whose prices are not numbers or beyond the amount columns' range,
// whatever their sign; empty when they may be compared and converted.
QString ssl_CheckLinePrices(const TDocLineGroup& line);
// The refusal of a line whose prices (not a number, negative, beyond the amount columns'
// range) or total, with the VAT added to prices without it, the document could not keep to
// the cent; empty when it may.
QString ssl_CheckLineAmounts(const TDocLineGroup& line, bool pricesIncludeVat);

// Line discount from DiscountType ("P" percent, "V" value per unit) and DiscountValue,
// within the user's maximum percentage (USER 55; contract, loyalty-contract and deal lines
// up to 100). A value discount on a line worth 0 counts as 100 %. False without a message
// for a discount of 0.
bool CalculateDiscount();

// Line total, VAT by the header's VATIndicator, costs, LinkQty from the quantity field,
// profit, warehouse and salesrep. Refuses amounts out of range (ssl_CheckLineAmounts, shown
// as "002T-031") and a line total of 0 or below (unless USER 4 or empties mode) before
// anything else is worked out, and a sale below nett cost (USER 12
// "N") after all of it.
bool CalculateLineTotal(double quantityField, bool emptiesMode);

// Position 10 of a line's flag text marks a value-added-service line ("R", "B", "H").
bool ssl_IsVasLine(const QString& sapDocNo);
// The digit at a 1-based position of the flag text as a number of decimals; 2 when there
// is no digit there.
int ssl_FlagDecimals(const QString& sapDocNo, int position);

} // namespace till
