#pragma once
#include "core/SqlBatch.h"

#include <QString>

namespace till {

// Combo promotions: a fixed set of items sold together for one price. Today's combos of the
// stock branch are loaded into ComboHdrList and ComboDetlList (Glob()); at completion they
// are applied to the open document, each application moving the consumed line quantities
// into TempComboDetails behind one "COMBO-PROMO" title line; before the document is stored
// the parts go back into the lines at their combo prices.

inline const QString kComboPromosUnit = QStringLiteral("SysComboPromos");
inline const QString kComboTitleStockCode = QStringLiteral("COMBO-PROMO");
inline const QString kComboStockType = QStringLiteral("G");
inline const QString kComboPromotionCode = QStringLiteral("COMBO");

// ---- loading ----

// Empties both lists and loads today's combos (Status not "D", with at least one component)
// with their components. True when everything loaded; false after the failure was shown
// (SCP-001 to SCP-003); what loaded before it stays in the lists.
bool scp_Load_ComboPromos();
// The number of component rows of a combo. False with the reason in LastErrorText.
bool scp_Count_ComboLines(int comboNo, int& lines);
// Appends the combo's components to ComboDetlList in RecID order and gives the sums of their
// unit costs (one addend per component row). False with the reason in LastErrorText.
bool scp_Load_ComboDetails(int comboNo, double& costExcl, double& costIncl);

// ---- application ----

// Tries every loaded combo, in list order, against the open document's lines, up to MaxCust
// applications each. Every application is one transaction: the consumed parts, the reduced
// or deleted lines and the title line commit together or not at all. False when the lines
// could not be read or none was left to try.
bool scp_Apply_ComboPromos();

// A component's default unit prices, or its override unit costs, found by item or by
// variant. `found` tells whether a component row answered. False after the read failure was
// shown (SCP-008 to SCP-011).
struct TComboPrices {
    bool found = false;
    double Excl = 0;
    double Incl = 0;
};
bool scp_GetComboItemPrice(int comboNo, const QString& stockCode, const QString& linkCode, TComboPrices& prices);
bool scp_GetComboVariantPrice(int comboNo, const QString& variantCode, TComboPrices& prices);
bool scp_CheckOverCost(int comboNo, const QString& stockCode, const QString& linkCode, TComboPrices& costs);
bool scp_CheckVariantOverCost(int comboNo, const QString& variantCode, TComboPrices& costs);

// ---- merge ----

// Puts the open document's combo parts back as ordinary lines and removes the title lines
// and the merged parts, all in one transaction. True when there was nothing to merge or the
// merge committed; false after the failure was shown (SCP-006, SCP-007 or the executor's).
bool scp_Merge_ComboDetailLines();

// A completion that stores the document in one transaction of its own merges over the rows
// it read instead (scd_MergeComboParts, documents/SysCreateDocs.h).

} // namespace till
