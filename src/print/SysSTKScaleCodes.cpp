/*
 * Turns stock records into text lines for a scale and writes the finished lines to a file in two
 * folders. Building a line and writing the file are separate steps: the caller builds a line per
 * record, collects them and passes the list on. A layout number in the record decides which tagged
 * fields a line has and how wide they are. Both steps answer false with a reason in the error
 * text.
 */
#include "print/SysSTKScaleCodes.h"

#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "print/SlipCodePage.h"

#include <QDir>
#include <QSaveFile>
#include <cmath>

namespace till {

namespace {

// Keeps the decimal point and counts it in the width: 12.5 at width 7 becomes 0012.50.
QString price(double x, int w) { return sfg_PadLeft(QString::number(x, 'f', 2).trimmed(), QLatin1Char('0'), w); }
// Pads to 50 before cutting, so the result has exactly the asked width, up to 50.
QString text(const QString& s, int w) { return sfg_PadRight(s.trimmed(), QLatin1Char(' '), 50).left(w); }
QString blanks(int w) { return QString(w, QLatin1Char(' ')); }

// Types P and Q read their length from parameter 152 and type W from 158, compared with case.
// Another type gives length 0, which leaves the PLU in the line empty. A blank, negative or
// non-numeric parameter is an error.
bool pluLength(const QString& type, int& n, QString& error)
{
    int param = 0;
    if (type == QLatin1String("P") || type == QLatin1String("Q"))
        param = 152;
    else if (type == QLatin1String("W"))
        param = 158;
    else {
        n = 0;
        return true;
    }
    const QString value = sfg_GetTillParam(QStringLiteral("STK"), param).trimmed();
    bool ok = false;
    n = value.toInt(&ok);
    if (!ok || n < 0) {
        error = QStringLiteral("The PLU length in STK parameter ") + QString::number(param) +
                QStringLiteral(" is not a whole number: \"") + value + QStringLiteral("\".");
        return false;
    }
    return true;
}

} // namespace

// The line always starts with the same prefix. A layout that is no number from 1 to 10 is not an
// error: the answer is true and the line holds the prefix alone.
bool ssc_BuildScaleLine(const TScaleRecord& r, QString& line, QString& error)
{
    line = QStringLiteral("%*0 ");
    bool ok = false;
    const int layout = r.Layout.trimmed().toInt(&ok);
    if (!ok || layout < 1 || layout > 10)
        return true;
    QStringList f; // each field with its value; joined by one blank
    // Layout 10 stands apart: it takes the first four characters of the PLU without reading the
    // length parameters, and its line ends in a blank.
    if (layout == 10) {
        const QString plu4 = r.PluCode.left(4);
        f << QStringLiteral("#") + plu4
          << QStringLiteral("$") + sfg_PadLeft(QString::number(std::llround(r.UnitPrice * 100)), QLatin1Char('0'), 5)
          << QStringLiteral("%#") + sfg_PadLeft(QString::number(r.ExtraNumber), QLatin1Char('0'), 3)
          << QStringLiteral("%$") + sfg_PadLeft(QString::number(r.Weighed), QLatin1Char('0'), 2)
          << QStringLiteral("%&") + plu4 + QStringLiteral("%(A") + text(r.Description1, 21) + QStringLiteral("%{A")
          << QStringLiteral("%}B") << QStringLiteral("%[") + text(r.Description2, 21) << QStringLiteral("]%~");
        line += f.join(QLatin1Char(' ')) + QLatin1Char(' ');
        return true;
    }
    int n = 0;
    if (!pluLength(r.PluType.trimmed(), n, error))
        return false;
    const QString plu = r.PluCode.left(n);
    const QString days = sfg_PadLeft(QString::number(r.SellByDays), QLatin1Char('0'), 3);
    const QString unit = sfg_PadLeft(QString::number(r.Weighed), QLatin1Char('0'), 2);
    // These layouts have the 50-column description. Layout 6 is built in its own case below, which
    // picks the same width itself.
    const bool long1 = layout == 5 || layout == 6 || layout == 7 || layout == 8;
    const int descWidth = long1 ? 50 : 22;
    switch (layout) {
    case 1:
        // Only this layout puts the record's barcode prefix and a 0 before the PLU; the other
        // cases below use a fixed 20.
        f << QStringLiteral("#") + plu << QStringLiteral("$") + price(r.Price1, 7) << QStringLiteral("%#") + days
          << QStringLiteral("%$") + unit << QStringLiteral("%&") + r.BarcodePrefix + QLatin1Char('0') + plu
          << QStringLiteral("%(A") + text(r.Description1, 22) << QStringLiteral("%)A") + blanks(22)
          << QStringLiteral("%{A") + blanks(22);
        break;
    case 2:
    case 6:
    case 9: {
        double p1 = r.Price1, p2 = r.Price2, p3 = r.Price3;
        // Layout 9 writes the prices in the order third, second, first. When the third is zero it
        // changes places with the first: prices 10, 8 and 0 come out as 10, 8, 0 instead of 0, 8,
        // 10.
        if (layout == 9 && r.Price3 == 0)
            std::swap(p1, p3);
        f << QStringLiteral("#") + plu;
        if (layout == 9)
            f << QStringLiteral("$") + price(r.UnitPrice, 7) << QStringLiteral("$#") + price(p3, 7)
              << QStringLiteral("$&") + price(p2, 7) << QStringLiteral("$@") + price(p1, 7);
        else
            f << QStringLiteral("$") + price(r.Price1, 7) << QStringLiteral("$#") + price(r.Price2, 7)
              << QStringLiteral("$&") + price(r.Price3, 7);
        f << QStringLiteral("%/") + r.Range << QStringLiteral("%#") + days << QStringLiteral("%$") + unit
          << QStringLiteral("%&20") + plu << QStringLiteral("%(A") + text(r.Description1, layout == 6 ? 50 : 22)
          << QStringLiteral("%)A") + blanks(16) << QStringLiteral("%{A") + blanks(16);
        break;
    }
    default: // 3, 4, 5, 7, 8
        // Layouts 4 and 8 write the price one character narrower than the others.
        f << QStringLiteral("#") + plu << QStringLiteral("$") + price(r.Price1, layout == 4 || layout == 8 ? 6 : 7)
          << QStringLiteral("%#") + days << QStringLiteral("%$") + unit << QStringLiteral("%&20") + plu
          << QStringLiteral("%(A") + text(r.Description1, descWidth) << QStringLiteral("%)A") + blanks(22)
          << QStringLiteral("%{A") + blanks(22);
        break;
    }
    // Layouts 1 to 9 share this last field; layout 10 has returned already.
    f << QStringLiteral("%[") + text(r.Description2, 15);
    line += f.join(QLatin1Char(' '));
    return true;
}

namespace {
// QSaveFile writes to a temporary file and puts it in place at commit, so a reader finds the old
// content or the new, not a part of it. A short write counts as a failure, and the earlier file
// then stays.
bool replaceWhole(const QString& path, const QByteArray& bytes, QString& error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Cannot write \"") + QDir::toNativeSeparators(path) + QStringLiteral("\": ") +
                file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        error = QStringLiteral("Cannot write \"") + QDir::toNativeSeparators(path) + QStringLiteral("\": ") +
                file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}
} // namespace

// The code page is checked before a file is touched. The logs folder comes first, and if that
// write fails the scale folder is not changed; if the second fails, the logs folder already has
// the new file.
bool ssc_WriteScaleFile(const QStringList& lines, const QString& logsFolder, const QString& scaleFolder, QString& error)
{
    SlipCodePage codePage(Glob().SlipCodePage);
    if (!codePage.isValid()) {
        error = QStringLiteral("The slip code page \"") + Glob().SlipCodePage + QStringLiteral("\" is not known.");
        return false;
    }
    // The bytes are built once, so both files get the same content. Each line ends in CR LF, the
    // last one too, and an empty list gives empty files.
    QByteArray bytes;
    for (const QString& l : lines)
        bytes += codePage.encode(l) + "\r\n";
    // Only the logs folder is created when absent; the scale folder must exist, or the second
    // write fails.
    QDir().mkpath(logsFolder);
    const QString name = QLatin1String(kScaleFileName);
    if (!replaceWhole(QDir(logsFolder).filePath(name), bytes, error))
        return false;
    return replaceWhole(QDir(scaleFolder).filePath(name), bytes, error);
}

} // namespace till
