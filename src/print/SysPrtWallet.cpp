/*
 * Prints the wallet payments of a document as receipt slips, two copies for each payment that
 * carries one. The print entry point checks the document, opens one raw printer job and walks the
 * payments, and a slip writer lays out each one from its payment row and, for two of the services,
 * the JSON response stored in that row. The JSON readers fall back to a default instead of
 * failing, so an incomplete response still prints with blanks or zeros. Writes only collect bytes;
 * they go to the printer when the job is closed after the last payment.
 */
#include "print/SysPrtWallet.h"

#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "print/SlipText.h"
#include "print/SysPrintControl.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace till {

// A JSON number must have no fraction and lie within 9.0e15, below the point where a double stops
// holding every whole number, so the cast is exact. Text is parsed as a 64-bit integer after
// trimming: " 42 " gives 42, while "12.5" and 12.5 both give the default.
long long sw_JsonWhole(const QJsonObject& o, const QString& key, long long def)
{
    const QJsonValue v = o.value(key);
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (std::floor(d) != d || std::fabs(d) > 9.0e15)
            return def;
        return static_cast<long long>(d);
    }
    if (v.isString()) {
        bool ok = false;
        const long long n = v.toString().trimmed().toLongLong(&ok);
        return ok ? n : def;
    }
    return def;
}

double sw_JsonDecimal(const QJsonObject& o, const QString& key, double def)
{
    const QJsonValue v = o.value(key);
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(d) ? d : def;
    }
    return def;
}

QString sw_JsonText(const QJsonObject& o, const QString& key, const QString& def)
{
    const QJsonValue v = o.value(key);
    if (v.isString())
        return v.toString();
    // Fifteen significant digits keep decimal fractions tidy, so 0.1 prints as 0.1. A number of
    // sixteen digits or more comes out rounded in exponent form, so long ids survive in full only
    // when the response sends them as text.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return def;
}

QString ss_Slip_Wallet_FormatTimestamp(const QString& text)
{
    QDateTime dt = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!dt.isValid())
        return QStringLiteral("Invalid Timestamp");
    // Only a text with an offset or a Z is shifted: 14:30+02:00 prints as 12:30. A text without
    // one is read as local time and keeps its clock reading.
    if (dt.timeSpec() == Qt::OffsetFromUTC || dt.timeSpec() == Qt::UTC)
        dt = dt.toUTC();
    // The English locale is fixed so that the month name does not follow the language of the
    // machine.
    return QLocale(QLocale::English).toString(dt, QStringLiteral("dd MMM yyyy HH:mm")).toUpper();
}

namespace {

QString col(const PrintRow& r, const char* name) { return r.at(name).toString(); }
QString amount(double v) { return sp_FormatFloat(QStringLiteral("%10.2f"), v); }
QString t(const QString& s) { return sp_PrintableText(s); }

// Lays out slips of 39 columns on a printer it borrows: the printer must outlive this object, and
// opening and closing it stays with the caller. The results of the writes are not checked here.
class WalletSlip {
public:
    explicit WalletSlip(TRawPrint& p) : p(p) {}

    // The flag reads the other way round from its name: false makes TRawPrint append CR LF, true
    // leaves the line open.
    void line(const QString& s) { p.WriteString(s, false); }
    void blank(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            line(QStringLiteral(" "));
    }
    // The line is left open after the text so that bold is switched off before the line ends; the
    // empty last write supplies only the CR LF.
    void bold(const QString& s)
    {
        p.WriteString(Glob().PrtBoldOn);
        p.WriteString(s, true);
        p.WriteString(Glob().PrtReverseBoldOff);
        p.WriteString(QString(), false);
    }
    // label + blanks + value ending at column 39, `room` columns for blanks and value.
    void boldRight(const QString& label, int room, const QString& value)
    {
        // Label length plus room must come to 39: "Total" has 5 and passes 34, "Time Stamp" has 10
        // and passes 29. An amount of 10 characters after "Total" gets 24 blanks. A value longer
        // than the room is not cut; it gets no blanks and the line runs over.
        bold(label + QString(std::max<qsizetype>(0, room - value.size()), QLatin1Char(' ')) + value);
    }
    void pair(const QString& label, const QString& value) { p.WriteString(label, value, 39); }
    // Titles are centred in 27 columns because they are in large print, where the body has 39. The
    // second initialise ends the large print before the body mode is set. A null second title
    // leaves its line out; an empty one still prints a line.
    void titles(const QString& copy, const QString* second)
    {
        p.WriteString(esc::kInitialise);
        p.WriteString(esc::kLargePrint);
        bold(sfg_CentreText(copy, 27));
        if (second)
            bold(sfg_CentreText(*second, 27));
        p.WriteString(esc::kInitialise);
        p.WriteString(esc::kAfterTitleMode);
        blank();
    }
    void endOfCopy(const QString& processedBy, int blanksBefore)
    {
        blank(blanksBefore);
        line(sfg_CentreText(QStringLiteral("Thank you"), 39));
        line(sfg_CentreText(processedBy, 39));
        blank(4);
        p.WriteString(esc::kCut);
    }

