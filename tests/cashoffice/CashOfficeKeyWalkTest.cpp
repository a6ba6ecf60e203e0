// The cash office screens' keys on the offscreen platform: every key each screen offers, with
// its rights and its rows there or not, pressed on the screen as it opened and again after
// another screen was shown over it and closed. Each key opens its screen, does its work (the
// screen closes, moves on, prints or kicks the drawer) or says why not; none does nothing.
#include "CashupTestEnv.h"
#include "ScreensTestEnv.h"
#include "cashoffice/screens/CashOfficeScreens.h"
#include "cashoffice/screens/WQM010T.h"
#include "cashoffice/screens/WQM020T.h"
#include "cashoffice/screens/WQM021T.h"
#include "cashoffice/screens/WQM030T.h"
#include "cashoffice/screens/WQM060T.h"
#include "cashoffice/screens/WQM100T.h"
#include "cashoffice/screens/WQM101T.h"
#include "cashoffice/screens/WQM110T.h"
#include "cashoffice/screens/WQM120T.h"
#include "cashoffice/screens/WQM130T.h"
#include "cashoffice/screens/WQM812T.h"
#include "cashoffice/screens/WQM815T.h"
#include "core/CashGuardLink.h"
#include "core/CashOfficeMenuScreens.h"
#include "platform/cashguard/CashGuardControl.h"
#include "platform/ui/ModalHost.h"
#include "recycler/CashRecycler.h"
#include "support/ScriptedRecycler.h"

#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

#include <functional>
#include <memory>

using namespace till;
using namespace till::test;

namespace {

// What a key press may have answered with.
struct Seen {
    // The dialog, screen, supervisor, printer and device fields are running totals, not contents.
    // A snapshot before the key and one after it are compared, so one more entry in a log is
    // enough to show an answer.
    qsizetype dialogs = 0;
    qsizetype screens = 0;
    qsizetype asked = 0;
    int jobs = 0;
    // Stays 0 on walks without a scripted recycler, the simulated cash unit's included; on those
    // the answer has to show in one of the other fields.
    qsizetype deviceCalls = 0;
    QStringList status;
    // Kept only to be compared with the later focus widget; it is not followed, so it need not
    // outlive the widget it points to.
    QWidget* focus = nullptr;
    QList<int> pages;
    QStringList texts; // what the screen shows in its fields
    bool visible = true;
};

// One parameter of the walk: which screen is opened and the state the till is put in before it.
// The device comes last with a default, so that a walk on a till without one is written with four
// values.
struct Walk {
    const char* name;
    // Matched as text by make(), prepareTill(), keysOf() and moveTo(). A suffix such as
    // "-Balancing", "-Earlier", "-NoDate" or "-View" picks the starting place or mode on the same
    // form, so a new name has to be known to each of them that treats it specially.
    const char* screen;
    bool on; // the rights granted, or refused
    bool rows; // the list's rows there, or none
    // CashUnit is the simulated driver behind CashGuardLink; Recycler and FailingRecycler are both
    // the scripted recycler, the second with its getStatus call set to fail.
    enum Device { NoDevice, CashUnit, Recycler, FailingRecycler } device = NoDevice;
};

// GoogleTest finds this by the argument's type and prints the walk's name in its messages; without
// it a struct is printed as raw bytes.
void PrintTo(const Walk& w, std::ostream* os) { *os << w.name; }

// The demo till open on cash-up 7 with an earlier cash-up 5, a payout code, two coins; the
// walk's rights, rows and device.
class CashOfficeKeys : public CashupFixture<ScreenTest> {
protected:
    // Supplied by the parameterised classes below, since each holds its walk in a different
    // parameter type. SetUp() and TearDown() both read it, so it must give the same walk for the
    // whole test.
    virtual const Walk& walk() const = 0;

