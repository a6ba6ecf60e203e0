// The main menu: the till's home screen with its sub-menus, status bar and server check.
#include "core/screens/WQM000.h"

#include "core/CashGuardLink.h"
#include "core/DataUTIL.h"
#include "core/MainMenu.h"
#include "core/NotInBuild.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/TillSessionScreens.h"
#include "core/TillStatus.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"
#include "platform/ui/TillStatusBar.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace till {

namespace {
// Names this form in error messages and in the first status bar panel.
const QString kUnit = kMainFormUnit;
constexpr int kSubPanelWidth = 262;
// The main menu reaches to just short of the sub-menus, which start 270 pixels from the left.
constexpr int kMainPanelWidth = 260;
constexpr int kSideButtonWidth = 110;
constexpr int kSideButtonHeight = 96;
// Button heights: touch buttons are larger; either way the main menu fits a 768-pixel screen.
constexpr int kKeyboardButtonHeight = 44;
constexpr int kTouchButtonHeight = 52;

// Panel colours of the shared resources: main, sales, red, green, admin; grey when off.
const QString kStylerMain = QStringLiteral("#1f3f7a");
const QString kStylerSales = QStringLiteral("#2b6cb0");
const QString kStylerRed = QStringLiteral("#b83232");
const QString kStylerGreen = QStringLiteral("#2f855a");
const QString kStylerAdmin = QStringLiteral("#6b46c1");
const QString kMenuGrey = QStringLiteral("#8d8d8d");
const QString kButtonGrey = QStringLiteral("#b4b4b4");

// The style selects the panel by its object name, so a coloured panel does not pass its colour on
// to the group boxes inside it. The name must therefore be set before this is called, as addPanel
// does.
void colourPanel(QGroupBox* panel, const QString& colour)
{
    panel->setStyleSheet(
        QStringLiteral("QGroupBox#%1 { background-color: %2; border: 2px solid #222; border-radius: 6px;"
                       " margin-top: 18px; padding-top: 6px; }"
                       "QGroupBox#%1::title { subcontrol-origin: margin; subcontrol-position: top center;"
                       " color: white; background-color: %2; padding: 1px 8px; font-weight: bold; }")
            .arg(panel->objectName(), colour));
}

// Turns the menu's key names into Qt's notation. "CTRL-L" loses its first five characters and
// becomes "Ctrl+L"; a name that is neither ESC nor a CTRL- combination goes to Qt as it stands.
QKeySequence keySequence(const QString& key)
{
    if (key == QLatin1String("ESC"))
        return QKeySequence(Qt::Key_Escape);
    if (key.startsWith(QLatin1String("CTRL-")))
        return QKeySequence(QStringLiteral("Ctrl+") + key.mid(5));
    return QKeySequence(key);
}

QPixmap serverLamp(const QColor& colour)
{
    QPixmap pix(28, 28);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(QPen(Qt::black, 1));
    p.drawEllipse(2, 2, 24, 24);
    return pix;
}
} // namespace

TfrmWQM000::TfrmWQM000(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmWQM000"));
    setWindowTitle(QStringLiteral("BREVANT : Offline Till"));
    buildForm();
}

// The link object is shared and may outlast the form, so the callback is cleared to keep a lost
// connection from calling into a form that is gone.
TfrmWQM000::~TfrmWQM000() { CashGuardLink::instance().onConnectionLost = nullptr; }

