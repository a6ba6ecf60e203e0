/*
 * Builds and fills the work tables that a document's print reports read. Column lists drive both
 * halves of the job: the same list that creates the header, detail and payment tables also shapes
 * each row inserted into them, so the two cannot drift apart. A document comes in as a header row,
 * payment rows and line rows; debtor, salesrep, serial number and picture lookups add what those
 * rows lack. The tables must be created before the load and dropped after it. Text and number rows
 * are collected first and sent as one batch, and pictures follow as updates, because they need the
 * rows to exist. Company, branches and the last error text come from the shared globals.
 */
#include "print/SysPrintOutput.h"

#include "core/DataUTIL.h"
#include "core/Lookups.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/SysTempTables.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace till {

namespace {

// Where a column's value comes from: 'h' the source row's column of the same name (the item
// column for the line table's item fields), '*' worked out by the fill, '-' always empty or 0.
struct Spec {
    // The name serves three purposes: the table's column, the key looked up in the source row and
    // the key looked up in the worked values. A change of spelling here must be made in the fill
    // as well.
    const char* name;
    // The kind picks the conversion in shaped(): 'C' is text with a width, 'X' is text of no set
    // width, 'F' and 'M' are floating numbers, 'I' is a whole number and 'P' is a picture, which
    // the insert leaves out.
    char kind;
    // The width in characters counts for kind 'C'; the other kinds carry 0.
    int size;
    char source;
};

// Columns of PRTINVHDR. A column marked '*' needs an entry of the same name in the map that
// sp_Create_Load_Output_Table builds, or it is written as empty or 0 without any error. ImageSmall
// and ImageSign are marked '-' because separate updates fill them after the insert.
const std::vector<Spec>& headerSpec()
{
    static const std::vector<Spec> s = {
        {"TxTp", 'C', 6, 'h'},
        {"SourceBranch", 'C', 10, 'h'},
        {"DocNo", 'C', 40, 'h'},
        {"Status", 'C', 1, 'h'},
        {"TillNo", 'C', 5, 'h'},
        {"TranDate", 'C', 10, 'h'},
        {"TranTime", 'C', 10, 'h'},
        {"Account", 'C', 10, 'h'},
        {"TradeName", 'C', 50, '*'},
        {"Name", 'C', 50, 'h'},
        {"Address1", 'C', 50, 'h'},
        {"Address2", 'C', 50, 'h'},
        {"Address3", 'C', 50, 'h'},
        {"Address4", 'C', 50, 'h'},
        {"Telephone", 'C', 50, 'h'},
        {"CellPhone", 'C', 50, 'h'},
        {"Email", 'C', 1000, '*'},
        {"Fax", 'C', 40, 'h'},
        {"Contact", 'C', 40, 'h'},
        {"VATNumber", 'C', 20, 'h'},
        {"CORegNo", 'C', 20, '*'},
        {"Salesrep", 'C', 10, 'h'},
        {"SaleType", 'C', 2, '*'},
        {"TermFromValue", 'I', 0, '*'},
        {"SalesrepName", 'C', 50, '*'},
        {"SalesrepEmail", 'C', 250, '-'},
        {"SalesrepTelephone", 'C', 20, '-'},
        {"Reference", 'C', 40, 'h'},
        {"VATIndicator", 'C', 40, 'h'},
        {"BaseType", 'C', 6, 'h'},
        {"BaseRef", 'C', 20, 'h'},
        {"DOCDiscount", 'F', 0, '*'},
        {"TotalVAT", 'F', 0, '*'},
        {"TotalExcl", 'F', 0, '*'},
        {"TotalIncl", 'F', 0, '*'},
        {"TotalTaxable", 'F', 0, 'h'},
        {"TotalExempt", 'F', 0, 'h'},
        {"TotalCostExcl", 'F', 0, 'h'},
        {"TotalCostIncl", 'F', 0, 'h'},
        {"TotalDiscount", 'F', 0, 'h'},
        {"TotalLineDisc", 'F', 0, 'h'},
        {"Profit", 'F', 0, '*'},
        {"WH", 'C', 5, 'h'},
        {"PaymentDate", 'C', 10, 'h'},
        {"Details", 'C', 250, 'h'},
        {"Notes", 'C', 250, 'h'},
        {"DeliveryMethod", 'C', 10, 'h'},
        {"DeliveryDate", 'C', 10, 'h'},
        {"Cash", 'F', 0, '*'},
        {"Cheques", 'F', 0, 'h'},
        {"CreditCards", 'F', 0, 'h'},
        {"Vouchers", 'F', 0, 'h'},
        {"Transfers", 'F', 0, 'h'},
        {"Wallets", 'F', 0, 'h'},
        {"TenderAmount1", 'F', 0, 'h'},
        {"TenderAmount2", 'F', 0, 'h'},
        {"TenderAmount3", 'F', 0, 'h'},
        {"TenderAmount4", 'F', 0, 'h'},
        {"Tendered", 'F', 0, 'h'},
        {"TenderChange", 'F', 0, 'h'},
        {"RoundingDown", 'F', 0, 'h'},
        {"RoundingUP", 'F', 0, 'h'},
        {"UField1", 'X', 0, 'h'},
        {"UField2", 'X', 0, 'h'},
        {"UField3", 'X', 0, 'h'},
        {"UField4", 'X', 0, 'h'},
        {"UnAllocated", 'C', 1, 'h'},
        {"ReturnInvoice", 'C', 15, 'h'},
        {"Paid", 'F', 0, 'h'},
        {"Balance", 'F', 0, 'h'},
        {"RefInv", 'C', 15, 'h'},
        {"Orderby", 'C', 20, 'h'},
        {"PurchaseOrder", 'C', 15, 'h'},
        {"DeliveryAddress1", 'C', 50, 'h'},
        {"DeliveryAddress2", 'C', 50, 'h'},
        {"DeliveryAddress3", 'C', 50, 'h'},
        {"DeliveryAddress4", 'C', 50, 'h'},
        {"DCURR", 'F', 0, 'h'},
        {"D030", 'F', 0, 'h'},
        {"D060", 'F', 0, 'h'},
        {"D090", 'F', 0, 'h'},
        {"D120", 'F', 0, 'h'},
        {"D150", 'F', 0, 'h'},
        {"D180", 'F', 0, 'h'},
        {"DOver", 'F', 0, 'h'},
        {"Weight", 'F', 0, 'h'},
        {"Cases", 'F', 0, 'h'},
        {"Pallets", 'F', 0, 'h'},
        {"RePrint", 'C', 1, '*'},
        {"Message", 'C', 2048, '*'},
        {"DTODate", 'C', 10, 'h'},
        {"DTOTime", 'C', 8, 'h'},
        {"DTOUser", 'C', 10, 'h'},
        {"ScanDate", 'C', 10, 'h'},
        {"ScanTime", 'C', 8, 'h'},
        {"DOCType", 'C', 1, '*'},
        {"RPrt", 'C', 1, '*'},
        {"DocBarCode", 'C', 25, '*'},
        {"DEBBalance", 'F', 0, '-'},
        {"DOCBalance", 'F', 0, '-'},
        {"DOCPaid", 'F', 0, '-'},
        {"LicenseNo", 'C', 20, '*'},
        {"LicenseExpDate", 'C', 20, '*'},
        {"PrintPrices", 'C', 1, '-'},
        {"PrintInCCY", 'C', 1, '*'},
        {"CCYCode", 'C', 5, '-'},
        {"CCYDesc", 'C', 50, '-'},
        {"CCYRate", 'F', 0, '-'},
        {"ExportDoc", 'C', 1, 'h'},
        {"ImageSmall", 'P', 0, '-'},
        {"ImageSign", 'P', 0, '-'},
        {"RVCode", 'C', 10, '-'},
        {"RVMessage", 'X', 0, '-'},
        {"RVQRCode", 'X', 0, '-'},
        {"RVVerificationCode", 'C', 50, '-'},
        {"RVDeviceID", 'C', 20, '-'},
        {"RVFiscalDay", 'C', 3, '-'},
        {"RVHash", 'C', 200, '-'},
        {"RVSignature", 'X', 0, '-'},
        {"RVReceiptType", 'C', 50, '-'},
        {"RVReceiptCurrency", 'C', 10, '-'},
        {"RVReceiptCounter", 'I', 0, '-'},
        {"RVReceiptGlobalNo", 'I', 0, '-'},
        {"RVReceiptDate", 'C', 30, '-'},
        {"RVInvoiceNo", 'C', 20, '-'},
        {"RVCashier", 'C', 50, '-'},
        {"RVReceiptTotal", 'F', 0, '-'},
        {"RVReceiptPrintForm", 'C', 50, '-'},
        {"RVBPNumber", 'C', 20, '-'},
        {"RegNo", 'C', 20, 'h'},
        {"TovikDiscExcl", 'F', 0, 'h'},
        {"TovikDiscIncl", 'F', 0, 'h'},
        {"TovikDiscVAT", 'F', 0, 'h'},
        {"Zuridude", 'X', 0, '*'},
    };
    return s;
}

// Columns of PRTINVPAY, one row for each payment of the document. CardNo is '*' so that the masked
// number is written in place of the source value, while CardCVC and Response are '-' and so stay
// empty whatever the source row holds.
const std::vector<Spec>& paymentSpec()
{
    static const std::vector<Spec> s = {
        {"TxTp", 'C', 6, 'h'},           {"TillNo", 'C', 5, 'h'},        {"DocNo", 'C', 15, 'h'},
        {"PayCode", 'C', 2, 'h'},        {"LineNo", 'I', 0, 'h'},        {"CheqNo", 'C', 20, 'h'},
        {"CheqDate", 'C', 10, 'h'},      {"CheqAccNo", 'C', 20, 'h'},    {"CheqName", 'C', 30, 'h'},
        {"CheqBank", 'C', 20, 'h'},      {"CardNo", 'C', 50, '*'},       {"CardType", 'C', 20, 'h'},
        {"CardExpDate", 'C', 10, 'h'},   {"CardCVC", 'C', 5, '-'},       {"CardName", 'C', 50, 'h'},
        {"CardBudget", 'I', 0, 'h'},     {"Phone", 'C', 20, 'h'},        {"IDNo", 'C', 20, 'h'},
        {"Amount", 'F', 0, 'h'},         {"AuthCode", 'C', 50, 'h'},     {"BatchNo", 'C', 10, 'h'},
        {"Supervisor", 'C', 10, 'h'},    {"Status", 'C', 1, 'h'},        {"VoucherType", 'C', 1, 'h'},
        {"VoucherNo", 'C', 20, 'h'},     {"VoucherBranch", 'C', 5, 'h'}, {"VoucherExpDate", 'C', 10, 'h'},
        {"VouchDate", 'C', 10, 'h'},     {"VouchName", 'C', 50, 'h'},    {"VouchAmount", 'F', 0, 'h'},
        {"CashUpNumber", 'C', 20, 'h'},  {"CashUpDate", 'C', 10, 'h'},   {"CashUpTime", 'C', 10, 'h'},
        {"TranDate", 'C', 10, 'h'},      {"TimeStamp", 'C', 20, '*'},    {"Account", 'C', 10, 'h'},
        {"SourceBranch", 'C', 10, 'h'},  {"CCTerminalID", 'C', 50, 'h'}, {"CCSessionID", 'C', 50, 'h'},
        {"CCAcceptorID", 'C', 20, 'h'},  {"CCAuthID", 'C', 50, 'h'},     {"CCRRN", 'C', 50, 'h'},
        {"CCTxanID", 'I', 0, 'h'},       {"CCMerchantID", 'C', 50, 'h'}, {"CCMerchantRef", 'C', 50, 'h'},
        {"CCUUID", 'C', 50, 'h'},        {"CCPOSEntry", 'C', 50, 'h'},   {"CCPinStatement", 'C', 30, 'h'},
        {"CCEMVAppLabel", 'C', 50, 'h'}, {"CCEMVAID", 'C', 50, 'h'},     {"CCEMVTVR", 'C', 50, 'h'},
        {"CCEMVTSI", 'C', 50, 'h'},      {"CCEMVTC", 'C', 50, 'h'},      {"ReconNo", 'C', 20, 'h'},
        {"CCYCode", 'C', 5, 'h'},        {"CCYRate", 'F', 0, 'h'},       {"CCYRateDate", 'C', 10, 'h'},
        {"CCYAmount", 'F', 0, 'h'},      {"CCYChange", 'F', 0, 'h'},     {"Signature", 'C', 500, 'h'},
        {"Response", 'X', 0, '-'},       {"BPNumber", 'C', 20, 'h'},
    };
    return s;
}

// Columns of PRTINVDET, one row for each printed line. The '*' prices and discounts are worked out
// per unit in the load, while LineDiscount, LineVAT and the line totals pass through from the
// source row unchanged. ImageLine is set later by sp_Load_LineImages, when that option is on.
const std::vector<Spec>& lineSpec()
{
    static const std::vector<Spec> s = {
        {"DocNo", 'C', 40, 'h'},        {"LineNo", 'I', 0, 'h'},
        {"StockCode", 'C', 25, 'h'},    {"LinkCode", 'C', 25, 'h'},
        {"PrintCode", 'C', 25, '*'},    {"Description1", 'C', 50, 'h'},
        {"Description2", 'C', 50, 'h'}, {"Quantity", 'F', 0, '*'},
        {"QtyBalance", 'F', 0, 'h'},    {"QtyInvoice", 'F', 0, 'h'},
        {"QtyReturned", 'F', 0, 'h'},   {"Price", 'F', 0, 'h'},
        {"PriceExcl", 'F', 0, 'h'},     {"PriceIncl", 'F', 0, 'h'},
        {"DiscountType", 'C', 1, 'h'},  {"DiscountValue", 'F', 0, 'h'},
        {"DiscountExcl", 'F', 0, '*'},  {"DiscountIncl", 'F', 0, '*'},
        {"NettPriceExcl", 'F', 0, '*'}, {"NettPriceIncl", 'F', 0, '*'},
        {"LineDiscount", 'F', 0, 'h'},  {"LineVAT", 'F', 0, 'h'},
        {"LineTotal", 'F', 0, 'h'},     {"LineTotalExcl", 'F', 0, 'h'},
        {"LineTotalIncl", 'F', 0, 'h'}, {"LinkQty", 'F', 0, 'h'},
        {"VATRate", 'F', 0, 'h'},       {"WH", 'C', 5, 'h'},
        {"Salesrep", 'C', 10, 'h'},     {"SalesrepName", 'C', 50, '*'},
        {"Units", 'I', 0, 'h'},         {"Weight", 'F', 0, 'h'},
        {"Text1", 'X', 0, 'h'},         {"Text2", 'X', 0, 'h'},
        {"Text3", 'X', 0, 'h'},         {"Text4", 'X', 0, 'h'},
        {"Promotion", 'C', 1, 'h'},     {"Category0", 'C', 10, '*'},
        {"Category1", 'C', 10, 'h'},    {"Category2", 'C', 10, 'h'},
        {"Category3", 'C', 10, 'h'},    {"Category4", 'C', 10, 'h'},
        {"PackSize", 'C', 10, 'h'},     {"Cases", 'F', 0, 'h'},
        {"Palettes", 'F', 0, 'h'},      {"Onhand", 'F', 0, '-'},
        {"TileItem", 'C', 1, 'h'},      {"SQMBox", 'F', 0, 'h'},
        {"NoOfBox", 'I', 0, 'h'},       {"Descriptions", 'X', 0, '*'},
        {"SerialCount", 'I', 0, '*'},   {"Barcode", 'C', 25, 'h'},
        {"StockType", 'C', 1, 'h'},     {"BinLocation", 'C', 20, 'h'},
        {"Picker", 'C', 10, 'h'},       {"PickerName", 'C', 50, 'h'},
        {"SuppCode", 'C', 50, 'h'},     {"FabricItem", 'C', 1, 'h'},
        {"SizeItem", 'C', 1, 'h'},      {"SizeCode", 'C', 20, 'h'},
        {"ImageLine", 'P', 0, '-'},     {"SerialTrack", 'C', 40, '*'},
        {"SuggSellExcl", 'F', 0, '*'},  {"SuggSellIncl", 'F', 0, '*'},
        {"SalesOrder", 'F', 0, '-'},    {"TovikDiscExcl", 'F', 0, 'h'},
        {"TovikDiscIncl", 'F', 0, 'h'}, {"BasePriceExcl", 'F', 0, '*'},
        {"BasePriceIncl", 'F', 0, '*'}, {"LineNotes", 'X', 0, 'h'},
    };
    return s;
}

// Drops the source letter, which matters to the fill alone, and keeps what table creation needs. A
// column added to a spec therefore reaches both the created table and the insert.
std::vector<OutputColumn> columnsOf(const std::vector<Spec>& spec)
{
    std::vector<OutputColumn> out;
    for (const Spec& s : spec)
        out.push_back({s.name, s.kind, s.size});
    return out;
}

// A null cell counts as 0, and so does text that is not a number, since QVariant's conversion then
// gives 0. Callers can do sums without testing first, but cannot tell a missing value from a real
// zero.
double num(const PrintRow& r, const char* column)
{
    const QVariant v = r.at(column);
    return v.isNull() ? 0.0 : v.toDouble();
}
QString text(const PrintRow& r, const char* column)
{
    const QVariant v = r.at(column);
    return v.isNull() ? QString() : v.toString();
}

// The value as its column takes it: texts cut to the column's width, so one long value cannot
// fail the whole report.
QVariant shaped(const Spec& s, const QVariant& v)
{
    switch (s.kind) {
    // A 60-character name bound for a 50-wide column keeps its first 50 characters; null becomes
    // an empty string, not a database NULL.
    case 'C': {
        const QString t = v.isNull() ? QString() : v.toString();
        return t.left(s.size);
    }
    case 'X':
        return v.isNull() ? QString() : v.toString();
    case 'F':
    case 'M':
        return v.isNull() ? 0.0 : v.toDouble();
    case 'I':
        // Rounds to the nearest whole number with halves away from zero, so 2.5 is stored as 3 and
        // -2.5 as -3.
        return v.isNull() ? 0 : int(std::llround(v.toDouble()));
    default:
        return QVariant();
    }
}

// Turns one source row into an INSERT by walking the spec. A value comes from the source row, from
// the worked map or, for '-', from neither; in that last case the null is shaped to an empty
// string or 0. The same null results when the worked map has no entry for a '*' column.
SqlStatement insertRow(const char* table, const std::vector<Spec>& spec, const PrintRow& source,
                       const QHash<QString, QVariant>& worked)
{
    SqlInsert ins{QString::fromLatin1(table)};
    for (const Spec& s : spec) {
        if (s.kind == 'P')
            continue; // pictures follow by blob update
        const QString name = QLatin1String(s.name);
        QVariant v;
        if (s.source == 'h')
            v = source.value(name);
        else if (s.source == '*')
            v = worked.value(name);
        ins.set(name, shaped(s, v));
    }
    return ins.statement();
}

// Puts the debtor's own address first and adds the contacts' addresses after it, parted by
// semicolons. Empty contacts are skipped, and when the master address is empty the first contact
// starts the list, so no leading semicolon appears.
QString mailList(const QString& master, const QStringList& contacts)
{
    QString list = master;
    for (const QString& address : contacts) {
        if (address.isEmpty())
            continue;
        if (list.isEmpty())
            list = address;
        else if (!list.contains(address, Qt::CaseSensitive))
            list += QLatin1Char(';') + address;
    }
    return list;
}

// Rebuilds the loyalty reply held in a user field as a block of text with carriage returns between
// its lines. The reply is first turned into JSON and then read by key. If that JSON does not
// parse, the object is empty and the headings print with blank values.
QString loyaltyText(const QString& uField3)
{
    const QJsonObject o =
        QJsonDocument::fromJson(
            sfg_LinesToJson(uField3, QStringLiteral("N"), QStringLiteral("#br"), QStringLiteral(":")).toUtf8())
            .object();
    auto member = [&o](const char* key) {
        // Anything but a JSON string gives an empty text, a missing key and a JSON number
        // included. Keys are matched with their exact case.
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isString() ? v.toString() : QString();
    };
    // "Card number" as the loyalty platform writes its reply.
    const QString card = member("Card number");
    const QChar cr(QLatin1Char('\r'));
    return QStringLiteral("Zuridude Rewards ") + cr + QStringLiteral("Card Number: ") + card + cr +
           QStringLiteral("Name: ") + member("Name") + cr + QStringLiteral("Balance: ") + member("Balance") + cr + cr +
           member("Message1") + cr + member("Message2");
}

// Headers with either of these statuses take their totals from the MAN fields instead of the
// normal total fields.
bool isManual(const QString& status) { return status == QLatin1String("W") || status == QLatin1String("M"); }

} // namespace

