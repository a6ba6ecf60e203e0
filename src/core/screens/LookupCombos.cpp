/*
 * Fills combo boxes from named lookups, a till's cash-ups and the printers. The lookup functions
 * fetch the items and this code moves them into the widget, clearing it first so that a failed
 * read of a known list leaves it empty rather than stale.
 */
#include "core/screens/LookupCombos.h"

#include "core/Lookups.h"
#include "core/SysFuncGlobal.h"

#include <QComboBox>
#include <QPrinterInfo>

namespace till {

bool sld_LoadCombo(const QString& listName, QComboBox* combo, const QString& firstEntry, const QString& filter1,
                   const QString& filter2, const QString& orderOverride)
{
    QStringList items;
    bool known = false;
    const bool ok = sld_LookupItems(listName, firstEntry, filter1, filter2, orderOverride, items, known);
    // An unknown list name counts as success and leaves the combo as it was.
    if (!known)
        return true;
    combo->clear();
    if (ok)
        combo->addItems(items);
    return ok;
}

bool sld_LoadCashupCombo(const QString& tillNo, QComboBox* combo)
{
    combo->clear();
    QStringList items;
    if (!sld_CashupItems(tillNo, items))
        return false;
    combo->addItems(items);
    return true;
}

namespace {
PrinterListSource& printerSource()
{
    static PrinterListSource source;
    return source;
}
} // namespace

// Replaces the source of printer names; an empty one brings back the system's list.
void sld_SetPrinterListSource(PrinterListSource source) { printerSource() = std::move(source); }

void sld_LoadPrintersCombo(QComboBox* combo)
{
    combo->clear();
    // The print service's queues, then the configured slip printer, which may be a network
    // printer or a device file the service does not list.
    combo->addItems(printerSource() ? printerSource()() : QPrinterInfo::availablePrinterNames());
    const QString slipPrinter = Glob().SlipPrinterSetting.trimmed();
    // Added only when the list does not have it yet; findText compares the whole text, case
    // included.
    if (!slipPrinter.isEmpty() && combo->findText(slipPrinter) < 0)
        combo->addItem(slipPrinter);
    if (combo->count() > 0)
        combo->setCurrentIndex(0);
}

} // namespace till
