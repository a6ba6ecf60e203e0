// Shop2Shop scan to pay: a payment link shown as a QR code, the wait for the customer's phone
// to pay it, and the paid payment recorded as a wallet tender row of the open sale.
#include "wallets/suiteapi/screens/WQM005TA.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "print/SlipRaster.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"
#include "wallets/wallet/CelbuxCycle.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {

const QString kProgram = QStringLiteral("WQM005TA");

} // namespace

// The parts appear from top to bottom in the order they are added here. The base constructor has
// run by then, so m_outer can be used at once.
TfrmWQM005TA::TfrmWQM005TA(QWidget* parent)
    : TShop2ShopScreen(parent, kProgram, QStringLiteral("frmWQM005TA"), QStringLiteral("SHOP2SHOP: SCAN TO PAY"),
                       QStringLiteral("PAY WITH SHOP2SHOP"))
{
    QVBoxLayout* outer = m_outer;
    dxBarCode1 = new QLabel(this);
    dxBarCode1->setObjectName(QStringLiteral("dxBarCode1"));
    dxBarCode1->setAlignment(Qt::AlignCenter);
    dxBarCode1->setMinimumSize(200, 200);
    // Hidden until linkArrived() has a picture for it.
    dxBarCode1->setVisible(false);
    outer->addWidget(dxBarCode1, 0, Qt::AlignHCenter);
    outer->addWidget(new QLabel(QStringLiteral("P A Y M E N T   R E F E R E N C E"), this), 0, Qt::AlignHCenter);
    lblReference = new QLabel(QStringLiteral("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"), this);
    lblReference->setObjectName(QStringLiteral("lblReference"));
    lblReference->setTextInteractionFlags(Qt::TextSelectableByMouse);
    outer->addWidget(lblReference, 0, Qt::AlignHCenter);
    auto* grid = new QGridLayout;
    addAmountRow(grid);
    outer->addLayout(grid);
    auto* scan = new QLabel(QStringLiteral("SCAN QR CODE TO COMPLETE PAYMENT"), this);
    scan->setEnabled(false);
    outer->addWidget(scan, 0, Qt::AlignHCenter);
    addMessage();
    btnPrintQRCode = addButtons(QStringLiteral("PRINT CODE"), QStringLiteral("btnPrintQRCode"));
    btnPrintQRCode->setToolTip(QStringLiteral("PRINT QR-CODE [CTRL+P]"));
    addStatusBar(QStringLiteral("SCAN TO PAY"));

    connect(btnPrintQRCode, &QPushButton::clicked, this, &TfrmWQM005TA::btnPrintQRCodeClick);
}

TfrmWQM005TA::~TfrmWQM005TA()
{
    // Its steps name this screen: none runs once it is gone.
    if (m_worker)
        m_worker->stop();
}

void TfrmWQM005TA::FormShow()
{
    // A new link asks the service for this amount, so it must be one the service can take.
    if (!beginShow(true, false))
        return;
    // Taken after beginShow(), which has the settings read; startWorker() copies it as the wait
    // for the payment.
    sPollingDuration = m_settings.PollingDuration;
    lblReference->setText(QStringLiteral("Initializing..."));
    dxBarCode1->setVisible(false);
    startWorker();
}

// Makes the link, shows it, then waits for its payment on a worker. What the worker needs is
// copied into locals first, so it reads neither the screen's fields nor the globals while it runs
// outside its steps.
void TfrmWQM005TA::startWorker()
{
    const double amount = xAmount;
    // Kept apart from the public xAmount, so outcome() compares the payment with the amount the
    // link really asked for.
    m_linkAmount = amount;
    const QString shopCode = sShopCode;
    const int wait = sPollingDuration;
    const SysGlobals& g = Glob();
    const QString appId = g.SystemCode, co = g.SessionCO, branch = g.SessionBranch;
    // The worker touches the screen only inside its steps, which never run once it closed.
    m_worker = TS2SWorker::start([this, amount, shopCode, wait, appId, co, branch](TS2SWorker& w) {
        // Written by the step through a reference and read right after it. It stays false when the
        // step did not run or no record could be opened, and in both cases no link is asked for.
        bool open = false;
        if (!w.main([&] {
                lblReference->setText(QStringLiteral("Generating payment..."));
                QString error;
                // The in-flight record is opened before the service is called, so a link cannot
                // come into being without a record at the till.
                open = sws_OpenLinkInFlight(amount, m_inFlight, error);
                if (!open) {
                    report(error);
                    closeNow(false);
                }
            }) ||
            !open)
            return;

        auto api = std::make_unique<TSysBrevantAPI>();
        api->AppID = appId;
        api->CO = co;
        api->Branch = branch;
        api->ShopCodeHeader = shopCode;
        api->ShopCodeParam = shopCode;
        api->Code = shopCode;
        api->AmountCents = scb_Cents(amount);
        api->IsLive = QStringLiteral("N");
        if (!api->GenerateS2SPaymentLink()) {
            w.main([&] {
                report(api->LastErrorMessage());
                // No link exists, so the record is closed with an empty reference. Clearing the id
                // afterwards keeps a later cancel from naming a record that is already closed.
                sws_CloseLinkInFlight(m_inFlight, QString(), QStringLiteral("link not made"));
                m_inFlight.clear();
                closeNow(false);
            });
            // The api object is moved away here and must not be touched afterwards; that is why
            // finish() comes last on each path that created one.
            w.finish(std::move(api));
            return;
        }
        // Kept aside and set again before the status request, so that request asks for this link
        // whatever the first call left in the object.
        const QString linkReference = api->Reference;
        // Without its reference the link's payment could not be told from the shop's others.
        if (linkReference.trimmed().isEmpty()) {
            w.main([&] {
                report(kS2SNoLinkReference);
                sws_CloseLinkInFlight(m_inFlight, QString(), QStringLiteral("link without a reference"));
                m_inFlight.clear();
                closeNow(false);
            });
            w.finish(std::move(api));
            return;
        }
        // The && makes the second step depend on the first. If either did not run, the screen has
        // closed and the payment is not waited for.
        const bool going = w.main([&] { linkArrived(*api); }) &&
                           w.main([&] { lblMessage->setText(QStringLiteral("Waiting for payment confirmation...")); });
        if (!going) {
            w.finish(std::move(api));
            return;
        }
        api->ReponseTimeOut = wait;
        api->Reference = linkReference;
        api->ShopCodeParam = shopCode;
        // This call does the waiting, on the worker and not in a screen step. False means the
        // request failed; true with an empty list means that no payment came in time. outcome()
        // tells the two apart.
        const bool answered = api->GetS2SPayments();
        w.main([&] { outcome(answered, *api); });
        w.finish(std::move(api));
    });
}

