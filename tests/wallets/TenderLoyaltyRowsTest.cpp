// The tender's acceptance against the real redemption screens and the fake platform: the
// voucher field takes back only the store vouchers it holds, never the cashback the platform
// took (a redeem, a saved change), and change the platform saved is never loaded twice.
#include "support/RefusedWrites.h"
#include "tender/Tender.h"
#include "wallets/RedemptionTestEnv.h"
#include "core/InFlight.h"
#include "documents/SysTempFiles.h"
#include "wallets/InFlightSettlers.h"
#include "wallets/loyalty/LoyaltyPayload.h"
#include "wallets/suiteapi/Shop2ShopPayment.h"
#include "wallets/wallet/CelbuxCycle.h"
#include "wallets/loyalty/screens/WQM003TC.h"
#include "wallets/loyalty/screens/WQM003TD.h"
#include "wallets/screens/WalletTenderScreens.h"
#include "wallets/vouchers/screens/WQM003TB.h"
#include "wallets/vouchers/screens/WQM003TF.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTableWidget>

using namespace till;
using namespace till::test;

namespace {

class LoyaltyRowsAtAccept : public RedemptionTest {
protected:
    void SetUp() override
    {
        RedemptionTest::SetUp();
        if (HasFatalFailure())
            return;
        SysGlobals& g = Glob();
        g.UserProfile.AllowCash = QStringLiteral("Y");
        setParam("CO", 2, "Y");
        setParam("CO", 63, "0");
        setParam("BRANCH", 41, "N");
        setParam("USER", 25, "N");
        SqlBatch tenders;
        int seq = 0;
        for (const char* type : {"CA", "VC"})
            tenders.add(SqlInsert(QStringLiteral("SysTender"))
                            .set(QStringLiteral("CO"), g.SessionCO)
                            .set(QStringLiteral("TenderType"), QString::fromLatin1(type))
                            .set(QStringLiteral("TenderDesc"), QString::fromLatin1(type))
                            .set(QStringLiteral("DisplaySeq"), (++seq) * 10));
        ASSERT_TRUE(tData().til_ExecSQL(tenders, false)) << g.LastErrorText.toStdString();
        TDocHeaderGroup& h = CurrentDocument().Header;
        h.TxTpDesc = QStringLiteral("CASH SALE");
        h.TotalIncl = 96.00;
        TDocLoyaltyGroup& loy = CurrentDocument().Loyalty;
        loy.LoyaltySys211 = platform.baseUrl();
        loy.LoyaltySys212 = QStringLiteral("till-user");
        loy.LoyaltySys213 = kLoyaltyPassword;
        loy.LoyaltySys214 = QStringLiteral("POS");
        loy.CardholderNumber() = kCard;
        loy.CardholderName() = holder.name;
        loy.TotalAvailableBalance() = 40;
        loy.AllowLoadFunds() = QStringLiteral("Yes");
        loy.SaveYourChangeThreshold() = 10;
        addVoucher(QStringLiteral("V1"), QStringLiteral("U"), 20);
        tender_SetLoyaltyScreens(&swl_TenderScreens());
    }
    void TearDown() override
    {
        tender_SetLoyaltyScreens(nullptr);
        RedemptionTest::TearDown();
    }

