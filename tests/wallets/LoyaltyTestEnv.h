#pragma once
#include "core/Connectivity.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "support/FakeLoyaltyPlatform.h"
#include "support/TillTestEnv.h"
#include "wallets/loyalty/SysInfinity.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>

#include "support/QStringPrint.h"

namespace till::test {

inline const QString kLoyaltyPassword = QStringLiteral("pw-Zr-SECRET-41");
inline const QString kCard = QStringLiteral("7601234567");

// Till 01 of branch 001 on a loyalty till (CO 93 "Y", the user's group on), the platform
// settings (SYS 211 to 215) pointing at a fake platform over HTTPS, a known cardholder, an
// open cash sale T0001 whose loyalty group holds the settings, and the network up.
class LoyaltyDbTest : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        if (HasFatalFailure())
            return;
        const TestAuthority& authority = TestAuthority::get();
        ASSERT_TRUE(authority.error.isEmpty()) << authority.error.toStdString();
        ASSERT_TRUE(platform.listen());
        SysGlobals& g = Glob();
        g.CardAuthorityFile = authority.caFile;
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.DebtorBranch = QStringLiteral("001");
        g.SessionTillNo = QStringLiteral("01");
        g.SessionUserCode = QStringLiteral("CASH1");
        g.SessionCashierName = QStringLiteral("Jane Cashier");
        g.LayoutMode = QStringLiteral("T");
        g.LoyaltyUse = QStringLiteral("Y");
        setParam("CO", 93, "Y");
        setParam("SYS", 211, platform.baseUrl());
        setParam("SYS", 212, "till-user");
        setParam("SYS", 213, kLoyaltyPassword);
        setParam("SYS", 214, "POS");
        setParam("SYS", 215, "P-DEFAULT");
        sfg_SetLinkStateSource([this] { return online ? NetLinkState::Online : NetLinkState::Offline; });

        holder.name = QStringLiteral("Thandi Mokoena");
        holder.number = kCard;
        platform.addCardholder(holder);

        TDocHeaderGroup& h = CurrentDocument().Header;
        h.TxTp = QStringLiteral("POSCSH");
        h.TempDocNo = QStringLiteral("T0001");
        h.DocNo = QStringLiteral("T0001");
        h.TillNo = g.SessionTillNo;
        h.Account = QStringLiteral("CASH");
        h.Name = QStringLiteral("CASH CUSTOMER");
        st_Clear_Loyalty();
        si_ResetState();
        ui::setModalHandler([this](QDialog& d) {
            ++m_depth;
            d.show();
            QCoreApplication::processEvents();
            if (m_depth == 1 && onScreen)
                onScreen(d);
            else if (m_depth > 1 && onNested)
                onNested(d);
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
        sfg_SetLinkStateSource(nullptr);
        si_ResetState();
        TillDbTest::TearDown();
    }

    static void setParam(const char* code, int no, const QString& value)
    {
        TParameterList& list = Glob().TillParamList;
        for (TParameter& p : list)
            if (p.ParamCode == QLatin1String(code) && p.ParamNo == no) {
                p.ParamValue = value;
                return;
            }
        list.push_back({QString::fromLatin1(code), no, QString(), value});
    }
    static void setParam(const char* code, int no, const char* value) { setParam(code, no, QString::fromUtf8(value)); }

    // The state as a caller fills it for a transaction on the open sale.
    void fillState(double amount = 120, double redeem = 40)
    {
        si_ResetState();
        TInfinityState& s = InfinityState();
        s.BaseURL = platform.baseUrl();
        s.XUsername = QStringLiteral("till-user");
        s.XPassword = kLoyaltyPassword;
        s.XPlatformType = QStringLiteral("POS");
        s.CO = QStringLiteral("01");
        s.Branch = QStringLiteral("001");
        s.TxTp = QStringLiteral("POSCSH");
        s.DocNo = QStringLiteral("T0001");
        s.CardNo = kCard;
        s.DeviceId = QStringLiteral("01");
        s.OperatorName = QStringLiteral("Jane Cashier");
        s.Amount = amount;
        s.RedeemAmount = redeem;
    }

    static const ShownDialog* shownCode(const QString& code)
    {
        const ShownDialog* found = nullptr;
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.code == code)
                found = &d;
        return found;
    }
    static bool shownText(const QString& text)
    {
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.message.contains(text))
                return true;
        return false;
    }
    // Whether the text is anywhere the till writes down: the run log, the failed-batch file,
    // the LOGS folder and the loyalty log rows.
    bool writtenAnywhere(const QString& text)
    {
        const SysGlobals& g = Glob();
        for (const QString& line : g.AppLogLines)
            if (line.contains(text))
                return true;
        for (const QString& folder : {g.SqlPath, g.LogsPath}) {
            const QDir dir(folder);
            for (const QString& name : dir.entryList(QDir::Files)) {
                QFile f(dir.filePath(name));
                if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8()))
                    return true;
            }
        }
        for (const QString& column :
             {QStringLiteral("APIRequestbody"), QStringLiteral("APIResponse"), QStringLiteral("APIErrorMsg"),
              QStringLiteral("XPassword"), QStringLiteral("XUsername"), QStringLiteral("BaseURL")})
            for (const QString& value :
                 this->column(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM SysInfinityLogs")))
                if (value.contains(text))
                    return true;
        return false;
    }
    int inFlight() { return count(QStringLiteral("SysInFlightRequests")); }
    // A redeem the platform took keeps its record, approved with its row, until the sale is
    // stored; the rest are requests still open.
    int approvedRedeems()
    {
        return this
            ->column(QStringLiteral("SELECT COUNT(*) FROM SysInFlightRequests WHERE TranType = 'R' AND Status = 'A'"))
            .value(0)
            .toInt();
    }
    int openInFlight()
    {
        return this->column(QStringLiteral("SELECT COUNT(*) FROM SysInFlightRequests WHERE Status <> 'A'"))
            .value(0)
            .toInt();
    }

    FakeLoyaltyPlatform platform;
    FakeLoyaltyPlatform::Cardholder holder;
    bool online = true;
    std::function<void(QDialog&)> onScreen;
    std::function<void(QDialog&)> onNested;
    bool stayedOpen = false;
    int m_depth = 0;
};

} // namespace till::test
