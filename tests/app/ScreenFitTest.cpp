// The main forms opened on a till screen of the run's size: nothing off the screen, cut, squeezed
// or overlapping. The size comes from TILL_TEST_SCREEN ("1280x1024"), which the test main gives
// the offscreen platform.
#include "ServiceScreens.h"
#include "sales/CounterTestEnv.h"
#include "tender/TenderTestEnv.h"

#include "cashoffice/screens/CashOfficeScreens.h"
#include "cashoffice/screens/WQM010T.h"
#include "cashoffice/screens/WQM030T.h"
#include "cashoffice/screens/WQM100T.h"
#include "cashoffice/screens/WQM101T.h"
#include "core/CashOfficeMenuScreens.h"
#include "core/SalesScreenRunner.h"
#include "core/TillSessionScreens.h"
#include "core/screens/WQM810T.h"
#include "sales/screens/WQM002T.h"
#include "tender/screens/WQM003T.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/ScreenFit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <tuple>

using namespace till;
using namespace till::test;

namespace {

// "1280x1024" splits into two parts and gives 1280 by 1024; with the variable unset 1024 by 768 is
// used. A text without exactly two parts gives an invalid size, which equals no screen's, so
// `misfits` reports it instead of passing on some other size.
QSize requestedScreen()
{
    const QStringList parts =
        qEnvironmentVariable("TILL_TEST_SCREEN", QStringLiteral("1024x768")).split(QLatin1Char('x'));
    return parts.size() == 2 ? QSize(parts.at(0).toInt(), parts.at(1).toInt()) : QSize();
}

// Names a control for a failure message: its object name, or its class when it has none, followed
// by its caption. The text is simplified so that a caption of several lines stays on one line of
// the report, and a label's is held to 40 characters.
QString nameOf(const QWidget* w)
{
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty())
        name += QStringLiteral(" \"") + b->text().simplified() + QLatin1Char('"');
    if (auto* l = qobject_cast<const QLabel*>(w); l && !l->text().isEmpty())
        name += QStringLiteral(" \"") + l->text().simplified().left(40) + QLatin1Char('"');
    return name;
}

QString text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Global coordinates let controls with different parents be compared with each other and with the
// screen.
QRect globalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// A control in a scrolled view may be cut by its viewport on purpose.
bool inScrolledView(const QWidget* w)
{
    // The walk starts at the parent, so a text box that is itself a scroll area still counts as an
    // ordinary control. It ends at the window without testing it.
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p))
            return true;
    return false;
}

