// The sales screen: lines scanned, changed and priced, and the sale finished.
#pragma once
#include "platform/ui/ScanTypeAhead.h"
#include "sales/SaleFinish.h"
#include "sales/SalesEntry.h"

#include <QDialog>
#include <QHash>
#include <QKeySequence>
#include <functional>

class QAbstractButton;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QTableView;
class QTableWidget;
class QWidget;

namespace till {

namespace ui {
class TillTimer;
}

// The sales screen: one instance for the session, shown modally per sale or return. It holds
// the layout (keyboard and touch), the key table, the panels and the display; what a key or
// a field does is TSalesEntry's.
class TfrmWQM002T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM002T(QWidget* parent = nullptr);
    ~TfrmWQM002T() override;

    // Shows the screen for the current document until it closes; xReturn tells how.
    void RunSale();
    QString xReturn;

    TSalesEntry& entry() { return m_entry; }
    TSaleFinish& finish() { return m_finish; }
    ui::TillTimer* poleTimer1() const { return timerPole1; }
    ui::TillTimer* poleTimer2() const { return timerPole2; }
    // Runs the key as the key table does; false when no function answers it.
    bool pressKey(const QKeySequence& key);
    QAbstractButton* button(const QString& objectName) const;
    QTableView* grid() const { return grdLines; }
    ui::TillTimer* serverCheckTimer() const { return timerCheckServer; }
    // Draws the entry's view again (after a step run from outside the screen).
    void render();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    struct KeyFunction {
        SaleFn guard; // SaleFn::Count: always answered
        std::function<void()> run;
    };

    void buildForm();
    QWidget* buildHeader();
    QWidget* buildFooter();
    QWidget* buildGridArea();
    QWidget* buildFunctionsPanel();
    QWidget* buildCentrePanel();
    void buildFunctionMenu();
    void buildSubMenu();
    void buildTitlePanel();
    void renderRowButtons();
    void renderTitlePanel();
    void renderSalesreps();
    void buildKeyTable();
    QPushButton* addButton(QWidget* parent, const QString& name, const QString& caption, const QString& keyPicture,
                           SaleFn fn, std::function<void()> run);
    void bindKey(const QKeySequence& key, SaleFn guard, std::function<void()> run);
    // Runs a step of the entry: takes the typed values, runs it, draws the result.
    void step(const std::function<void()>& run);
    void pull();
    void renderGrid();
    void fitGridColumns(int fromRow);
    void renderFields();
    void focusFor(CaptureFocus focus);
    void applyKeyPictures();
    void gridClicked(const QModelIndex& index);

    TSalesEntry m_entry;
    // Completion (WQM002TFinish.cpp): its keys, progress and pole timers.
    TSaleFinish m_finish{m_entry};
    void buildFinish();
    void renderFinish();
    QProgressBar* pbComplete = nullptr;
    ui::TillTimer* timerPole1 = nullptr;
    ui::TillTimer* timerPole2 = nullptr;
    QHash<int, KeyFunction> m_keys; // by QKeySequence's key combination
    QHash<SaleFn, QList<QAbstractButton*>> m_buttons;
    QHash<QAbstractButton*, QString> m_keyPictures;
    int m_renderedRows = -1;
    bool m_closing = false;
    bool m_inStep = false;
    ui::ScanTypeAhead m_typeAhead; // codes scanned on while a scanned code's prompt is up
    CaptureFocus m_drawnFocus = CaptureFocus::None; // where the cursor stood before the step

    QLabel* lblTxTpDesc = nullptr;
    QLabel* lblTotalText = nullptr;
    QLabel* lblTotalValue = nullptr;
    QLabel* imgMain = nullptr;
    QLabel* lblCustomer = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblOnPromotion = nullptr;
    QLabel* lblBannerPrice = nullptr;
    QLabel* lblBannerQty = nullptr;
    QLabel* lblBannerTotal = nullptr;
    QWidget* pnlFooter = nullptr;
    QLabel* imgServerGreen = nullptr;
    QLabel* imgServerRed = nullptr;
    QTableView* grdLines = nullptr;
    QStandardItemModel* m_model = nullptr;
    QLabel* lblSalesrep = nullptr;
    QLabel* lblLines = nullptr;
    QLabel* lblItems = nullptr;
    QWidget* pnlSpeedButtons = nullptr;
    QWidget* pnlFunctions = nullptr;
    QStackedWidget* pgFunctions = nullptr;
    QLineEdit* edQuickScan = nullptr;
    QLineEdit* edReturnItem = nullptr;
    QWidget* pnlCentre = nullptr;
    QWidget* pnlCapture = nullptr;
    QStackedWidget* pgCapture = nullptr;
    QLineEdit* edStockCode = nullptr;
    QLineEdit* edLinkCode = nullptr;
    QLineEdit* edQuantity = nullptr;
    QLineEdit* edPrice = nullptr;
    QLabel* lblPromoDiscount = nullptr;
    QLabel* lblOnhand = nullptr;
    QLabel* lblSubTotal = nullptr;
    QLabel* lblDocDiscount = nullptr;
    QLabel* lblVAT = nullptr;
    QLabel* lblTotalIncl = nullptr;
    QWidget* pnlKeypad = nullptr;
    QWidget* pnlFunctionMenu = nullptr;
    QWidget* pnlSalesrepPicker = nullptr;
    QWidget* pnlSubMenu = nullptr;
    QLineEdit* edSubMenu = nullptr;
    QLabel* lblSubMenuCaption = nullptr;
    QGroupBox* pnlTitleLine = nullptr;
    QLabel* lblTitleLineNo = nullptr;
    QLineEdit* edTitleLineNo = nullptr;
    QLineEdit* edTitleLine1 = nullptr;
    QLineEdit* edTitleLine2 = nullptr;
    QPushButton* btnSupervisor = nullptr;
    QPushButton* btnFinishPrint = nullptr;
    QPushButton* btnFinishNoSlip = nullptr;
    QPushButton* btnAbort = nullptr;
    QMenu* mnuGrid = nullptr;
    QMenu* mnuForm = nullptr;
    QTableWidget* grdSalesreps = nullptr;
    ui::TillTimer* timerCheckServer = nullptr;
};

// Installs the sales screen's runner for the main menu and the screens the sale-entry logic
// opens. The program calls it once at start-up.
void sfg_InstallSalesScreens();
// The screens completion opens (the tender); sfg_InstallSalesScreens calls it.
void ssl_InstallFinishScreens();
// The one sales screen of the run; null before the start-up made it.
TfrmWQM002T* sfg_SalesScreen();

} // namespace till
