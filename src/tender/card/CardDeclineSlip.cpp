/*
 * Prints the slips of declined card payments on a printer the caller has already opened.
 * tcd_PrintEmvDeclineSlip writes one whole slip for each title in Copies, while TSlipLines lets
 * other code compose a slip line by line. Both stop writing at the first failure and report it as
 * false, so the caller checks once at the end.
 */
#include "tender/card/CardDeclineSlip.h"

#include "core/Clock.h"
#include "core/RawPrinter.h"
#include "core/SysFuncGen.h"
#include "print/SlipText.h"
#include "print/SysSlip.h"

namespace till {

// The && leaves the printer alone once m_ok is false. m_ok starts as the result of the open, so a
// printer that did not open gets no writes.
void TSlipLines::blank() { m_ok = m_ok && m_p.WriteString(QStringLiteral(" "), false); }
void TSlipLines::line(const QString& text) { m_ok = m_ok && m_p.WriteString(text, false); }
void TSlipLines::bytes(const QByteArray& bytes) { m_ok = m_ok && m_p.WriteString(bytes); }
void TSlipLines::label(const QString& label, const QString& value)
{
    m_ok = m_ok && m_p.WriteString(label, sp_PrintableText(value), 39);
}

void TSlipLines::pair(const QString& left, const QString& right, int width)
{
    m_ok = m_ok && m_p.WriteString(left, right, width);
}

bool tcd_PrintEmvDeclineSlip(RawPrinter& p, const TEmvDeclineSlip& s)
{
    // Read once before the loop, so the merchant's and the customer's copy carry the same time.
    const QDateTime now = Clock::now();
    const QString date = now.date().toString(QStringLiteral("yyyyMMdd"));
    const QString time = now.time().toString(QStringLiteral("hhmmss"));
    auto text = [](const QString& t) { return sp_PrintableText(t); };
    const QByteArray lineEnd("\r\n", 2);
    // Stays true when Copies is empty: nothing is printed and that counts as success.
    bool ok = true;
    for (const QString& title : s.Copies) {
        // One && chain, so the order of the operands is the order on paper and a failed write
        // skips the rest. Mode bytes must stay around their text; titles are centred in 27
        // columns, the normal lines fill 39.
        ok =
            p.WriteString(esc::kTitleStart) && p.WriteString(esc::kBoldOn) &&
            p.WriteString(sfg_CentreText(title, 27), true) && p.WriteString(esc::kBoldOff + lineEnd) &&
            p.WriteString(esc::kBoldOn) &&
            p.WriteString(
                sfg_CentreText(QStringLiteral("Transaction Declined (") + text(s.Code) + QLatin1Char(')'), 27), true) &&
            p.WriteString(esc::kBoldOff + lineEnd) && p.WriteString(esc::kTitleEnd) &&
            p.WriteString(sfg_CentreText(text(s.Description), 39), false) &&
            p.WriteString(QStringLiteral(" "), false) && p.WriteString(date, time, 39) &&
            p.WriteString(text(s.Merchant), text(s.Terminal), 39) &&
            p.WriteString(text(s.Cardholder), text(s.Pan), 39) &&
            p.WriteString(text(s.CryptogramType) + QLatin1Char(':'), text(s.Cryptogram), 39) &&
            p.WriteString(text(s.ApplicationLabel) + QLatin1Char(':'), text(s.Tvr), 39) &&
            p.WriteString(QStringLiteral("AID:"), text(s.Aid), 39) &&
            p.WriteString(QStringLiteral("CVM Results:"), text(s.CvmResults), 39) &&
            p.WriteString(QStringLiteral("UTI:"), text(s.Uti), 39) && p.WriteString(esc::kBoldOn) &&
            p.WriteString(QStringLiteral("Declined Amount: ") +
                              QString::asprintf("%10.2f", double(s.AmountCents) / 100.0).rightJustified(22),
                          true) &&
            p.WriteString(esc::kBoldOff + lineEnd) && p.WriteString(QStringLiteral(" "), false) &&
            p.WriteString(sfg_CentreText(QStringLiteral("Please keep this for your records"), 39), false) &&
            p.WriteString(esc::kInitialise);
        // Feeds the paper before the cut, so the last text is clear of the knife.
        for (int i = 0; ok && i < 5; ++i)
            ok = p.WriteString(QStringLiteral(" "), false);
        ok = ok && p.WriteString(esc::kCut) && p.WriteString(QStringLiteral(" "), false);
        if (!ok)
            break;
    }
    return ok;
}

} // namespace till
