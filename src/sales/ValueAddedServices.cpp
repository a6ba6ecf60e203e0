/*
 * Keeps one replaceable factory for the screen and falls back to a notice-only screen when the
 * factory is unset or returns null, so a caller can use the result without testing it.
 */
#include "sales/ValueAddedServices.h"

#include "core/NotInBuild.h"

namespace till {

namespace {
class TNotInBuild : public TValueAddedServicesScreen {
public:
    void ShowModal() override { sfg_ShowNotAvailable(kValueAddedServicesCaption); }
};

// The static is built on first use, so a factory can be installed even during static start-up.
TValueAddedServicesFactory& factory()
{
    static TValueAddedServicesFactory f;
    return f;
}
} // namespace

void svas_SetValueAddedServicesFactory(TValueAddedServicesFactory f) { factory() = std::move(f); }

std::unique_ptr<TValueAddedServicesScreen> svas_CreateValueAddedServices()
{
    if (factory())
        if (auto screen = factory()())
            return screen;
    return std::make_unique<TNotInBuild>();
}

} // namespace till
