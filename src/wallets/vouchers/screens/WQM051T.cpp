/*
 * Captures returned stock as lines, processes the return and prints its document, plus a voucher
 * for a cash return. A scanned, typed or picked code leads to a stock read that fills the shared
 * CurrentDocument().Line; accepting it with a quantity turns that into an entry of m_unit.lines.
 * The grid, its totals row and the Generate button are redrawn from that list after each change.
 * The transaction type and account are set on first show, and the account is fixed once a line has
 * been accepted.
 */
#include "wallets/vouchers/screens/WQM051T.h"

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/screens/CMN910.h"
#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "print/SlipText.h"
#include "print/SysPrintControl.h"
#include "print/SysPrtVoucher.h"
#include "stock/FindItem.h"
#include "stock/GetStockData.h"
#include "stock/screens/WQM813T.h"
#include "wallets/suiteapi/screens/CMN900.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {
// In grid column order. refreshGrid counts on from colPrice to fill Price up to CostIncl, so those
// eight must stay adjacent and in this order.
const char* const kHeaders[] = {"Stock Code",  "Link Code",   "Description #1", "Quantity",  "Price",
                                "Total Incl.", "Total Excl.", "Total VAT",      "PriceExcl", "PriceIncl",
                                "CostExcl",    "CostIncl",    "Units",          "VATRate",   "StockType"};
// The sort order decides which codes get a button when there are more rows than buttons.
const QString kQuickScanRead =
    QStringLiteral("SELECT * FROM STKProperty WHERE CO = ? AND PropNo = ? ORDER BY PropCode");
const QString kLockedColour = QStringLiteral("#FFFAE6"); // $E6FAFF as the form's colour is written

QString twoDecimals(double v) { return sp_FormatFloat("%0.2f", v); }
} // namespace

