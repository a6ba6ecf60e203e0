#include "core/Clock.h"
#include "core/Connectivity.h"
#include "core/InFlight.h"
#include "core/SupervisorAuth.h"
#include "platform/ui/ModalHost.h"
#include "support/FakeHttpPeer.h"
#include "support/RefusedWrites.h"
#include "tender/Tender.h"
#include "tender/TenderTestEnv.h"
#include "tender/card/S2SCardPayment.h"
#include "tender/card/screens/CardScreens.h"
#include "tender/card/screens/WQM004T.h"
#include "tender/card/screens/WQM004TA.h"
#include "tender/card/screens/WQM004TB.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <mutex>

using namespace till;
using namespace till::test;

namespace {

const QByteArray kApproved =
    R"({"response_code":"00","response_text":"ok","amount":9637,"reference":"R-SW","tran":"10",)"
    R"("card":"4111111111111111","card_name":"VISA CREDIT","authID":"AUTH9","rrn":"RRN77","seq":"12","sign":false,)"
    R"("aid":"A0000000031010","apl":"VISA","tvr":"0000008000","tsi":"E800","cryptogram":"9F26AB",)"
    R"("cryptogram_type":"TC","cvm_results":"420300","card_entry":"CHIP","pin_statement":"PIN VERIFIED",)"
    R"("ext_payment":"3","track2":"4111111111111111=2512101"})";

class CardDriver : public TenderDbTest {
protected:
    void SetUp() override
    {
        TenderDbTest::SetUp();
        if (HasFatalFailure())
            return;
        tender_InstallCardScreens();
        ASSERT_TRUE(peer.listenHttp());
        SysGlobals& g = Glob();
        TCardTerminal& c = g.CardTerminal;
        c.DeviceID = QStringLiteral("PED-01");
        c.Status = QStringLiteral("Y");
        c.Issuer = QStringLiteral("TJ");
        c.HostAddress = peer.baseUrl();
        c.DefaultPrinter = QStringLiteral("CARDSLIP");
        g.BranchDetails.ShortName = QStringLiteral("MAIN");
        g.TempPath = programFolder() + QStringLiteral("Temp/");
        setParam("BRANCH", 41, "Y");
        setParam("BRANCH", 124, "1");
        setParam("BRANCH", 145, "S145");
        setParam("CO", 32, "ZAR");
        setAccess(90, "Y");
        sfg_SetLinkStateSource([] { return NetLinkState::Online; });
        ssv_SetSupervisorScreenHook([this](const QString&, const QString&, int, const QString&, const QString&) {
            ++supervisorAsked;
            return supervisorAnswer;
        });
        ui::setModalHandler([this](QDialog& d) { return drive(d); });
    }
    void TearDown() override
    {
        ui::setModalHandler(nullptr);
        ssv_SetSupervisorScreenHook(nullptr);
        sfg_SetLinkStateSource(nullptr);
        tender_SetS2SCardPayments(nullptr);
        TenderDbTest::TearDown();
    }

    int drive(QDialog& d)
    {
        if (auto* f = qobject_cast<TfrmWQM004T*>(&d)) {
            f->driver().reversalGapMs = 20;
            screen = f;
            d.show();
            QCoreApplication::processEvents();
            if (d.isVisible()) {
                if (onCardScreen)
                    onCardScreen(*f);
                else
                    f->btnPayNow->click();
            }
            shownMessage = f->lblMessage->text();
            shownDescription = f->lblDescription->text();
            screen = nullptr;
            return d.result();
        }
        if (auto* picker = qobject_cast<TfrmWQM004TB*>(&d)) {
            d.show();
            picker->btnCancel->click();
            return d.result();
        }
        if (auto* o = qobject_cast<TfrmWQM004TA*>(&d)) {
            d.show();
            if (onOffline)
                onOffline(*o);
            return d.result();
        }
        return QDialog::Rejected;
    }

