#include "core/schema/DocumentColumns.h"
#include "core/schema/Schema.h"
#include "core/schema/CashupRunningTotals.h"

namespace till {

namespace {
using Key = std::vector<const char*>;

// Working tables hold one till's open document; stored tables are shared by the branch.
const Key kWorkingKey{"CO", "Branch", "TillNo", "TxTp", "DocNo"};
const Key kDocumentKey{"CO", "Branch", "TxTp", "DocNo"};

TableDef fromSet(const char* table, const DocColumnSet& set, std::vector<Key> unique, std::vector<Key> indexes,
                 std::vector<ColumnDef> extra = {})
{
    std::vector<ColumnDef> columns = set.schemaColumns();
    columns.insert(columns.end(), extra.begin(), extra.end());
    return {table, std::move(columns), std::move(unique), std::move(indexes)};
}
} // namespace

// Open, stored, parked, ordered and imported documents, vouchers, and the open document's
// companions. The five column sets come from DocumentColumns.h; nothing here repeats them.
std::vector<TableDef> schemaDocumentTables()
{
    const DocColumnSet& header = docHeaderColumns();
    const DocColumnSet& line = docLineColumns();
    const DocColumnSet& payment = docPaymentColumns();
    const DocColumnSet& bill = docBillPaymentColumns();

    return {
        // The totals upsert names this key; one open document per till.
        fromSet("TempHeader", header, {{"CO", "Branch", "Tillno", "TxTp", "DocNo"}}, {}),
        // What the cash-up sums of the stored documents, kept as they are stored.
        sfg_CashupTotalsTable(),
        // A stored document number exists once, even when two tills race for it.
        // The cash-up reads a till's documents of one cash-up; the voucher register a branch's
        // newest returns.
        fromSet("DOCHeader", header, {kDocumentKey},
                {{"CO", "SourceBranch", "TillNo", "CashUpNumber"}, {"CO", "SourceBranch", "TxTp", "TranDate"}}),
        fromSet("ORDHeader", header, {}, {kDocumentKey}),
        // A recall's claim names the till and the working document that hold the park.
        fromSet("POSParkHeader", header, {}, {kDocumentKey, {"CO", "ClaimTill", "ClaimDocNo"}},
                {T("ClaimTill", 10), T("ClaimDocNo", 15)}),
        fromSet("ImportHeader", header, {}, {kDocumentKey}),

        // The completion copies the open document's lines in line order; the variant
        // promotions read its lines of one variant per scan, the merge and the per-customer
        // limit its lines of one item, and the kept lines only the rows added after theirs.
        fromSet("TempDetails", line, {},
                {{"CO", "Branch", "TillNo", "TxTp", "DocNo", "LineNo"},
                 {"CO", "Branch", "TillNo", "TxTp", "DocNo", "Variant"},
                 {"CO", "Branch", "TillNo", "TxTp", "DocNo", "StockCode", "LinkCode"},
                 {"CO", "Branch", "TillNo", "TxTp", "DocNo", "RecID"}}),
        // The voucher re-prints list one day's lines of the branch.
        fromSet("DOCDetails", line, {}, {kDocumentKey, {"CO", "SourceBranch", "TranDate"}}),
        fromSet("ORDDetails", line, {}, {kDocumentKey}),
        fromSet("POSParkDetails", line, {}, {kDocumentKey}),
        fromSet("POSLBDetail", line, {}, {kDocumentKey}),
        fromSet("TempComboDetails", line, {}, {kWorkingKey}),
        fromSet("TempDetailsParked", line, {}, {kWorkingKey}),
        fromSet("ImportDetails", line, {}, {kDocumentKey}),

        // A document may hold several tenders of one kind: no unique key.
        fromSet("TempPayments", payment, {}, {kWorkingKey}, {I("NoOfBox")}),
        // The third serves the cash-up's change-voucher sums from the index alone: a day's rows
        // lie one a page, and reading each row's page grew the cash-up with the day.
        fromSet("DOCPayments", payment, {},
                {kDocumentKey,
                 {"CO", "SourceBranch", "TillNo", "CashUpNumber", "PayCode", "CardType"},
                 {"CO", "SourceBranch", "TillNo", "CashUpNumber", "PayCode", "CardType", "Amount", "DocNo"}}),

        fromSet("TempBluPayments", bill, {}, {kWorkingKey}),
        fromSet("DocBluPayments", bill, {}, {kDocumentKey}),

        fromSet("POSVouchers", posVoucherColumns(), {},
                {{"CO", "VoucherNo"}, {"CO", "VoucherBranch", "VoucherTxTp", "DocNo"}}),

        // The customer's signature captured for a document.
        {"TempDOCSignatures",
         {T("CO", 10), T("Branch", 10), T("TxTp", 6), T("DocNo", 15), B("SignImage")},
         {},
         {kDocumentKey}},
        {"DOCSignatures", {T("CO"), T("Branch"), T("TxTp", 6), T("DocNo", 40), B("SignImage")}, {}, {kDocumentKey}},

        // Dispatch rows and serial numbers of the open document's lines.
        {"TempDetLineDisp",
         {T("CO", 10), T("Branch", 10), T("TxTp", 6), T("DocNo", 15), T("StockCode", 25), T("LinkCode", 25)},
         {},
         {kDocumentKey}},
        {"TempSerials",
         {T("CO", 10), T("Branch", 10), T("TillNo", 5), T("TxTp", 6), T("DocNo", 15), T("StockCode", 25),
          T("LinkCode", 25)},
         {},
         {kWorkingKey}},
    };
}

} // namespace till
