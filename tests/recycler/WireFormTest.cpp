/*
 * Pins the text of the SOAP requests sent to the recycler, at two levels. The first part builds
 * TSoapRecord values by hand and checks what bb_WriteEnvelope makes of them, along with the
 * masking of passwords. The second part opens a session, calls the gci_ functions and reads back
 * the bodies the fake device received. Both compare by substring, with texts that must be present
 * and texts that must be absent, so a row can fix member order, namespaces and omitted members
 * without repeating a whole envelope.
 */
#include "RecyclerTestEnv.h"

#include "recycler/soap/BrueBoxMessages.h"
#include "recycler/soap/BrueBoxPort.h"

#include <QDomDocument>
#include <functional>

using namespace till;
using namespace till::test;

namespace {

// A namespace made up for the tests and handed to the writer, so the expected texts show exactly
// where the writer declares the schema it was given.
const QString kNs = QStringLiteral("urn:test:bruebox.xsd");

// ---- the writer, record by record ----

struct WriteCase {
    const char* name;
    // A builder instead of a finished record, so the record is made when the test runs and not
    // while the suites are being registered at start-up.
    std::function<TSoapRecord()> build;
    QList<QByteArray> present; // exact texts the envelope holds
    // Texts that must not occur anywhere in the envelope; this is how a row proves that an unset
    // optional member is left out.
    QList<QByteArray> absent;
};

class WireForm : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WireForm, WritesTheDevicesExactForm)
{
    const WriteCase& c = GetParam();
    const QByteArray text = bb_WriteEnvelope(c.build(), kNs);
    for (const QByteArray& p : c.present)
        EXPECT_TRUE(text.contains(p)) << "missing " << p.toStdString() << "\nin " << text.toStdString();
    for (const QByteArray& a : c.absent)
        EXPECT_FALSE(text.contains(a)) << "unexpected " << a.toStdString() << "\nin " << text.toStdString();
    QDomDocument doc;
    // Matching substrings could still pass on broken XML, so the whole envelope is parsed too,
    // with namespace processing switched on by the second argument.
    EXPECT_TRUE(doc.setContent(text, true)) << text.toStdString();
}

