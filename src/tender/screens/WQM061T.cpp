// The cash withdrawal screen: a customer draws cash with a card.
#include "tender/screens/WQM061T.h"

#include "core/MainMenu.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "tender/card/screens/CardScreens.h"
#include "tender/card/screens/WQM004TA.h"
#include "tender/card/screens/WQM004TB.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDoubleValidator>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace till {

namespace {
// Colours of the level labels by status: empty, low, exist, high, full.
const char* const kLevelColours[5] = {"red", "yellow", "lime", "aqua", "blue"};
// Paired by index with kLevelColours: the legend in the constructor prints entry i on colour i, so
// status 1 reads LOW on yellow. Reordering one array alone would mislabel the panel.
const char* const kLegend[5] = {"EMP", "LOW", "EXIST", "HIGH", "FULL"};
} // namespace

TfrmWQM061T::TfrmWQM061T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM061T"));
    setWindowTitle(kWithdrawalCaption);
    auto* outer = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("CASH WITHDRAWAL"), this);
    QFont big = caption->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    caption->setFont(big);
    outer->addWidget(caption);
    auto* hint = new QLabel(QStringLiteral("PLEASE ENTER THE AMOUNT TO WITHDRAW"), this);
    outer->addWidget(hint);

    auto* amountRow = new QHBoxLayout;
    amountRow->addWidget(new QLabel(QStringLiteral("WITHDRAWAL AMOUNT"), this));
    lblPrefix = new QLabel(this);
    lblPrefix->setObjectName(QStringLiteral("lblPrefix"));
    amountRow->addWidget(lblPrefix);
    edAmount = new QLineEdit(QStringLiteral("0.00"), this);
    edAmount->setObjectName(QStringLiteral("edAmount"));
    edAmount->setFont(big);
    auto* validator = new QDoubleValidator(0, 9999999, 2, edAmount);
    validator->setNotation(QDoubleValidator::StandardNotation);
    validator->setLocale(QLocale::c());
    edAmount->setValidator(validator);
    edAmount->installEventFilter(this);
    amountRow->addWidget(edAmount);
    btnKeyboard = new QPushButton(QStringLiteral("..."), this);
    btnKeyboard->setObjectName(QStringLiteral("btnKeyboard"));
    // The button must not take the focus when clicked: btnKeyboardClick() looks at focusWidget()
    // to learn which field the user was in.
    btnKeyboard->setFocusPolicy(Qt::NoFocus);
    amountRow->addWidget(btnKeyboard);
    outer->addLayout(amountRow);

    outer->addWidget(new QLabel(QStringLiteral("Payment verification"), this));
    lblTransactionID = new QLabel(m_unit.transactionLine, this);
    lblTransactionID->setObjectName(QStringLiteral("lblTransactionID"));
    lblTransactionID->hide();
    lblMessages = new QLabel(m_unit.messageLine, this);
    lblMessages->setObjectName(QStringLiteral("lblMessages"));
    lblDescription = new QLabel(m_unit.descriptionLine, this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    outer->addWidget(lblTransactionID);
    outer->addWidget(lblMessages);
    outer->addWidget(lblDescription);

    pnlDenominations = new QGroupBox(QStringLiteral("D I S P E N S A B L E   I N D I C A T O R S"), this);
    pnlDenominations->setObjectName(QStringLiteral("pnlDenominations"));
    auto* levels = new QGridLayout(pnlDenominations);
    // Column i holds a level's name in row 0 and its value in row 1. lblLevels[i] has to line up
    // with the unit's levels[i], because refresh() matches them by index alone.
    for (int i = 0; i < 9; ++i) {
        levels->addWidget(new QLabel(kRecyclerLevelNames[size_t(i)], pnlDenominations), 0, i);
        auto* l = new QLabel(QStringLiteral("0"), pnlDenominations);
        l->setObjectName(QStringLiteral("lbl") + kRecyclerLevelNames[size_t(i)]);
        l->setAlignment(Qt::AlignCenter);
        lblLevels[size_t(i)] = l;
        levels->addWidget(l, 1, i);
    }
    for (int i = 0; i < 5; ++i) {
        auto* legend = new QLabel(QLatin1String(kLegend[i]), pnlDenominations);
        legend->setStyleSheet(QStringLiteral("background-color: %1;").arg(QLatin1String(kLevelColours[i])));
        levels->addWidget(legend, 2, i);
    }
    pnlDenominations->hide();
    outer->addWidget(pnlDenominations);

    auto* buttons = new QHBoxLayout;
    btnCashDevice = new QPushButton(QStringLiteral("ACTIVATE DEVICE"), this);
    btnCashDevice->setObjectName(QStringLiteral("btnCashDevice"));
    btnCashDevice->setToolTip(QStringLiteral("Device Inventory"));
    btnCashDevice->setShortcut(Qt::Key_F5);
    btnCashDevice->hide();
    btnAccept = new QPushButton(QStringLiteral("ACCEPT"), this);
    btnAccept->setObjectName(QStringLiteral("btnAccept"));
    btnAccept->setShortcut(Qt::Key_F10);
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Without this, QDialog could press one of these buttons on Enter by itself; Enter in the
    // amount field is handled in eventFilter() instead.
    for (QPushButton* b : {btnCashDevice, btnAccept, btnCancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    StatusBar1 = new ui::TillStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->addPanel(kWithdrawalUnit, 100);
    StatusBar1->addPanel(QString());
    outer->addWidget(StatusBar1);

    tmInventoryOperation = new ui::TillTimer(this);
    tmInventoryOperation->setInterval(100);
    tmInventoryOperation->setSingleShot(true);
    connect(tmInventoryOperation, &ui::TillTimer::OnTimer, this, [this] {
        tmInventoryOperation->stop();
        m_unit.InventoryTimer();
        refresh();
    });

    connect(btnAccept, &QPushButton::clicked, this, &TfrmWQM061T::btnAcceptClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM061T::btnCancelClick);
    connect(btnKeyboard, &QPushButton::clicked, this, &TfrmWQM061T::btnKeyboardClick);
    connect(btnCashDevice, &QPushButton::clicked, this, &TfrmWQM061T::btnCashDeviceClick);

    m_unit.onChange = [this] { refresh(); };
    m_unit.status = [this](const QString& kind, const QString& text) {
        sfg_StatusBarMessage(kind, text, StatusBar1, 1);
    };
    m_unit.clearStatus = [this] { sfg_StatusBarReset(StatusBar1, 1); };
    m_unit.screens.offlineCapture = [this](double amount) {
        TfrmWQM004TA offline(this);
        offline.xCreditCards = amount;
        offline.xCashback = 0;
        ui::execModal(offline);
        return TCardPaymentAnswer{offline.xReturn, offline.xCreditCards, offline.xCashback};
    };
    m_unit.screens.pickCurrency = [this](QString& code) {
        TfrmWQM004TB picker(this);
        picker.xCCYCode = code;
        ui::execModal(picker);
        code = picker.xCCYCode;
        return picker.xReturn;
    };
    m_unit.screens.showWaitWindow = [this](const QString& text) { ShowWaitWindow(text); };
    m_unit.screens.closeWaitWindow = [this] { CloseWaitWindow(); };
}

TfrmWQM061T::~TfrmWQM061T() { CloseWaitWindow(); }

// Qt can send a show event more than once, so m_shown limits the set-up to the first. When the
// unit's FormShow() refuses, the method leaves before the refresh, the timer and the focus.
void TfrmWQM061T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnCashDevice, QStringLiteral("F5"));
        ui::setKeyPicture(btnAccept, QStringLiteral("F10"));
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
    }
    if (!m_unit.FormShow()) {
        // Closed from the event loop: a dialog cannot end its run while it is being shown.
        QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
        return;
    }
    refresh();
    if (m_unit.inventoryTimerOn)
        tmInventoryOperation->start();
    edAmount->setFocus();
    edAmount->selectAll();
}

