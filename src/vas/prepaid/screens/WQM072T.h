// "Offline Till : Blue Label Bill Payments": the bill-payment provider picker. It lists the
// stored products, narrows them by provider or search, refreshes them from the switch and
// opens the chosen provider's payment screen with the selection in the bill client.
#pragma once
#include "vas/prepaid/BillProducts.h"
#include "vas/prepaid/screens/BillPaymentScreens.h"
#include "vas/prepaid/switch/VasClients.h"

#include <QDialog>
#include <QList>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace till {
namespace ui {
class TillStatusBar;
}
class TTouchKeyboard;

// The payment screens' own base class carries this screen's name in the bill payments
// library; the picker is kept apart by its namespace.
namespace bluelabel {

// A provider key: the look-up event it sets and the provider whose rows it shows.
struct TBillProviderKey {
    int key; // Qt::Key_F2 ...
    QString caption;
    QString eventType;
    int providerID;
    QString providerName;
    bool reachable; // false: the button hidden and its key off
};
const QList<TBillProviderKey>& sbp_ProviderKeys();

// The authentication TransType of a provider id and whether a payment screen pays it;
// false for an id the till does not know.
bool sbp_TransTypeFor(const QString& providerID, QString& transType, bool& hasScreen);

class TfrmWQM072T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM072T(QWidget* parent = nullptr, TSysAeonBills& bills = sbill_Client());

    QTableWidget* grdProducts = nullptr;
    QList<QPushButton*> providerButtons; // in the order of sbp_ProviderKeys()
    QPushButton* btnSearch = nullptr;
    QPushButton* btnRestore = nullptr;
    QPushButton* btnRefreshStock = nullptr;
    QPushButton* btnSelect = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnGridTop = nullptr;
    QPushButton* btnGridPrev = nullptr;
    QPushButton* btnGridNext = nullptr;
    QPushButton* btnGridBottom = nullptr;
    QWidget* pnlSearch = nullptr;
    QLineEdit* edSearch = nullptr;
    QPushButton* btnSearchProvider = nullptr;
    QPushButton* btnSearchDesc = nullptr;
    QPushButton* btnSearchBarcode = nullptr;
    QPushButton* btnSearchCLose = nullptr;
    TTouchKeyboard* keyboard = nullptr;
    QLabel* lblSearchFooter = nullptr; // the typed-ahead search of the grid
    ui::TillStatusBar* StatusBar1 = nullptr;

    void FormShow();
    // The full list (the stock branch), narrowed by a typed search.
    void Load_Provider_Products(const TBluProductFilter& filter = {});
    void providerKey(int index);
    void btnSearchClick();
    void searchBy(TBluProductFilter::Search search);
    void btnSearchCLoseClick();
    void btnRestoreClick() { Load_Provider_Products(); }
    void btnRefreshStockClick();
    void SelectPaymentForm();
    void btnCloseClick();
    void reject() override { btnCloseClick(); }

    // Opens the look-up screen; tests replace it.
    std::function<void()> RunLookupScreen;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void fill(const QList<TBluProduct>& rows);
    void goToRow(int row);
    void ShowPaymentForm(const QString& providerID);
    TSysAeonBills& m_bills;
    bool m_shown = false;
    QString m_typed;
};

} // namespace bluelabel
} // namespace till
