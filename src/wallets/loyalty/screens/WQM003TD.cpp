// "REDEEM CASHBACK REWARDS": the sale paid partly or wholly from loyalty cards' cashback.
#include "wallets/loyalty/screens/WQM003TD.h"

#include "core/Connectivity.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "sales/ParkSale.h"
#include "wallets/loyalty/SysInfinity.h"
#include "wallets/loyalty/screens/LoyaltyScreens.h"
#include "wallets/loyalty/screens/WQM087T.h"
#include "wallets/loyalty/screens/WQM088T.h"
#include "wallets/suiteapi/screens/CMN900.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {

// Lets the cashier pay a sale from loyalty cards in one or more redeems, and take them back. The
// caller hands over the amounts through setAmounts before the dialog shows. A successful redeem
// runs through UpdateTotals and BuildGrid, a successful reversal through reversed and BuildGrid,
// so m_tendered and m_balance move by the same amount in opposite directions. The grid mirrors
// m_rows, reread from storage after such changes, which makes a grid row number an index into
// m_rows. Cancelling after a redeem made here reverses the stored rows first, while PROCEED leaves
// them in place.
QString money(double v) { return QString::number(sfg_RoundValue(2, v), 'f', 2); }

// Builds one amount box, owned by the given parent. Read-only boxes also refuse focus, so tabbing
// skips them and the redeem amount is the one box that can hold it.
QLineEdit* amountField(QWidget* parent, const char* name, bool readOnly)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(readOnly);
    if (readOnly)
        e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(Qt::AlignRight);
    return e;
}

} // namespace

