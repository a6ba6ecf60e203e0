// Wallet deposits and withdrawals: the choice between the Celbux wallet and the loyalty top-up.
#pragma once
#include "wallets/loyalty/LoyaltyTopUp.h"

#include <QDialog>

// Declares the wallet menu, the Celbux menu it opens, and the texts they show. Both dialogs follow
// one pattern: public widgets and click handlers, with overridden show and key events that lead to
// those same handlers. The first menu also keeps its description labels, because it greys them
// together with their buttons. The texts are inline constants, so each source file that includes
// them shares one definition.
class QLabel;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}

class TfrmWQM150T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM150T(QWidget* parent = nullptr);

    QPushButton* btnCelbuxF2 = nullptr;
    QPushButton* btnInfinityF3 = nullptr;
    QPushButton* btnCancel = nullptr;
    // Kept as members because showEvent enables them along with their buttons; they start
    // disabled.
    QLabel* lblCelbux = nullptr;
    QLabel* lblInfinity = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;

    void btnCelbuxF2Click();
    void btnInfinityF3Click();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Limits the set-up in showEvent to the first show.
    bool m_shown = false;
};

// The Celbux choices: cash withdrawal, wallet deposit and the transaction history.
class TfrmWQM151T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM151T(QWidget* parent = nullptr);

    QPushButton* btnWithdrawF2 = nullptr;
    QPushButton* btnDepositF3 = nullptr;
    QPushButton* btnTransactionsF4 = nullptr;
    QPushButton* btnCancel = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;

    void btnWithdrawF2Click();
    void btnDepositF3Click();
    void btnTransactionsF4Click();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool m_shown = false;
};

// The captions the main menu's "Wallet Transactions" and the two menus' screens run under.
inline const QString kWalletMenuCaption = QStringLiteral("WALLET DEPOSITS AND WITHDRAWALS");
// The trademark sign lies outside ASCII, so this text is decoded as UTF-8 explicitly.
inline const QString kCelbuxMenuCaption = QString::fromUtf8("CELBUX™ SMART MOBILE MONEY");
inline const QString kCelbuxWithdrawalCaption = QString::fromUtf8("CELBUX™ CASH WITHDRAWAL");
inline const QString kCelbuxDepositCaption = QString::fromUtf8("CELBUX™ WALLET DEPOSIT");
inline const QString kCelbuxHistoryCaption = QString::fromUtf8("CELBUX™ TRANSACTION HISTORY INQUIRY");
inline const QString kTopUpCaption = QStringLiteral("Zuridude Rewards: Load Funds");
inline const QString kCelbuxInactive = QStringLiteral("Celbux digital wallet is currently inactive for this branch.");
inline const QString kInfinityInactive =
    QStringLiteral("Zuridude rewards program is currently inactive for this branch.");
// Shown when the branch allows the programme but the user's LoyaltyUse flag is not "Y".
inline const QString kInfinityNotForGroup =
    QStringLiteral("Zuridude rewards are refused: they are not enabled for this user's group (TIL [135]).");
// Ends in a colon and a space because the handler appends the last error text.
inline const QString kInfinityPlatformUnreachable = QStringLiteral("The Zuridude rewards platform cannot be reached: ");

} // namespace till
