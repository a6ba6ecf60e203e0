/*
 * Drives two dialogs for cash that leaves the till as a payout or enters it as a receipt, with a
 * TDisbursementKind choosing captions, keys and rules. The list reads one day's moves, re-prints
 * or re-sends the chosen one and opens a capture for a new one. The capture screen validates the
 * form, draws a document number, moves the cash through a cash unit or recycler when one is
 * active, stores the move and then prints its slip. The document number, the stored flag and the
 * unknown-outcome flag are members, so a failed attempt can be repeated on the same screen as the
 * same move.
 */
#include "cashoffice/screens/DisbursementScreens.h"

#include "cashoffice/CashOfficeCashUnit.h"
#include "cashoffice/TillRow.h"
#include "cashoffice/screens/PickupScreenKit.h"
#include "cashoffice/screens/SessionScreenKit.h"
#include "core/Clock.h"
#include "core/DocNumbers.h"
#include "core/Lookups.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/screens/LookupCombos.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "print/SysKickDraw.h"
#include "recycler/CashRecycler.h"

#include <QCheckBox>
#include <cmath>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace till {

namespace {
// Two separate settings, read afresh at each call. This one makes the capture screen drive a
// TCashOfficeCashUnit itself; recyclerActive instead sends the cash through the gci_ screens.
bool deviceActive() { return Glob().CashDeviceActive == QLatin1String("Y"); }
bool recyclerActive() { return Glob().CashCollectActive == QLatin1String("Y"); }
QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumSize(130, 52);
    // Qt makes buttons in a dialog auto-default, so Enter in a field would also press one of them.
    // With this off, Enter in the date field reaches only its returnPressed handler.
    b->setAutoDefault(false);
    return b;
}
} // namespace

// The static is built on the first call and lives until the program ends, so the returned
// reference stays valid for any screen that uses it. The closing flag is the payout switch that
// the code below branches on.
const TDisbursementKind& sdk_Payouts()
{
    static const TDisbursementKind k{kPayoutTxTp, QStringLiteral("POSDSB"), QStringLiteral("WQM120T"),
                                     QStringLiteral("WQM121T"), true};
    return k;
}

const TDisbursementKind& sdk_Receipts()
{
    static const TDisbursementKind k{kReceiptTxTp, QStringLiteral("POSDSR"), QStringLiteral("WQM130T"),
                                     QStringLiteral("WQM131T"), false};
    return k;
}

// ---- the list ----

TDisbursementList::TDisbursementList(const TDisbursementKind& kind, QWidget* parent) : QDialog(parent), m_kind(kind)
{
    setWindowTitle(kind.payout ? QStringLiteral("Till Payouts (Disbursements)")
                               : QStringLiteral("Till Receipts (Replenishments)"));
    setModal(true);
    resize(980, 560);
    edDate = new QLineEdit(this);
    edDate->setObjectName(QStringLiteral("edDate"));
    btnSelect = button(this, "btnSelect", QStringLiteral("Select"));
    grid = new QTableWidget(0, 7, this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setHorizontalHeaderLabels(
        kind.payout ? QStringList{QStringLiteral("Paid at"), QStringLiteral("Payout No."), QStringLiteral("Pay to"),
                                  QStringLiteral("Payment Details"), QStringLiteral("Amount Paid"),
                                  QStringLiteral("Reference"), QStringLiteral("PayoutCode")}
                    : QStringList{QStringLiteral("Repl.Time"), QStringLiteral("DocNo"), QStringLiteral("Returned To"),
                                  QStringLiteral("Details"), QStringLiteral("Amount"), QStringLiteral("Reference"),
                                  QStringLiteral("Replenish.Code")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    btnNew = button(this, "btnNew", kind.payout ? QStringLiteral("New Payout") : QStringLiteral("New Replenishment"));
    btnReprint = button(this, "btnReprint", QStringLiteral("Re-Print Slip"));
    btnTrigger = button(this, "btnTrigger", QStringLiteral("Send to Server"));
    btnClose = button(this, "btnClose", QStringLiteral("  Close"));
    auto* top = new QHBoxLayout;
    auto* form = new QFormLayout;
    form->addRow(kind.payout ? QStringLiteral("Payout Date") : QStringLiteral("Replenishment Date"), edDate);
    top->addLayout(form);
    top->addWidget(btnSelect);
    top->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnClose);
    buttons->addWidget(btnReprint);
    buttons->addWidget(btnTrigger);
    buttons->addStretch();
    buttons->addWidget(btnNew);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(grid, 1);
    outer->addLayout(buttons);
    connect(btnClose, &QPushButton::clicked, this, [this] { QDialog::reject(); });
    connect(btnNew, &QPushButton::clicked, this, &TDisbursementList::btnNewClick);
    connect(btnReprint, &QPushButton::clicked, this, &TDisbursementList::btnReprintClick);
    connect(btnTrigger, &QPushButton::clicked, this, &TDisbursementList::btnTriggerClick);
    connect(btnSelect, &QPushButton::clicked, this, &TDisbursementList::BuildGrid);
    // Enter on a blank date only says that there is no date to list, and the grid keeps its rows.
    // The Select button has no such check and goes straight to BuildGrid.
    connect(edDate, &QLineEdit::returnPressed, this, [this] {
        if (!edDate->text().trimmed().isEmpty())
            BuildGrid();
        else
            sco_SayKeyShut(kNoDateToList);
    });
}

// Qt sends a show event each time the dialog is shown again, so m_started keeps the set-up and the
// reset of the date to the first showing. If that first read fails the dialog closes, and the
// close is queued so that it runs from the event loop and not in the middle of being shown.
void TDisbursementList::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_started)
        return;
    m_started = true;
    if (ui::isKeyboardLayout())
        btnSelect->hide();
    ui::setKeyPicture(btnNew, QStringLiteral("INS"));
    ui::setKeyPicture(btnReprint, QStringLiteral("F5"));
    ui::setKeyPicture(btnTrigger, QStringLiteral("F9"));
    ui::setKeyPicture(btnClose, QStringLiteral("ESC"));
    edDate->setText(sfg_DateText(Clock::today()));
    if (!BuildGrid())
        QMetaObject::invokeMethod(
            this, [this] { QDialog::done(QDialog::Rejected); }, Qt::QueuedConnection);
}

