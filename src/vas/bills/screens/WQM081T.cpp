// The R&A Cellular voucher inside an ordinary sale.
#include "vas/bills/screens/WQM081T.h"

#include "core/DataUTIL.h"
#include "core/SqlBatch.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/SuperAuth.h"
#include "platform/browser/BrowserEngine.h"
#include "platform/browser/BrowserHost.h"
#include "platform/ui/KeyPictures.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "sales/ValueAddedServices.h"
#include "vas/bills/WebVoucherLine.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace till {

// The page widget comes from the browser host. When no host could be created, a blank widget holds
// its place in the layout and m_browserMissing keeps the reason until tmInitializeTimer reports
// it.
TfrmWQM081T::TfrmWQM081T(QWidget* parent) : QDialog(parent), m_portal(kWebVoucherLineUnit)
{
    setObjectName(QStringLiteral("frmWQM081T"));
    setWindowTitle(kSaleWebScreenCaption);
    auto* outer = new QVBoxLayout(this);
    // The browser module is loaded with the first web screen; without it the screen says why
    // when it would show the portal.
    m_browser = browser::brw_CreateHost(this, m_browserMissing);
    WebBrowser1 = m_browser ? m_browser->view() : new QWidget(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setMinimumHeight(200);
    outer->addWidget(WebBrowser1, 1);
    auto* buttons = new QHBoxLayout;
    btnForceClose = new QPushButton(QStringLiteral("FORCE CLOSE"), this);
    btnForceClose->setObjectName(QStringLiteral("btnForceClose"));
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Without this a push button in a QDialog becomes its default, and Enter would press FORCE
    // CLOSE or CANCEL.
    for (QPushButton* b : {btnForceClose, btnCancel})
        b->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(btnForceClose);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);
    StatusBar1 = new ui::TillStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->addPanel(kWebVoucherLineUnit, 100);
    StatusBar1->addPanel(QString());
    StatusBar1->addPanel(QStringLiteral("R&A Cellular: Value Added Services"), 260);
    outer->addWidget(StatusBar1);

    tmInitialize = new ui::TillTimer(this);
    tmInitialize->setInterval(500);
    tmInitialize->setSingleShot(true);
    connect(tmInitialize, &ui::TillTimer::OnTimer, this, &TfrmWQM081T::tmInitializeTimer);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM081T::btnCancelClick);
    connect(btnForceClose, &QPushButton::clicked, this, &TfrmWQM081T::btnForceCloseClick);
    m_portal.log = [](const QString& line) { sfg_AppLog(line); };
    resize(1024, 740);
}

// After an ordinary close FormHide has already run from closeScreen, so the portal is then told to
// close a second time here.
TfrmWQM081T::~TfrmWQM081T() { FormHide(); }

// Qt sends a show event each time the dialog reappears, for instance after being minimised.
// m_shown keeps a later one from logging in again and replacing the page.
void TfrmWQM081T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
        ui::setKeyPicture(btnForceClose, QStringLiteral("CTRL-K"));
    }
    // Set before the timer starts, so CANCEL already works in the half second before
    // tmInitializeTimer runs.
    m_portal.r.sCanClose = true;
    tmInitialize->start();
}

void TfrmWQM081T::report(const QString& code, const QString& message, const QString& routine)
{
    sfg_ShowSystemError(code, message, kWebVoucherLineUnit, routine);
}

