/*
 * Takes the electricity client through its three requests, ConfirmMeter, GetVoucher and
 * SoldVoucher, against a fake switch over TLS. The requests build on one another: the session and
 * references that one reply leaves in the client are sent with the next, so most tests begin with
 * the confirm helper and queue their answers before the call. They check the exact request text,
 * the fields filled from the reply, and the kind of failure and state of the link when an exchange
 * goes wrong. The closing tests cover what clearing the record keeps and what the log may show.
 */
#include "core/Clock.h"
#include "core/SysFuncGlobal.h"
#include "support/FakeHttpPeer.h"
#include "support/FakeVasSwitch.h"
#include "support/TillTestEnv.h"
#include "vas/prepaid/ElectricityReplies.h"
#include "vas/prepaid/switch/VasClients.h"

#include <QDir>
#include <QFile>

#include "support/QStringPrint.h"

// Lets a failed check print a QString. It stands beside QString in the global namespace, where
// argument-dependent lookup finds it from inside GoogleTest's templates.
inline std::ostream& operator<<(std::ostream& os, const QString& text) { return os << text.toStdString(); }

using namespace till;
using namespace till::test;

namespace {

// The electricity client against the fake switch over TLS, as the screen drives it.
class ElectricityClient : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        // Must come before the port is copied into the client below.
        ASSERT_TRUE(fake.listenTls());
        c.Host = QStringLiteral("127.0.0.1");
        c.Port = fake.portText();
        c.UserPin = QStringLiteral("4321");
        c.DeviceId = QStringLiteral("DEV7");
        c.DeviceSer = QStringLiteral("SER9");
        c.Settings.authorityFile = TestAuthority::get().caFile;
        c.Settings.readMs = 3000;
        // Fixes the date and the second of day that go into the log file's name.
        Clock::setFixed(QDateTime(QDate(2026, 5, 14), QTime(9, 30, 15)));
    }
    void TearDown() override
    {
        // The client lets go of its link while the fake is still there to see it. Disconnect may
        // be called here even when a test has already closed the link or lost it.
        c.Disconnect();
        // The clock is shared by the whole program, so the fixed time is replaced to keep it out
        // of later tests.
        Clock::setFixed(QDateTime());
        TillTest::TearDown();
    }
    // Performs the first step of a sale and, on success, leaves the link open for GetVoucher. The
    // order matters: ClearResponse empties the record, so the meter, amount and reference must be
    // filled in after it. When the connection fails it answers false without sending a request.
    bool confirm(const QString& meter = QStringLiteral("04040404040"), double amount = 100)
    {
        c.ClearResponse();
        c.StartLog();
        if (!c.Connect())
            return false;
        c.Response.Type = QStringLiteral("Token");
        c.Response.MeterNum = meter;
        c.Response.Amount = amount;
        c.Response.MeterReference = QStringLiteral("99888");
        return c.MeterConfirmationRequest();
    }
    // A file that cannot be opened gives an empty text, so a test that looks for the absence of
    // something must also look for something that is present.
    QString log() const
    {
        QFile f(c.LogFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Members are destroyed in reverse order, so the client goes before the fake it talks to.
    FakeVasSwitch fake;
    TSysAeonElectricity c;
    ElectricityReplies replies;
};

// ---- ConfirmMeter ----

TEST_F(ElectricityClient, ConfirmMeterSendsTheCredentialsAndElementsInOrder)
{
    fake.byEvent["ConfirmMeter"] << FakeVasAnswer::line(replies.confirmMeter());
    // The meter number goes out as typed, blank and letters included, while the amount loses its
    // trailing zero: 12.50 is sent as 12.5.
    ASSERT_TRUE(confirm(QStringLiteral("0404 ab"), 12.50)) << c.StatusText;
    // Compares the full text, so the order is fixed, and elements without a value must be sent
    // empty and not left out.
    EXPECT_EQ(
        fake.lastRequest(),
        QByteArray(
            "<request> <Version>2.0</Version> <EventType>ConfirmMeter</EventType> <event> <DeviceId>DEV7</DeviceId> "
            "<DeviceSer>SER9</DeviceSer> <UserPin>4321</UserPin> <MeterNum>0404 ab</MeterNum> <Amount>12.5</Amount> "
            "<Track2Data></Track2Data> <SGC></SGC> <TT></TT> <TI></TI> <KRN></KRN> <ALG></ALG> "
            "<Reference>99888</Reference> </event> </request>"));
    EXPECT_EQ(fake.encryptedConnections, 1);
}

TEST_F(ElectricityClient, ConfirmMeterKeepsTheSessionAndCustomerAndLeavesTheLinkOpen)
{
    fake.byEvent["ConfirmMeter"] << FakeVasAnswer::line(replies.confirmMeter());
    ASSERT_TRUE(confirm()) << c.StatusText;
    EXPECT_EQ(c.StatusText, QStringLiteral("Meter Confirmation Request Successful "));
    EXPECT_EQ(c.SessionId, QStringLiteral("S-ELEC-5511"));
    EXPECT_EQ(c.Response.TransRef, QStringLiteral("TR-CM-1"));
    EXPECT_EQ(c.Response.CustomerName, QStringLiteral("T Mokoena"));
    EXPECT_EQ(c.Response.CustomerAddress, QString()); // not in the reply
    EXPECT_EQ(c.Response.StandNumber, QStringLiteral("1207"));
    EXPECT_EQ(c.Response.Area, QStringLiteral("Soshanguve"));
    EXPECT_DOUBLE_EQ(c.Response.Min, 35.5);
    EXPECT_EQ(c.Response.Utility, QStringLiteral("Tshwane"));
    // GetVoucher goes out on this same link, so a successful confirmation must not close it.
    EXPECT_TRUE(c.IsConnected());
    EXPECT_EQ(fake.closedConnections, 0);
}

TEST_F(ElectricityClient, AReplyWithoutEventCodeIsASuccess)
{
    // The empty code leaves the EventCode element out, and the reply still counts as accepted with
    // its session and customer data taken over.
    fake.byEvent["ConfirmMeter"] << FakeVasAnswer::line(
        FakeVasReply::make("ConfirmMeter", QByteArray(), "S-2", {{"CustomerAddress", "7 Long Rd"}}));
    ASSERT_TRUE(confirm()) << c.StatusText;
    EXPECT_EQ(c.Response.CustomerAddress, QStringLiteral("7 Long Rd"));
    EXPECT_EQ(c.SessionId, QStringLiteral("S-2"));
}

// One unusable or refusing answer with the text and the failure kind it must lead to.
struct BadReplyCase {
    const char* name;
    FakeVasAnswer answer;
    const char* status; // the status text starts so
    TSaelFailure failure;
};
// Makes GoogleTest print the case's name instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const BadReplyCase& c) { return os << c.name; }

class ConfirmMeterBadReply : public ElectricityClient, public ::testing::WithParamInterface<BadReplyCase> {};

TEST_P(ConfirmMeterBadReply, TheStatusTextAndTheLinkClosed)
{
    fake.byEvent["ConfirmMeter"] << GetParam().answer;
    EXPECT_FALSE(confirm());
    EXPECT_TRUE(c.StatusText.startsWith(QString::fromLatin1(GetParam().status))) << c.StatusText;
    EXPECT_EQ(c.LastFailure, GetParam().failure);
    EXPECT_FALSE(c.HoldsLink());
    // Several of the answers carry the session S-9, so this also shows that a failed confirmation
    // does not keep the session of the reply.
    EXPECT_TRUE(c.SessionId.isEmpty());
}

// The failure kind tells the causes apart. Refused means that a readable reply said no, even when
// it gives no text. Link covers a lost connection and also a reply that cannot be accepted as an
// answer: broken XML, another event, or 1000 nested elements against a limit of 64. BadReply is a
// proper answer with a value that does not convert, such as "12,5x" for Min.
INSTANTIATE_TEST_SUITE_P(
    Replies, ConfirmMeterBadReply,
    ::testing::Values(
        BadReplyCase{"refused", FakeVasAnswer::line(FakeVasReply::error("ConfirmMeter", "7", "Meter blocked", "E7")),
                     "Transaction Error Code: Meter blocked", TSaelFailure::Refused},
        BadReplyCase{"refusedWithoutText", FakeVasAnswer::line(FakeVasReply::make("ConfirmMeter", "3", "S-9")),
                     "Transaction Error Code: ", TSaelFailure::Refused},
        BadReplyCase{"hangUp", FakeVasAnswer::hangUp(), "Server Error on Disconnect: ", TSaelFailure::Link},
        BadReplyCase{"cutLine", FakeVasAnswer::halfLineThenHangUp(FakeVasReply::make("ConfirmMeter", "0", "S-9")),
                     "Server Error on Disconnect: ", TSaelFailure::Link},
        BadReplyCase{"notXml", FakeVasAnswer::line("<response><data>"),
                     "The switch's reply was refused: The reply is not well-formed XML", TSaelFailure::Link},
        BadReplyCase{"anotherEvent", FakeVasAnswer::line(FakeVasReply::make("GetVoucher", "0", "S-9")),
                     "The switch's reply was refused: ", TSaelFailure::Link},
        BadReplyCase{"nestedTooDeep",
                     FakeVasAnswer::line("<response>" + QByteArray("<a>").repeated(1000) +
                                         QByteArray("</a>").repeated(1000) + "</response>"),
                     "The switch's reply was refused: The switch's reply nests deeper than 64 levels",
                     TSaelFailure::Link},
        BadReplyCase{"minNoNumber",
                     FakeVasAnswer::line(FakeVasReply::make("ConfirmMeter", "0", "S-9", {{"Min", "12,5x"}})),
                     "The switch's reply holds no number in data/Min", TSaelFailure::BadReply}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- GetVoucher ----

TEST_F(ElectricityClient, GetVoucherReadsTheFirstTokenAndKeepsEveryFreeToken)
{
    fake.byEvent["ConfirmMeter"] << FakeVasAnswer::line(replies.confirmMeter());
    fake.byEvent["GetVoucher"] << FakeVasAnswer::line(replies.voucher());
    ASSERT_TRUE(confirm()) << c.StatusText;
    // These values are not part of the confirmation; they are filled in between the two calls and
    // end up as attributes of the Recon element.
    c.Response.TerminalId = QStringLiteral("01");
    c.Response.TransDateTime = QStringLiteral("2026-05-14 09:30:15");
    c.Response.BusinessDate = QStringLiteral("2026-05-14");
    c.Response.Authoriser = QStringLiteral("CASHIER1");
    // A leftover from an earlier sale must not be sent. The request below has to carry the 99888
    // given at the confirmation, and the reply then replaces this value with VREF-88.
    c.Reference = QStringLiteral("LEFT-BY-AN-EARLIER-SALE");
    ASSERT_TRUE(c.GetVoucher()) << c.StatusText;
    const QByteArray request = fake.lastRequest();
    // The session and TR-CM-1 come from the confirmation's reply, so this start of the text proves
    // that the two requests are tied together.
    EXPECT_TRUE(
        request.startsWith("<request> <SessionId>S-ELEC-5511</SessionId> <EventType>GetVoucher</EventType> <event> "
                           "<Type>Token</Type> <TransRef>TR-CM-1</TransRef> <Reference>99888</Reference> <Recon "))
        << request.toStdString();
    EXPECT_TRUE(request.contains("terminalId='01'")) << request.toStdString();
    EXPECT_TRUE(request.contains("transDateTime='2026-05-14 09:30:15'"));
    // The amount is a double and a whole number is written without decimals.
    EXPECT_TRUE(request.contains("amount='100'"));
    EXPECT_TRUE(request.contains("authoriser='CASHIER1'"));
    EXPECT_EQ(fake.connections, 1); // on the link of the confirmation

    const TSaelResponse& r = c.Response;
    EXPECT_EQ(c.StatusText, QStringLiteral("Get Voucher SA Electricity Request Successful "));
    EXPECT_EQ(r.TokenNumber, QStringLiteral("12345678901234567890"));
    EXPECT_DOUBLE_EQ(r.TokenAmount, 75.5);
    EXPECT_DOUBLE_EQ(r.TokenUnits, 52.3);
    EXPECT_EQ(r.TokenDesc, QStringLiteral("Normal Sale"));
    EXPECT_EQ(r.ProductName, QStringLiteral("Normal Sale"));
    EXPECT_EQ(r.TokenTariffBlockDesc, QStringLiteral("Block 1"));
    // The record has room for one free token. The second, 66667777888899990000, is found only in
    // VoucherReply, so code that needs the further tokens has to read them from there.
    EXPECT_EQ(r.BSSTNumber, QStringLiteral("11112222333344445555"));
    EXPECT_DOUBLE_EQ(r.BSSTUnits, 50);
    EXPECT_EQ(r.MeterNum, QStringLiteral("04040404040"));
    EXPECT_EQ(r.SGC, QStringLiteral("600100"));
    EXPECT_EQ(r.TT, QStringLiteral("02"));
    EXPECT_DOUBLE_EQ(r.DebtAmount, 20);
    EXPECT_EQ(r.DebtTariffDesc, QStringLiteral("Old debt"));
    EXPECT_EQ(r.FixedReason, QStringLiteral("Monthly"));
    EXPECT_DOUBLE_EQ(r.FixedAmount, 5);
    EXPECT_EQ(r.Note, QStringLiteral("Keep this slip"));
    // The voucher's own reference takes the place of TR-CM-1, and it is the one that the sale
    // confirmation sends.
    EXPECT_EQ(r.TransRef, QStringLiteral("TR-GV-2"));
    EXPECT_EQ(c.Reference, QStringLiteral("VREF-88"));
    EXPECT_TRUE(c.VoucherReply.contains(QStringLiteral("11112222333344445555")));
    EXPECT_TRUE(c.VoucherReply.contains(QStringLiteral("66667777888899990000")));
    EXPECT_TRUE(c.IsConnected());
}

TEST_F(ElectricityClient, ARefusedVoucherClosesTheLink)
{
    fake.byEvent["ConfirmMeter"] << FakeVasAnswer::line(replies.confirmMeter());
    fake.byEvent["GetVoucher"] << FakeVasAnswer::line(
        FakeVasReply::error("GetVoucher", "12", "Meter not vendable", "E12"));
    ASSERT_TRUE(confirm());
    EXPECT_FALSE(c.GetVoucher());
    EXPECT_EQ(c.StatusText, QStringLiteral("Transaction Error Code: Meter not vendable"));
    EXPECT_EQ(c.LastFailure, TSaelFailure::Refused);
    EXPECT_FALSE(c.HoldsLink());
    // A refusal leaves no reply text behind that could be taken for a voucher.
    EXPECT_TRUE(c.VoucherReply.isEmpty());
}

TEST_F(ElectricityClient, AVoucherReplyWithABadNumberFailsAndLeavesTheRecord)
{
    // The two characters after the 1 are capital letters O, not zeros, so the text looks like an
    // amount but does not convert.
    replies.tenderAmount = "1OO.00";
    fake.byEvent["ConfirmMeter"] << FakeVasAnswer::line(replies.confirmMeter());
    fake.byEvent["GetVoucher"] << FakeVasAnswer::line(replies.voucher());
    ASSERT_TRUE(confirm());
    EXPECT_FALSE(c.GetVoucher());
    EXPECT_EQ(c.LastFailure, TSaelFailure::BadReply);
    EXPECT_EQ(c.StatusText, QStringLiteral("The switch's reply holds no number in data/TenderAmount: \"1OO.00\""));
    // One bad number spoils the whole reply: no token is taken from it and TransRef is still the
    // confirmation's TR-CM-1, so the record is not left half filled.
    EXPECT_TRUE(c.Response.TokenNumber.isEmpty());
    EXPECT_EQ(c.Response.TransRef, QStringLiteral("TR-CM-1"));
    EXPECT_FALSE(c.HoldsLink());
}

TEST_F(ElectricityClient, AVoucherRequestWithoutAnAnswerClosesTheLink)
{
    fake.byEvent["ConfirmMeter"] << FakeVasAnswer::line(replies.confirmMeter());
    // The confirmation has succeeded by now, so the loss hits the second request on an open link.
    // It must be reported as a link failure and not as a refusal.
    fake.byEvent["GetVoucher"] << FakeVasAnswer::hangUp();
    ASSERT_TRUE(confirm());
    EXPECT_FALSE(c.GetVoucher());
    EXPECT_EQ(c.LastFailure, TSaelFailure::Link);
    EXPECT_TRUE(c.StatusText.startsWith(QStringLiteral("Server Error on Disconnect: "))) << c.StatusText;
    EXPECT_FALSE(c.HoldsLink());
}

// ---- SoldVoucher ----

TEST_F(ElectricityClient, SoldVoucherGoesOnANewLinkWithTheVoucherReference)
{
    fake.byEvent["ConfirmMeter"] << FakeVasAnswer::line(replies.confirmMeter());
    fake.byEvent["GetVoucher"] << FakeVasAnswer::line(replies.voucher());
    fake.byEvent["SoldVoucher"] << FakeVasAnswer::line(replies.sold());
    ASSERT_TRUE(confirm());
    ASSERT_TRUE(c.GetVoucher());
    // The link is closed and opened again on purpose. The session and references live in the
    // client and not in the connection, so the request on the second link still carries
    // S-ELEC-5511.
    ASSERT_TRUE(c.Disconnect());
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(c.SaleConfirmationRequest()) << c.StatusText;
    EXPECT_EQ(fake.lastRequest(),
              QByteArray("<request> <SessionId>S-ELEC-5511</SessionId> <EventType>SoldVoucher</EventType> <event> "
                         "<DeviceId>DEV7</DeviceId> <DeviceSer>SER9</DeviceSer> <UserPin>4321</UserPin> "
                         "<TransRef>TR-GV-2</TransRef> <Reference>VREF-88</Reference> </event> </request>"));
    EXPECT_EQ(fake.connections, 2);
    // Both references are overwritten by the reply. Code that still needs TR-GV-2 or VREF-88 must
    // take them before this call.
    EXPECT_EQ(c.Response.TransRef, QStringLiteral("TR-SV-3"));
    EXPECT_EQ(c.Reference, QStringLiteral("SOLD-REF-0123456789012345"));
}

TEST_F(ElectricityClient, ARefusedSaleConfirmationSaysSo)
{
    fake.byEvent["SoldVoucher"] << FakeVasAnswer::line(
        FakeVasReply::error("SoldVoucher", "4", "Voucher expired", "E4"));
    // No meter was confirmed and no voucher fetched; the client sends the request all the same and
    // leaves the judgement to the switch.
    ASSERT_TRUE(c.Connect());
    EXPECT_FALSE(c.SaleConfirmationRequest());
    // The prefix differs from the "Transaction Error Code: " of the other two requests, so the
    // text alone shows which step was refused.
    EXPECT_EQ(c.StatusText, QStringLiteral("Reprint Transaction Error Code: Voucher expired"));
    EXPECT_EQ(c.LastFailure, TSaelFailure::Refused);
}

TEST_F(ElectricityClient, ASaleConfirmationWithoutAnAnswerSaysSo)
{
    fake.byEvent["SoldVoucher"] << FakeVasAnswer::hangUp();
    ASSERT_TRUE(c.Connect());
    EXPECT_FALSE(c.SaleConfirmationRequest());
    // A hang-up is worded differently here as well: the confirmation and the voucher request
    // report it as "Server Error on Disconnect: ".
    EXPECT_TRUE(c.StatusText.startsWith(QStringLiteral("Sale Confirmation Error: "))) << c.StatusText;
}

// ---- the record and the log ----

TEST_F(ElectricityClient, ClearingEmptiesEveryFieldAndKeepsTheModuleState)
{
    fake.byEvent["ConfirmMeter"] << FakeVasAnswer::line(replies.confirmMeter());
    fake.byEvent["GetVoucher"] << FakeVasAnswer::line(replies.voucher());
    ASSERT_TRUE(confirm());
    ASSERT_TRUE(c.GetVoucher());
    // Set by hand as one of the values that stand outside the record and have to survive the
    // clearing.
    c.ReceiptUtility = QStringLiteral("Tshwane");
    c.ClearResponse();
    EXPECT_DOUBLE_EQ(c.Response.FixedAmount, 0);
    EXPECT_TRUE(c.Response.FixedReason.isEmpty());
    EXPECT_TRUE(c.Response.FixedTariffName.isEmpty());
    EXPECT_DOUBLE_EQ(c.Response.Min, 0);
    EXPECT_TRUE(c.Response.TokenNumber.isEmpty());
    EXPECT_TRUE(c.Response.MeterNum.isEmpty());
    // Clearing covers Response and nothing beyond it. The session, the reference and the voucher
    // reply stay, so a sale that still has to be confirmed or printed does not lose them.
    EXPECT_EQ(c.SessionId, QStringLiteral("S-ELEC-5511"));
    EXPECT_EQ(c.Reference, QStringLiteral("VREF-88"));
    EXPECT_FALSE(c.VoucherReply.isEmpty());
    EXPECT_EQ(c.ReceiptUtility, QStringLiteral("Tshwane"));
}

TEST_F(ElectricityClient, TheLogHoldsNoPinSessionOrTokenNumber)
{
    fake.byEvent["ConfirmMeter"] << FakeVasAnswer::line(replies.confirmMeter());
    fake.byEvent["GetVoucher"] << FakeVasAnswer::line(replies.voucher());
    fake.byEvent["SoldVoucher"] << FakeVasAnswer::line(replies.sold());
    ASSERT_TRUE(confirm());
    ASSERT_TRUE(c.GetVoucher());
    c.Disconnect();
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(c.SaleConfirmationRequest());
    // The name ends in the date followed by the seconds since midnight: 9 * 3600 + 30 * 60 + 15 =
    // 34215, which gives 20260514 and 34215.
    EXPECT_EQ(QFileInfo(c.LogFile).fileName(), QStringLiteral("SAElectricity-2026051434215.log"));
    EXPECT_EQ(QFileInfo(c.LogFile).absolutePath(), QDir(Glob().AppPath + QStringLiteral("SQL")).absolutePath());
    const QString text = log();
    // These positive checks come first because an unreadable log gives an empty text, which would
    // pass the search for secrets below.
    EXPECT_TRUE(text.section(QLatin1Char('\n'), 0, 0).contains(QStringLiteral("[SAElectricity] : BEGIN LOG"))) << text;
    EXPECT_TRUE(text.contains(QStringLiteral("[sael_GetVoucher] : SA Electricity Response")));
    EXPECT_TRUE(text.contains(QStringLiteral("<UserPin>****</UserPin>")));
    // The PIN, the session and the token numbers are searched for as plain text, so a value that
    // slipped into a message outside its element is found too.
    for (const char* secret : {"4321", "S-ELEC-5511", "12345678901234567890", "11112222333344445555",
                               "66667777888899990000", "99990000999900009999"})
        EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
    // What went to the switch carries the values.
    EXPECT_TRUE(fake.received("<UserPin>4321</UserPin>"));
    EXPECT_TRUE(fake.received("<SessionId>S-ELEC-5511</SessionId>"));
}

TEST_F(ElectricityClient, EveryPortSpeaksTls)
{
    // Asked before and after a change of port, with no connection made, so the answer cannot
    // depend on the port number.
    EXPECT_TRUE(c.UsesTls());
    c.Port = QStringLiteral("8080");
    EXPECT_TRUE(c.UsesTls());
}

} // namespace
