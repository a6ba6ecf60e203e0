// The returns-voucher screen: an empties return, cash (with a voucher) or to an account.
#pragma once
#include "wallets/vouchers/ReturnsVoucher.h"

#include <QDialog>
#include <QList>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
}

// "Returns Voucher": the debtor, the lines scanned or picked, and GENERATE VOUCHER, which
// stores the return (with its voucher on a cash return) and prints the document and the
// voucher slip. Opened by the voucher register on a cleared open document.
class TfrmWQM051T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM051T(QWidget* parent = nullptr);

    // Grid columns.
    enum Column {
        colStockCode,
        colLinkCode,
        colDescription1,
        colQuantity,
        colPrice,
        colTotalIncl,
        colTotalExcl,
        colTotalVAT,
        colPriceExcl,
        colPriceIncl,
        colCostExcl,
        colCostIncl,
        colUnits,
        colVATRate,
        colStockType,
        kColumnCount
    };

    QLineEdit* edAccount = nullptr;
    QPushButton* btnAccountSearch = nullptr;
    QLineEdit* edName = nullptr;
    QRadioButton* rbCashReturn = nullptr;
    QRadioButton* rbAccountReturn = nullptr;
    QLineEdit* edStockCode = nullptr;
    QPushButton* btnItemSearch = nullptr;
    QLineEdit* edDescription1 = nullptr;
    QSpinBox* edQuantity = nullptr;
    QPushButton* btnPlus = nullptr;
    QPushButton* btnMinus = nullptr;
    QPushButton* btnAccept = nullptr;
    QGroupBox* grpQuickScan = nullptr;
    QList<QPushButton*> btnQuickScan; // btnQuickScan1 ... btnQuickScan6
    QTableWidget* grdLines = nullptr;
    QPushButton* btnDeleteLine = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnGenerate = nullptr;
    QPushButton* btnKeyboard = nullptr;
    ui::TillStatusBar* StatusBar1 = nullptr;

    TReturnsVoucher& unit() { return m_unit; }

    void FormShow();
    void rbCashReturnClick();
    void rbAccountReturnClick();
    void edAccountExit();
    void btnAccountSearchClick();
    void btnQuickScanClick(int index);
    void btnItemSearchClick();
    // True when the code named an item and it is loaded.
    bool edStockCodeExit();
    void btnAcceptClick();
    void btnPlusClick();
    void btnMinusClick();
    void btnDeleteLineClick();
    void btnGenerateClick();
    void btnKeyboardClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool Set_QuickScan_Buttons(QString& error);
    bool pickItem(const QString& propCode, int& recId);
    bool loadByRecId(int recId);
    bool loadByCodes();
    void refreshGrid();
    void lockAccount();
    void resetEntry();
    bool m_shown = false;
    bool m_accountLocked = false;
    int sSearchRECID = 0;
    TReturnsVoucher m_unit;
};

} // namespace till
