// The frame the Celbux cash-office screens share (withdrawal, deposit).
#pragma once
#include "wallets/wallet/CelbuxCycle.h"

#include <QDialog>
#include <QString>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}

// The screen's own texts.
struct TCelbuxCashFormTexts {
    QString Title, Intro, VoucherPrompt, VoucherLabel, AmountPrompt, AmountLabel, Hint, Action, Unit, Panel;
};

// The title, introduction, the voucher (or user name) and amount fields with their prefixes,
// the hint, CANCEL and the screen's action button, and the status bar.
struct TCelbuxCashForm {
    QLineEdit* edVoucherNo = nullptr;
    QLineEdit* edAmount = nullptr;
    QLabel* lblPrefix = nullptr;
    QLabel* lblCurrency = nullptr;
    QPushButton* btnAction = nullptr;
    QPushButton* btnCancel = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;
};
// `actionName` is the action button's object name.
TCelbuxCashForm scw_BuildCashForm(QDialog* dialog, const TCelbuxCashFormTexts& texts, const QString& actionName);

// The show's shared part: key pictures, the user's default cash account (`errorCode` when
// there is none: false, the screen ends with Abort), the settings and the prefixes, then what
// an earlier screen left open is settled before anything new is sent.
bool scw_ShowCashForm(const TCelbuxCashForm& form, const QString& errorCode, const QString& unit,
                      TCelbuxSettings& settings);

// F10 runs the action, Esc cancels; true when the key was one of them.
bool scw_CashFormKey(QKeyEvent* e, const TCelbuxCashForm& form);

// The cash-office screen: the frame, its outcome, and a show that ends the screen with Abort
// when the user has no default cash account (`errorCode`) or the screen's own FormShow fails.
class TCelbuxCashScreen : public QDialog {
    Q_OBJECT
public:
    QLineEdit* edVoucherNo = nullptr;
    QLineEdit* edAmount = nullptr;
    QLabel* lblPrefix = nullptr;
    QLabel* lblCurrency = nullptr;
    QPushButton* btnCancel = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;

    // Abort when the user has no default cash account.
    enum class Result { None, OK, Cancel, Abort };
    Result result = Result::None;

protected:
    TCelbuxCashScreen(QWidget* parent, const QString& caption, const TCelbuxCashFormTexts& texts,
                      const QString& actionName, const QString& errorCode);
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // The screen's part of the show, after the shared one; false ends it with Abort.
    virtual bool FormShow() { return true; }
    QPushButton* actionButton() const { return m_form.btnAction; }

    bool sCanClose = true;
    TCelbuxSettings m_settings;

private:
    TCelbuxCashForm m_form;
    QString m_errorCode, m_unit;
    bool m_shown = false;
};

} // namespace till
