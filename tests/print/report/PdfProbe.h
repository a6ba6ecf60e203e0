#pragma once
#include <QString>
#include <QStringList>

namespace till::test {

// Reads PDFs back with poppler's tools and decodes symbols with zbarimg.
QString pdfText(const QString& pdf, int page = 0); // page 0: every page, form feed between pages
int pdfPageCount(const QString& pdf);
// Symbols decoded on a page, as "TYPE:data".
QStringList pdfSymbols(const QString& pdf, int page);
// Where `needles` appear in `haystack` in this order, each after the one before.
bool inOrder(const QString& haystack, const QStringList& needles);

} // namespace till::test
