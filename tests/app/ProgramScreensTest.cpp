// What the program installs at start-up: every seam a lower library leaves for a screen, a
// printer, a look-up or the device is empty before the program's installer and filled after it,
// so a dropped installer shows here and not as "is not available in this build" at the till.
#include "app/ProgramScreens.h"
#include "support/TillTestEnv.h"

#include "core/CashOfficeMenuScreens.h"
#include "core/InFlight.h"
#include "core/LogIn.h"
#include "core/MainMenu.h"
#include "core/RawPrinter.h"
#include "core/SalesScreenRunner.h"
#include "core/SupervisorAuth.h"
#include "core/TillSessionScreens.h"
#include "core/UnsettledCommit.h"
#include "core/WaitNotice.h"
#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "print/SysRawPrint.h"
#include "recycler/CashRecycler.h"
#include "recycler/operations/GloryRecycler.h"
#include "sales/ValueAddedServices.h"
#include "stock/FindItem.h"
#include "tender/TenderDispatch.h"
#include "tender/card/CashWithdrawal.h"
#include "tender/card/S2SCardPayment.h"
#include "vas/bills/screens/WQM080T.h"
#include "vas/prepaid/screens/BillPaymentScreens.h"
#include "vas/prepaid/screens/VasMenus.h"
#include "wallets/screens/WQM150T.h"
#include "wallets/screens/WalletTenderScreens.h"

#include <QDialog>

#include <functional>
#include <typeinfo>
#include <vector>

using namespace till;
using namespace till::test;

namespace {

// Drives the seams that open a screen without ever showing one: the modal handler notes the class
// name of the dialog it is given and answers for it. The test below runs the same list of checks
// before and after the installer, so a check has to leave nothing behind that would make the next
// run of it pass by itself.
class ProgramScreens : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it is asked for
        // here before anything is built on a broken environment.
        if (HasFatalFailure())
            return;
        Glob().LayoutMode = QStringLiteral("T");
        // Each screen an installed seam opens is noted and closed at once.
        ui::setModalHandler([this](QDialog& d) {
            // The class name comes with its namespace: in "till::TfrmWQM999T" the last colon is at
            // 5, so the name is taken from 6 on. Without a colon the search gives -1 and the whole
            // name is kept.
            const QString name = QString::fromLatin1(d.metaObject()->className());
            shown << name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
            // The dialog is answered as cancelled without being shown, so no event loop starts and
            // the seam's call comes back to the test.
            return int(QDialog::Rejected);
        });
    }
    void TearDown() override
    {
        // The handler holds this fixture's address, so it is taken off before the fixture goes.
        ui::setModalHandler(nullptr);
        TillDbTest::TearDown();
    }
    bool opens(const std::function<void()>& run, const char* form)
    {
        // A form noted by an earlier seam must not count for this one. Other forms may open along
        // with the one looked for; it only has to be among them.
        shown.clear();
        run();
        return shown.contains(QString::fromLatin1(form));
    }
    // A kept unit of work of `kind` is answered by the database once its look-up is installed.
    static bool lookedUp(const QString& kind)
    {
        TUnsettledCommit commit;
        commit.Kind = kind;
        commit.CO = QStringLiteral("01");
        commit.Branch = QStringLiteral("001");
        commit.TillNo = QStringLiteral("07");
        commit.TxTp = QStringLiteral("POS");
        commit.DocNo = QStringLiteral("999001");
        commit.WorkingDocNo = QStringLiteral("-1");
        if (!sfg_RecordUnsettledCommit(commit))
            return false;
        // Only the answer NotStored counts as filled: document 999001 is looked for and not found.
        // Whatever settling answers without a look-up must differ from that, or the check before
        // the installer fails.
        const CommitSettlement answer = sfg_SettleUnsettledCommit();
        // Forgotten whatever the answer was, so the next kind's check starts with no unit of work
        // kept.
        sfg_ForgetUnsettledCommit();
        return answer == CommitSettlement::NotStored;
    }
    QStringList shown;
};

