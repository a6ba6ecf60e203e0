/*
 * Reads the session till's row whole into a TTillRow, whose accessors then answer by column name
 * from that copy without going back to the database. The tender column list and the amount check
 * stand beside it for the cash-office moves.
 */
#include "cashoffice/TillRow.h"
#include "core/AmountRange.h"

#include "core/DataUTIL.h"
#include "core/SysFuncGlobal.h"

namespace till {

QString TTillRow::str(const QString& column) const
{
    // A null gives an empty string, and so does a column name the row does not have, so a misspelt
    // name raises no error.
    const QVariant v = values.value(column);
    return v.isNull() ? QString() : v.toString();
}

// A null, an unknown column or text that is not a number reads as 0.
double TTillRow::dbl(const QString& column) const { return values.value(column).toDouble(); }
int TTillRow::integer(const QString& column) const { return values.value(column).toInt(); }
qint64 TTillRow::recId() const { return values.value(QStringLiteral("RecID")).toLongLong(); }

TillRowRead sco_ReadTillRow(TTillRow& row, QString& error)
{
    const SysGlobals& g = Glob();
    TillQuery q(QStringLiteral("SELECT * FROM POSTillMaster WHERE CO = ? AND Branch = ? AND TillNo = ?"),
                {g.SessionCO, g.SessionBranch, g.SessionTillNo});
    if (!q.open()) {
        error = q.error();
        return TillRowRead::Failed;
    }
    // For a missing row neither `row` nor `error` is touched, so the caller has to supply its own
    // message.
    if (!q.next())
        return TillRowRead::Missing;
    row.values = q.record();
    return TillRowRead::Found;
}

const QStringList& sco_TenderColumns()
{
    static const QStringList columns = {QStringLiteral("Cash"),          QStringLiteral("Cheques"),
                                        QStringLiteral("CreditCards"),   QStringLiteral("Vouchers"),
                                        QStringLiteral("Transfers"),     QStringLiteral("Wallets"),
                                        QStringLiteral("TenderAmount1"), QStringLiteral("TenderAmount2"),
                                        QStringLiteral("TenderAmount3"), QStringLiteral("TenderAmount4")};
    return columns;
}

QString sco_CheckAmount(double value, const QString& label)
{
    switch (sfg_AmountFault(value)) {
    case AmountFault::None:
        break;
    case AmountFault::Negative:
        return QStringLiteral("%1 may not be negative").arg(label);
    case AmountFault::NotANumber:
        return label + kAmountNotANumber;
    case AmountFault::TooLarge:
        return QStringLiteral("%1 may not be more than %2").arg(label, QString::number(kMaxCashOfficeAmount, 'f', 2));
    }
    // The cash office's limit may lie below the general one behind sfg_AmountFault, so it is
    // tested on its own: 99999999.99 passes, 100000000 is refused.
    if (value > kMaxCashOfficeAmount)
        return QStringLiteral("%1 may not be more than %2").arg(label, QString::number(kMaxCashOfficeAmount, 'f', 2));
    return {};
}

} // namespace till