    void SetUp() override
    {
        // The base fixture must have succeeded before any row is written here. A fatal assertion
        // leaves only the function it stands in, so the failure is asked for explicitly
        // afterwards.
        CashupFixture<ScreenTest>::SetUp();
        if (HasFatalFailure())
            return;
        const bool on = walk().on;
        // The balancing page is walked with its right; the keys on it with theirs on and off.
        if (QString::fromLatin1(walk().screen) == QLatin1String("WQM010T-Balancing"))
            grant(516);
        for (int right : {7, 516, 528, 532})
            grant(right, on ? QStringLiteral("Y") : QStringLiteral("N"));
        TUserProfile& user = Glob().UserProfile;
        user.AllowCash = user.AllowCheques = user.AllowCreditCards = user.AllowVouchers = QStringLiteral("Y");
        Glob().DebtorBranch = QStringLiteral("001");
        Glob().TillParamList.append(TParameter{QStringLiteral("CO"), 1, QString(), QStringLiteral("15")});
        exec(QStringLiteral("UPDATE POSTillMaster SET Cash = 2000"));
        // Old codes of this type go first, so that PTY is the only payout code; the payout rows
        // inserted further down carry the same code.
        exec(QStringLiteral("DELETE FROM SYSCodeMaster WHERE CodeType = 'POSCPC'"));
        exec(QStringLiteral("INSERT INTO SYSCodeMaster (CO, CodeType, Code, Description, GLAccNo, AllowVAT, UserFld3) "
                            "VALUES ('01', 'POSCPC', 'PTY', 'Petty cash', '4200', 'N', '')"));
        // The coin table is cut down to one note of 100 and one coin of 5, so the coinage screen's
        // rows do not depend on what the demo data holds.
        exec(QStringLiteral("DELETE FROM SYSCoinMaster"));
        exec(QStringLiteral("INSERT INTO SYSCoinMaster (CO, CoinCode, Description, CoinValue, CoinType) VALUES "
                            "('01', 'N100', 'R100 Note', 100, 'N'), ('01', 'C500', 'R5 Coin', 5, 'C')"));
        // An earlier, closed cash-up to view.
        exec(QStringLiteral("INSERT INTO POSTillHistory (CO, Branch, TillNo, CashUpNo, CashUpDate, OpenFloat, "
                            "CloseFloat) VALUES ('01', '001', '01', 5, '2026/05/13', 400, 400)"));
        // Without rows the lists stay without these entries, which is how the "choose one in the
        // list first" answers are reached. The payouts and the pickup belong to the open cash-up
        // 7, while the cash-office record is for till 02 and cash-up 5.
        if (walk().rows) {
            // The same insert runs once for each document type, with the type bound to the
            // placeholder; the two rows share number 100 and differ only in TxTp.
            for (const char* txTp : {"POSDBP", "POSDSR"})
                exec(QStringLiteral("INSERT INTO POSPayOuts (CO, Branch, TillNo, CashupNo, TxTp, DocNo, PayDate, "
                                    "PayTime, Amount, VATAmount, PayOutCode) VALUES ('01', '001', '01', 7, ?, '100', "
                                    "'2026/05/14', '09:00:00', 20, 0, 'PTY')"),
                     {QString::fromLatin1(txTp)});
            pickup(tenders(300));
            exec(QStringLiteral("INSERT INTO POSCOFMaster (CO, Branch, TillNo, CashUpNo, CashUpDate, Cash, Status) "
                                "VALUES ('01', '001', '02', 5, '2026/05/12', 640, 'O')"));
            exec(QStringLiteral("INSERT INTO DOCHeader (CO, Branch, SourceBranch, TillNo, TxTp, DocNo, TranDate, "
                                "Account, Name, TotalIncl, Cash) VALUES ('01', '001', '001', '01', 'DEBPMT', '501', "
                                "'2026/05/14', 'ACC001', 'Acme', 50, 50)"));
        }
        // The driver is named before the control is created, and the cast then proves that the
        // control made is the simulated one. A failed assertion here leaves SetUp() at once;
        // GoogleTest then skips the test body but still runs TearDown(), which frees the control.
        if (walk().device == Walk::CashUnit) {
            Glob().CashDeviceActive = QStringLiteral("Y");
            sfg_SetCashGuardDriver(kSimulatedCashGuardDriver);
            QString reason;
            ASSERT_TRUE(CashGuardLink::instance().createControl(reason)) << reason.toStdString();
            auto* unit = dynamic_cast<SimulatedCashGuard*>(CashGuardLink::instance().control());
            ASSERT_NE(unit, nullptr);
            // The unit starts with 500000 cents, that is 5000.00, so that it has cash to work with
            // when a key asks for it.
            unit->contentCents = 500000;
        } else if (walk().device != Walk::NoDevice) {
            // The recycler is switched on by a different setting from the cash unit's. Both
            // recycler walks get the same inventory reply; the failing one differs only in the
            // call that fails, so a different answer from the screen comes from that failure.
            Glob().CashCollectActive = QStringLiteral("Y");
            recycler = std::make_unique<ScriptedRecycler>();
            recycler->inventoryReply = ScriptedRecycler::replyText({{4, {{5000, 4, 2}}}, {2, {{10000, 3, 2}}}});
            if (walk().device == Walk::FailingRecycler)
                recycler->failing = QStringList{QStringLiteral("getStatus")};
        }
        // Puts the real menu runners in place, so that a menu key opens its screen, which the
        // handler below sees. The debtor picker is replaced by one that returns a default pick at
        // once, so no key waits for a choice of account.
        sco_InstallCashOfficeMenuScreens();
        sap_SetDebtorPicker([] { return TDebtorPick{}; });
        // Every screen a key opens is recorded and closed; the screen walked is walked.
        screens.on<QDialog>([this](QDialog& d) {
            // The walk is taken out of m_walk before it is called, so it runs once for each run()
            // even if the handler is entered again while the walk is pressing keys. Screens other
            // than the walked one pass through here untouched.
            if (&d == m_walked && m_walk)
                std::exchange(m_walk, nullptr)(d);
        });
    }
    void TearDown() override
    {
        // The picker and the menu runners are set outside the fixture object and would outlive it,
        // so they are taken away before the next test starts.
        sap_SetDebtorPicker(nullptr);
        sfg_SetCashOfficeMenuRunners({});
        if (walk().device == Walk::CashUnit)
            CashGuardLink::instance().freeControl();
        recycler.reset();
        gci_SetRecycler(nullptr);
        ScreenTest::TearDown();
    }

