// The tender screen: how the sale is paid, cash, cards, vouchers and the rest.
#include "tender/screens/WQM003T.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/ShutKeys.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/TillStatusBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace till {

namespace {
// Shows the state of a sale's payment and passes the cashier's actions to m_tender, which holds
// the amounts and decides what they mean. The constructor builds the widgets and then gives
// m_tender callbacks for redrawing, status text, focus and closing. After a change m_tender calls
// back into refresh, which copies its state to the widgets and its results to the public fields
// the caller reads. The caller must set xTxTp and xWalletType before the first show, because they
// are handed over only then. Closing runs through finish, which refuses while an acceptance runs
// or until m_tender says it is closing.
const QColor kTint(0xFF, 0xF3, 0x9F);
const QColor kOrange(0xFF, 0xA5, 0x00);
constexpr int kLabelWidth = 150;
constexpr int kEditWidth = 140;
constexpr int kRowHeight = 26;

QString money(double v) { return QString::number(sfg_RoundValue(2, v), 'f', 2); }

QPushButton* button(QWidget* parent, const char* name, const QString& text, int minWidth = 120)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumSize(minWidth, 44);
    // Buttons never take the cursor from a tender field: leaving a field has rules of its own.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// A read-only amount that takes no focus, so neither Tab nor a click can move the cursor out of a
// tender field into a total.
TAmountEdit* display(QWidget* parent, const char* name)
{
    auto* e = new TAmountEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// Sets both roles because line edits paint with Base and labels with Window. Labels do not fill
// their background by default, hence the auto-fill.
void setLook(QWidget* w, const QColor& background)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::Window, background);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}
} // namespace

TAmountEdit::TAmountEdit(QWidget* parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight);
    // Takes up to nine digits and, after an optional point, up to two decimals: "12.34" passes and
    // a further "5" is refused. Empty text passes too, so a field can be cleared. The limit holds
    // for typing and insert(), not for setText(), so setValue can show amounts outside the
    // pattern.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,9}(\\.\\d{0,2})?$")), this));
    setText(money(0));
}

double TAmountEdit::value() const { return sfg_SafeStrToFloat(text().trimmed()); }

// setText() does not send textEdited, so an amount written by refresh is not reported back to
// m_tender as typing.
void TAmountEdit::setValue(double value) { setText(money(value)); }

