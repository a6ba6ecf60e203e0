#pragma once
#include "core/DataUTIL.h"

namespace till {

// While it lives, the units of work of `data` commit without waiting for the disk: SQLite
// (WAL) leaves its log unsynced (synchronous NORMAL), PostgreSQL commits asynchronously.
// The log is written in order, so the next durable commit on the database makes them
// durable too; a crash before it loses them whole, never in part, and a killed program loses
// nothing. Only for working and status rows that a durable commit of the same sale follows
// (a cash tender's acceptance, the completion's number), never for what a peer, the cashier
// or a printed slip already relies on.
class TUnsyncedCommits {
public:
    explicit TUnsyncedCommits(TtData& data = tData());
    ~TUnsyncedCommits();
    TUnsyncedCommits(const TUnsyncedCommits&) = delete;
    TUnsyncedCommits& operator=(const TUnsyncedCommits&) = delete;

    // The engine's statements that turn the waiting off and back on, as the statement tap
    // shows them.
    static const QString& sqliteOff();
    static const QString& sqliteOn();
    static const QString& postgresOff();
    static const QString& postgresOn();

private:
    TtData& m_data;
    bool m_off = false;
};

} // namespace till
