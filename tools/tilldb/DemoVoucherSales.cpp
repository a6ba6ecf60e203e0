#include "tilldb/DemoData.h"

namespace till::demo {

// The stock item value-added-service sales are priced on (BRANCH 107) and the retailer's
// commission on prepaid PIN vouchers per provider and category.
void demoVoucherSaleRows(SqlBatch& batch)
{
    SqlInsert item(QStringLiteral("STKMaster"));
    item.set(QStringLiteral("CO"), kCompany)
        .set(QStringLiteral("Branch"), kBranch)
        .set(QStringLiteral("StockCode"), QStringLiteral("BLUVOUCH"))
        .set(QStringLiteral("LinkCode"), QStringLiteral(""))
        .set(QStringLiteral("StockType"), QStringLiteral("M"))
        .set(QStringLiteral("Barcode"), QStringLiteral(""))
        .set(QStringLiteral("Units"), 1)
        .set(QStringLiteral("Singles"), 1)
        .set(QStringLiteral("Description1"), QStringLiteral("Blue Label Prepaid"))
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
    sfg_StampInsert(item);
    batch.add(item);
    batch.add(SqlInsert(QStringLiteral("SysParameter"))
                  .set(QStringLiteral("CO"), kCompany)
                  .set(QStringLiteral("Branch"), kBranch)
                  .set(QStringLiteral("ModCode"), QStringLiteral(""))
                  .set(QStringLiteral("UserCode"), QStringLiteral(""))
                  .set(QStringLiteral("ParamNo"), 107)
                  .set(QStringLiteral("ParamName"), QStringLiteral("Value-added-service stock code"))
                  .set(QStringLiteral("ParamValue"), QStringLiteral("BLUVOUCH")));
    struct Commission {
        const char* provider;
        const char* category;
        const char* type;
        double value;
    };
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
