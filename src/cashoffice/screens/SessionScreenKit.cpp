#include "cashoffice/screens/SessionScreenKit.h"

#include "cashoffice/TillRow.h"
#include "core/SysFuncGen.h"
#include "print/SlipText.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>
#include <QValidator>

#include <cmath>

namespace till {

bool sco_ReadAmount(const QString& text, const QString& label, double& value, QString& reason)
{
    QString plain = text.trimmed();
    plain.remove(QLatin1Char(' '));
    if (plain.isEmpty())
        plain = QStringLiteral("0");
    static const QRegularExpression amount(QStringLiteral("^-?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (!amount.match(plain).hasMatch()) {
        reason = QStringLiteral("%1 must be an amount such as 500.00").arg(label);
        return false;
    }
    const int point = int(plain.indexOf(QLatin1Char('.')));
    if (point >= 0 && plain.size() - point - 1 > 2) {
        reason = QStringLiteral("%1 has more than 2 decimals").arg(label);
        return false;
    }
    const double read = plain.toDouble();
    if (read < 0) {
        reason = QStringLiteral("%1 may not be negative").arg(label);
        return false;
    }
    if (!std::isfinite(read) || read > kMaxCashOfficeAmount) {
        reason = QStringLiteral("%1 may not be more than %2").arg(label, sp_FormatFloat(QStringLiteral("%0.2f"), kMaxCashOfficeAmount));
        return false;
    }
    value = sfg_RoundValue(2, read);
    return true;
}

QString sco_AmountText(double value) { return sp_FormatFloat(QStringLiteral("%0.2f"), value); }

QString sco_CashierOfEntry(const QString& entry) { return sfg_TextBefore(entry, QStringLiteral("-"), QStringLiteral("N")); }

int sco_CashierIndex(const QComboBox* combo, const QString& name)
{
    const QString wanted = name.trimmed();
    if (!combo || wanted.isEmpty())
        return -1;
    for (int i = 0; i < combo->count(); ++i)
        if (sco_CashierOfEntry(combo->itemText(i)) == wanted)
            return i;
    return -1;
}

TNumericKeypad::TNumericKeypad(QLineEdit* target, QWidget* parent) : QWidget(parent), m_target(target)
{
    setObjectName(QStringLiteral("pnlKeypad"));
    auto* grid = new QGridLayout(this);
    const QStringList keys = {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("4"),
                              QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("1"), QStringLiteral("2"),
                              QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("."), QStringLiteral("BKSP"),
                              QStringLiteral("CLR")};
    for (int i = 0; i < keys.size(); ++i) {
        auto* b = new QPushButton(keys.at(i), this);
        b->setObjectName(QStringLiteral("key") + keys.at(i));
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumSize(56, 48);
        grid->addWidget(b, i / 3, i % 3);
        connect(b, &QPushButton::clicked, this, [this, key = keys.at(i)] { press(key); });
    }
}

void TNumericKeypad::press(const QString& key)
{
    if (!m_target || m_target->isReadOnly() || !isEnabled())
        return;
    QString text = m_target->text();
    if (m_target->hasSelectedText())
        text.clear();
    if (key == QLatin1String("BKSP"))
        text.chop(1);
    else if (key == QLatin1String("CLR"))
        text.clear();
    else
        text += key;
    // The keys obey the field's own rule, as typing does.
    int pos = int(text.size());
    if (const QValidator* rule = m_target->validator(); rule && rule->validate(text, pos) == QValidator::Invalid)
        return;
    m_target->setText(text);
}

namespace {
const char* const kIndicatorNames[] = {"lblWarnR50", "lblWarnR20", "lblWarnR10", "lblWarnR5", "lblWarnR2",
                                       "lblWarnR1",  "lblWarn50c", "lblWarn20c", "lblWarn10c"};
const char* const kIndicatorCaptions[] = {"R50", "R20", "R10", "R5", "R2", "R1", "50c", "20c", "10c"};
} // namespace

TDispensablePanel::TDispensablePanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("pnlDenominations"));
    setFrameShape(QFrame::StyledPanel);
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("D I S P E N S A B L E   I N D I C A T O R S"), this);
    title->setAlignment(Qt::AlignCenter);
    outer->addWidget(title);
    auto* grid = new QGridLayout;
    for (int i = 0; i < 9; ++i) {
        grid->addWidget(new QLabel(QString::fromLatin1(kIndicatorCaptions[i]), this), 0, i, Qt::AlignCenter);
        auto* l = new QLabel(QStringLiteral("0"), this);
        l->setObjectName(QString::fromLatin1(kIndicatorNames[i]));
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumSize(40, 28);
        l->setAutoFillBackground(true);
        grid->addWidget(l, 1, i);
    }
    outer->addLayout(grid);
    auto* legend = new QLabel(QStringLiteral("EMP    LOW     EXIST    HIGH     FULL"), this);
    legend->setObjectName(QStringLiteral("lblLegend"));
    legend->setAlignment(Qt::AlignCenter);
    outer->addWidget(legend);
}