    // The screen, made as its caller makes it, its till row as it needs it.
    std::unique_ptr<QDialog> make(const QString& screen)
    {
        // A prefix is compared where one form serves several walks: "WQM010T", "WQM010T-Earlier"
        // and "WQM010T-Balancing" all make the same form, and moveTo() brings it to the right
        // place once it is up.
        if (screen.startsWith(QLatin1String("WQM010T")))
            return std::make_unique<TfrmWQM010T>();
        if (screen == QLatin1String("WQM020T"))
            return std::make_unique<TfrmWQM020T>();
        if (screen == QLatin1String("WQM021T"))
            return std::make_unique<TfrmWQM021T>();
        if (screen == QLatin1String("WQM030T"))
            return std::make_unique<TfrmWQM030T>();
        if (screen.startsWith(QLatin1String("WQM060T")))
            return std::make_unique<TfrmWQM060T>();
        if (screen == QLatin1String("WQM040T"))
            return std::make_unique<TfrmWQM040T>();
        if (screen == QLatin1String("WQM041T")) {
            auto s = std::make_unique<TfrmWQM041T>();
            // This form is given its account before it is shown; ACC001 is also the account of the
            // payment row that SetUp() inserts.
            s->xAccount = QStringLiteral("ACC001");
            return s;
        }
        if (screen == QLatin1String("WQM100T"))
            return std::make_unique<TfrmWQM100T>();
        if (screen.startsWith(QLatin1String("WQM101T")))
            return std::make_unique<TfrmWQM101T>();
        if (screen == QLatin1String("WQM110T"))
            return std::make_unique<TfrmWQM110T>();
        if (screen == QLatin1String("WQM111T")) {
            auto s = std::make_unique<TfrmWQM111T>();
            // Takes the newest cash-office record, so one must exist by now. prepareTill() sees to
            // that, and run() calls it before make(). The number and date set below repeat those
            // of the inserted record.
            s->xRecID = rows(QStringLiteral("SELECT MAX(RecID) FROM POSCOFMaster"));
            s->xCashupNo = 5;
            s->xCashupDate = QStringLiteral("2026/05/12");
            return s;
        }
        if (screen.startsWith(QLatin1String("WQM120T")))
            return std::make_unique<TfrmWQM120T>();
        if (screen == QLatin1String("WQM121T"))
            return std::make_unique<TfrmWQM121T>();
        if (screen.startsWith(QLatin1String("WQM130T")))
            return std::make_unique<TfrmWQM130T>();
        if (screen == QLatin1String("WQM131T"))
            return std::make_unique<TfrmWQM131T>();
        if (screen == QLatin1String("WQM812T"))
            return std::make_unique<TfrmWQM812T>();
        if (screen == QLatin1String("WQM815T") || screen == QLatin1String("WQM815T-View")) {
            auto s = std::make_unique<TfrmWQM815T>();
            s->xCashupNo = 7;
            s->xViewMode = screen.endsWith(QLatin1String("View"));
            return s;
        }
        // Fails the test without stopping it; run() sees the null pointer and returns without
        // showing anything, so a misspelt screen name is reported rather than crashing.
        ADD_FAILURE() << "no screen " << screen.toStdString();
        return nullptr;
    }
    // The till as the screen expects to find it.
    void prepareTill(const QString& screen)
    {
        // The status is set both in the table and in the session, so that the two agree. This is
        // repeated for each run, because SetUp() runs once for a test while an earlier key may
        // already have opened the till.
        if (screen == QLatin1String("WQM030T")) {
            exec(QStringLiteral("UPDATE POSTillMaster SET Status = 'C'"));
            Glob().SessionTillStatus = QStringLiteral("C");
        } else if (screen == QLatin1String("WQM020T") || screen == QLatin1String("WQM021T")) {
            openTillRow(QStringLiteral("2026/05/12"), 7, QStringLiteral("612345678901"));
        } else if (screen == QLatin1String("WQM111T") &&
                   rows(QStringLiteral("SELECT COUNT(*) FROM POSCOFMaster")) == 0) {
            // On a walk without rows SetUp() leaves this table unfilled, yet the screen is opened
            // on a record. The count in the condition keeps a second record from being added when
            // there already is one.
            exec(QStringLiteral("INSERT INTO POSCOFMaster (CO, Branch, TillNo, CashUpNo, CashUpDate, Cash, Status) "
                                "VALUES ('01', '001', '02', 5, '2026/05/12', 640, 'O')"));
        } else if (screen == QLatin1String("WQM812T")) {
            exec(QStringLiteral("UPDATE POSTillMaster SET Status = 'X'"));
            Glob().SessionTillStatus = QStringLiteral("X");
        }
    }
    // The keys pressed by the full walk. An unknown name gives an empty list, which that test
    // refuses. The "-NoDate" names of WQM120T and WQM130T are not listed, as they are used only by
    // the shut-key test, which brings its own key.
    static QList<QKeyCombination> keysOf(const QString& screen)
    {
        const QKeyCombination esc(Qt::Key_Escape), enter(Qt::Key_Return);
        // Enter moves to the next field; the balancing page holds buttons only.
        if (screen == QLatin1String("WQM010T-Balancing"))
            return {Qt::Key_F2, Qt::Key_F3, Qt::Key_F5, Qt::Key_F6, Qt::Key_F9, Qt::Key_F11, esc};
        // Must come after the balancing page's own test, because this prefix matches that name too
        // and would add Enter to its keys.
        if (screen.startsWith(QLatin1String("WQM010T")))
            return {Qt::Key_F2, Qt::Key_F3, Qt::Key_F5, Qt::Key_F6, Qt::Key_F9, Qt::Key_F11, enter, esc};
        if (screen == QLatin1String("WQM020T"))
            return {Qt::Key_F2, Qt::Key_F10, esc};
        if (screen == QLatin1String("WQM021T"))
            return {Qt::Key_F2, Qt::Key_F5, Qt::Key_F10, esc};
        if (screen == QLatin1String("WQM030T"))
            return {Qt::Key_F5, Qt::Key_F10, esc};
        if (screen == QLatin1String("WQM060T") || screen == QLatin1String("WQM120T") ||
            screen == QLatin1String("WQM130T"))
            return {Qt::Key_Insert, Qt::Key_F5, Qt::Key_F9, esc};
        if (screen == QLatin1String("WQM040T"))
            return {Qt::Key_F5, Qt::Key_F10, esc};
        if (screen == QLatin1String("WQM041T"))
            return {esc};
        if (screen == QLatin1String("WQM100T"))
            return {Qt::Key_F2, Qt::Key_F5, Qt::Key_F10, Qt::Key_F11, esc};
        if (screen.startsWith(QLatin1String("WQM101T")))
            return {Qt::Key_Insert, Qt::Key_F2, Qt::Key_F3, enter, esc};
        if (screen == QLatin1String("WQM110T"))
            return {Qt::Key_Insert, Qt::Key_F2, Qt::Key_F5, esc};
        if (screen == QLatin1String("WQM111T") || screen == QLatin1String("WQM121T") ||
            screen == QLatin1String("WQM131T"))
            return {Qt::Key_F5, Qt::Key_F10, Qt::Key_F11, esc};
        // The two Alt combinations are button mnemonics; press() hands the modifier on to the key
        // click, and answered() waits for the click that follows a moment later.
        if (screen == QLatin1String("WQM812T"))
            return {enter, QKeyCombination(Qt::AltModifier, Qt::Key_P), QKeyCombination(Qt::AltModifier, Qt::Key_C),
                    esc};
        if (screen.startsWith(QLatin1String("WQM815T")))
            return {Qt::Key_F5, Qt::Key_F10, esc};
        return {};
    }
    // Where the walk starts on the screen: the cash-up's balancing page, an earlier cash-up.
    static void moveTo(const QString& screen, QDialog& d)
    {
        if (screen == QLatin1String("WQM010T-Balancing")) {
            auto& s = static_cast<TfrmWQM010T&>(d);
            // Goes to the page through the screen's own button, then checks the page index. A
            // failed assertion leaves only moveTo(), so the walk still runs afterwards, but the
            // test is already marked as failed.
            s.btnViewTillValues->click();
            ASSERT_EQ(s.pgCashup->currentIndex(), 1);
        } else if (screen == QLatin1String("WQM010T-Earlier")) {
            auto& s = static_cast<TfrmWQM010T&>(d);
            // At least two entries are needed: index 0 is where the screen opens, and index 1 is
            // an earlier cash-up, there because SetUp() inserted number 5 in the till's history.
            ASSERT_GT(s.cmbCashupNo->count(), 1);
            s.cmbCashupNo->setCurrentIndex(1);
            // The change handler is called directly after the index is set, and the view mode is
            // checked, so the walk cannot go on quietly with the open cash-up.
            s.cmbCashupNoChange();
            ASSERT_TRUE(s.sViewMode);
        } else if (screen.endsWith(QLatin1String("-NoDate"))) {
            auto* date = d.findChild<QLineEdit*>(QStringLiteral("edDate"));
            ASSERT_NE(date, nullptr);
            // The date is cleared and also given the focus, because press() sends its key to the
            // focused widget; the Return then lands in the field that has no date.
            date->clear();
            date->setFocus();
        } else if (screen == QLatin1String("WQM101T-Earlier")) {
            auto& s = static_cast<TfrmWQM101T&>(d);
            ASSERT_GT(s.cmbCashupNo->count(), 1);
            s.cmbCashupNo->setCurrentIndex(1);
            // The hidden button proves that the earlier cash-up has been taken up; it is what
            // tells this state from the open cash-up.
            ASSERT_FALSE(s.btnNewPickup->isVisible());
        }
    }
    // Before each key: a count to clear or accept on the coinage screen.
    static void beforeKey(QDialog& d)
    {
        // Puts a count of 3 in the first row, so that clearing has something to change and
        // accepting has something to take. Screens of other types, viewed counts and an empty list
        // are left alone.
        if (auto* c = dynamic_cast<TfrmWQM815T*>(&d); c && !c->xViewMode && !c->rows().isEmpty())
            c->setCount(0, QStringLiteral("3"));
    }