// Builds the widgets in a fixed order: panels and their layouts first, then the functions that go
// into them, then margins, colours and widths. It ends with the main menu grey and disabled; the
// start-up enables it later through setMainMenuState.
void TfrmWQM000::buildForm()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_desk = new QWidget(this);
    m_desk->setObjectName(QStringLiteral("pnlDesk"));
    m_desk->setAutoFillBackground(true);
    QPalette pal = m_desk->palette();
    pal.setColor(QPalette::Window, QColor(0xe8, 0xee, 0xf4));
    m_desk->setPalette(pal);
    outer->addWidget(m_desk, 1);

    imgBrevant = new QLabel(m_desk);
    imgBrevant->setObjectName(QStringLiteral("imgBrevant"));
    imgBrevant->setText(
        QStringLiteral("<div align='center'><span style='font-size:34pt; font-weight:bold; color:#1f3f7a'>"
                       "BREVANT</span><br><span style='font-size:14pt; color:#444'>Offline Till</span></div>"));
    imgBrevant->resize(260, 110);

    imgVDK = new QLabel(m_desk);
    imgVDK->setObjectName(QStringLiteral("imgVDK"));
    imgVDK->setText(QStringLiteral(
        "<div align='center'><span style='font-size:16pt; font-weight:bold; color:#6b46c1'>brevant</span>"
        "<br><span style='font-size:8pt'>double-click for help</span></div>"));
    imgVDK->resize(170, 60);
    // A label has no double-click signal, so the form watches its events in eventFilter.
    imgVDK->installEventFilter(this);

    // Main menu.
    pnlMainMenu = addPanel(m_desk, QStringLiteral("pnlMainMenu"), QStringLiteral("M A I N    M E N U"));
    auto* mainLayout = new QVBoxLayout(pnlMainMenu);
    pnlMainSales = addPanel(pnlMainMenu, QStringLiteral("pnlMainSales"), QStringLiteral("S A L E S"));
    pnlMainReturns = addPanel(pnlMainMenu, QStringLiteral("pnlMainReturns"), QStringLiteral("R E T U R N S"));
    pnlMainPayments = addPanel(pnlMainMenu, QStringLiteral("pnlMainPayments"), QStringLiteral("PAYMENTS && VOUCHERS"));
    pnlMainAdmin = addPanel(pnlMainMenu, QStringLiteral("pnlMainAdmin"), QStringLiteral("A D M I N I S T R A T I O N"));
    // The layouts must exist before the functions are added, because addFunction places a button
    // only in a panel that already has one.
    for (QGroupBox* p : {pnlMainSales, pnlMainReturns, pnlMainPayments, pnlMainAdmin}) {
        new QVBoxLayout(p);
        mainLayout->addWidget(p);
    }
    addMenuFunctions(View::MainMenu);

    btnLockTill = addSideFunction(QStringLiteral("btnLockTill"), QStringLiteral("Lock Till"), QStringLiteral("CTRL-L"),
                                  &TfrmWQM000::btnLockTillClick);
    btnLastPrint = addSideFunction(QStringLiteral("btnLastPrint"), QStringLiteral("Re-print Copy"),
                                   QStringLiteral("CTRL-P"), &TfrmWQM000::btnLastPrintClick);
    btnCashDevice = new QPushButton(QStringLiteral("ACCEPT CASH"), m_desk);
    btnCashDevice->setObjectName(QStringLiteral("btnCashDevice"));
    btnCashDevice->setStyleSheet(QStringLiteral("QPushButton { font-weight: bold; }"));
    btnCashDevice->hide();
    connect(btnCashDevice, &QPushButton::clicked, this, &TfrmWQM000::btnCashDeviceClick);
    // The casts give the list a single element type, since the three buttons are of different
    // classes.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(btnLockTill), static_cast<QAbstractButton*>(btnLastPrint),
                               static_cast<QAbstractButton*>(btnCashDevice)})
        b->resize(kSideButtonWidth, kSideButtonHeight);
    // Shown only for a last document the user may re-print.
    btnLastPrint->hide();

    // Payments & Vouchers.
    pnlVouchers = addPanel(m_desk, QStringLiteral("pnlVouchers"), QStringLiteral("Payments && Vouchers"));
    new QVBoxLayout(pnlVouchers);
    addMenuFunctions(View::Vouchers);

    // Till Functions & Cashup.
    pnlCashUp = addPanel(m_desk, QStringLiteral("pnlCashUp"), QStringLiteral("Till Functions & Cashup"));
    new QVBoxLayout(pnlCashUp);
    addMenuFunctions(View::CashUp);

    // Till Utilities with its three groups.
    pnlTillUtils = addPanel(m_desk, QStringLiteral("pnlTillUtils"), QStringLiteral("TILL UTILITIES"));
    auto* utilsLayout = new QVBoxLayout(pnlTillUtils);
    pnlTU_DocUtils = addPanel(pnlTillUtils, QStringLiteral("pnlTU_DocUtils"), QStringLiteral("DOCUMENT UTILITIES"));
    pnlTU_PricingUtils =
        addPanel(pnlTillUtils, QStringLiteral("pnlTU_PricingUtils"), QStringLiteral("Pricing Utilities"));
    pnlTU_AdminFunctions =
        addPanel(pnlTillUtils, QStringLiteral("pnlTU_AdminFunctions"), QStringLiteral("Till Administrator"));
    for (QGroupBox* p : {pnlTU_DocUtils, pnlTU_PricingUtils, pnlTU_AdminFunctions}) {
        new QVBoxLayout(p);
        utilsLayout->addWidget(p);
    }
    addMenuFunctions(View::TillUtils);

    // Administrator Functions.
    pnlAdminFunction = addPanel(m_desk, QStringLiteral("pnlAdminFunction"), QStringLiteral("Administrator  Functions"));
    new QVBoxLayout(pnlAdminFunction);
    addMenuFunctions(View::AdminFunctions);

    // The panel's style gives the room under its caption; nested panels keep narrow sides so
    // that a caption beside its key picture has the width it needs.
    for (QGroupBox* p : m_desk->findChildren<QGroupBox*>()) {
        p->layout()->setContentsMargins(4, 4, 4, 6);
        p->layout()->setSpacing(4);
    }
    colourPanel(pnlVouchers, kStylerGreen);
    colourPanel(pnlCashUp, kStylerSales);
    colourPanel(pnlAdminFunction, kStylerRed);
    // Coloured now, so that every size below already counts the panels' styled margins.
    SetTillUtilsPanel(false, true);
    for (QGroupBox* p : {pnlVouchers, pnlCashUp, pnlTillUtils, pnlAdminFunction})
        p->setFixedWidth(kSubPanelWidth);
    pnlMainMenu->setFixedWidth(kMainPanelWidth);
    // The Till Utilities panel is not in this list because SetTillUtilsPanel has just hidden it.
    for (QGroupBox* p : {pnlVouchers, pnlCashUp, pnlAdminFunction})
        p->hide();

    // Server state.
    pnlServer = new QWidget(m_desk);
    pnlServer->setObjectName(QStringLiteral("pnlServer"));
    auto* serverLayout = new QHBoxLayout(pnlServer);
    imgServerGreen = new QLabel(pnlServer);
    imgServerGreen->setObjectName(QStringLiteral("imgServerGreen"));
    imgServerGreen->setPixmap(serverLamp(QColor(0x2f, 0xc0, 0x4f)));
    imgServerGreen->setToolTip(QStringLiteral("Till server running"));
    // The green lamp starts hidden and the red one visible, so the server counts as not answering
    // until the first check says otherwise.
    imgServerGreen->hide();
    imgServerRed = new QLabel(pnlServer);
    imgServerRed->setObjectName(QStringLiteral("imgServerRed"));
    imgServerRed->setPixmap(serverLamp(QColor(0xd0, 0x30, 0x30)));
    imgServerRed->setToolTip(QStringLiteral("Till server not answering"));
    lblTrigCnt = new QLabel(QStringLiteral("Uploads [0]"), pnlServer);
    lblTrigCnt->setObjectName(QStringLiteral("lblTrigCnt"));
    lblTrigErrors = new QLabel(QStringLiteral("Alerts : [0]"), pnlServer);
    lblTrigErrors->setObjectName(QStringLiteral("lblTrigErrors"));
    serverLayout->addWidget(imgServerGreen);
    serverLayout->addWidget(imgServerRed);
    serverLayout->addWidget(lblTrigCnt);
    serverLayout->addWidget(lblTrigErrors);
    pnlServer->resize(260, 44);

    // Status bar: 0 form, 1 date, 2 time, 3 help, 4 version, 5 period, 6 branch, 7 cashier,
    // 8 cash-up number, 9 till number.
    StatusBar1 = new ui::TillStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->addPanel(kUnit, 60);
    StatusBar1->addPanel(QString(), -1);
    StatusBar1->addPanel(QString(), 240);
    StatusBar1->addButtonPanel(QStringLiteral("Help"), 50);
    StatusBar1->addPanel(QString(), 105);
    StatusBar1->addPanel(QString(), 110);
    StatusBar1->addPanel(QString(), 180);
    StatusBar1->addPanel(QString(), 150);
    StatusBar1->addPanel(QString(), 105);
    StatusBar1->addPanel(QString(), 80);
    outer->addWidget(StatusBar1);
    connect(StatusBar1, &ui::TillStatusBar::panelClicked, this, [this](int panel) {
        if (panel == 3)
            openHelp();
    });

    // The server check and the monitor timer are only created and connected here. Their periods
    // come from setTimerPeriods, and startServerCheck and startMonitorTimer set them going.
    timerCheckServer = new ui::TillTimer(this);
    timerCheckServer->setObjectName(QStringLiteral("timerCheckServer"));
    connect(timerCheckServer, &ui::TillTimer::OnTimer, this, &TfrmWQM000::timerCheckServerTimer);
    timerMonitor2 = new ui::TillTimer(this);
    timerMonitor2->setObjectName(QStringLiteral("timerMonitor2"));
    connect(timerMonitor2, &ui::TillTimer::OnTimer, this, &TfrmWQM000::timerMonitor2Timer);
    m_clock = new ui::TillTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &ui::TillTimer::OnTimer, this, &TfrmWQM000::updateClock);
    // Fills in the date and time at once; otherwise both would stay blank until the first tick a
    // second later.
    updateClock();
    m_clock->start();

    mnuSystem = new QMenu(this);
    mnuSystem->setObjectName(QStringLiteral("mnuSystem"));
    QAction* viewParams = mnuSystem->addAction(QStringLiteral("View Paramater Grid"));
    viewParams->setObjectName(QStringLiteral("mnuViewParams"));
    connect(viewParams, &QAction::triggered, this, &TfrmWQM000::mnuViewParamsClick);

    // Until the start-up has run the menu is grey.
    paintPanels(false);
    // This covers Lock Till and Re-print Copy as well, since addSideFunction registers them under
    // the main menu's view.
    setActions(View::MainMenu, false);
    resize(1024, 768);
}

