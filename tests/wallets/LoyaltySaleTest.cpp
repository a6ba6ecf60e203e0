// On a loyalty till the sales side reaches the real loyalty screens against the fake
// platform: the cash-sale start, the account start, the sales screen's F6 and a recalled park's
// card.
#include "sales/SalesTestEnv.h"

#include "core/Connectivity.h"
#include "core/SalesScreenRunner.h"
#include "documents/DocTotals.h"
#include "sales/ImportParkSale.h"
#include "sales/ParkSale.h"
#include "sales/SaleFinish.h"
#include "sales/screens/WQM001T.h"
#include "support/CapturePrinter.h"
#include "support/FakeLoyaltyPlatform.h"
#include "core/SysFuncGen.h"
#include "tender/Tender.h"
#include "wallets/loyalty/screens/WQM003TC.h"
#include "wallets/loyalty/screens/WQM003TD.h"
#include "wallets/loyalty/screens/WQM003TE.h"
#include "wallets/loyalty/screens/WQM086T.h"
#include "wallets/loyalty/screens/WQM087T.h"
#include "wallets/loyalty/screens/WQM088T.h"
#include "wallets/vouchers/screens/WQM003TB.h"
#include "wallets/vouchers/screens/WQM003TF.h"
#include "wallets/screens/WalletScreens.h"

#include <QApplication>
#include <cmath>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "support/QStringPrint.h"

using namespace till;
using namespace till::test;

namespace {

// SetUp registers this number with the fake platform as Thandi Mokoena. The tests compare it with
// plain digits and with the header text built from it, so it has no spaces.
const QString kCard = QStringLiteral("7601234567");
// Stored as parameter SYS 213 and expected back unchanged in the X-PASSWORD header of the
// cardholder request.
const QString kPassword = QStringLiteral("pw-Zr-SECRET-41");

// Puts a sales-entry test on a loyalty till: SetUp starts a fake platform, points the till's
// parameters at it and installs the real wallet screens, while a scripted handler plays the
// cashier on the member screen. Tests steer that handler through cardToGive and read memberScreens
// to see how often a card was asked for. Further screens are scripted by the tests that reach
// them, and results are read from the current document, the database and the platform's request
// log.
class LoyaltySale : public SalesTest {
protected:
    void SetUp() override
    {
        // A fatal assertion in the base SetUp ends just that function, so its failure is checked
        // for here before anything is built on a half-prepared environment.
        SalesTest::SetUp();
        if (HasFatalFailure())
            return;
        const TestAuthority& authority = TestAuthority::get();
        ASSERT_TRUE(authority.error.isEmpty()) << authority.error.toStdString();
        // The platform listens before its baseUrl() is stored as SYS 211 below, so the till is
        // given the address of a peer that is already running.
        ASSERT_TRUE(platform.listen());
        Glob().CardAuthorityFile = authority.caFile;
        Glob().LoyaltyUse = QStringLiteral("Y");
        // This is needed along with LoyaltyUse: a test below sets it to N, leaves LoyaltyUse at Y,
        // and no card is asked for.
        setParam(QStringLiteral("CO"), 93, QStringLiteral("Y"));
        setParam(QStringLiteral("SYS"), 211, platform.baseUrl());
        setParam(QStringLiteral("SYS"), 212, QStringLiteral("till-user"));
        setParam(QStringLiteral("SYS"), 213, kPassword);
        setParam(QStringLiteral("SYS"), 214, QStringLiteral("POS"));
        setParam(QStringLiteral("SYS"), 215, QStringLiteral("P-DEFAULT"));
        // Pins the link state to online so the outcome does not hang on the machine's network. The
        // source is process-wide, so TearDown takes it out again.
        sfg_SetLinkStateSource([] { return NetLinkState::Online; });
        FakeLoyaltyPlatform::Cardholder holder;
        holder.name = QStringLiteral("Thandi Mokoena");
        holder.number = kCard;
        platform.addCardholder(holder);
        wallets_InstallScreens();
        // Runs at each opening of the member screen. It reads cardToGive at that moment, not when
        // it is registered, so a test can refuse the card at the sale's start and give it at a
        // later opening. An empty cardToGive goes straight to Cancel and sends nothing to the
        // platform.
        screens.on<TfrmWQM086T>([this](TfrmWQM086T& f) {
            ++memberScreens;
            if (!cardToGive.isEmpty()) {
                QTest::keyClicks(f.edCardNo, cardToGive);
                f.btnAuthenticateClick();
                f.btnProceedClick();
            }
            // A successful Proceed has already closed the form. One still visible, because no card
            // was given or the card was not accepted, is cancelled here so the test is not left
            // waiting in it.
            if (f.isVisible())
                f.btnCancelClick();
        });
    }
    void TearDown() override
    {
        // The finish object was built on the base fixture's entry(), so it is released before
        // SalesTest::TearDown takes that environment down.
        m_finish.reset();
        tender_SetLoyaltyScreens(nullptr);
        sfg_SetLinkStateSource(nullptr);
        SalesTest::TearDown();
    }
    // Checks the document after a successful authentication. SetUp gives the cardholder just a
    // name and a number, so the balance, threshold, partner number and message come from the fake
    // platform's own defaults; changing those defaults means changing this method.
    void expectCardholder()
    {
        TDocLoyaltyGroup& l = CurrentDocument().Loyalty;
        EXPECT_EQ(l.CardholderNumber(), kCard);
        EXPECT_EQ(l.CardholderName(), QStringLiteral("Thandi Mokoena"));
        EXPECT_DOUBLE_EQ(l.TotalAvailableBalance(), 250.5);
        EXPECT_DOUBLE_EQ(l.SaveYourChangeThreshold(), 10);
        // Differs from the P-DEFAULT stored as SYS 215, so a till that used the parameter in place
        // of the platform's answer would fail here.
        EXPECT_EQ(l.PartnerNumber(), QStringLiteral("P-77"));
        EXPECT_EQ(CurrentDocument().Header.UField3, QStringLiteral("Thank you for being a member"));
        // The header keeps the card number and the member text in one field, joined by a hyphen.
        // The park tests write the same form to make a recall find a card.
        EXPECT_EQ(CurrentDocument().Header.UField4, kCard + QStringLiteral("-Zuridude Rewards Member"));
    }
    // Built on first use and not in SetUp, so that a test can start its sale first; later calls in
    // the same test get the same object.
    TSaleFinish& finish()
    {
        if (!m_finish)
            m_finish = std::make_unique<TSaleFinish>(entry());
        return *m_finish;
    }

