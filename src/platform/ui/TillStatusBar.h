#pragma once
#include <QColor>
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QPainter;

namespace till::ui {

class TillStatusBar;

// One panel of a till status bar: plain text, or drawn by the bar's panel painter (the
// message panels).
class TillStatusPanel : public QLabel {
    Q_OBJECT
public:
    TillStatusPanel(TillStatusBar* bar, int index);
    bool isOwnerDrawn() const { return m_ownerDrawn; }
    void setOwnerDrawn(bool on);
    // The width the panel is given while the bar has room (-1: its text's); a narrower bar
    // narrows it.
    void setPanelWidth(int width);
    // Call after the text changed: the panel's least width follows it.
    void keepTextWhole();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    int textWidth() const;
    TillStatusBar* m_bar;
    int m_index;
    int m_width = -1;
    bool m_ownerDrawn = false;
};

// The status bar of the till's screens: numbered panels (0, 1, 2 ...) laid out left to
// right; a panel may be a button. Message panels are painted by sfg_StatusBarDrawPanel.
class TillStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TillStatusBar(QWidget* parent = nullptr);

    // A text panel of the given width (-1 takes the room that is left); its index.
    int addPanel(const QString& text = QString(), int width = -1);
    // A panel that is a button (clicking it emits panelClicked).
    int addButtonPanel(const QString& text, int width);

    int panelCount() const { return int(m_panels.size()); }
    bool isButtonPanel(int index) const;
    QString panelText(int index) const;
    void setPanelText(int index, const QString& text);
    bool isOwnerDrawn(int index) const;
    void setOwnerDrawn(int index, bool on);
    QWidget* panelWidget(int index) const;

Q_SIGNALS:
    void panelClicked(int index);

private:
    friend class TillStatusPanel;
    QHBoxLayout* m_layout;
    QList<QWidget*> m_panels;
};

// The look of a message kind: "Msg", "Info", "Error", "Warn"; any other kind keeps the
// panel's own colours (`ownColours`).
struct MessageKindLook {
    bool ownColours = true;
    QColor background;
    QColor text;
    int picture = 49;
};
MessageKindLook messageKindLook(const QString& kind);

} // namespace till::ui

namespace till {

// Puts a message into a message panel (panels 1 to 3; one further along when panel 1 is a
// button). The text and kind are held in Glob().StatusPanelTexts, shared by every bar.
void sfg_StatusBarMessage(const QString& kind, const QString& text, ui::TillStatusBar* bar, int panel);
// Draws one panel: a message panel in its cell's kind, any other panel plain.
void sfg_StatusBarDrawPanel(QPainter& painter, ui::TillStatusBar* bar, int panel, const QRect& rect);
// Makes the panel (moved as above) a plain, empty text panel again.
void sfg_StatusBarReset(ui::TillStatusBar* bar, int panel);

} // namespace till
