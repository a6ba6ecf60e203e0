/*
 * Runs one dialog for the whole family of bill payments. The member's spec decides which fields,
 * captions and steps the dialog has, while m_unit does the look-up, the tender and the deadline
 * and reports back through callbacks set in the constructor. Control goes from the look-up page
 * through btnPaymentRequestClick and ProcessTransactionTimer to the confirmation panel, then
 * through btnProceedClick to apply(), which carries out what the unit decided. The visible panel
 * marks the state "looked up", and the handlers test it before they act. The bill client must hold
 * the selection before a screen is created, because the constructor already shows it.
 */
#include "vas/bills/screens/WQM072T.h"

#include "core/SysFuncGlobal.h"
#include "core/screens/TillEditKit.h"
#include "core/TillStatus.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/TillStatusBar.h"
#include "vas/prepaid/screens/UnsettledSales.h"

#include <QAction>
#include <algorithm>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace till {

namespace {

// Two decimals, at most ten characters, never negative.
QLineEdit* amountEdit(const QString& name, QWidget* parent)
{
    auto* e = new QLineEdit(QStringLiteral("0.00"), parent);
    e->setObjectName(name);
    e->setMaxLength(10);
    // The length limit counts the point as well: 9999999.99 is exactly ten characters, while a
    // whole number may use all ten for digits. Empty text is accepted too and valueOf reads it as
    // 0.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,10}(\\.\\d{0,2})?")), e));
    e->setAlignment(Qt::AlignRight);
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("9999999.99")) + 12);
    return e;
}

// A shown value never narrower than its text: the amount due, the fee and the owner must be
// read before paying.
void keepTextWhole(QLineEdit* e)
{
    // The width only ever grows: a short text keeps the width set at creation, a longer one widens
    // the field, and a later shorter one leaves it wide.
    e->setMinimumWidth(std::max(e->minimumWidth(), e->fontMetrics().horizontalAdvance(e->text()) + 12));
}

QLineEdit* readOnly(const QString& name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}

// Upper-case text as it is typed.
QLineEdit* upperEdit(const QString& name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setValidator(new UpperCaseValidator(e));
    return e;
}

double valueOf(const QLineEdit* e) { return e ? e->text().toDouble() : 0; }

} // namespace

