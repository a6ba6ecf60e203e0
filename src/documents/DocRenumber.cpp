#include "documents/DocRenumber.h"

#include "core/DataUTIL.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "documents/SysTempFiles.h"
#include "documents/WorkingLines.h"

namespace till {

bool st_ReNumber_Doc(const QString& oldDocNo, const QString& newDocNo)
{
    SqlBatch batch;
    st_ReNumber_Doc(oldDocNo, newDocNo, batch);
    return tData().til_ExecSQL(batch, false);
}

void st_ReNumber_Doc(const QString& oldDocNo, const QString& newDocNo, SqlBatch& batch)
{
    // Tables whose rows carry the till, and those that do not.
    static const QStringList kTillTables{QStringLiteral("TempHeader"),       QStringLiteral("TempDetails"),
                                         QStringLiteral("TempPayments"),     QStringLiteral("TempBluPayments"),
                                         QStringLiteral("TempComboDetails"), QStringLiteral("TempSerials"),
                                         QStringLiteral("POSVoidsHdr"),      QStringLiteral("POSVoidsDet")};
    static const QStringList kBranchTables{QStringLiteral("TempDetLineDisp"), QStringLiteral("TempDOCSignatures")};
    TWorkingKey key = st_WorkingKey();
    key.DocNo = oldDocNo;
    auto move = [&](const QString& table, bool withTill) {
        SqlStatement s(
            QStringLiteral("UPDATE %1 SET DocNo = ? WHERE ").arg(table) +
            (withTill ? key.condition() : QStringLiteral("CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ?")));
        s.bind(newDocNo);
        if (withTill)
            key.bindTo(s);
        else
            s.bind(key.CO).bind(key.Branch).bind(key.TxTp).bind(key.DocNo);
        batch.add(s);
    };
    // In the order the tables have always been renumbered in.
    move(kTillTables[0], true);
    move(kTillTables[1], true);
    move(kBranchTables[0], false);
    move(kTillTables[2], true);
    move(kTillTables[3], true);
    move(kTillTables[4], true);
    move(kBranchTables[1], false);
    move(kTillTables[5], true);
    move(kTillTables[6], true);
    move(kTillTables[7], true);
}

bool st_ReNum_DetailLines(SqlBatch& batch, QList<qint64>* updated)
{
    sfg_ClearDocBuffers();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    const TWorkingKey key = st_WorkingKey();
    TWorkingLines& kept = st_WorkingLines();
    QString error;
    if (!kept.load(key, error)) {
        Glob().LastErrorText =
            QStringLiteral("[%1.st_ReNum_DetailLines] SQL Error reading object \"TempDetails\". Reason: %2")
                .arg(kTempFilesUnit, error);
        return false;
    }
    static const int lineNoAt = TWorkingLines::column(QStringLiteral("LineNo"));
    static const int salesRepAt = TWorkingLines::column(QStringLiteral("SalesRep"));
    static const int balanceAt = TWorkingLines::column(QStringLiteral("DispatchBalance"));
    const bool forDispatch = h.Dispatch != QLatin1String("N");
    // The first lines found in place by the last look, while they stay unread since (another
    // key or connection reads whole): a line added to a long sale looks only at itself.
    struct InPlace {
        quint64 stamp = 0;
        qsizetype count = 0;
        QString salesRep;
        bool forDispatch = false;
    };
    static InPlace known;
    const bool inOrder = kept.keptInLineOrder();
    qsizetype skipped = 0;
    if (inOrder && known.salesRep == h.SalesRep && known.forDispatch == forDispatch)
        skipped = std::min(known.count, kept.unchangedSince(known.stamp));
    // The lines after those in place only: a long sale's new line is the only one walked.
    const QVector<const TWorkingLine*> order = kept.inLineOrder(skipped);
    const qsizetype lineCount = skipped + order.size();
    int counter = skipped > 0 ? st_RenumberedLineNo(int(skipped) - 1) : 0;
    int position = int(skipped);
    qsizetype firstMoved = -1;
    for (qsizetype i = skipped; i < lineCount; ++i) {
        const TWorkingLine* line = order.at(i - skipped);
        counter = st_RenumberedLineNo(position++);
        // A line that already holds its number, the rep and the balance is left alone, so a
        // new line at the end of a long sale writes only itself.
        const QVariant &lineNo = line->value(lineNoAt), &salesRep = line->value(salesRepAt),
                       &balance = line->value(balanceAt);
        const bool inPlace = !lineNo.isNull() && lineNo.toLongLong() == counter && !salesRep.isNull() &&
                             salesRep.toString() == h.SalesRep &&
                             (forDispatch || (!balance.isNull() && balance.toDouble() == 0));
        if (inPlace)
            continue;
        if (firstMoved < 0)
            firstMoved = i;
        SqlUpdate update(QStringLiteral("TempDetails"));
        update.set(QStringLiteral("SalesRep"), h.SalesRep).set(QStringLiteral("LineNo"), counter);
        if (!forDispatch)
            update.set(QStringLiteral("DispatchBalance"), 0.0);
        update.where(QStringLiteral("RecID = ?"), {line->recId});
        batch.add(update);
        if (updated)
            updated->push_back(line->recId);
    }
    known = InPlace();
    if (inOrder) {
        known.stamp = kept.stamp();
        known.count = firstMoved < 0 ? lineCount : firstMoved;
        known.salesRep = h.SalesRep;
        known.forDispatch = forDispatch;
    }
    Glob().DocBufInt[0] = counter;
    return true;
}

bool st_ReNum_DetailLines()
{
    SqlBatch batch;
    if (!st_ReNum_DetailLines(batch))
        return false;
    const int counter = Glob().DocBufInt[0];
    if (tData().til_ExecSQL(batch, false)) {
        Glob().DocBufInt[0] = counter;
        return true;
    }
    // The caller reports the read text, with the update's failure as its reason.
    const QString updateText = QStringLiteral("[%1.st_ReNum_DetailLines] Failed to update \"TempDetails\". Reason: %2")
                                   .arg(kTempFilesUnit, Glob().LastErrorText);
    Glob().LastErrorText =
        QStringLiteral("[%1.st_ReNum_DetailLines] SQL Error reading object \"TempDetails\". Reason: %2")
            .arg(kTempFilesUnit, updateText);
    return false;
}

} // namespace till
