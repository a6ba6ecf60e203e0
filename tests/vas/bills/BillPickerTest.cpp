/*
 * Drives the bill product picker against a till database and checks what it lists, what it writes
 * into the bill client and which payment screen it asks for. The fixture stores a fixed product
 * list, sets the branch parameters and installs a recording double in place of the payment
 * screens. Tests then open the picker, press its buttons or keys, and compare grid rows, client
 * fields and recorded calls. Parameters, the installed screens and the modal handler are global
 * state, so a test that needs other values sets them before it opens the picker or presses the
 * button concerned, and teardown takes the screens and handler away again.
 */
#include "core/SysDialogs.h"
#include "platform/ui/ModalHost.h"
#include "support/FakeVasSwitch.h"
#include "support/TillTestEnv.h"
#include "vas/bills/screens/BillPaymentScreensInstall.h"
#include "vas/bills/screens/WQM072T.h"
#include "vas/prepaid/BillProducts.h"
#include "vas/prepaid/screens/WQM072T.h"
#include "vas/prepaid/screens/WQM072TI.h"

#include "support/QStringPrint.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTest>

// QString lives in the global namespace, so argument-dependent lookup finds this operator from
// inside gtest's message templates. Failure texts such as the joined dialog names are streamed
// through it.
inline std::ostream& operator<<(std::ostream& os, const QString& text) { return os << text.toStdString(); }

using namespace till;
using namespace till::test;
using Picker = till::bluelabel::TfrmWQM072T;

