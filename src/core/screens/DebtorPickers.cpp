/*
 * Runs one of two debtor pickers modally and copies the choice out of it before the picker, a
 * local object, is destroyed.
 */
#include "core/screens/DebtorPickers.h"

#include "core/screens/WQM800K.h"
#include "core/screens/WQM800T.h"
#include "platform/ui/ModalHost.h"
#include "core/SysFuncGlobal.h"

namespace till {

namespace {
template <class Picker>
TDebtorChoice run()
{
    Picker picker;
    ui::execModal(picker);
    TDebtorChoice choice;
    choice.xReturn = picker.xReturn;
    // On "CANCEL" the other fields stay empty, even if the picker had filled some in.
    if (choice.chosen()) {
        choice.xAccount = picker.xAccount;
        choice.xName = picker.xName;
        choice.xIDNo = picker.xIDNo;
        choice.xTelephone = picker.xTelephone;
    }
    return choice;
}
} // namespace

TDebtorChoice sdp_PickDebtor(TDebtorPickerLayout layout)
{
    bool touch = layout == TDebtorPickerLayout::Touch;
    if (layout == TDebtorPickerLayout::Session)
        touch = Glob().LayoutMode.trimmed() == QLatin1String("T");
    return touch ? run<TfrmWQM800T>() : run<TfrmWQM800K>();
}

} // namespace till