TfrmWQM003TD::TfrmWQM003TD(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM003TD"));
    setWindowTitle(QStringLiteral("REDEEM CASHBACK REWARDS"));
    auto* outer = new QVBoxLayout(this);
    auto* amounts = new QGridLayout;
    edTotalDue = amountField(this, "edTotalDue", true);
    edTendered = amountField(this, "edTendered", true);
    edBalance = amountField(this, "edBalance", true);
    edInfRedeem = amountField(this, "edInfRedeem", false);
    int row = 0;
    // The order of this list fixes the grid rows: "Redeem Now" comes fourth and so lands in row 3,
    // where the keypad button is placed below.
    for (auto [caption, field] : {std::pair{"Total Due", edTotalDue}, std::pair{"Tendered", edTendered},
                                  std::pair{"Balance", edBalance}, std::pair{"Redeem Now", edInfRedeem}}) {
        amounts->addWidget(new QLabel(QLatin1String(caption), this), row, 0);
        amounts->addWidget(field, row, 1);
        ++row;
    }
    btnKeyboard = new QPushButton(QStringLiteral("..."), this);
    btnKeyboard->setObjectName(QStringLiteral("btnKeyboard"));
    // Without focus of its own, the keypad button leaves the cursor in the amount box, and Enter
    // there still starts a redeem.
    btnKeyboard->setFocusPolicy(Qt::NoFocus);
    amounts->addWidget(btnKeyboard, 3, 2);
    outer->addLayout(amounts);
    auto* hint = new QLabel(
        QStringLiteral(
            "Click the REDEEM NOW option to use the Zuridude card that was already scanned at the start of the sale"),
        this);
    hint->setWordWrap(true);
    outer->addWidget(hint);
    btnRedeemNow = new QPushButton(QStringLiteral("&REDEEM NOW"), this);
    btnRedeemNow->setObjectName(QStringLiteral("btnRedeemNow"));
    outer->addWidget(btnRedeemNow);
    outer->addWidget(new QLabel(QStringLiteral("CLICK HERE TO REDEEM MORE INFINITY CARDS"), this));
    btnRedeemOther = new QPushButton(QStringLiteral("&REDEEM WITH ANOTHER CARD"), this);
    btnRedeemOther->setObjectName(QStringLiteral("btnRedeemOther"));
    outer->addWidget(btnRedeemOther);
    grdLines = new QTableWidget(0, 3, this);
    grdLines->setObjectName(QStringLiteral("grdLines"));
    grdLines->setHorizontalHeaderLabels({QStringLiteral("CARD NUMBER"), QStringLiteral("AMOUNT"), QString()});
    grdLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdLines->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdLines->setSelectionMode(QAbstractItemView::SingleSelection);
    grdLines->horizontalHeader()->setStretchLastSection(true);
    grdLines->verticalHeader()->hide();
    outer->addWidget(grdLines, 1);
    auto* buttons = new QHBoxLayout;
    btnRedeemReverse = new QPushButton(QStringLiteral("REDEEM REVERSE"), this);
    btnRedeemReverse->setObjectName(QStringLiteral("btnRedeemReverse"));
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnProceed = new QPushButton(QStringLiteral("PROCEED"), this);
    btnProceed->setObjectName(QStringLiteral("btnProceed"));
    for (QPushButton* b : {btnRedeemNow, btnRedeemOther, btnRedeemReverse, btnCancel, btnProceed, btnKeyboard}) {
        // A focused button with auto-default would take Enter for itself; with it off, Enter
        // travels up to keyPressEvent.
        b->setAutoDefault(false);
        if (b != btnRedeemNow && b != btnRedeemOther && b != btnKeyboard)
            buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    sbStatus = new ui::TillStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->addPanel(kCashbackUnit, 80);
    sbStatus->addPanel(QString());
    outer->addWidget(sbStatus);

    connect(btnRedeemNow, &QPushButton::clicked, this, &TfrmWQM003TD::btnRedeemNowClick);
    connect(btnRedeemOther, &QPushButton::clicked, this, &TfrmWQM003TD::btnRedeemOtherClick);
    connect(btnRedeemReverse, &QPushButton::clicked, this, &TfrmWQM003TD::btnRedeemReverseClick);
    connect(btnProceed, &QPushButton::clicked, this, &TfrmWQM003TD::btnProceedClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM003TD::btnCancelClick);
    connect(btnKeyboard, &QPushButton::clicked, this, &TfrmWQM003TD::btnKeyboardClick);
}

// Text that is not a number yields 0, which Validation then treats as nothing to redeem. The
// conversion expects a decimal point, so "12.50" gives 12.5 but "12,50" gives 0.
double TfrmWQM003TD::value(QLineEdit* e) const { return sfg_RoundValue(2, e->text().trimmed().toDouble()); }

void TfrmWQM003TD::setValue(QLineEdit* e, double v) { e->setText(money(v)); }

// Keeps rounded copies in the members, which the checks and sums use in place of the box texts.
// The redeem box is not touched here; showEvent fills it from m_balance, so this call has to come
// first.
void TfrmWQM003TD::setAmounts(double totalDue, double tendered, double balance)
{
    m_totalDue = sfg_RoundValue(2, totalDue);
    m_tendered = sfg_RoundValue(2, tendered);
    m_balance = sfg_RoundValue(2, balance);
    setValue(edTotalDue, m_totalDue);
    setValue(edTendered, m_tendered);
    setValue(edBalance, m_balance);
}

void TfrmWQM003TD::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A repeated show must not overwrite the amount in the redeem box or clear xProceedClicked, so
    // the setup runs once.
    if (m_shown)
        return;
    m_shown = true;
    xProceedClicked = false;
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnRedeemReverse, QStringLiteral("F5"));
        ui::setKeyPicture(btnProceed, QStringLiteral("F10"));
        ui::setKeyPicture(btnRedeemNow, QStringLiteral("ENTER"));
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
    }
    grdLines->setColumnHidden(2, true);
    // Proposes the whole open balance, so that a plain Enter redeems as much as the sale still
    // needs.
    setValue(edInfRedeem, m_balance);
    if (!BuildGrid()) {
        // Without the stored rows the dialog cannot show what was already redeemed, so it ends as
        // Rejected. The flag is set first so that closeEvent does not start a reversal.
        m_closing = true;
        done(QDialog::Rejected);
        return;
    }
    edInfRedeem->setFocus();
    edInfRedeem->selectAll();
}