// Keeps the link's data for the screen, the printout and the later match, then shows the code.
void TfrmWQM005TA::linkArrived(const TSysBrevantAPI& api)
{
    sReference = api.Reference;
    sURL = api.URL();
    sHUBURL = api.HubURL();
    sURLCODE = api.URLCode();
    // The record learns the reference before the code becomes visible, so whatever a customer can
    // scan is already traceable by its record.
    sws_LinkInFlightTakesReference(m_inFlight, sReference);
    lblReference->setText(sReference);
    QImage code = srp_QRCodeImage(sURL, 200, 200);
    code.invertPixels(); // the printer's raster marks dots; the screen draws dark modules
    dxBarCode1->setPixmap(QPixmap::fromImage(code));
    dxBarCode1->setVisible(true);
    lblMessage->setText(QStringLiteral("Please scan the QR code to complete the payment."));
}

// Settles the link's in-flight record according to the reply. It is closed when the request
// failed, time ran out or the payment was not successful, and kept when the outcome is unknown or
// a paid payment could not be recorded. Each ending forgets the record's id and closes the screen.
void TfrmWQM005TA::outcome(bool answered, const TSysBrevantAPI& api)
{
    // The wait is over, so closing need not be held back in any of the branches below.
    sCanClose = true;
    if (!answered) {
        report(QStringLiteral("Failed to get payment status: ") + api.LastErrorMessage() + QLatin1Char('\r') +
               kS2SLaterPayment);
        xReturn = QStringLiteral("CANCEL");
        sws_CloseLinkInFlight(m_inFlight, sReference, QStringLiteral("status request failed"));
        m_inFlight.clear();
        closeNow(false);
        return;
    }
    if (api.ResultList().isEmpty()) {
        lblMessage->setText(QStringLiteral("Timeout. Please try again."));
        sfg_ShowWarning(QStringLiteral("Payment confirmation was not received in time.\r") + kS2SLaterPayment);
        xReturn = QStringLiteral("CANCEL");
        sws_CloseLinkInFlight(m_inFlight, sReference, QStringLiteral("not paid in time"));
        m_inFlight.clear();
        closeNow(false);
        return;
    }
    // Only this link's payment, at the amount it asked, is this sale's; any other reply leaves
    // the outcome unknown and the link on record.
    QString why;
    const TS2SPayment* answer =
        sws_AnsweringPayment(api.ResultList(), TS2SRequest{QString(), sReference, m_linkAmount}, why);
    // The claim is checked just for a paid payment; one that was not paid takes nothing from the
    // shop and is answered further down.
    if (answer && answer->paid())
        why = sws_ClaimRefusal(*answer);
    // A missing answer and a refused claim are treated alike, with the reason in why. A reply of
    // 100.00 to a link that asked for 150.00 ends here, not as a tender of 100.00.
    if (!answer || !why.isEmpty()) {
        lblMessage->setText(QStringLiteral("Payment outcome unknown."));
        // The record is kept rather than closed, so the payment can still be traced later. The id
        // is cleared only after this call has used it.
        sws_KeepUnknownInFlight(m_inFlight, why);
        m_inFlight.clear();
        report(why + kS2SOutcomeUnknown);
        xReturn = QStringLiteral("CANCEL");
        closeNow(false);
        return;
    }
    const TS2SPayment& first = *answer;
    if (!first.paid()) {
        // A STATUS of "FAILED" reads "Payment was failed. Please try again."; the record below
        // takes the status as the service wrote it.
        sfg_ShowWarning(QStringLiteral("Payment was ") + first.STATUS.toLower() +
                        QStringLiteral(". Please try again."));
        sws_CloseLinkInFlight(m_inFlight, sReference, QStringLiteral("payment ") + first.STATUS);
        m_inFlight.clear();
        closeNow(false);
        return;
    }
    TS2SPaid paid = takePaid(first, sReference);
    // The record's id goes along with the payment, so the tender row and the link's record are
    // handled by one call; on success this screen merely forgets the id.
    if (sws_RecordPayment(paid, m_inFlight)) {
        m_inFlight.clear();
        xReturn = QStringLiteral("OK");
        sfg_ShowMessage(QStringLiteral("Payment successful. Transaction completed."));
        closeNow(true);
        return;
    }
    // Paid at the service and not in this sale: kept on record, never counted by the tender.
    const QString reason = Glob().LastErrorText;
    // The reason was copied beforehand because LastErrorText is shared by the whole program and a
    // later call can replace it. The transaction id is stored with it, so the paid amount can be
    // traced.
    sws_KeepPaidInFlight(m_inFlight, paid.TXANID, reason);
    m_inFlight.clear();
    report(QStringLiteral("Failed to write payment record.\r") + kS2SPaidNotRecorded.arg(paid.TXANID, reason));
    closeNow(false);
}

