#pragma once
#include "core/DataUTIL.h"

#include <QString>

namespace till::standin {

// A stand-in for the till-server program. It has no branch server: it keeps this machine's
// heartbeat row in SysControl fresh and answers the requests the till waits for from the
// till database's own rows (a debtor's balance and credit limit, an item's stock balance, a
// park fetched by number, a document to import). Every other request is marked done with a
// note saying no branch server was reached; "WQSEND" (the till shutting down) ends it.
class TillServerStandIn {
public:
    TillServerStandIn(TtData& data, QString pcName) : m_data(data), m_pcName(std::move(pcName)) {}

    bool writeHeartbeat();
    // Works every waiting request; false when the till asked the server to stop.
    bool workQueue();
    const QString& lastError() const { return m_error; }

    // One waiting trigger row, as the stand-in reads it.
    struct Request {
        QVariant recId;
        QString co, branch, txTp, stockCode, account, docNo;
    };
    // How one request was answered: the trigger's new status and its return message.
    struct Answer {
        QString status;
        QString message;
    };

private:
    // Each answer adds its rows to the batch; the trigger's own mark commits with them. False
    // when a read failed: the request stays waiting for the next round.
    bool answer(const Request& r, SqlBatch& batch, Answer& out);
    bool answerBalance(const Request& r, SqlBatch& batch, Answer& out);
    bool answerCreditLimit(const Request& r, Answer& out);
    bool answerStockBalance(const Request& r, SqlBatch& batch, Answer& out);
    bool answerParkFetch(const Request& r, Answer& out);
    bool answerImport(const Request& r, SqlBatch& batch, Answer& out);
    bool readFailed(const TillQuery& q);

    TtData& m_data;
    QString m_pcName;
    QString m_error;
};

// Whether a process of that id runs (a process that ended but was not reaped counts as gone).
bool processRunning(qint64 pid);
// The id of the running process that holds the lock file, else 0.
qint64 lockHolder(const QString& lockPath);

// The till the stand-in serves: the process the till named at start, or whichever till
// holds the program folder's single-instance lock now (a till started again takes over).
class TillWatch {
public:
    TillWatch(qint64 tillPid, QString tillLockPath) : m_pid(tillPid), m_lockPath(std::move(tillLockPath)) {}
    // False once no till is left to serve.
    bool tillRunning();

private:
    qint64 m_pid;
    QString m_lockPath;
};

inline const QString kStandInNote = QStringLiteral("Done by the till-server stand-in (no branch server)");
// The user the stand-in's own rows carry.
inline const QString kStandInUser = QStringLiteral("WQS");

} // namespace till::standin
