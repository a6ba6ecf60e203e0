#pragma once
#include <QMap>
#include <QString>
#include <QStringList>

namespace till {

class TRawPrint;

// The pieces every card and withdrawal slip is made of. Widths are fixed: 27 in large print,
// 39 in normal print, whatever the printer kind.
namespace cardslip {
void largeOn(TRawPrint& p);
void largeOff(TRawPrint& p);
void blank(TRawPrint& p, int count = 1);
void cut(TRawPrint& p);
// PrtBoldOn + text + PrtReverseBoldOff on one line.
void bold(TRawPrint& p, const QString& text);
QString amount(double value);
// bold(label + blanks + amount) with `room` columns for the blanks and the amount.
void boldAmountLine(TRawPrint& p, const QString& label, int room, double value);
void saleLine(TRawPrint& p, double value);
// Only when the cash-back is not zero.
void cashbackLine(TRawPrint& p, double value);
void totalLine(TRawPrint& p, double value);
// The branch's address lines that are not blank: centred in 39 (upper-cased when asked), or
// their first 39 characters.
enum class Address { Centred, CentredUpper, Cut };
void branchAddress(TRawPrint& p, Address how);
// The drawer kick on the card-slip printer, then a blank.
void kick(TRawPrint& p);
} // namespace cardslip

// A card number as a slip may print it: whatever a switch, a client or a reply holds, only the
// last four digits show. Track data after "=" or "^" is never printed.
QString ss_MaskCardNo(const QString& cardNo);

// Outside text (switch replies, stored columns) made safe for the printer.
QString ss_ReplyText(const QString& text);

// The FNB switch's SOAP reply as the card slips read it.
struct TFnbReply {
    bool valid = false; // the reply was well-formed XML with a transactResponse
    QString status, uti, rrn, authCode, cardNumber;
    long long amount = 0, amountOther = 0; // cents
    bool signatureRequired = false;
    QMap<QString, QString> customer; // entry name (as the slip names it) -> text
    QMap<QString, QString> merchant;
};
TFnbReply ss_ReadFnbReply(const QString& response);

// The TJ switch's JSON reply.
struct TTjReply {
    bool valid = false;
    QString responseCode, responseText, authId, reference, tran, rrn, card, cardEntry;
    QString cryptogramType, cryptogram, apl, tvr, aid, tsi, iad;
    QString pos, store, cardName, pinStatement;
    long long amount = 0, cash = 0;
    bool sign = false;
    QStringList receipt;
};
TTjReply ss_ReadTjReply(const QString& response);
// "C" Chip Tap, "I" Chip Insert, "S" Magnetic Stripe Swipe, "M" Manual Entry, else as given.
QString ss_TjEntryMode(const QString& code);

} // namespace till
