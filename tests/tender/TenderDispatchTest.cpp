/*
 * Drives the tender's card, wallet and voucher actions against scripted screens and checks what
 * reaches the payment rows and the sale header. A test queues the answers of the recording
 * doubles, calls open() and then presses a button method of TTender; the double takes the next
 * answer, and the tender decides from it whether to accept, stay open or close. Results are read
 * from three places: the recorded calls, the fields of the tender, and the TempPayments rows with
 * their header. The last group covers closing(), which reverses loyalty redemptions when the
 * tender was not accepted.
 */
#include "core/Connectivity.h"
#include "tender/Tender.h"
#include "tender/TenderTestEnv.h"

#include <QTcpServer>
#include <QTcpSocket>

using namespace till;
using namespace till::test;

namespace {

// A card host on 127.0.0.1 that answers every request with 200.
class CardHost : public QTcpServer {
public:
    CardHost()
    {
        // Port 0 lets the system pick a free port, so the host never clashes with something
        // already running. The number is known only after this call, which is why url() asks
        // serverPort() for it.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    // The request is read and thrown away, and the reply goes out on the first
                    // bytes that arrive. That is enough here because the caller only has to find
                    // the host answering.
                    s->readAll();
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK");
                    // Closes only after the pending reply bytes are written, which matches the
                    // Connection: close header.
                    s->disconnectFromHost();
                });
                // The socket is a child of the server and would otherwise live until the server is
                // destroyed.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(serverPort()); }
};

// A port nothing listens on.
QString deadUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // The port has to be read before close(), because serverPort() returns 0 once the server no
    // longer listens. Binding first gives a number that was free a moment ago, so a connection to
    // it is refused at once and needs no timeout.
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}

// Fixture for a sale of 96.37 with a card terminal set up. The callbacks given to the tender store
// their last values in the members below, so a test checks the status line and the closing without
// a form.
class Dispatch : public TenderDbTest {
protected:
    void SetUp() override
    {
        TenderDbTest::SetUp();
        setParam("BRANCH", 41, "Y");
        TCardTerminal& c = Glob().CardTerminal;
        c.DeviceID = QStringLiteral("PED-01");
        c.Status = QStringLiteral("Y");
        // A neutral issuer; the two tests about reaching the card host replace it with TJ or
        // NEDBANK before they open the tender.
        c.Issuer = QStringLiteral("DEMO");
        // Pins the link state, so the outcome does not depend on the network of the machine that
        // runs the tests.
        sfg_SetLinkStateSource([] { return NetLinkState::Online; });
    }
    void TearDown() override
    {
        // The source is set through a free function and would outlive this fixture, so it is taken
        // out again for the tests that follow.
        sfg_SetLinkStateSource(nullptr);
        TenderDbTest::TearDown();
    }
    // The callbacks are attached before show(), so anything the tender reports while it opens is
    // captured too. closeScreen only sets a flag: the tender object stays alive, and a test that
    // needs the closing step calls closing() itself.
    void open()
    {
        t = std::make_unique<TTender>();
        t->status = [this](const QString& kind, const QString& text) {
            statusKind = kind;
            statusText = text;
        };
        t->clearStatus = [this] { statusKind.clear(), statusText.clear(); };
        t->closeScreen = [this] { closed = true; };
        t->show();
    }
    // Messages of the TfrmCMN002 dialogs in the order shown. The list covers the whole log, so an
    // unchanged size after a second action means that no further message appeared.
    QStringList information() const
    {
        QStringList out;
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.form == QLatin1String("TfrmCMN002"))
                out << d.message;
        return out;
    }

    std::unique_ptr<TTender> t;
    QString statusKind, statusText;
    bool closed = false;
};

} // namespace

