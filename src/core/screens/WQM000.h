// The main menu: the till's home screen with its sub-menus, status bar and server check.
#pragma once
#include "core/MainMenu.h"
#include "core/TillStartup.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace till {

namespace ui {
class TillStatusBar;
class TillTimer;
} // namespace ui

// The till's home screen for the whole run: the main menu and its sub-menus, the status bar,
// the server check and the monitor start. Every function checks its access number, its
// preconditions, opens its screen and restores the view it came from.
class TfrmWQM000 : public QWidget, public TillFormHost {
    Q_OBJECT
public:
    enum class View { MainMenu, Vouchers, CashUp, TillUtils, AdminFunctions };

    explicit TfrmWQM000(QWidget* parent = nullptr);
    ~TfrmWQM000() override;

    // The start-up sequence (run once, when the form first shows). False: the program ends
    // and finished(1) has been emitted.
    bool FormShow();
    // The shutdown sequence; finished(0) follows. Runs once.
    void FormClose();

    // The cash-up screen's answer: true closes the main form.
    bool sTillClosed = false;

    View view() const { return m_view; }
    bool menuReady() const { return m_menuReady; }
    QAbstractButton* button(const QString& objectName) const;
    QAction* action(const QString& objectName) const;
    ui::TillStatusBar* statusBar() const { return StatusBar1; }
    ui::TillTimer* serverCheckTimer() const { return timerCheckServer; }
    ui::TillTimer* monitorTimer() const { return timerMonitor2; }
    QMenu* systemMenu() const { return mnuSystem; }
    // The document store's contract load, which the program gives the form before it shows
    // (the store sits above the screens library).
    void setContractLoader(std::function<void()> load) { m_contractLoader = std::move(load); }
    // The promotions' combo load, given the same way.
    void setComboLoader(std::function<void()> load) { m_comboLoader = std::move(load); }
    // Runs the function the key stands for in the current view; false when none answers it.
    bool pressKey(const QKeySequence& key);

    // The start-up's view of the form.
    void placeAtOrigin() override;
    void writeStatusPanels() override;
    void setTimerPeriods(int serverCheckMs, int monitorMs) override;
    void startServerCheck() override;
    void stopServerCheck() override;
    bool lockTill() override;
    void prepareMenu() override;
    void setMainMenuState(bool on) override;
    void statusMessage(const QString& kind, const QString& text, int panel) override;
    void clearStatusMessage(int panel) override;
    void loadContracts() override;
    void loadComboPromotions() override;
    void showAcceptCash() override;
    void startMonitorTimer() override;
    void takeFocus() override;

Q_SIGNALS:
    // The program is to end with this exit code.
    void finished(int exitCode);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    using Handler = void (TfrmWQM000::*)();
    struct MenuFunction {
        QString name;
        QString key; // key picture name: "F1", "ESC", "CTRL-P" ...
        View view;
        bool keyWorks; // some buttons have no key handler of their own
        QAbstractButton* button;
        QAction* action;
    };

    void buildForm();
    // The view's functions from the menus' table (WQM000Menus.cpp).
    void addMenuFunctions(View view);
    QGroupBox* addPanel(QWidget* parent, const QString& name, const QString& caption);
    QPushButton* addFunction(QWidget* panel, const QString& name, const QString& caption, const QString& key, View view,
                             Handler handler, bool keyWorks = true);
    // A tall button beside the menu: in keyboard layout its key picture sits above the caption.
    QToolButton* addSideFunction(const QString& name, const QString& caption, const QString& key, Handler handler);
    void addAction(QAbstractButton* button, const QString& name, const QString& caption, const QString& key, View view,
                   Handler handler, bool keyWorks);
    void fitPanels();
    void layoutControls();
    void paintPanels(bool on);
    void setActions(View view, bool on);
    void endFailedStartup();
    void endProgram();
    void blankPole();
    void updateClock();
    void openHelp();

    // Sub-menus and menu views.
    void SetVouchersPanel(bool on);
    void SetCashUpPanel(bool on);
    void SetAdminPanel(bool on);
    void SetTillUtilsPanel(bool enable, bool keepHidden);
    void HideMainMenu();
    void RestoreMainMenu();
    void showReprintWhenAllowed();

