#pragma once
#include "core/DataUTIL.h"

#include <QString>

namespace till::demo {

// The demo set's identity: one company, one branch, one till.
inline const QString kCompany = QStringLiteral("01");
inline const QString kBranch = QStringLiteral("001");
inline const QString kTill = QStringLiteral("01");

// Writes a TillConfig.ini for an SQLite till database "till.db" in the folder, unless one exists.
bool writeDemoConfig(const QString& folder, QString* error);

// Creates the schema in a connected database and, when asked, fills the demo set.
bool createTillDatabase(TtData& data, bool withDemo, QString* error);

// Creates the folder's database from its TillConfig.ini (SQLite: the file is made).
bool createFolderDatabase(const QString& folder, bool withDemo, QString* error);

// The demo rows, one area each; every area adds its statements to the batch.
void demoCompanyRows(SqlBatch& batch);
void demoUserRows(SqlBatch& batch);
void demoTillRows(SqlBatch& batch);
bool fillDemoData(TtData& data, QString* error);

} // namespace till::demo
