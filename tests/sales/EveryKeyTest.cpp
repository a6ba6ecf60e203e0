/*
 * Presses the keys and buttons of the till's sales screens and fails when one of them gets no
 * visible effect and no answer. One parameterized test runs a fixed key table against the sales
 * screen, while two others hand dialogs to a walker that presses the keys each dialog offers. The
 * work is done inside the onScreen callback, so a dialog opened by a key enters the same callback
 * again, and flags such as ending, refusing and reached decide how it is treated there. These
 * walks have two rounds, the second after another dialog was shown on top, and gather silent keys
 * in a list that is checked at the end.
 */
#include "sales/CounterTestEnv.h"
#include "sales/KeyWalk.h"

#include "core/SalesScreenRunner.h"
#include "documents/CurrentDocument.h"
#include "sales/screens/WQM001T.h"
#include "sales/screens/WQM002T.h"
#include "sales/screens/WQM830.h"
#include "tender/card/screens/CardScreens.h"
#include "tender/screens/WQM003T.h"
#include "platform/ui/TillStatusBar.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMap>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <iostream>

using namespace till;
using namespace till::test;

namespace {

// Every key the sales screen offers, its functions granted: each opens its screen, does its
// work (a line, a changed field) or says why not, never nothing.
enum class SaleState { Empty, Lines, AfterRefusedTender };

// What is done before the key: nothing, F5 (the quantity field open), the first line chosen
// in the grid, or F7 (the function menu open).
enum class Before { Nothing, QuantityOpen, LineChosen, MenuOpen };

// A row with a button leaves the key at its default value; the click replaces the press and the
// key is then used only in the text of a silent entry.
struct SalesKey {
    const char* name;
    QKeyCombination key;
    Before before = Before::Nothing;
    const char* button = nullptr; // clicked instead of the key
};

// The keys that add a line come last, so that the sale keeps its state for the others.
const SalesKey kSalesKeys[] = {
    {"QuickScans", QKeyCombination(Qt::Key_F1)},
    {"SelectDebtor", QKeyCombination(Qt::Key_F2)},
    {"ChangeLine", QKeyCombination(Qt::Key_F3)},
    {"ChangeTheChosenLine", QKeyCombination(Qt::Key_F3), Before::LineChosen},
    {"SelectSalesrep", QKeyCombination(Qt::Key_F4)},
    {"ChangeQuantity", QKeyCombination(Qt::Key_F5)},
    {"InfinityCard", QKeyCombination(Qt::Key_F6)},
    {"FunctionMenu", QKeyCombination(Qt::Key_F7)},
    {"Supervisor", QKeyCombination(Qt::Key_F9)},
    {"FinishPrint", QKeyCombination(Qt::Key_F10)},
    {"FinishNoSlip", QKeyCombination(Qt::Key_F11)},
    {"ResetScans", QKeyCombination(Qt::Key_F12), Before::QuantityOpen},
    {"DeleteLine", QKeyCombination(Qt::Key_Delete)},
    {"DeleteTheChosenLine", QKeyCombination(Qt::Key_Delete), Before::LineChosen},
    {"ReturnsEmpties", QKeyCombination(Qt::ControlModifier, Qt::Key_B)},
    {"ImportDocuments", QKeyCombination(Qt::ControlModifier, Qt::Key_I)},
    {"DocumentDiscount", QKeyCombination(Qt::ControlModifier, Qt::Key_J)},
    {"Surcharge", QKeyCombination(Qt::ControlModifier, Qt::Key_K)},
    {"DeliveryCharge", QKeyCombination(Qt::ControlModifier, Qt::Key_L)},
    {"PriceCheck", QKeyCombination(Qt::ControlModifier, Qt::Key_N)},
    {"ReprintLastSale", QKeyCombination(Qt::ControlModifier, Qt::Key_P)},
    {"ItemSearch", QKeyCombination(Qt::ControlModifier, Qt::Key_S)},
    {"TitleLine", QKeyCombination(Qt::ControlModifier, Qt::Key_T)},
    {"PriceGrid", QKeyCombination(Qt::ControlModifier, Qt::Key_F4)},
    {"KickDraw", QKeyCombination(Qt::ControlModifier, Qt::Key_F12)},
    {"ParkSale", QKeyCombination(Qt::AltModifier, Qt::Key_1)},
    {"ImportParkedSale", QKeyCombination(Qt::AltModifier, Qt::Key_2)},
    {"ComboGrids", QKeyCombination(Qt::AltModifier, Qt::Key_M)},
    {"VariantGrid", QKeyCombination(Qt::AltModifier, Qt::Key_V)},
    {"ViewPriceGrid", QKeyCombination(Qt::AltModifier, Qt::Key_P)},
    {"MenuSelectDebtor", QKeyCombination(Qt::Key_F2), Before::MenuOpen},
    {"MenuSelectSalesrep", QKeyCombination(Qt::Key_F4), Before::MenuOpen},
    {"MenuParkSale", QKeyCombination(Qt::AltModifier, Qt::Key_1), Before::MenuOpen},
    {"MenuImportParkedSale", QKeyCombination(Qt::AltModifier, Qt::Key_2), Before::MenuOpen},
    {"MenuOpenTillDraw", QKeyCombination(Qt::ControlModifier, Qt::Key_F12), Before::MenuOpen},
    {"MenuOpenTillDrawButton", QKeyCombination(), Before::MenuOpen, "btnOpenDraw"},
    {"MenuClose", QKeyCombination(Qt::Key_Escape), Before::MenuOpen},
    {"QuickPick4", QKeyCombination(Qt::ControlModifier, Qt::Key_4)},
    {"QuickPick5", QKeyCombination(Qt::ControlModifier, Qt::Key_5)},
    {"QuickPick6", QKeyCombination(Qt::ControlModifier, Qt::Key_6)},
    {"QuickPick7", QKeyCombination(Qt::ControlModifier, Qt::Key_7)},
    {"QuickPick8", QKeyCombination(Qt::ControlModifier, Qt::Key_8)},
    {"QuickPick9", QKeyCombination(Qt::ControlModifier, Qt::Key_9)},
    {"QuickPick10", QKeyCombination(Qt::ControlModifier, Qt::Key_0)},
    {"QuickPick3Menu", QKeyCombination(Qt::ControlModifier, Qt::Key_3)},
    {"QuickPick1", QKeyCombination(Qt::ControlModifier, Qt::Key_1)},
    {"QuickPick2", QKeyCombination(Qt::ControlModifier, Qt::Key_2)},
    {"QuickPickButton3Menu", QKeyCombination(), Before::Nothing, "btnQuickPick3"},
    {"QuickPickButton1", QKeyCombination(), Before::Nothing, "btnQuickPick1"},
    {"QuickPickButton2", QKeyCombination(), Before::Nothing, "btnQuickPick2"},
};

// The demo cashier's rights as shipped, or every function of the screen granted.
enum class Rights { AsShipped, Granted };

// The layout is handed to the counter set-up as it stands, and its first letter also decides the
// test's name, so cases that differ only in layout still get different names.
struct SaleCase {
    SaleState state;
    Rights rights;
    const char* layout = "K"; // keyboard or touch
};

// Shared ground of the tests here: a counter in the chosen layout, one item to sell, and a modal
// handler that sends each dialog through runScreen, from where the callbacks can drive it.
class SalesScreenKeys : public CounterTest {
protected:
    void SetUp() override
    {
        CounterTest::SetUp();
        // The layout comes from a virtual method. This works because SetUp runs after
        // construction, so an override in a derived fixture is already in force.
        setUpCounter(layoutMode());
        // The tests type this stock code into the sale to get a line, so a change of the code here
        // must be made there too.
        item("MILK", "Fresh Milk 1L", 10.00, 8.00);
        // Modal as a screen the program runs is: the keys of a screen opened over another reach it.
        ui::setModalHandler([this](QDialog& d) {
            d.setModal(true);
            return runScreen(d);
        });
    }
    virtual QString layoutMode() const { return QStringLiteral("K"); }
};

class EverySalesKey : public SalesScreenKeys, public ::testing::WithParamInterface<SaleCase> {
protected:
    // The base set-up goes first, because the grants below change the data of a counter that must
    // already exist, and all of it comes before the test starts the till.
    void SetUp() override
    {
        SalesScreenKeys::SetUp();
        if (GetParam().rights == Rights::Granted) {
            for (int access : {55, 56, 64, 81, 82, 530, 531, 532})
                setGroupAccess(QStringLiteral("CASHIER"), access, QStringLiteral("Y"));
            // An UPDATE adds no row, so this counts on the parameter already being there for the
            // group; with no such row it would change nothing.
            exec(
                QStringLiteral("UPDATE SysGrpParam SET ParamValue = 'Y' WHERE UserGroup = 'CASHIER' AND ParamNo = 82"));
        }
        tender_InstallCardScreens();
    }
    QString layoutMode() const override { return QString::fromLatin1(GetParam().layout); }
    // Sums up the stored state as one text, so that a key's work shows as a difference between two
    // readings. One MILK line and one parked sale read as MILK:, the quantity, then /1; no lines
    // and nothing parked read as /0. Sorting by RecID keeps the text the same while the rows are
    // the same.
    QString rowsRead()
    {
        return column(QStringLiteral("SELECT StockCode || ':' || Quantity FROM TempDetails ORDER BY RecID"))
                   .join(QLatin1Char(',')) +
               QLatin1Char('/') + column(QStringLiteral("SELECT COUNT(*) FROM POSParkHeader")).join(QString());
    }
};

// Each F1 on the main menu opens one sale, and the callback walks the whole key table before that
// sale closes and control comes back here. The callback reads the state by reference, the loop's
// round counter included.
TEST_P(EverySalesKey, OpensItsScreenDoesItsWorkOrSaysWhyNot)
{
    const SaleState state = GetParam().state;
    auto menu = startTill();
    ASSERT_TRUE(started);
    QStringList silent, log;
    TfrmWQM002T* sales = nullptr;
    bool refusing = false, ending = false;
    int round = 0;
    QString refused;
    onScreen = [&](QDialog& d) {
        // A supervisor prompt is answered only while the sale is being ended. During the key walk
        // it gets no consent from here, so a key that asks for one does not go on to do the
        // guarded work.
        if (ending && answerSupervisor(d))
            return;
        // The tender is worked only while the refusal is being set up. When F10 or F11 of the
        // table opens a tender later, it falls through to the check below and is left alone.
        if (auto* tender = dynamic_cast<TfrmWQM003T*>(&d); tender && refusing) {
            // F10 with nothing tendered is refused; Esc goes back to the sale.
            const KeyAnswer a = pressAndJudge(
                *tender, QKeyCombination(Qt::Key_F10), [&] { return int(screensShown.size()); }, nullptr);
            refused = a.text();
            QTest::keyClick(tender, Qt::Key_Escape);
            return;
        }
        // Dialogs that the table's keys open end here without a key pressed in them; this test
        // judges only what the sales screen does.
        auto* shown = dynamic_cast<TfrmWQM002T*>(&d);
        if (!shown)
            return;
        sales = shown;
        const char* when = round == 0 ? "first" : "after another screen";
        auto* code = child<QLineEdit>(*sales, "edStockCode");
        // Shows and closes a dialog over the sale before anything is typed, with the events
        // processed in between so that it really appears. The keys of the second round must still
        // reach the sale after that.
        if (round == 1) {
            QDialog other(sales);
            other.show();
            QCoreApplication::processEvents();
            other.close();
        }
        if (state != SaleState::Empty)
            typeInto(code, QStringLiteral("MILK"));
        if (state == SaleState::AfterRefusedTender) {
            // The flag is up just for this one key. The tender runs and closes within the click,
            // so the callback meets it while refusing is still true.
            refusing = true;
            // Qt delivers shortcuts to the active window, so the sale is made active before a key
            // is sent to one of its fields.
            QApplication::setActiveWindow(sales);
            QTest::keyClick(code, Qt::Key_F10);
            refusing = false;
        }
        // The screen count and the stored rows are passed as functions, not values, so that they
        // can be read afresh around the key.
        const auto press = [&](QKeyCombination key) {
            return pressAndJudge(
                *sales, key, [&] { return int(screensShown.size()); }, [&] { return rowsRead(); });
        };
        // Judges a button in the same way as a key. A missing or hidden button is reported with
        // EXPECT, since a fatal ASSERT cannot be used in a lambda that returns a value; the action
        // therefore checks the button again before it clicks.
        const auto click = [&](const char* name) {
            QAbstractButton* b = sales->button(QString::fromLatin1(name));
            EXPECT_TRUE(b && b->isVisible()) << name;
            return judge(
                *sales,
                [b] {
                    if (b && b->isVisible())
                        b->click();
                },
                [&] { return int(screensShown.size()); }, [&] { return rowsRead(); });
        };
        // Brings the sale back to its plain view between two keys, so that a row of the table does
        // not inherit a panel or mode from the row before. The answers to these presses are
        // dropped: a silent one here fails nothing.
        const auto restore = [&] {
            // Esc is sent only while one of these panels shows, because on the plain sale Esc is
            // the key that ends it. Up to three are needed as panels may lie over each other.
            for (int i = 0; i < 3; ++i)
                if (sales->findChild<QWidget*>(QStringLiteral("pnlFunctionMenu"))->isVisible() ||
                    sales->findChild<QWidget*>(QStringLiteral("pnlSubMenu"))->isVisible() ||
                    sales->findChild<QWidget*>(QStringLiteral("pgReturnItems"))->isVisible())
                    press(QKeyCombination(Qt::Key_Escape));
            // The button's caption tells the mode, so F9 is pressed only when there is one to
            // switch back; pressed blindly, it would change the mode for the next key.
            if (sales->button(QStringLiteral("btnSupervisor"))->text() == kSupervisorOff)
                press(QKeyCombination(Qt::Key_F9));
            if (!sales->findChild<QWidget*>(QStringLiteral("pnlCentre"))->isVisible())
                press(QKeyCombination(Qt::Key_F1));
            press(QKeyCombination(Qt::Key_F12));
        };
        for (const SalesKey& k : kSalesKeys) {
            if (k.before == Before::QuantityOpen)
                press(QKeyCombination(Qt::Key_F5));
            // An empty sale has no row to click, so there the two rows for a chosen line run as
            // plain F3 and Delete.
            if (k.before == Before::LineChosen && sales->grid()->model()->rowCount() > 0) {
                QTableView* grid = sales->grid();
                // Takes the column that is shown first, whatever its number in the model. The
                // rectangle is in viewport coordinates, which is why the click goes to the
                // viewport and not to the grid.
                const QModelIndex first = grid->model()->index(0, grid->horizontalHeader()->logicalIndex(0));
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(first).center());
            }
            if (k.before == Before::MenuOpen)
                press(QKeyCombination(Qt::Key_F7));
            // A button row is logged under its button's name: in the first round QuickPickButton1
            // gives "first QuickPickButton1 (btnQuickPick1): " followed by the answer.
            const KeyAnswer a = k.button ? click(k.button) : press(k.key);
            log << QStringLiteral("%1 %2 (%3): %4")
                       .arg(QString::fromLatin1(when), QString::fromLatin1(k.name),
                            k.button ? QString::fromLatin1(k.button) : keyName(k.key), a.text());
            if (a.silent())
                silent << QStringLiteral("%1: %2 %3")
                              .arg(QString::fromLatin1(when), QString::fromLatin1(k.name), keyName(k.key));
            restore();
        }
        // Esc is judged once on the plain sale, after the table, because it may close the screen
        // that the other keys need. No supervisor consents yet.
        const KeyAnswer esc = press(QKeyCombination(Qt::Key_Escape));
        log << QStringLiteral("%1 Esc: %2").arg(QString::fromLatin1(when), esc.text());
        if (esc.silent())
            silent << QStringLiteral("%1: Esc").arg(QString::fromLatin1(when));
        // The sale ends: Esc on, the supervisor allowing the abort.
        ending = true;
        // Stops as soon as the sale is gone, so no key is sent to a closed screen, and after four
        // tries, so that a sale that refuses to end cannot hang the test.
        for (int i = 0; i < 4 && sales->isVisible(); ++i)
            press(QKeyCombination(Qt::Key_Escape));
        ending = false;
        EXPECT_FALSE(sales->isVisible()) << when << ": Esc did not end the sale";
    };
    // The callback shares this counter: 0 is the plain round, 1 the one with another dialog shown
    // first. Each round has a new sale, so the first must have ended before the second can open.
    for (round = 0; round < 2; ++round)
        ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F1)));
    // Only the pointer's value is tested. The screen it points to has been closed by now and must
    // not be used here.
    ASSERT_NE(sales, nullptr);
    if (state == SaleState::AfterRefusedTender) {
        EXPECT_NE(refused, QStringLiteral("nothing"));
    }
    if (HasFailure() || !silent.isEmpty() || qEnvironmentVariableIsSet("TILL_TEST_KEY_LOG"))
        for (const QString& l : log)
            std::cerr << l.toStdString() << "\n";
    // Silent keys are collected and reported together, so one run names them all instead of
    // stopping at the first.
    EXPECT_TRUE(silent.isEmpty()) << silent.join(QStringLiteral(", ")).toStdString();
}

