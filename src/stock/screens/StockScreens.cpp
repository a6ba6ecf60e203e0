/*
 * Hooks the child-item browser into the item lookup: the browser runs modally for a parent item
 * and its xRecID goes back.
 */
#include "stock/screens/StockScreens.h"

#include "platform/ui/ModalHost.h"
#include "stock/FindItem.h"
#include "stock/screens/WQM814T.h"

namespace till {

void sfg_InstallStockScreens()
{
    sfi_SetChildItemsHook([](const QString& parentCode, const QString& parentDescription) {
        TfrmWQM814T form;
        form.xParentCode = parentCode;
        form.xParentDesc1 = parentDescription;
        ui::execModal(form);
        return form.xRecID;
    });
}

} // namespace till