QGroupBox* TfrmWQM000::addPanel(QWidget* parent, const QString& name, const QString& caption)
{
    auto* panel = new QGroupBox(caption, parent);
    panel->setObjectName(name);
    return panel;
}

// Makes a panel button and registers it through addAction. The minimum height is provisional, as
// prepareMenu sets it again for keyboard or touch use.
QPushButton* TfrmWQM000::addFunction(QWidget* panel, const QString& name, const QString& caption, const QString& key,
                                     View view, Handler handler, bool keyWorks)
{
    auto* button = new QPushButton(caption, panel);
    button->setMinimumHeight(kKeyboardButtonHeight);
    button->setStyleSheet(QStringLiteral("QPushButton { font-weight: bold; text-align: left; padding-left: 6px; }"));
    if (panel->layout())
        panel->layout()->addWidget(button);
    addAction(button, name, caption, key, view, handler, keyWorks);
    return button;
}

// Side buttons sit directly on the desk without a layout, so layoutControls has to position them.
QToolButton* TfrmWQM000::addSideFunction(const QString& name, const QString& caption, const QString& key,
                                         Handler handler)
{
    auto* button = new QToolButton(m_desk);
    button->setText(caption);
    button->setStyleSheet(QStringLiteral("QToolButton { font-weight: bold; }"));
    addAction(button, name, caption, key, View::MainMenu, handler, true);
    return button;
}

