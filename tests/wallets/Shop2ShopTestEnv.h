/*
 * Gives tests of Shop2Shop payments one fixture, from the replies the service sends to the checks
 * made afterwards. SetUp fills the shared globals, parameters and currency rows on top of the base
 * fixture, then installs a modal handler that drives each screen. A test normally queues replies
 * built by the static helpers, puts callbacks in onScreen and then starts a payment. Afterwards it
 * reads the database, the dialog log and the opened and stayedOpen lists. TearDown waits for
 * running workers before it takes the hooks away.
 */
#pragma once
#include "core/Connectivity.h"
#include "core/InFlight.h"
#include "core/SysDialogs.h"
#include "platform/ui/ModalHost.h"
#include "print/SysRawPrint.h"
#include "support/CapturePrinter.h"
#include "support/EventWait.h"
#include "support/FakeSuiteApi.h"
#include "tender/TenderTestEnv.h"
#include "wallets/suiteapi/Shop2ShopPayment.h"

#include <QCoreApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include "support/QStringPrint.h"

namespace till::test {

// The tender's open cash sale T0001 (96.37) with Shop2Shop pointed at a fake suite web API
// over HTTPS, the machine reported offline (so no reachability check is made), a capture
// printer as the slip printer, and the screens run by a handler that hands each screen, by
// its object name, to the test.
class Shop2ShopDbTest : public TenderDbTest {
protected:
    void SetUp() override
    {
        TenderDbTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the set-up would carry on with a half-built base.
        if (HasFatalFailure())
            return;
        const TestAuthority& authority = TestAuthority::get();
        ASSERT_TRUE(authority.error.isEmpty()) << authority.error.toStdString();
        ASSERT_TRUE(api.listen());
        ASSERT_TRUE(printer.isListening());
        SysGlobals& g = Glob();
        g.CardAuthorityFile = authority.caFile;
        g.SuiteApiAddress = api.baseUrl();
        g.MachineName = QStringLiteral("TILL-PC-01");
        g.SessionPrinter = printer.destination();
        g.PrtBoldOn = QByteArray("\x1b\x45\x01", 3);
        // The explicit length matters because the sequence holds zero bytes. Read as a plain C
        // string it would end after the first two of its six bytes.
        g.PrtReverseBoldOff = QByteArray("\x1d\x42\x00\x1b\x45\x00", 6);
        RawPrintTimeouts t;
        t.connectMs = 5000;
        t.sendMs = 5000;
        t.closeWaitMs = 2000;
        // These timeouts are process-wide defaults, so TearDown puts back a default-constructed
        // set for the tests that follow.
        sp_SetDefaultPrintTimeouts(t);
        sfg_SetLinkStateSource([] { return NetLinkState::Offline; });

        // The child till in Shop2ShopConfirmChild.cpp loads the same four values, so a change here
        // has to be made there too.
        setParam("SYS", 203, "Y");
        setParam("SYS", 206, "SHOP-77");
        setParam("BRANCH", 124, "45");
        setParam("CO", 32, "ZAR");
        SqlBatch batch;
        batch.add(SqlInsert(QStringLiteral("SysCurrencyMst"))
                      .set(QStringLiteral("CCYCode"), QStringLiteral("ZAR"))
                      .set(QStringLiteral("CCYName"), QStringLiteral("Rand"))
                      .set(QStringLiteral("CCYSymbol"), QStringLiteral("R"))
                      .set(QStringLiteral("CCYNumCode"), 710));
        batch.add(SqlInsert(QStringLiteral("SysCurrencyRates"))
                      .set(QStringLiteral("CCYCode"), QStringLiteral("ZAR"))
                      .set(QStringLiteral("CCYRateDate"), QStringLiteral("2026/03/01"))
                      .set(QStringLiteral("CCYRate"), 0));
        batch.add(SqlInsert(QStringLiteral("SysCurrencyMst"))
                      .set(QStringLiteral("CCYCode"), QStringLiteral("USD"))
                      .set(QStringLiteral("CCYName"), QStringLiteral("US Dollar"))
                      .set(QStringLiteral("CCYNumCode"), 840));
        batch.add(SqlInsert(QStringLiteral("SysCurrencyRates"))
                      .set(QStringLiteral("CCYCode"), QStringLiteral("USD"))
                      .set(QStringLiteral("CCYRateDate"), QStringLiteral("2026/03/01"))
                      .set(QStringLiteral("CCYRate"), 18.5));
        ASSERT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();

        // The handler captures this fixture, so it must be removed before the fixture is
        // destroyed.
        ui::setModalHandler([this](QDialog& d) {
            const QString name = d.objectName();
            opened << name;
            d.show();
            QCoreApplication::processEvents();
            // A screen without a callback is still recorded in opened and then rejected below, so
            // an unexpected screen cannot block the test.
            const auto it = onScreen.constFind(name);
            if (it != onScreen.constEnd())
                it.value()(d);
            if (d.isVisible())
                d.reject();
            // A dialog can refuse reject(), for example while it is busy. One that is still
            // visible here is noted, so a test can check that the screen would not close.
            if (d.isVisible())
                stayedOpen << name;
            return d.result();
        });
    }
    void TearDown() override
    {
        // A worker still waiting on the fake is let go and seen to its end.
        api.peer.releaseHeld();
        // EXPECT rather than ASSERT lets the remaining clean-up run even when a worker does not
        // end in time.
        EXPECT_TRUE(sfgt_WaitUntil([] { return TS2SWorker::runningCount() == 0; }));
        ui::setModalHandler(nullptr);
        sfg_SetLinkStateSource(nullptr);
        sp_SetDefaultPrintTimeouts(RawPrintTimeouts{});
        TenderDbTest::TearDown();
    }

