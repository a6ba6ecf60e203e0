#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QKeyEvent;
class QWidget;

namespace till::ui {

// A scanner types a code and Enter and goes straight on with the next code: it never waits
// for a prompt or a picker the first code opened. While the work of a scanned code runs, the
// keys that follow its Enter without a pause (each within kScannerGapMs of the one before, by
// the keyboard's own time stamps) are held back from any other window and typed into the scan
// field once the work is done, in the order they came. The first key after a pause ends the
// hold: a cashier answering the prompt is never that fast. Keys without a time stamp (made by
// the program, not a keyboard) are never held.
class ScanTypeAhead : public QObject {
public:
    static constexpr quint64 kScannerGapMs = 50;

    // Runs `work`, started by the Enter `enter` of a code typed into `field`.
    void run(QWidget* field, const QKeyEvent& enter, const std::function<void()>& work);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct HeldKey {
        int key;
        int modifiers;
        QString text;
        quint64 timestamp;
    };
    void typeHeldKeys();

    QPointer<QWidget> m_field;
    QList<HeldKey> m_held;
    QList<int> m_heldDown; // keys whose press was held: their release is held too
    quint64 m_last = 0;
    bool m_holding = false;
    bool m_running = false;
};

} // namespace till::ui
