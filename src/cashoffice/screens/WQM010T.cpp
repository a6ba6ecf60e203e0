// The cash-up screen: a cash-up's values, the final pickup, closing the till, the value slips.
#include "cashoffice/screens/WQM010T.h"

#include "cashoffice/CashOfficeCashUnit.h"
#include "cashoffice/CashupClose.h"
#include "cashoffice/DeviceFloat.h"
#include "cashoffice/screens/SessionScreenKit.h"
#include "cashoffice/screens/PickupScreenKit.h"
#include "cashoffice/screens/WQM815T.h"
#include "core/DataUTIL.h"
#include "core/Lookups.h"
#include "core/SuperAuth.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/TillStatus.h"
#include "core/screens/LookupCombos.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "print/SysKickDraw.h"
#include "print/SysSlip.h"
#include "recycler/CashRecycler.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace till {

namespace {
const QString kUnit = QStringLiteral("WQM010T");
// Goes before the reason of a close that failed under 010T-003; btnCloseTillClick shows the other
// two kinds of failure without it.
const QString kCloseError = QStringLiteral("Error Closing TILL : ");
const QString kTillClosed = QStringLiteral("TILL CLOSED\r\rTill Program will CLOSE");
// Said by keyPressEvent for F2, F3, F5, F9 and F11 while the balancing page is up.
const QString kCashupPageKey = QStringLiteral("This key works on the Cashup page: press Back or Esc to return to it.");
const QString kPrintOnBalancingPage =
    QStringLiteral("Print works on the Till Balancing page: press View Values (F5) to show it first.");
const QString kEarlierCashupViewed =
    QStringLiteral("An earlier cash-up is only viewed: the till is closed from its open cash-up.");
const QString kDeviceCounts = QStringLiteral(
    "Capture Coinage is refused: on this till the cash device counts the cash (settings [CashDevice] Active, "
    "[CashCollect] Active).");
// Base colour of a field whose amount comes from a device or the coinage count and so cannot be
// typed.
const QColor kPaleYellow(255, 250, 230);
const QColor kCardsGreen(78, 175, 14);

// The index is the tender's place in the edFP, edPU and edTV arrays, in the label tables below and
// in the amount arrays of TCashupValues, so the order must be the same in all of them. The suffix
// also completes the object names: "Cash" gives edFPCash, edPUCash, edTVCash, lblPUCash and
// lblTVCash.
const char* const kTenderSuffix[kTenderCount] = {"Cash",    "Cheques", "CreditCards", "Vouchers", "Transfers",
                                                 "Wallets", "Tender1", "Tender2",     "Tender3",  "Tender4"};
const char* const kCashupLabels[kTenderCount] = {"Cash",    "Cheques",   "Cards",     "Vouchers",  "Transfers",
                                                 "Wallets", "Tender #1", "Tender #2", "Tender #3", "Tender #4"};
// The longer wording of the balancing page. For the four configurable tenders it is also the label
// the slip falls back on when the tender has no description.
const char* const kActivityLabels[kTenderCount] = {"Cash",          "Cheques",      "Credit Cards",  "Vouchers",
                                                   "Transfers",     "Wallets",      "Tender Type 1", "Tender Type 2",
                                                   "Tender Type 3", "Tender Type 4"};

// Blanks around the letter and its case do not matter, so " y " counts as yes. Anything else is
// no, an empty setting and "YES" included.
bool isYes(const QString& v) { return v.trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0; }

// The till activity's fields: name, label, the value set's member.
struct ActivityField {
    // The object name, which is also the key that field() finds the edit by.
    const char* name;
    const char* count; // nullptr: no count field
    const char* label;
    // A pointer to member, so one loop in showValues can read the total and the count of each row
    // from whichever value set is shown.
    TActivity TCashupValues::*member;
};
// One table serves both the constructor, which makes a row of widgets per entry in this order, and
// showValues, which fills them. The two names of a row are not derived from each other:
// edChangeVouchers goes with edPOSVCJCnt, so both have to be spelled out.
const ActivityField kActivity[] = {
    {"edPOSCSH", "edPOSCSHCnt", "Cash Sales", &TCashupValues::cashSales},
    {"edPOSCSR", "edPOSCSRCnt", "Cash Returns", &TCashupValues::cashReturns},
    {"edPOSASL", "edPOSASLCnt", "Account Sales", &TCashupValues::accountSales},
    {"edPOSART", "edPOSARTCnt", "Account Returns", &TCashupValues::accountReturns},
    {"edDEBPMT", "edDEBPMTCnt", "Account Payments", &TCashupValues::accountPayments},
    {"edDEBPMR", "edDEBPMRCnt", "Payment Reversals", &TCashupValues::paymentReversals},
    {"edPOSATM", "edPOSATMCnt", "Cash Backs (ATM)", &TCashupValues::cashBacks},
    {"edPOSCBK", "edPOSCBKCnt", "SASSA Payouts", &TCashupValues::grantPayouts},
    {"edPOSCVN", "edPOSCVNCnt", "Coinage Exchange", &TCashupValues::coinageExchange},
    {"edPOSVCS", "edPOSVCSCnt", "Cashed Vouchers", &TCashupValues::cashedVouchers},
    {"edNewVouchers", "edNewVouchersCnt", "Return Vouchers", &TCashupValues::returnVouchers},
    {"edVASSales", "edVASSalesCnt", "VAS Sales", &TCashupValues::vasSales},
    {"edChangeVouchers", "edPOSVCJCnt", "Change Vouchers", &TCashupValues::changeVouchers},
    {"edPOSWLW", "edPOSWLWCnt", "Withdrawals", &TCashupValues::walletWithdrawals},
    {"edPOSWLD", "edPOSWLDCnt", "Deposits", &TCashupValues::walletDeposits},
};

// "[ Values in Till ]": name, label, member.
struct TillField {
    const char* name;
    const char* label;
    double TCashupValues::*member;
};
// The table order is the row order on the page. The constructor looks up edTill_OverUnder by name
// once the rows are made, so that entry has to stay.
const TillField kTillValues[] = {
    {"edTill_OpenFloat", "Opening Float", &TCashupValues::openFloat},
    {"edTill_Cash", "ADD : Cash Taken", &TCashupValues::tillCash},
    {"edTill_Receipts", "ADD : Till Receipts", &TCashupValues::tillReceipts},
    {"edTill_Payouts", "LESS: Till PayOuts", &TCashupValues::tillPayouts},
    {"edTill_CashPickups", "LESS: Cash Pickups", &TCashupValues::cashPickups},
    {"edTill_CashTotal", "Cash in Till", &TCashupValues::cashTotal},
    {"edTill_CloseFloat", "LESS: Closing Float", &TCashupValues::tillCloseFloat},
    {"edTill_NettInTill", "Nett Cash in Till", &TCashupValues::nettInTill},
    {"edTill_ACNonCash", "Non-Cash Activity", &TCashupValues::acNonCash},
    {"edTill_PUNonCash", "Non-Cash Pickups", &TCashupValues::puNonCash},
    {"edTill_NonCashTotal", "Nett Pickups", &TCashupValues::nonCashTotal},
    {"edTill_OverUnder", "Over/Under", &TCashupValues::overUnder},
};

// Changes the Base role on a copy of the edit's palette, so its other colours stay as they were.
void paint(QLineEdit* edit, const QColor& colour)
{
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, colour);
    edit->setPalette(p);
    edit->setAutoFillBackground(true);
}
} // namespace