// Reads the day in edDate into m_rows and redraws the grid from it. Grid row r must stay
// m_rows[r], because re-print and re-send look the move up by grid row; sorting the grid on its
// own would break that. On a failed read the grid is left as it was, and only the first call, from
// showEvent, closes the dialog for it.
bool TDisbursementList::BuildGrid()
{
    QString error;
    if (!sdb_ReadDay(m_kind.txTp, edDate->text().trimmed(), m_rows, error)) {
        sfg_ShowSystemError(m_kind.payout ? QStringLiteral("120T-001") : QStringLiteral("130T-001"),
                            m_kind.payout ? QStringLiteral("SQL Error on Table: POSPayOuts :-\r") + error
                                          : QStringLiteral("SQL Error reading object \"POSPayOuts. Reason: ") + error,
                            m_kind.listUnit, QStringLiteral("BuildGrid"));
        return false;
    }
    grid->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const TDisbursementRow& d = m_rows[r];
        const QStringList cells = {d.payTime,   d.docNo,     d.payee, d.details, sco_GroupedAmount(d.amount),
                                   d.reference, d.payoutCode};
        for (int c = 0; c < cells.size(); ++c)
            grid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    // Gives the re-print and send keys a row to work on at once. Each rebuild moves the choice
    // back to the top row.
    if (!m_rows.isEmpty())
        grid->selectRow(0);
    return true;
}

// Gives -1 when no row is current, as on a day without moves, and also when the index lies outside
// m_rows. Callers must test for a negative result before they index m_rows.
int TDisbursementList::currentRow() const
{
    const int r = grid->currentRow();
    return r >= 0 && r < m_rows.size() ? r : -1;
}

void TDisbursementList::btnNewClick()
{
    // The list is read again whatever the capture ended with, so a new move appears if its date is
    // the one in edDate.
    runCapture();
    BuildGrid();
}

void TDisbursementList::btnReprintClick()
{
    const int r = currentRow();
    if (r < 0) {
        sco_SayNoRowChosen(m_kind.payout ? QStringLiteral("payout") : QStringLiteral("replenishment"),
                           QStringLiteral("re-print"));
        return;
    }
    QString error;
    if (!sdb_PrintDisbursement(m_kind.txTp, m_rows[r].docNo, error))
        sfg_ShowWarning(error);
}

void TDisbursementList::btnTriggerClick()
{
    const int r = currentRow();
    if (r < 0) {
        sco_SayNoRowChosen(m_kind.payout ? QStringLiteral("payout") : QStringLiteral("replenishment"),
                           QStringLiteral("send to the server"));
        return;
    }
    QString code, reason;
    if (sdb_ResendTrigger(m_rows[r], code, reason)) {
        sfg_ShowMessage(m_kind.payout ? QStringLiteral("Payout Uploaded to Server")
                                      : QStringLiteral("Replenishment Uploaded to Server"));
        return;
    }
    if (!code.isEmpty())
        sfg_ShowSystemError(code, reason, m_kind.listUnit, QStringLiteral("btnTriggerClick"));
}