// The order is what makes this work: the defaults are noted first, the checks run and must fail,
// the installer runs, and the same checks must then pass. A check that cannot fail is caught by
// the first run, a seam left out of the installer by the second.
TEST_F(ProgramScreens, EverySeamIsEmptyBeforeTheProgramInstallsAndFilledAfter)
{
    // The test programs install the supervisor recorder for every test; here it starts empty.
    ssv_SetSupervisorRecorder({});
    // The defaults the lower libraries answer with until something is installed.
    TTenderCardScreens* defaultCardScreens = &tender_CardScreens();
    // These getters hand out a reference to whatever is in force, so the address is enough to tell
    // later that the default was replaced.
    TS2SCardPayments* defaultS2S = &tender_S2SCardPayments();
    CashRecycler* defaultRecycler = &gci_Recycler();
    // This one makes an object at each call, so addresses would differ even with nothing
    // installed. The dynamic type of the object is kept for comparison instead, and the null check
    // comes before the dereference.
    const auto defaultVas = svas_CreateValueAddedServices();
    ASSERT_NE(defaultVas, nullptr);
    const TValueAddedServicesScreen& defaultVasScreen = *defaultVas;
    const std::type_info& defaultVasType = typeid(defaultVasScreen);

    // `filled` reads the state at the moment it is called, as it is called once on each side of
    // the installer; `what` names the seam in the failure message.
    struct Seam {
        const char* what;
        std::function<bool()> filled;
    };
    const std::vector<Seam> seams = {
        // core screens
        {"log-in screen", [&] { return opens([] { sli_ShowPasswordForm(); }, "TfrmWQM999T"); }},
        {"supervisor check screen",
         [&] {
             return opens(
                 [] {
                     // The answer of the check is not looked at, only whether its form came up.
                     QString result;
                     ssv_ShowPasswordCheck(QStringLiteral("TIL"), 501, QStringLiteral("N"), result, QString());
                 },
                 "TfrmWQM810T");
         }},
        {"wait notice of outside calls", [] { return sfg_HasWaitNoticeShow(); }},
        // document store
        {"supervisor recorder",
         [] {
             // Cleared first, so the name can only have come from the recorder called on the next
             // line.
             CurrentDocument().Header.Supervisor.clear();
             ssv_RecordSupervisor(QStringLiteral("SUPER1"));
             return CurrentDocument().Header.Supervisor == QLatin1String("SUPER1");
         }},
        // printing
        {"slip printer", [] { return dynamic_cast<TRawPrint*>(sfg_CreateRawPrinter().get()) != nullptr; }},
        {"re-print of a copy", [] { return sst_RunReprint(QStringLiteral("ZZZ"), QStringLiteral("0")); }},
        {"document re-print", [] { return sst_RunAdminScreen(TAdminScreen::DocumentReprint); }},
        {"price labels", [] { return sst_RunAdminScreen(TAdminScreen::PriceLabels); }},
        {"scale price download", [] { return sst_RunAdminScreen(TAdminScreen::ScalePriceDownload); }},
        {"report designer", [] { return sst_RunAdminScreen(TAdminScreen::ReportDesigner); }},
        // stock
        {"child item picker",
         [&] {
             return opens([] { sfi_BrowseChildItems(QStringLiteral("KIT"), QStringLiteral("A kit")); }, "TfrmWQM814T");
         }},
        // sales
        {"sales screen", [] { return sst_SalesScreenRunner(TSaleStart::CashSale) != nullptr; }},
        {"parked sales viewer", [] { return sst_RunAdminScreen(TAdminScreen::ParkedSales); }},
        // cash office
        {"unlock-key re-print", [] { return sst_HasUnlockKeyReprint(); }},
        {"till pickups", [&] { return opens([] { sst_RunTillPickups(); }, "TfrmWQM101T"); }},
        // tender
        {"card screens", [&] { return &tender_CardScreens() != defaultCardScreens; }},
        {"card cash withdrawal", [] { return sst_RunAdminScreen(TAdminScreen::CardCashWithdrawal); }},
        // wallets
        {"the tender's loyalty and wallet screens", [] { return &tender_LoyaltyScreens() == &swl_TenderScreens(); }},
        {"returns vouchers", [] { return sst_RunAdminScreen(TAdminScreen::ReturnsVouchers); }},
        {"wallet deposits and withdrawals", [] { return sst_RunAdminScreen(TAdminScreen::WalletMoves); }},
        {"Shop2Shop card payments", [&] { return &tender_S2SCardPayments() != defaultS2S; }},
        {"settling of unstored card, wallet, loyalty and Shop2Shop payments",
         [] {
             // One missing kind is enough to fail, and the message then names the group and not
             // the kind.
             for (const char* kind : {"CARD", "WALLET", "LOYALTY", "SHOP2SHOP"})
                 if (!sfg_HasInFlightSettler(QLatin1String(kind)))
                     return false;
             return true;
         }},
        // recycler
        {"recycler screens",
         [] {
             const TRecyclerScreenRunners& r = gci_ScreenRunners();
             return r.cashout && r.inventory && r.safePickup && r.replenishment && r.collection;
         }},
        {"recycler device", [&] { return &gci_Recycler() != defaultRecycler; }},
        // value-added services
        {"value-added services menu", [] { return sst_RunAdminScreen(TAdminScreen::ValueAddedServices); }},
        {"web voucher sale", [] { return sst_RunAdminScreen(TAdminScreen::WebVoucherSale); }},
        {"web screens in the menus", [] { return svas_MenuScreens().WebSale && svas_MenuScreens().WebReprints; }},
        {"web voucher inside a sale",
         [&] {
             const auto made = svas_CreateValueAddedServices();
             if (!made)
                 return false;
             const TValueAddedServicesScreen& screen = *made;
             return typeid(screen) != defaultVasType;
         }},
        {"bill payment screens", [] { return svas_BillPaymentScreens() != nullptr; }},
        // unsettled units of work
        {"unsettled sale look-up", [] { return lookedUp(kUnsettledSale); }},
        {"unsettled cash-up close look-up", [] { return lookedUp(kUnsettledCashupClose); }},
    };

    // Expectations and not assertions, so one failing seam does not hide the state of those after
    // it.
    for (const Seam& s : seams)
        EXPECT_FALSE(s.filled()) << s.what << " is filled before the program installs anything";

    // The device belongs to the test and has to outlive its use by the installed seams.
    TGloryRecycler recycler;
    app_InstallProgramScreens(recycler);
    // Stricter than the seam in the list, which only asks for something other than the default: it
    // must be this very object.
    EXPECT_EQ(&gci_Recycler(), &recycler);
    for (const Seam& s : seams)
        EXPECT_TRUE(s.filled()) << s.what << " is not installed by the program";

    // The recycler is a local about to be destroyed, so the global pointer to it is dropped here,
    // while it is still alive.
    gci_SetRecycler(nullptr);
    sfg_SetWaitNoticeShow({});
}

} // namespace