// Builds both pages, the timers, the status bar and the connections, but loads no data and touches
// no device; that waits for FormShow. The money fields are first made as children of the dialog
// and move to their page when the layout holding them is installed there.
TfrmWQM010T::TfrmWQM010T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM010T"));
    setWindowTitle(QStringLiteral("Cashup & Close Till"));
    setModal(true);
    resize(1000, 720);

    pgCashup = new QStackedWidget(this);
    pgCashup->setObjectName(QStringLiteral("pgCashup"));

    // ---- page "Cashup" ----
    auto* cashupPage = new QWidget(pgCashup);
    cashupPage->setObjectName(QStringLiteral("tsCashup"));
    cmbCashupNo = new QComboBox(cashupPage);
    cmbCashupNo->setObjectName(QStringLiteral("cmbCashupNo"));
    cmbCashupNo->setMinimumWidth(300);

    grpFinalPickup = new QGroupBox(QStringLiteral("[ Final Pickup ]"), cashupPage);
    grpFinalPickup->setObjectName(QStringLiteral("grpFinalPickup"));
    grpDaysPickups = new QGroupBox(QStringLiteral("[ Days Pickups ]"), cashupPage);
    grpDaysPickups->setObjectName(QStringLiteral("grpDaysPickups"));
    auto* fpGrid = new QGridLayout(grpFinalPickup);
    auto* puGrid = new QGridLayout(grpDaysPickups);
    // A tender has the same row number in both groups. Its label belongs to Days Pickups, which
    // stays visible when an earlier cash-up hides the Final Pickup group.
    for (int t = 0; t < kTenderCount; ++t) {
        const QString suffix = QString::fromLatin1(kTenderSuffix[t]);
        lblTender[t] = new QLabel(QString::fromLatin1(kCashupLabels[t]), grpDaysPickups);
        lblTender[t]->setObjectName(QStringLiteral("lblPU") + suffix);
        edFP[t] = moneyField(QStringLiteral("edFP") + suffix, false);
        edPU[t] = moneyField(QStringLiteral("edPU") + suffix, true);
        fpGrid->addWidget(edFP[t], t, 0);
        puGrid->addWidget(lblTender[t], t, 0);
        puGrid->addWidget(edPU[t], t, 1);
    }
    edFPTotalPickups = moneyField(QStringLiteral("edFPTotalPickups"), true);
    edPUTotalPickups = moneyField(QStringLiteral("edPUTotalPickups"), true);
    fpGrid->addWidget(edFPTotalPickups, kTenderCount, 0);
    puGrid->addWidget(new QLabel(QStringLiteral("Total"), grpDaysPickups), kTenderCount, 0);
    puGrid->addWidget(edPUTotalPickups, kTenderCount, 1);

    edOpenFloat = moneyField(QStringLiteral("edOpenFloat"), true);
    edCloseFloat = moneyField(QStringLiteral("edCloseFloat"), false);
    edTotalPickups = moneyField(QStringLiteral("edTotalPickups"), true);
    auto* floats = new QGridLayout;
    floats->addWidget(new QLabel(QStringLiteral("Opening Float"), cashupPage), 0, 0);
    floats->addWidget(edOpenFloat, 0, 1);
    floats->addWidget(new QLabel(QStringLiteral("Closing Float"), cashupPage), 1, 0);
    floats->addWidget(edCloseFloat, 1, 1);
    floats->addWidget(new QLabel(QStringLiteral("Total In Till"), cashupPage), 2, 0);
    floats->addWidget(edTotalPickups, 2, 1);

    pnlKeypad = new QWidget(cashupPage);
    pnlKeypad->setObjectName(QStringLiteral("pnlKeypad"));
    auto* keys = new QGridLayout(pnlKeypad);
    const QStringList keyTexts{QStringLiteral("7"),  QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("4"),
                               QStringLiteral("5"),  QStringLiteral("6"), QStringLiteral("1"), QStringLiteral("2"),
                               QStringLiteral("3"),  QStringLiteral("0"), QStringLiteral("."), QStringLiteral("BKSP"),
                               QStringLiteral("CLR")};
    for (int i = 0; i < keyTexts.size(); ++i) {
        auto* key = new QPushButton(keyTexts.at(i), pnlKeypad);
        key->setObjectName(QStringLiteral("btnKey") + keyTexts.at(i));
        // The field being typed in must keep the focus. If a key took it, editingFinished would
        // fire between two digits and Calculate_TILL_Totals would rewrite the half-typed amount.
        key->setFocusPolicy(Qt::NoFocus);
        key->setMinimumSize(56, 44);
        // Three keys to a row: "0" has index 9 and lands in row 3, column 0; "CLR" has index 12
        // and stands alone in row 4.
        keys->addWidget(key, i / 3, i % 3);
        // The key's text is copied into the handler, since keyTexts ends with the constructor.
        connect(key, &QPushButton::clicked, this, [this, text = keyTexts.at(i)] { keypadPress(text); });
    }

    btnCaptureCoinage = new QPushButton(QStringLiteral("Capture Coinage"), cashupPage);
    btnCaptureCoinage->setObjectName(QStringLiteral("btnCaptureCoinage"));
    btnCashDevice = new QPushButton(QStringLiteral("Device Cash"), cashupPage);
    btnCashDevice->setObjectName(QStringLiteral("btnCashDevice"));
    // FormShow shows it for a recycler; with a cash unit it appears when the connection is lost
    // and goes again once a reconnect starts.
    btnCashDevice->hide();
    btnViewTillValues = new QPushButton(QStringLiteral("View Values"), cashupPage);
    btnViewTillValues->setObjectName(QStringLiteral("btnViewTillValues"));
    btnCloseTill = new QPushButton(QStringLiteral("CLOSE TILL"), cashupPage);
    btnCloseTill->setObjectName(QStringLiteral("btnCloseTill"));
    btnKickDraw = new QPushButton(QStringLiteral("Open Till Draw"), cashupPage);
    btnKickDraw->setObjectName(QStringLiteral("btnKickDraw"));
    btnCancel = new QPushButton(QStringLiteral("Exit"), cashupPage);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnPickupValue = new QPushButton(QStringLiteral("RETRIEVE CASH DEVICE VALUE"), cashupPage);
    btnPickupValue->setObjectName(QStringLiteral("btnPickupValue"));
    // Stays hidden unless FormShow finds a recycler or a cash unit active.
    btnPickupValue->hide();

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Cashup No."), cashupPage));
    top->addWidget(cmbCashupNo);
    top->addStretch();
    auto* groups = new QHBoxLayout;
    groups->addWidget(grpFinalPickup);
    groups->addWidget(grpDaysPickups);
    auto* right = new QVBoxLayout;
    right->addLayout(floats);
    right->addWidget(pnlKeypad);
    right->addWidget(btnPickupValue);
    right->addStretch();
    groups->addLayout(right);
    auto* cashupButtons = new QHBoxLayout;
    for (QPushButton* b : {btnCancel, btnKickDraw, btnCaptureCoinage, btnCashDevice, btnViewTillValues})
        cashupButtons->addWidget(b);
    cashupButtons->addStretch();
    cashupButtons->addWidget(btnCloseTill);
    auto* cashupLayout = new QVBoxLayout(cashupPage);
    cashupLayout->addLayout(top);
    cashupLayout->addLayout(groups, 1);
    cashupLayout->addLayout(cashupButtons);
    // Becomes index 0 of the stack. The handlers test the page by number, so the two pages must be
    // added in this order.
    pgCashup->addWidget(cashupPage);

    // ---- page "Till Balancing" ----
    auto* balancingPage = new QWidget(pgCashup);
    balancingPage->setObjectName(QStringLiteral("tsTillBalancing"));
    grpBalancing = new QGroupBox(balancingPage);
    grpBalancing->setObjectName(QStringLiteral("grpBalancing"));
    auto* activity = new QGroupBox(QStringLiteral("[ Till Activity ]"), grpBalancing);
    auto* activityGrid = new QGridLayout(activity);
    // Goes on counting after the loop, so Nett Sales and the void count land below the last
    // activity row. It is set back to 0 for the "[ Values in Till ]" grid.
    int row = 0;
    for (const ActivityField& f : kActivity) {
        activityGrid->addWidget(new QLabel(QString::fromLatin1(f.label), activity), row, 0);
        activityGrid->addWidget(moneyField(QString::fromLatin1(f.name), true), row, 1);
        activityGrid->addWidget(moneyField(QString::fromLatin1(f.count), true), row, 2);
        ++row;
    }
    activityGrid->addWidget(new QLabel(QStringLiteral("Nett Sales"), activity), row, 0);
    activityGrid->addWidget(moneyField(QStringLiteral("edNettSales"), true), row++, 1);
    activityGrid->addWidget(new QLabel(QStringLiteral("Number of VOIDS"), activity), row, 0);
    activityGrid->addWidget(moneyField(QStringLiteral("edVoidCount"), true), row++, 1);

    auto* tillValues = new QGroupBox(QStringLiteral("[ Till Values from Till Activity ]"), grpBalancing);
    auto* tvGrid = new QGridLayout(tillValues);
    for (int t = 0; t < kTenderCount; ++t) {
        lblTVTender[t] = new QLabel(QString::fromLatin1(kActivityLabels[t]), tillValues);
        lblTVTender[t]->setObjectName(QStringLiteral("lblTV") + QString::fromLatin1(kTenderSuffix[t]));
        edTV[t] = moneyField(QStringLiteral("edTV") + QString::fromLatin1(kTenderSuffix[t]), true);
        tvGrid->addWidget(lblTVTender[t], t, 0);
        tvGrid->addWidget(edTV[t], t, 1);
    }
    tvGrid->addWidget(new QLabel(QStringLiteral("Total Activity"), tillValues), kTenderCount, 0);
    tvGrid->addWidget(moneyField(QStringLiteral("edActivityTotal"), true), kTenderCount, 1);
    tvGrid->addWidget(new QLabel(QStringLiteral("Non-Cash Activity"), tillValues), kTenderCount + 1, 0);
    tvGrid->addWidget(moneyField(QStringLiteral("edNonCashActivity"), true), kTenderCount + 1, 1);

    auto* inTill = new QGroupBox(QStringLiteral("[ Values in Till ]"), grpBalancing);
    auto* inTillGrid = new QGridLayout(inTill);
    row = 0;
    for (const TillField& f : kTillValues) {
        inTillGrid->addWidget(new QLabel(QString::fromLatin1(f.label), inTill), row, 0);
        inTillGrid->addWidget(moneyField(QString::fromLatin1(f.name), true), row++, 1);
    }
    // The loop above has just made this edit from the table. It is kept as a member because
    // showValues also paints it in the verdict's colour.
    edTill_OverUnder = field(QStringLiteral("edTill_OverUnder"));
    lblOverUnder = new QLabel(inTill);
    lblOverUnder->setObjectName(QStringLiteral("lblOverUnder"));
    inTillGrid->addWidget(lblOverUnder, row, 0, 1, 2);

    auto* balancingGroups = new QHBoxLayout(grpBalancing);
    balancingGroups->addWidget(activity);
    balancingGroups->addWidget(tillValues);
    balancingGroups->addWidget(inTill);
    btnBack = new QPushButton(QStringLiteral("Back"), balancingPage);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnPrintSlip = new QPushButton(QStringLiteral("Print"), balancingPage);
    btnPrintSlip->setObjectName(QStringLiteral("btnPrintSlip"));
    auto* balancingButtons = new QHBoxLayout;
    balancingButtons->addWidget(btnBack);
    balancingButtons->addStretch();
    balancingButtons->addWidget(btnPrintSlip);
    auto* balancingLayout = new QVBoxLayout(balancingPage);
    balancingLayout->addWidget(grpBalancing, 1);
    balancingLayout->addLayout(balancingButtons);
    // Index 1, the number that acExitExecute, btnPrintSlipClick and keyPressEvent compare with.
    pgCashup->addWidget(balancingPage);

    for (QPushButton* b : {btnCaptureCoinage, btnCashDevice, btnViewTillValues, btnPrintSlip, btnCloseTill, btnKickDraw,
                           btnCancel, btnBack, btnPickupValue}) {
        b->setMinimumSize(130, 50);
        // A QDialog makes its push buttons auto-default, and Enter would then press the focused
        // one. With that off, Enter reaches keyPressEvent, which moves to the next field.
        b->setAutoDefault(false);
    }

    // One shot, started by FormShow and again by the device button. The short delay lets the
    // handler that started it return before the inventory steps begin.
    tmInventoryOperation = new ui::TillTimer(this);
    tmInventoryOperation->setObjectName(QStringLiteral("tmInventoryOperation"));
    tmInventoryOperation->setInterval(100);
    tmInventoryOperation->setSingleShot(true);
    // One shot as well: it reads the cash unit's value once, shortly after FormShow has made the
    // unit.
    tmCGOperation = new ui::TillTimer(this);
    tmCGOperation->setObjectName(QStringLiteral("tmCGOperation"));
    tmCGOperation->setInterval(500);
    tmCGOperation->setSingleShot(true);

    StatusBar = new ui::TillStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    // Panel 0 holds the form code and panel 1 the messages; the 1 passed to the sfg_StatusBar
    // calls is that second panel.
    StatusBar->addPanel(kUnit, 90);
    StatusBar->addPanel();
    StatusBar->setOwnerDrawn(1, true);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(pgCashup, 1);
    outer->addWidget(StatusBar);

    // Leaving an editable amount recalculates the totals. The edits that show computed values need
    // no connection, as nothing is typed in them.
    for (int t = 0; t < kTenderCount; ++t)
        connect(edFP[t], &QLineEdit::editingFinished, this, &TfrmWQM010T::Calculate_TILL_Totals);
    connect(edCloseFloat, &QLineEdit::editingFinished, this, &TfrmWQM010T::Calculate_TILL_Totals);
    // The activated signal comes from the user's choice and not from setCurrentIndex, which is why
    // FormShow calls cmbCashupNoChange itself after selecting the first entry.
    connect(cmbCashupNo, &QComboBox::activated, this, &TfrmWQM010T::cmbCashupNoChange);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM010T::btnCancelClick);
    connect(btnViewTillValues, &QPushButton::clicked, this, &TfrmWQM010T::btnViewTillValuesClick);
    connect(btnBack, &QPushButton::clicked, this, &TfrmWQM010T::btnBackClick);
    connect(btnCaptureCoinage, &QPushButton::clicked, this, &TfrmWQM010T::btnCaptureCoinageClick);
    connect(btnKickDraw, &QPushButton::clicked, this, &TfrmWQM010T::btnKickDrawClick);
    connect(btnPrintSlip, &QPushButton::clicked, this, &TfrmWQM010T::btnPrintSlipClick);
    connect(btnCloseTill, &QPushButton::clicked, this, &TfrmWQM010T::btnCloseTillClick);
    connect(btnCashDevice, &QPushButton::clicked, this, &TfrmWQM010T::btnCashDeviceClick);
    connect(btnPickupValue, &QPushButton::clicked, this, &TfrmWQM010T::btnPickupValueClick);
    connect(tmInventoryOperation, &ui::TillTimer::OnTimer, this, &TfrmWQM010T::tmInventoryOperationTimer);
    connect(tmCGOperation, &ui::TillTimer::OnTimer, this, &TfrmWQM010T::tmCGOperationTimer);
}

