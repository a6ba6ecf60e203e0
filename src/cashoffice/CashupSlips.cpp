/*
 * Lays out the two cash-up slips as text lines and printer commands and sends each as its own
 * print job. The print functions hand a writer to printJob, which opens the printer, runs the
 * writer and reports the outcome; both writers share one header and one ending. The amounts come
 * ready from TCashupValues, so sco_CalculateTillTotals must have run on them; just the pickups and
 * netts per tender are worked out here.
 */
#include "cashoffice/CashupSlips.h"

#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "print/SlipText.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"

#include <cmath>

namespace till {

namespace {
const QByteArray kBoldOn("\x1b\x45\x01", 3);
const QByteArray kFeed("\x1b\x50\x01", 3);
const QByteArray kCutNow("\x1b\x6d", 2);
const QString kEquals = QString(39, QLatin1Char('='));
const QString kDashes = QString(39, QLatin1Char('-'));

// Pads on the left to 9 characters so the amounts line up: 12.5 becomes four spaces and 12.50.
QString f9(double v) { return sp_FormatFloat(QStringLiteral("%9.2f"), v); }
// Seven characters hold up to 9999.99; a longer amount is not cut but pushes its line out,
// 12345.67 by one character.
QString f7(double v) { return sp_FormatFloat(QStringLiteral("%7.2f"), v); }
// The tolerance is far below a cent, so a residue of floating-point sums counts as nothing.
bool notZero(double v) { return std::fabs(v) > 1e-12; }

void text(RawPrinter& p, const QString& line) { p.WriteString(line, false); }

// Lines 1 to 18, the same on both slips.
void writeHeader(RawPrinter& p, const TCashupSlip& s)
{
    const TCashupValues& v = s.values;
    text(p, QStringLiteral(" "));
    p.WriteString(esc::kInitialise);
    p.WriteString(esc::kLargePrint);
    text(p, QStringLiteral("CLOSE TILL VALUES"));
    // The initialise command ends the title's print mode here, and again after the branch name, so
    // that neither runs on into the lines that follow.
    p.WriteString(esc::kInitialise);
    p.WriteString(esc::kAfterTitleMode);
    p.WriteString(kBoldOn);
    // Cut after sp_PrintableText, so the width is measured on the text that is really sent.
    text(p, sp_PrintableText(s.branchName).left(Glob().SlipLineWidth));
    p.WriteString(esc::kInitialise);
    text(p, kEquals);
    text(p, QStringLiteral("Till Number...: ") + s.tillNo);
    text(p, QStringLiteral("Cashup No.....: ") + v.cashupNo);
    text(p, QStringLiteral("Cashier.......: ") + sp_PrintableText(s.cashierName));
    text(p, QStringLiteral("Cashup Date...: ") + v.cashupDate);
    text(p, kEquals);
    if (v.voidCount != 0) {
        text(p, QStringLiteral("VOID Sales...: ") + QString::number(v.voidCount));
        text(p, kDashes);
        text(p, QStringLiteral(" "));
    }
}

void writeEnd(RawPrinter& p)
{
    // Both writers turn bold on for the verdict and leave it on; this ends it. The cut follows the
    // blank lines and the feed, so it falls below the last printed text.
    p.WriteString(esc::kInitialise);
    for (int i = 0; i < 5; ++i)
        text(p, QStringLiteral(" "));
    p.WriteString(kFeed);
    p.WriteString(kCutNow);
    text(p, QStringLiteral(" "));
}

struct TTenderBlock {
    int tender;
    QString add, less, nett;
};

// The writer comes in as a function pointer, so both slips share one handling of the printer.
// `reason` is set on failure only and otherwise keeps what the caller had in it.
bool printJob(const QString& job, const TCashupSlip& slip, void (*write)(RawPrinter&, const TCashupSlip&),
              QString& reason)
{
    TRawPrint printer;
    printer.zDeviceName = ss_SlipPrinterName();
    printer.zJobName = job;
    if (printer.OpenDevice())
        write(printer, slip);
    // CloseDevice also runs when OpenDevice failed. It stands before lastError in the condition,
    // so an error raised while closing is seen too, and the writers need not check their own
    // lines.
    const bool printed = printer.CloseDevice() && printer.lastError().isEmpty();
    if (!printed)
        reason = printer.lastError();
    return printed;
}
} // namespace

void sco_WriteCloseValues(RawPrinter& p, const TCashupSlip& s)
{
    const TCashupValues& v = s.values;
    writeHeader(p, s);
    text(p, QStringLiteral("Opening Float...........:  ") + f9(v.openFloat));
    text(p, QStringLiteral(" "));
    text(p, QStringLiteral("ADD: Cash Taken.........: ") + f9(v.tillCash));
    text(p, QStringLiteral("ADD: Till Receipts......: ") + f9(v.tillReceipts));
    text(p, QStringLiteral(" "));
    text(p, QStringLiteral("LESS: Till PayOuts......: ") + f9(v.tillPayouts));
    text(p, QStringLiteral("LESS: Cash Pickups......: ") + f9(v.cashPickups));
    text(p, QStringLiteral(" "));
    text(p, QStringLiteral("CASH IN TILL............: ") + f9(v.cashTotal));
    text(p, QStringLiteral(" "));
    text(p, QStringLiteral("LESS: Closing Float.....: ") + f9(v.tillCloseFloat));
    text(p, QStringLiteral(" "));
    text(p, QStringLiteral("NETT Cash-in-Till.......: ") + f9(v.nettInTill));
    text(p, kDashes);
    text(p, QStringLiteral("Non-Cash Activity.......: ") + f9(v.acNonCash));
    text(p, QStringLiteral("LESS: Non-Cash Pickup...: ") + f9(v.puNonCash));
    text(p, QStringLiteral(" "));
    text(p, QStringLiteral("NETT Non-Cash...........: ") + f9(v.nonCashTotal));
    text(p, kDashes);
    // Covers every tender, cash included, before pickups; it is not the sum of the two netts
    // above.
    text(p, QStringLiteral("Total Activity..........: ") + f9(v.activityTotal));
    text(p, kDashes);
    text(p, QStringLiteral(" "));
    if (notZero(v.vasSales.total)) {
        text(p, QStringLiteral("VAS Sales..............: ") + f7(v.vasSales.total));
        text(p, kDashes);
        text(p, QStringLiteral(" "));
    }
    // Shown for information: TReads::documents has already put these vouchers into the voucher
    // activity, so they must not be added to the figures above again.
    if (notZero(v.changeVouchers.total)) {
        text(p, QStringLiteral("Change Vouchers........: ") + f7(v.changeVouchers.total));
        text(p, kDashes);
        text(p, QStringLiteral(" "));
    }
    p.WriteString(kBoldOn);
    // Exactly one of the three lines prints. overUnder is rounded to cents beforehand, which makes
    // the compare with 0 exact, and it keeps its sign: a till 5.00 short prints -5.00.
    if (v.overUnder > 0)
        text(p, QStringLiteral("Till is OVER............: ") + f9(v.overUnder));
    if (v.overUnder < 0)
        text(p, QStringLiteral("Till is SHORT...........: ") + f9(v.overUnder));
    if (v.overUnder == 0)
        text(p, QStringLiteral("Till BALANCED...........: ") + f9(v.overUnder));
    writeEnd(p);
}

void sco_WriteCashupValues(RawPrinter& p, const TCashupSlip& s)
{
    const TCashupValues& v = s.values;
    // The pickups of each tender as the screen holds them before anything prints.
    TTenderValues pickups{};
    for (int t = 0; t < kTenderCount; ++t)
        pickups[t] = sfg_RoundValue(2, v.finalPickup[t] + v.daysPickups[t]);

    writeHeader(p, s);
    text(p, QStringLiteral("Opening Float.............:  ") + f7(v.openFloat));
    text(p, QStringLiteral(" "));
    text(p, QStringLiteral("ADD: Cash Taken...........: ") + f7(v.tillCash));
    text(p, QStringLiteral("ADD: Till Receipts........: ") + f7(v.tillReceipts));
    text(p, QStringLiteral(" "));
    text(p, QStringLiteral("LESS: Till PayOuts........: ") + f7(v.tillPayouts));
    text(p, QStringLiteral("LESS: Cash Pickups........: ") + f7(v.cashPickups));
    text(p, QStringLiteral(" "));
    text(p, QStringLiteral("CASH IN TILL..............: ") + f7(v.cashTotal));
    text(p, QStringLiteral(" "));
    text(p, QStringLiteral("LESS: Closing Float.......: ") + f7(v.tillCloseFloat));
    text(p, QStringLiteral(" "));
    text(p, QStringLiteral("NETT Cash-in-Till.........: ") + f7(v.nettInTill));
    text(p, kDashes);

    // The order here is the order on the slip and need not follow the tender indexes, as each
    // block carries its own. Cash has no block because the lines above cover it.
    std::vector<TTenderBlock> blocks{
        {tdCreditCards, QStringLiteral("ADD : Credit Cards........: "), QStringLiteral("LESS: Credit Cards Pickup.: "),
         QStringLiteral("NETT Credit Cards.........: ")},
        {tdCheques, QStringLiteral("ADD : Cheques.............: "), QStringLiteral("LESS: Cheques Pickup......: "),
         QStringLiteral("NETT Cheques..............: ")},
        {tdVouchers, QStringLiteral("ADD : Vouchers............: "), QStringLiteral("LESS: Vouchers Pickup.....: "),
         QStringLiteral("NETT Vouchers.............: ")},
        {tdTransfers, QStringLiteral("ADD : Transfers...........: "), QStringLiteral("LESS: Transfers Pickup....: "),
         QStringLiteral("NETT Transfers............: ")},
        {tdWallets, QStringLiteral("ADD : Wallets...........: "), QStringLiteral("LESS: Wallets Pickup....: "),
         QStringLiteral("NETT Wallets............: ")},
    };
    // Relies on the four extra tenders having consecutive indexes from tdTender1. The dots are
    // fixed in number, so a longer label moves its amount to the right.
    for (int n = 0; n < 4; ++n) {
        const QString label = sp_PrintableText(s.tenderLabels[n]);
        blocks.push_back({tdTender1 + n, QStringLiteral("ADD : ") + label + QStringLiteral("...........: "),
                          QStringLiteral("LESS: ") + label + QStringLiteral(" Pickup....: "),
                          QStringLiteral("NETT ") + label + QStringLiteral("............: ")});
    }
    // A block is left out only when activity and pickups are both nil. A tender with no activity
    // but a pickup of 50.00 prints 0.00, 50.00 and a nett of -50.00. The netts add up to
    // nonCashTotal, so together with NETT Cash-in-Till they give the verdict with its sign turned.
    for (const TTenderBlock& b : blocks) {
        const double value = v.tillActivity[b.tender];
        // A tender that went below nothing (vouchers issued on returns) still prints, so the
        // slip's lines add up to its verdict.
        if (!notZero(value) && !notZero(pickups[b.tender]))
            continue;
        text(p, b.add + f7(value));
        text(p, b.less + f7(pickups[b.tender]));
        text(p, QStringLiteral(" "));
        text(p, b.nett + f7(sfg_RoundValue(2, value - pickups[b.tender])));
        text(p, kDashes);
    }

    text(p, QStringLiteral("Total Activity............: ") + f7(v.activityTotal));
    text(p, kDashes);
    text(p, QStringLiteral(" "));
    if (notZero(v.vasSales.total)) {
        text(p, QStringLiteral("VAS Sales................: ") + f7(v.vasSales.total));
        text(p, kDashes);
        text(p, QStringLiteral(" "));
    }
    if (notZero(v.changeVouchers.total)) {
        text(p, QStringLiteral("Change Vouchers..........: ") + f7(v.changeVouchers.total));
        text(p, kDashes);
        text(p, QStringLiteral(" "));
    }
    p.WriteString(kBoldOn);
    if (v.overUnder > 0)
        text(p, QStringLiteral("Till is OVER..............: ") + f7(v.overUnder));
    else if (v.overUnder < 0)
        text(p, QStringLiteral("Till is SHORT.............: ") + f7(v.overUnder));
    else
        text(p, QStringLiteral("Till BALANCED.............: ") + f7(v.overUnder));
    writeEnd(p);
}

bool sco_PrintCloseValues(const TCashupSlip& slip, QString& reason)
{
    return printJob(QStringLiteral("CloseTillValues"), slip, &sco_WriteCloseValues, reason);
}

bool sco_PrintCashupValues(const TCashupSlip& slip, QString& reason)
{
    return printJob(QStringLiteral("CashupValues"), slip, &sco_WriteCashupValues, reason);
}

} // namespace till
