#pragma once
#include <QDomElement>
#include <QList>

namespace till {

// What the device inventory screen shows (no widgets): notes and coins, each denomination
// split into the pieces in the recycling stacker and those in the collection cassette.
struct TInventoryRow {
    int fv = 0; // cents
    int stacker = 0;
    int cassette = 0;
    int total() const { return stacker + cassette; }
    double face() const { return fv / 100.0; }
    double amount() const { return total() * face(); }
};

struct TDeviceInventory {
    QList<TInventoryRow> notes, coins;
    double dispensableTotal = 0;
    double overallTotal = 0;

    void clear();
    // The first pass (inventory option 0): type 4 counts as dispensable only; every other
    // Cash element adds to the overall total and puts its denominations into the grid of their
    // devid (1 notes, 2 coins) as stacker pieces. Both grids sorted highest first.
    void readCounts(const QDomElement& inventoryResponse);
    // The second pass (inventory option 3): the collection cassette's pieces (note units 4056
    // to 4060, the coin unit 4084 unless its state is 22) move from stacker to cassette.
    void readCassettes(const QDomElement& inventoryResponse);
    // The row rule: an existing row loses the cassette pieces from its stacker (while it has
    // some) and gains them in its cassette; a new row takes both as given.
    static void addRow(QList<TInventoryRow>& grid, int fv, int stacker, int cassette);
};

} // namespace till