    TCardPaymentAnswer pay(double amount = 96.37, const QString& txTp = QStringLiteral("POSCSH"))
    {
        return tender_CardScreens().ProcessCardPayment(txTp, amount, 0);
    }
    int inFlight() { return count(QStringLiteral("SysInFlightRequests")); }
    QString requestRef(int i) const
    {
        return QJsonDocument::fromJson(peer.requests.value(i).body).object().value(QStringLiteral("reference")).toString();
    }
    QString originalRef(int i) const
    {
        return QJsonDocument::fromJson(peer.requests.value(i).body)
            .object()
            .value(QStringLiteral("original_reference"))
            .toString();
    }
    QStringList logFiles() const
    {
        return QDir(Glob().TempPath).entryList({QStringLiteral("JunctionPOS_T0001_*.log")}, QDir::Files, QDir::Name);
    }
    QStringList shown(const QString& form) const
    {
        QStringList out;
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.form == form)
                out << d.message;
        return out;
    }
    // Everything the till keeps of the payment: its rows, in-flight rows, log files.
    QString everythingKept()
    {
        QString all = column(QStringLiteral("SELECT CardNo || '|' || Response || '|' || CardName FROM TempPayments")).join(u'\n');
        all += column(QStringLiteral("SELECT Reference || Message FROM SysInFlightRequests")).join(u'\n');
        for (const QString& name : logFiles()) {
            QFile f(Glob().TempPath + name);
            f.open(QIODevice::ReadOnly);
            all += QString::fromUtf8(f.readAll());
        }
        QFile failed(Glob().SqlPath + QStringLiteral("SQLError-TILL.txt"));
        if (failed.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(failed.readAll());
        return all;
    }

    FakeHttpPeer peer;
    TfrmWQM004T* screen = nullptr;
    std::function<void(TfrmWQM004T&)> onCardScreen;
    std::function<void(TfrmWQM004TA&)> onOffline;
    QString shownMessage, shownDescription;
    int supervisorAsked = 0;
    QString supervisorAnswer = QStringLiteral("OK");
};

TEST_F(CardDriver, AnApprovedPaymentIsOneMaskedCRRowWrittenWithItsInFlightRowGone)
{
    int inFlightWhenSent = -1;
    peer.onRequest = [&](const FakeHttpRequest&) { inFlightWhenSent = inFlight(); };
    peer.answers << FakeHttpAnswer::json(kApproved);
    const TCardPaymentAnswer a = pay();
    ASSERT_EQ(a.xReturn, QStringLiteral("OK")) << Glob().LastErrorText.toStdString();
    EXPECT_DOUBLE_EQ(a.xAmount, 96.37);
    EXPECT_DOUBLE_EQ(a.xCashback, 0);
    EXPECT_EQ(inFlightWhenSent, 1);
    EXPECT_EQ(inFlight(), 0);
    ASSERT_EQ(peer.requests.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(peer.requests[0].body).object();
    EXPECT_EQ(body.value(QStringLiteral("amount")).toInteger(), 9637);
    EXPECT_EQ(body.value(QStringLiteral("store")).toString(), QStringLiteral("S145"));
    EXPECT_EQ(body.value(QStringLiteral("chain")).toString(), QStringLiteral("MAIN"));
    EXPECT_EQ(body.value(QStringLiteral("pos")).toString(), QStringLiteral("PED-01"));

    TillQuery q(QStringLiteral("SELECT * FROM TempPayments"), {}, db());
    ASSERT_TRUE(q.first());
    EXPECT_EQ(q.str(QStringLiteral("PayCode")), QStringLiteral("CR"));
    EXPECT_EQ(q.toInt(QStringLiteral("LineNo")), 1);
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("Amount")), 96.37);
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("CCYAmount")), 96.37);
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("CCYRate")), 1);
    EXPECT_EQ(q.str(QStringLiteral("CCYCode")), QStringLiteral("ZAR"));
    EXPECT_EQ(q.str(QStringLiteral("CardNo")), QStringLiteral("************1111"));
    EXPECT_EQ(q.str(QStringLiteral("CardName")), QStringLiteral("VISA CREDIT"));
    EXPECT_EQ(q.toInt(QStringLiteral("CardBudget")), 3);
    EXPECT_EQ(q.str(QStringLiteral("AuthCode")), QStringLiteral("9F26AB"));
    EXPECT_EQ(q.str(QStringLiteral("CCAuthID")), QStringLiteral("AUTH9"));
    EXPECT_EQ(q.str(QStringLiteral("CCTerminalID")), QStringLiteral("PED-01"));
    EXPECT_EQ(q.str(QStringLiteral("CCSessionID")), QStringLiteral("12"));
    EXPECT_EQ(q.str(QStringLiteral("CCRRN")), QStringLiteral("RRN77"));
    EXPECT_EQ(q.str(QStringLiteral("CCMerchantID")), QStringLiteral("S145"));
    EXPECT_EQ(q.str(QStringLiteral("CCMerchantRef")), QStringLiteral("420300"));
    EXPECT_EQ(q.str(QStringLiteral("CCUUID")), QStringLiteral("R-SW"));
    EXPECT_EQ(q.str(QStringLiteral("CCPOSEntry")), QStringLiteral("CHIP"));
    EXPECT_EQ(q.str(QStringLiteral("Signature")), QStringLiteral("False"));
    EXPECT_EQ(q.str(QStringLiteral("CCEMVTC")), QStringLiteral("TC"));
    EXPECT_FALSE(q.str(QStringLiteral("Response")).isEmpty());
    EXPECT_FALSE(q.str(QStringLiteral("Response")).contains(QStringLiteral("track2")));
    EXPECT_TRUE(q.str(QStringLiteral("CardCVC")).isEmpty());

    const QStringList files = logFiles();
    ASSERT_EQ(files.size(), 1);
    QFile log(Glob().TempPath + files[0]);
    EXPECT_EQ(log.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("ProcessTJReq: Successfully wrote temporary payment record.")));
    EXPECT_TRUE(text.contains(QStringLiteral("ProcessTJReq: Assigned CardNo: ************1111")));
    EXPECT_FALSE(everythingKept().contains(QStringLiteral("4111111111111111")));
    EXPECT_EQ(shownMessage, QStringLiteral("Approved [00]"));
}

