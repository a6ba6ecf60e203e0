// "Offline Till : Aeon Switch – Prepaid Electricity": prepaid electricity through the switch.
#include "vas/prepaid/screens/WQM075T.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/TillStatus.h"
#include "core/screens/TillEditKit.h"
#include "documents/CurrentDocument.h"
#include "documents/SysTempFiles.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/TillStatusBar.h"
#include "vas/prepaid/flow/ElectricityReceipts.h"
#include "vas/prepaid/screens/UnsettledSales.h"
#include "vas/prepaid/switch/VasClients.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTimer>
#include <QVBoxLayout>

namespace till {

namespace {
// What the tokens are for, as the unsettled list names them.
QString soldTo(const TSaelResponse& r)
{
    // With utility "City" and meter 123 the text is "Prepaid electricity (City), meter 123"; a
    // blank utility leaves the brackets out.
    QString text = QStringLiteral("Prepaid electricity");
    if (!r.Utility.trimmed().isEmpty())
        text += QStringLiteral(" (") + r.Utility.trimmed() + QLatin1Char(')');
    return text + QStringLiteral(", meter ") + r.MeterNum.trimmed();
}
// The switch's references of the tokens; of the token itself only its last four digits, enough
// to find it with the provider (the token is the customer's electricity, never kept whole).
QString tokenReferences(const TSysAeonElectricity& c)
{
    QString text = c.Response.TransRef + QLatin1Char('/') + c.Reference;
    // simplified() turns tabs and line breaks into single spaces, which are then removed, so the
    // last four characters are digits of the token and not separators: "1111 2222 3333" ends as
    // "...3333".
    const QString token = c.Response.TokenNumber.simplified().remove(QLatin1Char(' '));
    // A token of four characters or fewer is left out, because its last four would be the whole
    // token.
    if (token.size() > 4)
        text += QStringLiteral(", token ...") + token.right(4);
    return text;
}
const QString kUnit = QStringLiteral("frmWQM075T");
const QString kNoCashAccount = QStringLiteral("The Default CASH Account is NOT defined for this User");
const QString kNoStockCode = QStringLiteral("Default Stock Code for Recharge Vouchers NOT Defined");
const QString kMeterBlank = QStringLiteral("Meter No. cannot be blank!");
const QString kNoEventType = QStringLiteral("Please select proper event type!");
const QString kAskTitle = QStringLiteral("Aeon SA Electricity");
const QString kAskDue = QStringLiteral("Amount Due: R %1\rContinue with sale?");
const QString kAsk = QStringLiteral("Continue with sale");
const QString kMeterUpdated = QStringLiteral("METER UPDATED");
const QString kNewConfirmation =
    QStringLiteral("The sale was not made: ask for a new meter confirmation to sell electricity.");
const QString kStoreFirst = QStringLiteral("The sale is sold but not stored: press CONFIRM PAYMENT to store it.");
// Starts with a line break because it is appended to the client's status text.
const QString kVoucherUnknown = QStringLiteral(
    "\rThe switch did not answer the voucher request: it is never sent again and stays listed for a supervisor to "
    "settle with the provider.");
const QString kReceiptNotPrinted = QStringLiteral("The electricity receipt did not print:\r%1");
const QString kInfoText = QStringLiteral(
    "This is an easy to use prepaid electricity service where you can check to see if you have any outstanding "
    "charges on your prepaid Profile and buy prepaid electricity.");

QString general(double v) { return svas_FormatAmount(v); }
// Works on a copy, since replace() changes the string in place: yyyy/MM/dd becomes yyyy-MM-dd, the
// form in which the switch fields are filled elsewhere in this screen.
QString isoDate(const QString& tranDate) { return QString(tranDate).replace(QLatin1Char('/'), QLatin1Char('-')); }
} // namespace

// Starts from the versionD policy and replaces its whole code table, so a step not listed here has
// no code from this table. Connect and Request share 075T-011.
TVasSalePolicy svas_ElectricityPolicy()
{
    TVasSalePolicy p = TVasSalePolicy::versionD();
    p.Codes = {
        {TVasStep::InitDebtor, QStringLiteral("075T-003")},      {TVasStep::WriteDetail, QStringLiteral("075T-006")},
        {TVasStep::WriteBluPayment, QStringLiteral("075T-007")}, {TVasStep::StockMissing, QStringLiteral("075T-008")},
        {TVasStep::StockRead, QStringLiteral("075T-009")},       {TVasStep::ProcessRead, QStringLiteral("075T-010")},
        {TVasStep::Connect, QStringLiteral("075T-011")},         {TVasStep::Request, QStringLiteral("075T-011")},
        {TVasStep::DocNo, QStringLiteral("075T-012")},           {TVasStep::DocNoBlank, QStringLiteral("075T-013")},
        {TVasStep::Complete, QStringLiteral("075T-014")},        {TVasStep::Renumber, QStringLiteral("999-99")},
        {TVasStep::ReadHeader, QStringLiteral("075T-015")},      {TVasStep::ReadDetails, QStringLiteral("075T-016")},
        {TVasStep::ReadPayments, QStringLiteral("075T-017")},    {TVasStep::BluDocs, QStringLiteral("075T-018")}};
    // Init_Sale empties the header; the supervisor of the open document stays with it.
    p.KeepSupervisor = true;
    return p;
}

// Builds the entry on the left and the hidden confirmation panel on the right, then wires the sale
// flow to this screen through hooks. The flow is made last, when the widgets its hooks touch
// exist.
TfrmWQM075T::TfrmWQM075T(QWidget* parent) : QDialog(parent), Client(&sael_Client())
{
    setObjectName(QStringLiteral("frmWQM075T"));
    setWindowTitle(kElectricityCaption);
    // Held as a member so that the payment step can be exchanged; tender() copes with an empty
    // one.
    RunTender = svas_TenderRunner();
    auto* outer = new QVBoxLayout(this);
    lblLog = new QLabel(QStringLiteral("SA ELECTRICITY - ACCOUNT PAYMENT"), this);
    lblLog->setObjectName(QStringLiteral("lblLog"));
    QFont big = lblLog->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    lblLog->setFont(big);
    outer->addWidget(lblLog);

    auto* entry = new QGridLayout;
    cmbEventType = new QComboBox(this);
    cmbEventType->setObjectName(QStringLiteral("cmbEventType"));
    cmbEventType->addItems({QStringLiteral("Token - Default"), QStringLiteral("FBE - Free Basic Electricity"),
                            QStringLiteral("Update - Update Meter Details"),
                            QStringLiteral("Trial - Eskom Trial vending")});
    edMeterNo = new QLineEdit(this);
    edMeterNo->setObjectName(QStringLiteral("edMeterNo"));
    // textEdited fires for typing but not for setText, so the upper-casing does not trigger
    // itself. setText moves the cursor to the end, hence it is put back where the user was typing.
    connect(edMeterNo, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int at = edMeterNo->cursorPosition();
        edMeterNo->setText(text.toUpper());
        edMeterNo->setCursorPosition(at);
    });
    edAmount = new QLineEdit(QStringLiteral("0.00"), this);
    edAmount->setObjectName(QStringLiteral("edAmount"));
    edAmount->setAlignment(Qt::AlignRight);
    auto* validator = new QDoubleValidator(0, 9999999, 2, edAmount);
    validator->setNotation(QDoubleValidator::StandardNotation);
    // The C locale makes the point the decimal sign whatever the system uses, matching how
    // amountValue parses the text.
    validator->setLocale(QLocale::c());
    edAmount->setValidator(validator);
    entry->addWidget(new QLabel(QStringLiteral("Event Type"), this), 0, 0);
    entry->addWidget(cmbEventType, 0, 1);
    entry->addWidget(new QLabel(QStringLiteral("Meter Number"), this), 1, 0);
    entry->addWidget(edMeterNo, 1, 1);
    entry->addWidget(new QLabel(QStringLiteral("Amount"), this), 2, 0);
    entry->addWidget(edAmount, 2, 1);
    btnProceed = new QPushButton(QStringLiteral("METER CONFIRMATION REQUEST"), this);
    btnProceed->setObjectName(QStringLiteral("btnProceed"));
    entry->addWidget(btnProceed, 3, 1);
    entry->setRowStretch(4, 1);
    // The confirmation stands beside the entry: below it the screen outgrows a 768-line screen.
    auto* top = new QHBoxLayout;
    top->addLayout(entry, 1);
    outer->addLayout(top);

