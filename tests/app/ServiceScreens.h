// The wallets', loyalty's, vouchers', recycler's, card's, value-added services' and bill
// payments' screens, each opened as its caller opens it: the list the screen walks share.
#pragma once
#include "cashoffice/ScreensTestEnv.h"

#include "core/screens/CMN010.h"
#include "core/screens/CMN910.h"
#include "core/screens/WQM630T.h"
#include "core/screens/WQM640T.h"
#include "core/screens/WQM650T.h"
#include "core/screens/WQM682K.h"
#include "core/screens/WQM682T.h"
#include "core/screens/WQM800K.h"
#include "core/screens/WQM800T.h"
#include "core/screens/WQM810T.h"
#include "core/screens/WQM811T.h"
#include "core/screens/WQM990T.h"
#include "core/screens/WQM999.h"
#include "print/screens/WQM600T.h"
#include "print/screens/WQM660T.h"
#include "print/screens/WQM670T.h"
#include "print/screens/WQM680T.h"
#include "stock/screens/WQM008T.h"
#include "stock/screens/WQM009T.h"
#include "stock/screens/WQM813K.h"
#include "stock/screens/WQM813T.h"
#include "vas/prepaid/screens/WQM072T.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/ScreenFit.h"
#include "recycler/screens/WQM140T.h"
#include "recycler/screens/WQM141T.h"
#include "recycler/screens/WQM142T.h"
#include "recycler/screens/WQM143T.h"
#include "recycler/screens/WQM144T.h"
#include "recycler/screens/WQM145T.h"
#include "tender/card/screens/WQM004T.h"
#include "tender/card/screens/WQM004TA.h"
#include "tender/card/screens/WQM004TB.h"
#include "tender/screens/WQM061T.h"
#include "vas/bills/screens/WQM072T.h"
#include "vas/bills/screens/WQM082T.h"
#include "vas/prepaid/screens/UnsettledSales.h"
#include "vas/prepaid/screens/VasMenus.h"
#include "vas/prepaid/screens/WQM071T.h"
#include "vas/prepaid/screens/WQM072TI.h"
#include "vas/prepaid/screens/WQM073T.h"
#include "vas/prepaid/screens/WQM074T.h"
#include "vas/prepaid/screens/WQM075T.h"
#include "vas/prepaid/screens/WQM076T.h"
#include "wallets/loyalty/screens/LoyaltyKept.h"
#include "wallets/loyalty/screens/WQM003TC.h"
#include "wallets/loyalty/screens/WQM003TD.h"
#include "wallets/loyalty/screens/WQM003TE.h"
#include "wallets/loyalty/screens/WQM086T.h"
#include "wallets/loyalty/screens/WQM087T.h"
#include "wallets/loyalty/screens/WQM088T.h"
#include "wallets/loyalty/screens/WQM093T.h"
#include "wallets/screens/WQM150T.h"
#include "wallets/screens/WalletTenderScreens.h"
#include "wallets/suiteapi/screens/CMN900.h"
#include "wallets/suiteapi/screens/WQM005T.h"
#include "wallets/suiteapi/screens/WQM005TA.h"
#include "wallets/suiteapi/screens/WQM005TB.h"
#include "wallets/vouchers/screens/WQM003TB.h"
#include "wallets/vouchers/screens/WQM003TF.h"
#include "wallets/vouchers/screens/WQM050T.h"
#include "wallets/vouchers/screens/WQM051T.h"
#include "wallets/wallet/screens/WQM003TA.h"
#include "wallets/wallet/screens/WQM006T.h"
#include "wallets/wallet/screens/WQM006TA.h"
#include "wallets/wallet/screens/WQM151TA.h"
#include "wallets/wallet/screens/WQM151TB.h"
#include "wallets/wallet/screens/WQM151TC.h"
#include "wallets/wallet/screens/WQM151TD.h"

#include <QLineEdit>

#include <functional>
#include <ostream>
#include <tuple>
#include <vector>

