/*
 * Builds the note and coin grids of the device inventory from two replies read in order.
 * readCounts empties the grids, fills the stacker pieces and computes both totals, so it has to
 * run first; readCassettes then shifts pieces to the cassette column and leaves the totals as they
 * are. Both go through addRow, the first with a cassette count of 0, the second with a stacker
 * count of 0.
 */
#include "recycler/DeviceInventory.h"

#include "recycler/CashRecycler.h"

#include <algorithm>

namespace till {

namespace {
int intAttr(const QDomElement& e, const char* name) { return e.attribute(QLatin1String(name)).trimmed().toInt(); }
int piecesOf(const QDomElement& d) { return gci_Child(d, QStringLiteral("Piece")).text().trimmed().toInt(); }

template <typename Fn>
void eachChild(const QDomElement& parent, const char* name, Fn fn)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (e.localName() == QLatin1String(name))
            fn(e);
}
} // namespace

void TDeviceInventory::clear()
{
    notes.clear();
    coins.clear();
    dispensableTotal = overallTotal = 0;
}

void TDeviceInventory::addRow(QList<TInventoryRow>& grid, int fv, int stacker, int cassette)
{
    for (TInventoryRow& r : grid)
        if (r.fv == fv) {
            // The first pass put the cassette's pieces in the stacker count, so they are taken out
            // again here: a stacker of 30 and 10 cassette pieces become 20 and 10, and total()
            // stays 30. A stacker of 0 has nothing to give up.
            if (r.stacker > 0)
                r.stacker -= cassette;
            r.cassette += cassette;
            return;
        }
    grid << TInventoryRow{fv, stacker, cassette};
}

void TDeviceInventory::readCounts(const QDomElement& response)
{
    clear();
    // Cents are summed in 64 bits and divided once at the end, so no rounding error builds up.
    qint64 dispensable = 0, overall = 0;
    eachChild(response, "Cash", [&](const QDomElement& cash) {
        const int type = intAttr(cash, "type");
        eachChild(cash, "Denomination", [&](const QDomElement& d) {
            const int fv = intAttr(d, "fv");
            const int pieces = piecesOf(d);
            if (type == 4) {
                dispensable += qint64(fv) * pieces;
                return;
            }
            overall += qint64(fv) * pieces;
            if (fv == 0)
                return;
            // An entry with another devid has already counted towards overallTotal but gets no
            // row.
            const int devid = intAttr(d, "devid");
            if (devid == 1)
                addRow(notes, fv, pieces, 0);
            else if (devid == 2)
                addRow(coins, fv, pieces, 0);
        });
    });
    dispensableTotal = dispensable / 100.0;
    overallTotal = overall / 100.0;
    const auto highestFirst = [](const TInventoryRow& a, const TInventoryRow& b) { return a.fv > b.fv; };
    std::stable_sort(notes.begin(), notes.end(), highestFirst);
    std::stable_sort(coins.begin(), coins.end(), highestFirst);
}

void TDeviceInventory::readCassettes(const QDomElement& response)
{
    eachChild(response, "CashUnits", [&](const QDomElement& units) {
        const int devid = intAttr(units, "devid");
        eachChild(units, "CashUnit", [&](const QDomElement& unit) {
            const int no = intAttr(unit, "unitno");
            if (devid == 1 && no >= 4056 && no <= 4060) {
                eachChild(unit, "Denomination", [&](const QDomElement& d) {
                    // An empty unit would otherwise add a row without pieces when its face value
                    // is not in the grid yet.
                    if (const int pieces = piecesOf(d); pieces != 0)
                        addRow(notes, intAttr(d, "fv"), 0, pieces);
                });
            } else if (devid == 2 && no == 4084 && intAttr(unit, "st") != 22) {
                eachChild(unit, "Denomination", [&](const QDomElement& d) {
                    if (const int fv = intAttr(d, "fv"); fv != 0)
                        addRow(coins, fv, 0, piecesOf(d));
                });
            }
        });
    });
}

} // namespace till
