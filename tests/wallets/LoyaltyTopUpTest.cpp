// The loyalty wallet top-up driven through its screen, the real tender and payload screens,
// against the fake loyalty platform.
#include "core/Connectivity.h"
#include "core/InFlight.h"
#include "core/SysFuncGen.h"
#include "platform/ui/TillStatusBar.h"
#include "wallets/wallet/SysPrtCelBuxVoucher.h"
#include "core/MainFormTestEnv.h"
#include "support/FakeLoyaltyPlatform.h"
#include "support/RecordingPrinter.h"
#include "support/RefusedWrites.h"
#include "tender/TenderDoubles.h"
#include "tender/screens/WQM003T.h"
#include "wallets/loyalty/Cashback.h"
#include "wallets/loyalty/LoyaltyPayload.h"
#include "wallets/loyalty/LoyaltyTopUp.h"
#include "wallets/loyalty/SysInfinity.h"
#include "wallets/loyalty/screens/WQM003TE.h"
#include "wallets/loyalty/screens/WQM093T.h"
#include "wallets/screens/WalletScreens.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

const QString kPassword = QStringLiteral("pw-Zr-SECRET-77");
const QString kCard = QStringLiteral("7601234567");
const QString kLoadPath = QStringLiteral("transaction/load-funds");

void setParam(const char* code, int no, const QString& value)
{
    TParameterList& list = Glob().TillParamList;
    for (TParameter& p : list)
        if (p.ParamCode == QLatin1String(code) && p.ParamNo == no) {
            p.ParamValue = value;
            return;
        }
    list.push_back({QString::fromLatin1(code), no, QString(), value});
}

enum class PaidWith { Cash, Card };

// The demo till started by its supervisor on a loyalty till whose platform is the fake on
// 127.0.0.1; the top-up screen is driven by `drive`, the tender pays the amount due as
// `paidWith` says, the payload screen runs its waits at once, the slip printer is recorded.
class LoyaltyTopUp : public TillRunTest {
protected:
    void SetUp() override
    {
        TillRunTest::SetUp();
        if (HasFatalFailure())
            return;
        const TestAuthority& authority = TestAuthority::get();
        ASSERT_TRUE(authority.error.isEmpty()) << authority.error.toStdString();
        ASSERT_TRUE(platform.listen());
        wallets_InstallScreens();
        form = startTill();
        ASSERT_TRUE(started);
        SysGlobals& g = Glob();
        g.CardAuthorityFile = authority.caFile;
        g.SessionPrinter = QStringLiteral("SLIP1");
        g.LoyaltyUse = QStringLiteral("Y");
        TUserProfile& p = g.UserProfile;
        for (QString* right :
             {&p.AllowCash, &p.AllowCheques, &p.AllowCreditCards, &p.AllowVouchers, &p.AllowTransfers, &p.AllowWallets})
            *right = QStringLiteral("Y");
        setParam("CO", 93, QStringLiteral("Y"));
        setParam("SYS", 211, platform.baseUrl());
        setParam("SYS", 212, QStringLiteral("till-user"));
        setParam("SYS", 213, kPassword);
        setParam("SYS", 214, QStringLiteral("POS"));
        setParam("SYS", 215, QStringLiteral("P-DEFAULT"));
        setParam("BRANCH", 41, QStringLiteral("Y"));
        sfg_SetLinkStateSource([this] { return online ? NetLinkState::Online : NetLinkState::Offline; });
        tender_SetCardScreens(&cards);
        holder.name = QStringLiteral("Thandi Mokoena");
        holder.number = kCard;
        platform.addCardholder(holder);
        onScreen = [this](QDialog& d) {
            if (auto* w = qobject_cast<TfrmWQM093T*>(&d)) {
                screen = w;
                if (drive)
                    drive(*w);
                stayedOpen = w->isVisible();
            } else if (auto* t = qobject_cast<TfrmWQM003T*>(&d)) {
                ++tenders;
                tenderDue = CurrentDocument().Header.TotalIncl;
                tender(*t);
            } else if (auto* p = qobject_cast<TfrmWQM003TE*>(&d)) {
                p->Timer1->fire();
                p->tmBeforeRequest->fire();
                if (p->tmAfterResult->isActive())
                    p->tmAfterResult->fire();
            } else {
                ADD_FAILURE() << "unexpected screen " << d.metaObject()->className();
            }
        };
    }
    void TearDown() override
    {
        tender_SetCardScreens(nullptr);
        sfg_SetLinkStateSource(nullptr);
        si_ResetState();
        form.reset();
        TillRunTest::TearDown();
    }