    FakeLoyaltyPlatform platform;
    // The card the scripted cashier keys in. Clear it before startSale() to begin a sale without a
    // card.
    QString cardToGive = kCard;
    int memberScreens = 0;
    std::unique_ptr<TSaleFinish> m_finish;
};

TEST_F(LoyaltySale, ACashSaleStartsWithTheCardAuthenticatedOnTheMemberScreen)
{
    startSale();
    EXPECT_EQ(memberScreens, 1);
    expectCardholder();
    EXPECT_EQ(CurrentDocument().Header.TxTp, QStringLiteral("POSCSH"));
    ASSERT_EQ(platform.requestsTo(QStringLiteral("cardholder")).size(), 1);
    EXPECT_EQ(platform.requestsTo(QStringLiteral("cardholder"))[0].header("X-PASSWORD"), kPassword.toUtf8());
    EXPECT_FALSE(ScriptedDialogs::forms().contains(QStringLiteral("TfrmCMN001")));
}

TEST_F(LoyaltySale, ACashReturnAsksForNoCard)
{
    // The card would be given if asked for, since cardToGive is still set; a count of zero
    // therefore means the screen did not open, not that it was cancelled.
    startSale(TSaleStart::CashReturn);
    EXPECT_EQ(memberScreens, 0);
    EXPECT_TRUE(platform.peer.requests.isEmpty());
}

TEST_F(LoyaltySale, WithoutTheLoyaltyProgrammeNoCardIsAskedFor)
{
    setParam(QStringLiteral("CO"), 93, QStringLiteral("N"));
    startSale();
    EXPECT_EQ(memberScreens, 0);
    EXPECT_TRUE(CurrentDocument().Loyalty.CardholderNumber().isEmpty());
}

TEST_F(LoyaltySale, F6TakesACardForASaleStartedWithoutOne)
{
    // The first opening is cancelled and the one from btnInfinityCaptureClick gets the card, which
    // is why two openings are expected below.
    cardToGive.clear();
    startSale();
    EXPECT_TRUE(CurrentDocument().Loyalty.CardholderNumber().isEmpty());
    scan(QStringLiteral("MILK"));
    cardToGive = kCard;
    finish().btnInfinityCaptureClick();
    EXPECT_EQ(memberScreens, 2);
    expectCardholder();
    EXPECT_TRUE(view().Customer.contains(QStringLiteral(" *Zuridude Rewards Member* Thandi Mokoena")))
        << view().Customer.toStdString();
}

TEST_F(LoyaltySale, AnAccountSaleStartsWithTheCardAuthenticated)
{
    // The account screen scripted below looks this debtor up, so the row has to exist before the
    // runner begins.
    insert("DEBMaster", {{"CO", "01"},
                         {"Branch", Glob().DebtorBranch},
                         {"Account", "LOYAL1"},
                         {"Name", "Loyal Trading"},
                         {"Status", "O"},
                         {"SaleType", "B"},
                         {"LimitChk", "I"},
                         {"CreditLimit", 1000},
                         {"CellPhone", "0821234567"}});
    screens.on<TfrmWQM001T>([](TfrmWQM001T& f) {
        // The form is made the active window before Return is sent to the account field, so that
        // focus-dependent handling works in a test run with no user at the window.
        QApplication::setActiveWindow(&f);
        f.edAccount->setText(QStringLiteral("LOYAL1"));
        QTest::keyClick(f.edAccount, Qt::Key_Return);
        f.btnProceed->click();
    });
    // Goes through the registered runner rather than startSale(), so begin() has to be paired with
    // end() once the document has been checked.
    const TSalesScreenRunner* runner = sst_SalesScreenRunner(TSaleStart::AccountSale);
    ASSERT_NE(runner, nullptr);
    ASSERT_TRUE(runner->begin(TSaleStart::AccountSale));
    EXPECT_EQ(memberScreens, 1);
    expectCardholder();
    runner->end();
}

TEST_F(LoyaltySale, ARecalledParksCardIsAuthenticatedAgainWithThePlatform)
{
    cardToGive.clear();
    startSale();
    scan(QStringLiteral("MILK"));
    ASSERT_TRUE(st_UpdateHeaderTotals()) << Glob().LastErrorText.toStdString();
    // The sale was started without a card, so one is written straight into the stored header
    // before parking. The spaces are deliberate: the recall has to send 7601234567, not "7601 2345
    // 67", as the request body check below shows.
    exec(QStringLiteral("UPDATE TempHeader SET UField4 = ?"), {QStringLiteral("7601 2345 67-Zuridude Rewards Member")});
    ASSERT_TRUE(sps_ParkSale()) << Glob().LastErrorText.toStdString();
    const QString parkNo = ParkNumber();
    // Starting another sale empties the loyalty group, so the cardholder found after the import
    // can have come only from the park.
    startSale();
    EXPECT_TRUE(CurrentDocument().Loyalty.CardholderNumber().isEmpty());

    ParkImport().TxTp = QStringLiteral("POSCSH");
    ParkImport().DocNo = parkNo;
    ASSERT_TRUE(sips_Import_ParkSale()) << ParkImport().ReasonText.toStdString();
    expectCardholder();
    const QList<FakeHttpRequest> asked = platform.requestsTo(QStringLiteral("cardholder"));
    // Both sale starts cancelled the member screen and sent nothing, so the single request is the
    // one made by the import.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(asked[0].body).object().value(QStringLiteral("cardNumber")).toString(), kCard);
    EXPECT_EQ(lineCount(), 1);
}

TEST_F(LoyaltySale, ARecalledParksCardThePlatformCannotReachKeepsItsOfflineValues)
{
    cardToGive.clear();
    startSale();
    scan(QStringLiteral("MILK"));
    ASSERT_TRUE(st_UpdateHeaderTotals()) << Glob().LastErrorText.toStdString();
    exec(QStringLiteral("UPDATE TempHeader SET UField4 = ?"), {kCard + QStringLiteral("-Zuridude Rewards Member")});
    ASSERT_TRUE(sps_ParkSale()) << Glob().LastErrorText.toStdString();
    const QString parkNo = ParkNumber();
    startSale();
    // Drops the connection on the next cardholder request. Both sale starts were cancelled without
    // a request, so it is the import that meets it.
    platform.script(QStringLiteral("cardholder"), FakeHttpAnswer::close());
    ParkImport().TxTp = QStringLiteral("POSCSH");
    ParkImport().DocNo = parkNo;
    // The import still succeeds: an unreachable platform costs the recalled sale its live card
    // data, not its lines. The card number is kept, but loading funds is set to No.
    ASSERT_TRUE(sips_Import_ParkSale()) << ParkImport().ReasonText.toStdString();
    EXPECT_EQ(CurrentDocument().Loyalty.CardholderNumber(), kCard);
    EXPECT_EQ(CurrentDocument().Loyalty.AllowLoadFunds(), QStringLiteral("No"));
    EXPECT_EQ(CurrentDocument().Header.UField3, QStringLiteral("No Content"));
    EXPECT_TRUE(
        lastMessage(QStringLiteral("TfrmCMN005"))
            .contains(QStringLiteral("Cannot Authenticate Card. Unable to Connect To Zuridude Rewards Platform!")));
}

TEST_F(LoyaltySale, TheAuthenticatedCardReachesTheStoredSaleAndItsRedeemVoucher)
{
    CapturePrinter printer;
    ASSERT_TRUE(printer.isListening());
    Glob().SessionPrinter = printer.destination();
    Glob().SaleSlipForm = QStringLiteral("SLIP1");
    Glob().SessionCashupNo = 7;
    userParam(20, QStringLiteral("Y"));
    startSale();
    scan(QStringLiteral("MILK"));
    TSaleFinishHooks hooks;
    // Stands in for the tender screen and leaves behind what the completion reads: a payment row,
    // the header amounts and the redeemed total. The row takes its key from st_WorkingKey() so
    // that it belongs to the open sale.
    hooks.runTender = [this] {
        // A tender that took 5.00 from the card as a redeem and the rest in cash.
        const TWorkingKey key = st_WorkingKey();
        insert("TempPayments", {{"CO", key.CO},
                                {"Branch", key.Branch},
                                {"TillNo", key.TillNo},
                                {"SourceBranch", key.SourceBranch},
                                {"TxTp", key.TxTp},
                                {"DocNo", key.DocNo},
                                {"PayCode", "VC"},
                                {"VoucherType", "I"},
                                {"IDNo", kCard},
                                {"Amount", 5.00}});
        TDocHeaderGroup& h = CurrentDocument().Header;
        // The parts have to add up to what was tendered: 5.00 redeemed plus 6.50 cash gives 11.50.
        h.Vouchers = 5.00;
        h.Cash = 6.50;
        h.Tendered = 11.50;
        CurrentDocument().Loyalty.LoyaltyRedeemedAmount() = 5.00;
        return TTenderOutcome{QStringLiteral("OK"), false};
    };
    ssl_SetSaleFinishHooks(hooks);
    finish().btnCompleteSaleClick();
    // The hooks outlive the test and hold a lambda capturing this fixture, so they are cleared as
    // soon as the completion returns.
    ssl_SetSaleFinishHooks({});
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT UField4 FROM DOCHeader")),
              QStringList{kCard + QStringLiteral("-Zuridude Rewards Member")});
    EXPECT_EQ(column(QStringLiteral("SELECT UField3 FROM DOCHeader")),
              QStringList{QStringLiteral("Thank you for being a member")});
    // The redeem's payment row has to turn into a POSIRR voucher that carries the card number as
    // its reference.
    EXPECT_EQ(column(QStringLiteral("SELECT ReferenceNo FROM POSVouchers WHERE VoucherTxTp = 'POSIRR'")),
              QStringList{kCard});
}

