#pragma once
#include "core/SqlBatch.h"
#include "documents/SysTempFiles.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

namespace till {

// The document writer: the open document's working rows copied through the document records
// into DOCHeader, DOCDetails and DOCPayments, and the updates a stored document brings with
// it (till totals, vouchers paid, the till server's request). Errors are shown under the
// unit name "SysCreateDocs". Every routine appends to the caller's unit of work, so that a
// document and everything it brings commit together or not at all.

inline const QString kCreateDocsUnit = QStringLiteral("SysCreateDocs");
inline const QString kChangeVoucherName = QStringLiteral("*CHANGE*");

// One working row as the writer read it: its values in column order, the column names
// shared by every row of the same read. Columns are found by name without regard to case.
class TWorkingRow {
public:
    struct Columns {
        QStringList names;
        QHash<QString, int> byName; // lower-case name -> place
        int indexOf(const QString& column) const { return byName.value(column.toLower(), -1); }
    };

    TWorkingRow() = default;
    TWorkingRow(std::shared_ptr<const Columns> columns, QVector<QVariant> values)
        : m_columns(std::move(columns)), m_values(std::move(values))
    {}
    int count() const { return int(m_values.size()); }
    QString fieldName(int index) const { return m_columns->names.at(index); }
    const QVariant& value(int index) const { return m_values[index]; }
    QVariant value(const QString& column) const;
    // False when the row has no such column.
    bool setValue(const QString& column, const QVariant& value);
    // The same object for every row of one read.
    const Columns* columns() const { return m_columns.get(); }

private:
    std::shared_ptr<const Columns> m_columns;
    QVector<QVariant> m_values;
};

// The working rows of one document as the writer read them, handed on to the updates.
struct TWorkingRows {
    bool HasHeader = false;
    TWorkingRow Header;
    QList<TWorkingRow> Lines;
    QList<TWorkingRow> Payments;

    // Gives every row read the number the stored document will carry.
    void setDocNo(const QString& docNo);
};

// The working key of the rows the writer reads: the open document's, under its current
// number (Header.DocNo), which the caller has renumbered the working rows to.
TWorkingKey scd_DocumentKey();

// Reads the working rows of `key`. The header: "100190" when missing or unreadable. The
// lines ("100191") and payments ("100193") in line and payment order; none is no error.
bool scd_ReadHeader(const TWorkingKey& key, TWorkingRows& rows);
bool scd_ReadDetails(const TWorkingKey& key, TWorkingRows& rows);
bool scd_ReadPayments(const TWorkingKey& key, TWorkingRows& rows);

// The combo parts of `key` waiting in TempComboDetails, in the order the combos consumed
// them; "SCP-007" when they cannot be read.
bool scd_ReadComboParts(const TWorkingKey& key, QList<TWorkingRow>& parts);
// The combo merge over rows read: the title lines (stock type "G") leave `lines` and every
// part joins them after the lines of its own line number, where it would stand had it been
// inserted into TempDetails, so the stored document holds the items at their combo prices.
void scd_MergeComboParts(QList<TWorkingRow>& lines, const QList<TWorkingRow>& parts);

// One working row into its stored row's insert, appended to `batch`. The header sets the
// warehouse its lines default to (its own, else BRANCH 1). A refused record shows "100190"
// (the header, a stored number included as its code 98) or "999999" and answers false.
// A `dispatch` given is the stored Dispatch, in place of the record's default.
bool scd_CreateHeaderSQL(const TWorkingRow& row, SqlBatch& batch, const QString& dispatch = QString());
bool scd_CreateDetailsSQL(const TWorkingRow& row, SqlBatch& batch);
bool scd_CreatePaymentsSQL(const TWorkingRow& row, SqlBatch& batch);

// The lines of `key` copied inside the database into DOCDetails, stored as the records
// would store them for the completion: under `docNo`, renumbered 10, 20, 30 ... in line
// order, with the header's sales representative and warehouse default and the dispatch
// balance rule (the header's Dispatch), as scd_CreateDetailsSQL writes a line. Call it after
// scd_CreateHeaderSQL. `copied` is false, with nothing appended, when a line needs the
// records: a split line to convert, a line they refuse, a text longer than its column keeps;
// the caller then reads the lines and writes them through the records. "100191" when the
// lines cannot be read. The copy requires the lines counted here (`counted`, when given):
// the batch fails whole when the working lines changed before it ran.
bool scd_CopyDetailsSQL(const TWorkingKey& key, const QString& docNo, SqlBatch& batch, bool& copied,
                        int* counted = nullptr);

// Read one working table of the document (scd_DocumentKey) and append its stored rows.
bool scd_WriteHEADERS(TWorkingRows& rows, SqlBatch& batch);
bool WriteDetails(TWorkingRows& rows, SqlBatch& batch);
bool scd_WritePayments(TWorkingRows& rows, SqlBatch& batch);

// The parts whose flag is "Y" ("Y", "Y", "Y", "Y" for a sale; "Y", "N", "Y", "N" for a
// header with its payments), appended to the caller's batch, the rows read left in `rows`
// for the updates. All four "N": false, nothing read.
bool scd_CreateDocs(const QString& header, const QString& details, const QString& payments, const QString& extra,
                    SqlBatch& batch, TWorkingRows& rows);
// The same, executed as one unit of work with the executor's dialog on failure.
bool scd_CreateDocs(const QString& header, const QString& details, const QString& payments, const QString& extra);

// An item's units, costs and decimals for the split-line conversion; false when the item is
// not there or the read failed (after "999999").
struct TSplitItem {
    int Units = 0;
    int Singles = 0;
    double LastCostExcl = 0, LastCostIncl = 0, AvgCostExcl = 0, AvgCostIncl = 0;
    QString RebateAvgExcl, RebateLastExcl;
    int QtyDecimal = 0, CostDecimal = 0, SellDecimal = 0;
};
bool scd_GetStockItem(const QString& stockCode, const QString& linkCode, TSplitItem& item);

// ---- what a stored document brings with it ----

// The document's tenders added to the till's running totals ("POSCSH"; "POSCSR" takes them
// off; other types only mark the last document), from the header row read.
bool scd_UpdateTillTotals(const TWorkingRows& rows, SqlBatch& batch);
// Every store voucher tendered in the payment rows read marked paid by this document, each
// only while still unpaid ("U"): a voucher paid meanwhile fails the batch naming it.
bool scd_UpdateVouchersPaid(const TWorkingRows& rows, SqlBatch& batch);
// A store-voucher payment row: "VC" not of the loyalty types "I" and "J", not the change voucher.
bool scd_IsStoreVoucherRow(const QString& payCode, const QString& voucherType, const QString& vouchName);
// The guarded move of one voucher from "U" to "P" by the document, for every tender that spends one.
void scd_AddVoucherPaid(const QString& voucherNo, const QString& txTp, const QString& docNo, SqlBatch& batch);
inline const QString kVoucherNoLongerUnpaid =
    QStringLiteral("Voucher \"%1\" is no longer unused: it was redeemed, held or reversed meanwhile.");
// The till server's request `code` for the current document. False when it does not build
// (the reason in TriggerRequest().ErrorMessage), with nothing appended.
bool scd_WriteSvrTrig(const QString& code, SqlBatch& batch);

} // namespace till