namespace {

// Overwrites the first entry with the same code and number and appends one only when there is
// none. A test can therefore call it again after SetUp, as with parameter 103, without leaving two
// competing entries.
void setParam(const QString& code, int no, const QString& value)
{
    for (TParameter& p : Glob().TillParamList)
        if (p.ParamCode == code && p.ParamNo == no) {
            p.ParamValue = value;
            return;
        }
    Glob().TillParamList.append(TParameter{code, no, QString(), value});
}

// The payment screens as a recording double: what the picker asked to open, and the bill
// client's transaction kind at that moment.
struct RecordingScreens : TBillPaymentScreens {
    // transType is a copy taken during the call. The client's field can change afterwards, so only
    // the copy shows that the picker had set the kind before it asked for the screen.
    struct Call {
        QString providerID;
        TBillPickSelection selection;
        QString transType;
    };
    explicit RecordingScreens(TSysAeonBills& b) : bills(b) {}
    bool ShowPaymentForm(const QString& providerID, const TBillPickSelection& selection, QWidget*) override
    {
        calls << Call{providerID, selection, bills.BillTransType};
        return true;
    }
    TSysAeonBills& bills;
    QList<Call> calls;
};

// The order here differs from the order expected in the grid, which goes by provider name and then
// product name: City Power is tenth in this list but first on screen. The size, 12, is the row
// count of an unfiltered view. Changing a name or id can shift which row comes first for a
// provider, and several tests depend on that.
const QList<TBluProduct> kProducts = {
    {171, QStringLiteral("Syntell Traffic Fines"), 11, QStringLiteral("Tshwane Fines"), QStringLiteral("Fines"),
     QStringLiteral("GP")},
    {171, QStringLiteral("Syntell Traffic Fines"), 12, QStringLiteral("Cape Town Fines"), QStringLiteral("Fines"),
     QStringLiteral("WC")},
    {170, QStringLiteral("Syntell Account Payment"), 21, QStringLiteral("Tshwane Rates"), {}, {}},
    {169, QStringLiteral("SAPO Account Payment"), 31, QStringLiteral("Post Office"), {}, {}},
    {167, QStringLiteral("Pay@ Fine Payment"), 41, QStringLiteral("O'Brien Fines"), {}, {}},
    {168, QStringLiteral("Pay@ Insurance Payment"), 51, QStringLiteral("Funeral Cover"), {}, {}},
    {166, QStringLiteral("Pay@ Account Payment"), 61, QStringLiteral("50% Off Plan"), {}, {}},
    {166, QStringLiteral("Pay@ Account Payment"), 62, QStringLiteral("500 Plan"), {}, {}},
    {198, QStringLiteral("Blu Bill Payment"), 71, QStringLiteral("DStv"), {}, {}},
    {198, QStringLiteral("Blu Bill Payment"), 1234, QStringLiteral("City Power"), {}, {}},
    // Near misses of the provider keys: the id of one with another name, and the reverse.
    {171, QStringLiteral("Syntell Other"), 81, QStringLiteral("Other Fines"), {}, {}},
    {555, QStringLiteral("Blu Bill Payment"), 91, QStringLiteral("Unknown Bill"), {}, {}},
};

class BillPickerTest : public TillDbTest {
protected:
    void SetUp() override
    {
        // The base sets up first because the products are stored further down. A fatal assertion
        // inside the base only leaves that function, so the check after it is what stops this one
        // from carrying on.
        TillDbTest::SetUp();
        if (HasFatalFailure())
            return;
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.StockBranch = QStringLiteral("002");
        g.SessionTillNo = QStringLiteral("07");
        g.DefaultCashAccount = QStringLiteral("CASH");
        g.CardTerminal.DeviceID = QStringLiteral("PED-9");
        // Parameter 107 is the stock code for bills; left blank, opening the picker reports
        // 072T-02. Parameter 103 is the port and has to be a number, or opening reports its text.
        setParam(QStringLiteral("BRANCH"), 107, QStringLiteral("BILLS"));
        setParam(QStringLiteral("BRANCH"), 102, QStringLiteral("127.0.0.1"));
        setParam(QStringLiteral("BRANCH"), 103, QStringLiteral("4000"));
        ASSERT_TRUE(sbp_SaveProducts(kProducts));
        // A plain pointer to a member of this fixture goes into global state, so TearDown must
        // clear it before the fixture is destroyed.
        svas_SetBillPaymentScreens(&recorder);
        // Ends a modal dialog at once as rejected, so that no test waits for a user. Tests that
        // need to act on a dialog replace this handler.
        ui::setModalHandler([](QDialog&) { return int(QDialog::Rejected); });
    }
    void TearDown() override
    {
        // The picker goes first, while the client it refers to, the installed screens and the base
        // environment are all still there.
        picker.reset();
        svas_SetBillPaymentScreens(nullptr);
        ui::setModalHandler(nullptr);
        TillDbTest::TearDown();
    }

    // Opening again destroys the previous picker, so a reference from an earlier call is dead from
    // then on. Tests that open twice go through the picker member instead.
    Picker& open(TSysAeonBills& client)
    {
        picker = std::make_unique<Picker>(nullptr, client);
        picker->show();
        return *picker;
    }
    Picker& open() { return open(bills); }

    // The grid as "provider|product|provider id|product id" rows.
    QStringList shown() const
    {
        // A cell without an item reads as empty text, so the blank row shown for an empty list
        // comes out as "|||": four empty fields and three separators.
        QStringList out;
        const QTableWidget* g = picker->grdProducts;
        for (int r = 0; r < g->rowCount(); ++r) {
            const auto t = [&](int c) { return g->item(r, c) ? g->item(r, c)->text() : QString(); };
            out << QStringList{t(0), t(1), t(2), t(5)}.join(QLatin1Char('|'));
        }
        return out;
    }

    // Picks the first row with that id, which depends on the sort order. For 171 it is "Other
    // Fines", because "Syntell Other" sorts before "Syntell Traffic Fines". FAIL only leaves this
    // helper; the calling test records the failure but runs on.
    void chooseRowOf(const QString& providerID)
    {
        QTableWidget* g = picker->grdProducts;
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->item(r, 2) && g->item(r, 2)->text() == providerID) {
                g->setCurrentCell(r, 0);
                return;
            }
        FAIL() << "no row of provider " << providerID.toStdString();
    }