TfrmWQM003T::TfrmWQM003T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM003T"));
    setWindowTitle(kTenderCaption);
    setModal(true);
    setMinimumSize(900, 620);

    auto* outer = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pgTender"));
    auto* tenders = new QWidget(m_pages);
    tenders->setObjectName(QStringLiteral("tsTenders"));
    auto* cashGuard = new QWidget(m_pages);
    cashGuard->setObjectName(QStringLiteral("tsCashGuard"));
    m_pages->addWidget(tenders);
    m_pages->addWidget(cashGuard);
    // The pages are built before the callbacks below are set, since refresh uses these widgets
    // without checking that they exist.
    buildTenderPage(tenders);
    buildCashGuardPage(cashGuard);
    outer->addWidget(m_pages, 1);

    m_cashStatus = new ui::TillStatusBar(this);
    m_cashStatus->setObjectName(QStringLiteral("sbCashGuard"));
    m_cashStatus->addPanel(QStringLiteral("CashGuard"), 100);
    m_cashStatus->addPanel();
    m_cashStatus->hide();
    outer->addWidget(m_cashStatus);
    m_status = new ui::TillStatusBar(this);
    m_status->setObjectName(QStringLiteral("sbStatus"));
    m_status->addPanel(QStringLiteral("WQM003T"), 100);
    m_status->addPanel();
    outer->addWidget(m_status);

    // Gives the finished sale a second on screen before closing. refresh starts it once
    // closeTimerStarted is set. If finish refuses, a later refresh can start it again.
    m_closeTimer = new ui::TillTimer(this);
    m_closeTimer->setInterval(1000);
    m_closeTimer->setSingleShot(true);
    connect(m_closeTimer, &ui::TillTimer::OnTimer, this, [this] {
        m_closeTimer->stop();
        finish(QDialog::Accepted);
    });

    // Stops itself before the tick, so a tick that takes long or processes events is not entered a
    // second time. refreshRecycler starts it again while the recycler's inventoryTimerOn is set.
    m_inventoryTimer = new ui::TillTimer(this);
    m_inventoryTimer->setInterval(100);
    connect(m_inventoryTimer, &ui::TillTimer::OnTimer, this, [this] {
        m_inventoryTimer->stop();
        if (m_tender.recycler)
            m_tender.recycler->inventoryTick();
    });
    // Works like the inventory timer, at a slower pace and under statusTimerOn.
    m_statusTimer = new ui::TillTimer(this);
    m_statusTimer->setInterval(500);
    connect(m_statusTimer, &ui::TillTimer::OnTimer, this, [this] {
        m_statusTimer->stop();
        if (m_tender.recycler)
            m_tender.recycler->statusTick();
    });

    m_tender.changed = [this] { refresh(); };
    m_tender.status = [this](const QString& kind, const QString& text) {
        sfg_StatusBarMessage(kind, text, m_status, 1);
    };
    m_tender.clearStatus = [this] { sfg_StatusBarReset(m_status, 1); };
    // The field becomes current even when it is hidden, as the keypad and Pay Balance act on
    // m_current. Only a visible one gets the cursor, and its FocusIn event then reaches
    // eventFilter.
    m_tender.focus = [this](TenderField f) {
        m_current = f;
        if (TAmountEdit* e = field(f); e && e->isVisible())
            e->setFocus(Qt::OtherFocusReason);
    };
    // finish checks closing(), so m_tender must have entered that state before it calls this.
    m_tender.closeScreen = [this] { finish(QDialog::Rejected); };
    // Lets m_tender keep the window alive during long work. Clicks, keys and timer ticks can
    // therefore arrive in the middle of it, which is why reject and finish test accepting().
    m_tender.processEvents = [] { QCoreApplication::processEvents(); };
    // The save-your-change question stands clear of the CHANGE field.
    m_tender.askingSaveChange = [this](bool asking) {
        // The old holder is dropped first, so a repeated call never leaves two in force, and a
        // call with false simply ends the effect. The area runs in screen coordinates from the top
        // left of the CHANGE label to the bottom right of its field.
        m_changeInSight.reset();
        if (asking && m_change->isVisible())
            m_changeInSight = std::make_unique<ui::KeepClear>(
                QRect(m_changeLabel->mapToGlobal(QPoint(0, 0)),
                      m_change->mapToGlobal(QPoint(m_change->width(), m_change->height()))));
    };
}

TfrmWQM003T::~TfrmWQM003T() = default;

