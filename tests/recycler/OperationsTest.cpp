/*
 * Runs the gci_ operations against a fake recycler and checks the returned bool, the error text,
 * the requests sent, the port used and the shared device state. The fixture opens a session first,
 * so each test starts with a bound client and an empty request list. An entry in `results` forces
 * a result code until it is removed, while each entry in `faults` spoils one request and is then
 * used up. The parameterized suites cover the choices that hang on a code: the readiness check,
 * collect and cash-out, and change.
 */
#include "RecyclerTestEnv.h"

#include "recycler/soap/BrueBoxPort.h"

using namespace till;
using namespace till::test;

namespace {

using Fault = FakeRecycler::Fault;

// The open in SetUp clears the fake's request list but not the call lists kept by the ports, so
// the main port's list still begins with OpenOperation.
class Operations : public RecyclerTest {
protected:
    void SetUp() override
    {
        RecyclerTest::SetUp();
        ASSERT_TRUE(openSession()) << lastError().toStdString();
        fake.peer.requests.clear();
    }
    QStringList portCalls(const std::shared_ptr<TBrueBoxPort>& port) const
    {
        // A port that does not exist gives an empty list, so a comparison fails in the normal way
        // instead of dereferencing null.
        return port ? port->calls : QStringList();
    }
};

TEST_F(Operations, OpenKeepsTheSessionAndARefusalIsWordedByTheResultTable)
{
    EXPECT_EQ(gci().gci_SessionID, QStringLiteral("SESSION-42"));
    fake.results.insert(QStringLiteral("OpenOperation"), 3);
    // A marker in place of the real id shows that a refused open neither clears nor replaces the
    // stored session.
    gci().gci_SessionID = QStringLiteral("OLD");
    EXPECT_FALSE(gci_OpenAsync());
    EXPECT_EQ(lastError(), QStringLiteral("Occupied by other"));
    EXPECT_EQ(gci().gci_SessionID, QStringLiteral("OLD"));
}

TEST_F(Operations, ASuccessLeavesTheLastFailureText)
{
    fake.results.insert(QStringLiteral("CloseOperation"), 21);
    EXPECT_FALSE(gci_CloseAsync());
    EXPECT_EQ(lastError(), QStringLiteral("Invalid session"));
    // The forced result stays in place for every later close until it is taken out here.
    fake.results.remove(QStringLiteral("CloseOperation"));
    EXPECT_TRUE(gci_CloseAsync());
    // The error text is not reset on success, so callers have to look at the returned bool before
    // they read it.
    EXPECT_EQ(lastError(), QStringLiteral("Invalid session"));
}

TEST_F(Operations, AnotherOperationsReplyNeverJudgesThisOne)
{
    // A good call comes first, so an earlier reply is at hand that a wrong match could be judged
    // by. The failed call must also drop the stored status response.
    ASSERT_TRUE(gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("N"), 0));
    ASSERT_TRUE(gci().gci_StatusResponse);
    fake.faults[QStringLiteral("GetStatus")] = {Fault::OtherOperation};
    EXPECT_FALSE(gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("N"), 0));
    EXPECT_EQ(lastError(), kGloryStatusUnreachable);
    EXPECT_FALSE(gci().gci_StatusResponse);
    // Close and inventory get the same treatment: one good call each, then a reply that belongs to
    // another operation. Their error text differs from the one for status.
    ASSERT_TRUE(gci_CloseAsync());
    ASSERT_TRUE(gci_InventoryAsync(1, 0));
    fake.faults[QStringLiteral("CloseOperation")] = {Fault::OtherOperation};
    fake.faults[QStringLiteral("InventoryOperation")] = {Fault::OtherOperation};
    EXPECT_FALSE(gci_CloseAsync());
    EXPECT_EQ(lastError(), kGloryUnreachable);
    EXPECT_FALSE(gci_InventoryAsync(1, 0));
    EXPECT_EQ(lastError(), kGloryUnreachable);
}

