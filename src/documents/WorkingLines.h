#pragma once
#include "core/SqlBatch.h"
#include "documents/SysTempFiles.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <utility>

namespace till {

// One working line as read: every column of the line set, then its item's RecID and decimals
// (the first STKMaster row of its stock and link code in the stock branch; null without one).
struct TWorkingLine {
    qint64 recId = 0;
    quint64 version = 0; // another whenever the line is read again
    QVector<QVariant> values;
    bool numbered = false; // LineNo is not null
    qint64 lineNo = 0;
    const QVariant& value(int column) const { return values.at(column); }
};

// The open document's lines (TempDetails under its working key) as this connection last read
// them, in RecID order. A look reads them whole only when the key or the connection changed, or
// when the lines or the items were written by anything but the batch a caller announced with
// `committed`; after such a batch only its rows and the new ones are read. So a line added to a
// long sale costs no read of the whole sale, while any other write is seen as before.
class TWorkingLines {
public:
    // The lines of `key` as they stand. False with the database's reason.
    bool load(const TWorkingKey& key, QString& error);
    const QVector<TWorkingLine>& lines() const { return m_lines; }
    // The lines by LineNo, ties in RecID order, a line without a number first (as read); the
    // first `from` of that order left out.
    QVector<const TWorkingLine*> inLineOrder(qsizetype from = 0) const;
    // True when RecID order is line order, so inLineOrder() holds the lines as they are kept.
    // Looks again only from the first line changed since it last looked.
    bool keptInLineOrder() const;
    // A mark of the lines as they stand: it moves whenever a look changes them.
    quint64 stamp() const { return m_stamp; }
    // How many of the first kept lines are the same rows, unread since, as at `stamp`; 0 when
    // that mark is older than the last whole read or than the changes remembered. A caller
    // that keeps something worked out from the first lines goes on from there.
    qsizetype unchangedSince(quint64 stamp) const;
    // The place of a column (any case; "ItemRecID", "QtyDecimal", "CostDecimal", "SellDecimal"
    // for the item's) in a line's values; -1 when there is none.
    static int column(const QString& name);
    // The names of a line's values, in their places.
    static const QStringList& columnNames();
    // Called right after a batch of the caller's own committed, the one write to the lines
    // since the last look or since the last batch announced: it changed the rows `changed`,
    // deleted `removed` and may have inserted rows. Batches announced one after another (a line
    // and the repricing it brings) are read back together. Without a look before the first
    // of them, or after a write nobody announced, the next look reads the lines whole.
    void committed(const QList<qint64>& changed, const QList<qint64>& removed);
    // The next look reads the lines whole.
    void forget() { m_valid = false; }

private:
    bool readWhole(const TWorkingKey& key, QString& error);
    bool readChanges(const TWorkingKey& key, QString& error);
    QString m_key;
    bool m_valid = false;
    quint64 m_connection = 0;
    quint64 m_lineWrites = 0;
    quint64 m_itemWrites = 0;
    quint64 m_versions = 0;
    // Each look that changed the lines since the last whole read: its stamp and the first
    // place it touched (the oldest go once there are more than a few).
    quint64 m_stamp = 0;
    quint64 m_wholeAt = 0;
    QVector<std::pair<quint64, qsizetype>> m_touched;
    // The batches announced since the last look: how many, and the rows they changed and
    // removed.
    bool m_announced = false;
    quint64 m_announcedBatches = 0;
    QList<qint64> m_changed, m_removed;
    QVector<TWorkingLine> m_lines;
    // How many of the first lines were numbered in order when keptInLineOrder() last looked, at
    // the mark `m_orderStamp`.
    mutable quint64 m_orderStamp = 0;
    mutable qsizetype m_ordered = 0;
};

// The one set of the program's connection.
TWorkingLines& st_WorkingLines();

// A batch's insert of a working line ("INSERT INTO TempDetails (…) VALUES (?, …)") as a kept
// line holds it once stored: its values in their places, RecID `recId`, the item's columns
// null. False when the statement is no such insert.
bool st_LineOfInsert(const SqlStatement& insert, qint64 recId, TWorkingLine& line);
// The same insert with the columns `values` names bound to those values instead.
SqlStatement st_LineInsertWith(const SqlStatement& insert, const QList<std::pair<QString, QVariant>>& values);

} // namespace till