// Defined here, where CashOfficeCashUnit.h is included, because destroying the owned cash unit
// needs its complete type.
TfrmWQM010T::~TfrmWQM010T() = default;

// Makes an amount edit starting at "0.00" and registers it under its name, which is how showValues
// finds it later. Names must therefore be unique, or a later edit takes the place of an earlier
// one. An editable field also gets the validator and the event filter that makes it the keypad's
// target; a read-only one stays out of the focus order. The validator acts on typed and inserted
// text and not on setText, so computed amounts are shown whatever their form.
QLineEdit* TfrmWQM010T::moneyField(const QString& name, bool readOnly)
{
    auto* edit = new QLineEdit(QStringLiteral("0.00"), this);
    edit->setObjectName(name);
    edit->setAlignment(Qt::AlignRight);
    edit->setMaxLength(16);
    if (readOnly) {
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
    } else {
        // Amounts only: digits, blanks between groups and at most two decimals.
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]{0,11}([.][0-9]{0,2})?")), edit));
        edit->installEventFilter(this);
    }
    m_fields.insert(name, edit);
    return edit;
}

// Remembers the editable field that last got the focus, for the keypad. It just watches: the event
// goes on to the base class and is not consumed.
bool TfrmWQM010T::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && !edit->isReadOnly())
            m_keypadTarget = edit;
    return QDialog::eventFilter(watched, event);
}

