/*
 * Turns a cash recycler's inventory reply into a float total, a dispensable total, indicators and
 * slip lines, and prints the open-float slip. sco_EvaluateInventory walks the reply's Cash
 * elements and their Denomination children, and leaves everything in one TInventoryEvaluation.
 * sco_DeviceClosingFloat then picks one of the two totals from it, and the print lines built
 * during the walk suit sco_PrintInventorySlip. The verdict must be checked before the totals are
 * used, because they are also 0 when no usable reply came.
 */
#include "cashoffice/DeviceFloat.h"

#include "core/Clock.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "print/SlipText.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"
#include "recycler/CashRecycler.h"

#include <algorithm>

namespace till {

namespace {
// Looks at direct children only and keeps document order. Without namespace processing Qt leaves
// localName() empty, so the prefix is cut off by hand: "x:Cash" matches "Cash" either way.
QList<QDomElement> children(const QDomElement& parent, const QString& localName)
{
    QList<QDomElement> out;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString name = e.localName().isEmpty() ? e.tagName().section(QLatin1Char(':'), -1) : e.localName();
        if (name == localName)
            out << e;
    }
    return out;
}

// Takes the first match. A missing child gives an empty string, which the callers' toInt() turns
// into 0.
QString childText(const QDomElement& parent, const QString& localName)
{
    const QList<QDomElement> found = children(parent, localName);
    return found.isEmpty() ? QString() : found.first().text().trimmed();
}
} // namespace

QString sco_IndicatorName(double faceValue)
{
    static const std::pair<int, const char*> names[] = {
        {5000, "lblWarnR50"}, {2000, "lblWarnR20"}, {1000, "lblWarnR10"}, {500, "lblWarnR5"}, {200, "lblWarnR2"},
        {100, "lblWarnR1"},   {50, "lblWarn50c"},   {20, "lblWarn20c"},   {10, "lblWarn10c"}};
    // Comparing whole cents avoids an equality test on doubles. A face value of 0.5 becomes 50 and
    // finds lblWarn50c; 100 becomes 10000, is not in the table and gives an empty name.
    const int cents = int(std::lround(faceValue * 100));
    for (const auto& [value, name] : names)
        if (value == cents)
            return QString::fromLatin1(name);
    return {};
}

InventoryVerdict sco_EvaluateInventory(const TInventoryResponse* reply, TInventoryEvaluation& out, int& result)
{
    // Resetting first means that an early return never leaves figures from a previous evaluation
    // behind.
    out = TInventoryEvaluation{};
    result = 0;
    // `result` stays 0 here, so only the verdict tells a missing reply from a good one.
    if (!reply)
        return InventoryVerdict::NoResponse;
    if (reply->result != 0) {
        result = reply->result;
        return InventoryVerdict::ResultNotZero;
    }
    const QDomElement response = gci_InventoryElement(reply->document);
    for (const QDomElement& cash : children(response, QStringLiteral("Cash"))) {
        const bool dispensable = cash.attribute(QStringLiteral("type")).trimmed() == QLatin1String("4");
        // Set by the Cash element itself, even if it has no denominations. sco_DeviceClosingFloat
        // then uses the float total of 0 and not the dispensable stock.
        out.listsFloat = out.listsFloat || !dispensable;
        for (const QDomElement& denomination : children(cash, QStringLiteral("Denomination"))) {
            // The face value arrives in cents: "2000" becomes 20.00. A missing or unreadable
            // attribute reads as 0 and is skipped below.
            const double faceValue = denomination.attribute(QStringLiteral("fv")).trimmed().toDouble() / 100.0;
            if (faceValue == 0)
                continue;
            const int pieces = childText(denomination, QStringLiteral("Piece")).toInt();
            const int status = childText(denomination, QStringLiteral("Status")).toInt();
            const double amount = pieces * faceValue;
            if (dispensable) {
                out.dispensableTotal += amount;
                // A denomination without an indicator has already been added to the dispensable
                // total; it only gets no entry in the list.
                const QString name = sco_IndicatorName(faceValue);
                if (!name.isEmpty())
                    out.indicators << TDispensableIndicator{name, pieces, status};
                continue;
            }
            out.floatTotal += amount;
            // The columns are padded to 15, 8 and 12 characters, 35 in all, which fits within the
            // slip's 38 dashes.
            out.printLines << sfg_PadRight(sp_ShortestText(faceValue), QLatin1Char(' '), 15) +
                                  sfg_PadLeft(QString::number(pieces), QLatin1Char(' '), 8) +
                                  sfg_PadLeft(sp_FormatFloat(QStringLiteral("%10.2f"), amount), QLatin1Char(' '), 12);
        }
    }
    out.floatTotal = sfg_RoundValue(2, out.floatTotal);
    out.dispensableTotal = sfg_RoundValue(2, out.dispensableTotal);
    return InventoryVerdict::Evaluated;
}

