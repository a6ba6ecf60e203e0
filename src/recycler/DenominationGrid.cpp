/*
 * Turns the device's inventory replies into grid rows and splits a typed amount over them.
 * fillInventory rebuilds the rows and must come before fillPayable, which only sets counts on rows
 * already there. split reads those payable counts and writes each row's request, which amountTotal
 * and requested then read. Sums are kept in whole cents and divided into currency units only on
 * return.
 */
#include "recycler/DenominationGrid.h"

#include "core/SysFuncGen.h"
#include "recycler/CashRecycler.h"

#include <algorithm>
#include <cmath>

namespace till {

namespace {
template <typename Fn>
void eachDenomination(const QDomElement& response, Fn fn)
{
    for (QDomElement cash = response.firstChildElement(); !cash.isNull(); cash = cash.nextSiblingElement()) {
        if (cash.localName() != QLatin1String("Cash"))
            continue;
        for (QDomElement d = cash.firstChildElement(); !d.isNull(); d = d.nextSiblingElement()) {
            if (d.localName() != QLatin1String("Denomination"))
                continue;
            const int fv = d.attribute(QStringLiteral("fv")).trimmed().toInt();
            const int pieces = gci_Child(d, QStringLiteral("Piece")).text().trimmed().toInt();
            if (fv != 0 && pieces != 0)
                fn(fv, pieces);
        }
    }
}

void sortHighestFirst(QList<TDenominationRow>& rows)
{
    // A stable sort keeps rows of one face value in reply order, so fillPayable finds the one
    // reported first.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TDenominationRow& a, const TDenominationRow& b) { return a.fv > b.fv; });
}
} // namespace

void TDenominationGrid::fillInventory(const QDomElement& response)
{
    rows.clear();
    eachDenomination(response, [this](int fv, int pieces) {
        TDenominationRow r;
        r.fv = fv;
        r.machine = pieces;
        rows << r;
    });
    sortHighestFirst(rows);
}

void TDenominationGrid::fillPayable(const QDomElement& response)
{
    eachDenomination(response, [this](int fv, int pieces) {
        // One row takes the count: two rows of one face value would offer the pieces twice.
        for (TDenominationRow& r : rows)
            if (r.fv == fv) {
                r.payable = pieces;
                break;
            }
    });
    sortHighestFirst(rows);
}

double TDenominationGrid::split(double amount)
{
    // Rounding after the multiplication matters: 0.29 * 100 is slightly below 29 in a double, and
    // a plain cast would lose a cent.
    qint64 rest = amount > 0 ? qint64(std::llround(sfg_RoundValue(2, amount) * 100)) : 0;
    // Rows skipped by the loop below keep this 0 rather than the request of an earlier split.
    for (TDenominationRow& r : rows)
        r.request = 0;
    // With 70.00 asked, one 50.00 and three 20.00 payable, rest starts at 7000. The 50.00 row
    // gives its one piece and leaves 2000; then 3 * 2000 passes the rest, so one 20.00 is taken
    // and 0 is returned.
    for (TDenominationRow& r : rows) {
        if (r.fv <= 0 || r.fv > rest || r.payable <= 0 || rest == 0)
            continue;
        const qint64 fits = rest / r.fv;
        const qint64 pieces = qint64(r.payable) * r.fv > rest ? fits : r.payable;
        r.request = int(pieces);
        rest -= pieces * r.fv;
    }
    return rest / 100.0;
}

int TDenominationGrid::machineTotal() const
{
    int t = 0;
    for (const TDenominationRow& r : rows)
        t += r.machine;
    return t;
}

double TDenominationGrid::inventoryTotal() const
{
    qint64 cents = 0;
    for (const TDenominationRow& r : rows)
        cents += qint64(r.machine) * r.fv;
    return cents / 100.0;
}

int TDenominationGrid::payableTotal() const
{
    int t = 0;
    for (const TDenominationRow& r : rows)
        t += r.payable;
    return t;
}

double TDenominationGrid::amountTotal() const
{
    qint64 cents = 0;
    for (const TDenominationRow& r : rows)
        cents += qint64(r.request) * r.fv;
    return cents / 100.0;
}

QList<TRecyclerDenomination> TDenominationGrid::requested() const
{
    QList<TRecyclerDenomination> out;
    for (const TDenominationRow& r : rows)
        if (r.request != 0)
            out << TRecyclerDenomination{r.fv, r.request};
    return out;
}

double gci_ReadAmountField(const QString& text)
{
    QString plain = text.trimmed();
    plain.remove(QLatin1Char(' '));
    plain.remove(QLatin1Char(','));
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v <= 0)
        return 0;
    return sfg_RoundValue(2, v);
}

} // namespace till
