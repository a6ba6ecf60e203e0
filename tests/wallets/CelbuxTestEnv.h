/*
 * Runs wallet code against a fake service and a captured slip printer, with modal dialogs handled
 * by callbacks instead of a person. SetUp fills the shared session globals, the till's parameter
 * list and the current document, then installs a modal handler that tells an outer screen from a
 * dialog nested in it by a depth counter. A test assigns onScreen, and onNested where a nested
 * dialog matters, before it opens a screen. Afterwards it reads stayedOpen, the dialog log, the
 * payment rows, the in-flight count or the log files to see what the screen left behind.
 */
#pragma once
#include "core/InFlight.h"
#include "core/SysDebugLogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "print/SysRawPrint.h"
#include "support/CapturePrinter.h"
#include "support/FakeWalletService.h"
#include "support/TillTestEnv.h"
#include "wallets/wallet/CelbuxCycle.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <ostream>

#include "support/QStringPrint.h"

namespace till::test {

inline const QString kWalletToken = QStringLiteral("tok-7Hq2-SECRET");

// Sets a parameter of the session's till list, adding it when missing.
inline void setTillParam(const char* code, int no, const QString& value)
{
    TParameterList& list = Glob().TillParamList;
    for (TParameter& p : list)
        if (p.ParamCode == QLatin1String(code) && p.ParamNo == no) {
            p.ParamValue = value;
            return;
        }
    // Reached only when no entry has this code and number, so a second call for the same pair,
    // such as SYS 170, overwrites the value instead of adding a duplicate.
    list.push_back({QString::fromLatin1(code), no, QString(), value});
}

// Till 01 of branch 001 with the Celbux parameters pointing at a fake service over HTTPS, a
// capture printer as the slip printer, and an open cash sale T0001.
class CelbuxDbTest : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the setup would carry on over a half-built environment.
        if (HasFatalFailure())
            return;
        const TestAuthority& authority = TestAuthority::get();
        ASSERT_TRUE(authority.error.isEmpty()) << authority.error.toStdString();
        ASSERT_TRUE(service.listen());
        ASSERT_TRUE(printer.isListening());
        SysGlobals& g = Glob();
        g.CardAuthorityFile = authority.caFile;
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.DebtorBranch = QStringLiteral("001");
        g.SessionTillNo = QStringLiteral("01");
        g.SessionCashupNo = 7;
        g.SessionUserCode = QStringLiteral("CASH1");
        g.SessionCashierName = QStringLiteral("Jane Cashier");
        g.LayoutMode = QStringLiteral("T");
        g.SessionPrinter = printer.destination();
        // The session's bold pair, as the start-up sets it.
        g.PrtBoldOn = QByteArray("\x1b\x45\x01", 3);
        // The explicit length is needed because the third byte is zero: built from the bare
        // literal, the array would stop there and hold 2 bytes instead of 6.
        g.PrtReverseBoldOff = QByteArray("\x1d\x42\x00\x1b\x45\x00", 6);
        g.CompanyDetails.COName = QStringLiteral("BREVANT HARDWARE (PTY) LTD");
        g.CompanyDetails.CORegNo = QStringLiteral("2001/123456/07");
        g.CompanyDetails.COVATNo = QStringLiteral("4123456789");
        g.BranchDetails.BRBusAddress1 = QStringLiteral("12 Main Road");
        g.BranchDetails.BRBusAddress2 = QStringLiteral("Rondebosch");
        g.BranchDetails.BRBusAddress3 = QStringLiteral(" ");
        g.BranchDetails.BRBusAddress4 = QStringLiteral("7700");
        g.BranchDetails.BRTel = QStringLiteral("021 555 0100");
        RawPrintTimeouts t;
        t.connectMs = 5000;
        t.sendMs = 5000;
        t.closeWaitMs = 2000;
        // These are defaults shared beyond this fixture, so TearDown puts the default-constructed
        // timeouts back.
        sp_SetDefaultPrintTimeouts(t);

        setParam("SYS", 169, "Y");
        setParam("SYS", 170, service.endpoint());
        setParam("SYS", 171, kWalletToken);
        setParam("SYS", 172, "20");
        setParam("SYS", 173, "ST-9");
        setParam("SYS", 174, "MEID-4");
        setParam("SYS", 176, "CBX");
        setParam("SYS", 218, "brevant");
        setParam("SYS", 219, "VT1");
        setParam("CO", 32, "ZAR");

