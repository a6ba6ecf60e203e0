// The frame the Celbux payment and refund screens share: the voucher field, the amount, the buttons and the cycle.
#pragma once
#include "wallets/wallet/CelbuxCycle.h"

#include <QDialog>

#include <functional>
#include <initializer_list>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace till {

namespace ui {
class TillStatusBar;
}

class TCelbuxVoucherScreen : public QDialog {
    Q_OBJECT
public:
    double xAmount = 0;
    QString xTxTp;
    QString xReturn = QStringLiteral("START");

    QLabel* lblCurrency = nullptr;
    QLabel* lblAmount = nullptr;
    QLabel* lblPrefix = nullptr; // the display-only prefix before the voucher field
    QLabel* lblVoucherNo = nullptr;
    QLineEdit* edVoucherNo = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnKeyboard = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;

    void btnCancelClick();
    void btnKeyboardClick();
    // What the last run sent and got.
    const TCelbuxCycle* lastCycle() const { return m_cycle.get(); }

protected:
    TCelbuxVoucherScreen(QWidget* parent, const QString& name, const QString& windowTitle, const QString& heading,
                         std::initializer_list<const char*> blurb);

    // The parts of the form, placed by each screen in its own order.
    void addVoucherRow(QGridLayout* grid, int row);
    void addAmountRow(QGridLayout* grid, int row, const QString& caption);
    QPushButton* addButtons(const QString& goCaption, const QString& goName);
    void addStatusBar(const QString& code, const QString& caption);

    // The voucher prefix as the field shows it.
    QString prefixText() const;
    // Asks the question with closing held off; a no leaves "CANCEL".
    bool confirm(const QString& title, const QString& question);
    // Runs one cycle with the input held off; on failure the input comes back and "FAILED" is left.
    bool runCycle(const std::function<bool(TCelbuxCycle&)>& run);

    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;

    // What a screen sets on show before what was left open is settled.
    virtual void prepareShow() {}
    virtual void goClick() = 0;

    QVBoxLayout* m_outer = nullptr;
    QFont m_big;
    QPushButton* m_go = nullptr;
    bool sCanClose = true;
    TCelbuxSettings m_settings;

private:
    void FormShow();
    void setInputEnabled(bool on);
    bool m_shown = false;
    std::unique_ptr<TCelbuxCycle> m_cycle;
};

} // namespace till
