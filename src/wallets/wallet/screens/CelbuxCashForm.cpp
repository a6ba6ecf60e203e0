// The frame the Celbux cash-office screens share (withdrawal, deposit).
#include "wallets/wallet/screens/CelbuxCashForm.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/UnsettledCommit.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"

#include <QDialog>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace till {

// The dialog becomes the parent of the widgets, so the returned pointers are valid only as long as
// it lives. No signals are connected here; the screen has to wire the buttons itself.
TCelbuxCashForm scw_BuildCashForm(QDialog* d, const TCelbuxCashFormTexts& t, const QString& actionName)
{
    TCelbuxCashForm f;
    auto* outer = new QVBoxLayout(d);
    auto* title = new QLabel(t.Title, d);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    title->setFont(big);
    outer->addWidget(title);
    auto* intro = new QLabel(t.Intro, d);
    intro->setWordWrap(true);
    outer->addWidget(intro);
    auto* grid = new QGridLayout;
    // The grid has three columns: label, prefix or currency, and entry field. The prompts span all
    // three above their own row.
    grid->addWidget(new QLabel(t.VoucherPrompt, d), 0, 0, 1, 3);
    grid->addWidget(new QLabel(t.VoucherLabel, d), 1, 0);
    f.lblPrefix = new QLabel(d);
    f.lblPrefix->setObjectName(QStringLiteral("lblPrefix"));
    grid->addWidget(f.lblPrefix, 1, 1);
    f.edVoucherNo = new QLineEdit(d);
    f.edVoucherNo->setObjectName(QStringLiteral("edVoucherNo"));
    grid->addWidget(f.edVoucherNo, 1, 2);
    grid->addWidget(new QLabel(t.AmountPrompt, d), 2, 0, 1, 3);
    grid->addWidget(new QLabel(t.AmountLabel, d), 3, 0);
    f.lblCurrency = new QLabel(d);
    f.lblCurrency->setObjectName(QStringLiteral("lblCurrency"));
    grid->addWidget(f.lblCurrency, 3, 1);
    f.edAmount = new QLineEdit(QStringLiteral("0.00"), d);
    f.edAmount->setObjectName(QStringLiteral("edAmount"));
    // The upper limit is the largest amount that fits a qint32 in cents: 2147483647 cents is
    // 21474836.47.
    auto* validator = new QDoubleValidator(0, 21474836.47, 2, f.edAmount);
    validator->setNotation(QDoubleValidator::StandardNotation);
    // The C locale fixes the point as decimal separator, whatever the regional settings of the
    // till.
    validator->setLocale(QLocale::c());
    f.edAmount->setValidator(validator);
    grid->addWidget(f.edAmount, 3, 2);
    outer->addLayout(grid);
    auto* hint = new QLabel(t.Hint, d);
    hint->setWordWrap(true);
    outer->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    f.btnCancel = new QPushButton(QStringLiteral("CANCEL"), d);
    f.btnCancel->setObjectName(QStringLiteral("btnCancel"));
    f.btnAction = new QPushButton(t.Action, d);
    f.btnAction->setObjectName(actionName);
    for (QPushButton* b : {f.btnCancel, f.btnAction}) {
        // Without this, Enter in one of the fields could press a button of the dialog.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    f.sbStatus = new ui::TillStatusBar(d);
    f.sbStatus->setObjectName(QStringLiteral("sbStatus"));
    f.sbStatus->addPanel(t.Unit, 80);
    f.sbStatus->addPanel(t.Panel, 100);
    f.sbStatus->addPanel(QString(), 200);
    outer->addWidget(f.sbStatus);
    return f;
}

// The order matters: the account check comes first, so a user without a cash account leaves
// `settings` untouched and settles nothing. The settings are read next, because the labels and the
// settling of open cycles both use them.
bool scw_ShowCashForm(const TCelbuxCashForm& f, const QString& errorCode, const QString& unit,
                      TCelbuxSettings& settings)
{
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(f.btnCancel, QStringLiteral("ESC"));
        ui::setKeyPicture(f.btnAction, QStringLiteral("F10"));
    }
    if (Glob().DefaultCashAccount.trimmed().isEmpty()) {
        sfg_ShowSystemError(errorCode, QStringLiteral("The Default CASH Account is NOT defined for this User"), unit,
                            QStringLiteral("FormShow"));
        return false;
    }
    settings = TCelbuxSettings::read();
    f.lblCurrency->setText(QLatin1Char(' ') + settings.CCYCode + QLatin1Char(' '));
    f.lblPrefix->setText(QLatin1Char(' ') + settings.Prefix + QStringLiteral(" - "));
    f.edVoucherNo->setFocus();
    // A withdrawal whose record's outcome was left unknown is paid out or reversed first.
    sfg_SettleAndReportUnsettledCommit();
    // Uses the settings read above and runs after the unsettled records have been dealt with.
    TCelbuxCycle::SettleLeftBehind(settings);
    return true;
}

// Returns false for other keys without accepting the event, so that the caller can pass them on.
bool scw_CashFormKey(QKeyEvent* e, const TCelbuxCashForm& f)
{
    QPushButton* button = e->key() == Qt::Key_F10 ? f.btnAction : e->key() == Qt::Key_Escape ? f.btnCancel : nullptr;
    if (!button)
        return false;
    // Marks the key as handled. Escape thus goes through the CANCEL button's handler and not
    // through the dialog's own rejection.
    e->accept();
    // The handlers run even when a button is disabled: they refuse on their own.
    emit button->clicked();
    return true;
}

// The public pointers are copies of those in m_form and refer to the same widgets. The action
// button has no public copy; derived screens reach it through actionButton().
TCelbuxCashScreen::TCelbuxCashScreen(QWidget* parent, const QString& caption, const TCelbuxCashFormTexts& texts,
                                     const QString& actionName, const QString& errorCode)
    : QDialog(parent), m_errorCode(errorCode), m_unit(texts.Unit)
{
    setObjectName(QStringLiteral("frm") + texts.Unit);
    setWindowTitle(caption);
    m_form = scw_BuildCashForm(this, texts, actionName);
    edVoucherNo = m_form.edVoucherNo;
    edAmount = m_form.edAmount;
    lblPrefix = m_form.lblPrefix;
    lblCurrency = m_form.lblCurrency;
    btnCancel = m_form.btnCancel;
    sbStatus = m_form.sbStatus;
}

void TCelbuxCashScreen::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A dialog can receive several show events, for instance after being hidden; the set-up must
    // run on the first one only.
    if (m_shown)
        return;
    // Set before the set-up starts, because that may open messages and a further show event must
    // not begin it again.
    m_shown = true;
    sCanClose = true;
    // FormShow is skipped when the shared part fails, so a derived screen can rely on m_settings
    // having been read.
    if (!scw_ShowCashForm(m_form, m_errorCode, m_unit, m_settings) || !FormShow()) {
        result = Result::Abort;
        // Closed once the show has finished.
        QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
    }
}

// Keys other than F10 and Escape keep their normal dialog behaviour.
void TCelbuxCashScreen::keyPressEvent(QKeyEvent* e)
{
    if (!scw_CashFormKey(e, m_form))
        QDialog::keyPressEvent(e);
}

} // namespace till
