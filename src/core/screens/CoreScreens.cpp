#include "core/screens/CoreScreens.h"

#include "core/LogIn.h"
#include "core/SupervisorAuth.h"
#include "core/screens/WQM810T.h"
#include "core/screens/WQM810TA.h"
#include "core/screens/WQM811T.h"
#include "core/screens/WQM999.h"
#include "core/screens/WQM999TB.h"
#include "core/screens/WQM999TC.h"
#include "platform/ui/ModalHost.h"

namespace till {

namespace {

template <class Form>
QString runLogIn()
{
    Form form;
    ui::execModal(form);
    return form.xReturn;
}

template <class Form>
QString runCheck(const QString& modCode, int accessNo, const QString& forceFlag, const QString& message)
{
    Form form;
    form.xModCode = modCode;
    form.xAccessNo = accessNo;
    form.xForceLogIn = forceFlag;
    form.xMessage = message;
    ui::execModal(form);
    return form.xReturn;
}

} // namespace

void sfg_InstallCoreScreens()
{
    sli_SetLogInScreenHook([](const QString& form) -> QString {
        if (form == QLatin1String("TfrmWQM999T"))
            return runLogIn<TfrmWQM999T>();
        if (form == QLatin1String("TfrmWQM999TB"))
            return runLogIn<TfrmWQM999TB>();
        if (form == QLatin1String("TfrmWQM999TC"))
            return runLogIn<TfrmWQM999TC>();
        return runLogIn<TfrmWQM999K>();
    });
    ssv_SetSupervisorScreenHook(
        [](const QString& form, const QString& modCode, int accessNo, const QString& forceFlag, const QString& message) -> QString {
            if (form == QLatin1String("TfrmWQM810TA"))
                return runCheck<TfrmWQM810TA>(modCode, accessNo, forceFlag, message);
            if (form == QLatin1String("TfrmWQM810TB"))
                return runCheck<TfrmWQM810TB>(modCode, accessNo, forceFlag, message);
            return runCheck<TfrmWQM810T>(modCode, accessNo, forceFlag, message);
        });
    sfg_InstallDoubleSupervisorCheck();
}

} // namespace till