TEST_F(Dispatch, TwoApprovedCardsStayTwoRowsThatAddUp)
{
    // The first card approves only 40 of the 96.37 asked for, the second the remaining 56.37.
    cards.cardAnswers << TCardPaymentAnswer{QStringLiteral("OK"), 40, 0}
                      << TCardPaymentAnswer{QStringLiteral("OK"), 56.37, 0};
    open();
    EXPECT_TRUE(t->layout[TenderField::CreditCards].readOnly);
    t->acceptCards();
    // A part payment is kept, but it cannot complete the sale, so the button has to stay enabled
    // for the second card.
    EXPECT_EQ(statusText, QStringLiteral("Tendered Amount is LESS than the Total Due"));
    EXPECT_TRUE(t->acceptCardsEnabled);
    t->acceptCards();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    ASSERT_EQ(cards.calls.size(), 2);
    // Each request asks for the balance still open: 96.37 at first, then 96.37 - 40 = 56.37.
    EXPECT_DOUBLE_EQ(cards.calls[0].amount, 96.37);
    EXPECT_DOUBLE_EQ(cards.calls[1].amount, 56.37);
    EXPECT_EQ(cards.calls[0].txTp, QStringLiteral("POSCSH"));
    const QList<Row> cr = rows(QStringLiteral("CR"));
    ASSERT_EQ(cr.size(), 2);
    EXPECT_DOUBLE_EQ(cr[0].amount, 40);
    EXPECT_DOUBLE_EQ(cr[1].amount, 56.37);
    EXPECT_DOUBLE_EQ(header().CreditCards, 96.37);
    // The double numbers its codes by call, so A1 followed by A2 proves that the second card added
    // a row and did not overwrite the first.
    EXPECT_EQ(column(QStringLiteral("SELECT AuthCode FROM TempPayments ORDER BY RecID")),
              (QStringList{QStringLiteral("A1"), QStringLiteral("A2")}));
}

TEST_F(Dispatch, CardAndCashBackAreChargedTogetherAndTheCashBackIsChange)
{
    // Purchase 96.37 and cash back 50 come as separate values. The card field takes their sum,
    // 146.37, and the part above the total due, 50, becomes the change.
    cards.cardAnswers << TCardPaymentAnswer{QStringLiteral("OK"), 96.37, 50};
    open();
    t->acceptCards();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    EXPECT_DOUBLE_EQ(t->amounts[TenderField::CreditCards], 146.37);
    EXPECT_DOUBLE_EQ(header().CreditCards, 146.37);
    EXPECT_DOUBLE_EQ(header().TenderChange, 50);
    const QList<Row> cr = rows(QStringLiteral("CR"));
    ASSERT_EQ(cr.size(), 1);
    // The double writes an Amount of 96.37 with 50 beside it in VouchAmount. The row must carry
    // both parts after acceptance, or it would not match the 146.37 in the header.
    EXPECT_DOUBLE_EQ(cr[0].amount, 146.37);
}

TEST_F(Dispatch, AnUnreachableJunctionHostGoesOfflineWhichNeedsTheRight)
{
    Glob().CardTerminal.Issuer = QStringLiteral("TJ");
    Glob().CardTerminal.HostAddress = deadUrl();
    setAccess(90, "N");
    open();
    t->acceptCards();
    // The double records driver and offline calls in one list, so an empty list means that neither
    // was opened without the right.
    EXPECT_TRUE(cards.calls.isEmpty());
    EXPECT_TRUE(t->acceptCardsEnabled);

    // The right is changed while the tender is open. The next press must see the new value, so it
    // may not be remembered from show() or from the first press.
    setAccess(90, "Y");
    cards.offlineAnswers << TCardPaymentAnswer{QStringLiteral("OK"), 96.37, 0};
    t->acceptCards();
    // A single call, and it is the offline one: with the host unreachable the driver is skipped,
    // not tried first.
    ASSERT_EQ(cards.calls.size(), 1);
    EXPECT_EQ(cards.calls[0].screen, QStringLiteral("offline"));
    EXPECT_DOUBLE_EQ(cards.calls[0].amount, 96.37);
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    // No driver wrote a row: acceptance writes the one for the offline amount.
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("CR")), 96.37);
}

