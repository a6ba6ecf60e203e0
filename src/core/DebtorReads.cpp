#include "core/DebtorReads.h"

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"

#include <optional>

namespace till {

namespace {
const QString kUnit = QStringLiteral("SysTillUtils");

QString readError(const QString& routine, const QString& object, const QString& reason)
{
    return QStringLiteral("[%1.%2] SQL Error reading object \"%3\". Reason: %4").arg(kUnit, routine, object, reason);
}

std::optional<QSqlRecord>& heldDebtor()
{
    static std::optional<QSqlRecord> row;
    return row;
}

QSqlRecord& heldStockItem()
{
    static QSqlRecord row;
    return row;
}

QList<QSqlRecord>& contractDetails()
{
    static QList<QSqlRecord> rows;
    return rows;
}

QList<QSqlRecord>& contractSuppliers()
{
    static QList<QSqlRecord> rows;
    return rows;
}

QString text(const QSqlRecord& r, const char* column)
{
    const QVariant v = r.value(QLatin1String(column));
    return v.isNull() ? QString() : v.toString();
}

double number(const QSqlRecord& r, const char* column)
{
    const QVariant v = r.value(QLatin1String(column));
    return v.isNull() ? 0.0 : v.toDouble();
}

// A temporary limit counts until the end of its date.
double withTemporaryLimit(double limit, const QSqlRecord& r)
{
    const double temp = number(r, "TempCRLimit");
    if (temp != 0 && text(r, "TempCRLimitDate") >= sfg_DateString())
        limit += temp;
    return limit;
}

QList<QSqlRecord> allRows(TillQuery& q)
{
    QList<QSqlRecord> rows;
    while (q.next())
        rows << q.record();
    return rows;
}
} // namespace

bool su_ReadDebMst(const QString& account, bool& found)
{
    heldDebtor().reset();
    found = false;
    TillQuery q(QStringLiteral("SELECT * FROM DEBMaster WHERE CO = ? AND Branch = ? AND Account = ?"),
                {Glob().SessionCO, Glob().DebtorBranch, account});
    if (!q.open()) {
        Glob().LastErrorText = readError(QStringLiteral("su_ReadDebMst"), QStringLiteral("DEBMaster"), q.error());
        return false;
    }
    if (q.next()) {
        heldDebtor() = q.record();
        found = true;
    }
    return true;
}

void su_ReadDebMstFields(TCustomerDocument& doc)
{
    if (!heldDebtor())
        return;
    const QSqlRecord r = *heldDebtor();
    heldDebtor().reset();

    doc.Name = text(r, "Name");
    doc.TradeName = text(r, "TradeName");
    doc.LegalName = text(r, "LegalName");
    doc.Account = text(r, "Account");
    doc.MainAccount = text(r, "MainAccount");
    doc.Telephone = text(r, "Telephone");
    doc.Telephone2 = text(r, "Telephone2");
    doc.CellPhone = text(r, "CellPhone");
    doc.Fax = text(r, "Fax");
    doc.Contact = text(r, "Contact");
    doc.VATNumber = text(r, "VATNumber");
    doc.BPNumber = text(r, "BPNumber");
    doc.VATIndicator = text(r, "VATIndicator");
    doc.Salesrep = text(r, "Salesrep");
    doc.PriceCat = text(r, "PriceCat");
    doc.AccountType = text(r, "AccountType");
    doc.AccountType2 = doc.AccountType;
    doc.IDNo = text(r, "IDNo");
    doc.AllowPromo = text(r, "AllowPromo");
    doc.CostPlus = number(r, "CostPlus");
    doc.CostPlusF = number(r, "CostPlusF");
    doc.CostPlusCode = text(r, "CostPlusCode");
    doc.PostAddress1 = text(r, "PostAddress1");
    doc.PostAddress2 = text(r, "PostAddress2");
    doc.PostAddress3 = text(r, "PostAddress3");
    doc.PostAddress4 = text(r, "PostAddress4");
    doc.PostCode = text(r, "PostCode");
    doc.BusAddress1 = text(r, "BusAddress1");
    doc.BusAddress2 = text(r, "BusAddress2");
    doc.BusAddress3 = text(r, "BusAddress3");
    doc.BusAddress4 = text(r, "BusAddress4");
    doc.BusPostCode = text(r, "BusPostCode");
    doc.LicenseNo = text(r, "LicenseNo");
    doc.LicenseExpDate = text(r, "LicenseExpDate");
    doc.SellPlusPromo = text(r, "SellPlusPromo");
    doc.SellMinusPromo = text(r, "SellMinusPromo");
    doc.InHouse = text(r, "InHouse");
    doc.GroupCode = text(r, "GroupCode");
    doc.Status = text(r, "Status");
    doc.SaleType = text(r, "SaleType");
    doc.Consolidate = text(r, "Consolidate");
    doc.DeptPrice = text(r, "DeptPrice");
    doc.ItemPrice = text(r, "ItemPrice");
    doc.InterComp = text(r, "InterComp");
    doc.DebDeal = text(r, "DebDeal");
    doc.BlockReturns = text(r, "BlockReturns");
    doc.BankName = text(r, "BankName");
    doc.BankAccName = text(r, "BankAccName");
    doc.BankAccNo = text(r, "BankAccNo");
    doc.BankCheqLimit = number(r, "BankCheqLimit");
    doc.LimitChk = text(r, "LimitChk");
    doc.CreditLimit = number(r, "CreditLimit");
    doc.PreAuthInd = text(r, "PreAuthInd");
    doc.BEESInd = text(r, "BEESInd");
    doc.BEESAccountID = text(r, "BEESAccountID");
    doc.Notepad = text(r, "Notepad");

    if (doc.Telephone.trimmed().isEmpty() && !doc.CellPhone.trimmed().isEmpty())
        doc.Telephone = doc.CellPhone;
    doc.SellPlus = doc.SellPlusPromo == QLatin1String("Y") ? number(r, "SellPlus") : 0.0;
    doc.SellMinus = doc.SellMinusPromo == QLatin1String("Y") ? number(r, "SellMinus") : 0.0;
    doc.CreditLimit = withTemporaryLimit(doc.CreditLimit, r);

    const SysGlobals& g = Glob();
    doc.WH = g.UserProfile.DefWH.trimmed().isEmpty() ? sfg_GetTillParam(QStringLiteral("BRANCH"), 1) : g.UserProfile.DefWH;
    if (doc.Salesrep.trimmed().isEmpty())
        doc.Salesrep = g.SessionSalesRepCode;
    doc.AP = g.SessionPeriod;
    // The user may be barred from customer price codes: then everyone gets the branch's.
    if (doc.PriceCat.trimmed().isEmpty() || sfg_GetTillParam(QStringLiteral("USER"), 27) == QLatin1String("Y"))
        doc.PriceCat = sfg_GetTillParam(QStringLiteral("BRANCH"), 6);
}

bool su_ReadDebBal(TCustomerDocument& doc, const QString& account, int period)
{
    doc.Balance = 0;
    doc.DCurr = doc.D030 = doc.D060 = doc.D090 = doc.D120 = doc.D150 = doc.D180 = doc.DOver = 0;
    TillQuery q(QStringLiteral("SELECT DCurr, D030, D060, D090, D120, D150, D180, DOver FROM DEBBalance "
                               "WHERE CO = ? AND Branch = ? AND Account = ? AND AP = ?"),
                {Glob().SessionCO, Glob().DebtorBranch, account, period == 0 ? Glob().SessionPeriod : period});
    if (!q.open()) {
        Glob().LastErrorText = readError(QStringLiteral("su_ReadDebBal"), QStringLiteral("DEBBalance"), q.error());
        return false;
    }
    if (q.next()) {
        doc.DCurr = q.toDbl(QStringLiteral("DCurr"));
        doc.D030 = q.toDbl(QStringLiteral("D030"));
        doc.D060 = q.toDbl(QStringLiteral("D060"));
        doc.D090 = q.toDbl(QStringLiteral("D090"));
        doc.D120 = q.toDbl(QStringLiteral("D120"));
        doc.D150 = q.toDbl(QStringLiteral("D150"));
        doc.D180 = q.toDbl(QStringLiteral("D180"));
        doc.DOver = q.toDbl(QStringLiteral("DOver"));
        doc.Balance = doc.DCurr + doc.D030 + doc.D060 + doc.D090 + doc.D120 + doc.D150 + doc.D180 + doc.DOver;
    }
    return true;
}

bool su_Refresh_OpenToBuy(TCustomerDocument& doc)
{
    const QString account = doc.MainAccount.trimmed().isEmpty() ? doc.Account : doc.MainAccount;
    if (!su_ReadDebBal(doc, account, 0)) {
        Glob().LastErrorText = QStringLiteral("[%1.su_Refresh_OpenToBuy] Failed to refresh open to buy. Reason: %2")
                                   .arg(kUnit, Glob().LastErrorText);
        return false;
    }
    TillQuery q(QStringLiteral("SELECT * FROM DEBMaster WHERE CO = ? AND Branch = ? AND Account = ?"),
                {Glob().SessionCO, Glob().DebtorBranch, doc.Account});
    if (!q.open()) {
        Glob().LastErrorText = readError(QStringLiteral("su_Refresh_OpenToBuy"), QStringLiteral("DEBMaster"), q.error());
        return false;
    }
    if (!q.next())
        return true;
    const QSqlRecord r = q.record();
    doc.LimitChk = text(r, "LimitChk");
    doc.CreditLimit = withTemporaryLimit(number(r, "CreditLimit"), r);
    doc.OpenToBuy = doc.CreditLimit - doc.Balance;
    return true;
}

bool su_GetChequeLimit(const QString& account, double& limit)
{
    limit = 0;
    TillQuery q(QStringLiteral("SELECT BankCheqLimit FROM DEBMaster WHERE CO = ? AND Branch = ? AND Account = ?"),
                {Glob().SessionCO, Glob().DebtorBranch, account});
    if (!q.open()) {
        Glob().LastErrorText = readError(QStringLiteral("su_GetChequeLimit"), QStringLiteral("DEBMaster"), q.error());
        return false;
    }
    if (q.next())
        limit = q.toDbl(QStringLiteral("BankCheqLimit"));
    return true;
}

bool su_GetPayDueDate(const QString& account, const QString& fromDate, QString& dueDate)
{
    dueDate = fromDate;
    sfg_ClearDocBuffers();
    TillQuery q(QStringLiteral("SELECT TermFromValue, TermFromType, TermFrom, MonthEnd FROM DEBMaster "
                               "WHERE CO = ? AND Branch = ? AND Account = ?"),
                {Glob().SessionCO, Glob().DebtorBranch, account});
    if (!q.open()) {
        Glob().LastErrorText = readError(QStringLiteral("su_GetPayDueDate"), QStringLiteral("DEBMaster"), q.error());
        return false;
    }
    if (!q.next())
        return true;
    QDate base = QDate::fromString(fromDate.trimmed(), kTillDateFormat);
    if (!base.isValid())
        return true;
    if (q.str(QStringLiteral("TermFromType")) == QLatin1String("S"))
        base = QDate(base.year(), base.month(), base.daysInMonth());
    dueDate = sfg_DateText(base.addDays(q.toInt(QStringLiteral("TermFromValue"))));
    return true;
}

TSellingPrice& SellingPrice()
{
    static TSellingPrice price;
    return price;
}

bool su_GetSellingPrice(const QString& stockCode, const QString& linkCode, const QString& priceCode, const QString& branch)
{
    TSellingPrice& p = SellingPrice();
    p.Excl = p.Incl = p.MUP = p.GP = p.DiscP = p.DiscV = p.MaxDiscP = p.MaxDiscV = 0;
    TillQuery q(QStringLiteral("SELECT * FROM STKPrice WHERE CO = ? AND Branch = ? AND StockCode = ? AND LinkCode = ? "
                               "AND PriceCode = ? ORDER BY FromDate, RecID"),
                {Glob().SessionCO, branch.trimmed().isEmpty() ? Glob().StockBranch : branch, stockCode, linkCode, priceCode});
    if (!q.open()) {
        Glob().LastErrorText = readError(QStringLiteral("su_GetSellingPrice"), QStringLiteral("STKPrice"), q.error());
        return false;
    }
    const QString today = sfg_DateString();
    while (q.next()) {
        QString toDate = q.str(QStringLiteral("ToDate")).trimmed();
        if (toDate.isEmpty())
            toDate = sfg_DateString(5); // an open price runs on
        if (q.str(QStringLiteral("FromDate")).trimmed() > today || toDate < today)
            continue;
        p.Description = q.str(QStringLiteral("Description"));
        p.FromDate = q.str(QStringLiteral("FromDate"));
        p.ToDate = q.str(QStringLiteral("ToDate"));
        p.Excl = q.toDbl(QStringLiteral("Excl"));
        p.Incl = q.toDbl(QStringLiteral("Incl"));
        p.MUP = q.toDbl(QStringLiteral("MUP"));
        p.GP = q.toDbl(QStringLiteral("GP"));
        p.DiscP = q.toDbl(QStringLiteral("DiscP"));
        p.DiscV = q.toDbl(QStringLiteral("DiscV"));
        p.MaxDiscP = q.toDbl(QStringLiteral("MaxDiscP"));
        p.MaxDiscV = q.toDbl(QStringLiteral("MaxDiscV"));
    }
    return true;
}

bool su_GetSplitSellPrice(int splitCode)
{
    sfg_ClearDocBuffers();
    TillQuery q(QStringLiteral("SELECT PriceExcl, PriceIncl FROM STKMstSplitCodes WHERE CO = ? AND Branch = ? AND SplitCode = ?"),
                {Glob().SessionCO, Glob().StockBranch, splitCode});
    if (!q.open()) {
        Glob().LastErrorText = readError(QStringLiteral("su_GetSplitSellPrice"), QStringLiteral("STKMstSplitCodes"), q.error());
        return false;
    }
    if (q.next()) {
        Glob().DocBufDbl[0] = q.toDbl(QStringLiteral("PriceExcl"));
        Glob().DocBufDbl[1] = q.toDbl(QStringLiteral("PriceIncl"));
    }
    return true;
}

bool su_ValidateStockItem(const QString& stockCode, int& recId, int& lineQtyDecimal)
{
    recId = 0;
    TillQuery q(QStringLiteral("SELECT RecID, ScaleItem, ScaleType, QtyDecimal FROM STKMaster "
                               "WHERE CO = ? AND Branch = ? AND StockCode = ? ORDER BY RecID LIMIT 1"),
                {Glob().SessionCO, Glob().StockBranch, stockCode});
    if (!q.open()) {
        Glob().LastErrorText = readError(QStringLiteral("su_ValidateStockItem"), QStringLiteral("STKMaster"), q.error());
        return false;
    }
    if (q.next() && q.str(QStringLiteral("ScaleItem")) == QLatin1String("Y")) {
        recId = q.toInt(QStringLiteral("RecID"));
        Glob().DocBufStr[0] = q.str(QStringLiteral("ScaleType"));
        lineQtyDecimal = q.toInt(QStringLiteral("QtyDecimal"));
    }
    return true;
}

bool su_GetStockMaster(const QString& stockCode, const QString& linkCode)
{
    heldStockItem() = QSqlRecord();
    TillQuery q(QStringLiteral("SELECT * FROM STKMaster WHERE CO = ? AND Branch = ? AND StockCode = ? AND LinkCode = ?"),
                {Glob().SessionCO, Glob().StockBranch, stockCode, linkCode});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: STKMaster :-\r") + q.error(), kUnit,
                            QStringLiteral("su_GetStockMaster"));
        return false;
    }
    if (!q.next())
        return false;
    heldStockItem() = q.record();
    return true;
}

