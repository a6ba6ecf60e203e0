#pragma once
#include "core/DispensableIndicator.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QString>
#include <QStringList>

namespace till {

// The device windows every screen that drives a cash device shares: the dispensable
// indicators and the wait window.

// "D I S P E N S A B L E   I N D I C A T O R S": one label per denomination, its text the
// pieces and its colour the device's status for it.
class TDispensablePanel : public QFrame {
    Q_OBJECT
public:
    explicit TDispensablePanel(QWidget* parent = nullptr);
    void apply(const QList<TDispensableIndicator>& indicators);
    QLabel* indicator(const QString& name) const;
    // The colour of a status: 0 red, 1 yellow, 2 green, 3 aqua, 4 blue.
    static QColor statusColour(int status);
};

// The plain window that says which device step runs (400 x 164, centred on the screen, owned
// by the program's main window). Each step's text replaces the last; close() ends it.
class TDeviceMessage {
public:
    TDeviceMessage();
    ~TDeviceMessage();
    void show(const QString& text);
    void close();
    // The texts shown by every message window, in order (tests read them).
    static QStringList& shownTexts();

private:
    QLabel* m_window = nullptr;
};

} // namespace till