// One-way copy from the unit to the widgets, run by the handlers after their step and by onChange.
// It leaves the typed amount alone, so a refresh in mid-entry loses nothing.
void TfrmWQM061T::refresh()
{
    const TCashWithdrawal& u = m_unit;
    lblPrefix->setText(u.amountPrefix);
    lblTransactionID->setText(u.transactionLine);
    lblTransactionID->setVisible(u.transactionVisible);
    lblMessages->setText(u.messageLine);
    lblMessages->setStyleSheet(u.messageColour.isEmpty() ? QString()
                                                         : QStringLiteral("color: %1;").arg(u.messageColour));
    lblDescription->setText(u.descriptionLine);
    edAmount->setReadOnly(!u.controlsEnabled);
    btnAccept->setEnabled(u.controlsEnabled);
    btnAccept->setVisible(u.acceptVisible);
    btnCancel->setEnabled(u.controlsEnabled);
    btnKeyboard->setEnabled(u.controlsEnabled);
    btnCashDevice->setVisible(u.activateVisible);
    btnCashDevice->setEnabled(u.activateEnabled && u.controlsEnabled);
    pnlDenominations->setVisible(u.denominationsVisible);
    for (size_t i = 0; i < lblLevels.size(); ++i) {
        // An empty level shows as 0. The status is checked before it indexes the five colours: 3
        // gives aqua, while -1 or 5 clears the style.
        const TRecyclerLevel& level = u.levels[i];
        lblLevels[i]->setText(level.text.isEmpty() ? QStringLiteral("0") : level.text);
        lblLevels[i]->setStyleSheet(
            level.status >= 0 && level.status <= 4
                ? QStringLiteral("background-color: %1;").arg(QLatin1String(kLevelColours[level.status]))
                : QString());
    }
    // A one-time request by the unit. It is cleared here, or each later refresh would pull the
    // focus back to the amount.
    if (m_unit.focusAmount) {
        m_unit.focusAmount = false;
        edAmount->setFocus();
    }
}

