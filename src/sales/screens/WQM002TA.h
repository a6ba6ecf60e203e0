// The document discount dialog: a discount on the whole sale.
#pragma once
#include "sales/SaleDialogs.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}

// "Document Discount": a discount on the whole document as an amount or a percentage, split
// into its VAT share and held to the user's limit.
class TfrmWQM002TA : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM002TA(QWidget* parent = nullptr);

    // in
    QString xAccount;
    QString xTxTp;
    double xHSubTotal = 0;
    double xHVATTotal = 0;
    double xHTotal = 0;
    double xHProfit = 0;
    // out
    QString xReturn = QStringLiteral("START");
    double xNSubTotal = 0;
    double xNDocDisc = 0;
    double xNDocDiscVAT = 0;
    double xNVATTotal = 0;
    double xNHTotal = 0;

    QLabel* lblCurSubTotal = nullptr;
    QLabel* lblCurVATTotal = nullptr;
    QLabel* lblCurTotal = nullptr;
    QLineEdit* edDiscAmount = nullptr;
    QLineEdit* edDiscPercent = nullptr;
    QLabel* lblNewSubTotal = nullptr;
    QLabel* lblNewVATTotal = nullptr;
    QLabel* lblNewTotal = nullptr;
    QLabel* lblNewDocDisc = nullptr;
    QLabel* lblLimitRule = nullptr;
    QPushButton* btnApply = nullptr; // "Apply Discount" F10
    QPushButton* btnAbort = nullptr; // "Abort" Esc
    QPushButton* btnClear = nullptr; // "Clear Discount" F5
    ui::TillStatusBar* stbMain = nullptr;

    bool CalculateDocDiscount();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void reject() override;

private:
    void applyClick();
    void clearClick();
    void amountLeft();
    void percentLeft();
    TDocDiscountInput input() const;

    TDocDiscountLimit m_limit;
    TDocDiscountCalc m_calc;
    bool m_closing = false;
};

} // namespace till
