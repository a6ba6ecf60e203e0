/*
 * Gives the tender tests a ready till: session, user rights, parameters, tender table and an open
 * sale, with recording doubles in place of the card and loyalty screens. SetUp builds this in a
 * fixed order on top of the database fixture, and a test then adjusts it through the helpers
 * before it opens a screen or starts a payment. Most of the state is global, in Glob,
 * CurrentDocument and the cash unit's link. Payment rows are read back from TempPayments, so tests
 * can compare them with the header.
 */
#pragma once
#include "core/CashGuardLink.h"
#include "core/DataUTIL.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "support/TillTestEnv.h"
#include "tender/TenderDoubles.h"

#include <QSqlRecord>
#include <ostream>

#include "support/QStringPrint.h"

namespace till::test {

// A session of till 01 of branch 001, a user who may take every fixed tender and gift cards
// (T1), the tender table, and an open cash sale of 96.37 under working number T0001.
class TenderDbTest : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        // A failed ASSERT in the base returns only from the base's SetUp, so without this check
        // the code below would go on with a half-built environment.
        if (HasFatalFailure())
            return;
        // The session comes first because addTenders writes SessionCO into its rows and openSale
        // copies SessionTillNo into the header.
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.DebtorBranch = QStringLiteral("001");
        g.SessionTillNo = QStringLiteral("01");
        g.SessionCashupNo = 7;
        g.SessionUserCode = QStringLiteral("CASH1");
        g.SessionCashierName = QStringLiteral("Jane Cashier");
        g.LayoutMode = QStringLiteral("T");
        TUserProfile& p = g.UserProfile;
        for (QString* right : {&p.AllowCash, &p.AllowCheques, &p.AllowCreditCards, &p.AllowVouchers, &p.AllowTransfers,
                               &p.AllowWallets, &p.AllowTenderType1})
            *right = QStringLiteral("Y");
        // T2 is in the tender table below but not allowed to this user, so a test can see that a
        // table row alone does not bring up a field.
        p.AllowTenderType2 = QStringLiteral("N");
        p.TenderType1 = QStringLiteral("T1");
        p.TenderType2 = QStringLiteral("T2");
        p.TenderForm1 = QStringLiteral("CR");

        // Starting values only. A test calls setParam again to change one, and that replaces the
        // entry.
        setParam("CO", 2, "Y");
        setParam("CO", 25, "N");
        setParam("CO", 63, "0");
        setParam("CO", 93, "N");
        setParam("BRANCH", 41, "N");
        setParam("BRANCH", 180, "Y");
        setParam("USER", 25, "N");

        addTenders({{"CA", "Cash"},
                    {"CQ", "Cheque"},
                    {"CR", "Credit Card"},
                    {"VC", "Voucher"},
                    {"TR", "Transfer"},
                    {"WL", "Wallet"},
                    {"T1", "Gift Card"},
                    {"T2", "Store Account"}});