TEST_F(LoyaltySale, ASalePaidByTwoCardsCashbackAndAStoreVoucherSavesItsChangeAndCompletesWithItsVouchers)
{
    CapturePrinter printer;
    ASSERT_TRUE(printer.isListening());
    Glob().SessionPrinter = printer.destination();
    Glob().SaleSlipForm = QStringLiteral("SLIP1");
    Glob().SessionCashupNo = 7;
    userParam(20, QStringLiteral("Y"));
    FakeLoyaltyPlatform::Cardholder other;
    other.name = QStringLiteral("Sipho Dlamini");
    other.number = QStringLiteral("7609876543");
    platform.addCardholder(other);
    insert("POSVouchers", {{"CO", "01"},
                           {"VoucherBranch", Glob().SessionBranch},
                           {"VoucherNo", "RV-1001"},
                           {"Amount", 20.00},
                           {"Status", "U"},
                           {"Name", "R SMITH"},
                           {"DateCreated", "2026/12/01"}});
    startSale();
    // Five items bring the total above 35, the 20 store voucher plus the 15 of cashback, so a
    // balance is left for cash. The check on totalDue guards this if the item's price changes.
    for (int i = 0; i < 5; ++i)
        scan(QStringLiteral("MILK"));
    Glob().UserProfile.AllowVouchers = QStringLiteral("Y");

    // Fires the request screen's timers by hand, in the order they would run, so the test does not
    // wait for them. The last one is fired only if the result left it active.
    screens.on<TfrmWQM003TE>([](TfrmWQM003TE& f) {
        f.Timer1->fire();
        f.tmBeforeRequest->fire();
        if (f.tmAfterResult->isActive())
            f.tmAfterResult->fire();
    });
    screens.on<TfrmWQM003TF>([](TfrmWQM003TF& f) {
        f.edVoucherNo->setText(QStringLiteral("RV-1001"));
        f.edVoucherNoExit();
        f.btnAcceptClick();
    });
    // Opened from inside the next handler by btnRedeemOtherClick. The dialog answer is queued
    // before the click because the question is asked while the click is still running.
    screens.on<TfrmWQM088T>([this](TfrmWQM088T& f) {
        f.edCardNo->setText(QStringLiteral("7609876543"));
        f.btnAuthenticateClick();
        f.edInfRedeem->setText(QStringLiteral("5"));
        dialogs.answerNext(true);
        f.btnRedeemClick();
    });
    // Takes 10 from the sale's own card, then 5 from the second card, and leaves. Together they
    // make the 15 expected in InfAmount.
    screens.on<TfrmWQM003TD>([this](TfrmWQM003TD& f) {
        f.edInfRedeem->setText(QStringLiteral("10"));
        dialogs.answerNext(true);
        f.btnRedeemNowClick();
        f.btnRedeemOtherClick();
        f.btnProceedClick();
    });
    // The menu opens once per redeemVouchers() call below: the first visit takes the store voucher
    // and leaves, the second goes to the cashback screen. Swapping the two calls' work means
    // changing this counter too.
    int menus = 0;
    screens.on<TfrmWQM003TB>([&menus](TfrmWQM003TB& m) {
        if (menus++ == 0) {
            m.btnVouchersF3Click();
            m.btnCancelClick();
        } else {
            m.btnInfinityF2Click();
        }
    });
    screens.on<TfrmWQM003TC>([](TfrmWQM003TC& f) { f.btnSaveChangeClick(); });

    double totalDue = 0, change = 0;
    QString drawnAtRedeem;
    TSaleFinishHooks hooks;
    hooks.runTender = [&] {
        TTender t;
        t.show();
        totalDue = t.sTotalDue;
        t.redeemVouchers();
        t.redeemVouchers();
        // Read while the tender is still open, to prove later that the completion keeps this
        // number instead of drawing a second one.
        drawnAtRedeem = CurrentDocument().Loyalty.LoyaltyDocNo();
        EXPECT_DOUBLE_EQ(t.amounts[TenderField::Vouchers], 20);
        EXPECT_DOUBLE_EQ(t.amounts[TenderField::InfAmount], 15);
        // Cash to the next 10 above what is left, so there is change to save.
        const double cash = std::ceil((t.sBalance + 0.01) / 10) * 10;
        change = sfg_RoundValue(2, cash - t.sBalance);
        t.setAmount(TenderField::Cash, cash);
        // Setting the amount does not by itself act as the cashier leaving the field, so that step
        // is made explicitly before the tender is accepted.
        t.leaveField(TenderField::Cash, true);
        t.accept();
        return TTenderOutcome{t.xReturn, t.xParkSale};
    };
    ssl_SetSaleFinishHooks(hooks);
    finish().btnCompleteSaleClick();
    ssl_SetSaleFinishHooks({});
    ASSERT_GT(totalDue, 35);
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << ScriptedDialogs::forms().join(QLatin1Char(',')).toStdString();
    const QString docNo = column(QStringLiteral("SELECT DocNo FROM DOCHeader")).value(0);
    EXPECT_EQ(docNo, drawnAtRedeem) << "the completion stores the sale under the number its redeems drew";
    // Status and paying document are joined into one value, so the voucher must be both marked P
    // and tied to this sale.
    EXPECT_EQ(column(QStringLiteral("SELECT Status || PaidDocNo FROM POSVouchers WHERE VoucherNo = 'RV-1001'")),
              QStringList{QStringLiteral("P") + docNo});
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM DOCPayments WHERE PayCode = 'VC' AND VoucherType = 'I'")),
              QStringList{QStringLiteral("2")});
    EXPECT_EQ(platform.requestsTo(QStringLiteral("transaction/redeem")).size(), 2);
    EXPECT_EQ(platform.requestsTo(QStringLiteral("transaction/redeem-reverse")).size(), 0);
    ASSERT_EQ(platform.requestsTo(QStringLiteral("transaction/load-funds")).size(), 1);
    for (const FakeHttpRequest& r : platform.requestsTo(QStringLiteral("transaction/redeem")))
        EXPECT_TRUE(r.body.contains(docNo.toUtf8())) << "the redeems carry the sale's final number";
    QStringList vouchers;
    {
        // RV-1001 is left out because the test inserted it; what remains are the vouchers the
        // completion wrote. Ordering by type and then amount makes the list comparable.
        TillQuery q(QStringLiteral("SELECT VoucherTxTp, Amount FROM POSVouchers WHERE VoucherNo <> 'RV-1001' ORDER BY "
                                   "VoucherTxTp, Amount"),
                    {});
        ASSERT_TRUE(q.open()) << q.error().toStdString();
        while (q.next())
            vouchers << q.str(QStringLiteral("VoucherTxTp")) + QLatin1Char(':') +
                            QString::number(q.toDbl(QStringLiteral("Amount")), 'f', 2);
    }
    // The saved change is capped at the card's threshold of 10: a change of 7.50 is expected as
    // POSBYC:7.50, and anything from 10 up as POSBYC:10.00.
    EXPECT_EQ(vouchers, (QStringList{QStringLiteral("POSBYC:") + QString::number(std::min(change, 10.0), 'f', 2),
                                     QStringLiteral("POSIRR:5.00"), QStringLiteral("POSIRR:10.00")}))
        << "the loyalty vouchers are stored with the sale";
    // The redeems and the load were all answered and stored with the sale, so no in-flight record
    // may be left for a later start to settle.
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
    EXPECT_GT(change, 0);
}

