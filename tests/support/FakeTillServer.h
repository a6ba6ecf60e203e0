#pragma once
#include "core/DataUTIL.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <memory>

namespace till::test {

// The till-server program's side of the till database, on a connection of its own (another
// process as far as the till can tell): it writes the SysControl heartbeat and flags, and
// works SVRTrig rows by setting their status, Process* stamps and ReturnMsg.
class FakeTillServer : public QObject {
public:
    // Connects with the configuration's database settings (Glob().TillDb).
    explicit FakeTillServer(const QString& connectionName = QStringLiteral("fake-till-server"));
    ~FakeTillServer() override;

    bool isConnected() const;
    TtData& data() { return *m_data; }

    // Heartbeat of `pcName` (blank: the till's MachineName) at the moment given, or at
    // Clock::now() less `ageSeconds`. The row is created on the first beat.
    bool beatAt(const QDateTime& at, const QString& pcName = QString());
    bool beat(int ageSeconds = 0, const QString& pcName = QString());
    bool setParamUpdate(const QString& flag, const QString& pcName = QString());
    bool setPromoUpdate(const QString& flag, const QString& pcName = QString());

    // Works every waiting row of the type (blank: of every type): status and return message.
    // Answers how many rows it set, -1 on a database failure.
    int answer(const QString& txTp, const QString& status, const QString& returnMsg = QString());
    bool setStatus(qint64 recId, const QString& status, const QString& returnMsg = QString());

    // The answers of the till's debtor and stock requests. "DEBBAL" writes the account's
    // DEBBalance row of the period under the request's branch, stamped now; "DEBCRL" writes the
    // credit-limit columns of the debtor row (an account without one set keeps its row);
    // "STKBAL" writes the item's STKTempBal row. Each row commits with its request's mark
    // ("9"); a DEBBAL or STKBAL request the server has no figures for gets "2".
    struct Balance {
        double DCurr = 0, D030 = 0, D060 = 0, D090 = 0, D120 = 0, D150 = 0, D180 = 0, DOver = 0;
        int AP = 0;
    };
    struct CreditLimit {
        double CreditLimit = 0;
        double TempCRLimit = 0;
        QString TempCRLimitDate;
    };
    void setBalance(const QString& account, const Balance& balance) { m_balances.insert(account, balance); }
    void setCreditLimit(const QString& account, const CreditLimit& limit) { m_limits.insert(account, limit); }
    void setOnhand(const QString& stockCode, double onhand, const QString& wh = QStringLiteral("01"))
    {
        m_onhand.insert(stockCode, {onhand, wh});
    }
    // Works every waiting DEBBAL, DEBCRL and STKBAL row; how many, -1 on a database failure.
    int answerRequests();
    // While serving, answer those requests too (off until asked).
    void serveRequests(bool on) { m_serveRequests = on; }

    // Serving on a timer of the event loop, as the real program does while the till waits:
    // every `intervalMs` it beats and answers waiting rows of the types given a reply.
    void reply(const QString& txTp, const QString& status, const QString& returnMsg = QString());
    // What the branch server hands over for one request: when a waiting row of `txTp` for
    // `docNo` is served, `rows` (park rows for "POSIPS", a staged document for an "IMP..."
    // request) are written in the batch that marks the row `status`.
    void stage(const QString& txTp, const QString& docNo, const SqlBatch& rows,
               const QString& status = QStringLiteral("9"), const QString& returnMsg = QString());
    // A staged document for an import request: the request row replaced by a header of the
    // document's own type with `status` ("5" ready, "2" not found) and, when ready, its lines.
    // Each entry of `lines` is a map of ImportDetails columns.
    void stageDocument(const QString& requestTxTp, const QString& docTxTp, const QString& docNo, const QString& status,
                       const QVariantMap& header, const QList<QVariantMap>& lines);
    // One round of serving now: beats, answers and staged rows.
    void serveOnce() { tick(); }
    void startServing(int intervalMs = 50);
    void stopServing();
    int served() const { return m_served; }

private:
    bool run(SqlBatch& batch);
    bool ensureControlRow(const QString& pcName);
    QString pc(const QString& pcName) const;
    void tick();

    std::unique_ptr<TtData> m_data;
    QTimer m_timer;
    struct Reply {
        QString status;
        QString message;
    };
    QMap<QString, Reply> m_replies;
    struct Staged {
        QString txTp, docNo, status, message;
        SqlBatch rows;
        bool done = false;
    };
    QList<Staged> m_staged;
    int m_served = 0;
    QMap<QString, Balance> m_balances;
    QMap<QString, CreditLimit> m_limits;
    struct Onhand {
        double onhand = 0;
        QString wh;
    };
    QMap<QString, Onhand> m_onhand;
    bool m_serveRequests = false;
};

} // namespace till::test
