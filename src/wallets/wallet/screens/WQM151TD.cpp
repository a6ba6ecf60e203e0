// One Celbux transaction of the history, and its reversal behind a supervisor.
#include "wallets/wallet/screens/WQM151TD.h"

#include "core/SysDebugLogs.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {

const QString kUnit = QStringLiteral("WQM151TD");

// Read-only rather than disabled, so the text can still be selected and copied.
QLineEdit* readOnlyField(const QString& name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}

} // namespace

// Builds the widgets without any transaction data. The caller sets the x fields after
// construction, and FormShow copies them in on the first show.
TfrmWQM151TD::TfrmWQM151TD(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM151TD"));
    setWindowTitle(QString::fromUtf8("CELBUX™: TRANSACTION DETAILS"));
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("TRANSACTION DETAILS"), this);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    title->setFont(big);
    outer->addWidget(title);

    auto* grid = new QGridLayout;
    // The label uses row as it stands and the last widget of the line adds one, so both land on
    // the same grid row. The date is on row 0, the type on 1, a full-width caption on 2 and the
    // transaction ID on 3.
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("TRANSACTION DATE"), this), row, 0);
    lblDate = new QLabel(this);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    grid->addWidget(lblDate, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("TRANSACTION TYPE (STATUS)"), this), row, 0);
    lblType = new QLabel(this);
    lblType->setObjectName(QStringLiteral("lblType"));
    grid->addWidget(lblType, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("DISPLAYS THE TRANSACTION ID FOR REVERSAL"), this), row++, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("TRANSACTION #ID"), this), row, 0);
    edTID = readOnlyField(QStringLiteral("edTID"), this);
    grid->addWidget(edTID, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("DISPLAYS THE TRANSACTION AMOUNT FOR REVERSAL"), this), row++, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("TRANSACTION AMOUNT"), this), row, 0);
    lblCurrency = new QLabel(this);
    lblCurrency->setObjectName(QStringLiteral("lblCurrency"));
    grid->addWidget(lblCurrency, row, 1);
    edAmount = readOnlyField(QStringLiteral("edAmount"), this);
    grid->addWidget(edAmount, row++, 2);
    lblRecipientType = new QLabel(QStringLiteral("RECIPIENT TYPE"), this);
    lblRecipientType->setObjectName(QStringLiteral("lblRecipientType"));
    grid->addWidget(lblRecipientType, row, 0);
    edRecipient = readOnlyField(QStringLiteral("edRecipient"), this);
    edRecipient->setToolTip(QStringLiteral("Recipient username and type (read-only)."));
    grid->addWidget(edRecipient, row++, 1, 1, 2);
    lblFromType = new QLabel(QStringLiteral("FROM TYPE"), this);
    lblFromType->setObjectName(QStringLiteral("lblFromType"));
    grid->addWidget(lblFromType, row, 0);
    edFrom = readOnlyField(QStringLiteral("edFrom"), this);
    edFrom->setToolTip(QStringLiteral("Sender username and type (read-only)."));
    grid->addWidget(edFrom, row++, 1, 1, 2);
    outer->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnReverseNow = new QPushButton(QStringLiteral("REVERSE NOW"), this);
    btnReverseNow->setObjectName(QStringLiteral("btnReverseNow"));
    for (QPushButton* b : {btnCancel, btnReverseNow}) {
        // Keeps ENTER from pressing a button that happens to have the focus, so it cannot start a
        // reversal; F10, a click or the space bar can.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    sbStatus = new ui::TillStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->addPanel(kUnit, 80);
    sbStatus->addPanel(QString::fromUtf8("CELBUX™: TRANSACTION REVERSAL"), 220);
    sbStatus->addPanel(QString(), 200);
    outer->addWidget(sbStatus);
    // Offered only once the show has looked at the transaction.
    setReverseOffered(false);

    connect(btnReverseNow, &QPushButton::clicked, this, &TfrmWQM151TD::btnReverseNowClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM151TD::btnCancelClick);
}

// Visibility and enabling change together here, and btnReverseNowClick checks both, since the F10
// key does not go through the button.
void TfrmWQM151TD::setReverseOffered(bool offered)
{
    btnReverseNow->setVisible(offered);
    btnReverseNow->setEnabled(offered);
}

void TfrmWQM151TD::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    // FormShow runs for the first show only. A second run would offer REVERSE NOW again from the
    // state the caller passed in, even after an attempt had disabled it.
    m_shown = true;
    FormShow();
}

// Fills the widgets from the x fields, reads the settings for the reversal and decides last
// whether REVERSE NOW is offered.
void TfrmWQM151TD::FormShow()
{
    sfg_StatusBarReset(sbStatus, 2);
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
        ui::setKeyPicture(btnReverseNow, QStringLiteral("F10"));
    }
    Glob().LastErrorText.clear();
    sCanClose = true;
    m_settings = TCelbuxSettings::read();
    edTID->setText(xTID);
    lblCurrency->setText(xCCYCode + QLatin1Char(' '));
    // Two decimals with a point, so 12.5 reads 12.50. This is for display; listed() sends xAmount
    // itself.
    edAmount->setText(QString::number(xAmount, 'f', 2));
    edRecipient->setText(xRecipient);
    lblRecipientType->setText(QStringLiteral("RECIPIENT TYPE: ") + xRecipientType.toUpper());
    edFrom->setText(xFrom);
    lblFromType->setText(QStringLiteral("FROM TYPE: ") + xFromType.toUpper());
    lblDate->setText(xDate);
    lblType->setText(xType + QStringLiteral(" (") + xState + QLatin1Char(')'));
    QCoreApplication::processEvents();
    if (xState.compare(QLatin1String("Reversed"), Qt::CaseInsensitive) == 0)
        lblType->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    // The type and state must allow a reversal; otherwise the button stays hidden and F10 has no
    // effect.
    setReverseOffered(sch_CanReverse(xType, xState));
}