TEST_F(Operations, EachPortCarriesItsOwnCalls)
{
    // Port numbers 0, 1 and 4 all lead to the main port, 2 leads to gci_Port2 and 3 to
    // gci_StatusPort. An inventory follows the number it is given, and a reset goes to gci_Port2.
    for (int port : {0, 1, 4})
        ASSERT_TRUE(gci_GetStatusAsync(port, QStringLiteral("N"), QStringLiteral("N"), 0));
    ASSERT_TRUE(gci_GetStatusAsync(2, QStringLiteral("N"), QStringLiteral("N"), 0));
    ASSERT_TRUE(gci_GetStatusAsync(3, QStringLiteral("Y"), QStringLiteral("N"), 0));
    ASSERT_TRUE(gci_InventoryAsync(3, 0));
    ASSERT_TRUE(gci_ResetAsync(QString(), 0));
    EXPECT_EQ(portCalls(gci().gci_Port), (QStringList{QStringLiteral("OpenOperation"), QStringLiteral("GetStatus"),
                                                      QStringLiteral("GetStatus"), QStringLiteral("GetStatus")}));
    EXPECT_EQ(portCalls(gci().gci_Port2), (QStringList{QStringLiteral("GetStatus"), QStringLiteral("ResetOperation")}));
    EXPECT_EQ(portCalls(gci().gci_StatusPort),
              (QStringList{QStringLiteral("GetStatus"), QStringLiteral("InventoryOperation")}));
    // With the readiness flag at N a status call is a single query with no wait.
    EXPECT_TRUE(waits.isEmpty());
    // A reset without an id of its own takes a new one.
    EXPECT_FALSE(fake.bodies(QStringLiteral("ResetOperation")).value(0).contains("Initial Reset"));
}

TEST_F(Operations, ACallWhileAnotherWaitsForTheDeviceIsRefused)
{
    // Starts as true so that the test fails if the nested call was not made.
    bool inner = true;
    QString innerError;
    // The original handler is copied into the lambda before the assignment replaces it. Captured
    // by reference, it would be the lambda itself and call itself without end.
    fake.peer.onRequest = [&, answer = fake.peer.onRequest](const FakeHttpRequest& r) {
        if (r.header("SOAPAction") == "\"GetStatus\"") {
            inner = gci_ChangeAsync(-50);
            // Read at once, because the outer call is still running and may set the error text
            // itself.
            innerError = lastError();
        }
        answer(r);
    };
    EXPECT_TRUE(gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("N"), 0)) << lastError().toStdString();
    EXPECT_FALSE(inner);
    EXPECT_EQ(innerError, kGloryBusy);
    // The refused change must not reach the device at all: the fake sees only the status request
    // and pays nothing.
    EXPECT_EQ(fake.operations(), QStringList{QStringLiteral("GetStatus")});
    EXPECT_EQ(fake.payouts, 0);
}

TEST_F(Operations, AnUnboundPortFailsWithAReason)
{
    gci_ReleasePorts();
    EXPECT_FALSE(gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("N"), 0));
    EXPECT_EQ(lastError(), kGloryNotBound);
    // The missing binding is noticed before anything is sent.
    EXPECT_TRUE(fake.peer.requests.isEmpty());
}

// ---- the readiness check, by the first status reply ----

struct ReadyCase {
    const char* name;
    // Prepares the fake for the first reply and, through results or faults, for the ones after it.
    std::function<void(FakeRecycler&)> script;
    bool ok;
    QStringList operations; // after the first GetStatus
    // Pauses the call must ask for, in milliseconds and in order.
    QList<int> waits;
    const char* state; // gci_DeviceState after
    const char* error; // gci_LastError after ("" : untouched)
};

class Readiness : public Operations, public ::testing::WithParamInterface<ReadyCase> {};

