// The double supervisor check: two supervisors authorise one function in turn.
#pragma once
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;

namespace till {

// "Double Supervisor Check": two different supervisors, each with the right to the
// function, authorise it in turn. xReturn is "OK" only when both did.
class TfrmWQM811T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM811T(QWidget* parent = nullptr);

    QString xModCode;
    int xAccessNo = 0;
    QString xForceLogIn;
    QString xReturn = QStringLiteral("START");

    // One supervisor's authorisation; on success the supervisor's code is in the first shared
    // text buffer. The supervisor check by default.
    std::function<bool(const QString& modCode, int accessNo, const QString& forceFlag, const QString& message)>
        authorise;

    const QString& firstSupervisor() const { return m_first; }

    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void authoriseFirst();
    void authoriseSecond();
    // Runs one authorisation; the supervisor's code, or empty when none granted.
    QString askOne(const QString& message);
    void setStatus(const QString& text);

    QLabel* m_access;
    QLabel* m_firstCode;
    QLabel* m_secondCode;
    QLabel* m_status;
    QPushButton* m_btnFirst;
    QPushButton* m_btnSecond;
    QString m_first;
};

// Lets sfg_DoubleSupervisorCheck open this screen (called once at start-up).
void sfg_InstallDoubleSupervisorCheck();

} // namespace till
