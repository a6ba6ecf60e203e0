// Store vouchers at the tender against the till database: which vouchers are taken, the
// duplicate scan, the cancel, the menu's voucher total, and a voucher spent once across tills
// and tenders.
#include "core/Clock.h"
#include "documents/SysCreateDocs.h"
#include "platform/ui/TillStatusBar.h"
#include "wallets/RedemptionTestEnv.h"
#include "wallets/vouchers/screens/WQM003TB.h"
#include "wallets/vouchers/screens/WQM003TF.h"

#include <QLineEdit>
#include <QTableWidget>

using namespace till;
using namespace till::test;

namespace {

// Drives the store-voucher screen and the menu modally against the till database, with the day
// held at 16 December 2026 so that expiry cases have a fixed today. A handler registered under the
// form's name works the open screen from inside the modal call. Results are then read from the
// amounts the screen hands back, the payment rows it wrote and the dialogs it showed. Vouchers are
// added before they are scanned, and the spending tests go on from the rows a scan left behind.
class StoreVouchers : public RedemptionTest {
protected:
    void SetUp() override
    {
        RedemptionTest::SetUp();
        Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
    }
    void TearDown() override
    {
        // A null date takes the place of the fixed one, so a later test does not start on 16
        // December 2026.
        Clock::setFixed(QDateTime());
        RedemptionTest::TearDown();
    }
    // The store-voucher screen with the numbers scanned one after the other, then ACCEPT.
    double scan(const QStringList& numbers, double totalDue = 100)
    {
        TfrmWQM003TF screen;
        screen.xTotalDue = totalDue;
        // The handler below captures the numbers by reference, so one left from an earlier scan
        // would refer to a list that is gone.
        handlers.clear();
        on<TfrmWQM003TF>("frmWQM003TF", [&](TfrmWQM003TF& f) {
            for (const QString& n : numbers) {
                f.edVoucherNo->setText(n);
                // Called directly, in place of the field losing the focus; each number is checked
                // before the next one overwrites it.
                f.edVoucherNoExit();
            }
            // Read before ACCEPT, so the text is what the last scan left and not something ACCEPT
            // wrote.
            statusText = f.StatusBar1->panelText(1);
            f.edVoucherNo->clear(); // a refused number stays in the field, and ACCEPT would check it again
            f.btnAcceptClick();
        });
        ui::execModal(screen);
        return screen.xVouchersEntered;
    }
    QString statusText;
};

struct VoucherCase {
    const char* name;
    const char* status;
    // Written with slashes or with dashes; empty means the voucher does not expire.
    const char* expiry;
    bool taken;
    const char* reason; // part of the refusal's text
};
// googletest finds this overload by argument-dependent lookup and prints the case's name instead
// of its raw bytes.
void PrintTo(const VoucherCase& c, std::ostream* os) { *os << c.name; }
class VoucherStatuses : public StoreVouchers, public ::testing::WithParamInterface<VoucherCase> {};

TEST_P(VoucherStatuses, OnlyAnUnusedVoucherNotExpiredIsTaken)
{
    const VoucherCase& c = GetParam();
    addVoucher(QStringLiteral("V100"), QLatin1String(c.status), 25, QLatin1String(c.expiry));
    const double entered = scan({QStringLiteral("V100")});
    const QStringList rows = rowsOf("VoucherNo");
    if (c.taken) {
        EXPECT_EQ(rows, QStringList{QStringLiteral("V100")});
        EXPECT_DOUBLE_EQ(entered, 25);
        EXPECT_EQ(shownCode(QStringLiteral("004CT-02")), nullptr);
    } else {
        EXPECT_TRUE(rows.isEmpty());
        EXPECT_DOUBLE_EQ(entered, 0);
        const ShownDialog* d = shownCode(QStringLiteral("004CT-02"));
        // Fatal, because the pointer is dereferenced in the checks that follow.
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->message.contains(kVoucherDetailsFailed)) << d->message.toStdString();
        EXPECT_TRUE(d->message.contains(QLatin1String(c.reason)))
            << d->message.toStdString() << " / " << d->logMessage.toStdString();
        // A refusal speaks through the dialog alone; a duplicate scan, by contrast, writes to this
        // status panel.
        EXPECT_EQ(statusText, QString());
    }
}

