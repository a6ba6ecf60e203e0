// Shop2Shop payment confirmation: a payment the customer made looked up by its transaction id,
// recorded as a wallet tender row of the open sale and reported to the service as settled.
#include "wallets/suiteapi/screens/WQM005TB.h"

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "wallets/suiteapi/screens/CMN900.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {

const QString kProgram = QStringLiteral("WQM005TB");

} // namespace

TfrmWQM005TB::TfrmWQM005TB(QWidget* parent)
    : TShop2ShopScreen(parent, kProgram, QStringLiteral("frmWQM005TB"),
                       QStringLiteral("SHOP2SHOP PAYMENT CONFIRMATION"), QStringLiteral("PAYMENT CONFIRMATION"))
{
    auto* grid = new QGridLayout;
    addAmountRow(grid);
    lblTxnId = new QLabel(QStringLiteral("TRANSACTION #ID"), this);
    // Row 1 holds the label in column 0, the field across columns 1 and 2 and the keypad button in
    // column 3; the hint takes all four columns of row 2.
    grid->addWidget(lblTxnId, 1, 0);
    edTxnId = new QLineEdit(this);
    edTxnId->setObjectName(QStringLiteral("edTxnId"));
    edTxnId->setToolTip(QStringLiteral("Please scan/enter TRANSACTION #ID to complete the payment."));
    grid->addWidget(edTxnId, 1, 1, 1, 2);
    btnKeyboard = new QPushButton(QStringLiteral("..."), this);
    btnKeyboard->setObjectName(QStringLiteral("btnKeyboard"));
    // Pressing the button leaves the focus in the id field, and Enter in that field passes over it
    // to the next control.
    btnKeyboard->setFocusPolicy(Qt::NoFocus);
    btnKeyboard->setAutoDefault(false);
    grid->addWidget(btnKeyboard, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("ENTER SHOP2SHOP PAYMENT TRANSACTION #ID"), this), 2, 0, 1, 4);
    m_outer->addLayout(grid);
    addMessage();
    btnPayNow = addButtons(QStringLiteral("PAY NOW"), QStringLiteral("btnPayNow"));
    addStatusBar(QStringLiteral("SHOP2SHOP PAYMENT CONFIRMATION"));

    connect(btnPayNow, &QPushButton::clicked, this, &TfrmWQM005TB::btnPayNowClick);
    connect(btnKeyboard, &QPushButton::clicked, this, &TfrmWQM005TB::btnKeyboardClick);
    // Enter moves on to the next control, as a scanner's suffix does.
    connect(edTxnId, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
}

TfrmWQM005TB::~TfrmWQM005TB()
{
    // The worker's steps use this screen's members, so it is stopped before they are destroyed.
    if (m_worker)
        m_worker->stop();
}

void TfrmWQM005TB::FormShow()
{
    if (ui::isKeyboardLayout())
        ui::setKeyPicture(btnPayNow, QStringLiteral("F10"));
    // Nothing is asked for here: what was paid is judged against the balance on lookup.
    if (!beginShow(false, true))
        return;
    // A scanner types where the focus is, so the field is ready for it as soon as the screen is
    // up.
    edTxnId->setFocus();
}

// Looks the typed transaction up on a worker, has lookedUp() record it in the sale, and then
// reports it to the service as settled. Recording comes first, so the service is not told of a
// settlement the sale does not hold.
void TfrmWQM005TB::btnPayNowClick()
{
    // One lookup at a time: PAY NOW is off while one runs.
    if (!btnPayNow->isEnabled() || (m_worker && m_worker->running()))
        return;
    const QString typed = edTxnId->text();
    // Without an id the service would hand over the shop's first payment, whoever made it.
    if (typed.trimmed().isEmpty()) {
        sfg_ShowWarning(kS2SEnterTransactionId);
        edTxnId->setFocus();
        return;
    }
    // lookedUp() matches the reply against this copy, the same text the request carries.
    m_typed = typed;
    lblMessage->setText(QStringLiteral("Initializing payment..."));
    // Nothing below switches these controls on again, because every outcome of the lookup closes
    // the screen.
    btnPayNow->setEnabled(false);
    edTxnId->setEnabled(false);
    btnKeyboard->setEnabled(false);

    const SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    // Copies of the globals and of the open document's header, taken before the worker starts, so
    // it does not read them while the till may be changing them.
    struct Request {
        QString appId, co, branch, tillNo, txTp, docNo, deviceId, shopCode, txnId;
    };
    // A sale without a document number yet is named by its temporary one: a blank DocNo and a
    // TempDocNo of "T12" send "T12".
    const Request rq{g.SystemCode,    g.SessionCO, g.SessionBranch,
                     g.SessionTillNo, h.TxTp,      h.DocNo.trimmed().isEmpty() ? h.TempDocNo : h.DocNo,
                     g.MachineName,   sShopCode,   typed};
    m_worker = TS2SWorker::start([this, rq](TS2SWorker& w) {
        if (!w.main([&] { lblMessage->setText(QStringLiteral("Checking payment status...")); }))
            return;
        auto api = std::make_unique<TSysBrevantAPI>();
        api->AppID = rq.appId;
        api->CO = rq.co;
        api->Branch = rq.branch;
        api->TillNo = rq.tillNo;
        api->TxTp = rq.txTp;
        api->DocNo = rq.docNo;
        api->Base_DeviceId = rq.deviceId;
        api->ShopCodeHeader = rq.shopCode;
        api->Code = rq.shopCode;
        // The scan screen waits for a payment by its reference; this request has a timeout of 0,
        // an empty reference and the transaction id as its key, since the customer has paid
        // already.
        api->ReponseTimeOut = 0;
        api->Reference.clear();
        api->TxnID = rq.txnId;
        api->ShopCodeParam = rq.shopCode;
        if (!w.main([&] { lblMessage->setText(QStringLiteral("Waiting for payment confirmation...")); })) {
            w.finish(std::move(api));
            return;
        }
        const bool answered = api->GetS2SPayments();
        bool recorded = false;
        QString txanid;
        // Both recorded and txanid are filled by the step through references. Unless the payment
        // was recorded, the worker ends here and no update is sent.
        if (!w.main([&] { recorded = lookedUp(answered, *api, txanid); }) || !recorded) {
            w.finish(std::move(api));
            return;
        }
        // The update names the transaction as the service returned it, not as it was typed.
        api->TxnID = txanid;
        const bool updated = api->UpdateS2SPaymentDocument();
        // The payment is in the sale by now, so the screen closes as paid even if the update
        // failed; that failure is only reported.
        w.main([&] {
            if (updated)
                sfg_ShowMessage(QStringLiteral("Payment successful. Transaction completed and recorded."));
            else
                report(QStringLiteral("Payment OK, Update Failed: The payment was successful, but updating the "
                                      "transaction document failed. Error: ") +
                       api->LastErrorMessage() + QStringLiteral(". Please contact support with this message."));
            closeNow(true);
        });
        w.finish(std::move(api));
    });
}

