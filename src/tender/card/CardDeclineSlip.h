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

// The decline slips' writes on an opened printer, each skipped after the first that failed.
class TSlipLines {
public:
    explicit TSlipLines(RawPrinter& p, bool opened) : m_p(p), m_ok(opened) {}
    void blank();
    void line(const QString& text);
    void bytes(const QByteArray& bytes);
    // A label and its value (made printable) in the slip's 39 columns.
    void label(const QString& label, const QString& value);
    // Two texts as they stand, one at each edge of `width` columns.
    void pair(const QString& left, const QString& right, int width);
    bool ok() const { return m_ok; }

private:
    RawPrinter& m_p;
    bool m_ok;
};

// Prints each copy on the opened printer `p`; false at the first write that failed.
bool tcd_PrintEmvDeclineSlip(RawPrinter& p, const TEmvDeclineSlip& slip);

} // namespace till
