/*
 * Turns pictures into printer raster commands and draws QR codes as pictures for them. The centred
 * form puts a tab stop before the plain raster command, which in turn puts a size header before
 * the packed rows. The QR drawing is inverted to suit the packing, where white pixels become the
 * set bits. Nothing is kept between calls.
 */
#include "print/SlipRaster.h"

#include "core/DataUTIL.h"

#include <algorithm>
#include <qrencode.h>

namespace till {

namespace {

constexpr int kQuietModules = 4;

// White when the pixel, laid over white paper, is at least mid grey.
bool isWhite(QRgb pixel)
{
    // Each channel is blended over 255 by its alpha. Black at alpha 128 becomes 127 and counts as
    // black, at alpha 127 it becomes 128 and counts as white.
    const int alpha = qAlpha(pixel);
    const int r = (qRed(pixel) * alpha + 255 * (255 - alpha)) / 255;
    const int g = (qGreen(pixel) * alpha + 255 * (255 - alpha)) / 255;
    const int b = (qBlue(pixel) * alpha + 255 * (255 - alpha)) / 255;
    return qGray(r, g, b) >= 128;
}

} // namespace

QByteArray srp_PackedRows(const QImage& image)
{
    if (image.isNull())
        return {};
    // The row loop reads pixels as QRgb with plain, not premultiplied, colour, so other formats
    // are converted first.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int w = argb.width();
    const int h = argb.height();
    const int n = (w + 7) / 8;
    QByteArray out(qsizetype(n) * h, '\0');
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        char* dst = out.data() + qsizetype(y) * n;
        // Only white pixels are written, so the padding bits keep the 0 they were filled with.
        // Pixel 10 sets bit 0x20 of byte 1.
        for (int x = 0; x < w; ++x)
            if (isWhite(row[x]))
                dst[x / 8] = char(uchar(dst[x / 8]) | (0x80 >> (x % 8)));
    }
    return out;
}

QByteArray srp_RasterBytes(const QImage& image)
{
    if (image.isNull())
        return {};
    const int w = image.width() & 0xFFFF;
    const int h = image.height() & 0xFFFF;
    const int n = (w + 7) / 8;
    QByteArray out;
    out.reserve(8 + n * h);
    // The length is given because the command's last byte is a NUL, which would otherwise end the
    // text early.
    out.append("\x1d\x76\x30\x00", 4);
    out.append(char(n % 256)).append(char(n / 256)).append(char(h % 256)).append(char(h / 256));
    out.append(srp_PackedRows(image));
    return out;
}

QByteArray srp_CentredRasterBytes(const QImage& image, int dots)
{
    if (image.isNull())
        return {};
    QByteArray out;
    const int w = image.width();
    if (w < dots) {
        // Half the free space, in columns of 8 dots, rounded down: a picture 200 wide in 576 dots
        // gives 376 / 2 = 188, so column 23.
        const int tab = ((dots - w) / 2) / 8;
        out.append(srp_TabStopBytes(QByteArray(1, char(tab & 0xFF))));
        out.append('\t');
    }
    out.append(srp_RasterBytes(image));
    return out;
}

QByteArray srp_TabStopBytes(const QByteArray& positions)
{
    QByteArray out("\x1b\x44", 2);
    out.append(positions);
    out.append('\0');
    return out;
}

QImage srp_QRCodeImage(const QString& text, int width, int height)
{
    const QByteArray utf8 = text.toUtf8();
    QRcode* code = utf8.isEmpty() ? nullptr : QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    // The log gets only the length, not the text itself.
    if (!code)
        sfg_AppLog(QStringLiteral("QR code not encoded, printed blank: %1 characters of text").arg(text.size()));
    const int symbol = code ? code->width : 0;
    const int modules = symbol + 2 * kQuietModules;
    // The quiet zone counts in the size: a 21-module symbol makes 29 modules, so 200 by 200 gives
    // 6 pixels a module and a picture of 174. With less room than modules, the picture grows past
    // the size asked.
    const int m = std::min(std::max(1, width / modules), std::max(1, height / modules));

    QImage image(modules * m, modules * m, QImage::Format_RGB32);
    image.fill(Qt::black);
    if (code) {
        const QRgb white = qRgb(255, 255, 255);
        // The low bit of a symbol byte marks a dark module, which is drawn as an m by m white
        // block. Light modules and the border keep the black fill.
        for (int y = 0; y < symbol; ++y)
            for (int x = 0; x < symbol; ++x)
                if (code->data[y * symbol + x] & 1)
                    for (int py = 0; py < m; ++py) {
                        auto* row = reinterpret_cast<QRgb*>(image.scanLine((y + kQuietModules) * m + py));
                        std::fill_n(row + (x + kQuietModules) * m, m, white);
                    }
        QRcode_free(code);
    }
    return image;
}

} // namespace till