// These keys run the same handlers as the buttons, including their check for a chosen row. Other
// keys go on to QDialog, where Escape rejects the dialog.
void TDisbursementList::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Insert:
        btnNewClick();
        return;
    case Qt::Key_F5:
        btnReprintClick();
        return;
    case Qt::Key_F9:
        btnTriggerClick();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

// ---- one payout or receipt ----

TDisbursementScreen::TDisbursementScreen(const TDisbursementKind& kind, const TCashUnitScreen& unitScreen,
                                         QWidget* parent)
    : QDialog(parent), m_kind(kind), m_unitScreen(unitScreen)
{
    setWindowTitle(kind.payout ? QStringLiteral("Till PayOuts (Disbursements)") : QStringLiteral("Till Receipts"));
    setModal(true);
    resize(820, 560);
    edAmount = new QLineEdit(QStringLiteral("0.00"), this);
    edAmount->setObjectName(QStringLiteral("edAmount"));
    edAmount->setAlignment(Qt::AlignRight);
    edAmount->setMaxLength(14);
    cmbCode = new QComboBox(this);
    cmbCode->setObjectName(QStringLiteral("cmbCode"));
    cmbCode->setMaxVisibleItems(20);
    edPayee = new QLineEdit(this);
    edPayee->setObjectName(QStringLiteral("edPayee"));
    edPayee->setMaxLength(50);
    edReference = new QLineEdit(this);
    edReference->setObjectName(QStringLiteral("edReference"));
    edReference->setMaxLength(20);
    edDetails = new QLineEdit(this);
    edDetails->setObjectName(QStringLiteral("edDetails"));
    edDetails->setMaxLength(50);
    edVAT = new QLineEdit(QStringLiteral("0.00"), this);
    edVAT->setObjectName(QStringLiteral("edVAT"));
    edVAT->setAlignment(Qt::AlignRight);
    chkVAT = new QCheckBox(QStringLiteral(" Apply      V A T"), this);
    chkVAT->setObjectName(QStringLiteral("chkVAT"));
    // Payout text is turned to capitals while it is typed. textEdited fires for the user's edits
    // only, so the setText inside does not call this handler again. setText also moves the cursor
    // to the end, which is why its position is saved and put back; otherwise a letter typed
    // mid-word would throw the cashier to the end of the field.
    if (kind.payout)
        for (QLineEdit* e : {edPayee, edReference, edDetails})
            connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
                if (t != t.toUpper()) {
                    const int at = e->cursorPosition();
                    e->setText(t.toUpper());
                    e->setCursorPosition(at);
                }
            });
    btnProcess = button(this, "btnProcess", QStringLiteral("PROCESS"));
    btnCancel = button(this, "btnCancel", QStringLiteral("CANCEL"));
    btnKickDraw = button(this, "btnKickDraw", QStringLiteral("KICK DRAWER"));
    btnCashDevice = button(this, "btnCashDevice", QStringLiteral("ACCEPT CASH"));
    btnCashDevice->setToolTip(kind.payout ? QStringLiteral("Accept cash into cash device")
                                          : QStringLiteral("Accept cash into cash device machine."));
    // Stays hidden until the cash unit reports a lost connection; FormShow wires that up.
    btnCashDevice->hide();
    StatusBar = new ui::TillStatusBar(this);
    StatusBar->addPanel(kind.unit, 90);
    StatusBar->addPanel();
    StatusBar->setOwnerDrawn(1, true);

    auto* form = new QFormLayout;
    form->addRow(kind.payout ? QStringLiteral("Payout Amount") : QStringLiteral("Received Amount"), edAmount);
    form->addRow(kind.payout ? QStringLiteral("Payout Code") : QStringLiteral("Replenishment Code"), cmbCode);
    form->addRow(kind.payout ? QStringLiteral("Payee") : QStringLiteral("From Payee"), edPayee);
    form->addRow(QStringLiteral("Reference"), edReference);
    form->addRow(QStringLiteral("Details"), edDetails);
    form->addRow(QStringLiteral("V.A.T Amount"), edVAT);
    form->addRow(QString(), chkVAT);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnKickDraw);
    buttons->addWidget(btnCashDevice);
    buttons->addStretch();
    buttons->addWidget(btnProcess);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(form, 1);
    outer->addLayout(buttons);
    outer->addWidget(StatusBar);

    connect(btnProcess, &QPushButton::clicked, this, &TDisbursementScreen::btnProcessClick);
    connect(btnCancel, &QPushButton::clicked, this, &TDisbursementScreen::btnCancelClick);
    connect(btnKickDraw, &QPushButton::clicked, this, &TDisbursementScreen::btnKickDrawClick);
    connect(btnCashDevice, &QPushButton::clicked, this, &TDisbursementScreen::btnCashDeviceClick);
    // activated fires only when the user picks an entry, so clearing the index in FormShow does
    // not start a code lookup. toggled, used for the VAT box below, also fires when code changes
    // the state, and cmbCodeChange relies on that.
    connect(cmbCode, &QComboBox::activated, this, &TDisbursementScreen::cmbCodeChange);
    edDetails->installEventFilter(this);
    connect(chkVAT, &QCheckBox::toggled, this, &TDisbursementScreen::chkVATChange);
    connect(edAmount, &QLineEdit::editingFinished, this, &TDisbursementScreen::edAmountExit);
}