    pnlPayment =
        new QGroupBox(QStringLiteral("C O N F I R M  E L E C T R I C I T Y  A C C O U N T  P A Y M E N T"), this);
    pnlPayment->setObjectName(QStringLiteral("pnlPayment"));
    auto* panel = new QGridLayout(pnlPayment);
    auto* info = new QLabel(kInfoText, pnlPayment);
    info->setWordWrap(true);
    panel->addWidget(info, 0, 0, 1, 2);
    const auto readOnly = [this, panel](const QString& name, const QString& label, int row) {
        auto* e = new QLineEdit(pnlPayment);
        e->setObjectName(name);
        e->setReadOnly(true);
        panel->addWidget(new QLabel(label, pnlPayment), row, 0);
        panel->addWidget(e, row, 1);
        return e;
    };
    edUtility = readOnly(QStringLiteral("edUtility"), QStringLiteral("Utility Description"), 1);
    edCustomerName = readOnly(QStringLiteral("edCustomerName"), QStringLiteral("Customer Name"), 2);
    edCustomerAddress = readOnly(QStringLiteral("edCustomerAddress"), QStringLiteral("Customer Address"), 3);
    btnConfirm = new QPushButton(QStringLiteral("CONFIRM PAYMENT"), pnlPayment);
    btnConfirm->setObjectName(QStringLiteral("btnConfirm"));
    panel->addWidget(btnConfirm, 4, 1);
    // The panel's visibility is also state: btnCloseClick reads it to choose between leaving the
    // confirmation and closing the screen.
    pnlPayment->hide();
    top->addWidget(pnlPayment, 1);