// Ties a button, an action and a key together. A click triggers the action and so does pressKey,
// so both routes end in the same handler. The entry added to m_functions is what setActions,
// prepareMenu and button() work from.
void TfrmWQM000::addAction(QAbstractButton* button, const QString& name, const QString& caption, const QString& key,
                           View view, Handler handler, bool keyWorks)
{
    button->setObjectName(name);
    auto* action = new QAction(caption, this);
    // The action takes the button's name with its three-letter prefix replaced: "btnLockTill"
    // gives "actLockTill". That is the name to pass to action().
    action->setObjectName(QStringLiteral("act") + name.mid(3));
    // The form dispatches the keys itself (keyPressEvent), one view at a time.
    action->setShortcut(keySequence(key));
    if (handler) {
        connect(action, &QAction::triggered, this, handler);
    } else {
        // In a caption "&&" stands for one visible ampersand, so it is reduced to "&" for the
        // message. A function without a handler stays clickable and reports that it is not
        // available.
        const QString shown = QString(caption).replace(QStringLiteral("&&"), QStringLiteral("&"));
        connect(action, &QAction::triggered, this, [shown] { sfg_ShowNotAvailable(shown); });
    }
    connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
    m_functions.append({name, key, view, keyWorks, button, action});
}

// Looks through the registered functions first. The fallback finds buttons that were never
// registered, such as btnCashDevice. The result is null when neither search finds the name.
QAbstractButton* TfrmWQM000::button(const QString& objectName) const
{
    for (const MenuFunction& f : m_functions)
        if (f.name == objectName)
            return f.button;
    return findChild<QAbstractButton*>(objectName);
}

