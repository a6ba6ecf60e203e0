// The card terminal settings screen: the till's own pin entry device row.
#include "core/screens/WQM630T.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/screens/CMN910.h"
#include "core/screens/LookupCombos.h"
#include "core/screens/TillEditKit.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {

// Shows the till's stored card terminal row for editing, checks what was entered and writes it
// back. On showing, the row id is reset, the printer list is loaded and ExtractData fills the
// fields; a failed read closes the dialog. Saving goes through Validation, which gathers the
// widgets into one TCardDeviceEntry, and that same entry is written and then copied to the
// session. m_recId carries the id from the read to the checks, and m_lastEdit tells the on-screen
// keyboard which field to fill.
const QString kUnit = QStringLiteral("WQM630T");

// The validator is a child of its edit and is deleted with it. It acts on typing only: setText
// bypasses a validator, so typeOnKeyboard has to upper-case its text itself. The maximum length
// does apply to setText as well and cuts longer text.
QLineEdit* upperEdit(const QString& name, int maxLength, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setValidator(new UpperCaseValidator(e));
    e->setMaxLength(maxLength);
    return e;
}

// With no focus policy, neither Tab nor a click lands here, so the cursor moves only between
// fields that can be changed.
QLineEdit* readOnlyEdit(const QString& name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

} // namespace

TfrmWQM630T::TfrmWQM630T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM630T"));
    setWindowTitle(QStringLiteral("Brevant Offline Till: Pin Entry Device Settngs"));
    setModal(true);
    resize(760, 560);

    edDeviceID = upperEdit(QStringLiteral("edDeviceID"), 45, this);
    edBankName = upperEdit(QStringLiteral("edBankName"), 30, this);
    edMacID = readOnlyEdit(QStringLiteral("edMacID"), this);
    edUniqueID = upperEdit(QStringLiteral("edUniqueID"), 45, this);
    edSerialNo = upperEdit(QStringLiteral("edSerialNo"), 45, this);
    cbIssuer = new QComboBox(this);
    cbIssuer->setObjectName(QStringLiteral("cbIssuer"));
    cbIssuer->addItems(kCardIssuers);
    edTillNo = readOnlyEdit(QStringLiteral("edTillNo"), this);
    chkStatus = new QCheckBox(QStringLiteral("Activate the Device on This TILL"), this);
    chkStatus->setObjectName(QStringLiteral("chkStatus"));
    // Built without upperEdit because the base URL keeps the case it is typed in; typeOnKeyboard
    // makes the same exception.
    edHostAddress = new QLineEdit(this);
    edHostAddress->setObjectName(QStringLiteral("edHostAddress"));
    edHostAddress->setPlaceholderText(kBaseURLHint);
    cbPrinter = new QComboBox(this);
    cbPrinter->setObjectName(QStringLiteral("cbPrinter"));

    // The row labels are also read back by typeOnKeyboard as captions, so a field it can fill
    // needs its label in this form.
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Terminal ID"), edDeviceID);
    form->addRow(QStringLiteral("Device of Bank"), edBankName);
    form->addRow(QStringLiteral("MAC Address"), edMacID);
    form->addRow(QStringLiteral("Unique ID"), edUniqueID);
    form->addRow(QStringLiteral("Serial No."), edSerialNo);
    form->addRow(QStringLiteral("Issuer"), cbIssuer);
    form->addRow(QStringLiteral("This Till Number"), edTillNo);
    form->addRow(QString(), chkStatus);
    form->addRow(QStringLiteral("Base URL"), edHostAddress);
    form->addRow(QStringLiteral("Default Printer"), cbPrinter);

    btnSave = new QPushButton(QStringLiteral("SAVE CHANGES"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setShortcut(Qt::Key_F10);
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnKeyboard = new QPushButton(QStringLiteral("Keyboard"), this);
    btnKeyboard->setObjectName(QStringLiteral("btnKeyboard"));
    // The field being typed into keeps the focus.
    btnKeyboard->setFocusPolicy(Qt::NoFocus);
    // Push buttons in a QDialog are auto-default, which would let Enter in a field press one of
    // them. Turning that off means Enter can't save half-entered settings.
    for (QPushButton* b : {btnSave, btnCancel, btnKeyboard}) {
        b->setMinimumSize(140, 48);
        b->setAutoDefault(false);
    }
    ui::setKeyPicture(btnSave, QStringLiteral("F10"));
    // ESC needs only the picture: QDialog itself rejects on Escape.
    ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));

    m_status = new ui::TillStatusBar(this);
    m_status->setObjectName(QStringLiteral("StatusBar"));
    m_status->addPanel(kUnit, 90);
    m_status->addPanel();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnKeyboard);
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addStretch();
    outer->addLayout(buttons);
    outer->addWidget(m_status);

    // Remembers the last editable field that had the focus, so moving on to a combo box or check
    // box does not lose it. When the application loses the focus, now is null, matches no field
    // and leaves m_lastEdit as it was.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (QLineEdit* e : {edDeviceID, edBankName, edUniqueID, edSerialNo, edHostAddress})
            if (now == e)
                m_lastEdit = e;
    });
    connect(btnSave, &QPushButton::clicked, this, &TfrmWQM630T::save);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnKeyboard, &QPushButton::clicked, this, &TfrmWQM630T::typeOnKeyboard);
}

// The widget's own teardown moves the focus, and QObject drops the connection only after the
// dialog's members are gone: the watch must end here.
TfrmWQM630T::~TfrmWQM630T() { disconnect(m_focusWatch); }