    btnClose = new QPushButton(QStringLiteral("Cancel"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    outer->addWidget(btnClose, 0, Qt::AlignRight);
    TKMain = new TTouchKeyboard(this, 40, true);
    TKMain->setObjectName(QStringLiteral("TKMain"));
    outer->addWidget(TKMain);

    auto* footer = new QHBoxLayout;
    StatusBar1 = new ui::TillStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->addPanel(kUnit, 100);
    StatusBar1->addPanel(QString());
    footer->addWidget(StatusBar1, 1);
    imgServerGreen = new QLabel(QStringLiteral("\u25cf"), this);
    imgServerGreen->setObjectName(QStringLiteral("imgServerGreen"));
    imgServerGreen->setStyleSheet(QStringLiteral("color: #00C000;"));
    imgServerRed = new QLabel(QStringLiteral("\u25cf"), this);
    imgServerRed->setObjectName(QStringLiteral("imgServerRed"));
    imgServerRed->setStyleSheet(QStringLiteral("color: #E00000;"));
    imgServerGreen->hide();
    imgServerRed->hide();
    footer->addWidget(imgServerGreen);
    footer->addWidget(imgServerRed);
    outer->addLayout(footer);

    acConfirm = new QAction(this);
    acConfirm->setShortcut(Qt::Key_F10);
    // The shortcut belongs to the dialog, not to the panel, so hiding the panel does not stop F10.
    // It has to be switched together with the confirmation.
    acConfirm->setEnabled(false);
    addAction(acConfirm);
    // F2, F3 and F4 are taken by the screen and do nothing.
    for (const Qt::Key key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4}) {
        auto* idle = new QAction(this);
        idle->setShortcut(key);
        addAction(idle);
    }
    timerCheckServer = new ui::TillTimer(this);
    connect(timerCheckServer, &ui::TillTimer::OnTimer, this, &TfrmWQM075T::timerCheckServerTimer);

    // Without this, QDialog would let Enter in an edit field press one of these buttons. Enter is
    // handled by eventFilter instead.
    for (QPushButton* b : {btnProceed, btnConfirm, btnClose})
        b->setAutoDefault(false);
    for (QWidget* w : std::initializer_list<QWidget*>{cmbEventType, edMeterNo, edAmount, btnProceed})
        w->installEventFilter(this);
    setTabOrder(cmbEventType, edMeterNo);
    setTabOrder(edMeterNo, edAmount);
    setTabOrder(edAmount, btnProceed);
    connect(btnProceed, &QPushButton::clicked, this, &TfrmWQM075T::btnProceedClick);
    connect(btnConfirm, &QPushButton::clicked, this, &TfrmWQM075T::btnConfirmClick);
    connect(acConfirm, &QAction::triggered, this, &TfrmWQM075T::btnConfirmClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmWQM075T::btnCloseClick);

    TVasSaleHooks hooks;
    // The hooks capture this screen and are held by m_flow, a member of it, so they must not be
    // handed to anything that lives longer.
    hooks.SaleTotal = [this] { return sTotalIncl; };
    hooks.Lines = [this] {
        TVasSaleLine line;
        // The description joins the current document line's text with the product name in the
        // client's response, so the line can be built only after getVoucher.
        line.Description = CurrentDocument().Line.Description1 + QStringLiteral(" - ") + Client->Response.ProductName;
        line.Amount = Client->Response.Amount;
        return QList<TVasSaleLine>{line};
    };
    hooks.FillHeader = [this] { fillHeader(); };
    hooks.Call_Requests = [this](TVasSaleFlow& f, const QSqlRecord& line) { return Call_Requests(f, line); };
    hooks.RunTender = [this] { return tender(); };
    hooks.ReEnableProcess = [this] { reEnable(); };
    hooks.PrintSlips = [this](const PrintDocument&) { printReceipt(); };
    // The flow calls back into fillHeader, tender and Call_Requests while RunSale is on the stack,
    // so those methods must not replace or reset m_flow.
    m_flow = std::make_unique<TVasSaleFlow>(svas_ElectricityPolicy(), hooks);
}

// Settles what is left open when the screen goes. ScreenClosing comes first, so the stage tested
// next is the one after closing. Tokens still held are cleared as unsold, except for an abandoned
// sale, whose rows stay with the tender; finish() has already given up the hold on a stored sale.
TfrmWQM075T::~TfrmWQM075T()
{
    // A sale sold or tendered and not stored stays on the ledger with what was tendered.
    m_flow->ScreenClosing();
    if (m_tokensHeld && m_flow->stage() != TVasSaleStage::Abandoned)
        svl_ClearUnsold(m_tokens);
    Client->Disconnect();
}

void TfrmWQM075T::error(const QString& code, const QString& message, const QString& routine)
{
    sfg_ShowSystemError(code, message, kUnit, routine);
}

// Gives the amount rounded to two decimals, or 0 when the text is empty or no number: "150.50"
// gives 150.5.
double TfrmWQM075T::amountValue() const
{
    bool ok = false;
    const double v = QLocale::c().toDouble(edAmount->text().trimmed(), &ok);
    return ok ? sfg_RoundValue(2, v) : 0.0;
}

QString TfrmWQM075T::EventType() const
{
    // The part before the first hyphen, without spaces, is what goes into the request: "Token -
    // Default" gives "Token", "FBE - Free Basic Electricity" gives "FBE". Changing the list texts
    // therefore changes the value sent.
    return cmbEventType->currentText().section(QLatin1Char('-'), 0, 0).remove(QLatin1Char(' '));
}

// Qt may send several show events, but the opening must run once. The flag is set before FormShow,
// because messages shown in there can bring another show event.
void TfrmWQM075T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

// Prepares the screen and checks what a sale cannot do without: a default cash account and a stock
// code. If either is missing the error is shown and the screen closes, before the client settings
// are loaded.
void TfrmWQM075T::FormShow()
{
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnProceed, QStringLiteral("ENTER"));
        ui::setKeyPicture(btnConfirm, QStringLiteral("F10"));
        ui::setKeyPicture(btnClose, QStringLiteral("ESC"));
    }
    // The setting is in seconds and the timer takes milliseconds: 30 becomes 30000.
    timerCheckServer->setInterval(su_ServerCheckSeconds() * 1000);
    timerCheckServer->start();
    cmbEventType->setCurrentIndex(0);
    // Closing waits for the next turn of the event loop, because FormShow runs inside showEvent
    // while the dialog is still being shown.
    const auto closeSoon = [this] { QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); }); };
    if (Glob().DefaultCashAccount.trimmed().isEmpty()) {
        error(QStringLiteral("075T-001"), kNoCashAccount, QStringLiteral("FormShow"));
        closeSoon();
        return;
    }
    sStockCode = sfg_GetTillParam(QStringLiteral("BRANCH"), 107).trimmed();
    if (sStockCode.isEmpty()) {
        error(QStringLiteral("075T-002"), kNoStockCode, QStringLiteral("FormShow"));
        closeSoon();
        return;
    }
    // The flow needs the stock code before RunSale; it is set once here and serves every attempt
    // made on this screen.
    m_flow->StockCode = sStockCode;
    sTotalIncl = 0;
    Client->LoadSettings();
    Client->Response.MeterReference = kVasListReference;
    svas_ShowUnsettledSales();
    cmbEventType->setCurrentIndex(0);
    edMeterNo->setFocus();
}

