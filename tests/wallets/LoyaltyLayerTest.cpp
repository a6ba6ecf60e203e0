// The loyalty layer on the till database against the fake platform: the authentication's
// outcomes, the cardholder values, the transactions' bodies and rules, and the log rows.
#include "core/SysFuncGen.h"
#include "support/RefusedWrites.h"
#include "wallets/LoyaltyTestEnv.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <functional>

using namespace till;
using namespace till::test;

namespace {

// Adds two readers to the database fixture: one for what the platform received, one for what the
// till logged.
class LoyaltyLayer : public LoyaltyDbTest {
protected:
    // The index counts the requests to that path alone, from 0. A body that is no JSON object
    // gives an empty object, whose members read as empty.
    QJsonObject sent(const QString& path, int index = 0)
    {
        return QJsonDocument::fromJson(platform.bodyOf(path, index)).object();
    }
    // Returns one value per row in the order the rows were written, so position 0 is the first
    // transaction logged.
    QStringList logColumn(const char* column)
    {
        // A column name cannot be bound as a parameter, so it is put into the text. The "this->"
        // is needed because the parameter hides the method of the same name.
        return this->column(QStringLiteral("SELECT ") + QLatin1String(column) +
                            QStringLiteral(" FROM SysInfinityLogs ORDER BY RecID"));
    }
};

// ---- the authentication ----

struct AuthCase {
    const char* name;
    std::function<FakeHttpAnswer(quint16 port)> answer; // none: the platform's own record
    // What si_AuthenticateCard returns. True does not mean that the card was accepted: it is also
    // the result when the platform could not be reached.
    bool result;
    // StatusCode taken from the reply's body, empty where none was read.
    const char* status;
    const char* message; // what ErrorMessage starts with
    bool holdsReply; // LastResponse holds the reply
};

void PrintTo(const AuthCase& c, std::ostream* os) { *os << c.name; }

class LoyaltyAuthentication : public LoyaltyLayer, public ::testing::WithParamInterface<AuthCase> {};

// Only the refusal on 500 returns false. The other failures return true with an ErrorMessage, so a
// caller must look at the message and the status too. A 404 counts as an unreachable platform even
// with a body, and its text is not shown, while the 503 with status zero keeps its reply and has a
// message of its own.
const AuthCase kAuthCases[] = {
    {"Accepted", nullptr, true, "", "", true},
    {"StatusZeroOn503", [](quint16) { return FakeLoyaltyPlatform::statusZero(); }, true, "0",
     "Cannot authenticate card - Rewards can still be processed!\rRedeems, Save Your Change & Load Funds are not "
     "available till further notice!",
     true},
    {"RefusedOn500",
     [](quint16) { return FakeLoyaltyPlatform::failure(500, QStringLiteral("E12"), QStringLiteral("Card blocked")); },
     false, "E12", "Failed To Authenticate Zuridude Card Number! Reason: \rCard blocked", false},
    {"NotFound404",
     [](quint16) { return FakeLoyaltyPlatform::failure(404, QStringLiteral("404"), QStringLiteral("No card")); }, true,
     "", "Cannot Authenticate Card. Unable to Connect To Zuridude Rewards Platform!", false},
    {"NoReply", [](quint16) { return FakeHttpAnswer::close(); }, true, "",
     "Cannot Authenticate Card. Unable to Connect To Zuridude Rewards Platform!", false},
    {"RedirectedToAnotherHost",
     [](quint16 port) {
         // The redirect is not followed, and what remains is treated like a platform that gave no
         // answer.
         return FakeLoyaltyPlatform::redirect(QStringLiteral("https://127.0.0.1:%1/zr/cardholder").arg(port));
     },
     true, "", "Cannot Authenticate Card. Unable to Connect To Zuridude Rewards Platform!", false},
};

// Goes through the rows of kAuthCases and checks the return value together with the state it
// leaves, as neither tells the outcomes apart alone.
TEST_P(LoyaltyAuthentication, TheOutcomeTellsACardAcceptedDeclinedWithStatusZeroRefusedAndUnreachableApart)
{
    const AuthCase& c = GetParam();
    // A nullptr in the table makes an empty std::function, which tests false; nothing is scripted
    // then.
    if (c.answer)
        platform.script(QStringLiteral("cardholder"), c.answer(platform.peer.port()));
    // Supplies the settings the request is built from, so it must come before the authentication.
    fillState();
    EXPECT_EQ(si_AuthenticateCard(kCard), c.result);
    const TInfinityState& s = InfinityState();
    EXPECT_EQ(s.StatusCode, QString::fromUtf8(c.status));
    if (*c.message)
        EXPECT_TRUE(s.ErrorMessage.startsWith(QString::fromUtf8(c.message))) << s.ErrorMessage.toStdString();
    else
        EXPECT_TRUE(s.ErrorMessage.isEmpty()) << s.ErrorMessage.toStdString();
    // Compares "holds a reply" with the expected flag, so a reply kept wrongly fails as well as
    // one that is missing.
    EXPECT_EQ(!s.LastResponse.isEmpty(), c.holdsReply) << s.LastResponse.toStdString();
    EXPECT_EQ(platform.bodyOf(QStringLiteral("cardholder")), QByteArray("{\"cardNumber\":\"7601234567\"}"));
    // The authentication writes no log row.
    EXPECT_EQ(count(QStringLiteral("SysInfinityLogs")), 0);
    // The authentication leaves a client behind for si_LoadCardholderValues; this releases it
    // before the next test.
    si_FreeObject();
}

INSTANTIATE_TEST_SUITE_P(Cases, LoyaltyAuthentication, ::testing::ValuesIn(kAuthCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The two calls belong together: the first leaves the reply and its client, the second reads the
// reply into the state.
TEST_F(LoyaltyLayer, TheCardholderValuesOfAnAcceptedCardFillTheState)
{
    // The threshold is sent as text and the balance as a number; both must arrive in the state as
    // numbers.
    holder.threshold = QStringLiteral("12.50");
    holder.balance = 250.5;
    platform.addCardholder(holder);
    fillState();
    ASSERT_TRUE(si_AuthenticateCard(kCard));
    ASSERT_TRUE(si_LoadCardholderValues(InfinityState().LastResponse));
    const TInfinityState& s = InfinityState();
    EXPECT_EQ(s.CardholderName, QStringLiteral("Thandi Mokoena"));
    EXPECT_EQ(s.CardNo, kCard);
    EXPECT_EQ(s.AllowLoadFunds, QStringLiteral("Yes"));
    EXPECT_EQ(s.PartnerNumber, QStringLiteral("P-77"));
    EXPECT_EQ(s.POSSlipMessage, QStringLiteral("Thank you for being a member"));
    EXPECT_DOUBLE_EQ(s.SaveYourChangeThreshold, 12.5);
    EXPECT_DOUBLE_EQ(s.TotalAvailableBalance, 250.5);
    si_FreeObject();
}

// A failed read is not undone: the name is already in the state when the balance turns out to be
// no number. After false a caller cannot take the fields as unchanged.
TEST_F(LoyaltyLayer, AnAmountThatIsNotANumberFailsTheValuesAndKeepsTheTextsCopied)
{
    // Valid JSON and a valid text, so reading the record succeeds and the failure comes from the
    // conversion to a number.
    holder.balance = QStringLiteral("lots");
    platform.addCardholder(holder);
    fillState();
    ASSERT_TRUE(si_AuthenticateCard(kCard));
    EXPECT_FALSE(si_LoadCardholderValues(InfinityState().LastResponse));
    EXPECT_EQ(InfinityState().ErrorMessage, QStringLiteral("Failed to Retrive Cardholder Values!"));
    EXPECT_EQ(InfinityState().CardholderName, QStringLiteral("Thandi Mokoena"));
    EXPECT_DOUBLE_EQ(InfinityState().TotalAvailableBalance, 0);
    si_FreeObject();
}

// The authentication returns true without a reply, so the empty LastResponse does get as far as
// si_LoadCardholderValues, which has to refuse it.
TEST_F(LoyaltyLayer, AnEmptyReplyFailsTheValuesAndChangesNothingElse)
{
    platform.script(QStringLiteral("cardholder"), FakeHttpAnswer::close());
    fillState();
    ASSERT_TRUE(si_AuthenticateCard(kCard));
    // A copy, not a reference, or the comparison below would compare the state with itself.
    const TInfinityState before = InfinityState();
    EXPECT_FALSE(si_LoadCardholderValues(InfinityState().LastResponse));
    EXPECT_EQ(InfinityState().ErrorMessage, QStringLiteral("Failed to Retrive Cardholder Values!"));
    EXPECT_EQ(InfinityState().CardNo, before.CardNo);
    EXPECT_TRUE(InfinityState().CardholderName.isEmpty());
    si_FreeObject();
    // Without a client left by an authentication nothing happens.
    InfinityState().ErrorMessage.clear();
    // False with no message: after si_FreeObject there is no client, and the call returns without
    // touching the state. The message was cleared above so that a new one would show.
    EXPECT_FALSE(si_LoadCardholderValues(QStringLiteral("{}")));
    EXPECT_TRUE(InfinityState().ErrorMessage.isEmpty());
}

// A redeem that could not begin leaves a message and a dialog but no log row, unlike one that was
// sent and got no reply.
TEST_F(LoyaltyLayer, SettingsThatCannotBeUsedFailBeforeAnythingIsSent)
{
    fillState();
    InfinityState().BaseURL = QStringLiteral("http://loyalty.example.invalid/zr");
    EXPECT_FALSE(si_Redeem());
    EXPECT_EQ(InfinityState().ErrorMessage, kInfinityInitFailed);
    // Null when no dialog with that code was shown, hence the ASSERT before it is used.
    const ShownDialog* d = shownCode(QStringLiteral("002"));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->message.contains(QStringLiteral("Unable To Connect To Zuridude Platform! Reason: ")))
        << d->message.toStdString();
    // Lets a caller treat this failure as certain: no redeem can have taken place.
    EXPECT_FALSE(si_LastSent());
    EXPECT_TRUE(platform.peer.requests.isEmpty());
    EXPECT_EQ(count(QStringLiteral("SysInfinityLogs")), 0);
}

// ---- the transactions ----

TEST_F(LoyaltyLayer, ARedeemSendsItsBodyAsBuiltWithTheTransactionDateOfTheServer)
{
    // The body holds the server's time, which the test cannot know beforehand. So the date is read
    // out of the sent body, checked for its form, and used to build the expected body again for a
    // comparison byte for byte.
    fillState(150.5, 40);
    ASSERT_TRUE(si_Redeem()) << InfinityState().ErrorMessage.toStdString();
    const QByteArray body = platform.bodyOf(QStringLiteral("transaction/redeem"));
    const QString date = sent(QStringLiteral("transaction/redeem")).value(QStringLiteral("transactionDate")).toString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$")).match(date).hasMatch())
        << date.toStdString();
    // Works because the state still holds the values the redeem was built from.
    EXPECT_EQ(body, si_RedeemBody(date));
    EXPECT_EQ(InfinityState().RequestStatusCode, 200);
    EXPECT_TRUE(InfinityState().LastResponse.contains(QStringLiteral("SUCCESS")));
}

// The two transactions treat a blank operator differently: the redeem sends "N/A", the reversal
// sends the blank.
TEST_F(LoyaltyLayer, ABlankOperatorIsNotApplicableOnARedeemAndStaysBlankOnAReversal)
{
    fillState();
    // Spaces count as blank, not just an empty text.
    InfinityState().OperatorName = QStringLiteral("  ");
    ASSERT_TRUE(si_Redeem());
    EXPECT_EQ(sent(QStringLiteral("transaction/redeem")).value(QStringLiteral("operatorName")).toString(),
              QStringLiteral("N/A"));
    // The replacement is written back to the state, so the state is filled again before the
    // reversal; otherwise that would send "N/A" too.
    EXPECT_EQ(InfinityState().OperatorName, QStringLiteral("N/A"));
    fillState();
    InfinityState().OperatorName.clear();
    ASSERT_TRUE(si_RedeemReverse());
    EXPECT_EQ(sent(QStringLiteral("transaction/redeem-reverse")).value(QStringLiteral("operatorName")).toString(),
              QString());
}

// The cap depends on the kind of load. With 12.50 to load and a threshold of 10, save-your-change
// sends 10 and the wallet top-up sends 12.5.
TEST_F(LoyaltyLayer, ASaveYourChangeLoadIsCappedAtTheThresholdAndAWalletTopUpIsNot)
{
    fillState();
    InfinityState().LoadAmount = 12.50;
    InfinityState().SaveYourChangeThreshold = 10;
    ASSERT_TRUE(si_LoadFunds(kLoadSaveYourChange));
    EXPECT_EQ(sent(QStringLiteral("transaction/load-funds")).value(QStringLiteral("amount")).toDouble(), 10);
    EXPECT_TRUE(platform.bodyOf(QStringLiteral("transaction/load-funds")).startsWith("{\"amount\":10,"));
    // The state is lowered as well, so what a caller reads afterwards is the amount really loaded
    // and not the one it asked for.
    EXPECT_DOUBLE_EQ(InfinityState().LoadAmount, 10);
    EXPECT_EQ(sent(QStringLiteral("transaction/load-funds")).value(QStringLiteral("type")).toInt(), 2);

    fillState();
    InfinityState().LoadAmount = 12.50;
    InfinityState().SaveYourChangeThreshold = 10;
    ASSERT_TRUE(si_LoadFunds(kLoadWalletTopUp));
    // Index 1, as this is the second request to the same path in this test.
    EXPECT_TRUE(platform.bodyOf(QStringLiteral("transaction/load-funds"), 1).startsWith("{\"amount\":12.5,"));
    EXPECT_DOUBLE_EQ(InfinityState().LoadAmount, 12.5);
}

// Status and message come from the reply's body in both halves. What differs is LastResponse:
// empty after the 500, filled after the 503.
TEST_F(LoyaltyLayer, ARefusalWithABodyGivesItsStatusAndMessage)
{
    platform.script(QStringLiteral("transaction/redeem"),
                    FakeLoyaltyPlatform::failure(500, QStringLiteral("0"), QStringLiteral("Redeem limit reached")));
    fillState();
    EXPECT_FALSE(si_Redeem());
    EXPECT_EQ(InfinityState().StatusCode, QStringLiteral("0"));
    EXPECT_EQ(InfinityState().ErrorMessage, QStringLiteral("Redeem limit reached"));
    EXPECT_TRUE(InfinityState().LastResponse.isEmpty());
    // Not 500: a caller cannot learn the HTTP code of this refusal from the state.
    EXPECT_EQ(InfinityState().RequestStatusCode, 0);

    platform.script(QStringLiteral("transaction/redeem-reverse"),
                    FakeLoyaltyPlatform::failure(503, QStringLiteral("9"), QStringLiteral("Try later")));
    // Puts the state back before the second transaction, so the values checked next come from the
    // reversal.
    fillState();
    EXPECT_FALSE(si_RedeemReverse());
    EXPECT_EQ(InfinityState().StatusCode, QStringLiteral("9"));
    EXPECT_TRUE(InfinityState().LastResponse.contains(QStringLiteral("Try later")));
}

struct NotSentCase {
    const char* name;
    // A callable, because the load takes an argument and the other two do not; it runs inside the
    // test, when the platform is listening.
    std::function<bool()> send;
    const char* path;
    const char* message;
};
void PrintTo(const NotSentCase& c, std::ostream* os) { *os << c.name; }
class LoyaltyNoReply : public LoyaltyLayer, public ::testing::WithParamInterface<NotSentCase> {};

// The message says "Unable To Send", yet the request did reach the platform. Whether it may have
// acted is told by si_LastSent, not by the text, and the log row keeps a record of the attempt.
TEST_P(LoyaltyNoReply, ATransactionWithoutAReplyIsLoggedAndSaysItCouldNotBeSent)
{
    platform.script(QString::fromUtf8(GetParam().path), FakeHttpAnswer::close());
    fillState();
    // Matters to the load alone; the bodies of the redeem and the reversal do not contain it.
    InfinityState().LoadAmount = 5;
    EXPECT_FALSE(GetParam().send());
    EXPECT_EQ(InfinityState().ErrorMessage, QString::fromUtf8(GetParam().message));
    EXPECT_TRUE(si_LastSent());
    EXPECT_EQ(count(QStringLiteral("SysInfinityLogs")), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoyaltyNoReply,
    ::testing::Values(NotSentCase{"Redeem", [] { return si_Redeem(); }, "transaction/redeem",
                                  "Unable To Send Redeem Transaction Information!"},
                      NotSentCase{"Reverse", [] { return si_RedeemReverse(); }, "transaction/redeem-reverse",
                                  "Unable To Send Redeem Reverse Transaction Information!"},
                      NotSentCase{"Load", [] { return si_LoadFunds(kLoadWalletTopUp); }, "transaction/load-funds",
                                  "Unable To Send Load Funds Information!"}),
    [](const auto& info) { return std::string(info.param.name); });

// A 201 is a success too. The reset clears the connection settings along with the results, so the
// state must be filled again before another request.
TEST_F(LoyaltyLayer, AResetBetweenRedeemsStartsTheNextWithoutTheLastStatus)
{
    platform.script(QStringLiteral("transaction/redeem"), FakeLoyaltyPlatform::success(201));
    fillState();
    ASSERT_TRUE(si_Redeem());
    EXPECT_EQ(InfinityState().RequestStatusCode, 201);
    si_ResetState();
    EXPECT_EQ(InfinityState().RequestStatusCode, 0);
    EXPECT_TRUE(InfinityState().LastResponse.isEmpty());
    EXPECT_TRUE(InfinityState().BaseURL.isEmpty());
}

// The till's parameter has to reach the request: a platform that stays silent must not hold the
// cashier for the default time.
TEST_F(LoyaltyLayer, TheTimeOutOfSys220BoundsARequest)
{
    setParam("SYS", 220, "1");
    platform.script(QStringLiteral("transaction/redeem"), FakeHttpAnswer::silence());
    fillState();
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(si_Redeem());
    // Far below the 30 s a request takes when SYS 220 is not set.
    EXPECT_LT(clock.elapsed(), 20000);
    // The redeem went out before the wait ended, so the platform may have carried it out.
    EXPECT_TRUE(si_LastReplyLost());
}

// ---- the log rows ----

TEST_F(LoyaltyLayer, EachTransactionIsOneLogRowWithoutThePasswordAndWithCodesCutToTen)
{
    // One redeem that succeeds and one reversal that fails: both leave a row, in that order.
    fillState();
    // Longer than ten characters: "COMPANY-CODE-LONG" is stored as "COMPANY-CO", and the branch
    // below as "BRANCH-000".
    InfinityState().CO = QStringLiteral("COMPANY-CODE-LONG");
    InfinityState().Branch = QStringLiteral("BRANCH-0001-X");
    ASSERT_TRUE(si_Redeem());
    platform.script(QStringLiteral("transaction/redeem-reverse"),
                    FakeLoyaltyPlatform::failure(404, QStringLiteral("404"), QStringLiteral("No such redeem")));
    EXPECT_FALSE(si_RedeemReverse());
    EXPECT_EQ(logColumn("CO"), (QStringList{QStringLiteral("COMPANY-CO"), QStringLiteral("COMPANY-CO")}));
    EXPECT_EQ(logColumn("Branch"), (QStringList{QStringLiteral("BRANCH-000"), QStringLiteral("BRANCH-000")}));
    // The column exists but stays empty in both rows.
    EXPECT_EQ(logColumn("XPassword"), (QStringList{QString(), QString()}));
    EXPECT_EQ(logColumn("APIEndpoint"),
              (QStringList{QStringLiteral("Redeem Transaction"), QStringLiteral("Redeem Reverse")}));
    // The log holds the very bytes that were sent, so a dispute can be checked against it.
    EXPECT_EQ(logColumn("APIRequestbody").value(0),
              QString::fromUtf8(platform.bodyOf(QStringLiteral("transaction/redeem"))));
    EXPECT_TRUE(logColumn("APIResponse").value(0).contains(QStringLiteral("SUCCESS")));
    // A failed transaction's row carries the client's error text, with the HTTP code in it.
    EXPECT_TRUE(logColumn("APIErrorMsg").value(1).startsWith(QStringLiteral("Request failed: 404 ")));
    EXPECT_EQ(logColumn("XUsername").value(0), QStringLiteral("till-user"));
    EXPECT_EQ(logColumn("CardNo").value(0), kCard);
    EXPECT_EQ(logColumn("DocNo").value(0), QStringLiteral("T0001"));
    EXPECT_EQ(logColumn("LogDate").value(0), sfg_DateString(0));
    // Wider than the XPassword check: the password must not have got in through another column
    // either, such as the body or the error text.
    EXPECT_FALSE(writtenAnywhere(kLoyaltyPassword));
}

// A held log row waits for its caller's batch; one still held when the next transaction
// starts is written first, so none is dropped and the order stays.
TEST_F(LoyaltyLayer, AHeldLogRowGoesIntoTheCallersBatchOrBeforeTheNextTransaction)
{
    // The order for a caller is hold, transaction, add to the batch, run the batch, drop. The hold
    // must be asked for before the transaction and covers just the next one.
    fillState();
    si_HoldNextLog();
    ASSERT_TRUE(si_Redeem());
    // Nothing is written yet. If the caller's batch failed, the row would fail with it.
    EXPECT_EQ(count(QStringLiteral("SysInfinityLogs")), 0);
    SqlBatch callers;
    ASSERT_TRUE(si_AddHeldLog(callers));
    EXPECT_EQ(callers.size(), 1);
    // The row holds the request as it was, whatever the state says by now.
    InfinityState().DocNo = QStringLiteral("LATER");
    ASSERT_TRUE(tData().til_ExecSQL(callers, false)) << Glob().LastErrorText.toStdString();
    // Comes after the batch is written. From then on si_AddHeldLog returns false and adds nothing,
    // so the row cannot get into a second batch.
    si_DropHeldLog();
    EXPECT_EQ(logColumn("DocNo"), QStringList{QStringLiteral("T0001")});
    SqlBatch none;
    EXPECT_FALSE(si_AddHeldLog(none));
    EXPECT_TRUE(none.isEmpty());

    // The second half: the caller holds a row but does not collect it. The reversal writes that
    // row first and then its own, which makes three rows with the one from above.
    si_HoldNextLog();
    ASSERT_TRUE(si_Redeem());
    ASSERT_TRUE(si_RedeemReverse()); // holds nothing: the hold was the redeem's only
    EXPECT_EQ(logColumn("APIEndpoint"), (QStringList{kLogRedeem, kLogRedeem, kLogRedeemReverse}));
    // The document number was changed before this redeem, so its row has the new one while the
    // first row kept T0001.
    EXPECT_EQ(logColumn("DocNo").value(1), QStringLiteral("LATER"));
}

// The platform has already taken the redeem when the log insert fails. Returning false would make
// the caller treat a completed redeem as failed, so the error is shown as a dialog and the result
// stays true.
TEST_F(LoyaltyLayer, AFailedLogInsertChangesNeitherTheOutcomeNorACallersBatchAndShowsNoPassword)
{
    // Makes inserts into the log table fail while it is in scope; the ASSERT makes sure it is in
    // force, or the test would prove nothing.
    RefusedWrites refused(tData(), QStringLiteral("SysInfinityLogs"), RefusedWrites::Insert);
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    SqlBatch callers;
    // Stands for a caller's own work. The batch is not run; its size must still be 1 afterwards.
    callers.add(QStringLiteral("UPDATE SYSMonitor2 SET Process = ? WHERE RecKey = ?"),
                {QStringLiteral("X"), QStringLiteral("M")});
    fillState();
    EXPECT_TRUE(si_Redeem());
    EXPECT_EQ(InfinityState().RequestStatusCode, 200);
    EXPECT_TRUE(InfinityState().LastResponse.contains(QStringLiteral("SUCCESS")));
    EXPECT_EQ(callers.size(), 1);
    EXPECT_TRUE(shownCode(QStringLiteral("TIL-004")));
    EXPECT_EQ(count(QStringLiteral("SysInfinityLogs")), 0);
    EXPECT_FALSE(writtenAnywhere(kLoyaltyPassword));
    // A failed insert may report the values it was given, so both the text shown and the text
    // logged are searched for the password.
    for (const ShownDialog& d : sfg_DialogLog())
        EXPECT_FALSE(d.message.contains(kLoyaltyPassword) || d.logMessage.contains(kLoyaltyPassword));
}

} // namespace
