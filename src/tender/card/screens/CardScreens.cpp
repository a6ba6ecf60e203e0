/*
 * Puts the two card dialogs behind the tender's card interface and supplies the number entry they
 * share. Each payment call builds a fresh dialog, hands it the amounts, runs it modally and copies
 * its answer out before the dialog is destroyed. tender_InstallCardScreens registers the object
 * that takes those calls.
 */
#include "tender/card/screens/CardScreens.h"

#include "core/screens/CMN910.h"
#include "platform/ui/ModalHost.h"
#include "tender/TenderDispatch.h"
#include "tender/card/screens/WQM004T.h"
#include "tender/card/screens/WQM004TA.h"

namespace till {

namespace {

class CardScreens : public TTenderCardScreens {
public:
    TCardPaymentAnswer ProcessCardPayment(const QString& xTxTp, double xAmount, double xCashback) override
    {
        TfrmWQM004T screen;
        screen.xTxTp = xTxTp;
        screen.xAmount = xAmount;
        screen.xCashback = xCashback;
        ui::execModal(screen);
        return {screen.xReturn, screen.xAmount, screen.xCashback};
    }
    TCardPaymentAnswer ProcessOfflinePED(double xCreditCards, double xCashback) override
    {
        TfrmWQM004TA screen;
        screen.xCreditCards = xCreditCards;
        screen.xCashback = xCashback;
        ui::execModal(screen);
        return {screen.xReturn, screen.xCreditCards, screen.xCashback};
    }
};

// Registered by address, so it has static storage and outlives every payment call.
CardScreens g_cardScreens;
TCardNumberPad g_numberPad;

} // namespace

void tender_InstallCardScreens()
{
    tender_SetCardScreens(&g_cardScreens);
    tender_InstallCardSettlement();
}

void tender_SetCardNumberPad(TCardNumberPad pad) { g_numberPad = std::move(pad); }

bool tender_GetCardNumber(QVariant& value, const QString& caption, TEditType editType, int precision, QWidget* parent)
{
    if (g_numberPad)
        return g_numberPad(value, caption, editType, precision, parent);
    return TfrmCMN910::GetValue(value, caption, editType, precision, parent);
}

// A negative value counts as none and a decimal comma does not parse: " 12.50 " gives 12.5, while
// "-5" and "12,50" give 0.
double tender_CashbackValue(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && v > 0 ? v : 0;
}

} // namespace till