    // A row without a response prints nothing. The response is parsed once and the layout runs
    // twice through the lambda, so both copies carry the same transaction data.
    void shop2shop(const PrintRow& row)
    {
        const QString response = col(row, "Response");
        if (response.isEmpty())
            return;
        const QJsonObject o = QJsonDocument::fromJson(response.toUtf8()).object(); // not an object: defaults
        const QJsonObject debit = o.value(QStringLiteral("debitAccount")).toObject();
        const QString status = t(sw_JsonText(o, QStringLiteral("status"))).toUpper();
        const double fee = sw_JsonDecimal(o, QStringLiteral("feeAmount"));
        auto copy = [&](const QString& title) {
            titles(title, &status);
            boldRight(QStringLiteral("Time Stamp"), 29,
                      ss_Slip_Wallet_FormatTimestamp(sw_JsonText(o, QStringLiteral("timeStamp"))));
            blank();
            pair(QStringLiteral("Org: "), Glob().BranchDetails.ShortName + QStringLiteral(" (") +
                                              t(sw_JsonText(o, QStringLiteral("shopCode"))) + QLatin1Char(')'));
            pair(QStringLiteral("Transaction ID: "), QString::number(sw_JsonWhole(o, QStringLiteral("txnId"))));
            pair(QStringLiteral("Account Name: "), QStringLiteral("Shop Account"));
            pair(QStringLiteral("Payment From: "),
                 t(sw_JsonText(debit, QStringLiteral("orgName"))) + QStringLiteral(" (") +
                     t(sw_JsonText(debit, QStringLiteral("shopCode"))) + QLatin1Char(')'));
            pair(QStringLiteral("Issued By: "), t(sw_JsonText(o, QStringLiteral("createdByUser"))));
            pair(QStringLiteral("Ref: "), t(sw_JsonText(o, QStringLiteral("reference"))));
            blank();
            bold(QStringLiteral("DESCRIPTION") + QString(22, QLatin1Char(' ')) + QStringLiteral("AMOUNT"));
            boldRight(QStringLiteral("Total"), 34, amount(sw_JsonDecimal(o, QStringLiteral("amount"))));
            // The profit line depends on the fee: with a fee of zero, or none in the response,
            // neither line prints, whatever profit the response holds.
            if (fee != 0) {
                boldRight(QStringLiteral("Fee Amount"), 29, amount(fee));
                boldRight(QStringLiteral("Profit Amount"), 26,
                          amount(sw_JsonDecimal(o, QStringLiteral("profitAmount"))));
            }
            endOfCopy(QStringLiteral("Processed by Shop 2 Shop"), 1);
        };
        blank();
        copy(QStringLiteral("Merchant Copy"));
        blank(2);
        copy(QStringLiteral("Customer Copy"));
        blank();
    }

