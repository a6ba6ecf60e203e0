#pragma once
#include <QString>
#include <functional>
#include <memory>

namespace till {

// What the sales screen uses of the web value-added-services screen TfrmWQM081T: the caller
// sets xReturn "START" and shows it modally; "OK" in xReturn afterwards means a
// value-added-service voucher line was added to the open document.
class TValueAddedServicesScreen {
public:
    virtual ~TValueAddedServicesScreen() = default;
    virtual void ShowModal() = 0;
    QString xReturn;
};

// Makes the screen for one run. The web screens' library installs its screen; until then
// the screen made tells the cashier it is not available in this build and adds nothing.
using TValueAddedServicesFactory = std::function<std::unique_ptr<TValueAddedServicesScreen>()>;
void svas_SetValueAddedServicesFactory(TValueAddedServicesFactory factory);
std::unique_ptr<TValueAddedServicesScreen> svas_CreateValueAddedServices();

inline const QString kValueAddedServicesCaption = QStringLiteral("Value Added Services");

} // namespace till
