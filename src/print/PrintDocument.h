#pragma once
#include "core/SqlBatch.h"

#include <QAnyStringView>
#include <QHash>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

namespace till {

// The columns of one read, in order, found by name without regard to case (the first of two
// equal names wins, as a record finds it). Built once per column set and shared by its rows.
class PrintColumns {
public:
    explicit PrintColumns(QStringList names);
    int count() const { return int(m_names.size()); }
    const QString& name(int index) const { return m_names.at(index); }
    const QStringList& names() const { return m_names; }
    // -1 for a name the read has not.
    int indexOf(QAnyStringView name) const;
    // The same for a name that stays put (a literal): where it was last found is checked first.
    int indexOf(const char* name) const;

private:
    QStringList m_names;
    QHash<QString, int> m_folded; // lower-case name -> first position
    quint64 m_id;
};

// One row of a print read: its values by column, stored once with the other rows of its read.
// Reads like a QSqlRecord of those values; an unknown name reads as null.
class PrintRow {
public:
    PrintRow() = default;
    // A record read elsewhere (its names and values).
    PrintRow(const QSqlRecord& record); // NOLINT: taken wherever a record was
    // Row `row` of `values` laid out row after row, `columns->count()` values each.
    PrintRow(std::shared_ptr<const PrintColumns> columns, std::shared_ptr<const QVector<QVariant>> values,
             qsizetype row);

    int count() const { return m_columns ? m_columns->count() : 0; }
    bool isEmpty() const { return count() == 0; }
    QString fieldName(int index) const;
    int indexOf(QAnyStringView name) const { return m_columns ? m_columns->indexOf(name) : -1; }
    bool contains(QAnyStringView name) const { return indexOf(name) >= 0; }

    // The value at `index`; a null value outside the row.
    const QVariant& at(int index) const;
    // By a name that stays put (a literal).
    const QVariant& at(const char* name) const { return at(m_columns ? m_columns->indexOf(name) : -1); }
    QVariant value(int index) const { return at(index); }
    QVariant value(QAnyStringView name) const { return at(indexOf(name)); }
    bool isNull(QAnyStringView name) const { return at(indexOf(name)).isNull(); }
    // The row as a record, for code that keeps records.
    QSqlRecord record() const;

    const std::shared_ptr<const PrintColumns>& columns() const { return m_columns; }

private:
    std::shared_ptr<const PrintColumns> m_columns;
    std::shared_ptr<const QVector<QVariant>> m_values;
    qsizetype m_offset = 0;
};

using PrintRows = QList<PrintRow>;

// A stored document as the print queries hold it: the DOCHeader row, its DOCDetails rows with
// the item columns (Descriptions, Food, Category1 to Category4, KitFunction, KitPrint,
// QtyDecimal, TileItem, SugSell, Binlocation, SuppCode, Picker, PickerName) and its
// DOCPayments rows (lines read for a form whose routine names its line columns hold only
// those). Columns are found by name without regard to case.
struct PrintDocument {
    bool hasHeader = false;
    PrintRow header;
    PrintRows lines;
    PrintRows payments;
};

// Runs a print read and adds its rows to `out` (a lost link is made again and the read run
// once more). False with the reason in `error` (secrets masked), `out` then unchanged.
bool sp_ReadPrintRows(const SqlStatement& statement, PrintRows& out, QString& error);

// What the report route knows beside the document: the request and the dispatcher's state.
struct PrintOutputRequest {
    QString PrintTxTp;
    QString PrintDocNo;
    QString PrintDocType; // "Pro-Forma Invoice", "Picking Slip", "Quotation", "Sales Order", "Receipt"
    QString PrintReprintMark = QStringLiteral("N");
    QString FormTxTp; // the form transaction type ("DEBPIK" for a picking slip)
    QString FooterMessage; // the form's message text
    // The document the document store holds (after a sale, the completed document).
    QString CurrentTxTp;
    QString CurrentDocNo;
};

} // namespace till
