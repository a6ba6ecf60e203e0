// The bill-payment product list the till keeps in STKBluProducts: read from the switch's
// product-list reply, stored whole, and read back for the screens.
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

namespace till {

struct TBluProduct {
    int ProviderID = 0;
    QString ProviderName;
    int ProductID = 0;
    QString ProductName;
    QString Category;
    QString Region;
};

// The rows of a product-list reply: for every Provider element (anywhere, in document order)
// one row per product of every provider of its Name, under its own Id. False with a reason
// naming the value when the text is no XML or an Id is not a whole number.
bool sbp_ParseProductList(const QByteArray& xml, QList<TBluProduct>& rows, QString& reason);

// Replaces the whole table with the rows under the log-in company and the stock branch, in
// one transaction: the old list stays whole when anything fails (the executor shows why).
bool sbp_SaveProducts(const QList<TBluProduct>& rows);

// What a read of the stored list narrows to. Texts are matched literally, anywhere in the
// field, without regard to case.
struct TBluProductFilter {
    enum class Search { None, ProviderName, ProductName, ProductID };
    Search search = Search::None;
    QString text;
    // A provider key: both its id and its name.
    bool byProvider = false;
    int providerID = 0;
    QString providerName;
};

// The stored rows of the log-in company and the stock branch, by provider and product name.
// False with the database's reason.
bool sbp_ReadProducts(const TBluProductFilter& filter, QList<TBluProduct>& rows, QString& error);

// The file the last reply is kept in: "AEON.XML" in the program's Temp folder.
QString sbp_ProductListFile();
// Writes the text whole or not at all (a temporary file renamed over the old one).
bool sbp_WriteProductListFile(const QString& text, QString& reason);

} // namespace till