// Checks the set-up first and opens the portal last: the stock code, its verification, the address
// and the engine. Each failure reports its reason and closes the screen as rejected, so no login
// is sent.
void TfrmWQM081T::tmInitializeTimer()
{
    tmInitialize->stop();
    TWebVoucherResponse& r = m_portal.r;
    r.sCanClose = true;
    r.sStockCode = sfg_GetTillParam(QStringLiteral("SYS"), 154);
    r.sLinkCode.clear();
    QString error;
    if (r.sStockCode.trimmed().isEmpty()) {
        report(QStringLiteral("081T-001"), kDefaultCodeNotDefined, QStringLiteral("tmInitializeTimer"));
        closeScreen(QDialog::Rejected);
        return;
    }
    if (!m_portal.VerifyDefautCode(r.sStockCode, r.sLinkCode, error)) {
        report(QStringLiteral("081T-002"), QStringLiteral("Faied too verify default stock code. Reason: ") + error,
               QStringLiteral("tmInitializeTimer"));
        closeScreen(QDialog::Rejected);
        return;
    }
    // The portal receives the password: only over https, or plain http to this machine.
    const TPortalLogin login = swp_PortalLogin();
    // Set before the test below, so that the reason for the absent host is at hand when !m_browser
    // is what fails it.
    if (!m_browser)
        error = m_browserMissing;
    // The order of the tests counts. The engine is asked only when the address is allowed and a
    // host exists, and the lines after this block use m_browser without checking it again.
    if (!swp_PortalAddressAllowed(login.url, error) || !m_browser || !browser::brw_EngineAvailable(error)) {
        report(QStringLiteral("081T-002"), error, QStringLiteral("tmInitializeTimer"));
        closeScreen(QDialog::Rejected);
        return;
    }
    browser::TPortalCalls calls;
    calls.log = [](const QString& line) { sfg_AppLog(line); };
    calls.response = [this](const QString& text) { WMCopyData(text); };
    calls.loadFailed = [this](const QString& reason) {
        sfg_StatusBarMessage(QStringLiteral("Error"), reason, StatusBar1, 1);
    };
    // An engine failure closes the screen only while closing is still allowed. Once a voucher
    // message has cleared sCanClose, the failure shows in the status bar and the screen stays up
    // for a supervisor.
    calls.engineFailed = [this](const QString& reason) {
        sfg_StatusBarMessage(QStringLiteral("Error"), reason, StatusBar1, 1);
        if (m_portal.r.sCanClose)
            closeScreen(QDialog::Rejected);
    };
    // The callbacks are handed over before the login is posted, so a response or load failure has
    // somewhere to go. They capture this, which is why the destructor closes the portal too.
    m_browser->openPortal(QUrl(login.url), std::move(calls));
    m_browser->navigatePost(QUrl(login.url), login.body, login.headers);
}

// Handles messages one at a time, in order of arrival. If B arrives while A shows an error dialog,
// the nested call only queues B and returns; the outer loop takes B once A is finished. Without
// m_handling, B would change m_portal.r in the middle of A's work.
void TfrmWQM081T::WMCopyData(const QString& response)
{
    // A dialog of one message runs its own event loop: the next message waits for it.
    m_pending << response;
    if (m_handling)
        return;
    m_handling = true;
    // m_closing also ends the loop, so nothing more is handled after a message has closed the
    // screen.
    while (!m_pending.isEmpty() && !m_closing)
        handleResponse(m_pending.takeFirst());
    m_handling = false;
}

