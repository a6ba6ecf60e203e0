/*
 * Times a one-row insert committed on its own, the unit the benchmark programs divide their other
 * timings by. A program opens a BareDb on an existing till database and points `bare` at it before
 * the benchmarks run.
 */
#pragma once
// The yardstick of every benchmark goal: one durable commit (WAL, synchronous FULL) of a
// one-row insert on the benchmark's own database, through the bare SQLite C API.

#include "BenchRun.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <string>

namespace till::bench {

struct BareDb {
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    bool open(const std::string& file)
    {
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return false;
        // Waits up to 10 seconds for a lock held by another connection instead of failing at once.
        sqlite3_busy_timeout(db, 10000);
        // SQLite keeps the synchronous setting per connection, so it is set here too.
        return sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(db,
                                  "INSERT INTO SVRTrig (Status, CO, Branch, TxTp, DocNo, Description1) "
                                  "VALUES ('0', '01', '001', 'BENCH', ?, 'durable commit')",
                                  -1, &insert, nullptr) == SQLITE_OK;
    }
    ~BareDb()
    {
        // The statement goes first: sqlite3_close refuses a connection that still has one.
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
};
// Not owned; BM_DurableCommit dereferences it unchecked.
inline BareDb* bare = nullptr;

inline void BM_DurableCommit(benchmark::State& state)
{
    int n = 0;
    for (auto _ : state) {
        sqlite3_exec(bare->db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_int(bare->insert, 1, ++n);
        const int rc = sqlite3_step(bare->insert);
        // Without the reset, the next round's bind would be refused.
        sqlite3_reset(bare->insert);
        if (rc != SQLITE_DONE || sqlite3_exec(bare->db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            state.SkipWithError("commit failed");
            break;
        }
    }
}

} // namespace till::bench
