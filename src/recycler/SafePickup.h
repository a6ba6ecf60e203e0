#pragma once
#include <QDomElement>
#include <QList>
#include <QString>

namespace till {

// What the safe pickup screen reads from the device's collection units (no widgets).
struct TSafePickupRow {
    int fv = 0;
    int pieces = 0;
    double face() const { return fv / 100.0; }
    double amount() const { return qint64(fv) * pieces / 100.0; }
};

struct TSafePickupReading {
    QList<TSafePickupRow> rows; // the notes cassette and the coins box, highest first
    double notes = 0; // notes collection units 4056 to 4060
    double coins = 0; // coins collection unit 4084
    double mixNotes = 0, box1Notes = 0, box2Notes = 0, mixCoins = 0;
    QString noteStatus, coinStatus; // empty: the label stays as it was

    // The CashUnits of an inventory reply, by the unit groups.
    void read(const QDomElement& inventoryResponse);
    int piecesTotal() const;
    double amountTotal() const;
};

} // namespace till