// Defined here, where TCashOfficeCashUnit is a complete type, as destroying m_cashUnit requires.
TDisbursementScreen::~TDisbursementScreen() = default;

QString TDisbursementScreen::text(const char* payout, const char* receipt) const
{
    return QString::fromLatin1(m_kind.payout ? payout : receipt);
}

void TDisbursementScreen::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_started)
        return;
    m_started = true;
    FormShow();
}

// Prepares the screen on its first showing. The till row is read before any cash unit is
// connected, so an abort never leaves a unit behind. A code list that fails to load is reported
// but does not stop the screen; Validate then refuses to go on while no code is selected.
void TDisbursementScreen::FormShow()
{
    ui::setKeyPicture(btnCashDevice, QStringLiteral("F5"));
    ui::setKeyPicture(btnProcess, QStringLiteral("F10"));
    ui::setKeyPicture(btnKickDraw, QStringLiteral("F11"));
    ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
    const QDateTime now = Clock::now();
    sDTODate = sfg_DateText(now.date());
    sDTOTime = sfg_TimeText(now.time());
    sTillRecID = 0;
    sAvailable = 0;
    sPayOutCode.clear();
    // Cuts the rate to a whole number, for example 15.5 to 15. It holds only until chkVATChange
    // first runs, which sets either 0 or the parameter with its decimals.
    sVatRate = std::trunc(sfg_GetTillParam(QStringLiteral("CO"), 1).trimmed().toDouble());
    if (!sld_LoadCombo(QStringLiteral("SYSCodeMaster"), cmbCode, QStringLiteral("N"), QStringLiteral("POSCPC"),
                       QStringLiteral("N")))
        sfg_ShowSystemError(QStringLiteral("999-99"), Glob().LastErrorText, m_kind.unit, QStringLiteral("FormShow"));
    cmbCode->setCurrentIndex(-1);

    // Called while the dialog is still being shown, so the close is queued until the event loop
    // runs. xReturn is set at once, so the caller can tell an abort from a cancel.
    const auto abort = [this] {
        xReturn = QStringLiteral("ABORT");
        QMetaObject::invokeMethod(
            this, [this] { QDialog::done(QDialog::Rejected); }, Qt::QueuedConnection);
    };
    QString error;
    TTillRow row;
    switch (sco_ReadTillRow(row, error)) {
    case TillRowRead::Missing:
        abort();
        return;
    case TillRowRead::Failed:
        sfg_ShowSystemError(text("121T-001", "131T-001"), QStringLiteral("SQL Error on Table: POSTillMaster\r") + error,
                            m_kind.unit, QStringLiteral("GetTillValues"));
        abort();
        return;
    case TillRowRead::Found:
        break;
    }
    sTillRecID = row.recId();
    // sAvailable is the ceiling Validate puts on a payout. It is not needed with an active
    // recycler, because Validate then skips that test.
    if (m_kind.payout && !recyclerActive()) {
        qint64 recId = 0;
        if (!sdb_AvailableCash(sAvailable, recId, error)) {
            sfg_ShowSystemError(QStringLiteral("121T-001"),
                                QStringLiteral("SQL Error on Table: POSTillMaster\r") + error, m_kind.unit,
                                QStringLiteral("GetTillValues"));
            abort();
            return;
        }
    }
    // m_cashUnit exists only when the device is active, and the rest of the class takes a null
    // pointer to mean there is no unit. The callbacks are set before CGConnectEvents so that an
    // event raised while connecting already has its handler.
    if (deviceActive()) {
        m_cashUnit = std::make_unique<TCashOfficeCashUnit>(m_unitScreen);
        m_cashUnit->resultLine = [this](const QString& kind, const QString& t) {
            sco_StatusMessage(StatusBar, kind, t);
        };
        m_cashUnit->connectionLost = [this] {
            btnCashDevice->show();
            m_deviceKey = true;
        };
        // For a receipt the cash counted in the unit sets the amount; btnCancelClick later reads
        // the same field to decide whether cash must go back.
        if (!m_kind.payout)
            m_cashUnit->countedCash = [this](double amount) { edAmount->setText(sco_AmountText(amount)); };
        m_cashUnit->CGConnectEvents();
        m_cashUnit->CGInitializeAPI();
        if (m_kind.payout) {
            // The unit's holdings are the cash a payout may take.
            double held = 0;
            // If the unit cannot give its value, the ceiling set earlier stands.
            if (m_cashUnit->CGDeviceValue(held))
                sAvailable = held;
        }
    }
    // With a device or recycler, a receipt's amount comes from the cash actually taken in, so it
    // must not be typed over.
    if (!m_kind.payout && (deviceActive() || recyclerActive())) {
        sco_SetReadOnlyField(edAmount, true, kLightYellowField);
        sco_SetReadOnlyField(edVAT, true, kLightYellowField);
    }
    // m_kickKey goes with the button: hiding the button alone would leave F11 working. A payout
    // with only the recycler active keeps the drawer key.
    if (deviceActive() || (!m_kind.payout && recyclerActive())) {
        btnKickDraw->hide();
        m_kickKey = false;
    }
    cmbCode->setFocus();
}