// Builds the page once with the tender fields hidden. What is shown, enabled or captioned for a
// particular sale is settled later by refresh.
void TfrmWQM003T::buildTenderPage(QWidget* page)
{
    auto* grid = new QGridLayout(page);

    m_transaction = new QLabel(page);
    m_transaction->setObjectName(QStringLiteral("lblTransaction"));
    QFont big = m_transaction->font();
    big.setPointSize(14);
    big.setBold(true);
    m_transaction->setFont(big);
    grid->addWidget(m_transaction, 0, 0, 1, 2);

    // This panel has no layout, because refresh places each field by the position m_tender gives
    // it. Its size must therefore be reserved by hand: 150 + 140 + 20 makes it at least 310 wide,
    // and the height leaves room for the full set of fields.
    m_fieldPanel = new QWidget(page);
    m_fieldPanel->setObjectName(QStringLiteral("pnlTenders"));
    m_fieldPanel->setMinimumSize(kLabelWidth + kEditWidth + 20,
                                 kFirstFieldTop + kFieldSpacing * kTenderFieldCount + 10);
    for (TenderField f : kAllTenderFields) {
        const int i = fieldIndex(f);
        m_labels[size_t(i)] = new QLabel(tenderFieldCaption(f), m_fieldPanel);
        // Drops the first two letters of the control's name, so "edCash" would give "lblCash".
        m_labels[size_t(i)]->setObjectName(QStringLiteral("lbl") + tenderControlName(f).mid(2));
        auto* e = new TAmountEdit(m_fieldPanel);
        e->setObjectName(tenderControlName(f));
        // The filter is how m_tender learns that the cursor entered or left a field, and how Enter
        // is handled.
        e->installEventFilter(this);
        // Fires on editing, not on setValue. The m_refreshing test also keeps a redraw from
        // feeding its own amounts back.
        connect(e, &QLineEdit::textEdited, this, [this, f, e] {
            if (!m_refreshing)
                m_tender.setAmount(f, e->value());
        });
        m_fields[size_t(i)] = e;
        m_labels[size_t(i)]->hide();
        e->hide();
    }
    grid->addWidget(m_fieldPanel, 1, 0, 3, 1, Qt::AlignTop);

    auto* totals = new QGridLayout;
    m_totalDue = display(page, "edTotalDue");
    m_tendered = display(page, "edTendered");
    m_balance = display(page, "edBalance");
    m_change = display(page, "edChange");
    QFont changeFont = m_change->font();
    changeFont.setPointSize(16);
    changeFont.setBold(true);
    m_change->setFont(changeFont);
    totals->addWidget(new QLabel(QStringLiteral("Total Due"), page), 0, 0);
    totals->addWidget(m_totalDue, 0, 1);
    totals->addWidget(new QLabel(QStringLiteral("Tendered"), page), 1, 0);
    totals->addWidget(m_tendered, 1, 1);
    totals->addWidget(new QLabel(QStringLiteral("Balance"), page), 2, 0);
    totals->addWidget(m_balance, 2, 1);
    m_changeLabel = new QLabel(QStringLiteral("CHANGE"), page);
    m_changeLabel->setObjectName(QStringLiteral("lblChange"));
    totals->addWidget(m_changeLabel, 3, 0);
    totals->addWidget(m_change, 3, 1);
    m_depositLabel = new QLabel(QStringLiteral("Min.Deposit"), page);
    m_deposit = display(page, "edLBDeposit");
    totals->addWidget(m_depositLabel, 4, 0);
    totals->addWidget(m_deposit, 4, 1);
    grid->addLayout(totals, 1, 1);

    m_rounding = new QGroupBox(kRoundingCaption, page);
    m_rounding->setObjectName(QStringLiteral("gbRounding"));
    auto* rl = new QGridLayout(m_rounding);
    m_roundingDown = display(m_rounding, "edRoundingDown");
    m_roundingUp = display(m_rounding, "edRoundingUp");
    rl->addWidget(new QLabel(QStringLiteral("Round Down"), m_rounding), 0, 0);
    rl->addWidget(m_roundingDown, 0, 1);
    rl->addWidget(new QLabel(QStringLiteral("Round Up"), m_rounding), 1, 0);
    rl->addWidget(m_roundingUp, 1, 1);
    grid->addWidget(m_rounding, 2, 1);

    // The cash-handling unit's messages.
    auto* unit = new QVBoxLayout;
    m_levelWarning = new QLabel(page);
    m_levelWarning->setObjectName(QStringLiteral("lblLevelWarning"));
    m_levelWarning->setWordWrap(true);
    m_lostConnection = new QLabel(page);
    m_lostConnection->setObjectName(QStringLiteral("lblLostConnection"));
    m_apiLabel = new QLabel(page);
    m_apiLabel->setObjectName(QStringLiteral("lblCGApi"));
    unit->addWidget(m_levelWarning);
    unit->addWidget(m_lostConnection);
    unit->addWidget(m_apiLabel);
    grid->addLayout(unit, 3, 1);
    buildRecyclerPanel(grid, page);

    m_keypad = new QWidget(page);
    m_keypad->setObjectName(QStringLiteral("pnlKeypad"));
    auto* kl = new QGridLayout(m_keypad);
    const QStringList keys{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("4"),
                           QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("1"), QStringLiteral("2"),
                           QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("."), QStringLiteral("CLR")};
    // Twelve keys fill three columns row by row: "0" at index 9 lands in row 3, column 0, and
    // "CLR" at index 11 in row 3, column 2.
    for (int i = 0; i < keys.size(); ++i) {
        QPushButton* k = button(m_keypad, "", keys.at(i), 56);
        // Replaces the empty name given above. The point gets a word, so its object name is
        // "btnKeyPoint" rather than one ending in a dot.
        k->setObjectName(QStringLiteral("btnKey") +
                         (keys.at(i) == QLatin1String(".") ? QStringLiteral("Point") : keys.at(i)));
        connect(k, &QPushButton::clicked, this, [this, key = keys.at(i)] { keypad(key); });
        kl->addWidget(k, i / 3, i % 3);
    }
    grid->addWidget(m_keypad, 1, 2, 2, 1, Qt::AlignTop);

    m_notes = new QWidget(page);
    m_notes->setObjectName(QStringLiteral("pnlNotes"));
    auto* nl = new QHBoxLayout(m_notes);
    for (int rands : {10, 20, 50, 100, 200}) {
        QPushButton* b = button(m_notes, "", QStringLiteral("R%1").arg(rands), 64);
        b->setObjectName(QStringLiteral("btnR%1").arg(rands));
        connect(b, &QPushButton::clicked, this, [this, rands] { m_tender.noteButton(rands); });
        nl->addWidget(b);
    }
    m_payBalance = button(m_notes, "btnPayBalance", QStringLiteral("Pay Balance Amount"), 160);
    // m_current still names the field the cashier was in, since pressing this button does not move
    // the focus.
    connect(m_payBalance, &QPushButton::clicked, this, [this] { m_tender.payBalance(m_current); });
    nl->addWidget(m_payBalance);
    grid->addWidget(m_notes, 4, 0, 1, 3);

    auto* buttons = new QHBoxLayout;
    m_acceptCash = button(page, "btnAcceptCash", QStringLiteral("Accept Cash"));
    m_acceptCash->setShortcut(Qt::Key_F2);
    m_acceptCards = button(page, "btnAcceptCards", QStringLiteral("Accept Cards"));
    m_acceptCards->setShortcut(Qt::Key_F3);
    m_acceptWallets = button(page, "btnAcceptWallets", QStringLiteral("Accept Wallets"));
    m_acceptWallets->setShortcut(Qt::Key_F4);
    m_redeemVouchers = button(page, "btnRedeemVouchers", QStringLiteral("Redeem Vouchers"));
    m_redeemVouchers->setShortcut(Qt::Key_F5);
    // Has no shortcut of its own: Esc reaches reject through QDialog, the same slot the button is
    // connected to.
    m_cancel = button(page, "btnCancel", QStringLiteral("CANCEL"));
    m_accept = button(page, "btnAccept", QStringLiteral("ACCEPT"));
    m_accept->setShortcut(Qt::Key_F10);
    for (QPushButton* b : {m_acceptCash, m_acceptCards, m_acceptWallets, m_redeemVouchers})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_accept);
    grid->addLayout(buttons, 5, 0, 1, 3);

    connect(m_accept, &QPushButton::clicked, this, [this] { m_tender.accept(); });
    connect(m_cancel, &QPushButton::clicked, this, &TfrmWQM003T::reject);
    connect(m_acceptCash, &QPushButton::clicked, this, [this] { m_tender.acceptCash(); });
    connect(m_acceptCards, &QPushButton::clicked, this, [this] { m_tender.acceptCards(); });
    connect(m_acceptWallets, &QPushButton::clicked, this, [this] { m_tender.acceptWallets(); });
    connect(m_redeemVouchers, &QPushButton::clicked, this, [this] { m_tender.redeemVouchers(); });

    // A key whose button this sale does not offer says why; one shut while its own work or an
    // acceptance runs stays quiet, the screen being busy with it.
    auto* shut = new ui::ShutKeys(this);
    // The numbers are those of the function keys set above and are what whyNotOffered receives, so
    // F3 on a hidden Accept Cards asks for 3. Keep them in step with the shortcuts.
    const std::pair<QPushButton*, int> offered[] = {
        {m_acceptCash, 2}, {m_acceptCards, 3}, {m_acceptWallets, 4}, {m_redeemVouchers, 5}};
    // isHidden() is true for a button that was hidden itself, not for one that is merely disabled;
    // that is what separates "not offered" from "busy". The button and key are copied into the
    // lambdas because they outlive this loop.
    for (const auto& [b, key] : offered)
        shut->add(
            b->shortcut(), [b = b] { return b->isHidden(); },
            [this, key = key] { sfg_ShowInformation(m_tender.whyNotOffered(key)); });
}