// Fields the member does not use stay null, so code after construction tests edAmount, edCash and
// TKMain before using them. The unit's callbacks are set last because they reach the status bar,
// the timer and the labels built here.
TfrmWQM072T::TfrmWQM072T(TBillMember member, QWidget* parent, TSysAeonBills& bills)
    : QDialog(parent), m_unit(member, bills)
{
    const TBillMemberSpec& s = m_unit.Spec;
    // Drops the first character of the form name: TfrmWQM072TA would give frmWQM072TA.
    setObjectName(s.Form.mid(1));
    setWindowTitle(s.Caption);
    setWindowFlag(Qt::Tool);
    resize(630, 575);

    auto* outer = new QVBoxLayout(this);
    lblLog = new QLabel(s.Title, this);
    lblLog->setObjectName(QStringLiteral("lblLog"));
    lblLog->setAlignment(Qt::AlignCenter);
    outer->addWidget(lblLog);

    pgMain = new QTabWidget(this);
    pgMain->setObjectName(QStringLiteral("pgMain"));
    pgPage0 = new QWidget(pgMain);
    pgPage0->setObjectName(QStringLiteral("pgPage0"));
    pgPage1 = new QWidget(pgMain);
    pgPage1->setObjectName(QStringLiteral("pgPage1"));
    // The page's caption whole, never behind scroll arrows when the panel takes the room.
    pgMain->tabBar()->setUsesScrollButtons(false);
    pgMain->addTab(pgPage0, s.PageCaption);
    pgMain->addTab(pgPage1, s.AdminCaption);
    // The panel stands beside the pager, which it disables while it shows.
    auto* middle = new QHBoxLayout;
    // The pager and the panel have the same stretch, so they share the width while the panel
    // shows. Hidden, the panel takes no room and the pager has the whole row.
    middle->addWidget(pgMain, 1);
    outer->addLayout(middle, 1);

    // The look-up page.
    auto* lookup = new QFormLayout(pgPage0);
    edReference = upperEdit(s.ReferenceName, pgPage0);
    edReference->setPlaceholderText(s.ReferenceHint);
    // This is one of two places that can create edAmount. For a member whose amount is typed on
    // the panel it is still null here, so the rows below are built without it.
    if (s.AmountField == TBillAmountField::Lookup)
        edAmount = amountEdit(QStringLiteral("edAmount"), pgPage0);
    if (edAmount && s.AmountFirst) {
        lookup->addRow(QStringLiteral("Amount"), edAmount);
        lookup->addRow(s.ReferenceLabel, edReference);
    } else {
        lookup->addRow(s.ReferenceLabel, edReference);
        if (edAmount)
            lookup->addRow(QStringLiteral("Amount"), edAmount);
    }
    if (s.AdditionalAmount) {
        edAdditionalAmount = amountEdit(QStringLiteral("edAdditionalAmount"), pgPage0);
        edAdditionalAmount->setReadOnly(true);
        // Without focus the field is passed over when ENTER moves on through focusNextChild.
        edAdditionalAmount->setFocusPolicy(Qt::NoFocus);
        lookup->addRow(QStringLiteral("Additional Amount"), edAdditionalAmount);
    }
    edProductName = readOnly(QStringLiteral("edProductName"), pgPage0);
    edProductName->setFocusPolicy(Qt::NoFocus);
    lookup->addRow(QStringLiteral("Product Description"), edProductName);
    if (!s.InfoLabel.isEmpty()) {
        auto* info = new QLabel(s.InfoLabel, pgPage0);
        info->setObjectName(QStringLiteral("Label4"));
        info->setWordWrap(true);
        lookup->addRow(info);
    }
    btnPaymentRequest = new QPushButton(s.LookupButtonCaption, pgPage0);
    btnPaymentRequest->setObjectName(s.LookupButtonName);
    // Buttons in a dialog are auto-default unless told otherwise, and ENTER in a field would then
    // press one in addition to running the field's own returnPressed handler.
    btnPaymentRequest->setAutoDefault(false);
    lookup->addRow(btnPaymentRequest);
    lblTimeOut = new QLabel(QStringLiteral("00:00:00"), pgPage0);
    lblTimeOut->setObjectName(QStringLiteral("lblTimeOut"));
    lblTimeOut->hide();
    lookup->addRow(lblTimeOut);

    // The settings page, whose tab the cashier never sees.
    auto* admin = new QFormLayout(pgPage1);
    memXML = new QPlainTextEdit(pgPage1);
    memXML->setObjectName(QStringLiteral("memXML"));
    memXML->setReadOnly(true);
    admin->addRow(memXML);
    // These fields share m_fields with the panel's, so fillPanel and showSelection find both kinds
    // by name. Names must differ between the two lists: a second insert under the same name
    // replaces the first, and the earlier field would no longer be filled.
    for (const TBillShownField& f : s.AdminFields) {
        QLineEdit* e = readOnly(f.Name, pgPage1);
        admin->addRow(f.Label, e);
        m_fields.insert(f.Name, e);
    }

    // The confirmation panel.
    pnlPayment = new QGroupBox(s.PaymentCaption, this);
    pnlPayment->setObjectName(QStringLiteral("pnlPayment"));
    pnlPayment->setAlignment(Qt::AlignHCenter);
    // Many fields stand two to a row: one below the other the panel outgrows a 768-line screen
    // with the touch keyboard under it.
    auto* panel = new QGridLayout(pnlPayment);
    // A pair is a label and its field, so the grid has 2 * pairs columns: two for up to four
    // fields, four from the fifth field on.
    const int pairs = s.PanelFields.size() > 4 ? 2 : 1;
    auto* text = new QLabel(s.PaymentText, pnlPayment);
    text->setObjectName(QStringLiteral("lblAccountRequest"));
    text->setWordWrap(true);
    panel->addWidget(text, 0, 0, 1, 2 * pairs);
    int at = 0;
    for (const TBillShownField& f : s.PanelFields) {
        QLineEdit* e = readOnly(f.Name, pnlPayment);
        if (f.Amount) {
            e->setAlignment(Qt::AlignRight);
            e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("9999999.99")) + 12);
        }
        // The text is set long after the layout is built, so the width is checked again on each
        // change. The field is its own context object, which ends the connection with it.
        connect(e, &QLineEdit::textChanged, e, [e] { keepTextWhole(e); });
        // Row 0 holds the text, so the fields start at row 1. With two pairs the fourth field (at
        // = 3) lands in row 1 + 3 / 2 = 2, with its label in column 2 and its edit in column 3.
        const int row = 1 + at / pairs, col = 2 * (at % pairs);
        panel->addWidget(new QLabel(f.Label, pnlPayment), row, col);
        panel->addWidget(e, row, col + 1);
        m_fields.insert(f.Name, e);
        ++at;
    }
    // First free row, rounding up for a half-filled one: five fields in two pairs fill rows 1 to 3
    // and give 1 + (5 + 1) / 2 = 4.
    int row = 1 + (at + pairs - 1) / pairs;
    // The typed amount takes the rightmost pair of a row of its own, and row++ moves the confirm
    // button below it. The BluBill member gets the field as edCash, the others as edAmount, which
    // is why amountField() exists.
    if (s.AmountField == TBillAmountField::Panel) {
        QLineEdit* e = amountEdit(s.PanelAmountName, pnlPayment);
        panel->addWidget(new QLabel(QStringLiteral("Amount"), pnlPayment), row, 2 * pairs - 2);
        panel->addWidget(e, row++, 2 * pairs - 1);
        (s.Member == TBillMember::BluBill ? edCash : edAmount) = e;
        connect(e, &QLineEdit::returnPressed, this, &TfrmWQM072T::btnProceedClick);
    }
    btnProceed = new QPushButton(QStringLiteral("CONFIRM PAYMENT"), pnlPayment);
    btnProceed->setObjectName(QStringLiteral("btnProceed"));
    btnProceed->setAutoDefault(false);
    panel->addWidget(btnProceed, row, 0, 1, 2 * pairs);
    pnlPayment->hide();
    middle->addWidget(pnlPayment, 1);

    // On the keyboard layout TKMain stays null.
    if (!ui::isKeyboardLayout()) {
        TKMain = new TTouchKeyboard(this, 40, true);
        TKMain->setObjectName(QStringLiteral("TKMain"));
        outer->addWidget(TKMain);
    }

    auto* bottom = new QHBoxLayout;
    imgServerGreen = new QLabel(QStringLiteral("●"), this);
    imgServerGreen->setObjectName(QStringLiteral("imgServerGreen"));
    imgServerGreen->setStyleSheet(QStringLiteral("color: #00C000;"));
    imgServerRed = new QLabel(QStringLiteral("●"), this);
    imgServerRed->setObjectName(QStringLiteral("imgServerRed"));
    imgServerRed->setStyleSheet(QStringLiteral("color: #C00000;"));
    imgServerGreen->hide();
    imgServerRed->hide();
    btnClose = new QPushButton(QStringLiteral("Cancel"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    bottom->addWidget(imgServerGreen);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    bottom->addStretch(1);
    bottom->addWidget(imgServerRed);
    outer->addLayout(bottom);

    StatusBar1 = new ui::TillStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->addPanel(s.PanelCode, 80);
    StatusBar1->addPanel(s.PanelTitle, 260);
    StatusBar1->addPanel(QString());
    outer->addWidget(StatusBar1);

    acProcess = new QAction(this);
    acProcess->setShortcut(Qt::Key_F10);
    // F10 works only between a successful look-up and the payment; setProcess switches it together
    // with the button.
    acProcess->setEnabled(false);
    addAction(acProcess);
    connect(acProcess, &QAction::triggered, this, &TfrmWQM072T::btnProceedClick);

    TimeOut = new ui::TillTimer(this);
    TimeOut->setInterval(1000);
    connect(TimeOut, &ui::TillTimer::OnTimer, this, &TfrmWQM072T::TimeOutTimer);
    timerCheckServer = new ui::TillTimer(this);
    connect(timerCheckServer, &ui::TillTimer::OnTimer, this, &TfrmWQM072T::timerCheckServerTimer);
    ProcessTransaction = new ui::TillTimer(this);
    ProcessTransaction->setInterval(1000);
    // One shot, since each click on the look-up button starts at most one delayed look-up.
    ProcessTransaction->setSingleShot(true);
    connect(ProcessTransaction, &ui::TillTimer::OnTimer, this, &TfrmWQM072T::ProcessTransactionTimer);

    connect(btnPaymentRequest, &QPushButton::clicked, this, &TfrmWQM072T::btnPaymentRequestClick);
    connect(btnProceed, &QPushButton::clicked, this, &TfrmWQM072T::btnProceedClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmWQM072T::btnCloseClick);
    connect(edReference, &QLineEdit::returnPressed, this, [this] {
        if (m_unit.Spec.ReferenceEnterLooksUp)
            btnPaymentRequestClick();
        else
            focusNextChild();
    });
    // A panel amount is left out here: its ENTER is already connected to btnProceedClick, and
    // moving the focus as well would be a second reaction to the same key.
    if (edAmount && s.AmountField == TBillAmountField::Lookup) {
        connect(edAmount, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
        if (s.AmountExitCheck)
            edAmount->installEventFilter(this);
    }

    showSelection();
    // The callbacks capture this screen. They stay valid because m_unit is a member and is
    // destroyed with it. Index 2 is the third status bar panel, the one added without text.
    m_unit.Status = [this](const QString& kind, const QString& message) {
        if (kind.isEmpty())
            sfg_StatusBarReset(StatusBar1, 2);
        else
            sfg_StatusBarMessage(kind, message, StatusBar1, 2);
    };
    m_unit.RunTender = svas_TenderRunner();
    m_unit.ReEnableProcess = [this] { setProcess(true); };
    m_unit.DeadlineChanged = [this](bool running) {
        if (running) {
            TimeOut->start();
            lblTimeOut->show();
            showTimeLeft();
            // Paints the countdown at once instead of when control next returns to the event loop.
            lblTimeOut->repaint();
        } else {
            TimeOut->stop();
            lblTimeOut->hide();
        }
    };
}

// Covers a screen that is destroyed without having gone through done(). The child widgets and
// m_unit still exist while this body runs, so Closing() may use the callbacks.
TfrmWQM072T::~TfrmWQM072T()
{
    if (!m_closed) {
        m_closed = true;
        m_unit.Closing();
    }
}

QLineEdit* TfrmWQM072T::amountField() const { return edCash ? edCash : edAmount; }

void TfrmWQM072T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A dialog can be shown again after being hidden; the start-up steps run for the first time
    // only.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

// The picker's selection as the bill client holds it.
void TfrmWQM072T::showSelection()
{
    const TSysAeonBills& b = m_unit.Bills;
    edProductName->setText(b.BillProductName);
    // These names exist only where the member's spec lists them among its fields; field() gives
    // null for the others and they are skipped.
    const std::pair<const char*, QString> selection[] = {
        {"edProviderID", b.BillProviderID}, {"edProductID", b.BillProductID}, {"edTerminalID", b.BillTerminalID}};
    for (const auto& [name, value] : selection)
        if (QLineEdit* e = field(QString::fromLatin1(name)))
            e->setText(value);
}

void TfrmWQM072T::FormShow()
{
    const TBillMemberSpec& s = m_unit.Spec;
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnPaymentRequest, QStringLiteral("ENTER"));
        ui::setKeyPicture(btnProceed, QStringLiteral("F10"));
        ui::setKeyPicture(btnClose, QStringLiteral("ESC"));
    }
    showSelection();
    pgMain->setTabVisible(1, false);
    pgMain->setCurrentIndex(0);
    // This member starts its server check before Open(), so its indicator works even when Open()
    // fails. The others start theirs only after Open() has succeeded. A setting of "30" gives an
    // interval of 30000 ms.
    if (s.Member == TBillMember::BluBill) {
        pgMain->tabBar()->hide();
        timerCheckServer->setInterval(Glob().ServerCheckSeconds.toInt() * 1000);
        timerCheckServer->start();
    }
    svas_ShowUnsettledSales();
    // Without a cash account or the bills' stock item the screen stays open without its
    // server indicator; the sale then fails at its first step.
    if (!m_unit.Open())
        return;
    if (s.Member != TBillMember::BluBill) {
        timerCheckServer->setInterval(Glob().ServerCheckSeconds.toInt() * 1000);
        timerCheckServer->start();
    }
    if (edAmount && s.AmountField == TBillAmountField::Lookup)
        edAmount->setFocus();
    else
        edReference->setFocus();
}