void TDisbursementScreen::statusError(const QString& message, QWidget* field)
{
    sco_StatusMessage(StatusBar, QStringLiteral("Error"), message);
    if (field)
        field->setFocus();
}

// Reads the amount and, on failure, shows the reason and puts the focus back on the field. The
// handlers that run while the form is being filled call sco_ReadAmount directly, so they do not
// pull the focus back.
bool TDisbursementScreen::readAmount(double& amount)
{
    QString reason;
    if (!sco_ReadAmount(edAmount->text(),
                        m_kind.payout ? QStringLiteral("Payout Amount") : QStringLiteral("Received Amount"), amount,
                        reason)) {
        statusError(reason, edAmount);
        return false;
    }
    return true;
}

// The selection waits for a zero timer because the field handles the focus event, and a mouse
// click that caused it, after this filter; either could undo a selection made now. The event is
// passed on, not swallowed.
bool TDisbursementScreen::eventFilter(QObject* watched, QEvent* e)
{
    // Details that still hold the code's text are selected on entry: what the cashier types
    // replaces them rather than running on after them.
    if (watched == edDetails && e->type() == QEvent::FocusIn && !m_detailsFromCode.isEmpty() &&
        edDetails->text() == m_detailsFromCode)
        QTimer::singleShot(0, edDetails, &QLineEdit::selectAll);
    return QDialog::eventFilter(watched, e);
}

// Splits the entry at its first dash into code and text, so a code cannot itself contain a dash.
// For "12-Stationery" the dash is at 2, sPayOutCode becomes "12" and the details become
// "STATIONERY" on a payout or "Stationery" on a receipt. An entry without a dash is taken as all
// code.
void TDisbursementScreen::cmbCodeChange()
{
    const QString entry = cmbCode->currentText();
    const int dash = int(entry.indexOf(QLatin1Char('-')));
    sPayOutCode = (dash < 0 ? entry : entry.left(dash)).trimmed();
    // Details the cashier typed stay; a code's text replaces only an earlier code's.
    const bool ownDetails = !edDetails->text().trimmed().isEmpty() && edDetails->text() != m_detailsFromCode;
    // The text is read back from the field because edDetails cuts it at 50 characters. Remembering
    // the uncut text would make a long description look like the cashier's own, and the next code
    // could no longer replace it.
    const auto codeText = [this](const QString& text) {
        edDetails->setText(text);
        m_detailsFromCode = edDetails->text();
    };
    if (dash >= 0 && !ownDetails)
        codeText(m_kind.payout ? entry.mid(dash + 1).trimmed().toUpper() : entry.mid(dash + 1).trimmed());
    if (sPayOutCode.isEmpty())
        return;
    // When the lookup fails, the account and tax flag are cleared so that those of the code chosen
    // before cannot be stored with this one.
    if (!sld_GetDisbAccount(sPayOutCode)) {
        sfg_ShowSystemError(QStringLiteral("999-99"), Glob().LastErrorText, m_kind.unit,
                            QStringLiteral("cmbCodeChange"));
        sGLAcNo.clear();
        sApplyTax.clear();
        return;
    }
    // The lookup leaves its results in global buffers, so they are taken over at once: 0 the
    // description, 1 the account, 2 the tax flag.
    sGLAcNo = Glob().DocBufStr[1];
    sApplyTax = Glob().DocBufStr[2].trimmed().toUpper();
    if (edDetails->text().trimmed().isEmpty())
        codeText(Glob().DocBufStr[0].trimmed());
    // setChecked(false) emits nothing when the box is already clear, so chkVATChange is called
    // directly to reset the rate and the VAT field. If the code is taxable, ticking the box then
    // emits toggled, which loads the rate and works out the VAT.
    chkVAT->setChecked(false);
    chkVATChange();
    chkVAT->setChecked(sApplyTax == QLatin1String("Y"));
}

