// "Zuridude Rewards: Process Payloads": the one screen that sends a loyalty transaction.
#pragma once
#include "wallets/loyalty/LoyaltyPayload.h"

#include <QColor>
#include <QDialog>
#include <QWidget>

class QLabel;

namespace till {

namespace ui {
class TillStatusBar;
class TillTimer;
} // namespace ui

// A turning ring of segments; stopped, it shows the outcome's colours.
class TProgressRing : public QWidget {
public:
    explicit TProgressRing(QWidget* parent = nullptr);
    void step();
    void setColours(const QColor& active, const QColor& inactive);
    int position() const { return m_position; }
    QColor activeColour() const { return m_active; }
    QColor inactiveColour() const { return m_inactive; }
    QSize sizeHint() const override { return {96, 96}; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int m_position = 0;
    QColor m_active, m_inactive;
};

inline const QColor kRingSuccess(57, 127, 56);
inline const QColor kRingFailure(255, 0, 0);

// The caller fills InfinityState, sets xType and runs the screen; it works on its own (the
// cashier cannot touch it), shows "SUCCESS!" or "FAILED!" and closes itself.
class TfrmWQM003TE : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM003TE(QWidget* parent = nullptr);

    QString xType; // "R", "RR", "S" or "LF"
    QString xStatusCode; // out
    QString xErrorMsg; // out
    // Rows that commit with the request's closing on a confirmed outcome (TLoyaltyPayload).
    std::function<bool(SqlBatch&)> xWithOutcome;
    QString xConfirmedKey;
    bool xDrawDocNo = false; // a redeem draws a blank LoyaltyDocNo with its record (TLoyaltyPayload::drawDocNo)
    bool xLinkChecked = false; // the caller checked the link (TLoyaltyPayload::linkChecked)
    bool xOutcomeWritten = false; // out: a confirmed outcome's rows committed

    TProgressRing* AdvCircularProgress1 = nullptr;
    QLabel* lblAction = nullptr;
    QLabel* lblInfinity = nullptr;
    QLabel* lblClose = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;
    ui::TillTimer* Timer1 = nullptr; // 1000 ms after showing
    ui::TillTimer* tmBeforeRequest = nullptr; // 2000 ms before the request
    ui::TillTimer* tmAfterResult = nullptr; // 3000 ms with the outcome shown
    ui::TillTimer* tmRing = nullptr; // the ring's step, every 100 ms

    void Timer1Timer();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void runPayload();
    void ShowResult(bool success);
    void finish();
    bool m_shown = false;
    bool m_done = false;
};

} // namespace till