// Enter sends the request when the focus is on btnProceed and otherwise moves to the next field.
// btnConfirm is not among the watched widgets, so Enter does not confirm a payment through this
// path.
bool TfrmWQM075T::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == btnProceed)
                btnProceedClick();
            else
                focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// ---- the meter confirmation ----

void TfrmWQM075T::btnProceedClick()
{
    // A new request would clear the response that holds the tokens already sold, so it is refused
    // until btnConfirmClick has stored that sale.
    if (m_flow->stage() == TVasSaleStage::Sold) {
        sfg_StatusBarMessage(QStringLiteral("Error"), kStoreFirst, StatusBar1, 1);
        return;
    }
    if (edMeterNo->text().trimmed().isEmpty()) {
        sfg_StatusBarMessage(QStringLiteral("Error"), kMeterBlank, StatusBar1, 1);
        return;
    }
    const QString type = EventType();
    if (type.isEmpty()) {
        sfg_StatusBarMessage(QStringLiteral("Error"), kNoEventType, StatusBar1, 1);
        return;
    }
    // An earlier confirmation ends here, before anything can fail, so each error return below
    // leaves the screen in the entry state with nothing to confirm.
    backToEntry();
    TSysAeonElectricity& c = *Client;
    c.ClearResponse();
    c.StartLog();
    // The link stays open after a successful confirmation, because getVoucher asks for the tokens
    // on it. It is closed by btnConfirmClick, by Cancel or by the destructor.
    if (!c.Connect()) {
        error(QStringLiteral("075T-004"), c.StatusText, QStringLiteral("btnProceedClick"));
        return;
    }
    c.Response.Type = type;
    c.Response.MeterNum = edMeterNo->text();
    // This is the amount that counts from here on: btnConfirmClick takes the sale total from the
    // response and not from the edit field.
    c.Response.Amount = amountValue();
    c.Response.MeterReference = kVasListReference;
    edCustomerName->clear();
    edCustomerAddress->clear();
    edUtility->clear();
    if (!c.MeterConfirmationRequest()) {
        error(QStringLiteral("075T-005"), c.StatusText, QStringLiteral("btnProceedClick"));
        return;
    }
    edCustomerName->setText(c.Response.CustomerName);
    edCustomerAddress->setText(c.Response.CustomerAddress);
    edUtility->setText(c.Response.Utility);
    // Set only once the switch has answered; btnConfirmClick refuses to sell without it.
    m_confirmed = true;
    // The switch confirmed this amount: tokens, line and tender all take it.
    edAmount->setReadOnly(true);
    pnlPayment->show();
    btnConfirm->show();
    ui::fitOnScreen(*this); // the panel makes the screen larger: it stays on the screen
    btnConfirm->setEnabled(true);
    acConfirm->setEnabled(true);
    btnConfirm->setFocus();
}