// Clearing the box sets the rate to 0; ticking it reads the rate parameter again. Ticking it by
// hand on a receipt also marks the move taxable, so that edAmountExit works the VAT out again when
// the amount changes.
void TDisbursementScreen::chkVATChange()
{
    sVatRate = 0;
    if (chkVAT->isChecked()) {
        if (!m_kind.payout)
            sApplyTax = QStringLiteral("Y");
        sVatRate = sfg_GetTillParam(QStringLiteral("CO"), 1).trimmed().toDouble();
    }
    recomputeVat();
}

// Quiet by design of its calls: the reason for an unreadable amount is dropped, since the form may
// be only half filled. With no usable amount the VAT goes to 0.00 when the box is clear and keeps
// its present figure when it is ticked.
void TDisbursementScreen::recomputeVat()
{
    double amount = 0;
    QString reason;
    if (!sco_ReadAmount(edAmount->text(), QString(), amount, reason) || amount == 0) {
        if (!chkVAT->isChecked())
            edVAT->setText(sco_AmountText(0));
        return;
    }
    edVAT->setText(sco_AmountText(sdb_VatOf(amount, sVatRate)));
}

void TDisbursementScreen::edAmountExit()
{
    if (m_busy)
        return;
    double amount = 0;
    QString reason;
    if (!m_kind.payout) {
        if (sco_ReadAmount(edAmount->text(), QString(), amount, reason) && amount != 0 &&
            sApplyTax == QLatin1String("Y"))
            recomputeVat();
        return;
    }
    edVAT->setText(sco_AmountText(0));
    if (!sco_ReadAmount(edAmount->text(), QStringLiteral("Payout Amount"), amount, reason)) {
        sco_StatusMessage(StatusBar, QStringLiteral("Error"), reason);
        return;
    }
    if (amount <= 0) {
        sco_StatusMessage(StatusBar, QStringLiteral("Error"), QStringLiteral("Enter the Disbursement Amoount"));
        return;
    }
    if (sApplyTax == QLatin1String("Y"))
        recomputeVat();
}

// Stops at the first failed check, shows it in the status bar and moves the focus to the field
// concerned. It also changes the form: it rewrites the VAT and may fill the details, so it must
// run before the fields are copied for storing.
bool TDisbursementScreen::Validate()
{
    sfg_StatusBarReset(StatusBar, 1);
    const QString entry = cmbCode->currentText();
    const int dash = int(entry.indexOf(QLatin1Char('-')));
    if ((dash < 0 ? entry : entry.left(dash)).trimmed().isEmpty() || cmbCode->currentIndex() < 0) {
        statusError(text("Please select a Disbursement Code", "Please select a Replenishment Code"), cmbCode);
        return false;
    }
    if (edReference->text().trimmed().isEmpty()) {
        statusError(
            text("Please select a Reference for the Disbursement", "Please select a Reference for the Replenishment"),
            edReference);
        return false;
    }
    double amount = 0;
    if (!readAmount(amount))
        return false;
    if (amount <= 0) {
        statusError(text("Enter the Disbursement Amount", "Enter the Replenishment Amoount"), edAmount);
        return false;
    }
    // An amount equal to the available cash passes: with 500.00 available, 500.00 is accepted and
    // 500.01 refused.
    if (m_kind.payout && !recyclerActive() && amount > sAvailable) {
        statusError(QStringLiteral("Disbursement Amount Exceeds Available CASH In Till"), edAmount);
        return false;
    }
    // The VAT is always derived from the amount, the rate and the tick box, so a figure typed into
    // the field is replaced here.
    edVAT->setText(sco_AmountText(0));
    if (chkVAT->isChecked())
        edVAT->setText(sco_AmountText(sdb_VatOf(amount, sVatRate)));
    if (edDetails->text().trimmed().isEmpty())
        edDetails->setText(edPayee->text());
    return true;
}

