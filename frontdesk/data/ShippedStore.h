#pragma once

#include "DatabaseSettings.h"

#include <QString>

// The store that a new installation starts with: every table and index, and the seed
//   operator 1001 (every right; his password and manager password both the initial password,
//   stored one-way), shop 1001, the member level "普通会员", the points rate 1, OptionTable row 1
//   (false), the root goods category (selfid empty: every category id begins with it) and the
//   four bill-number counters.
//
// First run, tests and benchmarks create stores only through these functions; nothing else
// creates an embedded store file.
namespace ShippedStore {

// True when the store that the settings name exists: the file DATA/<Database>.db beside the
// program, or the catalog <Database> on the PostgreSQL server (its name kept exactly, capitals
// included). Throws AppError with the driver's text when the server cannot be asked.
bool Exists(const DatabaseSettings& settings, const QString& programFolder,
            const QString& cipherKey);

// Creates the store that the settings name, with its seed. Refuses (AppError) a store that
// already exists and never touches it. On failure nothing is left behind (no file, no catalog)
// and an AppError carries the driver's text. On PostgreSQL the login of the settings needs the
// right to create databases; it owns the new catalog.
void Create(const DatabaseSettings& settings, const QString& programFolder,
            const QString& cipherKey, const QString& initialPassword);
// The same with the computer's settings CipherKey and InitialPassword.
void Create(const DatabaseSettings& settings, const QString& programFolder);

// Creates the store when it does not exist yet; true when it was created. An existing store is
// used as it is.
bool EnsureExists(const DatabaseSettings& settings, const QString& programFolder,
                  const QString& cipherKey, const QString& initialPassword);

// The seed, written on an empty schema (inside the caller's transaction).
void WriteSeed(const QSqlDatabase& db, const QString& initialPassword);

} // namespace ShippedStore
