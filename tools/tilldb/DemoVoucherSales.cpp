/*
 * Adds rows to a batch the caller supplies, covering three tables: STKMaster, SysParameter and
 * POSAirTimeMaster. Two file-local helpers build the stock and parameter rows, while the
 * commission rows come from a small table inside the public function. Every row carries the same
 * kCompany and kBranch. The stock and parameter rows are tied together only by the stock code
 * text, so a code has to be changed in both places.
 */
#include "tilldb/DemoData.h"

namespace till::demo {

// The stock items value-added-service sales are priced on (BRANCH 107, and SYS 154 for the R&A
// Cellular vouchers), the parameters that offer the services in the menus, and the
// retailer's commission on prepaid PIN vouchers per provider and category.
namespace {
// Only the code and description vary between items. Barcode and link code are blank and both costs
// are zero, so a sale cannot take a cost or barcode from this row.
void serviceItem(SqlBatch& batch, const QString& code, const QString& description)
{
    SqlInsert item(QStringLiteral("STKMaster"));
    item.set(QStringLiteral("CO"), kCompany)
        .set(QStringLiteral("Branch"), kBranch)
        .set(QStringLiteral("StockCode"), code)
        .set(QStringLiteral("LinkCode"), QStringLiteral(""))
        .set(QStringLiteral("StockType"), QStringLiteral("M"))
        .set(QStringLiteral("Barcode"), QStringLiteral(""))
        .set(QStringLiteral("Units"), 1)
        .set(QStringLiteral("Singles"), 1)
        .set(QStringLiteral("Description1"), description)
        .set(QStringLiteral("Description2"), QStringLiteral(""))
        .set(QStringLiteral("VATCode"), QStringLiteral("S"))
        .set(QStringLiteral("DeptCode"), QStringLiteral("PREPAID"))
        .set(QStringLiteral("Status"), QStringLiteral("A"))
        .set(QStringLiteral("ScaleItem"), QStringLiteral("N"))
        .set(QStringLiteral("LastCostExcl"), 0.0)
        .set(QStringLiteral("AvgCostExcl"), 0.0)
        .set(QStringLiteral("QtyDecimal"), 0)
        .set(QStringLiteral("CostDecimal"), 2)
        .set(QStringLiteral("SellDecimal"), 2)
        .set(QStringLiteral("GLPostGroup"), QStringLiteral("SALES"));
    // Stamping works on the named row, so it has to come before the row is handed to the batch.
    sfg_StampInsert(item);
    batch.add(item);
}

// A parameter is told apart by modCode as well as number: a blank modCode with 107 is BRANCH 107,
// while "SYS" with 153 is SYS 153. SYS rows still carry the branch, and the value is text even for
// Y/N switches.
void branchParam(SqlBatch& batch, const QString& modCode, int no, const QString& name, const QString& value)
{
    batch.add(SqlInsert(QStringLiteral("SysParameter"))
                  .set(QStringLiteral("CO"), kCompany)
                  .set(QStringLiteral("Branch"), kBranch)
                  .set(QStringLiteral("ModCode"), modCode)
                  .set(QStringLiteral("UserCode"), QStringLiteral(""))
                  .set(QStringLiteral("ParamNo"), no)
                  .set(QStringLiteral("ParamName"), name)
                  .set(QStringLiteral("ParamValue"), value));
}
} // namespace

void demoVoucherSaleRows(SqlBatch& batch)
{
    serviceItem(batch, QStringLiteral("BLUVOUCH"), QStringLiteral("Blue Label Prepaid"));
    serviceItem(batch, QStringLiteral("RAVOUCH"), QStringLiteral("R&A Cellular Voucher"));
    // The value must equal the StockCode of the first item above.
    branchParam(batch, QStringLiteral(""), 107, QStringLiteral("Value-added-service stock code"),
                QStringLiteral("BLUVOUCH"));
    // The value-added-service menus offer Blue Label and R&A Cellular; no switch (BRANCH 102 and
    // 103) and no portal (SYS 152) is named, so each screen answers with its connection message.
    branchParam(batch, QStringLiteral(""), 101, QStringLiteral("Blue Label services"), QStringLiteral("Y"));
    branchParam(batch, QStringLiteral("SYS"), 153, QStringLiteral("R&A Cellular services"), QStringLiteral("Y"));
    // Must likewise match the second item's StockCode, RAVOUCH.
    branchParam(batch, QStringLiteral("SYS"), 154, QStringLiteral("R&A Cellular voucher stock code"),
                QStringLiteral("RAVOUCH"));
    // Written as an explicit N, so the setting has a row of its own.
    branchParam(batch, QStringLiteral("SYS"), 178, QStringLiteral("Hot Recharge services"), QStringLiteral("N"));
    struct Commission {
        const char* provider;
        const char* category;
        const char* type;
        double value;
    };
    // One row per entry, with the value stored unconverted beside its type: the second gives
    // Manufacturer MTN, CatCode Airtime, DiscType P, DiscValue 4.5. The text is read as Latin-1,
    // so a name outside that set would be garbled.
    for (const Commission& c : {Commission{"Vodacom", "Airtime", "P", 5.0}, Commission{"MTN", "Airtime", "P", 4.5},
                                Commission{"Cell C", "Data", "V", 1.5}})
        batch.add(SqlInsert(QStringLiteral("POSAirTimeMaster"))
                      .set(QStringLiteral("CO"), kCompany)
                      .set(QStringLiteral("Branch"), kBranch)
                      .set(QStringLiteral("Manufacturer"), QString::fromLatin1(c.provider))
                      .set(QStringLiteral("CatCode"), QString::fromLatin1(c.category))
                      .set(QStringLiteral("DiscType"), QString::fromLatin1(c.type))
                      .set(QStringLiteral("DiscValue"), c.value));
}

} // namespace till::demo