    std::unique_ptr<TTender> open()
    {
        auto t = std::make_unique<TTender>();
        t->status = [this](const QString&, const QString& text) { statusText = text; };
        t->clearStatus = [this] { statusText.clear(); };
        t->show();
        EXPECT_TRUE(t->fieldsShown);
        return t;
    }
    // Redeem Vouchers, then the cashback screen redeeming the amount.
    void redeem(TTender& t, double amount)
    {
        on<TfrmWQM003TB>("frmWQM003TB", [](TfrmWQM003TB& m) { m.btnInfinityF2Click(); });
        on<TfrmWQM003TD>("frmWQM003TD", [this, amount](TfrmWQM003TD& f) {
            f.edInfRedeem->setText(QString::number(amount, 'f', 2));
            dialogs.answerNext(true);
            f.btnRedeemNowClick();
            f.btnProceedClick();
        });
        t.redeemVouchers();
    }
    // Redeem Vouchers, then the store-voucher screen: the voucher scanned, or its line deleted.
    void storeVoucher(TTender& t, bool scan)
    {
        on<TfrmWQM003TB>("frmWQM003TB", [](TfrmWQM003TB& m) { m.btnVouchersF3Click(); });
        on<TfrmWQM003TF>("frmWQM003TF", [scan](TfrmWQM003TF& f) {
            if (scan) {
                f.edVoucherNo->setText(QStringLiteral("V1"));
                f.edVoucherNoExit();
                f.btnAcceptClick();
            } else {
                f.cxGrid1->setCurrentCell(0, 0);
                f.btnDeleteLineClick();
                f.btnCloseClick();
            }
        });
        t.redeemVouchers();
    }
    void saveTheChange()
    {
        on<TfrmWQM003TC>("frmWQM003TC", [](TfrmWQM003TC& f) { f.btnSaveChangeClick(); });
    }
    QStringList paymentRows()
    {
        return column(
            QStringLiteral("SELECT PayCode || '/' || COALESCE(VoucherType, '') || '/' || COALESCE(VoucherNo, '') FROM "
                           "TempPayments ORDER BY RecID"));
    }
    double amountOf(const char* voucherType)
    {
        return column(QStringLiteral("SELECT SUM(Amount) FROM TempPayments WHERE PayCode = 'VC' AND VoucherType = ?"),
                      {QString::fromLatin1(voucherType)})
            .value(0)
            .toDouble();
    }