TEST_F(LoyaltySale, ACancelledTenderReversesEachRedeemExactlyOnce)
{
    FakeLoyaltyPlatform::Cardholder other;
    other.name = QStringLiteral("Sipho Dlamini");
    other.number = QStringLiteral("7609876543");
    platform.addCardholder(other);
    startSale();
    for (int i = 0; i < 3; ++i)
        scan(QStringLiteral("MILK"));
    screens.on<TfrmWQM003TE>([](TfrmWQM003TE& f) {
        f.Timer1->fire();
        f.tmBeforeRequest->fire();
        if (f.tmAfterResult->isActive())
            f.tmAfterResult->fire();
    });
    screens.on<TfrmWQM088T>([this](TfrmWQM088T& f) {
        f.edCardNo->setText(QStringLiteral("7609876543"));
        f.btnAuthenticateClick();
        f.edInfRedeem->setText(QStringLiteral("5"));
        dialogs.answerNext(true);
        f.btnRedeemClick();
    });
    screens.on<TfrmWQM003TD>([this](TfrmWQM003TD& f) {
        f.edInfRedeem->setText(QStringLiteral("10"));
        dialogs.answerNext(true);
        f.btnRedeemNowClick();
        f.btnRedeemOtherClick();
        f.btnProceedClick();
    });
    screens.on<TfrmWQM003TB>([](TfrmWQM003TB& m) { m.btnInfinityF2Click(); });
    TTender t;
    t.show();
    t.redeemVouchers();
    ASSERT_DOUBLE_EQ(t.amounts[TenderField::InfAmount], 15);
    // Cancelling sets the ABORT result; the redeems are taken back by the time closing() has
    // agreed to the close.
    t.cancel();
    EXPECT_EQ(t.xReturn, QStringLiteral("ABORT"));
    EXPECT_TRUE(t.closing());
    EXPECT_TRUE(t.closing()); // closed again: nothing is left to reverse
    QStringList reversed;
    for (const FakeHttpRequest& r : platform.requestsTo(QStringLiteral("transaction/redeem-reverse")))
        reversed << QJsonDocument::fromJson(r.body).object().value(QLatin1String("cardholderNumber")).toString();
    // Compares the whole list, so a missing reversal, a repeated one or a changed order fails. The
    // sale's own card comes first because it was redeemed first.
    EXPECT_EQ(reversed, (QStringList{kCard, QStringLiteral("7609876543")}));
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM TempPayments WHERE VoucherType = 'I'")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
}