TEST_P(Readiness, ActsOnTheFirstReplyAndQueriesAgainAtMostOnce)
{
    const ReadyCase& c = GetParam();
    c.script(fake);
    // Cleared after the session was opened, so an empty expected text means that the call wrote no
    // error.
    gci().gci_LastError.clear();
    // The Y turns the readiness check on. The 3 is the option handed to the inventory that an idle
    // device gets.
    EXPECT_EQ(gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("Y"), 3), c.ok) << lastError().toStdString();
    QStringList ops = fake.operations();
    ASSERT_FALSE(ops.isEmpty());
    // The first query is common to all cases, so it is taken off and the tables list only what
    // follows it.
    EXPECT_EQ(ops.takeFirst(), QStringLiteral("GetStatus"));
    EXPECT_EQ(ops, c.operations);
    EXPECT_EQ(waits, c.waits);
    // The state is compared for successful calls only; the failing cases leave it blank in the
    // table.
    if (c.ok) {
        EXPECT_EQ(gci().gci_DeviceState, QString::fromLatin1(c.state));
    }
    EXPECT_EQ(lastError(), QString::fromLatin1(c.error));
}

const QStringList kInventoryOnly{QStringLiteral("InventoryOperation")};
const QStringList kReset{QStringLiteral("ResetOperation")};
const QStringList kStatusAgain{QStringLiteral("GetStatus")};

// An idle device leads to an inventory, and a working or failed one to a reset after 1000 ms.
// Initializing, resetting and refused replies lead to one more query, whose answer is final: INIT
// twice still counts as success, a second refusal fails. After a reset no new status is read, so
// the state still shows DISPENSE or ERROR. The retry text stays in the error even when the second
// query succeeds.
INSTANTIATE_TEST_SUITE_P(
    FirstReply, Readiness,
    ::testing::Values(
        ReadyCase{"IdleTakesTheInventory", [](FakeRecycler&) {}, true, kInventoryOnly, {}, "IDLE", ""},
        ReadyCase{"WorkingIsResetASecondLater",
                  [](FakeRecycler& f) { f.statusCode = 5; },
                  true,
                  kReset,
                  {1000},
                  "DISPENSE",
                  ""},
        ReadyCase{"ErrorIsReset",
                  [](FakeRecycler& f) { f.setState(FakeRecycler::State::Jammed); },
                  true,
                  kReset,
                  {1000},
                  "ERROR",
                  ""},
        ReadyCase{
            "InitIsQueriedOnceMore", [](FakeRecycler& f) { f.statusCode = 0; }, true, kStatusAgain, {}, "INIT", ""},
        ReadyCase{"ResettingIsQueriedOnceMore",
                  [](FakeRecycler& f) { f.setState(FakeRecycler::State::Resetting); },
                  true,
                  kStatusAgain,
                  {},
                  "RESET",
                  ""},
        ReadyCase{"RefusedIsQueriedOnceMoreAndFails",
                  [](FakeRecycler& f) { f.results.insert(QStringLiteral("GetStatus"), 3); },
                  false,
                  kStatusAgain,
                  {},
                  "",
                  "Occupied by other"},
        ReadyCase{"NoReplyRetriesOnceThenJudgesTheSecond",
                  [](FakeRecycler& f) { f.faults[QStringLiteral("GetStatus")] = {Fault::OtherOperation}; },
                  true,
                  QStringList{QStringLiteral("GetStatus"), QStringLiteral("InventoryOperation")},
                  {},
                  "IDLE",
                  "Device unreachable. Retrying..."},
        ReadyCase{"NoReplyTwiceFails",
                  [](FakeRecycler& f) {
                      // One entry for each query. With a single entry the second query would get a
                      // normal reply and the call would succeed.
                      f.faults[QStringLiteral("GetStatus")] = {Fault::OtherOperation, Fault::OtherOperation};
                  },
                  false,
                  kStatusAgain,
                  {},
                  "",
                  "Device uncreachable..."},
        ReadyCase{"NoReplyThenResettingIsNotQueriedAThirdTime",
                  [](FakeRecycler& f) {
                      // Spoils the first query only, which uses up the one retry.
                      f.faults[QStringLiteral("GetStatus")] = {Fault::OtherOperation};
                      // On a first reply this state would cause another query. Here it arrives on
                      // the second, so the call ends after two.
                      f.statusCode = 8;
                  },
                  true,
                  kStatusAgain,
                  {},
                  "RESET",
                  "Device unreachable. Retrying..."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Operations, TheIdleInventoryGoesOnTheMainPortWhateverPortTheStatusUsed)
{
    // Port 2 is used for the status so that an inventory on the main port cannot come from simply
    // reusing the caller's port.
    ASSERT_TRUE(gci_GetStatusAsync(2, QStringLiteral("N"), QStringLiteral("Y"), 3));
    EXPECT_EQ(portCalls(gci().gci_Port).last(), QStringLiteral("InventoryOperation"));
    // The last argument of the status call ends up as the option type of the inventory.
    EXPECT_TRUE(fake.bodies(QStringLiteral("InventoryOperation")).value(0).contains("<Option xmlns=\"\" type=\"3\"/>"));
}

TEST_F(Operations, TheInitialResetCarriesItsFixedIdOnPortTwo)
{
    // The same busy state as in the readiness table, used here to look at the port and the body of
    // the reset it causes.
    fake.statusCode = 5;
    ASSERT_TRUE(gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("Y"), 0));
    EXPECT_EQ(portCalls(gci().gci_Port2), QStringList{QStringLiteral("ResetOperation")});
    // This id is what tells the automatic reset from one requested directly, which takes a new id.
    EXPECT_TRUE(fake.bodies(QStringLiteral("ResetOperation")).value(0).contains("<Id>Initial Reset</Id>"));
}

TEST_F(Operations, AStatusReplyWithoutStatusFails)
{
    fake.faults[QStringLiteral("GetStatus")] = {};
    // A second fake serves only to build the envelope: a status reply with result 0 and an empty
    // body. It needs the namespace of the fake the client talks to.
    FakeRecycler bare;
    bare.schemaNamespace = fake.schemaNamespace;
    fake.peer.onRequest = [&](const FakeHttpRequest&) {
        FakeHttpAnswer a = FakeHttpAnswer::json(bare.envelope(QStringLiteral("StatusResponse"), 0, QByteArray()));
        // Put at the front of the queue, so it is the next answer handed out.
        fake.peer.answers.prepend(a);
    };
    EXPECT_FALSE(gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("N"), 0));
    EXPECT_EQ(lastError(), kGloryNoStatus);
    // The readiness check must report the missing status too, and not act on a state it did not
    // get.
    EXPECT_FALSE(gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("Y"), 0));
    EXPECT_EQ(lastError(), kGloryNoStatus);
}