        openSale(QStringLiteral("POSCSH"), 96.37);
        tender_SetCardScreens(&cards);
        tender_SetLoyaltyScreens(&loyalty);
    }
    void TearDown() override
    {
        // The doubles are members of this fixture, so the global pointers to them have to go
        // before the fixture is destroyed.
        tender_SetCardScreens(nullptr);
        tender_SetLoyaltyScreens(nullptr);
        // The link is a singleton, and a control created by one test would otherwise still be
        // there in the next.
        CashGuardLink::instance().freeControl();
        TillDbTest::TearDown();
    }

    static void setParam(const char* code, int no, const char* value)
    {
        TParameterList& list = Glob().TillParamList;
        // Code and number together are the key. A match is overwritten and anything else is
        // appended, so setting CO 63 to 0 and later to 10 leaves one entry, with 10.
        for (TParameter& p : list)
            if (p.ParamCode == QLatin1String(code) && p.ParamNo == no) {
                p.ParamValue = QString::fromUtf8(value);
                return;
            }
        list.push_back({QString::fromLatin1(code), no, QString(), QString::fromUtf8(value)});
    }
    static void setAccess(int no, const char* value)
    {
        TAccessRuleList& list = Glob().UserAccessList;
        // Same replace-or-append rule as setParam, with the module code fixed to TIL.
        for (TAccessRule& r : list)
            if (r.ModCode == QLatin1String("TIL") && r.AccessNo == no) {
                r.AccessValue = QString::fromLatin1(value);
                return;
            }
        list.push_back({QStringLiteral("TIL"), no, QString::fromLatin1(value), QString()});
    }

    void addTenders(std::initializer_list<std::pair<const char*, const char*>> tenders)
    {
        SqlBatch batch;
        // DisplaySeq follows the order of the list in steps of 10: 10, 20, 30. A second call
        // starts at 10 again.
        int seq = 0;
        for (const auto& [type, desc] : tenders)
            batch.add(SqlInsert(QStringLiteral("SysTender"))
                          .set(QStringLiteral("CO"), Glob().SessionCO)
                          .set(QStringLiteral("TenderType"), QString::fromLatin1(type))
                          .set(QStringLiteral("TenderDesc"), QString::fromUtf8(desc))
                          .set(QStringLiteral("DisplaySeq"), (++seq) * 10));
        ASSERT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
    }

    static void openSale(const QString& txTp, double total)
    {
        // Writes into the one shared document and touches only the fields below. Others, such as
        // Deposit, keep their value, so a test sets them itself after this call.
        TDocHeaderGroup& h = CurrentDocument().Header;
        h.TxTp = txTp;
        // Only POSCSR gets the return text; other types, a laybye included, are described as a
        // cash sale.
        h.TxTpDesc = txTp == QLatin1String("POSCSR") ? QStringLiteral("CASH RETURN") : QStringLiteral("CASH SALE");
        h.TotalIncl = total;
        h.TempDocNo = QStringLiteral("T0001");
        h.DocNo = QStringLiteral("T0001");
        h.TillNo = Glob().SessionTillNo;
        h.Account = QStringLiteral("CASH");
        h.TranDate = QStringLiteral("2026/03/02");
    }

    // A payment row of the open document as an earlier screen wrote it.
    static void writeRow(const QString& payCode, double amount, const QString& voucherType = QString(),
                         const QString& idNo = QString())
    {
        // Cleared before filling, so that nothing from an earlier payment slips into the row, and
        // again after writing, so that this row is not left behind as the current payment.
        st_Clear_Payment();
        TDocPaymentGroup& p = CurrentDocument().Payment;
        p.PayCode = payCode;
        p.LineNo = 1;
        p.Amount = amount;
        p.VoucherType = voucherType;
        // One argument fills both columns, so a test cannot give a row a card type that differs
        // from its voucher type.
        p.CardType = voucherType;
        p.IDNo = idNo;
        ASSERT_TRUE(st_Write_Payment()) << Glob().LastErrorText.toStdString();
        st_Clear_Payment();
    }

    struct Row {
        QString payCode;
        double amount = 0;
        QString voucherType;
        QString cardName;
    };
    QList<Row> rows(const QString& payCode = QString())
    {
        QList<Row> out;
        // Rows come back in the order of RecID. The filter is applied in the loop, and an empty
        // payCode lets all rows through.
        TillQuery q(QStringLiteral("SELECT PayCode, Amount, VoucherType, CardName FROM TempPayments ORDER BY RecID"),
                    {}, db());
        EXPECT_TRUE(q.open()) << q.error().toStdString();
        while (q.next())
            if (payCode.isEmpty() || q.str(QStringLiteral("PayCode")) == payCode)
                out.push_back({q.str(QStringLiteral("PayCode")), q.toDbl(QStringLiteral("Amount")),
                               q.str(QStringLiteral("VoucherType")), q.str(QStringLiteral("CardName"))});
        return out;
    }
    double sum(const QString& payCode)
    {
        double s = 0;
        for (const Row& r : rows(payCode))
            s += r.amount;
        // Adding doubles leaves residue, as 0.1 + 0.2 gives 0.30000000000000004. Rounding to cents
        // makes the sum comparable with a header amount. Without matching rows the result is 0.
        return sfg_RoundValue(2, s);
    }

    // A reference to the live header: tests use it to prepare the sale and to read the outcome.
    static TDocHeaderGroup& header() { return CurrentDocument().Header; }

    RecordingCardScreens cards;
    RecordingLoyaltyScreens loyalty;
};

} // namespace till::test
