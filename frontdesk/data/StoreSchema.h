#pragma once

#include "StoreSql.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The store's schema: one script per backend, kept as resources of the data module.
namespace StoreSchema {

// The script that creates every table and index on that backend.
QString Script(StoreBackend backend);

// The statements of a script: one per ";" at the end of a line, comment lines left out.
QStringList Statements(const QString& script);

// Creates every table and index on an empty store (inside the caller's transaction, if any).
void Create(const QSqlDatabase& db);

// The width of a text column, as the scripts declare it: the most characters it holds (PostgreSQL
// refuses longer text, SQLite would keep it: pages check input against this before writing).
// 0 for text without a limit; -1 for a column that is not text or not in the schema. Table and
// column names match without regard to case.
int TextWidth(const QString& table, const QString& column);

// The table names, in the order the script creates them.
QStringList Tables();

} // namespace StoreSchema
