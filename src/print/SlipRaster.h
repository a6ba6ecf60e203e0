#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

namespace till {

// The printer's raster pictures (GS v 0). A picture is first reduced to one bit per pixel by a
// fixed threshold, without dithering, so the same picture always gives the same bytes: a pixel
// whose grey is 128 or more is white (bit 1), anything darker is black (bit 0). Transparent
// parts count as white. A bit 1 prints as a dot.

// One bit per pixel, rows top to bottom, leftmost pixel in the most significant bit,
// (width + 7) / 8 bytes a row, the unused low bits of a row's last byte 0.
QByteArray srp_PackedRows(const QImage& image);

// GS v 0 mode 0 with the width in bytes and the height in rows, then the packed rows.
// A null picture gives no bytes.
QByteArray srp_RasterBytes(const QImage& image);

// The raster after one tab stop that centres it in `dots` dots (ESC D, the tab column, 0,
// then TAB), or the plain raster when the picture is not narrower than `dots`.
QByteArray srp_CentredRasterBytes(const QImage& image, int dots);

// ESC D, the positions in order, then 0.
QByteArray srp_TabStopBytes(const QByteArray& positions);

// A QR code of the text at level L with 4 light modules on every side, drawn as a negative
// (dark modules white) so that by the raster rule the dark modules print as dots. Modules are
// as large as both `width` and `height` allow, at least one pixel. A text that cannot be
// encoded gives the quiet zone alone: a band with no dots.
QImage srp_QRCodeImage(const QString& text, int width, int height);

} // namespace till
