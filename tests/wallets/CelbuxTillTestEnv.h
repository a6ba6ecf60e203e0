#pragma once
#include "core/MainFormTestEnv.h"
#include "support/FakeWalletService.h"
#include "support/RecordingPrinter.h"
#include "wallets/CelbuxTestEnv.h"
#include "wallets/screens/WalletScreens.h"

#include <memory>

namespace till::test {

// The demo till started by its supervisor for the wallet cash office: the Celbux parameters
// pointing at a fake service on 127.0.0.1, the slip printer recorded.
class CelbuxTillTest : public TillRunTest {
protected:
    void SetUp() override
    {
        TillRunTest::SetUp();
        if (HasFatalFailure())
            return;
        const TestAuthority& authority = TestAuthority::get();
        ASSERT_TRUE(authority.error.isEmpty()) << authority.error.toStdString();
        ASSERT_TRUE(service.listen());
        wallets_InstallScreens();
        form = startTill();
        ASSERT_TRUE(started);
        SysGlobals& g = Glob();
        g.CardAuthorityFile = authority.caFile;
        g.SessionPrinter = QStringLiteral("SLIP1");
        setTillParam("SYS", 169, QStringLiteral("Y"));
        setTillParam("SYS", 170, service.endpoint());
        setTillParam("SYS", 171, QStringLiteral("tok-SECRET"));
        setTillParam("SYS", 172, QStringLiteral("20"));
        setTillParam("SYS", 173, QStringLiteral("ST-9"));
        setTillParam("SYS", 174, QStringLiteral("MEID-4"));
        setTillParam("SYS", 175, QStringLiteral("ZAR"));
        setTillParam("SYS", 176, QStringLiteral("CB"));
        setTillParam("SYS", 218, QStringLiteral("brevant"));
        setTillParam("BRANCH", 62, QStringLiteral("N"));
        setTillParam("BRANCH", 70, QStringLiteral("N"));
    }
    void TearDown() override
    {
        form.reset();
        TillRunTest::TearDown();
    }

    // A column of this till's row.
    double till(const char* column)
    {
        return this
            ->column(QStringLiteral("SELECT %1 FROM POSTillMaster WHERE TillNo = ?").arg(QLatin1String(column)),
                     {Glob().SessionTillNo})
            .value(0)
            .toDouble();
    }
    // Rows of the table for that transaction type.
    int rows(const char* table, const char* txTp)
    {
        return this
            ->column(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE TxTp = ?").arg(QLatin1String(table)),
                     {QLatin1String(txTp)})
            .value(0)
            .toInt();
    }
    // Whether a dialog shown says this.
    static bool shownText(const QString& text)
    {
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.message.contains(text))
                return true;
        return false;
    }
    // The last dialog shown with that code.
    const ShownDialog* shown(const QString& code)
    {
        const ShownDialog* found = nullptr;
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.code == code)
                found = &d;
        return found;
    }

    FakeWalletService service;
    RecordingPrinter printer;
    std::unique_ptr<TfrmWQM000> form;
};

} // namespace till::test