void TfrmWQM072T::keyPressEvent(QKeyEvent* e)
{
    // While the looked-up account is shown the look-up page is shut: ENTER, its key, says
    // what the screen waits for.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && pnlPayment->isVisible()) {
        e->accept();
        sfg_StatusBarMessage(QStringLiteral("Info"), kBillLookedUpKeys, StatusBar1, 2);
        return;
    }
    // The base class turns ESC into reject(), which is overridden to act as Cancel.
    QDialog::keyPressEvent(e);
}

bool TfrmWQM072T::eventFilter(QObject* watched, QEvent* e)
{
    // Leaving the field is checked; another window taking the keyboard (a message, a screen
    // over this one) is not leaving it, and would leave the check's message standing so that
    // the next ENTER in the field seems to do nothing.
    if (watched == edAmount && e->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            edAmountExit();
    }
    return QDialog::eventFilter(watched, e);
}

void TfrmWQM072T::edAmountExit()
{
    sfg_StatusBarReset(StatusBar1, 2);
    // Compares whole cents, so empty text and 0.00 count as no amount while 0.01 gives 1 and
    // passes.
    if (qRound64(valueOf(edAmount) * 100) != 0)
        return;
    sfg_StatusBarMessage(QStringLiteral("Error"), kBillEnterAmount, StatusBar1, 2);
    // The focus change is still under way while FocusOut is handled, so the focus is taken back
    // from the event loop afterwards. With the field as context the call is dropped if the field
    // is gone by then.
    QTimer::singleShot(0, edAmount, [e = edAmount] { e->setFocus(); });
}

