/*
 * Turns the switch's XML product list into rows, stores them in STKBluProducts and reads them back
 * for the session's company and stock branch, with optional filters. It also writes list text to a
 * file in the temp folder. The steps are not chained here: a caller parses, checks the result, and
 * only then saves. That check matters because a failed parse leaves the rows empty, and saving an
 * empty list empties the table.
 */
#include "vas/prepaid/BillProducts.h"

#include "core/DataUTIL.h"
#include "core/DebtorPicker.h"
#include "core/SysFuncGlobal.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSaveFile>
#include <QXmlStreamReader>

namespace till {

namespace {

const QString kBadProviderId = QStringLiteral("The provider \"%1\" has the Id \"%2\", which is not a whole number.");
const QString kBadProductId =
    QStringLiteral("The product \"%1\" of the provider \"%2\" has the Id \"%3\", which is not a whole number.");
const QString kBadXml = QStringLiteral("The product list is not readable XML: %1 (line %2)");

// products and productIds run in parallel: index k in both is the same product, so they must grow
// together. haveId makes the first Id count and later ones be ignored.
struct ProviderNode {
    QString name;
    QString id;
    bool haveId = false;
    QList<TBluProduct> products; // ids checked later, with the provider's name for the reason
    QStringList productIds;
};

// Accepts a decimal number within int range, with blanks around it: " 12 " gives 12. Empty text,
// "12.5" and "3000000000" fail and leave value at 0.
bool wholeNumber(const QString& text, int& value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

// Works in two passes. The first collects providers and products with their Ids as text; the
// second converts the Ids and builds the rows. Any Id that is no whole number rejects the whole
// list, with rows emptied and reason set.
bool sbp_ParseProductList(const QByteArray& xml, QList<TBluProduct>& rows, QString& reason)
{
    rows.clear();
    reason.clear();
    QXmlStreamReader r(xml);
    QList<ProviderNode> providers;
    // Holds indexes rather than pointers, because providers may move in memory as it grows.
    QList<int> open; // the providers whose elements are open, innermost last
    QStringList path; // the open elements' names
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QString name = r.name().toString();
            const QString parent = path.isEmpty() ? QString() : path.last();
            const QString grand = path.size() < 2 ? QString() : path.at(path.size() - 2);
            // Fetched anew for each element and good only until the next append to providers.
            ProviderNode* provider = open.isEmpty() ? nullptr : &providers[open.last()];
            if (name == QLatin1String("Provider")) {
                ProviderNode p;
                p.name = r.attributes().value(QLatin1String("Name")).toString();
                providers << p;
                open << int(providers.size() - 1);
                path << name;
            } else if (provider && name == QLatin1String("Id") && parent == QLatin1String("Provider")) {
                // readElementText reads past the closing tag, so the loop never sees that end
                // element. That is why this branch, unlike the others that open an element, must
                // not add to path.
                const QString text = r.readElementText(QXmlStreamReader::IncludeChildElements);
                if (!provider->haveId) {
                    provider->id = text;
                    provider->haveId = true;
                }
            } else if (provider && name == QLatin1String("Product") && parent == QLatin1String("Products") &&
                       grand == QLatin1String("Provider")) {
                TBluProduct p;
                p.Category = r.attributes().value(QLatin1String("category")).toString();
                p.Region = r.attributes().value(QLatin1String("region")).toString();
                provider->products << p;
                // A null string marks "no Id seen yet" and keeps the two lists the same length.
                provider->productIds << QString();
                path << name;
            } else if (provider && (name == QLatin1String("Id") || name == QLatin1String("Name")) &&
                       parent == QLatin1String("Product") && grand == QLatin1String("Products") &&
                       !provider->products.isEmpty()) {
                const QString text = r.readElementText(QXmlStreamReader::IncludeChildElements);
                if (name == QLatin1String("Id")) {
                    // isNull tells a missing Id from an empty one. An empty first Id is stored as
                    // a non-null empty string, so a second Id cannot replace it; the name below
                    // follows the same rule.
                    if (provider->productIds.last().isNull())
                        provider->productIds.last() = text.isNull() ? QStringLiteral("") : text;
                } else if (provider->products.last().ProductName.isNull()) {
                    provider->products.last().ProductName = text.isNull() ? QStringLiteral("") : text;
                }
            } else {
                // Unknown elements go on the path too, so the parent and grandparent tests stay
                // true to the real nesting and each end tag has an entry to remove.
                path << name;
            }
        } else if (r.isEndElement()) {
            if (!path.isEmpty()) {
                // Leaving an inner provider makes the one around it current again.
                if (path.last() == QLatin1String("Provider") && !open.isEmpty())
                    open.removeLast();
                path.removeLast();
            }
        }
    }
    // A list that is cut off also ends here. Rows are filled only further down, so none are
    // returned.
    if (r.hasError()) {
        reason = kBadXml.arg(r.errorString()).arg(r.lineNumber());
        return false;
    }
    // Each provider takes the products of every provider of its name, as the switch groups them.
    QMap<QString, QList<int>> byName;
    for (int i = 0; i < providers.size(); ++i)
        byName[providers.at(i).name] << i;
    // Providers sharing a name each get the joint products under their own Id. If "A" with Id 1
    // has two products and "A" with Id 2 has one, each yields three rows, six in all.
    for (const ProviderNode& p : providers) {
        int providerId = 0;
        // This also fails for a provider with no Id element, even if it has no products.
        if (!wholeNumber(p.id, providerId)) {
            reason = kBadProviderId.arg(p.name, p.id);
            rows.clear();
            return false;
        }
        for (int source : byName.value(p.name)) {
            const ProviderNode& s = providers.at(source);
            for (int k = 0; k < s.products.size(); ++k) {
                TBluProduct row = s.products.at(k);
                if (!wholeNumber(s.productIds.at(k), row.ProductID)) {
                    reason = kBadProductId.arg(row.ProductName, s.name, s.productIds.at(k));
                    rows.clear();
                    return false;
                }
                row.ProviderID = providerId;
                row.ProviderName = p.name;
                if (row.ProductName.isNull())
                    row.ProductName = QStringLiteral("");
                rows << row;
            }
        }
    }
    return true;
}

// The delete must come first in the batch, or it would remove the rows just inserted. Each row
// gets this session's company and branch, the same pair sbp_ReadProducts selects by. With no rows,
// only the delete runs.
bool sbp_SaveProducts(const QList<TBluProduct>& rows)
{
    const SysGlobals& g = Glob();
    SqlBatch batch;
    // The whole table goes, as the switch's list replaces every branch's copy.
    batch.add(SqlStatement(QStringLiteral("DELETE FROM STKBluProducts")));
    for (const TBluProduct& p : rows) {
        SqlInsert insert(QStringLiteral("STKBluProducts"));
        insert.set(QStringLiteral("CO"), g.SessionCO)
            .set(QStringLiteral("Branch"), g.StockBranch)
            .set(QStringLiteral("ProviderID"), p.ProviderID)
            .set(QStringLiteral("ProviderName"), p.ProviderName)
            .set(QStringLiteral("ProductID"), p.ProductID)
            .set(QStringLiteral("ProductName"), p.ProductName)
            .set(QStringLiteral("Category"), p.Category)
            .set(QStringLiteral("Region"), p.Region);
        batch.add(insert.statement());
    }
    return tData().til_ExecSQL(batch, true);
}

// Builds the SQL text and its values side by side, so each added condition must append its values
// in the order of its question marks. A provider filter with a name search gives 2 + 2 + 1 = 5 of
// each.
bool sbp_ReadProducts(const TBluProductFilter& filter, QList<TBluProduct>& rows, QString& error)
{
    rows.clear();
    error.clear();
    const SysGlobals& g = Glob();
    const QString like = QStringLiteral(" LIKE ? ESCAPE '\\'");
    QString sql = QStringLiteral("SELECT ProviderID, ProviderName, ProductID, ProductName, Category, Region "
                                 "FROM STKBluProducts WHERE CO = ? AND Branch = ?");
    SqlStatement st;
    QVariantList values{g.SessionCO, g.StockBranch};
    if (filter.byProvider) {
        // Both are compared, since one provider name can be stored under several Ids.
        sql += QStringLiteral(" AND ProviderID = ? AND ProviderName = ?");
        values << filter.providerID << filter.providerName;
    }
    switch (filter.search) {
    case TBluProductFilter::Search::ProviderName:
        sql += QStringLiteral(" AND ProviderName") + like;
        values << sdp_LikeContains(filter.text);
        break;
    case TBluProductFilter::Search::ProductName:
        sql += QStringLiteral(" AND ProductName") + like;
        values << sdp_LikeContains(filter.text);
        break;
    case TBluProductFilter::Search::ProductID:
        // The number is cast to text because LIKE compares text.
        sql += QStringLiteral(" AND CAST(ProductID AS VARCHAR(20))") + like;
        values << sdp_LikeContains(filter.text);
        break;
    case TBluProductFilter::Search::None:
        break;
    }
    // RecID settles the order of rows with equal names.
    sql += QStringLiteral(" ORDER BY ProviderName, ProductName, RecID");
    st = SqlStatement(sql);
    for (const QVariant& v : values)
        st.bind(v);
    TillQuery q(st);
    if (!q.open()) {
        error = q.error();
        return false;
    }
    while (q.next()) {
        TBluProduct p;
        p.ProviderID = q.toInt(QStringLiteral("ProviderID"));
        p.ProviderName = q.str(QStringLiteral("ProviderName"));
        p.ProductID = q.toInt(QStringLiteral("ProductID"));
        p.ProductName = q.str(QStringLiteral("ProductName"));
        p.Category = q.str(QStringLiteral("Category"));
        p.Region = q.str(QStringLiteral("Region"));
        rows << p;
    }
    return true;
}

// The name is joined on without a separator, so TempPath must end with one.
QString sbp_ProductListFile() { return Glob().TempPath + QStringLiteral("AEON.XML"); }

// QSaveFile writes to a temporary file and puts it in place at commit, so a failed write leaves an
// earlier list as it was. If the folder cannot be made, opening the file fails and supplies the
// reason.
bool sbp_WriteProductListFile(const QString& text, QString& reason)
{
    QDir().mkpath(Glob().TempPath);
    QSaveFile f(sbp_ProductListFile());
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit()) {
        reason = f.errorString();
        return false;
    }
    return true;
}

} // namespace till
