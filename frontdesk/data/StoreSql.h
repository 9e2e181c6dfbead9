#pragma once

#include "AppError.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

// The small layer between the store's two backends (SQLite, PostgreSQL) and the front desk:
// statements with named parameters, the one date-and-time form, transactions.

// A failed database step; the text is the driver's own, shown to the operator as it stands.
class StoreError : public AppError {
public:
    using AppError::AppError;
};

enum class StoreBackend { Sqlite, Postgres };
StoreBackend BackendOf(const QSqlDatabase& db);
inline bool IsPostgres(const QSqlDatabase& db) {
    return BackendOf(db) == StoreBackend::Postgres;
}

// Dates and times are stored and bound as text: "yyyy-MM-dd HH:mm:ss", dates alone "yyyy-MM-dd".
// A QDateTime is never bound (SQLite would keep a 'T', PostgreSQL would shift it to UTC).
QString DateTimeText(const QDateTime& time);
QString DateText(const QDate& date);
// Reads a date-and-time column on either backend (PostgreSQL gives QDateTime or QDate, SQLite
// gives text) as the stored text; other values as their text; null as the empty text.
QString StoreText(const QVariant& value);
// The same column as a QDateTime (invalid for null or for text in another form).
QDateTime StoreDateTime(const QVariant& value);

// Parameters by name, without the colon: {{"CNo", cardNo}, ...}.
using StoreParams = QList<QPair<QString, QVariant>>;

// Runs one statement with its named parameters (":name" in the text); a name may occur more
// than once. Throws StoreError with the driver's text. A select is left positioned before its
// first row; read it, then finish() it (an unfinished read holds SQLite's snapshot, and keeps
// the next run of the same statement from reusing its prepared form).
// A statement with parameters is prepared on its first run and stays prepared on its connection
// (see PreparedStatement), so a look-up run at every customer costs one trip to the server.
QSqlQuery ExecStatement(const QSqlDatabase& db, const QString& sql, const StoreParams& params = {});
// Runs a statement that changes rows and returns how many it changed.
int ExecChange(const QSqlDatabase& db, const QString& sql, const StoreParams& params = {});
// Runs a select and returns the first column of its first row (null when there is no row).
QVariant ExecScalar(const QSqlDatabase& db, const QString& sql, const StoreParams& params = {});

// The statement prepared on the connection for this text, prepared on the first call and kept
// until the connection closes: PostgreSQL then parses and plans it once, not at every run (a
// PREPARE and a DEALLOCATE round trip each time), SQLite compiles it once. Both backends
// re-plan a kept statement by themselves when a table it reads changes. The caller binds its
// parameters, executes it, reads it and finish()es it before running the same text again.
// The statements live with the connection's driver: they go when the connection is removed,
// and ForgetPreparedStatements lets them go before a connection is closed and opened again.
// Throws StoreError when the statement cannot be prepared.
QSqlQuery& PreparedStatement(const QSqlDatabase& db, const QString& sql);
void ForgetPreparedStatements(const QSqlDatabase& db);
// How many statements stay prepared on the connection (for tests).
int PreparedStatementCount(const QSqlDatabase& db);

// A text parameter that is never NULL: Qt binds a null QString as NULL, an empty key must be ''.
QVariant TextParam(const QString& text);

// The parameter of a typed "contains" search, for "... LIKE :p ESCAPE '\\'": the text between two
// wildcards, its own "%", "_" and "\\" matching themselves.
QString LikeContains(const QString& typed);

// One unit of work. SQLite starts it with BEGIN IMMEDIATE, so that two writers never fail on
// each other's read snapshot; PostgreSQL with BEGIN. Destroyed without commit() it rolls back.
class StoreTransaction {
public:
    explicit StoreTransaction(QSqlDatabase db);
    ~StoreTransaction();
    StoreTransaction(const StoreTransaction&) = delete;
    StoreTransaction& operator=(const StoreTransaction&) = delete;

    void commit();
    void rollback();

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

// How long a unit that takes whole tables waits on PostgreSQL for another workstation's lock
// before it fails with the server's message; SQLite waits its busy timeout, also five seconds.
constexpr int StoreTableLockWaitMs = 5000;

// The first statement of a unit (inside a StoreTransaction) that reads or empties whole tables:
// takes them for this unit alone until it ends, so no other workstation's row lands between the
// unit's first read and its commit, and none is lost. PostgreSQL: LOCK TABLE in ACCESS EXCLUSIVE
// mode, the mode TRUNCATE takes, so no weaker lock is upgraded later, waiting at most
// StoreTableLockWaitMs; SQLite: the transaction's BEGIN IMMEDIATE already holds the store's write
// lock. Table names come from code, never from input. Throws StoreError.
void LockTablesExclusive(const QSqlDatabase& db, const QStringList& tables);

// Inside a unit that took the tables: removes every row of each. restartIdentity: the running
// number starts at 1 again (SQLite's INTEGER PRIMARY KEY does so by itself on an empty table).
void EmptyTables(const QSqlDatabase& db, const QStringList& tables, bool restartIdentity = false);
