#pragma once
#include <QString>
#include <QStringList>

namespace till {

class RawPrinter;

// What a chip card's decline slip shows: the issuer's answer, the card's chip data and the
// declined amount. The PIN pad clients that print their own decline fill it from the answer.
struct TEmvDeclineSlip {
    QStringList Copies; // one slip per title ("Merchant Copy", "Customer Copy")
    QString Code, Description;
    QString Merchant, Terminal;
    QString Cardholder, Pan; // the card as the answer gave it (already masked)
    QString CryptogramType, Cryptogram;
    QString ApplicationLabel, Tvr, Aid, CvmResults, Uti;
    qint64 AmountCents = 0;
};

// Prints each copy on the opened printer `p`; false at the first write that failed.
bool tcd_PrintEmvDeclineSlip(RawPrinter& p, const TEmvDeclineSlip& slip);

} // namespace till
