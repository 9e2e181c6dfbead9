#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTest>

// The throwaway PostgreSQL server that the test command starts. The environment variable
// PARVANE_TEST_PG says where it is ("host=<socket folder> port=<n> user=<login> password=<pw>");
// the operating-system user is a superuser there through peer authentication. When the variable
// is unset (a developer running one test by hand) PostgreSQL cases are skipped, visibly.
namespace TestPostgres {

bool available();
QString host();
int port();
QString passwordUser();
QString password();
// The server entry as Option.ini holds it: "<socket folder>:<port>".
QString serverEntry();

// Creates an empty database with a fresh unique name that starts with the prefix.
QString createDatabase(const QString& prefix);
void dropDatabase(const QString& name);
// Runs one statement as the superuser on the maintenance database; throws on failure.
void adminExec(const QString& sql);

} // namespace TestPostgres

// Adds the column "backend" with the rows "sqlite" and "postgresql" to a data-driven test.
void AddBackendRows();

// At the top of a data-driven test: skips the PostgreSQL row when no server was started.
#define SKIP_UNLESS_BACKEND_AVAILABLE(backend)                                                     \
    do {                                                                                           \
        if ((backend) == QLatin1String("postgresql") && !TestPostgres::available())                \
            QSKIP("PostgreSQL not started: PARVANE_TEST_PG is unset");                             \
    } while (false)
