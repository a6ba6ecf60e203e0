/*
 * Builds the read-only grids of the promotion viewers and fills them one row at a time. The
 * builder keeps each column's alignment as a number in its header item, and the row writer reads
 * it back from there, so a grid carries its own column layout. The formatters give numbers as text
 * in the C locale, whatever the machine's regional settings.
 */
#include "stock/screens/PromoGrids.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLocale>
#include <QTableWidget>

namespace till {

QTableWidget* makePromoGrid(QWidget* parent, const QString& name, const std::vector<PromoGridColumn>& columns)
{
    auto* grid = new QTableWidget(1, int(columns.size()), parent);
    grid->setObjectName(name);
    QStringList captions;
    for (const PromoGridColumn& c : columns)
        captions << QString::fromLatin1(c.caption);
    grid->setHorizontalHeaderLabels(captions);
    for (int i = 0; i < int(columns.size()); ++i) {
        grid->setColumnWidth(i, columns[size_t(i)].width);
        grid->horizontalHeaderItem(i)->setData(Qt::UserRole, int(columns[size_t(i)].alignment));
    }
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    return grid;
}

void setPromoGridRow(QTableWidget* grid, int row, const QStringList& texts)
{
    // Texts beyond the last column are dropped; with too few texts the remaining cells keep what
    // they held.
    for (int c = 0; c < texts.size() && c < grid->columnCount(); ++c) {
        QTableWidgetItem* item = grid->item(row, c);
        if (!item) {
            item = new QTableWidgetItem;
            grid->setItem(row, c, item);
        }
        item->setText(texts.at(c));
        const QTableWidgetItem* header = grid->horizontalHeaderItem(c);
        if (header)
            item->setTextAlignment(Qt::Alignment(header->data(Qt::UserRole).toInt()));
    }
}

QString formatFixed2(double value) { return QLocale::c().toString(value, 'f', 2); }

QString formatNumber2(double value)
{
    QLocale locale = QLocale::c();
    // The C locale omits group separators until its options are reset: 1234.5 gives 1,234.50 here
    // but 1234.50 in formatFixed2.
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(value, 'f', 2);
}

} // namespace till