void TfrmWQM000::fitPanels()
{
    // Each panel takes the height its buttons need, after styles and button heights changed.
    for (QGroupBox* p : {pnlVouchers, pnlCashUp, pnlTillUtils, pnlAdminFunction, pnlMainMenu}) {
        // The inner layouts are settled first because the outer panel's size is worked out from
        // theirs. The widths are fixed, so adjustSize changes just the height.
        for (QGroupBox* inner : p->findChildren<QGroupBox*>())
            inner->layout()->activate();
        p->layout()->activate();
        p->adjustSize();
    }
}

QAction* TfrmWQM000::action(const QString& objectName) const { return findChild<QAction*>(objectName); }

// ---- placing and painting ----

void TfrmWQM000::layoutControls()
{
    // The menu panels have fixed places, while the side buttons and the server panel are measured
    // from the desk's edges. On a desk 1024 wide the Lock Till button starts at 904 and, being 110
    // wide, ends at 1014.
    const int w = m_desk->width();
    const int h = m_desk->height();
    pnlMainMenu->move(8, 20);
    pnlVouchers->move(272, 300);
    pnlCashUp->move(272, 110);
    pnlTillUtils->move(270, 20);
    pnlAdminFunction->move(542, 40);
    btnLockTill->move(w - 120, 10);
    btnLastPrint->move(w - 120, 120);
    btnCashDevice->move(w - 120, 230);
    pnlServer->move(w - 390, h - 60);
    imgVDK->move(w - 190, h - 150);
    // Half of the title's 260 pixels is 130, so it is centred while the main menu shows. On a desk
    // 1024 wide that is x = 382; with the menu hidden it moves to 272. Lowering it keeps it behind
    // any panel that overlaps it.
    imgBrevant->move(w / 2 - (pnlMainMenu->isVisible() ? 130 : 240), 70);
    imgBrevant->lower();
}

void TfrmWQM000::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutControls();
}

void TfrmWQM000::paintPanels(bool on)
{
    colourPanel(pnlMainMenu, on ? kStylerMain : kMenuGrey);
    colourPanel(pnlMainSales, on ? kStylerSales : kButtonGrey);
    colourPanel(pnlMainReturns, on ? kStylerRed : kButtonGrey);
    colourPanel(pnlMainPayments, on ? kStylerGreen : kButtonGrey);
    colourPanel(pnlMainAdmin, on ? kStylerAdmin : kButtonGrey);
}

// Switches both halves of each function in the view. The action matters for keys, because pressKey
// skips disabled actions; the button matters for clicks and for its look.
void TfrmWQM000::setActions(View view, bool on)
{
    for (MenuFunction& f : m_functions) {
        if (f.view != view)
            continue;
        f.action->setEnabled(on);
        f.button->setEnabled(on);
    }
}

void TfrmWQM000::updateClock()
{
    // An owner-drawn panel is left alone, so the tick each second does not overwrite what it is
    // showing.
    if (!StatusBar1->isOwnerDrawn(1))
        StatusBar1->setPanelText(1, sfg_DateString());
    if (!StatusBar1->isOwnerDrawn(2))
        StatusBar1->setPanelText(2, sfg_TimeString());
}

// ---- the start-up's view of the form ----

void TfrmWQM000::placeAtOrigin()
{
    // The form fills the screen from its top-left corner, with or without a window manager.
    if (isWindow() && screen())
        setGeometry(screen()->availableGeometry());
}

// Copies the session's values as they are now. Nothing here follows later changes, so it must be
// called again when the cashier, period or cash-up changes.
void TfrmWQM000::writeStatusPanels()
{
    const SysGlobals& g = Glob();
    StatusBar1->setPanelText(4, QStringLiteral("Version : ") + g.ProgramVersion);
    StatusBar1->setPanelText(5, QStringLiteral("Period : ") + QString::number(g.SessionPeriod));
    StatusBar1->setPanelText(6,
                             QStringLiteral("[") + g.SessionBranch + QStringLiteral("] - ") + g.BranchDetails.BRName);
    StatusBar1->setPanelText(7, QStringLiteral("Cashier: ") + g.SessionCashierName);
    StatusBar1->setPanelText(8, QStringLiteral("Cashup No.: ") + QString::number(g.SessionCashupNo));
    StatusBar1->setPanelText(9, QStringLiteral("Till No.: ") + g.SessionTillNo);
}

void TfrmWQM000::setTimerPeriods(int serverCheckMs, int monitorMs)
{
    timerCheckServer->setInterval(serverCheckMs);
    timerMonitor2->setInterval(monitorMs);
}

