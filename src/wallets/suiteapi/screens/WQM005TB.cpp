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

TfrmWQM005TB::TfrmWQM005TB(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM005TB"));
    setWindowTitle(QStringLiteral("SHOP2SHOP PAYMENT CONFIRMATION"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("PAYMENT CONFIRMATION"), this);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    title->setFont(big);
    outer->addWidget(title);
    auto* intro = new QLabel(
        QStringLiteral("Shop2Shop is a payment processing system that allows users to make and receive payments."), this);
    intro->setWordWrap(true);
    outer->addWidget(intro);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral(" PAYMENT BALANCE "), this), 0, 0);
    lblCurrency = new QLabel(this);
    lblCurrency->setObjectName(QStringLiteral("lblCurrency"));
    grid->addWidget(lblCurrency, 0, 1);
    lblAmount = new QLabel(QStringLiteral("0.00"), this);
    lblAmount->setObjectName(QStringLiteral("lblAmount"));
    lblAmount->setFont(big);
    grid->addWidget(lblAmount, 0, 2);
    lblTxnId = new QLabel(QStringLiteral("TRANSACTION #ID"), this);
    grid->addWidget(lblTxnId, 1, 0);
    edTxnId = new QLineEdit(this);
    edTxnId->setObjectName(QStringLiteral("edTxnId"));
    edTxnId->setToolTip(QStringLiteral("Please scan/enter TRANSACTION #ID to complete the payment."));
    grid->addWidget(edTxnId, 1, 1, 1, 2);
    btnKeyboard = new QPushButton(QStringLiteral("..."), this);
    btnKeyboard->setObjectName(QStringLiteral("btnKeyboard"));
    btnKeyboard->setFocusPolicy(Qt::NoFocus);
    btnKeyboard->setAutoDefault(false);
    grid->addWidget(btnKeyboard, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("ENTER SHOP2SHOP PAYMENT TRANSACTION #ID"), this), 2, 0, 1, 4);
    outer->addLayout(grid);
    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    outer->addWidget(lblMessage);
    auto* buttons = new QHBoxLayout;
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnPayNow = new QPushButton(QStringLiteral("PAY NOW"), this);
    btnPayNow->setObjectName(QStringLiteral("btnPayNow"));
    for (QPushButton* b : {btnCancel, btnPayNow}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    sbStatus = new ui::TillStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->addPanel(kProgram, 80);
    sbStatus->addPanel(QStringLiteral("SHOP2SHOP PAYMENT CONFIRMATION"), 100);
    outer->addWidget(sbStatus);

    connect(btnPayNow, &QPushButton::clicked, this, &TfrmWQM005TB::btnPayNowClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM005TB::btnCancelClick);
    connect(btnKeyboard, &QPushButton::clicked, this, &TfrmWQM005TB::btnKeyboardClick);
    // Enter moves on to the next control, as a scanner's suffix does.
    connect(edTxnId, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
}

TfrmWQM005TB::~TfrmWQM005TB()
{
    if (m_worker)
        m_worker->stop();
}

void TfrmWQM005TB::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmWQM005TB::report(const QString& message)
{
    sfg_ShowSystemError(QStringLiteral("Payment Error"), message, kProgram, QStringLiteral("Payment Process"));
}

void TfrmWQM005TB::closeNow(bool paid)
{
    sCanClose = true;
    done(paid ? QDialog::Accepted : QDialog::Rejected);
}

void TfrmWQM005TB::FormShow()
{
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
        ui::setKeyPicture(btnPayNow, QStringLiteral("F10"));
    }
    Glob().LastErrorText.clear();
    sCanClose = false;
    sStatus.clear();
    xReturn.clear();
    if (CurrentDocument().Header.TxTp.compare(QLatin1String("DEBPMR"), Qt::CaseInsensitive) == 0) {
        report(kS2SNotOnRefund);
        closeNow(false);
        return;
    }
    QString error;
    if (!m_settings.read(xCCYCode, true, error)) {
        report(error);
        closeNow(false);
        return;
    }
    xCCYCode = m_settings.CCYCode;
    sShopCode = m_settings.ShopCode;
    lblCurrency->setText(QLatin1Char(' ') + xCCYCode.trimmed() + QLatin1Char(' '));
    lblAmount->setText(QString::number(xAmount / m_settings.CCYRate, 'f', 2));
    edTxnId->setFocus();
}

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
    m_typed = typed;
    lblMessage->setText(QStringLiteral("Initializing payment..."));
    btnPayNow->setEnabled(false);
    edTxnId->setEnabled(false);
    btnKeyboard->setEnabled(false);

    const SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    struct Request {
        QString appId, co, branch, tillNo, txTp, docNo, deviceId, shopCode, txnId;
    };
    const Request rq{g.SystemCode, g.SessionCO, g.SessionBranch, g.SessionTillNo, h.TxTp,
                     h.DocNo.trimmed().isEmpty() ? h.TempDocNo : h.DocNo, g.MachineName, sShopCode, typed};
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
        if (!w.main([&] { recorded = lookedUp(answered, *api, txanid); }) || !recorded) {
            w.finish(std::move(api));
            return;
        }
        api->TxnID = txanid;
        const bool updated = api->UpdateS2SPaymentDocument();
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
    const TS2SPayment* answer = sws_AnsweringPayment(api.ResultList(), TS2SRequest{m_typed, QString(), xAmount}, why);
    if (!answer) {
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
    TS2SPaid paid = sws_PaidFrom(first, first.REFERENCE);
    paid.Response = sResponse;
    sStatus = paid.Status;
    sTxnId = paid.TxnId;
    sAmount = paid.Amount;
    sCreatedByUser = paid.CreatedByUser;
    sShopCode = paid.ShopCode;
    sReference = paid.Reference;
    xAmount = paid.Amount;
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
    txanid = first.TXANID;
    return true;
}

void TfrmWQM005TB::btnCancelClick()
{
    if (m_recorded && !sCanClose)
        return;
    if (sCanClose) {
        done(QDialog::Rejected);
        return;
    }
    if (!sfg_AskYesNo(QStringLiteral("Cancel Payment"), QStringLiteral("Are you sure you want to cancel this payment?")))
        return;
    xReturn = QStringLiteral("CANCEL");
    closeNow(false);
}

void TfrmWQM005TB::btnKeyboardClick()
{
    if (!edTxnId->isEnabled() || edTxnId->isReadOnly())
        return;
    QVariant value = edTxnId->text();
    if (TfrmCMN900::GetNumber(value, lblTxnId->text(), TEditType::Text, 0, this))
        edTxnId->setText(value.toString());
}

void TfrmWQM005TB::done(int result)
{
    if (!sCanClose)
        return;
    if (m_worker)
        m_worker->stop();
    QDialog::done(result);
}

void TfrmWQM005TB::reject()
{
    if (sCanClose)
        QDialog::reject();
}

void TfrmWQM005TB::closeEvent(QCloseEvent* e)
{
    if (!sCanClose) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TfrmWQM005TB::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F10) {
        e->accept();
        btnPayNowClick();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        btnCancelClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace till