    // One layout serves two services. Celbux takes its fields from the response and from the row,
    // and prints nothing unless the response is a JSON object. EezyPay uses the row alone, so the
    // JSON object stays empty and no state title prints. The customer's copy comes first here,
    // unlike the Shop2Shop slip.
    void celbuxOrEezy(const PrintRow& row, bool celbux)
    {
        QJsonObject o;
        if (celbux) {
            const QString response = col(row, "Response");
            const QJsonDocument doc = QJsonDocument::fromJson(response.toUtf8());
            if (response.isEmpty() || !doc.isObject())
                return;
            o = doc.object();
        }
        const QString state = t(sw_JsonText(o, QStringLiteral("State")));
        auto copy = [&](const QString& title) {
            titles(title, celbux ? &state : nullptr);
            pair(QStringLiteral("Print Date: "), sfg_DateString(0) + QLatin1Char(' ') + sfg_TimeString());
            pair(QStringLiteral("Cashier: "),
                 Glob().SessionCashierName + QStringLiteral(" [") + Glob().SessionTillNo + QLatin1Char(']'));
            line(QString(39, QLatin1Char('-')));
            if (celbux) {
                pair(QStringLiteral("Transaction Id: "), t(sw_JsonText(o, QStringLiteral("TID"))));
                pair(QStringLiteral("Merchant Id: "), t(col(row, "CCMerchantRef")));
                pair(QStringLiteral("Store Id: "), t(col(row, "CCMerchantID")));
                pair(QStringLiteral("Created Date: "), t(sw_JsonText(o, QStringLiteral("Created"))));
            } else {
                pair(QStringLiteral("Request Id: "), t(col(row, "CCAuthID")));
                pair(QStringLiteral("Merchant Id: "), t(col(row, "CCMerchantID")));
            }
            blank();
            pair(QStringLiteral("Reference:"), t(col(row, "CCRRN")));
            blank();
            boldRight(QStringLiteral("Voucher #No: "), 26, t(col(row, "VoucherNo")));
            // The Celbux amount is a whole number of hundredths, so 1250 prints as 12.50, and a
            // value with a fraction falls back to 0. The EezyPay amount comes from the payment row
            // and is not divided.
            const double value = celbux ? sw_JsonWhole(o, QStringLiteral("Amount")) / 100.0
                                        : row.value(QStringLiteral("Amount")).toDouble();
            boldRight(QStringLiteral("Amount"), 33, t(col(row, "CCYCode")) + QLatin1Char(' ') + amount(value));
            endOfCopy(celbux ? QStringLiteral("Processed by Celbux Smart Wallet")
                             : QStringLiteral("Processed by EezyPay"),
                      2);
        };
        blank();
        copy(QStringLiteral("Customer Copy"));
        blank(2);
        copy(QStringLiteral("Merchant Copy"));
        blank();
    }

private:
    TRawPrint& p;
};

} // namespace

// The date is checked before the payments are looked at, so a document with a bad date is refused
// even when it holds no wallet payment.
bool ss_Slip_Wallet_Print(const PrintDocument& document)
{
    SysGlobals& g = Glob();
    const QString tranDate = col(document.header, "TranDate");
    if (!document.hasHeader || !QDate::fromString(tranDate.trimmed(), QStringLiteral("yyyy/MM/dd")).isValid()) {
        g.LastErrorText = QStringLiteral("'") + tranDate + QStringLiteral("' is not a valid date");
        return false;
    }
    // Gives the layout number, 0 for a payment without a wallet slip. The pay code must match
    // exactly, while the card type is trimmed and compared without case, so " celbux " gives 2.
    // The check before opening and the print loop share it and so agree.
    auto kindOf = [](const PrintRow& row) -> int {
        if (col(row, "PayCode") != QLatin1String("WL"))
            return 0;
        const QString kind = col(row, "CardType").trimmed();
        if (kind.compare(QLatin1String("Shop2Shop"), Qt::CaseInsensitive) == 0)
            return 1;
        if (kind.compare(QLatin1String("Celbux"), Qt::CaseInsensitive) == 0)
            return 2;
        if (kind.compare(QLatin1String("EezyPay"), Qt::CaseInsensitive) == 0)
            return 3;
        return 0;
    };
    if (std::none_of(document.payments.cbegin(), document.payments.cend(),
                     [&](const PrintRow& r) { return kindOf(r) != 0; }))
        return true; // no wallet slip: the printer is left alone
    TRawPrint p;
    // The device name must be set before OpenDevice, which picks the destination from it.
    p.zDeviceName = ss_SlipPrinterName();
    p.OpenDevice();
    WalletSlip s(p);
    // All slips go into one job in the order of the payments. If every wallet row is skipped for
    // want of a usable response, the job stays empty and CloseDevice abandons it.
    for (const PrintRow& row : document.payments) {
        const int kind = kindOf(row);
        if (kind == 1)
            s.shop2shop(row);
        else if (kind == 2)
            s.celbuxOrEezy(row, true);
        else if (kind == 3)
            s.celbuxOrEezy(row, false);
    }
    // The collected bytes are sent here, so a failed send shows only now, for all slips together.
    if (!p.CloseDevice()) {
        g.LastErrorText = ss_SlipNotPrinted(p.lastError());
        return false;
    }
    return true;
}

// Prints the document held in the shared print control, which must be filled first.
bool ss_Slip_Wallet_Print() { return ss_Slip_Wallet_Print(PrintCtl().Document); }

} // namespace till
