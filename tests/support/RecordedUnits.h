#pragma once
#include "core/DataUTIL.h"
#include "core/StatementTap.h"

#include <QList>
#include <QStringList>

namespace till::test {

// While it is held, each unit of work the till's connection commits, as the first three words
// of its writing statements (the tap reports each unit's BEGIN IMMEDIATE and COMMIT), and the
// reads it runs.
class RecordedUnits {
public:
    RecordedUnits()
    {
        sfg_SetStatementTap(tData(), [this](const SqlStatement& s) {
            if (s.sql() == QLatin1String("BEGIN IMMEDIATE")) {
                units.push_back({});
                m_inUnit = true;
            } else if (s.sql() == QLatin1String("COMMIT")) {
                m_inUnit = false;
            } else if (s.sql().startsWith(QLatin1String("SELECT"))) {
                reads << s.sql();
            } else if (m_inUnit) {
                units.last() << s.sql().section(QLatin1Char(' '), 0, 2);
            }
        });
    }
    ~RecordedUnits() { stop(); }
    RecordedUnits(const RecordedUnits&) = delete;
    RecordedUnits& operator=(const RecordedUnits&) = delete;
    void stop() { sfg_SetStatementTap(tData(), {}); }

    QList<QStringList> units;
    QStringList reads;

private:
    bool m_inUnit = false; // statements between units (the engine's settings) belong to none
};

} // namespace till::test
