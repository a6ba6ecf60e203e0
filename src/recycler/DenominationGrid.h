#pragma once
#include <QDomElement>
#include <QList>
#include <QString>

namespace till {

struct TRecyclerDenomination;

// The denomination grid of the device screens (no widgets): one row per denomination the
// device reported, highest face value first, with the columns "Denom", "Machine",
// "Inventory", "Payable", "Request" and "Amount".
struct TDenominationRow {
    int fv = 0; // face value in cents
    int machine = 0; // pieces in the device
    int payable = 0; // pieces the device can pay out
    int request = 0; // pieces asked for
    double face() const { return fv / 100.0; }
    double inventory() const { return machine * face(); }
    double amount() const { return request * face(); }
};

struct TDenominationGrid {
    QList<TDenominationRow> rows;

    // Rows from an inventory reply: every Denomination of every Cash element whose pieces and
    // face value are not 0 (a denomination in two elements gives two rows), sorted highest first.
    void fillInventory(const QDomElement& inventoryResponse);
    // The payable pieces from a second inventory reply, set on the first row of each face value
    // (later elements overwrite; face values without a row are ignored).
    void fillPayable(const QDomElement& inventoryResponse);

    // Splits the amount over the payable pieces, highest first, in whole cents: a row takes
    // all its payable pieces when they do not pass the rest, else as many whole pieces as fit.
    // Returns the shortage (what no piece covers) in currency units.
    double split(double amount);

    int machineTotal() const;
    double inventoryTotal() const;
    int payableTotal() const;
    double amountTotal() const;
    // The rows asked for, as the device's cash-out or collection takes them.
    QList<TRecyclerDenomination> requested() const;
};

// A typed amount as the cash-out field takes it: 0 when blank or not a number, never negative,
// to the cent.
double gci_ReadAmountField(const QString& text);

} // namespace till