// The expiry day itself still counts: with today at 2026/12/16 a voucher expiring that day is
// taken, and one expiring on 2026/12/15 is refused. Text that cannot be read as a date is handled
// as expired and quoted as it stands, so a damaged expiry does not turn into no expiry.
INSTANTIATE_TEST_SUITE_P(
    Cases, VoucherStatuses,
    ::testing::Values(VoucherCase{"UnusedWithoutExpiry", "U", "", true, ""},
                      VoucherCase{"UnusedExpiringToday", "U", "2026/12/16", true, ""},
                      VoucherCase{"UnusedExpiringLater", "U", "2027-01-31", true, ""},
                      VoucherCase{"LowerCaseUnused", "u", "", true, ""},
                      VoucherCase{"Paid", "P", "", false, "has already been redeemed on till \"07\" on the 2026/12/10"},
                      VoucherCase{"OnHold", "H", "", false, "VOUCHER \"V100\" IS PLACED ON HOLD."},
                      VoucherCase{"Reversed", "R", "", false, "has been reversed and cannot be redeemed"},
                      VoucherCase{"OtherStatus", "X", "", false, "has the status \"X\""},
                      VoucherCase{"ExpiredYesterday", "U", "2026/12/15", false, "expired on the 2026/12/15"},
                      VoucherCase{"UnreadableExpiry", "U", "someday", false, "expired on the someday"}),
    [](const ::testing::TestParamInfo<VoucherCase>& i) { return std::string(i.param.name); });

// Underscore and percent are wildcards to SQL's LIKE, where A'1_ would match both vouchers and
// A'1% would match the one of 99 as well. The refusal of the first and exactly 10 for the second
// show a match by equality, and the quote shows that the number does not break the statement.
TEST_F(StoreVouchers, AnUnknownNumberIsRefusedAndAQuoteOrPercentIsMatchedAsTyped)
{
    addVoucher(QStringLiteral("A'1%"), QStringLiteral("U"), 10);
    addVoucher(QStringLiteral("A'1X"), QStringLiteral("U"), 99);
    scan({QStringLiteral("A'1_")});
    ASSERT_NE(shownCode(QStringLiteral("004CT-02")), nullptr);
    EXPECT_TRUE(shownText(QStringLiteral("INVALID VOUCHER NUMBER ENTERED \"A'1_\".")));
    EXPECT_DOUBLE_EQ(scan({QStringLiteral("A'1%")}), 10);
    EXPECT_EQ(rowsOf("VoucherNo"), QStringList{QStringLiteral("A'1%")});
}

TEST_F(StoreVouchers, AVoucherScannedTwiceIsWrittenOnce)
{
    addVoucher(QStringLiteral("V1"), QStringLiteral("U"), 20);
    // The total stays at 20, not 40: the second scan adds neither a row nor an amount.
    EXPECT_DOUBLE_EQ(scan({QStringLiteral("V1"), QStringLiteral("V1")}), 20);
    EXPECT_EQ(statusText, kVoucherAlreadyScanned);
    EXPECT_EQ(rowsOf("VoucherNo"), QStringList{QStringLiteral("V1")});
}

TEST_F(StoreVouchers, AcceptWithNothingScannedSaysSoAndStays)
{
    TfrmWQM003TF screen;
    on<TfrmWQM003TF>("frmWQM003TF", [&](TfrmWQM003TF& f) {
        f.btnAcceptClick();
        statusText = f.StatusBar1->panelText(1);
        EXPECT_TRUE(f.isVisible());
    });
    ui::execModal(screen);
    EXPECT_EQ(statusText, kNoVouchersScanned);
}

