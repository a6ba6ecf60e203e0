/*
 * Checks how the XML text of a device reply turns into records. The fixture tests build a reply
 * with the fake device's envelope(), pass it through read() to gci_ReadReply and then look at the
 * shared state behind gci(), where a reply lands in the variable of its operation. Two outcomes
 * are kept apart: an operation the device refused still reads as true and carries its nonzero
 * result, while a reply that cannot be read gives false, a reason in error and an empty variable.
 * The payable cash is checked both from a reply that came through the dispatch and from text
 * parsed directly.
 */
#include "RecyclerTestEnv.h"

#include "recycler/operations/GloryReaders.h"

using namespace till;
using namespace till::test;

namespace {

// Replies built as the fake device sends them, read straight through the dispatch.
class Readers : public ::testing::Test {
public:
    // The state behind gci() is shared, so it is emptied before and after a test; a reply left by
    // one test could otherwise satisfy the next. The namespace goes into the fake before a reply
    // is built, because the kept document is later checked against it.
    void SetUp() override
    {
        gci() = TRecyclerState{};
        device.schemaNamespace = QStringLiteral("urn:test:bruebox.xsd");
    }
    void TearDown() override { gci() = TRecyclerState{}; }
    // Returns whether the reply could be read, not whether the device agreed to the operation; the
    // reply itself has to be fetched from gci(). The error is cleared first, so its text belongs
    // to this call.
    bool read(const QString& operation, const QByteArray& reply)
    {
        error.clear();
        return gci_ReadReply(operation, reply, error);
    }
    // Puts the fake's current prefix before a name. With an empty prefix this would give ":Code",
    // which is why the test that runs without a prefix builds its names itself.
    QByteArray q(const char* name) const { return device.prefix.toUtf8() + ':' + name; }
    // The user goes in unescaped, so a caller must pass text that is valid inside an XML element.
    QByteArray header(const QByteArray& user = "till") const
    {
        return '<' + q("Id") + ">1</" + q("Id") + "><" + q("SeqNo") + ">2026031400001</" + q("SeqNo") + "><" +
               q("User") + '>' + user + "</" + q("User") + '>';
    }
    // The value fv is in cents, so 5000 stands for 50.00. The pieces come as text rather than as a
    // number so that a case can pass a count no int can hold, such as 99999999999.
    QByteArray denomination(int fv, const QByteArray& pieces, const QByteArray& status = "0") const
    {
        return "<Denomination fv=\"" + QByteArray::number(fv) + "\" devid=\"1\"><" + q("Piece") + '>' + pieces + "</" +
               q("Piece") + "><" + q("Status") + '>' + status + "</" + q("Status") + "></Denomination>";
    }
    QByteArray status(int code) const
    {
        return "<Status><" + q("Code") + '>' + QByteArray::number(code) + "</" + q("Code") +
               "><DevStatus devid=\"1\" val=\"3\" st=\"20\"/><DevStatus devid=\"2\" val=\"4\" st=\"21\"/></Status>";
    }