// Test names must be unique within a suite, so the name is put together from all three fields: a
// sale with lines, rights granted and layout "T" becomes WithALine_Granted_Touch.
INSTANTIATE_TEST_SUITE_P(States, EverySalesKey,
                         ::testing::Values(SaleCase{SaleState::Empty, Rights::AsShipped},
                                           SaleCase{SaleState::Empty, Rights::Granted},
                                           SaleCase{SaleState::Lines, Rights::AsShipped},
                                           SaleCase{SaleState::Lines, Rights::Granted},
                                           SaleCase{SaleState::AfterRefusedTender, Rights::AsShipped},
                                           SaleCase{SaleState::AfterRefusedTender, Rights::Granted},
                                           SaleCase{SaleState::Empty, Rights::AsShipped, "T"},
                                           SaleCase{SaleState::Lines, Rights::Granted, "T"},
                                           SaleCase{SaleState::AfterRefusedTender, Rights::AsShipped, "T"}),
                         [](const auto& info) {
                             const char* state = info.param.state == SaleState::Empty   ? "NoLineYet"
                                                 : info.param.state == SaleState::Lines ? "WithALine"
                                                                                        : "AfterARefusedTender";
                             return std::string(state) +
                                    (info.param.rights == Rights::Granted ? "_Granted" : "_AsShipped") +
                                    (*info.param.layout == 'T' ? "_Touch" : "");
                         });