// Both boxes start hidden and appear only when refreshRecycler finds a recycler that wants them.
// The grid holds names in row 0, levels in row 1 and the colour legend in row 2.
void TfrmWQM003T::buildRecyclerPanel(QGridLayout* grid, QWidget* page)
{
    m_devicePanel = new QGroupBox(QStringLiteral("Cash Device Status"), page);
    m_devicePanel->setObjectName(QStringLiteral("pnlCashDevice"));
    auto* dl = new QVBoxLayout(m_devicePanel);
    m_deviceLabel = new QLabel(kRecyclerDesignLabel, m_devicePanel);
    m_deviceLabel->setObjectName(QStringLiteral("lblCashDevice"));
    QFont f = m_deviceLabel->font();
    f.setBold(true);
    m_deviceLabel->setFont(f);
    dl->addWidget(m_deviceLabel);
    m_devicePanel->hide();
    grid->addWidget(m_devicePanel, 3, 2);

    m_denominations = new QGroupBox(page);
    m_denominations->setObjectName(QStringLiteral("pnlDenominations"));
    auto* gl = new QGridLayout(m_denominations);
    for (size_t i = 0; i < m_levels.size(); ++i) {
        gl->addWidget(new QLabel(kRecyclerLevelNames[i], m_denominations), 0, int(i));
        m_levels[i] = new QLabel(m_denominations);
        m_levels[i]->setObjectName(QStringLiteral("lblLevel") + kRecyclerLevelNames[i]);
        m_levels[i]->setAlignment(Qt::AlignCenter);
        m_levels[i]->setMinimumWidth(40);
        gl->addWidget(m_levels[i], 1, int(i));
    }
    const QStringList legend{QStringLiteral("EMP"), QStringLiteral("LOW"), QStringLiteral("EXIST"),
                             QStringLiteral("HIGH"), QStringLiteral("FULL")};
    // The order must match the legend above and the same array in refreshRecycler, where a level's
    // status is the index: status 1 is yellow here and there, labelled LOW.
    const QColor colours[] = {Qt::red, Qt::yellow, Qt::green, Qt::cyan, Qt::blue};
    for (int i = 0; i < legend.size(); ++i) {
        auto* l = new QLabel(legend.at(i), m_denominations);
        setLook(l, colours[i]);
        gl->addWidget(l, 2, i);
    }
    m_denominations->hide();
    grid->addWidget(m_denominations, 6, 0, 1, 3);
}