// Builds the widgets and connects them; the starting values are set by FormShow, when the dialog
// first appears.
TfrmWQM051T::TfrmWQM051T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM051T"));
    setWindowTitle(QStringLiteral("Returns Voucher"));
    auto* outer = new QVBoxLayout(this);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Customer Account"), this), 0, 0);
    edAccount = new QLineEdit(this);
    edAccount->setObjectName(QStringLiteral("edAccount"));
    top->addWidget(edAccount, 0, 1);
    btnAccountSearch = new QPushButton(QStringLiteral("..."), this);
    btnAccountSearch->setObjectName(QStringLiteral("btnAccountSearch"));
    top->addWidget(btnAccountSearch, 0, 2);
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setReadOnly(true);
    top->addWidget(edName, 0, 3);
    rbCashReturn = new QRadioButton(QStringLiteral("Cash Return (Generate Voucher)"), this);
    rbCashReturn->setObjectName(QStringLiteral("rbCashReturn"));
    rbAccountReturn = new QRadioButton(QStringLiteral("Account Return (No Voucher)"), this);
    rbAccountReturn->setObjectName(QStringLiteral("rbAccountReturn"));
    top->addWidget(rbCashReturn, 1, 1);
    top->addWidget(rbAccountReturn, 1, 3);
    top->addWidget(new QLabel(QStringLiteral("Scan Code"), this), 2, 0);
    edStockCode = new QLineEdit(this);
    edStockCode->setObjectName(QStringLiteral("edStockCode"));
    top->addWidget(edStockCode, 2, 1);
    btnItemSearch = new QPushButton(QStringLiteral("..."), this);
    btnItemSearch->setObjectName(QStringLiteral("btnItemSearch"));
    top->addWidget(btnItemSearch, 2, 2);
    edDescription1 = new QLineEdit(this);
    edDescription1->setObjectName(QStringLiteral("edDescription1"));
    edDescription1->setReadOnly(true);
    top->addWidget(edDescription1, 2, 3);
    top->addWidget(new QLabel(QStringLiteral("Quantity"), this), 3, 0);
    edQuantity = new QSpinBox(this);
    edQuantity->setObjectName(QStringLiteral("edQuantity"));
    // The field holds what may be typed; the line check says why a value is refused.
    edQuantity->setRange(-99999, 99999);
    edQuantity->setAlignment(Qt::AlignCenter);
    top->addWidget(edQuantity, 3, 1);
    auto* qtyButtons = new QHBoxLayout;
    btnMinus = new QPushButton(QStringLiteral("-"), this);
    btnMinus->setObjectName(QStringLiteral("btnMinus"));
    btnPlus = new QPushButton(QStringLiteral("+"), this);
    btnPlus->setObjectName(QStringLiteral("btnPlus"));
    btnAccept = new QPushButton(QStringLiteral("ACCEPT LINE"), this);
    btnAccept->setObjectName(QStringLiteral("btnAccept"));
    qtyButtons->addWidget(btnMinus);
    qtyButtons->addWidget(btnPlus);
    qtyButtons->addWidget(btnAccept);
    top->addLayout(qtyButtons, 3, 3);
    outer->addLayout(top);

    grpQuickScan = new QGroupBox(QStringLiteral("[ QUICK SCAN ]"), this);
    grpQuickScan->setObjectName(QStringLiteral("grpQuickScan"));
    auto* quick = new QHBoxLayout(grpQuickScan);
    // The buttons are made once and hidden; Set_QuickScan_Buttons shows as many as there are
    // codes. The index is captured by value, so each button keeps its own.
    for (int i = 0; i < 6; ++i) {
        auto* b = new QPushButton(QStringLiteral("Quick Scan"), grpQuickScan);
        b->setObjectName(QStringLiteral("btnQuickScan%1").arg(i + 1));
        b->hide();
        quick->addWidget(b);
        btnQuickScan << b;
        connect(b, &QPushButton::clicked, this, [this, i] { btnQuickScanClick(i); });
    }
    outer->addWidget(grpQuickScan);

    grdLines = new QTableWidget(0, kColumnCount, this);
    grdLines->setObjectName(QStringLiteral("grdLines"));
    QStringList headers;
    for (const char* h : kHeaders)
        headers << QString::fromLatin1(h);
    grdLines->setHorizontalHeaderLabels(headers);
    grdLines->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outer->addWidget(grdLines, 1);

    auto* bottom = new QHBoxLayout;
    btnKeyboard = new QPushButton(QStringLiteral("Keyboard"), this);
    btnKeyboard->setObjectName(QStringLiteral("btnKeyboard"));
    btnDeleteLine = new QPushButton(QStringLiteral("DELETE LINE"), this);
    btnDeleteLine->setObjectName(QStringLiteral("btnDeleteLine"));
    btnClose = new QPushButton(QStringLiteral("CANCEL"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnGenerate = new QPushButton(QStringLiteral("GENERATE VOUCHER"), this);
    btnGenerate->setObjectName(QStringLiteral("btnGenerate"));
    for (QPushButton* b : {btnKeyboard, btnDeleteLine, btnClose, btnGenerate})
        bottom->addWidget(b);
    outer->addLayout(bottom);
    StatusBar1 = new ui::TillStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->addPanel(QStringLiteral("WQM051T"), 100);
    StatusBar1->addPanel(QString());
    outer->addWidget(StatusBar1);

    m_unit.status = [this](const QString& kind, const QString& text) {
        sfg_StatusBarMessage(kind, text, StatusBar1, 1);
    };
    m_unit.clearStatus = [this] { sfg_StatusBarReset(StatusBar1, 1); };

    // clicked is not sent by setChecked(), so FormShow can preselect a button without running this
    // handler and sets the type itself.
    connect(rbCashReturn, &QRadioButton::clicked, this, &TfrmWQM051T::rbCashReturnClick);
    connect(rbAccountReturn, &QRadioButton::clicked, this, &TfrmWQM051T::rbAccountReturnClick);
    // editingFinished comes on Enter and again when the focus leaves. The modified flag is cleared
    // before the check, which itself moves the focus, so one edit is checked once.
    connect(edAccount, &QLineEdit::editingFinished, this, [this] {
        if (edAccount->isModified()) {
            edAccount->setModified(false);
            edAccountExit();
        }
    });
    // Enter presses no button here: a scanner ends its code with Enter, and the code is the
    // item it names (the item search would book whatever the picker shows first).
    for (QPushButton* b : findChildren<QPushButton*>()) {
        // This loop must come after the last button is made, as findChildren returns only those
        // that exist already.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // Enter sends returnPressed first and editingFinished after it. Clearing the flag here stops
    // the second signal from looking up the same code again.
    connect(edStockCode, &QLineEdit::returnPressed, this, [this] {
        // Text placed by setText(), as after a pick, does not count as modified, so Enter on it
        // does nothing.
        if (!edStockCode->isModified())
            return;
        edStockCode->setModified(false);
        // The focus moves on only when the item was loaded. The quantity is selected so that
        // typing replaces it.
        if (edStockCodeExit()) {
            edQuantity->setFocus();
            edQuantity->selectAll();
        }
    });
    // Leaving by Tab or mouse loads the item too, but leaves the focus where the user has put it.
    connect(edStockCode, &QLineEdit::editingFinished, this, [this] {
        if (edStockCode->isModified()) {
            edStockCode->setModified(false);
            edStockCodeExit();
        }
    });
    connect(btnAccountSearch, &QPushButton::clicked, this, &TfrmWQM051T::btnAccountSearchClick);
    connect(btnItemSearch, &QPushButton::clicked, this, &TfrmWQM051T::btnItemSearchClick);
    connect(btnAccept, &QPushButton::clicked, this, &TfrmWQM051T::btnAcceptClick);
    // The spin box sends this on Enter and on losing the focus, and only Enter may accept the
    // line. Without the focus test, a click on ACCEPT LINE could add the line twice: once on
    // leaving the field and once for the click.
    connect(edQuantity, &QSpinBox::editingFinished, this, [this] {
        if (edQuantity->hasFocus())
            btnAcceptClick();
    });
    connect(btnPlus, &QPushButton::clicked, this, &TfrmWQM051T::btnPlusClick);
    connect(btnMinus, &QPushButton::clicked, this, &TfrmWQM051T::btnMinusClick);
    connect(btnDeleteLine, &QPushButton::clicked, this, &TfrmWQM051T::btnDeleteLineClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnGenerate, &QPushButton::clicked, this, &TfrmWQM051T::btnGenerateClick);
    connect(btnKeyboard, &QPushButton::clicked, this, &TfrmWQM051T::btnKeyboardClick);
    // The key works even while the Generate button is hidden, so btnGenerateClick has to check the
    // totals itself.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, &TfrmWQM051T::btnGenerateClick);
    // Delete is combined with Ctrl because the entry fields need the plain key for editing text.
    auto* del = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), this);
    connect(del, &QShortcut::activated, this, &TfrmWQM051T::btnDeleteLineClick);
    refreshGrid();
}

