// "Redeem Vouchers": store vouchers scanned at the tender, each a payment row of the open document.
#include "wallets/vouchers/screens/WQM003TF.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "wallets/suiteapi/screens/CMN900.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {

// A display-only field. It takes no focus, so scanner input cannot land in it.
QLineEdit* amountField(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(Qt::AlignRight);
    return e;
}

// Rounds to cents without a thousands separator: 1234.5 becomes "1234.50".
QString money(double v) { return QString::number(sfg_RoundValue(2, v), 'f', 2); }

// The locale is fixed to English, so 1234.5 reads "1,234.50" whatever the system's regional
// settings are.
QString grouped(double v)
{
    QLocale c(QLocale::English);
    return c.toString(sfg_RoundValue(2, v), 'f', 2);
}

} // namespace

TfrmWQM003TF::TfrmWQM003TF(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM003TF"));
    setWindowTitle(QStringLiteral("Redeem Vouchers"));
    auto* outer = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Scan / Enter Voucher Number"), this), 0, 0);
    edVoucherNo = new QLineEdit(this);
    edVoucherNo->setObjectName(QStringLiteral("edVoucherNo"));
    fields->addWidget(edVoucherNo, 0, 1);
    btnKeyboard = new QPushButton(QStringLiteral("..."), this);
    btnKeyboard->setObjectName(QStringLiteral("btnKeyboard"));
    // Without focus of its own, a click on this button does not pull the focus from the number
    // field and so does not submit a half-typed number.
    btnKeyboard->setFocusPolicy(Qt::NoFocus);
    btnKeyboard->setAutoDefault(false);
    fields->addWidget(btnKeyboard, 0, 2);
    edVoucherTotal = amountField(this, "edVoucherTotal");
    edTotalDue = amountField(this, "edTotalDue");
    edChange = amountField(this, "edChange");
    fields->addWidget(new QLabel(QStringLiteral("Vouchers Scanned"), this), 1, 0);
    fields->addWidget(edVoucherTotal, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("Total Due"), this), 2, 0);
    fields->addWidget(edTotalDue, 2, 1);
    auto* changeLabel = new QLabel(QStringLiteral("Change"), this);
    changeLabel->setObjectName(QStringLiteral("lblChange"));
    fields->addWidget(changeLabel, 3, 0);
    fields->addWidget(edChange, 3, 1);
    outer->addLayout(fields);

    cxGrid1 = new QTableWidget(0, 6, this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setHorizontalHeaderLabels({QStringLiteral("Voucher No"), QStringLiteral("Expiry Date"),
                                        QStringLiteral("Till No."), QStringLiteral("Name"), QStringLiteral("Amount"),
                                        QStringLiteral("Account")});
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    cxGrid1->verticalHeader()->hide();
    outer->addWidget(cxGrid1, 1);

    auto* buttons = new QHBoxLayout;
    btnDeleteLine = new QPushButton(QStringLiteral("DELETE LINE"), this);
    btnDeleteLine->setObjectName(QStringLiteral("btnDeleteLine"));
    btnClose = new QPushButton(QStringLiteral("CANCEL"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnAccept = new QPushButton(QStringLiteral("ACCEPT"), this);
    btnAccept->setObjectName(QStringLiteral("btnAccept"));
    for (QPushButton* b : {btnDeleteLine, btnClose, btnAccept}) {
        // Keeps Enter, which scanners often send after the number, from pressing one of these
        // buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    StatusBar1 = new ui::TillStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->addPanel(QStringLiteral("WQM003TF"), 80);
    StatusBar1->addPanel(QString());
    outer->addWidget(StatusBar1);

    connect(edVoucherNo, &QLineEdit::returnPressed, this, &TfrmWQM003TF::edVoucherNoExit);
    // Return emits returnPressed and then editingFinished. The focus test lets this second path
    // act only when the field was really left, so one Return does not submit the number twice.
    connect(edVoucherNo, &QLineEdit::editingFinished, this, [this] {
        if (!edVoucherNo->hasFocus())
            edVoucherNoExit();
    });
    connect(btnAccept, &QPushButton::clicked, this, &TfrmWQM003TF::btnAcceptClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmWQM003TF::btnCloseClick);
    connect(btnDeleteLine, &QPushButton::clicked, this, &TfrmWQM003TF::btnDeleteLineClick);
    connect(btnKeyboard, &QPushButton::clicked, this, &TfrmWQM003TF::btnKeyboardClick);
}

// Runs its set-up once, after the caller has set xTotalDue. Vouchers already stored for the
// document appear straight away; if they cannot be read, the screen closes as rejected.
void TfrmWQM003TF::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnAccept, QStringLiteral("F10"));
        ui::setKeyPicture(btnClose, QStringLiteral("ESC"));
    }
    edTotalDue->setText(money(xTotalDue));
    if (!BuildGrid()) {
        done(QDialog::Rejected);
        return;
    }
    edVoucherNo->setFocus();
}

// Reloads m_rows from the stored rows instead of patching the grid, so it must follow each write
// or delete. Grid row i always shows m_rows[i], which DELETE LINE and the duplicate check rely on.
// On a failed read the error is shown and the grid and totals are left as they were.
bool TfrmWQM003TF::BuildGrid()
{
    QString error;
    if (!svr_ReadVoucherRows(m_rows, error)) {
        sfg_ShowSystemError(QStringLiteral("004CT-01"), kTempPaymentsListError + QLatin1Char('\r') + error,
                            kVoucherUnit, QStringLiteral("BuildGrid"));
        return false;
    }
    cxGrid1->setRowCount(0);
    cxGrid1->setRowCount(int(m_rows.size()));
    for (int i = 0; i < m_rows.size(); ++i) {
        const TStoreVoucherRow& r = m_rows.at(i);
        // The cell order must match the header labels set in the constructor.
        const QStringList cells{r.VoucherNo, r.VoucherExpDate,       r.TillNo,
                                r.VouchName, grouped(r.VouchAmount), r.Account};
        for (int c = 0; c < cells.size(); ++c)
            cxGrid1->setItem(i, c, new QTableWidgetItem(cells.at(c)));
    }
    recomputeTotals();
    return true;
}