TEST_F(Dispatch, AReachableHostGoesToTheDriverAndADeclineToTheOfflineCapture)
{
    CardHost host;
    Glob().CardTerminal.Issuer = QStringLiteral("NEDBANK");
    // For this issuer the address is supplied through branch parameter 108, whereas the TJ test
    // puts it in the terminal's HostAddress.
    setParam("BRANCH", 108, host.url().toUtf8().constData());
    setAccess(90, "Y");
    // An answer of "failed" leads on to the offline capture. Compare the unscripted "CANCEL" in
    // the card failure test, which ends in a message or in nothing.
    cards.cardAnswers << TCardPaymentAnswer{QStringLiteral("failed"), 0, 0};
    cards.offlineAnswers << TCardPaymentAnswer{QStringLiteral("CANCEL"), 0, 0};
    open();
    t->acceptCards();
    ASSERT_EQ(cards.calls.size(), 2);
    EXPECT_EQ(cards.calls[0].screen, QStringLiteral("card"));
    EXPECT_EQ(cards.calls[1].screen, QStringLiteral("offline"));
    // Cancelling the offline capture as well leaves the tender open and unpaid, so the cashier can
    // choose again.
    EXPECT_EQ(t->xReturn, QStringLiteral("START"));
    EXPECT_TRUE(t->acceptCardsEnabled);
    // Comparing against a list of one also checks that exactly one monitor row exists; its two
    // columns are joined into a single text.
    EXPECT_EQ(column(QStringLiteral("SELECT Process || CardProcess FROM SYSMonitor2")),
              QStringList{QStringLiteral("CARDY")});
}

TEST_F(Dispatch, TheOfflineCaptureReplacesTheCardAmount)
{
    setAccess(90, "Y");
    open();
    // An amount is already in the field. The capture's 40 and cash back 5 must replace it, giving
    // 45 and not 55.
    t->setAmount(TenderField::CreditCards, 10);
    cards.offlineAnswers << TCardPaymentAnswer{QStringLiteral("OK"), 40, 5};
    ASSERT_TRUE(t->ProcessOfflinePED());
    EXPECT_DOUBLE_EQ(t->amounts[TenderField::CreditCards], 45);
}