// A held Esc repeats: its repeats abort nothing, so an Esc held over a dialog never ends the
// sale behind it; its first press does.
TEST_F(SalesScreenKeys, AHeldEscAbortsNothingItsFirstPressDoes)
{
    auto menu = startTill();
    ASSERT_TRUE(started);
    // Both start as false, so the test also fails when the sales screen never opens and the
    // callback sets neither.
    bool openAfterRepeats = false, closedAfterPress = false;
    onScreen = [&](QDialog& d) {
        auto* sales = dynamic_cast<TfrmWQM002T*>(&d);
        if (!sales)
            return;
        QApplication::setActiveWindow(sales);
        auto* code = child<QLineEdit>(*sales, "edStockCode");
        for (int i = 0; i < 3; ++i) {
            // The last argument marks the event as an auto-repeat, which a QTest key click does
            // not do; hence the event is built by hand.
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
            // sendEvent delivers at once, so the visibility read after the loop already shows what
            // the repeats did.
            QCoreApplication::sendEvent(code, &repeat);
        }
        openAfterRepeats = sales->isVisible();
        QTest::keyClick(code, Qt::Key_Escape);
        closedAfterPress = !sales->isVisible();
    };
    ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F1)));
    EXPECT_TRUE(openAfterRepeats);
    EXPECT_TRUE(closedAfterPress);
}