// Applies a pad key to the remembered field as if it had been typed there, at the cursor.
void TfrmWQM010T::keypadPress(const QString& key)
{
    QLineEdit* edit = m_keypadTarget;
    // The remembered field may have gone out of use since it had the focus: coinage or a device
    // can have made it read-only, or its page or group may be hidden.
    if (!edit || edit->isReadOnly() || !edit->isVisible())
        return;
    if (key == QLatin1String("CLR")) {
        edit->clear();
    } else if (key == QLatin1String("BKSP")) {
        edit->backspace();
    } else {
        QString text = edit->text();
        text.insert(edit->cursorPosition(), key);
        // The key is tried on a copy first and dropped when the result cannot become an amount:
        // with "12.50" and the cursor at its end, "3" would give "12.503", a third decimal, so
        // nothing is inserted.
        int pos = 0;
        if (edit->validator() && edit->validator()->validate(text, pos) == QValidator::Invalid)
            return;
        edit->insert(key);
    }
    // readTypedValues passes over fields that are not marked modified, so an amount entered on the
    // pad has to carry the mark just as a typed one does.
    edit->setModified(true);
}

// Switches a field between typed and supplied. The colour counts only for read-only; an editable
// field takes the dialog's own base colour, so a caller may then pass an empty QColor. The focus
// policy changes along with it, so Tab and Enter pass over a field that cannot be typed in.
void TfrmWQM010T::setReadOnlyField(QLineEdit* edit, bool readOnly, const QColor& colour)
{
    edit->setReadOnly(readOnly);
    edit->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
    paint(edit, readOnly ? colour : palette().color(QPalette::Base));
}

// Clears the message panel before writing, so nothing of an earlier message is left under the new
// one.
void TfrmWQM010T::statusMessage(const QString& kind, const QString& text)
{
    sfg_StatusBarReset(StatusBar, 1);
    sfg_StatusBarMessage(kind, text, StatusBar, 1);
}

void TfrmWQM010T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A dialog gets a show event each time it is shown, while the opening steps must run once. The
    // flag is set before FormShow, so a show event arriving during those steps does not start them
    // again.
    if (m_started)
        return;
    m_started = true;
    FormShow();
}

// Sets the state and the tenders first, then loads the list and its first cash-up, and turns to
// the devices last. The device timers are thus started when m_values already holds the cash-up
// whose closing float they will replace.
void TfrmWQM010T::FormShow()
{
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnCaptureCoinage, QStringLiteral("F2"));
        ui::setKeyPicture(btnCashDevice, QStringLiteral("F3"));
        ui::setKeyPicture(btnViewTillValues, QStringLiteral("F5"));
        ui::setKeyPicture(btnPrintSlip, QStringLiteral("F6"));
        ui::setKeyPicture(btnCloseTill, QStringLiteral("F9"));
        ui::setKeyPicture(btnKickDraw, QStringLiteral("F11"));
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
        ui::setKeyPicture(btnBack, QStringLiteral("ESC"));
    }
    sfg_StatusBarReset(StatusBar, 1);
    sCanExit = true;
    pgCashup->setCurrentIndex(0);
    sViewMode = false;
    xTillClosed = false;
    sCOFTillNo = sco_CashOfficeTillNo();

    // Without the right the button is not shown; its key says which right it wants.
    if (sfg_GetUserAccess(QStringLiteral("TIL"), 528) == QLatin1String("N"))
        btnPrintSlip->hide();
    SetupTenderFields();

    // A failed load is reported and the opening goes on. With an empty list cmbCashupNoChange
    // works on empty text, so the cash-up number and date are both empty.
    if (!sld_LoadCashupCombo(Glob().SessionTillNo, cmbCashupNo))
        sfg_ShowSystemError(QStringLiteral("999-99"), Glob().LastErrorText, kUnit, QStringLiteral("FormShow"));
    if (cmbCashupNo->count() > 0)
        cmbCashupNo->setCurrentIndex(0);
    cmbCashupNoChange();
    sTotalCoins = sTotalNotes = 0;

    // The screen keeps its own copies of the two settings: btnCloseTillClick turns them to "N" as
    // it shuts the devices, which must not change the settings themselves.
    sCIActive = Glob().CashCollectActive;
    sCGActive = Glob().CashDeviceActive;
    const bool recycler = isYes(sCIActive);
    const bool unit = isYes(sCGActive);
    // Without a device the cashier types the cash and the closing float, so both stay editable and
    // the drawer and coinage buttons stay in view.
    if (!recycler && !unit) {
        edFP[tdCash]->setFocus();
        return;
    }
    btnPickupValue->show();
    if (recycler) {
        btnCashDevice->setText(QStringLiteral("Inventory"));
        btnCashDevice->show();
        m_deviceKey = true;
        // Makes the timer's steps open a new session instead of relying on one marked open
        // earlier.
        gci().gci_DeviceOpen = false;
        // With a recycler the cash pickup is not typed; btnPickupValueClick works it out from the
        // inventory.
        setReadOnlyField(edFP[tdCash], true, kPaleYellow);
        tmInventoryOperation->start();
    }
    // Hiding these two also shuts their keys: the handlers for F11 and F2 test whether the button
    // is visible and explain the refusal.
    btnKickDraw->hide();
    btnCaptureCoinage->hide();
    // The closing float is what the device reports, so typing is off and readTypedValues leaves
    // the field alone.
    setReadOnlyField(edCloseFloat, true, kPaleYellow);
    if (unit) {
        // Both callbacks hold a pointer to this screen. FormClose therefore detaches the unit's
        // events before the dialog ends.
        m_cashUnit = std::make_unique<TCashOfficeCashUnit>(cgs_CashupClose());
        m_cashUnit->resultLine = [this](const QString& kind, const QString& text) { statusMessage(kind, text); };
        // The device button serves a cash unit just for reconnecting, so it is offered once the
        // link has dropped.
        m_cashUnit->connectionLost = [this] {
            btnCashDevice->show();
            m_deviceKey = true;
        };
        tmCGOperation->start();
    }
    edFP[tdCreditCards]->setFocus();
}