TEST_F(Dispatch, ACardFailureWithAReasonIsShownAndWithoutOneLetsTheCashierTryAgain)
{
    // No card answer is queued, so the double returns CANCEL and leaves this text in
    // Glob().LastErrorText, from where the tender takes the reason for its message.
    cards.failureText = QStringLiteral("Declined by the bank");
    open();
    t->acceptCards();
    ASSERT_EQ(information().size(), 1);
    EXPECT_EQ(information()[0], QStringLiteral("003T-013\nCARD PROCESSING ERROR\n\nDeclined by the bank"));
    EXPECT_TRUE(t->acceptCardsEnabled);

    cards.failureText.clear();
    t->acceptCards();
    // Still one message: the second CANCEL came without a reason and adds no dialog.
    EXPECT_EQ(information().size(), 1);
    EXPECT_TRUE(t->acceptCardsEnabled);
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(Dispatch, WithoutCardPaymentsInTheBuildTheCashierIsToldSo)
{
    // Removes the card screens altogether. The tender has to check for them before it calls, and
    // it reports their absence under the same code as a card failure.
    tender_SetCardScreens(nullptr);
    open();
    t->acceptCards();
    ASSERT_EQ(information().size(), 1);
    EXPECT_EQ(information()[0],
              QStringLiteral("003T-013\nCARD PROCESSING ERROR\n\nCard payment is not available in this build."));
    EXPECT_DOUBLE_EQ(t->amounts[TenderField::CreditCards], 0);
    EXPECT_EQ(t->xReturn, QStringLiteral("START"));
}

TEST_F(Dispatch, AnOverTenderedSaleOpensNeitherCardsNorWallets)
{
    open();
    // 100 in cash exceeds the 96.37 due, so there is no balance left to charge to a card or
    // wallet.
    t->setAmount(TenderField::Cash, 100);
    t->acceptCards();
    t->acceptWallets();
    EXPECT_TRUE(cards.calls.isEmpty());
    EXPECT_TRUE(loyalty.calls.isEmpty());
    EXPECT_TRUE(t->acceptCardsEnabled);
}

TEST_F(Dispatch, AWalletPaymentAddsWhatWasPaidAndAccepts)
{
    // The wallet pays the full balance, so the same press that books the amount also accepts the
    // tender.
    loyalty.walletAnswers << TWalletAnswer{QStringLiteral("OK"), 96.37};
    open();
    t->xWalletType = QStringLiteral("Celbux");
    t->acceptWallets();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    ASSERT_EQ(loyalty.calls.size(), 1);
    EXPECT_EQ(loyalty.calls[0].text1, QStringLiteral("POSCSH"));
    EXPECT_EQ(loyalty.calls[0].text2, QStringLiteral("Celbux"));
    EXPECT_DOUBLE_EQ(loyalty.calls[0].a, 96.37);
    EXPECT_DOUBLE_EQ(header().Wallets, 96.37);
    const QList<Row> wl = rows(QStringLiteral("WL"));
    // The wallet double has already written its WL row. One row here means that acceptance did not
    // write a second one for the same money.
    ASSERT_EQ(wl.size(), 1);
    EXPECT_DOUBLE_EQ(wl[0].amount, 96.37);
}

// A value of branch parameter 180 and whether the wallet dialog is expected to open for a return.
struct WalletReturnCase {
    const char* branch180;
    bool opens;
};
// Combines the fixture with the parameter interface, which adds GetParam() without bringing in a
// second test base class.
class WalletReturns : public Dispatch, public ::testing::WithParamInterface<WalletReturnCase> {};

TEST_P(WalletReturns, RefusedOnReturnsOnlyWhenTheBranchSaysN)
{
    setParam("BRANCH", 180, GetParam().branch180);
    // Replaces the fixture's sale with a return before the tender opens, since the tender works on
    // the current document.
    openSale(QStringLiteral("POSCSR"), 50);
    open();
    t->acceptWallets();
    // With no wallet answer queued the double cancels, so the test looks only at whether the
    // dialog was reached, not at a payment.
    EXPECT_EQ(loyalty.count(QStringLiteral("wallet")), GetParam().opens ? 1 : 0);
    if (!GetParam().opens) {
        EXPECT_EQ(statusKind, QStringLiteral("Error"));
        EXPECT_EQ(statusText, QStringLiteral("User is not allowed to do returns on digital wallets."));
    }
}

INSTANTIATE_TEST_SUITE_P(Branch180, WalletReturns,
                         ::testing::Values(WalletReturnCase{"N", false}, WalletReturnCase{"Y", true},
                                           WalletReturnCase{"", true}));

TEST_F(Dispatch, TheVoucherFieldAlwaysTakesTheDialogsAmount)
{
    // Two answers for two visits to the dialog: 15 first, then 0.
    loyalty.redeemAnswers << TRedeemAnswer{15, 0, QString(), false} << TRedeemAnswer{0, 0, QString(), false};
    open();
    t->setAmount(TenderField::Vouchers, 20);
    t->redeemVouchers();
    // The 20 typed before is replaced by the dialog's 15, not raised to 35.
    EXPECT_DOUBLE_EQ(t->amounts[TenderField::Vouchers], 15);
    EXPECT_DOUBLE_EQ(t->sTendered, 15);
    ASSERT_EQ(loyalty.calls.size(), 1);
    EXPECT_DOUBLE_EQ(loyalty.calls[0].a, 96.37); // total due
    EXPECT_DOUBLE_EQ(loyalty.calls[0].b, 76.37); // the balance with the vouchers typed
    // An answer of 0 has to clear the field. Treating it as "nothing changed" would leave the 15
    // of the first visit standing.
    t->redeemVouchers();
    EXPECT_DOUBLE_EQ(t->amounts[TenderField::Vouchers], 0);
    EXPECT_EQ(t->xReturn, QStringLiteral("START")); // redemption never accepts
    EXPECT_FALSE(t->xParkSale);
    EXPECT_FALSE(closed);
}

TEST_F(Dispatch, ASaleParkedFromTheRedemptionClosesTheTenderWithTheFlag)
{
    // The last value reports that the sale was parked inside the dialog.
    loyalty.redeemAnswers << TRedeemAnswer{0, 0, QString(), true};
    open();
    t->redeemVouchers();
    EXPECT_TRUE(t->xParkSale);
    EXPECT_TRUE(closed);
    // The return value stays START, so whoever opened the tender has to look at xParkSale to tell
    // a parked sale from other ways out.
    EXPECT_EQ(t->xReturn, QStringLiteral("START"));
}

// ---- redemption reversals when the tender is abandoned ----

class Reversals : public Dispatch {
protected:
    // Leaves an open tender that already carries three loyalty redemptions and one store voucher.
    // Each test then takes a different way out.
    void SetUp() override
    {
        Dispatch::SetUp();
        setParam("CO", 93, "Y");
        Glob().LoyaltyUse = QStringLiteral("Y");
        // These values come back in the reversal request, so each one is distinct enough to show a
        // mix-up between fields.
        TDocLoyaltyGroup& l = CurrentDocument().Loyalty;
        l.LoyaltySys211 = QStringLiteral("https://rewards.example/api/");
        l.LoyaltySys212 = QStringLiteral("tilluser");
        l.LoyaltySys213 = QStringLiteral("secret");
        l.LoyaltySys214 = QStringLiteral("POS");
        l.LoyaltyDocNo() = QStringLiteral("L0042");
        l.TotalAvailableBalance() = 100;
        // Three redemptions on one card with different amounts, so the tests can tell by amount
        // which rows were reversed and which remain.
        writeRow(QStringLiteral("VC"), 10, QStringLiteral("I"), QStringLiteral("CARD-1"));
        writeRow(QStringLiteral("VC"), 5, QStringLiteral("I"), QStringLiteral("CARD-1"));
        writeRow(QStringLiteral("VC"), 7, QStringLiteral("I"), QStringLiteral("CARD-1"));
        writeRow(QStringLiteral("VC"), 3); // a store voucher stays
        // The dialog reports 3 and 22, in line with the rows above: the store voucher of 3 and
        // redemptions of 10 + 5 + 7 = 22.
        loyalty.redeemAnswers << TRedeemAnswer{3, 22, QStringLiteral("200"), false};
        open();
        t->redeemVouchers();
    }
};

TEST_F(Reversals, CancellingReversesEachRedemptionOnceAndDeletesIt)
{
    t->cancel();
    // The reversals are checked after closing(), which the test calls itself because closeScreen
    // only sets a flag here.
    ASSERT_TRUE(t->closing());
    ASSERT_EQ(loyalty.reversals.size(), 3);
    // The middle request is examined, to show that every request carries the data of its own row.
    const TRedeemReversalRequest& r = loyalty.reversals[1];
    EXPECT_EQ(r.CardNo, QStringLiteral("CARD-1"));
    EXPECT_DOUBLE_EQ(r.RedeemAmount, 5);
    // RedeemAmount is the row's 5, while Amount is the total of the sale.
    EXPECT_DOUBLE_EQ(r.Amount, 96.37);
    EXPECT_EQ(r.BaseURL, QStringLiteral("https://rewards.example/api/"));
    EXPECT_EQ(r.XUsername, QStringLiteral("tilluser"));
    EXPECT_EQ(r.XPassword, QStringLiteral("secret"));
    EXPECT_EQ(r.DocNo, QStringLiteral("L0042"));
    // This is not the card terminal's DeviceID, which the fixture sets to PED-01.
    EXPECT_EQ(r.DeviceId, QStringLiteral("01"));
    EXPECT_EQ(r.OperatorName, QStringLiteral("Jane Cashier"));
    const QList<Row> left = rows(QStringLiteral("VC"));
    ASSERT_EQ(left.size(), 1);
    EXPECT_DOUBLE_EQ(left[0].amount, 3);
    // A second close finds nothing left to reverse.
    ASSERT_TRUE(t->closing());
    // The double deletes a row once its reversal is confirmed, so the repeated close cannot pay a
    // redemption back twice.
    EXPECT_EQ(loyalty.reversals.size(), 3);
}

TEST_F(Reversals, AFailedReversalStopsThereWithTheLaterRowsKept)
{
    // The status is written in lower case on purpose: success must be recognised whatever the
    // case.
    loyalty.reverseAnswers << TPayloadAnswer{QStringLiteral("success"), QString()}
                           << TPayloadAnswer{QStringLiteral("FAILED"), QStringLiteral("Platform unavailable")};
    t->cancel();
    // A failed reversal is shown but does not hold the cashier on the screen; the rows left behind
    // keep the record.
    EXPECT_TRUE(t->closing());
    EXPECT_EQ(loyalty.reversals.size(), 2);
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("003T-036"));
    EXPECT_EQ(d->message, QStringLiteral("\nPlatform unavailable\n"));
    EXPECT_EQ(d->routine, QStringLiteral("Process_RedeemReversals"));
    QList<double> amounts;
    for (const Row& r : rows(QStringLiteral("VC")))
        amounts << r.amount;
    // 10 was reversed and deleted, 5 failed, 7 was never tried, and 3 is the store voucher.
    EXPECT_EQ(amounts, (QList<double>{5, 7, 3}));
}