TEST_F(CardDriver, ADeclineAnswersFailedWithTheIssuersCodeAndLeavesNothingInFlight)
{
    peer.answers << FakeHttpAnswer::json(R"({"response_code":"05","card":"4111111111111111"})");
    const TCardPaymentAnswer a = pay();
    EXPECT_EQ(a.xReturn, QStringLiteral("FAILED"));
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
    EXPECT_EQ(inFlight(), 0);
    ASSERT_EQ(peer.requests.size(), 1);
    const QStringList info = shown(QStringLiteral("TfrmCMN002"));
    ASSERT_EQ(info.size(), 1);
    EXPECT_EQ(info[0], QStringLiteral("005I-001\rTransaction Declined. Reason: [05] Do not honor"));
    EXPECT_EQ(shownMessage, QStringLiteral("Do not honor [05]"));
    EXPECT_EQ(logFiles().size(), 1);
    EXPECT_FALSE(everythingKept().contains(QStringLiteral("4111111111111111")));
}

TEST_F(CardDriver, ATimeOutIsReversedUntilTheFirstSuccessAndNeverSentAgain)
{
    peer.answers << FakeHttpAnswer::silence() << FakeHttpAnswer::json(R"({"response_code":"96"})")
                 << FakeHttpAnswer::json(R"({"response_code":"00"})");
    const TCardPaymentAnswer a = pay();
    EXPECT_EQ(a.xReturn, QStringLiteral("FAILED"));
    ASSERT_EQ(peer.requests.size(), 3);
    EXPECT_EQ(peer.requests[0].path, QByteArray("/card"));
    EXPECT_EQ(peer.requests[1].path, QByteArray("/reverse"));
    EXPECT_EQ(peer.requests[2].path, QByteArray("/reverse"));
    EXPECT_EQ(originalRef(1), requestRef(0));
    EXPECT_EQ(originalRef(2), requestRef(0));
    EXPECT_EQ(inFlight(), 0);
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
    EXPECT_TRUE(shown(QStringLiteral("TfrmCMN005")).isEmpty());
    EXPECT_TRUE(shownMessage.endsWith(QStringLiteral(" [-1]"))) << shownMessage.toStdString();
    EXPECT_TRUE(shownMessage.startsWith(QStringLiteral("Purchase request timeout error."))) << shownMessage.toStdString();
}