// Takes a move from the form to the stored record. The questions, the recycler screens and
// processEvents all let further key presses in, so m_busy stops a second run from starting; each
// return after it is set must call finish, or the screen would stay locked. m_stored stops a
// recorded move from being recorded twice.
void TDisbursementScreen::btnProcessClick()
{
    if (m_busy || m_stored)
        return;
    m_busy = true;
    const auto finish = [this] { m_busy = false; };
    if (m_kind.payout) {
        if (!Validate() || !sfg_AskYesNo(QStringLiteral("Disbursement"), QStringLiteral("Process Disbursement?"))) {
            finish();
            return;
        }
    } else {
        if (!sfg_AskYesNo(QStringLiteral("Replenishment"), QStringLiteral("Process Replenishment?"))) {
            finish();
            return;
        }
        // The recycler's total becomes the amount, so the code and reference are checked first:
        // Validate can run only once the amount is known, and by then the cash is already in. A
        // retry still holds its document number and skips this block, so the cash is not collected
        // again.
        if (recyclerActive() && sDocNo.isEmpty()) {
            const QString entry = cmbCode->currentText();
            const int dash = int(entry.indexOf(QLatin1Char('-')));
            if (cmbCode->currentIndex() < 0 || (dash < 0 ? entry : entry.left(dash)).trimmed().isEmpty()) {
                statusError(QStringLiteral("Please select a Replenishment Code"), cmbCode);
                finish();
                return;
            }
            if (edReference->text().trimmed().isEmpty()) {
                statusError(QStringLiteral("Please select a Reference for the Replenishment"), edReference);
                finish();
                return;
            }
            if (edDetails->text().trimmed().isEmpty())
                edDetails->setText(edPayee->text());
            double total = 0;
            gci_ShowReplenishment(total);
            edAmount->setText(sco_AmountText(total));
            if (total == 0) {
                statusError(QStringLiteral("Replenishment amount cannot be ZERO"), nullptr);
                finish();
                return;
            }
        }
        if (!Validate()) {
            finish();
            return;
        }
    }
    double amount = 0;
    readAmount(amount);
    // A number drawn for an attempt whose write failed stays this move's number, so its retry
    // is the same move (and the cash unit is not asked again).
    if (sDocNo.isEmpty()) {
        QString number;
        // A number of "0" counts as a failure, just like a false result.
        if (!sld_GenerateNumber(QStringLiteral("POS"), m_kind.numberKey, number) ||
            number.trimmed() == QLatin1String("0")) {
            sfg_ShowSystemError(
                text("121T-002", "131T-002"),
                text("Error Generating Disbursement Txan No.", "Error Generating Document No. [POSDSR]"), m_kind.unit,
                text("Process_Payout", "Process_Till_Receipt"));
            finish();
            return;
        }
        sDocNo = number.trimmed();
    }
    sco_StatusMessage(StatusBar, QStringLiteral("Info"),
                      text("Processing Disbursement.........", "Processing TILL Receipt........."));
    // Lets the status line be painted before the device and database calls hold up the screen.
    QCoreApplication::processEvents();
    sAmount = amount;
    // Collects the cash unit's log rows so that they are handed to sdb_StoreDisbursement together
    // with the move. It stays empty when no unit moved cash.
    SqlBatch unitRows;
    if (m_cashUnit && amount != 0) {
        // The last argument, type plus document number, is the same on every retry and marks the
        // request as the same move. For a receipt the third argument is the amount without its
        // cents, so 150.75 gives "150".
        const TCashUnitMove move = m_cashUnit->CGPayout(
            amount, !m_kind.payout, m_kind.payout ? sDocNo : QString::number(qint64(amount)), m_kind.txTp + sDocNo);
        if (!move.moved) {
            statusError(move.message, nullptr);
            finish();
            return;
        }
        m_cashUnit->CGWriteLog(unitRows, m_kind.payout ? QStringLiteral("O") : QStringLiteral("I"), m_kind.txTp, sDocNo,
                               amount);
    }
    // The cashout screen may end on another amount than was asked for. What it leaves in paid goes
    // into sAmount, and that is the amount stored.
    if (m_kind.payout && recyclerActive()) {
        double paid = amount;
        if (gci_ShowCashout(paid) == QLatin1String("CANCEL")) {
            // The number is spent; the next attempt draws a new one.
            sDocNo.clear();
            finish();
            return;
        }
        edAmount->setText(sco_AmountText(paid));
        sAmount = paid;
    }
    edAmount->setText(sco_AmountText(sAmount));

    TDisbursement d;
    d.txTp = m_kind.txTp;
    d.docNo = sDocNo;
    d.payoutCode = sPayOutCode;
    d.glAcNo = sGLAcNo;
    d.payee = edPayee->text();
    d.reference = edReference->text();
    d.details = edDetails->text();
    d.amount = sAmount;
    double vat = 0;
    QString reason;
    sco_ReadAmount(edVAT->text(), QString(), vat, reason);
    d.vatAmount = vat;
    d.tillRecId = sTillRecID;
    // Hands over whether an earlier attempt ended without a known outcome and takes the new answer
    // back afterwards. It is kept in a member because d is rebuilt for each attempt.
    d.outcomeUnknown = m_outcomeUnknown;
    QString code;
    const bool stored = sdb_StoreDisbursement(d, unitRows, code, reason);
    m_outcomeUnknown = d.outcomeUnknown;
    // The number is kept on every failure here, so Process can be pressed again. An unknown
    // outcome gives a warning, a coded error goes to the system error dialog and the rest to the
    // status bar. Log rows in unitRows mean that the cash has already moved, so the cashier is
    // told to process again to record it.
    if (!stored) {
        if (m_outcomeUnknown)
            sfg_ShowWarning(reason);
        else if (!code.isEmpty())
            sfg_ShowSystemError(code, reason, m_kind.unit, text("Process_Payout", "Process_Till_Receipt"));
        else
            sco_StatusMessage(
                StatusBar, QStringLiteral("Error"),
                unitRows.isEmpty()
                    ? reason
                    : reason + QStringLiteral(" - the cash moved through CashGuard: Process again to record it"));
        finish();
        return;
    }
    // Set as soon as the record exists and before the unit is told or the slip printed. A slip
    // that fails to print only gives a warning; the move stands and the screen still ends with
    // "OK".
    m_stored = true;
    if (m_cashUnit)
        m_cashUnit->CGMoveRecorded();
    sDTODate = d.payDate;
    sDTOTime = d.payTime;
    QString error;
    if (!sdb_PrintDisbursement(m_kind.txTp, sDocNo, error))
        sfg_ShowWarning(error);
    xReturn = QStringLiteral("OK");
    finish();
    accept();
}