    void tender(TfrmWQM003T& t)
    {
        if (!pay)
            return;
        if (paidWith == PaidWith::Card) {
            cards.cardAnswers << TCardPaymentAnswer{QStringLiteral("OK"), tenderDue, 0};
            t.tender().acceptCards();
        } else {
            TAmountEdit* e = t.field(TenderField::Cash);
            e->setFocus();
            e->selectAll();
            QTest::keyClicks(e, QString::number(tenderDue, 'f', 2));
            QTest::keyClick(e, Qt::Key_Return);
        }
        if (t.xReturn != QLatin1String("OK") && t.tender().xReturn != QLatin1String("OK"))
            t.findChild<QPushButton*>(QStringLiteral("btnAccept"))->click();
        t.closeTimer()->fire();
    }

    // The card typed and Enter pressed, as a scanner does.
    static void authenticate(TfrmWQM093T& w, const QString& card = kCard)
    {
        w.edCardNo->setFocus();
        QTest::keyClicks(w.edCardNo, card);
        QTest::keyClick(w.edCardNo, Qt::Key_Return);
    }
    // LOAD FUNDS with the amount, Yes to the question.
    void loadFunds(TfrmWQM093T& w, const QString& amount)
    {
        if (w.edPayAmount->isEnabled() && !w.edPayAmount->isReadOnly())
            w.edPayAmount->setText(amount);
        dialogs.answerNext(true);
        w.btnLoadFunds->click();
    }
    // Runs the screen with `steps` done on it in turn.
    void run(std::function<void(TfrmWQM093T&)> steps)
    {
        drive = std::move(steps);
        TfrmWQM093T w;
        ui::execModal(w);
        completed = w.completed;
        lastDocNo = w.topUp.DocNo;
        logFile = w.topUp.sLogFile;
    }

    double till(const char* column)
    {
        return this
            ->column(QStringLiteral("SELECT %1 FROM POSTillMaster WHERE TillNo = ?").arg(QLatin1String(column)),
                     {Glob().SessionTillNo})
            .value(0)
            .toDouble();
    }
    int rows(const char* table)
    {
        return this->column(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE TxTp = 'POSWLD'").arg(QLatin1String(table)))
            .value(0)
            .toInt();
    }
    QString stored(const char* sql) { return this->column(QString::fromLatin1(sql)).value(0); }
    int loads() const { return int(platform.requestsTo(kLoadPath).size()); }
    QJsonObject loadBody(int index) const
    {
        return QJsonDocument::fromJson(platform.bodyOf(kLoadPath, index)).object();
    }
    const ShownDialog* shown(const QString& code)
    {
        const ShownDialog* found = nullptr;
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.code == code)
                found = &d;
        return found;
    }
    bool saidAnywhere(const QString& text)
    {
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.message.contains(text))
                return true;
        return false;
    }
    QList<TInFlightRequest> inFlight()
    {
        QList<TInFlightRequest> rows;
        EXPECT_TRUE(sfg_ReadInFlight(kLoyaltyInFlightKind, rows));
        return rows;
    }
    int working() { return count(QStringLiteral("TempHeader")) + count(QStringLiteral("TempPayments")); }

    FakeLoyaltyPlatform platform;
    FakeLoyaltyPlatform::Cardholder holder;
    RecordingPrinter printer;
    RecordingCardScreens cards;
    std::unique_ptr<TfrmWQM000> form;
    std::function<void(TfrmWQM093T&)> drive;
    TfrmWQM093T* screen = nullptr;
    PaidWith paidWith = PaidWith::Cash;
    bool pay = true;
    bool online = true;
    int tenders = 0;
    double tenderDue = 0;
    bool completed = false;
    bool stayedOpen = false;
    QString lastDocNo, logFile;
};

