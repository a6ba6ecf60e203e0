/*
 * Builds two paper slips, one for a wallet voucher and one for a loyalty top-up, and sends them to
 * the slip printer. Each print function packs its own lines into a callback and passes it to a
 * shared frame writer, which opens the printer, writes the shop header and titles, runs the
 * callback, adds the footer and closes the device. The wallet slip reads the service's reply
 * before that, so a reply that is not a JSON object never opens the printer. Writes are chained
 * with &&, so the first one to fail stops the rest and the printer's reason goes back to the
 * caller.
 */
#include "wallets/wallet/SysPrtCelBuxVoucher.h"

#include "core/Clock.h"
#include "core/RawPrinter.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "print/SlipText.h"
#include "print/SysSlip.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <memory>

namespace till {

namespace {

// The length comes from the list and not from a terminator, so a zero byte in a printer command
// would be kept.
QByteArray bytes(std::initializer_list<char> codes) { return QByteArray(codes.begin(), int(codes.size())); }

// The whole value must match apart from case: "w" equals "W", but "W " does not.
bool isLetter(const QString& value, const char* letter)
{
    return value.compare(QLatin1String(letter), Qt::CaseInsensitive) == 0;
}

// Writes one slip in the frame both slips share; the title lines in large print, then the
// body. False with the printer's reason.
bool printFrame(const QStringList& titles, const std::function<bool(RawPrinter&)>& body, QString& reason)
{
    const SysGlobals& g = Glob();
    // The printer object lives for this one slip; the body callback borrows it and must not keep
    // the reference.
    std::unique_ptr<RawPrinter> printer = sfg_CreateRawPrinter();
    printer->zDeviceName = ss_SlipPrinterName();
    if (!printer->OpenDevice()) {
        reason = printer->lastError();
        return false;
    }
    RawPrinter& p = *printer;
    auto line = [&p](const QString& t) { return p.WriteString(t, false); };
    auto raw = [&p](const QByteArray& b) { return p.WriteString(b); };
    // Large lines are centred over 27 characters where normal lines use 39. Bold is switched off
    // again within the same chain, so the next line starts in normal print.
    auto large = [&](const QString& t) {
        return raw(g.PrtBoldOn) && p.WriteString(sfg_CentreText(t, 27), true) && raw(g.PrtReverseBoldOff) &&
               line(QString());
    };

    // From here `ok` carries the first failure through to the end; later steps test it before they
    // write.
    bool ok = line(QString()) && large(g.BranchDetails.ShortName) && raw(bytes({0x1B, 0x40}));
    // Blank address lines are left out, so a shop with two address lines gets no gap in its
    // header.
    for (const QString& a : {g.BranchDetails.BRBusAddress1, g.BranchDetails.BRBusAddress2,
                             g.BranchDetails.BRBusAddress3, g.BranchDetails.BRBusAddress4})
        if (ok && !a.trimmed().isEmpty())
            ok = line(sfg_CentreText(a, 39));
    if (ok && !g.BranchDetails.BRTel.trimmed().isEmpty())
        ok = line(sfg_CentreText(QStringLiteral("Tel: ") + g.BranchDetails.BRTel, 39));
    ok = ok && line(QString()) && raw(bytes({0x1B, 0x40})) && raw(bytes({0x1B, 0x21, 0x31}));
    // An empty title is not skipped: a wallet reply without a State still takes up its large line.
    for (const QString& t : titles)
        ok = ok && large(t);
    // The body stands last in the chain, so it runs only when the header, the titles and the mode
    // commands have all been written.
    ok = ok && raw(bytes({0x1B, 0x40})) && raw(bytes({0x1B, 0x30})) && line(QString()) && body(p);
    ok = ok && line(QString()) && line(QString()) && line(sfg_CentreText(QStringLiteral("Thank you"), 39)) &&
         line(sfg_CentreText(QStringLiteral("Powered by Brevant Retail Software"), 39));
    for (int i = 0; ok && i < 4; ++i)
        ok = line(QString());
    ok = ok && raw(bytes({0x1B, 0x50, 0x01})) && raw(bytes({0x1B, 0x6D}));
    // The reason is taken before the device is closed, so that closing cannot replace it with a
    // message of its own.
    const QString writeError = ok ? QString() : p.lastError();
    // The device is closed after a failed write too, before either failure return.
    const bool closed = p.CloseDevice();
    if (!ok) {
        reason = writeError;
        return false;
    }
    // A failed close counts as a failed slip even when every write succeeded.
    if (!closed) {
        reason = p.lastError();
        return false;
    }
    return true;
}

// A count below zero becomes no padding, so a text wider than its column is printed in full and
// the line simply grows.
QString blanks(int count) { return QString(qMax(0, count), QLatin1Char(' ')); }

} // namespace

bool spcb_ParseVoucherData(const QString& response, TCelbuxVoucherData& data, QString& reason)
{
    // Cleared before parsing, so values of an earlier reply do not survive even when this one is
    // refused.
    data = {};
    const QJsonDocument doc = QJsonDocument::fromJson(response.toUtf8());
    if (!doc.isObject()) {
        reason = kInvalidVoucherReply;
        return false;
    }
    const QJsonObject o = doc.object();
    // Identifiers may arrive as strings or numbers. With 17 significant digits a numeric
    // 123456789012 is written out in full and not in exponent form; null, booleans and nested
    // values leave the field empty.
    auto text = [&o](const char* name, QString& into) {
        const QJsonValue v = o.value(QLatin1String(name));
        if (v.isString())
            into = v.toString();
        else if (v.isDouble())
            into = QString::number(v.toDouble(), 'g', 17);
    };
    // Accepts a whole number or a string holding one: 1250 and "1250" both give 1250, while 12.5
    // and "abc" leave the field at its start value of 0.
    auto integer = [&o](const char* name, qint32& into) {
        const QJsonValue v = o.value(QLatin1String(name));
        bool ok = false;
        qint64 n = 0;
        if (v.isDouble() && v.toDouble() == double(qint64(v.toDouble()))) {
            n = qint64(v.toDouble());
            ok = true;
        } else if (v.isString()) {
            n = v.toString().trimmed().toLongLong(&ok);
        }
        // The range is checked before narrowing, so 3000000000 is ignored and does not wrap to a
        // negative amount.
        if (ok && n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max())
            into = qint32(n);
    };
    text("TID", data.TID);
    text("Reference", data.Reference);
    text("Created", data.Created);
    text("State", data.State);
    integer("Amount", data.Amount);
    integer("Status", data.Status);
    return true;
}

// The transaction id, created date, state and amount are taken from the reply; the reference,
// voucher number, currency and the other details are printed as the caller passes them.
bool spcb_PrintVoucher(const QString& xResponse, const QString& xVoucherNo, const QString& xReference,
                       const QString& xReprint, const QString& xKind, const QString& xRequestDate,
                       const QString& xTeller, const QString& xStoreID, const QString& xMerchantID,
                       const QString& xCurrency, QString& error)
{
    const SysGlobals& g = Glob();
    TCelbuxVoucherData data;
    QString reason;
    if (!spcb_ParseVoucherData(xResponse, data, reason)) {
        error = kCelbuxVoucherNotPrinted.arg(reason);
        return false;
    }
    QString title = isLetter(xKind, "W")   ? QStringLiteral("CELBUX WITHDRAWAL")
                    : isLetter(xKind, "D") ? QStringLiteral("CELBUX DEPOSIT")
                                           : QStringLiteral("CELBUX VOUCHER");
    if (isLetter(xReprint, "Y"))
        title += QStringLiteral(" - REPRINT");

    // Captures by reference, which holds because printFrame calls the body before it returns.
    auto body = [&](RawPrinter& p) {
        auto line = [&p](const QString& t) { return p.WriteString(t, false); };
        auto bold = [&](const QString& t) {
            return p.WriteString(g.PrtBoldOn) && p.WriteString(t, true) && p.WriteString(g.PrtReverseBoldOff) &&
                   line(QString());
        };
        // The amount is in cents, so 1250 prints as 12.50 in a field of ten. With a three-letter
        // currency the value is 14 characters, and 6 for "Amount" plus 19 blanks plus 14 fills the
        // 39-character line. The voucher line adds up the same way, from 15 and 24.
        const QString value = xCurrency + QLatin1Char(' ') + sp_FormatFloat("%10.2f", data.Amount / 100.0);
        return line(QStringLiteral("Request Date: ") + xRequestDate) &&
               line(QStringLiteral("Teller Name: ") + xTeller) && line(QString(39, QLatin1Char('='))) &&
               line(QStringLiteral("Transaction Id: ") + data.TID) &&
               line(QStringLiteral("Merchant Id: ") + xMerchantID) && line(QStringLiteral("Store Id: ") + xStoreID) &&
               line(QStringLiteral("Created Date: ") + data.Created) && line(QString()) &&
               bold(QStringLiteral("Reference:")) && bold(xReference) && line(QString()) &&
               bold(QStringLiteral("Voucher Number:") + blanks(24 - int(xVoucherNo.size())) + xVoucherNo) &&
               bold(QStringLiteral("Amount") + blanks(33 - int(value.size())) + value);
    };
    if (!printFrame({title, data.State.toUpper()}, body, reason)) {
        error = kCelbuxVoucherNotPrinted.arg(reason);
        return false;
    }
    return true;
}

// The printer's reason is handed back as it is, without the voucher wording that spcb_PrintVoucher
// puts around it.
bool spcb_PrintTopUpSlip(const TTopUpSlip& slip, QString& error)
{
    const SysGlobals& g = Glob();
    // Read once, so the date and the time on the slip belong to the same instant even around
    // midnight.
    const QDateTime now = Clock::now();
    // Amount is printed as it stands behind the "R", not divided by 100 as the wallet slip's cents
    // are.
    auto body = [&](RawPrinter& p) {
        auto line = [&p](const QString& t) { return p.WriteString(t, false); };
        return line(QStringLiteral("Date Created: ") + sfg_DateText(now.date()) + QStringLiteral(" - ") +
                    sfg_TimeText(now.time())) &&
               line(QStringLiteral("Transaction Id: ") + slip.DocNo) &&
               line(QStringLiteral("Partner No: ") + slip.PartnerNo) &&
               line(QStringLiteral("TillNo: ") + slip.TillNo + QStringLiteral(" - ") + slip.OperatorName) &&
               line(QStringLiteral("Salesrep: ") + slip.SalesRep + QStringLiteral(" - ") + slip.SalesRepName) &&
               line(QString(39, QLatin1Char('='))) && line(QStringLiteral("Card No: ") + slip.CardNo) &&
               line(QStringLiteral("Cardholder Name: ") + slip.CardholderName) && line(QString()) &&
               p.WriteString(g.PrtBoldOn) &&
               p.WriteString(QStringLiteral("Amount: R") + sp_FormatFloat("%10.2f", slip.Amount), true) &&
               p.WriteString(g.PrtReverseBoldOff) && line(QString());
    };
    QString reason;
    if (!printFrame({QStringLiteral("INFINITY LOAD FUNDS")}, body, reason)) {
        error = reason;
        return false;
    }
    return true;
}

} // namespace till
