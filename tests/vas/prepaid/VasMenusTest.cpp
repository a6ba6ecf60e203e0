// The value-added-service menus on the offscreen platform: which entries each parameter set
// enables, access 520 at opening, on F5 and on the re-print entries, and what each key opens.
#include "core/SessionRecords.h"
#include "core/SysParams.h"
#include "platform/ui/ModalHost.h"
#include "support/TillTestEnv.h"
#include "vas/prepaid/screens/VasMenus.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

class VasMenus : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        Glob().TillParamList.clear();
        Glob().UserAccessList.clear();
        setParam("BRANCH", 101, "Y");
        setParam("SYS", 153, "Y");
        setParam("SYS", 178, "Y");
        setAccess(520, "Y");
        // Every screen a menu opens is recorded instead of run.
        auto& s = svas_MenuScreens();
        s.WebSale = record("WebSale");
        s.Vouchers = record("Vouchers");
        s.Chat4Change = record("Chat4Change");
        s.DirectTopup = record("DirectTopup");
        s.Electricity = record("Electricity");
        s.BillPayments = record("BillPayments");
        s.BlueLabelReprints = record("BlueLabelReprints");
        s.WebReprints = record("WebReprints");
        ui::setModalHandler([this](QDialog& d) {
            shown << d.objectName();
            const auto it = onScreen.find(d.objectName());
            if (it != onScreen.end())
                it->second(d);
            return int(QDialog::Rejected);
        });
    }
    void TearDown() override
    {
        ui::setModalHandler(nullptr);
        svas_MenuScreens() = svas_DefaultMenuScreens();
        sfg_SetSupervisorAuthoriser(nullptr);
        Glob().LayoutMode.clear();
        TillTest::TearDown();
    }
    std::function<void()> record(const char* name)
    {
        return [this, name] { opened << QString::fromLatin1(name); };
    }
    static void setParam(const char* code, int no, const char* value)
    {
        for (TParameter& p : Glob().TillParamList)
            if (p.ParamCode == QLatin1String(code) && p.ParamNo == no) {
                p.ParamValue = QString::fromLatin1(value);
                return;
            }
        TParameter p;
        p.ParamCode = QString::fromLatin1(code);
        p.ParamNo = no;
        p.ParamValue = QString::fromLatin1(value);
        Glob().TillParamList.append(p);
    }
    static void setAccess(int no, const char* value)
    {
        for (TAccessRule& r : Glob().UserAccessList)
            if (r.AccessNo == no) {
                r.AccessValue = QString::fromLatin1(value);
                return;
            }
        TAccessRule r;
        r.ModCode = QStringLiteral("TIL");
        r.AccessNo = no;
        r.AccessValue = QString::fromLatin1(value);
        Glob().UserAccessList.append(r);
    }
    static QStringList deniedDialogs()
    {
        QStringList r;
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.form == QLatin1String("TfrmCMN007"))
                r << d.logMessage;
        return r;
    }
    QStringList shown;
    QStringList opened;
    std::map<QString, std::function<void(QDialog&)>> onScreen;
};

const QString kAccess520 = QStringLiteral("UserGroup/User Access : [TIL] 520");

