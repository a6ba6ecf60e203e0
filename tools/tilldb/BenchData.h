#pragma once
#include "core/DataUTIL.h"

#include <QString>
#include <functional>

namespace till::demo {

// A store-sized catalogue for timing the scan path: items with barcodes and default prices,
// and promotions in force for one customer: contract rules spread over the contracts that
// customer holds, and supplier promotions. Added on top of the demo set (same company and
// branch); the whole fill is one transaction with one prepared statement per table, then the
// engine gathers the statistics of the tables it filled.
struct BenchDataSize {
    int items = 200000;
    int contracts = 90; // price contracts of the customer
    int supplierContracts = 10; // supplier-promotion contracts of the customer
    int promotions = 5000; // contract rules and supplier promotions together
    int suppliers = 50;
    // Every variantEvery-th item belongs to one of `variants` variants, each priced by variant
    // promotion tiers for everyone: two quantity bands, or for every fifth variant a
    // three-for.
    int variantEvery = 10;
    int variants = 500;
};

inline const QString kBenchAccount = QStringLiteral("BENCH01");

// The barcode and the stock code of item n (0-based).
QString benchBarcode(int n);
QString benchStockCode(int n);
// The variant of item n; empty when it has none.
QString benchVariant(int n, const BenchDataSize& size);

// Called now and then with the rows written so far and the rows to write.
using BenchProgress = std::function<void(qint64 done, qint64 total)>;

bool fillBenchData(TtData& data, const BenchDataSize& size, QString* error, const BenchProgress& progress = {});

} // namespace till::demo
