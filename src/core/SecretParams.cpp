#include "core/SecretParams.h"

#include <utility>

namespace till {

namespace {
// Level and number of every parameter that holds a password, token or PIN.
constexpr std::pair<const char*, int> kSecretParams[] = {
    {"CO", 59}, // mail server password
    {"SYS", 149}, // portal password
    {"SYS", 171}, // web API bearer token
    {"SYS", 213}, // loyalty platform password
    {"BRANCH", 104}, // the till's PIN at the service switch
};
} // namespace

bool sfg_IsSecretParam(const QString& paramCode, int paramNo)
{
    const QString code = paramCode.trimmed();
    for (const auto& [secretCode, secretNo] : kSecretParams)
        if (paramNo == secretNo && code.compare(QLatin1String(secretCode), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString sfg_ShownParamValue(const TParameter& parameter)
{
    return sfg_IsSecretParam(parameter.ParamCode, parameter.ParamNo) ? kMaskedParamValue : parameter.ParamValue;
}

} // namespace till