    Seen seen(QDialog& d) const
    {
        Seen s;
        s.dialogs = sfg_DialogLog().size();
        s.screens = screens.shown.size();
        s.asked = supervisorAsked.size();
        // Connections to the test printer stand for both slips and drawer kicks, so either one
        // counts as an answer.
        s.jobs = printer.connectionCount();
        s.deviceCalls = recycler ? recycler->calls.size() : 0;
        // All four panels of each status bar go into one list. The lists are compared by position,
        // which works because the child widgets are found in the same order as long as the
        // screen's widgets stay the same.
        for (auto* bar : d.findChildren<ui::TillStatusBar*>())
            for (int i = 0; i < 4; ++i)
                s.status << bar->panelText(i);
        s.focus = d.focusWidget();
        for (auto* stack : d.findChildren<QStackedWidget*>())
            s.pages << stack->currentIndex();
        s.visible = d.isVisible();
        for (auto* edit : d.findChildren<QLineEdit*>())
            s.texts << edit->text();
        return s;
    }
    // Any difference between the two snapshots counts as an answer, whether or not it is the right
    // one; the shut-key test checks the wording. The status text is held back for a stricter rule
    // of its own.
    bool changed(QDialog& d, const Seen& before) const
    {
        const Seen after = seen(d);
        if (after.dialogs != before.dialogs || after.screens != before.screens || after.asked != before.asked ||
            after.visible != before.visible || after.pages != before.pages || after.focus != before.focus ||
            after.texts != before.texts || after.jobs != before.jobs || after.deviceCalls != before.deviceCalls)
            return true;
        // A changed status counts only if some panel still shows text. Panels going from blank to
        // "Choose one" is an answer; panels going from "Busy" to all blank is not, because a
        // message that merely vanished tells the cashier nothing.
        return after.status != before.status && after.status.join(QString()).trimmed() != QString();
    }
    // A button's mnemonic clicks a moment later; a slip or the drawer's kick reaches the printer
    // a little later.
    bool answered(QDialog& d, const Seen& before) const
    {
        // Handles events while it waits and returns as soon as something changed, so only a silent
        // key costs the full 1.5 seconds.
        return QTest::qWaitFor([&] { return changed(d, before); }, 1500);
    }
    // Presses the key on the screen's focus; false when nothing answered.
    bool press(QDialog& d, QKeyCombination key)
    {
        // Focus and shortcuts follow the active window, and on the offscreen platform no window
        // manager activates the screen, least of all after another window was closed over it.
        QApplication::setActiveWindow(&d);
        QCoreApplication::processEvents();
        settle(d);
        // The status bar's message panel starts empty, so that the same message said again shows.
        for (auto* bar : d.findChildren<ui::TillStatusBar*>())
            bar->setPanelText(1, QString());
        // Done before the snapshot is taken, so that the count typed here is part of the starting
        // state and is not mistaken for the key's answer.
        beforeKey(d);
        const Seen before = seen(d);
        // A screen without a focused field, such as a page of buttons, takes the key itself.
        QWidget* target = d.focusWidget() ? d.focusWidget() : &d;
        // Timers that are still active after settle() are repeating ones. They are noted here so
        // that only timers started by the key are fired below; firing an old one could change the
        // screen and pass for an answer.
        QList<ui::TillTimer*> running;
        for (auto* timer : d.findChildren<ui::TillTimer*>())
            if (timer->isActive())
                running << timer;
        QTest::keyClick(target, key.key(), key.keyboardModifiers());
        QCoreApplication::processEvents();
        // What the key started on a timer runs now, as its period would pass.
        for (auto* timer : d.findChildren<ui::TillTimer*>())
            if (timer->isActive() && !running.contains(timer))
                timer->fire();
        QCoreApplication::processEvents();
        // The screen may have closed by now, but run() still owns the dialog, so its fields and
        // its visibility can be read.
        return answered(d, before);
    }
    static void showAnotherOver(QDialog& d)
    {
        // The second window is a child of the walked screen and is shown without a modal loop.
        // Events are handled after the show and again after the close, so that focus and
        // activation really move away before the next key is pressed.
        QDialog other(&d);
        other.show();
        QCoreApplication::processEvents();
        other.close();
        QCoreApplication::processEvents();
    }
    // Runs a fresh screen with `walk` while it is up.
    void run(const QString& screen, std::function<void(QDialog&)> walk)
    {
        // The till comes first, because make() may already read the database, as it does for the
        // cash-office record of WQM111T.
        prepareTill(screen);
        auto d = make(screen);
        if (!d)
            return;
        m_walked = d.get();
        // The name and the walk are captured by value, since the function is kept in a member and
        // called later, from the handler that SetUp() registered.
        m_walk = [screen, walk](QDialog& s) {
            moveTo(screen, s);
            walk(s);
        };
        // Blocks until the screen closes. The walk happens inside this call, so whatever it
        // recorded is ready when run() returns.
        ui::execModal(*d);
        // Both are cleared before the dialog is destroyed: a later dialog could be given the same
        // address, and the handler would then take it for the walked screen.
        m_walked = nullptr;
        m_walk = nullptr;
    }