// The first row shows the two kinds of unset member: SeqNo is still written, as an empty element,
// while SessionID and Id are left out altogether.
INSTANTIATE_TEST_SUITE_P(
    Requests, WireForm,
    ::testing::Values(
        WriteCase{"UnsetSessionAbsentUnsetSeqNoPresent",
                  [] { return TSoapRecord(QStringLiteral("CloseRequest")); },
                  {"<soapenv:Body><CloseRequest xmlns=\"urn:test:bruebox.xsd\"><SeqNo/></CloseRequest></soapenv:Body>"},
                  {"SessionID", "<Id"}},
        WriteCase{"HeaderInOrder",
                  [] {
                      // The members are set as SessionID, SeqNo, Id but expected as Id, SeqNo,
                      // SessionID: the writer follows the message's own order and not the order of
                      // the calls.
                      TSoapRecord r(QStringLiteral("CloseRequest"));
                      r.set(QStringLiteral("SessionID"), QStringLiteral("S-1"));
                      r.set(QStringLiteral("SeqNo"), QStringLiteral("202603140007"));
                      r.set(QStringLiteral("Id"), QStringLiteral("14/03/2026 10:30"));
                      return r;
                  },
                  {"<CloseRequest xmlns=\"urn:test:bruebox.xsd\"><Id>14/03/2026 10:30</Id><SeqNo>202603140007</SeqNo>"
                   "<SessionID>S-1</SessionID></CloseRequest>"},
                  {}},
        WriteCase{"CollectEmptyCash",
                  [] {
                      // Option and Cash carry xmlns="" because they are local elements without a
                      // namespace; without it they would inherit the default namespace that
                      // CollectRequest declares.
                      TSoapRecord r(QStringLiteral("CollectRequest"));
                      r.add(QStringLiteral("Option")).set(QStringLiteral("type"), 0);
                      r.add(QStringLiteral("Cash")).set(QStringLiteral("type"), 5);
                      return r;
                  },
                  {"<SeqNo/><Option xmlns=\"\" type=\"0\"/><Cash xmlns=\"\" type=\"5\"/></CollectRequest>"},
                  {"Partial", "Mix", "IFCassette", "COFBClearOption", "RequireVerification"}},
        WriteCase{"CashoutEmptyCash",
                  [] {
                      // A Cash with no denominations is still written, as an empty element with
                      // its type, while the unset Delay disappears.
                      TSoapRecord r(QStringLiteral("CashoutRequest"));
                      r.add(QStringLiteral("Cash")).set(QStringLiteral("type"), 2);
                      return r;
                  },
                  {"<SeqNo/><Cash xmlns=\"\" type=\"2\"/></CashoutRequest>"},
                  {"Delay"}},
        WriteCase{"TextEscapedAndPasswordInOrder",
                  [] {
                      // Markup characters in values have to be escaped: a<b&c becomes
                      // a&lt;b&amp;c, and the quote in the password becomes &quot;. DeviceName is
                      // not set here, yet it appears as an empty element, as SeqNo does in the
                      // first row.
                      TSoapRecord r(QStringLiteral("OpenRequest"));
                      r.set(QStringLiteral("SeqNo"), QStringLiteral("1"));
                      r.set(QStringLiteral("User"), QStringLiteral("a<b&c"));
                      r.set(QStringLiteral("UserPwd"), QStringLiteral("p\"w"));
                      return r;
                  },
                  {"<SeqNo>1</SeqNo><User>a&lt;b&amp;c</User><UserPwd>p&quot;w</UserPwd><DeviceName/></OpenRequest>"},
                  {"SessionID", "CustomId"}},
        WriteCase{"DenominationsInsideALocalElementDeclareTheSchemaAgain",
                  [] {
                      // The namespace changes twice on the way down. Cash leaves the schema with
                      // xmlns="", Denomination inherits that and declares nothing, and Piece and
                      // Status belong to the schema again, so each declares it anew. The fv value
                      // becomes an attribute of Denomination although it is set after the two
                      // child elements.
                      TSoapRecord r(QStringLiteral("ChangeRequest"));
                      r.set(QStringLiteral("Amount"), QStringLiteral("-15000"));
                      // Kept as a reference because add hands back the child held by the parent;
                      // what is set through it is what the envelope shows.
                      TSoapRecord& cash = r.add(QStringLiteral("Cash"));
                      cash.set(QStringLiteral("type"), 2);
                      TSoapRecord& d = cash.add(QStringLiteral("Denomination"));
                      d.set(QStringLiteral("Piece"), 3);
                      d.set(QStringLiteral("Status"), 0);
                      d.set(QStringLiteral("fv"), 5000);
                      return r;
                  },
                  {"<Amount>-15000</Amount><Cash xmlns=\"\" type=\"2\"><Denomination fv=\"5000\">"
                   "<Piece xmlns=\"urn:test:bruebox.xsd\">3</Piece><Status xmlns=\"urn:test:bruebox.xsd\">0</Status>"
                   "</Denomination></Cash>"},
                  {"<Option"}},
        WriteCase{"RepeatedWithoutWrapperWrappedListWithItems",
                  [] {
                      // Covers two list shapes. Cash repeats directly under the response, once per
                      // add, while DepositCurrency is a wrapper whose type and piece are written
                      // on an inner Currency item. The item needs no xmlns="" of its own since the
                      // wrapper already has it, which the absent text checks.
                      TSoapRecord r(QStringLiteral("ChangeResponse"));
                      r.add(QStringLiteral("Cash")).set(QStringLiteral("type"), 1);
                      r.add(QStringLiteral("Cash")).set(QStringLiteral("type"), 2);
                      TSoapRecord& c = r.add(QStringLiteral("DepositCurrency"));
                      c.set(QStringLiteral("type"), 1);
                      c.set(QStringLiteral("piece"), 4);
                      return r;
                  },
                  {"<DepositCurrency xmlns=\"\"><Currency type=\"1\" piece=\"4\"/></DepositCurrency>",
                   "<Cash xmlns=\"\" type=\"1\"/><Cash xmlns=\"\" type=\"2\"/>"},
                  {"<Currency xmlns"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WireFormFlags, AnOptionalMemberIsWrittenOnlyOnceItsFlagIsSet)
{
    TSoapRecord r(QStringLiteral("StatusRequest"));
    r.add(QStringLiteral("Option")).set(QStringLiteral("type"), 1);
    // The flag follows the add: before it, the member is neither reported as specified nor
    // written. Afterwards it appears with type 0, so a zero value counts as set and is not taken
    // for a missing one.
    EXPECT_FALSE(r.isSpecified(QStringLiteral("RequireVerification")));
    EXPECT_FALSE(bb_WriteEnvelope(r, kNs).contains("RequireVerification"));
    r.add(QStringLiteral("RequireVerification")).set(QStringLiteral("type"), 0);
    EXPECT_TRUE(r.isSpecified(QStringLiteral("RequireVerification")));
    EXPECT_TRUE(bb_WriteEnvelope(r, kNs).contains(
        "<Option xmlns=\"\" type=\"1\"/><RequireVerification xmlns=\"\" type=\"0\"/>"));
}

TEST(PasswordMask, BlanksThePasswordWhateverItsFormAndKeepsTheRest)
{
    // The mask has a fixed length of four asterisks whatever the password's length. The rows cover
    // a plain element, a prefixed one with an attribute and an escaped character, an empty element
    // that stays as it is, and UserPwdHint, whose name merely starts the same way and must be left
    // alone.
    const std::vector<std::pair<QByteArray, QByteArray>> cases = {
        {"<User>u</User><UserPwd>s3cret</UserPwd><DeviceName/>", "<User>u</User><UserPwd>****</UserPwd><DeviceName/>"},
        {"<n:UserPwd xmlns:n=\"http://x/y.xsd\">a&amp;b</n:UserPwd>",
         "<n:UserPwd xmlns:n=\"http://x/y.xsd\">****</n:UserPwd>"},
        {"<UserPwd/><DeviceName>d</DeviceName>", "<UserPwd/><DeviceName>d</DeviceName>"},
        {"<UserPwdHint>h</UserPwdHint>", "<UserPwdHint>h</UserPwdHint>"},
    };
    for (const auto& [text, masked] : cases)
        EXPECT_EQ(bb_MaskPassword(text), masked) << text.toStdString();
}

// ---- what the client puts on the wire ----

class ClientWire : public RecyclerTest {
protected:
    // Returns the body posted for an operation that should have been sent once. It uses EXPECT
    // because ASSERT cannot be used in a function that returns a value, and value(0) gives an
    // empty array when nothing was recorded, where indexing would be out of range.
    QByteArray only(const QString& operation)
    {
        const QList<QByteArray> bodies = fake.bodies(operation);
        EXPECT_EQ(bodies.size(), 1) << operation.toStdString();
        return bodies.value(0);
    }
};

TEST_F(ClientWire, PostsUtf8XmlWithTheQuotedOperationAsAction)
{
    ASSERT_TRUE(openSession()) << lastError().toStdString();
    ASSERT_TRUE(gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("N"), 0)) << lastError().toStdString();
    // One request from opening the session and one from the status call. This is an ASSERT because
    // the list is indexed with 0 and 1 further down.
    ASSERT_EQ(fake.peer.requests.size(), 2);
    for (const FakeHttpRequest& r : fake.peer.requests) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/axis2/services/BrueBoxService");
        EXPECT_EQ(r.header("Content-Type"), "text/xml; charset=utf-8");
        // The client offers both gzip and br, which tells the device that it may compress its
        // replies.
        EXPECT_TRUE(r.header("Accept-Encoding").contains("gzip"));
        EXPECT_TRUE(r.header("Accept-Encoding").contains("br"));
    }
    // The quotes are part of the SOAPAction header value, hence the escaped ones in the expected
    // text.
    EXPECT_EQ(fake.peer.requests[0].header("SOAPAction"), "\"OpenOperation\"");
    EXPECT_EQ(fake.peer.requests[1].header("SOAPAction"), "\"GetStatus\"");
}

TEST_F(ClientWire, OpenCarriesNoSessionAndLaterRequestsCarryIt)
{
    // SeqNo is the date followed by the counter padded to four digits: 14 March 2026 with counter
    // 7 gives 202603140007.
    gci().gci_SeqCounter = 7;
    // The port has to exist before the open can be sent; the && stops at the first step that
    // fails.
    ASSERT_TRUE(GetBrueBoxPortType() && gci_OpenAsync()) << lastError().toStdString();
    const QByteArray open = only(QStringLiteral("OpenOperation"));
    // The device hands out the session in its answer to this request, so there is none to name
    // yet.
    EXPECT_FALSE(open.contains("SessionID"));
    EXPECT_TRUE(
        open.contains("<SeqNo>202603140007</SeqNo><User>till</User><UserPwd>Pw-7781-secret</UserPwd><DeviceName/>"));
    ASSERT_TRUE(gci_CloseAsync());
    // A close keeps the session; the next request still names it.
    EXPECT_EQ(gci().gci_SessionID, QStringLiteral("SESSION-42"));
    ASSERT_TRUE(gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("N"), 0));
    EXPECT_TRUE(
        only(QStringLiteral("GetStatus")).contains("<SessionID>SESSION-42</SessionID><Option xmlns=\"\" type=\"0\"/>"));
}