// The room a button's caption and key picture take, with a little margin: less cuts the caption.
QSize roomNeeded(const QAbstractButton& b)
{
    // A caption measuring 60x16 needs 66x20 here. With a 24x24 picture beside it that becomes
    // 94x24, and with the picture above it 66x44. A button with neither caption nor picture gets
    // the invalid size -1x-1, which no real width or height is below, so it is never reported as
    // squeezed.
    QSize text = b.text().isEmpty() ? QSize() : b.fontMetrics().size(Qt::TextShowMnemonic, b.text()) + QSize(6, 4);
    if (b.icon().isNull())
        return text;
    const QSize icon = b.iconSize();
    auto* tool = qobject_cast<const QToolButton*>(&b);
    if (tool && tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
        return QSize(qMax(text.width(), icon.width()), text.height() + icon.height());
    // A button that shows only its picture may still carry a caption, which takes no room.
    if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
        return icon;
    return QSize(text.width() + icon.width() + 4, qMax(text.height(), icon.height()));
}

QStringList illegible(QWidget& window);

// What of `window` does not fit the screen as it stands now; empty when everything does.
QStringList misfits(QWidget& window)
{
    // Showing or changing a window leaves layout and resize events waiting; the geometry read
    // below is only right once they have run.
    QCoreApplication::processEvents();
    QStringList out;
    const QRect screen = window.screen()->availableGeometry();
    // A run on another screen size would prove nothing about the size asked for, so the difference
    // is itself a misfit and fails the test.
    if (screen.size() != requestedScreen())
        out << QStringLiteral("the screen is %1, not the size asked for").arg(text(screen));
    // The frame is counted too, not only the area inside it.
    if (!screen.contains(window.frameGeometry()))
        out << QStringLiteral("the window %1 is not inside the screen %2")
                   .arg(text(window.frameGeometry()), text(screen));

    // The search also finds controls of dialogs owned by this window, so each must belong to
    // `window` itself. Hidden ones, such as those of a panel not shown now, take no part.
    QList<QWidget*> buttons;
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
        if (b->isVisible() && b->window() == &window && !inScrolledView(b))
            buttons << b;
    QList<QWidget*> edits;
    for (QLineEdit* e : window.findChildren<QLineEdit*>())
        if (e->isVisible() && e->window() == &window && !inScrolledView(e))
            edits << e;
    // Labels and message panels (a status bar's panels are labels), and text boxes.
    QList<QWidget*> texts;
    // An empty label squeezed to no size shows nothing and is left out.
    for (QWidget* w : window.findChildren<QWidget*>())
        if ((qobject_cast<QLabel*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
             qobject_cast<QComboBox*>(w)) &&
            w->isVisible() && w->window() == &window && !inScrolledView(w) && !w->size().isEmpty())
            texts << w;

    // Each control is held first against the screen and then against its parents. One that is off
    // the screen is reported once and not measured any further.
    for (QWidget* c : buttons + edits + texts) {
        const QRect r = globalRect(c);
        if (!screen.contains(r)) {
            out << QStringLiteral("%1 at %2 runs off the screen").arg(nameOf(c), text(r));
            continue;
        }
        // A parent clips its children, so the control must lie wholly inside each one up to and
        // including the window. The nearest parent that cuts it is named and the walk ends there,
        // as the outer ones would only repeat it.
        for (const QWidget* p = c->parentWidget(); p; p = p->parentWidget()) {
            if (!globalRect(p).contains(r)) {
                out << QStringLiteral("%1 at %2 is cut by %3 at %4")
                           .arg(nameOf(c), text(r), nameOf(p), text(globalRect(p)));
                break;
            }
            if (p->isWindow())
                break;
        }
    }
    // The cast holds because only buttons were put in this list. A button of 90x24 whose caption
    // and picture need 94x24 is reported for its width alone.
    for (QWidget* b : buttons) {
        const QSize least = roomNeeded(*static_cast<QAbstractButton*>(b));
        if (b->width() < least.width() || b->height() < least.height())
            out << QStringLiteral("%1 is squeezed to %2x%3 (its caption needs %4x%5)")
                       .arg(nameOf(b))
                       .arg(b->width())
                       .arg(b->height())
                       .arg(least.width())
                       .arg(least.height());
    }
    // A field or button over another hides what it shows (a control inside another, such as a
    // line edit's own clear button, is that control's); so does a label or text box over a
    // control of its own parent (a picture behind the panels of another is a backdrop).
    const QList<QWidget*> controls = buttons + edits + texts;
    // Rectangles that merely touch do not clash: one at 0,0 of 100x20 and one at 100,0 of 50x20
    // share no pixel. Two fields or buttons clash whatever their parents; as soon as a label or
    // text box is one of the pair, both must have the same parent.
    const auto clash = [&](const QWidget* a, const QWidget* b) {
        if (a->isAncestorOf(b) || b->isAncestorOf(a) || !globalRect(a).intersects(globalRect(b)))
            return false;
        return (!texts.contains(a) && !texts.contains(b)) || a->parentWidget() == b->parentWidget();
    };
    // Starting at i + 1 takes each pair once and never holds a control against itself.
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j)
            if (clash(controls.at(i), controls.at(j)))
                out << QStringLiteral("%1 at %2 overlaps %3 at %4")
                           .arg(nameOf(controls.at(i)), text(globalRect(controls.at(i))), nameOf(controls.at(j)),
                                text(globalRect(controls.at(j))));
    return out + illegible(window);
}

// A text's width in a widget's font, the widest of its lines.
int textWidth(const QWidget& w, const QString& text)
{
    // An ampersand that marks a shortcut letter is not drawn, so it is not counted in the width.
    return w.fontMetrics().size(Qt::TextShowMnemonic, text).width();
}