    // The helpers and this device are public because the reply builders in the BadCase table are
    // lambdas outside the class and reach them through a Readers reference.
    FakeRecycler device;
    QString error;
};

TEST_F(Readers, APrefixedStatusReplyIsReadByNamespaceAndKeptWhole)
{
    // The reply mixes prefixed elements (Code, Piece) with plain ones (Status, Cash) and
    // attributes (st, val), and the checks below fetch them alike by their bare names.
    ASSERT_TRUE(read(QStringLiteral("GetStatus"),
                     device.envelope(QStringLiteral("StatusResponse"), 0,
                                     header() + status(4) + "<Cash type=\"1\">" + denomination(5000, "2") + "</Cash>")))
        << error.toStdString();
    const auto reply = gci().gci_StatusResponse;
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, 0);
    const TSoapRecord* s = reply->record.record(QStringLiteral("Status"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->number(QStringLiteral("Code")), 4);
    const QList<TSoapRecord> dev = s->list(QStringLiteral("DevStatus"));
    ASSERT_EQ(dev.size(), 2);
    EXPECT_EQ(dev[0].number(QStringLiteral("st")), 20);
    EXPECT_EQ(dev[1].number(QStringLiteral("val")), 4);
    const TSoapRecord* cash = reply->record.record(QStringLiteral("Cash"));
    ASSERT_TRUE(cash);
    // value(0) yields a default record when the list is empty, so a lost Denomination shows up as
    // a failed comparison and not as an access past the end.
    EXPECT_EQ(cash->list(QStringLiteral("Denomination")).value(0).number(QStringLiteral("Piece")), 2);
    // The kept document walks from Body down by local names; the prefix is a namespace.
    const QDomElement response = gci_StatusElement(gci().gci_StatusDoc);
    ASSERT_FALSE(response.isNull());
    EXPECT_EQ(response.namespaceURI(), QStringLiteral("urn:test:bruebox.xsd"));
    EXPECT_EQ(response.localName(), QStringLiteral("StatusResponse"));
}

// Colons inside a text must not be taken for a namespace prefix. A reader that stripped prefixes
// from the raw text would turn "n:S-9" into "S-9" and the session would no longer match the
// device's.
TEST_F(Readers, ATextHoldingNColonIsKept)
{
    ASSERT_TRUE(read(QStringLiteral("OpenOperation"),
                     device.envelope(QStringLiteral("OpenResponse"), 0,
                                     header("Ann: n:1") + '<' + q("SessionID") + ">n:S-9</" + q("SessionID") + '>')));
    EXPECT_EQ(gci().gci_OpenResponse->record.text(QStringLiteral("User")), QStringLiteral("Ann: n:1"));
    EXPECT_EQ(gci().gci_OpenResponse->record.text(QStringLiteral("SessionID")), QStringLiteral("n:S-9"));
}

// The same reply is read once with the prefix "glory" and once with none. Code must come out as 8
// both times, so the lookup cannot depend on one fixed prefix.
TEST_F(Readers, AnyPrefixOrNoneReadsAlike)
{
    for (const QString& prefix : {QStringLiteral("glory"), QString()}) {
        device.prefix = prefix;
        const QByteArray p = prefix.isEmpty() ? QByteArray() : prefix.toUtf8() + ':';
        ASSERT_TRUE(read(
            QStringLiteral("ResetOperation"),
            device.envelope(QStringLiteral("ResetResponse"), 0, "<Status><" + p + "Code>8</" + p + "Code></Status>")))
            << error.toStdString();
        ASSERT_TRUE(gci().gci_ResetResponse) << prefix.toStdString();
        EXPECT_EQ(gci().gci_ResetResponse->record.record(QStringLiteral("Status"))->number(QStringLiteral("Code")), 8);
    }
}

// Result 10 is the device's answer, not a reading error: read() gives true, and the status code
// and amount stay available so that a caller can tell what state the refusal left.
TEST_F(Readers, ARefusedChangeStillCarriesItsStatus)
{
    ASSERT_TRUE(read(QStringLiteral("ChangeOperation"),
                     device.envelope(QStringLiteral("ChangeResponse"), 10,
                                     header() + '<' + q("Amount") + ">500</" + q("Amount") + '>' + status(2))));
    const auto reply = gci().gci_ChangeResponse;
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, 10);
    EXPECT_EQ(reply->record.record(QStringLiteral("Status"))->number(QStringLiteral("Code")), 2);
    EXPECT_EQ(reply->record.text(QStringLiteral("Amount")), QStringLiteral("500"));
}

// The reply does carry a SessionID, yet with result 3 the record must not hold one. Callers can
// therefore take the presence of the field as a sign that the open succeeded.
TEST_F(Readers, ARefusedOpenLeavesTheSessionUnread)
{
    ASSERT_TRUE(read(QStringLiteral("OpenOperation"),
                     device.envelope(QStringLiteral("OpenResponse"), 3,
                                     header() + '<' + q("SessionID") + ">S-1</" + q("SessionID") + '>')));
    EXPECT_EQ(gci().gci_OpenResponse->result, 3);
    EXPECT_FALSE(gci().gci_OpenResponse->record.has(QStringLiteral("SessionID")));
}

