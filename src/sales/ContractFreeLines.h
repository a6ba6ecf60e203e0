#pragma once
#include <QSqlRecord>
#include <QString>

namespace till {

// The free line a contract price grants with its main line. The free line's Text2 names its
// main line by the main item's code and the main line's RecID, which stays with the line for
// its whole life, so each main line finds its own free line and no other.
QString ssl_FreeLineMarker(const QString& mainStockCode, int mainRecId);
// A working line priced by a contract ("CONTR", "CONTV" or "INFIN") that grants free goods.
bool ssl_IsContractMainLine(const QSqlRecord& line);

} // namespace till
