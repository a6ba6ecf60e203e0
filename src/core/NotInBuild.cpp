/*
 * Builds the notice for an unavailable function from its trimmed caption and passes it to the
 * information dialog.
 */
#include "core/NotInBuild.h"

#include "core/SysDialogs.h"

namespace till {

QString sfg_NotAvailableText(const QString& caption)
{
    return caption.trimmed() + QStringLiteral(" is not available in this build.");
}

void sfg_ShowNotAvailable(const QString& caption) { sfg_ShowInformation(sfg_NotAvailableText(caption)); }

} // namespace till
