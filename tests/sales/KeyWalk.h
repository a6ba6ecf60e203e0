#pragma once
#include "core/SysDialogs.h"
#include "support/EventWait.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>

#include <functional>

namespace till::test {

// What a screen shows, widget by widget: the shown widgets with their enabled state, texts,
// rows and pages, and where the cursor stands. Two readings differ when a key changed
// anything the cashier can see.
inline QString shownState(QWidget& screen)
{
    QStringList s;
    for (QWidget* w : screen.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&screen))
            continue;
        QString item = w->objectName() + (w->isEnabled() ? QLatin1Char('+') : QLatin1Char('-'));
        if (auto* e = qobject_cast<QLineEdit*>(w))
            item += e->text() + (e->isReadOnly() ? QLatin1Char('r') : QLatin1Char('w'));
        else if (auto* l = qobject_cast<QLabel*>(w))
            item += l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            item += b->text();
        else if (auto* v = qobject_cast<QAbstractItemView*>(w))
            item += QStringLiteral("%1@%2").arg(v->model() ? v->model()->rowCount() : -1).arg(v->currentIndex().row());
        else if (auto* p = qobject_cast<QStackedWidget*>(w))
            item += QString::number(p->currentIndex());
        s << item;
    }
    QWidget* focus = screen.focusWidget();
    s << QStringLiteral("focus:") + (focus ? focus->objectName() : QStringLiteral("-"));
    s << (screen.isVisible() ? QStringLiteral("shown") : QStringLiteral("closed"));
    return s.join(QLatin1Char('|'));
}

// The keys a screen offers through its buttons' shortcuts and its actions, in their order.
inline QList<QKeyCombination> offeredKeys(QWidget& screen)
{
    QList<QKeyCombination> keys;
    const auto add = [&keys](const QKeySequence& k) {
        if (!k.isEmpty() && !keys.contains(k[0]))
            keys << k[0];
    };
    for (QAbstractButton* b : screen.findChildren<QAbstractButton*>())
        add(b->shortcut());
    for (QAction* a : screen.findChildren<QAction*>())
        for (const QKeySequence& k : a->shortcuts())
            add(k);
    return keys;
}

// One key pressed on a screen and what answered it: a dialog said something, a screen
// opened, the screen changed, or the rows the test reads changed. Empty: nothing answered.
struct KeyAnswer {
    QStringList said;
    int opened = 0;
    bool changed = false;
    bool rowsChanged = false;
    bool silent() const { return said.isEmpty() && opened == 0 && !changed && !rowsChanged; }
    QString text() const
    {
        QStringList parts;
        if (!said.isEmpty())
            parts << QStringLiteral("said ") + said.join(QStringLiteral("; "));
        if (opened)
            parts << QStringLiteral("opened %1").arg(opened);
        if (changed)
            parts << QStringLiteral("changed the screen");
        if (rowsChanged)
            parts << QStringLiteral("changed the rows");
        return parts.isEmpty() ? QStringLiteral("nothing") : parts.join(QStringLiteral(", "));
    }
};

// Runs `act` on `screen` and judges what answered it. `screensShown` counts the screens run
// modally; `rows` reads what the test keeps of the database.
inline KeyAnswer judge(QWidget& screen, const std::function<void()>& act, const std::function<int()>& screensShown,
                       const std::function<QString()>& rows)
{
    const qsizetype said = sfg_DialogLog().size();
    const int shown = screensShown();
    const QString state = shownState(screen);
    const QString rowsBefore = rows ? rows() : QString();
    act();
    KeyAnswer a;
    for (qsizetype i = said; i < sfg_DialogLog().size(); ++i) {
        const ShownDialog& d = sfg_DialogLog().at(i);
        a.said << (d.form + QLatin1Char(' ') + d.code + QLatin1Char(' ') + d.message.simplified() +
                   (d.logMessage.isEmpty() ? QString() : QStringLiteral(" (") + d.logMessage + QLatin1Char(')')))
                      .trimmed();
    }
    a.opened = screensShown() - shown;
    a.changed = shownState(screen) != state;
    a.rowsChanged = rows && rows() != rowsBefore;
    return a;
}

// Presses `key` on `screen` as the cashier does (the screen active, the key at the widget with
// the cursor) and judges what answered it.
inline KeyAnswer pressAndJudge(QWidget& screen, QKeyCombination key, const std::function<int()>& screensShown,
                               const std::function<QString()>& rows)
{
    return judge(
        screen,
        [&] {
            QApplication::setActiveWindow(&screen);
            QWidget* target = screen.focusWidget() ? screen.focusWidget() : &screen;
            QTest::keyClick(target, key.key(), key.keyboardModifiers());
            // A button's shortcut clicks it as a press does, once its pressed look has shown.
            for (QAbstractButton* b : screen.findChildren<QAbstractButton*>())
                if (b->isDown()) {
                    QPointer<QAbstractButton> pressed(b);
                    sfgt_WaitUntil([&pressed] { return !pressed || !pressed->isDown(); });
                }
        },
        screensShown, rows);
}

inline QString keyName(QKeyCombination key) { return QKeySequence(key).toString(); }

} // namespace till::test
