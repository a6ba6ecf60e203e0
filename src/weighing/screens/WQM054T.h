// The weight confirmation screen: a weighed item checked on the scale.
#pragma once
#include <QDialog>
#include <QSerialPort>
#include <QString>

class QLabel;
class QFrame;

namespace till {

namespace ui {
class TillStatusBar;
class TillTimer;
} // namespace ui

// "Item Weight Confirmation": waits for a stable reading of the weighed item and compares it
// with the current line's quantity (kg). The caller shows it modally and reads xReturn ("OK"
// or "FAILED") and xWeight. It closes by itself; no key acts on it.
class TfrmWQM054T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM054T(QWidget* parent = nullptr);
    ~TfrmWQM054T() override;

    QString xReturn = QStringLiteral("START");
    double xWeight = 0;

    // Sets up and opens the scale port; false after showing why.
    bool ReadScaleSettings();

    // Tests fire the attempts.
    ui::TillTimer* timer() const { return m_timer; }
    ui::TillStatusBar* statusBar() const { return m_status; }
    QLabel* statusLabel() const { return m_label; }
    int attemptsLeft() const { return m_attemptsLeft; }

    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void attempt();
    bool ReadStableWeight(double& weight, QString& text);
    void confirm(double reading);
    void finish(int result);

    QSerialPort m_port;
    QLabel* m_heading = nullptr;
    QLabel* m_label = nullptr;
    QFrame* m_panel = nullptr;
    ui::TillStatusBar* m_status = nullptr;
    ui::TillTimer* m_timer = nullptr;
    int m_attemptsLeft = 10;
    bool m_started = false;
    bool m_closing = false;
};

} // namespace till
