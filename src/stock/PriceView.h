#pragma once
#include "core/SessionRecords.h"

#include <QString>
#include <Qt>

namespace till {

// What "Selling Price Grid" shows of one item for the open document's customer.
struct TPriceView {
    QString Description1;
    QString Description2;
    // Every candidate price, cheapest first; equal prices by priority.
    TPriceGridList Candidates;
    // The customer's price contracts were loaded, and their detail rows.
    bool ContractsLoaded = false;
    int ContractLines = 0;
};

// Loads the item by its codes, as a sale would, to see every price it could get; the loader's
// refusals and failures show their own dialogs and answer false. Whatever the answer, the open
// document (the line being captured with it), the stock request, the price grid and the last
// lookup are left as they were: looking changes nothing.
bool spv_LoadPriceView(const QString& stockCode, const QString& linkCode, TPriceView& view);

// The grid's 33 columns: header and the text of a candidate's cell.
constexpr int kPriceViewColumns = 33;
QString spv_ColumnHeader(int column);
QString spv_CellText(const TPriceGridItem& candidate, int column);
Qt::Alignment spv_ColumnAlignment(int column);

} // namespace till