namespace till::test {

// The wallets', loyalty's, vouchers', recycler's, card's and value-added services' screens, each
// opened as its caller opens it, with nothing entered yet.
struct ServiceScreen {
    const char* form = nullptr;
    std::function<void()> open;
    // A later state of the screen, checked after the first (empty: none).
    std::function<void(QDialog&)> then;
    const char* name = nullptr; // the test's name, when the form is checked twice
};

inline void PrintTo(const ServiceScreen& s, std::ostream* os) { *os << (s.name ? s.name : s.form); }

template <class Form>
ServiceScreen screen(const char* form)
{
    ServiceScreen s;
    s.form = form;
    s.open = [] {
        Form f;
        ui::execModal(f);
    };
    return s;
}

// The electricity screen after the switch confirmed the meter: the payment panel up.
inline ServiceScreen electricityConfirmed()
{
    ServiceScreen s = screen<TfrmWQM075T>("TfrmWQM075T");
    s.name = "TfrmWQM075T_AfterTheMeterConfirmation";
    s.then = [](QDialog& d) {
        auto& f = dynamic_cast<TfrmWQM075T&>(d);
        f.edMeterNo->setText(QStringLiteral("04040404040"));
        f.edAmount->setText(QStringLiteral("100.00"));
        f.edUtility->setText(QStringLiteral("City of Tshwane Metropolitan Municipality"));
        f.edCustomerName->setText(QStringLiteral("T Mokoena"));
        f.edCustomerAddress->setText(QStringLiteral("12 Church Street, Soshanguve"));
        f.pnlPayment->show();
        f.btnConfirm->show();
        f.btnConfirm->setEnabled(true);
        f.acConfirm->setEnabled(true);
        ui::fitOnScreen(f); // as the confirmation does
    };
    return s;
}

// A bill payment screen after its look-up: the confirmation panel up, the time left counting.
template <class Form>
ServiceScreen billLookedUp(const char* form, const char* name)
{
    ServiceScreen s = screen<Form>(form);
    s.name = name;
    s.then = [](QDialog& d) {
        auto& f = dynamic_cast<TfrmWQM072T&>(d);
        f.pgMain->setEnabled(false);
        // What a reply fills in: amounts, a time and names as long as a customer's or a
        // municipality's usually are.
        for (QLineEdit* e : f.pnlPayment->findChildren<QLineEdit*>())
            if (e->isReadOnly())
                e->setText(e->alignment() & Qt::AlignRight ? QStringLiteral("12345.67")
                           : e->objectName().contains(QLatin1String("DateTime"))
                               ? QStringLiteral("2026/12/18 10:43:38")
                               : QStringLiteral("Thandiwe Mokoena-Dlamini"));
        f.pnlPayment->show();
        f.btnProceed->show();
        f.btnProceed->setEnabled(true);
        f.acProcess->setEnabled(true);
        f.lblTimeOut->show();
        ui::fitOnScreen(f); // as the look-up does
    };
    return s;
}

inline const std::vector<ServiceScreen>& serviceScreens()
{
    static const std::vector<ServiceScreen> all = {
        // wallets
        screen<TfrmWQM003TA>("TfrmWQM003TA"),
        screen<TfrmWQM006T>("TfrmWQM006T"),
        screen<TfrmWQM006TA>("TfrmWQM006TA"),
        screen<TfrmWQM150T>("TfrmWQM150T"),
        screen<TfrmWQM151T>("TfrmWQM151T"),
        screen<TfrmWQM151TA>("TfrmWQM151TA"),
        screen<TfrmWQM151TB>("TfrmWQM151TB"),
        screen<TfrmWQM151TC>("TfrmWQM151TC"),
        screen<TfrmWQM151TD>("TfrmWQM151TD"),
        screen<TfrmWQM005T>("TfrmWQM005T"),
        screen<TfrmWQM005TA>("TfrmWQM005TA"),
        screen<TfrmWQM005TB>("TfrmWQM005TB"),
        screen<TfrmCMN900>("TfrmCMN900"),
        // loyalty
        screen<TfrmWQM086T>("TfrmWQM086T"),
        screen<TfrmWQM093T>("TfrmWQM093T"),
        screen<TfrmWQM003TC>("TfrmWQM003TC"),
        screen<TfrmLoyaltyKept>("TfrmLoyaltyKept"),
        screen<TfrmWQM003TD>("TfrmWQM003TD"),
        screen<TfrmWQM003TE>("TfrmWQM003TE"),
        screen<TfrmWQM087T>("TfrmWQM087T"),
        screen<TfrmWQM088T>("TfrmWQM088T"),
        // vouchers
        screen<TfrmWQM003TB>("TfrmWQM003TB"),
        screen<TfrmWQM003TF>("TfrmWQM003TF"),
        screen<TfrmWQM050T>("TfrmWQM050T"),
        screen<TfrmWQM051T>("TfrmWQM051T"),
        // recycler
        screen<TfrmWQM140T>("TfrmWQM140T"),
        screen<TfrmWQM141T>("TfrmWQM141T"),
        screen<TfrmWQM142T>("TfrmWQM142T"),
        screen<TfrmWQM143T>("TfrmWQM143T"),
        screen<TfrmWQM144T>("TfrmWQM144T"),
        screen<TfrmWQM145T>("TfrmWQM145T"),
        // card payments and the card cash withdrawal
        screen<TfrmWQM004T>("TfrmWQM004T"),
        screen<TfrmWQM004TA>("TfrmWQM004TA"),
        screen<TfrmWQM004TB>("TfrmWQM004TB"),
        screen<TfrmWQM061T>("TfrmWQM061T"),
        // value-added services
        screen<TfrmWQM200T>("TfrmWQM200T"),
        screen<TfrmWQM070T>("TfrmWQM070T"),
        screen<TfrmWQM210T>("TfrmWQM210T"),
        screen<TfrmVASUnsettled>("TfrmVASUnsettled"),
        screen<TfrmWQM071T>("TfrmWQM071T"),
        screen<TfrmWQM073T>("TfrmWQM073T"),
        screen<TfrmWQM074T>("TfrmWQM074T"),
        screen<TfrmWQM075T>("TfrmWQM075T"),
        screen<TfrmWQM076T>("TfrmWQM076T"),
        screen<TfrmWQM072TI>("TfrmWQM072TI"),
        screen<TfrmWQM082T>("TfrmWQM082T"),
        // bill payments
        screen<TfrmWQM072TA>("TfrmWQM072TA"),
        screen<TfrmWQM072TB>("TfrmWQM072TB"),
        screen<TfrmWQM072TC>("TfrmWQM072TC"),
        screen<TfrmWQM072TD>("TfrmWQM072TD"),
        screen<TfrmWQM072TE>("TfrmWQM072TE"),
        screen<TfrmWQM072TG>("TfrmWQM072TG"),
        // after the meter confirmation and the bill look-ups
        electricityConfirmed(),
        billLookedUp<TfrmWQM072TA>("TfrmWQM072TA", "TfrmWQM072TA_AfterTheLookUp"),
        billLookedUp<TfrmWQM072TB>("TfrmWQM072TB", "TfrmWQM072TB_AfterTheLookUp"),
        billLookedUp<TfrmWQM072TC>("TfrmWQM072TC", "TfrmWQM072TC_AfterTheLookUp"),
        billLookedUp<TfrmWQM072TD>("TfrmWQM072TD", "TfrmWQM072TD_AfterTheLookUp"),
        billLookedUp<TfrmWQM072TE>("TfrmWQM072TE", "TfrmWQM072TE_AfterTheLookUp"),
        billLookedUp<TfrmWQM072TG>("TfrmWQM072TG", "TfrmWQM072TG_AfterTheLookUp"),
    };
    return all;
}

// The till's other screens outside the cash office, the sales screen and the tender: log-in
// and supervisor checks, pickers, the administrator's and the print and stock screens, each
// opened with nothing chosen yet. (A report's definition and viewer, the selling price grid,
// the child item picker and the scale's screens open only on what their caller gives them.)
inline const std::vector<ServiceScreen>& otherScreens()
{
    static const std::vector<ServiceScreen> all = {
        // log-in, supervisor checks, pickers and the administrator's screens
        screen<TfrmWQM999K>("TfrmWQM999K"),
        screen<TfrmWQM999T>("TfrmWQM999T"),
        screen<TfrmWQM999KA>("TfrmWQM999KA"),
        screen<TfrmWQM999TA>("TfrmWQM999TA"),
        screen<TfrmWQM810T>("TfrmWQM810T"),
        screen<TfrmWQM811T>("TfrmWQM811T"),
        screen<TfrmWQM800K>("TfrmWQM800K"),
        screen<TfrmWQM800T>("TfrmWQM800T"),
        screen<TfrmWQM630T>("TfrmWQM630T"),
        screen<TfrmWQM640T>("TfrmWQM640T"),
        screen<TfrmWQM650T>("TfrmWQM650T"),
        screen<TfrmWQM682K>("TfrmWQM682K"),
        screen<TfrmWQM682T>("TfrmWQM682T"),
        screen<TfrmWQM990T>("TfrmWQM990T"),
        screen<TfrmCMN010>("TfrmCMN010"),
        screen<TfrmCMN910>("TfrmCMN910"),
        // printing and reports
        screen<TfrmWQM600T>("TfrmWQM600T"),
        screen<TfrmWQM601T>("TfrmWQM601T"),
        screen<TfrmWQM660T>("TfrmWQM660T"),
        screen<TfrmWQM820T>("TfrmWQM820T"),
        screen<TfrmWQM670T>("TfrmWQM670T"),
        screen<TfrmWQM680T>("TfrmWQM680T"),
        // stock
        screen<TfrmWQM008T>("TfrmWQM008T"),
        screen<TfrmWQM009T>("TfrmWQM009T"),
        screen<TfrmWQM813K>("TfrmWQM813K"),
        screen<TfrmWQM813T>("TfrmWQM813T"),
        // the bill-payment provider picker
        screen<bluelabel::TfrmWQM072T>("TfrmWQM072T"),
    };
    return all;
}

// The screen session with what the service screens look for before they show.
class ServiceScreenTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        SysGlobals& g = Glob();
        // What the screens look for before they show: the cashier's cash account, the
        // branch's card withdrawals, the electricity item and the company's currency.
        g.DefaultCashAccount = QStringLiteral("CASH");
        for (const auto& [code, no, value] :
             {std::tuple{"BRANCH", 41, "Y"}, std::tuple{"BRANCH", 107, "ELEC"}, std::tuple{"CO", 32, "ZAR"}})
            g.TillParamList.push_back({QString::fromLatin1(code), no, QString(), QString::fromLatin1(value)});
        exec(QStringLiteral("INSERT INTO SysCurrencyMst (CCYCode, CCYName, CCYSymbol) VALUES ('ZAR', 'Rand', 'R')"));
        exec(QStringLiteral(
            "INSERT INTO SysCurrencyRates (CCYCode, CCYRateDate, CCYRate) VALUES ('ZAR', '2026/03/01', 0)"));
    }
};

} // namespace till::test