TEST_F(CardDriver, AnUnconfirmedReversalKeepsItsRowWhichTheNextScreenReversesFirst)
{
    peer.answers << FakeHttpAnswer::silence() << FakeHttpAnswer::json(R"({"response_code":"96"})")
                 << FakeHttpAnswer::json(R"({"response_code":"91"})") << FakeHttpAnswer::json(R"({"response_code":"25"})");
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    ASSERT_EQ(peer.requests.size(), 4);
    const QStringList warnings = shown(QStringLiteral("TfrmCMN005"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0].trimmed(), kReverseFailedTJ);
    ASSERT_EQ(inFlight(), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SysInFlightRequests")), QStringList{QStringLiteral("R")});
    const QString first = requestRef(0);

    // The next card screen reverses the request left behind before anything else is sent.
    sfg_ClearDialogLog();
    peer.answers << FakeHttpAnswer::json(R"({"response_code":"00"})") << FakeHttpAnswer::json(kApproved);
    int inFlightAtPayment = -1;
    peer.onRequest = [&](const FakeHttpRequest& r) {
        if (r.path == "/card")
            inFlightAtPayment = inFlight();
    };
    EXPECT_EQ(pay().xReturn, QStringLiteral("OK"));
    ASSERT_EQ(peer.requests.size(), 6);
    EXPECT_EQ(peer.requests[4].path, QByteArray("/reverse"));
    EXPECT_EQ(originalRef(4), first);
    EXPECT_EQ(peer.requests[5].path, QByteArray("/card"));
    EXPECT_NE(requestRef(5), first);
    EXPECT_EQ(inFlightAtPayment, 1); // only the new payment's own row
    EXPECT_EQ(inFlight(), 0);
    ASSERT_EQ(shown(QStringLiteral("TfrmCMN002")).size(), 1);
    EXPECT_TRUE(shown(QStringLiteral("TfrmCMN002"))[0].contains(first));
    int cardRequests = 0;
    for (const FakeHttpRequest& r : peer.requests)
        cardRequests += r.path == "/card";
    EXPECT_EQ(cardRequests, 2); // the first payment was never sent again
}

TEST_F(CardDriver, AnApprovedPaymentWhoseRowCannotBeWrittenIsReversed)
{
    RefusedWrites refused(db(), QStringLiteral("TempPayments"), RefusedWrites::Insert);
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    peer.answers << FakeHttpAnswer::json(kApproved) << FakeHttpAnswer::json(R"({"response_code":"00"})");
    const TCardPaymentAnswer a = pay();
    EXPECT_EQ(a.xReturn, QStringLiteral("FAILED"));
    ASSERT_EQ(peer.requests.size(), 2);
    EXPECT_EQ(peer.requests[1].path, QByteArray("/reverse"));
    EXPECT_EQ(originalRef(1), QStringLiteral("R-SW"));
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
    EXPECT_EQ(inFlight(), 0);
    const QStringList warnings = shown(QStringLiteral("TfrmCMN005"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].trimmed().startsWith(
        QStringLiteral("The card payment was approved but could not be recorded, so it was reversed.")))
        << warnings[0].toStdString();
    EXPECT_FALSE(everythingKept().contains(QStringLiteral("4111111111111111")));
}

TEST_F(CardDriver, NothingIsSentWhenTheInFlightRowCannotBeWritten)
{
    RefusedWrites refused(db(), QStringLiteral("SysInFlightRequests"), RefusedWrites::Insert);
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    peer.answers << FakeHttpAnswer::json(kApproved);
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    EXPECT_EQ(peer.connections, 0);
    EXPECT_TRUE(Glob().LastErrorText.startsWith(QStringLiteral("The card payment was not sent")));
}

TEST_F(CardDriver, PaymentReversalDebpmrWritesNoRowAndStillAnswersOk)
{
    peer.answers << FakeHttpAnswer::json(R"({"response_code":"00","amount":5000})");
    const TCardPaymentAnswer a = pay(50, QStringLiteral("DEBPMR"));
    EXPECT_EQ(a.xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(a.xAmount, 50);
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
    EXPECT_EQ(inFlight(), 0);
    EXPECT_EQ(QJsonDocument::fromJson(peer.requests.value(0).body).object().value(QStringLiteral("tran")).toString(),
              QStringLiteral("20"));
}

TEST_F(CardDriver, AnUnknownIssuerFailsWith005001AndSendsNothing)
{
    Glob().CardTerminal.Issuer = QStringLiteral("tj");
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    EXPECT_EQ(peer.connections, 0);
    const ShownDialog* error = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, QStringLiteral("005-001"));
    EXPECT_EQ(error->program, QStringLiteral("WQM004T"));
    EXPECT_EQ(error->routine, QStringLiteral("ProcessTimer"));
    EXPECT_EQ(Glob().LastErrorText, kNoIssuer);
}

TEST_F(CardDriver, IssuersOfALaterBuildSayTheyAreNotAvailableAndSendNothing)
{
    for (const char* issuer : {"NEDBANK", "FNB", "EFTCORP"}) {
        Glob().CardTerminal.Issuer = QString::fromLatin1(issuer);
        EXPECT_EQ(pay().xReturn, issuer == QByteArray("EFTCORP") ? QStringLiteral("CANCEL") : QStringLiteral("FAILED"))
            << issuer;
    }
    EXPECT_EQ(peer.connections, 0);
    // NEDBANK and FNB say so; EFTCORP's currency pick was cancelled, which ends it unsent.
    EXPECT_EQ(shown(QStringLiteral("TfrmCMN002")).size(), 2);
    EXPECT_TRUE(shown(QStringLiteral("TfrmCMN002")).join(u'\n').contains(QStringLiteral("not available in this build")));
}

TEST_F(CardDriver, EscapeAnswersCancelAndSendsNothing)
{
    onCardScreen = [](TfrmWQM004T& f) { QTest::keyClick(&f, Qt::Key_Escape); };
    EXPECT_EQ(pay().xReturn, QStringLiteral("CANCEL"));
    EXPECT_EQ(peer.connections, 0);
    EXPECT_EQ(inFlight(), 0);
}

TEST_F(CardDriver, WhileARequestRunsTheScreenIgnoresPayNowEscapeAndClose)
{
    bool visibleDuring = false, busyDuring = false;
    peer.onRequest = [&](const FakeHttpRequest&) {
        ASSERT_NE(screen, nullptr);
        busyDuring = screen->driver().Busy();
        screen->btnPayNow->click();
        screen->btnOffline->click();
        QTest::keyClick(screen, Qt::Key_Escape);
        QTest::keyClick(screen, Qt::Key_F10);
        screen->close();
        visibleDuring = screen->isVisible();
    };
    peer.answers << FakeHttpAnswer::json(kApproved) << FakeHttpAnswer::json(kApproved);
    EXPECT_EQ(pay().xReturn, QStringLiteral("OK"));
    EXPECT_TRUE(busyDuring);
    EXPECT_TRUE(visibleDuring);
    EXPECT_EQ(peer.requests.size(), 1);
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 1);
}