// Of the three Cash elements the second is empty, and reading ends there: the 1000 before it is
// kept and the 2000 after it is dropped, which leaves a list of one. An inventory is read
// differently and keeps its empty CashUnits.
TEST_F(Readers, ACashoutReplyStopsAtItsFirstEmptyCash)
{
    ASSERT_TRUE(
        read(QStringLiteral("CashoutOperation"),
             device.envelope(QStringLiteral("CashoutResponse"), 6,
                             header() + "<Cash type=\"2\">" + denomination(1000, "1") + "</Cash><Cash type=\"2\"/>" +
                                 "<Cash type=\"2\">" + denomination(2000, "1") + "</Cash>")));
    const QList<TSoapRecord> cash = gci().gci_CashoutResponse->record.list(QStringLiteral("Cash"));
    ASSERT_EQ(cash.size(), 1);
    EXPECT_EQ(cash[0].list(QStringLiteral("Denomination")).value(0).number(QStringLiteral("fv")), 1000);
}

// The records are listed under the name of the enclosing DepositCurrency, one for each Currency
// inside it: two elements give two records, in document order. Here the piece count is an
// attribute too, not a child element as in a Denomination.
TEST_F(Readers, ACurrencyTakesItsTypeFromItsTypeAttribute)
{
    ASSERT_TRUE(
        read(QStringLiteral("EndCashinOperation"),
             device.envelope(QStringLiteral("EndCashinResponse"), 0,
                             header() + '<' + q("ManualDeposit") + ">0</" + q("ManualDeposit") +
                                 "><DepositCurrency><Currency type=\"2\" cc=\"ZAR\" fv=\"500\" piece=\"3\"/>"
                                 "<Currency type=\"1\" cc=\"ZAR\" fv=\"5000\" piece=\"1\"/></DepositCurrency>")))
        << error.toStdString();
    const QList<TSoapRecord> currency = gci().gci_EndCashinResponse->record.list(QStringLiteral("DepositCurrency"));
    ASSERT_EQ(currency.size(), 2);
    EXPECT_EQ(currency[0].number(QStringLiteral("type")), 2);
    EXPECT_EQ(currency[0].number(QStringLiteral("piece")), 3);
    EXPECT_EQ(currency[1].number(QStringLiteral("fv")), 5000);
}

// Repeated elements must stay separate records in document order. Both Cash blocks and both
// CashUnits survive, the second CashUnits although it has no content, so a caller can still tell
// the units of one devid from those of the other.
TEST_F(Readers, AnInventoryKeepsEveryCashAndUnitSideBySide)
{
    FakeRecycler d;
    d.schemaNamespace = device.schemaNamespace;
    ASSERT_TRUE(
        read(QStringLiteral("InventoryOperation"),
             d.envelope(
                 QStringLiteral("InventoryResponse"), 0,
                 header() + "<Cash type=\"4\">" + denomination(5000, "3") + denomination(100, "7") +
                     "</Cash><Cash type=\"3\">" + denomination(20000, "1") +
                     "</Cash><CashUnits devid=\"1\"><CashUnit unitno=\"4056\" st=\"0\" nf=\"0\" ne=\"0\" max=\"500\">" +
                     denomination(20000, "1") + "</CashUnit></CashUnits><CashUnits devid=\"2\"/>")))
        << error.toStdString();
    const auto reply = gci().gci_InventoryResponse;
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->record.list(QStringLiteral("Cash")).size(), 2);
    const QList<TSoapRecord> units = reply->record.list(QStringLiteral("CashUnits"));
    ASSERT_EQ(units.size(), 2);
    EXPECT_EQ(units[0].list(QStringLiteral("CashUnit")).value(0).number(QStringLiteral("unitno")), 4056);
    // Cash of type 4 alone makes up this sum: 3 x 5000 + 7 x 100 = 15700 cents. The 20000 listed
    // under type 3, and again in the cash unit, must not be added, or the till would count on
    // money beyond the type 4 stock.
    EXPECT_EQ(gci_DispensableCents(reply), std::optional<qint64>(3 * 5000 + 7 * 100));
    EXPECT_FALSE(gci_InventoryElement(gci().gci_InventoryDoc).isNull());
}