// Runs at each showing, not once per dialog, so the resets below must come before ExtractData,
// which sets only what the stored row supplies.
void TfrmWQM630T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    edTillNo->setText(Glob().SessionTillNo);
    m_recId = 0;
    chkStatus->setChecked(false);
    cbIssuer->setCurrentIndex(-1);
    // The list must be filled before ExtractData runs, since the stored printer is selected by
    // looking up its name in it.
    sld_LoadPrintersCombo(cbPrinter);
    // The close is queued so that it happens after the show event has finished; calling done()
    // here would hide the dialog while it is still being shown.
    if (!ExtractData())
        QMetaObject::invokeMethod(
            this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
    edDeviceID->setFocus();
}

// Returns false only when the read itself fails. A till with no stored row is a normal case: the
// result is true and the user can fill in a first entry.
bool TfrmWQM630T::ExtractData()
{
    TCardDeviceEntry stored;
    bool found = false;
    QString error;
    if (!scd_ReadCardDevice(stored, m_recId, found, error)) {
        sfg_ShowSystemError(QStringLiteral("630T-001"),
                            QStringLiteral("SQL Error on Table: SYSCardDevices :-\r") + error, kUnit,
                            QStringLiteral("ExtractData"));
        return false;
    }
    if (!found)
        return true;
    edDeviceID->setText(stored.DeviceID);
    edBankName->setText(stored.BankName);
    edMacID->setText(stored.DefaultMACID);
    edUniqueID->setText(stored.UniqueID);
    edSerialNo->setText(stored.SerialNo);
    edHostAddress->setText(stored.HostAddress);
    chkStatus->setChecked(stored.Active);
    // An issuer that is not in the list gives index -1, which leaves the combo box without a
    // selection.
    if (!stored.IssuerText.isEmpty())
        cbIssuer->setCurrentIndex(cbIssuer->findText(stored.IssuerText));
    // Unlike the issuer, a printer that is no longer listed does not clear the combo box; the
    // selection left by the printer load stays.
    if (!stored.DefaultPrinter.trimmed().isEmpty()) {
        const int i = cbPrinter->findText(stored.DefaultPrinter);
        if (i >= 0)
            cbPrinter->setCurrentIndex(i);
    }
    return true;
}

// Typed text is trimmed here, so the checks and the write see the same values. The MAC address is
// passed back as it was loaded, because the user can't edit it.
TCardDeviceEntry TfrmWQM630T::entry() const
{
    TCardDeviceEntry e;
    e.DeviceID = edDeviceID->text().trimmed();
    e.BankName = edBankName->text().trimmed();
    e.DefaultMACID = edMacID->text();
    e.UniqueID = edUniqueID->text().trimmed();
    e.SerialNo = edSerialNo->text().trimmed();
    e.IssuerText = cbIssuer->currentText();
    e.HostAddress = edHostAddress->text().trimmed();
    e.Active = chkStatus->isChecked();
    e.DefaultPrinter = cbPrinter->currentText();
    return e;
}

// Maps the field named by a failed check to the widget that should get the focus. None gives null,
// and Validation then leaves the focus where it is.
QWidget* TfrmWQM630T::fieldWidget(TCardField field) const
{
    switch (field) {
    case TCardField::DeviceID:
        return edDeviceID;
    case TCardField::BankName:
        return edBankName;
    case TCardField::UniqueID:
        return edUniqueID;
    case TCardField::SerialNo:
        return edSerialNo;
    case TCardField::Issuer:
        return cbIssuer;
    case TCardField::HostAddress:
        return edHostAddress;
    case TCardField::Printer:
        return cbPrinter;
    case TCardField::None:
        break;
    }
    return nullptr;
}

// Fills the caller's entry as well as judging it, so save writes exactly what was checked. A
// failed read during the checks gets an error dialog; a refused value only gets a status bar
// message and the focus.
bool TfrmWQM630T::Validation(TCardDeviceEntry& e)
{
    // Clears the message of an earlier attempt first, so an old error can't stand beside a passed
    // check.
    sfg_StatusBarReset(m_status, 1);
    e = entry();
    // The checks get the printers offered on this screen as plain names and need no access to the
    // combo box.
    QStringList printers;
    for (int i = 0; i < cbPrinter->count(); ++i)
        printers << cbPrinter->itemText(i);
    const TCardCheck check = scd_Validate(e, m_recId, printers);
    if (check.ok)
        return true;
    if (check.readFailed) {
        sfg_ShowSystemError(QStringLiteral("630T-002"), check.message, kUnit, QStringLiteral("Validation"));
        return false;
    }
    sfg_StatusBarMessage(QStringLiteral("Error"), check.message, m_status, 1);
    if (QWidget* w = fieldWidget(check.field))
        w->setFocus();
    return false;
}

void TfrmWQM630T::save()
{
    TCardDeviceEntry e;
    if (!Validation(e))
        return;
    // A failed write has been shown by the executor; what was typed stays on the screen.
    if (!scd_SaveCardDevice(e))
        return;
    // Done only after the write succeeded, so the session does not take over settings that were
    // not stored.
    scd_CopyToCardTerminal(e);
    accept();
}

void TfrmWQM630T::typeOnKeyboard()
{
    // Before any field has had the focus, the keyboard fills the Terminal ID.
    QLineEdit* target = m_lastEdit ? m_lastEdit : edDeviceID;
    const QFormLayout* form = findChild<QFormLayout*>();
    QString caption;
    if (form)
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(target)))
            caption = label->text();
    // GetValue takes the current text and returns the new one through the same variable; when it
    // returns false the field is left untouched.
    QVariant value = target->text();
    if (!TfrmCMN910::GetValue(value, caption, TEditType::Text, 0, this))
        return;
    const QString text = value.toString();
    // For example, "ab12" becomes "AB12" in the Serial No. field but stays "ab12" in the Base URL.
    target->setText(target == edHostAddress ? text : text.toUpper());
    target->setFocus();
}

} // namespace till
