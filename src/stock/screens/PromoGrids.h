#pragma once
#include <QString>
#include <QStringList>
#include <vector>

class QTableWidget;
class QWidget;

namespace till {

// What the promotion viewers share: read-only string grids whose header row carries the
// captions, and the number formats the grids show.
struct PromoGridColumn {
    const char* caption;
    int width;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

QTableWidget* makePromoGrid(QWidget* parent, const QString& name, const std::vector<PromoGridColumn>& columns);
// One data row of texts, aligned as the column says.
void setPromoGridRow(QTableWidget* grid, int row, const QStringList& texts);

// "%.2f": two decimals, no separators.
QString formatFixed2(double value);
// "%.2n": two decimals with thousands separators.
QString formatNumber2(double value);

} // namespace till