// Copies the typed values into the unit before StartLookup(), which works from them and returns
// false to leave the cashier on the look-up page.
void TfrmWQM072T::btnPaymentRequestClick()
{
    if (pnlPayment->isVisible())
        return;
    m_unit.ReferenceText = edReference->text();
    // The SyntellFine member is named separately because its amount may sit on the panel; that
    // field holds 0.00 until a look-up fills it. Other members without an amount on this page pass
    // 0.
    m_unit.Amount =
        m_unit.Spec.AmountField == TBillAmountField::Lookup || m_unit.Spec.Member == TBillMember::SyntellFine
            ? valueOf(edAmount)
            : 0;
    m_unit.AdditionalAmount = valueOf(edAdditionalAmount);
    if (!m_unit.StartLookup())
        return;
    if (m_unit.Spec.LookupAfterTimer) {
        // The screen repaints between the click and the look-up.
        ProcessTransaction->start();
        return;
    }
    ProcessTransactionTimer();
}

// Second half of the look-up, reached from the timer or directly from btnPaymentRequestClick;
// stopping an idle timer does nothing. If the unit returns false the panel stays hidden and the
// cashier can try again.
void TfrmWQM072T::ProcessTransactionTimer()
{
    ProcessTransaction->stop();
    if (!m_unit.LookupAfterConnect())
        return;
    fillPanel();
    // Proposes the full amount due, so confirming unchanged pays all of it: 150.5 is shown as
    // 150.50 and read back by valueOf.
    if (QLineEdit* paid = m_unit.Spec.AmountField == TBillAmountField::Panel ? amountField() : nullptr)
        paid->setText(QString::number(m_unit.Bills.AmountDue, 'f', 2));
    if (m_unit.Spec.SapoAmountBack && edAmount)
        edAmount->setText(QString::number(m_unit.Bills.amount, 'f', 2));
    // The panel and the button must be on before the focus is set, because a disabled button does
    // not accept it. The look-up page is disabled by the same call, so the focus has to move to
    // the panel.
    showPanel(true);
    setProcess(true);
    // edAmount and edCash are not kept in m_fields, so their names are resolved here. A name that
    // matches nothing leaves the focus as it is.
    const QString focus = m_unit.Spec.FocusAfterLookup;
    if (focus == QLatin1String("btnProceed"))
        btnProceed->setFocus();
    else if (QLineEdit* e = focus == QLatin1String("edAmount") ? edAmount
                            : focus == QLatin1String("edCash") ? edCash
                                                               : field(focus))
        e->setFocus();
}

