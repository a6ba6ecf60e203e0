#include "core/SysFuncGlobal.h"

namespace till {

SysGlobals& Glob()
{
    static SysGlobals globals;
    return globals;
}

void sfg_ResetGlobals() { Glob() = SysGlobals{}; }

} // namespace till