void TfrmWQM051T::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs FormShow once; a second run would put type, account and quantity back to their defaults
    // in the middle of a return.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Fails only if the query cannot be opened. Finding no rows is a success that leaves all the
// buttons hidden.
bool TfrmWQM051T::Set_QuickScan_Buttons(QString& error)
{
    TillQuery q(kQuickScanRead, {Glob().SessionCO, QStringLiteral("10")});
    if (!q.open()) {
        error = QStringLiteral("[%1.Set_QuickScan_Buttons] SQL Error reading object \"STKProperty\". Reason: %2")
                    .arg(QStringLiteral("WQM051T"), q.error());
        return false;
    }
    int i = 0;
    // Ends at whichever runs out first: with nine codes and six buttons the last three codes are
    // not offered.
    while (q.next() && i < btnQuickScan.size()) {
        // The caption is also data: btnQuickScanClick reads it back as the code to filter the
        // picker by.
        btnQuickScan[i]->setText(q.str(QStringLiteral("PropCode")));
        btnQuickScan[i]->show();
        ++i;
    }
    return true;
}

void TfrmWQM051T::FormShow()
{
    m_unit.clearStatus();
    btnKeyboard->setVisible(Glob().LayoutMode != QLatin1String("K"));
    QString error;
    if (!Set_QuickScan_Buttons(error)) {
        sfg_ShowSystemError(QStringLiteral("051T-001"),
                            QStringLiteral("Falied to set quick sacn buttons. Reason: ") + error, kReturnsVoucherUnit,
                            QStringLiteral("FormShow"));
        // Without its button setup the dialog closes at once, before any default has been set.
        reject();
        return;
    }
    btnGenerate->hide();
    edQuantity->setValue(1);
    rbCashReturn->setChecked(true);
    // The type is kept in both the unit and the shared header, and both are set before
    // edAccountExit checks the account, as in the two radio button handlers.
    m_unit.txTp = kCashReturnTxTp;
    CurrentDocument().Header.TxTp = kCashReturnTxTp;
    edAccount->setText(Glob().DefaultCashAccount);
    // setText() sends no editingFinished, so the account check has to be called by hand.
    edAccountExit();
    edStockCode->setFocus();
}