// Makes the confirmation usable again after btnConfirmClick has hidden the button. It leaves
// m_confirmed alone, so saying no to the question does not cost a new meter request.
void TfrmWQM075T::reEnable()
{
    btnConfirm->show();
    btnConfirm->setEnabled(true);
    acConfirm->setEnabled(true);
}

// Withdraws the confirmation and unlocks the amount. The link is not closed here; callers that are
// done with it disconnect themselves.
void TfrmWQM075T::backToEntry()
{
    m_confirmed = false;
    edAmount->setReadOnly(false);
    pnlPayment->hide();
    acConfirm->setEnabled(false);
}

// ---- the sale ----

bool TfrmWQM075T::getVoucher()
{
    // Asks for the tokens on the link of the confirmation and puts them on the ledger before any
    // money is taken. True means that the till holds tokens, which must then end up sold, cleared
    // as unsold or left with the tender.
    TSysAeonElectricity& c = *Client;
    const SysGlobals& g = Glob();
    // One reading of the clock serves both fields, so time stamp and business date cannot fall on
    // different sides of midnight.
    const QDateTime now = Clock::now();
    c.Response.TerminalId = g.SessionTillNo;
    c.Response.TransDateTime = now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    c.Response.BusinessDate = now.toString(QStringLiteral("yyyy-MM-dd"));
    c.Response.Authoriser = g.SessionUserCode;
    // Emptied so that a product from an earlier reply cannot reach the sale line, whose
    // description uses ProductName.
    c.Response.ProductId.clear();
    c.Response.ProductName.clear();

    m_tokens = TVasLedgerEntry();
    m_tokens.Client = c.Prefix();
    m_tokens.Event = QStringLiteral("GetVoucher");
    m_tokens.LineReference = c.Response.TransRef;
    m_tokens.Amount = c.Response.Amount;
    m_tokens.Sold = soldTo(c.Response);
    // Stays NotRecorded if GetVoucher fails before it calls the lambda, so the code below can tell
    // that nothing went through the ledger.
    TVasLedgerOutcome outcome = TVasLedgerOutcome::NotRecorded;
    const bool ok = c.GetVoucher([&](const TVasRequest& request) {
        TVasExchange step;
        outcome = svl_Exchange(c, m_tokens, request, step);
        return step;
    });
    if (ok) {
        // Set before the ledger is confirmed: the tokens exist even if that write fails, and later
        // clean-up depends on this flag. A failed write only warns, and the sale goes on.
        m_tokensHeld = true;
        if (!svl_Confirm(m_tokens, SqlBatch(), tokenReferences(c)))
            sfg_ShowWarning(Glob().LastErrorText);
        return true;
    }
    // The kind of failure decides about the ledger row. A refusal means no tokens were issued, so
    // the row is cleared; an unreadable reply keeps it as unknown. In the remaining cases the row
    // is left alone and the message follows from the outcome.
    switch (c.LastFailure) {
    case TSaelFailure::Refused:
        svl_ClearUnsold(m_tokens);
        sfg_ShowMessage(c.StatusText);
        break;
    case TSaelFailure::BadReply:
        // The switch may have issued tokens the till cannot read: on record, never sent again.
        svl_MarkUnknown(m_tokens, c.StatusText);
        sfg_ShowMessage(c.StatusText + kVoucherUnknown);
        break;
    default:
        if (outcome == TVasLedgerOutcome::NotRecorded)
            sfg_ShowWarning(c.StatusText);
        else if (outcome == TVasLedgerOutcome::Unknown)
            sfg_ShowWarning(c.StatusText + kVoucherUnknown);
        break;
    }
    return false;
}