    QString statusText;
};

TEST_F(LoyaltyRowsAtAccept, TheVoucherFieldEmptiedTakesOnlyTheStoreVouchers)
{
    // A first tender: 30 redeemed, voucher V1 of 20, 50 cash and the change of 4 saved.
    {
        auto t = open();
        redeem(*t, 30);
        storeVoucher(*t, true);
        EXPECT_DOUBLE_EQ(t->amounts[TenderField::InfAmount], 30);
        EXPECT_DOUBLE_EQ(t->amounts[TenderField::Vouchers], 20);
        t->setAmount(TenderField::Cash, 50);
        saveTheChange();
        t->accept();
        ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    }
    ASSERT_EQ(paymentRows(),
              (QStringList{QStringLiteral("VC/I/99999999"), QStringLiteral("VC//V1"), QStringLiteral("VC/J/")}))
        << paymentRows().join(u' ').toStdString();
    ASSERT_EQ(requests("transaction/load-funds"), 1);

    // The tender again (the sale went back to it): the voucher field is empty, cash pays.
    shown.clear();
    auto t = open();
    EXPECT_DOUBLE_EQ(t->amounts[TenderField::Vouchers], 0);
    t->setAmount(TenderField::Cash, 100);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    // Only the store voucher went; the redeem and the saved change stay for their reversal.
    EXPECT_EQ(paymentRows(), (QStringList{QStringLiteral("VC/I/99999999"), QStringLiteral("VC/J/")}));
    EXPECT_DOUBLE_EQ(amountOf("I"), 30);
    EXPECT_DOUBLE_EQ(amountOf("J"), 4);
    // The change saved at the first tender is not offered or loaded again, and is not handed out.
    EXPECT_EQ(requests("transaction/load-funds"), 1);
    EXPECT_EQ(requests("transaction/redeem-reverse"), 0);
    EXPECT_DOUBLE_EQ(CurrentDocument().Loyalty.SaveYourChangeAmount(), 4);
    EXPECT_DOUBLE_EQ(CurrentDocument().Header.TenderChange, 0);
    EXPECT_FALSE(shown.contains(QStringLiteral("frmWQM003TC")));
}

TEST_F(LoyaltyRowsAtAccept, AChangeTooSmallForTheSavedChangeIsRefused)
{
    {
        auto t = open();
        t->setAmount(TenderField::Cash, 100);
        saveTheChange();
        t->accept();
        ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    }
    ASSERT_DOUBLE_EQ(amountOf("J"), 4);
    auto t = open();
    t->setAmount(TenderField::Cash, 98);
    t->accept();
    EXPECT_EQ(t->xReturn, QStringLiteral("START"));
    EXPECT_EQ(statusText, kChangeAlreadySaved.arg(QStringLiteral("4.00")));
    EXPECT_TRUE(t->acceptEnabled);
    EXPECT_DOUBLE_EQ(amountOf("J"), 4);
    EXPECT_EQ(requests("transaction/load-funds"), 1);
}

TEST_F(LoyaltyRowsAtAccept, ARefusedWriteNeitherLosesTheRedemptionNorLoadsTheChangeTwice)
{
    auto t = open();
    redeem(*t, 30);
    storeVoucher(*t, true);
    t->setAmount(TenderField::Cash, 50);
    saveTheChange();
    {
        RefusedWrites refused(tData(), QStringLiteral("TempPayments"), RefusedWrites::Insert,
                              QStringLiteral("NEW.VoucherType = 'J'"));
        ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
        t->accept();
        ASSERT_EQ(t->xReturn, QStringLiteral("START"));
    }
    ASSERT_EQ(requests("transaction/load-funds"), 1);
    // The cashier takes the voucher off again: the field keeps the redemption moved into it.
    storeVoucher(*t, false);
    EXPECT_DOUBLE_EQ(t->amounts[TenderField::Vouchers], 30);
    t->setAmount(TenderField::Cash, 70);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    EXPECT_EQ(paymentRows(), (QStringList{QStringLiteral("VC/I/99999999"), QStringLiteral("VC/J/")}));
    EXPECT_DOUBLE_EQ(amountOf("J"), 4);
    EXPECT_DOUBLE_EQ(CurrentDocument().Header.Vouchers, 30);
    EXPECT_EQ(requests("transaction/load-funds"), 1) << "the saved change loaded twice";
    EXPECT_EQ(requests("transaction/redeem-reverse"), 0);
}

} // namespace

namespace {

// What the platform took at the tender of a sale that is then not stored: the redeem is
// reversed on its card when the working tables are emptied, and the saved change, which the
// platform cannot take back, stays on record and is told; a stored sale takes both with it.
class LoyaltyOfAnUnstoredSale : public LoyaltyRowsAtAccept {
protected:
    void SetUp() override
    {
        LoyaltyRowsAtAccept::SetUp();
        if (HasFatalFailure())
            return;
        wallets_InstallInFlightSettlers();
    }
    void TearDown() override
    {
        for (const QString& kind : {kWalletInFlightKind, kLoyaltyInFlightKind, kS2SInFlightKind})
            sfg_SetInFlightSettler(kind, nullptr);
        LoyaltyRowsAtAccept::TearDown();
    }
    QStringList records()
    {
        return column(QStringLiteral("SELECT TranType || ' ' || Status FROM SysInFlightRequests ORDER BY RecID"));
    }
    static bool dialogSaid(const QString& text)
    {
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.message.contains(text))
                return true;
        return false;
    }
    // A tender with 30 redeemed, 70 in cash and the change of 4 saved.
    void tenderWithRedeemAndSavedChange()
    {
        auto t = open();
        redeem(*t, 30);
        t->setAmount(TenderField::Cash, 70);
        saveTheChange();
        t->accept();
        ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
        ASSERT_EQ(paymentRows(), (QStringList{QStringLiteral("VC/I/99999999"), QStringLiteral("VC/J/")}));
    }
};