TEST_F(Reversals, AFailingReadRefusesTheClose)
{
    SqlBatch hide;
    // Renaming the table makes the read fail while its rows survive, so the second half of the
    // test can find them again.
    hide.add(QStringLiteral("ALTER TABLE TempPayments RENAME TO TempPaymentsAway"), {});
    ASSERT_TRUE(db().til_ExecSQL(hide, false));
    t->cancel();
    // If the rows cannot be read, nobody knows whether redemptions are outstanding, so the close
    // is refused. This differs from a failed reversal, which lets the screen close.
    EXPECT_FALSE(t->closing());
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("003T-036"));
    EXPECT_TRUE(d->message.startsWith(QStringLiteral("\nSQL Error on Table: TempPayments\n")));
    EXPECT_EQ(d->routine, QStringLiteral("Read_TempPayments"));
    SqlBatch back;
    back.add(QStringLiteral("ALTER TABLE TempPaymentsAway RENAME TO TempPayments"), {});
    ASSERT_TRUE(db().til_ExecSQL(back, false));
    EXPECT_TRUE(t->closing());
    // After the table is back, the same tender can be closed and all three redemptions are
    // reversed.
    EXPECT_EQ(loyalty.reversals.size(), 3);
}

TEST_F(Reversals, AnAcceptedTenderKeepsItsRedemptions)
{
    // The vouchers field holds 3 from the redemption dialog, so 100 in cash more than covers the
    // remaining 93.37.
    t->setAmount(TenderField::Cash, 100);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    EXPECT_TRUE(t->closing());
    // closing() also runs after an accepted tender. Here the redemptions have paid for part of the
    // sale and must stay.
    EXPECT_TRUE(loyalty.reversals.isEmpty());
}