// cancelAsked() has left "CANCEL" in xReturn when it answers true. Before the link has arrived
// sReference is still empty, and the record is closed without one.
void TfrmWQM005TA::btnCancelClick()
{
    if (!cancelAsked(QStringLiteral("Are you sure you want to cancel this payment attempt?")))
        return;
    sws_CloseLinkInFlight(m_inFlight, sReference, QStringLiteral("cancelled"));
    m_inFlight.clear();
    closeNow(false);
}

bool TfrmWQM005TA::screenKey(QKeyEvent* e)
{
    // Only the Control bit is tested, so Ctrl+Shift+P prints as well. False leaves the key to the
    // base screen.
    if (e->key() != Qt::Key_P || !(e->modifiers() & Qt::ControlModifier))
        return false;
    btnPrintQRCodeClick();
    return true;
}

void TfrmWQM005TA::btnPrintQRCodeClick()
{
    const SysGlobals& g = Glob();
    // 39 characters is the line width of this slip in ordinary print; the centred lines and the
    // total below are laid out to it.
    const QString dashes(39, QLatin1Char('-'));
    TRawPrint p;
    p.zDeviceName = ss_SlipPrinterName();
    if (!p.OpenDevice()) {
        sfg_ShowWarning(ss_SlipNotPrinted(p.lastError()));
        return;
    }
    auto line = [&](const QString& text) { p.WriteString(text, false); };
    // Bold is switched off again after the text, or the lines that follow would stay bold.
    auto bold = [&](const QString& text) {
        p.WriteString(g.PrtBoldOn);
        p.WriteString(text, true);
        p.WriteString(g.PrtReverseBoldOff);
        p.WriteString(QString(), false);
    };
    line(QString());
    line(dashes);
    p.WriteString(esc::kInitialise);
    p.WriteString(esc::kLargePrint);
    bold(sfg_CentreText(QStringLiteral("SHOP2SHOP SNAP PAYMENT"), 27));
    // Initialising again ends the large print, which would otherwise carry on into the rest of the
    // slip.
    p.WriteString(esc::kInitialise);
    p.WriteString(esc::kAfterTitleMode);
    line(dashes);
    bold(sfg_CentreText(QStringLiteral("View amount and pay now"), 39));
    line(sfg_CentreText(QStringLiteral("Scan with camera phone to pay"), 39));
    line(QString());
    p.PrintQRCode(sURL, 200, 200, QStringLiteral("Y"), 576);
    line(QString());
    line(sfg_CentreText(QStringLiteral("Payment Reference"), 39));
    line(sfg_CentreText(sReference, 39));
    line(dashes);
    const QString total = QString::asprintf("%10.2f", xAmount);
    // The caption has 12 characters, and the padding and total share the other 27. For 150.00 the
    // total is "    150.00", 10 characters, so 17 blanks go between: 12 + 17 + 10 = 39. qMax keeps
    // the count from going negative for a total longer than 27.
    bold(QStringLiteral("TOTAL AMOUNT") + QString(qMax(0, 27 - int(total.size())), QLatin1Char(' ')) + total);
    line(dashes);
    // Empty lines move the last text on before the paper is cut.
    for (int i = 0; i < 3; ++i)
        line(QString());
    p.WriteString(esc::kCut);
    line(QString());
    // Closing is checked like opening, because a printing failure may show only when the device is
    // closed.
    if (!p.CloseDevice())
        sfg_ShowWarning(ss_SlipNotPrinted(p.lastError()));
}

} // namespace till