// Each field carries a function that reads its text from the bill client, so calling this again
// after the client's values change brings the screen up to date.
void TfrmWQM072T::fillPanel()
{
    const TBillMemberSpec& s = m_unit.Spec;
    for (const QList<TBillShownField>* fields : {&s.PanelFields, &s.AdminFields})
        for (const TBillShownField& f : *fields)
            if (QLineEdit* e = field(f.Name))
                e->setText(f.Value(m_unit.Bills));
}

void TfrmWQM072T::showPanel(bool on)
{
    pnlPayment->setVisible(on);
    // Page and panel exclude each other: a reference cannot be edited while the account it found
    // waits for payment.
    pgMain->setEnabled(!on);
    if (TKMain && m_unit.Spec.KeyboardLockedOnPanel)
        TKMain->setEnabled(!on);
    if (on && isVisible())
        ui::fitOnScreen(*this); // the panel makes the screen larger: it stays on the screen
}

void TfrmWQM072T::setProcess(bool on)
{
    btnProceed->setVisible(on);
    btnProceed->setEnabled(on);
    acProcess->setEnabled(on);
}

// Only the label is hidden here. The countdown timer itself is stopped through the unit's
// DeadlineChanged callback.
void TfrmWQM072T::showLookupPage()
{
    showPanel(false);
    lblTimeOut->hide();
}