double sco_DeviceClosingFloat(const TInventoryEvaluation& e)
{
    // The two totals are never added together: with a float of 500.00 and dispensable stock of
    // 300.00 the answer is 500.00, not 800.00.
    return e.listsFloat ? e.floatTotal : e.dispensableTotal;
}

bool sco_PrintInventorySlip(const QString& unitName, const QStringList& lines, double openFloat, QString& error)
{
    const SysGlobals& g = Glob();
    const QString dashes(38, QLatin1Char('-'));
    const QDateTime now = Clock::now();
    // The order is that of text and not of value, so a line starting with "100" comes before one
    // starting with "20". Sorting a copy leaves the caller's list as it was.
    QStringList sorted = lines;
    std::sort(sorted.begin(), sorted.end());

    TRawPrint printer;
    printer.zDeviceName = ss_SlipPrinterName();
    printer.zJobName = QStringLiteral("DeviceOpenFloat");
    if (printer.OpenDevice()) {
        auto line = [&printer](const QString& text) { printer.WriteString(text, false); };
        line(QStringLiteral(" "));
        printer.WriteString(esc::kInitialise);
        printer.WriteString(esc::kLargePrint);
        printer.WriteString(esc::kReverseOn);
        line(sfg_CentreText(QStringLiteral("DEVICE OPEN FLOAT"), 24));
        printer.WriteString(esc::kInitialise);
        line(QStringLiteral(" "));
        printer.WriteString(QByteArray("\x1b\x45\x01", 3));
        line(sp_PrintableText(g.BranchDetails.BRName).left(50));
        printer.WriteString(esc::kInitialise);
        line(dashes);
        line(QStringLiteral("Date  : ") + sfg_DateText(now.date()) + QStringLiteral("  ") + sfg_TimeText(now.time()));
        line(QStringLiteral("Till  : ") + g.SessionTillNo + QLatin1Char('/') +
             sp_PrintableText(g.SessionCashierName).trimmed());
        line(dashes);
        line(QStringLiteral("Denomination") + QString(8, QLatin1Char(' ')) + QStringLiteral("Qty") +
             QString(6, QLatin1Char(' ')) + QStringLiteral("Amount"));
        line(dashes);
        for (const QString& l : sorted)
            line(l);
        line(dashes);
        line(QStringLiteral(" "));
        // This is the figure passed in by the caller; it is not added up from the lines above, so
        // both must come from the same evaluation.
        line(QStringLiteral("Opening Float: ") + QString(6, QLatin1Char(' ')) +
             sp_FormatFloat(QStringLiteral("%10.2f"), openFloat));
        line(QStringLiteral(" "));
        line(dashes);
        line(QStringLiteral("Session ID: ") + sp_PrintableText(gci().gci_SessionID));
        line(QStringLiteral(" "));
        line(QStringLiteral(" "));
        line(sfg_CentreText(QStringLiteral("Please keep this for your records"), 39));
        for (int i = 0; i < 5; ++i)
            line(QStringLiteral(" "));
        printer.WriteString(esc::kCut);
        line(QStringLiteral(" "));
    }
    // Runs after a failed OpenDevice too, so open, write and close errors all end in the one
    // message below. lastError is read after the close so that an error raised by closing is
    // included.
    const bool printed = printer.CloseDevice() && printer.lastError().isEmpty();
    if (!printed) {
        error = QStringLiteral("[%1.PrintInventoryslip] Error printing inventory slip. Reason: %2")
                    .arg(unitName, printer.lastError());
        return false;
    }
    return true;
}

} // namespace till
