#pragma once
#include <QDomDocument>
#include <QList>
#include <QStringList>

namespace till {

// What the replenishment screen reads from the device (no widgets).

// One counted denomination while cash is fed.
struct TDepositRow {
    int fv = 0;
    int pieces = 0;
    double face() const { return fv / 100.0; }
    double amount() const { return qint64(fv) * pieces / 100.0; }
};

// The Denominations of the status reply's Cash element whose Status is 0, and their total.
QList<TDepositRow> gci_ReadDepositRows(const QDomDocument& statusDoc, double& total);

// The ended replenishment: note (devid 1) and coin (devid 2) values and the slip's lines; other
// devices are skipped.
struct TReplenishmentResult {
    double notes = 0, coins = 0;
    QStringList lines;
    double total() const { return notes + coins; }
};
TReplenishmentResult gci_ReadReplenishment(const QDomDocument& endDoc);

} // namespace till
