#pragma once
#include "core/SysFuncGlobal.h"
#include "support/FakeVasSwitch.h"
#include "support/TillTestEnv.h"
#include "vas/prepaid/flow/VasLedger.h"
#include "vas/prepaid/switch/VasClients.h"

#include "support/QStringPrint.h"

inline std::ostream& operator<<(std::ostream& os, const QString& text) { return os << text.toStdString(); }

namespace till::test {

// The bill client connected to the fake switch as a payment screen leaves it after its
// authentication: session "S-5", the picker's selection, till 01 of branch 001.
class BillClientTest : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        if (HasFatalFailure())
            return;
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.SessionTillNo = QStringLiteral("01");
        ASSERT_TRUE(fake.listen());
        c.Host = QStringLiteral("127.0.0.1");
        c.Port = fake.portText();
        c.UserPin = QStringLiteral("4321");
        c.DeviceId = QStringLiteral("DEV7");
        c.DeviceSer = QStringLiteral("SER9");
        c.LogFile = g.SqlPath + QStringLiteral("sbill-test.log");
        c.BillProductID = QStringLiteral("P9");
        c.BillProductName = QStringLiteral("City of Tshwane Traffic");
        c.BillTillID = QStringLiteral("01");
        c.ClearResponse();
        ASSERT_TRUE(c.Connect()) << c.StatusText;
        c.SessionId = QStringLiteral("S-5");
        c.StatusText = QStringLiteral("Authentication Successful ");
    }

    // A reply line with EventCode 0 and these data elements (raw XML values).
    static QByteArray reply(const QByteArray& eventType, const QList<QPair<QByteArray, QByteArray>>& data)
    {
        return FakeVasReply::make(eventType, "0", "S-5", data);
    }
    void answer(const QByteArray& eventType, const QByteArray& line)
    {
        fake.byEvent[eventType] << FakeVasAnswer::line(line);
    }

    // The working line a confirmation sells.
    TVasLedgerEntry lineEntry() const
    {
        TVasLedgerEntry e;
        e.LineRecID = 41;
        e.TempDocNo = QStringLiteral("POS000123");
        e.LineReference = QStringLiteral("-123");
        return e;
    }

    FakeVasSwitch fake;
    TSysAeonBills c;
};

inline const QByteArray kLead = "<request> <SessionId>S-5</SessionId> ";

} // namespace till::test
