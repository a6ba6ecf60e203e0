/*
 * Builds GetVoucher replies and a test fixture whose fake switch hands them to the client.
 * VoucherReplyText holds the parts of a reply that tests vary, and line() joins them into one
 * message; answerVoucher queues that message under its event name, beside the queued
 * Authentication answers. SetUp writes the fake's address and port into the branch parameters and
 * then has the client load them, so a test has to queue its answers before it starts an exchange.
 * What was printed is read back afterwards as text lines.
 */
#pragma once
#include "core/Clock.h"
#include "vas/prepaid/SaleFlowTestEnv.h"
#include "vas/prepaid/switch/VoucherMessages.h"

namespace till::test {

// A GetVoucher reply as the switch writes it: every field, the provider's texts and the Recon
// attributes, or only those given.
struct VoucherReplyText {
    QByteArray code = "0";
    QByteArray session = "S-2002";
    QByteArray pin = "1234567890123456789";
    QByteArray serial = "SER-0001";
    QByteArray reference = "SW-REF-1";
    QByteArray transRef = "7781";
    QByteArray ref = "4455";
    QByteArray amount = "10.00";
    // Kept apart from amount so that a test can make the two disagree. By default they are one
    // value in two forms, 10.00 and 10.
    QByteArray reconAmount = "10";
    QByteArray date = "2026/03/14 10:15";
    QByteArray header = "Dial *100*PIN#||To check balance *111#||";
    QByteArray body = "Valid for 90 days||";
    QByteArray footer = "Thank you for buying||";
    bool recon = true;
    bool texts = true;
    QByteArray extra; // more data elements

    // The fields go in as they stand, without XML escaping, so a test that needs an ampersand or
    // an angle bracket has to write the entity itself. extra comes last inside data, after the
    // optional Text and Recon.
    QByteArray line() const
    {
        QByteArray s =
            "<response><SessionId>" + session + "</SessionId><EventType>GetVoucher</EventType><event><EventCode>" +
            code + "</EventCode></event><data><ExternalMerchant>EM-1</ExternalMerchant><TransRef>" + transRef +
            "</TransRef><Reference>" + reference + "</Reference><ProductName>Vodacom R10</ProductName><PIN>" + pin +
            "</PIN><Amount>" + amount + "</Amount><Serial>" + serial + "</Serial><Ref>" + ref + "</Ref><Date>" + date +
            "</Date><BarCode>BC-9</BarCode><Reprint>false</Reprint>";
        if (texts)
            s += "<Text><Header>" + header + "</Header><Body>" + body + "</Body><Footer>" + footer + "</Footer></Text>";
        if (recon)
            s += "<Recon trxId=\"TX-1\" batchNumber=\"B-7\" terminalId=\"3\" merchantId=\"2\" transNumber=\"123\" "
                 "transReference=\"456\" sysReference=\"789\" transDateTime=\"2026-03-14 10:15:00\" "
                 "businessDate=\"2026-03-14\" "
                 "transType=\"01\" accountNumber=\"CASH\" amount=\"" +
                 reconAmount + "\" authoriser=\"CASHIER1\" productName=\"Vodacom R10\"/>";
        return s + extra + "</data></response>";
    }
};

// The voucher tests: the sale flow's fixture, the client's settings in the branch parameters
// (the screens read them), a fixed clock.
class VoucherTest : public VasSaleTest {
protected:
    void SetUp() override
    {
        VasSaleTest::SetUp();
        if (HasFatalFailure())
            return;
        // The time of day is pinned, but the date is still the day of the run, so it need not
        // match the fixed date in VoucherReplyText.
        Clock::setFixed(QDateTime(Clock::today(), QTime(10, 15, 0)));
        setParam(QStringLiteral("BRANCH"), 102, QStringLiteral("127.0.0.1"));
        setParam(QStringLiteral("BRANCH"), 103, fake.portText());
        setParam(QStringLiteral("BRANCH"), 104, QStringLiteral("9876"));
        setParam(QStringLiteral("BRANCH"), 105, QStringLiteral("DEV-5"));
        setParam(QStringLiteral("BRANCH"), 106, QStringLiteral("SER-6"));
        // Last, because the settings come from the parameters set above.
        client.LoadSettings();
    }

    void answerAuthentication(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            fake.byEvent["Authentication"] << FakeVasAnswer::line(FakeVasReply::ok("Authentication", "S-1001"));
    }
    void answerVoucher(const VoucherReplyText& reply = {})
    {
        fake.byEvent["GetVoucher"] << FakeVasAnswer::line(reply.line());
    }

    // The text lines of the printed jobs, one list per job.
    QList<QStringList> printedJobs()
    {
        QList<QStringList> all;
        for (const QByteArray& job : printer.settledJobs())
            all << sfgt_ReadEscPos(job).lines();
        return all;
    }
};

} // namespace till::test