TEST_F(CardDriver, ALogFileIsSavedForEveryAttempt)
{
    peer.answers << FakeHttpAnswer::json(kApproved) << FakeHttpAnswer::json(R"({"response_code":"51"})")
                 << FakeHttpAnswer::json("broken", 500, "Internal Server Error");
    Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0, 1)));
    pay();
    Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0, 2)));
    pay();
    Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0, 3)));
    pay();
    Clock::setFixed(QDateTime());
    EXPECT_EQ(logFiles(), (QStringList{QStringLiteral("JunctionPOS_T0001_20260302100000001.log"),
                                       QStringLiteral("JunctionPOS_T0001_20260302100000002.log"),
                                       QStringLiteral("JunctionPOS_T0001_20260302100000003.log")}));
}

TEST_F(CardDriver, SetUpReadsTheTimeOutAndTheRate)
{
    struct Case {
        const char* param;
        int ms;
    };
    for (const Case c : {Case{"", 90000}, Case{"abc", 90000}, Case{"45", 45000}, Case{"2.5", 90000}}) {
        setParam("BRANCH", 124, c.param);
        int seen = 0;
        QString amountShown;
        onCardScreen = [&](TfrmWQM004T& f) {
            seen = f.driver().ResponseTimeOut();
            amountShown = f.lblAmount->text();
            QTest::keyClick(&f, Qt::Key_Escape);
        };
        pay(123.4);
        EXPECT_EQ(seen, c.ms) << c.param;
        EXPECT_EQ(amountShown, QStringLiteral("123.40"));
    }
}

struct CashbackCase {
    const char* issuer;
    const char* txTp;
    const char* branch87;
    bool offered;
};

class CardDriverCashback : public CardDriver, public ::testing::WithParamInterface<CashbackCase> {};