// Has two ways in. A sale already sold is only stored; a fresh confirmation goes through question,
// tokens and RunSale, and the stage of the flow then tells how to clean up.
void TfrmWQM075T::btnConfirmClick()
{
    if (m_flow->stage() == TVasSaleStage::Sold) {
        // The switch sold it and the completion did not store it: store it, nothing else.
        if (m_flow->Confirm())
            finish();
        return;
    }
    // F10 can arrive without a click on the button, so the button's state is tested here too.
    // Hiding it below makes a second press during the sale fall out at this test.
    if (!m_confirmed || !btnConfirm->isVisible() || !btnConfirm->isEnabled())
        return;
    btnConfirm->hide();
    acConfirm->setEnabled(false);
    TSysAeonElectricity& c = *Client;
    // Kept because Call_Requests connects anew and must name the session in which the tokens were
    // issued.
    sSessionID = c.SessionId;
    c.ReceiptUtility = edUtility->text();
    // The amount the switch confirmed, whatever reached the locked field since.
    sTotalIncl = c.Response.Amount;
    // Min only shapes the question: above 0 it is shown as the amount due, at 0 or below a plain
    // question is asked. The sale total remains the confirmed amount.
    const QString question = c.Response.Min > 0 ? kAskDue.arg(general(c.Response.Min)) : kAsk;
    if (!sfg_AskYesNo(kAskTitle, question)) {
        reEnable();
        return;
    }
    if (!getVoucher()) {
        // The link of the confirmation is gone with the failed request.
        backToEntry();
        sfg_StatusBarMessage(QStringLiteral("Error"), kNewConfirmation, StatusBar1, 1);
        return;
    }
    // The tokens are here, so the link need not stay open during the tender; Call_Requests opens
    // its own.
    c.Disconnect();
    // Every new sale may print its receipt once; printReceipt sets the flag again.
    m_receiptPrinted = false;
    m_flow->SoldTo = QStringLiteral("meter ") + c.Response.MeterNum.trimmed();
    if (m_flow->RunSale()) {
        finish();
        return;
    }
    switch (m_flow->stage()) {
    case TVasSaleStage::Sold:
        // Paid and sold at the switch: the customer gets the tokens now; confirm stores it.
        printReceipt();
        reEnable();
        break;
    case TVasSaleStage::Abandoned:
        // Letting go of the hold keeps the destructor from clearing these rows.
        m_tokensHeld = false; // its rows stay with the tender
        st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
        xReturn = QStringLiteral("ABORT");
        done(QDialog::Rejected);
        break;
    default:
        // Before the tender went through: the tokens go back as unsold and the attempt ends.
        if (m_tokensHeld)
            svl_ClearUnsold(m_tokens);
        // Dropped after the clearing above, so the destructor does not clear the same entry a
        // second time.
        m_tokensHeld = false;
        st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
        backToEntry();
        sfg_StatusBarMessage(QStringLiteral("Error"), kNewConfirmation, StatusBar1, 1);
        break;
    }
}

// Common end of a stored sale, reached at once or by a later press of CONFIRM PAYMENT. Giving up
// the hold on the tokens keeps the destructor from clearing them as unsold.
void TfrmWQM075T::finish()
{
    printReceipt();
    m_tokensHeld = false;
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    xReturn = QStringLiteral("OK");
    done(QDialog::Accepted);
}

void TfrmWQM075T::printReceipt()
{
    if (m_receiptPrinted)
        return;
    // The receipt can be asked for by the flow's PrintSlips hook, by the sold-but-not-stored
    // branch and by finish(). The flag is set before printing, so the customer gets one receipt,
    // and a failed print warns once and is not repeated.
    m_receiptPrinted = true;
    if (!sael_PrintReceipt(*Client, QStringLiteral("N")))
        sfg_ShowWarning(kReceiptNotPrinted.arg(Glob().LastErrorText));
}