// The list is built on first use and lives for the rest of the program, so callers may keep the
// reference. The first three tables share their column lists with the inserts;
// sp_Create_Load_Output_Table writes to those three, and the others are laid out here by hand.
const std::vector<OutputTable>& sp_OutputTables()
{
    static const std::vector<OutputTable> tables = {
        {"PRTINVHDR", columnsOf(headerSpec())},
        {"PRTINVDET", columnsOf(lineSpec())},
        {"PRTINVPAY", columnsOf(paymentSpec())},
        {"PRTINVSER",
         {{"DocNo", 'C', 40},
          {"LineNo", 'I', 0},
          {"StockCode", 'C', 25},
          {"LinkCode", 'C', 25},
          {"PrintCode", 'C', 25},
          {"Description1", 'C', 50},
          {"Description2", 'C', 50},
          {"SerialNo", 'X', 0},
          {"TranDate", 'C', 10},
          {"Account", 'C', 50},
          {"Name", 'C', 100}}},
        {"PRTINVKIT",
         {{"DocNo", 'C', 40},
          {"LineNo", 'I', 0},
          {"PrintCode", 'C', 25},
          {"KitStockCode", 'C', 25},
          {"KitLinkCode", 'C', 25},
          {"KITDescription1", 'C', 50},
          {"KITQty", 'F', 0},
          {"Quantity", 'F', 0}}},
        {"PRTVOUCHERS",
         {{"VoucherBranch", 'C', 10},
          {"VoucherNo", 'C', 20},
          {"VoucherType", 'C', 5},
          {"DateCreated", 'C', 10},
          {"VoucherExpDate", 'C', 10},
          {"Amount", 'F', 0},
          {"Account", 'C', 10},
          {"Name", 'C', 50},
          {"Address1", 'C', 50},
          {"Address2", 'C', 50},
          {"Address3", 'C', 50},
          {"Address4", 'C', 50},
          {"Phone", 'C', 20},
          {"IDNo", 'C', 20},
          {"ReferenceNo", 'C', 30},
          {"Description", 'C', 50},
          {"TillNo", 'C', 40},
          {"ImageSmall", 'P', 0}}},
    };
    return tables;
}

