/*
 * Turns text into a barcode with libzint or a QR code with libqrencode and paints it as black
 * rectangles scaled to the caller's rectangle. The check and the barcode drawing share one
 * encoding step, so data refused by the check is refused by the drawing too. A failure returns
 * false with a reason in the error text before anything is painted. Painter changes are undone by
 * save and restore, and nothing is kept between calls.
 */
#include "print/report/ReportSymbols.h"

#include <QPainter>
#include <memory>
#include <qrencode.h>
#include <zint.h>

namespace till {

namespace {
int zintSymbology(const QString& name)
{
    if (name == QLatin1String("code39"))
        return BARCODE_CODE39;
    if (name == QLatin1String("ean13"))
        return BARCODE_EANX;
    // Same zint symbology as ean13: zint chooses the EAN variant from the length of the data.
    if (name == QLatin1String("ean8"))
        return BARCODE_EANX;
    if (name == QLatin1String("upca"))
        return BARCODE_UPCA;
    if (name == QLatin1String("itf"))
        return BARCODE_C25INTER;
    if (name == QLatin1String("datamatrix"))
        return BARCODE_DATAMATRIX;
    if (name == QLatin1String("pdf417"))
        return BARCODE_PDF417;
    // An unknown or empty name is not an error; it is encoded as Code 128.
    return BARCODE_CODE128;
}

// Deleting the symbol also frees its vector, so the rectangles may be read only while the Symbol
// lives.
struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

Symbol encode(const QString& symbology, const QString& data, QString& error)
{
    Symbol symbol(ZBarcode_Create());
    if (!symbol) {
        error = QStringLiteral("out of memory");
        return nullptr;
    }
    symbol->symbology = zintSymbology(symbology);
    // Zint's own text is off because rep_DrawBarcode paints the data itself, in the caller's font.
    symbol->show_hrt = 0;
    symbol->output_options |= BARCODE_QUIET_ZONES;
    const QByteArray bytes = data.toUtf8();
    if (bytes.isEmpty()) {
        error = QStringLiteral("no data to encode");
        return nullptr;
    }
    const int rc = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()), 0);
    // Return codes below ZINT_ERROR are warnings and still give a usable symbol. The message is
    // copied because errtxt goes away with the symbol on return.
    if (rc >= ZINT_ERROR || !symbol->vector) {
        error = QString::fromLatin1(symbol->errtxt);
        if (error.isEmpty())
            error = QStringLiteral("the symbology refuses the data");
        return nullptr;
    }
    return symbol;
}
} // namespace

bool rep_CheckBarcode(const QString& symbology, const QString& data, QString& error)
{
    return encode(symbology, data, error) != nullptr;
}

bool rep_DrawBarcode(QPainter& painter, const QRectF& rect, const QString& symbology, const QString& data,
                     bool showText, const QFont& font, QString& error)
{
    Symbol symbol = encode(symbology, data, error);
    if (!symbol)
        return false;
    const zint_vector* v = symbol->vector;
    if (v->width <= 0 || v->height <= 0) {
        error = QStringLiteral("empty symbol");
        return false;
    }
    QRectF bars = rect;
    QRectF textRect;
    if (showText) {
        // The text takes 1.1 font heights but at most 30% of the rectangle. With a height of 100,
        // a font height of 20 gives 22 for text and 78 for bars; a font height of 40 is capped at
        // 30.
        const double textHeight = std::min(rect.height() * 0.3, QFontMetricsF(font, painter.device()).height() * 1.1);
        bars.setHeight(rect.height() - textHeight);
        textRect = QRectF(rect.left(), bars.bottom(), rect.width(), textHeight);
    }
    // Width and height scale separately, so the symbol fills the whole area whatever its own
    // proportions.
    const double sx = bars.width() / v->width;
    const double sy = bars.height() / v->height;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const zint_vector_rect* r = v->rectangles; r; r = r->next)
        if (r->colour == -1 || r->colour == 7)
            painter.drawRect(QRectF(bars.left() + r->x * sx, bars.top() + r->y * sy, r->width * sx, r->height * sy));
    painter.restore();
    if (showText) {
        painter.save();
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, data);
        painter.restore();
    }
    return true;
}

bool rep_DrawQRCode(QPainter& painter, const QRectF& rect, const QString& data, QString& error)
{
    const QByteArray bytes = data.toUtf8();
    if (bytes.isEmpty()) {
        error = QStringLiteral("no data to encode");
        return false;
    }
    // Version 0 lets the library pick the smallest size that holds the data.
    QRcode* code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M);
    if (!code) {
        error = QStringLiteral("the data does not fit a QR code");
        return false;
    }
    const int width = code->width;
    const int quiet = 4;
    const double side = std::min(rect.width(), rect.height());
    // The quiet zone counts on both sides: a code 21 modules wide in a side of 58 gives 58 / 29 =
    // 2 units per module, and the first module starts 8 units in.
    const double module = side / (width + 2 * quiet);
    const QPointF origin(rect.left() + (rect.width() - side) / 2 + quiet * module,
                         rect.top() + (rect.height() - side) / 2 + quiet * module);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            if (code->data[y * width + x] & 1)
                // A hair wider, so neighbouring modules join without seams.
                painter.drawRect(
                    QRectF(origin.x() + x * module, origin.y() + y * module, module * 1.02, module * 1.02));
    painter.restore();
    // The code is a plain library allocation, so a return added above must free it too.
    QRcode_free(code);
    return true;
}

} // namespace till