// Takes one message from reading to the sale line. Unreadable messages return before sCanClose or
// xReturn changes, so a cashier who could cancel before still can. A voucher goes through
// verification, audit and sale line in that order, and each step runs only if the one before it
// succeeded.
void TfrmWQM081T::handleResponse(const QString& response)
{
    sfg_StatusBarReset(StatusBar1, 1);
    switch (m_portal.ReadMessage(response)) {
    case TWebVasPortal::Message::Empty:
        report(QStringLiteral("081T-002"), kEmptyResponse, QStringLiteral("WMCopyData"));
        return;
    case TWebVasPortal::Message::NotJson:
    case TWebVasPortal::Message::NotObject:
        report(QStringLiteral("081T-002"), kNotJsonResponse, QStringLiteral("WMCopyData"));
        return;
    case TWebVasPortal::Message::Read:
        break;
    }
    TWebVoucherResponse& r = m_portal.r;
    // A message that is no voucher ends the screen as a success without touching the sale.
    if (!m_portal.IsVoucher()) {
        xReturn = QStringLiteral("OK");
        r.sCanClose = true;
        closeScreen(QDialog::Accepted);
        return;
    }
    // From here the voucher is issued: until its line is written only a supervisor ends the screen.
    r.sCanClose = false;
    // Set ahead of the steps that can fail, so each early return below leaves FAILED for the
    // caller, even when the screen is later force-closed.
    xReturn = QStringLiteral("FAILED");
    QString error;
    if (!m_portal.VerifyVoucherCode(r.sBarcode, r.sVoucherCode, error)) {
        report(QStringLiteral("081T-003"), error, QStringLiteral("VerifyVoucherCode"));
        return;
    }
    // The audit goes to the database before the sale line, so a voucher whose line then fails
    // still has its audit record.
    SqlBatch audit;
    if (!m_portal.BuildAudit(audit, error) || !tData().til_ExecSQL(audit, false)) {
        // error holds text from BuildAudit; when it is empty, the last database error is shown
        // instead.
        report(QStringLiteral("081T-004"), error.isEmpty() ? Glob().LastErrorText : error,
               QStringLiteral("WriteAudit"));
        return;
    }
    // On failure this method adds no message of its own. sCanClose stays false and xReturn stays
    // FAILED.
    if (!swv_WriteVoucher(m_portal))
        return;
    // Only now is the line written, so the result turns to OK and closeScreen, which refuses while
    // sCanClose is false, can go ahead.
    xReturn = QStringLiteral("OK");
    r.sCanClose = true;
    closeScreen(QDialog::Accepted);
}

// Esc and the window's close button also arrive here, through reject().
void TfrmWQM081T::btnCancelClick()
{
    if (m_portal.r.sCanClose)
        closeScreen(QDialog::Rejected);
    else if (!m_closing)
        report(QStringLiteral("081T-011"), kWebVoucherNoCancel, QStringLiteral("btnCancelClick"));
}

// The way out after a failed voucher: a granted authorisation lifts the sCanClose lock. xReturn is
// left alone, so the caller still sees FAILED.
void TfrmWQM081T::btnForceCloseClick()
{
    if (!ssv_Authorise(QStringLiteral("TIL"), 0, QStringLiteral("N"), QString()))
        return;
    m_portal.r.sCanClose = true;
    closeScreen(QDialog::Rejected);
}

void TfrmWQM081T::keyPressEvent(QKeyEvent* e)
{
    // The modifiers must be exactly Ctrl; Ctrl+Shift+K goes on to QDialog, which also turns Esc
    // into reject().
    if (e->modifiers() == Qt::ControlModifier && e->key() == Qt::Key_K) {
        btnForceCloseClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Ends the dialog once at most: m_closing is set at the first accepted call, so a second click or
// message cannot queue another done() or change the result.
void TfrmWQM081T::closeScreen(int result)
{
    if (!m_portal.r.sCanClose || m_closing)
        return;
    m_closing = true;
    // Closed from the event loop: the page's call that brought the voucher returns first.
    QTimer::singleShot(0, this, [this, result] {
        FormHide();
        done(result);
    });
}

// When closing is allowed, QDialog::closeEvent calls reject(), which leads through btnCancelClick
// to closeScreen, so this path shuts the portal as well.
void TfrmWQM081T::closeEvent(QCloseEvent* e)
{
    if (!m_portal.r.sCanClose) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

bool TfrmWQM081T::portalOpen() const { return m_browser && m_browser->portalOpen(); }

void TfrmWQM081T::FormHide()
{
    if (m_browser)
        m_browser->closePortal();
}

namespace {
// The sales screen's narrow view of the screen.
class TWebVasSaleScreen : public TValueAddedServicesScreen {
public:
    // Each call builds a new dialog, so its flags and message queue start fresh. xReturn is copied
    // in before and out after, because the dialog is gone when this returns.
    void ShowModal() override
    {
        TfrmWQM081T screen;
        screen.xReturn = xReturn;
        ui::execModal(screen);
        xReturn = screen.xReturn;
    }
};
} // namespace

void svas_InstallSaleWebScreen()
{
    svas_SetValueAddedServicesFactory([] { return std::make_unique<TWebVasSaleScreen>(); });
}

} // namespace till