// ---- collect and cash-out results ----

struct CashResultCase {
    const char* name;
    // Selects collect when true and cash-out when false, both for the forced operation name and
    // for the call.
    bool collect;
    int result;
    bool ok;
    const char* error;
};

class CashResults : public Operations, public ::testing::WithParamInterface<CashResultCase> {};

TEST_P(CashResults, AreJudgedByTheirOwnSuccessCodesAndTables)
{
    const CashResultCase& c = GetParam();
    fake.results.insert(QString::fromLatin1(c.collect ? "CollectOperation" : "CashoutOperation"), c.result);
    // A marker text: a success must leave it alone, and a failure must replace it.
    gci().gci_LastError = QStringLiteral("before");
    const bool ok = c.collect ? gci_CollectAsync(0, {{1000, 1}}) : gci_CashoutAsync({{1000, 1}});
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(lastError(), QString::fromLatin1(c.error));
}

// The same code can mean different things. Code 12 is a success for collect but a failure for
// cash-out. Code 5 is unknown to the result table used by collect, while the change table used by
// cash-out words it as not occupied.
INSTANTIATE_TEST_SUITE_P(
    Results, CashResults,
    ::testing::Values(CashResultCase{"CollectSuccess", true, 0, true, "before"},
                      CashResultCase{"CollectInconsistencyIsSuccess", true, 12, true, "before"},
                      CashResultCase{"CollectFiveByResultTable", true, 5, false, "Unkown Error with FCC!"},
                      CashResultCase{"CashoutSuccess", false, 0, true, "before"},
                      CashResultCase{"CashoutInconsistencyFails", false, 12, false, "Dispensed change inconsistency"},
                      CashResultCase{"CashoutFiveByChangeTable", false, 5, false, "Not occupied"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Operations, TheAdministrationOperationsAreJudgedByTheResultTable)
{
    // The name serves as the key for the forced result and must match the operation the call
    // sends; otherwise the second call would not be refused. Each start stands before its end,
    // since the list is run in order.
    const std::vector<std::pair<QString, std::function<bool()>>> calls = {
        {QStringLiteral("PowerControlOperation"), [] { return gci_PowerControlAsync(1); }},
        {QStringLiteral("OpenExitCoverOperation"), [] { return gci_OpenExitCoverAsync(); }},
        {QStringLiteral("LockUnitOperation"), [] { return gci_LockUnitAsync(1); }},
        {QStringLiteral("UnLockUnitOperation"), [] { return gci_UnLockUnitAsync(2); }},
        {QStringLiteral("StartReplenishmentFromEntranceOperation"),
         [] { return gci_StartReplenishmentFromEntranceAsync(); }},
        {QStringLiteral("EndReplenishmentFromEntranceOperation"),
         [] { return gci_EndReplenishmentFromEntranceAsync(); }},
        {QStringLiteral("ReplenishmentFromEntranceCancelOperation"),
         [] { return gci_ReplenishmentFromEntranceCancelAsync(); }},
        {QStringLiteral("StartCashinOperation"), [] { return gci_StartCashinAsync(); }},
        {QStringLiteral("EndCashinOperation"), [] { return gci_EndCashinAsync(); }},
        {QStringLiteral("CashinCancelOperation"), [] { return gci_CashinCancelAsync(); }},
        {QStringLiteral("RefreshSalesTotalOperation"), [] { return gci_RefreshSalesTotalAsync(12.34); }},
    };
    for (const auto& [operation, call] : calls) {
        EXPECT_TRUE(call()) << operation.toStdString() << ": " << lastError().toStdString();
        // Code 34 is known to the result table but not to the change table, so the expected text
        // also shows which table was used. The entry affects this operation only, and the later
        // ones still begin with a success.
        fake.results.insert(operation, 34);
        EXPECT_FALSE(call()) << operation.toStdString();
        EXPECT_EQ(lastError(), QStringLiteral("Exclusive error")) << operation.toStdString();
    }
    // The amount 12.34 arrives at the device as 1234 cents.
    EXPECT_EQ(fake.salesTotal, 1234);
    // The end of a replenishment keeps its reply's document for the screen.
    EXPECT_FALSE(gci().gci_EndReplenishmentDoc.isNull());
}

// ---- change ----

struct ChangeCase {
    const char* name;
    int result;
    bool ok;
    const char* error;
};

class ChangeResults : public Operations, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeResults, AcceptOnlyZeroAndOneAndRefreshTheDeviceAfter)
{
    const ChangeCase& c = GetParam();
    ASSERT_TRUE(gci_InventoryAsync(1, 0));
    // Drops the inventory just made, so the lists below start with the change itself.
    fake.peer.requests.clear();
    fake.results.insert(QStringLiteral("ChangeOperation"), c.result);
    fake.statusCode = 2;
    const int counter = gci().gci_SeqCounter;
    gci().gci_LastError.clear();
    // A negative amount is a payout, here 20.00.
    EXPECT_EQ(gci_ChangeAsync(-20), c.ok);
    EXPECT_EQ(lastError(), QString::fromLatin1(c.error));
    // The reply's status names the device's state in either case.
    EXPECT_EQ(gci().SharedDeviceMessage, QStringLiteral("CHANGE"));
    // An accepted change advances the counter by one and is followed by a status on gci_Port2 and
    // an inventory. A refused one leaves the counter alone and sends nothing more.
    if (c.ok) {
        EXPECT_EQ(gci().gci_SeqCounter, counter + 1);
        EXPECT_EQ(fake.operations(), (QStringList{QStringLiteral("ChangeOperation"), QStringLiteral("GetStatus"),
                                                  QStringLiteral("InventoryOperation")}));
        EXPECT_EQ(portCalls(gci().gci_Port2).last(), QStringLiteral("GetStatus"));
        EXPECT_EQ(gci().gci_DeviceState, QStringLiteral("CHANGE"));
    } else {
        EXPECT_EQ(gci().gci_SeqCounter, counter);
        EXPECT_EQ(fake.operations(), QStringList{QStringLiteral("ChangeOperation")});
    }
}

// Codes 0 and 1 are the two successes. Code 12, which collect accepts, fails here, and code 34
// falls back to the unknown text although the result table has words for it.
INSTANTIATE_TEST_SUITE_P(Results, ChangeResults,
                         ::testing::Values(ChangeCase{"Success", 0, true, ""}, ChangeCase{"Accepted", 1, true, ""},
                                           ChangeCase{"Shortage", 10, false, "Change shortage"},
                                           ChangeCase{"NotOccupied", 5, false, "Not occupied"},
                                           ChangeCase{"OnlyTheOtherTableKnowsIt", 34, false, "Unkown Error with FCC!"},
                                           ChangeCase{"Inconsistency", 12, false, "Dispensed change inconsistency"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Operations, AFailedRefreshAfterAnAcceptedChangeIsShownAndTheChangeStands)
{
    ASSERT_TRUE(gci_InventoryAsync(1, 0));
    // Spoils the status query that follows the change, not the change itself.
    fake.faults[QStringLiteral("GetStatus")] = {Fault::OtherOperation};
    // The cash is already out, so the call has to return true. A false would tell the caller that
    // the payout failed and invite a second one.
    EXPECT_TRUE(gci_ChangeAsync(-10));
    EXPECT_EQ(lastError(), kGloryStatusUnreachable);
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    const ShownDialog& shown = sfg_DialogLog().last();
    EXPECT_EQ(shown.code, QStringLiteral("999999"));
    EXPECT_TRUE(shown.message.contains(kGloryStatusUnreachable));
    EXPECT_EQ(shown.program, kGloryProgram);
    EXPECT_EQ(shown.routine, QStringLiteral("ChangeOperationCompletedEvent"));
    EXPECT_EQ(fake.payouts, 1);
}

TEST_F(Operations, ThePasswordTravelsInTheOpenOnlyAndIsKeptNowhere)
{
    const QByteArray password = Glob().CashRecyclerPassword.toUtf8();
    ASSERT_TRUE(gci_OpenAsync());
    ASSERT_EQ(fake.bodies(QStringLiteral("OpenOperation")).size(), 1);
    EXPECT_TRUE(fake.bodies(QStringLiteral("OpenOperation")).first().contains(password));
    // The bytes sent hold the password, but the copy kept by the port must not. The masked element
    // checked next shows that the copy does contain the login and is not just empty.
    EXPECT_FALSE(gci().gci_Port->lastRequest.contains(password));
    EXPECT_TRUE(gci().gci_Port->lastRequest.contains("<UserPwd>****</UserPwd>"));
    // A refused login must not quote the password in its error text either.
    fake.results.insert(QStringLiteral("OpenOperation"), 15);
    EXPECT_FALSE(gci_OpenAsync());
    EXPECT_FALSE(lastError().contains(Glob().CashRecyclerPassword));
    ASSERT_TRUE(gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("N"), 0));
    for (const QByteArray& body : fake.bodies(QStringLiteral("GetStatus")))
        EXPECT_FALSE(body.contains(password));
    const QString log = sfg_SaveRunLog();
    // An empty path means there is no log file to look into, and this part is skipped.
    if (!log.isEmpty()) {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains(password));
    }
}

} // namespace
