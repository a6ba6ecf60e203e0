// The frame the Celbux payment and refund screens share: the voucher field, the amount, the buttons and the cycle.
#include "wallets/wallet/screens/CelbuxVoucherScreen.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "wallets/suiteapi/screens/CMN900.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

// Lays out the heading and the introductory lines only. A derived screen must add the voucher row,
// the amount row, the buttons and the status bar before it is first shown, since FormShow uses
// their widgets without checking them. Buttons and status bar are appended to the outer layout in
// the order of the calls.
TCelbuxVoucherScreen::TCelbuxVoucherScreen(QWidget* parent, const QString& name, const QString& windowTitle,
                                           const QString& heading, std::initializer_list<const char*> blurb)
    : QDialog(parent)
{
    setObjectName(name);
    setWindowTitle(windowTitle);
    m_outer = new QVBoxLayout(this);
    auto* title = new QLabel(heading, this);
    m_big = title->font();
    m_big.setBold(true);
    m_big.setPointSize(m_big.pointSize() + 4);
    title->setFont(m_big);
    m_outer->addWidget(title);
    for (const char* text : blurb) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setWordWrap(true);
        m_outer->addWidget(l);
    }
}

void TCelbuxVoucherScreen::addVoucherRow(QGridLayout* grid, int row)
{
    lblVoucherNo = new QLabel(QStringLiteral("VOUCHER NUMBER"), this);
    grid->addWidget(lblVoucherNo, row, 0);
    lblPrefix = new QLabel(this);
    lblPrefix->setObjectName(QStringLiteral("lblPrefix"));
    grid->addWidget(lblPrefix, row, 1);
    edVoucherNo = new QLineEdit(this);
    edVoucherNo->setObjectName(QStringLiteral("edVoucherNo"));
    grid->addWidget(edVoucherNo, row, 2);
    btnKeyboard = new QPushButton(QStringLiteral("..."), this);
    btnKeyboard->setObjectName(QStringLiteral("btnKeyboard"));
    // Clicking the button leaves the focus where it was, normally in the voucher field.
    btnKeyboard->setFocusPolicy(Qt::NoFocus);
    btnKeyboard->setAutoDefault(false);
    grid->addWidget(btnKeyboard, row, 3);
    connect(btnKeyboard, &QPushButton::clicked, this, &TCelbuxVoucherScreen::btnKeyboardClick);
    // Enter in the voucher field does the same as the action button and F10.
    connect(edVoucherNo, &QLineEdit::returnPressed, this, [this] { goClick(); });
}

// The amount is a label, not a field: the cashier cannot change it here. FormShow replaces the
// 0.00 with xAmount.
void TCelbuxVoucherScreen::addAmountRow(QGridLayout* grid, int row, const QString& caption)
{
    grid->addWidget(new QLabel(caption, this), row, 0);
    lblCurrency = new QLabel(this);
    lblCurrency->setObjectName(QStringLiteral("lblCurrency"));
    grid->addWidget(lblCurrency, row, 1);
    lblAmount = new QLabel(QStringLiteral("0.00"), this);
    lblAmount->setObjectName(QStringLiteral("lblAmount"));
    lblAmount->setFont(m_big);
    grid->addWidget(lblAmount, row, 2);
}