TEST_P(CardDriverCashback, IsOfferedOnlyOnSalesWithTheParameterAndNeverForScanToPay)
{
    Glob().CardTerminal.Issuer = QString::fromLatin1(GetParam().issuer);
    setParam("BRANCH", 87, GetParam().branch87);
    bool enabled = true, editable = true;
    onCardScreen = [&](TfrmWQM004T& f) {
        enabled = f.edCashBack->isEnabled();
        editable = !f.edCashBack->isReadOnly();
        QTest::keyClick(&f, Qt::Key_Escape);
    };
    pay(100, QString::fromLatin1(GetParam().txTp));
    EXPECT_EQ(enabled && editable, GetParam().offered);
}

INSTANTIATE_TEST_SUITE_P(Cases, CardDriverCashback,
                         ::testing::Values(CashbackCase{"TJ", "POSCSH", "Y", true}, CashbackCase{"TJ", "posasl", "Y", true},
                                           CashbackCase{"TJ", "POSCSH", "N", false},
                                           CashbackCase{"TJ", "POSCSR", "Y", false},
                                           CashbackCase{"TJ", "DEBPMT", "Y", false},
                                           CashbackCase{"S2S", "POSCSH", "Y", false}));

TEST_F(CardDriver, CashBackTypedAndEnteredGoesAsCode60AndComesBackApart)
{
    setParam("BRANCH", 87, "Y");
    onCardScreen = [](TfrmWQM004T& f) {
        f.edCashBack->setFocus();
        f.edCashBack->selectAll();
        QTest::keyClicks(f.edCashBack, QStringLiteral("50.00"));
        QTest::keyClick(f.edCashBack, Qt::Key_Return);
    };
    peer.answers << FakeHttpAnswer::json(R"({"response_code":"00","amount":15000,"cash":5000,"tran":"60"})");
    const TCardPaymentAnswer a = pay(100);
    ASSERT_EQ(a.xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(a.xAmount, 100);
    EXPECT_DOUBLE_EQ(a.xCashback, 50);
    const QJsonObject body = QJsonDocument::fromJson(peer.requests.value(0).body).object();
    EXPECT_EQ(body.value(QStringLiteral("tran")).toString(), QStringLiteral("60"));
    EXPECT_EQ(body.value(QStringLiteral("amount")).toInteger(), 15000);
    EXPECT_EQ(body.value(QStringLiteral("cash")).toInteger(), 5000);
    EXPECT_EQ(column(QStringLiteral("SELECT VouchAmount FROM TempPayments")), QStringList{QStringLiteral("50")});
}

TEST_F(CardDriver, OfflineOpensTheCaptureAndTakesItsAnswer)
{
    onCardScreen = [](TfrmWQM004T& f) { f.btnOffline->click(); };
    onOffline = [](TfrmWQM004TA& o) { o.btnPayNow->click(); };
    const TCardPaymentAnswer a = pay(80);
    EXPECT_EQ(a.xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(a.xAmount, 80);
    EXPECT_EQ(supervisorAsked, 1);
    EXPECT_EQ(peer.connections, 0);
    EXPECT_EQ(Glob().CardSlipOffline, 1);
}

TEST_F(CardDriver, OfflineWithoutTheRightIsDisabled)
{
    setAccess(90, "N");
    bool enabled = true;
    onCardScreen = [&](TfrmWQM004T& f) {
        enabled = f.btnOffline->isEnabled();
        f.btnOffline->click();
        QTest::keyClick(&f, Qt::Key_F5);
        QTest::keyClick(&f, Qt::Key_Escape);
    };
    EXPECT_EQ(pay().xReturn, QStringLiteral("CANCEL"));
    EXPECT_FALSE(enabled);
    EXPECT_EQ(supervisorAsked, 0);
}

// The scan-to-pay request as the wallets part would answer it; it runs on a worker thread.
class RecordingS2S : public TS2SCardPayments {
public:
    TS2SCardPaymentReply reply;
    int waitMs = 0;
    TS2SCardPaymentRequest last;
    int calls = 0;
    std::mutex lock;
    TS2SCardPaymentReply RequestS2SCardPayment(const TS2SCardPaymentRequest& r) override
    {
        {
            std::lock_guard<std::mutex> g(lock);
            last = r;
            ++calls;
        }
        if (waitMs)
            QThread::msleep(waitMs);
        return reply;
    }
};

TEST_F(CardDriver, ScanToPayGoesThroughItsInterfaceAndRecordsTheRow)
{
    RecordingS2S s2s;
    tender_SetS2SCardPayments(&s2s);
    Glob().CardTerminal.Issuer = QStringLiteral("S2S");
    setParam("SYS", 206, "SHOP1");
    s2s.reply.Requested = true;
    s2s.reply.Status = QStringLiteral("succeeded");
    s2s.reply.ResponseCode = QStringLiteral("0");
    s2s.reply.Amount = 96.37;
    s2s.reply.Platform = QStringLiteral("S2S");
    s2s.reply.RequestID = QStringLiteral("RQ1");
    s2s.reply.TxnID = QStringLiteral("77");
    const TCardPaymentAnswer a = pay();
    ASSERT_EQ(a.xReturn, QStringLiteral("OK")) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(s2s.last.AmountCents, 9637);
    EXPECT_EQ(s2s.last.Timeout, 11);
    EXPECT_EQ(s2s.last.DeviceTimeout, 1);
    EXPECT_EQ(s2s.last.DocNo, QStringLiteral("TMPT0001"));
    EXPECT_EQ(s2s.last.ShopCodeParam, QStringLiteral("SHOP1"));
    EXPECT_EQ(column(QStringLiteral("SELECT CardType || '/' || CCAuthID || '/' || CCTxanID FROM TempPayments")),
              QStringList{QStringLiteral("S2S/RQ1/77")});
    EXPECT_EQ(QDir(Glob().TempPath).entryList({QStringLiteral("Shop2Shop_T0001_*.log")}).size(), 1);
}

TEST_F(CardDriver, ScanToPayNotInThisBuildSaysSo)
{
    Glob().CardTerminal.Issuer = QStringLiteral("S2S");
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    const ShownDialog* error = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, QStringLiteral("005I-004"));
    EXPECT_EQ(error->routine, QStringLiteral("ProcessS2SCardPaymentReq"));
    EXPECT_TRUE(Glob().LastErrorText.contains(QStringLiteral("not available in this build")));
}

// The whole road: the tender's Accept Cards, the driver, the switch over HTTPS, ACCEPT.
TEST_F(CardDriver, ATenderPaidByCardOverHttpsRecordsOneMaskedRow)
{
    FakeHttpPeer tls;
    ASSERT_TRUE(tls.listenHttps()) << TestAuthority::get().error.toStdString();
    Glob().CardAuthorityFile = TestAuthority::get().caFile;
    Glob().CardTerminal.HostAddress = tls.baseUrl();
    tls.answers << FakeHttpAnswer::json(kApproved);
    TTender t;
    t.status = [](const QString&, const QString&) {};
    t.clearStatus = [] {};
    t.closeScreen = [] {};
    t.show();
    t.acceptCards();
    EXPECT_EQ(t.xReturn, QStringLiteral("OK")) << Glob().LastErrorText.toStdString();
    ASSERT_EQ(tls.requests.size(), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT PayCode || ' ' || CardNo FROM TempPayments")),
              QStringList{QStringLiteral("CR ************1111")});
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("CR")), 96.37);
    EXPECT_EQ(inFlight(), 0);
    EXPECT_FALSE(everythingKept().contains(QStringLiteral("4111111111111111")));
}