// Without a recycler this returns at once, so the boxes stay hidden, the cash button keeps its
// caption and the two device timers are never started.
void TfrmWQM003T::refreshRecycler()
{
    const TTenderRecycler* r = m_tender.recycler.get();
    if (!r)
        return;
    m_acceptCash->setText(r->acceptCashCaption);
    m_devicePanel->setVisible(r->devicePanelVisible);
    m_deviceLabel->setText(r->deviceLabel);
    m_denominations->setVisible(r->denominationsVisible);
    const QColor colours[] = {Qt::red, Qt::yellow, Qt::green, Qt::cyan, Qt::blue};
    for (size_t i = 0; i < m_levels.size(); ++i) {
        m_levels[i]->setText(r->levels[i].text);
        const int st = r->levels[i].status;
        // A status outside 0 to 4 would run past the colour array, so such a level keeps the
        // colour it had and only its text changes.
        if (st >= 0 && st <= 4)
            setLook(m_levels[i], colours[st]);
    }
    // The timers run as the device's state says.
    auto follow = [](ui::TillTimer* timer, bool on) {
        // Acts only on a difference between the wanted and the actual state. Starting a timer that
        // already runs could begin its interval again, and frequent refreshes would then keep
        // putting off the tick.
        if (on && !timer->isActive())
            timer->start();
        else if (!on && timer->isActive())
            timer->stop();
    };
    follow(m_inventoryTimer, r->inventoryTimerOn);
    follow(m_statusTimer, r->statusTimerOn);
}