// Creates the tables in list order and stops at the first failure. Tables made before that point
// are left in place, so a caller that gets false still has sp_Drop_Output_Tables to run.
bool sp_Create_Output_Tables()
{
    for (const OutputTable& t : sp_OutputTables()) {
        // The column calls name no table, so they belong to the table last begun. Begin, add
        // columns and create must stay in this order, one table at a time.
        stt_BeginTempTable(QStringLiteral("##") + QLatin1String(t.name));
        for (const OutputColumn& c : t.columns)
            stt_AddColumn(QLatin1String(c.name), QString(QLatin1Char(c.kind)), c.size);
        if (!stt_CreateTempTable())
            return false;
    }
    return true;
}

// The names are written out here and not taken from sp_OutputTables, so a table added there must
// be added here too or it outlives the print. Results of the drops are not passed on.
void sp_Drop_Output_Tables()
{
    for (const char* t : {"PRTINVHDR", "PRTINVDET", "PRTINVSER", "PRTINVPAY", "PRTINVKIT", "PRTVOUCHERS"})
        stt_DropTempTable(QLatin1String(t));
}

// Gives the prefix 61 followed by ten characters: the trimmed number is cut to its first ten and
// padded on the left with zeros. "INV123" becomes "610000INV123", and an empty number becomes
// "610000000000".
QString sp_DocBarCodeText(const QString& docNo)
{
    return QStringLiteral("61") + sfg_PadLeft(docNo.trimmed().left(10), QLatin1Char('0'), 10);
}