// What of `window` shows a value it is too narrow to show whole: a field, a label (a status
// bar's panels are labels) or a grid column narrower than its text, or a grid column scrolled
// out of sight.
QStringList illegible(QWidget& window)
{
    // A text set while the events above ran is laid out before it is judged, as the screen
    // does before it paints.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QStringList out;
    // Controls in scrolled views are judged here, unlike in `misfits`: scrolling can bring a field
    // into view but does not make it wider.
    const auto shown = [&](const QWidget* w) {
        return w->isVisible() && w->window() == &window && !w->size().isEmpty();
    };
    for (QLineEdit* e : window.findChildren<QLineEdit*>()) {
        // A field with masked or hidden input has no readable text to cut, and the edit inside a
        // combo box is passed over.
        if (!shown(e) || e->text().isEmpty() || e->echoMode() != QLineEdit::Normal ||
            qobject_cast<QAbstractItemView*>(e->parentWidget()) || qobject_cast<QComboBox*>(e->parentWidget()))
            continue;
        const QMargins m = e->textMargins();
        const int room = e->width() - 8 - m.left() - m.right(); // the frame and the field's own margins
        // A field 100 wide without margins of its own has 92 pixels for its text: a text of 92
        // passes and one of 93 is reported.
        if (room < e->fontMetrics().horizontalAdvance(e->text()))
            out << QStringLiteral("%1 is %2 wide and cuts \"%3\"").arg(nameOf(e)).arg(e->width()).arg(e->text());
    }
    for (QLabel* l : window.findChildren<QLabel*>()) {
        // A label that wraps, or whose text looks like rich text, is not drawn as plain lines, so
        // the plain width of its text says nothing about a cut.
        if (!shown(l) || l->text().trimmed().isEmpty() || l->wordWrap() || Qt::mightBeRichText(l->text()) ||
            qobject_cast<QAbstractItemView*>(l->parentWidget()))
            continue;
        // The margin is taken off on both sides. The indent is negative when the label is to
        // choose it itself, and counts as 0 then: 120 pixels with a margin of 2 and an indent of
        // -1 leave 116.
        const int room = l->contentsRect().width() - 2 * l->margin() - qMax(0, l->indent());
        if (room < textWidth(*l, l->text()))
            out << QStringLiteral("%1 is %2 wide and cuts its text").arg(nameOf(l)).arg(l->width());
    }
    for (QAbstractItemView* v : window.findChildren<QAbstractItemView*>()) {
        if (!shown(v) || !v->model())
            continue;
        // Only tables and trees have column headers; any other kind of item view leaves this null
        // and is skipped.
        QHeaderView* header = nullptr;
        if (auto* t = qobject_cast<QTableView*>(v))
            header = t->horizontalHeader();
        else if (auto* t = qobject_cast<QTreeView*>(v))
            header = t->header();
        if (!header)
            continue;
        const QAbstractItemModel& model = *v->model();
        const int viewport = v->viewport()->width();
        for (int c = 0; c < model.columnCount(); ++c) {
            if (header->isSectionHidden(c) || header->sectionSize(c) == 0)
                continue;
            const QString heading = model.headerData(c, Qt::Horizontal).toString();
            // The heading is measured in the header's font and the cells below in the grid's, as
            // the two may differ. A hidden header asks for no room.
            int widest = header->isHidden() ? 0 : header->fontMetrics().horizontalAdvance(heading);
            QString widestText = heading;
            bool holdsValue = false;
            // Only the model's top-level rows are read, so in a tree the child rows are not
            // measured.
            for (int r = 0; r < model.rowCount(); ++r) {
                if (auto* t = qobject_cast<QTableView*>(v); t && t->isRowHidden(r))
                    continue;
                const QString cell = model.index(r, c).data().toString();
                // Tells a column with values from one holding only blanks, which is allowed to lie
                // out of sight.
                holdsValue = holdsValue || !cell.trimmed().isEmpty();
                if (const int w = v->fontMetrics().horizontalAdvance(cell); w > widest) {
                    widest = w;
                    widestText = cell;
                }
            }
            // Neither a visible heading nor a cell text takes any width here, so nothing can be
            // cut.
            if (widest == 0)
                continue;
            const QString column = QStringLiteral("%1's column %2 \"%3\"").arg(nameOf(v)).arg(c).arg(heading);
            // Six pixels are kept for the space around a cell's text: a widest text of 80 needs a
            // column of 86.
            if (header->sectionSize(c) < widest + 6)
                out << QStringLiteral("%1 is %2 wide and cuts \"%3\"")
                           .arg(column)
                           .arg(header->sectionSize(c))
                           .arg(widestText);
            // The position takes the grid's scrolling into account. With one pixel of tolerance, a
            // column at 250 in a grid 300 wide may be 51 wide, and at 52 it is reported.
            const int left = header->sectionViewportPosition(c);
            if (holdsValue && left + header->sectionSize(c) > viewport + 1)
                out << QStringLiteral("%1 lies beyond the grid's %2 pixels (scrolled out of sight)")
                           .arg(column)
                           .arg(viewport);
        }
    }
    return out;
}