void TfrmWQM051T::edAccountExit()
{
    // An empty field is left alone, and after the first accepted line the account is no longer
    // checked or changed.
    if (edAccount->text().trimmed().isEmpty() || m_accountLocked)
        return;
    m_unit.account = edAccount->text().trimmed();
    const bool ok = m_unit.Process_AccountNo();
    // The unit may have altered the account during its check, so its value is written back even
    // when the check fails.
    edAccount->setText(m_unit.account);
    if (!ok) {
        edAccount->setFocus();
        return;
    }
    edName->setText(m_unit.name);
    edStockCode->setFocus();
}

void TfrmWQM051T::rbCashReturnClick()
{
    m_unit.txTp = kCashReturnTxTp;
    CurrentDocument().Header.TxTp = kCashReturnTxTp;
    // The account is checked again under the new type. Once lines exist this returns at once and
    // only the type changes.
    edAccountExit();
}

void TfrmWQM051T::rbAccountReturnClick()
{
    m_unit.txTp = kAccountReturnTxTp;
    CurrentDocument().Header.TxTp = kAccountReturnTxTp;
    // An account return does not start from the default cash account: the field is emptied, and
    // edAccountExit then returns at once and leaves the focus there. A different account stays and
    // is checked again.
    if (!m_accountLocked && edAccount->text().trimmed() == Glob().DefaultCashAccount.trimmed()) {
        edAccount->clear();
        edName->clear();
        edAccount->setFocus();
    }
    edAccountExit();
}

void TfrmWQM051T::btnAccountSearchClick()
{
    if (!m_unit.DebtorSearch()) {
        edAccount->setFocus();
        return;
    }
    edAccount->setText(m_unit.account);
    edName->setText(m_unit.name);
    // A picked account goes through the same check as a typed one.
    edAccountExit();
}

// Lets the user pick an item, limited by propCode for a quick-scan button or with an empty one for
// the plain search. On success the record id goes to recId and to sSearchRECID, the codes to the
// current line and the stock code to the entry field. On false, recId and the line are untouched.
bool TfrmWQM051T::pickItem(const QString& propCode, int& recId)
{
    TfrmWQM813T picker(this);
    picker.xPriceCode = CurrentDocument().Header.PriceCat;
    picker.xReturnsVoucher = true;
    picker.xPropCode = propCode;
    ui::execModal(picker);
    if (picker.xReturn != QLatin1String("OK"))
        return false;
    recId = sSearchRECID = picker.xRecID;
    TDocLineGroup& l = CurrentDocument().Line;
    l.StockCode = picker.xStockCode;
    l.LinkCode = picker.xLinkCode;
    l.Description1 = picker.xDescription1;
    // Set by program and so not marked as modified: leaving the field does not start another
    // lookup.
    edStockCode->setText(picker.xStockCode);
    return true;
}

bool TfrmWQM051T::loadByRecId(int recId)
{
    // The request is shared, so it is emptied first; codes left from an earlier read would
    // otherwise accompany this record id.
    sgsd_Clear_Request();
    StockRequest().RecID = recId;
    return sgsd_GetStockData();
}

