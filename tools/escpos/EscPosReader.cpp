/*
 * Turns the raw bytes sent to a receipt printer into a list of text lines and named commands, and
 * answers simple questions about that list. One forward pass reads the bytes: a control byte
 * selects a command branch, which checks that its arguments are there, appends an item and moves
 * the position past them, while other bytes collect into the current line. The first command that
 * is cut short sets the slip's error and ends the pass, and the items read before it stay. The
 * query methods only filter the finished list, so their results keep the order of the job.
 */
#include "escpos/EscPosReader.h"

#include <QStringDecoder>

namespace till::escpos {

namespace {

// Looks up only the bytes 0x80 to 0x9F and takes the rest as their own code point: 0x80 uses
// high[0] and gives U+20AC, while 0xA3 stays U+00A3. Five table entries, such as 0x81, map to
// themselves because Windows-1252 assigns them no character.
QString decode1252(const QByteArray& bytes)
{
    // Windows-1252 differs from Latin-1 only in 0x80 to 0x9F.
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // char may be signed, and then 0x80 would be negative and miss the range test, so the byte
        // is made unsigned first.
        const auto u = uchar(c);
        out.append(u >= 0x80 && u < 0xA0 ? QChar(high[u - 0x80]) : QChar(char16_t(u)));
    }
    return out;
}

// The first seven symbologies have two numbers each, one per form of the barcode command: 2 and 67
// both give names[2], "EAN-13". An unknown number is kept in the returned name.
QString symbologyName(int m)
{
    static const char* const names[] = {"UPC-A", "UPC-E", "EAN-13", "EAN-8", "CODE39", "ITF", "CODABAR"};
    if (m >= 0 && m <= 6)
        return QString::fromLatin1(names[m]);
    if (m >= 65 && m <= 71)
        return QString::fromLatin1(names[m - 65]);
    if (m == 72)
        return QStringLiteral("CODE93");
    if (m == 73)
        return QStringLiteral("CODE128");
    return QStringLiteral("barcode %1").arg(m);
}

// One bit is one dot, the highest bit leftmost: x = 10 reads byte 1 of the row with mask 0x80 >> 2
// = 0x20. The caller must have checked that rows holds bytesPerRow * height bytes, as nothing is
// checked here.
QImage rasterImage(const QByteArray& rows, int bytesPerRow, int height)
{
    QImage image(bytesPerRow * 8, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < bytesPerRow * 8; ++x)
            if (uchar(rows[y * bytesPerRow + x / 8]) & (0x80 >> (x % 8)))
                image.setPixel(x, y, qRgb(0, 0, 0));
    return image;
}

} // namespace

QStringList EscPosSlip::lines() const
{
    QStringList out;
    for (const EscPosItem& i : items)
        if (i.kind == EscPosItem::Text)
            out << i.name;
    return out;
}

QStringList EscPosSlip::commandNames() const
{
    QStringList out;
    for (const EscPosItem& i : items)
        if (i.kind == EscPosItem::Command)
            out << i.name;
    return out;
}

int EscPosSlip::count(const QString& command) const { return int(commands(command).size()); }

// Matches the whole name, case included, and returns copies. count() and images() are built on it,
// so a renamed command has to be changed in their callers as well.
QList<EscPosItem> EscPosSlip::commands(const QString& name) const
{
    QList<EscPosItem> out;
    for (const EscPosItem& i : items)
        if (i.kind == EscPosItem::Command && i.name == name)
            out << i;
    return out;
}

QList<QImage> EscPosSlip::images() const
{
    QList<QImage> out;
    for (const EscPosItem& i : commands(QStringLiteral("image")))
        out << i.image;
    return out;
}