// Refills m_rows and the grid together from the stored redeem rows. Returns false, with the error
// already shown and both left empty, when the read fails.
bool TfrmWQM003TD::BuildGrid()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool read = slc_ReadRedeemRows(m_rows, error);
    // The wait cursor is removed before an error box can appear, and on success and failure alike,
    // since override cursors stack.
    QGuiApplication::restoreOverrideCursor();
    grdLines->setRowCount(0);
    if (!read) {
        // Clearing the list keeps it in step with the emptied grid, so no row from an earlier read
        // can be picked for reversal.
        m_rows.clear();
        sfg_ShowSystemError(QStringLiteral("003DT-001"),
                            QStringLiteral("SQL Error on Table: TempPayments :-\r") + error, kCashbackUnit,
                            QStringLiteral("BuildGrid"));
        return false;
    }
    grdLines->setRowCount(int(m_rows.size()));
    for (int i = 0; i < m_rows.size(); ++i) {
        const TRedeemRow& r = m_rows.at(i);
        // Column 0 shows the masked number, while column 2 holds the full one and is hidden by
        // showEvent. The table takes ownership of the items.
        grdLines->setItem(i, 0, new QTableWidgetItem(slc_MaskedCard(r.CardNo)));
        grdLines->setItem(i, 1, new QTableWidgetItem(money(r.Amount)));
        grdLines->setItem(i, 2, new QTableWidgetItem(r.CardNo));
    }
    return true;
}

// Checks the typed amount against the card's funds, then the open balance, then the total due, and
// stops at the first that fails. A refused amount is replaced by one to try next: with 50
// available, typing 60 puts 50 in the box. True means the amount is positive and within all the
// limits that apply.
bool TfrmWQM003TD::Validation()
{
    const TDocLoyaltyGroup& loy = CurrentDocument().Loyalty;
    // The available sum is refreshed only from a positive figure; otherwise the last one stays,
    // which starts at 0 and refuses any positive amount.
    if (loy.LoyaltyAmount2 > 0)
        sInfinityTotalAvailable = sfg_RoundValue(2, loy.LoyaltyAmount2);
    const double a = value(edInfRedeem);
    if (a == 0) {
        // Nothing to redeem: REDEEM NOW says what it lacks.
        sfg_StatusBarMessage(QStringLiteral("Error"), QStringLiteral("Enter the amount to redeem."), sbStatus, 1);
        return false;
    }
    const QString routine = QStringLiteral("Validation");
    if (a > sInfinityTotalAvailable) {
        sfg_ShowSystemError(QStringLiteral("003DT-006"), kRedeemAboveFunds, kCashbackUnit, routine);
        setValue(edInfRedeem, sInfinityTotalAvailable);
        return false;
    }
    // Applies once part of the sale is paid. With a total of 100, 30 tendered and 70 open, an
    // amount of 80 is refused and the box is set to 70. With nothing tendered, the check against
    // the total does this work.
    if (m_balance < m_totalDue && a > m_balance) {
        sfg_ShowSystemError(QStringLiteral("003DT-007"), kRedeemAboveBalance, kCashbackUnit, routine);
        setValue(edInfRedeem, m_balance);
        return false;
    }
    if (a > m_totalDue) {
        sfg_ShowSystemError(QStringLiteral("003DT-008"), kRedeemAboveTotal, kCashbackUnit, routine);
        setValue(edInfRedeem, m_balance);
        return false;
    }
    // A negative amount is no redeem: nothing is sent.
    return a > 0;
}