QColor TDispensablePanel::statusColour(int status)
{
    switch (status) {
    case 0: return QColor(Qt::red);
    case 1: return QColor(Qt::yellow);
    case 2: return QColor(Qt::green);
    case 3: return QColor(Qt::cyan);
    case 4: return QColor(Qt::blue);
    default: return QColor(Qt::gray);
    }
}

QLabel* TDispensablePanel::indicator(const QString& name) const { return findChild<QLabel*>(name); }

void TDispensablePanel::apply(const QList<TDispensableIndicator>& indicators)
{
    for (const TDispensableIndicator& i : indicators) {
        QLabel* l = indicator(i.name);
        if (!l)
            continue;
        l->setText(QString::number(i.pieces));
        // Text and background share the colour: the colour is the message, the count is there
        // for whoever selects it.
        QPalette p = l->palette();
        p.setColor(QPalette::Window, statusColour(i.status));
        p.setColor(QPalette::WindowText, statusColour(i.status));
        l->setPalette(p);
    }
}

QStringList& TDeviceMessage::shownTexts()
{
    static QStringList texts;
    return texts;
}

TDeviceMessage::TDeviceMessage() = default;

TDeviceMessage::~TDeviceMessage() { close(); }

void TDeviceMessage::show(const QString& text)
{
    shownTexts() << text;
    if (!m_window) {
        QWidget* owner = QApplication::activeWindow();
        m_window = new QLabel(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_window->setObjectName(QStringLiteral("DeviceMessage"));
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        m_window->setFixedSize(400, 164);
        m_window->setAlignment(Qt::AlignCenter);
        m_window->setWordWrap(true);
        m_window->setFrameShape(QFrame::Box);
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            m_window->move(screen->geometry().center() - QPoint(200, 82));
    }
    m_window->setText(text);
    m_window->show();
    m_window->repaint();
}

void TDeviceMessage::close()
{
    if (!m_window)
        return;
    m_window->hide();
    delete m_window;
    m_window = nullptr;
}

} // namespace till

#include "core/SysDialogs.h"
#include "recycler/CashRecycler.h"

namespace till {

bool sco_RunRecyclerInventory(const QString& unit, const TInventoryCodes& codes, TInventoryEvaluation& out,
                              const std::function<bool(const TInventoryEvaluation&)>& afterEvaluation)
{
    TRecyclerState& state = gci();
    TDeviceMessage message;
    message.show(QStringLiteral("Please Wait..."));
    state.gci_SeqCounter = 0;

    message.show(QStringLiteral("Opening Cash Zuridude Device..."));
    if (!state.gci_DeviceOpen && (!GetBrueBoxPortType() || !gci_OpenAsync())) {
        message.close();
        sfg_ShowSystemError(codes.open, state.gci_LastError, unit, codes.openRoutine);
        return false;
    }
    state.gci_DeviceOpen = true;

    message.show(QStringLiteral("Getting Cash Zuridude Device Status..."));
    if (!gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("Y"), 0)) {
        message.close();
        sfg_ShowSystemError(codes.status, state.gci_LastError, unit, codes.statusRoutine);
        return false;
    }

    message.show(QStringLiteral("Performing Cash Zuridude Device Inventory Operation..."));
    if (state.gci_DeviceOpen)
        gci_IncSeqNo();
    int result = 0;
    const InventoryVerdict verdict = sco_EvaluateInventory(state.gci_InventoryResponse.get(), out, result);
    message.close();
    bool evaluated = true;
    if (verdict == InventoryVerdict::NoResponse) {
        sfg_ShowSystemError(codes.noReply, kInventoryFailed, unit, QStringLiteral("InventoryOperationCompletedEvent"));
        evaluated = false;
    } else if (verdict == InventoryVerdict::ResultNotZero) {
        sfg_ShowSystemError(codes.badResult, gci_ResultText(result), unit, QStringLiteral("InventoryOperationCompletedEvent"));
        evaluated = false;
    } else if (afterEvaluation && !afterEvaluation(out)) {
        evaluated = false;
    }
    if (!evaluated)
        sfg_ShowSystemError(codes.evaluate, state.gci_LastError, unit, codes.evaluateRoutine);
    return evaluated;
}

bool sco_CloseRecyclerSession(const QString& unit, const QString& code)
{
    TRecyclerState& state = gci();
    if (!state.gci_DeviceOpen)
        return true;
    if (!gci_CloseAsync()) {
        sfg_ShowSystemError(code, state.gci_LastError, unit, QStringLiteral("FormClose.gci_CloseAsync"));
        return false;
    }
    state.gci_DeviceOpen = false;
    gci_ReleasePorts();
    return true;
}

} // namespace till