// The fields here only display what refresh copies from the cash unit, so they are read-only and
// the tick box is disabled. The two buttons test for a unit first, as a sale may have none.
void TfrmWQM003T::buildCashGuardPage(QWidget* page)
{
    auto* grid = new QGridLayout(page);
    m_responseValue = new QLineEdit(page);
    m_responseValue->setObjectName(QStringLiteral("edCGResponseValue"));
    m_responseValue->setReadOnly(true);
    m_responseText = new QLineEdit(page);
    m_responseText->setObjectName(QStringLiteral("edCGResponseText"));
    m_responseText->setReadOnly(true);
    m_eventCounter = new QLabel(page);
    m_eventCounter->setObjectName(QStringLiteral("lblCGEventCounter"));
    m_eventText = new QLabel(page);
    m_eventText->setObjectName(QStringLiteral("lblCGEvent"));
    m_infoText = new QLabel(page);
    m_infoText->setObjectName(QStringLiteral("lblCGInfo"));
    m_isOpen = new QCheckBox(QStringLiteral("Open"), page);
    m_isOpen->setObjectName(QStringLiteral("chkCGOpen"));
    m_isOpen->setEnabled(false);
    QPushButton* info = button(page, "btnInfoCG", QStringLiteral("Info CG"));
    QPushButton* open = button(page, "btnIsOpenCG", QStringLiteral("Is Open?"));
    connect(info, &QPushButton::clicked, this, [this] {
        if (m_tender.cashUnit)
            m_tender.cashUnit->infoCG();
    });
    connect(open, &QPushButton::clicked, this, [this] {
        if (m_tender.cashUnit)
            m_tender.cashUnit->isOpenCG();
    });
    grid->addWidget(new QLabel(QStringLiteral("Response"), page), 0, 0);
    grid->addWidget(m_responseValue, 0, 1);
    grid->addWidget(m_responseText, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Events"), page), 1, 0);
    grid->addWidget(m_eventCounter, 1, 1);
    grid->addWidget(m_eventText, 1, 2);
    grid->addWidget(info, 2, 0);
    grid->addWidget(m_infoText, 2, 1, 1, 2);
    grid->addWidget(open, 3, 0);
    grid->addWidget(m_isOpen, 3, 1);
}

void TfrmWQM003T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A dialog can be shown more than once. The sale is started on the first show only, so a later
    // one does not reset the tender in progress.
    if (m_started)
        return;
    m_started = true;
    m_pages->setCurrentIndex(0);
    sfg_StatusBarReset(m_cashStatus, 1);
    const bool keyboard = ui::isKeyboardLayout();
    if (keyboard) {
        ui::setKeyPicture(m_cancel, QStringLiteral("ESC"));
        ui::setKeyPicture(m_acceptCash, QStringLiteral("F2"));
        ui::setKeyPicture(m_acceptCards, QStringLiteral("F3"));
        ui::setKeyPicture(m_acceptWallets, QStringLiteral("F4"));
        ui::setKeyPicture(m_redeemVouchers, QStringLiteral("F5"));
        ui::setKeyPicture(m_accept, QStringLiteral("F10"));
    }
    // The on-screen keypad is for layouts without a keyboard; the others get key pictures on the
    // buttons instead.
    m_keypad->setVisible(!keyboard);
    // The inputs must be in place before show(), which starts the tender with them. Values the
    // caller sets later are not passed on.
    m_tender.xTxTp = xTxTp;
    m_tender.xWalletType = xWalletType;
    m_tender.show();
    // Copied here as well, so the caller's fields are current even if show() reported no change.
    copyContract();
}

void TfrmWQM003T::copyContract()
{
    xReturn = m_tender.xReturn;
    xDocNo = m_tender.xDocNo;
    xParkSale = m_tender.xParkSale;
}

