/*
 * Adapts the picker's payment form request to this family's selection and registers the adapter
 * with the picker's module.
 */
#include "vas/bills/screens/BillPaymentScreensInstall.h"

#include "vas/bills/screens/WQM072T.h"
#include "vas/prepaid/screens/BillPaymentScreens.h"

namespace till {

namespace {
class FamilyScreens : public TBillPaymentScreens {
public:
    bool ShowPaymentForm(const QString& providerID, const TBillPickSelection& s, QWidget* parent) override
    {
        return sbps_OpenBillPaymentScreen(TBillSelection{providerID, s.ProductID, s.ProductName, s.TerminalID}, parent);
    }
};
} // namespace

void sbps_InstallBillPaymentScreens()
{
    // Static because only its address is handed over, so it must outlive this call.
    static FamilyScreens screens;
    svas_SetBillPaymentScreens(&screens);
}

} // namespace till