TEST_F(StoreVouchers, AConfirmedCancelRemovesOnlyTheStoreVoucherRows)
{
    addVoucher(QStringLiteral("V1"), QStringLiteral("U"), 20);
    addVoucher(QStringLiteral("V2"), QStringLiteral("U"), 30);
    addRedeemRow(kCard, 15);
    addPaymentRow(QStringLiteral("CA"), 5);
    addPaymentRow(QStringLiteral("VC"), 3, QStringLiteral("CHG1"), kChangeVoucherName);
    TfrmWQM003TF screen;
    screen.xTotalDue = 100;
    on<TfrmWQM003TF>("frmWQM003TF", [&](TfrmWQM003TF& f) {
        for (const char* n : {"V1", "V2"}) {
            f.edVoucherNo->setText(QLatin1String(n));
            f.edVoucherNoExit();
        }
        // 20 + 30; the loyalty row of 15 and the change voucher of 3 are left out of the sum.
        EXPECT_DOUBLE_EQ(f.vouchersScanned(), 50);
        EXPECT_EQ(f.cxGrid1->rowCount(), 2);
        // The loyalty row is not listed, so DELETE LINE cannot reach it; No keeps the screen.
        dialogs.answerNext(false);
        f.btnCloseClick();
        EXPECT_TRUE(f.isVisible());
        // The answer is queued before the click, because the question is asked and answered inside
        // btnCloseClick.
        dialogs.answerNext(true);
        f.btnCloseClick();
    });
    ui::execModal(screen);
    EXPECT_DOUBLE_EQ(screen.xVouchersEntered, 0);
    // COALESCE turns a missing voucher type into empty text; without it the whole joined value
    // would be null in SQL.
    EXPECT_EQ(rowsOf("PayCode || '/' || COALESCE(VoucherType, '')"),
              (QStringList{QStringLiteral("VC/I"), QStringLiteral("CA/"), QStringLiteral("VC/")}));
}

TEST_F(StoreVouchers, DeleteLineRemovesTheSelectedRowByItsId)
{
    addVoucher(QStringLiteral("V1"), QStringLiteral("U"), 20);
    addVoucher(QStringLiteral("V2"), QStringLiteral("U"), 30);
    TfrmWQM003TF screen;
    screen.xTotalDue = 40;
    on<TfrmWQM003TF>("frmWQM003TF", [&](TfrmWQM003TF& f) {
        for (const char* n : {"V1", "V2"}) {
            f.edVoucherNo->setText(QLatin1String(n));
            f.edVoucherNoExit();
        }
        EXPECT_FALSE(f.edChange->isVisible()); // vouchers above the total leave no change
        // Row 0 is V1, the first one scanned. Removing its 20 leaves 30 against a total of 40,
        // which is where the 10.00 below comes from.
        f.cxGrid1->setCurrentCell(0, 0);
        f.btnDeleteLineClick();
        EXPECT_DOUBLE_EQ(f.vouchersScanned(), 30);
        EXPECT_TRUE(f.edChange->isVisible());
        EXPECT_EQ(f.edChange->text(), QStringLiteral("10.00"));
        f.btnAcceptClick();
    });
    ui::execModal(screen);
    EXPECT_DOUBLE_EQ(screen.xVouchersEntered, 30);
    EXPECT_EQ(rowsOf("VoucherNo"), QStringList{QStringLiteral("V2")});
}

TEST_F(StoreVouchers, TheMenuHandsBackTheRowsTotalAfterAVisitWithoutTheVoucherScreen)
{
    addVoucher(QStringLiteral("V1"), QStringLiteral("U"), 20);
    scan({QStringLiteral("V1")});
    addRedeemRow(kCard, 15);
    TfrmWQM003TB menu;
    menu.xTotalDue = 100;
    // What is left of 100 after the voucher of 20 and the loyalty redemption of 15.
    menu.xAmount = 65;
    menu.xTxTp = QStringLiteral("POSCSH");
    on<TfrmWQM003TB>("frmWQM003TB", [&](TfrmWQM003TB& m) {
        EXPECT_TRUE(m.btnInfinityF2->isEnabled());
        EXPECT_TRUE(m.btnVouchersF3->isEnabled());
        EXPECT_FALSE(m.btnLoyaltyF4->isEnabled());
        EXPECT_EQ(m.lblAmount->text(), QStringLiteral("65.00"));
        m.btnCancelClick();
    });
    ui::execModal(menu);
    // The menu adds this up from the stored rows, since the voucher screen was not opened from it.
    // The loyalty 15 is not part of it, and xInfAmount stays 0 although that row exists.
    EXPECT_DOUBLE_EQ(menu.xVouchers, 20);
    EXPECT_DOUBLE_EQ(menu.xInfAmount, 0);
}

