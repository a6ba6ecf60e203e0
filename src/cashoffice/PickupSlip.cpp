/*
 * Prints the slip of one stored till pickup. spu_SessionRequest fills a shared request with the
 * session's till and the pickup's key, ReadPickupRow uses that key to fetch the row and leaves the
 * total in the same request, and spu_PrintPickup calls it and writes the slip to the printer. The
 * request must therefore be filled before printing, and the amounts come from the database and not
 * from the caller.
 */
#include "cashoffice/PickupSlip.h"

#include "cashoffice/TillRow.h"
#include "core/DataUTIL.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "print/SlipText.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"

namespace till {

namespace {
// Fixed at 39 characters, the same as the fallback width in spu_PrintPickup; it does not follow a
// configured SlipLineWidth.
const QString kRule = QString(39, QLatin1Char('-'));
// Date and time are part of the key, so the request must hold them exactly as they were stored
// with the pickup.
const QString kReadRow = QStringLiteral(
    "SELECT * FROM POSTillPickUps WHERE CO = ? AND Branch = ? AND TillNo = ? AND CashupNo = ? AND PickUpDate = ? AND "
    "PickUpTime = ? ORDER BY RecID LIMIT 1");
// The length is passed with the bytes here and below, so it has to be changed along with the
// sequence.
const QByteArray kBigTitle("\x1b\x21\x31", 3); // ESC ! "1"
const QByteArray kBoldOn("\x1b\x45\x01", 3);
const QByteArray kSlipEnd("\x1b\x50\x01", 3);
const QByteArray kFeedCut("\x1b\x6d", 2);
const QByteArray kKick("\x1b\x70\x31", 3); // ESC p "1"

// Right-aligned in ten characters with two decimals, so the figures line up: 150 prints as four
// spaces and "150.00".
QString amount(double value) { return sp_FormatFloat(QStringLiteral("%10.2f"), value); }
} // namespace

TPickupSlipRequest& PickupSlipRequest()
{
    static TPickupSlipRequest request;
    return request;
}

void spu_SessionRequest(int cashupNo, const QString& date, const QString& time, const QString& kind,
                        const QString& copy, bool kickDrawer)
{
    const SysGlobals& g = Glob();
    TPickupSlipRequest& r = PickupSlipRequest();
    // Starts from a fresh request, so no total or other field of the previous slip remains.
    r = TPickupSlipRequest();
    r.PickupSlipCO = g.SessionCO;
    r.PickupSlipBranch = g.SessionBranch;
    r.PickupSlipTillNo = g.SessionTillNo;
    r.PickupSlipCashupNo = cashupNo;
    r.PickupSlipDate = date;
    r.PickupSlipTime = time;
    r.PickupSlipCashier = g.SessionCashierName;
    r.PickupSlipKind = kind;
    r.PickupSlipCopy = copy;
    r.PickupSlipKickDrawer = kickDrawer;
}

// Besides filling its two parameters it sets PickupSlipTotal in the shared request, which the slip
// prints later. When the read fails or finds no row, the reason is in LastErrorText and neither
// the parameters nor the total have changed.
bool ReadPickupRow(TTenderValues& amounts, int& cashupNo)
{
    TPickupSlipRequest& r = PickupSlipRequest();
    TillQuery q(kReadRow, {r.PickupSlipCO, r.PickupSlipBranch, r.PickupSlipTillNo, r.PickupSlipCashupNo,
                           r.PickupSlipDate, r.PickupSlipTime});
    if (!q.open()) {
        Glob().LastErrorText = QStringLiteral("SQL Error reading: POSTillPickups :-\r") + q.error();
        return false;
    }
    if (!q.next()) {
        Glob().LastErrorText = QStringLiteral("System Error: Pickup Record NOUT FOUND: ") +
                               QString::number(r.PickupSlipCashupNo) + QStringLiteral(" - ") + r.PickupSlipDate +
                               QLatin1Char(' ') + r.PickupSlipTime;
        return false;
    }
    // The column list and the amounts share one index, so the td... constants used for printing
    // must follow the order of sco_TenderColumns.
    const QStringList& columns = sco_TenderColumns();
    r.PickupSlipTotal = 0;
    for (int t = 0; t < kTenderCount; ++t) {
        amounts[t] = q.toDbl(columns[t]);
        r.PickupSlipTotal += amounts[t];
    }
    // Summing doubles leaves small remainders, as 0.1 + 0.2 does, and rounding removes them from
    // the total.
    r.PickupSlipTotal = sfg_RoundValue(2, r.PickupSlipTotal);
    cashupNo = q.toInt(QStringLiteral("CashupNo"));
    return true;
}

bool spu_PrintPickup(QString& error)
{
    // Both arguments go into one arg call, so a percent sign followed by a digit inside the reason
    // is not taken for a placeholder.
    const auto failed = [&error](const QString& reason) {
        error = QStringLiteral("[%1.spu_PrintPickup] Error printing pickup. Reason: %2").arg(kPickupSlipUnit, reason);
        return false;
    };
    Glob().LastErrorText.clear();
    TTenderValues a{};
    int cashupNo = 0;
    // Read before the printer is opened, so a missing row produces an error and no half-printed
    // slip.
    if (!ReadPickupRow(a, cashupNo))
        return failed(Glob().LastErrorText);
    const TPickupSlipRequest& r = PickupSlipRequest();
    const SysGlobals& g = Glob();
    const int width = g.SlipLineWidth > 0 ? g.SlipLineWidth : 39;

    TRawPrint printer;
    printer.zDeviceName = ss_SlipPrinterName();
    printer.zJobName = QStringLiteral("Pickup");
    // If the device does not open, the whole slip is skipped and the check after CloseDevice
    // decides the result.
    if (printer.OpenDevice()) {
        const auto line = [&printer](const QString& text) { printer.WriteString(text, false); };
        printer.WriteString(esc::kInitialise);
        printer.WriteString(kBigTitle);
        // Any kind other than "PICKUP" gets the management title, just as any copy other than
        // "ADMIN" is headed as the cashier's below.
        line(r.PickupSlipKind == QLatin1String("PICKUP") ? QStringLiteral("TILL PICKUP")
                                                         : QStringLiteral("MANAGEMENT PICKUP"));
        printer.WriteString(esc::kInitialise);
        printer.WriteString(kBoldOn);
        line(sp_PrintableText(g.BranchDetails.BRName).left(width));
        line(sfg_CentreText(r.PickupSlipCopy == QLatin1String("ADMIN") ? QStringLiteral("*** OFFICE COPY ***")
                                                                       : QStringLiteral("*** CASHIER COPY ***"),
                            width));
        printer.WriteString(esc::kInitialise);
        line(kRule);
        line(QStringLiteral("Date/Time : ") + r.PickupSlipDate + QStringLiteral(" - ") + r.PickupSlipTime);
        line(QStringLiteral("Till No.  : ") + r.PickupSlipTillNo + QStringLiteral(" / ") +
             sp_PrintableText(r.PickupSlipCashier));
        // The number comes from the row that was read, not from the request.
        line(QStringLiteral("CashUp No : ") + QString::number(cashupNo));
        line(kRule);
        // Tenders without an amount get no line; a negative amount still prints. The total further
        // down is printed even when it is 0.
        const auto amountLine = [&line](const QString& label, double value) {
            if (value != 0)
                line(label + amount(value));
        };
        amountLine(QStringLiteral("Cash     : "), a[tdCash]);
        amountLine(QStringLiteral("Cards    : "), a[tdCreditCards]);
        amountLine(QStringLiteral("Vouchers : "), a[tdVouchers]);
        amountLine(QStringLiteral("Cheques  : "), a[tdCheques]);
        amountLine(QStringLiteral("Transfers: "), a[tdTransfers]);
        // Wallets are part of the pickup and of its total, so they print too.
        amountLine(QStringLiteral("Wallets  : "), a[tdWallets]);
        // Relies on the four tender indexes following each other from tdTender1. Names are cut to
        // 9 characters so that, with the colon and space, they are no wider than the fixed labels.
        for (int n = 0; n < 4; ++n)
            amountLine(sp_PrintableText(g.TenderName[n]).left(9) + QStringLiteral(": "), a[tdTender1 + n]);
        line(QStringLiteral(" "));
        printer.WriteString(kBoldOn);
        line(QStringLiteral("TOTAL    : ") + amount(r.PickupSlipTotal));
        printer.WriteString(esc::kInitialise);
        line(kRule);
        line(QStringLiteral(" "));
        line(QStringLiteral(" "));
        line(QStringLiteral("Signature :____________________________"));
        line(QStringLiteral(" "));
        line(sfg_CentreText(QStringLiteral("* END OF PICK-UP SLIP *"), 45));
        for (int i = 0; i < 3; ++i)
            line(QStringLiteral(" "));
        printer.WriteString(kSlipEnd);
        printer.WriteString(kFeedCut);
        line(QStringLiteral(" "));
        // Sent last, after the feed and cut, and only if the request asks for it.
        if (r.PickupSlipKickDrawer)
            printer.WriteString(kKick);
    }
    // The error text is checked even when closing succeeds, so an error the printer object still
    // holds is reported as a failed slip.
    if (!printer.CloseDevice() || !printer.lastError().isEmpty())
        return failed(printer.lastError());
    return true;
}

} // namespace till
