/*
 * Fills a batch with the basic settings of a demo till: parameters, group rights, coins, tenders,
 * tax rates, accounting periods and a card device. demoSessionRows goes through tables written in
 * the code, and the helpers turn each entry into one insert, with the level or group given once
 * per call. Nothing is executed here; that is left to the caller. The inserts do not check for
 * stored rows, so they suit a database that has none of them yet. Some values are the starting
 * state that addDemoServiceRows later looks for and changes.
 */
#include "tilldb/DemoData.h"

#include <QDate>
#include <tuple>

namespace till::demo {

namespace {

// Never a null text: a null binds as NULL, and the level columns hold empty texts.
QString s(const char* t) { return *t ? QString::fromUtf8(t) : QStringLiteral(""); }
const QString kEmpty = QStringLiteral("");

// The value is text whatever it means, because ParamValue holds numbers, flags and codes alike.
struct Param {
    int no;
    const char* name;
    const char* value;
};

// Company, branch and module parameters share SysParameter; the level is in which of
// Branch, ModCode and UserCode are filled.
void parameterRows(SqlBatch& batch, const QString& branch, const QString& modCode, std::initializer_list<Param> params)
{
    for (const Param& p : params)
        batch.add(SqlInsert(QStringLiteral("SysParameter"))
                      .set(QStringLiteral("CO"), kCompany)
                      .set(QStringLiteral("Branch"), branch)
                      .set(QStringLiteral("ModCode"), modCode)
                      .set(QStringLiteral("UserCode"), kEmpty)
                      .set(QStringLiteral("ParamNo"), p.no)
                      .set(QStringLiteral("ParamName"), s(p.name))
                      .set(QStringLiteral("ParamValue"), s(p.value)));
}

// These numbers belong to module TIL and are separate from equal ones in SysParameter: 135 is
// loyalty here, but void rows among the branch parameters.
void groupParamRows(SqlBatch& batch, const char* group, std::initializer_list<std::pair<int, const char*>> params)
{
    for (const auto& [no, value] : params)
        batch.add(SqlInsert(QStringLiteral("SysGrpParam"))
                      .set(QStringLiteral("CO"), kCompany)
                      .set(QStringLiteral("UserGroup"), s(group))
                      .set(QStringLiteral("ModCode"), QStringLiteral("TIL"))
                      .set(QStringLiteral("ParamNo"), no)
                      .set(QStringLiteral("ParamValue"), s(value)));
}

// A number left out gives no row, which is not the same as an N: addDemoServiceRows inserts
// missing rights but leaves most stored ones alone.
void groupAccessRows(SqlBatch& batch, const char* group, std::initializer_list<std::pair<int, const char*>> rules)
{
    for (const auto& [no, option] : rules)
        batch.add(SqlInsert(QStringLiteral("SYSGrpAccess"))
                      .set(QStringLiteral("CO"), kCompany)
                      .set(QStringLiteral("UserGroup"), s(group))
                      .set(QStringLiteral("ModCode"), QStringLiteral("TIL"))
                      .set(QStringLiteral("AccessNo"), no)
                      .set(QStringLiteral("Options"), s(option)));
}

} // namespace

// Each group's list stands by itself, with nothing taken over from another group, so a new number
// has to be added for every group that needs a row.
void demoSessionRows(SqlBatch& batch)
{
    // A number has its meaning only within its level: 1 is the VAT rate here, the default
    // warehouse for the branch and the ledger interface under GLG. The rate must agree with the
    // current S row of SysTax below. Number 93 starts as N; addDemoServiceRows turns it on when it
    // is given a base port.
    parameterRows(batch, kEmpty, kEmpty,
                  {{1, "VAT rate (percent)", "15"},
                   {2, "No change rounding", "N"},
                   {3, "Cost method (L last, A average)", "A"},
                   {9, "VAT code", "S"},
                   {23, "Merge a scanned item into its earlier line", "Y"},
                   {25, "Cheques within the account's cheque limit", "N"},
                   {32, "Currency symbol", "R"},
                   {33, "Default price code", "01"},
                   {39, "Quantity decimals of a new sales line", "0"},
                   {63, "Cents rounding unit", "10"},
                   {93, "Loyalty platform", "N"},
                   {95, "Loyalty redemption tender", ""}});
    parameterRows(batch, kBranch, kEmpty,
                  {{1, "Default warehouse", "01"},
                   {6, "Branch default price code", "01"},
                   {7, "Dispatch quantities on cash and account sales", "N"},
                   {17, "Cash-up report", "CASHUP"},
                   {41, "Card terminal in use", "Y"},
                   {62, "Till number in front of document numbers", "N"},
                   {70, "Document number suffix", "N"},
                   {124, "Card time-out (seconds)", "90"},
                   {135, "Void rows for an aborted sale", "Y"},
                   {149, "Branch trades under its own details", "N"},
                   {180, "Wallet payments on returns", "Y"}});
    parameterRows(batch, kBranch, QStringLiteral("POS"),
                  {{8, "Returns voucher valid for (days)", "30"}, {15, "Print slip after sale", "Y"}});
    parameterRows(batch, kBranch, QStringLiteral("STK"), {{164, "Price label first character", "2"}});
    // An empty branch with a module makes this a module parameter of the whole company, unlike the
    // POS and STK ones above.
    parameterRows(batch, kEmpty, QStringLiteral("GLG"), {{1, "General ledger interface", "N"}});

    // User-group parameters of the till: 25 credit-voucher refunds, 27/28 forced price code,
    // 29 document debug log, 33 supervisor key entry, 34 cash-up number required, 135 loyalty.
    // The sales screen: 4 zero prices, 7 quantity field open ("N": F5 first), 8 price field
    // open, 12 sales below cost, 14 abort without a supervisor, 20 completion buttons, 40 item
    // search, 55 maximum line discount, 59 maximum line quantity, 82 empties, 116 on-hand
    // shown, 138 speed buttons.
    groupParamRows(batch, "CASHIER",
                   {{4, "N"},
                    {7, "N"},
                    {8, "N"},
                    {12, "N"},
                    {14, "N"},
                    {20, "R"},
                    {25, "N"},
                    {27, "N"},
                    {28, ""},
                    {29, "N"},
                    {33, "N"},
                    {34, "N"},
                    {40, "Y"},
                    {55, "10"},
                    {59, "999"},
                    {82, "N"},
                    {116, "N"},
                    {135, "N"},
                    {138, "N"}});
    // Differs from the cashier's list in 7, 8, 12, 14 and 25, which are Y, and in the limits: 100
    // in place of 10 for 55, and 9999 in place of 999 for 59.
    groupParamRows(batch, "SUPERVISOR",
                   {{4, "N"},
                    {7, "Y"},
                    {8, "Y"},
                    {12, "Y"},
                    {14, "Y"},
                    {20, "R"},
                    {25, "Y"},
                    {27, "N"},
                    {28, ""},
                    {29, "N"},
                    {33, "N"},
                    {34, "N"},
                    {40, "Y"},
                    {55, "100"},
                    {59, "9999"},
                    {82, "N"},
                    {116, "N"},
                    {135, "N"},
                    {138, "N"}});
    // The supervisor's list with one difference: 29, the debug log, is Y.
    groupParamRows(batch, "ADMIN",
                   {{4, "N"},
                    {7, "Y"},
                    {8, "Y"},
                    {12, "Y"},
                    {14, "Y"},
                    {20, "R"},
                    {25, "Y"},
                    {27, "N"},
                    {28, ""},
                    {29, "Y"},
                    {33, "N"},
                    {34, "N"},
                    {40, "Y"},
                    {55, "100"},
                    {59, "9999"},
                    {82, "N"},
                    {116, "N"},
                    {135, "N"},
                    {138, "N"}});

    // Cashiers sell, take payments and park sales; refunds of cash, pickups, payouts, the
    // cash-up and deleting a line (56) need a supervisor; administrator functions are closed to
    // them. Reversals (7: account payments, wallet transactions) are the supervisors' own.
    groupAccessRows(batch, "CASHIER",
                    {{502, "Y"}, {503, "Y"}, {504, "S"}, {505, "S"}, {506, "Y"}, {507, "Y"}, {508, "S"},
                     {509, "Y"}, {510, "Y"}, {511, "S"}, {512, "S"}, {513, "S"}, {515, "S"}, {516, "Y"},
                     {517, "N"}, {518, "Y"}, {519, "Y"}, {521, "S"}, {522, "N"}, {524, "Y"}, {525, "N"},
                     {526, "N"}, {527, "N"}, {530, "Y"}, {55, "N"},  {64, "N"},  {81, "N"},  {82, "N"},
                     {528, "Y"}, {529, "Y"}, {531, "Y"}, {532, "S"}, {56, "N"}});
    // Has Y where the cashier has S or N, except for 526 and 527, which hold D. Number 7 has a row
    // here and for ADMIN but none for the cashier. 520 is in no list; addDemoServiceRows adds it.
    groupAccessRows(batch, "SUPERVISOR",
                    {{7, "Y"},   {502, "Y"}, {503, "Y"}, {504, "Y"}, {505, "Y"}, {506, "Y"}, {507, "Y"},
                     {508, "Y"}, {509, "Y"}, {510, "Y"}, {511, "Y"}, {512, "Y"}, {513, "Y"}, {515, "Y"},
                     {516, "Y"}, {517, "Y"}, {518, "Y"}, {519, "Y"}, {521, "Y"}, {522, "Y"}, {524, "Y"},
                     {525, "Y"}, {526, "D"}, {527, "D"}, {530, "Y"}, {55, "Y"},  {64, "Y"},  {81, "Y"},
                     {82, "Y"},  {528, "Y"}, {529, "Y"}, {531, "Y"}, {532, "Y"}, {56, "Y"}});
    // The supervisor's list with Y in place of D for 526 and 527.
    groupAccessRows(batch, "ADMIN", {{7, "Y"},   {502, "Y"}, {503, "Y"}, {504, "Y"}, {505, "Y"}, {506, "Y"}, {507, "Y"},
                                     {508, "Y"}, {509, "Y"}, {510, "Y"}, {511, "Y"}, {512, "Y"}, {513, "Y"}, {515, "Y"},
                                     {516, "Y"}, {517, "Y"}, {518, "Y"}, {519, "Y"}, {521, "Y"}, {522, "Y"}, {524, "Y"},
                                     {525, "Y"}, {526, "Y"}, {527, "Y"}, {530, "Y"}, {55, "Y"},  {64, "Y"},  {81, "Y"},
                                     {82, "Y"},  {528, "Y"}, {529, "Y"}, {531, "Y"}, {532, "Y"}, {56, "Y"}});

    // The coins and notes the cashier counts at a pickup.
    const struct {
        // The digits count cents in a C code and rands in an N code: C050 is 0.5, N050 is 50. They
        // are not read here, so the value has to be given correctly beside them.
        const char* code;
        const char* description;
        double value;
        const char* type;
    } coins[] = {{"C010", "10c", 0.1, "C"},       {"C020", "20c", 0.2, "C"},      {"C050", "50c", 0.5, "C"},
                 {"C100", "R1", 1, "C"},          {"C200", "R2", 2, "C"},         {"C500", "R5", 5, "C"},
                 {"N010", "R10 Note", 10, "N"},   {"N020", "R20 Note", 20, "N"},  {"N050", "R50 Note", 50, "N"},
                 {"N100", "R100 Note", 100, "N"}, {"N200", "R200 Note", 200, "N"}};
    for (const auto& c : coins)
        batch.add(SqlInsert(QStringLiteral("SYSCoinMaster"))
                      .set(QStringLiteral("CO"), kCompany)
                      .set(QStringLiteral("CoinCode"), s(c.code))
                      .set(QStringLiteral("Description"), s(c.description))
                      .set(QStringLiteral("CoinValue"), c.value)
                      .set(QStringLiteral("CoinType"), s(c.type)));

    const std::pair<const char*, const char*> tenders[] = {
        {"CA", "Cash"},     {"CQ", "Cheque"}, {"CR", "Credit Card"}, {"VC", "Voucher"},
        {"TR", "Transfer"}, {"WL", "Wallet"}, {"T1", "Gift Card"},   {"T2", "Store Account"}};
    // The order of the array is the display order. The number is raised before use, so CA gets 1
    // and T2 gets 8; a tender put in between moves the later ones on.
    int seq = 0;
    for (const auto& [type, desc] : tenders)
        batch.add(SqlInsert(QStringLiteral("SysTender"))
                      .set(QStringLiteral("CO"), kCompany)
                      .set(QStringLiteral("TenderType"), s(type))
                      .set(QStringLiteral("TenderDesc"), s(desc))
                      .set(QStringLiteral("DisplaySeq"), ++seq));

    // One rate of a code over a span of days, so a code can have several rows. The dates are
    // yyyy/MM/dd texts, which sort in date order.
    struct Tax {
        const char* code;
        const char* desc;
        double rate;
        const char* from;
        const char* to;
    };
    // The two S spans meet without gap or overlap: 2018/03/31 falls under 14 percent and
    // 2018/04/01 under 15. For a new rate, give the open row an end date and start the next row on
    // the day after.
    const Tax taxes[] = {{"S", "Standard rate", 14.0, "2000/01/01", "2018/03/31"},
                         {"S", "Standard rate", 15.0, "2018/04/01", ""},
                         {"Z", "Zero rated", 0.0, "", ""},
                         {"E", "Exempt", 0.0, "", ""}};
    for (const Tax& t : taxes)
        batch.add(SqlInsert(QStringLiteral("SysTax"))
                      .set(QStringLiteral("TaxCode"), s(t.code))
                      .set(QStringLiteral("TaxDesc"), s(t.desc))
                      .set(QStringLiteral("TaxRate"), t.rate)
                      .set(QStringLiteral("FromDate"), s(t.from))
                      .set(QStringLiteral("ToDate"), s(t.to)));

    // Calendar-month periods, financial year ending in February; later years the till adds.
    for (int year = 2024; year <= 2027; ++year)
        for (int month = 1; month <= 12; ++month) {
            const QDate first(year, month, 1);
            // Going to the first of the next month and back one day needs no table of month
            // lengths: 2024/02/01 becomes 2024/03/01, then 2024/02/29.
            const QDate last = first.addMonths(1).addDays(-1);
            // AP joins year and month, so February 2024 is 202402 and the numbers rise with time.
            // GLYear is the calendar year in which the financial year ends: February 2024 closes
            // 2024, March 2024 already counts to 2025. The periods from March 2027 on belong to
            // 2028, whose closing month is not among these rows.
            batch.add(SqlInsert(QStringLiteral("SysAP"))
                          .set(QStringLiteral("CO"), kCompany)
                          .set(QStringLiteral("AP"), year * 100 + month)
                          .set(QStringLiteral("FromDate"), first.toString(QStringLiteral("yyyy/MM/dd")))
                          .set(QStringLiteral("ToDate"), last.toString(QStringLiteral("yyyy/MM/dd")))
                          .set(QStringLiteral("YearEnd"), month == 2 ? QStringLiteral("Y") : QStringLiteral("N"))
                          .set(QStringLiteral("YearEndRun"), kEmpty)
                          .set(QStringLiteral("APActive"), QStringLiteral("Y"))
                          .set(QStringLiteral("APOpen"), QStringLiteral("Y"))
                          .set(QStringLiteral("GLYear"), QString::number(month <= 2 ? year : year + 1)));
        }

    batch.add(SqlInsert(QStringLiteral("SysCardDevices"))
                  .set(QStringLiteral("CO"), kCompany)
                  .set(QStringLiteral("Branch"), kBranch)
                  .set(QStringLiteral("DeviceID"), QStringLiteral("DEMO-PED-01"))
                  .set(QStringLiteral("BankName"), QStringLiteral("Demo Bank"))
                  .set(QStringLiteral("DeviceType"), QStringLiteral("PED"))
                  .set(QStringLiteral("DefaultTill"), kTill)
                  .set(QStringLiteral("HostAddress"), QStringLiteral("127.0.0.1"))
                  .set(QStringLiteral("UniqueID"), QStringLiteral("DEMO0001"))
                  .set(QStringLiteral("SerialNo"), QStringLiteral("SN-000001"))
                  .set(QStringLiteral("Issuer"), QStringLiteral("DEMO"))
                  .set(QStringLiteral("Status"), QStringLiteral("Y")));
}

} // namespace till::demo