void TfrmWQM003TF::recomputeTotals()
{
    // ACCEPT and CANCEL decide on m_total, so it is taken from the same rows the grid shows.
    m_total = svr_VoucherRowsTotal(m_rows);
    edVoucherTotal->setText(money(m_total));
    const double change = sfg_RoundValue(2, xTotalDue - m_total);
    edChange->setText(money(change));
    edChange->setVisible(change > 0);
    // The label has no member of its own and is found by the object name the constructor gave it.
    if (QWidget* label = findChild<QWidget*>(QStringLiteral("lblChange")))
        label->setVisible(change > 0);
}

// Looks the voucher up and checks it, but stores nothing; the caller writes the payment only on
// true. A failed lookup raises an error dialog, a duplicate only a status bar message. The number
// is compared exactly as given, so callers trim it first.
bool TfrmWQM003TF::Process_Voucher(const QString& number, TStoreVoucher& voucher)
{
    QString error;
    sfg_StatusBarReset(StatusBar1, 1);
    if (!svr_GetVoucherDetails(number, voucher, error)) {
        sfg_ShowSystemError(QStringLiteral("004CT-02"), kVoucherDetailsFailed + error, kVoucherUnit,
                            QStringLiteral("Process_Voucher"));
        return false;
    }
    for (const TStoreVoucherRow& r : std::as_const(m_rows))
        if (r.VoucherNo == number) {
            sfg_StatusBarMessage(QStringLiteral("Error"), kVoucherAlreadyScanned, StatusBar1, 1);
            edVoucherNo->setFocus();
            return false;
        }
    return true;
}

// Takes one scanned or typed number: check, store, reload, clear. On failure the text stays in the
// field so the cashier can correct it.
void TfrmWQM003TF::edVoucherNoExit()
{
    if (m_busy)
        return;
    const QString number = edVoucherNo->text().trimmed();
    if (number.isEmpty())
        return;
    // An error dialog takes the focus from the field, which fires editingFinished again; the flag
    // stops the same number from being processed a second time meanwhile.
    m_busy = true;
    TStoreVoucher voucher;
    if (Process_Voucher(number, voucher) && svr_WriteVoucherPayment(voucher)) {
        BuildGrid();
        edVoucherNo->clear();
    }
    m_busy = false;
    edVoucherNo->setFocus();
}

// F10 does not move the focus, so a number may still be waiting in the field. It is stored first,
// and if that fails the screen stays open with nothing accepted.
void TfrmWQM003TF::btnAcceptClick()
{
    sfg_StatusBarReset(StatusBar1, 1);
    const QString number = edVoucherNo->text().trimmed();
    if (!number.isEmpty()) {
        TStoreVoucher voucher;
        if (!Process_Voucher(number, voucher) || !svr_WriteVoucherPayment(voucher))
            return;
        // Cleared before the reload: the payment is already written, so if the reload fails,
        // pressing ACCEPT again does not submit the number once more.
        edVoucherNo->clear();
        if (!BuildGrid())
            return;
    }
    recomputeTotals();
    // Needs a positive total. Rows of 50 and 30 pass and hand 80 to the caller in
    // xVouchersEntered.
    if (m_total <= 0) {
        sfg_StatusBarMessage(QStringLiteral("Error"), kNoVouchersScanned, StatusBar1, 1);
        edVoucherNo->setFocus();
        return;
    }
    xVouchersEntered = m_total;
    done(QDialog::Accepted);
}

// With a zero total it closes without a question. Otherwise the cashier must confirm, also when
// the vouchers were scanned on an earlier visit, because m_total covers all rows loaded.
void TfrmWQM003TF::btnCloseClick()
{
    if (m_total != 0) {
        if (!sfg_AskYesNo(QStringLiteral("CANCEL"), QStringLiteral("Abort Voucher Capture ?")))
            return;
        // The rows stay when they cannot go, and so does the total they make.
        if (!svr_DeleteVoucherRows()) {
            BuildGrid();
            return;
        }
        xVouchersEntered = 0;
    }
    done(QDialog::Rejected);
}

// Escape and the window's close button go through the same question as CANCEL, so they cannot
// leave scanned rows behind unasked.
void TfrmWQM003TF::reject() { btnCloseClick(); }

void TfrmWQM003TF::btnDeleteLineClick()
{
    // currentRow() is -1 when no line is selected; then nothing happens.
    const int row = cxGrid1->currentRow();
    if (row < 0 || row >= m_rows.size())
        return;
    if (svr_DeleteVoucherRow(m_rows.at(row).RecID))
        BuildGrid();
}

void TfrmWQM003TF::btnKeyboardClick()
{
    if (edVoucherNo->isReadOnly())
        return;
    QVariant value = edVoucherNo->text();
    if (TfrmCMN900::GetNumber(value, QStringLiteral("Scan / Enter Voucher Number"), TEditType::Text, 0, this) &&
        !value.toString().trimmed().isEmpty()) {
        edVoucherNo->setText(value.toString());
        // setText() does not emit editingFinished, so the number is submitted here. A cancelled or
        // blank entry leaves the field as it was.
        edVoucherNoExit();
    }
}

void TfrmWQM003TF::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F10) {
        e->accept();
        btnAcceptClick();
        return;
    }
    // The number field has already reported Return through returnPressed; swallowing the key here
    // keeps QDialog from acting on it as well.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace till
