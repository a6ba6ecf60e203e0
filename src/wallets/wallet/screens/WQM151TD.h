// One Celbux transaction of the history, and its reversal behind a supervisor.
#pragma once
#include "wallets/wallet/CelbuxHistory.h"

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}

// Used once per transaction: construct it, set the x fields, show it modally, then read result.
// Changing an x field after the first show does not update the widgets.
class TfrmWQM151TD : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM151TD(QWidget* parent = nullptr);

    // Set by the history screen before it shows.
    double xAmount = 0;
    double xCCYRate = 1;
    // Mostly the texts as the history grid shows them; xDate arrives already formatted. xType and
    // xState decide whether a reversal is offered.
    QString xCCYCode, xTID, xFrom, xFromType, xRecipient, xRecipientType, xDate, xType, xState, xReference;

    QLineEdit* edTID = nullptr;
    QLabel* lblCurrency = nullptr;
    QLineEdit* edAmount = nullptr;
    QLineEdit* edRecipient = nullptr;
    QLineEdit* edFrom = nullptr;
    QLabel* lblRecipientType = nullptr;
    QLabel* lblFromType = nullptr;
    QLabel* lblDate = nullptr;
    QLabel* lblType = nullptr;
    QPushButton* btnReverseNow = nullptr;
    QPushButton* btnCancel = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;

    // None lasts until a reversal completes or CANCEL is used. While it is None another attempt
    // may start, provided the button is offered.
    enum class Result { None, OK, Cancel };
    Result result = Result::None;
    // The last reversal (tests read it).
    std::unique_ptr<TCelbuxReversal> reversal;

    void btnReverseNowClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void FormShow();
    void setReverseOffered(bool offered);
    TCelbuxListed listed() const;

    TCelbuxSettings m_settings;
    // False from the start of a reversal attempt until it is refused, declined or answered;
    // CANCEL, reject and closeEvent all check it.
    bool sCanClose = true;
    bool m_shown = false;
};

} // namespace till
