/*
 * Keeps one set of sales screen callbacks for the process and checks that the needed ones are
 * present before handing it out.
 */
#include "core/SalesScreenRunner.h"

namespace till {

namespace {
TSalesScreenRunner& runner()
{
    static TSalesScreenRunner r;
    return r;
}
} // namespace

void sst_SetSalesScreenRunner(TSalesScreenRunner r) { runner() = std::move(r); }

const TSalesScreenRunner* sst_SalesScreenRunner(TSaleStart kind)
{
    const TSalesScreenRunner& r = runner();
    if (!r.begin || !r.show || !r.end)
        return nullptr;
    // A runner without a handles callback takes every kind.
    if (r.handles && !r.handles(kind))
        return nullptr;
    return &r;
}

void sst_CreateSalesScreen()
{
    if (runner().create)
        runner().create();
}

void sst_ReleaseSalesScreen()
{
    if (runner().release)
        runner().release();
}

} // namespace till
