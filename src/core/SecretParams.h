#pragma once
#include "core/SessionRecords.h"

#include <QString>

namespace till {

// Numbered parameters that hold credentials. Screens that show parameters show these as
// kMaskedParamValue, whatever the session loaded.
bool sfg_IsSecretParam(const QString& paramCode, int paramNo);
// The value a screen may show for the parameter.
QString sfg_ShownParamValue(const TParameter& parameter);

inline const QString kMaskedParamValue = QStringLiteral("****");

} // namespace till
