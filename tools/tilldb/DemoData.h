#pragma once
#include "core/DataUTIL.h"

#include <QList>
#include <QString>

namespace till::demo {

// The demo set's identity: one company, one branch, one till.
inline const QString kCompany = QStringLiteral("01");
inline const QString kBranch = QStringLiteral("001");
inline const QString kTill = QStringLiteral("01");

// The port of the demo's receipt printer on 127.0.0.1 (tools/demo-printer).
inline constexpr quint16 kDemoPrinterPort = 9100;

// Writes a TillConfig.ini for an SQLite till database "till.db" in the folder, unless one
// exists; its slip printer is the demo printer on the port.
bool writeDemoConfig(const QString& folder, QString* error, quint16 printerPort = kDemoPrinterPort);

// Creates the schema in a connected database and, when asked, fills the demo set and has the
// engine gather the statistics of what it filled.
bool createTillDatabase(TtData& data, bool withDemo, QString* error);

// Creates the folder's database from its TillConfig.ini (SQLite: the file is made).
bool createFolderDatabase(const QString& folder, bool withDemo, QString* error);

// The demo rows, one area each; every area adds its statements to the batch.
void demoCompanyRows(SqlBatch& batch);
void demoUserRows(SqlBatch& batch);
// The till, closed, and the branch's number series (demoCounters).
void demoTillRows(SqlBatch& batch);
struct DemoCounter {
    const char* modCode;
    const char* key;
    int start; // the first draw gives the next number
};
const QList<DemoCounter>& demoCounters();
// Parameters, access rules, tenders, VAT rates, periods and the card terminal (DemoSession.cpp).
void demoSessionRows(SqlBatch& batch);
// Fingerprint templates of the demo users for the simulated reader, and the [Till] lines of
// the default password and a fresh supervisor-key secret (DemoSecurity.cpp).
void demoBiometricRows(SqlBatch& batch);
QByteArray demoFinger(const QString& userCode);
QByteArray demoSecurityConfigLines();
// Transaction types, payout reasons, price codes and a currency (DemoLookups.cpp).
void demoLookupRows(SqlBatch& batch);
// Debtors with their balance of the current period (DemoLookups.cpp).
void demoDebtorRows(SqlBatch& batch);
// The stock catalogue: barcoded items, an alternative barcode, a split pack, a kit, a parent
// with priced children, scale items with their label parameters, default and trade prices, a
// customer deal, a contract, a supplier promotion and quick-scan buttons (DemoStock.cpp).
void demoStockRows(SqlBatch& batch);
// The value-added-service stock item (BRANCH 107) and the voucher commissions
// (DemoVoucherSales.cpp).
void demoVoucherSaleRows(SqlBatch& batch);
// Items sold by variant, two combos (two items; an item of a variant with two of another) and
// two variant promotions (bands for cash sales; three-for for a listed debtor)
// (DemoPromotions.cpp).
void demoPromotionRows(SqlBatch& batch);
// Report definitions with their layouts: an A4 tax invoice and a shelf label (DemoReports.cpp).
void demoReportRows(SqlBatch& batch);
// The print forms of the demo's documents: the till receipt for cash sales and returns, the
// A4 tax invoice (to PDF) for account sales and returns, the account-payment receipt and the
// withdrawal slip, with the receipt's footer message (DemoReports.cpp).
void demoPrintFormRows(SqlBatch& batch);
// The demo set as the statements that write it, in one unit of work.
SqlBatch demoDataBatch();
bool fillDemoData(TtData& data, QString* error);

// Opens the demo till for today's trading: status "O", today's open date, a cash-up number
// and a cashier; the demo users keep a default cash account. For tests that start on a till
// already trading; the demo itself starts closed and is opened at the till.
bool openDemoTillForToday(TtData& data, QString* error);

} // namespace till::demo