void TfrmWQM000::startServerCheck() { timerCheckServer->start(); }
void TfrmWQM000::stopServerCheck() { timerCheckServer->stop(); }

// Hides the menu, runs the unlock screen and answers whether the till was unlocked. This method
// does not show the menu panel again itself; that is RestoreMainMenu's work. After a failed unlock
// the Lock Till button stays hidden and the server check stays stopped.
bool TfrmWQM000::lockTill()
{
    HideMainMenu();
    if (Glob().SessionTillStatus != QLatin1String("X")) {
        sst_LockTillRecords();
        btnLockTill->hide();
    }
    // Nothing of the session is looked at, nor printed, while the till is locked.
    m_locked = true;
    btnLastPrint->hide();
    // The check is paused while the unlock screen runs, and its earlier state is kept so that a
    // check that was off is not switched on by unlocking.
    const bool serverCheckWasOn = timerCheckServer->isActive();
    stopServerCheck();
    const bool unlocked = sst_RunUnlockTill() == QLatin1String("OK");
    m_locked = false;
    if (!unlocked)
        return false;
    // Unlocked, the till can be locked again at once.
    btnLockTill->show();
    // This must come after m_locked is cleared, because showReprintWhenAllowed keeps the button
    // hidden while the flag is set.
    showReprintWhenAllowed();
    if (serverCheckWasOn)
        startServerCheck();
    return true;
}

void TfrmWQM000::prepareMenu()
{
    // Spaces and case are ignored, so " k " also selects the keyboard layout. Any other value
    // gives the touch layout, with taller buttons and no key names.
    const bool keyboard = Glob().LayoutMode.trimmed().compare(QLatin1String("K"), Qt::CaseInsensitive) == 0;
    for (MenuFunction& f : m_functions) {
        ui::setKeyPicture(f.button, keyboard ? f.key : QString());
        if (auto* side = qobject_cast<QToolButton*>(f.button))
            side->setToolButtonStyle(keyboard ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextOnly);
        else
            f.button->setMinimumHeight(keyboard ? kKeyboardButtonHeight : kTouchButtonHeight);
    }
    if (Glob().CashCollectActive == QLatin1String("Y"))
        button(QStringLiteral("btnCUP_Pickups"))->setText(QStringLiteral("Drop Cash to Safe"));
    // Switching the sub-menus off also disables their functions, so their keys do nothing while
    // the panels are hidden.
    SetVouchersPanel(false);
    SetCashUpPanel(false);
    SetAdminPanel(false);
    SetTillUtilsPanel(false, true);
    // Has to follow the button heights and panel styles set above, since the panels are sized from
    // them.
    fitPanels();
    btnLastPrint->hide();
    // Only the width changes here; the height is kept. The controls are placed afterwards because
    // their positions depend on the desk's size.
    if (Glob().ScreenMode == QLatin1String("2") || Glob().ScreenMode == QLatin1String("3"))
        resize(1020, height());
    layoutControls();
}

// Colours and enables the main menu, or greys and disables it, without hiding the panel. Switching
// it off leaves m_view as it was. The re-print button follows its own condition, so it can be
// visible while its function is disabled.
void TfrmWQM000::setMainMenuState(bool on)
{
    sfg_SetCursor(QStringLiteral("BUSY"));
    paintPanels(on);
    btnLockTill->setVisible(on);
    showReprintWhenAllowed();
    setActions(View::MainMenu, on);
    if (on)
        m_view = View::MainMenu;
    sfg_SetCursor(QStringLiteral("RESET"));
}

void TfrmWQM000::statusMessage(const QString& kind, const QString& text, int panel)
{
    sfg_StatusBarMessage(kind, text, StatusBar1, panel);
    // Lets the message be painted before the caller goes on with its work. Waiting timers and user
    // input are handled here too, so callers must be ready for them to run in between.
    QCoreApplication::processEvents();
}

void TfrmWQM000::clearStatusMessage(int panel)
{
    sfg_StatusBarReset(StatusBar1, panel);
    // Puts the date and time back at once instead of leaving a gap until the next tick.
    updateClock();
}

void TfrmWQM000::loadContracts()
{
    // The loader is optional; without one the call does nothing.
    if (m_contractLoader)
        m_contractLoader();
}

void TfrmWQM000::loadComboPromotions()
{
    if (m_comboLoader)
        m_comboLoader();
}