// Built from the x fields and not from the widgets, so display formatting such as upper case or
// rounding never reaches the reversal.
TCelbuxListed TfrmWQM151TD::listed() const
{
    TCelbuxListed l;
    l.TID = xTID;
    l.Type = xType;
    l.State = xState;
    l.Reference = xReference;
    l.CCYCode = xCCYCode;
    l.Amount = xAmount;
    return l;
}

// Runs one attempt in order: supervisor, yes or no question, request, outcome. Each way out after
// the log is cleared must allow closing again and write the log.
void TfrmWQM151TD::btnReverseNowClick()
{
    // F10 does nothing while REVERSE NOW is not offered.
    if (btnReverseNow->isHidden() || !btnReverseNow->isEnabled() || result != Result::None)
        return;
    // Starts a fresh log, so what is written at the end covers this attempt alone.
    sdl_ClearLines();
    sdl_AddLine(QStringLiteral("btnReverseNowClick: Procedure started"));
    sfg_StatusBarReset(sbStatus, 2);
    // From here CANCEL, ESC and the window's close button are refused, also while the supervisor
    // prompt or the question is open.
    sCanClose = false;
    sdl_AddLine(QStringLiteral("btnReverseNowClick: Status bar reset, form closing disabled"));
    // One copy serves both calls, so the transaction that is authorised is the one that is
    // reversed.
    const TCelbuxListed transaction = listed();
    // A new object for each attempt replaces the last one, so no authorisation or error text is
    // carried over.
    reversal = std::make_unique<TCelbuxReversal>(m_settings);
    // Without authorisation nothing is sent. The button stays enabled, so another attempt can be
    // made from the same screen.
    if (!reversal->Authorise(transaction)) {
        sCanClose = true;
        sfg_StatusBarMessage(QStringLiteral("Error"), kReversalNotAuthorised, sbStatus, 2);
        sdl_AddLine(QStringLiteral("btnReverseNowClick: Supervisor did not authorise"));
        sdl_WriteLog(kUnit, kReversalTxTp, xTID);
        return;
    }
    // Asked after the supervisor has agreed. A "no" ends the attempt before Reverse is called, and
    // a new one needs authorisation again.
    if (!sfg_AskYesNo(QStringLiteral("Celbux Voucher Reversal"), QStringLiteral("Process celbux voucher refund?"))) {
        sCanClose = true;
        sdl_AddLine(QStringLiteral("btnReverseNowClick: User cancelled refund"));
        sdl_WriteLog(kUnit, kReversalTxTp, xTID);
        return;
    }
    // The screen stays open until the service has answered.
    btnReverseNow->setEnabled(false);
    btnCancel->setEnabled(false);
    sdl_AddLine(QStringLiteral("btnReverseNowClick: Inputs disabled"));
    const TCelbuxReversal::Outcome outcome = reversal->Reverse(transaction);
    // The outcome is known, so closing is allowed again before the messages below. REVERSE NOW
    // stays disabled unless the default branch enables it.
    sCanClose = true;
    btnCancel->setEnabled(true);
    switch (outcome) {
    case TCelbuxReversal::Outcome::Reversed:
        sfg_ShowMessage(QStringLiteral("Celbux wallet reversal transaction successfully completed."));
        sdl_AddLine(QStringLiteral("btnReverseNowClick: Success message displayed"));
        break;
    case TCelbuxReversal::Outcome::NotConfirmed:
        // Accepted by the service: it is not sent a second time.
        sfg_ShowSystemError(QStringLiteral("151DT-002"), reversal->ErrorText, kUnit, QStringLiteral("ProcessReversal"));
        sdl_AddLine(QStringLiteral("btnReverseNowClick: Payment processing failed"));
        break;
    default:
        sfg_ShowSystemError(QStringLiteral("151DT-001"), reversal->ErrorText, kUnit, QStringLiteral("ProcessReversal"));
        // Only this outcome allows another try, which starts again at the supervisor.
        btnReverseNow->setEnabled(true);
        sdl_AddLine(QStringLiteral("btnReverseNowClick: Payment processing failed"));
        break;
    }
    // Checked whatever the outcome. It adds a warning but does not change the result.
    if (!reversal->AuditError.isEmpty())
        sfg_ShowWarning(kReversalNotAudited.arg(reversal->AuditError));
    sdl_WriteLog(kUnit, kReversalTxTp, xTID);
    // Only a completed reversal closes the screen. After the other outcomes it stays open with
    // result still None, so the cashier can read the details and cancel.
    if (outcome == TCelbuxReversal::Outcome::Reversed) {
        result = Result::OK;
        QDialog::done(QDialog::Accepted);
    }
}

// Closes through done() so that result is set to Cancel first; closing by the window frame goes
// through reject and leaves result at None.
void TfrmWQM151TD::btnCancelClick()
{
    if (!sCanClose)
        return;
    result = Result::Cancel;
    QDialog::done(QDialog::Rejected);
}

void TfrmWQM151TD::reject()
{
    if (sCanClose)
        QDialog::reject();
}

// Ignoring the event keeps the window open during a reversal. Otherwise the base class carries on
// and calls reject.
void TfrmWQM151TD::closeEvent(QCloseEvent* e)
{
    if (!sCanClose) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TfrmWQM151TD::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F10) {
        e->accept();
        btnReverseNowClick();
        return;
    }
    // Handled here because QDialog would answer ESC with reject, which does not set result to
    // Cancel.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        btnCancelClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace till
