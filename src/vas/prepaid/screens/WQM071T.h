// Blue Label prepaid PIN voucher sales: the voucher list by category and provider, the sale grid.
#pragma once
#include "vas/prepaid/flow/VoucherSale.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
}

class TfrmWQM071T : public QDialog {
    Q_OBJECT
public:
    // The client and the tender runner (the tender screen when none is given).
    explicit TfrmWQM071T(TSysAeonVoucher& client = savc_Client(), std::function<QString()> tender = {},
                         QWidget* parent = nullptr);

    TVoucherSales Sales;

    QTableWidget* grdCategories = nullptr;
    QTableWidget* grdManufactures = nullptr;
    QTableWidget* grdProducts = nullptr;
    QTableWidget* grdSales = nullptr;
    QLabel* lblCurrency = nullptr;
    QLabel* lblTotal = nullptr;
    QLabel* lblHelp = nullptr;
    QPushButton* btnSelect = nullptr;
    QPushButton* btnTop = nullptr;
    QPushButton* btnPrevious = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnBottom = nullptr;
    QPushButton* btnSaleLineDelete = nullptr;
    QPushButton* btnProcessSale = nullptr;
    QPushButton* btnClose = nullptr;
    ui::TillStatusBar* StatusBar1 = nullptr;

    // The opening steps; false when the screen is to close (its message shown).
    bool FormShow();
    // Draws the unit's state.
    void draw();

    void btnSelectClick();
    void btnSaleLineDeleteClick();
    void btnProcessSaleClick();
    void btnCloseClick();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void reject() override;

private:
    void afterAction();
};

// Opens the voucher sale screen for one sale (the value-added-service menus call it).
void svas_RunVoucherSales();

} // namespace till