bool TfrmWQM051T::loadByCodes()
{
    const TDocLineGroup& l = CurrentDocument().Line;
    // The codes are copied out before the clear, so the request can be filled from them whatever
    // the clear resets.
    const QString stock = l.StockCode, link = l.LinkCode;
    sgsd_Clear_Request();
    StockRequest().StockCode = stock;
    StockRequest().LinkCode = link;
    return sgsd_GetStockData();
}

void TfrmWQM051T::btnQuickScanClick(int index)
{
    int recId = 0;
    if (!pickItem(btnQuickScan.at(index)->text(), recId))
        return;
    // One tap books a line: pickItem has put the code in the entry field, and btnAcceptClick takes
    // it from there with the quantity now showing.
    if (loadByCodes())
        btnAcceptClick();
    else
        edStockCode->setFocus();
}

void TfrmWQM051T::btnItemSearchClick()
{
    int recId = 0;
    if (!pickItem(QString(), recId))
        return;
    // Reads by record id when the picker gave one, otherwise by stock and link code. Unlike the
    // quick-scan buttons this adds no line, so the quantity can still be changed.
    if (recId != 0 ? loadByRecId(recId) : loadByCodes())
        edDescription1->setText(CurrentDocument().Line.Description1);
    else
        edStockCode->setFocus();
}

// Loads the item named in the entry field and returns true only if that worked, which is what the
// Enter handler waits for before moving on to the quantity.
bool TfrmWQM051T::edStockCodeExit()
{
    const QString code = edStockCode->text().trimmed();
    if (code.isEmpty()) {
        edDescription1->setText(CurrentDocument().Line.Description1);
        return false;
    }
    int recId = 0;
    // False means the lookup itself failed and is reported. A code that matches nothing comes back
    // as true with recId 0 and only returns the focus to the field below.
    if (!sfi_FindStockItem(code, recId)) {
        sfg_ShowSystemError(QStringLiteral("999-99"),
                            QStringLiteral("Error to finding stock code. Reason: ") + Glob().LastErrorText,
                            kReturnsVoucherUnit, QStringLiteral("edStockCodeExit"));
        return false;
    }
    if (recId == 0 || !loadByRecId(recId)) {
        edStockCode->setFocus();
        return false;
    }
    edDescription1->setText(CurrentDocument().Line.Description1);
    return true;
}

void TfrmWQM051T::btnAcceptClick()
{
    m_unit.clearStatus();
    // Goes by the text in the field, not by the item loaded last, since the shared line may hold a
    // different item by now.
    const QString code = edStockCode->text().trimmed();
    if (code.isEmpty()) {
        edStockCode->setFocus();
        return;
    }
    const int quantity = edQuantity->value();
    // An empty answer means the quantity is accepted; any other text is the reason shown to the
    // user. This comes before the stock lookup, so a bad quantity costs no read.
    if (const QString refused = TReturnsVoucher::CheckQuantity(quantity); !refused.isEmpty()) {
        sfg_StatusBarMessage(QStringLiteral("Error"), refused, StatusBar1, 1);
        edQuantity->setFocus();
        return;
    }
    int recId = 0;
    if (!sfi_FindStockItem(code, recId)) {
        sfg_ShowSystemError(QStringLiteral("999-99"),
                            QStringLiteral("Error to finding stock code. Reason: ") + Glob().LastErrorText,
                            kReturnsVoucherUnit, QStringLiteral("btnAcceptClick"));
        return;
    }
    if (recId == 0 || !loadByRecId(recId)) {
        edStockCode->setFocus();
        return;
    }
    // LineFromLoaded is given only the quantity and takes the item from what loadByRecId has just
    // loaded, so nothing that reads other stock may come between the two.
    m_unit.lines << TReturnsVoucher::LineFromLoaded(quantity);
    refreshGrid();
    // The account applies to the whole return, so the first line fixes it.
    lockAccount();
    resetEntry();
}

// The spin box holds the value within its range: at 99999 a further step changes nothing.
void TfrmWQM051T::btnPlusClick() { edQuantity->setValue(edQuantity->value() + 1); }