// An empty list gives an empty string, which is what the check below compares with, so a failure
// prints all the misfits at once, one to a line.
std::string joined(const QStringList& list) { return list.join(QStringLiteral("\n  ")).toStdString(); }

// A macro and not a function, so a failure is reported at the line of the test that made the
// check. It does not end the test, and the later states of a screen are still checked.
#define EXPECT_FITS(window, what) EXPECT_EQ(joined(misfits(window)), std::string()) << (what)

// The main menu, the sales screen and the tender, reached as a cashier reaches them.
class CounterScreensFit : public CounterTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The parameter is the layout, "K" or "T", so each test below runs once in each.
    void SetUp() override
    {
        CounterTest::SetUp();
        if (HasFatalFailure())
            return;
        setUpCounter(QString::fromLatin1(GetParam()));
        item("MILK", "Fresh Milk 1L", 10.00, 8.00);
    }
};

TEST_P(CounterScreensFit, TheMainMenuAndEachOfItsPanels)
{
    auto menu = startTill();
    ASSERT_TRUE(started);
    menu->showMaximized(); // as the program shows it
    EXPECT_FITS(*menu, "main menu");
    // Fitting inside the screen is not enough for a maximized window: it must also start at the
    // screen's corner.
    EXPECT_EQ(menu->frameGeometry().topLeft(), menu->screen()->availableGeometry().topLeft());
    // The keys are pressed from the main menu in the order given. The administrator panel is
    // reached through the utilities panel, hence F12 twice.
    const struct {
        std::vector<Qt::Key> keys;
        const char* panel;
    } panels[] = {
        {{Qt::Key_F6}, "Payments & Vouchers"},
        {{Qt::Key_F7}, "Till Functions & Cashup"},
        {{Qt::Key_F12}, "Till Utilities"},
        {{Qt::Key_F12, Qt::Key_F12}, "Administrator Functions"},
    };
    for (const auto& p : panels) {
        for (Qt::Key key : p.keys)
            QTest::keyClick(menu.get(), key);
        EXPECT_FITS(*menu, p.panel);
        // One Escape for each key pressed, so the next panel is opened from the main menu again.
        for (size_t i = 0; i < p.keys.size(); ++i)
            QTest::keyClick(menu.get(), Qt::Key_Escape);
    }
}