    // The declaration order matters: recorder binds a reference to bills, so bills must be built
    // first, and picker comes last so that it is destroyed before both.
    TSysAeonBills bills;
    RecordingScreens recorder{bills};
    std::unique_ptr<Picker> picker;
};

TEST_F(BillPickerTest, TheFullListShowsEveryProductOfTheStockBranchInSixColumns)
{
    Picker& p = open();
    EXPECT_EQ(p.grdProducts->rowCount(), kProducts.size());
    const int widths[] = {140, 275, 76, 95, 128, 90};
    const QStringList headers = {"Provider", "Product Name", "Provider ID", "Category", "Region", "Product ID"};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(p.grdProducts->columnWidth(c), widths[c]);
        EXPECT_EQ(p.grdProducts->horizontalHeaderItem(c)->text(), headers.at(c));
    }
    EXPECT_EQ(shown().first(), QStringLiteral("Blu Bill Payment|City Power|198|1234"));
    // A normal opening must raise no message form; if one did, its name appears in the failure
    // text.
    EXPECT_TRUE(ScriptedDialogs::forms().isEmpty()) << ScriptedDialogs::forms().join(QLatin1Char(','));
}

// Each provider key: the event type it sets and the rows it leaves.
struct KeyCase {
    // Position in providerButtons, where index i belongs to function key i + 2, so 0 is F2 and 6
    // is F8.
    int index;
    QString eventType;
    QStringList rows;
};

class BillPickerKeys : public BillPickerTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(BillPickerKeys, AProviderKeyShowsOnlyItsProviderAndSetsItsEventType)
{
    Picker& p = open();
    // Cleared after opening, so a till number found later can only come from the button press.
    bills.BillTillID.clear();
    p.providerButtons.at(GetParam().index)->click();
    EXPECT_EQ(bills.BillLookupEventType, GetParam().eventType);
    EXPECT_EQ(shown(), GetParam().rows);
    EXPECT_EQ(bills.BillTillID, GetParam().index == 0 ? QStringLiteral("07") : QString()) << "only F2 sets the till";
}

// Index 4 is left out because that button is disabled, and click() does nothing on a disabled
// button. The expected rows also show that a key matches both id and name: "Syntell Other" has id
// 171 but is missing under index 0, and "Unknown Bill" has the right provider name but id 555, so
// it is missing under index 6.
INSTANTIATE_TEST_SUITE_P(
    Keys, BillPickerKeys,
    ::testing::Values(
        KeyCase{0,
                "SyntellFinePayment",
                {"Syntell Traffic Fines|Cape Town Fines|171|12", "Syntell Traffic Fines|Tshwane Fines|171|11"}},
        KeyCase{1, "SyntellAccountPayment", {"Syntell Account Payment|Tshwane Rates|170|21"}},
        KeyCase{2, "SapoAcountPayment", {"SAPO Account Payment|Post Office|169|31"}},
        KeyCase{3, "PayAtAcountPayment", {"Pay@ Fine Payment|O'Brien Fines|167|41"}},
        KeyCase{5,
                "PayAtAcountPayment",
                {"Pay@ Account Payment|50% Off Plan|166|61", "Pay@ Account Payment|500 Plan|166|62"}},
        KeyCase{6, "GetSubscriberBillInfo", {"Blu Bill Payment|City Power|198|1234", "Blu Bill Payment|DStv|198|71"}}));

TEST_F(BillPickerTest, TheInsuranceKeyCannotBeReached)
{
    Picker& p = open();
    QPushButton* f6 = p.providerButtons.at(4);
    EXPECT_EQ(f6->text(), QStringLiteral("PAY@ Insurance Policy Payments"));
    // isHidden tests the button's own hidden state, not whether its window happens to be on
    // screen. The shortcut is checked separately, since one could exist without a visible button.
    EXPECT_TRUE(f6->isHidden());
    EXPECT_FALSE(f6->isEnabled());
    for (const QShortcut* s : p.findChildren<QShortcut*>())
        EXPECT_NE(s->key(), QKeySequence(Qt::Key_F6));
    EXPECT_EQ(p.grdProducts->rowCount(), kProducts.size());
}

