// The web screens on a real X screen (xcb, on a virtual screen of the test program's own), where
// windows stack and a modal window blocks the others as on the till: each opens on top of the
// window it was opened from, the portal page takes the cashier's click and the screen its own
// keys, and the sale goes through the tender. Every click and key goes in through the window
// system's queue, which drops what a modal window blocks.
#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "print/SysRawPrint.h"
#include "sales/SaleFinish.h"
#include "sales/SalesTestEnv.h"
#include "sales/ValueAddedServices.h"
#include "support/CapturePrinter.h"
#include "support/EventWait.h"
#include "support/FakePortal.h"
#include "support/WebPageButton.h"
#include "tender/screens/WQM003T.h"
#include "vas/bills/WebVoucherSale.h"
#include "vas/bills/screens/WQM080T.h"
#include "vas/bills/screens/WQM081T.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <functional>
#include <iostream>
#include <memory>

using namespace till;
using namespace till::test;

namespace {

// The visible top-level window of type T, if there is one.
template <class T>
T* shown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<T*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// Which of `windows` the X server stacks highest among those mapped.
QWidget* highestOf(const QList<QWidget*>& windows)
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return nullptr;
    xcb_connection_t* c = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (!tree)
        return nullptr;
    const auto freeTree = qScopeGuard([tree] { free(tree); });
    const xcb_window_t* children = xcb_query_tree_children(tree);
    // Bottom to top.
    for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0; --i)
        for (QWidget* w : windows)
            if (w && w->isVisible() && w->winId() == children[i]) {
                xcb_get_window_attributes_reply_t* a =
                    xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
                const bool mapped = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
                free(a);
                if (mapped)
                    return w;
            }
    return nullptr;
}

// A click and a key as the window system delivers them, at a point of a widget.
void click(QWidget* w, QPoint at)
{
    QWidget* top = w->window();
    const QPoint p = w->mapTo(top, at);
    QTest::mouseMove(top->windowHandle(), p);
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, p);
}
void click(QWidget* w) { click(w, w->rect().center()); }
// The page can show its button a moment before it takes input: the click is made again, a
// second apart, until `taken` holds (at most ten times).
bool clickUntil(QWidget* w, QPoint at, const std::function<bool()>& taken)
{
    for (int i = 0; i < 10; ++i) {
        click(w, at);
        if (sfgt_WaitUntil(taken, 1000))
            return true;
    }
    return sfgt_WaitUntil(taken);
}
void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QTest::keyClick(w->window()->windowHandle(), k, m);
}

bool pageButton(QWebEngineView* view, QPoint& centre) { return sfgt_PageButton(view, centre); }

