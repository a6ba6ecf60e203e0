/*
 * Lays out a bar of numbered panels and paints its message panels in the colours and picture of
 * their kind. A message goes into the session's cell and into the panel's text, its kind becomes a
 * property of the panel, and the panel is switched to owner drawing. Its paint event then calls
 * the panel painter, which reads text and kind back from the panel. Labels and buttons share one
 * list, so a panel's index is both its place in the bar and the number sent with a click.
 */
#include "platform/ui/TillStatusBar.h"

#include "platform/session/UiSession.h"
#include "platform/ui/KeyPictures.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace till::ui {

TillStatusPanel::TillStatusPanel(TillStatusBar* bar, int index) : QLabel(bar), m_bar(bar), m_index(index)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setMinimumHeight(22);
    setIndent(4);
}

void TillStatusPanel::setPanelWidth(int width)
{
    m_width = width;
    keepTextWhole();
}

// A panel of a set width still widens to its text: a cut figure ("Till No.: 0") misleads.
void TillStatusPanel::keepTextWhole()
{
    // A panel set to 60 whose text needs 85 may grow to 85, and a shorter text brings the limit
    // back to 60. The layout has to be told, as both size hints depend on the text.
    setMaximumWidth(m_width >= 0 ? std::max(m_width, textWidth()) : QWIDGETSIZE_MAX);
    updateGeometry();
}

int TillStatusPanel::textWidth() const
{
    // Owner-drawn text counts as no width, so a long message cannot widen the bar.
    if (m_ownerDrawn || text().isEmpty())
        return 0;
    // The base class must be named here: this class's own minimumSizeHint calls textWidth and the
    // two would recurse without end.
    return QLabel::minimumSizeHint().width();
}

QSize TillStatusPanel::sizeHint() const
{
    const QSize text = QLabel::sizeHint();
    return m_width >= 0 ? QSize(std::max(m_width, textWidth()), text.height()) : text;
}

QSize TillStatusPanel::minimumSizeHint() const
{
    // A message panel gives up room rather than push the bar off the screen; a panel showing
    // a figure keeps its text whole.
    if (m_width < 0)
        return QLabel::minimumSizeHint();
    // A message panel of width 200 can shrink to 24 and one of width 10 stays at 10, while a plain
    // panel of width 60 whose text needs 45 stops at 45.
    return QSize(std::max(std::min(24, m_width), textWidth()), QLabel::minimumSizeHint().height());
}

void TillStatusPanel::setOwnerDrawn(bool on)
{
    m_ownerDrawn = on;
    // The text's width depends on the flag just set, so the limits are worked out again.
    keepTextWhole();
    update();
}

void TillStatusPanel::paintEvent(QPaintEvent* e)
{
    if (!m_ownerDrawn) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    sfg_StatusBarDrawPanel(p, m_bar, m_index, contentsRect());
    // The painter must end before the frame is painted, as a widget takes one active painter at a
    // time. QFrame's painting is called rather than QLabel's, which would draw the text a second
    // time.
    p.end();
    QFrame::paintEvent(e); // the frame over the drawing
}

void TillStatusPanel::mousePressEvent(QMouseEvent* e)
{
    // Any mouse button counts, and the signal goes out on the press; a button panel sends it on
    // the finished click.
    Q_EMIT m_bar->panelClicked(m_index);
    QLabel::mousePressEvent(e);
}

TillStatusBar::TillStatusBar(QWidget* parent) : QWidget(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(2);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int TillStatusBar::addPanel(const QString& text, int width)
{
    const int index = panelCount();
    auto* panel = new TillStatusPanel(this, index);
    panel->setObjectName(QStringLiteral("panel%1").arg(index));
    panel->setText(text);
    // The width comes after the text, because the panel's limit is measured from the text it
    // holds.
    panel->setPanelWidth(width);
    // A panel of set width gets no stretch; those with a negative width share the room left over.
    m_layout->addWidget(panel, width >= 0 ? 0 : 1);
    m_panels << panel;
    return index;
}

int TillStatusBar::addButtonPanel(const QString& text, int width)
{
    const int index = panelCount();
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("panel%1").arg(index));
    button->setText(text);
    button->setAutoRaise(true);
    if (width >= 0)
        button->setFixedWidth(width);
    // The index is captured by value. It stays right because panels are only ever appended, so
    // removing or reordering them would send wrong numbers.
    connect(button, &QToolButton::clicked, this, [this, index] { Q_EMIT panelClicked(index); });
    m_layout->addWidget(button, width >= 0 ? 0 : 1);
    m_panels << button;
    return index;
}

bool TillStatusBar::isButtonPanel(int index) const
{
    return index >= 0 && index < panelCount() && qobject_cast<QToolButton*>(m_panels.at(index));
}

QString TillStatusBar::panelText(int index) const
{
    if (index < 0 || index >= panelCount())
        return {};
    if (auto* label = qobject_cast<QLabel*>(m_panels.at(index)))
        return label->text();
    // Only the two add methods fill the list, so whatever is not a label is a QToolButton and the
    // cast holds.
    return static_cast<QToolButton*>(m_panels.at(index))->text();
}

void TillStatusBar::setPanelText(int index, const QString& text)
{
    if (index < 0 || index >= panelCount())
        return;
    if (auto* panel = qobject_cast<TillStatusPanel*>(m_panels.at(index))) {
        panel->setText(text);
        panel->keepTextWhole();
    } else if (auto* label = qobject_cast<QLabel*>(m_panels.at(index)))
        label->setText(text);
    else
        static_cast<QToolButton*>(m_panels.at(index))->setText(text);
}

