/*
 * Gives each grid test a scratch database on the backend it names. For PostgreSQL it asks
 * TestPostgres for a new catalog and connects to it with the test server's credentials. Otherwise
 * it opens a SQLite file in a temporary folder that it owns. Each instance registers a uniquely
 * named Qt SQL connection, which db(), exec() and insertRows() look up again, so open() must
 * succeed before any of them. The destructor closes and unregisters that connection and drops any
 * catalog this instance created.
 */
#include "GridTestDatabase.h"

#include "AppError.h"
#include "TestPostgres.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

GridTestDatabase::GridTestDatabase(const QString& backend)
    : m_backend(backend),
      m_connection(QStringLiteral("grid-test-") + QUuid::createUuid().toString(QUuid::Id128)) {}

GridTestDatabase::~GridTestDatabase() {
    if (QSqlDatabase::contains(m_connection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
    // Empty when SQLite was used or open() never created a catalog, so only a catalog this fixture
    // made is dropped.
    if (!m_pgDatabase.isEmpty()) {
        try {
            TestPostgres::dropDatabase(m_pgDatabase);
        } catch (const AppError&) {
            // The server goes away with the test run anyway.
        }
    }
}

bool GridTestDatabase::open(QString* error) {
    if (isPostgres()) {
        try {
            m_pgDatabase = TestPostgres::createDatabase(QStringLiteral("grid"));
        } catch (const AppError& e) {
            *error = e.message();
            return false;
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
        db.setHostName(TestPostgres::host());
        db.setPort(TestPostgres::port());
        db.setDatabaseName(m_pgDatabase);
        db.setUserName(TestPostgres::passwordUser());
        db.setPassword(TestPostgres::password());
        if (!db.open()) {
            *error = db.lastError().text();
            return false;
        }
        return true;
    }
    // The folder, and the grid.db inside it, lives as long as this object; as a member it is
    // destroyed after the destructor has removed the connection.
    m_folder = std::make_unique<QTemporaryDir>();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_folder->filePath(QStringLiteral("grid.db")));
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

QSqlDatabase GridTestDatabase::db() const {
    return QSqlDatabase::database(m_connection, false);
}

void GridTestDatabase::exec(const QString& sql, const QVariantList& values) {
    QSqlQuery q(db());
    // With no values the statement runs unprepared.
    if (values.isEmpty()) {
        // PostgreSQL prepares no DDL.
        if (!q.exec(sql)) {
            throw AppError(sql + QStringLiteral(": ") + q.lastError().text());
        }
        return;
    }
    if (!q.prepare(sql)) {
        throw AppError(sql + QStringLiteral(": ") + q.lastError().text());
    }
    for (const QVariant& v : values) {
        q.addBindValue(v);
    }
    if (!q.exec()) {
        throw AppError(sql + QStringLiteral(": ") + q.lastError().text());
    }
}

void GridTestDatabase::insertRows(const QString& sql, const QList<QVariantList>& rows) {
    QSqlDatabase d = db();
    // All rows go in one transaction: a failing prepare or any failing row rolls everything back,
    // so a half-filled table is not left behind.
    d.transaction();
    QSqlQuery q(d);
    if (!q.prepare(sql)) {
        d.rollback();
        throw AppError(sql + QStringLiteral(": ") + q.lastError().text());
    }
    for (const QVariantList& row : rows) {
        for (int i = 0; i < row.size(); ++i) {
            // Values bind by position, so the first value of a row goes to the first placeholder.
            q.bindValue(i, row[i]);
        }
        if (!q.exec()) {
            d.rollback();
            throw AppError(sql + QStringLiteral(": ") + q.lastError().text());
        }
    }
    d.commit();
}