// One client call, the operation it should post, and the texts that body must and must not hold.
struct MemberCase {
    const char* name;
    std::function<bool()> call;
    const char* operation;
    QList<QByteArray> present;
    QList<QByteArray> absent;
};

class ClientMembers : public RecyclerTest, public ::testing::WithParamInterface<MemberCase> {};

TEST_P(ClientMembers, SendsTheOperationsOwnMembers)
{
    const MemberCase& c = GetParam();
    ASSERT_TRUE(openSession()) << lastError().toStdString();
    // The returned bool is left aside, since a row is about the request that was sent and not
    // about the fake's answer to it.
    c.call();
    const QList<QByteArray> bodies = fake.bodies(QString::fromLatin1(c.operation));
    // Stops here when nothing was posted, so that first() below is not called on an empty list.
    ASSERT_FALSE(bodies.isEmpty()) << lastError().toStdString();
    const QByteArray body = bodies.first();
    for (const QByteArray& p : c.present)
        EXPECT_TRUE(body.contains(p)) << "missing " << p.toStdString() << "\nin " << body.toStdString();
    for (const QByteArray& a : c.absent)
        EXPECT_FALSE(body.contains(a)) << "unexpected " << a.toStdString() << "\nin " << body.toStdString();
}

// Several rows pin a conversion. A status option of exactly "N" sends type 0, while "n" and an
// empty string send 1, so the comparison is case-sensitive. Amounts are passed in whole currency
// units and sent in cents: -150 becomes -15000, and 0.1 + 0.2, which is slightly above 0.3 in
// binary, must still become 30. Locking coins sends type 2 and unlocking notes sends type 1.
INSTANTIATE_TEST_SUITE_P(
    Operations, ClientMembers,
    ::testing::Values(
        MemberCase{"StatusOptionN",
                   [] { return gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("N"), 0); },
                   "GetStatus",
                   {"<Option xmlns=\"\" type=\"0\"/></StatusRequest>"},
                   {"RequireVerification"}},
        MemberCase{"StatusOptionLowerN",
                   [] { return gci_GetStatusAsync(1, QStringLiteral("n"), QStringLiteral("N"), 0); },
                   "GetStatus",
                   {"<Option xmlns=\"\" type=\"1\"/>"},
                   {}},
        MemberCase{"StatusOptionEmpty",
                   [] { return gci_GetStatusAsync(1, QString(), QStringLiteral("N"), 0); },
                   "GetStatus",
                   {"<Option xmlns=\"\" type=\"1\"/>"},
                   {}},
        MemberCase{"InventoryOption",
                   [] { return gci_InventoryAsync(1, 3); },
                   "InventoryOperation",
                   {"<Option xmlns=\"\" type=\"3\"/></InventoryRequest>"},
                   {}},
        MemberCase{"EndCashinOption1",
                   [] { return gci_EndCashinAsync(); },
                   "EndCashinOperation",
                   {"</SessionID><Option xmlns=\"\" type=\"1\"/></EndCashinRequest>"},
                   {}},
        MemberCase{"StartCashinNoOption",
                   [] { return gci_StartCashinAsync(); },
                   "StartCashinOperation",
                   {"</SessionID></StartCashinRequest>"},
                   {"Option", "ForeignCurrency"}},
        MemberCase{"ChangeAmountOnly",
                   [] { return gci_ChangeAsync(-150); },
                   "ChangeOperation",
                   {"<Amount>-15000</Amount></ChangeRequest>"},
                   {"Option", "<Cash", "ForeignCurrency"}},
        MemberCase{"SalesTotalZero",
                   [] { return gci_RefreshSalesTotalAsync(0); },
                   "RefreshSalesTotalOperation",
                   {"<Amount>0</Amount></RefreshSalesTotalRequest>"},
                   {}},
        MemberCase{"SalesTotalSumWithoutDrift",
                   [] { return gci_RefreshSalesTotalAsync(0.1 + 0.2); },
                   "RefreshSalesTotalOperation",
                   {"<Amount>30</Amount>"},
                   {}},
        MemberCase{"LockCoins",
                   [] { return gci_LockUnitAsync(gci_DevCoins); },
                   "LockUnitOperation",
                   {"<Option xmlns=\"\" type=\"2\"/></LockUnitRequest>"},
                   {}},
        MemberCase{"UnlockNotesWithoutDelay",
                   [] { return gci_UnLockUnitAsync(gci_DevNotes); },
                   "UnLockUnitOperation",
                   {"<Option xmlns=\"\" type=\"1\"/></UnLockUnitRequest>"},
                   {"Delay"}},
        MemberCase{"PowerRestart",
                   [] { return gci_PowerControlAsync(1); },
                   "PowerControlOperation",
                   {"<Option xmlns=\"\" type=\"1\"/></PowerControlRequest>"},
                   {}},
        MemberCase{"ResetWithItsOwnId",
                   [] { return gci_ResetAsync(QStringLiteral("Initial Reset"), 0); },
                   "ResetOperation",
                   {"<Id>Initial Reset</Id>"},
                   {}},
        MemberCase{"CollectWritesTheChosenDenominations",
                   [] {
                       // The pairs are face value in cents and number of pieces. The 200 with zero
                       // pieces is dropped, 1000 goes out with devid 1 and 50 with devid 2. With
                       // denominations chosen, Cash is expected without xmlns="", unlike the
                       // records written directly above, and the absent list holds it to that.
                       return gci_CollectAsync(0, {{1000, 3}, {200, 0}, {50, 2}});
                   },
                   "CollectOperation",
                   {"<Option xmlns=\"\" type=\"0\"/><Cash type=\"5\"><Denomination cc=\"ZAR\" fv=\"1000\" rev=\"0\" "
                    "devid=\"1\">"
                    "<Piece>3</Piece><Status>0</Status></Denomination><Denomination cc=\"ZAR\" fv=\"50\" rev=\"0\" "
                    "devid=\"2\">"
                    "<Piece>2</Piece><Status>0</Status></Denomination></Cash></CollectRequest>"},
                   {"Partial", "fv=\"200\"", "xmlns=\"\" type=\"5\""}},
        MemberCase{"CollectPartial",
                   [] {
                       // A first argument of -1 adds a Partial member with type -1 in front of
                       // Cash.
                       return gci_CollectAsync(-1, {{500, 1}});
                   },
                   "CollectOperation",
                   {"<Partial xmlns=\"\" type=\"-1\"/><Cash type=\"5\"><Denomination cc=\"ZAR\" fv=\"500\" rev=\"0\" "
                    "devid=\"2\">"},
                   {}},
        MemberCase{"CollectThreeIsNotPartial",
                   [] {
                       // The counterpart of the row before: 3 adds no Partial, so the argument is
                       // not simply copied into that member whatever its value.
                       return gci_CollectAsync(3, {{500, 1}});
                   },
                   "CollectOperation",
                   {},
                   {"Partial"}},
        MemberCase{
            "CashoutWritesTheChosenDenominations",
            [] {
                // Cashout writes the same denomination form as collect but with Cash type 2, and
                // sends no Delay.
                return gci_CashoutAsync({{2000, 1}});
            },
            "CashoutOperation",
            {"</SessionID><Cash type=\"2\"><Denomination cc=\"ZAR\" fv=\"2000\" rev=\"0\" devid=\"1\"><Piece>1</Piece>"
             "<Status>0</Status></Denomination></Cash></CashoutRequest>"},
            {"Delay"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty list and a list holding nothing but zero counts are treated alike: both calls are
// refused with the same message before anything is posted, and the fake has collected nothing.
TEST_F(ClientWire, NoDenominationChosenSendsNothing)
{
    ASSERT_TRUE(openSession());
    const int before = fake.peer.requests.size();
    EXPECT_FALSE(gci_CollectAsync(0, {}));
    EXPECT_EQ(lastError(), kGloryNothingChosen);
    EXPECT_FALSE(gci_CashoutAsync({{1000, 0}}));
    EXPECT_EQ(lastError(), kGloryNothingChosen);
    EXPECT_EQ(fake.peer.requests.size(), before);
    EXPECT_TRUE(fake.collected.isEmpty());
}

TEST_F(ClientWire, ABeforeExecuteHookSendsWhatItLeaves)
{
    ASSERT_TRUE(openSession());
    // The hook gets the finished request bytes and may alter them in place. It filters on the
    // method name, so other operations pass through unchanged.
    gci().gci_Port->onBeforeExecute = [](const QString& method, QByteArray& request) {
        if (method == QLatin1String("CloseOperation"))
            request.replace("<SeqNo>", "<SeqNo>X");
    };
    ASSERT_TRUE(gci_CloseAsync());
    // The X in front of the number proves that the altered bytes were sent. The match ends at the
    // date, so the counter's value does not matter here.
    EXPECT_TRUE(only(QStringLiteral("CloseOperation")).contains("<SeqNo>X20260314"));
}

} // namespace