// Each pass of the loop either moves i forward or sets the error, and the loop tests both, so it
// ends for every input.
EscPosSlip readEscPos(const QByteArray& bytes)
{
    EscPosSlip slip;
    QByteArray line;
    // Tells a last line without a line feed from no line at all. Commands do not close a line, so
    // one in the middle of a line is listed before that line's text.
    bool lineOpen = false;
    // Also called for a line feed with nothing before it, which gives a text item with an empty
    // name: blank lines are kept.
    auto endLine = [&] {
        EscPosItem t;
        t.kind = EscPosItem::Text;
        t.name = decode1252(line);
        slip.items << t;
        line.clear();
        lineOpen = false;
    };
    // The reference points into slip.items, so it must be used before the next item is appended.
    auto command = [&](const QString& name, const QByteArray& args = {}) -> EscPosItem& {
        EscPosItem c;
        c.kind = EscPosItem::Command;
        c.name = name;
        c.args = args;
        slip.items << c;
        return slip.items.last();
    };
    const qsizetype size = bytes.size();
    // Every read of an argument must come after this test. On failure it sets the error, which
    // also ends the main loop, so callers need only leave i alone.
    auto need = [&](qsizetype at, qsizetype count) {
        if (at + count <= size)
            return true;
        slip.error = QStringLiteral("command at byte %1 is cut short").arg(at);
        return false;
    };
    auto at = [&](qsizetype i) { return int(uchar(bytes[i])); };

    qsizetype i = 0;
    while (i < size && slip.error.isEmpty()) {
        const int b = at(i);
        if (b == 0x0A) {
            endLine();
            ++i;
        } else if (b == 0x0D) {
            ++i;
        } else if (b == 0x09) {
            command(QStringLiteral("tab"));
            ++i;
        } else if (b == 0x1B) {
            // This break leaves the while loop itself. Those inside the switch leave only the
            // switch, and a cut-short command then ends the loop through slip.error.
            if (!need(i, 2))
                break;
            const int c = at(i + 1);
            // For commands with exactly one argument byte: two bytes of prefix and one of argument
            // make the three skipped.
            auto one = [&](const QString& name) {
                if (need(i, 3)) {
                    command(name, bytes.mid(i + 2, 1));
                    i += 3;
                }
            };
            switch (c) {
            case '@':
                command(QStringLiteral("initialise"));
                i += 2;
                break;
            case '!':
                one(QStringLiteral("print mode"));
                break;
            case 'E':
                if (need(i, 3)) {
                    // Only the lowest bit counts, so 1 and the digit '1' (0x31) both switch bold
                    // on, and 0 and '0' (0x30) switch it off.
                    command(at(i + 2) & 1 ? QStringLiteral("bold on") : QStringLiteral("bold off"));
                    i += 3;
                }
                break;
            case '-':
                if (need(i, 3)) {
                    const int n = at(i + 2);
                    // Here the whole value counts, not the lowest bit: 2 is also "underline on".
                    command(n == 0 || n == '0' ? QStringLiteral("underline off") : QStringLiteral("underline on"));
                    i += 3;
                }
                break;
            case 'a':
                if (need(i, 3)) {
                    const int n = at(i + 2);
                    command(n == 1 || n == '1'   ? QStringLiteral("centre")
                            : n == 2 || n == '2' ? QStringLiteral("right")
                                                 : QStringLiteral("left"));
                    i += 3;
                }
                break;
            // The list of stops ends with a zero byte, which is skipped but not kept. For ESC D 8
            // 16 0 at i = 0, end is 4, the arguments are the two bytes 8 and 16, and i becomes 5.
            case 'D': {
                qsizetype end = i + 2;
                while (end < size && bytes[end] != '\0')
                    ++end;
                if (end >= size) {
                    slip.error = QStringLiteral("tab stops at byte %1 have no end").arg(i);
                    break;
                }
                command(QStringLiteral("tab stops"), bytes.mid(i + 2, end - i - 2));
                i = end + 1;
                break;
            }
            case 'p':
                if (need(i, 5)) {
                    command(QStringLiteral("kick"), bytes.mid(i + 2, 3));
                    i += 5;
                }
                break;
            case 'm':
            case 'i':
                command(QStringLiteral("cut"));
                i += 2;
                break;
            case 'P':
                one(QStringLiteral("ESC P"));
                break;
            case '0':
                command(QStringLiteral("ESC 0"));
                i += 2;
                break;
            default:
                // An unlisted command is taken to be two bytes long, and reading goes on at the
                // byte after them.
                command(QStringLiteral("ESC ") + QChar(c));
                i += 2;
                break;
            }
        } else if (b == 0x1D) {
            if (!need(i, 2))
                break;
            const int c = at(i + 1);
            auto one = [&](const QString& name) {
                if (need(i, 3)) {
                    command(name, bytes.mid(i + 2, 1));
                    i += 3;
                }
            };
            switch (c) {
            case 'B':
                if (need(i, 3)) {
                    command(at(i + 2) & 1 ? QStringLiteral("reverse on") : QStringLiteral("reverse off"));
                    i += 3;
                }
                break;
            case 'h':
                one(QStringLiteral("barcode height"));
                break;
            case 'w':
                one(QStringLiteral("barcode width"));
                break;
            case 'H':
                one(QStringLiteral("HRI position"));
                break;
            case 'f':
                one(QStringLiteral("HRI font"));
                break;
            case 'V':
                one(QStringLiteral("cut"));
                break;
            // Two forms: with m up to 6 the data runs to a zero byte, above that a length byte
            // comes first. With m = 73 and length 5 the data starts at i + 4 and next is i + 9.
            case 'k': {
                if (!need(i, 3))
                    break;
                const int m = at(i + 2);
                QByteArray data;
                qsizetype next = 0;
                if (m <= 6) {
                    qsizetype end = i + 3;
                    while (end < size && bytes[end] != '\0')
                        ++end;
                    if (end >= size) {
                        slip.error = QStringLiteral("barcode at byte %1 has no end").arg(i);
                        break;
                    }
                    data = bytes.mid(i + 3, end - i - 3);
                    next = end + 1;
                } else {
                    // The order matters: the length byte at i + 3 may be read only once the first
                    // test has shown that it exists.
                    if (!need(i, 4) || !need(i + 4, at(i + 3)))
                        break;
                    data = bytes.mid(i + 4, at(i + 3));
                    next = i + 4 + at(i + 3);
                }
                EscPosItem& item = command(QStringLiteral("barcode"), bytes.mid(i + 2, 1));
                item.symbology = symbologyName(m);
                item.data = data;
                i = next;
                break;
            }
            case 'v':
                if (need(i, 8) && at(i + 2) == '0') {
                    // Sizes come low byte first, the width in bytes and not dots: 48 and 0 give n
                    // = 48, an image 384 dots wide.
                    const int n = at(i + 4) + 256 * at(i + 5);
                    const int h = at(i + 6) + 256 * at(i + 7);
                    // The product is taken as qsizetype because two 16-bit sizes can go beyond an
                    // int.
                    if (!need(i + 8, qsizetype(n) * h))
                        break;
                    EscPosItem& item = command(QStringLiteral("image"), bytes.mid(i + 3, 5));
                    item.image = rasterImage(bytes.mid(i + 8, qsizetype(n) * h), n, h);
                    i += 8 + qsizetype(n) * h;
                } else if (slip.error.isEmpty()) {
                    // Reached only when eight bytes were there but the third was not '0'; a
                    // cut-short command has already set the error.
                    command(QStringLiteral("GS v"));
                    i += 2;
                }
                break;
            default:
                command(QStringLiteral("GS ") + QChar(c));
                i += 2;
                break;
            }
        } else {
            line.append(char(b));
            lineOpen = true;
            ++i;
        }
    }
    // Runs after an error too, so text read before a broken command is not lost.
    if (lineOpen)
        endLine();
    return slip;
}

} // namespace till::escpos