TEST_F(CardDriver, ATenderWhoseCardFailsOffersTheOfflineCapture)
{
    peer.answers << FakeHttpAnswer::json(R"({"response_code":"05"})");
    onOffline = [](TfrmWQM004TA& o) { o.btnPayNow->click(); };
    TTender t;
    t.status = [](const QString&, const QString&) {};
    t.clearStatus = [] {};
    t.closeScreen = [] {};
    t.show();
    t.acceptCards();
    EXPECT_EQ(supervisorAsked, 1);
    EXPECT_EQ(t.xReturn, QStringLiteral("OK"));
    EXPECT_EQ(peer.requests.size(), 1);
}

} // namespace

namespace {

TEST_F(CardDriver, ATenderPaidOfflineFromTheDriverIsAccepted)
{
    onCardScreen = [](TfrmWQM004T& f) { f.btnOffline->click(); };
    onOffline = [](TfrmWQM004TA& o) { o.btnPayNow->click(); };
    TTender t;
    t.status = [](const QString&, const QString&) {};
    t.clearStatus = [] {};
    t.closeScreen = [] {};
    t.show();
    t.acceptCards();
    EXPECT_EQ(t.xReturn, QStringLiteral("OK")) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(peer.requests.size(), 0);
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("CR")), 96.37);
    EXPECT_EQ(Glob().CardSlipOffline, 1);
}

} // namespace
