// The web portal's units: the log-in body and address rule, the voucher message's readers,
// the print text, the stock item of a voucher and the audit row.
#include "core/SqlBatch.h"
#include "core/SysAudit.h"
#include "core/SysFuncGen.h"
#include "documents/CurrentDocument.h"
#include "vas/bills/WebPortal.h"

#include "support/FakePortal.h"
#include "support/QStringPrint.h"
#include "support/TillTestEnv.h"

#include <QJsonDocument>

using namespace till;
using namespace till::test;

namespace {

// Adds one till parameter under its code and number, with the third field left empty. It appends
// without looking for an earlier entry, so a test that gives the same code and number twice leaves
// two entries in the list.
void param(const char* code, int no, const QString& value)
{
    Glob().TillParamList.append(TParameter{QLatin1String(code), no, QString(), value});
}

// The value is held as UTF-8 bytes and the expected result as plain ASCII, since whatever lies
// outside ASCII must come out as percent escapes.
struct EncodeCase {
    const char* value;
    const char* encoded;
};

// Needs no till fixture, because the encoder is called here with nothing but its argument.
class FormEncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(FormEncodeTest, ValuesGoAsTheFormEncodingWritesThem)
{
    // fromUtf8 matters for the accented case: its two raw bytes must become one character before
    // the encoder sees them.
    EXPECT_EQ(swp_FormEncode(QString::fromUtf8(GetParam().value)), QByteArray(GetParam().encoded));
}

// A blank is written as a plus, so a real plus has to be escaped ("1+1" gives "1%2B1"), and so
// does the percent sign itself. The marks - . _ * pass unchanged while ~ becomes %7E, which is
// where form encoding differs from ordinary URL encoding. An accented letter is escaped byte by
// byte: é is C3 A9 in UTF-8 and gives %C3%A9.
INSTANTIATE_TEST_SUITE_P(Values, FormEncodeTest,
                         ::testing::Values(EncodeCase{"Plain123", "Plain123"}, EncodeCase{"a&b", "a%26b"},
                                           EncodeCase{"a=b", "a%3Db"}, EncodeCase{"1+1", "1%2B1"},
                                           EncodeCase{"100%", "100%25"}, EncodeCase{"two words", "two+words"},
                                           EncodeCase{"", ""}, EncodeCase{"-._*", "-._*"},
                                           EncodeCase{"Jos\xc3\xa9", "Jos%C3%A9"}, EncodeCase{"~/?#", "%7E%2F%3F%23"}));

class LoginTest : public TillTest {};

// The log-in is built from the parameter list and the session globals alone, so the test fills
// both before calling swp_PortalLogin. The values hold characters that would split or change the
// body if they went in unescaped.
TEST_F(LoginTest, TheSevenFieldsGoInTheirOrderWithTheFormHeader)
{
    param("SYS", 148, QStringLiteral("till user"));
    // Each of & = + % has a meaning of its own in a form body. Left as it is, the & would end the
    // PASSWORD field after its first letter.
    param("SYS", 149, QStringLiteral("p&ss=w+rd%"));
    param("SYS", 150, QStringLiteral("42"));
    param("SYS", 151, QStringLiteral("POS"));
    // The blanks on both sides are there on purpose: the address must come back trimmed.
    param("SYS", 152, QStringLiteral(" https://portal.example/login "));
    param("SYS", 183, QStringLiteral("N"));
    Glob().SessionCashierName = QStringLiteral("Zoë");
    // The cash-up number, not a name, is what goes out as TILLNAME.
    Glob().SessionCashupNo = 17;
    const TPortalLogin login = swp_PortalLogin();
    EXPECT_EQ(login.url, QStringLiteral("https://portal.example/login"));
    // Comparing the whole body fixes the order of the fields as well as their values. Parameter
    // 183 supplies ISOPERATORADMIN, 150 PRINTERWIDTH and 151 CLIENTTYPE, so the order in the body
    // is not that of the parameter numbers.
    EXPECT_EQ(login.body, QByteArray("USERNAME=till+user&PASSWORD=p%26ss%3Dw%2Brd%25&OPERATORNAME=Zo%C3%AB&"
                                     "ISOPERATORADMIN=N&TILLNAME=17&PRINTERWIDTH=42&CLIENTTYPE=POS"));
    // This has to stop the test on failure, because first() must not be called on an empty list.
    ASSERT_EQ(login.headers.size(), 1);
    EXPECT_EQ(login.headers.first().first, "Content-Type");
    EXPECT_EQ(login.headers.first().second, "application/x-www-form-urlencoded");
}

// One flag serves two checks: the answer itself, and whether a reason is given.
struct AddressCase {
    const char* url;
    bool allowed;
};

class AddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressTest, OnlyHttpsOrPlainHttpToThisMachine)
{
    QString reason;
    EXPECT_EQ(swp_PortalAddressAllowed(QString::fromLatin1(GetParam().url), reason), GetParam().allowed)
        << GetParam().url;
    // The reason is empty exactly when the address is allowed, so a caller that shows the reason
    // after a refusal has a text to show.
    EXPECT_EQ(reason.isEmpty(), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, AddressTest,
    ::testing::Values(AddressCase{"https://portal.example/login", true},
                      AddressCase{"HTTPS://PORTAL.EXAMPLE/login", true},
                      AddressCase{"http://127.0.0.1:8080/login", true}, AddressCase{"http://localhost/login", true},
                      AddressCase{"http://[::1]:81/", true}, AddressCase{"http://portal.example/login", false},
                      AddressCase{"http://10.0.0.5/login", false}, AddressCase{"ftp://portal.example/", false},
                      AddressCase{"portal.example/login", false}, AddressCase{"https://", false},
                      AddressCase{"", false}, AddressCase{"   ", false}));

// ---- the readers ----

struct ReaderCase {
    // One JSON text is read by all three readers. The number, flag and text are what the output
    // holds afterwards; the "Taken" members are what the reader returns.
    const char* json;
    double number;
    bool numberTaken;
    bool flag;
    bool flagTaken;
    const char* text;
    bool textTaken;
};

class ReaderTest : public ::testing::TestWithParam<ReaderCase> {};

// The readers ask for the same member M of the same object, so at most one of them can find its
// own type there. The defaults passed in are 7, true and "def".
TEST_P(ReaderTest, MissingOrNullKeepTheDefaultAndAnotherTypeGivesNothing)
{
    const QJsonObject o = QJsonDocument::fromJson(GetParam().json).object();
    // The number and the text start at values that are neither the default nor the empty result,
    // so a reader that left its output untouched would fail the comparison.
    double number = -1;
    bool flag = false;
    QString text = QStringLiteral("x");
    EXPECT_EQ(GetJSONFloat(o, QStringLiteral("M"), 7, number), GetParam().numberTaken);
    EXPECT_DOUBLE_EQ(number, GetParam().number);
    EXPECT_EQ(GetJSONBoolean(o, QStringLiteral("M"), true, flag), GetParam().flagTaken);
    EXPECT_EQ(flag, GetParam().flag);
    EXPECT_EQ(GetJSONString(o, QStringLiteral("M"), QStringLiteral("def"), text), GetParam().textTaken);
    EXPECT_EQ(text, QString::fromUtf8(GetParam().text));
}

// A false return has two meanings that only the output tells apart: a missing or null member gives
// the default (7, true, "def"), a member of another type gives 0, false or an empty text. The
// string "12" is not converted to a number, and names are case-sensitive, so "m" counts as
// missing. A JSON false returns true, because the value was there.
INSTANTIATE_TEST_SUITE_P(Members, ReaderTest,
                         ::testing::Values(ReaderCase{"{}", 7, false, true, false, "def", false},
                                           ReaderCase{"{\"M\":null}", 7, false, true, false, "def", false},
                                           ReaderCase{"{\"M\":12.5}", 12.5, true, false, false, "", false},
                                           ReaderCase{"{\"M\":true}", 0, false, true, true, "", false},
                                           ReaderCase{"{\"M\":false}", 0, false, false, true, "", false},
                                           ReaderCase{"{\"M\":\"12\"}", 0, false, false, false, "12", true},
                                           ReaderCase{"{\"M\":[1]}", 0, false, false, false, "", false},
                                           ReaderCase{"{\"M\":{\"a\":1}}", 0, false, false, false, "", false},
                                           ReaderCase{"{\"m\":5}", 7, false, true, false, "def", false}));

// ---- the print text ----

QString decoded(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

// The slips are decoded to text first, as the parser works on characters and has to cope with the
// printer commands between them.
TEST(PrintTextTest, TheSerialIsTheLastQualifyingLineWithTheCommandsRemoved)
{
    EXPECT_EQ(ParsePrintString(decoded(FakePortal::printText(QStringLiteral("SN 123"), QString(), QString()))),
              QStringLiteral("SN 123"));
    // SECOND has a print mode command in front and a blank behind, and both must go. The HOST and
    // Cashier lines follow it and also contain "Serial : ", so simply taking the last match in the
    // text would give "no" instead.
    const QByteArray two = "Serial : FIRST\r\nDate : 1 Serial : no\r\nPrice : Serial : no\n\x1b!\x10Serial : "
                           "SECOND \nHOST : Serial : no\nCashier : Serial : no\n";
    EXPECT_EQ(ParsePrintString(decoded(two)), QStringLiteral("SECOND"));
    // The label is matched exactly: neither a small s nor a missing blank before the colon is
    // accepted, and the result is empty.
    EXPECT_EQ(ParsePrintString(decoded("serial : lower case\nSerial: no blank\n")), QString());
    EXPECT_EQ(ParsePrintString(QString()), QString());
    // Colons inside the serial belong to it; the text is not cut at a later one.
    EXPECT_EQ(ParsePrintString(decoded("Serial : a:b:c\n")), QStringLiteral("a:b:c"));
}

// The command is the bytes 1D 6B 02, and the digits follow it directly. The NUL that ends them in
// the slip is not part of the result.
TEST(PrintTextTest, TheBarcodeRunsFromTheEan13CommandToTheNextNul)
{
    EXPECT_EQ(ExtractBarcode(decoded(FakePortal::printText(QString(), QString(), QStringLiteral("6001234567890")))),
              QStringLiteral("6001234567890"));
    // The literal is split because a hex escape takes in all hex digits that follow, so "\x02"
    // joined to "12345" would be a different character. The text ends here without a NUL, and the
    // bar code then runs to the end.
    EXPECT_EQ(ExtractBarcode(decoded("head\x1d\x6b\x02"
                                     "12345")),
              QStringLiteral("12345"));
    EXPECT_EQ(ExtractBarcode(decoded(FakePortal::printText(QStringLiteral("S"), QStringLiteral("1"), QString()))),
              QString());
    // The last command byte is 03 instead of 02, another bar code type, so its digits are ignored.
    EXPECT_EQ(ExtractBarcode(decoded("\x1d\x6b\x03"
                                     "999")),
              QString());
}

// The PIN is printed in groups for the customer, but is returned as one run of digits.
TEST(PrintTextTest, ThePinIsTakenFromTheLastPinLineWithoutBlanks)
{
    EXPECT_EQ(
        swp_PinFromPrintText(decoded(FakePortal::printText(QString(), QStringLiteral("1234 5678 9012"), QString()))),
        QStringLiteral("123456789012"));
    // The label need not start the line: "Voucher PIN:" counts as well and, being the later one,
    // wins over 111. Its value "2 2 2" becomes "222".
    EXPECT_EQ(swp_PinFromPrintText(decoded("PIN : 111\nVoucher PIN: 2 2 2\n")), QStringLiteral("222"));
    EXPECT_EQ(swp_PinFromPrintText(decoded(FakePortal::printText(QStringLiteral("S1"), QString(), QString()))),
              QString());
    // Without a colon there is no value to take, so the word PIN alone gives an empty result.
    EXPECT_EQ(swp_PinFromPrintText(decoded("PIN without colon\n")), QString());
}

TEST(PrintTextTest, DecodingTakesBase64OfUtf8AndNothingElse)
{
    EXPECT_EQ(swp_DecodePrintString(QString::fromLatin1(QByteArray("Caf\xc3\xa9").toBase64())), QStringLiteral("Café"));
    // The blank and the exclamation mark are outside the base64 alphabet. Qt's decoder skips such
    // characters by default and would return some bytes, so the empty result shows that the text
    // is refused as a whole.
    EXPECT_EQ(swp_DecodePrintString(QStringLiteral("not base64!")), QString());
}

// The print text carries the PIN, and base64 hides nothing from a reader of the log. The mask
// therefore replaces the value and leaves the rest of the message legible.
TEST(PrintTextTest, LogLinesCarryThePrintTextMasked)
{
    const QString message =
        FakePortal::voucher(QStringLiteral("V1"), QStringLiteral("Airtime"), 10, 9, true,
                            FakePortal::printText(QStringLiteral("S1"), QStringLiteral("9999"), QString()));
    const QString masked = swp_MaskForLog(message);
    EXPECT_TRUE(masked.contains(QStringLiteral("\"PrintString\":\"****\""))) << masked.toStdString();
    EXPECT_TRUE(masked.contains(QStringLiteral("Airtime")));
    // A message that was cut off has no closing quote. The mask then covers everything to the end,
    // and no quote is added.
    const QString cut = QStringLiteral("{\"PrintString\":\"UElOIDogOTk5OQ==");
    EXPECT_EQ(swp_MaskForLog(cut), QStringLiteral("{\"PrintString\":\"****"));
    // This is not valid JSON, so the masking has to work on the bare text. It allows blanks around
    // the colon, and the escaped quote after abc does not end the value; otherwise the d behind it
    // would stay readable.
    EXPECT_EQ(swp_MaskForLog(QStringLiteral("junk \"PrintString\" : \"abc\\\"d\" more")),
              QStringLiteral("junk \"PrintString\" : \"****\" more"));
}

// ---- the message, the stock item and the audit row ----

class PortalDbTest : public TillDbTest {
protected:
    // The base set-up goes first, since exec needs its database. The session's company and branch
    // must equal those of the stock rows below, or the lookups find nothing.
    void SetUp() override
    {
        TillDbTest::SetUp();
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.StockBranch = QStringLiteral("001");
        g.DefaultCashAccount = QStringLiteral("CASH");
        g.SessionUserCode = QStringLiteral("CASHIER1");
        // Parameter 154 names the default item, the one that a voucher without a clear match falls
        // back to.
        param("SYS", 154, QStringLiteral("RAVOUCH"));
        // The rows differ where the tests need it: PLAIN has the wrong type, DATA1 and DATA2 share
        // a supplier code but not a bar code, OTHERCO belongs to another company, and AIR10 alone
        // has a link code.
        exec(QStringLiteral("INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Barcode, SuppCode, "
                            "Description1) VALUES "
                            "('01', '001', 'RAVOUCH', '', 'M', '', '', 'R&A voucher'), "
                            "('01', '001', 'PLAIN', '', 'S', '', '', 'Stock item'), "
                            "('01', '001', 'AIR10', 'A', 'M', '6001', 'V10', 'Airtime 10'), "
                            "('01', '001', 'DATA1', '', 'M', '7001', 'V20', 'Data one'), "
                            "('01', '001', 'DATA2', '', 'M', '7002', 'V20', 'Data two'), "
                            "('02', '001', 'OTHERCO', '', 'M', '8001', 'V30', 'Other company')"));
    }
    // ASSERT_TRUE leaves only this helper, not its caller. After a failed statement the failure is
    // recorded, but the set-up or test that called it goes on.
    void exec(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        SqlBatch b;
        b.add(sql, values);
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    // The name given here comes back as the prefix of the error texts, as in
    // "[WQM080T.VerifyDefautCode]". GoogleTest builds a new fixture for each test, so no response
    // fields carry over.
    TWebVasPortal portal{QStringLiteral("WQM080T")};
};

TEST_F(PortalDbTest, TheDefaultItemMustBeAnMOrXItem)
{
    QString error;
    EXPECT_TRUE(portal.VerifyDefautCode(QStringLiteral("RAVOUCH"), QString(), error));
    // PLAIN does exist in this company and branch; it is its type S that makes the check fail.
    EXPECT_FALSE(portal.VerifyDefautCode(QStringLiteral("PLAIN"), QString(), error));
    EXPECT_EQ(error, QStringLiteral("[WQM080T.VerifyDefautCode] SQL Error reading object \"STKMaster\". Reason: "
                                    "Stock code \"PLAIN\" was not found as an \"M\" or \"X\" item."));
    EXPECT_FALSE(portal.VerifyDefautCode(QStringLiteral("NOSUCH"), QString(), error));
    EXPECT_TRUE(error.contains(QStringLiteral("NOSUCH")));
    // A code that would change the statement if it were pasted in finds nothing.
    EXPECT_FALSE(portal.VerifyDefautCode(QStringLiteral("RAVOUCH' OR '1'='1"), QString(), error));
}

// The first two members go into the lookup; the last two are the stock and link code expected in
// the response fields.
struct MatchCase {
    const char* barcode;
    const char* code;
    const char* stock;
    const char* link;
};

// WithParamInterface adds the parameters to a fixture that already derives from the GoogleTest
// base; TestWithParam would bring that base in a second time.
class VoucherCodeTest : public PortalDbTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(VoucherCodeTest, OneMatchIsTakenNoneOrTwoKeepTheDefault)
{
    QString error;
    // Both fields start with leftovers, so falling back to the default has to overwrite the link
    // code too and not just the stock code.
    portal.r.sStockCode = QStringLiteral("LEFTOVER");
    portal.r.sLinkCode = QStringLiteral("LEFT");
    // The lookup succeeds even when nothing matches. Keeping the default is a normal outcome, not
    // an error.
    ASSERT_TRUE(
        portal.VerifyVoucherCode(QString::fromLatin1(GetParam().barcode), QString::fromLatin1(GetParam().code), error));
    EXPECT_EQ(portal.r.sStockCode, QString::fromLatin1(GetParam().stock));
    EXPECT_EQ(portal.r.sLinkCode, QString::fromLatin1(GetParam().link));
}

// A side left empty does not narrow the search: 6001 alone finds AIR10, although that row also has
// supplier code V10. When both are given, the same row must have both.
INSTANTIATE_TEST_SUITE_P(Matches, VoucherCodeTest,
                         ::testing::Values(MatchCase{"", "V10", "AIR10", "A"}, MatchCase{"6001", "", "AIR10", "A"},
                                           MatchCase{"6001", "V10", "AIR10", "A"},
                                           MatchCase{"6001", "V20", "RAVOUCH", ""}, // no row has both
                                           MatchCase{"", "V20", "RAVOUCH", ""}, // two rows
                                           MatchCase{"7002", "V20", "DATA2", ""}, // the bar code decides
                                           MatchCase{"", "V30", "RAVOUCH", ""}, // another company's
                                           MatchCase{"", "NOPE", "RAVOUCH", ""}, MatchCase{"  ", " ", "RAVOUCH", ""},
                                           MatchCase{"", "V10' OR '1'='1", "RAVOUCH", ""}));

TEST_F(PortalDbTest, AMessageIsReadIntoTheResponseFieldsWithItsLogLinesMasked)
{
    QStringList log;
    // The lambda refers to the local list, so messages may be read only while this test body runs.
    portal.log = [&log](const QString& line) { log << line; };
    const QByteArray print =
        FakePortal::printText(QStringLiteral("SER-9"), QStringLiteral("4444 5555"), QStringLiteral("6001"));
    const QString message =
        FakePortal::voucher(QStringLiteral("V10"), QStringLiteral("Airtime 10"), 10, 9.5, true, print);
    ASSERT_EQ(portal.ReadMessage(message), TWebVasPortal::Message::Read);
    EXPECT_TRUE(portal.IsVoucher());
    // The message is kept whole and unmasked here; the masking applies to the log lines.
    EXPECT_EQ(portal.r.sResponse, message);
    EXPECT_EQ(portal.r.sVoucherCode, QStringLiteral("V10"));
    EXPECT_EQ(portal.r.sVoucherName, QStringLiteral("Airtime 10"));
    EXPECT_DOUBLE_EQ(portal.r.sValue, 10);
    EXPECT_DOUBLE_EQ(portal.r.sCost, 9.5);
    EXPECT_TRUE(portal.r.sHasVAT);
    EXPECT_TRUE(portal.r.sVoidable);
    EXPECT_FALSE(portal.r.sVariableRate);
    // The serial and the bar code are not passed to voucher(); they reach the message inside the
    // print text and are read out of it.
    EXPECT_EQ(portal.r.sSerialNo, QStringLiteral("SER-9"));
    EXPECT_EQ(portal.r.sBarcode, QStringLiteral("6001"));
    // 36 characters is a UUID with its four hyphens and without braces.
    EXPECT_EQ(portal.r.sUUID.size(), 36);
    EXPECT_EQ(swp_DecodePrintString(portal.r.sPrintString), QString::fromUtf8(print));
    // Booleans are logged as -1 for true and 0 for false.
    EXPECT_TRUE(log.contains(
        QStringLiteral("WMCopyData: Extracted values - Cost: 9.5, HasVat: -1, MessageType: Voucher, "
                       "Value: 10, VariableRate: 0, Voidable: -1, VoucherCode: V10, VoucherName: Airtime 10")));
    // The PIN could leak in two forms, as the encoded block or as plain digits. The first group,
    // 4444, is enough to catch it with or without its blanks.
    const QString base64 = QString::fromLatin1(print.toBase64());
    for (const QString& line : log) {
        EXPECT_FALSE(line.contains(base64)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("4444"))) << line.toStdString();
    }

    // The next message starts afresh: no serial, no bar code, a new identifier, null cost.
    const QString uuid = portal.r.sUUID;
    // The message type is in small letters and still counts as a voucher. The Value is a string,
    // so it gives 0 and not 5.
    ASSERT_EQ(portal.ReadMessage(QStringLiteral("{\"MessageType\":\"voucher\",\"Cost\":null,\"Value\":\"5\"}")),
              TWebVasPortal::Message::Read);
    EXPECT_TRUE(portal.IsVoucher());
    EXPECT_TRUE(portal.r.sSerialNo.isEmpty());
    EXPECT_TRUE(portal.r.sBarcode.isEmpty());
    EXPECT_TRUE(portal.r.sVoucherCode.isEmpty());
    EXPECT_DOUBLE_EQ(portal.r.sCost, 0);
    EXPECT_DOUBLE_EQ(portal.r.sValue, 0);
    EXPECT_NE(portal.r.sUUID, uuid);
}

struct BadMessageCase {
    const char* text;
    TWebVasPortal::Message outcome;
};

class BadMessageTest : public PortalDbTest, public ::testing::WithParamInterface<BadMessageCase> {};

// The voucher code set beforehand must survive, which shows that a bad message does not clear the
// fields of the last one. The raw text is stored all the same, in sResponse.
TEST_P(BadMessageTest, IsDroppedBeforeAnythingIsRead)
{
    portal.r.sVoucherCode = QStringLiteral("KEPT");
    EXPECT_EQ(portal.ReadMessage(QString::fromUtf8(GetParam().text)), GetParam().outcome);
    EXPECT_EQ(portal.r.sVoucherCode, QStringLiteral("KEPT"));
    EXPECT_EQ(portal.r.sResponse, QString::fromUtf8(GetParam().text));
}

// Blank text is told apart from broken JSON. An array, 12 and null are well-formed values without
// members to read, so they count as "not an object", even when the array holds a proper voucher.
INSTANTIATE_TEST_SUITE_P(Messages, BadMessageTest,
                         ::testing::Values(BadMessageCase{"", TWebVasPortal::Message::Empty},
                                           BadMessageCase{"  \t ", TWebVasPortal::Message::Empty},
                                           BadMessageCase{"not json", TWebVasPortal::Message::NotJson},
                                           BadMessageCase{"{\"MessageType\":", TWebVasPortal::Message::NotJson},
                                           BadMessageCase{"[{\"MessageType\":\"Voucher\"}]",
                                                          TWebVasPortal::Message::NotObject},
                                           BadMessageCase{"12", TWebVasPortal::Message::NotObject},
                                           BadMessageCase{"null", TWebVasPortal::Message::NotObject}));

// BuildAudit only fills the batch; the row exists after til_ExecSQL. That lets the same batch be
// checked for errors before anything is written.
TEST_F(PortalDbTest, TheAuditRowHoldsTheVoucherCutToItsWidths)
{
    // The long values are longer than their columns: 30 characters are cut to 25 here, the name
    // from 160 to 150 and the bar code from 60 to 50.
    portal.r.sStockCode = QString(30, QLatin1Char('S'));
    portal.r.sLinkCode = QStringLiteral("L1");
    portal.r.sVoucherName = QString(160, QLatin1Char('n'));
    portal.r.sBarcode = QString(60, QLatin1Char('7'));
    portal.r.sSerialNo = QStringLiteral("SER-1");
    portal.r.sUUID = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    portal.r.sCost = 9.5;
    portal.r.sValue = 10;
    SqlBatch batch;
    QString error;
    ASSERT_TRUE(portal.BuildAudit(batch, error)) << error.toStdString();
    ASSERT_TRUE(db().til_ExecSQL(batch, false));
    TillQuery q(QStringLiteral("SELECT * FROM SysAudit"), {});
    ASSERT_TRUE(q.first());
    EXPECT_EQ(q.str(QStringLiteral("CO")), QStringLiteral("01"));
    EXPECT_EQ(q.str(QStringLiteral("Branch")), QStringLiteral("001"));
    EXPECT_EQ(q.str(QStringLiteral("ModCode")), QStringLiteral("TIL"));
    // No document type or account is set yet, so the row falls back to POSCSH and the default cash
    // account.
    EXPECT_EQ(q.str(QStringLiteral("FormCode")), QStringLiteral("POSCSH"));
    EXPECT_EQ(q.str(QStringLiteral("Account")), QStringLiteral("CASH"));
    EXPECT_EQ(q.str(QStringLiteral("StockCode")), QString(25, QLatin1Char('S')));
    EXPECT_EQ(q.str(QStringLiteral("LinkCode")), QStringLiteral("L1"));
    EXPECT_EQ(q.str(QStringLiteral("Description1")), QString(150, QLatin1Char('n')));
    EXPECT_EQ(q.str(QStringLiteral("FieldName")), QStringLiteral("NN022NNNNRNNNNNNNNNN"));
    // The columns are general ones put to use for the voucher: the bar code goes to FieldDesc, the
    // serial to OldText, the UUID to NewText, the cost to OldValue and the value to NewValue.
    EXPECT_EQ(q.str(QStringLiteral("FieldDesc")), QString(50, QLatin1Char('7')));
    EXPECT_EQ(q.str(QStringLiteral("OldText")), QStringLiteral("SER-1"));
    EXPECT_EQ(q.str(QStringLiteral("NewText")), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("OldValue")), 9.5);
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("NewValue")), 10);

    // The open document's type and account, when it has them.
    CurrentDocument().Header.TxTp = QStringLiteral("POSASL");
    CurrentDocument().Header.Account = QStringLiteral("ACC0000000000000000000001");
    SqlBatch second;
    ASSERT_TRUE(portal.BuildAudit(second, error));
    ASSERT_TRUE(db().til_ExecSQL(second, false));
    // The first row is still in the table, so the order by RecID and last() pick the new one. The
    // account is cut as well and loses its final 1.
    EXPECT_EQ(column(QStringLiteral("SELECT FormCode || '/' || Account FROM SysAudit ORDER BY RecID")).last(),
              QStringLiteral("POSASL/ACC00000000000000000"));
}

TEST_F(PortalDbTest, TheWritersRefusalIsItsReason)
{
    // A blank branch is what makes the audit writer refuse.
    Glob().SessionBranch.clear();
    SqlBatch batch;
    QString error;
    EXPECT_FALSE(portal.BuildAudit(batch, error));
    EXPECT_EQ(error, kAuditWriterBranchBlank);
    // The refusal leaves nothing in the batch, so a caller cannot go on to write half an audit
    // entry.
    EXPECT_TRUE(batch.isEmpty());
}

} // namespace
