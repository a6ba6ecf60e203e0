// The price check dialog: an item's price and stock without selling it.
#include "sales/screens/WQM002TB.h"

#include "core/DataUTIL.h"
#include "core/DebtorReads.h"
#include "core/Lookups.h"
#include "core/SvrTrig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/screens/TillEditKit.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/ShutKeys.h"
#include "platform/ui/TillStatusBar.h"
#include "sales/screens/SaleDialogKit.h"
#include "stock/FindItem.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {
// Finds an item by its scanned or typed code and shows its price, pack size, stock and, for users
// with the right, its costs. Enter in the scan field hides the previous result and starts the
// lookup, and the sell button appears when that succeeds. The lookup shows the balance on record,
// sends a request for a fresh one and starts a timer that reads the balance again. Balances and
// selling prices arrive in shared globals, so they are read straight after the call that fills
// them. The caller sets xPRCode beforehand and afterwards checks xSellItem before using the two
// codes.
const QString kUnit = QStringLiteral("WQM002TB");
const QString kRoutine = QStringLiteral("FindStockCode");
const QString kNothingToSell = QStringLiteral("There is no item to sell yet: scan or type the item's code first.");

QLabel* valueLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFrameShape(QFrame::StyledPanel);
    // Keeps the frame at a readable width while the label has no text.
    label->setMinimumWidth(120);
    return label;
}

// Lets pending paint events through but holds back keys and clicks, so a new scan can't start in
// the middle of the current work.
void repaintNow() { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }
} // namespace