// Matches the document type's full wording with exact case. Any other type gives an empty string,
// which the load writes to the header's DOCType as it is.
QString sp_DocTypeLetter(const QString& t)
{
    if (t == QLatin1String("Pro-Forma Invoice"))
        return QStringLiteral("P");
    if (t == QLatin1String("Picking Slip"))
        return QStringLiteral("K");
    if (t == QLatin1String("Quotation"))
        return QStringLiteral("Q");
    if (t == QLatin1String("Sales Order"))
        return QStringLiteral("S");
    if (t == QLatin1String("Receipt"))
        return QStringLiteral("R");
    return {};
}

// Replaces every digit except the last four with an asterisk and leaves spaces and dashes where
// they stand, so the printed layout is kept. "4000-1234" has eight digits, the first four are
// replaced, and the result is "****-1234".
QString sp_MaskedCardNo(const QString& cardNo)
{
    QString out = cardNo;
    int digits = 0;
    // The digits are counted first because the second pass runs from the left and has to know how
    // many to replace before it reaches the last four.
    for (QChar c : cardNo)
        digits += c.isDigit();
    int seen = 0;
    for (qsizetype i = 0; i < out.size(); ++i)
        if (out.at(i).isDigit() && ++seen <= digits - 4)
            out[i] = QLatin1Char('*');
    return out;
}