// Decides from the user profile which tenders the screen shows, names the four configurable ones
// and locks the card pickup where a terminal is set up. Cash is shown whatever the profile says.
void TfrmWQM010T::SetupTenderFields()
{
    const TUserProfile& user = Glob().UserProfile;
    const bool shown[kTenderCount] = {true,
                                      isYes(user.AllowCheques),
                                      isYes(user.AllowCreditCards),
                                      isYes(user.AllowVouchers),
                                      isYes(user.AllowTransfers),
                                      isYes(user.AllowWallets),
                                      isYes(user.allowTenderType(1)),
                                      isYes(user.allowTenderType(2)),
                                      isYes(user.allowTenderType(3)),
                                      isYes(user.allowTenderType(4))};
    for (int n = 0; n < 4; ++n) {
        const int t = tdTender1 + n;
        // Set even for a tender that is not shown, because slip() copies the four labels without
        // looking at the profile.
        m_tenderLabels[n] = QString::fromLatin1(kActivityLabels[t]);
        if (!shown[t])
            continue;
        QString description;
        // Profile tender types count from 1 and this loop from 0. When the lookup fails or the
        // description is blank the defaults stay: "Tender #1" on the cash-up page, "Tender Type 1"
        // on the balancing page and the slip.
        if (sld_GetTenderDesc(user.tenderType(n + 1), description) && !description.trimmed().isEmpty()) {
            m_tenderLabels[n] = description.trimmed();
            lblTender[t]->setText(m_tenderLabels[n]);
            lblTVTender[t]->setText(m_tenderLabels[n]);
        }
    }
    // Hiding concerns the display alone: showValues goes on filling these fields, and the amounts
    // of a hidden tender stay in m_values.
    for (int t = 0; t < kTenderCount; ++t) {
        edFP[t]->setVisible(shown[t]);
        edPU[t]->setVisible(shown[t]);
        lblTender[t]->setVisible(shown[t]);
        edTV[t]->setVisible(shown[t]);
        lblTVTender[t]->setVisible(shown[t]);
    }
    // Three things must hold together: the user may take cards, branch parameter 41 is "Y" and a
    // card terminal has a device ID. The card pickup then cannot be typed and is painted green.
    m_cardsLocked = shown[tdCreditCards] && isYes(sfg_GetTillParam(QStringLiteral("BRANCH"), 41)) &&
                    !Glob().CardTerminal.DeviceID.trimmed().isEmpty();
    if (m_cardsLocked)
        setReadOnlyField(edFP[tdCreditCards], true, kCardsGreen);
}

// Takes the number and the date out of the chosen entry and loads that cash-up. "57 - 3 Mar [x]"
// gives the number "57" and the date "3Mar": what stands before the first dash, then what stands
// between it and the bracket, blanks removed. Without a dash the whole entry is the number and the
// date is empty.
void TfrmWQM010T::cmbCashupNoChange()
{
    const QString item = cmbCashupNo->currentText();
    const int dash = int(item.indexOf(QLatin1Char('-')));
    QString number = dash < 0 ? item : item.left(dash);
    number.remove(QLatin1Char(' '));
    QString date;
    if (dash >= 0) {
        const int bracket = int(item.indexOf(QLatin1Char('['), dash));
        // The length stops short of the bracket; without one, -1 takes the rest of the entry.
        // Further dashes inside the date are kept, since only the first one splits.
        date = item.mid(dash + 1, bracket < 0 ? -1 : bracket - dash - 1);
        date.remove(QLatin1Char(' '));
    }
    sCashUpNo = number;
    sCashupDate = date;
    Extract_TillValues();
}

// Loads the cash-up into m_values and shows it. The screen is refreshed before the outcome is
// examined, so the fields agree with m_values after a failed read too. On failure or a missing
// cash-up it returns before the view mode is set, which leaves the mode and the buttons as they
// were.
bool TfrmWQM010T::Extract_TillValues()
{
    QString reason;
    grpBalancing->setTitle(QStringLiteral("[  Cashup No.: ") + sCashUpNo + QStringLiteral("  -  ") + sCashupDate +
                           QStringLiteral("  ]"));
    const CashupRead read = sco_ExtractTillValues(sCashUpNo, sCashupDate, m_values, reason);
    showValues();
    switch (read) {
    case CashupRead::Failed:
        // The detailed reason goes to the log, while the cashier sees the general text with the
        // cash-up number.
        sfg_AppLog(reason);
        sfg_ShowSystemError(QStringLiteral("010T-002"), kNoTillData + sCashUpNo, kUnit,
                            QStringLiteral("Extract_TillValues"));
        return false;
    // No message here: a cash-up that is not there is told apart from a read that failed.
    case CashupRead::Missing:
        return false;
    case CashupRead::Found:
        break;
    }
    // A cash-up read from history can be looked at but not closed, so its final pickup and CLOSE
    // TILL are hidden. btnCloseTillClick tests the mode again, because F9 works without the
    // button.
    sViewMode = m_values.fromHistory;
    grpFinalPickup->setVisible(!sViewMode);
    btnCloseTill->setVisible(!sViewMode);
    return true;
}

// Writes the whole screen from m_values, the one place the amounts are kept. Text typed but not
// yet read is overwritten, so readTypedValues has to run first where typing may be pending. The
// modified marks are cleared, so shown amounts are not later taken for typed ones.
void TfrmWQM010T::showValues()
{
    const TCashupValues& v = m_values;
    const auto money = [this](const QString& name, double value) {
        if (QLineEdit* e = field(name)) {
            e->setText(sco_AmountText(value));
            e->setModified(false);
        }
    };
    for (int t = 0; t < kTenderCount; ++t) {
        edFP[t]->setText(sco_AmountText(v.finalPickup[t]));
        edFP[t]->setModified(false);
        edPU[t]->setText(sco_AmountText(v.daysPickups[t]));
        edTV[t]->setText(sco_AmountText(v.tillActivity[t]));
    }
    money(QStringLiteral("edFPTotalPickups"), v.finalPickupTotal);
    money(QStringLiteral("edPUTotalPickups"), v.daysPickupsTotal);
    money(QStringLiteral("edTotalPickups"), v.totalInTill);
    money(QStringLiteral("edOpenFloat"), v.openFloat);
    money(QStringLiteral("edCloseFloat"), v.closeFloat);
    // The member pointer picks the row's activity out of the value set; the total goes out as an
    // amount and the count as a plain whole number.
    for (const ActivityField& f : kActivity) {
        money(QString::fromLatin1(f.name), (v.*(f.member)).total);
        field(QString::fromLatin1(f.count))->setText(QString::number((v.*(f.member)).count));
    }
    money(QStringLiteral("edNettSales"), v.nettSales);
    field(QStringLiteral("edVoidCount"))->setText(QString::number(v.voidCount));
    money(QStringLiteral("edActivityTotal"), v.activityTotal);
    money(QStringLiteral("edNonCashActivity"), v.nonCashActivity);
    for (const TillField& f : kTillValues)
        money(QString::fromLatin1(f.name), v.*(f.member));
    lblOverUnder->setText(sco_VerdictText(v.verdict));
    const TRgb c = sco_VerdictColour(v.verdict);
    paint(edTill_OverUnder, QColor(c.r, c.g, c.b));
}