// The chosen row's provider: the transaction kind set and whether a screen opens.
struct SelectCase {
    QString providerID;
    QString transType; // empty: nothing set
    bool opens;
};

class BillPickerSelect : public BillPickerTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(BillPickerSelect, SelectingAProductSetsTheSelectionAndOpensItsProvidersScreen)
{
    Picker& p = open();
    // A marker value, so that "nothing set" can be told apart from "set to empty". Provider 555
    // must leave it untouched.
    bills.BillTransType = QStringLiteral("before");
    chooseRowOf(GetParam().providerID);
    // Remembered before the click, so the comparisons below read the chosen row even if the
    // current row moves.
    const int row = p.grdProducts->currentRow();
    p.btnSelect->click();
    EXPECT_EQ(bills.BillProviderID, GetParam().providerID);
    EXPECT_EQ(bills.BillProductID, p.grdProducts->item(row, 5)->text());
    EXPECT_EQ(bills.BillProductName, p.grdProducts->item(row, 1)->text());
    EXPECT_EQ(bills.BillTerminalID, QStringLiteral("PED-9"));
    EXPECT_EQ(bills.BillTransType, GetParam().transType.isEmpty() ? QStringLiteral("before") : GetParam().transType);
    // Fatal on purpose: first() below must not be called on an empty list.
    ASSERT_EQ(recorder.calls.size(), GetParam().opens ? 1 : 0);
    if (GetParam().opens) {
        const RecordingScreens::Call& c = recorder.calls.first();
        EXPECT_EQ(c.providerID, GetParam().providerID);
        EXPECT_EQ(c.transType, GetParam().transType);
        EXPECT_EQ(c.selection.ProviderID, GetParam().providerID);
        EXPECT_EQ(c.selection.ProductID, bills.BillProductID);
        EXPECT_EQ(c.selection.ProductName, bills.BillProductName);
        EXPECT_EQ(c.selection.TerminalID, QStringLiteral("PED-9"));
    }
}

// The choice goes by provider id alone, unlike the provider keys: for 171 the row picked is
// "Syntell Other", and it still gets the fine payment kind. Provider 168 sets its kind but opens
// no screen, and 555 does neither.
INSTANTIATE_TEST_SUITE_P(Providers, BillPickerSelect,
                         ::testing::Values(SelectCase{"171", "VASSyntellFinePayment", true},
                                           SelectCase{"170", "VASSyntellAccountPayment", true},
                                           SelectCase{"169", "VASSAPOAccountPayment", true},
                                           SelectCase{"167", "VASPayAtFinePayment", true},
                                           SelectCase{"166", "VASPayAtAccountPayment", true},
                                           SelectCase{"168", "VASPayAtInsurance", false},
                                           SelectCase{"198", "BluBillPayment", true}, SelectCase{"555", "", false}));

TEST_F(BillPickerTest, EnterAndDoubleClickChooseTheRowAndTheEmptyRowOpensNothing)
{
    Picker& p = open();
    chooseRowOf(QStringLiteral("198"));
    QTest::keyClick(p.grdProducts, Qt::Key_Return);
    ASSERT_EQ(recorder.calls.size(), 1);
    EXPECT_EQ(recorder.calls.first().providerID, QStringLiteral("198"));

    // Saving replaces the stored list, so an empty one clears the table. The grid keeps its old
    // rows until the restore button reads the table again.
    ASSERT_TRUE(sbp_SaveProducts({}));
    p.btnRestore->click();
    EXPECT_EQ(p.grdProducts->rowCount(), 1) << "an empty list shows one empty row";
    bills.BillTransType = QStringLiteral("before");
    p.btnSelect->click();
    // Emits the grid's signal directly instead of simulating the mouse. The count stays at 1, the
    // call already made by the Return key above.
    emit p.grdProducts->cellDoubleClicked(0, 0);
    EXPECT_EQ(recorder.calls.size(), 1);
    EXPECT_EQ(bills.BillTransType, QStringLiteral("before"));
    EXPECT_TRUE(ScriptedDialogs::forms().isEmpty());
}