TEST_F(StoreVouchers, TheMenuOffersWhatTheUserAndTheDocumentAllow)
{
    Glob().UserProfile.AllowVouchers = QStringLiteral("N");
    TfrmWQM003TB menu;
    menu.xTxTp = QStringLiteral("poswld");
    on<TfrmWQM003TB>("frmWQM003TB", [&](TfrmWQM003TB& m) {
        EXPECT_FALSE(m.btnInfinityF2->isEnabled());
        EXPECT_FALSE(m.btnVouchersF3->isEnabled());
        // A direct call goes past the disabled button, so the handler has to check for itself; the
        // last line confirms that no voucher screen opened.
        m.btnVouchersF3Click(); // does nothing
        m.btnCancelClick();
    });
    ui::execModal(menu);
    EXPECT_FALSE(shown.contains(QStringLiteral("frmWQM003TF")));
}

// ---- spent once ----

class VoucherSpentOnce : public StoreVouchers {
protected:
    // The document's payments marked paid as a completion does, in one batch.
    bool spend(QString* reason = nullptr)
    {
        // These are the rows the scan wrote under the working key, so a voucher must be scanned
        // before it can be spent here.
        TWorkingRows rows;
        EXPECT_TRUE(scd_ReadPayments(st_WorkingKey(), rows));
        SqlBatch batch;
        scd_UpdateVouchersPaid(rows, batch);
        // A marker that shares the batch with the voucher updates: it is stored only if the batch
        // is committed as a whole.
        batch.add(QStringLiteral("INSERT INTO SysChangeCounts (Name, Changes) VALUES (?, ?)"),
                  {QStringLiteral("MARK"), 1});
        const bool ok = tData().til_ExecSQL(batch, false);
        if (reason)
            *reason = tData().rowGuardFailure();
        return ok;
    }
};

TEST_F(VoucherSpentOnce, TheSecondTillsSpendFailsWholeAndNamesTheVoucher)
{
    addVoucher(QStringLiteral("V7"), QStringLiteral("U"), 20);
    addVoucher(QStringLiteral("V8"), QStringLiteral("U"), 10);
    scan({QStringLiteral("V8"), QStringLiteral("V7")});
    // Another till spends V7 after this one scanned it.
    auto other = secondConnection();
    SqlBatch b;
    // Sent through a connection of its own, so this till's working rows still hold V7 as scanned
    // and unpaid.
    b.add(QStringLiteral("UPDATE POSVouchers SET Status = 'P', PaidTillNo = '02' WHERE VoucherNo = ?"),
          {QStringLiteral("V7")});
    ASSERT_TRUE(other->til_ExecSQL(b, false));
    QString reason;
    EXPECT_FALSE(spend(&reason));
    EXPECT_EQ(reason, kVoucherNoLongerUnpaid.arg(QStringLiteral("V7")));
    // V8 was still unpaid and could have been spent alone, but the failure on V7 takes the whole
    // batch back.
    EXPECT_EQ(voucherStatus(QStringLiteral("V8")), QStringLiteral("U"));
    EXPECT_TRUE(column(QStringLiteral("SELECT Name FROM SysChangeCounts WHERE Name = 'MARK'")).isEmpty());
}

// No voucher is added for the loyalty or the change row. Were either treated as a store voucher,
// its update would find nothing unpaid and the batch would fail.
TEST_F(VoucherSpentOnce, ChangeVoucherAndLoyaltyRowsAreNoStoreVouchers)
{
    addVoucher(QStringLiteral("V9"), QStringLiteral("U"), 20);
    scan({QStringLiteral("V9")});
    addRedeemRow(kCard, 15);
    addPaymentRow(QStringLiteral("VC"), 3, QStringLiteral("CHG1"), kChangeVoucherName);
    QString reason;
    EXPECT_TRUE(spend(&reason)) << reason.toStdString();
    EXPECT_EQ(voucherStatus(QStringLiteral("V9")), QStringLiteral("P"));
    // Spent, it is refused on the next scan.
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    scan({QStringLiteral("V9")});
    EXPECT_TRUE(rowsOf("VoucherNo").isEmpty());
    EXPECT_TRUE(shownText(QStringLiteral("has already been redeemed on till \"01\"")));
}

} // namespace