const QSqlRecord& tSTKMstQuery() { return heldStockItem(); }

bool su_SumMemberPoints(int vipNo, int& points)
{
    points = 0;
    TillQuery q(QStringLiteral("SELECT SUM(CASE WHEN DrCr = ? THEN Points ELSE (Points * -1) END) AS Points "
                               "FROM POSVIPTxan WHERE VIPNo = ?"),
                {QStringLiteral("D"), QString::number(vipNo)});
    if (!q.open()) {
        Glob().LastErrorText = readError(QStringLiteral("su_SumMemberPoints"), QStringLiteral("POSVIPTxan"), q.error());
        return false;
    }
    if (q.next())
        points = q.toInt(QStringLiteral("Points"));
    return true;
}

void su_ParseMemberTag(const QString& tag)
{
    sfg_ClearDocBuffers();
    static const QString kMember = QStringLiteral("-MemberNo-");
    static const QString kCard = QStringLiteral("-CardNo-");
    const int member = tag.indexOf(kMember);
    if (member < 0)
        return;
    // The member number starts after the three-letter prefix and "-MemberNo-".
    const int start = 13;
    const int card = tag.indexOf(kCard, start);
    auto& buf = Glob().DocBufStr;
    buf[0] = QStringLiteral("Y");
    buf[1] = card < 0 ? tag.mid(start) : tag.mid(start, card - start);
    buf[2] = card < 0 ? QString() : tag.mid(card + 1);
}

