/*
 * Turns the text of a catalogue or supplier reply into rows, in one forward pass of a stream
 * reader. Each of the two readers clears the caller's list, finds its container element at
 * whatever depth, then walks that element's children and has childTexts gather the fields of one
 * row. Nothing is kept between calls. On failure they return false with a reason, and the rows
 * read before it stay in the list.
 */
#include "vas/prepaid/switch/VasTopupClients.h"

#include <QLocale>
#include <QXmlStreamReader>

namespace till {

namespace {

const QString kNotAmount = QStringLiteral("'%1' is not a valid floating point value");

// The text of each direct child element of the current element, by name; other children
// (and their children) are skipped. A child that is missing stays empty.
QMap<QString, QString> childTexts(QXmlStreamReader& xml)
{
    QMap<QString, QString> values;
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        // Of two children with one name the first wins; the second is still read above, which
        // moves the reader past it.
        if (!values.contains(name))
            values.insert(name, text);
    }
    return values;
}

} // namespace

bool svas_ReadCatalogue(const QString& replyText, QList<TVasBundle>& rows, QString& reason)
{
    rows.clear();
    QXmlStreamReader xml(replyText);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("Category"))
            continue;
        const QString type = xml.attributes().value(QLatin1String("type")).toString();
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("Product")) {
                xml.skipCurrentElement();
                continue;
            }
            const QMap<QString, QString> v = childTexts(xml);
            TVasBundle b;
            b.Type = type;
            b.Description = v.value(QStringLiteral("Description"));
            bool ok = false;
            const QString amount = v.value(QStringLiteral("Amount"));
            // The C locale fixes the decimal point whatever the till's regional settings: "12.50"
            // gives 12.5. A missing or blank Amount fails here too.
            b.Amount = QLocale::c().toDouble(amount.trimmed(), &ok);
            if (!ok) {
                reason = kNotAmount.arg(amount);
                return false;
            }
            b.ProductCode = v.value(QStringLiteral("ProductCode"));
            b.Top5Seller = v.value(QStringLiteral("Top5Seller"));
            rows << b;
        }
    }
    // A text that ends early is accepted with the rows it gave; another XML error, such as a
    // mismatched tag, is not.
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
        reason = xml.errorString();
        return false;
    }
    return true;
}

bool svas_ReadSuppliers(const QString& replyText, QList<TVasSupplier>& rows, QString& reason)
{
    rows.clear();
    QXmlStreamReader xml(replyText);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("Suppliers"))
            continue;
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("Supplier")) {
                xml.skipCurrentElement();
                continue;
            }
            const QMap<QString, QString> v = childTexts(xml);
            // Neither field is checked: a supplier without a Code still gives a row, with that
            // field blank.
            rows << TVasSupplier{v.value(QStringLiteral("Code")), v.value(QStringLiteral("Name"))};
        }
    }
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
        reason = xml.errorString();
        return false;
    }
    return true;
}

} // namespace till
