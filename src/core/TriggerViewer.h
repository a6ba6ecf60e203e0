#pragma once
#include "core/SqlBatch.h"

#include <QString>
#include <QStringList>

namespace till {

// The reads and changes of the local trigger-request viewer (SVRTrig of the session company).
// Every typed value is bound; both lists show the newest requests first.

// The keyboard list's search: exact values of the filled fields and the ticked statuses.
struct TTriggerSearch {
    QString Branch;
    QString TxTp;
    QString Account;
    QString DocNo;
    QString StockCode;
    QStringList Statuses;
};

// The statuses a search can tick, in the order a condition lists them.
inline const QStringList kTriggerStatuses{QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("5"),
                                          QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("X")};

// Without a search: every request of the company but the waiting ones. With one: the
// company's requests that match it. At most `limit` rows; 0 is all.
SqlStatement stv_KeyboardListSQL(const TTriggerSearch* search, int limit);

// The column a touch search matches (anywhere in it).
enum class TTouchSearch { None, StockCode, Branch, TxTp, Account, DocNo };
// Every request of the company but the successful ones, optionally those whose column holds
// the text; at most `displayCount` rows, 0 is all.
SqlStatement stv_TouchListSQL(int displayCount, TTouchSearch column, const QString& text);

// The LIKE pattern that finds the text anywhere, read literally: "%", "_" and "\" are escaped
// for the clause " LIKE ? ESCAPE '\'".
QString sfg_LikeContains(const QString& text);

// Waiting (status "0") and failed (above "0", below "9") requests of the session company and
// branch. False with the read's reason in `error`; `failedRead` says which read failed (1, 2).
bool stv_CountRequests(int& waiting, int& errors, QString& error, int& failedRead);

// Sets the request's status and records the change in SysAudit (form `formCode`), both in one
// unit of work. False with the reason in LastErrorText; nothing is changed then. The
// executor's own dialog has been shown for a database failure.
bool stv_UpdateStatus(qint64 recId, const QString& newStatus, const QString& formCode);

// The fields a copy of a request takes over.
struct TTriggerCopy {
    QString Branch;
    QString TillNo;
    QString TxTp;
    QString DocNo;
    QString Account;
    QString StockCode;
    QString LinkCode;
    QString Description1;
};
enum class TCopyResult { Queued, BuildFailed, ExecFailed };
// Queues a fresh waiting request from the fields. BuildFailed leaves the reason in the trigger
// request's ErrorMessage; ExecFailed follows the executor's dialog.
TCopyResult stv_RequestCopy(const TTriggerCopy& copy);

} // namespace till