TEST_F(BillPickerTest, WithoutInstalledScreensThePaymentScreenSaysItIsNotAvailable)
{
    // Takes out the recorder that SetUp installed, so that the picker finds no screens to ask.
    svas_SetBillPaymentScreens(nullptr);
    open();
    chooseRowOf(QStringLiteral("169"));
    picker->btnSelect->click();
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    EXPECT_TRUE(sfg_DialogLog().last().message.contains(
        QStringLiteral("The Offline Till : SAPO Account Payment screen is not available in this build.")))
        << sfg_DialogLog().last().message;
}

TEST_F(BillPickerTest, TheRealPaymentScreenOpensWithTheSelectionFilledIn)
{
    // Replaces the recorder with the real screens. This test also uses the shared client from
    // sbill_Client() instead of the fixture's own, because the handler reads the product name from
    // there.
    sbps_InstallBillPaymentScreens();
    QStringList opened;
    ui::setModalHandler([&](QDialog& d) {
        // This is the class in namespace till, not the picker of the same name in till::bluelabel.
        // Both payment screens derive from it, so the cast recognises them and className() then
        // tells which one opened.
        auto* s = dynamic_cast<till::TfrmWQM072T*>(&d);
        if (s)
            opened << QStringLiteral("%1|%2|%3")
                          .arg(QLatin1String(d.metaObject()->className()), s->xReturn, sbill_Client().BillProductName);
        return int(QDialog::Rejected);
    });
    open(sbill_Client());
    for (const char* id : {"171", "198"}) {
        chooseRowOf(QString::fromLatin1(id));
        picker->btnSelect->click();
    }
    // Shows the first sorted row of each provider: "Other Fines" for 171 and "City Power" for 198.
    EXPECT_EQ(opened, (QStringList{"till::TfrmWQM072TA|START|Other Fines", "till::TfrmWQM072TG|START|City Power"}));
    EXPECT_EQ(sbill_Client().BillTransType, QStringLiteral("BluBillPayment"));
    EXPECT_EQ(sbill_Client().BillTerminalID, QStringLiteral("PED-9"));
}

// A typed search and the rows it finds: the text matched literally.
struct SearchCase {
    // Becomes the last part of the test's name through the generator below, so it must be unique
    // and hold only letters, digits or underscores.
    const char* name;
    int button; // 0 provider, 1 product name, 2 product id
    QString text;
    QStringList rows;
};

class BillPickerSearch : public BillPickerTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(BillPickerSearch, ASearchMatchesItsTextLiterallyAndRestoreViewShowsAllAgain)
{
    Picker& p = open();
    p.btnSearch->click();
    EXPECT_TRUE(p.pnlSearch->isVisibleTo(&p));
    p.edSearch->setText(GetParam().text);
    QPushButton* buttons[] = {p.btnSearchProvider, p.btnSearchDesc, p.btnSearchBarcode};
    buttons[GetParam().button]->click();
    EXPECT_FALSE(p.pnlSearch->isVisibleTo(&p));
    EXPECT_EQ(shown(), GetParam().rows);
    p.btnRestore->click();
    EXPECT_EQ(p.grdProducts->rowCount(), kProducts.size());
}