// Judges the reply in a fixed order: request failed, nothing found, not the payment asked for, not
// paid, already claimed, and then recorded. Each refusal closes the screen and returns false,
// which keeps the worker from sending the update.
bool TfrmWQM005TB::lookedUp(bool answered, const TSysBrevantAPI& api, QString& txanid)
{
    if (!answered) {
        report(QStringLiteral("Error checking payment: ") + api.LastErrorMessage());
        xReturn = QStringLiteral("CANCEL");
        closeNow(false);
        return false;
    }
    if (api.ResultList().isEmpty()) {
        lblMessage->setText(QStringLiteral("Payment check timed out."));
        sfg_ShowWarning(QStringLiteral("Payment Timeout: A confirmation was not received. Please check your "
                                       "transaction history before trying again."));
        xReturn = QStringLiteral("CANCEL");
        closeNow(false);
        return false;
    }
    // Only the typed transaction, paid within the balance due, may be recorded and settled.
    QString why;
    // Here xAmount is the balance still due and acts as an upper limit: with 200.00 due, a payment
    // of 150.00 can be taken and one of 250.00 is refused.
    const TS2SPayment* answer = sws_AnsweringPayment(api.ResultList(), TS2SRequest{m_typed, QString(), xAmount}, why);
    if (!answer) {
        // The refusal goes to the log with the id and the reason, as the message on the screen is
        // gone once it closes.
        sfg_AppLog(QStringLiteral("Shop2Shop payment confirmation for ") + m_typed.trimmed() +
                   QStringLiteral(" refused: ") + why);
        report(why + kS2SNothingRecorded);
        xReturn = QStringLiteral("CANCEL");
        closeNow(false);
        return false;
    }
    const TS2SPayment& first = *answer;
    if (!first.paid()) {
        sfg_ShowWarning(QStringLiteral("Payment Status: ") + first.STATUS +
                        QStringLiteral(". The payment was not successful. Please try again."));
        closeNow(false);
        return false;
    }
    // One payment pays one sale: not again at this till, nor a document it settled already.
    if (const QString refusal = sws_ClaimRefusal(first); !refusal.isEmpty()) {
        sfg_ShowWarning(refusal);
        closeNow(false);
        return false;
    }
    // The reference comes from the payment itself, because this screen made no link and has none
    // of its own.
    TS2SPaid paid = takePaid(first, first.REFERENCE);
    sReference = paid.Reference;
    // From here on the amount is what was paid, not the balance; the menu reads it back from this
    // field.
    xAmount = paid.Amount;
    // The in-flight id is empty because this screen opens no such record.
    if (!sws_RecordPayment(paid, QString())) {
        // Not in this sale, so not counted; the service still holds it unsettled for a retry.
        report(QStringLiteral("Payment OK, Save Failed: The payment was successful, but it failed to save locally. "
                              "Please contact support immediately.\r") +
               Glob().LastErrorText);
        closeNow(false);
        return false;
    }
    xReturn = QStringLiteral("OK");
    // Recorded: the screen now waits only for the settling update, and answers "OK" after it.
    m_recorded = true;
    // Set only on the way that returns true, so the worker never sends an update for a payment
    // that was not recorded.
    txanid = first.TXANID;
    return true;
}

// Once the payment is recorded a cancel is ignored until closing is allowed, since giving up then
// would leave "CANCEL" on a sale that already has the tender.
void TfrmWQM005TB::btnCancelClick()
{
    if (m_recorded && !sCanClose)
        return;
    if (!cancelAsked(QStringLiteral("Are you sure you want to cancel this payment?")))
        return;
    closeNow(false);
}

void TfrmWQM005TB::btnKeyboardClick()
{
    // The field is off while a lookup runs, and the keypad must not change the id behind it.
    if (!edTxnId->isEnabled() || edTxnId->isReadOnly())
        return;
    QVariant value = edTxnId->text();
    // The value is edited in place and copied back only on true, so leaving the keypad without
    // accepting keeps the id already typed. It is handled as text, not as a number.
    if (TfrmCMN900::GetNumber(value, lblTxnId->text(), TEditType::Text, 0, this))
        edTxnId->setText(value.toString());
}

bool TfrmWQM005TB::screenKey(QKeyEvent* e)
{
    if (e->key() != Qt::Key_F10)
        return false;
    // The key does not pass through the button, so a disabled PAY NOW would not stop it; the test
    // at the top of btnPayNowClick() does.
    btnPayNowClick();
    return true;
}

} // namespace till
