/*
 * Appends the small reference tables and the debtor accounts of the demo set to a batch the caller
 * owns. Each function keeps its rows in a local table of literals and turns them into SqlInsert
 * statements; nothing here touches the database. The codes written here are used again elsewhere:
 * the print form defaults name the transaction types, and a sock promotion names one of the
 * debtors. A code changed here must therefore be changed there too.
 */
#include "tilldb/DemoData.h"

#include "core/Clock.h"

namespace till::demo {

void demoLookupRows(SqlBatch& batch)
{
    // The members are plain character literals that pass through QString::fromLatin1 below, so the
    // texts in the table must stay within Latin-1.
    struct TxTp {
        const char* code;
        const char* desc;
        const char* drCr;
        const char* allowGL;
    };
    // Each reversing type carries the opposite side of the type it undoes: a cash sale is "D" and
    // its return "C", a debtor payment "C" and its reversal "D".
    const TxTp types[] = {
        {"POSCSH", "Cash Sale", "D", "N"},
        {"POSASL", "Account Sale", "D", "N"},
        {"POSCSR", "Cash Return", "C", "N"},
        {"POSART", "Account Return", "C", "N"},
        {"DEBPMT", "Debtor Payment", "C", "Y"},
        {"DEBPMR", "Payment Reversal", "D", "Y"},
        {"POSDSB", "Till Disbursement", "C", "Y"},
        {"POSCBK", "Cash Back", "C", "N"},
        // The wallet moves and the voucher cash-out: their screens and the tender show these.
        {"POSWLD", "Wallet Deposit", "D", "N"},
        {"POSWLW", "Wallet Cash Withdrawal", "C", "N"},
        {"POSVCS", "Voucher Cashed", "C", "N"},
    };
    // ModCode is cut from the first three letters of the code, so POSCSH gives "POS" and DEBPMT
    // gives "DEB". A new type therefore needs its module as its prefix. Tax, discount and TxTpType
    // are the same for every row.
    for (const TxTp& t : types)
        batch.add(SqlInsert(QStringLiteral("SysTxTp"))
                      .set(QStringLiteral("TxTp"), QString::fromLatin1(t.code))
                      .set(QStringLiteral("TxTpDesc"), QString::fromLatin1(t.desc))
                      .set(QStringLiteral("DrCr"), QString::fromLatin1(t.drCr))
                      .set(QStringLiteral("ApplyTax"), QStringLiteral("Y"))
                      .set(QStringLiteral("AllowDiscount"), QStringLiteral("Y"))
                      .set(QStringLiteral("AllowGL"), QString::fromLatin1(t.allowGL))
                      .set(QStringLiteral("TxTpType"), QStringLiteral("N"))
                      .set(QStringLiteral("ModCode"), QString::fromLatin1(t.code).left(3)));

    // One layout serves two code types. The price codes leave the ledger account and the VAT flag
    // empty, as only the payout reasons fill them.
    struct Code {
        const char* type;
        const char* code;
        const char* desc;
        const char* glAcc;
        const char* allowVat;
        const char* active;
    };
    // Payout reasons (POSCPC) and price codes (SYSPRC); UserFld3 "N" retires a reason.
    const Code codes[] = {
        {"POSCPC", "TEA", "Staff tea and milk", "4100", "Y", "Y"},
        {"POSCPC", "CLN", "Cleaning materials", "4200", "Y", "Y"},
        {"POSCPC", "PST", "Postage", "4300", "N", "N"},
        {"SYSPRC", "P1", "Retail", "", "", "Y"},
        {"SYSPRC", "P2", "Trade", "", "", "Y"},
    };
    // The code type is part of what tells rows apart, so payout reasons and price codes can share
    // the table. Postage is the one row with "N" in UserFld3, which gives the demo a retired
    // reason.
    for (const Code& c : codes)
        batch.add(SqlInsert(QStringLiteral("SYSCodeMaster"))
                      .set(QStringLiteral("CO"), kCompany)
                      .set(QStringLiteral("CodeType"), QString::fromLatin1(c.type))
                      .set(QStringLiteral("Code"), QString::fromLatin1(c.code))
                      .set(QStringLiteral("Description"), QString::fromLatin1(c.desc))
                      .set(QStringLiteral("GLAccNo"), QString::fromLatin1(c.glAcc))
                      .set(QStringLiteral("AllowVAT"), QString::fromLatin1(c.allowVat))
                      .set(QStringLiteral("UserFld3"), QString::fromLatin1(c.active)));

    batch.add(SqlInsert(QStringLiteral("SysCurrencyMst"))
                  .set(QStringLiteral("CCYCode"), QStringLiteral("USD"))
                  .set(QStringLiteral("CCYName"), QStringLiteral("US Dollar"))
                  .set(QStringLiteral("CCYSymbol"), QStringLiteral("$"))
                  .set(QStringLiteral("CCYNumCode"), 840));
    // The rate refers to the currency row above by its code. Its date is fixed and does not follow
    // the clock, unlike the debtors' period.
    batch.add(SqlInsert(QStringLiteral("SysCurrencyRates"))
                  .set(QStringLiteral("CCYCode"), QStringLiteral("USD"))
                  .set(QStringLiteral("CCYRateDate"), QStringLiteral("2026/01/05"))
                  .set(QStringLiteral("CCYRate"), 18.25));
}

// Writes a master row for each debtor and a balance row only for those that owe something. The
// result depends on the day it runs, because the balance is filed under the current period.
void demoDebtorRows(SqlBatch& batch)
{
    struct Debtor {
        const char* account;
        const char* name;
        const char* cell;
        const char* priceCat;
        double limit;
        int termDays;
        const char* termType;
        double current;
        double days30;
    };
    // "P2" is the Trade price code from demoLookupRows. SCHOOL1 and its name are repeated in
    // demoPromotionRows, which lists this debtor for the sock promotion, so the two places must
    // agree.
    const Debtor debtors[] = {
        {"CASH", "Cash Sales", "", "", 0, 0, "D", 0, 0},
        {"BUILD01", "O'Neill Builders", "082 555 0123", "P2", 25000, 30, "S", 8200.50, 1250},
        {"SCHOOL1", "Hillside Primary School", "083 555 0456", "", 5000, 7, "D", 0, 0},
    };
    const QDate today = Clock::today();
    // The period is year and month as one number: a day in March 2026 gives 2026 * 100 + 3 =
    // 202603. Periods sort correctly but are not consecutive over a year end, as 202512 is
    // followed by 202601.
    const int period = today.year() * 100 + today.month();
    for (const Debtor& d : debtors) {
        batch.add(SqlInsert(QStringLiteral("DEBMaster"))
                      .set(QStringLiteral("CO"), kCompany)
                      .set(QStringLiteral("Branch"), kBranch)
                      .set(QStringLiteral("Account"), QString::fromLatin1(d.account))
                      .set(QStringLiteral("Name"), QString::fromLatin1(d.name))
                      .set(QStringLiteral("CellPhone"), QString::fromLatin1(d.cell))
                      .set(QStringLiteral("PriceCat"), QString::fromLatin1(d.priceCat))
                      .set(QStringLiteral("VATIndicator"), QStringLiteral("I"))
                      .set(QStringLiteral("Status"), QStringLiteral("A"))
                      .set(QStringLiteral("AllowPromo"), QStringLiteral("Y"))
                      .set(QStringLiteral("LimitChk"), QStringLiteral("Y"))
                      .set(QStringLiteral("CreditLimit"), d.limit)
                      .set(QStringLiteral("TermFromValue"), d.termDays)
                      .set(QStringLiteral("TermFromType"), QString::fromLatin1(d.termType)));
        // A debtor with both amounts zero gets no balance row at all. With this table only BUILD01
        // gets one, with 8200.50 current and 1250 at 30 days, together 9450.50 against a limit of
        // 25000.
        if (d.current != 0 || d.days30 != 0) {
            SqlInsert balance(QStringLiteral("DEBBalance"));
            balance.set(QStringLiteral("CO"), kCompany)
                .set(QStringLiteral("Branch"), kBranch)
                .set(QStringLiteral("Account"), QString::fromLatin1(d.account))
                .set(QStringLiteral("AP"), period)
                .set(QStringLiteral("DCurr"), d.current)
                .set(QStringLiteral("D030"), d.days30);
            // The stamp changes the insert itself, so it has to come before the statement goes
            // into the batch. That is why the balance is a named variable and not built inside
            // add.
            sfg_StampInsert(balance);
            batch.add(balance);
        }
    }
}

} // namespace till::demo
