/*
 * Turns an inventory reply into the figures of a safe pickup: one merged list of denominations
 * with their pieces, and separate amounts for the groups of collection units. The read walks the
 * CashUnits and their CashUnit elements, picks the group by devid and unitno, and feeds the list
 * from the notes units 4056 to 4060 and the coins unit 4084. The two totals are computed from that
 * list, so they are 0 until a reply has been read.
 */
#include "recycler/SafePickup.h"

#include "recycler/CashCollection.h"
#include "recycler/CashRecycler.h"

#include <algorithm>

namespace till {

namespace {
// A missing or non-numeric attribute gives 0, as toInt does, and 0 matches none of the unit
// numbers tested in read.
int intAttr(const QDomElement& e, const char* name) { return e.attribute(QLatin1String(name)).trimmed().toInt(); }

bool inGroup(int unit, std::initializer_list<int> units)
{
    return std::find(units.begin(), units.end(), unit) != units.end();
}

template <typename Fn>
void eachDenomination(const QDomElement& unit, Fn fn)
{
    for (QDomElement d = unit.firstChildElement(); !d.isNull(); d = d.nextSiblingElement())
        if (d.localName() == QLatin1String("Denomination"))
            fn(intAttr(d, "fv"), gci_Child(d, QStringLiteral("Piece")).text().trimmed().toInt());
}

// Keeps one row per face value: 3 pieces of fv 2000 followed by 2 more give a single row of 5.
void addRow(QList<TSafePickupRow>& rows, int fv, int pieces)
{
    for (TSafePickupRow& r : rows)
        if (r.fv == fv) {
            r.pieces += pieces;
            return;
        }
    rows << TSafePickupRow{fv, pieces};
}
} // namespace

// Starts from a fresh object, so no row, amount or status text of an earlier reply survives.
void TSafePickupReading::read(const QDomElement& response)
{
    *this = TSafePickupReading();
    // Declared outside the loops because the notes amount adds up over several units; whole cents
    // keep the sum exact.
    qint64 notesCents = 0;
    for (QDomElement units = response.firstChildElement(); !units.isNull(); units = units.nextSiblingElement()) {
        if (units.localName() != QLatin1String("CashUnits"))
            continue;
        const int devid = intAttr(units, "devid");
        for (QDomElement unit = units.firstChildElement(); !unit.isNull(); unit = unit.nextSiblingElement()) {
            if (unit.localName() != QLatin1String("CashUnit"))
                continue;
            const int no = intAttr(unit, "unitno");
            const int st = intAttr(unit, "st");
            qint64 cents = 0;
            const auto sum = [&cents](int fv, int pieces) { cents += qint64(fv) * pieces; };
            // Tested before the st check below, so a notes unit is counted and its status text
            // taken even at st 22. The other groups are skipped at that value.
            if (devid == 1 && no >= 4056 && no <= 4060) {
                eachDenomination(unit, [&](int fv, int pieces) {
                    if (fv == 0)
                        return;
                    addRow(rows, fv, pieces);
                    notesCents += qint64(fv) * pieces;
                });
                if (const QString text = gci_CassetteStatusText(st); !text.isEmpty())
                    noteStatus = text;
                continue;
            }
            if (st == 22)
                continue;
            if (devid == 2 && no == 4084) {
                eachDenomination(unit, [&](int fv, int pieces) {
                    if (fv == 0)
                        return;
                    addRow(rows, fv, pieces);
                    cents += qint64(fv) * pieces;
                });
                coins = cents / 100.0;
                if (const QString text = gci_CoinBoxStatusText(st); !text.isEmpty())
                    coinStatus = text;
            } else if (devid == 1 && inGroup(no, {4118, 4119, 4120, 4121, 4122, 4123})) {
                eachDenomination(unit, sum);
                mixNotes = cents / 100.0;
            } else if (devid == 1 && inGroup(no, {4108, 4109, 4110, 4111})) {
                eachDenomination(unit, sum);
                box1Notes = cents / 100.0;
            } else if (devid == 1 && inGroup(no, {4113, 4114, 4115, 4116})) {
                eachDenomination(unit, sum);
                box2Notes = cents / 100.0;
            } else if (devid == 2 && no == 4165) {
                eachDenomination(unit, sum);
                mixCoins = cents / 100.0;
            }
        }
    }
    notes = notesCents / 100.0;
    // Rows arrive in the order of the reply's units, hence the sort by face value.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TSafePickupRow& a, const TSafePickupRow& b) { return a.fv > b.fv; });
}

int TSafePickupReading::piecesTotal() const
{
    int t = 0;
    for (const TSafePickupRow& r : rows)
        t += r.pieces;
    return t;
}

// Widens to 64 bits before multiplying and divides once at the end: 3 pieces of 2000 and 4 of 50
// give 6200 cents, so 62.0.
double TSafePickupReading::amountTotal() const
{
    qint64 cents = 0;
    for (const TSafePickupRow& r : rows)
        cents += qint64(r.fv) * r.pieces;
    return cents / 100.0;
}

} // namespace till
