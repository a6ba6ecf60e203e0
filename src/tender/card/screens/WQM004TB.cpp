// The settlement currency picker of a card transaction.
#include "tender/card/screens/WQM004TB.h"

#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/screens/LookupCombos.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

// Lets the cashier pick the currency a card payment settles in and hands it back as a bare code in
// xCCYCode. Showing the dialog loads the list and preselects the caller's code, or the till's own
// when none was given. After that each change of selection rewrites xCCYCode at once, even if
// CANCEL follows, so the caller must look at xReturn first. Entries become codes here: "ZAR -
// Rand" is cut at the first dash to "ZAR ", then loses its space and gives "ZAR". An entry without
// a dash is kept whole, less its spaces.
QString tender_CurrencyCodeOf(const QString& entry)
{
    QString code = entry.section(QLatin1Char('-'), 0, 0);
    code.remove(QLatin1Char(' '));
    return code;
}

TfrmWQM004TB::TfrmWQM004TB(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM004TB"));
    setWindowTitle(QStringLiteral("EFT POS: PREFERRED SETTLEMENT CURRENCY"));
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("SETTLEMENT CURRENCY"), this);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    title->setFont(big);
    outer->addWidget(title);
    auto* text = new QLabel(QStringLiteral("Select the preferred card settlement currency. This allows you to settle "
                                           "your amount with supported international currencies."),
                            this);
    text->setWordWrap(true);
    outer->addWidget(text);
    outer->addWidget(new QLabel(QStringLiteral("SELECT THE PREFERRED SETTLEMENT CURRENCY"), this));
    outer->addWidget(new QLabel(QStringLiteral("ISO CURRENCY CODES"), this));
    cmbCurrency = new QComboBox(this);
    cmbCurrency->setObjectName(QStringLiteral("cmbCurrency"));
    cmbCurrency->setEditable(false);
    cmbCurrency->installEventFilter(this);
    outer->addWidget(cmbCurrency);
    auto* buttons = new QHBoxLayout;
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnContinue = new QPushButton(QStringLiteral("CONTINUE"), this);
    btnContinue->setObjectName(QStringLiteral("btnContinue"));
    btnContinue->setShortcut(Qt::Key_F10);
    // With auto-default off, Enter does not press whichever button Qt would pick; eventFilter
    // gives Enter its meaning in the combo.
    btnCancel->setAutoDefault(false);
    btnContinue->setAutoDefault(false);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnContinue);
    outer->addLayout(buttons);
    sbStatus = new ui::TillStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->addPanel(QStringLiteral("WQM004TB"), 100);
    sbStatus->addPanel(QStringLiteral("Preferred Settlement Currency"));
    outer->addWidget(sbStatus);
    connect(btnContinue, &QPushButton::clicked, this, &TfrmWQM004TB::btnContinueClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM004TB::btnCancelClick);
}

void TfrmWQM004TB::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
        ui::setKeyPicture(btnContinue, QStringLiteral("F10"));
    }
    if (xCCYCode.isEmpty())
        xCCYCode = sfg_CurrencySymbol();
    // The change handler must be off while the list is rebuilt. Otherwise clear() and the load
    // would fire it and overwrite xCCYCode before the search below uses it.
    QObject::disconnect(cmbCurrency, nullptr, this, nullptr);
    cmbCurrency->clear();
    sld_LoadCombo(QStringLiteral("SYSCURRENCYMST"), cmbCurrency, QStringLiteral("N"), QString(), QString());
    int selected = -1;
    for (int i = 0; i < cmbCurrency->count(); ++i)
        if (tender_CurrencyCodeOf(cmbCurrency->itemText(i)) == xCCYCode) {
            selected = i;
            break;
        }
    // With no match this stays -1 and nothing is selected, so CONTINUE without a choice yields an
    // empty code.
    cmbCurrency->setCurrentIndex(selected);
    connect(cmbCurrency, &QComboBox::currentIndexChanged, this, &TfrmWQM004TB::cmbCurrencyChange);
    // Set last on each show, so an exit that does not pass through CONTINUE with a code reads as a
    // cancel.
    xReturn = QStringLiteral("CANCEL");
}

void TfrmWQM004TB::cmbCurrencyChange() { xCCYCode = tender_CurrencyCodeOf(cmbCurrency->currentText()); }

void TfrmWQM004TB::btnContinueClick()
{
    // Read again here because the handler may never have run if the cashier kept the preselected
    // entry. An empty code leaves xReturn at "CANCEL" although the dialog result is Accepted.
    xCCYCode = tender_CurrencyCodeOf(cmbCurrency->currentText());
    if (!xCCYCode.isEmpty())
        xReturn.clear();
    done(QDialog::Accepted);
}

void TfrmWQM004TB::btnCancelClick() { done(QDialog::Rejected); }

// Esc arrives here, so it ends the dialog the same way as the button.
void TfrmWQM004TB::reject() { btnCancelClick(); }

bool TfrmWQM004TB::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == cmbCurrency && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnContinueClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace till
