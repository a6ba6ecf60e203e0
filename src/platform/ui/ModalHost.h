#pragma once
#include <QDialog>
#include <QObject>
#include <QTimer>
#include <functional>

namespace till::ui {

// Every modal run of a till screen goes through here. The program runs the dialog's own
// event loop; tests install a handler that drives the real widgets and returns the result.
using ModalHandler = std::function<int(QDialog&)>;

int execModal(QDialog& dialog);
void setModalHandler(ModalHandler handler);
bool hasModalHandler();

// "K" keyboard screens carry key pictures; "T" touch screens do not.
bool isKeyboardLayout();

// Puts the picture of a key ("ENTER", "ESC", "Y", "F1" ...) on a button.
void setKeyPicture(class QAbstractButton* button, const QString& key);

// A screen timer that tests can fire by hand. With `setDrivenByHand(true)` (the test
// programs) no timer runs by the clock: start() only marks it running and it fires when a
// test calls fire(), so no test depends on how fast the machine is.
class TillTimer : public QObject {
    Q_OBJECT
public:
    explicit TillTimer(QObject* parent = nullptr);
    void setInterval(int msecs) { m_timer.setInterval(msecs); }
    int interval() const { return m_timer.interval(); }
    void setSingleShot(bool single) { m_timer.setSingleShot(single); }
    void start();
    void stop();
    bool isActive() const { return s_drivenByHand ? m_running : m_timer.isActive(); }
    // Runs the handlers now, as if the period had passed; a single-shot timer is then over.
    void fire();

    static void setDrivenByHand(bool byHand) { s_drivenByHand = byHand; }
    static bool drivenByHand() { return s_drivenByHand; }

Q_SIGNALS:
    void OnTimer();

private:
    QTimer m_timer;
    bool m_running = false;
    static inline bool s_drivenByHand = false;
};

} // namespace till::ui