// Reads the debtor's print fields and then the contacts marked to receive invoices. Failures are
// returned in error and not shown, which leaves the dialog to the caller. Use out only after true:
// it is cleared at the start, but a failure in the contacts query leaves it partly filled.
bool sp_Get_DEBMaster(const QString& account, DebtorPrintFields& out, QString& error)
{
    SysGlobals& g = Glob();
    out = DebtorPrintFields();
    TillQuery q(
        QStringLiteral("SELECT Account, Name, TradeName, EMail, VATNumber, Telephone, Telephone2, Cellphone, CORegNo, "
                       "SaleType, TermFromValue, LicenseNo, LicenseExpDate FROM DEBMaster "
                       "WHERE CO = ? AND Branch = ? AND Account = ?"),
        {g.SessionCO, g.DebtorBranch, account});
    if (!q.open()) {
        error = QStringLiteral("[%1.sp_Get_DEBMaster] SQL Error reading object \"DEBMaster\". Reason: %2")
                    .arg(kPrintControlUnit, q.error());
        return false;
    }
    // A missing account is a failure here and not a set of blank fields, so a document whose
    // account is not in DEBMaster stops the load.
    if (!q.next()) {
        error =
            QStringLiteral("[%1.sp_Get_DEBMaster] Debtor account \"%2\" NOT FOUND.").arg(kPrintControlUnit, account);
        return false;
    }
    out.TradeName = q.str(QStringLiteral("TradeName"));
    out.CORegNo = q.str(QStringLiteral("CORegNo"));
    out.SaleType = q.str(QStringLiteral("SaleType"));
    out.TermFromValue = q.toInt(QStringLiteral("TermFromValue"));
    out.LicenseNo = q.str(QStringLiteral("LicenseNo"));
    out.LicenseExpDate = q.str(QStringLiteral("LicenseExpDate"));
    const QString master = q.str(QStringLiteral("EMail"));
    // Ordering by RecID keeps the mail list in the same order from one print to the next.
    TillQuery c(
        QStringLiteral("SELECT Email FROM DEBContacts WHERE CO = ? AND Branch = ? AND Account = ? AND Email <> '' "
                       "AND MailInv = 'Y' ORDER BY RecID"),
        {g.SessionCO, g.DebtorBranch, account});
    if (!c.open()) {
        error = QStringLiteral("[%1.sp_Get_DEBMaster] SQL Error reading object \"DEBContacts\". Reason: %2")
                    .arg(kPrintControlUnit, c.error());
        return false;
    }
    QStringList contacts;
    while (c.next())
        contacts << c.str(QStringLiteral("Email"));
    out.EMailList = mailList(master, contacts);
    return true;
}