bool su_CheckCPRDebtor(const QString& cprNo, const QString& account, bool& found)
{
    found = false;
    TillQuery q(QStringLiteral("SELECT RecID FROM STKCPRDeb WHERE CO = ? AND Branch = ? AND CPRNo = ? AND Account = ? LIMIT 1"),
                {Glob().SessionCO, Glob().StockBranch, cprNo, account});
    if (!q.open()) {
        Glob().LastErrorText = readError(QStringLiteral("su_CheckCPRDebtor"), QStringLiteral("STKCPRDeb"), q.error());
        return false;
    }
    found = q.next();
    return true;
}

bool su_CheckVIPCats(int vipNo, const QString& catCode, bool& found)
{
    found = false;
    TillQuery q(QStringLiteral("SELECT RecID FROM POSVIPMemCats WHERE VIPNo = ? AND VIPCatCode = ? LIMIT 1"),
                {QString::number(vipNo), catCode});
    if (!q.open()) {
        Glob().LastErrorText = readError(QStringLiteral("su_CheckVIPCats"), QStringLiteral("POSVIPMemCats"), q.error());
        return false;
    }
    found = q.next();
    return true;
}

bool su_CheckVIPMemberCats(const QString& cprNo, int vipNo, bool& passes)
{
    passes = false;
    TillQuery q(QStringLiteral("SELECT VIPCatCode FROM STKCPRVIPCats WHERE CO = ? AND Branch = ? AND CPRNo = ? ORDER BY RecID"),
                {Glob().SessionCO, Glob().StockBranch, cprNo});
    if (!q.open()) {
        Glob().LastErrorText = readError(QStringLiteral("su_CheckVIPMemberCats"), QStringLiteral("STKCPRVIPCats"), q.error());
        return false;
    }
    QStringList cats;
    while (q.next())
        cats << q.str(QStringLiteral("VIPCatCode"));
    for (const QString& cat : cats) {
        if (!su_CheckVIPCats(vipNo, cat, passes))
            return false;
        if (passes)
            return true;
    }
    return true;
}