// The handler drives the whole sale: it puts MILK on the sales screen, opens the tender over it,
// pays and leaves. As the tender opens from a key pressed inside the handler, the handler is
// entered a second time before its first call has ended.
TEST_P(CounterScreensFit, TheSalesScreenFillsTheScreenAndTheTenderFitsOverIt)
{
    auto menu = startTill();
    ASSERT_TRUE(started);
    menu->showMaximized(); // as the program shows it
    // Counted because the checks live in the handler: if a screen never opened, its checks would
    // not run and nothing else would fail.
    int salesShown = 0, tenderShown = 0;
    // Set before the key is pressed, as the sales screen is modal and is over by the time that key
    // press returns.
    onScreen = [&](QDialog& d) {
        if (answerSupervisor(d))
            return;
        if (auto* tender = dynamic_cast<TfrmWQM003T*>(&d)) {
            ++tenderShown;
            EXPECT_FITS(*tender, "tender");
            QLineEdit* cash = tender->field(TenderField::Cash);
            cash->setFocus();
            // 50 covers the one line of 10.00, so the tender can be accepted with cash alone.
            typeInto(cash, QStringLiteral("50"));
            tender->findChild<QAbstractButton*>(QStringLiteral("btnAccept"))->click();
            // The tender may close by a timer after it is accepted; firing it by hand saves the
            // wait. One that is already closed, or whose timer is not running, is left alone.
            if (tender->isVisible() && tender->closeTimer()->isActive())
                tender->closeTimer()->fire();
            return;
        }
        auto* sales = dynamic_cast<TfrmWQM002T*>(&d);
        // Any dialog that is neither the supervisor check nor the tender must be the sales screen.
        // The assertion leaves only this handler, so a null pointer is not used below.
        ASSERT_NE(sales, nullptr) << d.metaObject()->className();
        ++salesShown;
        // Made active again here and around the tender, as keyboard focus follows the active
        // window and a dialog opened over this one takes it away.
        QApplication::setActiveWindow(sales);
        EXPECT_EQ(sales->frameGeometry(), sales->screen()->availableGeometry()) << "the sales screen fills the screen";
        EXPECT_FITS(*sales, "sales screen, new sale");
        // The quantity and the price show an amount such as 99999.99 whole.
        for (const char* name : {"edQuantity", "edPrice"}) {
            auto* edit = sales->findChild<QLineEdit*>(QString::fromLatin1(name));
            ASSERT_NE(edit, nullptr) << name;
            // Adds the same 8 pixels for the frame that `illegible` takes off a field's width.
            EXPECT_GE(edit->width(), edit->fontMetrics().horizontalAdvance(QStringLiteral("99999.99")) + 8) << name;
        }
        auto* code = sales->findChild<QLineEdit*>(QStringLiteral("edStockCode"));
        typeInto(code, QStringLiteral("MILK"));
        EXPECT_FITS(*sales, "sales screen with a line");
        QTest::keyClick(code, Qt::Key_F1);
        EXPECT_FITS(*sales, "sales screen, quick scans and charges");
        // The second F1 undoes the first, so the sale goes on from the ordinary screen.
        QTest::keyClick(code, Qt::Key_F1);
        QApplication::setActiveWindow(sales);
        QTest::keyClick(code, Qt::Key_F10);
        QApplication::setActiveWindow(sales);
        QTest::keyClick(sales->findChild<QLineEdit*>(QStringLiteral("edStockCode")), Qt::Key_Escape);
    };
    ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F1)));
    EXPECT_EQ(salesShown, 1);
    EXPECT_EQ(tenderShown, 1) << ScriptedDialogs::forms().join(QLatin1Char(',')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Layouts, CounterScreensFit, ::testing::Values("K", "T"));

// The cash office's main forms: open till, cash-up, the pickup list and a new pickup.
class CashOfficeScreensFit : public ScreenTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The runners behind open till, pickups and cash-up are installed here and the rights they ask
    // for granted, so that the forms are reached through the same calls the menu makes.
    void SetUp() override
    {
        ScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        Glob().LayoutMode = QString::fromLatin1(GetParam());
        sco_InstallTillSessionScreens();
        for (int accessNo : {511, 512, 513, 516, 517, 528, 532})
            grant(accessNo);
    }
    void TearDown() override
    {
        // The runners are global, so they are emptied for the tests that follow.
        sfg_SetTillSessionRunners({});
        sfg_SetCashOfficeMenuRunners({});
        ScreenTest::TearDown();
    }
    // Every form shown is checked while it is up and then closed.
    void checkEveryForm()
    {
        // Scripts left from an earlier call go first. The pickup list has its own handler because
        // it must press New Pickup while it is up; the form this opens is then checked by the
        // general handler, within that click.
        screens.clear();
        screens.on<TfrmWQM101T>([this](TfrmWQM101T& list) {
            checked << QStringLiteral("TfrmWQM101T");
            EXPECT_FITS(list, "pickup list");
            ASSERT_TRUE(list.btnNewPickup->isVisible());
            list.btnNewPickup->click();
        });
        screens.on<QDialog>([this](QDialog& d) {
            // Takes what follows the last "::", so a class is noted without its namespace.
            const QString name = QString::fromLatin1(d.metaObject()->className()).section(QStringLiteral("::"), -1);
            checked << name;
            EXPECT_FITS(d, name.toStdString());
        });
    }
    QStringList checked;
};

TEST_P(CashOfficeScreensFit, OpenTill)
{
    checkEveryForm();
    sst_RunOpenTill();
    // The whole list is compared, so an extra form in between fails as well as a missing one.
    EXPECT_EQ(checked, QStringList{QStringLiteral("TfrmWQM030T")});
}