// Carries typed amounts from the final pickups and the closing float into m_values. Returns false
// when at least one was refused; the others are taken over all the same.
bool TfrmWQM010T::readTypedValues()
{
    const auto read = [this](QLineEdit* edit, const QString& label, double& target) {
        // An untouched field has nothing new. A read-only one shows an amount from a device, the
        // coinage count or the card lock, which its text must not overwrite.
        if (!edit->isModified() || edit->isReadOnly())
            return true;
        double value = 0;
        QString reason;
        if (!sco_ReadAmount(edit->text(), label, value, reason)) {
            statusMessage(QStringLiteral("Error"), reason);
            // A refused text gives way to the last good amount, which m_values still holds, and
            // the field gets the focus with the reason on the status bar.
            edit->setText(sco_AmountText(target));
            edit->setModified(false);
            edit->setFocus();
            return false;
        }
        target = value;
        edit->setModified(false);
        return true;
    };
    bool ok = true;
    for (int t = 0; t < kTenderCount; ++t)
        ok = read(edFP[t], QStringLiteral("Final Pickup ") + lblTender[t]->text(), m_values.finalPickup[t]) && ok;
    ok = read(edCloseFloat, QStringLiteral("Closing Float"), m_values.closeFloat) && ok;
    return ok;
}

// The order matters: typed amounts go into m_values, the totals are worked out from them, and the
// result is shown. A refused amount does not stop it; the totals then use the earlier one. Closing
// the till is stricter and stops at that point.
void TfrmWQM010T::Calculate_TILL_Totals()
{
    readTypedValues();
    sco_CalculateTillTotals(m_values);
    showValues();
}

void TfrmWQM010T::btnCancelClick()
{
    if (m_busy)
        return;
    // Opening the coinage screen clears this flag. The next Exit then just sets it again, and the
    // one after that leaves.
    if (sCanExit) {
        done(QDialog::Rejected);
        return;
    }
    sCanExit = true;
}

// Esc steps back from the balancing page to the cash-up page first, and leaves the screen from
// there.
void TfrmWQM010T::acExitExecute()
{
    if (pgCashup->currentIndex() == 1)
        btnBackClick();
    else
        btnCancelClick();
}

// QDialog calls reject for its close box too, so that way out obeys the page and the busy flag
// just as Esc does.
void TfrmWQM010T::reject() { acExitExecute(); }

void TfrmWQM010T::btnViewTillValuesClick()
{
    if (m_busy)
        return;
    // Brings the balancing page up to date with amounts typed but not yet left by the focus.
    Calculate_TILL_Totals();
    // Names the same right as the check below; the two have to be changed together.
    Glob().AccessCheckText = QStringLiteral("UserGroup/User Access : [TIL] 516");
    if (!sfgen_CheckUserAccess(QStringLiteral("TIL"), 516, QStringLiteral("Y")))
        return;
    pgCashup->setCurrentIndex(1);
    btnBack->setFocus();
}

void TfrmWQM010T::btnBackClick() { pgCashup->setCurrentIndex(0); }

// Opens the coinage count and takes its total as the final cash pickup. A count that ends with
// "OK" locks the cash field, so the amount cannot drift from the coins and notes counted. Ending
// it otherwise withdraws the capture: the totals and the cash pickup go to zero and the field can
// be typed in again.
void TfrmWQM010T::btnCaptureCoinageClick()
{
    if (m_busy)
        return;
    // F2 gets here even when the button is hidden, as it is with a cash device, and is then
    // answered with the reason.
    if (!btnCaptureCoinage->isVisible()) {
        sco_SayKeyShut(kDeviceCounts);
        return;
    }
    sCanExit = false;
    TfrmWQM815T coinage(this);
    coinage.xCashupNo = sCashUpNo.toInt();
    coinage.xPickUpDate = kPickupInProgress;
    coinage.xPickUpTime = kPickupInProgress;
    coinage.xViewMode = sViewMode;
    ui::execModal(coinage);
    if (coinage.xReturn == QLatin1String("OK")) {
        sCoinageCaptured = true;
        sTotalCoins = coinage.xTotalCoins;
        sTotalNotes = coinage.xTotalNotes;
        m_values.finalPickup[tdCash] = sfg_RoundValue(2, coinage.xTotal);
        setReadOnlyField(edFP[tdCash], true, kPaleYellow);
        edFP[tdCash]->setModified(false);
        Calculate_TILL_Totals();
        return;
    }
    // An earlier cash-up was just being looked at, so nothing is withdrawn.
    if (sViewMode)
        return;
    sCoinageCaptured = false;
    sTotalCoins = sTotalNotes = 0;
    m_values.finalPickup[tdCash] = 0;
    setReadOnlyField(edFP[tdCash], false, QColor());
    edFP[tdCash]->setModified(false);
    Calculate_TILL_Totals();
    pgCashup->setCurrentIndex(0);
    edFP[tdCash]->setFocus();
}

void TfrmWQM010T::btnKickDrawClick()
{
    if (m_busy)
        return;
    // With a cash device the button is hidden, but F11 still calls this.
    if (!btnKickDraw->isVisible()) {
        sco_SayDrawerIsTheDevices();
        return;
    }
    // The drawer opens for those allowed to open it, as on the sales screen.
    Glob().AccessCheckText = QStringLiteral("UserGroup/User Access : [TIL] 532");
    if (!sfgen_CheckUserAccess(QStringLiteral("TIL"), 532, QStringLiteral("Y")))
        return;
    if (!ss_KickDraw())
        sfg_ShowSystemError(QStringLiteral("999-99"), Glob().LastErrorText, kUnit, QStringLiteral("btnKickDrawClick"));
}

// Copies the values, the names and the labels into one slip, so what is printed does not change
// with the screen or the session afterwards.
TCashupSlip TfrmWQM010T::slip() const
{
    TCashupSlip s;
    s.values = m_values;
    s.tillNo = Glob().SessionTillNo;
    s.cashierName = Glob().SessionCashierName;
    s.branchName = Glob().BranchDetails.BRName;
    for (int n = 0; n < 4; ++n)
        s.tenderLabels[n] = m_tenderLabels[n];
    return s;
}

void TfrmWQM010T::btnPrintSlipClick()
{
    if (m_busy)
        return;
    // F6 is let through on either page and answered here, unlike the keys that keyPressEvent stops
    // on the balancing page.
    if (pgCashup->currentIndex() != 1) {
        sco_SayKeyShut(kPrintOnBalancingPage);
        return;
    }
    Glob().AccessCheckText = QStringLiteral("UserGroup/User Access : [TIL] 528");
    if (!sfgen_CheckUserAccess(QStringLiteral("TIL"), 528, QStringLiteral("Y")))
        return;
    if (!sfg_AskPrint(QStringLiteral("Print Cashup Values ?")))
        return;
    // The slip changes nothing in the cash-up, so a failed print ends in a warning.
    QString reason;
    if (!sco_PrintCashupValues(slip(), reason))
        sfg_ShowWarning(ss_SlipNotPrinted(reason));
}