// Every key of the screens the sale opens: the dialogs of the sales screen, the park picker,
// the tender and the card screen it opens. Each key is pressed once in a round; a key that
// closes its screen leaves the rest to the screen's next opening. The second round shows
// another screen over each before its keys.
class ScreenWalker {
public:
    explicit ScreenWalker(QStringList screens, std::function<int()> shown)
        : m_screens(std::move(screens)), m_shown(std::move(shown))
    {}
    // Walks `d` when it is one of the walked screens; false otherwise.
    bool walk(QDialog& d)
    {
        // The class name from the meta object carries its namespace, so screens must be listed as
        // "till::TfrmWQM003T"; a name without the prefix would never match.
        const QString name = QString::fromLatin1(d.metaObject()->className());
        if (!m_screens.contains(name))
            return false;
        // The keys are read once a round, at the screen's first opening; later openings go on with
        // what is left. If Esc, F3 and F10 are pending and Esc closes the screen, the next opening
        // starts with F3.
        if (!m_pending.contains(name)) {
            // Esc first: a key that does the screen's work (and closes it) comes after the others.
            QList<QKeyCombination> keys = offeredKeys(d);
            // Removing Esc and putting it back in front leaves exactly one, whether or not the
            // screen lists it among its keys.
            keys.removeAll(QKeyCombination(Qt::Key_Escape));
            keys.prepend(QKeyCombination(Qt::Key_Escape));
            m_pending.insert(name, keys);
            if (m_round == 1) {
                QDialog other(&d);
                other.show();
                QCoreApplication::processEvents();
                other.close();
                QApplication::setActiveWindow(&d);
            }
        }
        // The list is looked up anew on each turn, because a key may open another walked screen
        // whose nested walk inserts into the same map; a reference kept across the press could go
        // stale.
        while (d.isVisible() && !m_pending[name].isEmpty()) {
            // The key leaves the list before it is pressed. If the press closes the screen or
            // opens it again, the key is not repeated.
            const QKeyCombination key = m_pending[name].takeFirst();
            ++pressed;
            const KeyAnswer a = pressAndJudge(d, key, m_shown, nullptr);
            const QString line =
                QStringLiteral("round %1 %2 %3: %4").arg(m_round + 1).arg(name, keyName(key), a.text());
            log << line;
            if (a.silent())
                silent << line;
        }
        // A screen this one opens and whose keys are not all pressed yet is opened again.
        if (const auto child = reopen.constFind(name); child != reopen.cend())
            for (int i = 0; i < 8 && d.isVisible() && m_screens.contains(child->first) && !done(child->first); ++i) {
                // The count grows only when some walk presses a key, so an unchanged count means
                // that the opener led to no pending key and further tries would be no use. The
                // opener's own answer is not judged here.
                const int before = pressed;
                pressAndJudge(d, child->second, m_shown, nullptr);
                if (pressed == before)
                    break;
            }
        // True even when no key was left to press: the dialog belongs to the walker, and the
        // caller need not look at it further.
        return true;
    }
    // The key of a walked screen that opens another walked screen.
    QMap<QString, std::pair<QString, QKeyCombination>> reopen;
    // A screen not yet opened in this round is not done, since it has no entry; only an entry
    // whose list has run empty counts.
    bool done(const QString& name) const { return m_pending.contains(name) && m_pending[name].isEmpty(); }
    void nextRound()
    {
        // Forgetting the pending lists makes each screen read its keys again at its next opening,
        // so done() is false for all of them until then. The logs and the count go on across
        // rounds.
        ++m_round;
        m_pending.clear();
    }
    QStringList log, silent;
    // Never reset; callers compare it before and after an opener to see whether a walk made
    // progress.
    int pressed = 0;

private:
    QStringList m_screens;
    std::function<int()> m_shown;
    // By class name: no entry means not opened in this round, an empty list means fully walked.
    QMap<QString, QList<QKeyCombination>> m_pending;
    int m_round = 0;
};

