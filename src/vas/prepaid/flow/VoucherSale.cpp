/*
 * Sells prepaid vouchers: the switch's voucher list is parsed into manufacturers and products,
 * narrowed by category and provider, and a chosen product becomes a sale row with its commission
 * and VAT. FormShow has to succeed first, since it finds the stock code AddProduct reads the item
 * with and the session id Call_Requests reuses. The constructor gives the sale flow hooks that
 * read the rows when called, and one that hands a working line to Call_Requests. That method buys
 * one voucher over its own connection and passes the flow the update that stores serial, PIN and
 * references. Item and header data travel through the shared CurrentDocument, and currency details
 * through buffers in Glob.
 */
#include "vas/prepaid/flow/VoucherSale.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/Lookups.h"
#include "core/SysDebugLogs.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/XmlLimits.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/SysTempFiles.h"
#include "stock/NumberText.h"

#include <QDir>
#include <QDomDocument>
#include <algorithm>
#include <cmath>

namespace till {

namespace {

// A NULL value and a column the record does not have both come back as an empty string, so callers
// cannot tell the two apart.
QString rowText(const QSqlRecord& r, const char* column)
{
    const QVariant v = r.value(QLatin1String(column));
    return v.isNull() ? QString() : v.toString();
}

double round2(double v) { return sfg_RoundValue(2, v); }
QString money(double v) { return ssp_GroupedNumber(v, 2); }

const QString kListUnreadable = QStringLiteral("The voucher list could not be read: %1");

} // namespace

// ---- the voucher list ----

bool TVoucherList::read(const QString& reply, QString& reason)
{
    // Cleared before any check, so a reply that fails to parse leaves an empty list and not the
    // previous one.
    Manufacturers.clear();
    QDomDocument doc;
    QString error;
    int line = 0, column = 0;
    // The shape check works on the raw text and comes before setContent, so a reply it rejects is
    // never built into a document tree.
    if (const QString fault = sfg_XmlShapeFault(reply, QStringLiteral("The switch"), 16 * 1024 * 1024);
        !fault.isEmpty()) {
        reason = fault;
        return false;
    }
    if (!doc.setContent(reply, &error, &line, &column)) {
        reason = QStringLiteral("%1 (line %2, column %3)").arg(error).arg(line).arg(column);
        return false;
    }
    // elementsByTagName finds the elements at any depth and in document order. Well-formed XML
    // without a Manufacturer element is therefore no error: the result is true with an empty list.
    const QDomNodeList makers = doc.elementsByTagName(QStringLiteral("Manufacturer"));
    for (int m = 0; m < makers.size(); ++m) {
        const QDomElement maker = makers.at(m).toElement();
        Manufacturer entry;
        entry.Name = maker.attribute(QStringLiteral("name"));
        const QDomNodeList products = maker.elementsByTagName(QStringLiteral("Product"));
        for (int p = 0; p < products.size(); ++p) {
            const QDomElement e = products.at(p).toElement();
            TVoucherProduct product;
            product.Provider = entry.Name;
            product.Name = e.attribute(QStringLiteral("name"));
            bool ok = false;
            const double value = e.attribute(QStringLiteral("value")).trimmed().toDouble(&ok);
            product.Amount = ok && std::isfinite(value) ? value : 0;
            product.AmountRead = ok && std::isfinite(value);
            product.CategoryId = e.attribute(QStringLiteral("categoryId"));
            product.CategoryDesc = e.attribute(QStringLiteral("categoryDesc"));
            product.Code = e.text().trimmed();
            entry.Products << product;
        }
        Manufacturers << entry;
    }
    return true;
}

// ---- the sale row and its commission ----

QStringList TVoucherSaleRow::cells() const
{
    return {Description,     money(Amount), StockCode,      LinkCode,         ProductCode,       Provider,
            CategoryId,      CategoryDesc,  DiscType,       money(DiscValue), money(Commission), money(CostExcl),
            money(CostIncl), VATCode,       money(VATRate), money(VAT)};
}

QStringList svs_ProductCaptions()
{
    return {QStringLiteral("Provider"), QStringLiteral("Description"),  QStringLiteral("Amount"),
            QStringLiteral("Category"), QStringLiteral("Category #Id"), QStringLiteral("Product #Id")};
}

QStringList svs_SaleCaptions()
{
    return {QStringLiteral("Description"),     QStringLiteral("Amount"),       QStringLiteral("Stock Code"),
            QStringLiteral("Link Code"),       QStringLiteral("Product #ID"),  QStringLiteral("Manufacture"),
            QStringLiteral("Category"),        QStringLiteral("Category #ID"), QStringLiteral("Discount Type"),
            QStringLiteral("Discount Value"),  QStringLiteral("Commission"),   QStringLiteral("Cost Exclusive"),
            QStringLiteral("Cost Inclucsive"), QStringLiteral("VAT Code"),     QStringLiteral("VAT Rate"),
            QStringLiteral("VAT Amount")};
}

// Works from a VAT-inclusive amount; the commission is the selling price without VAT less the cost
// without VAT. With a = 115, r = 15, two cost decimals and type "P" at 10, Discount is 11.50,
// CostIncl 103.50, CostExcl 90.00 and VAT 15.00, so Commission is 115 - 15 - 90 = 10.00.
TVoucherCommission svs_Commission(double a, double r, int costDecimals, const QString& discType, double discValue)
{
    TVoucherCommission c;
    c.DiscType = discType;
    c.DiscValue = discValue;
    // "P" takes discValue as a percentage of the amount and "V" as a sum of money, so "V" with
    // 11.50 gives the same result on 115 as "P" with 10. Another type, or a zero value, leaves
    // Discount at 0: the cost then equals the amount, and 115 at 15% yields a commission of 0.
    if (discType == QLatin1String("P") && discValue != 0)
        c.Discount = sfg_RoundValue(5, a * discValue / 100);
    else if (discType == QLatin1String("V") && discValue != 0)
        c.Discount = discValue;
    // The discount keeps five decimals until here, so the cost is rounded to the item's own
    // precision and not to cents first. CostExcl is derived from the already rounded CostIncl;
    // swapping the two steps could change the last digit.
    c.CostIncl = sfg_RoundValue(costDecimals, a - c.Discount);
    c.CostExcl = sfg_RoundValue(costDecimals, c.CostIncl / (1 + r / 100));
    c.VAT = round2(a * r / (r + 100));
    c.Commission = round2(a - c.VAT - c.CostExcl);
    return c;
}

bool svs_ReadCommission(const QString& provider, const QString& category, QString& discType, double& discValue,
                        QString& error)
{
    const SysGlobals& g = Glob();
    // When several rows match, the lowest RecID wins, so duplicates give the same answer on each
    // read.
    TillQuery q(QStringLiteral("SELECT DiscType, DiscValue FROM POSAirTimeMaster WHERE CO = ? AND Branch = ? "
                               "AND Manufacturer = ? AND CatCode = ? ORDER BY RecID LIMIT 1"),
                {g.SessionCO, g.SessionBranch, provider, category});
    // Reset before the query opens, so neither a failed read nor a missing row leaves the caller's
    // old values behind. A missing row still returns true and means no discount.
    discType.clear();
    discValue = 0;
    if (!q.open()) {
        error = q.error();
        return false;
    }
    if (q.next()) {
        discType = q.str(QStringLiteral("DiscType")).trimmed();
        discValue = q.toDbl(QStringLiteral("DiscValue"));
    }
    return true;
}

// ---- the screen ----

TVoucherSales::TVoucherSales(TSysAeonVoucher& client, std::function<QString()> tender) : m_client(client)
{
    TVasSaleHooks hooks;
    // Sums again on request, so the flow gets the total of the rows as they stand then, including
    // after RemoveSaleRow, which does not sum by itself.
    hooks.SaleTotal = [this] {
        SumLineTotals();
        return sHTotal;
    };
    // Builds the lines afresh from SaleRows at each call. Provider travels as Manufacturer; the
    // category and discount fields stay behind, as their effect is already in the costs and
    // commission.
    hooks.Lines = [this] {
        QList<TVasSaleLine> lines;
        for (const TVoucherSaleRow& row : std::as_const(SaleRows)) {
            TVasSaleLine l;
            l.StockCode = row.StockCode;
            l.Description = row.Description;
            l.Amount = row.Amount;
            l.VAT = row.VAT;
            l.VATCode = row.VATCode;
            l.VATRate = row.VATRate;
            l.CostExcl = row.CostExcl;
            l.CostIncl = row.CostIncl;
            l.Commission = row.Commission;
            l.ProductCode = row.ProductCode;
            l.Manufacturer = row.Provider;
            lines << l;
        }
        return lines;
    };
    hooks.FillHeader = [] {
        TDocHeaderGroup& h = CurrentDocument().Header;
        h.UField1 = QStringLiteral("BluLabel Vouchers");
        h.UField4 = QStringLiteral("Pinned");
    };
    hooks.Call_Requests = [this](TVasSaleFlow& flow, const QSqlRecord& line) { return Call_Requests(flow, line); };
    hooks.RunTender = std::move(tender);
    // Goes through the member function and not straight to Report, so a reporter assigned after
    // construction is still used and the message is logged too.
    hooks.Report = [this](const QString& code, const QString& message, const QString& routine) {
        report(code, message, routine);
    };
    // Built last because the hooks are handed over here; one assigned to the local struct
    // afterwards might not reach the flow.
    m_flow = std::make_unique<TVasSaleFlow>(TVasSalePolicy::versionA(), hooks);
}

TVoucherSales::~TVoucherSales() = default;

void TVoucherSales::report(const QString& code, const QString& message, const QString& routine)
{
    log(code + QStringLiteral(" ") + message);
    if (Report)
        Report(code, message, routine);
    else
        sfg_ShowSystemError(code, message, kVoucherSalesUnit, routine);
}

// LogFile is empty until FormShow names it, so on a first opening the missing cash account and
// missing stock code messages reach the reporter but not a file. Text passes through MaskSecrets
// before it is written, as messages may carry status text from the switch.
void TVoucherSales::log(const QString& text)
{
    if (LogFile.isEmpty())
        return;
    QDir().mkpath(Glob().LogsPath);
    sfg_WriteLogLine(LogFile, QStringLiteral("A"), m_client.MaskSecrets(text));
}

// Shows the total converted by the rate: 100 at a rate of 4 reads "25.00". A zero rate shows the
// total unconverted instead of dividing by it.
void TVoucherSales::updateTotalLabel()
{
    TotalLabel = QString::number(sCCYRate != 0 ? sHTotal / sCCYRate : sHTotal, 'f', 2);
}

// Runs from local settings to the switch, so a till that is not set up fails before a connection
// is made. Each failure reports its own code, sets Closing and returns false; once connected, the
// failing steps also disconnect.
bool TVoucherSales::FormShow()
{
    SysGlobals& g = Glob();
    sHTotal = sHSubTotal = sHTotalVAT = 0;
    Closing = false;
    // Any value other than exactly "Y", an empty one included, turns the key pictures on.
    KeyPictures = sfg_GetTillParam(QStringLiteral("USER"), 62) != QLatin1String("Y");

    sCCYCode = sfg_GetTillParam(QStringLiteral("CO"), 32).trimmed();
    if (sCCYCode.isEmpty())
        sCCYCode = sfg_CurrencySymbol();
    // Name and symbol start as the code itself, so a failed lookup or a blank symbol still leaves
    // something to show.
    sCCYName = sCCYCode;
    sCCYSymbol = sCCYCode;
    QString name;
    // The lookup leaves its results in the shared buffers of Glob. They are copied out before the
    // rate lookup, which uses the same buffers.
    if (sld_GetCCYName(sCCYCode, name)) {
        sCCYName = g.DocBufStr[0];
        if (!g.DocBufStr[1].trimmed().isEmpty())
            sCCYSymbol = g.DocBufStr[1];
        sCCYNumCode = g.DocBufInt[0];
    }
    double rate = 0;
    if (sld_GetCCYRate(sCCYCode, rate))
        sCCYRateDate = g.DocBufStr[2];
    // A failed lookup leaves the rate at 0, and a rate that is practically zero counts as missing;
    // both become 1, which keeps the total unchanged in updateTotalLabel.
    sCCYRate = std::fabs(rate) <= 1e-12 ? 1 : rate;
    CurrencyLabel = QLatin1Char(' ') + sCCYCode + QLatin1Char(' ');
    updateTotalLabel();

    // Call_Requests sends this account as the account number of each voucher request, so selling
    // cannot start without it.
    if (g.DefaultCashAccount.trimmed().isEmpty()) {
        report(QStringLiteral("071-001"), kNoCashAccount, QStringLiteral("FormShow"));
        Closing = true;
        return false;
    }
    sStockCode = sfg_GetTillParam(QStringLiteral("BRANCH"), 107).trimmed();
    if (sStockCode.isEmpty()) {
        report(QStringLiteral("071-002"), kNoVoucherStockCode, QStringLiteral("FormShow"));
        Closing = true;
        return false;
    }
    m_flow->StockCode = sStockCode;

    sdl_ClearLines();
    const QDateTime now = Clock::now();
    // The name ends in the date and the seconds since midnight, not a clock time: an opening at
    // 10:15:30 gives 36930. The seconds are not padded, and two openings within the same second
    // share one file.
    LogFile = g.LogsPath + QStringLiteral("VoucherTopup-") + now.date().toString(QStringLiteral("yyyyMMdd")) +
              QString::number(now.time().msecsSinceStartOfDay() / 1000) + QStringLiteral(".log");
    log(QStringLiteral("[VoucherTopup] : BEGIN LOG"));

    m_client.LoadSettings();
    if (!m_client.Connect()) {
        report(QStringLiteral("071-003"), m_client.StatusText, QStringLiteral("FormShow"));
        Closing = true;
        return false;
    }
    if (!m_client.AuthenticationRequest()) {
        // StatusText is copied first because Disconnect sets it as well, and the reported reason
        // must be that of the failed step.
        const QString status = m_client.StatusText;
        m_client.Disconnect();
        report(QStringLiteral("071-004"), status, QStringLiteral("FormShow"));
        Closing = true;
        return false;
    }
    // Kept after this connection closes; Call_Requests puts it back on the client for each
    // voucher.
    sSessionID = m_client.SessionId;
    m_client.Reference = kVasListReference;
    if (!savc_VoucherList(m_client)) {
        const QString status = m_client.StatusText;
        m_client.Disconnect();
        report(QStringLiteral("071-005"), status, QStringLiteral("FormShow"));
        Closing = true;
        return false;
    }
    // Copied before Disconnect, so the list does not depend on what the client does with LastReply
    // while closing.
    const QString reply = m_client.LastReply;
    // A failed disconnect closes the screen even though the list has already arrived.
    if (!m_client.Disconnect()) {
        report(QStringLiteral("071-006"), m_client.StatusText, QStringLiteral("FormShow"));
        Closing = true;
        return false;
    }
    FocusOn = Focus::Products;
    // An unreadable list does not stop the opening: LoadList logs the reason, the grids stay empty
    // and FormShow still returns true.
    LoadList(reply);
    return true;
}

void TVoucherSales::LoadList(const QString& replyText)
{
    QString reason;
    if (!m_list.read(replyText, reason))
        log(kListUnreadable.arg(reason));
    // Reset before the fills, which use these as indexes into Categories and Providers; an index
    // kept from the old list could point past the end of the new one or at another entry.
    SelectedCategory = SelectedProvider = -1;
    FillProducts();
    FillCategories();
    FillProviders();
}

void TVoucherSales::FillCategories()
{
    QList<QStringList> rows;
    for (const TVoucherList::Manufacturer& m : std::as_const(m_list.Manufacturers))
        for (const TVoucherProduct& p : m.Products) {
            // Description and id count together, so one description under two ids gives two rows.
            const QStringList pair{p.CategoryDesc, p.CategoryId};
            if (!rows.contains(pair))
                rows << pair;
        }
    // Sorting ignores case, and being stable it keeps equal descriptions in the order of the
    // switch's list.
    std::stable_sort(rows.begin(), rows.end(), [](const QStringList& a, const QStringList& b) {
        return a.at(0).compare(b.at(0), Qt::CaseInsensitive) < 0;
    });
    Categories = rows;
    if (SelectedCategory >= Categories.size())
        SelectedCategory = -1;
}

void TVoucherSales::FillProviders()
{
    const QString category = SelectedCategory >= 0 ? Categories.at(SelectedCategory).at(1) : QString();
    QStringList names;
    for (const TVoucherList::Manufacturer& m : std::as_const(m_list.Manufacturers)) {
        // A manufacturer without a name gets no provider row, though its products still show while
        // no provider is chosen. A repeated name is listed once.
        if (m.Name.trimmed().isEmpty() || names.contains(m.Name))
            continue;
        const bool offers =
            SelectedCategory < 0 || std::any_of(m.Products.begin(), m.Products.end(),
                                                [&](const TVoucherProduct& p) { return p.CategoryId == category; });
        if (offers)
            names << m.Name;
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    Providers = names;
    // The rebuilt list may hold a different name at the old index, so the choice is dropped and
    // has to be made again.
    SelectedProvider = -1;
}

void TVoucherSales::FillProducts()
{
    const QString category = SelectedCategory >= 0 ? Categories.at(SelectedCategory).at(1) : QString();
    const QString provider = SelectedProvider >= 0 ? Providers.at(SelectedProvider) : QString();
    QList<TVoucherProduct> rows;
    for (const TVoucherList::Manufacturer& m : std::as_const(m_list.Manufacturers)) {
        // Names are compared without regard to case, so entries that differ only in case are shown
        // together. The category test below goes by id, not description.
        if (SelectedProvider >= 0 && m.Name.compare(provider, Qt::CaseInsensitive) != 0)
            continue;
        for (const TVoucherProduct& p : m.Products)
            if (SelectedCategory < 0 || p.CategoryId == category)
                rows << p;
    }
    Products = rows;
    // Stays 0 for an empty list too; AddProduct checks the range before using it.
    SelectedProduct = 0;
}

void TVoucherSales::ChooseCategory(int row)
{
    if (row < 0 || row >= Categories.size())
        return;
    SelectedCategory = row;
    // Providers come first because this drops the provider choice; FillProducts would otherwise
    // filter by an index belonging to the previous provider list.
    FillProviders();
    FillProducts();
}

void TVoucherSales::ChooseProvider(int row)
{
    if (row < 0 || row >= Providers.size())
        return;
    SelectedProvider = row;
    FillProducts();
}

void TVoucherSales::ProductTop() { SelectedProduct = 0; }
void TVoucherSales::ProductPrevious() { SelectedProduct = std::max(0, SelectedProduct - 1); }
void TVoucherSales::ProductNext() { SelectedProduct = std::min(int(Products.size()) - 1, SelectedProduct + 1); }
void TVoucherSales::ProductBottom() { SelectedProduct = std::max(0, int(Products.size()) - 1); }

bool TVoucherSales::AddProduct(int row)
{
    if (row < 0 || row >= Products.size())
        return false;
    const TVoucherProduct& p = Products.at(row);
    // A voucher without a provider, or without a price the till could read, cannot be sold.
    if (p.Provider.trimmed().isEmpty() || !p.AmountRead || p.Amount <= 0)
        return false;
    // Has to run before the item is read: it loads the stock item into the shared document line
    // that supplies the VAT rate, codes and cost decimals below. All vouchers sell under this one
    // stock code and differ by product code.
    if (!m_flow->GetStockData(sStockCode))
        return false;
    const TDocLineGroup& item = CurrentDocument().Line;
    const double a = p.Amount;
    const double r = item.VATRate;
    QString discType, error;
    double discValue = 0;
    // The discount is looked up by the category's description, not its id. A failed read refuses
    // the row, so a voucher is not added with an unknown commission; a missing row merely means no
    // discount.
    if (!svs_ReadCommission(p.Provider, p.CategoryDesc, discType, discValue, error)) {
        report(QStringLiteral("071-025"), kCommissionReadError + error, QStringLiteral("GetDiscount"));
        return false;
    }
    const TVoucherCommission c = svs_Commission(a, r, item.CostDecimal, discType, discValue);
    TVoucherSaleRow s;
    s.Description = p.Name;
    s.Amount = a;
    s.StockCode = item.StockCode;
    s.LinkCode = item.LinkCode;
    s.ProductCode = p.Code;
    s.Provider = p.Provider;
    s.CategoryId = p.CategoryId;
    s.CategoryDesc = p.CategoryDesc;
    s.DiscType = discType;
    s.DiscValue = discValue;
    s.Commission = c.Commission;
    s.CostExcl = c.CostExcl;
    s.CostIncl = c.CostIncl;
    s.VATCode = item.VATCode;
    s.VATRate = r;
    s.VAT = c.VAT;
    // Choosing the same product twice adds a second row instead of a quantity, in line with one
    // voucher request per line.
    SaleRows << s;
    SelectedSaleRow = int(SaleRows.size()) - 1;
    SumLineTotals();
    return true;
}

bool TVoucherSales::RemoveSaleRow(int row)
{
    if (row < 0 || row >= SaleRows.size() || SaleRows.at(row).Description.trimmed().isEmpty())
        return false;
    SaleRows.removeAt(row);
    // The inner max keeps the upper bound at 0 when the last row goes, since std::clamp needs a
    // low bound no greater than the high one. With three rows and the last one selected, removing
    // a row moves the selection from 2 to 1.
    SelectedSaleRow = std::clamp(SelectedSaleRow, 0, std::max(0, int(SaleRows.size()) - 1));
    return true;
}

void TVoucherSales::SumLineTotals()
{
    sdl_AddLine(QStringLiteral("SumLineTotals: Starting to calculate line totals."));
    double sub = 0, vat = 0, total = 0;
    for (const TVoucherSaleRow& row : std::as_const(SaleRows)) {
        const double a = row.Amount;
        const double r = row.VATRate;
        double lineVat = 0, lineSub = a;
        // Only code "S" splits VAT out of the amount; for other codes the whole amount counts as
        // subtotal, whatever the rate. A row of 115 at 15% gives 15.00 VAT and 100.00 subtotal.
        if (row.VATCode == QLatin1String("S")) {
            lineVat = round2(r / (r + 100) * a);
            lineSub = round2(a - lineVat);
        }
        sub += lineSub;
        vat += lineVat;
        total += a;
    }
    // Rows are rounded before adding, so the totals are sums of whole cents; this second rounding
    // removes the binary residue of the additions.
    sHSubTotal = round2(sub);
    sHTotalVAT = round2(vat);
    sHTotal = round2(total);
    updateTotalLabel();
    sdl_AddLine(QStringLiteral("SumLineTotals: Calculated totals - \rSub Total: %1\rTotal VAT: %2\rTotal: %3")
                    .arg(QString::number(sHSubTotal, 'f', 2), QString::number(sHTotalVAT, 'f', 2),
                         QString::number(sHTotal, 'f', 2)));
}

bool TVoucherSales::Confirm()
{
    // On refusal the rows, the temporary tables and the screen are left as they are here, so the
    // temporary tables are cleared only after a confirmed sale.
    if (!m_flow->Confirm())
        return false;
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    Closing = true;
    return true;
}

void TVoucherSales::Close()
{
    m_flow->ScreenClosing();
    Closing = true;
}

// Buys the voucher of one working line and returns what the flow answers for the outcome. Once
// connected, each way out disconnects, so the next line can connect afresh.
bool TVoucherSales::Call_Requests(TVasSaleFlow& flow, const QSqlRecord& line)
{
    const SysGlobals& g = Glob();
    const QString recId = rowText(line, "RecID");
    const QString description = rowText(line, "Description1");
    const QString productCode = rowText(line, "TileSize");
    const double amount = line.value(QStringLiteral("LineTotalIncl")).toDouble();
    QString businessDate = CurrentDocument().Header.TranDate;
    // The date goes out with dashes: 2024/05/31 becomes 2024-05-31.
    businessDate.replace(QLatin1Char('/'), QLatin1Char('-'));
    // One reference ties the attempt together: it goes to the client, to the flow's Sell and into
    // Text3 of the line.
    const QString reference = svas_SaleReference(flow.TempDocNo.toLongLong());

    if (!m_client.Connect())
        return flow.LineRefused(line, TVasStep::Connect, m_client.StatusText);
    if (!m_client.AuthenticationRequest()) {
        const QString status = m_client.StatusText;
        m_client.Disconnect();
        return flow.LineRefused(line, TVasStep::Authenticate, status);
    }
    // The session id from FormShow replaces the one this authentication set; if FormShow kept
    // none, the new one stands.
    if (!sSessionID.isEmpty())
        m_client.SessionId = sSessionID;

    m_client.Reference = reference;
    m_state.StockId = productCode;
    // The state object is reused from line to line, so the record is emptied first and no field of
    // the previous voucher carries over.
    m_state.Recon = TVasRecon();
    m_state.Recon.terminalId = g.SessionTillNo;
    // Joins the document's date to the current time, so the stamp follows the business day even
    // when the calendar date differs.
    m_state.Recon.transDateTime =
        businessDate + QLatin1Char(' ') + Clock::now().time().toString(QStringLiteral("HH:mm:ss"));
    m_state.Recon.businessDate = businessDate;
    m_state.Recon.authoriser = g.SessionUserCode;
    m_state.Recon.productName = description;
    m_state.Recon.amount = amount;
    m_state.Recon.accountNumber = g.DefaultCashAccount;

    TVasLedgerEntry entry;
    // The request is sent through the flow's Sell rather than directly, which ties it to the line
    // and fills entry. That entry is then needed to settle the line as unanswered, refused or
    // sold.
    const TVoucherOutcome outcome =
        savc_VoucherRequest(m_client, m_state, [&](const TVasRequest& request, TVasExchange& step) {
            return flow.Sell(m_client, line, QStringLiteral("GetVoucher"), reference, amount, request, step, &entry);
        });
    const QString status = m_client.StatusText;
    // No answer is kept apart from a refusal because the switch may have sold the voucher without
    // the till learning of it. NotSent passes no ledger entry, as no request went out.
    switch (outcome) {
    case TVoucherOutcome::NotSent:
        m_client.Disconnect();
        return flow.LineRefused(line, TVasStep::Request, status);
    case TVoucherOutcome::NoAnswer:
        m_client.Disconnect();
        return flow.LineUnanswered(line, TVasStep::Request, status, entry);
    case TVoucherOutcome::Refused:
        m_client.Disconnect();
        return flow.LineRefused(line, TVasStep::Request, status, &entry);
    case TVoucherOutcome::Sold:
        break;
    }
    const TVoucherReply& sold = m_state.Current;
    // The session the switch hands out is a credential and is never kept: Text1 keeps the
    // voucher's serial and BaseRef the switch's reference, what the slip prints, for its re-print.
    SqlStatement update(QStringLiteral("UPDATE TempDetails SET Text1 = ?, Text2 = ?, Text3 = ?, Text4 = ?, "
                                       "AuthoriseCode = ?, BaseRef = ? WHERE RecID = ?"),
                        {sold.Serial.left(40)});
    // Values bind by position, so this order must match the placeholders: serial, PIN, the till's
    // reference, TransRef, Ref, the switch's reference, RecID. The PIN goes through bindSecret,
    // unlike the rest.
    update.bindSecret(sold.Pin);
    update.bind(reference).bind(QString::number(sold.TransRef)).bind(QString::number(sold.Ref));
    update.bind(sold.Reference.left(20)).bind(recId.toLongLong());
    // Leaves the PIN out: this text holds just the numbers that identify the sale.
    const QString references =
        QStringLiteral("TransRef %1, Ref %2, Serial %3").arg(sold.TransRef).arg(sold.Ref).arg(sold.Serial);
    // The result says whether the sale was stored, and it is taken before disconnecting; a failed
    // disconnect at this point does not turn a stored voucher into a failure.
    const bool stored = flow.LineSold(entry, update, references);
    m_client.Disconnect();
    return stored;
}

} // namespace till
