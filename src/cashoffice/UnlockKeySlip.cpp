/*
 * Prints the slip that carries a till's unlock key as a barcode, either at the open or as a
 * re-print. suk_PrintUnLockKey reads the till row into a TUnlockKeySlip, for a re-print stores an
 * audit row and a trigger, and only then turns to the printer. A re-print that cannot be recorded
 * is therefore not printed, while one whose printing fails stays recorded. Failures come back
 * through `error` with the unit and function in front of the reason.
 */
#include "cashoffice/UnlockKeySlip.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/SvrTrig.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/TillStatus.h"
#include "print/SlipText.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"

namespace till {

namespace {
const QString kDashes = QString(39, QLatin1Char('-'));
}

// Only the till number comes from the caller; the other two parts of the row's key are the
// session's, so the slip may be for another till of the same branch.
bool suk_GetTillMst(const QString& tillNo, TUnlockKeySlip& slip, QString& error)
{
    const SysGlobals& g = Glob();
    TillQuery q(QStringLiteral("SELECT Name, OpenFloat, CashupNo, UnlockKey FROM POSTillMaster WHERE CO = ? AND Branch "
                               "= ? AND TillNo = ?"),
                {g.SessionCO, g.SessionBranch, tillNo});
    if (!q.open()) {
        error = QStringLiteral("[%1.suk_GetTillMst] SQL Error reading object \"POSTillMaster\". Reason: %2")
                    .arg(kUnlockKeySlipUnit, q.error());
        return false;
    }
    if (!q.next()) {
        error =
            QStringLiteral("[%1.suk_GetTillMst] Till data NOT FOUND. Till Number: %2").arg(kUnlockKeySlipUnit, tillNo);
        return false;
    }
    slip.Name = q.str(QStringLiteral("Name"));
    slip.OpenFloat = q.toDbl(QStringLiteral("OpenFloat"));
    slip.CashupNo = q.toInt(QStringLiteral("CashupNo"));
    slip.UnlockKey = q.str(QStringLiteral("UnlockKey"));
    return true;
}

bool suk_WriteReprintAudit(const TUnlockKeySlip& slip, QString& error)
{
    const auto failed = [&error](const QString& reason) {
        error = QStringLiteral("[%1.suk_WriteReprintAudit] Failed to write till audit. Reason: %2")
                    .arg(kUnlockKeySlipUnit, reason);
        return false;
    };
    // The audit row and the trigger share one batch, so a re-print is never stored with just one
    // of them.
    SqlBatch batch;
    su_Write_TillAudit(batch, slip.TillNo, QStringLiteral("O"), QStringLiteral("Re-Print Unlock Key"), slip.UnlockKey);
    svt_Clear();
    TTriggerRequest& t = TriggerRequest();
    t.TxTp = QStringLiteral("POSTLU");
    t.StockCode = slip.TillNo;
    t.LinkCode = QString::number(slip.CashupNo);
    t.Description1 = QStringLiteral("Open Offline Till : ") + slip.TillNo;
    t.DocNo = slip.UnlockKey;
    // In this trigger the key travels in DocNo, not in LinkCode as in "POSTLO", so the secret
    // field differs as well. Moving the key to another field means changing this list with it.
    t.SecretFields = {QStringLiteral("DocNo")};
    if (!svt_Build(batch)) {
        Glob().LastErrorText = QStringLiteral("Error Create Trigger SQL: ") + t.ErrorMessage;
        return failed(Glob().LastErrorText);
    }
    if (!tData().til_ExecSQL(batch, false))
        return failed(Glob().LastErrorText);
    return true;
}

void suk_PrintKeyBarcode(RawPrinter& printer, const QString& key)
{
    printer.WriteString(esc::kInitialise);
    printer.WriteString(esc::kBarcodeHeight80);
    printer.WriteString(esc::kBarcodeWidth3);
    printer.WriteString(esc::kCentre);
    // An EAN-13 symbol has 13 digits and the key has 12; the last one is the check digit, which
    // stu_KeyOfEntry cuts off again when the slip is scanned.
    printer.WriteString(esc::kEan13 + key.toLatin1() + esc::kBarcodeEnd);
    // The centring would otherwise carry over to whatever is printed after the barcode.
    printer.WriteString(esc::kLeft);
}

bool suk_PrintUnLockKey(const QString& tillNo, const QString& reprint, QString& error)
{
    TUnlockKeySlip slip;
    slip.TillNo = tillNo;
    slip.Reprint = reprint;
    if (!suk_GetTillMst(tillNo, slip, error))
        return false;
    const QDateTime now = Clock::now();
    slip.Date = sfg_DateText(now.date());
    slip.Time = sfg_TimeText(now.time());
    // Only an exact "Y" makes a re-print; another value, such as a small "y", writes no audit row
    // and opens the drawer.
    if (reprint == QLatin1String("Y") && !suk_WriteReprintAudit(slip, error))
        return false;

    TRawPrint printer;
    printer.zDeviceName = ss_SlipPrinterName();
    printer.zJobName = QStringLiteral("UnlockKey");
    if (printer.OpenDevice()) {
        printer.WriteString(esc::kInitialise);
        printer.WriteString(esc::kLargePrint);
        printer.WriteString(esc::kReverseOn);
        // Large print is laid out on 24 characters a line, against 39 for the dashes:
        // "_UNLOCK-KEY_" has 12, so centring leaves 6 blanks before it.
        printer.WriteString(sfg_CentreText(QStringLiteral("_UNLOCK-KEY_"), 24), false);
        printer.WriteString(esc::kReverseOff);
        printer.WriteString(sfg_CentreText(QStringLiteral("Till Number: ") + slip.TillNo, 24), false);
        // Initialising ends the large print, so the lines below come out in normal size.
        printer.WriteString(esc::kInitialise);
        printer.WriteString(kDashes, false);
        printer.WriteString(QStringLiteral("Date/Time : ") + slip.Date + QStringLiteral(" - ") + slip.Time, false);
        // The cashier's name is free text from the till row, so it goes through sp_PrintableText
        // before it joins the printer's control codes.
        printer.WriteString(QStringLiteral("Cashier   : ") + sp_PrintableText(slip.Name), false);
        printer.WriteString(kDashes, false);
        printer.WriteString(esc::kInitialise);
        // The field is 10 characters wide with two decimals: 1500 prints as 1500.00 with three
        // blanks before it.
        printer.WriteString(
            QStringLiteral("Opening Float : R ") + sp_FormatFloat(QStringLiteral("%10.2f"), slip.OpenFloat), false);
        printer.WriteString(kDashes, false);
        suk_PrintKeyBarcode(printer, slip.UnlockKey);
        // The blank lines move the paper on, so that the cut falls below the barcode and not
        // through it.
        for (int i = 0; i < 5; ++i)
            printer.WriteString(QStringLiteral(" "), false);
        printer.WriteString(esc::kCut);
        // The drawer opens for the float counted in at the open; a re-print opens nothing.
        if (reprint != QLatin1String("Y"))
            printer.WriteString(esc::kShortKick);
    }
    // Closing sends the job; the printer is closed whatever happened before.
    const bool printed = printer.CloseDevice() && printer.lastError().isEmpty();
    // Success needs both a good close and no error left by an earlier step, so a device that did
    // not open is reported here as well.
    if (!printed) {
        error = QStringLiteral("[%1.suk_PrintUnLockKey] Error printing unlock key. Reason: %2")
                    .arg(kUnlockKeySlipUnit, printer.lastError());
        return false;
    }
    return true;
}

} // namespace till
