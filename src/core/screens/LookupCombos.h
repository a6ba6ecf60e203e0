#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;

namespace till {

// Fill combo boxes from the look-up lists (core/Lookups.h). Each answers false when the read
// failed, the reason in LastErrorText; the combo is then left empty.

// A combo of a named list. An unknown list name leaves the combo exactly as it was.
bool sld_LoadCombo(const QString& listName, QComboBox* combo, const QString& firstEntry, const QString& filter1,
                   const QString& filter2, const QString& orderOverride = QString());
// The till's open cash-up, then its closed ones, newest first.
bool sld_LoadCashupCombo(const QString& tillNo, QComboBox* combo);
// The print service's queues and the configured slip printer; the first one selected.
void sld_LoadPrintersCombo(QComboBox* combo);
// The printer names sld_LoadPrintersCombo offers: the machine's print queues unless another
// source is set (tests offer their own; an empty one restores the machine's).
using PrinterListSource = std::function<QStringList()>;
void sld_SetPrinterListSource(PrinterListSource source);

} // namespace till