TEST_F(VasMenus, TheServicesMenuEnablesOnlyTheEntriesItsParametersAllow)
{
    setParam("BRANCH", 101, "N");
    setParam("SYS", 178, "n");
    setParam("SYS", 153, "y"); // any case
    TfrmWQM200T menu;
    menu.FormShow();
    EXPECT_EQ(menu.windowTitle(), QStringLiteral("Brevant Till: Value-Added Services"));
    EXPECT_FALSE(menu.entryEnabled(QStringLiteral("BlueLabel")));
    EXPECT_TRUE(menu.entryEnabled(QStringLiteral("RACellular")));
    EXPECT_FALSE(menu.entryEnabled(QStringLiteral("HotRecharge")));
    EXPECT_TRUE(menu.entryEnabled(QStringLiteral("ReprintVouchers")));
    EXPECT_EQ(menu.findChild<QLabel*>(QStringLiteral("lblRACellular"))->text(), QStringLiteral("R&A CELLULAR"));

    QTest::keyClick(&menu, Qt::Key_F2);
    menu.button(QStringLiteral("BlueLabel"))->click();
    EXPECT_TRUE(shown.isEmpty());
    QTest::keyClick(&menu, Qt::Key_F3);
    EXPECT_EQ(opened, QStringList{QStringLiteral("WebSale")});
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(VasMenus, HotRechargeDoesNothingInEitherMenu)
{
    TfrmWQM200T menu;
    menu.FormShow();
    ASSERT_TRUE(menu.entryEnabled(QStringLiteral("HotRecharge")));
    QTest::keyClick(&menu, Qt::Key_F4);
    menu.button(QStringLiteral("HotRecharge"))->click();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(opened.isEmpty());

    // In the re-print menu the button checks the right and nothing more; the key does nothing.
    setAccess(520, "N");
    TfrmWQM210T reprints;
    reprints.FormShow();
    QTest::keyClick(&reprints, Qt::Key_F4);
    EXPECT_TRUE(deniedDialogs().isEmpty());
    reprints.button(QStringLiteral("HotRecharge"))->click();
    EXPECT_EQ(deniedDialogs(), QStringList{kAccess520});
    EXPECT_TRUE(opened.isEmpty());
    QTest::keyClick(&reprints, Qt::Key_F5);
    EXPECT_EQ(deniedDialogs().size(), 1);
}

TEST_F(VasMenus, ADeniedRightShowsSecurityAccessAtOpeningAndAgainOnF5)
{
    setAccess(520, "N");
    TfrmWQM200T menu;
    menu.FormShow();
    EXPECT_EQ(deniedDialogs(), QStringList{kAccess520});
    EXPECT_FALSE(menu.entryEnabled(QStringLiteral("ReprintVouchers")));
    // F5 is always live and reaches the check, which refuses again; the button does not react.
    QTest::keyClick(&menu, Qt::Key_F5);
    EXPECT_EQ(deniedDialogs(), (QStringList{kAccess520, kAccess520}));
    menu.button(QStringLiteral("ReprintVouchers"))->click();
    EXPECT_EQ(deniedDialogs().size(), 2);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(VasMenus, AnAllowedRightOpensTheReprintMenuFromF5)
{
    TfrmWQM200T menu;
    menu.FormShow();
    QTest::keyClick(&menu, Qt::Key_F5);
    EXPECT_EQ(shown, QStringList{QStringLiteral("frmWQM210T")});
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(VasMenus, ASupervisorRightIsAskedBeforeTheMenuShows)
{
    setAccess(520, "S");
    QStringList asked;
    bool answer = true;
    sfg_SetSupervisorAuthoriser([&](const QString& mod, int no, const QString&, const QString&) {
        asked << mod + QString::number(no) + QStringLiteral(" before shown: ") + (shown.isEmpty() ? "yes" : "no");
        return answer;
    });
    svas_RunVasMenu();
    EXPECT_EQ(asked, QStringList{QStringLiteral("TIL520 before shown: yes")});
    EXPECT_EQ(shown, QStringList{QStringLiteral("frmWQM200T")});

    answer = false;
    TfrmWQM200T menu;
    menu.FormShow();
    EXPECT_FALSE(menu.entryEnabled(QStringLiteral("ReprintVouchers")));
}

TEST_F(VasMenus, TheBlueLabelMenuOpensItsFiveScreensWhateverTheParameters)
{
    setParam("BRANCH", 101, "N");
    setParam("SYS", 153, "N");
    setParam("SYS", 178, "N");
    setAccess(520, "N");
    TfrmWQM070T menu;
    EXPECT_EQ(menu.windowTitle(), QStringLiteral("Brevant TIll: Blue Label Telecoms VAS Products"));
    for (int key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6, Qt::Key_F7})
        QTest::keyClick(&menu, Qt::Key(key));
    EXPECT_EQ(opened, (QStringList{QStringLiteral("Vouchers"), QStringLiteral("Chat4Change"), QStringLiteral("DirectTopup"),
                                   QStringLiteral("Electricity"), QStringLiteral("BillPayments")}));
    EXPECT_FALSE(menu.action(QStringLiteral("TicketingF7"))->isEnabled());
    opened.clear();
    for (const char* b : {"VouchersF2", "Chat4ChangeF3", "DirectTopupF4", "ElectricityF5", "BillPaymentsF6"})
        menu.button(QString::fromLatin1(b))->click();
    EXPECT_EQ(opened.size(), 5);
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

struct ReprintEntry {
    const char* name;
    Qt::Key key;
    const char* opens;
};

class ReprintEntries : public VasMenus, public ::testing::WithParamInterface<ReprintEntry> {};

TEST_P(ReprintEntries, CheckAccess520BeforeTheirScreen)
{
    const ReprintEntry e = GetParam();
    TfrmWQM210T menu;
    menu.FormShow();
    ASSERT_TRUE(menu.entryEnabled(QString::fromLatin1(e.name)));
    QTest::keyClick(&menu, e.key);
    EXPECT_EQ(opened, QStringList{QString::fromLatin1(e.opens)});
    EXPECT_TRUE(deniedDialogs().isEmpty());

    opened.clear();
    setAccess(520, "N");
    menu.button(QString::fromLatin1(e.name))->click();
    QTest::keyClick(&menu, e.key);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(deniedDialogs(), (QStringList{kAccess520, kAccess520}));

    // A disabled entry reacts to neither its button nor its key.
    setAccess(520, "Y");
    setParam(QString::fromLatin1(e.name) == QLatin1String("BlueLabel") ? "BRANCH" : "SYS",
             QString::fromLatin1(e.name) == QLatin1String("BlueLabel") ? 101 : 153, "N");
    TfrmWQM210T off;
    off.FormShow();
    off.button(QString::fromLatin1(e.name))->click();
    QTest::keyClick(&off, e.key);
    EXPECT_TRUE(opened.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(VasMenus, ReprintEntries,
                         ::testing::Values(ReprintEntry{"BlueLabel", Qt::Key_F2, "BlueLabelReprints"},
                                           ReprintEntry{"RACellular", Qt::Key_F3, "WebReprints"}));

TEST_F(VasMenus, EscReturnsFromEveryMenu)
{
    for (auto make : {+[]() -> TVasMenuScreen* { return new TfrmWQM200T; }, +[]() -> TVasMenuScreen* { return new TfrmWQM070T; },
                      +[]() -> TVasMenuScreen* { return new TfrmWQM210T; }}) {
        std::unique_ptr<TVasMenuScreen> menu(make());
        menu->show();
        QTest::keyClick(menu.get(), Qt::Key_Escape);
        EXPECT_FALSE(menu->isVisible()) << qPrintable(menu->objectName());
        EXPECT_EQ(menu->result(), int(QDialog::Rejected));
    }
}

TEST_F(VasMenus, TheKeyboardLayoutPutsKeyPicturesOnTheButtons)
{
    Glob().LayoutMode = QStringLiteral("K");
    TfrmWQM070T keyboard;
    EXPECT_EQ(keyboard.button(QStringLiteral("ElectricityF5"))->property("keyPicture").toString(), QStringLiteral("F5"));
    EXPECT_EQ(keyboard.btnExit->property("keyPicture").toString(), QStringLiteral("ESC"));
    Glob().LayoutMode = QStringLiteral("T");
    TfrmWQM070T touch;
    EXPECT_TRUE(touch.button(QStringLiteral("ElectricityF5"))->property("keyPicture").toString().isEmpty());
    EXPECT_EQ(touch.btnExit->text(), QStringLiteral("RETURN TO MAIN MENU"));
}

TEST_F(VasMenus, AScreenNotInThisBuildSaysSo)
{
    svas_MenuScreens().BillPayments = nullptr;
    TfrmWQM070T menu;
    QTest::keyClick(&menu, Qt::Key_F6);
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().message, QStringLiteral("BILL PAYMENTS is not available in this build."));
}

} // namespace
