// The frame the Celbux cash-office screens share (withdrawal, deposit).
#pragma once
#include "wallets/wallet/CelbuxCycle.h"

#include <QString>

class QDialog;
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

} // namespace till
