#pragma once
#include "core/DispensableIndicator.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace till {

struct TInventoryResponse;

// The float in a cash-recycling device, from its inventory reply, as the open-till and
// auto-restart screens take it, and the device open-float slip.

struct TInventoryEvaluation {
    double floatTotal = 0;
    double dispensableTotal = 0;
    bool listsFloat = false; // the reply names a Cash of a type other than 4
    QList<TDispensableIndicator> indicators; // in the order the reply names them
    QStringList printLines; // one per float denomination, as the slip prints it
};

enum class InventoryVerdict { Evaluated, NoResponse, ResultNotZero };

// What the device holds for the till at the cash-up, counted once as the open float counted
// it: the types other than 4 when the reply lists one (the dispensable stock is the same cash
// again), else the dispensable stock.
double sco_DeviceClosingFloat(const TInventoryEvaluation& e);

inline const QString kInventoryFailed = QStringLiteral("Inventory Operation Failed");

// Walks the reply: the stock of Cash type 4 (dispensable) sets the indicators and the
// dispensable total, every other type adds to the float and gives a printable line; a face
// value of 0 is skipped. `result` is the reply's result when it is not 0.
InventoryVerdict sco_EvaluateInventory(const TInventoryResponse* reply, TInventoryEvaluation& out, int& result);

// The indicator of a face value (in currency units), empty when it has none.
QString sco_IndicatorName(double faceValue);

// "DEVICE OPEN FLOAT": the float lines sorted as text, the float and the device session.
// False with "[<unit>.PrintInventoryslip] Error printing inventory slip. Reason: ...".
bool sco_PrintInventorySlip(const QString& unitName, const QStringList& lines, double openFloat, QString& error);

} // namespace till
