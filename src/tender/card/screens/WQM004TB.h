// The settlement currency picker of a card transaction.
#pragma once
#include <QDialog>
#include <QString>

class QComboBox;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}

// "EFT POS: PREFERRED SETTLEMENT CURRENCY": the ISO currency an EFTCORP card transaction is
// settled in. The caller sets xCCYCode, runs it and reads xCCYCode and xReturn (empty after
// CONTINUE with a code, "CANCEL" otherwise).
class TfrmWQM004TB : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM004TB(QWidget* parent = nullptr);

    QString xCCYCode;
    QString xReturn;

    QComboBox* cmbCurrency = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnContinue = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;

    void cmbCurrencyChange();
    void btnContinueClick();
    void btnCancelClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
};

// The code of a picker entry: the text before the first "-", spaces removed.
QString tender_CurrencyCodeOf(const QString& entry);

} // namespace till