TEST_F(LoyaltyOfAnUnstoredSale, TheRedeemIsReversedOnItsCardAndTheSavedChangeKeptOnRecord)
{
    tenderWithRedeemAndSavedChange();
    EXPECT_EQ(records(), (QStringList{QStringLiteral("R A"), QStringLiteral("S A")}));
    // Kept under the sale's working number: its completion takes them with it.
    EXPECT_EQ(column(QStringLiteral("SELECT DISTINCT TempDocNo FROM SysInFlightRequests")),
              QStringList{QStringLiteral("T0001")});
    const QString redeemDocNo = QString::fromUtf8(platform.bodyOf(QStringLiteral("transaction/redeem")))
                                    .section(QStringLiteral("\"transactionId\":\""), 1)
                                    .section(QLatin1Char('"'), 0, 0);
    int rowsAtReversal = -1;
    platform.onRequest = [&](const QString& path, const FakeHttpRequest&) {
        if (path == QLatin1String("transaction/redeem-reverse"))
            rowsAtReversal = int(paymentRows().size());
    };
    sfg_ClearDialogLog();
    // The next sale starts on a number of its own.
    CurrentDocument().Header.TempDocNo = QStringLiteral("T0002");
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    ASSERT_EQ(requests("transaction/redeem-reverse"), 1);
    EXPECT_EQ(rowsAtReversal, 2) << "reversed before the rows go";
    const QJsonObject reversal =
        QJsonDocument::fromJson(platform.bodyOf(QStringLiteral("transaction/redeem-reverse"))).object();
    EXPECT_EQ(reversal.value(QStringLiteral("cardholderNumber")).toString(), kCard);
    EXPECT_DOUBLE_EQ(reversal.value(QStringLiteral("redeemAmount")).toDouble(), 30);
    EXPECT_EQ(reversal.value(QStringLiteral("transactionId")).toString(), redeemDocNo);
    EXPECT_EQ(paymentRows(), QStringList());
    EXPECT_EQ(records(), QStringList{QStringLiteral("S C")}) << "the load cannot be taken back: it stays on record";
    EXPECT_TRUE(dialogSaid(kUnstoredRedeemReversed.arg(QStringLiteral("30.00"), redeemDocNo)));
    EXPECT_TRUE(dialogSaid(kUnstoredLoadKept.arg(QStringLiteral("4.00"), redeemDocNo)));

    // Emptied again, nothing more is sent.
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    EXPECT_EQ(requests("transaction/redeem-reverse"), 1);
}

TEST_F(LoyaltyOfAnUnstoredSale, AReversalThePlatformRefusesStaysOnRecordAndIsNotSentAgain)
{
    tenderWithRedeemAndSavedChange();
    platform.script(QStringLiteral("transaction/redeem-reverse"),
                    FakeHttpAnswer::json(R"({"status":"FAILED","message":"busy"})", 200));
    CurrentDocument().Header.TempDocNo = QStringLiteral("T0002");
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    EXPECT_EQ(requests("transaction/redeem-reverse"), 1);
    EXPECT_EQ(records(), (QStringList{QStringLiteral("R R"), QStringLiteral("S C")}));
}

TEST_F(LoyaltyOfAnUnstoredSale, AReversalAtTheTenderTakesTheRedeemsRecordWithItsRow)
{
    auto t = open();
    redeem(*t, 30);
    ASSERT_EQ(records(), QStringList{QStringLiteral("R A")});
    // The tender left: its close reverses the redeem and removes the row.
    t->cancel();
    ASSERT_TRUE(t->closing());
    EXPECT_EQ(requests("transaction/redeem-reverse"), 1);
    EXPECT_EQ(paymentRows(), QStringList());
    EXPECT_EQ(records(), QStringList());
    CurrentDocument().Header.TempDocNo = QStringLiteral("T0002");
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    EXPECT_EQ(requests("transaction/redeem-reverse"), 1) << "reversed twice";
}

} // namespace