// Each text would give other rows if it were not matched literally. As a LIKE pattern, "50%" would
// also find "500 Plan", and "5_0" would find "500 Plan" instead of nothing. The apostrophe would
// end an unescaped SQL string. The lower-case text shows that case is ignored, and "23" finding
// 1234 shows that part of a product id is enough.
INSTANTIATE_TEST_SUITE_P(
    Texts, BillPickerSearch,
    ::testing::Values(SearchCase{"Provider",
                                 0,
                                 "syntell traffic",
                                 {"Syntell Traffic Fines|Cape Town Fines|171|12",
                                  "Syntell Traffic Fines|Tshwane Fines|171|11"}},
                      SearchCase{"Apostrophe", 1, "O'Bri", {"Pay@ Fine Payment|O'Brien Fines|167|41"}},
                      SearchCase{"Percent", 1, "50%", {"Pay@ Account Payment|50% Off Plan|166|61"}},
                      SearchCase{"Underscore", 1, "5_0", {"|||"}},
                      SearchCase{"ProductId", 2, "23", {"Blu Bill Payment|City Power|198|1234"}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

TEST_F(BillPickerTest, ABlankSearchDoesNothingAndExitSearchHidesThePanel)
{
    Picker& p = open();
    // Narrows the grid to the single row of provider 170 first. If the blank text were searched as
    // "match everything", the count would jump from 1 to 12.
    p.providerButtons.at(1)->click();
    p.btnSearch->click();
    p.edSearch->setText(QStringLiteral("   "));
    p.btnSearchDesc->click();
    EXPECT_TRUE(p.pnlSearch->isVisibleTo(&p));
    EXPECT_EQ(p.grdProducts->rowCount(), 1);
    p.btnSearchCLose->click();
    EXPECT_FALSE(p.pnlSearch->isVisibleTo(&p));
}

TEST_F(BillPickerTest, RefreshProductsRunsTheLookUpScreenAndReloadsTheList)
{
    FakeVasSwitch fake;
    ASSERT_TRUE(fake.listen());
    // The fake switch picks its port when it starts listening, so the parameter is replaced after
    // that and before the picker opens.
    setParam(QStringLiteral("BRANCH"), 103, fake.portText());
    QDir().mkpath(Glob().TempPath);
    // Answers are queued per event name. The session "S-1" given out at authentication is the one
    // the product list reply carries.
    fake.byEvent["Authentication"] << FakeVasAnswer::line(FakeVasReply::ok("Authentication", "S-1"));
    fake.byEvent["ProductList"] << FakeVasAnswer::line(FakeVasReply::make(
        "ProductList", "0", "S-1",
        {{"Providers",
          "<Provider Name=\"Blu Bill Payment\"><Id>198</Id><Products><Product category=\"TV\" region=\"ZA\">"
          "<Id>77</Id><Name>GOtv</Name></Product></Products></Provider>"}}));
    int lookups = 0;
    // Stands in for the user: when the look-up screen is about to run, the handler shows it and
    // presses its create button, then reports it as accepted. The counter proves that the screen
    // ran exactly once.
    ui::setModalHandler([&](QDialog& d) {
        if (auto* s = dynamic_cast<TfrmWQM072TI*>(&d)) {
            ++lookups;
            s->show();
            s->btnCreate->click();
        }
        return int(QDialog::Accepted);
    });
    Picker& p = open();
    // Filters to provider 171 before refreshing. The new list holds only provider 198, so seeing
    // its row proves that the refresh drops the filter as well as replacing the old products.
    p.providerButtons.at(0)->click();
    p.btnRefreshStock->click();
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Blu Bill Payment|GOtv|198|77")});
    EXPECT_TRUE(ScriptedDialogs::forms().isEmpty()) << ScriptedDialogs::forms().join(QLatin1Char(','));
}

TEST_F(BillPickerTest, AMissingCashAccountOrStockCodeIsSaidAndNothingIsLoaded)
{
    Glob().DefaultCashAccount.clear();
    open();
    // Fatal on a null result, because the next line dereferences the same lookup.
    ASSERT_NE(ScriptedDialogs::last(QStringLiteral("TfrmCMN001")), nullptr);
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->code, QStringLiteral("072T-01"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("|||")});
    EXPECT_TRUE(picker->isVisible());
    picker->providerButtons.at(6)->click();
    EXPECT_EQ(picker->grdProducts->rowCount(), 2) << "the keys still read the table";

    // The cash account is put back so that only the stock code is missing on the second opening,
    // and the latest message must then be 072T-02.
    Glob().DefaultCashAccount = QStringLiteral("CASH");
    setParam(QStringLiteral("BRANCH"), 107, QString());
    open();
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->code, QStringLiteral("072T-02"));
    EXPECT_TRUE(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))
                    ->message.contains(QStringLiteral("Default Stock Code for Bills NOT Defined")));
}

