#pragma once
// The round trips a wallet benchmark takes from its time: two posts to the fake wallet service,
// as a request and its confirmation travel, with nothing of the till around them.

#include "core/HttpTransport.h"
#include "core/SysFuncGlobal.h"

#include <QString>
#include <benchmark/benchmark.h>

namespace till::bench {

// `request` is the first post's path ("pay", "withdraw"), "confirm" the second's. False, with
// the benchmark skipped, when one fails.
inline bool bareWalletRoundTrips(benchmark::State& state, const QString& endpoint, const char* request)
{
    for (const char* path : {request, "confirm"}) {
        THttpRequest r;
        r.url = endpoint + QLatin1String(path) + QStringLiteral("?ns=bench");
        r.body = R"({"Reference":"20260302101500123","Amount":"100"})";
        r.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"Authorization", "Bearer bench"}};
        r.timeoutMs = 20000;
        r.authorityFile = Glob().CardAuthorityFile;
        const THttpReply reply = sfg_HttpSendWaiting(r);
        if (reply.failure != THttpReply::Failure::None || reply.status != 200) {
            state.SkipWithError(qPrintable(QStringLiteral("bare round trip failed: ") + reply.error));
            return false;
        }
    }
    return true;
}

} // namespace till::bench