QString TfrmWQM075T::tender()
{
    // The tokens join the sale now that its line is written.
    if (m_tokensHeld) {
        // Finds the first detail row under the current working key, the lowest RecID, and ties the
        // ledger entry to it and to the temporary document number. If attaching fails a warning is
        // shown and the tender still runs.
        const TWorkingKey key = st_WorkingKey();
        SqlStatement read(QStringLiteral("SELECT RecID FROM TempDetails WHERE ") + key.condition() +
                          QStringLiteral(" ORDER BY RecID"));
        key.bindTo(read);
        TillQuery q(read);
        if (q.open() && q.next() && !svl_Attach(m_tokens, m_flow->TempDocNo, q.value(0).toLongLong()))
            sfg_ShowWarning(Glob().LastErrorText);
    }
    // A sale without an amount skips the payment step. The test is on the rounded value, so 0.004
    // counts as 0 while 0.01 is tendered.
    if (sfg_RoundValue(2, sTotalIncl) == 0)
        return QString();
    return RunTender ? RunTender() : QString();
}

// Stores the switch's answer in document fields that were named for other uses: the meter number
// in AccountNo, the utility in SessionID, the token in DeliveryAddress1. Whoever reads an
// electricity document must follow this mapping, so a field moved here has to be moved there too.
void TfrmWQM075T::fillHeader()
{
    const TSaelResponse& r = Client->Response;
    TCurrentDocument& doc = CurrentDocument();
    TDocHeaderGroup& h = doc.Header;
    h.Reference = h.DocNo;
    TDocBluPaymentGroup& b = doc.BluPayment;
    b.ProviderID = r.ReceiptNumber;
    b.ProductID = r.Operator;
    b.AccountNo = r.MeterNum;
    b.CustomerName = r.CustomerName;
    b.CustomerSurname = r.ReceiptHeading;
    b.SessionID = r.Utility;
    b.RefNo = r.StandNumber;
    b.Message = r.CustMsg;
    b.CallCentre = r.Processor;
    b.LocalAuthority.clear();
    b.NoticeNumber = r.VatNo;
    b.OffenceDateTime = r.DateTime;
    b.OffenceDesc = r.TokenDesc;
    b.VehicleRegNo = r.TokenUnitType;
    b.OwnerIDNo = r.BSSTUnitType;
    b.OffenceLocation = r.DebtReason;
    b.AmountDue = r.DebtAmount;

    h.Address1 = general(r.BSSTUnits);
    h.Address2 = general(r.TokenFreeUnits);
    h.Address3 = general(r.TokenUnits);
    h.Address4 = r.Area;
    h.Contact = r.TT;
    h.Telephone = r.TI;
    h.Fax = r.ALG;
    h.VATNumber = r.TaxInvoiceNumber;
    h.BaseType = r.KRN;
    h.BaseRef = r.SGC;
    h.UField1 = edUtility->text();
    h.UField2 = r.FixedTariffName;
    h.UField3 = r.FixedTariffDesc;
    h.UField4 = QStringLiteral("Electricity");
    h.DeliveryAddress1 = r.TokenNumber;
    // Emptied first, so that fewer than three free tokens, or none, leave no values of an earlier
    // document behind.
    h.DeliveryAddress2.clear();
    h.DeliveryAddress3.clear();
    h.DeliveryAddress4.clear();
    if (!r.BSSTNumber.trimmed().isEmpty()) {
        const QStringList numbers = sael_FreeTokenNumbers(Client->VoucherReply);
        // After a meter update only the last number is kept: A, B, C stores C in DeliveryAddress2.
        // Otherwise the first three are stored in order, and value() gives an empty text where the
        // list is shorter, so A, B leaves DeliveryAddress4 empty.
        if (r.BSSTNumber.trimmed() == kMeterUpdated) {
            if (!numbers.isEmpty())
                h.DeliveryAddress2 = numbers.last();
        } else {
            h.DeliveryAddress2 = numbers.value(0);
            h.DeliveryAddress3 = numbers.value(1);
            h.DeliveryAddress4 = numbers.value(2);
        }
    }
    h.SBO_TimeStamp = r.BSSTDesc;
    h.Notes = r.Note;
    h.OrderBy = r.TokenSortOrder;
}