// Closes the till in a fixed order: confirm, read the typed amounts, shut the devices, close the
// cash-up, print, then leave with Accepted. A step that fails before the cash-up is closed leaves
// the screen up for another try. Once it is closed nothing turns back: a slip that fails to print
// just gives a warning.
void TfrmWQM010T::btnCloseTillClick()
{
    if (m_busy)
        return;
    if (sViewMode || !btnCloseTill->isVisible()) {
        sco_SayKeyShut(kEarlierCashupViewed);
        return;
    }
    sfg_StatusBarReset(StatusBar, 1);
    if (!sfg_AskYesNo(QStringLiteral("Close Till"), QStringLiteral("Close this Till?")))
        return;
    // A typed value that is not an amount stops the close; the field says why.
    if (!readTypedValues())
        return;
    // The request below takes the closing float and the over/under from m_values, so they are
    // worked out again from what has just been read.
    sco_CalculateTillTotals(m_values);
    showValues();

    // The handlers that test this flag do nothing until the close ends, which matters because
    // processEvents below delivers waiting clicks and keys. Each early return from here on goes
    // through stop(), or the screen would stay inert.
    m_busy = true;
    const auto stop = [this] { m_busy = false; };
    if (isYes(sCGActive)) {
        // Turned off before the logout, so the cash unit's timer and the pickup button treat it as
        // gone. Another attempt after a failed logout passes over this block.
        sCGActive = QStringLiteral("N");
        if (m_cashUnit && (!m_cashUnit->CGLogout() || !m_cashUnit->CGExitAPI()))
            return stop();
    }
    if (isYes(sCIActive)) {
        // Likewise turned off first: a later attempt, and FormClose too, then skip the recycler.
        sCIActive = QStringLiteral("N");
        if (gci().gci_DeviceOpen) {
            if (!gci_CloseAsync()) {
                sfg_ShowSystemError(QStringLiteral("010T-007"), gci().gci_LastError, kUnit,
                                    QStringLiteral("btnCloseTillClick.gci_CloseAsync"));
                return stop();
            }
            gci().gci_DeviceOpen = false;
            gci_ReleasePorts();
        }
    }
    // Lets waiting events, repaints among them, run before the cash-up is closed.
    QCoreApplication::processEvents();

    // The slip prints the session's cashier, whom the close clears.
    const TCashupSlip closeSlip = slip();
    TFinalPickupRequest request;
    request.cashupNo = sCashUpNo.toInt();
    request.amounts = m_values.finalPickup;
    request.coinageCaptured = sCoinageCaptured;
    request.cofTillNo = sCOFTillNo;
    request.closeFloat = m_values.closeFloat;
    request.overUnder = m_values.overUnder;
    TFinalPickupResult result;
    // Nothing is closed on the screen's side until this succeeds. An unknown outcome keeps its own
    // code and reason without the "Error Closing TILL" prefix, since the till may in fact be
    // closed. 010T-008 is reported under the routine Open_Till, and the remaining failures come
    // under 010T-003.
    if (!sco_CloseCashup(request, result)) {
        if (result.outcomeUnknown)
            sfg_ShowSystemError(result.code, result.reason, kUnit, QStringLiteral("btnCloseTillClick"));
        else if (result.code == QLatin1String("010T-008"))
            sfg_ShowSystemError(result.code, result.reason, kUnit, QStringLiteral("Open_Till"));
        else
            sfg_ShowSystemError(QStringLiteral("010T-003"), kCloseError + result.reason, kUnit,
                                QStringLiteral("btnCloseTillClick"));
        return stop();
    }
    // A notice can accompany a close that succeeded, so it is shown and the steps go on.
    if (!result.notice.isEmpty())
        sfg_ShowMessage(result.notice);
    sPickUpDate = result.pickUpDate;
    sPickUpTime = result.pickUpTime;

    // Without right 528 the slip is left out and the closing goes on, as the till is already
    // closed.
    if (sfgen_CheckUserAccess(QStringLiteral("TIL"), 528, QStringLiteral("N"))) {
        QString reason;
        if (!sco_PrintCloseValues(closeSlip, reason))
            sfg_ShowWarning(ss_SlipNotPrinted(reason));
    }
    sfg_ShowMessage(kTillClosed);
    // Set before the dialog ends, so the caller finds it when the modal call returns.
    xTillClosed = true;
    m_busy = false;
    done(QDialog::Accepted);
}

// One button, two jobs: with a cash unit it reconnects after a supervisor's approval; with a
// recycler it shows the inventory and runs it again. The unit is tested first, so it wins if both
// are active.
void TfrmWQM010T::btnCashDeviceClick()
{
    if (m_busy)
        return;
    if (!m_deviceKey) {
        sco_SayDeviceKeyShut(btnCashDevice->text());
        return;
    }
    if (isYes(sCGActive) && m_cashUnit) {
        if (!ssv_Authorise(QStringLiteral("TIL"), 0, QStringLiteral("N"), QStringLiteral("Device Cash")))
            return;
        // Off while the unit reconnects; connectionLost brings the button and its key back if the
        // link drops again.
        btnCashDevice->hide();
        m_deviceKey = false;
        m_cashUnit->reconnect();
        return;
    }
    if (isYes(sCIActive)) {
        gci_ShowInventory(QString());
        // Marks the session as not open, so the timer's steps open one anew before the next
        // inventory.
        gci().gci_DeviceOpen = false;
        tmInventoryOperation->start();
    }
}

// Evaluates the inventory reply that the recycler state holds and makes the device's float the
// closing float. The totals are not worked out here: both callers still use or compare the new
// float and then call Calculate_TILL_Totals. On failure m_values is untouched and false is
// returned.
bool TfrmWQM010T::InventoryOperationCompleted(const QString& failCode, const QString& failRoutine)
{
    TRecyclerState& state = gci();
    if (state.gci_DeviceOpen) {
        statusMessage(QStringLiteral("Msg"), QStringLiteral("CASH DEVICE READY"));
        gci_IncSeqNo();
    }
    TInventoryEvaluation e;
    int result = 0;
    bool evaluated = false;
    switch (sco_EvaluateInventory(state.gci_InventoryResponse.get(), e, result)) {
    case InventoryVerdict::NoResponse:
        sfg_ShowSystemError(QStringLiteral("010T-020"), kInventoryFailed, kUnit,
                            QStringLiteral("InventoryOperationCompletedEvent"));
        break;
    case InventoryVerdict::ResultNotZero:
        sfg_ShowSystemError(QStringLiteral("010T-021"), gci_ResultText(result), kUnit,
                            QStringLiteral("InventoryOperationCompletedEvent"));
        break;
    case InventoryVerdict::Evaluated:
        evaluated = true;
        break;
    }
    // A failure gives two messages: above, what was wrong with the reply, and here the caller's
    // code and routine with the device's last error.
    if (!evaluated) {
        sfg_ShowSystemError(failCode, state.gci_LastError, kUnit, failRoutine);
        return false;
    }
    sCIBalance = sco_DeviceClosingFloat(e);
    m_values.closeFloat = sCIBalance;
    return true;
}

