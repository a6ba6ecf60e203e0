#include "core/schema/DocumentColumns.h"

namespace till {

namespace {
#define TILL_DOC_COLUMN_ENTRY(name, kind, kept, preset) DocColumn{#name, ColKind::kind, kept, preset},

constexpr DocColumn kHeader[] = {TILL_DOC_HEADER_COLUMNS(TILL_DOC_COLUMN_ENTRY)};
constexpr DocColumn kLine[] = {TILL_DOC_LINE_COLUMNS(TILL_DOC_COLUMN_ENTRY)};
constexpr DocColumn kPayment[] = {TILL_DOC_PAYMENT_COLUMNS(TILL_DOC_COLUMN_ENTRY)};
constexpr DocColumn kBillPayment[] = {TILL_DOC_BILLPAYMENT_COLUMNS(TILL_DOC_COLUMN_ENTRY)};
constexpr DocColumn kVoucher[] = {TILL_DOC_VOUCHER_COLUMNS(TILL_DOC_COLUMN_ENTRY)};

#undef TILL_DOC_COLUMN_ENTRY
} // namespace

DocColumnSet::DocColumnSet(const char* name, std::span<const DocColumn> columns,
                           std::initializer_list<const char*> secrets)
    : m_name(name), m_columns(columns), m_secret(columns.size(), false)
{
    for (int i = 0; i < size(); ++i) {
        const QString name = QString::fromLatin1(m_columns[size_t(i)].name);
        m_byExact.insert(name, i);
        m_byName.insert(name.toLower(), i);
    }
    for (const char* secret : secrets)
        m_secret[size_t(indexOf(QString::fromLatin1(secret)))] = true;
}

int DocColumnSet::indexOf(const QString& column) const
{
    const auto exact = m_byExact.constFind(column);
    if (exact != m_byExact.constEnd())
        return exact.value();
    return m_byName.value(column.toLower(), -1);
}

const std::vector<int>& DocColumnSet::mapTo(const DocColumnSet& other) const
{
    // The sets are built once at start-up and records are copied from the main thread only.
    auto found = m_maps.find(&other);
    if (found == m_maps.end()) {
        std::vector<int> map(m_columns.size());
        for (int i = 0; i < size(); ++i)
            map[size_t(i)] = other.indexOf(QString::fromLatin1(m_columns[size_t(i)].name));
        found = m_maps.insert(&other, std::move(map));
    }
    return found.value();
}

std::vector<ColumnDef> DocColumnSet::schemaColumns() const
{
    std::vector<ColumnDef> out;
    out.reserve(m_columns.size());
    for (const DocColumn& c : m_columns)
        out.push_back({c.name, c.kind, c.kind == ColKind::Text && c.kept > 0 ? c.kept : 0});
    return out;
}

const DocColumnSet& docHeaderColumns()
{
    // Prepaid electricity keeps its tokens in the delivery address.
    static const DocColumnSet set("header", kHeader,
                                  {"DeliveryAddress1", "DeliveryAddress2", "DeliveryAddress3", "DeliveryAddress4"});
    return set;
}

const DocColumnSet& docLineColumns()
{
    // A prepaid voucher line keeps the voucher's PIN in Text2.
    static const DocColumnSet set("line", kLine, {"Text2"});
    return set;
}

const DocColumnSet& docPaymentColumns()
{
    // A redeemed store voucher or a wallet voucher, spendable until the payment is stored.
    static const DocColumnSet set("payment", kPayment, {"VoucherNo"});
    return set;
}

const DocColumnSet& docBillPaymentColumns()
{
    static const DocColumnSet set("bill payment", kBillPayment);
    return set;
}

const DocColumnSet& posVoucherColumns()
{
    // The numbers a voucher is spent by.
    static const DocColumnSet set("voucher", kVoucher, {"VoucherNo", "VoucherKey", "TargetVoucherNo"});
    return set;
}

} // namespace till