// Cash-up needs an open till, so the row is made first. The cash and the cashier's name are filled
// in before any form opens, so that the forms are judged with values in them and not blank.
TEST_P(CashOfficeScreensFit, PickupsAndCashup)
{
    openTillRow(QStringLiteral("2026/05/14"), 7, QStringLiteral("612345678901"));
    exec(QStringLiteral("UPDATE POSTillMaster SET Cash = 2000, Pickups = 0"));
    Glob().SessionCashierName = QStringLiteral("ThandiMokoena");
    checkEveryForm();
    sst_RunTillPickups();
    // The list is noted before it opens the new pickup, which fixes the order.
    EXPECT_EQ(checked, (QStringList{QStringLiteral("TfrmWQM101T"), QStringLiteral("TfrmWQM100T")}));
    // Emptied so that the next comparison sees the cash-up's forms alone.
    checked.clear();
    sst_RunCashupClose();
    EXPECT_EQ(checked, QStringList{QStringLiteral("TfrmWQM010T")});
}

INSTANTIATE_TEST_SUITE_P(Layouts, CashOfficeScreensFit, ::testing::Values("K", "T"));

// Each parameter describes one service screen: how to open it, the form expected, and optionally a
// step that takes the form to a later state.
class ServiceScreensFit : public ServiceScreenTest, public ::testing::WithParamInterface<ServiceScreen> {
protected:
    void SetUp() override
    {
        ServiceScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        Glob().LayoutMode = QStringLiteral("T");
        // The screen is checked while it is up; any screen it opens is checked in turn.
        screens.on<QDialog>([this](QDialog& d) {
            const QString name = QString::fromLatin1(d.metaObject()->className()).section(QStringLiteral("::"), -1);
            checked << name;
            EXPECT_FITS(d, name.toStdString());
            if (name == QLatin1String(GetParam().form) && GetParam().then) {
                GetParam().then(d);
                checked << name + QStringLiteral(" then");
                EXPECT_FITS(d, name.toStdString() + " in its later state");
            }
            if (name == QLatin1String(GetParam().form) && GetParam().then) {
                GetParam().then(d);
                checked << name + QStringLiteral(" then");
                EXPECT_FITS(d, name.toStdString() + " in its later state");
            }
        });
    }
    QStringList checked;
};

TEST_P(ServiceScreensFit, WithNothingEnteredYet)
{
    GetParam().open();
    const ShownDialog* said = ScriptedDialogs::last();
    // Looks for the form among those checked, not for an exact list, as other screens may open
    // before or over it. The last message is printed because a screen that refuses to open often
    // says why there; it is null when no message was shown.
    EXPECT_TRUE(checked.contains(QString::fromLatin1(GetParam().form)))
        << "checked: " << checked.join(QLatin1Char(',')).toStdString()
        << "; last message: " << (said ? said->message.simplified().toStdString() : std::string("none"));
}

INSTANTIATE_TEST_SUITE_P(Screens, ServiceScreensFit, ::testing::ValuesIn(serviceScreens()),
                         [](const ::testing::TestParamInfo<ServiceScreen>& info) {
                             // Test names must be unique within a suite, so a screen can carry a
                             // name of its own; without one, its form's name serves.
                             return std::string(info.param.name ? info.param.name : info.param.form);
                         });

// The tender with every field it has on: all four user tenders, the card terminal and the
// loyalty field of a member with points.
class EveryTenderFieldFits : public TenderDbTest {
protected:
    void TearDown() override
    {
        // The tests' handlers refer to their local variables, so none may stay installed once a
        // test is over.
        ui::setModalHandler(nullptr);
        TenderDbTest::TearDown();
    }
};

// The rights, tender types, parameters and points balance are all set before the form is made. The
// check that each tender field is visible comes before the fit, as a field left off would make the
// fit easier and the result worthless.
TEST_F(EveryTenderFieldFits, AtTheScreenSize)
{
    TUserProfile& p = Glob().UserProfile;
    for (QString* right : {&p.AllowTenderType2, &p.AllowTenderType3, &p.AllowTenderType4})
        *right = QStringLiteral("Y");
    p.TenderType3 = QStringLiteral("T3");
    p.TenderType4 = QStringLiteral("T4");
    addTenders({{"T3", "Loyalty Card"}, {"T4", "Meal Voucher"}});
    setParam("CO", 93, "Y");
    Glob().LoyaltyUse = QStringLiteral("Y");
    CurrentDocument().Loyalty.TotalAvailableBalance() = 50;
    setParam("BRANCH", 41, "Y");

    for (const char* layout : {"K", "T"}) {
        Glob().LayoutMode = QString::fromLatin1(layout);
        // A new form for each layout, made after the layout is set, so nothing laid out for one is
        // carried into the other.
        TfrmWQM003T form;
        form.xReturn = QStringLiteral("START");
        int shown = 0;
        ui::setModalHandler([&](QDialog& d) {
            // The handler stands in for the modal loop, so it has to show the dialog itself; until
            // then none of the fields counts as visible.
            d.show();
            ++shown;
            for (TenderField f : kAllTenderFields)
                EXPECT_TRUE(form.field(f)->isVisible()) << form.field(f)->objectName().toStdString() << " " << layout;
            EXPECT_FITS(d, std::string("tender with every field on, layout ") + layout);
            // The number pad is only asked for where the layout is not the keyboard one. It takes
            // room from the fields, so the fit means little without it.
            if (!ui::isKeyboardLayout()) {
                auto* pad = form.findChild<QWidget*>(QStringLiteral("pnlKeypad"));
                EXPECT_TRUE(pad && pad->isVisible()) << "the number pad, layout " << layout;
            }
            d.reject();
            return d.result();
        });
        ui::execModal(form);
        EXPECT_EQ(shown, 1) << layout;
    }
}