// Does nothing while a move is being processed. It calls QDialog::reject directly, since going
// through the override below could lead back here.
void TDisbursementScreen::btnCancelClick()
{
    if (m_busy)
        return;
    double amount = 0;
    QString reason;
    // Cash the unit counted in for a receipt that is not stored goes back.
    if (!m_kind.payout && m_cashUnit && !m_stored && sco_ReadAmount(edAmount->text(), QString(), amount, reason) &&
        amount > 0)
        m_cashUnit->CGRegretAll();
    xReturn = QStringLiteral("CANCEL");
    QDialog::reject();
}

// Escape and closing the window can end up here. While xReturn is still "START" no outcome has
// been set, so the close goes through btnCancelClick and counted cash is returned; if a move is
// being processed, that call does nothing and the screen stays open.
void TDisbursementScreen::reject()
{
    if (xReturn == QLatin1String("START"))
        btnCancelClick();
    else
        QDialog::reject();
}

// accept and reject both pass through here, so the unit's events are detached before the screen
// they write to goes away. The abort in FormShow skips this override, which it can do because no
// unit exists at that point.
void TDisbursementScreen::done(int result)
{
    if (m_cashUnit)
        m_cashUnit->CGDetachEvents();
    QDialog::done(result);
}

// A cleared m_kickKey means that the cash is held by a device, so the key explains this instead of
// opening the drawer. Otherwise the user must pass the access check before the drawer is kicked.
void TDisbursementScreen::btnKickDrawClick()
{
    if (m_busy)
        return;
    if (!m_kickKey) {
        sco_SayDrawerIsTheDevices();
        return;
    }
    if (!sfgen_CheckUserAccess(QStringLiteral("TIL"), 532, QStringLiteral("Y")))
        return;
    if (!ss_KickDraw())
        sfg_ShowWarning(Glob().LastErrorText);
}

void TDisbursementScreen::btnCashDeviceClick()
{
    if (m_busy)
        return;
    if (!m_cashUnit) {
        sco_SayDeviceKeyShut(btnCashDevice->text());
        return;
    }
    if (!sco_AuthoriseCashUnitReconnect())
        return;
    // The key is shut before reconnecting, so that a connection lost again during the attempt can
    // bring it back through connectionLost. In the other order that signal would be wiped out.
    btnCashDevice->hide();
    m_deviceKey = false;
    m_cashUnit->reconnect();
}

// Each key runs its button's handler, so the busy, access and stored checks hold for both. F5
// works only after a lost connection and otherwise explains why it is shut. Escape is caught here
// so that it cancels with the return of cash and does not reach QDialog's own handling.
void TDisbursementScreen::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_F5:
        if (m_deviceKey)
            btnCashDeviceClick();
        else if (!m_busy)
            sco_SayDeviceKeyShut(btnCashDevice->text());
        return;
    case Qt::Key_F10:
        btnProcessClick();
        return;
    case Qt::Key_F11:
        btnKickDrawClick();
        return;
    case Qt::Key_Escape:
        btnCancelClick();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

} // namespace till