TfrmWQM002TB::TfrmWQM002TB(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM002TB"));
    setWindowTitle(QStringLiteral("Item Price Check"));
    setModal(true);

    auto* heading = new QLabel(QStringLiteral("Item Price Check"), this);
    heading->setObjectName(QStringLiteral("lblHeading"));
    QFont big = heading->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    heading->setFont(big);

    edScanCode = new QLineEdit(this);
    edScanCode->setObjectName(QStringLiteral("edScanCode"));
    edScanCode->setMaxLength(25);
    // setValidator() doesn't take ownership; the edit given as parent is what deletes the
    // validator.
    edScanCode->setValidator(new UpperCaseValidator(edScanCode));
    edScanCode->installEventFilter(this);
    auto* scan = new QFormLayout;
    scan->addRow(QStringLiteral("Scan Item Code"), edScanCode);

    grpPrice = new QGroupBox(this);
    grpPrice->setObjectName(QStringLiteral("grpPrice"));
    lblPrice = new QLabel(QStringLiteral("R 0.00"), grpPrice);
    lblPrice->setObjectName(QStringLiteral("lblPrice"));
    QFont priceFont = lblPrice->font();
    priceFont.setPointSize(priceFont.pointSize() + 10);
    priceFont.setBold(true);
    lblPrice->setFont(priceFont);
    lblPackSize = valueLabel(QStringLiteral("lblPackSize"), grpPrice);
    mmDescription = new QPlainTextEdit(grpPrice);
    mmDescription->setObjectName(QStringLiteral("mmDescription"));
    mmDescription->setReadOnly(true);
    mmDescription->setMaximumHeight(70);
    lblOnhandCaption = new QLabel(QStringLiteral("Onhand"), grpPrice);
    lblOnhand = valueLabel(QStringLiteral("lblOnhand"), grpPrice);
    lblAsAt = new QLabel(grpPrice);
    lblAsAt->setObjectName(QStringLiteral("lblAsAt"));
    auto* price = new QFormLayout(grpPrice);
    price->addRow(QStringLiteral("Selling Price:"), lblPrice);
    price->addRow(QStringLiteral("Pack Size"), lblPackSize);
    price->addRow(mmDescription);
    price->addRow(lblOnhandCaption, lblOnhand);
    price->addRow(lblAsAt);

    grpCosts = new QGroupBox(this);
    grpCosts->setObjectName(QStringLiteral("grpCosts"));
    lblCostIncl = ssd_MoneyLabel(QStringLiteral("lblCostIncl"), grpCosts);
    lblProfit = ssd_MoneyLabel(QStringLiteral("lblProfit"), grpCosts);
    lblGP = ssd_MoneyLabel(QStringLiteral("lblGP"), grpCosts);
    auto* costs = new QFormLayout(grpCosts);
    costs->addRow(QStringLiteral("Cost Incl."), lblCostIncl);
    costs->addRow(QStringLiteral("Profit"), lblProfit);
    costs->addRow(QStringLiteral("G.P."), lblGP);

    grpStockCode = new QGroupBox(this);
    grpStockCode->setObjectName(QStringLiteral("grpStockCode"));
    lblStockCode = valueLabel(QStringLiteral("lblStockCode"), grpStockCode);
    lblLinkCode = valueLabel(QStringLiteral("lblLinkCode"), grpStockCode);
    auto* codes = new QFormLayout(grpStockCode);
    codes->addRow(QStringLiteral("Stock Code"), lblStockCode);
    codes->addRow(QStringLiteral("Link Code"), lblLinkCode);

    auto* keypad = new TDialogKeypad(this);

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setMinimumSize(150, 48);
    ui::setKeyPicture(btnClose, QStringLiteral("ESC"));
    btnSellItem = new QPushButton(QStringLiteral("Sell Item"), this);
    btnSellItem->setObjectName(QStringLiteral("btnSellItem"));
    btnSellItem->setMinimumSize(150, 48);
    btnSellItem->setShortcut(QKeySequence(Qt::Key_F5));
    ui::setKeyPicture(btnSellItem, QStringLiteral("F5"));

    stbMain = new ui::TillStatusBar(this);
    stbMain->setObjectName(QStringLiteral("stbMain"));
    stbMain->addPanel(kUnit, 80);
    stbMain->addPanel();

    tmrBalance = new ui::TillTimer(this);
    tmrBalance->setInterval(2000);
    // Each successful lookup gets one reread of the balance, not a repeating poll.
    tmrBalance->setSingleShot(true);

    auto* left = new QVBoxLayout;
    left->addLayout(scan);
    left->addWidget(grpPrice);
    left->addWidget(grpCosts);
    left->addWidget(grpStockCode);
    left->addStretch();
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addWidget(keypad);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnClose);
    buttons->addStretch();
    buttons->addWidget(btnSellItem);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(heading);
    outer->addLayout(body, 1);
    outer->addLayout(buttons);
    outer->addWidget(stbMain);
    sfg_NoDefaultButtons(this);

    // Closing needs no code of its own: xSellItem is false from the first show and becomes true in
    // sellClick alone.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSellItem, &QPushButton::clicked, this, &TfrmWQM002TB::sellClick);
    // F5 before an item was found says so.
    (new ui::ShutKeys(this))->add(btnSellItem, [] { sfg_ShowInformation(kNothingToSell); });
    connect(tmrBalance, &ui::TillTimer::OnTimer, this, &TfrmWQM002TB::timerTick);
}

// Outputs and groups are reset at the first show only, so hiding and showing the dialog again
// doesn't wipe an item already found.
void TfrmWQM002TB::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (property("shownOnce").toBool())
        return;
    setProperty("shownOnce", true);
    tmrBalance->stop();
    grpPrice->hide();
    grpCosts->hide();
    grpStockCode->hide();
    xSellItem = false;
    xStockCode.clear();
    xLinkCode.clear();
    setSellItem(false);
    edScanCode->setFocus();
}

// Enter starts the lookup, whether typed or sent by a scanner after the code. It is consumed here
// so that the dialog doesn't act on it as well.
bool TfrmWQM002TB::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == edScanCode && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            scanEntered();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Hiding and disabling go together: in either state Qt doesn't fire the button's F5 shortcut,
// which leaves the key to the message set up in the constructor.
void TfrmWQM002TB::setSellItem(bool on)
{
    btnSellItem->setVisible(on);
    btnSellItem->setEnabled(on);
}

