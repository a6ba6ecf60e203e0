// The stock item picker, touch layout: select a stock item.
#pragma once
#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace till {

class TTouchKeyboard;

// "Select a Stock Item", touch layout: the items stkproc_STK_GetStockData lists for the
// caller's filters, searched by stock code, description, barcode or supplier's code. The
// caller reads xReturn: "OK" with the chosen item, "CANCEL" when the cashier left.
class TfrmWQM813T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM813T(QWidget* parent = nullptr);

    QString xStart; // description filter
    QString xStockCode; // in: stock code filter when xStart is blank; out: chosen code
    QString xLinkCode; // out
    QString xDescription1; // out
    int xRecID = 0; // out, 0 when none
    QString xReturn = QStringLiteral("START");
    QString xPriceCode; // callers set it; the list shows the CO 33 price
    QString xPropCode; // only items of this property code
    bool xEmptiesTill = false;
    bool xReturnsVoucher = false;

    QString sSearchField; // "StockCode", "Description1", "Barcode", "SuppCode"; blank: no search
    int sRetnRows = 1000;

    QTableWidget* grdStock = nullptr;
    QWidget* pnlBottom = nullptr;
    QLabel* lblNothingFound = nullptr; // shown when the list is empty
    QPushButton* btnSelect = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnRestoreGrid = nullptr; // hidden: Ctrl+R
    QPushButton* btnFirst = nullptr;
    QPushButton* btnUp = nullptr;
    QPushButton* btnDown = nullptr;
    QPushButton* btnLast = nullptr;
    QGroupBox* pnlSearch = nullptr;
    TTouchKeyboard* kbSearch = nullptr;
    QLineEdit* edSearchText = nullptr;
    QPushButton* btnByStockCode = nullptr;
    QPushButton* btnByDescription = nullptr;
    QPushButton* btnByBarcode = nullptr;
    QPushButton* btnBySuppCode = nullptr;
    QPushButton* btnExitSearch = nullptr;

    enum Column {
        StockCode,
        LinkCode,
        Description1,
        PriceExcl,
        PriceIncl,
        Barcode,
        CostDecimal,
        RecID,
        StockType,
        CostExcl,
        CostIncl,
        SellDecimal,
        ColumnCount
    };

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void reject() override;

private:
    bool BuildGrid();
    void search(const QString& field);
    void restoreGrid();
    void selectItem();
    void moveTo(int row);
};

} // namespace till