const QList<QSqlRecord>& tSTKCPRDet() { return contractDetails(); }
const QList<QSqlRecord>& tSTKCPRSupplier() { return contractSuppliers(); }

void su_LoadContracts(TCustomerDocument& doc)
{
    doc.PriceContracts.clear();
    doc.CostContracts.clear();
    contractDetails().clear();
    contractSuppliers().clear();
    const SysGlobals& g = Glob();
    const QString routine = QStringLiteral("su_LoadContracts");
    auto headerFailure = [&](const QString& reason) {
        sfg_ShowSystemError(QStringLiteral("100181"), QStringLiteral("SQL Error on Table: STKCPRHdr\r") + reason, kUnit, routine);
    };

    const QString today = sfg_DateString();
    TillQuery hdr(QStringLiteral("SELECT CPRNo, CPRType, PriceRule FROM STKCPRHdr "
                                 "WHERE CO = ? AND Branch = ? AND FromDate <= ? AND ToDate >= ? ORDER BY RecID"),
                  {g.SessionCO, g.StockBranch, today, today});
    if (!hdr.open()) {
        headerFailure(hdr.error());
        return;
    }
    const QList<QSqlRecord> headers = allRows(hdr);
    const bool loyaltyPartner = sfg_GetTillParam(QStringLiteral("CO"), 93) == QLatin1String("Y") &&
                                g.LoyaltyUse == QLatin1String("Y");
    for (const QSqlRecord& h : headers) {
        const QString cprNo = text(h, "CPRNo");
        const QString type = text(h, "CPRType");
        const bool loyaltyType = type.trimmed().compare(QLatin1String("I"), Qt::CaseInsensitive) == 0;
        bool applies = false;
        bool ok = true;
        if (type == QLatin1String("A")) {
            applies = true;
        } else if (type == QLatin1String("D")) {
            ok = su_CheckCPRDebtor(cprNo, doc.Account, applies);
        } else if (type == QLatin1String("G")) {
            if (doc.VIPMember == QLatin1String("Y"))
                ok = su_CheckVIPMemberCats(cprNo, doc.VIPNo, applies);
        } else if (type == QLatin1String("V")) {
            applies = doc.VIPMember == QLatin1String("Y");
        } else if (type == QLatin1String("W")) {
            ok = su_CheckVIPMemberCats(cprNo, doc.VIPNo, applies);
        } else if (type == QLatin1String("C")) {
            applies = doc.TxTp == QLatin1String("POSCSH") && doc.Account.trimmed() == g.DefaultCashAccount.trimmed();
        }
        if (!ok) {
            headerFailure(Glob().LastErrorText);
            return;
        }
        if (loyaltyPartner && loyaltyType)
            applies = true;
        if (!applies)
            continue;
        const QString rule = text(h, "PriceRule");
        const bool costRule = loyaltyType ? rule.trimmed().compare(QLatin1String("C"), Qt::CaseInsensitive) == 0
                                          : rule == QLatin1String("C");
        (costRule ? doc.CostContracts : doc.PriceContracts) << cprNo;
    }

    auto contractRows = [&](const QString& select, const QString& order, const QStringList& numbers, QList<QSqlRecord>& out) {
        const SqlInList in = sfg_QuotedList(numbers, int(numbers.size()) - 1);
        SqlStatement s(select + QStringLiteral(" INNER JOIN STKCPRHdr T1 ON T0.CO = T1.CO AND T0.Branch = T1.Branch "
                                               "AND T0.CPRNo = T1.CPRNo WHERE T0.CO = ? AND T0.Branch = ? AND T0.CPRNo IN (") +
                       in.sql + QStringLiteral(") ORDER BY ") + order);
        s.bind(g.SessionCO).bind(g.StockBranch);
        in.bindTo(s);
        TillQuery q(s);
        if (!q.open()) {
            Glob().LastErrorText = q.error();
            return false;
        }
        out = allRows(q);
        return true;
    };
    if (!doc.PriceContracts.isEmpty() &&
        !contractRows(QStringLiteral("SELECT T0.*, T1.Scale, T1.PriceRule, T1.CPRType FROM STKCprDet T0"),
                      QStringLiteral("T0.StockCode, T0.LinkCode"), doc.PriceContracts, contractDetails())) {
        contractDetails().clear();
        sfg_ShowSystemError(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: STKCPRHdr :-\r") + Glob().LastErrorText,
                            kUnit, routine);
        return;
    }
    if (!doc.CostContracts.isEmpty() &&
        !contractRows(QStringLiteral("SELECT T0.*, T1.PriceRule, T1.CPRType FROM STKCPRSupplier T0"), QStringLiteral("T0.Account"),
                      doc.CostContracts, contractSuppliers())) {
        contractSuppliers().clear();
        sfg_ShowSystemError(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: STKCPRSupplier :-\r") + Glob().LastErrorText,
                            kUnit, routine);
    }
}

} // namespace till