void TfrmWQM002TB::scanEntered()
{
    // Everything from the last item goes out of sight before the lookup, so a code that isn't
    // found never stands above another item's price.
    setSellItem(false);
    grpPrice->hide();
    grpCosts->hide();
    grpStockCode->hide();
    mmDescription->clear();
    lblPackSize->clear();
    if (edScanCode->text().trimmed().isEmpty()) {
        // sellClick hands out the text of these labels, so the previous item's codes mustn't
        // remain in them.
        lblStockCode->clear();
        lblLinkCode->clear();
        setSellItem(true);
        return;
    }
    if (FindStockCode()) {
        setSellItem(true);
        return;
    }
    edScanCode->setFocus();
    // With the text selected, the next scan replaces the failed code instead of being added to it.
    edScanCode->selectAll();
}

// Goes from code to record id, item row, selling price and stock balance, then sends the request
// for a fresh balance. True means every step but the balance read worked; that one is reported and
// passed over. A failure after the item row was read leaves the groups on the screen, but
// scanEntered then doesn't offer the item for sale.
bool TfrmWQM002TB::FindStockCode()
{
    SysGlobals& g = Glob();
    sfg_StatusBarReset(stbMain, 1);
    // A tick still pending from the previous item must not fire during this lookup. With m_recId
    // at 0, timerTick does nothing until an item row has been read.
    tmrBalance->stop();
    m_recId = 0;
    int recId = 0;
    // False means the lookup itself failed, with the reason in LastErrorText. A code that simply
    // doesn't exist returns true and leaves recId at 0, which gets a status bar message instead of
    // an error box.
    if (!sfi_FindStockItem(edScanCode->text().trimmed(), recId)) {
        sfg_ShowSystemError(QStringLiteral("999-99"),
                            QStringLiteral("Error to finding stock code. Reason: ") + g.LastErrorText, kUnit, kRoutine);
        return false;
    }
    if (recId == 0) {
        sfg_StatusBarMessage(QStringLiteral("Error"), QStringLiteral("ITEM SCANNED WAS NOT FOUND"), stbMain, 1);
        edScanCode->setFocus();
        edScanCode->selectAll();
        return false;
    }

    TillQuery q(
        QStringLiteral("SELECT StockCode, LinkCode, Description1, PackSize, LastCostExcl, LastCostIncl, AvgCostExcl, "
                       "AvgCostIncl FROM STKMaster WHERE RecID = ?"),
        {recId});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("002BT-01"),
                            QStringLiteral("SQL Error on Table: STKMaster :-\r") + q.error(), kUnit, kRoutine);
        return false;
    }
    // The code led to an id, yet no row has it, for instance because the item was deleted between
    // the two reads.
    if (!q.next()) {
        sfg_StatusBarMessage(QStringLiteral("Error"), QStringLiteral("ITEM SCANNED by RecID NOT FOUND"), stbMain, 1);
        return false;
    }
    m_recId = recId;
    const QString stockCode = q.str(QStringLiteral("StockCode"));
    const QString linkCode = q.str(QStringLiteral("LinkCode"));
    grpPrice->show();
    grpStockCode->show();
    lblStockCode->setText(stockCode);
    lblLinkCode->setText(linkCode);
    lblPackSize->setText(q.str(QStringLiteral("PackSize")));
    mmDescription->setPlainText(q.str(QStringLiteral("Description1")));
    // A setting of L takes the last cost, and anything else, an empty setting included, takes the
    // average. Both cost figures follow the same choice, so they never mix the two methods.
    const bool lastCost = sfg_GetTillParam(QStringLiteral("CO"), 3).trimmed() == QLatin1String("L");
    m_costExcl = q.toDbl(lastCost ? QStringLiteral("LastCostExcl") : QStringLiteral("AvgCostExcl"));
    m_costIncl = q.toDbl(lastCost ? QStringLiteral("LastCostIncl") : QStringLiteral("AvgCostIncl"));

    if (!su_GetSellingPrice(stockCode, linkCode, xPRCode, QString())) {
        sfg_ShowSystemError(QStringLiteral("002BT-02"), g.LastErrorText, kUnit, kRoutine);
        return false;
    }
    const TSellingPrice& price = SellingPrice();
    // Price and cost are both exclusive figures here, while the price and cost labels show
    // inclusive ones. The displayed price less the displayed cost needn't equal the displayed
    // profit.
    m_profit = price.Excl - m_costExcl;
    // The percentage is taken on cost, not on the selling price. A price of 125 and a cost of 100
    // give a profit of 25 and 25 / 100 * 100 = 25; a price of 80 gives -20. A cost of zero gives 0
    // instead of a division by zero.
    m_gp = (m_costExcl != 0 && m_profit != 0) ? sfg_RoundValue(2, m_profit / m_costExcl * 100.0) : 0;
    lblPrice->setText(QStringLiteral("R ") + QString::number(price.Incl, 'f', 2));
    lblCostIncl->setText(ssd_Money(m_costIncl));
    lblProfit->setText(ssd_Money(m_profit));
    lblGP->setText(ssd_Money(m_gp));
    // The labels are filled for everyone and only the group's visibility depends on the right. Any
    // value but Y, also an empty one, hides it.
    grpCosts->setVisible(g.UserProfile.AllowViewCost.trimmed() == QLatin1String("Y"));

    // Hidden before the read, so that if it fails no balance of an earlier item is left showing.
    // showBalance brings them back.
    lblOnhandCaption->hide();
    lblOnhand->hide();
    lblAsAt->hide();
    if (sld_Get_STKBalance(stockCode))
        showBalance();
    else
        sfg_ShowSystemError(QStringLiteral("002BT-03"), g.LastErrorText, kUnit, kRoutine);

    SqlBatch batch;
    // The trigger request is shared, so it is cleared before this item's values go in; clearing it
    // later would lose them.
    svt_Clear();
    TriggerRequest().TxTp = QStringLiteral("STKBAL");
    TriggerRequest().StockCode = stockCode;
    if (!svt_Build(batch)) {
        sfg_ShowSystemError(QStringLiteral("002BT-04"),
                            QStringLiteral("Error Generating Trigger \r") + TriggerRequest().ErrorMessage, kUnit,
                            kRoutine);
        return false;
    }
    if (!tData().til_ExecSQL(batch, true))
        return false;
    // Started after the request has been executed, so the two seconds count from the moment the
    // server could begin on it.
    tmrBalance->start();
    return true;
}

