#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <initializer_list>

namespace till::test {

// A card client's decline slip as the printer receives it: two copies, in the order of `titles`.
struct CardDeclineSlip {
    QList<QByteArray> titles;
    QByteArray code; // in "Transaction Declined (code)"
    QByteArray headline; // the reason, centred under it
    QList<QPair<QByteArray, QByteArray>> lines;
    QByteArray amount; // as the slip writes it, before its right justification
};

inline QByteArray cardDeclineSlipBytes(const CardDeclineSlip& s)
{
    auto centre = [](const QByteArray& t, int w) {
        const QByteArray blanks(qMax(0, (w - int(t.size())) / 2), ' ');
        return blanks + t + blanks;
    };
    auto line = [](const QByteArray& l, const QByteArray& v) {
        return l + QByteArray(qMax(1, 39 - int(l.size()) - int(v.size())), ' ') + v + "\r\n";
    };
    const QByteArray bold("\x1b\x45\x01", 3), boldOff("\x1d\x42\x00\x1b\x45\x00\r\n", 8);
    QByteArray out;
    for (const QByteArray& title : s.titles) {
        out += QByteArray("\x1b\x40\x1b\x21\x31", 5);
        out += bold + centre(title, 27) + boldOff;
        out += bold + centre("Transaction Declined (" + s.code + ")", 27) + boldOff;
        out += QByteArray("\x1b\x40\x1b\x30", 4);
        out += centre(s.headline, 39) + "\r\n";
        out += " \r\n";
        for (const auto& [label, value] : s.lines)
            out += line(label, value);
        out += bold + "Declined Amount: " + s.amount.rightJustified(22) + boldOff;
        out += " \r\n";
        out += centre("Please keep this for your records", 39) + "\r\n";
        out += QByteArray("\x1b\x40", 2);
        for (int i = 0; i < 5; ++i)
            out += " \r\n";
        out += QByteArray("\x1b\x50\x01\x1b\x6d", 5) + " \r\n";
    }
    return out;
}

} // namespace till::test