struct SubScreen {
    const char* screen; // its class
    QKeyCombination opener; // the sales screen's key that opens it
    bool needsALine;
    bool cardTerminal; // the till takes cards at its terminal
    Qt::Key menuKey = Qt::Key_F1; // the main menu's key of the sale: Cash Sale, or F3 Cash Return
};

class EverySubScreenKey : public SalesScreenKeys, public ::testing::WithParamInterface<SubScreen> {
protected:
    // The rights are granted in every case here, as the openers must get through to their screens
    // for the walk to start.
    void SetUp() override
    {
        SalesScreenKeys::SetUp();
        for (int access : {55, 56, 64, 81, 82, 531, 532})
            setGroupAccess(QStringLiteral("CASHIER"), access, QStringLiteral("Y"));
        // The offline card capture (TIL 90), which the demo grants no one, for its screen's walk.
        if (QByteArray(GetParam().screen) == "till::TfrmWQM004TA")
            exec(QStringLiteral("INSERT INTO SYSGrpAccess (CO, UserGroup, ModCode, AccessNo, Options) "
                                "VALUES ('01', 'CASHIER', 'TIL', 90, 'Y')"));
        tender_InstallCardScreens();
    }
};

// The menu key opens the sale, whose callback presses the opener until the target is walked. The
// opened dialogs enter the same callback from within that press and go to the walker.
TEST_P(EverySubScreenKey, OpensItsScreenDoesItsWorkOrSaysWhyNot)
{
    const SubScreen c = GetParam();
    const QString target = QString::fromLatin1(c.screen);
    auto menu = startTill();
    ASSERT_TRUE(started);
    // A till that takes cards at its terminal (BRANCH 41, a terminal set up), or one whose
    // cashier types the card amount in.
    for (TParameter& p : Glob().TillParamList)
        if (p.ParamCode == QLatin1String("BRANCH") && p.ParamNo == 41)
            p.ParamValue = c.cardTerminal ? QStringLiteral("Y") : QStringLiteral("N");
    // Added as well as changed above, so the parameter is there with Y even when the loop found
    // none to change.
    if (c.cardTerminal) {
        Glob().TillParamList.append(TParameter{QStringLiteral("BRANCH"), 41, QString(), QStringLiteral("Y")});
        Glob().CardTerminal.DeviceID = QStringLiteral("PED1");
        Glob().CardTerminal.Status = QStringLiteral("Y");
    }
    // A parked sale for the park picker to list.
    exec(QStringLiteral("INSERT INTO POSParkHeader (CO, Branch, TillNo, TxTp, DocNo, TranDate, Account, Name, "
                        "TotalIncl, Status) VALUES ('01', '001', '02', 'POSCSH', '0200001', '2026/05/14', 'CASH', "
                        "'Cash Sales', 11.50, 'A')"));
    // The tender and the card screen are always on the list, because they lie on the way to the
    // deeper targets: F10 opens the tender, F3 there the card screen, F5 there the capture screen.
    // Naming the target twice does no harm, as the list is only searched.
    ScreenWalker walker({target, QStringLiteral("till::TfrmWQM003T"), QStringLiteral("till::TfrmWQM004T")},
                        [&] { return int(screensShown.size()); });
    walker.reopen.insert(QStringLiteral("till::TfrmWQM003T"),
                         {QStringLiteral("till::TfrmWQM004T"), QKeyCombination(Qt::Key_F3)});
    // Takes effect only when the capture screen is the target, since the walker reopens only
    // screens on its own list.
    walker.reopen.insert(QStringLiteral("till::TfrmWQM004T"),
                         {QStringLiteral("till::TfrmWQM004TA"), QKeyCombination(Qt::Key_F5)});
    bool ending = false, reached = false;
    onScreen = [&](QDialog& d) {
        // A cash return starts with a supervisor's consent.
        if ((ending || !reached) && answerSupervisor(d))
            return;
        if (walker.walk(d))
            return;
        auto* sales = dynamic_cast<TfrmWQM002T*>(&d);
        if (!sales)
            return;
        // From here on supervisor prompts are left unanswered until the sale is being ended.
        reached = true;
        auto* code = child<QLineEdit>(*sales, "edStockCode");
        if (c.needsALine)
            typeInto(code, QStringLiteral("MILK"));
        // Both rounds run within one open sale, so what the first leaves behind is still there in
        // the second.
        for (int round = 0; round < 2; ++round) {
            // A key that closes the target costs one opening: with three such keys, three presses
            // of the opener are needed. Twelve is the limit.
            for (int i = 0; i < 12 && !walker.done(target); ++i) {
                const int before = walker.pressed;
                QApplication::setActiveWindow(sales);
                // The key goes to the field that has the focus, as a cashier's would, and to the
                // stock code field when none has it.
                QTest::keyClick(sales->focusWidget() ? sales->focusWidget() : code, c.opener.key(),
                                c.opener.keyboardModifiers());
                if (walker.pressed == before)
                    break; // the key opened none of the walked screens
            }
            // EXPECT and not ASSERT, so that a failed walk still runs on to the code that ends the
            // sale.
            EXPECT_TRUE(walker.done(target)) << "round " << round + 1 << ": " << c.screen << " not walked";
            if (round == 0) {
                walker.nextRound();
                // What the first round added (a discount, a delivery charge) is reset, so that
                // the screen opens again.
                if (sales->entry().sStopCapture) {
                    // The answer is prepared before F12, because the question comes up and must be
                    // answered while the key is still being handled.
                    dialogs.answerNext(true);
                    QApplication::setActiveWindow(sales);
                    QTest::keyClick(sales->focusWidget() ? sales->focusWidget() : code, Qt::Key_F12);
                }
            }
        }
        ending = true;
        for (int i = 0; i < 4 && sales->isVisible(); ++i) {
            QApplication::setActiveWindow(sales);
            QTest::keyClick(sales->focusWidget() ? sales->focusWidget() : code, Qt::Key_Escape);
        }
        ending = false;
    };
    ASSERT_TRUE(menu->pressKey(QKeySequence(c.menuKey)));
    EXPECT_TRUE(reached) << ScriptedDialogs::forms().join(QLatin1Char(',')).toStdString();
    if (HasFailure() || !walker.silent.isEmpty() || qEnvironmentVariableIsSet("TILL_TEST_KEY_LOG"))
        for (const QString& l : walker.log)
            std::cerr << l.toStdString() << "\n";
    EXPECT_TRUE(walker.silent.isEmpty()) << walker.silent.join(QStringLiteral("; ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Screens, EverySubScreenKey,
    ::testing::Values(SubScreen{"till::TfrmWQM002TA", QKeyCombination(Qt::ControlModifier, Qt::Key_J), true, false},
                      SubScreen{"till::TfrmWQM002TB", QKeyCombination(Qt::ControlModifier, Qt::Key_N), false, false},
                      SubScreen{"till::TfrmWQM002TC", QKeyCombination(Qt::ControlModifier, Qt::Key_L), true, false},
                      SubScreen{"till::TfrmWQM002TD", QKeyCombination(Qt::ControlModifier, Qt::Key_I), false, false},
                      SubScreen{"till::TfrmWQM002TD", QKeyCombination(Qt::ControlModifier, Qt::Key_I), false, false,
                                Qt::Key_F3},
                      SubScreen{"till::TfrmWQM011T", QKeyCombination(Qt::AltModifier, Qt::Key_2), false, false},
                      SubScreen{"till::TfrmWQM003T", QKeyCombination(Qt::Key_F10), true, false},
                      SubScreen{"till::TfrmWQM004T", QKeyCombination(Qt::Key_F10), true, true},
                      SubScreen{"till::TfrmWQM004TA", QKeyCombination(Qt::Key_F10), true, true}),
    [](const auto& info) {
        // Drops the six characters of "till::", which a test name may not contain. The two rows
        // for TfrmWQM002TD are told apart by the menu key: the one with F3 becomes
        // TfrmWQM002TD_InACashReturn.
        std::string name = std::string(info.param.screen).substr(6);
        if (info.param.menuKey == Qt::Key_F3)
            name += "_InACashReturn";
        return info.param.cardTerminal ? name + "_FromTheTender" : name;
    });

// The account screen of an account sale, reached from the main menu, and the parked-sales
// viewer of the till's utilities: every key, twice, the second time after another screen was
// shown over it; an account typed first, so that F10 has its sale to open.
struct MenuScreen {
    const char* screen;
    const char* account; // typed and accepted before the keys; empty: none
};

// Uses the base set-up as it is, so these screens are walked without any rights being added.
class EveryMenuScreenKey : public SalesScreenKeys, public ::testing::WithParamInterface<MenuScreen> {};

TEST_P(EveryMenuScreenKey, OpensItsScreenDoesItsWorkOrSaysWhyNot)
{
    const MenuScreen c = GetParam();
    const QString target = QString::fromLatin1(c.screen);
    const QString account = QString::fromLatin1(c.account);
    auto menu = startTill();
    ASSERT_TRUE(started);
    ScreenWalker walker({target}, [&] { return int(screensShown.size()); });
    int salesOpened = 0;
    onScreen = [&](QDialog& d) {
        // A sale that F10 opens is counted and left again at once with Esc while still empty, so
        // that control returns to the account screen's walk.
        if (auto* sales = dynamic_cast<TfrmWQM002T*>(&d)) {
            ++salesOpened;
            QApplication::setActiveWindow(sales);
            QTest::keyClick(child<QLineEdit>(*sales, "edStockCode"), Qt::Key_Escape);
            return;
        }
        // Runs at each opening of the account screen, not just the first, because a reopened
        // screen needs its account again before the remaining keys are pressed.
        if (auto* details = dynamic_cast<TfrmWQM001T*>(&d); details && !account.isEmpty()) {
            details->edAccount->setFocus();
            QTest::keyClicks(details->edAccount, account);
            QTest::keyClick(details->edAccount, Qt::Key_Return);
        }
        walker.walk(d);
    };
    // Anything other than the account screen is opened through the parked-sales viewer, so a
    // further screen in the suite would need its own branch. The result of the menu key is not
    // checked here; a screen that fails to open shows up as not walked.
    const auto open = [&] {
        if (target == QLatin1String("till::TfrmWQM001T")) {
            menu->pressKey(QKeySequence(Qt::Key_F2));
        } else {
            spv_ViewParkSales();
        }
    };
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 6 && !walker.done(target); ++i)
            open();
        EXPECT_TRUE(walker.done(target)) << "round " << round + 1 << ": " << c.screen << " not walked";
        if (round == 0)
            walker.nextRound();
    }
    if (!account.isEmpty()) {
        // One sale for each round: the walker presses F10 once in a round, and there are two.
        EXPECT_EQ(salesOpened, 2) << "F10 opens the account sale";
    }
    if (HasFailure() || !walker.silent.isEmpty() || qEnvironmentVariableIsSet("TILL_TEST_KEY_LOG"))
        for (const QString& l : walker.log)
            std::cerr << l.toStdString() << "\n";
    EXPECT_TRUE(walker.silent.isEmpty()) << walker.silent.join(QStringLiteral("; ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Screens, EveryMenuScreenKey,
                         ::testing::Values(MenuScreen{"till::TfrmWQM001T", ""},
                                           MenuScreen{"till::TfrmWQM001T", "BUILD01"},
                                           MenuScreen{"till::TfrmWQM830K", ""}),
                         [](const auto& info) {
                             // An empty account ends at its first character and adds nothing, so
                             // the two rows for TfrmWQM001T differ by the suffix that BUILD01
                             // brings.
                             return std::string(info.param.screen).substr(6) +
                                    (*info.param.account ? "_AnAccountTyped" : "");
                         });

} // namespace