class WebOnScreen : public SalesTest {
protected:
    void SetUp() override
    {
        SalesTest::SetUp();
        if (HasFatalFailure())
            return;
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "No X server for the on-screen web tests: Xvfb is not installed (Debian package xvfb).";
        // The screens run their real modal loops here, not the scripted runs of the base.
        ui::setModalHandler(nullptr);
        ASSERT_TRUE(portal.listen());
        portal.script = FakePortal::buttonThenSend();
        setParam(QStringLiteral("SYS"), 148, QStringLiteral("till one"));
        setParam(QStringLiteral("SYS"), 149, QStringLiteral("secret"));
        setParam(QStringLiteral("SYS"), 150, QStringLiteral("42"));
        setParam(QStringLiteral("SYS"), 151, QStringLiteral("POS"));
        setParam(QStringLiteral("SYS"), 152, portal.loginUrl());
        setParam(QStringLiteral("SYS"), 153, QStringLiteral("Y"));
        setParam(QStringLiteral("SYS"), 154, QStringLiteral("RAVOUCH"));
        setParam(QStringLiteral("SYS"), 183, QStringLiteral("N"));
        setParam(QStringLiteral("BRANCH"), 62, QStringLiteral("N"));
        setParam(QStringLiteral("BRANCH"), 70, QStringLiteral("N"));
        addItem(QStringLiteral("RAVOUCH"), QString(),
                {{"StockType", "M"}, {"Description1", "R&A voucher"}, {"SellBelowCost", "N"}, {"QtyDecimal", 0}});
        ASSERT_TRUE(printer.isListening());
        RawPrintTimeouts t;
        t.connectMs = 2000;
        t.sendMs = 2000;
        t.closeWaitMs = 1000;
        sp_SetDefaultPrintTimeouts(t);
        Glob().SessionPrinter = printer.destination();
        svas_InstallSaleWebScreen();

        // The window the cashier opens the screen from (the sales screen or the menu): modal.
        below = std::make_unique<QDialog>();
        below->setObjectName(QStringLiteral("below"));
        below->setWindowModality(Qt::ApplicationModal);
        below->resize(1200, 960);
        below->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(below.get()));
    }
    void TearDown() override
    {
        below.reset();
        svas_SetValueAddedServicesFactory(nullptr);
        SalesTest::TearDown();
    }

    // Runs `drive` from inside the modal run `run` starts, then ends whatever is still open,
    // so a screen that took no input fails the test instead of hanging it.
    void whileOpen(const std::function<void()>& run, const std::function<void()>& drive)
    {
        QTimer::singleShot(0, [&] {
            drive();
            for (QDialog* d : {static_cast<QDialog*>(shown<TfrmWQM003T>()), static_cast<QDialog*>(shown<TfrmWQM081T>()),
                               static_cast<QDialog*>(shown<TfrmWQM080T>())})
                if (d) {
                    ADD_FAILURE() << d->objectName().toStdString() << " was still open";
                    d->done(QDialog::Rejected);
                }
        });
        run();
    }
    // The screen's start-up (its timer), then the portal's page: on top, modal, its button found.
    template <class Screen>
    Screen* startOnTop(QPoint& button)
    {
        auto* s = shown<Screen>();
        EXPECT_NE(s, nullptr) << "the web screen did not open";
        if (!s)
            return nullptr;
        s->tmInitialize->fire();
        if (!pageButton(qobject_cast<QWebEngineView*>(s->WebBrowser1), button)) {
            ADD_FAILURE() << "the portal page did not show";
            return nullptr;
        }
        EXPECT_EQ(portal.logins().size(), 1);
        EXPECT_EQ(QGuiApplication::modalWindow(), s->windowHandle())
            << "the modal window is "
            << (QGuiApplication::modalWindow() ? QGuiApplication::modalWindow()->objectName().toStdString() : "none");
        EXPECT_EQ(highestOf({below.get(), s}), s) << "the web screen is not on top";
        EXPECT_TRUE(QTest::qWaitForWindowActive(s->windowHandle())) << "the web screen does not take the keys";
        return s;
    }
    // The tender, when it opens: on top, the cash typed into its field and F10.
    void tenderWithCash(const QString& amount)
    {
        auto* poll = new QTimer;
        poll->setInterval(20);
        auto tries = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, [this, poll, amount, tries] {
            TfrmWQM003T* tender = shown<TfrmWQM003T>();
            if (!tender || !tender->windowHandle() || !tender->windowHandle()->isExposed()) {
                // The tender never came up: nothing waits for it.
                if (++*tries > 1500) {
                    poll->deleteLater();
                    poll->stop();
                }
                return;
            }
            poll->stop();
            poll->deleteLater();
            tenderWasModal = QGuiApplication::modalWindow() == tender->windowHandle();
            tenderWasOnTop = highestOf({below.get(), shown<TfrmWQM080T>(), tender}) == tender;
            QLineEdit* cash = tender->field(TenderField::Cash);
            click(cash);
            key(cash, Qt::Key_A, Qt::ControlModifier);
            for (QChar ch : amount)
                QTest::keyClick(tender->windowHandle(), ch.toLatin1());
            key(cash, Qt::Key_Return);
            if (auto* accept = tender->findChild<QPushButton*>(QStringLiteral("btnAccept")))
                click(accept);
            if (tender->isVisible() && tender->closeTimer()->isActive())
                tender->closeTimer()->fire();
            if (tender->isVisible()) {
                ADD_FAILURE() << "the tender took the cash but did not close";
                tender->done(QDialog::Rejected);
            }
        });
        poll->start();
    }
    static QString message(const char* serial)
    {
        return FakePortal::voucher(
            QStringLiteral("VOD29"), QStringLiteral("Vodacom R29"), 29, 26.1, true,
            FakePortal::printText(QString::fromLatin1(serial), QStringLiteral("1234 5678"), QString()));
    }

    FakePortal portal;
    CapturePrinter printer;
    std::unique_ptr<QDialog> below;
    bool tenderWasModal = false;
    bool tenderWasOnTop = false;
};