// The dispensable cash is read from the reply as it was read, or from its text alone; a reply
// listing no cash says nothing of the account (it is not an empty device), while cash listed
// with no pieces is an empty one.
TEST(DispensableCents, ComeFromTheTextWhenNoRecordWasReadAndOnlyFromListedCash)
{
    // Parses straight into a reply object without the dispatch, so gci() plays no part here. The
    // single %1 takes the cash under test, and an empty string gives a valid reply that lists
    // none.
    const auto parsed = [](const QString& cash) {
        auto reply = std::make_shared<TInventoryResponse>();
        const QString text =
            QStringLiteral("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                           "xmlns:n=\"urn:x\"><s:Body><n:InventoryResponse result=\"0\"><n:Id>1</n:Id>%1"
                           "</n:InventoryResponse></s:Body></s:Envelope>")
                .arg(cash);
        EXPECT_TRUE(gci_ParseInventoryResponse(text, *reply));
        return std::shared_ptr<const TInventoryResponse>(reply);
    };
    // Chained arg() calls fill the lowest marker first, so the value in cents comes before the
    // number of pieces: arg(1000).arg(3) means three pieces of 10.00.
    const QString denomination =
        QStringLiteral("<n:Denomination cc=\"ZAR\" fv=\"%1\" rev=\"0\" devid=\"1\"><n:Piece>%2</n:Piece>"
                       "<n:Status>0</n:Status></n:Denomination>");
    // With both types listed, type 4 decides: 3 x 1000 + 2 x 50 = 3100 cents, and the 20000 of
    // type 3 stays out.
    EXPECT_EQ(gci_DispensableCents(parsed(QStringLiteral("<n:Cash type=\"4\">") + denomination.arg(1000).arg(3) +
                                          denomination.arg(50).arg(2) + QStringLiteral("</n:Cash><n:Cash type=\"3\">") +
                                          denomination.arg(20000).arg(1) + QStringLiteral("</n:Cash>"))),
              std::optional<qint64>(3 * 1000 + 2 * 50));
    // With no type 4 block in the reply, type 3 is counted instead: 4 x 100 = 400 cents.
    EXPECT_EQ(gci_DispensableCents(parsed(QStringLiteral("<n:Cash type=\"3\">") + denomination.arg(100).arg(4) +
                                          QStringLiteral("</n:Cash>"))),
              std::optional<qint64>(400));
    EXPECT_EQ(gci_DispensableCents(parsed(QStringLiteral("<n:Cash type=\"4\">") + denomination.arg(1000).arg(0) +
                                          QStringLiteral("</n:Cash>"))),
              std::optional<qint64>(0));
    EXPECT_EQ(gci_DispensableCents(parsed(QString())), std::nullopt);
}

// An earlier reply is put in place first, so the check shows it being removed. The read itself
// succeeds, because the envelope is good, so a caller must test the variable as well as the return
// value; an old reply kept here would pass for the answer to the new request.
TEST_F(Readers, AReplyOfAnotherOperationLeavesTheVariableEmpty)
{
    gci().gci_CloseResponse = std::make_shared<TRecyclerResponse>();
    ASSERT_TRUE(read(QStringLiteral("CloseOperation"), device.envelope(QStringLiteral("OpenResponse"), 0, header())));
    EXPECT_FALSE(gci().gci_CloseResponse);
}

// ---- replies that cannot be read ----

struct BadCase {
    // Becomes the last part of the generated test name, so it must be unique in the table and hold
    // only characters GoogleTest accepts there.
    const char* name;
    const char* operation;
    // Called while the test runs, with its own fixture, so the reply is built after SetUp has
    // given the device its namespace.
    std::function<QByteArray(const Readers&)> reply;
    const char* reason; // part of the reason given
};

