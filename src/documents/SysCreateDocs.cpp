#include "documents/SysCreateDocs.h"

#include "core/DataUTIL.h"
#include "core/SvrTrig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/vtDocDetails.h"
#include "documents/vtDocHeader.h"
#include "documents/vtDocPayments.h"

#include <QSqlField>
#include <algorithm>

namespace till {

namespace {
using H = DocHeaderCol;
using L = DocLineCol;
using P = DocPaymentCol;

const QLatin1String kYes("Y");

// The header's warehouse of the last write: the default of its lines.
QString& writeWarehouse()
{
    static QString warehouse;
    return warehouse;
}

void showError(const QString& code, const QString& message, const QString& routine)
{
    sfg_ShowSystemError(code, message, kCreateDocsUnit, routine);
}

// Copies a row into a record by name. The mapping from the row's columns to the record's
// is worked out once per read, since all the rows of one read share their columns.
class RowCopier {
public:
    void copy(const TWorkingRow& row, DocRecord& record)
    {
        if (m_rowColumns != row.columns() || m_columns != &record.columns()) {
            m_rowColumns = row.columns();
            m_columns = &record.columns();
            m_map.clear();
            for (int j = 0; j < row.count(); ++j)
                m_map << (row.fieldName(j).compare(QLatin1String("RecID"), Qt::CaseInsensitive) == 0
                              ? -1
                              : record.indexOf(row.fieldName(j)));
        }
        for (int j = 0; j < row.count(); ++j)
            if (m_map[j] >= 0)
                record.setAt(m_map[j], row.value(j));
    }

private:
    const TWorkingRow::Columns* m_rowColumns = nullptr;
    const DocColumnSet* m_columns = nullptr;
    QVector<int> m_map;
};

// A record as Prepare leaves it, copied for every row rather than prepared afresh. Only for
// records that hold no connection.
template <typename Record>
const Record& preparedRecord()
{
    static const Record prepared = [] {
        Record r;
        r.Prepare();
        return r;
    }();
    return prepared;
}

// Resets columns that the stored row never takes from the working one.
template <typename Record, typename Col>
void keepDefaults(Record& record, const Record& prepared, std::initializer_list<Col> columns)
{
    for (Col c : columns)
        record.set(c, prepared.value(c));
}

bool readRows(const SqlStatement& read, QList<TWorkingRow>& rows, QString& error)
{
    TillQuery q(read);
    if (!q.open()) {
        error = q.error();
        return false;
    }
    rows.clear();
    std::shared_ptr<TWorkingRow::Columns> columns;
    while (q.next()) {
        if (!columns) {
            columns = std::make_shared<TWorkingRow::Columns>();
            const QSqlRecord names = q.record();
            for (int i = 0; i < names.count(); ++i) {
                columns->names << names.fieldName(i);
                columns->byName.insert(names.fieldName(i).toLower(), i);
            }
        }
        QVector<QVariant> values;
        values.reserve(columns->names.size());
        for (int i = 0; i < columns->names.size(); ++i)
            values << q.value(i);
        rows << TWorkingRow(columns, std::move(values));
    }
    return true;
}

bool readRows(const QString& table, const TWorkingKey& key, QList<TWorkingRow>& rows, QString& error)
{
    SqlStatement read(QStringLiteral("SELECT * FROM %1 WHERE ").arg(table) + key.condition() +
                      QStringLiteral(" ORDER BY LineNo, RecID"));
    key.bindTo(read);
    return readRows(read, rows, error);
}
} // namespace

QVariant TWorkingRow::value(const QString& column) const
{
    const int i = m_columns ? m_columns->indexOf(column) : -1;
    return i < 0 ? QVariant() : m_values[i];
}

bool TWorkingRow::setValue(const QString& column, const QVariant& value)
{
    const int i = m_columns ? m_columns->indexOf(column) : -1;
    if (i < 0)
        return false;
    m_values[i] = value;
    return true;
}

void TWorkingRows::setDocNo(const QString& docNo)
{
    Header.setValue(QStringLiteral("DocNo"), docNo);
    for (TWorkingRow& r : Lines)
        r.setValue(QStringLiteral("DocNo"), docNo);
    for (TWorkingRow& r : Payments)
        r.setValue(QStringLiteral("DocNo"), docNo);
}

TWorkingKey scd_DocumentKey()
{
    TWorkingKey key = st_WorkingKey();
    key.DocNo = CurrentDocument().Header.DocNo;
    return key;
}

// ---- reading ----

bool scd_ReadHeader(const TWorkingKey& key, TWorkingRows& rows)
{
    rows.HasHeader = false;
    rows.Header = TWorkingRow();
    SqlStatement read(QStringLiteral("SELECT * FROM TempHeader WHERE ") + key.condition() + QStringLiteral(" LIMIT 1"));
    key.bindTo(read);
    QList<TWorkingRow> found;
    QString error;
    if (!readRows(read, found, error)) {
        showError(QStringLiteral("100190"), QStringLiteral("Error Reading TEMPHEADER\r") + error,
                  QStringLiteral("scd_WriteHEADERS"));
        return false;
    }
    if (found.isEmpty()) {
        showError(QStringLiteral("100190"), QStringLiteral("No Record found on TempHeader - ") + key.DocNo,
                  QStringLiteral("scd_WriteHEADERS"));
        return false;
    }
    rows.Header = found.first();
    rows.HasHeader = true;
    return true;
}

bool scd_ReadDetails(const TWorkingKey& key, TWorkingRows& rows)
{
    QString error;
    if (readRows(QStringLiteral("TempDetails"), key, rows.Lines, error))
        return true;
    showError(QStringLiteral("100191"), QStringLiteral("Error Reading TempDetails\r\r") + error, QStringLiteral("WriteDetails"));
    return false;
}

bool scd_ReadComboParts(const TWorkingKey& key, QList<TWorkingRow>& parts)
{
    SqlStatement read(QStringLiteral("SELECT * FROM TempComboDetails WHERE ") + key.condition() +
                      QStringLiteral(" ORDER BY RecID"));
    key.bindTo(read);
    QString error;
    if (readRows(read, parts, error))
        return true;
    sfg_ShowSystemError(QStringLiteral("SCP-007"), QStringLiteral("SQL Error reading object \"TempComboDetails\". Reason: ") + error,
                        QStringLiteral("SysComboPromos"), QStringLiteral("scp_Merge_ComboDetailLines"));
    return false;
}

void scd_MergeComboParts(QList<TWorkingRow>& lines, const QList<TWorkingRow>& parts)
{
    const QString lineNo = QStringLiteral("LineNo");
    QList<TWorkingRow> merged;
    merged.reserve(lines.size() + parts.size());
    for (TWorkingRow& line : lines)
        if (line.value(QStringLiteral("StockType")).toString() != QLatin1String("G"))
            merged << std::move(line);
    // The lines come in line order; each part goes after the last line of its number, parts
    // of one number in the order given.
    for (const TWorkingRow& part : parts) {
        const int number = part.value(lineNo).toInt();
        auto at = std::upper_bound(merged.begin(), merged.end(), number,
                                   [&](int n, const TWorkingRow& r) { return n < r.value(lineNo).toInt(); });
        merged.insert(at, part);
    }
    lines = std::move(merged);
}

bool scd_ReadPayments(const TWorkingKey& key, TWorkingRows& rows)
{
    QString error;
    if (readRows(QStringLiteral("TempPayments"), key, rows.Payments, error))
        return true;
    showError(QStringLiteral("100193"), QStringLiteral("Error Reading TEMPPAYMENTS\r\r") + error,
              QStringLiteral("scd_WritePayments"));
    return false;
}

// ---- building ----

bool scd_CreateHeaderSQL(const TWorkingRow& row, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    static RowCopier copier;
    TDocHeader rec(tData());
    rec.Prepare();
    const TDocHeader prepared(rec);
    copier.copy(row, rec);
    keepDefaults(rec, prepared, {H::EMail, H::Dispatch, H::TotalDiscount, H::FinalTotal, H::ScanUser, H::ScanDate, H::ScanTime,
                       H::InUsePick, H::DocOrigin, H::DocOriginRef});
    QString warehouse = row.value(QStringLiteral("WH")).toString();
    if (warehouse.trimmed().isEmpty())
        warehouse = sfg_GetTillParam(QStringLiteral("BRANCH"), 1);
    writeWarehouse() = warehouse;
    rec.set(H::WH, warehouse);
    rec.set(H::CO, g.SessionCO);
    rec.set(H::Branch, g.DebtorBranch);
    const QString result = rec.GenerateSQL();
    if (result != QLatin1String("0")) {
        showError(QStringLiteral("100190"), QStringLiteral("Error Creating DOCHeader with Class\r") + result,
                  QStringLiteral("scd_CreateHeaderSQL"));
        return false;
    }
    batch.add(rec.zReturnSQL);
    return true;
}

bool scd_GetStockItem(const QString& stockCode, const QString& linkCode, TSplitItem& item)
{
    item = TSplitItem{};
    TillQuery q(QStringLiteral("SELECT Units, Singles, LastCostExcl, LastCostIncl, AvgCostExcl, AvgCostIncl, RebateAvgExcl, "
                               "RebateLastExcl, QtyDecimal, CostDecimal, SellDecimal FROM STKMaster "
                               "WHERE CO = ? AND Branch = ? AND StockCode = ? AND LinkCode = ? ORDER BY RecID LIMIT 1"),
                {Glob().SessionCO, Glob().StockBranch, stockCode, linkCode});
    if (!q.open()) {
        showError(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: STKMaster :-\r") + q.error(),
                  QStringLiteral("scd_GetStockItem"));
        return false;
    }
    if (!q.next())
        return false;
    item.Units = q.toInt(QStringLiteral("Units"));
    item.Singles = q.toInt(QStringLiteral("Singles"));
    item.LastCostExcl = q.toDbl(QStringLiteral("LastCostExcl"));
    item.LastCostIncl = q.toDbl(QStringLiteral("LastCostIncl"));
    item.AvgCostExcl = q.toDbl(QStringLiteral("AvgCostExcl"));
    item.AvgCostIncl = q.toDbl(QStringLiteral("AvgCostIncl"));
    item.RebateAvgExcl = q.str(QStringLiteral("RebateAvgExcl"));
    item.RebateLastExcl = q.str(QStringLiteral("RebateLastExcl"));
    item.QtyDecimal = q.toInt(QStringLiteral("QtyDecimal"));
    item.CostDecimal = q.toInt(QStringLiteral("CostDecimal"));
    item.SellDecimal = q.toInt(QStringLiteral("SellDecimal"));
    return true;
}

namespace {
// A line sold by a split code is stored in whole units of its item: the quantity, the
// item's last costs and the unit prices that go with the line totals, which stay as sold.
void convertSplitLine(TDocDetails& rec)
{
    if (rec.toInt(L::SplitCode) <= 0)
        return;
    const QString stockCode = rec.str(L::StockCode);
    TSplitItem item;
    if (!scd_GetStockItem(stockCode, rec.str(L::LinkCode), item))
        return;
    const int splitUnits = rec.toInt(L::SplitUnits);
    const double quantity = item.Singles != 0 && splitUnits != 0
                                ? sfg_RoundValue(item.QtyDecimal, rec.dbl(L::Quantity) / item.Singles * splitUnits)
                                : 0.0;
    if (quantity == 0) {
        // Nothing to divide by: the line goes in as it was sold rather than with made-up prices.
        sfg_AppLog(QStringLiteral("[%1.scd_CreateDetailsSQL] Split line %2 of item %3 stored as captured: %4 singles, "
                                  "%5 split units.")
                       .arg(kCreateDocsUnit, rec.str(L::LineNo), stockCode)
                       .arg(item.Singles)
                       .arg(splitUnits));
        return;
    }
    rec.set(L::Quantity, quantity);
    rec.set(L::CostExcl, item.LastCostExcl);
    rec.set(L::CostIncl, item.LastCostIncl);
    rec.set(L::TotalCostExcl, sfg_RoundValue(item.CostDecimal, quantity * item.LastCostExcl));
    rec.set(L::TotalCostIncl, sfg_RoundValue(item.CostDecimal, quantity * item.LastCostIncl));
    // Unit prices that times the stored quantity give the stored line totals.
    const double priceExcl = sfg_RoundValue(item.SellDecimal, rec.dbl(L::LineTotalExcl) / quantity);
    const double priceIncl = sfg_RoundValue(item.SellDecimal, rec.dbl(L::LineTotalIncl) / quantity);
    rec.set(L::PriceExcl, priceExcl);
    rec.set(L::PriceIncl, priceIncl);
    rec.set(L::Price, rec.str(L::VATIndicator) == QLatin1String("I") ? priceIncl : priceExcl);
}
} // namespace

bool scd_CreateDetailsSQL(const TWorkingRow& row, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    static RowCopier copier;
    TDocDetails rec(preparedRecord<TDocDetails>());
    copier.copy(row, rec);
    keepDefaults(rec, preparedRecord<TDocDetails>(), {L::CCYCode, L::CCYRateDate, L::CCYRate, L::CCYPriceExcl, L::CCYPriceIncl, L::CCYTotalExcl,
                       L::CCYTotalIncl, L::CCYTax, L::TovikDiscExcl, L::TovikDiscIncl, L::DispatchID, L::DispatchItem,
                       L::PORequest, L::POReqNo, L::POReqQty});
    if (rec.blank(L::Wh))
        rec.set(L::Wh, writeWarehouse());
    convertSplitLine(rec);
    rec.set(L::CO, g.SessionCO);
    rec.set(L::Branch, g.DebtorBranch);
    rec.set(L::FinalTotal, rec.value(L::LineTotalIncl));
    rec.set(L::ManProfit, rec.value(L::Profit));
    rec.set(L::ManVAT, rec.value(L::LineVAT));
    rec.set(L::ManTotal, rec.value(L::LineTotalIncl));
    rec.set(L::ManQty, rec.value(L::Quantity));
    rec.set(L::ManPrice, rec.value(L::Price));
    rec.set(L::DispatchReturns, 0.0);
    const QString result = rec.GenerateSQL();
    if (result != QLatin1String("0")) {
        showError(QStringLiteral("999999"), QStringLiteral("Error Generating DOCDetail SQL in Class\r") + result,
                  QStringLiteral("scd_CreateDetailsSQL"));
        return false;
    }
    batch.add(rec.zReturnSQL);
    return true;
}

bool scd_CreatePaymentsSQL(const TWorkingRow& row, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    static RowCopier copier;
    TDocPayments rec(preparedRecord<TDocPayments>());
    copier.copy(row, rec);
    keepDefaults(rec, preparedRecord<TDocPayments>(), {P::ReconNo});
    rec.set(P::CO, g.SessionCO);
    rec.set(P::Branch, g.DebtorBranch);
    // The change handed back as a voucher is stored as voucher type "C".
    if (row.value(QStringLiteral("VouchName")).toString() == kChangeVoucherName)
        rec.set(P::VoucherType, QStringLiteral("C"));
    if (rec.GenerateSQL() != QLatin1String("0")) {
        showError(QStringLiteral("999999"), QStringLiteral("Error Generating SQL for DOCPayments in Class"),
                  QStringLiteral("scd_CreatePaymentsSQL"));
        return false;
    }
    batch.add(rec.zReturnSQL);
    return true;
}

bool scd_WriteHEADERS(TWorkingRows& rows, SqlBatch& batch)
{
    return scd_ReadHeader(scd_DocumentKey(), rows) && scd_CreateHeaderSQL(rows.Header, batch);
}

bool WriteDetails(TWorkingRows& rows, SqlBatch& batch)
{
    if (!scd_ReadDetails(scd_DocumentKey(), rows))
        return false;
    for (const TWorkingRow& row : std::as_const(rows.Lines))
        if (!scd_CreateDetailsSQL(row, batch))
            return false;
    return true;
}

bool scd_WritePayments(TWorkingRows& rows, SqlBatch& batch)
{
    if (!scd_ReadPayments(scd_DocumentKey(), rows))
        return false;
    for (const TWorkingRow& row : std::as_const(rows.Payments))
        if (!scd_CreatePaymentsSQL(row, batch))
            return false;
    return true;
}

bool scd_CreateDocs(const QString& header, const QString& details, const QString& payments, const QString& extra,
                    SqlBatch& batch, TWorkingRows& rows)
{
    const QLatin1String no("N");
    if (header == no && details == no && payments == no && extra == no)
        return false;
    rows = TWorkingRows{};
    SqlBatch built;
    if (header == kYes && !scd_WriteHEADERS(rows, built))
        return false;
    if (details == kYes && !WriteDetails(rows, built))
        return false;
    if (payments == kYes && !scd_WritePayments(rows, built))
        return false;
    batch.append(built);
    return true;
}

bool scd_CreateDocs(const QString& header, const QString& details, const QString& payments, const QString& extra)
{
    SqlBatch batch;
    TWorkingRows rows;
    return scd_CreateDocs(header, details, payments, extra, batch, rows) && tData().til_ExecSQL(batch, true);
}

// ---- what a stored document brings with it ----

bool scd_UpdateTillTotals(const TWorkingRows& rows, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    if (!rows.HasHeader) {
        Glob().LastErrorText = QStringLiteral("[%1.scd_UpdateTillTotals] No header read for document %2.")
                                   .arg(kCreateDocsUnit, h.DocNo);
        return false;
    }
    QString sql = QStringLiteral("UPDATE POSTillMaster SET LastTxTp = ?, LastDocNo = ?");
    SqlStatement update;
    QVariantList values{h.TxTp, h.DocNo};
    const bool sale = h.TxTp == QLatin1String("POSCSH");
    const bool refund = h.TxTp == QLatin1String("POSCSR");
    if (sale || refund) {
        static const std::pair<const char*, const char*> kTenders[] = {
            {"Cash", "Cash"},
            {"Cheques", "Cheques"},
            {"CreditCards", "CreditCards"},
            {"Vouchers", "Vouchers"},
            {"Transfers", "Transfers"},
            {"TenderAmount1", "TenderAmount1"},
            {"TenderAmount2", "TenderAmount2"},
            {"TenderAmount3", "TenderAmount3"},
            {"TenderAmount4", "TenderAmount4"},
            {"RoundingUP", "RoundingUp"},
            {"RoundingDown", "RoundingDown"},
            {"Wallets", "Wallets"}};
        for (const auto& [tillColumn, headerColumn] : kTenders) {
            sql += QStringLiteral(", %1 = %1 %2 ?").arg(QLatin1String(tillColumn), sale ? QStringLiteral("+") : QStringLiteral("-"));
            values << rows.Header.value(QLatin1String(headerColumn)).toDouble();
        }
    }
    sql += QStringLiteral(", DTODate = ?, DTOTime = ?, DTOUser = ?, DTOMacID = ? WHERE CO = ? AND Branch = ? AND TillNo = ?");
    values << sfg_DateString() << sfg_TimeString() << g.SessionUserCode << g.MachineName << g.SessionCO << g.SessionBranch
           << g.SessionTillNo;
    update = SqlStatement(sql);
    for (const QVariant& v : std::as_const(values))
        update.bind(v);
    batch.add(update);
    return true;
}

bool scd_UpdateVouchersPaid(const TWorkingRows& rows, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    for (const TWorkingRow& row : rows.Payments) {
        if (row.value(QStringLiteral("PayCode")).toString() != QLatin1String("VC"))
            continue;
        SqlUpdate update(QStringLiteral("POSVouchers"));
        update.set(QStringLiteral("Status"), QStringLiteral("P"))
            .set(QStringLiteral("PaidDate"), sfg_DateString())
            .set(QStringLiteral("PaidTillNo"), g.SessionTillNo)
            .set(QStringLiteral("PaidTxTp"), row.value(QStringLiteral("TxTp")).toString())
            .set(QStringLiteral("PaidDocNo"), row.value(QStringLiteral("DocNo")).toString())
            .set(QStringLiteral("Cashed"), QStringLiteral("N"));
        sfg_StampUpdate(update);
        update.where(QStringLiteral("CO = ? AND VoucherNo = ?"), {g.SessionCO, row.value(QStringLiteral("VoucherNo")).toString()});
        batch.add(update);
    }
    return true;
}

bool scd_WriteSvrTrig(const QString& code, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    svt_Clear();
    TTriggerRequest& r = TriggerRequest();
    r.CO = g.SessionCO;
    r.Branch = g.SessionBranch;
    r.TxTp = code;
    r.Account = h.Account;
    r.DocNo = h.DocNo;
    static const QStringList kDocumentCodes{QStringLiteral("POSASL"), QStringLiteral("POSART"), QStringLiteral("POSCSH"),
                                            QStringLiteral("POSCSR"), QStringLiteral("POSVDS"), QStringLiteral("POSCBK"),
                                            QStringLiteral("POSWLW"), QStringLiteral("POSWLD")};
    if (kDocumentCodes.contains(code)) {
        r.StockCode = h.TranDate;
        r.LinkCode = QString::number(g.SessionCashupNo);
    }
    if (code == QLatin1String("POSVDS")) {
        r.Text1 = g.SessionTillNo;
        r.Text2 = h.TxTp;
    }
    return svt_Build(batch);
}

} // namespace till