// Copies state one way, from m_tender to the widgets. While m_refreshing is set, edits do not call
// setAmount and a focus change does not call enterField, so drawing cannot alter the sale. The
// field being typed in is left alone while its value agrees: with "12." typed and 12 stored,
// rewriting it as "12.00" would disturb the cashier's next digit.
void TfrmWQM003T::refresh()
{
    m_refreshing = true;
    const TTender& t = m_tender;
    for (TenderField f : kAllTenderFields) {
        const TTenderFieldLayout& l = t.layout[f];
        TAmountEdit* e = field(f);
        QLabel* label = m_labels[size_t(fieldIndex(f))];
        const bool shown = t.fieldsShown && l.visible;
        e->setVisible(shown);
        label->setVisible(shown);
        if (!shown)
            continue;
        label->setText(l.caption);
        // The label gives up its margin in width, so it still ends where the edit begins: a margin
        // of 10 puts it at 10 with a width of 140, ending at 150.
        label->setGeometry(l.labelMargin, l.top, kLabelWidth - l.labelMargin, kRowHeight);
        e->setGeometry(kLabelWidth, l.top, kEditWidth, kRowHeight);
        e->setReadOnly(l.readOnly);
        e->setEnabled(l.enabled);
        // A field that is no tab stop is skipped by Tab but can still be clicked.
        e->setFocusPolicy(l.tabStop ? Qt::StrongFocus : Qt::ClickFocus);
        if (l.tinted)
            setLook(e, kTint);
        // A field being typed in keeps the cashier's text while it says the same amount.
        if (!(e->hasFocus() && sfg_RoundValue(2, e->value()) == t.amounts[f]))
            e->setValue(t.amounts[f]);
    }
    // Tab order follows the display order.
    QWidget* previous = nullptr;
    // Looks for each position in turn and links every visible field found to the one before it.
    // Gaps do no harm: with positions 0, 2 and 3 in use, 0 is linked to 2 and 2 to 3.
    for (int order = 0; order < kTenderFieldCount; ++order)
        for (TenderField f : kAllTenderFields)
            if (t.layout[f].visible && t.layout[f].tabOrder == order) {
                if (previous)
                    setTabOrder(previous, field(f));
                previous = field(f);
            }

    m_transaction->setText(t.transactionLabel);
    m_totalDue->setValue(t.sTotalDue);
    m_tendered->setValue(t.sTendered);
    m_balance->setValue(t.sBalance);
    m_change->setValue(t.changeShown);
    m_depositLabel->setVisible(t.layBye);
    m_deposit->setVisible(t.layBye);
    m_deposit->setValue(t.minimumDeposit);
    m_rounding->setTitle(t.roundingCaption);
    m_rounding->setVisible(t.roundingVisible);
    m_roundingDown->setValue(t.roundingDownShown);
    m_roundingUp->setValue(t.roundingUpShown);
    m_notes->setEnabled(t.layout.notesEnabled);

    // Shut during an acceptance, so neither the button nor F10 can start a second one while events
    // are processed.
    m_accept->setEnabled(t.acceptEnabled && !t.accepting());
    m_acceptCash->setVisible(t.layout.acceptCashVisible);
    m_acceptCash->setEnabled(t.acceptCashEnabled);
    m_acceptCards->setVisible(t.layout.acceptCardsVisible);
    m_acceptCards->setEnabled(t.acceptCardsEnabled);
    m_acceptWallets->setVisible(t.layout.acceptWalletsVisible);
    m_acceptWallets->setEnabled(t.acceptWalletsEnabled);
    m_redeemVouchers->setVisible(t.layout.redeemVouchersVisible);
    m_redeemVouchers->setEnabled(t.redeemVouchersEnabled);

    // The unit is optional. Without one only the warning needs hiding; the other texts were never
    // filled.
    if (const TTenderCashUnit* unit = t.cashUnit.get()) {
        m_levelWarning->setVisible(!unit->levelWarning.isEmpty());
        m_levelWarning->setText(unit->levelWarning);
        if (unit->levelPanelWarning)
            setLook(m_levelWarning, kOrange);
        m_lostConnection->setText(unit->lostConnectionText);
        m_apiLabel->setText(unit->apiLabel);
        m_responseValue->setText(unit->responseValue);
        m_responseText->setText(unit->responseText);
        m_eventCounter->setText(QString::number(unit->sCGEventCounter));
        m_eventText->setText(unit->eventText);
        m_infoText->setText(unit->infoText);
        m_isOpen->setChecked(unit->isOpenTicked);
        if (!unit->unitStatusText.isEmpty())
            sfg_StatusBarMessage(unit->unitStatusKind, unit->unitStatusText, m_cashStatus, 1);
    } else {
        m_levelWarning->hide();
    }
    refreshRecycler();
    // An already running timer is left alone, otherwise each redraw would restart the second and
    // delay the close. After closing it must not start again.
    if (t.closeTimerStarted && !m_closeTimer->isActive() && !m_closed)
        m_closeTimer->start();
    copyContract();
    m_refreshing = false;
}

