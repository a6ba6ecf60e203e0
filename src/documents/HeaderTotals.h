#pragma once

#include "core/schema/DocumentColumns.h"
#include "documents/CurrentDocument.h"

#include <tuple>
#include <type_traits>

// The header's totals: what its lines sum to. Every copy of summed totals into a header and
// the binding of them to the header row go over these lists, so a total added here reaches
// each of them.
namespace till::header_totals {

template <class T>
struct StoredTotal {
    T TDocHeaderGroup::*field;
    DocHeaderCol column;
    bool cents; // bound rounded to cents
};

// Summed by every recount and stored in the header row.
inline constexpr auto kStored =
    std::make_tuple(StoredTotal<double>{&TDocHeaderGroup::TotalExcl, DocHeaderCol::TotalExcl, true},
                    StoredTotal<double>{&TDocHeaderGroup::TotalIncl, DocHeaderCol::TotalIncl, true},
                    StoredTotal<double>{&TDocHeaderGroup::TotalVAT, DocHeaderCol::TotalVAT, true},
                    StoredTotal<double>{&TDocHeaderGroup::TotalCostExcl, DocHeaderCol::TotalCostExcl, true},
                    StoredTotal<double>{&TDocHeaderGroup::TotalCostIncl, DocHeaderCol::TotalCostIncl, true},
                    StoredTotal<double>{&TDocHeaderGroup::Profit, DocHeaderCol::Profit, true},
                    StoredTotal<double>{&TDocHeaderGroup::TotalTaxable, DocHeaderCol::TotalTaxable, true},
                    StoredTotal<double>{&TDocHeaderGroup::TotalExempt, DocHeaderCol::TotalExempt, true},
                    StoredTotal<double>{&TDocHeaderGroup::TotalRebAmnt, DocHeaderCol::TotalRebAmnt, false},
                    StoredTotal<double>{&TDocHeaderGroup::TotalLineDisc, DocHeaderCol::TotalLineDisc, false},
                    StoredTotal<int>{&TDocHeaderGroup::DetailLines, DocHeaderCol::DetailLines, false},
                    StoredTotal<double>{&TDocHeaderGroup::ManProfit, DocHeaderCol::ManProfit, false},
                    StoredTotal<double>{&TDocHeaderGroup::ManDiscount, DocHeaderCol::ManDiscount, false},
                    StoredTotal<double>{&TDocHeaderGroup::ManVAT, DocHeaderCol::ManVAT, false},
                    StoredTotal<double>{&TDocHeaderGroup::ManTotal, DocHeaderCol::ManTotal, false},
                    StoredTotal<double>{&TDocHeaderGroup::Weight, DocHeaderCol::Weight, false},
                    StoredTotal<int>{&TDocHeaderGroup::LoyaltyPnts, DocHeaderCol::LoyaltyPnts, false});

// Summed only by the screen's recount and kept on the working header, in no header column.
// The stored-lines sum leaves them as the header holds them: its kept copy of them would be
// from when that sum began.
inline constexpr auto kWorkingOnly =
    std::make_tuple(&TDocHeaderGroup::Transport, &TDocHeaderGroup::ItemCount, &TDocHeaderGroup::TovikDiscExcl,
                    &TDocHeaderGroup::TovikDiscIncl, &TDocHeaderGroup::TovikDiscVAT);

template <class Use>
void forEachStored(const Use& use)
{
    std::apply([&](const auto&... t) { (use(t), ...); }, kStored);
}

// The stored totals of `from` into `to`.
inline void copyStored(TDocHeaderGroup& to, const TDocHeaderGroup& from)
{
    forEachStored([&](const auto& t) { to.*t.field = from.*t.field; });
}

// Every total of `from` into `to`, the working header's own too.
inline void copyAll(TDocHeaderGroup& to, const TDocHeaderGroup& from)
{
    copyStored(to, from);
    std::apply([&](auto... field) { ((to.*field = from.*field), ...); }, kWorkingOnly);
}

// The stored totals bound to the header row `rec` with `cents` rounding where they are.
template <class Record, class Round>
void bindStored(Record& rec, const TDocHeaderGroup& h, const Round& cents)
{
    forEachStored([&](const auto& t) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(h.*t.field)>, double>)
            rec.set(t.column, t.cents ? cents(h.*t.field) : h.*t.field);
        else
            rec.set(t.column, h.*t.field);
    });
}

} // namespace till::header_totals
