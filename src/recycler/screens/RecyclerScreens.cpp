/*
 * Hands the recycler one callable for each device screen. Each callable builds its dialog on the
 * stack, runs it modally and copies the outcome from its public fields before the dialog is
 * destroyed.
 */
#include "recycler/screens/RecyclerScreens.h"

#include "platform/ui/ModalHost.h"
#include "recycler/CashRecycler.h"
#include "recycler/DenominationGrid.h"
#include "recycler/screens/WQM140T.h"
#include "recycler/screens/WQM141T.h"
#include "recycler/screens/WQM142T.h"
#include "recycler/screens/WQM143T.h"
#include "recycler/screens/WQM144T.h"

#include <QLineEdit>

namespace till {

void gci_InstallRecyclerScreens()
{
    TRecyclerScreenRunners runners;
    runners.cashout = [](double& amount) {
        TfrmWQM141T screen;
        // Set before the dialog runs, because the screen splits a positive amount by itself once
        // its inventories are in.
        screen.edAmount->setText(QString::number(amount, 'f', 2));
        ui::execModal(screen);
        // Start rewrites this field to the amount being dispensed, so the caller gets that figure,
        // not the one passed in. After a cancel the field can hold any amount; xReturn tells the
        // cases apart.
        amount = gci_ReadAmountField(screen.edAmount->text());
        return screen.xReturn;
    };
    runners.inventory = [](const QString& refill) {
        TfrmWQM142T screen;
        screen.xRefill = refill;
        ui::execModal(screen);
    };
    runners.replenishment = [](double& totalAmount) {
        TfrmWQM144T screen;
        screen.xTotalAmount = totalAmount;
        screen.xReturn = QStringLiteral("START");
        ui::execModal(screen);
        totalAmount = screen.xTotalAmount;
        return screen.xReturn;
    };
    runners.safePickup = [] {
        TfrmWQM143T screen;
        screen.xCollectionAmount = 0;
        ui::execModal(screen);
        return screen.xCollectionAmount;
    };
    runners.collection = [] {
        TfrmWQM140T screen;
        ui::execModal(screen);
    };
    gci_SetScreenRunners(std::move(runners));
}

} // namespace till