// Runs the recycler's steps after the opening or the device button: open a session if none is
// open, check the status, evaluate the reply, recalculate. The message window announces the steps.
void TfrmWQM010T::tmInventoryOperationTimer()
{
    tmInventoryOperation->stop();
    // The recycler may have been turned off by a close, or another move may be running, since the
    // timer was started.
    if (m_busy || !isYes(sCIActive))
        return;
    m_busy = true;
    TRecyclerState& state = gci();
    TDeviceMessage message;
    message.show(QStringLiteral("Please Wait..."));
    state.gci_SeqCounter = 0;
    // Shared ending of a failed step: the message window goes before the error is shown, and the
    // busy flag is cleared, or the screen's keys would stay inert.
    const auto fail = [&](const QString& code, const QString& routine) {
        message.close();
        sfg_ShowSystemError(code, state.gci_LastError, kUnit, routine);
        m_busy = false;
    };
    if (!state.gci_DeviceOpen) {
        message.show(QStringLiteral("Opening Cash Zuridude Device..."));
        if (!GetBrueBoxPortType() || !gci_OpenAsync())
            return fail(QStringLiteral("010T-017"), QStringLiteral("tmInventoryOperationTimer.gci_OpenAsync"));
    }
    // Reached with a session that was already open or has just been opened. The flag is what makes
    // FormClose and the till's closing shut it again.
    state.gci_DeviceOpen = true;
    message.show(QStringLiteral("Getting Cash Zuridude Device Status..."));
    // No separate inventory call follows here, unlike in btnPickupValueClick: the reply is
    // evaluated straight after this check.
    if (!gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("Y"), 1))
        return fail(QStringLiteral("010T-018"), QStringLiteral("tmInventoryOperationTimer.gci_GetStatusAsync"));
    message.show(QStringLiteral("Performing Cash Zuridude Device Inventory Operation..."));
    message.close();
    if (InventoryOperationCompleted(QStringLiteral("010T-019"),
                                    QStringLiteral("tmInventoryOperationTimer.InventoryOperationCompletedEvent")))
        Calculate_TILL_Totals();
    m_busy = false;
}

// First contact with the cash unit: connects its events, then asks for its value.
void TfrmWQM010T::tmCGOperationTimer()
{
    tmCGOperation->stop();
    if (!m_cashUnit || !isYes(sCGActive))
        return;
    m_cashUnit->CGConnectEvents();
    // Starts from the present closing float, and the answer is taken over only on success, so a
    // unit that does not reply leaves the float as it was. The totals are worked out either way.
    double value = m_values.closeFloat;
    if (m_cashUnit->CGDeviceValue(value))
        m_values.closeFloat = value;
    Calculate_TILL_Totals();
}

// Reads the device again and moves the final cash pickup by the change in the closing float. With
// a pickup of 1000 and a float of 500, a device now holding 650 gives a float of 650 and a pickup
// of 1000 + 650 - 500 = 1150. Pressing again with the same 650 adds nothing, because the
// difference is then zero.
void TfrmWQM010T::btnPickupValueClick()
{
    if (m_busy || !btnPickupValue->isEnabled())
        return;
    btnPickupValue->setEnabled(false);
    m_busy = true;
    // Run on each way out after this point, so the button and the screen's keys come back whatever
    // the device answered.
    const auto finish = [this] {
        btnPickupValue->setEnabled(true);
        m_busy = false;
    };
    // Takes in pending amounts before the sum below, since showValues will rewrite the fields.
    readTypedValues();
    const bool unit = isYes(sCGActive) && m_cashUnit;
    const bool recycler = isYes(sCIActive);
    // Both settings can be off although the button shows, after a close that shut the device and
    // then failed; the totals are then simply refreshed.
    if (!unit && !recycler) {
        Calculate_TILL_Totals();
        return finish();
    }
    if (unit) {
        // The float before the reading. If the unit gives no value the float stays equal to it,
        // and the pickup does not move.
        const double noted = m_values.closeFloat;
        double value = noted;
        if (m_cashUnit->CGDeviceValue(value))
            m_values.closeFloat = value;
        m_values.finalPickup[tdCash] = sfg_RoundValue(2, m_values.finalPickup[tdCash] + m_values.closeFloat - noted);
    } else {
        gci_IncSeqNo();
        if (!gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("N"), 0)) {
            sfg_ShowSystemError(QStringLiteral("010T-014"), gci().gci_LastError, kUnit,
                                QStringLiteral("btnPickupValueClick.gci_GetStatusAsync"));
            return finish();
        }
        statusMessage(QStringLiteral("Msg"), gci().gci_DeviceState);
        // Has to be noted before InventoryOperationCompleted, which overwrites the closing float.
        const double noted = m_values.closeFloat;
        if (!gci_InventoryAsync(1, 1)) {
            sfg_ShowSystemError(QStringLiteral("010T-015"), gci().gci_LastError, kUnit,
                                QStringLiteral("btnPickupValueClick.gci_InventoryAsync"));
            return finish();
        }
        if (!InventoryOperationCompleted(QStringLiteral("010T-016"),
                                         QStringLiteral("tmInventoryOperationTimer.InventoryOperationCompletedEvent")))
            return finish();
        m_values.finalPickup[tdCash] = sfg_RoundValue(2, m_values.finalPickup[tdCash] + m_values.closeFloat - noted);
    }
    Calculate_TILL_Totals();
    btnKickDraw->hide();
    btnCaptureCoinage->hide();
    setReadOnlyField(edCloseFloat, true, kPaleYellow);
    pgCashup->setCurrentIndex(0);
    edPU[tdCreditCards]->setFocus();
    finish();
}

// What must be done before the screen may go, whichever way it ends. False means that the recycler
// session would not close, and done() then keeps the screen up.
bool TfrmWQM010T::FormClose()
{
    su_Clear_PickUpCount(Glob().SessionCashupNo);
    // The unit's callbacks point at this screen, so they are cut off before it closes.
    if (m_cashUnit)
        m_cashUnit->CGDetachEvents();
    // After a till has been closed the setting copy is already "N", so the session is not closed a
    // second time.
    if (isYes(sCIActive) && gci().gci_DeviceOpen) {
        if (!gci_CloseAsync()) {
            sfg_ShowSystemError(QStringLiteral("010T-001"), gci().gci_LastError, kUnit,
                                QStringLiteral("FormClose.gci_CloseAsync"));
            return false;
        }
        gci().gci_DeviceOpen = false;
        gci_ReleasePorts();
    }
    return true;
}

// Leaving by Exit, Esc, the close box or a closed till comes through here, so the clean-up cannot
// be passed by. The flag is set after FormClose has agreed: a refused close can be tried again,
// while a second call during the closing does nothing.
void TfrmWQM010T::done(int r)
{
    if (m_closing)
        return;
    if (!FormClose())
        return;
    m_closing = true;
    QDialog::done(r);
}

void TfrmWQM010T::keyPressEvent(QKeyEvent* e)
{
    // The cash-up page's keys pressed on the balancing page say where they work.
    static const QList<int> cashupPageKeys = {Qt::Key_F2, Qt::Key_F3, Qt::Key_F5, Qt::Key_F9, Qt::Key_F11};
    if (pgCashup->currentIndex() == 1 && cashupPageKeys.contains(e->key())) {
        // While a move runs the key is swallowed without a message.
        if (!m_busy)
            sco_SayKeyShut(kCashupPageKey);
        return;
    }
    switch (e->key()) {
    case Qt::Key_F2:
        btnCaptureCoinageClick();
        return;
    case Qt::Key_F3:
        btnCashDeviceClick();
        return;
    case Qt::Key_F5:
        btnViewTillValuesClick();
        return;
    case Qt::Key_F6:
        btnPrintSlipClick();
        return;
    case Qt::Key_F9:
        btnCloseTillClick();
        return;
    case Qt::Key_F11:
        btnKickDrawClick();
        return;
    case Qt::Key_Escape:
        acExitExecute();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter works like Tab, so a cashier can go through the amounts with the number keys and
        // Enter alone.
        focusNextChild();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

} // namespace till