    // The screen's own timed steps (the device's opening inventory, the unit's start, the
    // balance's look-up) are over before a key: the test's timers run when fired.
    static void settle(QDialog& d)
    {
        // One step may start the timer of the next, so firing is repeated, but for three rounds at
        // most, since a repeating timer stays active and would keep the loop going. It ends early
        // when nothing was fired or when a step closed the screen.
        for (int round = 0; round < 3; ++round) {
            bool fired = false;
            for (auto* timer : d.findChildren<ui::TillTimer*>())
                if (timer->isActive()) {
                    timer->fire();
                    fired = true;
                }
            QCoreApplication::processEvents();
            if (!fired || !d.isVisible())
                return;
        }
    }

    // Null unless the walk has a recycler; seen() checks this before it counts the calls.
    std::unique_ptr<ScriptedRecycler> recycler;
    // Points to the dialog owned by run() and is set only while that dialog is up.
    QDialog* m_walked = nullptr;
    std::function<void(QDialog&)> m_walk;
};

class EveryCashOfficeKey : public CashOfficeKeys, public ::testing::WithParamInterface<Walk> {
protected:
    const Walk& walk() const override { return GetParam(); }
};

// Each key gets a fresh screen, but the database and session are shared by all keys of a walk.
// Silent presses are collected instead of asserted one by one, so a single failure names every key
// that did nothing, for example "F9 after another screen".
TEST_P(EveryCashOfficeKey, OpensItsScreenDoesItsWorkOrSaysWhyNot)
{
    const Walk w = walk();
    const QString screen = QString::fromLatin1(w.screen);
    const QList<QKeyCombination> keys = keysOf(screen);
    ASSERT_FALSE(keys.isEmpty());
    QStringList silent;
    for (const QKeyCombination key : keys) {
        const QString name = QKeySequence(key).toString();
        bool closed = false;
        run(screen, [&](QDialog& d) {
            // A screen that closed itself while opening would make each key look silent, so this
            // is reported under its own words and the key is not pressed.
            if (!d.isVisible()) {
                silent << QStringLiteral("the screen did not stay open");
                return;
            }
            if (!press(d, key))
                silent << name + QStringLiteral(" first");
            // After a key has closed the screen, nothing can be shown over it, so the second press
            // is left to a new run below.
            if (!d.isVisible()) {
                closed = true;
                return;
            }
            showAnotherOver(d);
            if (!press(d, key))
                silent << name + QStringLiteral(" after another screen");
        });
        // A key that closed the screen is tried on a screen another one was shown over.
        if (closed)
            run(screen, [&](QDialog& d) {
                showAnotherOver(d);
                if (!press(d, key))
                    silent << name + QStringLiteral(" after another screen");
            });
    }
    EXPECT_TRUE(silent.isEmpty()) << w.name << " did nothing on: " << silent.join(QStringLiteral(", ")).toStdString();
}

// The walk's name becomes part of the test's name, so it must be unique and hold only letters and
// digits. AccountPaymentsRefused has its rights off but its rows there, so that the refusal is met
// on a filled list and not only on an empty one.
INSTANTIATE_TEST_SUITE_P(
    Screens, EveryCashOfficeKey,
    ::testing::Values(
        Walk{"CashupOn", "WQM010T", true, true}, Walk{"CashupOff", "WQM010T", false, false},
        Walk{"CashupEarlierOn", "WQM010T-Earlier", true, true},
        Walk{"CashupEarlierOff", "WQM010T-Earlier", false, false},
        Walk{"CashupBalancingOn", "WQM010T-Balancing", true, true},
        Walk{"CashupBalancingOff", "WQM010T-Balancing", false, false}, Walk{"AutoRestartOn", "WQM020T", true, true},
        Walk{"AutoRestartOff", "WQM020T", false, false}, Walk{"ContinueTradingOn", "WQM021T", true, true},
        Walk{"ContinueTradingOff", "WQM021T", false, false}, Walk{"OpenTillOn", "WQM030T", true, true},
        Walk{"OpenTillOff", "WQM030T", false, false}, Walk{"AccountPaymentsOn", "WQM060T", true, true},
        Walk{"AccountPaymentsOff", "WQM060T", false, false}, Walk{"AccountPaymentsRefused", "WQM060T", false, true},
        Walk{"AccountPaymentOn", "WQM040T", true, true}, Walk{"AccountPaymentOff", "WQM040T", false, false},
        Walk{"AccountBalances", "WQM041T", true, true}, Walk{"PickupOn", "WQM100T", true, true},
        Walk{"PickupOff", "WQM100T", false, false}, Walk{"PickupsOn", "WQM101T", true, true},
        Walk{"PickupsOff", "WQM101T", false, false}, Walk{"PickupsEarlier", "WQM101T-Earlier", true, true},
        Walk{"ManagementPickupsOn", "WQM110T", true, true}, Walk{"ManagementPickupsOff", "WQM110T", false, false},
        Walk{"ManagementPickupOn", "WQM111T", true, true}, Walk{"ManagementPickupOff", "WQM111T", false, false},
        Walk{"PayoutsOn", "WQM120T", true, true}, Walk{"PayoutsOff", "WQM120T", false, false},
        Walk{"PayoutOn", "WQM121T", true, true}, Walk{"PayoutOff", "WQM121T", false, false},
        Walk{"ReceiptsOn", "WQM130T", true, true}, Walk{"ReceiptsOff", "WQM130T", false, false},
        Walk{"ReceiptOn", "WQM131T", true, true}, Walk{"ReceiptOff", "WQM131T", false, false},
        Walk{"UnlockKey", "WQM812T", true, true}, Walk{"CoinageOn", "WQM815T", true, true},
        Walk{"CoinageOff", "WQM815T", false, false}, Walk{"CoinageViewed", "WQM815T-View", true, true},
        // With a cash-handling unit and with a recycler the device's keys act and the drawer's
        // and the coinage's are the device's.
        Walk{"CashupCashUnit", "WQM010T", true, true, Walk::CashUnit},
        Walk{"CashupRecycler", "WQM010T", true, true, Walk::Recycler},
        Walk{"AutoRestartCashUnit", "WQM020T", true, true, Walk::CashUnit},
        Walk{"AutoRestartRecycler", "WQM020T", true, true, Walk::Recycler},
        Walk{"ContinueTradingCashUnit", "WQM021T", true, true, Walk::CashUnit},
        Walk{"ContinueTradingRecycler", "WQM021T", true, true, Walk::Recycler},
        Walk{"OpenTillCashUnit", "WQM030T", true, true, Walk::CashUnit},
        Walk{"OpenTillRecycler", "WQM030T", true, true, Walk::Recycler},
        Walk{"AutoRestartInventoryFailed", "WQM020T", true, true, Walk::FailingRecycler},
        Walk{"ContinueTradingInventoryFailed", "WQM021T", true, true, Walk::FailingRecycler},
        Walk{"OpenTillInventoryFailed", "WQM030T", true, true, Walk::FailingRecycler},
        Walk{"AccountPaymentsRecycler", "WQM060T", true, true, Walk::Recycler},
        Walk{"PickupCashUnit", "WQM100T", true, true, Walk::CashUnit},
        Walk{"PickupRecycler", "WQM100T", true, true, Walk::Recycler},
        Walk{"PickupsRecycler", "WQM101T", true, true, Walk::Recycler},
        Walk{"ManagementPickupCashUnit", "WQM111T", true, true, Walk::CashUnit},
        Walk{"PayoutCashUnit", "WQM121T", true, true, Walk::CashUnit},
        Walk{"PayoutRecycler", "WQM121T", true, true, Walk::Recycler},
        Walk{"ReceiptCashUnit", "WQM131T", true, true, Walk::CashUnit},
        Walk{"ReceiptRecycler", "WQM131T", true, true, Walk::Recycler}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A shut key and what it says, as the cashier reads it (a right: the security dialog's code).
struct ShutKey {
    // Written as a nested brace list; when the device is left out it is NoDevice, as in the full
    // walk.
    Walk walk;
    QKeyCombination key;
    // Only a part of the message has to be given, since the test looks for it inside the text
    // shown; a security dialog is matched by its code, as in "TIL [532]".
    const char* says;
};

void PrintTo(const ShutKey& k, std::ostream* os) { *os << k.walk.name; }

class ShutCashOfficeKey : public CashOfficeKeys, public ::testing::WithParamInterface<ShutKey> {
protected:
    const Walk& walk() const override { return GetParam().walk; }
};

// Each shut key says its reason, on the screen as it opened and after another screen was shown
// over it; the screen stays up.
TEST_P(ShutCashOfficeKey, SaysWhyItIsShut)
{
    const ShutKey k = GetParam();
    const QString says = QString::fromLatin1(k.says);
    QStringList said;
    bool stayed = true;
    run(QString::fromLatin1(k.walk.screen), [&](QDialog& d) {
        for (int round = 0; round < 2; ++round) {
            if (round == 1)
                showAnotherOver(d);
            // The log keeps earlier dialogs too, so its length is noted first and only entries
            // added by this press are read. Otherwise the second round could pass on the message
            // of the first.
            const qsizetype before = sfg_DialogLog().size();
            // The result is left aside: whether anything changed is not enough here, as the text
            // gathered below must hold the reason.
            press(d, k.key);
            QString text;
            for (qsizetype i = before; i < sfg_DialogLog().size(); ++i) {
                const ShownDialog& shown = sfg_DialogLog().at(i);
                // Several dialogs from one press are joined with a bar after each, so a refused
                // drawer key gives "TIL [532]|" and the search still finds the code.
                text += (shown.form == QLatin1String("TfrmCMN007") ? shown.code : shown.message) + QLatin1Char('|');
            }
            said << text;
        }
        stayed = d.isVisible();
    });
    // Two texts prove that the walk ran and that both rounds were reached. If the screen had never
    // been walked, the loop below would have nothing to check and "stayed" would still hold its
    // starting value.
    ASSERT_EQ(said.size(), 2);
    for (const QString& s : said)
        EXPECT_TRUE(s.contains(says)) << k.walk.name << ": " << s.toStdString();
    EXPECT_TRUE(stayed);
}

// Texts shared by several keys below. They are compared letter for letter with what the screens
// say, so a change of wording there has to be made here as well.
const char* const kNoDevice = "this till has no cash device (settings [CashDevice] Active, [CashCollect] Active).";
const char* const kDrawer =
    "The drawer is refused: on this till the cash device holds the cash (settings [CashDevice] Active, "
    "[CashCollect] Active).";

// Each entry sets up the state that shuts its key. The reprint keys have their rights but no rows,
// while F11 on WQM121T is refused for the cash unit and on WQM131T for right 532, on a till
// without a device.
INSTANTIATE_TEST_SUITE_P(
    Keys, ShutCashOfficeKey,
    ::testing::Values(
        ShutKey{{"PayoutsReprint", "WQM120T", true, false},
                Qt::Key_F5,
                "There is no payout to re-print: choose one in the list first."},
        ShutKey{{"ReceiptsSend", "WQM130T", true, false},
                Qt::Key_F9,
                "There is no replenishment to send to the server: choose one in the list first."},
        ShutKey{{"PayoutsNoDate", "WQM120T-NoDate", true, true},
                Qt::Key_Return,
                "There is no date to list: type the date first (yyyy/mm/dd)."},
        ShutKey{{"ReceiptsNoDate", "WQM130T-NoDate", true, true}, Qt::Key_Return, "There is no date to list"},
        ShutKey{{"AccountPaymentsNoDate", "WQM060T-NoDate", true, true}, Qt::Key_Return, "There is no date to list"},
        ShutKey{{"PayoutDevice", "WQM121T", true, true}, Qt::Key_F5, kNoDevice},
        ShutKey{{"PayoutDeviceWorking", "WQM121T", true, true, Walk::CashUnit},
                Qt::Key_F5,
                "ACCEPT CASH is refused: the cash device is working; its button shows again when it is needed"},
        ShutKey{{"PayoutDrawer", "WQM121T", true, true, Walk::CashUnit}, Qt::Key_F11, kDrawer},
        ShutKey{{"ReceiptDrawerRefused", "WQM131T", false, true}, Qt::Key_F11, "TIL [532]"},
        ShutKey{{"CashupDevice", "WQM010T", true, true}, Qt::Key_F3, kNoDevice},
        ShutKey{{"CashupPrint", "WQM010T", true, true}, Qt::Key_F6, "Print works on the Till Balancing page"},
        ShutKey{{"CashupBalancingCoinage", "WQM010T-Balancing", true, true},
                Qt::Key_F2,
                "This key works on the Cashup page: press Back or Esc to return to it."},
        ShutKey{
            {"CashupBalancingClose", "WQM010T-Balancing", true, true}, Qt::Key_F9, "This key works on the Cashup page"},
        ShutKey{{"CashupBalancingPrintRefused", "WQM010T-Balancing", false, true}, Qt::Key_F6, "TIL [528]"},
        ShutKey{{"CashupEarlierClose", "WQM010T-Earlier", true, true},
                Qt::Key_F9,
                "An earlier cash-up is only viewed: the till is closed from its open cash-up."},
        ShutKey{{"CashupCoinageCashUnit", "WQM010T", true, true, Walk::CashUnit},
                Qt::Key_F2,
                "Capture Coinage is refused: on this till the cash device counts the cash"},
        ShutKey{{"CashupDrawerCashUnit", "WQM010T", true, true, Walk::CashUnit}, Qt::Key_F11, kDrawer},
        ShutKey{{"AutoRestartDevice", "WQM020T", true, true}, Qt::Key_F2, kNoDevice},
        ShutKey{{"ContinueTradingDevice", "WQM021T", true, true}, Qt::Key_F2, kNoDevice},
        ShutKey{{"OpenTillDevice", "WQM030T", true, true}, Qt::Key_F5, kNoDevice},
        ShutKey{{"OpenTillInventoryFailed", "WQM030T", true, true, Walk::FailingRecycler},
                Qt::Key_F10,
                "OPEN Till is refused: the cash device's inventory has not completed; run it again with the device "
                "button."},
        ShutKey{{"ContinueTradingInventoryFailed", "WQM021T", true, true, Walk::FailingRecycler},
                Qt::Key_F10,
                "Continue Trading is refused: the cash device's inventory has not completed"},
        ShutKey{{"AccountPaymentsReverseRefused", "WQM060T", false, true}, Qt::Key_F9, "TIL [7]"},
        ShutKey{{"AccountPaymentsReprint", "WQM060T", true, false},
                Qt::Key_F5,
                "There is no payment to re-print: choose one in the list first."},
        ShutKey{{"AccountPaymentAgeing", "WQM040T", true, true},
                Qt::Key_F5,
                "There is no balance to show the ageing of: enter the account first."},
        ShutKey{{"PickupDevice", "WQM100T", true, true}, Qt::Key_F5, kNoDevice},
        ShutKey{{"PickupDrawerCashUnit", "WQM100T", true, true, Walk::CashUnit}, Qt::Key_F11, kDrawer},
        ShutKey{{"PickupsPrint", "WQM101T", true, false},
                Qt::Key_F3,
                "There is no pickup to print: choose one in the list first."},
        ShutKey{{"PickupsAmend", "WQM101T", true, false},
                Qt::Key_Return,
                "There is no pickup to amend: choose one in the list first."},
        ShutKey{{"PickupsEarlierNew", "WQM101T-Earlier", true, true},
                Qt::Key_Insert,
                "The pickups of a closed cash-up cannot be changed"},
        ShutKey{{"ManagementPickupsNew", "WQM110T", true, false},
                Qt::Key_Insert,
                "There is no cash-office record to pick up: choose one in the list first."},
        ShutKey{{"ManagementPickupDevice", "WQM111T", true, true}, Qt::Key_F5, kNoDevice},
        ShutKey{{"ManagementPickupDrawerCashUnit", "WQM111T", true, true, Walk::CashUnit}, Qt::Key_F11, kDrawer},
        ShutKey{{"UnlockKeyEmpty", "WQM812T", true, true},
                Qt::Key_Return,
                "There is no unlock key to check: scan or type the till's unlock key first."},
        ShutKey{{"CoinageViewedClear", "WQM815T-View", true, true},
                Qt::Key_F5,
                "These counts are only shown: the counts of a pickup already made cannot be changed."},
        ShutKey{{"CoinageViewedAccept", "WQM815T-View", true, true}, Qt::Key_F10, "These counts are only shown"}),
    [](const auto& info) { return std::string(info.param.walk.name); });

} // namespace
