#pragma once
#include "vas/prepaid/flow/VasSaleFlow.h"
#include "vas/prepaid/switch/VoucherMessages.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace till {

// The Blue Label prepaid voucher sale (the screen TfrmWQM071T without its widgets): the
// voucher list fetched when it opens, the three grids narrowing it, the sale grid with the
// retailer's commission per row, and the sale through the value-added-service flow (version
// A), one GetVoucher per line.

// A product of the voucher list.
struct TVoucherProduct {
    QString Provider; // the manufacturer's name
    QString Name;
    double Amount = 0; // "value"; 0 when it is not a number
    bool AmountRead = true;
    QString CategoryId;
    QString CategoryDesc;
    QString Code; // the switch's product code (the element's text)
};

// The voucher list read from a reply: manufacturers in order, each with its products.
struct TVoucherList {
    struct Manufacturer {
        QString Name;
        QList<TVoucherProduct> Products;
    };
    QList<Manufacturer> Manufacturers;
    // False with the reason when the text is not XML.
    bool read(const QString& reply, QString& reason);
};

// A row of the sale grid.
struct TVoucherSaleRow {
    QString Description;
    double Amount = 0;
    QString StockCode, LinkCode;
    QString ProductCode;
    QString Provider;
    QString CategoryId, CategoryDesc;
    QString DiscType;
    double DiscValue = 0;
    double Commission = 0;
    double CostExcl = 0, CostIncl = 0;
    QString VATCode;
    double VATRate = 0;
    double VAT = 0;
    // The sixteen cells as the grid shows them.
    QStringList cells() const;
};

// The retailer's commission of one voucher: its discount, costs and VAT.
struct TVoucherCommission {
    QString DiscType;
    double DiscValue = 0;
    double Discount = 0;
    double CostIncl = 0, CostExcl = 0;
    double VAT = 0;
    double Commission = 0;
};
// The arithmetic: amount a, VAT rate r, the item's cost decimals.
TVoucherCommission svs_Commission(double amount, double vatRate, int costDecimals, const QString& discType,
                                  double discValue);
// The POSAirTimeMaster row of the provider and category (none: no discount). False with the
// reason when the read failed.
bool svs_ReadCommission(const QString& provider, const QString& category, QString& discType, double& discValue,
                        QString& error);

// The grids' captions.
QStringList svs_ProductCaptions();
QStringList svs_SaleCaptions();

class TVoucherSales {
public:
    // The client the screen sells through (the program's by default) and the tender runner.
    explicit TVoucherSales(TSysAeonVoucher& client = savc_Client(), std::function<QString()> tender = {});
    ~TVoucherSales();

    // Screen state.
    double sHTotal = 0, sHSubTotal = 0, sHTotalVAT = 0;
    QString sCCYCode, sCCYName, sCCYSymbol, sCCYRateDate;
    int sCCYNumCode = 0;
    double sCCYRate = 1;
    QString sStockCode;
    QString sSessionID;
    QString CurrencyLabel; // " ZAR "
    QString TotalLabel; // sHTotal / sCCYRate, "0.00"
    QString LogFile; // LOGS/VoucherTopup-....log
    bool KeyPictures = false; // USER 62 not "Y": F10, DEL and ESC on the buttons
    bool Closing = false; // the screen is to close
    enum class Focus { Categories, Providers, Products, Sales };
    Focus FocusOn = Focus::Products;

    // The grids' rows (without their header rows).
    QList<QStringList> Categories; // description, id
    QStringList Providers;
    QList<TVoucherProduct> Products;
    QList<TVoucherSaleRow> SaleRows;
    int SelectedCategory = -1; // none chosen yet: every category
    int SelectedProvider = -1;
    int SelectedProduct = 0;
    int SelectedSaleRow = 0;
    const TVoucherList& List() const { return m_list; }

    // Opening: false when the screen closes (its message shown).
    bool FormShow();
    // Loads the list from a reply text (the last reply of the voucher list) and fills the grids.
    void LoadList(const QString& replyText);
    void FillProducts();
    void FillCategories();
    void FillProviders();
    // Enter or a click on a category; on a provider.
    void ChooseCategory(int row);
    void ChooseProvider(int row);
    // The product grid's buttons.
    void ProductTop();
    void ProductPrevious();
    void ProductNext();
    void ProductBottom();
    // "Select Product": true when a row was added.
    bool AddProduct(int row);
    bool AddSelectedProduct() { return AddProduct(SelectedProduct); }
    // "Delete Voucher" and "." in the sale grid.
    bool RemoveSaleRow(int row);
    void SumLineTotals();
    // F10 / "Complete Payment": true when the sale was stored (the screen then closes).
    bool Confirm();
    // Esc: the screen goes (a tendered sale left unstored stays on the ledger).
    void Close();

    TVasSaleFlow& Flow() { return *m_flow; }
    TSavcVoucherState& State() { return m_state; }
    // Per working line (the flow's Call_Requests).
    bool Call_Requests(TVasSaleFlow& flow, const QSqlRecord& line);

    // The screen's reporter: code, message, routine (the system error dialog by default).
    std::function<void(const QString& code, const QString& message, const QString& routine)> Report;

private:
    void report(const QString& code, const QString& message, const QString& routine);
    void log(const QString& text);
    void updateTotalLabel();

    TSysAeonVoucher& m_client;
    TSavcVoucherState m_state;
    TVoucherList m_list;
    std::unique_ptr<TVasSaleFlow> m_flow;
};

inline const QString kVoucherSalesCaption =
    QStringLiteral("B R E V A N T  T I L L :  B L U E  L A B E L  T E L E C O M S  V O U C H E R  S A L E S");
inline const QString kVoucherSalesHelp = QStringLiteral(
    "Press to jump to: <b>[F2]</b> Filter Categories | <b>[F3]</b> Service Providers | <b>[F4]</b> Vouchers List | "
    "<b>[F9]</b> Sales Grid");
inline const QString kVoucherSalesUnit = QStringLiteral("frmWQM071T");
inline const QString kNoCashAccount = QStringLiteral("The Default CASH Account is NOT defined for this User");
inline const QString kNoVoucherStockCode = QStringLiteral("Default Stock Code for Recharge Vouchers NOT Defined");
inline const QString kCommissionReadError = QStringLiteral("SQL Error on Table: POSAirTimeMaster :-\r");

} // namespace till