        TDocHeaderGroup& h = CurrentDocument().Header;
        h.TxTp = QStringLiteral("POSCSH");
        h.TxTpDesc = QStringLiteral("CASH SALE");
        h.TempDocNo = QStringLiteral("T0001");
        h.DocNo = QStringLiteral("T0001");
        h.TillNo = g.SessionTillNo;
        h.Account = QStringLiteral("CASH");
        h.Name = QStringLiteral("CASH CUSTOMER");
        h.TranDate = QStringLiteral("2026/03/02");
        // The handler captures this fixture, so it must be removed before the fixture goes away;
        // TearDown does that first.
        ui::setModalHandler([this](QDialog& d) {
            // A dialog the screen opens (the number pad).
            if (m_depth > 0) {
                d.show();
                if (onNested)
                    onNested(d);
                // A nested dialog that the callback left open is rejected, so the screen waiting
                // on it gets a result and the test cannot hang.
                if (d.isVisible())
                    d.reject();
                return d.result();
            }
            // Raised before the callback runs, so a dialog opened from inside onScreen finds a
            // depth of 1 and takes the nested branch above.
            ++m_depth;
            d.show();
            QCoreApplication::processEvents();
            if (onScreen)
                onScreen(d);
            // Read before the forced reject below, so it tells whether the screen closed by itself
            // or was still open when the callback ended.
            stayedOpen = d.isVisible();
            if (d.isVisible())
                d.reject();
            --m_depth;
            return d.result();
        });
    }
    void TearDown() override
    {
        ui::setModalHandler(nullptr);
        sp_SetDefaultPrintTimeouts(RawPrintTimeouts{});
        TillDbTest::TearDown();
    }

    static void setParam(const char* code, int no, const QString& value) { setTillParam(code, no, value); }
    // Lets tests pass plain literals. The converted QString selects the other overload, so this
    // does not call itself.
    static void setParam(const char* code, int no, const char* value) { setParam(code, no, QString::fromUtf8(value)); }

    int inFlight() { return count(QStringLiteral("SysInFlightRequests")); }
    QStringList walletRows(const QString& columns)
    {
        // The columns are spliced in as SQL text while the pay code is bound, so pass a column
        // list or expression, not a value.
        return column(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM TempPayments WHERE PayCode = ?"),
                      {QStringLiteral("WL")});
    }
    static const ShownDialog* shownCode(const QString& code)
    {
        const ShownDialog* found = nullptr;
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.code == code)
                found = &d;
        // The loop runs to the end, so the last matching entry wins; the result is null when no
        // dialog had this code.
        return found;
    }
    static bool shownText(const QString& text)
    {
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.message.contains(text))
                return true;
        return false;
    }
    static QStringList logFiles()
    {
        return QDir(Glob().LogsPath).entryList({QStringLiteral("cb*.log")}, QDir::Files, QDir::Name);
    }
    static QByteArray readLog(const QString& name)
    {
        // The name is appended directly, so LogsPath has to end in a separator. A file that cannot
        // be opened reads as empty, just like an empty one.
        QFile f(Glob().LogsPath + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // An in-flight row of an earlier screen.
    void leaveBehind(const QString& reference, const QString& status, const QString& tid, double amount)
    {
        TInFlightRequest r;
        r.Kind = kWalletInFlightKind;
        r.Issuer = kCelbuxIssuer;
        r.Reference = reference;
        r.TxTp = QStringLiteral("POSCSH");
        r.TempDocNo = QStringLiteral("T0001");
        r.TranType = QStringLiteral("PAY");
        r.Amount = amount;
        ASSERT_TRUE(sfg_RecordInFlight(r)) << Glob().LastErrorText.toStdString();
        // Recording and marking are two steps, since the status and transaction id are set on a
        // row that already exists. A failed assertion returns from this helper only, not from the
        // calling test.
        ASSERT_TRUE(sfg_MarkInFlightTransaction(kWalletInFlightKind, reference, status, tid));
    }

    FakeWalletService service;
    CapturePrinter printer;
    std::function<void(QDialog&)> onScreen;
    std::function<void(QDialog&)> onNested;
    bool stayedOpen = false;
    int m_depth = 0;
};

} // namespace till::test
