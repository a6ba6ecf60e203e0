/*
 * Pins the exact text the till sends to the prepaid switch, so a changed space, quote or element
 * order fails a test. A table row holds a function that builds a request and the full line
 * expected from it; the parameterised test calls the function, serialises the request and compares
 * the two strings. The amount, escaping and reference helpers that feed those lines then get small
 * tables or tests of their own. The cases share no state, since a request is built afresh within
 * the test that uses it.
 */
#include "support/TillTestEnv.h"
#include "vas/prepaid/switch/VasClients.h"
#include "vas/prepaid/switch/VasEnvelope.h"

using namespace till;
using namespace till::test;

namespace {

// ---- the request envelope, byte for byte ----

struct GoldenCase {
    // Becomes the test's name through the generator at the end of the table, so it must be unique
    // and hold only letters, digits and underscores.
    const char* name;
    // A function rather than a finished request, so the Qt strings are built while the test runs
    // and not while the table is registered.
    std::function<TVasRequest()> build;
    const char* line;
};

// The two callers differ in the Reference element and the TransType. The lead is left at its
// default, which puts nothing ahead of EventType in the expected lines.
TVasRequest authentication(bool withReference, const char* transType)
{
    TSysAeonVoucher client; // any client builds the same event
    client.UserPin = QStringLiteral("4321");
    client.DeviceId = QStringLiteral("DEV7");
    client.DeviceSer = QStringLiteral("SER9");
    // Turns 1042 into "-1042", the text the expected line carries inside Reference.
    client.Reference = svas_SaleReference(1042);
    TVasRequest r;
    r.eventType = QStringLiteral("Authentication");
    r.elements << TVasElement::of(QStringLiteral("UserPin"), client.UserPin)
               << TVasElement::of(QStringLiteral("DeviceId"), client.DeviceId)
               << TVasElement::of(QStringLiteral("DeviceSer"), client.DeviceSer)
               << TVasElement::of(QStringLiteral("TransType"), QString::fromLatin1(transType));
    // Appended after TransType because elements are written in the order they were added; without
    // it the event closes straight after TransType.
    if (withReference)
        r.elements << TVasElement::of(QStringLiteral("Reference"), client.Reference);
    return r;
}

// A baseline sale that the cases copy and then alter in one or more fields. Fields not set here,
// such as batchNumber and merchantId, still show up in the expected lines as fixed text in double
// quotes, while the values set here are in single quotes.
TVasRecon saleRecon()
{
    TVasRecon r;
    r.terminalId = QStringLiteral("003");
    r.transDateTime = QStringLiteral("2026-12-16 10:11:12");
    r.businessDate = QStringLiteral("2026-12-16");
    r.accountNumber = QStringLiteral("CASH01");
    // A null string is still written, as productId=''. That differs from a reset accountNumber,
    // which changes what is written.
    r.productId = QString();
    r.amount = 12.5;
    r.authoriser = QStringLiteral("JOE");
    r.productName = QStringLiteral("Vodacom R12.50");
    return r;
}

class Envelope : public ::testing::TestWithParam<GoldenCase> {};

// Both sides are compared as std::string so that a failure prints the two lines as readable text.
TEST_P(Envelope, IsWrittenByteForByte) { EXPECT_EQ(GetParam().build().text().toStdString(), GetParam().line); }

INSTANTIATE_TEST_SUITE_P(
    Requests, Envelope,
    ::testing::Values(
        GoldenCase{"AuthenticationWithReference", [] { return authentication(true, "Voucher"); },
                   "<request> <EventType>Authentication</EventType> <event> <UserPin>4321</UserPin> "
                   "<DeviceId>DEV7</DeviceId> <DeviceSer>SER9</DeviceSer> <TransType>Voucher</TransType> "
                   "<Reference>-1042</Reference> </event> </request>"},
        GoldenCase{"AuthenticationWithoutReference", [] { return authentication(false, "VASProducts"); },
                   "<request> <EventType>Authentication</EventType> <event> <UserPin>4321</UserPin> "
                   "<DeviceId>DEV7</DeviceId> <DeviceSer>SER9</DeviceSer> <TransType>VASProducts</TransType> "
                   "</event> </request>"},
        GoldenCase{"EmptyEvent",
                   [] {
                       TVasRequest r;
                       // This lead puts the SessionId element before EventType. With neither
                       // elements nor a recon the event collapses to <event/> instead of an
                       // opening and closing pair.
                       r.lead = TVasRequest::Lead::SessionId;
                       r.sessionId = QStringLiteral("S-55");
                       r.eventType = QStringLiteral("GetProductList");
                       return r;
                   },
                   "<request> <SessionId>S-55</SessionId> <EventType>GetProductList</EventType> <event/> </request>"},
        GoldenCase{"ConfirmMeterVersion",
                   [] {
                       TVasRequest r;
                       // The case gives no version number: the 2.0 in the expected line comes from
                       // the envelope itself.
                       r.lead = TVasRequest::Lead::Version;
                       r.eventType = QStringLiteral("ConfirmMeter");
                       // Shows the three element forms side by side. A normal element gets a space
                       // after its closing tag, fixed text goes out verbatim and so brings its own
                       // trailing space, and an empty element is written as <receiverCode /> with
                       // a space before the slash.
                       r.elements << TVasElement::of(QStringLiteral("MeterNum"), QStringLiteral("0123"))
                                  << TVasElement::fixed(QStringLiteral("<retryTimes>0</retryTimes> "))
                                  << TVasElement::empty(QStringLiteral("receiverCode"));
                       return r;
                   },
                   "<request> <Version>2.0</Version> <EventType>ConfirmMeter</EventType> <event> "
                   "<MeterNum>0123</MeterNum> <retryTimes>0</retryTimes> <receiverCode /> </event> </request>"},
        GoldenCase{"ReconOfTheVoucherClient",
                   [] {
                       TVasRequest r;
                       r.lead = TVasRequest::Lead::SessionId;
                       r.sessionId = QStringLiteral("S-1");
                       r.eventType = QStringLiteral("GetVoucher");
                       r.elements << TVasElement::of(QStringLiteral("Amount"), svas_FormatAmount(12.5));
                       // The recon is set apart from the elements and is written after them, still
                       // inside the event.
                       r.recon = saleRecon();
                       return r;
                   },
                   "<request> <SessionId>S-1</SessionId> <EventType>GetVoucher</EventType> <event> "
                   "<Amount>12.5</Amount> <Recon batchNumber=\"\" terminalId='003' merchantId=\"2\" "
                   "transNumber=\"123\" transReference=\"456\" sysReference=\"789\" "
                   "transDateTime='2026-12-16 10:11:12' businessDate='2026-12-16' transType=\"01\" "
                   "accountNumber='CASH01' productId='' amount='12.5' authoriser='JOE' "
                   "productName='Vodacom R12.50'/> </event> </request>"},
        GoldenCase{"ReconWithTheSupplierAccount",
                   [] {
                       TVasRequest r;
                       r.lead = TVasRequest::Lead::SessionId;
                       r.sessionId = QStringLiteral("S-2");
                       r.eventType = QStringLiteral("DoBundleTopup");
                       TVasRecon recon = saleRecon();
                       // With no account number the attribute falls back to
                       // accountNumber="Supplier" in double quotes, unlike the single-quoted
                       // 'CASH01' of the baseline.
                       recon.accountNumber.reset();
                       recon.productId = QStringLiteral("P77");
                       // A whole amount is written as 10, with no decimals.
                       recon.amount = 10;
                       r.recon = recon;
                       return r;
                   },
                   "<request> <SessionId>S-2</SessionId> <EventType>DoBundleTopup</EventType> <event> "
                   "<Recon batchNumber=\"\" terminalId='003' merchantId=\"2\" transNumber=\"123\" "
                   "transReference=\"456\" sysReference=\"789\" transDateTime='2026-12-16 10:11:12' "
                   "businessDate='2026-12-16' transType=\"01\" accountNumber=\"Supplier\" productId='P77' "
                   "amount='10' authoriser='JOE' productName='Vodacom R12.50'/> </event> </request>"},
        GoldenCase{"ValuesAreEscaped",
                   [] {
                       TVasRequest r;
                       r.lead = TVasRequest::Lead::SessionId;
                       r.sessionId = QStringLiteral("S-3");
                       r.eventType = QStringLiteral("GetVoucher");
                       // The value imitates the end of its own element and the start of an Amount.
                       // Escaped, it stays plain text within NoticeNumber and adds no second
                       // element.
                       r.elements << TVasElement::of(QStringLiteral("NoticeNumber"),
                                                     QStringLiteral("1</NoticeNumber><Amount>0"));
                       TVasRecon recon = saleRecon();
                       // Holds all five markup characters. The apostrophe matters most here, since
                       // the attribute is enclosed in single quotes and a raw one would end it
                       // after Tom.
                       recon.productName = QStringLiteral("Tom's <Fish> & \"Chips\"");
                       r.recon = recon;
                       return r;
                   },
                   "<request> <SessionId>S-3</SessionId> <EventType>GetVoucher</EventType> <event> "
                   "<NoticeNumber>1&lt;/NoticeNumber&gt;&lt;Amount&gt;0</NoticeNumber> "
                   "<Recon batchNumber=\"\" terminalId='003' merchantId=\"2\" transNumber=\"123\" "
                   "transReference=\"456\" sysReference=\"789\" transDateTime='2026-12-16 10:11:12' "
                   "businessDate='2026-12-16' transType=\"01\" accountNumber='CASH01' productId='' "
                   "amount='12.5' authoriser='JOE' "
                   "productName='Tom&apos;s &lt;Fish&gt; &amp; &quot;Chips&quot;'/> </event> </request>"}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

// ---- amounts ----

struct AmountCase {
    double amount;
    const char* text;
};

class Amounts : public ::testing::TestWithParam<AmountCase> {};

// The same text goes into the Amount element and the recon's amount attribute, so a change of
// format here alters the request lines as well.
TEST_P(Amounts, AreWrittenInTheGeneralFormat)
{
    EXPECT_EQ(svas_FormatAmount(GetParam().amount).toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Values, Amounts,
                         ::testing::Values(AmountCase{10, "10"}, AmountCase{12.5, "12.5"}, AmountCase{0, "0"},
                                           AmountCase{0.1 + 0.2, "0.3"}, AmountCase{1234567.89, "1234567.89"},
                                           AmountCase{100.05, "100.05"}, AmountCase{-5.5, "-5.5"},
                                           AmountCase{0.001, "0.001"}));

// ---- escaping and references ----

struct EscapeCase {
    // Source text as UTF-8 bytes, which the test decodes before escaping and encodes again for the
    // comparison.
    const char* value;
    const char* escaped;
};

class Escaping : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escaping, ChangesOnlyTheFiveMarkupCharacters)
{
    EXPECT_EQ(svas_XmlEscape(QString::fromUtf8(GetParam().value)).toStdString(), GetParam().escaped);
}

// Text that already looks escaped is escaped again: &amp; becomes &amp;amp;, so a receiver that
// decodes once gets back exactly what was entered. The accented letter passes through unchanged as
// its two UTF-8 bytes.
INSTANTIATE_TEST_SUITE_P(Values, Escaping,
                         ::testing::Values(EscapeCase{"0821234567", "0821234567"},
                                           EscapeCase{"R 12.50 - MTN", "R 12.50 - MTN"}, EscapeCase{"a&b", "a&amp;b"},
                                           EscapeCase{"<x>", "&lt;x&gt;"}, EscapeCase{"\"q\"", "&quot;q&quot;"},
                                           EscapeCase{"it's", "it&apos;s"}, EscapeCase{"&amp;", "&amp;amp;"},
                                           EscapeCase{"Caf\xc3\xa9", "Caf\xc3\xa9"}));

// The minus sign is part of the text sent, and the list reference is a constant that does not
// depend on a sale.
TEST(References, ASaleLineSendsItsTemporaryNumberNegated)
{
    EXPECT_EQ(svas_SaleReference(1042), QStringLiteral("-1042"));
    EXPECT_EQ(kVasListReference, QStringLiteral("99888"));
}

} // namespace