// With a total of 100 and nothing tendered, a redeem of 40 gives 40 tendered and 60 open, and 60
// is proposed next. xTotalRedeemed is left to the callers, which add to it before calling.
void TfrmWQM003TD::UpdateTotals(double redeemed)
{
    m_tendered = sfg_RoundValue(2, m_tendered + redeemed);
    m_balance = sfg_RoundValue(2, m_balance - redeemed);
    setValue(edTendered, m_tendered);
    setValue(edBalance, m_balance);
    setValue(edInfRedeem, m_balance);
}

// The counterpart of UpdateTotals, which also lowers xTotalRedeemed. After that redeem of 40,
// reversing it brings tendered back to 0 and the balance to 100. The redeem box grows by the
// amount instead of being reset, so 60 becomes 100.
void TfrmWQM003TD::reversed(double amount)
{
    m_tendered = sfg_RoundValue(2, m_tendered - amount);
    m_balance = sfg_RoundValue(2, m_balance + amount);
    setValue(edTendered, m_tendered);
    setValue(edBalance, m_balance);
    setValue(edInfRedeem, value(edInfRedeem) + amount);
    xTotalRedeemed = sfg_RoundValue(2, xTotalRedeemed - amount);
}

// Redeems from the card already held in the document. The loop goes round again only after the
// limit screen approved the amount, and then validates and asks for confirmation afresh; every
// other path returns.
void TfrmWQM003TD::btnRedeemNowClick()
{
    for (;;) {
        // Success disables the button, and this handler is also called straight from
        // keyPressEvent, where a disabled button would not stop it.
        if (!btnRedeemNow->isEnabled())
            return;
        sfg_StatusBarReset(sbStatus, 1);
        if (!Validation()) {
            edInfRedeem->setFocus();
            return;
        }
        if (!sfg_AskYesNo(QStringLiteral("Info"), QStringLiteral("Proceed with Redeem?")))
            return;
        TDocLoyaltyGroup& loy = CurrentDocument().Loyalty;
        const QString routine = QStringLiteral("btnRedeemNowClick");
        // A blank number is drawn with the redeem's record, after the link check.
        if (loy.LoyaltyDocNo().trimmed() == QLatin1String("0")) {
            sfg_ShowSystemError(QStringLiteral("003DT-003"), kRedeemDocNoZero, kCashbackUnit, routine);
            return;
        }
        if (!sfg_IsInternetConnected()) {
            sfg_ShowSystemError(QStringLiteral("003DT-004"), kRedeemNoInternet, kCashbackUnit, routine);
            return;
        }
        const double a = value(edInfRedeem);
        const QString card = loy.CardholderNumber().trimmed();
        const QString name = loy.CardholderName();
        slc_FillRequestState(m_totalDue);
        // Card and amount are set after the general fill, so the fill cannot overwrite them.
        InfinityState().CardNo = card;
        InfinityState().RedeemAmount = a;
        // The payment row commits with the redeem's outcome: a row that cannot be written reverses the redeem.
        const TPayloadAnswer answer = sls_RunRedeem(card, name, a);
        // "200" is a completed redeem and "0" leads to the limit screen; anything else ends the
        // attempt with the totals unchanged.
        if (answer.xStatusCode == QLatin1String("200")) {
            xRedeemStatus = QStringLiteral("200");
            xTotalRedeemed = sfg_RoundValue(2, xTotalRedeemed + a);
            edInfRedeem->setEnabled(false);
            btnRedeemNow->setEnabled(false);
            btnRedeemOther->setFocus();
            UpdateTotals(a);
            BuildGrid();
            return;
        }
        if (answer.xStatusCode != QLatin1String("0"))
            return;
        // False covers both a refusal and a request to park. Only when no park was completed is
        // the amount zeroed and the box made ready for new input.
        if (!ShowRedeemLimit(answer.xErrorMsg)) {
            if (!xParkSale) {
                setValue(edInfRedeem, 0);
                edInfRedeem->setFocus();
                edInfRedeem->selectAll();
            }
            return;
        }
    }
}