bool TillStatusBar::isOwnerDrawn(int index) const
{
    auto* panel = index >= 0 && index < panelCount() ? qobject_cast<TillStatusPanel*>(m_panels.at(index)) : nullptr;
    return panel && panel->isOwnerDrawn();
}

void TillStatusBar::setOwnerDrawn(int index, bool on)
{
    if (auto* panel = index >= 0 && index < panelCount() ? qobject_cast<TillStatusPanel*>(m_panels.at(index)) : nullptr)
        panel->setOwnerDrawn(on);
}

QWidget* TillStatusBar::panelWidget(int index) const
{
    return index >= 0 && index < panelCount() ? m_panels.at(index) : nullptr;
}

// Kinds are matched exactly, with regard to case: "error" gets the default look, which keeps the
// panel's own colours but still names a picture.
MessageKindLook messageKindLook(const QString& kind)
{
    if (kind == QLatin1String("Msg"))
        return {false, QColor(0xD5, 0xFF, 0xD5), Qt::black, 29};
    if (kind == QLatin1String("Info"))
        return {false, QColor(0xFF, 0xF3, 0x9F), Qt::black, 28};
    if (kind == QLatin1String("Error"))
        return {false, QColor(Qt::red), Qt::white, 72};
    if (kind == QLatin1String("Warn"))
        return {false, QColor(Qt::yellow), Qt::black, 50};
    return {};
}

} // namespace till::ui

namespace till {

namespace {
// Each panel keeps the kind of the message it was given, so a bar draws only its own
// messages: a screen starts with a status of its own, never the last screen's.
const char* const kMessageKind = "messageKind";
void setMessageKind(ui::TillStatusBar* bar, int index, const QString& kind)
{
    if (QWidget* panel = bar->panelWidget(index))
        panel->setProperty(kMessageKind, kind);
}
QString messageKind(const ui::TillStatusBar* bar, int index)
{
    const QWidget* panel = bar->panelWidget(index);
    return panel ? panel->property(kMessageKind).toString() : QString();
}

// Panel 1 being a button moves the message panels one further along.
int shift(const ui::TillStatusBar* bar) { return bar->isButtonPanel(1) ? 1 : 0; }

// The message cell (0 to 2) a panel shows, or -1.
int cellOfPanel(const ui::TillStatusBar* bar, int panel)
{
    // Without a button, panel 1 is cell 0. With one, panel 2 is cell 0 and panel 1, the button,
    // gives -1.
    const int cell = panel - 1 - shift(bar);
    return cell >= 0 && cell < ui::uiSession().statusCellCount() ? cell : -1;
}

void letScreenRepaint() { QCoreApplication::processEvents(); }
} // namespace

void sfg_StatusBarMessage(const QString& kind, const QString& text, ui::TillStatusBar* bar, int panel)
{
    if (!bar)
        return;
    const int index = panel + shift(bar);
    const int cell = cellOfPanel(bar, index);
    // Checked before anything is stored, so a message for a panel this bar lacks leaves the
    // session's cell as it was.
    if (cell < 0 || index >= bar->panelCount())
        return;
    ui::uiSession().setStatusCell(cell, text, kind);
    bar->setPanelText(index, text);
    // Text and kind are both in place before the events are processed below, since the repaint
    // reads them from the panel.
    setMessageKind(bar, index, kind);
    bar->setOwnerDrawn(index, true);
    letScreenRepaint();
}

void sfg_StatusBarDrawPanel(QPainter& painter, ui::TillStatusBar* bar, int panel, const QRect& rect)
{
    QFont font = painter.font();
    font.setPointSize(9);
    painter.setFont(font);
    const int cell = bar ? cellOfPanel(bar, panel) : -1;
    // Panels outside the message cells, and a null bar, are drawn as plain text or not at all.
    if (cell < 0) {
        painter.setPen(bar ? bar->palette().color(QPalette::WindowText) : QColor(Qt::black));
        painter.drawText(rect.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         bar ? bar->panelText(panel) : QString());
        return;
    }
    const QString messageText = bar->panelText(panel);
    const ui::MessageKindLook look = ui::messageKindLook(messageKind(bar, panel));
    const QColor background = look.ownColours ? bar->palette().color(QPalette::Window) : look.background;
    const QColor text = look.ownColours ? bar->palette().color(QPalette::WindowText) : look.text;
    painter.fillRect(rect, background);
    painter.setPen(text);
    const QFontMetrics fm(painter.font());
    // A point gives the text's baseline, so the ascent is added: with a top of 0 and an ascent of
    // 12 the baseline is at 14. The 30 pixels on the left leave room for the picture.
    painter.drawText(QPoint(rect.left() + 30, rect.top() + 2 + fm.ascent()), messageText);
    const QPixmap picture = ui::mainImage(look.picture);
    // A picture 16 high in a panel 22 high starts 3 down; one taller than the panel starts at its
    // top.
    painter.drawPixmap(rect.left() + 6, rect.top() + std::max(0, (rect.height() - picture.height()) / 2), picture);
}

void sfg_StatusBarReset(ui::TillStatusBar* bar, int panel)
{
    if (!bar)
        return;
    const int index = panel + shift(bar);
    // No message cell is needed here, so panel 0 can be reset too. On a bar with a button as panel
    // 1, though, 0 moves onto that button and is refused.
    if (index < 0 || index >= bar->panelCount() || bar->isButtonPanel(index))
        return;
    // Owner drawing ends first, so the new text is measured as plain text. The session's cell is
    // not written here.
    bar->setOwnerDrawn(index, false);
    setMessageKind(bar, index, QString());
    bar->setPanelText(index, QString());
    letScreenRepaint();
}

} // namespace till