void TfrmWQM051T::btnMinusClick()
{
    // A quantity below one is never a return.
    if (edQuantity->value() > 1)
        edQuantity->setValue(edQuantity->value() - 1);
}

void TfrmWQM051T::btnDeleteLineClick()
{
    const int row = grdLines->currentRow();
    // The totals row can be selected but is no line: with 3 lines it is row 3, which the size test
    // turns away. The tests run from left to right, so at(row) sees only valid rows.
    if (row < 0 || row >= m_unit.lines.size() || m_unit.lines.at(row).StockCode.trimmed().isEmpty())
        return;
    if (!sfg_AskYesNo(QStringLiteral("DELETE LINE"),
                      QStringLiteral("Delete Line : \r") + m_unit.lines.at(row).Description1))
        return;
    // Deleting the last line does not release the account; it stays locked until the dialog
    // closes.
    m_unit.lines.removeAt(row);
    refreshGrid();
    resetEntry();
}

void TfrmWQM051T::btnGenerateClick()
{
    btnGenerate->hide();
    m_unit.clearStatus();
    refreshGrid();
    // Covers F10, which can get here with no lines at all. A refusal keeps the lines, so they can
    // be corrected.
    if (const QString refused = m_unit.CheckTotals(); !refused.isEmpty()) {
        sfg_StatusBarMessage(QStringLiteral("Error"), refused, StatusBar1, 1);
        btnGenerate->setVisible(m_unit.TotalIncl() > 0);
        return;
    }
    if (!sfg_AskYesNo(QStringLiteral("RETURNS"), QStringLiteral("Process RETURN ?")))
        return;
    // The unit gets account and name as they stand on the screen now, just before it processes the
    // return.
    m_unit.account = edAccount->text().trimmed();
    m_unit.name = edName->text();
    // On failure the dialog stays open with its lines, and nothing is printed.
    if (!m_unit.Process_Return())
        return;
    SysGlobals& g = Glob();
    TPrintControl& p = PrintCtl();
    // The return has been processed by this point, so a printing failure below only warns and the
    // dialog still ends with accept().
    p.PrintTxTp = m_unit.txTp;
    p.PrintDocNo = m_unit.sDocNo;
    p.PrintIsReprint = false;
    if (!sp_PrintControl())
        sfg_ShowWarning(g.LastErrorText);
    // For these two printer types there is a pause after the document, before a voucher slip can
    // follow on the same paper.
    const QString kind = g.PrinterType.trimmed().toUpper();
    if (kind == QLatin1String("B") || kind == QLatin1String("D"))
        sfg_PaperTearOffPause();
    // Only a cash return gets a voucher; an account return ends with its document.
    if (m_unit.cashReturn()) {
        TVoucherSlipRequest& r = VoucherSlipRequest();
        r.DocTxTp = m_unit.txTp;
        r.DocNo = m_unit.sDocNo;
        r.TillNo = g.SessionTillNo;
        if (!spv_PrintVoucher(QStringLiteral("R"), m_unit.sVoucherNo, QStringLiteral("N")))
            sfg_ShowWarning(g.LastErrorText);
    }
    accept();
}

void TfrmWQM051T::btnKeyboardClick()
{
    QWidget* focused = QApplication::focusWidget();
    // The field that has the focus decides which pad opens; with the focus elsewhere nothing
    // happens.
    if (focused == edQuantity) {
        QVariant value = edQuantity->value();
        // A cancelled pad or a zero leaves the quantity as it was. Any other number is set and the
        // line accepted at once, as Enter in the field would do.
        if (TfrmCMN900::GetNumber(value, QStringLiteral("Quantity"), TEditType::Numeric, 0, this) &&
            value.toInt() != 0) {
            edQuantity->setValue(value.toInt());
            btnAcceptClick();
        }
        return;
    }
    QLineEdit* edit = focused == edAccount ? edAccount : focused == edStockCode ? edStockCode : nullptr;
    // This also covers the account field after lockAccount has made it read-only.
    if (!edit || edit->isReadOnly())
        return;
    QVariant value = edit->text();
    if (!TfrmCMN910::GetValue(value,
                              edit == edAccount ? QStringLiteral("Customer Account") : QStringLiteral("Scan Code"),
                              TEditType::Text, 0, this))
        return;
    // Text set by program raises no edit signal, so the matching exit handler is called below.
    edit->setText(value.toString());
    if (value.toString().trimmed().isEmpty())
        return;
    if (edit == edAccount)
        edAccountExit();
    else
        edStockCodeExit();
}