// Hands the redeem to a separate card screen and takes over only its result. That screen gets the
// current balance, so it works with what earlier redeems left open. An approved limit opens a
// fresh screen on the next round.
void TfrmWQM003TD::btnRedeemOtherClick()
{
    for (;;) {
        sfg_StatusBarReset(sbStatus, 1);
        TfrmWQM088T other(this);
        other.xBalance = m_balance;
        other.xTotalDue = m_totalDue;
        ui::execModal(other);
        if (other.xStatusCode == QLatin1String("200")) {
            // The another-card screen wrote the row with its redeem.
            xRedeemStatus = QStringLiteral("200");
            xTotalRedeemed = sfg_RoundValue(2, xTotalRedeemed + other.xAmount);
            UpdateTotals(other.xAmount);
            BuildGrid();
            return;
        }
        if (other.xStatusCode != QLatin1String("0") || !ShowRedeemLimit(other.xErrorMsg))
            return;
    }
}

// Shows the limit screen with the given message. Parking closes this dialog as well and returns
// false, so neither calling loop tries the redeem again.
bool TfrmWQM003TD::ShowRedeemLimit(const QString& message)
{
    TfrmWQM087T limit(this);
    limit.edAmountToRedeem->setText(edInfRedeem->text());
    limit.memMain->setPlainText(message);
    ui::execModal(limit);
    if (limit.xParkSale) {
        ParkCurrentSale();
        // Set before done() so that closeEvent does not begin another reversal.
        m_closing = true;
        done(QDialog::Rejected);
        return false;
    }
    return limit.xApproved;
}

// Raises xParkSale only after both the reversals and the park succeeded, so the caller can rely on
// it to know that the sale was really parked.
void TfrmWQM003TD::ParkCurrentSale()
{
    // A park keeps header and lines only: the redeems go back to the cards first, or nothing is parked.
    if (!ReverseAll(QStringLiteral("ParkCurrentSale")))
        return;
    if (!sps_ParkSale()) {
        const QString error = kParkError.arg(kCashbackUnit, CurrentDocument().Header.TempDocNo, Glob().LastErrorText);
        sfg_ShowWarning(kParkFailed + error);
        return;
    }
    xParkSale = true;
}

// Reverses the single selected row. Totals change only after the reversal is confirmed.
void TfrmWQM003TD::btnRedeemReverseClick()
{
    sfg_StatusBarReset(sbStatus, 1);
    if (!sfg_AskYesNo(QStringLiteral("Info"), QStringLiteral("Proceed with Redeem Reversal?")))
        return;
    const QString routine = QStringLiteral("btnRedeemReverseClick");
    const int at = grdLines->currentRow();
    // currentRow() is -1 when nothing is selected; the upper bound guards the index into m_rows.
    if (at < 0 || at >= m_rows.size()) {
        sfg_ShowSystemError(QStringLiteral("003DT-005"), kSelectToReverse, kCashbackUnit, routine);
        grdLines->setFocus();
        return;
    }
    // Taken as a copy, because BuildGrid refills m_rows and the amount is still needed after the
    // request.
    const TRedeemRow row = m_rows.at(at);
    // The one row goes with the reversal's confirmation, by its RecID.
    const TPayloadAnswer answer = sls_ReverseRedemption(slc_ReversalRequest(row, m_totalDue));
    if (answer.xStatusCode.compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) != 0) {
        sfg_ShowSystemError(QStringLiteral("003T-036"), kRedeemReversalError + answer.xErrorMsg, kCashbackUnit,
                            routine);
        // The rows are read again even after a failure, so the grid shows what is actually stored.
        BuildGrid();
        return;
    }
    reversed(row.Amount);
    BuildGrid();
    sfg_ShowMessage(kRedeemReversed);
}

