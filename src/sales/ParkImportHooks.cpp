/*
 * Keeps one shared set of park and import hooks, made on first use and replaced whole on install.
 */
#include "sales/ParkImportHooks.h"

namespace till {

namespace {
TParkImportHooks& parkImportHooks()
{
    static TParkImportHooks h;
    return h;
}
} // namespace

void ssl_SetParkImportHooks(TParkImportHooks h) { parkImportHooks() = std::move(h); }
const TParkImportHooks& ssl_ParkImportHooks() { return parkImportHooks(); }

} // namespace till
