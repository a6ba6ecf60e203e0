/*
 * Supplies the database rows and the loading step that the cash-up tests share. SetUp opens the
 * till on one cash-up, the helpers insert rows that belong to it unless another number is given,
 * and load() reads them back as a TCashupValues. Rows must be stored before load(), because the
 * values it returns are a snapshot. Amounts go in as given, and tests pass returns and payouts as
 * positive numbers, leaving the sign to the code that reads them.
 */
#pragma once
#include "cashoffice/CashupTotals.h"
#include "CashOfficeTestEnv.h"

namespace till::test {

// The demo till open on cash-up 7 since this morning with a float of 500.00, and helpers that
// store what a day leaves behind: documents, pickups, payouts and receipts, change vouchers,
// value-added-service lines and coinage counts.
template <class Base>
class CashupFixture : public Base {
protected:
    static constexpr int kCashup = 7;

    void SetUp() override
    {
        // The base class depends on a template parameter, so its members are reached through
        // Base:: or this->; unqualified names would not be looked up there.
        Base::SetUp();
        if (this->HasFatalFailure())
            return;
        this->openTillRow(QStringLiteral("2026/05/14"), kCashup, QStringLiteral("612345678901"));
        // Sets the float and clears the running figures of the row, so a test starts without
        // voids, pickups or payouts. Tests that need other figures update the row after this.
        this->exec(QStringLiteral("UPDATE POSTillMaster SET CloseFloat = ?, Pickups = 0, Payouts = 0, VoidCount = 0"),
                   {500.0});
        Glob().SessionCashierName = QStringLiteral("ThandiMokoena");
    }

    // The parameters are in a different order from the array and its columns: cards come second
    // here but cheques do there. For example, tenders(0, 0, 80) is a voucher of 80. Tenders
    // without a parameter stay at zero.
    static TTenderValues tenders(double cash, double cards = 0, double vouchers = 0, double cheques = 0)
    {
        TTenderValues t{};
        t[tdCash] = cash;
        t[tdCreditCards] = cards;
        t[tdVouchers] = vouchers;
        t[tdCheques] = cheques;
        return t;
    }

    // The ten array positions are bound straight to the columns, so the order of the td constants
    // must match the column list. The total is not derived from the tenders: an account sale can
    // have a total of 900 and no tender at all.
    void document(const QString& txTp, const QString& docNo, double totalIncl, const TTenderValues& t,
                  int cashup = kCashup)
    {
        this->exec(
            QStringLiteral(
                "INSERT INTO DOCHeader (CO, Branch, SourceBranch, TillNo, TxTp, DocNo, TotalIncl, Cash, Cheques, "
                "CreditCards, Vouchers, Transfers, Wallets, TenderAmount1, TenderAmount2, TenderAmount3, "
                "TenderAmount4, CashUpNumber) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("001"), QStringLiteral("01"), txTp, docNo,
             totalIncl, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], cashup});
    }
    // Takes a time so that a test can store several pickups on the same day under different times.
    void pickup(const TTenderValues& t, const QString& time = QStringLiteral("11:00:00"), int cashup = kCashup)
    {
        this->exec(
            QStringLiteral(
                "INSERT INTO POSTillPickUps (CO, Branch, TillNo, CashupNo, PickUpDate, PickUpTime, Cash, Cheques, "
                "CreditCards, Vouchers, Transfers, Wallets, TenderAmount1, TenderAmount2, TenderAmount3, "
                "TenderAmount4) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("01"), cashup, QStringLiteral("2026/05/14"),
             time, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9]});
    }
    // The type decides the direction: POSDBP adds to the till payouts and POSDSR to the till
    // receipts. The same document number may be used under both types.
    void payout(const QString& txTp, const QString& docNo, double amount, int cashup = kCashup)
    {
        this->exec(QStringLiteral("INSERT INTO POSPayOuts (CO, Branch, TillNo, DocNo, TxTp, Amount, CashupNo) VALUES "
                                  "(?, ?, ?, ?, ?, ?, ?)"),
                   {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("01"), docNo, txTp, amount, cashup});
    }
    // Stores only the payment row. No document header is needed for it to be read, and the cash-up
    // number is bound as text here, unlike in the other helpers.
    void changeVoucher(const QString& docNo, double amount, int cashup = kCashup)
    {
        this->exec(
            QStringLiteral(
                "INSERT INTO DOCPayments (CO, Branch, SourceBranch, TillNo, TxTp, DocNo, PayCode, CardType, Amount, "
                "CashUpNumber) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("001"), QStringLiteral("01"),
             QStringLiteral("POSCSH"), docNo, QStringLiteral("VC"), QStringLiteral("J"), amount,
             QString::number(cashup)});
    }
    // A line of a stored document; `mark` is the 10th character of its SapDocNo.
    void line(const QString& txTp, const QString& docNo, double lineTotal, const QString& mark)
    {
        this->exec(
            QStringLiteral(
                "INSERT INTO DOCDetails (CO, Branch, SourceBranch, TillNo, TxTp, DocNo, StockCode, LineTotalIncl, "
                "SapDocNo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("001"), QStringLiteral("01"), txTp, docNo,
             QStringLiteral("AIRTIME"), lineTotal, QStringLiteral("VAS000001") + mark + QStringLiteral("X")});
    }
    void coins()
    {
        // Existing coins are removed first so that exactly these four rows remain. They are
        // inserted out of order; sorted by value they run C050, C500, N010, N100.
        this->exec(QStringLiteral("DELETE FROM SYSCoinMaster"));
        const struct {
            const char* code;
            const char* description;
            double value;
            const char* type;
        } rows[] = {{"C050", "50 Cents", 0.5, "C"},
                    {"N100", "R100 Note", 100, "N"},
                    {"C500", "R5 Coin", 5, "C"},
                    {"N010", "R10 Note", 10, "N"}};
        for (const auto& r : rows)
            this->exec(QStringLiteral("INSERT INTO SYSCoinMaster (CO, CoinCode, Description, CoinValue, CoinType) "
                                      "VALUES (?, ?, ?, ?, ?)"),
                       {QStringLiteral("01"), QString::fromLatin1(r.code), QString::fromLatin1(r.description), r.value,
                        QString::fromLatin1(r.type)});
    }
    // "code|count|amount" of the saved counts of a pickup.
    QStringList savedCounts(const QString& date = QStringLiteral("99999999"),
                            const QString& time = QStringLiteral("99999999"))
    {
        return this->column(
            QStringLiteral(
                "SELECT CoinCode || '|' || CAST(CoinCount AS INTEGER) || '|' || CAST(Amount * 100 AS INTEGER) "
                "FROM POSTillPickUpCount WHERE PickUpDate = ? AND PickUpTime = ? ORDER BY CoinValue"),
            {date, time});
    }

    // The date passed is fixed, yet a cash-up stored under another date is still found by its
    // number. A failed read is recorded as a test failure and the values are returned as they
    // stand, so the test carries on.
    TCashupValues load(const QString& cashupNo = QString::number(kCashup))
    {
        TCashupValues v;
        QString error;
        EXPECT_EQ(sco_ExtractTillValues(cashupNo, QStringLiteral("2026/05/14"), v, error), CashupRead::Found)
            << error.toStdString();
        return v;
    }
};

using CashupTest = CashupFixture<CashOfficeTest>;

} // namespace till::test