void TfrmWQM072T::btnProceedClick()
{
    // The button, F10 and ENTER in the panel's amount all arrive here, so the state is checked
    // again for each of them.
    if (!pnlPayment->isVisible() || !btnProceed->isVisible() || !btnProceed->isEnabled())
        return;
    // Switched off before the unit runs: if the tender processes events, a second press finds the
    // button hidden and cannot start a second payment. It comes back through ReEnableProcess or
    // the ShowPanel result.
    setProcess(false);
    const TBillScreenAfter after = m_unit.Proceed(valueOf(amountField()));
    // The unit has emptied the sale's values, so the fields are read again and the typed amount
    // goes back to zero.
    if (m_unit.PanelCleared) {
        fillPanel();
        if (QLineEdit* paid = amountField())
            paid->setText(QStringLiteral("0.00"));
        // The pager stays disabled: Cancel closes the screen.
        pnlPayment->hide();
    }
    apply(after);
}

// Carries out the decision of Proceed() and of each Tick(), so payment and deadline end in the
// same way. Stay leaves even the confirm button as it is.
void TfrmWQM072T::apply(TBillScreenAfter after)
{
    switch (after) {
    case TBillScreenAfter::Stay:
        break;
    case TBillScreenAfter::LookupPage:
        showLookupPage();
        break;
    case TBillScreenAfter::ShowPanel:
        setProcess(true);
        break;
    case TBillScreenAfter::Close:
        accept();
        break;
    }
}

void TfrmWQM072T::btnCloseClick()
{
    // Cancel works in two steps: with the panel open it only returns to the look-up page, and the
    // next press closes the screen.
    if (pnlPayment->isVisible()) {
        // The deadline keeps running (except on the bill account screen) and the link stays
        // open until it expires or the screen closes.
        m_unit.CancelPanel();
        showPanel(false);
        return;
    }
    // Must name the base class: this class's own reject() calls btnCloseClick and would recurse
    // without end.
    QDialog::reject();
}