// Text that is no number, an empty field included, counts as 0; "12.50" gives 12.5.
double TfrmWQM061T::amountValue() const
{
    bool ok = false;
    const double v = edAmount->text().trimmed().toDouble(&ok);
    return ok ? v : 0;
}

// Ends the dialog only once the unit has a result and its FormClose() agrees; otherwise the window
// stays up. A result other than OK closes it as rejected.
void TfrmWQM061T::closeIfDone()
{
    if (m_unit.result == TWithdrawalResult::None)
        return;
    if (!m_unit.FormClose())
        return;
    done(m_unit.result == TWithdrawalResult::OK ? QDialog::Accepted : QDialog::Rejected);
}

// Enter and the keypad call this directly, past a disabled button, so controlsEnabled is tested
// again here. The refresh comes before closeIfDone() so that the messages are up to date when the
// window stays open.
void TfrmWQM061T::btnAcceptClick()
{
    if (!m_unit.controlsEnabled || !m_unit.CanClose())
        return;
    m_unit.Accept(amountValue());
    refresh();
    closeIfDone();
}

// Cancel() is called only while there is no result. If an earlier attempt has one but FormClose()
// refused, pressing Cancel again keeps that result and just retries the close.
void TfrmWQM061T::btnCancelClick()
{
    if (!m_unit.CanClose())
        return;
    if (m_unit.result == TWithdrawalResult::None)
        m_unit.Cancel();
    closeIfDone();
}

// QDialog turns Esc into reject(), so the key goes through the same checks as the button.
void TfrmWQM061T::reject() { btnCancelClick(); }

void TfrmWQM061T::btnKeyboardClick()
{
    if (!m_unit.controlsEnabled)
        return;
    // If the cursor was in another line edit, this click only moves it to the amount. From any
    // other widget, or with no focus at all, it goes on to the keypad.
    if (focusWidget() != edAmount) {
        QWidget* f = focusWidget();
        edAmount->setFocus();
        if (qobject_cast<QLineEdit*>(f))
            return;
    }
    // The keypad is given the current amount and answers in the same variable. A non-empty answer
    // is put in the field with two decimals, 50 becoming "50.00", and accepted at once.
    QVariant value = amountValue();
    if (tender_GetCardNumber(value, QStringLiteral("WITHDRAWAL AMOUNT"), TEditType::Float, 2, this) &&
        !value.toString().isEmpty()) {
        edAmount->setText(QString::number(value.toDouble(), 'f', 2));
        btnAcceptClick();
    }
}

void TfrmWQM061T::btnCashDeviceClick()
{
    m_unit.ActivateDevice();
    refresh();
}

// Covers the window's own close button. Ignoring the event keeps the window open; a withdrawal
// without a result is cancelled first, and one that has a result goes straight to FormClose().
void TfrmWQM061T::closeEvent(QCloseEvent* e)
{
    if (m_unit.result == TWithdrawalResult::None) {
        if (!m_unit.CanClose()) {
            e->ignore();
            return;
        }
        m_unit.Cancel();
    }
    if (!m_unit.FormClose()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

bool TfrmWQM061T::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == edAmount && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnAcceptClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TfrmWQM061T::ShowWaitWindow(const QString& text)
{
    CloseWaitWindow();
    auto* w = new QFrame(this, Qt::Tool | Qt::FramelessWindowHint);
    w->setObjectName(QStringLiteral("WaitWindow"));
    w->setFrameStyle(QFrame::Panel | QFrame::Raised);
    w->setLineWidth(3);
    w->setFixedSize(400, 164);
    auto* layout = new QVBoxLayout(w);
    auto* label = new QLabel(text, w);
    label->setObjectName(QStringLiteral("lblWait"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
    // Half of the 400 x 164 size is taken off the screen's centre, which centres the frame.
    if (const QScreen* screen = QApplication::primaryScreen())
        w->move(screen->geometry().center() - QPoint(200, 82));
    w->show();
    // Draws the window at once, since the caller may keep the event loop waiting next. User input
    // is held back so that no click reaches a button in the middle of a step.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_wait = w;
}

// Deleting a null pointer does nothing, so this may be called with no window up, as the destructor
// and ShowWaitWindow() may do.
void TfrmWQM061T::CloseWaitWindow()
{
    delete m_wait;
    m_wait = nullptr;
}

// The admin entry builds a new screen each time it runs, so m_shown and the unit's state start
// afresh at each opening.
void tender_InstallWithdrawalScreen()
{
    tender_InstallUnsettledWithdrawal();
    sst_SetAdminScreen(TAdminScreen::CardCashWithdrawal, [] {
        TfrmWQM061T screen;
        ui::execModal(screen);
    });
}

} // namespace till