QPushButton* TCelbuxVoucherScreen::addButtons(const QString& goCaption, const QString& goName)
{
    auto* buttons = new QHBoxLayout;
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_go = new QPushButton(goCaption, this);
    m_go->setObjectName(goName);
    for (QPushButton* b : {btnCancel, m_go}) {
        // Enter must not press a button by default; the voucher field handles it through
        // returnPressed.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    m_outer->addLayout(buttons);
    connect(m_go, &QPushButton::clicked, this, [this] { goClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &TCelbuxVoucherScreen::btnCancelClick);
    return m_go;
}

void TCelbuxVoucherScreen::addStatusBar(const QString& code, const QString& caption)
{
    sbStatus = new ui::TillStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->addPanel(code, 80);
    sbStatus->addPanel(caption, 100);
    m_outer->addWidget(sbStatus);
}

QString TCelbuxVoucherScreen::prefixText() const
{
    return QLatin1Char(' ') + m_settings.Prefix + QStringLiteral(" - ");
}

void TCelbuxVoucherScreen::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Only the first show prepares the screen, so showing it again keeps what was entered and
    // settles nothing twice.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Runs once, after the caller has set xAmount. The settings are read before the labels are filled
// and before prepareShow, so a derived screen can adjust what is shown with the settings at hand.
void TCelbuxVoucherScreen::FormShow()
{
    sfg_StatusBarReset(sbStatus, 1);
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
        ui::setKeyPicture(m_go, QStringLiteral("F10"));
    }
    Glob().LastErrorText.clear();
    sCanClose = true;
    m_settings = TCelbuxSettings::read();
    lblCurrency->setText(m_settings.ShownCurrency);
    // Two decimals at all times: 12.5 is shown as 12.50.
    lblAmount->setText(QString::number(xAmount, 'f', 2));
    lblPrefix->setText(prefixText());
    edVoucherNo->setFocus();
    prepareShow();
    // What an earlier screen left open is settled before anything new is sent.
    TCelbuxCycle::SettleLeftBehind(m_settings);
}

// CANCEL stays enabled here; whether it closes the screen is decided by sCanClose. The "..."
// button stays enabled too, but its handler tests the voucher field.
void TCelbuxVoucherScreen::setInputEnabled(bool on)
{
    edVoucherNo->setEnabled(on);
    m_go->setEnabled(on);
}

// Closing is blocked while the question is open, so the screen cannot vanish beneath it. A "no"
// records CANCEL in xReturn but leaves the screen open; the caller decides what follows.
bool TCelbuxVoucherScreen::confirm(const QString& title, const QString& question)
{
    sCanClose = false;
    const bool yes = sfg_AskYesNo(title, question);
    sCanClose = true;
    if (!yes)
        xReturn = QStringLiteral("CANCEL");
    return yes;
}

// Runs one operation with the input disabled and closing blocked. On success the input stays
// disabled; on failure it is enabled again and xReturn becomes FAILED, so the cashier can correct
// the voucher and retry.
bool TCelbuxVoucherScreen::runCycle(const std::function<bool(TCelbuxCycle&)>& run)
{
    setInputEnabled(false);
    // Each attempt gets a new cycle, which replaces the one before. It is kept in the member after
    // the run, so references to an earlier cycle must not be held across attempts.
    m_cycle = std::make_unique<TCelbuxCycle>(m_settings);
    sCanClose = false;
    // sCanClose has to be false before this call: if events are processed while it runs, CANCEL
    // and Escape then do nothing.
    const bool ok = run(*m_cycle);
    sCanClose = true;
    if (ok)
        return true;
    setInputEnabled(true);
    xReturn = QStringLiteral("FAILED");
    return false;
}

void TCelbuxVoucherScreen::btnCancelClick()
{
    if (sCanClose)
        done(QDialog::Rejected);
}

// Closing the window also arrives here through QDialog, so this guard covers the title bar as well
// as CANCEL.
void TCelbuxVoucherScreen::reject()
{
    if (sCanClose)
        QDialog::reject();
}

void TCelbuxVoucherScreen::btnKeyboardClick()
{
    // The keypad button is not disabled with the field, so this test keeps a voucher from being
    // changed while a cycle runs.
    if (!edVoucherNo->isEnabled())
        return;
    QVariant value = edVoucherNo->text();
    // The text is replaced only when the entry was confirmed; otherwise the field keeps what it
    // had.
    if (TfrmCMN900::GetNumber(value, lblVoucherNo->text(), TEditType::Text, 0, this))
        edVoucherNo->setText(value.toString());
}

void TCelbuxVoucherScreen::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F10) {
        e->accept();
        // Calls goClick directly, so a disabled action button does not stop F10; goClick itself
        // has to refuse when it may not run.
        goClick();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        // Escape takes the same path as the CANCEL button and is ignored while sCanClose is false.
        btnCancelClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace till