void TfrmWQM000::showAcceptCash() { btnCashDevice->show(); }
void TfrmWQM000::startMonitorTimer() { timerMonitor2->start(); }

void TfrmWQM000::takeFocus()
{
    activateWindow();
    setFocus();
}

// ---- run ----

void TfrmWQM000::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    layoutControls();
    // A show event arrives each time the form is shown, but the start-up may be queued only once.
    if (m_startupScheduled)
        return;
    m_startupScheduled = true;
    // The start-up runs once the form is on screen and the message loop turns.
    QTimer::singleShot(0, this, [this] {
        // FormShow can also be called directly before the queued call runs. The flag then keeps
        // the start-up from running a second time.
        if (!m_startupRan)
            FormShow();
    });
}

// Runs the start-up and answers whether it succeeded. m_menuReady is set only on success, and
// FormClose uses it to decide whether there is a running session to shut down.
bool TfrmWQM000::FormShow()
{
    m_startupRan = true;
    if (!sst_FormShow(*this)) {
        endFailedStartup();
        return false;
    }
    m_menuReady = true;
    layoutControls();
    return true;
}

// Ends a start-up that did not succeed. The timers stop first so that no tick uses what is
// released below, and the callback is cleared before the cash link is freed so that freeing it is
// not reported as a lost connection. The finished signal carries 1 here and 0 after a normal
// close.
void TfrmWQM000::endFailedStartup()
{
    timerCheckServer->stop();
    timerMonitor2->stop();
    CashGuardLink::instance().onConnectionLost = nullptr;
    CashGuardLink::instance().freeControl();
    tData().CloseDB_TIL();
    if (!m_finished) {
        m_finished = true;
        Q_EMIT finished(1);
    }
}

void TfrmWQM000::FormClose()
{
    if (m_menuReady) {
        // Cleared before the shutdown runs, so a second close arriving meanwhile does not start it
        // again.
        m_menuReady = false;
        sst_FormClose(*this);
    }
    timerCheckServer->stop();
    timerMonitor2->stop();
    // The flag is shared with endFailedStartup, so finished is emitted once at most. Closing the
    // form after a failed start-up does not send a 0 after the 1.
    if (!m_finished) {
        m_finished = true;
        Q_EMIT finished(0);
    }
}

// Goes through close() so that closeEvent runs the same shutdown as when the user closes the
// window.
void TfrmWQM000::endProgram() { close(); }

void TfrmWQM000::closeEvent(QCloseEvent* e)
{
    // However the form is closed, the program ends through the shutdown.
    FormClose();
    e->accept();
}

// Triggers the first registered function that has this key and is enabled, and answers whether
// there was one. Views can share a key as long as setActions keeps just one of them enabled. A
// function with keyWorks off is passed over here but can still be clicked.
bool TfrmWQM000::pressKey(const QKeySequence& key)
{
    for (const MenuFunction& f : m_functions) {
        if (!f.keyWorks || !f.action->isEnabled() || f.action->shortcut() != key)
            continue;
        f.action->trigger();
        return true;
    }
    return false;
}

void TfrmWQM000::keyPressEvent(QKeyEvent* e)
{
    // A key that matches no enabled function goes on to the base class, so its normal handling is
    // kept.
    if (pressKey(QKeySequence(e->keyCombination())))
        e->accept();
    else
        QWidget::keyPressEvent(e);
}

void TfrmWQM000::contextMenuEvent(QContextMenuEvent* e) { mnuSystem->popup(e->globalPos()); }