// Turns focus and key events of the tender fields into calls on m_tender. Focus events still go on
// to the base class, so the field handles them as usual; only Enter is consumed.
bool TfrmWQM003T::eventFilter(QObject* watched, QEvent* e)
{
    for (TenderField f : kAllTenderFields) {
        if (watched != field(f))
            continue;
        if (e->type() == QEvent::FocusIn) {
            // Recorded even during a refresh, so that the keypad and Pay Balance follow the real
            // cursor although enterField is held back.
            m_current = f;
            if (!m_refreshing && !m_closed)
                m_tender.enterField(f);
        } else if (e->type() == QEvent::FocusOut) {
            // Another window taking the focus (a message box, a device screen) is no exit.
            const auto reason = static_cast<QFocusEvent*>(e)->reason();
            // The visibility and m_closed tests keep the focus loss caused by closing the screen
            // from being treated as leaving a field.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isVisible() && !m_closed)
                m_tender.leaveField(f, false);
        } else if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // In Cash, Enter is passed on as a leave with true and the cursor is not moved
                // here. In another field it moves the focus on, and the FocusOut that follows
                // reports the leave with false.
                if (f == TenderField::Cash)
                    m_tender.leaveField(f, true);
                else
                    focusNextChild();
                // Consumed, so the dialog does not also take Enter as a press of its default
                // button.
                return true;
            }
        }
        break;
    }
    return QDialog::eventFilter(watched, e);
}

// Types into the current field as if from a keyboard. insert() replaces selected text and obeys
// the validator, so "5" after "12.34" changes nothing.
void TfrmWQM003T::keypad(const QString& key)
{
    TAmountEdit* e = field(m_current);
    if (!e || !e->isVisible() || e->isReadOnly())
        return;
    if (key == QLatin1String("CLR"))
        e->clear();
    else
        e->insert(key);
    // Reported explicitly, because clear() does not send textEdited and CLR would otherwise leave
    // the old amount in m_tender.
    m_tender.setAmount(m_current, e->value());
}

// Serves Esc and CANCEL. It does not close the dialog itself: m_tender.cancel() decides, and
// closes through closeScreen if it agrees.
void TfrmWQM003T::reject()
{
    if (m_closed)
        return;
    // Esc while an acceptance runs (a device or a message box is up) does nothing.
    if (m_tender.accepting())
        return;
    m_tender.cancel();
    copyContract();
}

// Has the last word on closing. A refused call changes nothing, so it may be repeated later.
void TfrmWQM003T::finish(int result)
{
    // The screen stays while an acceptance runs: its rows and the unit's payout are under way.
    if (m_closed || m_tender.accepting())
        return;
    if (!m_tender.closing())
        return;
    // Set before QDialog::done(), whose hiding of the window can send focus and close events; the
    // handlers see the flag and leave the tender alone.
    m_closed = true;
    m_closeTimer->stop();
    m_inventoryTimer->stop();
    m_statusTimer->stop();
    // Must come before done(), since the caller reads these fields as soon as the dialog returns.
    copyContract();
    // Called on the base class by name, as the override below would lead back here.
    QDialog::done(result);
}

// Sends a direct call through the same checks as the other exits, so the dialog cannot be ended by
// done() in the middle of an acceptance.
void TfrmWQM003T::done(int result)
{
    if (m_closed) {
        QDialog::done(result);
        return;
    }
    finish(result);
}

void TfrmWQM003T::closeEvent(QCloseEvent* e)
{
    if (m_closed) {
        e->accept();
        return;
    }
    // The event is ignored first because finish may refuse. The window's close button does not
    // cancel the sale; it closes the screen only if m_tender is already closing.
    e->ignore();
    finish(QDialog::Rejected);
}

} // namespace till
