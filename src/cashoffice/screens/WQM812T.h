// The unlock-key screen: a locked till waits for its session's unlock key.
#pragma once
#include <QDateTime>
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

// "Till Unlock Key": stands between the lock and the unlock until the session's unlock key is
// scanned or typed. A right swipe on the picture re-prints the key for a supervisor.
class TfrmWQM812T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM812T(QWidget* parent = nullptr);

    // "START" while shown, "OK" unlocked, "CANCEL".
    QString xReturn = QStringLiteral("START");

    QLabel* lblBanner = nullptr;
    QLineEdit* edUnlockKey = nullptr;
    QPushButton* btnProceed = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* imgUnlock = nullptr; // answers a right swipe
    QLabel* lblWait = nullptr; // why the field waits after wrong keys

    // Wrong keys in a row, and from how many on the field waits between tries.
    int wrongKeys() const { return m_wrongKeys; }
    static constexpr int kFreeTries = 5;
    static constexpr int kWaitSeconds = 5;

    void reject() override;
    // The picture's right swipe (a touch or mouse drag to the right).
    void imgUnlockSwipeRight();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;

private:
    void btnProceedClick();
    void btnCancelClick();
    void backToTheField();

    int m_wrongKeys = 0;
    QDateTime m_nextTry;
    QPoint m_pressAt;
    bool m_pressed = false;
    bool m_busy = false;
};

} // namespace till
