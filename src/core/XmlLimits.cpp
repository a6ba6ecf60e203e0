/*
 * Checks the size of XML text first, then streams through it counting open elements, and gives
 * back a refusal message or an empty string.
 */
#include "core/XmlLimits.h"

#include <QXmlStreamReader>

namespace till {

namespace {
QString depthFault(QXmlStreamReader& reader, const QString& peer, int maxDepth)
{
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // The root is level 1, so with a maxDepth of 64 the 64th nested start passes and the
            // 65th ends the scan.
            if (++depth > maxDepth)
                return kXmlTooDeep.arg(peer).arg(maxDepth);
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // Broken XML also gets here, since atEnd() turns true on a reader error.
    return {};
}
} // namespace

QString sfg_XmlShapeFault(const QByteArray& xml, const QString& peer, qint64 maxBytes, int maxDepth)
{
    if (xml.size() > maxBytes)
        return kXmlTooLarge.arg(peer).arg(xml.size()).arg(maxBytes);
    QXmlStreamReader reader(xml);
    return depthFault(reader, peer, maxDepth);
}

QString sfg_XmlShapeFault(const QString& xml, const QString& peer, qint64 maxBytes, int maxDepth)
{
    if (xml.size() > maxBytes)
        return kXmlTooLarge.arg(peer).arg(xml.size()).arg(maxBytes);
    QXmlStreamReader reader(xml);
    return depthFault(reader, peer, maxDepth);
}

} // namespace till
