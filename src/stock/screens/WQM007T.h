// The selling price grid: every candidate price of an item for the customer.
#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till {

// "Selling Price Grid": every candidate price of one item for the open document's
// customer, cheapest first, so a cashier or supervisor can see why the till chose a price.
// The caller fills edStockCode and edLinkCode (and may fill the descriptions) before the run.
// Viewing changes nothing; a refused item closes the screen after its dialog.
class TfrmWQM007T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM007T(QWidget* parent = nullptr);

    QLineEdit* edStockCode = nullptr;
    QLineEdit* edLinkCode = nullptr;
    QLineEdit* edDescription1 = nullptr;
    QLineEdit* edDescription2 = nullptr;
    QLabel* lblCprCnt = nullptr;
    QTableWidget* grdPricing = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
};

} // namespace till