    // Main menu.
    void btnMainCashSaleClick();
    void btnMainAccountSaleClick();
    void btnMainCashReturnClick();
    void btnMainAccountReturnClick();
    void btnMainPaymentsClick();
    void btnMainVouchersClick();
    void btnMainCashUpClick();
    void btnMainTillUtilsClick();
    void btnLastPrintClick();
    void btnLockTillClick();
    void btnMainExitClick();
    void btnCashDeviceClick();
    void startSale(TSaleStart kind, const QString& caption, const QString& functionName);
    // Payments & Vouchers.
    void btnVCS_VouchersClick();
    void btnVCS_VASClick();
    void btnVCS_WithdrawalClick();
    void btnVCS_WalletsClick();
    void btnVCS_ExitClick();
    void runVoucherScreen(int accessNo, TAdminScreen screen, bool showLockTill);
    void runCashOutScreen(TAdminScreen screen, const QString& routine);
    // Till Functions & Cashup.
    void btnCUP_PickupsClick();
    void btnCUP_PayoutsClick();
    void btnCUP_ReplenishmentsClick();
    void btnCUP_CashupClick();
    void btnCUP_MgrPickupsClick();
    void btnCUP_ExitClick();
    void runCashUpScreen(const std::function<void()>& open);
    // Till Utilities.
    void btnTU_DocReprintsClick();
    void btnTU_UnlockKeyClick();
    void btnTU_SuperKeyClick();
    void btnTU_ParkSalesClick();
    void btnTU_PriceLabelsClick();
    void btnTU_Download_ScalePricesClick();
    void btnTU_AdminClick();
    void btnTU_ExitClick();
    void runUtilityScreen(const std::function<void()>& open);
    void runUtilityScreen(TAdminScreen screen);
    // Administrator Functions.
    void btnADM_RefreshClick();
    void btnADM_CardDeviceClick();
    void btnADM_TriggersClick();
    void btnADM_ReportDesignerClick();
    void btnADM_ExitClick();
    void runAdminScreen(const std::function<void()>& open);
    void runAdminScreen(TAdminScreen screen);
    void mnuViewParamsClick();

    // Timers.
    void timerCheckServerTimer();
    void timerMonitor2Timer();

    QWidget* m_desk = nullptr;
    QGroupBox* pnlMainMenu = nullptr;
    QGroupBox* pnlMainSales = nullptr;
    QGroupBox* pnlMainReturns = nullptr;
    QGroupBox* pnlMainPayments = nullptr;
    QGroupBox* pnlMainAdmin = nullptr;
    QGroupBox* pnlVouchers = nullptr;
    QGroupBox* pnlCashUp = nullptr;
    QGroupBox* pnlTillUtils = nullptr;
    QGroupBox* pnlTU_DocUtils = nullptr;
    QGroupBox* pnlTU_PricingUtils = nullptr;
    QGroupBox* pnlTU_AdminFunctions = nullptr;
    QGroupBox* pnlAdminFunction = nullptr;
    QToolButton* btnLockTill = nullptr;
    QToolButton* btnLastPrint = nullptr;
    QPushButton* btnCashDevice = nullptr;
    QWidget* pnlServer = nullptr;
    QLabel* imgServerGreen = nullptr;
    QLabel* imgServerRed = nullptr;
    QLabel* lblTrigCnt = nullptr;
    QLabel* lblTrigErrors = nullptr;
    QLabel* imgVDK = nullptr;
    QLabel* imgBrevant = nullptr;
    ui::TillStatusBar* StatusBar1 = nullptr;
    ui::TillTimer* timerCheckServer = nullptr;
    ui::TillTimer* timerMonitor2 = nullptr;
    ui::TillTimer* m_clock = nullptr;
    QMenu* mnuSystem = nullptr;

    QList<MenuFunction> m_functions;
    View m_view = View::MainMenu;
    bool m_startupScheduled = false;
    bool m_locked = false; // the unlock screen is up
    bool m_startupRan = false;
    bool m_menuReady = false;
    bool m_finished = false;
    std::function<void()> m_contractLoader;
    std::function<void()> m_comboLoader;
};

} // namespace till