// Rebuilds the whole grid from m_unit.lines and shows or hides the Generate button, so it must run
// after each change to the list.
void TfrmWQM051T::refreshGrid()
{
    const int lines = int(m_unit.lines.size());
    // The sums' row follows the lines; with no line there is nothing to add up.
    grdLines->setRowCount(lines > 0 ? lines + 1 : 0);
    const auto put = [this](int row, int col, const QString& text, Qt::Alignment align) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(align | Qt::AlignVCenter);
        grdLines->setItem(row, col, item);
    };
    for (int r = 0; r < lines; ++r) {
        const TReturnLine& l = m_unit.lines.at(r);
        put(r, colStockCode, l.StockCode, Qt::AlignLeft);
        put(r, colLinkCode, l.LinkCode, Qt::AlignLeft);
        put(r, colDescription1, l.Description1, Qt::AlignLeft);
        put(r, colQuantity, twoDecimals(l.Quantity), Qt::AlignHCenter);
        // Must follow the column order from colPrice on: i = 3 writes TotalVAT under "Total VAT",
        // three columns to the right of "Price".
        const double values[] = {l.Price,     l.TotalIncl, l.TotalExcl, l.TotalVAT,
                                 l.PriceExcl, l.PriceIncl, l.CostExcl,  l.CostIncl};
        for (int i = 0; i < 8; ++i)
            put(r, colPrice + i, twoDecimals(values[i]), Qt::AlignRight);
        put(r, colUnits, QString::number(l.Units), Qt::AlignHCenter);
        put(r, colVATRate, twoDecimals(l.VATRate), Qt::AlignRight);
        put(r, colStockType, l.StockType, Qt::AlignLeft);
    }
    // Stands before the early return, so the button also disappears when the last line has been
    // deleted.
    btnGenerate->setVisible(m_unit.TotalIncl() > 0);
    if (lines == 0)
        return;
    // The footer row: the sums, named as such.
    for (int c = 0; c < kColumnCount; ++c)
        put(lines, c, QString(), Qt::AlignLeft);
    // The loop above has given every cell of this row an item. The bold loop at the end relies on
    // that, as item() returns null for a cell never set.
    put(lines, colDescription1, QStringLiteral("TOTAL"), Qt::AlignRight);
    put(lines, colTotalIncl, twoDecimals(m_unit.TotalIncl()), Qt::AlignRight);
    put(lines, colTotalExcl, twoDecimals(m_unit.TotalExcl()), Qt::AlignRight);
    put(lines, colTotalVAT, twoDecimals(m_unit.TotalVAT()), Qt::AlignRight);
    QFont bold = grdLines->font();
    bold.setBold(true);
    for (int c = 0; c < kColumnCount; ++c)
        grdLines->item(lines, c)->setFont(bold);
}

// Runs for each accepted line, though after the first it changes nothing. Click focus takes the
// field out of the Tab order but still lets its text be selected and copied.
void TfrmWQM051T::lockAccount()
{
    m_accountLocked = true;
    edAccount->setReadOnly(true);
    edAccount->setFocusPolicy(Qt::ClickFocus);
    edAccount->setStyleSheet(QStringLiteral("background-color: %1;").arg(kLockedColour));
    btnAccountSearch->hide();
}

void TfrmWQM051T::resetEntry()
{
    edStockCode->clear();
    edDescription1->clear();
    // A quantity entered for one item must not carry over to the next.
    edQuantity->setValue(1);
    edStockCode->setFocus();
}

} // namespace till