TEST_F(LoyaltyTopUp, ACashTopUpIsLoadedThenRecordedWithItsTotalsTriggerSlipAndLog)
{
    const double tillCash = till("Cash");
    run([this](TfrmWQM093T& w) {
        authenticate(w);
        EXPECT_EQ(w.edCardholderName->text(), QStringLiteral("Thandi Mokoena"));
        EXPECT_TRUE(w.edCardNo->isReadOnly());
        EXPECT_TRUE(w.btnLoadFunds->isEnabled());
        EXPECT_TRUE(w.edPayAmount->hasFocus());
        loadFunds(w, QStringLiteral("50.00"));
    });
    QStringList said;
    for (const ShownDialog& d : sfg_DialogLog())
        said << d.code + QLatin1Char(' ') + d.message;
    ASSERT_TRUE(completed) << said.join(QLatin1String(" / ")).toStdString();
    EXPECT_EQ(tenders, 1);
    EXPECT_DOUBLE_EQ(tenderDue, 50);
    ASSERT_EQ(loads(), 1);
    const QJsonObject sent = loadBody(0);
    EXPECT_EQ(sent.value(QStringLiteral("type")).toInt(), 1);
    EXPECT_DOUBLE_EQ(sent.value(QStringLiteral("amount")).toDouble(), 50);
    EXPECT_EQ(sent.value(QStringLiteral("cardholderNumber")).toString(), kCard);
    EXPECT_EQ(sent.value(QStringLiteral("transactionId")).toString(), lastDocNo);
    EXPECT_TRUE(lastDocNo.startsWith(Glob().SessionTillNo.trimmed())) << lastDocNo.toStdString();

    // The document.
    ASSERT_EQ(rows("DOCHeader"), 1);
    EXPECT_EQ(stored("SELECT DocNo FROM DOCHeader WHERE TxTp = 'POSWLD'"), lastDocNo);
    EXPECT_DOUBLE_EQ(stored("SELECT Cash FROM DOCHeader WHERE TxTp = 'POSWLD'").toDouble(), 50);
    EXPECT_DOUBLE_EQ(stored("SELECT Tendered FROM DOCHeader WHERE TxTp = 'POSWLD'").toDouble(), 50);
    EXPECT_DOUBLE_EQ(stored("SELECT TotalIncl FROM DOCHeader WHERE TxTp = 'POSWLD'").toDouble(), 50);
    EXPECT_EQ(stored("SELECT Reference FROM DOCHeader WHERE TxTp = 'POSWLD'"), QStringLiteral("Zuridude Load Funds"));
    EXPECT_EQ(stored("SELECT DrCr FROM DOCHeader WHERE TxTp = 'POSWLD'"), QStringLiteral("C"));
    EXPECT_EQ(stored("SELECT UField4 FROM DOCHeader WHERE TxTp = 'POSWLD'"),
              kCard + QStringLiteral("-Zuridude Rewards Member"));
    // Cash is the header's alone: the tender writes no row for it.
    EXPECT_EQ(rows("DOCPayments"), 0);

    EXPECT_DOUBLE_EQ(till("Cash"), tillCash + 50);
    EXPECT_EQ(stored("SELECT LastTxTp FROM POSTillMaster WHERE TillNo = '01'"), QStringLiteral("POSWLD"));
    EXPECT_EQ(stored("SELECT LastDocNo FROM POSTillMaster WHERE TillNo = '01'"), lastDocNo);
    ASSERT_EQ(rows("SVRTrig"), 1);
    EXPECT_EQ(stored("SELECT DocNo FROM SVRTrig WHERE TxTp = 'POSWLD'"), lastDocNo);
    EXPECT_EQ(stored("SELECT StockCode FROM SVRTrig WHERE TxTp = 'POSWLD'"), sfg_DateString());
    EXPECT_EQ(stored("SELECT LinkCode FROM SVRTrig WHERE TxTp = 'POSWLD'"), QString::number(Glob().SessionCashupNo));
    EXPECT_TRUE(inFlight().isEmpty());
    EXPECT_EQ(working(), 0);

    ASSERT_EQ(printer.jobs.size(), 1);
    const QByteArray slip = printer.jobs[0].bytes;
    EXPECT_TRUE(slip.contains("INFINITY LOAD FUNDS"));
    EXPECT_TRUE(slip.contains("Transaction Id: " + lastDocNo.toLatin1()));
    EXPECT_TRUE(slip.contains("Card No: ****234567"));
    EXPECT_TRUE(slip.contains("Cardholder Name: Thandi Mokoena"));
    EXPECT_TRUE(slip.contains("Partner No: P-77"));
    EXPECT_TRUE(slip.contains("Amount: R     50.00"));
    EXPECT_TRUE(saidAnywhere(kTopUpCompleted));

    // The attempt's log: how far it went, no secret, the till's user only.
    ASSERT_TRUE(logFile.startsWith(Glob().SqlPath + QStringLiteral("InfinityDeposit-") +
                                   Clock::today().toString(QStringLiteral("yyyyMMdd"))))
        << logFile.toStdString();
    QFile f(logFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    for (const char* line : {"[Process Deposit] : BEGIN LOG", "[UpdateData] : Write Local Data: START",
                             "[UpdateData] : Write Local Data: END", "[ProcessDeposit] : END LOG"})
        EXPECT_TRUE(text.contains(line)) << line;
    EXPECT_FALSE(text.contains(kPassword.toUtf8()));
    EXPECT_FALSE(text.contains(kCard.toUtf8()));
    EXPECT_EQ(f.permissions() &
                  (QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
}

TEST_F(LoyaltyTopUp, ACardTopUpKeepsTheBankCardsNumberAndAddsToTheCardTotal)
{
    paidWith = PaidWith::Card;
    const double tillCards = till("CreditCards");
    const double tillCash = till("Cash");
    run([this](TfrmWQM093T& w) {
        authenticate(w);
        loadFunds(w, QStringLiteral("50.00"));
    });
    ASSERT_TRUE(completed) << sfg_DialogLog().value(0).message.toStdString();
    ASSERT_EQ(cards.calls.size(), 1);
    EXPECT_DOUBLE_EQ(stored("SELECT CreditCards FROM DOCHeader WHERE TxTp = 'POSWLD'").toDouble(), 50);
    EXPECT_DOUBLE_EQ(stored("SELECT Tendered FROM DOCHeader WHERE TxTp = 'POSWLD'").toDouble(), 50);
    EXPECT_DOUBLE_EQ(stored("SELECT Cash FROM DOCHeader WHERE TxTp = 'POSWLD'").toDouble(), 0);
    EXPECT_DOUBLE_EQ(till("CreditCards"), tillCards + 50);
    EXPECT_DOUBLE_EQ(till("Cash"), tillCash);
    EXPECT_EQ(
        this->column(QStringLiteral("SELECT PayCode || '/' || Status || VoucherType || '/' || IDNo || '/' || CardNo "
                                    "FROM DOCPayments WHERE TxTp = 'POSWLD'")),
        QStringList{QStringLiteral("CR/PK/") + kCard + QStringLiteral("/************4242")});
}

struct RefusedStep {
    const char* name;
    const char* table;
    int operation;
};

class LoyaltyTopUpNotRecorded : public LoyaltyTopUp, public ::testing::WithParamInterface<RefusedStep> {};

TEST_P(LoyaltyTopUpNotRecorded, LeavesNothingHalfWrittenAndIsRecordedByARetryThatLoadsNoMore)
{
    // Paid by card, so that there is a payment row to refuse.
    paidWith = PaidWith::Card;
    const double tillCash = till("CreditCards");
    auto refused = std::make_unique<RefusedWrites>(tData(), QLatin1String(GetParam().table), GetParam().operation);
    ASSERT_TRUE(refused->isActive()) << refused->error().toStdString();
    run([&](TfrmWQM093T& w) {
        authenticate(w);
        loadFunds(w, QStringLiteral("50.00"));
        ASSERT_TRUE(w.isVisible());
        const ShownDialog* failed = shown(QStringLiteral("093T-003"));
        ASSERT_NE(failed, nullptr);
        EXPECT_TRUE(failed->message.contains(kTopUpNotRecorded)) << failed->message.toStdString();
        EXPECT_TRUE(failed->message.contains(QStringLiteral("not loaded again")));
        EXPECT_EQ(rows("DOCHeader"), 0);
        EXPECT_EQ(rows("DOCPayments"), 0);
        EXPECT_EQ(rows("SVRTrig"), 0);
        EXPECT_DOUBLE_EQ(till("CreditCards"), tillCash);
        EXPECT_TRUE(printer.jobs.isEmpty());
        const QList<TInFlightRequest> open = inFlight();
        ASSERT_EQ(open.size(), 1);
        EXPECT_EQ(open[0].Status, kInFlightConfirmed);
        EXPECT_GT(working(), 0);
        // Leaving is refused while the load is not recorded.
        w.btnCancel->click();
        EXPECT_TRUE(w.isVisible());

        refused.reset();
        loadFunds(w, QString());
    });
    EXPECT_TRUE(completed);
    EXPECT_EQ(loads(), 1);
    EXPECT_EQ(tenders, 1);
    EXPECT_EQ(rows("DOCHeader"), 1);
    EXPECT_EQ(rows("SVRTrig"), 1);
    EXPECT_EQ(stored("SELECT DocNo FROM DOCHeader WHERE TxTp = 'POSWLD'"),
              loadBody(0).value(QStringLiteral("transactionId")).toString());
    EXPECT_DOUBLE_EQ(till("CreditCards"), tillCash + 50);
    EXPECT_TRUE(inFlight().isEmpty());
    EXPECT_EQ(working(), 0);
    EXPECT_EQ(printer.jobs.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, LoyaltyTopUpNotRecorded,
                         ::testing::Values(RefusedStep{"Trigger", "SVRTrig", RefusedWrites::Insert},
                                           RefusedStep{"TillMaster", "POSTillMaster", RefusedWrites::Update},
                                           RefusedStep{"StoredPayment", "DOCPayments", RefusedWrites::Insert}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoyaltyTopUp, ATillRowThatIsGoneFailsTheWholeRecord)
{
    run([this](TfrmWQM093T& w) {
        authenticate(w);
        // Another till took the row meanwhile: the totals would move nowhere.
        exec(QStringLiteral("UPDATE POSTillMaster SET TillNo = '99' WHERE TillNo = '01'"));
        loadFunds(w, QStringLiteral("20.00"));
        exec(QStringLiteral("UPDATE POSTillMaster SET TillNo = '01' WHERE TillNo = '99'"));
    });
    EXPECT_FALSE(completed);
    const ShownDialog* failed = shown(QStringLiteral("093T-003"));
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->message.contains(QStringLiteral("Failed to update POS Till Master record.")))
        << failed->message.toStdString();
    EXPECT_EQ(rows("DOCHeader"), 0);
    EXPECT_EQ(rows("DOCPayments"), 0);
    EXPECT_EQ(rows("SVRTrig"), 0);
}

struct LoadReply {
    const char* name;
    std::function<FakeHttpAnswer()> answer;
    bool recorded;
};

class LoyaltyTopUpReplies : public LoyaltyTopUp, public ::testing::WithParamInterface<LoadReply> {};

TEST_P(LoyaltyTopUpReplies, OnlyASuccessInAnyCaseRecordsANotLoadedPaymentStaysForLoadFunds)
{
    platform.script(kLoadPath, GetParam().answer());
    run([this](TfrmWQM093T& w) {
        authenticate(w);
        loadFunds(w, QStringLiteral("30.00"));
        if (GetParam().recorded)
            return;
        ASSERT_TRUE(w.isVisible());
        const ShownDialog* failed = shown(QStringLiteral("093T-003"));
        ASSERT_NE(failed, nullptr);
        EXPECT_TRUE(failed->message.contains(kTopUpNotSuccess)) << failed->message.toStdString();
        EXPECT_TRUE(failed->message.contains(QStringLiteral("the card was NOT loaded")));
        EXPECT_EQ(rows("DOCHeader"), 0);
        EXPECT_GT(working(), 0);
        EXPECT_TRUE(inFlight().isEmpty());
        EXPECT_TRUE(w.edPayAmount->isReadOnly());
        // LOAD FUNDS sends again under a new number, without a second tender.
        loadFunds(w, QString());
    });
    EXPECT_TRUE(completed);
    EXPECT_EQ(tenders, 1);
    EXPECT_EQ(rows("DOCHeader"), 1);
    EXPECT_EQ(rows("SVRTrig"), 1);
    ASSERT_EQ(loads(), GetParam().recorded ? 1 : 2);
    if (!GetParam().recorded) {
        EXPECT_NE(loadBody(0).value(QStringLiteral("transactionId")),
                  loadBody(1).value(QStringLiteral("transactionId")));
    }
    EXPECT_EQ(stored("SELECT DocNo FROM DOCHeader WHERE TxTp = 'POSWLD'"),
              loadBody(loads() - 1).value(QStringLiteral("transactionId")).toString());
    EXPECT_DOUBLE_EQ(stored("SELECT TotalIncl FROM DOCHeader WHERE TxTp = 'POSWLD'").toDouble(), 30);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, LoyaltyTopUpReplies,
    ::testing::Values(
        LoadReply{"LowerCaseSuccess", [] { return FakeHttpAnswer::json(R"({"status":"success"})"); }, true},
        LoadReply{"Pending", [] { return FakeHttpAnswer::json(R"({"status":"PENDING"})"); }, false},
        LoadReply{"Refused",
                  [] { return FakeLoyaltyPlatform::failure(404, QStringLiteral("404"), QStringLiteral("No wallet")); },
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnknownLoad {
    const char* name;
    std::function<FakeHttpAnswer()> answer;
};

class LoyaltyTopUpUnknownLoad : public LoyaltyTopUp, public ::testing::WithParamInterface<UnknownLoad> {};

TEST_P(LoyaltyTopUpUnknownLoad, IsNeverSentAgainAndLeavingNeedsTheHandBack)
{
    platform.script(kLoadPath, GetParam().answer());
    run([this](TfrmWQM093T& w) {
        authenticate(w);
        loadFunds(w, QStringLiteral("50.00"));
        ASSERT_TRUE(w.isVisible());
        EXPECT_NE(shown(QStringLiteral("003I-031")), nullptr);
        ASSERT_EQ(inFlight().size(), 1);
        EXPECT_EQ(inFlight()[0].Status, kInFlightSent);

        sfg_ClearDialogLog();
        loadFunds(w, QString());
        const ShownDialog* failed = shown(QStringLiteral("093T-003"));
        ASSERT_NE(failed, nullptr);
        EXPECT_TRUE(failed->message.contains(QStringLiteral("not sent again"))) << failed->message.toStdString();
        EXPECT_EQ(loads(), 1);

        // No to the hand-back keeps the screen; Yes empties the payment and closes it.
        dialogs.answerNext(false);
        w.btnCancel->click();
        EXPECT_TRUE(w.isVisible());
        EXPECT_GT(working(), 0);
        dialogs.answerNext(true);
        w.btnCancel->click();
        EXPECT_FALSE(w.isVisible());
    });
    EXPECT_FALSE(completed);
    EXPECT_EQ(loads(), 1);
    EXPECT_EQ(tenders, 1);
    EXPECT_EQ(working(), 0);
    EXPECT_EQ(rows("DOCHeader"), 0);
    // The load of unknown outcome stays on record for support, naming the card and the top-up.
    ASSERT_EQ(inFlight().size(), 1);
    const TInFlightRequest load = inFlight()[0];
    EXPECT_EQ(load.MemberCard, kCard);
    EXPECT_EQ(load.TransactionID, loadBody(0).value(QStringLiteral("transactionId")).toString());
    // The hand-back's settling names it once, card masked, and keeps it listed until settled.
    const QString told = kUnansweredTopUpKept.arg(QStringLiteral("50.00"), slc_MaskedCard(kCard),
                                                  load.ReqDate + QLatin1Char(' ') + load.ReqTime, load.TransactionID);
    EXPECT_TRUE(saidAnywhere(told)) << sfg_DialogLog().value(0).message.toStdString();
    EXPECT_EQ(inFlight().value(0).Status, kInFlightKept);
    sfg_ClearDialogLog();
    slp_SettleInFlight();
    EXPECT_FALSE(saidAnywhere(told)) << "named twice";
    QList<TInFlightRequest> kept;
    ASSERT_TRUE(slp_ReadKeptForSupport(kept));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].Reference, load.Reference);
    EXPECT_EQ(loads(), 1);
    bool logged = false;
    for (const QString& line : Glob().AppLogLines)
        logged =
            logged || (line.contains(QStringLiteral("handed back")) && line.contains(QStringLiteral("Cash 50.00")));
    EXPECT_TRUE(logged) << Glob().AppLogLines.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Loads, LoyaltyTopUpUnknownLoad,
                         ::testing::Values(UnknownLoad{"NoAnswer", [] { return FakeHttpAnswer::close(); }},
                                           UnknownLoad{"Unreadable",
                                                       [] { return FakeHttpAnswer::json("not json at all"); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoyaltyTopUp, NoInternetAfterThePaymentKeepsItForLoadFunds)
{
    run([this](TfrmWQM093T& w) {
        authenticate(w);
        online = false;
        loadFunds(w, QStringLiteral("15.00"));
        const ShownDialog* failed = shown(QStringLiteral("093T-003"));
        ASSERT_NE(failed, nullptr);
        EXPECT_TRUE(failed->message.contains(kTopUpNoInternet));
        EXPECT_EQ(loads(), 0);
        online = true;
        loadFunds(w, QString());
    });
    EXPECT_TRUE(completed);
    EXPECT_EQ(tenders, 1);
    EXPECT_EQ(loads(), 1);
    EXPECT_EQ(rows("DOCHeader"), 1);
}

TEST_F(LoyaltyTopUp, AnUnpaidTenderStopsQuietlyAndTheScreenStays)
{
    pay = false;
    run([this](TfrmWQM093T& w) {
        authenticate(w);
        loadFunds(w, QStringLiteral("15.00"));
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(shown(QStringLiteral("093T-003")), nullptr);
        // Nothing paid: leaving asks nothing.
        w.btnCancel->click();
        EXPECT_FALSE(w.isVisible());
    });
    EXPECT_EQ(tenders, 1);
    EXPECT_EQ(loads(), 0);
    EXPECT_EQ(rows("DOCHeader"), 0);
    EXPECT_EQ(dialogs.unansweredQuestions(), 0);
}

TEST_F(LoyaltyTopUp, AZeroAmountOnlySaysSoOnTheStatusBar)
{
    run([this](TfrmWQM093T& w) {
        authenticate(w);
        sfg_ClearDialogLog();
        loadFunds(w, QStringLiteral("0.00"));
        EXPECT_EQ(w.sbStatus->panelText(2), kTopUpAmountZero);
        EXPECT_TRUE(sfg_DialogLog().size() <= 1); // the question only
    });
    EXPECT_EQ(tenders, 0);
    EXPECT_EQ(loads(), 0);
    EXPECT_TRUE(logFile.isEmpty());
    EXPECT_TRUE(QDir(Glob().SqlPath).entryList({QStringLiteral("InfinityDeposit-*")}, QDir::Files).isEmpty());
    EXPECT_EQ(working(), 0);
}

TEST_F(LoyaltyTopUp, NoDefaultCashAccountWritesAndSendsNothing)
{
    Glob().DefaultCashAccount.clear();
    run([this](TfrmWQM093T& w) {
        authenticate(w);
        loadFunds(w, QStringLiteral("15.00"));
    });
    const ShownDialog* failed = shown(QStringLiteral("093T-003"));
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->message.contains(QStringLiteral("Default Account :  NOT FOUND on File")))
        << failed->message.toStdString();
    EXPECT_EQ(tenders, 0);
    EXPECT_EQ(loads(), 0);
    EXPECT_EQ(working(), 0);
}

struct CardCheck {
    const char* name;
    const char* typed;
    std::function<void(LoyaltyTopUp&)> arrange;
    const char* text; // the 093T-002 text, or the status bar's when the check is not sent
    bool sent;
};

class LoyaltyTopUpCardCheck : public LoyaltyTopUp, public ::testing::WithParamInterface<CardCheck> {
public:
    void noLoads()
    {
        holder.allowLoadFunds = QStringLiteral("No");
        platform.addCardholder(holder);
    }
    void unreachable() { platform.script(QStringLiteral("cardholder"), FakeHttpAnswer::close()); }
    void offline() { platform.script(QStringLiteral("cardholder"), FakeLoyaltyPlatform::statusZero()); }
    void blocked()
    {
        platform.script(QStringLiteral("cardholder"),
                        FakeLoyaltyPlatform::failure(500, QStringLiteral("7"), QStringLiteral("Card blocked")));
    }
};

TEST_P(LoyaltyTopUpCardCheck, RefusesTheCardAndKeepsLoadFundsOff)
{
    const CardCheck& c = GetParam();
    if (c.arrange)
        c.arrange(*this);
    run([&](TfrmWQM093T& w) {
        authenticate(w, QString::fromLatin1(c.typed));
        EXPECT_FALSE(w.btnLoadFunds->isEnabled());
        EXPECT_FALSE(w.edPayAmount->isEnabled());
        EXPECT_FALSE(w.edCardNo->isReadOnly());
        if (c.sent) {
            const ShownDialog* failed = shown(QStringLiteral("093T-002"));
            ASSERT_NE(failed, nullptr);
            EXPECT_TRUE(failed->message.contains(QString::fromUtf8(c.text))) << failed->message.toStdString();
        } else {
            EXPECT_EQ(w.sbStatus->panelText(2), QString::fromUtf8(c.text));
        }
    });
    // One check for one Enter, one dialog for one refusal.
    EXPECT_EQ(platform.requestsTo(QStringLiteral("cardholder")).size(), c.sent ? 1 : 0);
    int refusals = 0;
    for (const ShownDialog& d : sfg_DialogLog())
        refusals += d.code == QLatin1String("093T-002") ? 1 : 0;
    EXPECT_EQ(refusals, c.sent ? 1 : 0);
    EXPECT_EQ(loads(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, LoyaltyTopUpCardCheck,
    ::testing::Values(CardCheck{"NoLoadFunds", "7601234567",
                                [](LoyaltyTopUp& t) { static_cast<LoyaltyTopUpCardCheck&>(t).noLoads(); },
                                "This Zuridude Cardholder Does Not Have Load Funds Enabled!", true},
                      CardCheck{"Unreachable", "7601234567",
                                [](LoyaltyTopUp& t) { static_cast<LoyaltyTopUpCardCheck&>(t).unreachable(); },
                                "Cannot Authenticate Card. Unable to Connect To Zuridude Rewards Platform!", true},
                      CardCheck{"StatusZero", "7601234567",
                                [](LoyaltyTopUp& t) { static_cast<LoyaltyTopUpCardCheck&>(t).offline(); },
                                "Load Funds are not available", true},
                      CardCheck{"Refused", "7601234567",
                                [](LoyaltyTopUp& t) { static_cast<LoyaltyTopUpCardCheck&>(t).blocked(); },
                                "Card blocked", true},
                      CardCheck{"Empty", "   ", nullptr, "Enter/Scan The Card Number", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct MaskCase {
    const char* card;
    const char* slip;
};

class TopUpSlipCard : public ::testing::TestWithParam<MaskCase> {};

TEST_P(TopUpSlipCard, IsTheSlipMessagesLineOrTheMaskedCard)
{
    EXPECT_EQ(slt_MaskCardNo(QString::fromLatin1(GetParam().card)), QString::fromLatin1(GetParam().slip));
}

INSTANTIATE_TEST_SUITE_P(Masks, TopUpSlipCard,
                         ::testing::Values(MaskCase{"7654321", "****321"}, MaskCase{"7654", "****"},
                                           MaskCase{"", "****"}, MaskCase{"76543", "****3"}));

TEST(TopUpSlipMessage, GivesItsCardNumberLineUnchanged)
{
    EXPECT_EQ(slt_SlipCardNo(QStringLiteral("Welcome back#brCard number:7601****4567#brThanks")),
              QStringLiteral("7601****4567"));
    EXPECT_TRUE(slt_SlipCardNo(QStringLiteral("Thank you for being a member")).isEmpty());
    EXPECT_TRUE(slt_SlipCardNo(QString()).isEmpty());
}

TEST_F(LoyaltyTopUp, ASlipMessageWithACardLinePrintsThatLine)
{
    holder.posSlipMessage = QStringLiteral("Hello#brCard number:7601-XX-67");
    platform.addCardholder(holder);
    run([this](TfrmWQM093T& w) {
        authenticate(w);
        loadFunds(w, QStringLiteral("10.00"));
    });
    ASSERT_TRUE(completed);
    ASSERT_EQ(printer.jobs.size(), 1);
    EXPECT_TRUE(printer.jobs[0].bytes.contains("Card No: 7601-XX-67"));
}

TEST_F(LoyaltyTopUp, ASlipThatDoesNotPrintOnlyWarns)
{
    printer.refuseOpen = QStringLiteral("queue SLIP1 is stopped");
    run([this](TfrmWQM093T& w) {
        authenticate(w);
        loadFunds(w, QStringLiteral("10.00"));
    });
    EXPECT_TRUE(completed);
    EXPECT_EQ(rows("DOCHeader"), 1);
    EXPECT_TRUE(saidAnywhere(kTopUpSlipNotPrinted + QStringLiteral("queue SLIP1 is stopped")));
}

} // namespace