// The save-your-change question stands over the tender with its CHANGE field still in sight.
TEST_F(EveryTenderFieldFits, TheSaveYourChangeQuestionLeavesTheChangeInSight)
{
    setParam("CO", 93, "Y");
    Glob().LoyaltyUse = QStringLiteral("Y");
    TDocLoyaltyGroup& loy = CurrentDocument().Loyalty;
    loy.AllowLoadFunds() = QStringLiteral("Yes");
    // With a total of 17.10 and 50 in cash the change is 32.90, well over this threshold of 10, so
    // the question is asked.
    loy.SaveYourChangeThreshold() = 10;
    CurrentDocument().Header.TotalIncl = 17.10;
    // The question comes from the wallet library's screens, so these are put in place of the
    // default ones first.
    tender_SetLoyaltyScreens(&swl_TenderScreens());

    for (const char* layout : {"K", "T"}) {
        Glob().LayoutMode = QString::fromLatin1(layout);
        TfrmWQM003T form;
        form.xReturn = QStringLiteral("START");
        int asked = 0;
        // Serves both dialogs: first the tender, whose accept click opens the question, and then
        // the question, which arrives here while that click is still running. The tender is
        // therefore up, with its change worked out, when the question is checked.
        ui::setModalHandler([&](QDialog& d) {
            d.show();
            QCoreApplication::processEvents();
            if (dynamic_cast<TfrmWQM003TC*>(&d)) {
                ++asked;
                EXPECT_FITS(d, std::string("save your change, layout ") + layout);
                for (const char* name : {"edChange", "lblChange"}) {
                    auto* w = form.findChild<QWidget*>(QString::fromLatin1(name));
                    EXPECT_TRUE(w && w->isVisible()) << name;
                    if (!w)
                        continue;
                    // Compared in global coordinates with the question's frame included, as its
                    // border or title would hide the field just as well.
                    EXPECT_FALSE(d.frameGeometry().intersects(globalRect(w)))
                        << name << " at " << text(globalRect(w)).toStdString() << " under the question at "
                        << text(d.frameGeometry()).toStdString() << ", layout " << layout;
                }
                EXPECT_EQ(form.field(TenderField::Cash)->value(), 50.0);
                EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("edChange"))->text(), QStringLiteral("32.90"));
                // Turns the offer down; the sale must still complete, as the "OK" checked at the
                // end shows.
                d.reject();
                return d.result();
            }
            EXPECT_EQ(&d, &form);
            QLineEdit* cash = form.field(TenderField::Cash);
            cash->setFocus();
            // Whatever the field holds is selected, so the typed 50 replaces it and is not added
            // to it.
            cash->selectAll();
            QTest::keyClicks(cash, QStringLiteral("50"));
            form.findChild<QAbstractButton*>(QStringLiteral("btnAccept"))->click();
            if (form.isVisible() && form.closeTimer()->isActive())
                form.closeTimer()->fire();
            // A tender that accepting did not close is closed here, so the run ends in a failed
            // check and not with a form left open.
            if (form.isVisible())
                form.reject();
            return d.result();
        });
        ui::execModal(form);
        // Exactly one question for each layout: none would mean that the checks above never ran.
        EXPECT_EQ(asked, 1) << layout;
        EXPECT_EQ(form.xReturn, QStringLiteral("OK")) << layout;
    }
}

} // namespace
