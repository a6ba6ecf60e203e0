#pragma once
#include "core/Clock.h"
#include "recycler/operations/GloryRecycler.h"
#include "support/FakeRecycler.h"
#include "support/TillTestEnv.h"

#include <ostream>

#include "support/QStringPrint.h"

namespace till::test {

// The real client installed against the fake recycler over HTTPS, trusted through the
// device's own authority; the device's waits are recorded, not slept.
class RecyclerTest : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        Clock::setFixed(QDateTime(QDate(2026, 3, 14), QTime(10, 30, 5)));
        gci() = TRecyclerState{};
        client.wait = [this](int msecs) { waits << msecs; };
        gci_SetRecycler(&client);
        Glob().CashRecyclerAuthorityFile = TestAuthority::get().caFile;
        Glob().CashRecyclerUser = QStringLiteral("till");
        Glob().CashRecyclerPassword = QStringLiteral("Pw-7781-secret");
        fake.schemaNamespace = Glob().CashRecyclerSchemaNamespace;
        ASSERT_TRUE(fake.listenHttps()) << TestAuthority::get().error.toStdString();
        Glob().CashRecyclerServiceAddress = fake.address();
    }
    void TearDown() override
    {
        gci_SetRecycler(nullptr);
        gci() = TRecyclerState{};
        TillTest::TearDown();
    }
    // Binds the ports and opens a session, as every caller does first.
    bool openSession()
    {
        gci().gci_SeqCounter = 0;
        return GetBrueBoxPortType() && gci_OpenAsync();
    }
    QString lastError() const { return gci().gci_LastError; }

    FakeRecycler fake;
    TGloryRecycler client;
    QList<int> waits;
};

} // namespace till::test
