/*
 * Walks two parsed replies: the status reply gives the deposit rows and their total, the
 * end-of-replenishment reply the note and coin sums with one slip line per counted denomination.
 * Both readers find their element through bodyChild and sum in cents. A missing element comes back
 * null and has no children, so the result is then empty with sums of 0.
 */
#include "recycler/Replenishment.h"

#include "recycler/CashCollection.h"
#include "recycler/CashRecycler.h"

namespace till {

namespace {
QDomElement bodyChild(const QDomDocument& doc, const char* name)
{
    // A document without a Body is searched from its root instead, so a reply element directly
    // below the root is found too.
    const QDomElement body = gci_Child(doc.documentElement(), QStringLiteral("Body"));
    return gci_Child(body.isNull() ? doc.documentElement() : body, QString::fromLatin1(name));
}

template <typename Fn>
void eachDenomination(const QDomElement& cash, Fn fn)
{
    for (QDomElement d = cash.firstChildElement(); !d.isNull(); d = d.nextSiblingElement())
        if (d.localName() == QLatin1String("Denomination"))
            fn(d, d.attribute(QStringLiteral("fv")).trimmed().toInt(),
               gci_Child(d, QStringLiteral("Piece")).text().trimmed().toInt());
}
} // namespace

QList<TDepositRow> gci_ReadDepositRows(const QDomDocument& statusDoc, double& total)
{
    QList<TDepositRow> rows;
    qint64 cents = 0;
    const QDomElement cash = gci_Child(bodyChild(statusDoc, "StatusResponse"), QStringLiteral("Cash"));
    eachDenomination(cash, [&](const QDomElement& d, int fv, int pieces) {
        // A missing Status reads as empty text, which is not "0", so that denomination stays out
        // of both rows and total.
        if (gci_Child(d, QStringLiteral("Status")).text().trimmed() != QLatin1String("0"))
            return;
        rows << TDepositRow{fv, pieces};
        cents += qint64(fv) * pieces;
    });
    total = cents / 100.0;
    return rows;
}

TReplenishmentResult gci_ReadReplenishment(const QDomDocument& endDoc)
{
    TReplenishmentResult r;
    qint64 notes = 0, coins = 0;
    const QDomElement response = bodyChild(endDoc, "EndReplenishmentFromEntranceResponse");
    for (QDomElement cash = response.firstChildElement(); !cash.isNull(); cash = cash.nextSiblingElement()) {
        if (cash.localName() != QLatin1String("Cash"))
            continue;
        eachDenomination(cash, [&](const QDomElement& d, int fv, int pieces) {
            // The devid is read from each Denomination, so one Cash element may mix notes and
            // coins.
            const int devid = d.attribute(QStringLiteral("devid")).trimmed().toInt();
            if (devid != 1 && devid != 2)
                return;
            (devid == 1 ? notes : coins) += qint64(fv) * pieces;
            r.lines << gci_SlipDenominationLine(fv, pieces);
        });
    }
    r.notes = notes / 100.0;
    r.coins = coins / 100.0;
    return r;
}

} // namespace till
