#pragma once
#include <QByteArray>
#include <QString>

namespace till {

// No reply of a peer the till reads nests deeper than a few dozen levels; a deeper one is an
// attack on the parser, which would hold the window's thread while it builds the tree.
inline constexpr int kXmlMaxDepth = 64;

inline const QString kXmlTooDeep =
    QStringLiteral("%1's reply nests deeper than %2 levels, deeper than any of its replies needs; it was not read.");
inline const QString kXmlTooLarge =
    QStringLiteral("%1's reply holds %2 bytes, more than its replies need (%3 at most); it was not read.");

// Why XML from outside is refused before any tree is built (`peer` names who sent it, "The
// cash recycler"); empty when it may be read. The text is only scanned, never expanded into a
// tree: a reply that breaks XML is left to the parser to say so.
QString sfg_XmlShapeFault(const QByteArray& xml, const QString& peer, qint64 maxBytes, int maxDepth = kXmlMaxDepth);
QString sfg_XmlShapeFault(const QString& xml, const QString& peer, qint64 maxBytes, int maxDepth = kXmlMaxDepth);

} // namespace till
