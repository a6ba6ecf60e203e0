#pragma once
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace till {

// Checks that the symbology takes the data (libzint); false with zint's reason.
bool rep_CheckBarcode(const QString& symbology, const QString& data, QString& error);
// Draws a barcode filling the rectangle (device units), with the data as a line of text
// below it when asked; false with the reason when the symbology refuses the data.
bool rep_DrawBarcode(QPainter& painter, const QRectF& rect, const QString& symbology, const QString& data,
                     bool showText, const QFont& font, QString& error);
// Draws a QR code (libqrencode), square and centred in the rectangle, with its quiet zone.
bool rep_DrawQRCode(QPainter& painter, const QRectF& rect, const QString& data, QString& error);

} // namespace till