bool TfrmWQM000::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == imgVDK && e->type() == QEvent::MouseButtonDblClick) {
        sst_StartSibling(QStringLiteral("brvHELP"));
        // Answering true ends the handling of the double-click; other events go on to the base
        // class.
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void TfrmWQM000::openHelp()
{
    const QString& file = Glob().HelpFile;
    QUrl url = QUrl::fromLocalFile(file);
    url.setFragment(QStringLiteral("10000"));
    // An empty file name is caught before any attempt to open it. Either failure goes to the run
    // log without a message to the user.
    if (file.isEmpty() || !QDesktopServices::openUrl(url))
        sfg_AppLog(QStringLiteral("Help file not opened: ") + file);
}

// ---- views ----

void TfrmWQM000::SetVouchersPanel(bool on)
{
    // The sub-menu setters share one pattern: place the panel, show or hide it, bring it to the
    // front, and switch its functions to match. Switching off does not restore the earlier m_view;
    // the next view switched on sets it.
    pnlVouchers->move(272, 300);
    pnlVouchers->setVisible(on);
    pnlVouchers->raise();
    setActions(View::Vouchers, on);
    if (on)
        m_view = View::Vouchers;
}

void TfrmWQM000::SetCashUpPanel(bool on)
{
    pnlCashUp->move(272, 110);
    pnlCashUp->setVisible(on);
    pnlCashUp->raise();
    setActions(View::CashUp, on);
    if (on)
        m_view = View::CashUp;
}

void TfrmWQM000::SetAdminPanel(bool on)
{
    pnlAdminFunction->move(542, 40);
    pnlAdminFunction->setVisible(on);
    pnlAdminFunction->raise();
    setActions(View::AdminFunctions, on);
    if (on)
        m_view = View::AdminFunctions;
}

// The two flags work separately. With enable false and keepHidden false the panel is visible but
// grey and its functions are off; with true and false it is coloured and usable. With false and
// true, as in buildForm and prepareMenu, it is grey and hidden.
void TfrmWQM000::SetTillUtilsPanel(bool enable, bool keepHidden)
{
    pnlTillUtils->move(270, 20);
    colourPanel(pnlTillUtils, enable ? kStylerAdmin : kMenuGrey);
    colourPanel(pnlTU_DocUtils, enable ? kStylerSales : kButtonGrey);
    colourPanel(pnlTU_PricingUtils, enable ? kStylerGreen : kButtonGrey);
    colourPanel(pnlTU_AdminFunctions, enable ? kStylerRed : kButtonGrey);
    pnlTillUtils->setVisible(!keepHidden);
    pnlTillUtils->raise();
    setActions(View::TillUtils, enable);
    if (enable)
        m_view = View::TillUtils;
}

void TfrmWQM000::HideMainMenu()
{
    pnlMainMenu->hide();
    btnLockTill->hide();
    // The title's place depends on whether the main menu is visible, so the controls are laid out
    // again after it is hidden.
    layoutControls();
}

// Shows the menu panel, and the re-print button if that is allowed. The Lock Till button that
// HideMainMenu also hid comes back through setMainMenuState or lockTill instead.
void TfrmWQM000::RestoreMainMenu()
{
    pnlMainMenu->show();
    showReprintWhenAllowed();
    layoutControls();
}

void TfrmWQM000::showReprintWhenAllowed()
{
    // Hidden first, so the button ends up hidden whenever the till is locked or a re-print is not
    // allowed, whatever it showed before.
    btnLastPrint->hide();
    if (!m_locked && sst_ReprintAllowed())
        btnLastPrint->show();
}

// ---- timers ----

void TfrmWQM000::timerCheckServerTimer()
{
    const QString routine = QStringLiteral("timerCheckServerTimer");
    SysGlobals& g = Glob();
    // Stopped for the length of the check, so a slow answer or an open error message cannot let a
    // second check start on top of it. The timer is started again only on the last line, so after
    // an error the check stays off until startServerCheck is called.
    timerCheckServer->stop();
    bool alive = false;
    if (!su_Check_Server(alive)) {
        sfg_ShowSystemError(QStringLiteral("999-99"), g.LastErrorText, kUnit, routine);
        return;
    }
    imgServerGreen->setVisible(alive);
    imgServerRed->setVisible(!alive);
    // Both counts are taken from the shared buffer straight after the server check, before the
    // next call has a chance to use that buffer.
    const int waiting = g.DocBufInt[0];
    const int failed = g.DocBufInt[1];
    bool promotions = false;
    if (!su_Check_PromoUpdate(promotions)) {
        sfg_ShowSystemError(QStringLiteral("000-03"), g.LastErrorText, kUnit, routine);
        return;
    }
    if (promotions)
        sfg_StatusBarMessage(QStringLiteral("Info"), kNewPromotions, StatusBar1, 1);
    lblTrigCnt->setText(sst_UploadsText(waiting));
    // A zero count leaves the last alert showing.
    if (failed != 0)
        lblTrigErrors->setText(sst_AlertsText(failed));
    // Starting again here counts the full period from the end of the work, not from its beginning.
    timerCheckServer->start();
}

void TfrmWQM000::timerMonitor2Timer()
{
    // Stopping first makes this fire once per startMonitorTimer call, so the monitor is not
    // started again at each interval.
    timerMonitor2->stop();
    sst_StartMonitor();
}

} // namespace till
