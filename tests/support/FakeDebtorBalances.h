#pragma once
#include "support/FakeTillServer.h"

#include <QMap>
#include <QString>
#include <array>

namespace till::test {

// The till server's answer to "DEBBAL" requests, on the fake server's own connection: for
// each waiting request it writes a DEBBalance row of the account's figures, stamped now,
// under the branch and period it is given, and marks the request done in the same commit.
// A test delays the answer simply by answering later.
class FakeDebtorBalances {
public:
    using Buckets = std::array<double, 8>; // DCurr, D030, D060, D090, D120, D150, D180, DOver

    explicit FakeDebtorBalances(FakeTillServer& server) : m_server(server) {}

    // The figures an account's answer carries (0 everywhere until set).
    void setFigures(const QString& account, const Buckets& buckets) { m_figures[account] = buckets; }
    // The branch and period the answers go under; blank / 0 take the till's DebtorBranch and
    // SessionPeriod.
    QString branch;
    int period = 0;

    // Answers every waiting "DEBBAL" request; how many, -1 on a database failure.
    int answerWaiting();
    // A row of the account as an earlier answer left it, stamped at `date` / `time`.
    bool writeRow(const QString& account, const Buckets& buckets, const QString& date, const QString& time);

private:
    FakeTillServer& m_server;
    QMap<QString, Buckets> m_figures;
};

} // namespace till::test