// Inheriting from Readers gives each case a fresh device and an emptied state.
class BadReplies : public Readers, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadReplies, FailWithAClearReasonAndLeaveNoReply)
{
    const BadCase& c = GetParam();
    // An old status reply is planted so that the GetStatus cases also prove that a failed read
    // removes what was there before. Without that, a caller could go on with the previous status.
    gci().gci_StatusResponse = std::make_shared<TStatusResponse>();
    EXPECT_FALSE(read(QString::fromLatin1(c.operation), c.reply(*this)));
    EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString();
    EXPECT_FALSE(gci_Response(QString::fromLatin1(c.operation)));
}

// The cases go from the outside in: text that is no XML, an envelope without a usable result, then
// single fields that are missing or out of range. A bad field deep inside fails the whole reply
// rather than being read as zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadReplies,
    ::testing::Values(
        BadCase{"NotXml", "GetStatus", [](const Readers&) { return QByteArray("Service Unavailable"); },
                "not readable XML"},
        BadCase{"Truncated", "GetStatus",
                [](const Readers& r) {
                    return r.device.envelope(QStringLiteral("StatusResponse"), 0, r.status(1)).left(150);
                },
                "not readable XML"},
        BadCase{"NoResult", "GetStatus",
                [](const Readers& r) {
                    // QByteArray::replace changes the array in place, hence the named copy. The
                    // searched text has to match the envelope's own spelling of the attribute
                    // exactly, otherwise the reply would stay valid.
                    QByteArray t = r.device.envelope(QStringLiteral("StatusResponse"), 0, r.status(1));
                    return t.replace(" result=\"0\"", "");
                },
                "carries no result"},
        BadCase{"ResultNotANumber", "GetStatus",
                [](const Readers& r) {
                    QByteArray t = r.device.envelope(QStringLiteral("StatusResponse"), 0, r.status(1));
                    return t.replace("result=\"0\"", "result=\"ok\"");
                },
                "not a number"},
        BadCase{"ResultPast32Bits", "GetStatus",
                [](const Readers& r) {
                    QByteArray t = r.device.envelope(QStringLiteral("StatusResponse"), 0, r.status(1));
                    // The value is one more than 2147483647, the largest a signed 32-bit number
                    // can hold, so it must be refused and not wrap round to a negative result.
                    return t.replace("result=\"0\"", "result=\"2147483648\"");
                },
                "not a number"},
        BadCase{"CodeNotANumber", "GetStatus",
                [](const Readers& r) {
                    // The reason has to quote the offending text, here "idle", so that the message
                    // shows what the device sent.
                    return r.device.envelope(QStringLiteral("StatusResponse"), 0,
                                             "<Status><" + r.q("Code") + ">idle</" + r.q("Code") + "></Status>");
                },
                "\"idle\""},
        BadCase{"PiecePast32Bits", "InventoryOperation",
                [](const Readers& r) {
                    return r.device.envelope(QStringLiteral("InventoryResponse"), 0,
                                             "<Cash type=\"4\">" + r.denomination(100, "99999999999") + "</Cash>");
                },
                "99999999999"},
        BadCase{"CashWithoutType", "InventoryOperation",
                [](const Readers& r) {
                    // A Cash without its type cannot be assigned to a stock, and the payable sum
                    // depends on the type, so the reply is refused rather than given a default.
                    return r.device.envelope(QStringLiteral("InventoryResponse"), 0,
                                             "<Cash>" + r.denomination(100, "1") + "</Cash>");
                },
                "\"type\""},
        BadCase{"CurrencyWithoutType", "EndCashinOperation",
                [](const Readers& r) {
                    return r.device.envelope(QStringLiteral("EndCashinResponse"), 0,
                                             "<DepositCurrency><Currency devid=\"1\" fv=\"500\"/></DepositCurrency>");
                },
                "\"type\""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
