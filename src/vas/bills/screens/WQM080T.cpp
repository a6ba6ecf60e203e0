/*
 * Sells vouchers through a web portal shown in an embedded browser. The first show starts a short
 * timer, whose handler checks the stock code, the portal address and the browser before it posts
 * the login. Each answer from the portal is queued, read by m_portal and, if it is a voucher,
 * added to m_sale, from whose rows the grid and the total are redrawn. Closing goes through
 * FormClose, which both the portal's state and the sale can refuse and which clears the temporary
 * tables once.
 */
#include "vas/bills/screens/WQM080T.h"

#include "core/DataUTIL.h"
#include "core/Lookups.h"
#include "core/MainMenu.h"
#include "core/SysDebugLogs.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/SysTempFiles.h"
#include "platform/browser/BrowserEngine.h"
#include "platform/browser/BrowserHost.h"
#include "platform/ui/KeyPictures.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "vas/bills/screens/WQM081T.h"
#include "vas/bills/screens/WQM082T.h"
#include "vas/prepaid/screens/UnsettledSales.h"
#include "vas/prepaid/screens/VasMenus.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace till {

namespace {

// The order is shared with kWidths and with the column numbers in drawGrid; a column added or
// moved here must change in all three.
const QStringList kColumns = {
    QStringLiteral("VOUCHER CODE"), QStringLiteral("VOUCHER NAME"), QStringLiteral("AMOUNT"),
    QStringLiteral("HAS VAT?"),     QStringLiteral("IS VARIABLE?"), QStringLiteral("VOUCHER COST"),
    QStringLiteral("IS VOIDABLE?"), QStringLiteral("PRINT STRING"), QStringLiteral("SEIRAL #NO"),
    QStringLiteral("MESSAGE TYPE"), QStringLiteral("RESPONSE"),     QStringLiteral("BARCODE"),
    QStringLiteral("UUID")};
// One width for each heading. The constructor's loop runs over kColumns, so a shorter list would
// be read past its end.
const int kWidths[] = {115, 182, 100, 75, 100, 110, 100, 185, 100, 139, 200, 128, 170};
const QString kSys = QStringLiteral("SYS");

QTableWidgetItem* textCell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    // Neither editable nor user-checkable, so the ticks made by checkCell can be seen but not
    // changed by a click.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

QTableWidgetItem* numberCell(double value)
{
    // Formatted by the locale, which may group thousands: 1234.5 reads 1,234.50 on an English one.
    QTableWidgetItem* item = textCell(QLocale().toString(value, 'f', 2));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QTableWidgetItem* checkCell(bool ticked)
{
    QTableWidgetItem* item = textCell(QString());
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

TfrmWQM080T::TfrmWQM080T(QWidget* parent) : QDialog(parent), m_portal(QStringLiteral("WQM080T")), m_sale(m_portal)
{
    setObjectName(QStringLiteral("frmWQM080T"));
    setWindowTitle(kWebScreenCaption);
    auto* outer = new QVBoxLayout(this);

    auto* title = new QLabel(QStringLiteral("Voucher Sale"), this);
    title->setStyleSheet(QStringLiteral("font-size: 18pt; font-weight: bold;"));
    auto* subtitle =
        new QLabel(QStringLiteral("Sell Electricity, Data, Airtime, Gaming and Financial Services."), this);
    auto* heading = new QVBoxLayout;
    heading->addWidget(title);
    heading->addWidget(subtitle);
    auto* balance = new QVBoxLayout;
    auto* balanceCaption = new QLabel(QStringLiteral(" PAYMENT BALANCE "), this);
    lblCurrency = new QLabel(this);
    lblCurrency->setObjectName(QStringLiteral("lblCurrency"));
    lblTotalDue = new QLabel(QStringLiteral("0.00"), this);
    lblTotalDue->setObjectName(QStringLiteral("lblTotalDue"));
    lblTotalDue->setStyleSheet(QStringLiteral("font-size: 20pt; font-weight: bold;"));
    auto* amountRow = new QHBoxLayout;
    amountRow->addWidget(lblCurrency);
    amountRow->addWidget(lblTotalDue, 1, Qt::AlignRight);
    balance->addWidget(balanceCaption);
    balance->addLayout(amountRow);
    auto* top = new QHBoxLayout;
    top->addLayout(heading, 1);
    top->addLayout(balance);
    outer->addLayout(top);

    auto* split = new QSplitter(Qt::Vertical, this);
    // The browser module is loaded with the first web screen; without it the screen says why
    // when it would show the portal.
    m_browser = browser::brw_CreateHost(split, m_browserMissing);
    WebBrowser1 = m_browser ? m_browser->view() : new QWidget(split);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setMinimumHeight(200);
    // Starts with one blank row, as drawGrid also leaves it when there is nothing to show.
    grdLines = new QTableWidget(1, int(kColumns.size()), split);
    grdLines->setObjectName(QStringLiteral("grdLines"));
    grdLines->setHorizontalHeaderLabels(kColumns);
    grdLines->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdLines->setSelectionMode(QAbstractItemView::SingleSelection);
    grdLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdLines->verticalHeader()->hide();
    grdLines->verticalHeader()->setDefaultSectionSize(26);
    grdLines->horizontalHeader()->setFixedHeight(30);
    for (int c = 0; c < int(kColumns.size()); ++c)
        grdLines->setColumnWidth(c, kWidths[c]);
    split->addWidget(WebBrowser1);
    split->addWidget(grdLines);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    outer->addWidget(split, 1);

    auto* buttons = new QHBoxLayout;
    btnCopyPin = new QPushButton(QStringLiteral("COPY PIN"), this);
    btnCopyPin->setObjectName(QStringLiteral("btnCopyPin"));
    btnCopyPin->setShortcut(Qt::Key_F2);
    btnProceed = new QPushButton(QStringLiteral("COMPLETE SALE"), this);
    btnProceed->setObjectName(QStringLiteral("btnProceed"));
    btnProceed->setShortcut(Qt::Key_F10);
    btnCancel = new QPushButton(QStringLiteral("ABORT SALE"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnCopyPin);
    buttons->addStretch(1);
    for (QPushButton* b : {btnCopyPin, btnProceed, btnCancel}) {
        // An auto-default button could be pressed by ENTER anywhere in the dialog and so complete
        // or abort the sale by accident.
        b->setAutoDefault(false);
        if (b != btnCopyPin)
            buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    // F3 (print voucher) has no action.
    new QShortcut(QKeySequence(Qt::Key_F3), this, [] {});

    StatusBar1 = new ui::TillStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->addPanel(QStringLiteral("WQM080T"), 100);
    StatusBar1->addPanel(QString());
    StatusBar1->addPanel(QStringLiteral("Value Added Services: R&A Cellular"), 260);
    outer->addWidget(StatusBar1);

    tmInitialize = new ui::TillTimer(this);
    // The half second lets the dialog appear before the checks and the browser start, and lets its
    // modal run begin before a failed check closes it.
    tmInitialize->setInterval(500);
    tmInitialize->setSingleShot(true);
    connect(tmInitialize, &ui::TillTimer::OnTimer, this, &TfrmWQM080T::tmInitializeTimer);

    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM080T::btnCancelClick);
    connect(btnProceed, &QPushButton::clicked, this, &TfrmWQM080T::btnProceedClick);
    connect(btnCopyPin, &QPushButton::clicked, this, &TfrmWQM080T::btnCopyPinClick);

    // The portal's log lines go into the sale's log, so both parts leave one common trail.
    m_portal.log = [this](const QString& line) { m_sale.AddLogLine(line); };
    m_sale.RunTender = svas_TenderRunner();
    resize(1024, 740);
}

// Calls FormHide directly because a hide event raised by the base class destructor no longer
// reaches this class's hideEvent.
TfrmWQM080T::~TfrmWQM080T() { FormHide(); }

void TfrmWQM080T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Showing the dialog again must not reset the totals or start the portal a second time.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TfrmWQM080T::FormShow()
{
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnCopyPin, QStringLiteral("F2"));
        ui::setKeyPicture(btnProceed, QStringLiteral("F10"));
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
    }
    m_sale.sErrorCounter = 0;
    m_sale.totals = TWebVoucherTotals{};
    // The till's own currency code comes first; the general currency symbol stands in when it is
    // blank.
    sCCYCode = sfg_GetTillParam(QStringLiteral("CO"), 32).trimmed();
    if (sCCYCode.isEmpty())
        sCCYCode = sfg_CurrencySymbol();
    double rate = 0;
    // drawTotal divides by this rate, so a failed look-up and a rate of zero both become 1. With a
    // rate of 2 a total of 100.00 is shown as 50.00.
    sCCYRate = sld_GetCCYRate(sCCYCode, rate) && rate != 0 ? rate : 1;
    lblCurrency->setText(QLatin1Char(' ') + sCCYCode.trimmed() + QLatin1Char(' '));
    drawTotal();
    sdl_ClearLines();
    tmInitialize->start();
}

void TfrmWQM080T::runLog(const QString& line)
{
    sfg_AppLog(line);
    m_sale.AddLogLine(line);
}

// Runs the start-up checks in order, and the login is posted only after they have all passed. Each
// failure reports its reason and closes the screen.
void TfrmWQM080T::tmInitializeTimer()
{
    tmInitialize->stop();
    TWebVoucherResponse& r = m_portal.r;
    // Must be set before the first check: closeScreen asks FormClose, which refuses while this is
    // false, and a failed start would leave the screen open.
    r.sCanClose = true;
    Glob().LastErrorText.clear();
    r.sStockCode = sfg_GetTillParam(kSys, 154);
    r.sLinkCode.clear();
    if (r.sStockCode.trimmed().isEmpty()) {
        m_sale.ReportError(kDefaultCodeNotDefined, QStringLiteral("tmInitializeTimer"), true);
        closeScreen(QDialog::Rejected);
        return;
    }
    QString error;
    if (!m_portal.VerifyDefautCode(r.sStockCode, r.sLinkCode, error)) {
        m_sale.ReportError(kDefaultCodeFailed + error, QStringLiteral("tmInitializeTimer.VerifyDefautCode"), false);
        closeScreen(QDialog::Rejected);
        return;
    }
    // The portal receives the password: only over https, or plain http to this machine.
    const TPortalLogin login = swp_PortalLogin();
    if (!swp_PortalAddressAllowed(login.url, error)) {
        m_sale.ReportError(error, QStringLiteral("tmInitializeTimer"), true);
        closeScreen(QDialog::Rejected);
        return;
    }
    if (!m_browser)
        error = m_browserMissing;
    // Without a host the engine is not asked, so the reason copied above is the one reported;
    // otherwise brw_EngineAvailable receives the same variable for its own reason.
    if (!m_browser || !browser::brw_EngineAvailable(error)) {
        m_sale.ReportError(error, QStringLiteral("tmInitializeTimer"), false);
        closeScreen(QDialog::Rejected);
        return;
    }
    browser::TPortalCalls calls;
    calls.log = [this](const QString& line) { runLog(line); };
    calls.response = [this](const QString& text) { WMCopyData(text); };
    // A page that fails to load is logged and shown in the status bar, and the screen stays open
    // with its rows. A failed engine, below, is also reported and closes the screen if the
    // portal's state allows it.
    calls.loadFailed = [this](const QString& reason) {
        runLog(reason);
        sfg_StatusBarMessage(QStringLiteral("Error"), reason, StatusBar1, 1);
    };
    calls.engineFailed = [this](const QString& reason) {
        sfg_StatusBarMessage(QStringLiteral("Error"), reason, StatusBar1, 1);
        m_sale.ReportError(reason, QStringLiteral("tmInitializeTimer"), true);
        if (m_portal.r.sCanClose)
            closeScreen(QDialog::Rejected);
    };
    // The callbacks go in with the opening, before anything is requested, so the first answer
    // already finds its handler.
    m_browser->openPortal(QUrl(login.url), std::move(calls));
    if (!NavigateToPortal())
        closeScreen(QDialog::Rejected);
}

bool TfrmWQM080T::NavigateToPortal()
{
    const TPortalLogin login = swp_PortalLogin();
    // Relies on its caller, tmInitializeTimer, which has made sure that m_browser exists and has
    // opened the portal.
    m_browser->navigatePost(QUrl(login.url), login.body, login.headers);
    return true;
}

void TfrmWQM080T::WMCopyData(const QString& response)
{
    // A dialog of one message runs its own event loop, in which the next message may arrive:
    // that one waits until the first is handled, so the response fields hold one voucher at a
    // time.
    m_pending << response;
    // If B arrives while A's dialog is open, the inner call only queues B and returns; the outer
    // loop takes it once A is finished. The messages are handled in the order they came.
    if (m_handling)
        return;
    m_handling = true;
    while (!m_pending.isEmpty())
        handleResponse(m_pending.takeFirst());
    m_handling = false;
}

// Unreadable messages are reported and change no rows. A readable message that is no voucher adds
// nothing either, but still moves the focus to the grid.
void TfrmWQM080T::handleResponse(const QString& response)
{
    sfg_StatusBarReset(StatusBar1, 1);
    switch (m_portal.ReadMessage(response)) {
    case TWebVasPortal::Message::Empty:
        m_sale.ReportError(kEmptyResponse, QStringLiteral("WMCopyData"), true);
        return;
    case TWebVasPortal::Message::NotJson:
    case TWebVasPortal::Message::NotObject:
        m_sale.ReportError(kNotJsonResponse, QStringLiteral("WMCopyData"), true);
        return;
    case TWebVasPortal::Message::Read:
        break;
    }
    if (m_portal.IsVoucher()) {
        // Keep this order: the audit runs before the row is added, and drawGrid reads the rows, so
        // it has to come last.
        m_sale.WriteAudit();
        m_sale.AddGridLine();
        m_sale.AddLogLine(QStringLiteral("WMCopyData: New grid line added."));
        drawGrid();
    }
    grdLines->setFocus();
    m_sale.AddLogLine(QStringLiteral("WMCopyData: Focus set to grdLines."));
}

// The sale adds up in the base currency; only the display is converted, and the stored total stays
// as it is.
void TfrmWQM080T::drawTotal() { lblTotalDue->setText(QString::number(m_sale.totals.sHTotal / sCCYRate, 'f', 2)); }

void TfrmWQM080T::drawGrid()
{
    const QList<TWebVoucherRow>& rows = m_sale.rows;
    // The grid is rebuilt from the sale's rows on every change, so it keeps no state of its own
    // except the selection. The table deletes the old items and owns the new ones.
    grdLines->clearContents();
    grdLines->setRowCount(qMax(1, int(rows.size())));
    for (int i = 0; i < rows.size(); ++i) {
        const TWebVoucherRow& row = rows.at(i);
        grdLines->setItem(i, 0, textCell(row.VoucherCode));
        grdLines->setItem(i, 1, textCell(row.VoucherName));
        grdLines->setItem(i, 2, numberCell(row.Amount));
        grdLines->setItem(i, 3, checkCell(row.HasVAT));
        grdLines->setItem(i, 4, checkCell(row.IsVariable));
        grdLines->setItem(i, 5, numberCell(row.Cost));
        grdLines->setItem(i, 6, checkCell(row.IsVoidable));
        grdLines->setItem(i, 7, textCell(row.PrintString));
        grdLines->setItem(i, 8, textCell(row.SerialNo));
        grdLines->setItem(i, 9, textCell(row.MessageType));
        grdLines->setItem(i, 10, textCell(row.Response));
        grdLines->setItem(i, 11, textCell(row.Barcode));
        grdLines->setItem(i, 12, textCell(row.UUID));
    }
    // Selects the newest voucher, so COPY PIN takes that one unless the cashier picks another row.
    if (!rows.isEmpty())
        grdLines->selectRow(int(rows.size()) - 1);
    drawTotal();
}

void TfrmWQM080T::btnCancelClick()
{
    sfg_StatusBarReset(StatusBar1, 1);
    // The sale decides whether it may be aborted; on false the screen stays as it is.
    if (m_sale.Abort())
        closeScreen(QDialog::Rejected);
}

void TfrmWQM080T::reject() { btnCancelClick(); }

void TfrmWQM080T::btnCopyPinClick()
{
    sfg_StatusBarReset(StatusBar1, 1);
    // The row may be -1 without a selection, or 0 on the blank row of an empty sale. An empty
    // answer leaves the clipboard untouched.
    const QString pin = m_sale.CopyPin(grdLines->currentRow());
    if (pin.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(pin);
    // Remembered so that FormClose can recognise its own text in the clipboard.
    m_copiedPin = pin;
}

void TfrmWQM080T::btnProceedClick()
{
    // Drawn again whatever the result, since the rows may have changed. The screen closes only
    // when the sale succeeded and no row is left; otherwise the remaining vouchers stay in view.
    const bool done = m_sale.Proceed();
    drawGrid();
    if (done && m_sale.rows.isEmpty())
        closeScreen(QDialog::Accepted);
}

void TfrmWQM080T::closeScreen(int result)
{
    if (!FormClose())
        return;
    // Marks the clean-up as done, so a closeEvent arriving before the delayed call neither asks
    // nor clears again. done() is called rather than reject(), which would start another abort.
    m_closing = true;
    // Closed from the event loop: a dialog cannot end its run while its start-up runs.
    QTimer::singleShot(0, this, [this, result] { done(result); });
}

bool TfrmWQM080T::FormClose()
{
    // Either side can keep the screen open, and nothing has been cleared at this point.
    if (!m_portal.r.sCanClose || !m_sale.CanClose())
        return false;
    // A later call during the same closing agrees without clearing the tables twice.
    if (m_closing)
        return true;
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    st_Clear_Header();
    st_Clear_Detail();
    st_Clear_Payment();
    st_Clear_BluPayment();
    // The PIN this screen copied does not stay behind for the next customer.
    if (!m_copiedPin.isEmpty() && QGuiApplication::clipboard()->text() == m_copiedPin)
        QGuiApplication::clipboard()->clear();
    m_copiedPin.clear();
    return true;
}

void TfrmWQM080T::closeEvent(QCloseEvent* e)
{
    // Covers a close that does not come from closeScreen, such as the window's own close button;
    // ignoring the event keeps the window open.
    if (!m_closing && !FormClose()) {
        e->ignore();
        return;
    }
    m_closing = true;
    QDialog::closeEvent(e);
}

void TfrmWQM080T::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    FormHide();
}

bool TfrmWQM080T::portalOpen() const { return m_browser && m_browser->portalOpen(); }

// Runs on hiding and again from the destructor, so closePortal may be called twice for one screen.
void TfrmWQM080T::FormHide()
{
    if (m_browser)
        m_browser->closePortal();
}

void svas_RunWebVoucherSale(QWidget* parent)
{
    // Lives on the stack for one modal run; its destructor closes the portal when the run ends.
    // The dialog's result is not passed on.
    TfrmWQM080T screen(parent);
    ui::execModal(screen);
}

// Hooks the same sale into the admin screens and the prepaid menu; each call opens a new screen,
// so nothing is carried over from one sale to the next.
void svas_InstallWebScreens()
{
    sst_SetAdminScreen(TAdminScreen::WebVoucherSale, [] { svas_RunWebVoucherSale(); });
    svas_MenuScreens().WebSale = [] { svas_RunWebVoucherSale(); };
    svas_MenuScreens().WebReprints = [] { svas_RunWebVoucherReprints(); };
    svas_InstallSaleWebScreen();
}

} // namespace till
