#include "core/PreparedAhead.h"

#include "core/DataUTIL.h"
#include "core/SysFuncGlobal.h"
#include "core/WriteCounts.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>
#include <QTimer>

#include <memory>

namespace till {

namespace {
constexpr int kMostKept = 256; // as many as a connection keeps prepared
constexpr int kEachTurn = 6;   // prepared between two turns of the event loop

bool preparable(const QString& sql)
{
    const QString head = sql.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
    static const QStringList kinds{QStringLiteral("SELECT"), QStringLiteral("INSERT"), QStringLiteral("UPDATE"),
                                   QStringLiteral("DELETE"), QStringLiteral("WITH")};
    return kinds.contains(head) && !sql.contains(QLatin1Char(';')) && sql.size() < 64 * 1024;
}
} // namespace

QString sfg_KeptStatementsFile() { return Glob().SqlPath + QStringLiteral("KeptStatements-TILL.json"); }

void sfg_RememberKeptStatements(TtData& data)
{
    if (data.engine() != SqlEngine::PostgreSQL || !data.isConnected())
        return;
    QJsonArray texts;
    for (const QString& sql : data.keptStatementTexts())
        if (preparable(sql) && texts.size() < kMostKept)
            texts.append(sql);
    if (texts.isEmpty())
        return;
    QDir().mkpath(Glob().SqlPath);
    QSaveFile file(sfg_KeptStatementsFile());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(texts).toJson(QJsonDocument::Compact));
    file.commit();
}

QStringList sfg_ReadKeptStatements()
{
    QFile file(sfg_KeptStatementsFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList texts;
    for (const QJsonValue& v : QJsonDocument::fromJson(file.read(4 * 1024 * 1024)).array())
        if (v.isString() && preparable(v.toString()) && texts.size() < kMostKept)
            texts << v.toString();
    return texts;
}

namespace {
struct TAhead {
    TtData* data = nullptr;
    QStringList texts;
    quint64 connection = 0;
};

// The modules that still have texts to prepare: a turn queued for one that has gone since
// does nothing.
QSet<const TtData*>& preparing()
{
    static QSet<const TtData*> modules;
    return modules;
}

void prepareTurn(const std::shared_ptr<TAhead>& ahead)
{
    if (!preparing().contains(ahead->data))
        return;
    TtData& data = *ahead->data;
    // A new connection holds none of them; an open unit of work must never meet a refused text.
    if (!data.isConnected() || sfg_ConnectionId(data) != ahead->connection)
        return;
    for (int i = 0; i < kEachTurn && !ahead->texts.isEmpty() && !data.unitOpen(); ++i) {
        QString error;
        data.prepareAhead(ahead->texts.takeFirst(), error); // a text the schema no longer takes is passed over
    }
    if (!ahead->texts.isEmpty())
        QTimer::singleShot(data.unitOpen() ? 50 : 0, [ahead] { prepareTurn(ahead); });
}
} // namespace

void sfg_PrepareAheadWhileWaiting(TtData& data)
{
    if (data.engine() != SqlEngine::PostgreSQL || !data.isConnected())
        return;
    auto ahead = std::make_shared<TAhead>();
    ahead->data = &data;
    ahead->texts = sfg_ReadKeptStatements();
    ahead->connection = sfg_ConnectionId(data);
    if (!ahead->texts.isEmpty()) {
        preparing().insert(&data);
        QTimer::singleShot(0, [ahead] { prepareTurn(ahead); });
    }
}

void sfg_EndPrepareAhead(const TtData& data) { preparing().remove(&data); }

} // namespace till