TEST_F(BillPickerTest, EscFirstHidesTheTypedSearchThenCloses)
{
    Picker& p = open();
    // Typing in the grid moves the current row to a matching product name without regard to case:
    // "dst" lands on "DStv". The footer label is visible while such a search is active.
    QTest::keyClicks(p.grdProducts, QStringLiteral("dst"));
    EXPECT_TRUE(p.lblSearchFooter->isVisibleTo(&p));
    EXPECT_EQ(p.grdProducts->item(p.grdProducts->currentRow(), 1)->text(), QStringLiteral("DStv"));
    // reject() is what QDialog runs for Esc. The first call only ends the typed search and leaves
    // the picker open; with no search active, the close button shuts it.
    p.reject();
    EXPECT_FALSE(p.lblSearchFooter->isVisibleTo(&p));
    EXPECT_TRUE(p.isVisible());
    p.btnClose->click();
    EXPECT_FALSE(p.isVisible());
}

TEST_F(BillPickerTest, APortThatIsNoNumberIsSaidAndTheListStillLoads)
{
    // The bad port is reported with its text in quotes, but the products come from the database,
    // so all 12 rows still appear.
    setParam(QStringLiteral("BRANCH"), 103, QStringLiteral("44x"));
    open();
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    EXPECT_TRUE(sfg_DialogLog().first().message.contains(QStringLiteral("\"44x\"")));
    EXPECT_EQ(picker->grdProducts->rowCount(), kProducts.size());
}

} // namespace

namespace {

TEST_F(BillPickerTest, TheKeyboardLayoutShowsTheKeyPictures)
{
    // Set before opening, since the pictures are checked straight after the picker is shown. The
    // look-up screen built below runs under the same mode.
    Glob().LayoutMode = QStringLiteral("K");
    Picker& p = open();
    // Covers the hidden insurance button too: index 4 still carries the picture "F6" although no
    // F6 shortcut exists.
    for (int i = 0; i < p.providerButtons.size(); ++i)
        EXPECT_EQ(p.providerButtons.at(i)->property("keyPicture").toString(), QStringLiteral("F%1").arg(i + 2));
    EXPECT_EQ(p.btnRefreshStock->property("keyPicture").toString(), QStringLiteral("CTRL-L"));
    EXPECT_EQ(p.btnRestore->property("keyPicture").toString(), QStringLiteral("CTRL-N"));
    EXPECT_EQ(p.btnSearch->property("keyPicture").toString(), QStringLiteral("CTRL+S"));
    EXPECT_EQ(p.btnClose->property("keyPicture").toString(), QStringLiteral("ESC"));
    const QList<QKeySequence> keys = [&] {
        QList<QKeySequence> out;
        for (const QShortcut* s : p.findChildren<QShortcut*>())
            out << s->key();
        return out;
    }();
    EXPECT_TRUE(keys.contains(QKeySequence(Qt::CTRL | Qt::Key_R)));
    EXPECT_TRUE(keys.contains(QKeySequence(Qt::CTRL | Qt::Key_L)));
    EXPECT_TRUE(keys.contains(QKeySequence(Qt::CTRL | Qt::Key_S)));

    TfrmWQM072TI lookup;
    lookup.show();
    EXPECT_EQ(lookup.btnCreate->property("keyPicture").toString(), QStringLiteral("F10"));
    EXPECT_EQ(lookup.btnCancel->property("keyPicture").toString(), QStringLiteral("ESC"));
}

} // namespace
