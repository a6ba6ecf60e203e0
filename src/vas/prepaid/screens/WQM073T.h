// The direct top-up screen: pinless airtime or a data bundle to a customer's cellphone.
#pragma once
#include "vas/prepaid/screens/VasTopupScreen.h"

class QComboBox;

namespace till {

// A network of the list: its entry, transaction type and whether it sells bundles.
struct TVasNetwork {
    QString Entry, TransType;
    bool Bundles = false;
};
const QList<TVasNetwork>& svas_TopupNetworks();

class TfrmWQM073T : public TVasTopupScreen {
    Q_OBJECT
public:
    explicit TfrmWQM073T(QWidget* parent = nullptr);

    QComboBox* cmbNetwork = nullptr;
    QTableWidget* grdProducts = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblProductCode = nullptr;
    QLineEdit* edPhoneNumber = nullptr;

    // The opening; false when the screen closed at once (reported).
    bool FormShow();
    void cmbNetworkChange();
    bool FillProductGrid();
    void btnSelectClick();
    void btnProceedClick();
    bool bundleMode() const;

protected:
    void FillHeader() override;
    TVasSaleLine SaleLine() const override;
    bool Call_Requests(TVasSaleFlow& flow, const QSqlRecord& line) override;
    void ConfigurePolicy(TVasSalePolicy& policy) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Opens the screen for one sale (the Blue Label menu's direct top-up).
void svas_RunDirectTopup();

} // namespace till