// Fetches the item's serial tracking flag. An item that is not found is no error: the result is
// true with an empty flag, which the load treats as not tracked. A query failure is shown here, so
// the caller returns without a message of its own.
bool sp_Verify_SerialItem(const QString& stockCode, const QString& linkCode, QString& serialTrack, QString& error)
{
    SysGlobals& g = Glob();
    serialTrack.clear();
    TillQuery q(QStringLiteral(
                    "SELECT SerialTrack FROM STKMaster WHERE CO = ? AND Branch = ? AND StockCode = ? AND LinkCode = ?"),
                {g.SessionCO, g.StockBranch, stockCode, linkCode});
    if (!q.open()) {
        error = q.error();
        sfg_ShowSystemError(QStringLiteral("PRT-17"), error, kPrintControlUnit, QStringLiteral("sp_Verify_SerialItem"));
        return false;
    }
    if (q.next())
        serialTrack = q.str(QStringLiteral("SerialTrack"));
    return true;
}

// Collects a line's serial numbers as one text parted by carriage returns, with their count; three
// serials give a count of 3 and two separators. Failures come back in error without a dialog,
// unlike sp_Verify_SerialItem, so the caller has to show them.
bool sp_Read_Serials(const QString& stockCode, const QString& linkCode, const PrintOutputRequest& request,
                     const QString& printAccount, QString& serials, int& count, QString& error)
{
    SysGlobals& g = Glob();
    serials.clear();
    count = 0;
    if (request.CurrentDocNo.isEmpty() && request.CurrentTxTp.isEmpty())
        return true; // the store holds no document: no serial numbers
    // Quotations keep their serials in ORDSerials and are found by the current document's type and
    // number under the debtor branch. Every other type is looked up in STKSerialMst under the
    // session branch, by the debtor account and by the type and number being printed, which are
    // separate request fields from the current ones.
    const bool quote = request.CurrentTxTp == QLatin1String("DEBQOT");
    TillQuery q =
        quote ? TillQuery(QStringLiteral("SELECT SerialNo FROM ORDSerials WHERE CO = ? AND Branch = ? AND TxTp = ? "
                                         "AND DocNo = ? AND StockCode = ? AND LinkCode = ? ORDER BY RecID"),
                          {g.SessionCO, g.DebtorBranch, request.CurrentTxTp, request.CurrentDocNo, stockCode, linkCode})
              : TillQuery(QStringLiteral(
                              "SELECT SerialNo FROM STKSerialMst WHERE CO = ? AND Branch = ? AND StockCode = ? "
                              "AND LinkCode = ? AND DebAccount = ? AND DebDocNo = ? AND DocTxTp = ? ORDER BY RecID"),
                          {g.SessionCO, g.SessionBranch, stockCode, linkCode, printAccount, request.PrintDocNo,
                           request.PrintTxTp});
    if (!q.open()) {
        error = QStringLiteral("[%1.sp_Read_Serials] SQL Error reading object \"%2\". Reason: %3")
                    .arg(kPrintControlUnit, quote ? QStringLiteral("ORDSerials") : QStringLiteral("STKSerialMst"),
                         q.error());
        return false;
    }
    QStringList list;
    while (q.next())
        list << q.str(QStringLiteral("SerialNo"));
    serials = list.join(QLatin1Char('\r'));
    count = int(list.size());
    return true;
}

// Sets the picture of each detail row already in PRTINVDET, so it must run after the main batch.
// Errors are handed back in error for the caller to show.
bool sp_Load_LineImages(QString& error)
{
    const QString failure =
        QStringLiteral("[%1.sp_Load_LineImages] SQL Error reading object \"##PRTINVDET\". Reason: %2");
    TillQuery q(QStringLiteral("SELECT RecID, StockCode FROM PRTINVDET ORDER BY RecID"), {});
    if (!q.open()) {
        error = failure.arg(kPrintControlUnit, q.error());
        return false;
    }
    // The rows are read to the end before any picture is fetched or any update is sent, so the
    // query is finished with when the other database calls begin.
    QList<QPair<qint64, QString>> rows;
    while (q.next())
        rows.append({q.toInt64(QStringLiteral("RecID")), q.str(QStringLiteral("StockCode"))});
    SqlBatch batch;
    for (const auto& row : rows) {
        QByteArray image;
        // One failed read gives up the whole load before any update is sent, so no row has its
        // picture set in that case. An item that reads without error but has no picture is given
        // NULL.
        if (!sld_Read_ItemImage(row.second, image)) {
            error = failure.arg(kPrintControlUnit, Glob().LastErrorText);
            return false;
        }
        SqlStatement s(QStringLiteral("UPDATE PRTINVDET SET ImageLine = :imgBlob WHERE RecID = :RecID"));
        s.bind(QStringLiteral("imgBlob"), image.isEmpty() ? QVariant() : QVariant(image));
        // Updates go by RecID and not by stock code, because the same item can stand on several
        // lines.
        s.bind(QStringLiteral("RecID"), row.first);
        batch.add(s);
    }
    if (!tData().til_ExecSQL(batch, false)) {
        error = failure.arg(kPrintControlUnit, Glob().LastErrorText);
        return false;
    }
    return true;
}

