// The main forms opened on a till screen of the run's size: nothing off the screen, cut, squeezed
// or overlapping. The size comes from TILL_TEST_SCREEN ("1280x1024"), which the test main gives
// the offscreen platform.
#include "cashoffice/ScreensTestEnv.h"
#include "sales/CounterTestEnv.h"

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

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QToolButton>

using namespace till;
using namespace till::test;

namespace {

QSize requestedScreen()
{
    const QStringList parts = qEnvironmentVariable("TILL_TEST_SCREEN", QStringLiteral("1024x768")).split(QLatin1Char('x'));
    return parts.size() == 2 ? QSize(parts.at(0).toInt(), parts.at(1).toInt()) : QSize();
}

QString nameOf(const QWidget* w)
{
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty())
        name += QStringLiteral(" \"") + b->text().simplified() + QLatin1Char('"');
    return name;
}

QString text(const QRect& r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

QRect globalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// A control in a scrolled view may be cut by its viewport on purpose.
bool inScrolledView(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p))
            return true;
    return false;
}

// The room a button's caption and key picture take, with a little margin: less cuts the caption.
QSize roomNeeded(const QAbstractButton& b)
{
    QSize text = b.text().isEmpty() ? QSize() : b.fontMetrics().size(Qt::TextShowMnemonic, b.text()) + QSize(6, 4);
    if (b.icon().isNull())
        return text;
    const QSize icon = b.iconSize();
    auto* tool = qobject_cast<const QToolButton*>(&b);
    if (tool && tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
        return QSize(qMax(text.width(), icon.width()), text.height() + icon.height());
    if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
        return icon;
    return QSize(text.width() + icon.width() + 4, qMax(text.height(), icon.height()));
}

// What of `window` does not fit the screen as it stands now; empty when everything does.
QStringList misfits(QWidget& window)
{
    QCoreApplication::processEvents();
    QStringList out;
    const QRect screen = window.screen()->availableGeometry();
    if (screen.size() != requestedScreen())
        out << QStringLiteral("the screen is %1, not the size asked for").arg(text(screen));
    if (!screen.contains(window.frameGeometry()))
        out << QStringLiteral("the window %1 is not inside the screen %2").arg(text(window.frameGeometry()), text(screen));

    QList<QWidget*> buttons;
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
        if (b->isVisible() && b->window() == &window && !inScrolledView(b))
            buttons << b;
    QList<QWidget*> edits;
    for (QLineEdit* e : window.findChildren<QLineEdit*>())
        if (e->isVisible() && e->window() == &window && !inScrolledView(e))
            edits << e;

    for (QWidget* c : buttons + edits) {
        const QRect r = globalRect(c);
        if (!screen.contains(r)) {
            out << QStringLiteral("%1 at %2 runs off the screen").arg(nameOf(c), text(r));
            continue;
        }
        for (const QWidget* p = c->parentWidget(); p; p = p->parentWidget()) {
            if (!globalRect(p).contains(r)) {
                out << QStringLiteral("%1 at %2 is cut by %3 at %4").arg(nameOf(c), text(r), nameOf(p), text(globalRect(p)));
                break;
            }
            if (p->isWindow())
                break;
        }
    }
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
    for (int i = 0; i < buttons.size(); ++i)
        for (int j = i + 1; j < buttons.size(); ++j)
            if (globalRect(buttons.at(i)).intersects(globalRect(buttons.at(j))))
                out << QStringLiteral("%1 at %2 overlaps %3 at %4")
                           .arg(nameOf(buttons.at(i)), text(globalRect(buttons.at(i))), nameOf(buttons.at(j)),
                                text(globalRect(buttons.at(j))));
    return out;
}

std::string joined(const QStringList& list) { return list.join(QStringLiteral("\n  ")).toStdString(); }

#define EXPECT_FITS(window, what) EXPECT_EQ(joined(misfits(window)), std::string()) << (what)

// The main menu, the sales screen and the tender, reached as a cashier reaches them.
class CounterScreensFit : public CounterTest, public ::testing::WithParamInterface<const char*> {
protected:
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
    EXPECT_EQ(menu->frameGeometry().topLeft(), menu->screen()->availableGeometry().topLeft());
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
        for (size_t i = 0; i < p.keys.size(); ++i)
            QTest::keyClick(menu.get(), Qt::Key_Escape);
    }
}

