// What the bill-payment provider picker needs of the bill payment screens, which live in a
// library above this one: the program installs them at start-up.
#pragma once
#include <QString>

class QWidget;

namespace till {

// The chosen product as the payment screen shows it.
struct TBillPickSelection {
    QString ProviderID, ProductID, ProductName, TerminalID;
};

class TBillPaymentScreens {
public:
    virtual ~TBillPaymentScreens() = default;
    // Runs the payment screen of the provider for one modal run, its four fields from the
    // selection and xReturn "START". False, with nothing shown, when no installed screen
    // pays the provider.
    virtual bool ShowPaymentForm(const QString& providerID, const TBillPickSelection& selection, QWidget* parent) = 0;
};

// Not owned; null (the default) leaves every payment screen saying it is not available.
void svas_SetBillPaymentScreens(TBillPaymentScreens* screens);
TBillPaymentScreens* svas_BillPaymentScreens();

} // namespace till