// Loads one document into the print tables. All lookups run while the batch is being built, so a
// failed lookup returns before any row is written. False means that the rows or the header
// pictures did not go in; trouble with line pictures only brings a warning.
bool sp_Create_Load_Output_Table(const PrintDocument& doc, const PrintOutputRequest& request, QString& PrintAccount)
{
    const QString routine = QStringLiteral("sp_Create_Load_Output_Table");
    SysGlobals& g = Glob();
    const QString docType = sp_DocTypeLetter(request.PrintDocType);
    // Without a header there is nothing to print: the result is true, the tables stay empty and
    // PrintAccount keeps the value it came in with.
    if (!doc.hasHeader)
        return true;
    const PrintRow& h = doc.header;
    PrintAccount = text(h, "Account");

    DebtorPrintFields debtor;
    QString error;
    if (!sp_Get_DEBMaster(PrintAccount, debtor, error)) {
        sfg_ShowSystemError(QStringLiteral("PRT-100"),
                            QStringLiteral("Failed to get debotor account details. Reason: ") + error,
                            kPrintControlUnit, routine);
        return false;
    }
    QString repName;
    const QString repCode = text(h, "Salesrep").trimmed();
    // A blank code skips the lookup and leaves the name empty, while a code whose lookup fails
    // ends the load.
    if (!repCode.isEmpty() && !sld_GetSalesrep(g.SessionBranch, repCode, repName)) {
        sfg_ShowSystemError(QStringLiteral("PRT-101"), g.LastErrorText, kPrintControlUnit, routine);
        return false;
    }

    // Keys must match the '*' names in headerSpec exactly; a key that has no such column is
    // ignored by the insert.
    QHash<QString, QVariant> w;
    const bool manual = isManual(text(h, "Status"));
    w.insert(QStringLiteral("TradeName"), debtor.TradeName);
    w.insert(QStringLiteral("Email"), debtor.EMailList);
    w.insert(QStringLiteral("CORegNo"), debtor.CORegNo);
    w.insert(QStringLiteral("SaleType"), debtor.SaleType);
    w.insert(QStringLiteral("TermFromValue"), debtor.TermFromValue);
    w.insert(QStringLiteral("SalesrepName"), repName);
    w.insert(QStringLiteral("DOCDiscount"), manual ? num(h, "MANDiscount") : num(h, "DocDiscount"));
    w.insert(QStringLiteral("TotalVAT"), manual ? num(h, "MANVAT") : num(h, "TotalVAT"));
    // Manual documents hold a total including VAT and the VAT itself, so the exclusive total is
    // the difference: 115 with 15 VAT gives 100.
    w.insert(QStringLiteral("TotalExcl"), manual ? num(h, "MANTotal") - num(h, "MANVAT") : num(h, "TotalExcl"));
    w.insert(QStringLiteral("TotalIncl"), manual ? num(h, "MANTotal") : num(h, "TotalIncl"));
    w.insert(QStringLiteral("Profit"), manual ? num(h, "MANProfit") : num(h, "Profit"));
    // For a manual document the whole FinalTotal is reported as cash, in place of the Cash field.
    w.insert(QStringLiteral("Cash"), manual ? num(h, "FinalTotal") : num(h, "Cash"));
    w.insert(QStringLiteral("RePrint"), request.PrintReprintMark);
    w.insert(QStringLiteral("RPrt"), request.PrintReprintMark);
    w.insert(QStringLiteral("Message"), request.FooterMessage);
    w.insert(QStringLiteral("DOCType"), docType);
    w.insert(QStringLiteral("DocBarCode"), sp_DocBarCodeText(text(h, "DocNo")));
    w.insert(QStringLiteral("LicenseNo"), debtor.LicenseNo);
    w.insert(QStringLiteral("LicenseExpDate"), debtor.LicenseExpDate);
    w.insert(QStringLiteral("PrintInCCY"), QStringLiteral("N"));
    w.insert(QStringLiteral("Zuridude"), sfg_GetTillParam(QStringLiteral("CO"), 93) == QLatin1String("Y")
                                             ? loyaltyText(text(h, "UField3"))
                                             : QString());

    SqlBatch batch;
    batch.add(insertRow("PRTINVHDR", headerSpec(), h, w));

    for (const PrintRow& p : doc.payments) {
        QHash<QString, QVariant> pw;
        // No card number or switch reply in the clear reaches a report table.
        pw.insert(QStringLiteral("CardNo"), sp_MaskedCardNo(text(p, "CardNo")));
        // Date and time are taken from the header, so all payments of one document carry the same
        // stamp.
        pw.insert(QStringLiteral("TimeStamp"), text(h, "TranDate") + QLatin1Char(' ') + text(h, "TranTime"));
        batch.add(insertRow("PRTINVPAY", paymentSpec(), p, pw));
    }

    // These two types get header and payment rows but no detail rows, even when the document holds
    // lines.
    const bool noLines = request.PrintTxTp == QLatin1String("DEBPMT") || request.PrintTxTp == QLatin1String("DEBPMX");
    const bool serialsOn = sfg_GetTillParam(QStringLiteral("POS"), 17) == QLatin1String("Y");
    // All three conditions must hold before lines are filtered by open balance. A picking form
    // printed with the user option off, or from another document type, lists every line.
    const bool pickingSlip =
        request.FormTxTp == QLatin1String("DEBPIK") &&
        sfg_GetTillParam(QStringLiteral("USER"), 97) == QLatin1String("Y") &&
        (request.CurrentTxTp == QLatin1String("DEBSOR") || request.CurrentTxTp == QLatin1String("DEBQOT"));
    const QString headerVat = text(h, "VATIndicator");
    if (!noLines) {
        for (const PrintRow& l : doc.lines) {
            // Lines with nothing left to deliver are left off the slip. A null balance reads as 0
            // and is left off as well.
            if (pickingSlip && num(l, "QtyBalance") <= 0)
                continue;
            QHash<QString, QVariant> lw;
            const QString stock = text(l, "StockCode"), link = text(l, "LinkCode");
            // The link code is printed when the line has one, otherwise the stock code.
            lw.insert(QStringLiteral("PrintCode"), link.trimmed().isEmpty() ? stock : link);
            // A zero quantity is taken as 1, which keeps the divisions below defined. The same 1
            // is written to the Quantity column, while returns keep their negative quantity.
            const double q = num(l, "Quantity") == 0 ? 1.0 : num(l, "Quantity");
            lw.insert(QStringLiteral("Quantity"), q);
            const double r = num(l, "VATRate");
            double discExcl = 0, discIncl = 0, nettExcl = 0, nettIncl = 0;
            // Lines of stock type 'H' keep 0 for unit discount and nett price.
            if (text(l, "StockType") != QLatin1String("H")) {
                if (text(l, "VATIndicator") != QLatin1String("I")) {
                    // The line discount is on the exclusive basis here. A discount of 20 on 2
                    // units at 15% VAT gives 10.00 exclusive and 11.50 inclusive per unit; a price
                    // of 100 / 115 then nets to 90 / 103.50.
                    discExcl = sfg_RoundValue(2, num(l, "LineDiscount") / q);
                    discIncl = sfg_RoundValue(2, discExcl * (1 + r / 100));
                } else {
                    // With indicator 'I' the discount already includes VAT, so the sum runs the
                    // other way: 23 on 2 units at 15% gives 11.50 inclusive and 10.00 exclusive.
                    discIncl = sfg_RoundValue(2, num(l, "LineDiscount") / q);
                    discExcl = sfg_RoundValue(2, discIncl / (1 + r / 100));
                }
                nettExcl = num(l, "PriceExcl") - discExcl;
                nettIncl = num(l, "PriceIncl") - discIncl;
            }
            lw.insert(QStringLiteral("DiscountExcl"), discExcl);
            lw.insert(QStringLiteral("DiscountIncl"), discIncl);
            lw.insert(QStringLiteral("NettPriceExcl"), nettExcl);
            lw.insert(QStringLiteral("NettPriceIncl"), nettIncl);
            QString lineRep;
            const QString lineRepCode = text(l, "Salesrep").trimmed();
            if (!lineRepCode.isEmpty() && !sld_GetSalesrep(g.SessionBranch, lineRepCode, lineRep)) {
                sfg_ShowSystemError(QStringLiteral("PRT-101"), g.LastErrorText, kPrintControlUnit, routine);
                return false;
            }
            lw.insert(QStringLiteral("SalesrepName"), lineRep);
            lw.insert(QStringLiteral("Category0"), text(l, "Food"));
            // With serial handling switched off the column reads 'N' for every line and no serial
            // query is run. With it on, the item's own flag replaces this value, and that can be
            // empty.
            QString serialTrack = QStringLiteral("N");
            if (serialsOn) {
                QString flag;
                if (!sp_Verify_SerialItem(stock, link, flag, error))
                    return false;
                serialTrack = flag;
            }
            lw.insert(QStringLiteral("SerialTrack"), serialTrack);
            QString serials;
            int count = 0;
            if (serialsOn && serialTrack.trimmed() == QLatin1String("Y") &&
                !sp_Read_Serials(stock, link, request, PrintAccount, serials, count, error)) {
                sfg_ShowSystemError(QStringLiteral("999-99"),
                                    QStringLiteral("Failed to read document serial numbers. Reason: ") + error,
                                    kPrintControlUnit, routine);
                return false;
            }
            lw.insert(QStringLiteral("Descriptions"), serials);
            lw.insert(QStringLiteral("SerialCount"), count);
            const double sug = num(l, "SugSell");
            // The suggested price is held including VAT, so the exclusive figure is worked back
            // from it: 115 at 15% gives 100.
            lw.insert(QStringLiteral("SuggSellExcl"), sug == 0 ? 0.0 : sfg_RoundValue(2, sug / (1 + r / 100)));
            lw.insert(QStringLiteral("SuggSellIncl"), sug);
            const double base = num(l, "BasePrice");
            // The base price follows the header's VAT indicator, not the line's as the discount
            // does. At 15%, a base of 100 on an exclusive document gives 100 / 115, and a base of
            // 115 on an inclusive one gives the same pair.
            if (headerVat != QLatin1String("I")) {
                lw.insert(QStringLiteral("BasePriceExcl"), base);
                lw.insert(QStringLiteral("BasePriceIncl"), sfg_RoundValue(2, base * (1 + r / 100)));
            } else {
                lw.insert(QStringLiteral("BasePriceIncl"), base);
                lw.insert(QStringLiteral("BasePriceExcl"), sfg_RoundValue(2, base / (1 + r / 100)));
            }
            batch.add(insertRow("PRTINVDET", lineSpec(), l, lw));
        }
    }
    // Header, payments and lines go to the database together here. The picture updates below need
    // these rows, so they cannot be moved above this call.
    if (!tData().til_ExecSQL(batch, true))
        return false;

    // Neither picture load is tested for its result: an empty picture is stored as NULL and the
    // print goes on. The signature is looked up by the current document's type and number, not by
    // those being printed.
    QByteArray small, sign;
    sld_LoadImage(QStringLiteral("IMAGESMALL"), small);
    sld_Load_DOCSignatures(g.SessionCO, g.DebtorBranch, request.CurrentTxTp, request.CurrentDocNo, sign);
    SqlBatch images;
    // No WHERE is needed, as the table holds the one header row inserted above.
    SqlStatement s1(QStringLiteral("UPDATE PRTINVHDR SET ImageSmall = :imgBlob"));
    s1.bind(QStringLiteral("imgBlob"), small.isEmpty() ? QVariant() : QVariant(small));
    SqlStatement s2(QStringLiteral("UPDATE PRTINVHDR SET ImageSign = :imgBlob"));
    s2.bind(QStringLiteral("imgBlob"), sign.isEmpty() ? QVariant() : QVariant(sign));
    images.add(s1);
    images.add(s2);
    if (!tData().til_ExecSQL(images, true))
        return false;

    // Line pictures are optional. When they fail the user is warned, and the document still prints
    // because the result stays true.
    if (sfg_GetTillParam(QStringLiteral("TIL"), 122) == QLatin1String("Y") && !sp_Load_LineImages(error))
        sfg_ShowWarning(QStringLiteral("Failed to load line images. Reason: ") + error);
    return true;
}

} // namespace till
