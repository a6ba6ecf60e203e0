#pragma once
#include "core/DataUTIL.h"

#include <QString>

namespace till::standin {

// A stand-in for the till-server program: it keeps this machine's heartbeat row in
// SysControl fresh and works the trigger queue. It has no branch server to talk to, so it
// marks each request done with a note saying so; "WQSEND" (the till shutting down) ends it.
class TillServerStandIn {
public:
    TillServerStandIn(TtData& data, QString pcName) : m_data(data), m_pcName(std::move(pcName)) {}

    bool writeHeartbeat();
    // Works every waiting request; false when the till asked the server to stop.
    bool workQueue();
    const QString& lastError() const { return m_error; }

private:
    TtData& m_data;
    QString m_pcName;
    QString m_error;
};

inline const QString kStandInNote = QStringLiteral("Done by the till-server stand-in (no branch server)");

} // namespace till::standin