TEST_P(CounterScreensFit, TheSalesScreenFillsTheScreenAndTheTenderFitsOverIt)
{
    auto menu = startTill();
    ASSERT_TRUE(started);
    menu->showMaximized(); // as the program shows it
    int salesShown = 0, tenderShown = 0;
    onScreen = [&](QDialog& d) {
        if (answerSupervisor(d))
            return;
        if (auto* tender = dynamic_cast<TfrmWQM003T*>(&d)) {
            ++tenderShown;
            EXPECT_FITS(*tender, "tender");
            QLineEdit* cash = tender->field(TenderField::Cash);
            cash->setFocus();
            typeInto(cash, QStringLiteral("50"));
            tender->findChild<QAbstractButton*>(QStringLiteral("btnAccept"))->click();
            if (tender->isVisible() && tender->closeTimer()->isActive())
                tender->closeTimer()->fire();
            return;
        }
        auto* sales = dynamic_cast<TfrmWQM002T*>(&d);
        ASSERT_NE(sales, nullptr) << d.metaObject()->className();
        ++salesShown;
        QApplication::setActiveWindow(sales);
        EXPECT_EQ(sales->frameGeometry(), sales->screen()->availableGeometry()) << "the sales screen fills the screen";
        EXPECT_FITS(*sales, "sales screen, new sale");
        // The quantity and the price show an amount such as 99999.99 whole.
        for (const char* name : {"edQuantity", "edPrice"}) {
            auto* edit = sales->findChild<QLineEdit*>(QString::fromLatin1(name));
            ASSERT_NE(edit, nullptr) << name;
            EXPECT_GE(edit->width(), edit->fontMetrics().horizontalAdvance(QStringLiteral("99999.99")) + 8) << name;
        }
        auto* code = sales->findChild<QLineEdit*>(QStringLiteral("edStockCode"));
        typeInto(code, QStringLiteral("MILK"));
        EXPECT_FITS(*sales, "sales screen with a line");
        QTest::keyClick(code, Qt::Key_F1);
        EXPECT_FITS(*sales, "sales screen, quick scans and charges");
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
        sfg_SetTillSessionRunners({});
        sfg_SetCashOfficeMenuRunners({});
        ScreenTest::TearDown();
    }
    // Every form shown is checked while it is up and then closed.
    void checkEveryForm()
    {
        screens.clear();
        screens.on<TfrmWQM101T>([this](TfrmWQM101T& list) {
            checked << QStringLiteral("TfrmWQM101T");
            EXPECT_FITS(list, "pickup list");
            ASSERT_TRUE(list.btnNewPickup->isVisible());
            list.btnNewPickup->click();
        });
        screens.on<QDialog>([this](QDialog& d) {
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
    EXPECT_EQ(checked, QStringList{QStringLiteral("TfrmWQM030T")});
}

TEST_P(CashOfficeScreensFit, PickupsAndCashup)
{
    openTillRow(QStringLiteral("2026/05/14"), 7, QStringLiteral("612345678901"));
    exec(QStringLiteral("UPDATE POSTillMaster SET Cash = 2000, Pickups = 0"));
    Glob().SessionCashierName = QStringLiteral("ThandiMokoena");
    checkEveryForm();
    sst_RunTillPickups();
    EXPECT_EQ(checked, (QStringList{QStringLiteral("TfrmWQM101T"), QStringLiteral("TfrmWQM100T")}));
    checked.clear();
    sst_RunCashupClose();
    EXPECT_EQ(checked, QStringList{QStringLiteral("TfrmWQM010T")});
}

INSTANTIATE_TEST_SUITE_P(Layouts, CashOfficeScreensFit, ::testing::Values("K", "T"));

} // namespace
