// The Chat 4 Change screen: one Chat 4 Change voucher of a supplier for an amount.
#pragma once
#include "vas/prepaid/screens/VasTopupScreen.h"

namespace till {

class TfrmWQM074T : public TVasTopupScreen {
    Q_OBJECT
public:
    explicit TfrmWQM074T(QWidget* parent = nullptr);

    QTableWidget* grdSupplier = nullptr;

    // The opening with the supplier list; false when the screen closed at once (reported).
    bool FormShow();
    bool FillSupplierGrid();
    void btnSelectClick();
    void btnProceedClick();

protected:
    void FillHeader() override;
    TVasSaleLine SaleLine() const override;
    bool Call_Requests(TVasSaleFlow& flow, const QSqlRecord& line) override;
    void ConfigurePolicy(TVasSalePolicy& policy) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Opens the screen for one sale (the Blue Label menu's Chat 4 Change).
void svas_RunChat4Change();

} // namespace till