// Call this directly after a successful sld_Get_STKBalance: the figure and its as-at text lie in
// general-purpose global buffers that other calls may overwrite.
void TfrmWQM002TB::showBalance()
{
    const SysGlobals& g = Glob();
    lblOnhand->setText(QString::number(g.DocBufDbl[0], 'f', 2));
    lblAsAt->setText(g.DocBufStr[0]);
    lblOnhandCaption->show();
    lblOnhand->show();
    lblAsAt->show();
}

void TfrmWQM002TB::timerTick()
{
    tmrBalance->stop();
    // The code comes from the label, not the scan field, where the cashier may already be typing
    // the next one. If this read fails, the first balance stays without a message, as nobody asked
    // for the refresh.
    if (m_recId == 0 || !sld_Get_STKBalance(lblStockCode->text()))
        return;
    showBalance();
    repaintNow();
}

void TfrmWQM002TB::sellClick()
{
    // isHidden() tells whether the button itself was hidden by setSellItem. isVisible() would also
    // be false whenever the dialog as a whole isn't on the screen.
    if (btnSellItem->isHidden())
        return;
    xSellItem = true;
    xStockCode = lblStockCode->text();
    xLinkCode = lblLinkCode->text();
    // No balance is to be read for a dialog that is closing.
    tmrBalance->stop();
    accept();
}

} // namespace till
