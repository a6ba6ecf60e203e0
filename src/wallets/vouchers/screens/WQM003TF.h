// "Redeem Vouchers": store vouchers scanned at the tender, each a payment row of the open document.
#pragma once
#include "wallets/vouchers/StoreVouchers.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
}

class TfrmWQM003TF : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM003TF(QWidget* parent = nullptr);

    double xTotalDue = 0; // in
    double xVouchersEntered = 0; // out: the listed total ACCEPT closed with; 0 after a cancel

    QLineEdit* edVoucherNo = nullptr;
    QLineEdit* edVoucherTotal = nullptr;
    QLineEdit* edTotalDue = nullptr;
    QLineEdit* edChange = nullptr;
    QTableWidget* cxGrid1 = nullptr;
    QPushButton* btnAccept = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnDeleteLine = nullptr;
    QPushButton* btnKeyboard = nullptr;
    ui::TillStatusBar* StatusBar1 = nullptr;

    // The number typed, checked and written as leaving the field does.
    void edVoucherNoExit();
    void btnAcceptClick();
    void btnCloseClick();
    void btnDeleteLineClick();
    void btnKeyboardClick();
    const QList<TStoreVoucherRow>& listedRows() const { return m_rows; }
    double vouchersScanned() const { return m_total; }

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;

private:
    bool BuildGrid();
    bool Process_Voucher(const QString& number, TStoreVoucher& voucher);
    void recomputeTotals();
    bool m_shown = false;
    bool m_busy = false;
    QList<TStoreVoucherRow> m_rows;
    double m_total = 0;
};

inline const QString kVoucherAlreadyScanned = QStringLiteral("Voucher Already Scanned");
inline const QString kNoVouchersScanned = QStringLiteral("NO Vouchers SCANNED");
inline const QString kTempPaymentsListError = QStringLiteral("SQL Error on Table: TEMPPayments :-");
inline const QString kVoucherDetailsFailed = QStringLiteral("Failed to get vocuher details. Reason: ");

} // namespace till