TEST_F(WebOnScreen, TheStandAloneSaleTakesThePagesClickAndCompletesThroughTheTender)
{
    portal.messages = {message("SN-080")};
    int rowsAfterClick = -1;
    int result = -1;
    whileOpen([] { svas_RunWebVoucherSale(); },
              [&] {
                  QPoint button;
                  TfrmWQM080T* s = startOnTop<TfrmWQM080T>(button);
                  if (!s)
                      return;
                  QObject::connect(s, &QDialog::finished, [&result](int r) { result = r; });
                  clickUntil(s->WebBrowser1, button, [&] { return !s->sale().rows.isEmpty(); });
                  rowsAfterClick = int(s->sale().rows.size());
                  if (rowsAfterClick != 1)
                      return;
                  tenderWithCash(QStringLiteral("50"));
                  dialogs.answerNext(true);
                  click(s->btnProceed);
                  sfgt_WaitUntil([&] { return !s->isVisible(); });
              });
    EXPECT_EQ(rowsAfterClick, 1) << "the page's click did not reach the portal page";
    EXPECT_TRUE(tenderWasModal);
    EXPECT_TRUE(tenderWasOnTop);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(column(QStringLiteral("SELECT StockCode || ':' || Text3 FROM DOCDetails")),
              QStringList{QStringLiteral("RAVOUCH:SN-080")});
    EXPECT_EQ(column(QStringLiteral("SELECT TotalIncl FROM DOCHeader WHERE TxTp = 'POSCSH'")).value(0).toDouble(), 29);
}

TEST_F(WebOnScreen, TheVoucherInASaleOpensOverTheSalesScreenAndItsLineIsTendered)
{
    Glob().SaleSlipForm = QStringLiteral("SLIP1");
    Glob().SessionCashupNo = 7;
    userParam(20, "Y");
    startSale();
    portal.messages = {message("SN-081")};
    QString xReturn;
    whileOpen([this] { scan(QStringLiteral("RAVOUCH")); },
              [&] {
                  QPoint button;
                  TfrmWQM081T* s = startOnTop<TfrmWQM081T>(button);
                  if (!s)
                      return;
                  clickUntil(s->WebBrowser1, button, [&] { return !s->isVisible(); });
                  xReturn = s->xReturn;
              });
    EXPECT_EQ(xReturn, QStringLiteral("OK"));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("RAVOUCH 1 29")});
    ASSERT_TRUE(view().fn(SaleFn::FinishPrint).enabled);

    TSaleFinish finish(entry());
    tenderWithCash(QStringLiteral("50"));
    finish.btnCompleteSaleClick();
    EXPECT_TRUE(tenderWasModal);
    EXPECT_TRUE(tenderWasOnTop);
    EXPECT_EQ(column(QStringLiteral("SELECT StockCode || ':' || Text3 FROM DOCDetails")),
              QStringList{QStringLiteral("RAVOUCH:SN-081")});
    ASSERT_TRUE(printer.waitForJobs(2));
    EXPECT_TRUE(printer.jobs().last().contains("SN-081"));
}

// Escape on either screen, its page open and nothing sold, closes it.
class WebOnScreenEscape : public WebOnScreen, public ::testing::WithParamInterface<const char*> {};

TEST_P(WebOnScreenEscape, ClosesTheScreen)
{
    const bool inSale = QByteArray(GetParam()) == "InASale";
    if (inSale)
        startSale();
    int result = -1;
    whileOpen(
        [&] {
            if (inSale)
                scan(QStringLiteral("RAVOUCH"));
            else
                svas_RunWebVoucherSale();
        },
        [&] {
            QPoint button;
            QDialog* s = inSale ? static_cast<QDialog*>(startOnTop<TfrmWQM081T>(button))
                                : static_cast<QDialog*>(startOnTop<TfrmWQM080T>(button));
            if (!s)
                return;
            QObject::connect(s, &QDialog::finished, [&result](int r) { result = r; });
            // The cashier's click into the page, below its button; the page leaves Escape to the screen.
            auto* view = s->findChild<QWebEngineView*>(QStringLiteral("WebBrowser1"));
            click(view, button + QPoint(0, 120));
            key(s, Qt::Key_Escape);
            sfgt_WaitUntil([&] { return !s->isVisible(); });
        });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, WebOnScreenEscape, ::testing::Values("StandAlone", "InASale"));

} // namespace