void TfrmWQM072T::reject() { btnCloseClick(); }

// accept() and reject() both end here. m_closed is set before the unit is told, so neither a
// repeated call nor the destructor runs Closing() twice, and the timers stop first so that no tick
// reaches a unit that has closed.
void TfrmWQM072T::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        TimeOut->stop();
        timerCheckServer->stop();
        ProcessTransaction->stop();
        m_unit.Closing();
    }
    QDialog::done(result);
}

void TfrmWQM072T::showTimeLeft() { lblTimeOut->setText(sbps_TimeLeftText(m_unit.SecondsLeft())); }

void TfrmWQM072T::TimeOutTimer()
{
    showTimeLeft();
    // The tick may end the look-up or close the screen, so the time is drawn before it.
    apply(m_unit.Tick());
}

void TfrmWQM072T::timerCheckServerTimer()
{
    // Stopped during the check, so the interval counts from the end of one check to the start of
    // the next and a slow answer cannot pile up ticks. Both lamps stay hidden until the first
    // result.
    timerCheckServer->stop();
    bool alive = false;
    const bool up = su_Check_Server(alive) && alive;
    imgServerGreen->setVisible(up);
    imgServerRed->setVisible(!up);
    timerCheckServer->start();
}

// ---- the picker's entry ----

void sbps_SetBillSelection(TBillMember member, const TBillSelection& selection, TSysAeonBills& bills)
{
    // The event and transaction types come from the member, the rest from the picker and the
    // session.
    const TBillMemberSpec& s = sbps_Member(member);
    bills.BillLookupEventType = s.LookupEvent;
    bills.BillTransType = s.TransType;
    bills.BillProviderID = selection.ProviderID;
    bills.BillProductID = selection.ProductID;
    bills.BillProductName = selection.ProductName;
    bills.BillTerminalID = selection.TerminalID;
    bills.BillTillID = Glob().SessionTillNo;
}

void sbps_OpenBillPaymentScreen(TBillMember member, const TBillSelection& selection, QWidget* parent)
{
    TSysAeonBills& bills = sbill_Client();
    // The order matters: the selection is written after the settings, so it stands whatever
    // loading them changes, and before the screen is created, because the constructor reads it.
    bills.LoadSettings();
    sbps_SetBillSelection(member, selection, bills);
    std::unique_ptr<TfrmWQM072T> screen = sbps_CreateBillPaymentScreen(member, parent);
    screen->xReturn = QStringLiteral("START");
    ui::execModal(*screen);
}

std::unique_ptr<TfrmWQM072T> sbps_CreateBillPaymentScreen(TBillMember member, QWidget* parent)
{
    switch (member) {
    case TBillMember::SyntellFine:
        return std::make_unique<TfrmWQM072TA>(parent);
    case TBillMember::SyntellAccount:
        return std::make_unique<TfrmWQM072TB>(parent);
    case TBillMember::Sapo:
        return std::make_unique<TfrmWQM072TC>(parent);
    case TBillMember::PayAtFine:
        return std::make_unique<TfrmWQM072TD>(parent);
    case TBillMember::PayAtAccount:
        return std::make_unique<TfrmWQM072TE>(parent);
    case TBillMember::BluBill:
        return std::make_unique<TfrmWQM072TG>(parent);
    }
    // Reached only by a value outside the enumeration; callers therefore never get a null screen.
    return std::make_unique<TfrmWQM072TA>(parent);
}

bool sbps_OpenBillPaymentScreen(const TBillSelection& selection, QWidget* parent)
{
    TBillMember member = TBillMember::SyntellFine;
    if (!sbps_MemberForProvider(selection.ProviderID, member))
        return false;
    sbps_OpenBillPaymentScreen(member, selection, parent);
    // True says that a screen was shown, not that the bill was paid.
    return true;
}

} // namespace till