    static QByteArray linkReply(const QString& reference = QStringLiteral("REF-1"),
                                const QString& url = QStringLiteral("https://pay.shop2shop.invalid/p/REF-1"))
    {
        // CODE is the string "0" here but the number 0 in paymentsReply, so the two replies cover
        // both JSON types.
        return QJsonDocument(QJsonObject{{QStringLiteral("CODE"), QStringLiteral("0")},
                                         {QStringLiteral("MESSAGE"), QStringLiteral("OK")},
                                         {QStringLiteral("REFERENCE"), reference},
                                         {QStringLiteral("URL"), url},
                                         {QStringLiteral("URLCODE"), QStringLiteral("UC1")},
                                         {QStringLiteral("HUBURL"), QStringLiteral("https://hub.invalid/")}})
            .toJson(QJsonDocument::Compact);
    }
    static QJsonObject payment(const QString& status, const QString& txanid, double amount,
                               const QString& reference = QStringLiteral("REF-1"), const QString& baseDocNo = QString())
    {
        // With the default argument BASE_DOCNO is still present, as an empty string. SHOPCODE
        // differs from the SHOP-77 set in the parameters.
        return QJsonObject{{QStringLiteral("STATUS"), status},
                           {QStringLiteral("TXANID"), txanid},
                           {QStringLiteral("AMOUNT"), amount},
                           {QStringLiteral("CREATEDBY"), QStringLiteral("Thandi M")},
                           {QStringLiteral("SHOPCODE"), QStringLiteral("SHOP-77B")},
                           {QStringLiteral("REFERENCE"), reference},
                           {QStringLiteral("BASE_DOCNO"), baseDocNo}};
    }
    static QByteArray paymentsReply(const QJsonArray& result)
    {
        // An empty array gives a successful reply that lists no payments.
        return QJsonDocument(QJsonObject{{QStringLiteral("CODE"), 0},
                                         {QStringLiteral("MESSAGE"), QStringLiteral("OK")},
                                         {QStringLiteral("RESULT"), result}})
            .toJson(QJsonDocument::Compact);
    }
    // The defaults fit the open sale of 96.37 and the REF-1 of linkReply; pass another amount or
    // reference to get a payment that does not match.
    static QByteArray paidReply(double amount = 96.37, const QString& txanid = QStringLiteral("4711"),
                                const QString& reference = QStringLiteral("REF-1"))
    {
        return paymentsReply(QJsonArray{payment(QStringLiteral("Succeeded"), txanid, amount, reference)});
    }

    int inFlight() { return count(QStringLiteral("SysInFlightRequests")); }
    // A recorded payment keeps one record, approved with its row, until its sale is stored.
    QStringList approvedInFlight()
    {
        return column(
            QStringLiteral("SELECT TransactionID FROM SysInFlightRequests WHERE Status = 'A' ORDER BY RecID"));
    }
    int notApprovedInFlight()
    {
        // SQL comparison leaves out rows whose Status is NULL; inFlight() does count them.
        return column(QStringLiteral("SELECT COUNT(*) FROM SysInFlightRequests WHERE Status <> 'A'")).value(0).toInt();
    }
    QStringList walletRows(const QString& columns, const QString& table = QStringLiteral("TempPayments"))
    {
        // The columns and table become part of the SQL text, so an expression works as a column,
        // while the pay code is bound to the placeholder.
        return column(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + table +
                          QStringLiteral(" WHERE PayCode = ? ORDER BY RecID"),
                      {QStringLiteral("WL")});
    }
    static bool shown(const QString& text)
    {
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.message.contains(text))
                return true;
        return false;
    }
    // The last dialog's text, without the line the error box starts with.
    static QString lastMessage()
    {
        if (sfg_DialogLog().isEmpty())
            return QStringLiteral("(no dialog)");
        const QString m = sfg_DialogLog().last().message;
        // Only one leading newline is dropped: "\nDeclined" becomes "Declined", and later line
        // breaks stay.
        return m.startsWith(QLatin1Char('\n')) ? m.mid(1) : m;
    }
    // The pointer leads into the log itself, so use it before another dialog is logged or the log
    // is cleared.
    static const ShownDialog* lastShown() { return sfg_DialogLog().isEmpty() ? nullptr : &sfg_DialogLog().last(); }

    FakeSuiteApi api;
    CapturePrinter printer;
    // Keyed by the dialog's object name. The callback runs once the screen is shown and pending
    // events are processed, and runs again each time that screen opens.
    QMap<QString, std::function<void(QDialog&)>> onScreen;
    // Names are kept in opening order with repeats, so a screen shown twice appears twice in
    // opened.
    QStringList opened, stayedOpen;
};

} // namespace till::test
