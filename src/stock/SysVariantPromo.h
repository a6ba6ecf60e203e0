#pragma once
#include "core/SessionRecords.h"
#include "core/SqlBatch.h"
#include "documents/CurrentDocument.h"
#include "documents/DocTotals.h"

#include <QSqlRecord>
#include <QString>

#include <memory>

namespace till {

// Variant promotions: the items of one variant (the sizes or colours of one article) priced
// by how many of the variant the sale holds. Today's tiers for the sale's customer live in
// VariantPromoList (Glob()); band tiers reprice the variant's lines after every captured
// line, multi-line tiers (FromQty = ToQty above 1) price whole multiples at tender and are
// undone when the tender is left. Deal-priced lines ("DDEAL") and hand-priced lines keep
// their price but count toward the variant's quantity.
//
// Every rewritten line gets totals that agree with its new price: quantity x price rounded
// to 2 decimals, VAT and profit to match.

inline const QString kVariantPromoUnit = QStringLiteral("SysVariantPromo");
inline const QString kVariantBandCode = QStringLiteral("VARPR"); // whole line at a band tier's price
inline const QString kVariantMultiCode = QStringLiteral("VARPX"); // line or part at a multi-line tier's price
inline const QString kDealPriceCode = QStringLiteral("DDEAL");

// ---- the list ----

// Empties VariantPromoList and both tier counts.
void svp_Clear_VarPromoGrid();
// Appends today's tiers that apply to VarPromoAccount. False after the failure was shown
// (SVP-001 to SVP-003); a failed header read appends nothing.
bool svp_LoadVarPromoGrid();
// Appends every tier of the promotion and counts them. False after SVP-002 was shown.
bool svp_Add_VariantDetails(int promoNo);
// Whether STKVarPromDeb lists VarPromoAccount for the promotion. False after SVP-003 was
// shown.
bool svp_Check_Variant_Debtor(const QString& co, const QString& branch, int promoNo, bool& listed);

// ---- line revaluation: failures come back in `error` with the texts the callers report ----

// Puts every line of the variant, but deal-priced and hand-priced ones, back at its regular
// price (OldPrice) and gives the variant's quantity in the open document, every line
// counted.
bool svp_Sum_Variant_Quantity(const QString& variant, double& quantity, QString& error);
// Rewrites every line of the current line's variant, but deal-priced and hand-priced ones,
// at the current line's PriceExcl/PriceIncl with the pending variant mark.
bool svp_ReValueVariantLines(QString& error);
// The tier's variant back at the tier's regular prices. False after SVP-008 was shown.
bool svp_Reset_MultiLines(TVariantPromoItem* tier);
// Prices the tier's qualifying quantity of its variant at the tier's price, largest line
// first, splitting the line that straddles the limit; the tier's Status becomes "X".
bool svp_ReValue_MultiLines(TVariantPromoItem* tier, QString& error);
// One line at the tier's price; with split "Y" cut to `qualifying` units and the excess
// inserted as a new line at the regular price, the two committing together. `rowsRead` is
// the number of the variant's lines the revaluation read (the new line's number follows it).
bool svp_Update_MultiLine(const QSqlRecord& row, int rowsRead, const TVariantPromoItem& tier, const QString& split,
                          double qualifying, double excess, QString& error);
// Adds to `batch` the insert of the excess part of a split line at the tier's regular price,
// with its share of the line's costs.
bool svp_Add_SplitLine(const QSqlRecord& row, int rowsRead, const TVariantPromoItem& tier, double excess,
                       SqlBatch& batch, QString& error);

// ---- processing ----

// After a captured or changed line (mode "PLUS"): re-sums the current line's variant and
// prices its lines by the band tier that holds the sum. False after the failure was shown
// (SVP-004 to SVP-007). The lines it changes are written in one unit of work at its end (a
// split line at once, with what came before it); with `headerWritten`, the header totals they
// make commit in that unit too, and it tells whether they did.
bool svp_Process_VariantPromo(const QString& mode, bool* headerWritten = nullptr);
// A new line's repricing taken into the line's own batch, so the line, the lines it reprices
// and the header totals commit together. What the pricing changed in the session (the tiers,
// the pending variant mark, the line group) is put back when it goes without `keep()`.
class TVariantJoin {
public:
    TVariantJoin() = default;
    ~TVariantJoin();
    TVariantJoin(const TVariantJoin&) = delete;
    TVariantJoin& operator=(const TVariantJoin&) = delete;
    // The stored lines the batch now rewrites, with their columns as written.
    QList<qint64> changed;
    TLineUpdates updates;
    // The batch committed: the session stays priced.
    void keep();
    // The batch did not commit: the session as it was before the pricing.
    void undo();

private:
    friend bool svp_JoinVariantRepricing(SqlBatch&, qint64, bool, TVariantJoin&);
    void save();
    struct Saved {
        TVariantPromoList tiers;
        int markNo = 0;
        QString mark, markType, markCode;
        TDocLineGroup line;
    };
    std::unique_ptr<Saved> m_saved;
};
// Before a new line's batch runs (its line inserts in it, not yet run): prices the current
// line's variant as svp_Process_VariantPromo("PLUS") would once the batch has committed, over
// the kept lines as the batch leaves them (less `removedRecId`, none when `emptiesLines`, its
// new lines after them), and adds its writes to the batch: the new lines' prices in their
// inserts, then the updates of the stored lines it changes. True when the repricing is in the
// batch, or there is none (no variant); false, with batch and session as they were, when it
// must run after the commit instead (a line it would split, the lines unreadable).
bool svp_JoinVariantRepricing(SqlBatch& batch, qint64 removedRecId, bool emptiesLines, TVariantJoin& join);
// At tender: applies every multi-line tier whose variant reaches its multiple. Returns never
// get multi-line prices. False after the failure was shown (SVP-009 to SVP-011).
bool svp_Process_Multi_PromoLines();
// When the tender is left without completing: resets the multi-line tiers and puts every
// line priced by one ("VARPX") back at its regular price. False after SVP-012 was shown.
bool svp_Restore_ALL_VariantLines();

} // namespace till