TEST_F(LoyaltySale, AParkFromTheLimitScreenReversesTheRedeemFirstAndClosesTheTender)
{
    startSale();
    for (int i = 0; i < 3; ++i)
        scan(QStringLiteral("MILK"));
    ASSERT_TRUE(st_UpdateHeaderTotals()) << Glob().LastErrorText.toStdString();
    // Scripted answers are used up in order: the first redeem succeeds, the second is refused with
    // a request for approval, which brings up the limit screen.
    platform.script(QStringLiteral("transaction/redeem"), FakeLoyaltyPlatform::success());
    platform.script(QStringLiteral("transaction/redeem"),
                    FakeLoyaltyPlatform::failure(500, QStringLiteral("0"), QStringLiteral("Approve on your phone")));
    screens.on<TfrmWQM003TE>([](TfrmWQM003TE& f) {
        f.Timer1->fire();
        f.tmBeforeRequest->fire();
        if (f.tmAfterResult->isActive())
            f.tmAfterResult->fire();
    });
    screens.on<TfrmWQM087T>([this](TfrmWQM087T& l) {
        dialogs.answerNext(true);
        l.btnParkClick();
    });
    int visits = 0;
    // Proceed is pressed on the first visit only. On the second, the refused redeem has led to a
    // park, which closes the tender itself.
    screens.on<TfrmWQM003TD>([this, &visits](TfrmWQM003TD& f) {
        f.edInfRedeem->setText(QStringLiteral("5"));
        dialogs.answerNext(true);
        f.btnRedeemNowClick();
        if (visits++ == 0)
            f.btnProceedClick();
    });
    screens.on<TfrmWQM003TB>([](TfrmWQM003TB& m) { m.btnInfinityF2Click(); });
    bool closed = false;
    TTender t;
    // Records that the tender asked its host to close; the test has no real host window to close.
    t.closeScreen = [&closed] { closed = true; };
    t.show();
    t.redeemVouchers();
    ASSERT_DOUBLE_EQ(t.amounts[TenderField::InfAmount], 5);
    t.redeemVouchers();
    EXPECT_TRUE(t.xParkSale);
    EXPECT_TRUE(closed);
    // Two redeems were sent but one was taken, so exactly one reversal is due; the refused redeem
    // has nothing to give back.
    EXPECT_EQ(platform.requestsTo(QStringLiteral("transaction/redeem-reverse")).size(), 1);
    EXPECT_EQ(count(QStringLiteral("POSParkHeader")), 1);
    // The reversed redeem's row must be gone from the payments, so that the parked sale does not
    // count money already returned to the card.
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
}

} // namespace