// The switch is told of the sale on a link of its own.
bool TfrmWQM075T::Call_Requests(TVasSaleFlow& f, const QSqlRecord& line)
{
    TSysAeonElectricity& c = *Client;
    const QVariant recId = line.value(QStringLiteral("RecID"));
    const QString tranDate = CurrentDocument().Header.TranDate;
    // Puts back the session saved by btnConfirmClick before connecting, as the link that issued
    // the tokens is closed.
    c.SessionId = sSessionID;
    // From here the request carries a reference made from the temporary document number in place
    // of the fixed list reference used for the confirmation.
    c.Response.MeterReference = svas_SaleReference(f.TempDocNo.toLongLong());
    c.Response.TerminalId = Glob().SessionTillNo;
    c.Response.TransDateTime =
        isoDate(tranDate) + QLatin1Char(' ') + Clock::time().toString(QStringLiteral("hh:mm:ss"));
    // The date is the document's and not the clock's; the time stamp above joins that same date
    // with the current time.
    c.Response.BusinessDate = isoDate(tranDate);
    // A sale the switch cannot be told of is not made: the line goes as refused.
    if (!c.Connect())
        return f.LineRefused(line, TVasStep::Request, c.StatusText);
    TVasLedgerEntry entry;
    TVasLedgerOutcome outcome = TVasLedgerOutcome::NotRecorded;
    const double amount = line.value(QStringLiteral("LineTotalIncl")).toDouble();
    // The client builds the request and the flow sends it, so that f.Sell fills both the ledger
    // entry and the outcome used below.
    const bool sold = c.SaleConfirmationRequest([&](const TVasRequest& request) {
        TVasExchange step;
        outcome = f.Sell(c, line, request.eventType, c.Response.MeterReference, amount, request, step, &entry);
        return step;
    });
    // Copied before Disconnect, which works on the same client and could change its status text.
    const QString status = c.StatusText;
    if (!sold) {
        c.Disconnect();
        // No answer is not a refusal: the switch may have taken the sale, so the line goes on as
        // unanswered with its entry. A clear refusal also hands over its entry, while any other
        // failure refuses the line without one.
        if (outcome == TVasLedgerOutcome::Unknown)
            return f.LineUnanswered(line, TVasStep::Request, status, entry);
        if (c.LastFailure == TSaelFailure::Refused)
            return f.LineRefused(line, TVasStep::Request, status, &entry);
        return f.LineRefused(line, TVasStep::Request, status);
    }
    // The switch's reference goes beside the line's flag string, never over it; every value
    // fits its column, so the update cannot fail after the payment.
    SqlStatement update(QStringLiteral("UPDATE TempDetails SET Text1 = ?, Text2 = ?, BaseRef = ?, AuthoriseCode = ?, "
                                       "Text3 = ? WHERE RecID = ?"),
                        {c.SessionId.left(40), c.Response.TransRef.left(40), c.Response.MeterReference.left(20),
                         c.Response.TransRef.left(10), c.Reference.left(100), recId});
    // The update is handed to LineSold together with the ledger entry and is not run here; its
    // result is what the flow gets as the outcome of the line.
    const bool stored = f.LineSold(entry, update, tokenReferences(c));
    c.Disconnect();
    return stored;
}

// ---- closing ----

void TfrmWQM075T::btnCloseClick()
{
    // With a confirmation open, the first Cancel only returns to the entry and closes the link;
    // the next one closes the screen. A sold but unstored sale skips this step, so its
    // confirmation is not withdrawn, and the destructor deals with the flow.
    if (pnlPayment->isVisible() && m_flow->stage() != TVasSaleStage::Sold) {
        backToEntry();
        Client->Disconnect();
        return;
    }
    // Must be done() and not reject(), because reject() is overridden below to call this method
    // and the two would call each other without end.
    done(QDialog::Rejected);
}

// Escape and the window's close button reach QDialog::reject, so they follow the same two steps as
// Cancel.
void TfrmWQM075T::reject() { btnCloseClick(); }

// Blocks until the screen closes. The result is "OK" for a stored sale and "ABORT" for an
// abandoned one; after a plain cancel xReturn is as it was at the start.
QString svas_ShowElectricityScreen(QWidget* parent)
{
    TfrmWQM075T screen(parent);
    ui::execModal(screen);
    return screen.xReturn;
}

void TfrmWQM075T::timerCheckServerTimer()
{
    // Stopped during the check so that a slow server cannot let the next tick start a second one;
    // the full interval begins again afterwards.
    timerCheckServer->stop();
    bool alive = false;
    su_Check_Server(alive);
    imgServerGreen->setVisible(alive);
    imgServerRed->setVisible(!alive);
    timerCheckServer->start();
}

} // namespace till