// Books each reversal as soon as it is confirmed, so a later failure leaves correct totals for
// those already done. With rows of 30 and 20, 50 tendered and 50 open, the first reversal gives 20
// and 80; if the second fails, those figures stay and false is returned.
bool TfrmWQM003TD::ReverseAll(const QString& routine)
{
    // A list of its own is needed because BuildGrid replaces m_rows inside the loop below.
    QList<TRedeemRow> rows;
    QString error;
    if (!slc_ReadRedeemRows(rows, error)) {
        sfg_ShowSystemError(QStringLiteral("003T-009"), QStringLiteral("SQL Error on Table: TempPayments\r") + error,
                            kCashbackUnit, QStringLiteral("Read_TempPayments"));
        return false;
    }
    for (const TRedeemRow& row : std::as_const(rows)) {
        const TPayloadAnswer answer = sls_ReverseRedemption(slc_ReversalRequest(row, m_totalDue));
        if (answer.xStatusCode.compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) != 0) {
            sfg_ShowSystemError(QStringLiteral("003T-036"), kRedeemReversalError + answer.xErrorMsg, kCashbackUnit,
                                routine);
            BuildGrid();
            return false;
        }
        reversed(row.Amount);
        if (!BuildGrid())
            return false;
    }
    return true;
}

// Accepts the redeems as they stand; the two flags keep closeEvent from reversing them.
void TfrmWQM003TD::btnProceedClick()
{
    xProceedClicked = true;
    m_closing = true;
    done(QDialog::Accepted);
}

void TfrmWQM003TD::btnCancelClick()
{
    // The status stays "200" once a redeem worked, even if it was reversed since, so the stored
    // rows decide whether anything is left to give back.
    if (xRedeemStatus == QLatin1String("200")) {
        QList<TRedeemRow> rows;
        QString error;
        if (!slc_ReadRedeemRows(rows, error)) {
            sfg_ShowSystemError(QStringLiteral("003T-009"),
                                QStringLiteral("SQL Error on Table: TempPayments\r") + error, kCashbackUnit,
                                QStringLiteral("Read_TempPayments"));
            return;
        }
        // If a reversal fails, the dialog stays open, so the cashier can try again instead of
        // leaving with redeems still on the cards.
        if (!rows.isEmpty() && !ReverseAll(QStringLiteral("btnCancelClick")))
            return;
    }
    m_closing = true;
    done(QDialog::Rejected);
}

// Escape ends up here through QDialog::keyPressEvent, so it has to reverse redeems just as CANCEL
// does. The handler closes with done(), which avoids a loop back into this method.
void TfrmWQM003TD::reject() { btnCancelClick(); }

void TfrmWQM003TD::closeEvent(QCloseEvent* e)
{
    // Closed from the window: the redeems of this visit go back, whatever the outcome.
    if (!m_closing && !xProceedClicked && xRedeemStatus == QLatin1String("200"))
        ReverseAll(QStringLiteral("FormClose"));
    m_closing = true;
    QDialog::closeEvent(e);
}

// The box is rewritten only when the number pad returns true, so dismissing it keeps the typed
// amount.
void TfrmWQM003TD::btnKeyboardClick()
{
    QVariant v = value(edInfRedeem);
    if (TfrmCMN900::GetNumber(v, QStringLiteral("Redeem Now"), TEditType::Float, 2, this))
        setValue(edInfRedeem, v.toDouble());
}

void TfrmWQM003TD::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_F5:
        e->accept();
        btnRedeemReverseClick();
        return;
    case Qt::Key_F10:
        e->accept();
        btnProceedClick();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter is swallowed even when the amount box lacks focus, so it can never fall through to
        // a default button.
        e->accept();
        if (edInfRedeem->hasFocus())
            btnRedeemNowClick();
        return;
    default:
        break;
    }
    QDialog::keyPressEvent(e);
}

} // namespace till
