// The stock item picker, keyboard layout: select a stock item.
#pragma once
#include "stock/StockPicker.h"

#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till {

// "Select a Stock Item", keyboard layout: up to 1000 sellable items by description, searched
// by stock or link code, description or barcode. The caller reads xReturn: "OK" with the
// chosen item, "CANCEL" when the cashier left, "START" when nothing could be chosen.
class TfrmWQM813K : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM813K(QWidget* parent = nullptr);

    QString xStart; // description filter; "?" is none
    QString xStockCode; // out
    QString xLinkCode; // out
    QString xDescription1; // out
    int xRecID = 0; // out, 0 when none
    QString xReturn = QStringLiteral("START");
    QString xPriceCode; // callers set it; the list shows the CO 33 price
    QString xPropCode;
    bool xEmptiesTill = false;
    bool xReturnsVoucher = false;

    QTableWidget* grdStock = nullptr;
    QLabel* lblNothingFound = nullptr; // shown when the list is empty
    QGroupBox* grpOptions = nullptr;
    QPushButton* btnSelect = nullptr;
    QPushButton* btnExit = nullptr;
    QGroupBox* grpSearch = nullptr;
    QPushButton* btnStockCode = nullptr;
    QPushButton* btnDescription = nullptr;
    QPushButton* btnBarcode = nullptr;
    QPushButton* btnRestoreGrid = nullptr;
    QGroupBox* pnlSearch = nullptr;
    QLabel* lblSearchText = nullptr;
    QLineEdit* edSearchText = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnCancel = nullptr;

    enum Column { StockCode, LinkCode, Description1, PriceExcl, PriceIncl, Barcode, RecID, ColumnCount };

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void reject() override;

private:
    bool BuildGrid(TPickerSearch search = TPickerSearch::None, const QString& text = QString());
    void showSearch(TPickerSearch search);
    void searchClick();
    void selectClick();
    void exitClick();

    TPickerSearch m_search = TPickerSearch::None;
};

} // namespace till
